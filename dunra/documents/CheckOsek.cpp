/*
 * Asks the user to confirm a chosen supplier by typing the end of its company number. Verify fills
 * the dialog, runs it modally and hands the typed text to Mismatch.
 */
#include "CheckOsek.h"

#include "business/SupplierData.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Dunra {

TCheckOsek::TCheckOsek(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CheckOsek"));
    setWindowTitle(QStringLiteral("אימות בחירת ספק"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label2 = new QLabel(QStringLiteral("נא הזן 3 ספרות אחרונות של מספר עוסק מורשה"), this);
    Edit1 = new QLineEdit(this);
    Edit1->setMaxLength(3);
    Edit1->setLayoutDirection(Qt::LeftToRight);
    BitBtn1 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn1->setDefault(true);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(Edit1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

bool TCheckOsek::Mismatch(const QString &typed, const QString &companyNumber)
{
    // For a number ending in 678 only "678" matches. A number shorter than three characters is
    // compared whole.
    return typed != companyNumber.right(3);
}

void TCheckOsek::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Edit1->setFocus();
}

// True means the check failed. The dialog's own result is not used, so closing it without the
// button still compares whatever was typed.
bool TCheckOsek::Verify(TDatabase *database, int spk)
{
    // The dialog can be used again, so the previous answer is cleared first.
    Edit1->clear();
    Label1->setText(QStringLiteral("ספק: ") + GetSpkName(database, spk));
    exec();
    return Mismatch(Edit1->text(), GetSpkCompanyNumber(database, spk));
}

} // namespace Dunra

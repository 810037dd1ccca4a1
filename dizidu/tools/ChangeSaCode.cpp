/*
 * Lets the user type an item code to replace and its new code, in a window laid out for Hebrew or
 * English. The constructor builds the widgets once; showEvent refills the two edits from
 * m_shownCode, so SetShownCode has to be called before the window is shown. OK and Cancel just end
 * the dialog as accepted or rejected, and the edits keep their text for the caller to read.
 */
#include "ChangeSaCode.h"

#include "core/lib/MultiLanguage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TChangeSaCode::TChangeSaCode(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ChangeSaCode"));
    const bool hebrew = HebrewInterface;
    setWindowTitle(hebrew ? QStringLiteral("החלפת קוד סעיף") : QStringLiteral("Change Item Code"));
    setLayoutDirection(hebrew ? Qt::RightToLeft : Qt::LeftToRight);
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    Label1 = new QLabel(hebrew ? QStringLiteral("מקוד סעיף") : QStringLiteral("From Code"), this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Label2 = new QLabel(hebrew ? QStringLiteral("לקוד סעיף") : QStringLiteral("To Code"), this);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    // Codes read left to right in either interface.
    for (QLineEdit *e : {Edit1, Edit2})
        e->setLayoutDirection(Qt::LeftToRight);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    layout->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(hebrew ? QStringLiteral("אישור") : QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Enter pressed in either edit acts as OK.
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(hebrew ? QStringLiteral("ביטול") : QStringLiteral("Cancel"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TChangeSaCode::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Done at each showing because the window may be reused: text left from an earlier, perhaps
    // cancelled, entry must not come back as the new offer.
    Edit1->setText(m_shownCode);
    Edit2->clear();
    (m_shownCode.isEmpty() ? Edit1 : Edit2)->setFocus();
}

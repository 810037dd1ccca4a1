/*
 * Shows four payment fields of an invoice in a small dialog, each in a box bound to the data
 * source given by the caller. The form itself neither posts nor cancels: its buttons only end the
 * dialog with accept or reject, and the caller decides what becomes of the edits.
 */
#include "TashForm.h"

#include "ui/controls/NukListBox.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace Dunra {

TTashForm::TTashForm(TDataSource *invoice, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TashForm"));
    setWindowTitle(QStringLiteral("נתוני תשלום"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    const auto box = [&](const char *field, const char *name) {
        auto *b = new TNukListBox(this);
        b->setObjectName(QLatin1String(name));
        b->SetDataSource(invoice);
        b->SetDataField(QLatin1String(field));
        return b;
    };
    // Despite its name, CheckBox is a bound TNukListBox holding the cheque number, not a tick box.
    CheckBox = box("Tash_Check", "CheckBox");
    TotalBox = box("Tash_Tot", "TotalBox");
    KindBox = box("LookTashSug", "KindBox");
    StatusBox = box("LookTashStatus", "StatusBox");
    form->addRow(QStringLiteral("מספר צ'ק"), CheckBox);
    form->addRow(QStringLiteral("סה\"כ צ'ק"), TotalBox);
    form->addRow(QStringLiteral("סוג תשלום"), KindBox);
    form->addRow(QStringLiteral("סטטוס תשלום"), StatusBox);
    layout->addLayout(form);
    BitBtn1 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn2 = new QPushButton(QStringLiteral("ביטול"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TTashForm::showEvent(QShowEvent *event)
{
    // The focus is set at each showing, so entry starts at the cheque number when the dialog is
    // reused.
    QDialog::showEvent(event);
    CheckBox->setFocus();
}

} // namespace Dunra

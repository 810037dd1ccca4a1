/*
 * Builds a small right-to-left dialog entirely in its constructor: a date, a check box and two
 * buttons. The buttons go straight to accept and reject, so nothing is checked or stored here and
 * the result code alone tells a caller whether the two inputs count.
 */
#include "GetTarTokef.h"
#include "ui/controls/DateEdit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace OrdersProgram {

TGetTarTokef::TGetTarTokef(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("GetTarTokef"));
    setWindowTitle(QStringLiteral("עדכון חוזה"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // Today is read once, at construction; an instance that is kept and shown again still holds
    // the date last left in it.
    DateTimePicker1 = new TDateEdit(QDate::currentDate(), this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    form->addRow(QStringLiteral("תאריך תוקף למחירים"), DateTimePicker1);
    layout->addLayout(form);
    CheckBox1 = new QCheckBox(QStringLiteral("הצג בפריטי קבלן"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    layout->addWidget(CheckBox1);
    auto *buttons = new QHBoxLayout;
    OKBtn = new QPushButton(QStringLiteral("אישור"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    // Enter confirms with the values as they stand.
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("ביטול"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace OrdersProgram

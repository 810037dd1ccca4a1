/*
 * Lets the user choose all work months or a range of them, and hands the choice back in the
 * dialog's own public fields. ExecuteGetFromMonToMon keeps one dialog, marks it cancelled, and
 * then shows it or calls the runner; Confirm copies the controls into the result fields. Callers
 * must look at Cancelled first, then AllMonths, and only then at the two dates.
 */
#include "GetFromMonToMon.h"

#include "core/lib/MultiLanguage.h"
#include "ui/controls/NukMonth.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

std::function<bool(TGetFromMonToMon &)> GetFromMonToMonRunner;

TGetFromMonToMon::TGetFromMonToMon(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GetFromMonToMon"));
    setWindowTitle(LangText("Work Month", "חודש עבודה"));
    auto *layout = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(LangText("Work Month", "חודש עבודה"), this);
    layout->addWidget(GroupBox1);
    auto *box = new QVBoxLayout(GroupBox1);
    RadioButton1 = new QRadioButton(LangText("All", "הכל"), GroupBox1);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setChecked(true);
    box->addWidget(RadioButton1);
    auto *range = new QHBoxLayout;
    RadioButton2 = new QRadioButton(LangText("From Month", "מחודש"), GroupBox1);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    range->addWidget(RadioButton2);
    NukMonth1 = new TNukMonth(GroupBox1);
    NukMonth1->setObjectName(QStringLiteral("NukMonth1"));
    range->addWidget(NukMonth1);
    range->addWidget(new QLabel(LangText("To Month", "עד חודש"), GroupBox1));
    NukMonth0 = new TNukMonth(GroupBox1);
    NukMonth0->setObjectName(QStringLiteral("NukMonth0"));
    range->addWidget(NukMonth0);
    box->addLayout(range);
    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(LangText("OK", "אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(LangText("Cancel", "ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    // Confirm runs before accept, so the results are complete when exec returns.
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        Confirm();
        accept();
    });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // To this month, from three months before it.
    const QDate today = QDate::currentDate();
    // Day 15 exists in every month, so going back three months never has to shorten the day: 15
    // February 2024 gives 15 November 2023.
    NukMonth0->SetAsDateTime(QDate(today.year(), today.month(), 15));
    NukMonth1->SetAsDateTime(QDate(today.year(), today.month(), 15).addMonths(-3));
    if (!HebrewInterface)
        setLayoutDirection(Qt::LeftToRight);
}

void TGetFromMonToMon::Confirm()
{
    Cancelled = false;
    AllMonths = RadioButton1->isChecked();
    // NukMonth1 holds the start and NukMonth0 the end. Both are read even when all months are
    // chosen.
    FromMonthDate = NukMonth1->asDateTime();
    ToMonthDate = NukMonth0->asDateTime();
}

TGetFromMonToMon &ExecuteGetFromMonToMon(QWidget *parent)
{
    // The QPointer becomes null when the dialog is destroyed, for example with its parent, and the
    // next call makes a new one. While it lives, a different parent argument is ignored.
    static QPointer<TGetFromMonToMon> dialog;
    if (!dialog)
        dialog = new TGetFromMonToMon(parent);
    // After a cancel the other fields still hold the previous results, so this flag alone tells
    // the caller not to use them.
    dialog->Cancelled = true;
    if (GetFromMonToMonRunner) {
        if (GetFromMonToMonRunner(*dialog))
            dialog->Confirm();
    } else
        dialog->exec();
    return *dialog;
}

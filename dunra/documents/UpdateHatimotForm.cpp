/*
 * Builds a small form that asks for one of three actions and an optional closing date, and only
 * reports the choice: nothing here touches an invoice. The constructor lays it out once, each show
 * resets it to the first action and a blank date, and the two getters have to be read before the
 * next show, which wipes the answers.
 */
#include "UpdateHatimotForm.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace Dunra {

TUpdateHatimotForm::TUpdateHatimotForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("UpdateHatimotForm"));
    setWindowTitle(QStringLiteral("עדכון חתימה גורף"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    auto *box = new QGroupBox(QStringLiteral("פעולה"), this);
    auto *options = new QVBoxLayout(box);
    RadioGroup1 = new QButtonGroup(this);
    const char *const texts[] = {"ביצוע חתימה", "ביטול חתימה גורפת של חשבוניות שלא התחילו תהליך אישור",
                                 "ביצוע חתימה לכל החשבוניות במערכת+הועבר להנהח\"ש"};
    // The button id is the text's place in the array, and ActionIndex returns that id, so
    // reordering the texts changes what callers receive.
    for (int i = 0; i < 3; ++i) {
        auto *b = new QRadioButton(QString::fromUtf8(texts[i]), box);
        RadioGroup1->addButton(b, i);
        options->addWidget(b);
    }
    layout->addWidget(box);
    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(new QLabel(QStringLiteral("עד תאריך חשבונית"), this));
    DateEdit = new QLineEdit(this);
    DateEdit->setInputMask(QStringLiteral("99/99/9999;_"));
    dateRow->addWidget(DateEdit);
    dateRow->addStretch();
    layout->addLayout(dateRow);
    BitBtn1 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn2 = new QPushButton(QStringLiteral("ביטול"), this);
    BitBtn1->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

int TUpdateHatimotForm::ActionIndex() const
{
    return RadioGroup1->checkedId();
}

QString TUpdateHatimotForm::DateText() const
{
    // The mask's blanks alone are no date.
    QString digits = DateEdit->text();
    // An untouched field reads as "//" and leaves nothing once the slashes go; "05/03/2024" leaves
    // eight digits and is returned with its slashes, as text.
    digits.remove(QLatin1Char('/'));
    return digits.trimmed().isEmpty() ? QString() : DateEdit->text();
}

void TUpdateHatimotForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    RadioGroup1->button(0)->setChecked(true);
    DateEdit->clear();
    RadioGroup1->button(0)->setFocus();
}

} // namespace Dunra

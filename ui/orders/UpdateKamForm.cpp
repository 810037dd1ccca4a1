/*
 * Asks how to treat a quantity that is not whole and offers three choices, numbered by their
 * button ids. The caller sets Quantity, showEvent puts it in the text and resets the choice, and
 * ChosenQuantity works out the result from both afterwards. Closing goes through done, which can
 * refuse.
 */
#include "UpdateKamForm.h"

#include "core/lib/MessageBoxes.h"
#include "platform/db/Field.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace OrdersProgram {

TUpdateKamForm::TUpdateKamForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("UpdateKamForm"));
    setWindowTitle(QStringLiteral("עדכון כמות ספק"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(Label1);
    auto *box = new QGroupBox(this);
    auto *radios = new QVBoxLayout(box);
    RadioDown = new QRadioButton(QStringLiteral("עגל כמות מטה"), box);
    RadioUp = new QRadioButton(QStringLiteral("עגל כמות מעלה"), box);
    RadioKeep = new QRadioButton(QStringLiteral("השאר כמות לא מעוגלת"), box);
    m_group = new QButtonGroup(this);
    // The ids follow the order of this list and are the numbers that Rounded and SetChoice use, so
    // reordering the buttons would change what each one does.
    int id = 0;
    for (QRadioButton *r : {RadioDown, RadioUp, RadioKeep}) {
        radios->addWidget(r);
        m_group->addButton(r, id++);
    }
    layout->addWidget(box);
    BitBtn1 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    layout->addWidget(BitBtn1);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

int TUpdateKamForm::Choice() const
{
    // checkedId is -1 while no button is checked; that counts as 0, rounding down.
    return std::max(0, m_group->checkedId());
}

// A number without a button leaves the selection unchanged.
void TUpdateKamForm::SetChoice(int choice)
{
    if (QAbstractButton *b = m_group->button(choice))
        b->setChecked(true);
}

// For 2.4 the choices 0, 1 and 2 give 2, 3 and 2.4. Rounding up is floor plus one, which relies on
// a quantity that is not whole: 3 would become 4.
double TUpdateKamForm::Rounded(double quantity, int choice)
{
    switch (choice) {
    case 0:
        return std::floor(quantity);
    case 1:
        return std::floor(quantity) + 1;
    default:
        return quantity;
    }
}

double TUpdateKamForm::ChosenQuantity() const
{
    return Rounded(Quantity, Choice());
}

void TUpdateKamForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Label1->setText(QStringLiteral("שים לב, כמות הספק- ") + FormatFloatPattern(QStringLiteral("#,##0.###"), Quantity)
                    + QStringLiteral(" אינה ביחידות שלמות"));
    // Each showing starts at rounding down, so a choice set before the show is lost.
    SetChoice(0);
}

void TUpdateKamForm::done(int result)
{
    // Whichever way the window closes, a quantity below 1 is never rounded
    // to 0.
    if (Quantity < 1 && Choice() == 0) {
        ShowMsg(QStringLiteral("לא ניתן לעגל כמות לאפס"));
        // Without the base call the dialog stays open: 0.4 with rounding down gets the message
        // until another choice is made.
        return;
    }
    QDialog::done(result);
}

} // namespace OrdersProgram

#pragma once

#include "DM_tkz.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QSpinBox;
class TNukMonth;

// The spreading dialog of the cash flow ("עדכון תזרים"): start month,
// number of periods, the interval in months, the rows (current clause or
// all), the amount (flow deviation, budget or typed) and whether the
// existing flow is deleted first. OK with a typed amount that is no number
// says so and stays open; a spread whose last month is past the project's
// end month is asked about while it is open.
class TUpdateTazrim : public QDialog
{
    Q_OBJECT
public:
    explicit TUpdateTazrim(QWidget *parent = nullptr);

    // Shows the dialog modally; on OK fills the choice and returns true.
    bool Execute(TDM_tkz::TTazrimSpread &choice);
    // Reads the controls into a choice; false (with the message) when the
    // typed amount is chosen and is no number, or the spread runs past
    // ProjectEnd and the user does not confirm it.
    bool ReadChoice(TDM_tkz::TTazrimSpread &choice);

    QDate ProjectEnd; // the project's end month; invalid: none set

    TNukMonth *Start;
    QSpinBox *MisTkufot;
    QSpinBox *Mirvah;
    QButtonGroup *RadioGroup1; // 0 current clause, 1 all
    QButtonGroup *RadioGroup2; // 0 flow deviation, 1 budget, 2 typed
    QLineEdit *Edit1;
    QCheckBox *CheckBox1;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void accept() override;
    TDM_tkz::TTazrimSpread m_choice;
};

#pragma once

#include "InContractDialog.h"

class QCheckBox;
class QRadioButton;
class QSpinBox;
class TSelectSpFrame;
class TSelectToTprFrame;

// "העתקת דיווח": execution-report quantities of a bill of the current
// contract, or its contract, reported-to-date or control quantities, into a
// new bill of a target contract (TInContractTools::CopyReport). A copy
// above the target's checked quantities is refused with the item (and
// space) and nothing is written.
class TCopyDiv : public TInContractDialog
{
    Q_OBJECT
public:
    explicit TCopyDiv(TDM &dm, QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr, *GroupBox2 = nullptr, *GroupBox3 = nullptr, *RadioGroup1 = nullptr;
    QRadioButton *RadioItems[4] = {};
    QLabel *Label1 = nullptr, *Label45 = nullptr;
    QSpinBox *Edit1 = nullptr; // source bill
    QSpinBox *Edit3 = nullptr; // target bill, from one above the target's last
    QCheckBox *CheckBox1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    TSelectSpFrame *SpFrame = nullptr;
    TSelectToTprFrame *ToFrame = nullptr;

    void SelectUserAction();
    void RadioGroup1Click();
    void CheckBox1Click();

protected:
    void FormShow() override;
    void Run() override;
};

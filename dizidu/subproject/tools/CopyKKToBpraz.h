#pragma once

#include "InContractDialog.h"

class QCheckBox;
class QComboBox;
class QRadioButton;
class TNukListBoxNoDb;
class TSelectToTprFrame;

// One dialog, two tools between the items of a contract and one resource
// of the current contract's analysis: mode 0 carries a source contract's
// (or a bidder's) prices into the resource's quantity at price 1; mode 1
// (ToContractor) adds the resource's cost to a target contract's prices.
class TCopyKKToBpraz : public TInContractDialog
{
    Q_OBJECT
public:
    explicit TCopyKKToBpraz(TDM &dm, QWidget *parent = nullptr);

    bool ToContractor = false;
    QGroupBox *GroupBox1 = nullptr, *GroupBox2 = nullptr, *GroupBox3 = nullptr, *RadioGroup1 = nullptr,
              *RadioGroup2 = nullptr;
    QRadioButton *Basic = nullptr, *Updated = nullptr, *FromKK = nullptr, *FromBidder = nullptr;
    TNukListBoxNoDb *NukListBoxNoDb1 = nullptr; // the resource
    QComboBox *NukListBoxNoDb2 = nullptr;       // the bidder
    TSelectToTprFrame *ToFrame = nullptr;
    QCheckBox *CheckBox2 = nullptr, *CopySa = nullptr, *CheckBox1 = nullptr;
    QLineEdit *Edit3 = nullptr, *Edit4 = nullptr;

    void RadioGroup2Click();
    void SelectUserAction();

protected:
    void FormShow() override;
    void Run() override;
};

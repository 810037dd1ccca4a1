#pragma once

#include "InContractDialog.h"

class QCheckBox;

// "מחיקת כתב כמויות": chosen items of the current contract with their space
// quantities, bid prices and analyses, optionally only those whose
// quantity is zero. Items with execution reports are refused.
class TDeleteKKForm : public TInContractDialog
{
    Q_OBJECT
public:
    explicit TDeleteKKForm(TDM &dm, QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr;
    QCheckBox *CheckBox1 = nullptr; // zero quantity only (keeps its state)

protected:
    void Run() override;
};

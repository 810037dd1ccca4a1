#pragma once

#include "InContractDialog.h"

class QCheckBox;
class QRadioButton;

// "עדכון כמויות ומחירי משאב": the analysis lines of the current item, their
// basic or updated quantities and prices set from the basic or updated
// ones, multiplied by a factor and rounded.
class TUpdateBpraz : public TInContractDialog
{
    Q_OBJECT
public:
    explicit TUpdateBpraz(TDM &dm, QWidget *parent = nullptr);

    QString Sa; // the item, set by the caller
    QGroupBox *GroupBox1 = nullptr, *GroupBox2 = nullptr, *GroupBox3 = nullptr;
    QRadioButton *FromBasic = nullptr, *FromUpdated = nullptr, *ToBasic = nullptr, *ToUpdated = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr;

protected:
    void FormShow() override;
    void Run() override;
    bool RefreshesContract() const override { return false; }
};

#pragma once

#include "InContractDialog.h"

class QCheckBox;
class QRadioButton;

// "העתקת מחירי תחשיב לכ"כ": the analysed price (plain, with loadings, or
// forced) of chosen items into their bill-of-quantities price, optionally
// multiplied and rounded. Draft contracts only.
class TCopyBprazToKK : public TInContractDialog
{
    Q_OBJECT
public:
    explicit TCopyBprazToKK(TDM &dm, QWidget *parent = nullptr);

    QGroupBox *RadioGroup1 = nullptr, *GroupBox1 = nullptr;
    QRadioButton *RadioItems[3] = {};
    QCheckBox *CheckBox2 = nullptr;
    QLineEdit *Edit3 = nullptr, *Edit4 = nullptr;

protected:
    void FormShow() override;
    void Run() override;
};

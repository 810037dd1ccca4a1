#pragma once

#include "InContractDialog.h"

class QCheckBox;
class QComboBox;

// "העתקת מחירי השוואה": bid prices of chosen items between the bill of
// quantities and the bidders of the current contract's comparison,
// optionally multiplied by a factor and rounded.
class TCopyPrcHashvaa : public TInContractDialog
{
    Q_OBJECT
public:
    explicit TCopyPrcHashvaa(TDM &dm, QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr;
    // The bill of quantities first (no bidder), then the bidders.
    QComboBox *Makor = nullptr, *Yaad = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QLineEdit *Edit2 = nullptr, *Edit4 = nullptr;

protected:
    void FormShow() override;
    void Run() override;
};

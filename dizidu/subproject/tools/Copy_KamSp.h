#pragma once

#include "InContractDialog.h"

class QCheckBox;
class TSelectSpFrame;

// "העתקת כמויות בין חללים בתת פרויקט": for chosen items, the quantities of
// one space onto chosen spaces, optionally multiplied and rounded, and
// optionally after deleting the target spaces' quantities.
class TCopy_KamSp : public TInContractDialog
{
    Q_OBJECT
public:
    explicit TCopy_KamSp(TDM &dm, QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr, *GroupBox2 = nullptr, *GroupBox3 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr;
    QPushButton *NukListBtn1 = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr;
    TSelectSpFrame *SpFrame = nullptr;
    QString FromSp;

    void NukListBtn1Click();

protected:
    void FormShow() override;
    void Run() override;
    void AfterDone() override;
};

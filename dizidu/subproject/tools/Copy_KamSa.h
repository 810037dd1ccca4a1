#pragma once

#include "InContractDialog.h"

#include <QStringList>

class QCheckBox;
class TSelectSpFrame;

// "העתקת כמויות בין סעיפים בתת פרויקט": the quantities of one item onto
// chosen items of the current contract, per chosen space for a contract by
// spaces; replaced or added, optionally multiplied and rounded.
class TCopy_KamSa : public TInContractDialog
{
    Q_OBJECT
public:
    explicit TCopy_KamSa(TDM &dm, QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr, *GroupBox2 = nullptr, *GroupBox3 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr;
    QPushButton *NukListBtn1 = nullptr, *NukListBtn5 = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr;
    TSelectSpFrame *SpFrame = nullptr;
    QString FromSa;
    QStringList ToSaList;

    void NukListBtn1Click();
    void NukListBtn5Click();

protected:
    void FormShow() override;
    void Run() override;
    void AfterDone() override;
};

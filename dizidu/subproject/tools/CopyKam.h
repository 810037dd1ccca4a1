#pragma once

#include "CopyTpr.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class TDM;
class TSelectSaFrame;
class TSelectToTprFrame;
struct TCopyValuesOptions;

// "העתקת כמויות ומחירים": quantities, control quantities and prices of the
// current contract's items onto the items of the same codes in a target
// contract, space by space where both are handled by spaces
// (TContractCopy::CopyValues). No item is created or deleted.
class TCopyKam : public QDialog
{
    Q_OBJECT
public:
    // dm must outlive the dialog.
    explicit TCopyKam(TDM &dm, QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr, *GroupBox2 = nullptr, *GroupBox3 = nullptr;
    TCopySourceBoxes Source;
    TSelectSaFrame *SaFrame = nullptr;
    TSelectToTprFrame *ToFrame = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox6 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit3 = nullptr; // quantities: factor, rounding
    QLineEdit *Edit5 = nullptr, *Edit6 = nullptr; // control quantities
    QLineEdit *Edit2 = nullptr, *Edit4 = nullptr; // prices
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;

    std::function<void()> SourceChanged, AfterCopy;

    void FormShow();
    void SetEnglishCaptions();
    TCopyValuesOptions Options() const;
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TDM &m_dm;
};

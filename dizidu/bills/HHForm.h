#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TDBCheckBox;
class TDBMemo;
class TDBRadioGroup;
class TDM;
class TNukListBox;

// "הפקת חשבון": the header of the partial bill being opened or produced
// again, on the row of the data module's bills (Tb_HH) that the caller put
// in insert or edit. OK posts the row (the bill rules may refuse it: the
// form stays open), warns of the contractor's supplier invoices on the
// first bill and, for a final bill, hands the quantity updates that were
// ticked to the production, which runs them inside its transaction. Cancel
// and closing cancel the row.
class THHForm : public QDialog
{
    Q_OBJECT
public:
    explicit THHForm(TDM &dm, QWidget *parent = nullptr);

    TNukListBox *DBEdit1 = nullptr, *DBEdit2 = nullptr, *DBEdit3 = nullptr, *DBEdit4 = nullptr, *DBEdit6 = nullptr,
                *DBEdit8 = nullptr, *DBEdit9 = nullptr, *DBEdit5 = nullptr, *DBEdit15 = nullptr;
    TNukListBox *NukListBox14 = nullptr; // approval-round type
    TDBMemo *DBMemo1 = nullptr, *DBMemo2 = nullptr;
    TDBCheckBox *DBCheckBox1 = nullptr; // final bill
    TDBRadioGroup *DBRadioGroup1 = nullptr;
    QGroupBox *GroupBox1 = nullptr; // payment terms
    QWidget *Panel1 = nullptr;      // approval-round type
    QLabel *Label3 = nullptr, *Label15 = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;

    // Set by the caller before showing: the payment terms by the right
    // "EidkunMoedTashHH", the actual payment by its right, the round type
    // only with approval stations.
    bool PaymentTermsEnabled = true;
    bool ActualPaymentEnabled = true;
    bool RoundsShown = false;
    // Customer 1270's cover settings of an expense bill (TDafMovilForm),
    // shown modally before the post; tests replace it.
    std::function<void()> ShowCoverSettings;

    void FormShow();
    // The final bill's boxes: off and cleared, then by the rights when the
    // bill is final (the control quantities also ticked outside customers
    // 1000, 1070 and 1830).
    void DBCheckBox1Click();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    TDM &m_dm;
    void applyEnglishCaptions();
};

// The production form on the pending bill row, with the caller's settings
// of the window (payment terms and actual payment by the user's rights,
// the round type with approval stations); true on OK.
bool ShowBillProductionForm(TDM &dm);

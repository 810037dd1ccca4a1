#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class TDataSet;
class TDataSource;
class TDBMemo;
class QPlainTextEdit;
class TNukGrid;
class TNukListBoxNoDb;
class TNukTable;
class TSpeedButton;

namespace OrdersProgram {
class TPrcHistory;
}

namespace Dunra {

class TDM;
class THmFrame;

// The approval of exceptional invoice lines ("אישור פריטים חריגים
// בחשבונית"): the lines of every invoice of the chosen project and supplier
// (the data module's Tb_Pr and Tb_Spk, so the main window follows the
// choice) that still carry open exception bits, narrowed by kind, approved
// one at a time. Only "אשר" approves: it clears the open bits (a line
// without a resource keeps bit 64 while resources are forced), names the
// approver when the bits changed and recomputes the full bit set. Leaving a
// row whose cells were edited saves the edits (remark, "טופל", forced
// values, resource, factor) without approving it. The key columns are read
// only; no line can be added or deleted here.
//
// Saving needs the right DunraEishurHm, checked at the save; customers 1000
// and 1070 may save edits without it but never approve.
class TEishurHm : public QDialog
{
    Q_OBJECT
public:
    TEishurHm(TDM &dm, THmFrame *frame, QWidget *parent = nullptr);
    ~TEishurHm() override;

    // The condition line of the lines' statement and the statement opened.
    void OpenExceptionLines();
    // Hides the rows whose open bits hold none of the checked kinds (no kind
    // checked: every row shows).
    void ApplyKindFilter();
    // Re-reads the list; stands on the row that was current, else on the one
    // that followed it.
    void ReturnToLine();
    // "אשר": the current line approved (see the class).
    void Approve();
    // The line's invoice in the invoice form (not at invoices access level
    // 3), then back on the line.
    void ShowInvoice();
    // The price history of the current line's item (nothing without one).
    void ShowPriceHistory();
    OrdersProgram::TPrcHistory *PrcHistoryWindow() const { return m_prcHistory; }
    // The resource pick list for the current line.
    void PickResource();
    // True when the user may approve (and "אשר" is enabled).
    bool MayApprove() const;
    // The text of the condition line last built.
    QString ConditionLine() const;

    // The invoice form on the invoice of Tb_Hm2 (the program installs it;
    // unset, the invoice is not shown).
    std::function<bool()> ShowInvoiceForm;

    TSpeedButton *SpeedButton3, *SpeedButton1, *SpeedButton2, *SpeedButton4; // close, approve, invoice, prices
    TNukListBoxNoDb *NukListBoxNoDb1, *NukListBoxNoDb2;                      // project, supplier
    QCheckBox *CheckBox1, *CheckBox2;                                        // being checked, handled
    // The kinds, by the bit each stands for: 1 … 256.
    QCheckBox *E1, *E2, *E4, *E8, *E16, *E32, *E64, *E128, *E256;
    TNukGrid *NukGrid1;
    QPlainTextEdit *DBMemo1; // the texts of the open bits
    TDBMemo *DBMemo2;        // the handling remark
    TNukTable *Tb_HmDet;
    TDataSource *Ds_HmDet;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void beforePost(TDataSet &ds);
    bool right(const char *name) const;
    QCheckBox *kind(int bit) const;

    TDM &m_dm;
    THmFrame *m_frame;
    bool m_approving = false;
    bool m_customer1000 = false;
    OrdersProgram::TPrcHistory *m_prcHistory = nullptr;
};

} // namespace Dunra

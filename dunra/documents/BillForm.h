#pragma once

#include "BillFormView.h"

#include <QDialog>
#include <QList>
#include <functional>

class QGroupBox;
class TNukGrid;
class TNukListBox;
class TSpeedButton;

namespace Dunra {

class TDM;
class TCopyHm;

// The supplier-bill window ("חשבון ספק"): the header of the current bill of
// Tb_Bills (project, supplier, number, date, work month, remarks) and the
// invoices that belong to it, pulled in from the invoices of no bill and
// released again. A bill left without invoices is deleted when the window
// closes; only the bills this window showed or saved are looked at.
class TBillForm : public QDialog, public TBillFormView
{
    Q_OBJECT
public:
    explicit TBillForm(TDM &dm, QWidget *parent = nullptr);
    ~TBillForm() override;

    // Opens the lists and stands on the current bill of Tb_Bills.
    void FormShow();
    void NewBill();
    // Asks and deletes the bill; the window closes with "yes" after it.
    void DeleteBill();
    void Save();
    void CancelEdit();
    // One month on (+1) or back (-1); an empty month becomes the 15th of the
    // month before the date.
    void StepMonth(int delta);
    void PickDate();
    // Pulls invoices chosen in the pick dialog into the bill; the number
    // added.
    int PullInvoices();
    // Releases the current invoice from the bill.
    void RemoveInvoice();
    // Shows the current invoice in the invoice form.
    void ShowInvoice();
    void Print();
    // The closing rules: a new bill with no key is dropped, anything else
    // saved; then every bill this window had that is left without invoices
    // is deleted.
    void CloseRules();
    // Locks the key boxes while the bill has invoices.
    void SetKeyLocked(bool locked);
    void KeyControlsChanged(bool hasInvoices) override;

    // The invoice form for the invoice of Tb_Hm2 (the program installs it;
    // tests replace it).
    std::function<bool()> ShowInvoiceForm;
    // The bill's printout (the reports install it).
    static std::function<void(TDM &, QWidget *parent)> PrintBill;
    // The pick dialog's choice (tests replace it): true for OK with the
    // dialog's marked rows.
    std::function<bool(TCopyHm &)> RunPick;

    TNukListBox *PrBox, *SpkBox, *NumEdit, *TarEdit, *MonEdit, *RemEdit;
    TSpeedButton *DateButton, *MonthUp, *MonthDown;
    TSpeedButton *SpeedButton1, *SpeedButton2, *SpeedButton3, *SpeedButton4, *SpeedButton5, *SpeedButton6; // new, delete, save, cancel, print, close
    QGroupBox *InvoicesPanel;
    TSpeedButton *SpeedButton7, *SpeedButton8, *SpeedButton9; // pull, release, show invoice
    TNukGrid *NukGrid1;
    TCopyHm *CopyHm;

    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void remember();
    void updateButtons();

    TDM &m_dm;
    struct TKey
    {
        QString Pr;
        int Spk = 0;
        int Num = 0;
        bool operator==(const TKey &o) const { return Pr == o.Pr && Spk == o.Spk && Num == o.Num; }
    };
    QList<TKey> m_seen;
    bool m_closing = false;
};

} // namespace Dunra

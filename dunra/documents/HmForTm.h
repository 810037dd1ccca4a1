#pragma once

#include <QDialog>
#include <functional>

class TDataSource;
class TNukGrid;
class TNukTable;
class TSpeedButton;

namespace Dunra {

class TDM;

// The invoices a delivery note is billed in ("ת.מ מקושרת לחשבוניות
// הנ\"ל"): the invoices of the note's project and supplier with at least one
// line pointing at the note, each once; any of them opens in the invoice
// form.
class THmForTm : public QDialog
{
    Q_OBJECT
public:
    explicit THmForTm(TDM &dm, QWidget *parent = nullptr);

    // Binds the list to the caller's note (its Pr, Spk and Tm) and opens it.
    void OpenFor(TDataSource *note);
    // OpenFor, then modal; the list is closed after it.
    void ShowFor(TDataSource *note);
    // The current invoice in the invoice form (nothing with no row, for a
    // user without access to invoices, or while the invoice form shows).
    void ShowInvoice();

    // The invoice form for the invoice of Tb_Hm2 (the program installs it;
    // tests replace it); true when it reported a change.
    static std::function<bool()> ShowInvoiceForm;
    // True while the invoice form shows (it is not opened twice).
    static std::function<bool()> InvoiceFormShowing;

    TNukTable *Tb_Hm;
    TNukGrid *NukGrid1;
    TSpeedButton *SpeedButton1, *SpeedButton2; // close, show

private:
    void updateButtons();

    TDM &m_dm;
    TDataSource *m_ds;
};

} // namespace Dunra

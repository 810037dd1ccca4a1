#pragma once

#include <QString>
#include <optional>

class TDataSet;
class TField;

namespace Dunra {

class TDM;
class TExpensePanelView;

// The six totals of an invoice as its form shows them. The approved sum and
// both VAT amounts are rounded to the agora (halves away from zero); the
// VAT is taken of the rounded sum; the submitted sum is shown as it is.
struct TInvoiceTotals
{
    double Submitted = 0;
    double Approved = 0;
    double VatApproved = 0;
    double ApprovedWithVat = 0;
    double VatSubmitted = 0;
    double SubmittedWithVat = 0;

    // From the lines' billed sum (approved), their submitted sum and the
    // invoice's VAT percent.
    static TInvoiceTotals From(double billed, double submitted, double vatPercent);
};

// What was received against an invoice: the principal and the VAT (a
// receipt of both is split by the invoice's VAT percent), the largest
// receipt number and kind.
struct TReceiptTotals
{
    double Principal = 0;
    double Vat = 0;
    QString LastNumber;
    int LastKind = 0;
};

// The views that go with the current invoice of Tb_Hm2 wherever it shows:
// every file of the invoice and its supplier (Tb_Files), the approval
// stations with their signers (Tb_HotmimList), the approval log with a
// portal rejection (Tb_Log), the lines summed by resource (Tb_HmMash), the
// totals, and the receipts (Tb_Hm_Hitkabel) with what they add up to. The
// data module owns it; Attach chains the refresh after the header rules'
// own handlers of open, scroll, post and cancel.
class TInvoiceViews
{
public:
    explicit TInvoiceViews(TDM &dm);

    void Attach();

    // Rebuilds the four companion views for the current invoice (empty ones
    // when there is none). A view that fails to open is tried once more.
    void RefreshInvoiceDetails();
    // The totals of the current invoice as stored (its lines in the
    // database and the header's AhuzMam).
    TInvoiceTotals InvoiceTotals() const;
    // Tells the invoice form to show the totals (nothing without a form).
    void ShowInvoiceTotals();

    // The receipts of the current invoice summed; with writeHeader the
    // header's Tash_Tot, Tash_Sug and Tash_Check take them (saved at once,
    // without the header's edit rules).
    TReceiptTotals UpdateReceiptTotals(bool writeHeader);

    // The text of a file kind of Tb_Files (teur: the row's own description).
    static QString FileKindText(int sug, const QString &teur, bool customer1000Or1070);
    // The full path of a stored file name (stored whole with FilesDirSaveLink).
    QString InvoiceFilePath(const QString &folder, const QString &fileName) const;
    // The file of a delivery note: the portal entry certificate, else the
    // portal note, else its own file; '' when none.
    QString DeliveryNoteFileName(const QString &pr, int spk, const QString &tm) const;

    // The expense panel of customers 1000 and 1070 while the invoices list
    // docks it (not owned); none: no panel.
    TExpensePanelView *ExpensePanel = nullptr;

private:
    void openFiles();
    void openStations();
    void openLog();
    void openResources();
    void reopen(TDataSet &ds) const;

    TDM &m_dm;
    // The open just refreshed the views; the row move it reports next is
    // the same invoice.
    bool m_scrollAfterOpen = false;
    // Whether the database has the suppliers' contract files (asked once).
    std::optional<bool> m_hasHozInfo;
};

} // namespace Dunra

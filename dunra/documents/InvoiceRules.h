#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class TDataSet;
class TDatabase;
class TField;
class TQuery;

namespace Dunra {

class TDM;
class TInvoiceApprovalSteps;

// What the invoice rules drive on the invoice form and the invoices frame
// while they show; the form installs itself (TInvoiceRules::View) and
// removes itself when it hides.
class TInvoiceFormView
{
public:
    virtual ~TInvoiceFormView() = default;
    // An insert was cancelled or the invoice deleted: the form closes
    // (without its own closing rules).
    virtual void CloseForInvoiceGone() {}
    // The number box takes the focus (after a refused duplicate).
    virtual void FocusNumber() {}
    // The six total boxes follow the invoice.
    virtual void ShowTotals() {}
    // The transfer boxes follow HeshEiska/MoveToHH.
    virtual void RefreshTransferBoxes() {}
    // The key boxes (project, supplier, number, linkage date) are open while
    // the invoice has no lines and no files; the base-data button otherwise.
    virtual void SetKeyControls(bool /*keysOpen*/, bool /*baseDataButton*/) {}
    // The lines grid shows the price before the discount while Han is set.
    virtual void ShowPriceBeforeDiscount(bool) {}
    // The deal column shows while the header's deal is set and not "*".
    virtual void ShowDealColumn(bool) {}
};

// The rules of the invoice being edited (Tb_Hm2): a new invoice's defaults,
// duplicate and similar numbers, the supplier's checks, dates and the work
// month, VAT and discount, who may change or delete an invoice and which
// fields stay open, the before- and after-post steps, deletion with its
// reason, and the commit hook against a second invoice of the same number.
// The data module owns it; Attach hooks the dataset. Refusals show their
// message and abort silently (NukAbort); notices never stop the operation.
class TInvoiceRules
{
public:
    explicit TInvoiceRules(TDM &dm);

    void Attach();

    // The invoice form while it shows (not owned); nullptr otherwise.
    TInvoiceFormView *View = nullptr;
    // Today by the data module's clock.
    QDate Today() const;

    // --- module state
    // The number of approval stations of invoices (0: no rounds).
    int ApprovalStations = 0;
    void SetupApprovalStations();
    // Who runs the steps after the last station of an invoice signed (not
    // owned); none: nothing more happens.
    TInvoiceApprovalSteps *ApprovalSteps = nullptr;
    // The engine's handler only notes that the last station signed (it runs
    // inside the signature's transaction, before the row is written); the
    // approval action runs the steps once the signature is stored.
    bool FullyApprovedPending = false;
    void RunFullyApprovedSteps(TQuery &row);
    // The supplier last accepted by the supplier check.
    int AcceptedSupplier = 0;
    // The deal number when editing began.
    QString DealAtEdit;

    // --- operations on the current invoice (Tb_Hm2)
    void CheckInvoiceEditable(bool alsoApproved);
    bool IsInvoiceOpen() const;
    bool IsMovedToPayment() const;
    bool IsPortalInvoice(const QString &pr = {}, int spk = 0, const QString &hm = {}) const;
    bool IsPortalOnlyInvoice(const QString &pr, int spk, const QString &hm) const;
    bool IsLockedPortalInvoice(const QString &pr = {}, int spk = 0, const QString &hm = {}) const;
    void CheckPortalInvoiceEditable() const;
    void SetDefaultVat();
    // "*** …חוזה… ***" when the supplier is a contractor of the project in
    // the contracts system, the final-bill text when that contract has one;
    // '' otherwise.
    QString SupplierContractNotice(int spk, const QString &pr) const;
    bool SupplierHasContract(int spk, const QString &pr) const;
    bool DealInvoiceExists(const QString &pr, int spk, const QDateTime &workMom, const QString &hm) const;
    bool SupplierHasFrameDeal(TDataSet &ds) const;
    bool IsOpenFrameDeal(TDataSet &ds, const QString &num) const;
    bool LinesHaveDeals() const;
    // True while the invoice has no lines, no files and no FileName2.
    bool KeysOpen() const;
    void UpdateInvoiceKeyControls();
    void SetMoveToHH(TDataSet &ds, bool value);
    // The deletion reason asked and logged in HmDeleted; false when the user
    // cancelled (nothing written).
    bool LogInvoiceDeletion(TDataSet &ds);
    // The similar-number lines of a new invoice number of the supplier
    // (either number containing the other).
    QStringList SimilarInvoiceLines(int spk, const QString &hm) const;
    // Opens Tb_Hm2 on that one invoice.
    void OpenSingleInvoice(const QString &pr, int spk, const QString &hm);

    // --- events of Tb_Hm2
    void Tb_Hm2NewRecord(TDataSet &ds);
    void Tb_Hm2HmChange(TField &field);
    void Tb_Hm2SpkValidate(TField &field);
    void Tb_Hm2SpkChange(TField &field);
    void Tb_Hm2TarChange(TField &field);
    void Tb_Hm2TarValidate(TField &field);
    void Tb_Hm2WorkMomChange(TField &field);
    void Tb_Hm2HanValidate(TField &field);
    void Tb_Hm2HeshEiskaChange(TField &field);
    void Tb_Hm2BeforeEdit(TDataSet &ds);
    void Tb_Hm2AfterEdit(TDataSet &ds);
    void Tb_Hm2BeforePost(TDataSet &ds);
    void Tb_Hm2AfterPost(TDataSet &ds);
    void Tb_Hm2BeforeDelete(TDataSet &ds);
    // Inside the delete's transaction, before the header row goes.
    void Tb_Hm2ApplyDelete(TQuery &ds);
    // Inside the write's transaction, after the header row was written.
    void Tb_Hm2BeforeCommit(TQuery &ds);

    // Detaches the header's edit and post rules while alive (the line rules
    // complete the header with it).
    struct TRulesOff
    {
        explicit TRulesOff(TInvoiceRules &r);
        ~TRulesOff();
        TInvoiceRules &rules;
        bool was;
    };
    bool RulesOff = false;

private:
    void refuse(const QString &text) const;
    bool right(const char *name) const;
    // A value of the user's row read now (not cached at login).
    bool userFlag(const char *column) const;
    void setReadOnlyExcept(TDataSet &ds, const QStringList &open) const;

    TDM &m_dm;
    // The key of the invoice being deleted.
    QString m_delPr, m_delHm, m_delReason;
    int m_delSpk = 0;
    bool m_inHmChange = false;
};

// Whether a supplier's invoice number may stand in one project only
// (DontAllow2HmForSpk).
bool IsOneInvoiceNumberPerSupplier(TDatabase *database);
// Raises the system's error (so the caller's transaction rolls back) when
// the supplier has an invoice of that number in another project, naming
// that project and the invoice's date. The invoice form's commit hook and
// the key change run it inside the write's transaction: it first takes the
// lock of the supplier's number (InvoiceNumberLockSql) until that
// transaction ends, so a second writer of the same number waits and then
// sees the first one's row.
void CheckInvoiceNumberUniqueForSupplier(TDatabase *database, const QString &pr, const QString &hm, int spk);
// The same inside one project and supplier, for a number stored in other
// letter case (the exact number is the table's key): takes the same lock,
// then raises the system's error naming the stored number.
void CheckInvoiceNumberUniqueInProject(TDatabase *database, const QString &pr, const QString &hm, int spk);
// The statement that takes the transaction's lock of a supplier's invoice
// number in the current schema.
QString InvoiceNumberLockSql(int spk, const QString &hm);

} // namespace Dunra

#pragma once

#include "business/ItemPrices.h"

#include <QHash>
#include <QList>
#include <QVariant>
#include <QString>
#include <optional>

class TDataSet;
class TField;
class TQuery;

namespace Dunra {

class TDM;
class TInvoiceLineLockHold;

// The rules of the lines of the invoice being edited (Tb_HmDet2): the link
// to a delivery-note line and the open quantities, the approved values by
// the one billed-quantity rule, who may add, change and delete lines, the
// exception bits set when a line is saved, the item, deal and list-price
// rules, the prepayment line and the commit hooks. The data module owns it;
// Attach hooks the dataset. Refusals show their message and abort silently
// (NukAbort); the exception bits never stop a save.
class TInvoiceLineRules
{
public:
    explicit TInvoiceLineRules(TDM &dm);

    void Attach();

    // Held inside a line's write transaction just before its delivery-note
    // line is locked (not owned; tests only).
    TInvoiceLineLockHold *LockHold = nullptr;

    // --- the approved values (the one billed-quantity rule)
    // ForcedPrc when set, else Prc when PrcMugash > Prc, else PrcMugash.
    static double ApprovedPrice(std::optional<double> forcedPrc, double prc, double prcMugash);
    // ForcedKam when set, else the smaller of Kam and KamMugash and, for a
    // supplier billed by order quantity, KamHuzman when that is smaller.
    static double ApprovedQuantity(std::optional<double> forcedKam, double kam, double kamMugash, double kamHuzman,
                                   bool byOrderQuantity);
    double ApprovedQuantityOf(TDataSet &line);
    double ApprovedPriceOf(TDataSet &line) const;
    // The supplier's HithashevBeKamOrder, read once per opened invoice.
    bool BilledByOrderQuantity(int spk);

    // --- quantities
    // The delivered quantity of the line's delivery-note line less what every
    // other invoice line billed on it; 0 without a delivery note.
    double OpenDeliveryQuantity(TDataSet &line) const;
    // The ordered quantity behind it less what every other invoice line
    // billed on any delivery-note line of that order.
    double OpenOrderQuantity(TDataSet &line) const;
    // Billed and submitted sums of the stored lines of the current invoice.
    void GetInvoiceSums(double &billed, double &submitted, bool withLine1) const;
    int LineSupplierOrderNumber() const;

    // --- exceptions
    static QString FailedText(int bits);
    static QString FailedStatusText(int failed, int failedAll);
    // Whole units, halves to the even number.
    static double RoundHalfEven(double value);
    bool OnlyChargeFieldsChanged(TDataSet &line) const;
    bool IsLineFromOrder(TDataSet &line) const;
    bool DeliveryLineExists(TDataSet &line, bool userLinesOnly) const;
    bool IsExemptFromDeliveryNote(int spk, const QString &itemNuk) const;
    double PriceToleranceFactor(const QString &itemNuk) const;
    void ComputeFailedAll(TDataSet &line);

    // --- items, deals and prices
    bool IsFrameDealItem(TDataSet &line, bool useLineDeal, const QString &num) const;
    void CopyHeaderDealToLine();
    void SetLineListPrice();

    // --- steps of a save
    void BalancePrepaymentLine(TQuery &line);
    void SyncSystemDeliveryNote();
    void CompleteInvoiceHeader();

    // --- events of Tb_HmDet2
    void Tb_HmDet2BeforeOpen(TDataSet &ds);
    void Tb_HmDet2CalcFields(TDataSet &ds);
    void Tb_HmDet2BeforeInsert(TDataSet &ds);
    void Tb_HmDet2NewRecord(TDataSet &ds);
    void Tb_HmDet2BeforeEdit(TDataSet &ds);
    void Tb_HmDet2AfterEdit(TDataSet &ds);
    void Tb_HmDet2BeforePost(TDataSet &ds);
    void Tb_HmDet2AfterPost(TDataSet &ds);
    void Tb_HmDet2BeforeDelete(TDataSet &ds);
    void Tb_HmDet2TmChange(TField &field);
    void Tb_HmDet2KamMugashChange(TField &field);
    void Tb_HmDet2PrcMugashChange(TField &field);
    void Tb_HmDet2PrcMugashBeforeHanChange(TField &field);
    void Tb_HmDet2KamMugashValidate(TField &field);
    void Tb_HmDet2ItemChange(TField &field);
    void Tb_HmDet2MisEiskaChange(TField &field);
    void Tb_HmDet2KamChange(TField &field);
    void Tb_HmDet2PrcChange(TField &field);
    void Tb_HmDet2MashChange(TField &field);
    // Inside the write's transaction: before the row (lock and re-read) and
    // after it (deal overrun, prepayment line).
    void Tb_HmDet2BeforeWrite(TQuery &ds);
    void Tb_HmDet2BeforeCommit(TQuery &ds);
    void Tb_HmDet2BeforeCommitOnDelete(TQuery &ds);

    // Lines saved by a road that writes many at once (the order road) keep
    // their bits without a notice per line.
    bool QuietNotices = false;
    // While the order road writes the system's note with the invoice lines
    // billing it, the note keeps the order's open quantities: the lines have
    // no submitted values yet, and their approved 0 would empty the note.
    bool WritingSystemNote = false;

    // --- the order road's lines, written together
    // One picked order line as its line of the system's note was written.
    struct TOrderLine
    {
        int noteLn = 0;
        QVariant kam;                        // the order's open quantity (KamNotar)
        QString item, teur, teurYm;          // the supplier's item, its text and unit
        QVariant mash, sp, fac, itemNuk, tprLeHiyuv;
        double orderPrc = 0;
        bool ignoreContract = false;         // the order line's IgnoreHoz
    };
    // Off, the order road saves its invoice lines one by one through the
    // dataset (the form the set road is held to).
    bool OrderLinesAtOnce = true;
    // Whether the set road covers the current invoice: not for a prepayment
    // invoice, an invoice of a deal, or when submitted values become the
    // approved ones by default; those go line by line.
    bool CanWriteOrderLinesAtOnce() const;
    // The invoice lines billing the system note's lines just written (note
    // number = the invoice's), with the same values, refusals and exception
    // bits as lines saved one by one: every look-up the rules need is read
    // once for all lines, the open quantities in one statement after the
    // orders' lines are locked, the lines written by one INSERT. Runs in the
    // caller's transaction; a refusal shows its message and aborts (NukAbort)
    // before anything is written here.
    void WriteOrderLines(const QList<TOrderLine> &lines);

    // --- exception approval
    // The line's open bits cleared (a line without a resource keeps bit 64
    // while the settings force resources), the approver named when the bits
    // changed, the full bit set recomputed. The line must be in edit state;
    // the caller posts it.
    void ApproveExceptions(TDataSet &line);

private:
    void refuse(const QString &text) const;
    bool right(const char *name) const;
    bool userFlag(const char *column) const;
    bool prepayment() const;
    bool setting(const char *name);
    // Kam, KamHuzman, the order-quantity cap and the bits; notices only when
    // asked (the re-read under the lock recomputes silently).
    void computeQuantitiesAndBits(TDataSet &ds, bool notices);
    void makeAllWritable(TDataSet &ds) const;
    // What the bits of one line are computed from, read once per save.
    struct TLineFacts
    {
        bool hasTm = false, fromOrder = false, exemptOrder = false, exemptTm = false;
        bool lineExists = false, userLineExists = false, inContract = false, inDeal = false;
        double priceTol = 1, qtyTol = 1;
    };
    TLineFacts lineFacts(TDataSet &line, bool bit1Off = false) const;
    // Bits 1 to 32 as found, without the user's switches (but bit 1's,
    // which bit 4 reads).
    int allBits(TDataSet &line, const TLineFacts &facts, double kamM, double prcM, bool bit1Off = false) const;
    void computeFailedAll(TDataSet &line, const TLineFacts *facts);
    // The header's missing values from the current line, when needed.
    void completeInvoiceHeader(bool needed);
    TRemoteSqlQuery remoteQuery() const;

    TDM &m_dm;
    QHash<int, bool> m_byOrder;
    QHash<QString, bool> m_settings;
    bool m_prepCaptured = false;
    double m_prepBilled = 0, m_prepSubmitted = 0;
    double m_lockedKam = 0, m_lockedKamHuzman = 0;
};

} // namespace Dunra

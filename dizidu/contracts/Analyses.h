#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class TDM;
class TDataSet;
class TField;
class TNukParams;

// The analyses facet of the contracts data module: the cost analysis of the
// current contract's items (Tb_Bpraz, Tb_BprazDet, Tb_Bp, Tb_BpSa), the bid
// comparison (bidders, their prices, the item lists and the pivot, and the
// back-to-back links) and the levels summary (TmpSikumKK, TmpSikumBpraz,
// Tb_SikumKK). It works on the module's connection and datasets, whose
// handlers it hooks when the module makes it (DM->Analyses, a child of the
// module); windows are reached only through the module's TContractsUi. A
// refusal shows its message and aborts silently (NukAbort); database errors
// propagate.
class TAnalyses : public QObject
{
public:
    explicit TAnalyses(TDM &dm);

    // --- cost analysis (DMCostAnalysis.cpp, DMCostAnalysisCopy.cpp)
    // Builds and opens Tb_Bpraz, Tb_Bp, Tb_BpSa and Tb_BprazDet for the
    // current contract; skipped (but for the item detail) when the condition
    // and the quantity basis are those of the last build and the views are
    // open. The first open of a contract without an analysis month stores
    // today's date (held in memory only for a read-only user).
    void OpenBpraz(bool applyFilter);
    QString LastBprazFilter;
    // The analysis month of the current contract (an invalid date-time when
    // none), and whether it has none; Set writes it (version 0).
    QDateTime GetContractTahshivMon() const;
    bool IsContractTahshivMonNull() const;
    void SetContractTahshivMon(const QDateTime &month);
    // Keep the waste-free (KamBeforePhat) and the waste-included (Kam)
    // quantities of a Tb_BpSa row consistent through the waste % (Phat).
    void Tb_BpSaKamBeforePhatChange(TField &sender);
    void Tb_BpSaPhatChange(TField &sender);
    void Tb_BpSaKamChange(TField &sender);
    // Rules of the item view (Tb_Bpraz), its lines (Tb_BprazDet) and the
    // resource view (Tb_Bp, Tb_BpSa). The item view writes only the loading
    // and the forced price of the item (version 0); AlutWithFac and
    // ForcedAlut are typed to derive them.
    void Tb_BprazAfterOpen(TDataSet &dataSet);
    void Tb_BprazCalcFields(TDataSet &dataSet);
    void Tb_BprazAfterPost(TDataSet &dataSet);
    void Tb_BprazBprazFacChange(TField &sender);
    void Tb_BprazAlutWithFacChange(TField &sender);
    void Tb_BprazBprazForcedPrcChange(TField &sender);
    void Tb_BprazForcedAlutChange(TField &sender);
    void Tb_BprazDetAfterOpen(TDataSet &dataSet);
    void Tb_BprazDetCalcFields(TDataSet &dataSet);
    // Refuses lines (and items of a resource) to a user without the right
    // UpdateBpraz.
    void Tb_BprazDetBeforeEdit(TDataSet &dataSet);
    void Tb_BprazDetAfterPost(TDataSet &dataSet);
    void Tb_BprazDetAfterDelete(TDataSet &dataSet);
    // A chosen resource takes its default price when it has one.
    void Tb_BprazDetMashChange(TField &sender);
    // The current item's analysed price and cost read back from its lines
    // (costed with KamBp, as the view does), written into the view row
    // without its handlers.
    void RefreshBprazItemCost();
    // The resource's default price in the current contract: a price the
    // contract already uses, the project country's price list, the latest
    // item using it anywhere, 1 for a resource measured in shekels; none
    // otherwise.
    std::optional<double> DefaultMashPrice(const QString &mash);
    // Deletes the parameters log of the current contract's items that have
    // no analysis lines left.
    void CleanBprazLog();
    // The analysed total of the last totals computation.
    double BprazTotalShk = 0;
    void Tb_BpAfterOpen(TDataSet &dataSet);
    void Tb_BpBeforeEdit(TDataSet &dataSet);
    // A changed price, updated price or waste % of a resource row is spread,
    // after a question each, to that resource's lines in the items shown
    // under it; then the views are rebuilt.
    void Tb_BpAfterPost(TDataSet &dataSet);
    // Asks, then deletes the resource from the items shown under it.
    void Tb_BpBeforeDelete(TDataSet &dataSet);
    void Tb_BpPhatValidate(TField &sender);
    void Tb_BpAhuzPhatGetText(TField &sender, QString &text, bool displayText);
    void Tb_BpSaAfterOpen(TDataSet &dataSet);
    void Tb_BpSaNewRecord(TDataSet &dataSet);
    // A typed updated quantity times the window's factor (none for "1" or
    // an empty factor).
    void Tb_BpSaUpdatedKamSetText(TField &sender, const QString &text);
    // Copies the analysis of another item (its lines, or its updated
    // quantities and prices where set) into the current item of Tb_Bpraz.
    // A target with lines is asked about: Yes replaces them (the source's
    // parameters log goes with it, rows the target holds skipped), No merges
    // (one line per resource: quantities added, the quantity-weighted price,
    // the higher price when they add up to 0). Either way in one
    // transaction. An item is never copied onto itself.
    void CopyBprazFromItem(const QString &fromPr, const QString &fromTpr, const QString &fromSa, bool updated);

    // The selected contractor's bid total (every contractor's when none is
    // selected) over the shown items, shown on the BoQ tab; not recomputed
    // while the selection is unchanged.
    void ShowComparisonTotal();
    QString LastComparisonFilter;
    void Tb_pcKblListBeforeInsert(TDataSet &dataSet);
    void Tb_pcKblListBeforeEdit(TDataSet &dataSet);
    void Tb_pcHashvaaBeforeEdit(TDataSet &dataSet);
    void Tb_pcHashvaaBeforePost(TDataSet &dataSet);
    void Tb_pcHashvaaAfterPost(TDataSet &dataSet);
    void OpenComparisonItemLists();
    void Tb_ctHashvaaSaListNewRecord(TDataSet &dataSet);
    void Tb_ctHashvaaSaListDetBeforeEdit(TDataSet &dataSet);
    void Tb_B2BAfterPost(TDataSet &dataSet);

    // --- bidders, their prices and the comparison pivot (DMComparison.cpp,
    // DMComparisonTable.cpp)
    // A new bidder: the current contract, included, taking part in the
    // minimum, numbered after the contract's highest bidder.
    void Tb_pcKblListNewRecord(TDataSet &dataSet);
    // Asks before a bidder goes; his prices go in the transaction of the
    // row's own delete, so a failure leaves both.
    void Tb_pcKblListBeforeDelete(TDataSet &dataSet);
    void Tb_pcKblListAfterPost(TDataSet &dataSet);
    // The price-entry view of the selected bidder (Tb_pcPrc), rebuilt only
    // when the filter or the bidder changed or the view is closed.
    void OpenPriceEntry(bool applyFilter);
    QString PriceEntryFilter;
    int PriceEntryKbl = 0;
    void Tb_pcPrcAfterOpen(TDataSet &dataSet);
    void Tb_pcPrcBeforeEdit(TDataSet &dataSet);
    void Tb_pcPrcAfterPost(TDataSet &dataSet);
    void Tb_pcPrcCalcFields(TDataSet &dataSet);
    // "במקום מחיר חסר" and "סימון 100% בהדפסה" of the current contract.
    void OpenComparisonChoiceLists();
    // Adds the items (codes of the current contract's BoQ) to the current
    // item list, skipping those already in it, in one statement.
    void AddComparisonListItems(const QStringList &items);
    // The pivot: rebuilt when its filter changed or it is closed
    // (the bidders' totals are then handed to the window); opened otherwise.
    void OpenPriceComparison(bool applyFilter);
    void UseComparisonQuantities();
    void Tb_pcHashvaaAfterOpen(TDataSet &dataSet);
    void Tb_pcHashvaaFieldGetText(TField &sender, QString &text, bool displayText);
    // The filter of the open pivot, and what its last build found.
    QString ComparisonFilter;
    double ComparisonMinTot = 0, ComparisonMaxTot = 0, ComparisonMinCost = 0, ComparisonAvgCost = 0;
    int ComparisonMinKbl = 0, ComparisonMaxKbl = 0;
    // The options the pivot was last built with: "ריכוז לפי" (-1 none),
    // "תצוגה".
    int ComparisonSummaryLevel = -1;
    int ComparisonView = 0;

    // The levels summary: builders of the session tables TmpSikumKK (BoQ
    // and execution) and TmpSikumBpraz (cost analysis), and Tb_SikumKK over
    // the open part of either tree. Items written since TmpSikumKK was built
    // (the items' view says so) make the next build run.
    void BuildSikumKK(bool force);
    bool m_sikumItemsWritten = false;
    void OpenSikumKK();
    void BuildSikumBpraz(bool force);
    void OpenSikumBpraz();
    void Tb_SikumKKBeforeEdit(TDataSet &dataSet);
    void Tb_SikumKKAfterPost(TDataSet &dataSet);
    void Tb_SikumKKAfterScroll(TDataSet &dataSet);
    void Tb_SikumKKM1GetText(TField &sender, QString &text, bool displayText);
    void Tb_SikumKKM2GetText(TField &sender, QString &text, bool displayText);

    // The totals of the shown analysis, computed again when its filter or
    // quantity basis changed (nothing while it is closed).
    void RefreshBprazTotals();

private:
    TDM &m_dm;
    void hookAnalyses();
    void ensureBprazQuantities(bool &rebuilt);
    QString bprazQuantity(int basis) const;
    QString spaceConditions(const QString &spaceAlias, const QString &kindAlias) const;
    QString m_bprazQuantity;          // Q of the last cost-analysis build
    QDateTime m_memoryTahshivMon;     // a read-only user's analysis month
    QString m_memoryTahshivMonKey;    // of this project and contract
    QString m_sikumKey;               // condition, bill, contract, project of TmpSikumKK
    QString m_sikumBprazQuantity;     // Q of the last TmpSikumBpraz build
    // Cost-analysis rules (DMCostAnalysis.cpp): the resource row's values
    // when its edit began, and the items shown under it.
    QVariant m_bpOldPrc, m_bpOldUpdatedPrc, m_bpOldAhuzPhat;
    QStringList shownResourceItems() const;
    void refuseWithoutBprazRight();
    void rebuildBpraz(const QString &mash);
    // Bid comparison (DMComparison.cpp, DMComparisonTable.cpp).
    void hookComparison();
    void bindComparisonFilter(TNukParams &params) const;
    QString comparisonCondition(bool applyFilter);
    QString missingPriceSql() const;
    void buildComparisonSummarySql(const QString &where, const QList<int> &bidders);
    void showComparisonTotals(const QString &where);
    // A bidder the user confirmed to delete, for the prices removed with him.
    std::optional<int> m_bidderDelete;
    // The chapters and list the pivot's filter binds.
    QStringList m_comparisonChapters;
    std::optional<int> m_comparisonList;
};

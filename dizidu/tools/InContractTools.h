#pragma once

#include "ContractCopy.h"

#include <QString>
#include <QList>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <utility>

class TDM;
class TNukParams;

// The items a tool works on, as the items frame gives them: all the
// contract's items or the picked codes (bound, never spliced).
struct TItemChoice
{
    bool all = false;
    QStringList items;
    bool Chosen() const { return all || !items.isEmpty(); }
};

// A report copy that would exceed the target's contract or control
// quantity: the first item (and space) that does. Nothing was written.
class TDivOver100Error : public std::runtime_error
{
public:
    TDivOver100Error(const QString &sa, const QString &sp, bool againstContract)
        : std::runtime_error("report above the quantity"), Sa(sa), Sp(sp), AgainstContract(againstContract)
    {
    }
    QString Sa, Sp;
    bool AgainstContract;
    // "כמות דיווח גדולה מכמות חוזה בסעיף ..." in the interface's language.
    QString Message() const;
};

struct TCopyReportOptions
{
    enum Source { FromBill = 0, FromContract = 1, ReportedToDate = 2, FromControl = 3 };
    Source source = FromBill;
    int fromNum = 0;
    TItemChoice items;
    std::optional<TSpaceChoice> spaces; // source spaces (source by spaces)
    QString toPr, toTpr, toSp;
    int toNum = 0;
    std::optional<QString> forcedPercent; // the typed text; checked as a number
};

// Tools that change many items of the current contract at once: quantities
// between items and between spaces, a report copy, the deletion of items,
// prices between the bill and an analysis resource, and the upkeep of
// analyses and bid prices. Each checks its input first (a message and a
// silent abort, nothing written) and then writes in one transaction.
class TInContractTools
{
public:
    explicit TInContractTools(TDM &dm);

    // Quantities of one item onto others (per space for a contract by
    // spaces); multiplied and rounded when factorText is given.
    void CopyQuantitiesBetweenItems(const QString &fromSa, const QStringList &toSa, const TSpaceChoice &spaces, bool add,
                                    bool multiply, const QString &factorText, const QString &roundingText);
    // Quantities of one space onto others for the chosen items; fromSp
    // empty: only the delete (when asked) happens.
    void CopyQuantitiesBetweenSpaces(const QString &fromSp, const TSpaceChoice &toSpaces, const TItemChoice &items,
                                     bool deleteFirst, bool multiply, const QString &factorText,
                                     const QString &roundingText);
    // The target contract's last bill; 0 when none.
    int TargetLastBillNum(const QString &pr, const QString &tpr) const;
    // Throws TDivOver100Error (after the rollback) when the target checks
    // its reports and the copy exceeds.
    void CopyReport(const TCopyReportOptions &o);
    void DeleteItems(const TItemChoice &items, bool zeroOnly);

    // Prices of a source contract's items (or of a bidder) become the
    // quantity of a resource at price 1 in the current contract's analysis.
    void CopyPricesToQuantities(const QString &fromPr, const QString &fromTpr, std::optional<int> bidder,
                                const QString &mash, const TItemChoice &items, std::optional<bool> updated,
                                bool multiply, const QString &factorText, const QString &roundingText);
    // The cost of a resource of the current contract's analysis added to
    // the target contract's item prices.
    void CopyAnalysisToContractor(const QString &toPr, const QString &toTpr, const QString &mash,
                                  const TItemChoice &items, std::optional<bool> updated, bool multiply,
                                  const QString &factorText, const QString &roundingText, bool copyItems,
                                  bool setResource);

    // Bid prices between the bill (nullopt) and bidders of the current
    // contract.
    void CopyBidPrices(std::optional<int> fromKbl, std::optional<int> toKbl, const TItemChoice &items, bool multiply,
                       const QString &factorText, const QString &roundingText);
    // Replaces a resource by another in the analyses of the chosen items.
    void ChangeResource(const QString &fromMash, const QString &toMash, const TItemChoice &items);
    // Analysed prices into the bill: 0 analysed, 1 with loadings, 2 forced.
    void CopyAnalysisPricesToItems(std::optional<int> kind, const TItemChoice &items, bool multiply,
                                   const QString &factorText, const QString &roundingText);
    void CopyResourceRemark(const QString &mash, const QString &rem, const TItemChoice &items);
    // The loading percentage of the chosen items; empty text means 0.
    void UpdateLoadings(const QString &loadingText, const TItemChoice &items);

    // The analysis lines of one item: the basic or updated quantity and
    // price (the target) set from the basic or updated ones (the source,
    // an empty updated value reading the basic one), each multiplied by its
    // factor and rounded when digits are given.
    void UpdateAnalysisLines(const QString &sa, bool fromUpdated, bool toUpdated, bool quantities,
                             const QString &qtyFactorText, const QString &qtyRoundingText, bool prices,
                             const QString &prcFactorText, const QString &prcRoundingText);

    // Subcontractor prices into one analysis line: the prices of the chosen
    // items of the project's subcontractor contracts (contract, code),
    // added up or averaged, become the line's updated quantity.
    void PullSubcontractorPrices(const QString &sa, const QString &mash,
                                 const QList<std::pair<QString, QString>> &kblItems, bool average);

    // The statements run by the last tool.
    int StatementCount = 0;

private:
    QString pr() const;
    QString tpr() const;
    void exec(const QStringList &sql, const std::function<void(TNukParams &)> &bind);
    void requireItems(const TItemChoice &items);

    TDM &m_dm;
};

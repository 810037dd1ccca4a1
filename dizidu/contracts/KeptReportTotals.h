#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

class DbConnection;
class TDatabase;

// The execution figures the report tab's totals sum per item of a contract by
// spaces, kept in ctDivTot instead of read from every space row and every
// earlier report at each open. One row per live item (Num of ctKK 0) that
// has space rows, for one bill: the next one, the last bill of the contract
// plus one (Num of ctDivTot). That is the bill the report pages open on and
// the one reports are written for; an earlier bill reads a frozen version
// of the contract and is summed as before, when it is asked for.
// Its figures, each summed over the item's live space rows as the totals
// sum them (every space row's amount rounded on its own):
// - AlutBtz: the quantity in force at the bill (the bill's own report of
//   the space, else the last earlier one) times the live price after
//   discount;
// - AlutBtzPrev: the quantity in force before the bill times the same live
//   price. The totals take it as the previous amount wherever the previous
//   version prices the item exactly as the live one does (so every amount
//   is the same double), which after a freeze is every item whose price and
//   discounts did not change since.
// Beside them, ctDivTotSp keeps both amounts of each live space row of the
// item (Sp), as the sums take them: a write of some space rows computes
// those again and folds the item's sums anew from its kept space rows, in
// space order, giving the very doubles of a rebuild.
// Triggers keep the rows current in the same transaction, set-based per
// statement: the reports (ctDivSp), the live space rows, items, discounts
// and roundings, and the contract's bills (ctHH: a new bill moves the rows
// on to the bill after it).

// The quantity in force at a bill, with the partial percent (b3 the bill's
// own report, b2 the last earlier one), and the one in force before it.
QString ReportQuantityInForceSql();
QString ReportQuantityBeforeSql();

// The statements that create the tables, the upkeep functions and the
// triggers in a schema, then fill the tables.
QStringList KeptReportTotalsSchema(const QString &schema);
// The statement that creates the space rows' table (ctDivTotSp) alone, for
// a database whose figures were kept before it.
QString KeptReportCellsTable(const QString &schema);
// Its storage: half of each page left free, so that a space row's figures
// written again (a report copied over a whole item's spaces) stay on their
// page and write no key again.
QString KeptReportCellsStorage();
// The upkeep alone: its functions, then its triggers (CREATE TRIGGER).
QStringList KeptReportTotalsUpkeep(const QString &schema);

// The figures computed from scratch: a SELECT of Pr, Tpr, Sa, Num (the
// bill), AlutBtz, AlutBtzPrev for every live item with space rows.
QString KeptReportTotalsComputeSql();

// A kept row that differs from a rebuild, or is missing or extra: an
// item's row, or one of its space rows (sp).
struct TKeptReportTotalDifference
{
    QString pr, tpr, sa, sp;
    // The bill, AlutBtz and AlutBtzPrev as kept and as computed; a missing
    // row holds Nulls and is flagged.
    QVariant kept[3], computed[3];
    bool keptMissing = false, computedMissing = false;
};

// A bulk write of reports (a filled column, an import) that deletes and
// then inserts would have every item it touches computed once per
// statement. Inside its transaction, KeepReportTotalsLater leaves the
// following writes of reports unkept; KeepReportTotalsNow then computes
// once the space rows the writes touched: items is a SELECT of Pr, Tpr, Sa,
// Sp (Null: every space row of the item) and Num (the bill written), in
// that order, with ? for values; it may name a row twice. The newest
// reports kept per cell (KeptLatestReports.h) are deferred and kept with
// them.
void KeepReportTotalsLater(DbConnection &c);
// For an upkeep function given the changed cells c_pr, c_tpr, c_sa, c_sp:
// a statement (ending in ";\n") run as it stands on a small write and
// planned anew for its own rows on a large one; and the statistics of the
// given tables ("table (columns)") sampled again first where they count
// fewer rows than a large write names. Planned on statistics far behind
// the tables, a statement of thousands of cells would scan a table once per
// cell.
QString KeptStatementForItsRows(const QString &statement);
QString KeptStatisticsForItsRows(const QStringList &tables);

// The transaction-local setting KeepReportTotalsLater sets, which every
// upkeep of reports' figures reads.
const QString &KeptReportsLaterSetting();
void KeepReportTotalsNow(DbConnection &c, const QString &items, const QVariantList &values = {});
// The same for a bulk write that replaced in each cell its report of one
// bill and no other (a report copied into a bill): the newest reports of
// its cells are shifted from replaced (ShiftLatestReportsNow: the same
// cells as items), not looked up. A cell replaced at its contract's next
// bill keeps what was in force before it, so its kept space row takes the
// written report's amount (or, without one, the amount before) set-based
// from replaced, and its item is folded again; a report of a later bill
// changes nothing kept; only a cell replaced before the next bill, or of
// an item kept at another bill, goes to the upkeep.
void KeepReplacedReportTotalsNow(DbConnection &c, const QString &items, const QVariantList &values, const QString &replaced,
                                 const QVariantList &replacedValues);

// The same for a write that replaces bills' reports whole: bills is a
// SELECT of Pr, Tpr and Num (the bill), with ? for values.
// DeleteReportsOfBills deletes every report of those bills and takes note
// of their items as it deletes them (a report another user committed just
// before is noted too); after the new reports are inserted,
// KeepReportTotalsOfBillsNow computes those items and the items that have
// reports of the bills now.
void DeleteReportsOfBills(DbConnection &c, const QString &bills, const QVariantList &values = {});
void KeepReportTotalsOfBillsNow(DbConnection &c);

// A write of one whole contract in one transaction (an import that replaces
// it) would have its figures computed once per statement, and every item's
// rows moved on once per bill it adds. KeepContractFiguresLater leaves every
// figure kept (ctKKTot, ctDivTot and ctDivTotSp, ctDivSpLast) unkept by the
// statements that follow, each of which must write that contract alone;
// KeepContractLatestReportsNow keeps its newest reports per cell meanwhile,
// for steps that read them (its tables' statistics sampled again first
// where they lag behind its rows), leaving the rest unkept;
// KeepContractFiguresNow computes all of them anew for the contract, once
// each and set-based, and the statements after it keep their own again.
void KeepContractFiguresLater(DbConnection &c);
void KeepContractLatestReportsNow(DbConnection &c, const QString &pr, const QString &tpr);
void KeepContractFiguresNow(DbConnection &c, const QString &pr, const QString &tpr);

// Compares what is kept with a rebuild; empty when they agree.
std::vector<TKeptReportTotalDifference> KeptReportTotalDifferences(TDatabase *database);

// Replaces every kept row (items' and space rows') by a rebuild, in one
// transaction.
void RebuildKeptReportTotals(TDatabase *database);

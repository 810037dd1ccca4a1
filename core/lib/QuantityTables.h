#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TDatabase;

// The quantity builder of the contracts: per project, contract and clause
// (and space) the contract, divided, control and charged quantities with the
// discounted prices, built with set-based statements into session temporary
// tables that callers join into their own queries. Every call drops and
// re-creates its tables; a statement error propagates (the table may then be
// half filled). Also the SQL fragments of the discounted price and of the
// building/chapter/sub-chapter parts of a clause number.

// True when text begins with "(" and its first ")" is its last character.
bool IsParenthesized(const QString &text);

// The space condition of a filter: empty when not filtering; for a list
// "('A','B')" "WHERE COALESCE(Sp,'*') IN ('A','B')" (or "AND …" when not
// first); for a single code the code quoted with "=". A list must be made of
// quoted codes only (it is rebuilt from them); anything else throws.
QString SpaceCondition(bool first, const QString &space, bool filterBySpace);
// A parenthesised list of quoted codes rebuilt from its codes ("('A','B')");
// throws when the text is anything else.
QString QuotedSpaceList(const QString &space);

// A bill number carried in a work month: the work months of the builders
// take a value before 1 January 1950 as a bill number (its day count from
// 30 December 1899).
QDateTime BillNumberAsWorkMonth(int billNumber);
// The bill number of such a value; -1 for a real work month.
int BillNumberOfWorkMonth(const QDateTime &workMonth);

// Options of the space quantity builder.
// Up to this many bills before the one read, a statement over the whole
// contract reads its reports in force in one pass (each cell's newest of a
// sort of the contract's reports) rather than per cell (the report key's
// index read backwards, one row): cheaper while each cell has only a few
// reports, dearer after many bills of a contract reported every month. The
// space quantity tables below read one contract's from the newest reports
// kept of each cell instead.
inline constexpr int kReportBillsReadInOnePass = 4;
// Over every contract of a project, each item's report in force is sought
// first in one read of the reports of its contract's newest bills within
// the limit, up to this many; only an item without one there, on a
// contract with more bills in the limit, looks further back by the report
// key's index. The read is bounded by this many reports per item.
inline constexpr int kNewestBillsReadInOnePass = 8;

struct TSpQuantityOptions
{
    bool onePr = true;            // rows of project only, else of every project
    QString joinFilter;           // "table fl" joined on Pr,Tpr,Sa; empty for none
    bool withBuildingSplit = false; // adds Mivne, Prk, TatPrk
    QList<int> sugList;           // contract kinds; empty for all
    QList<int> sivugList;         // contract classes; empty for all
    int version = 0;              // -9: per contract the last bill within the limit
    QString tpr;                  // the sub-project when filterTpr
    QString pr;
    bool scaleExecutedByPrice = false;
    bool fillExecutedPrice = false;
    bool withResource = false;
    bool withDiscountedPrice = false;
    bool noMonthLimit = false;
    QDateTime workMonth;          // or a bill number (BillNumberAsWorkMonth)
    bool withAdditions = false;
    bool filterTpr = false;
};

// Session table "#" + table: one row per clause, or per clause and space for
// contracts kept by space, with key Pr,Tpr,Sa,Sug,Sp.
void BuildSpQuantityTable(TDatabase *database, const QString &table, const TSpQuantityOptions &options);
// The rows BuildSpQuantityTable would write, computed inside one statement
// of the caller instead of into a table: statement runs after
// "WITH <name> (<the table's columns>) AS MATERIALIZED (<the rows>)", for a
// caller that reads the rows once (nothing is written, indexed or
// analysed). name is an identifier; the executed price, which needs a pass
// over the written table, throws. A clause charged to another contract
// takes that contract's resource in its row, as SetMashFromChargedContract
// gives it in a table. columns, when given, are the only columns of the
// rows the statement reads, each one of the table's, else it throws; the
// rows are then not stored at all where the statement names them once
// (they flow straight into it, its conditions reaching down into them),
// and only those columns are stored where it names them more than once.
void RunWithSpQuantities(TDatabase *database, const QString &name, const TSpQuantityOptions &options,
                         const QString &statement, const QStringList &columns = {});
// Without the building split and the Sivug list.
void BuildSpQuantityTableDefault(TDatabase *database, const QString &table, TSpQuantityOptions options);
// BuildSpQuantityTableDefault of one project.
void BuildSpQuantityTableForPr(TDatabase *database, const QString &table, TSpQuantityOptions options);

// The space table (with the resource) into spaceTable, then "#" + saTable
// summed per project, contract and clause (key Pr,Tpr,Sa); Tot1 is left empty
// for the caller.
void BuildSaQuantityTable(TDatabase *database, const QString &saTable, const QString &spaceTable,
                          TSpQuantityOptions options);
// BuildSaQuantityTable of one project.
void BuildSaQuantityTableDefault(TDatabase *database, const QString &saTable, const QString &spaceTable,
                                 TSpQuantityOptions options);

// --- SQL fragments ------------------------------------------------------------
// p is the alias prefix: p4 the clause's contract version, p1, p2, p3 its
// building, chapter and sub-chapter, p5 the charged contract.

// The sum of a float expression over the rows of a quantity table, its
// terms added in ascending order: the rows lie in whatever order the
// statement that wrote them chose, and floats added in another order may
// differ in their last binary digits. Equal terms added in any order give
// the same sum.
QString SqlSumInFixedOrder(const QString &expression);

// The price after the four discounts, rounded (halves away from zero) to the
// contract's Hoz_HanEigul decimals when set; k is the part of the price
// expression before its ".".
QString SqlPriceAfterDiscount(const QString &price, const QString &prefix = QStringLiteral("h"));
// Where the joins take a clause's building, chapter and sub-chapter codes
// from: cut from its number with the contract's widths, or the codes a row
// of ctKK keeps of itself (SaMivne, SaPrk, SaTatPrk: the same cuts, kept in
// step by the table's triggers), which the planner can match by index.
enum class TLevelCodes { CutFromSa, StoredInItem };
// Appends the five LEFT OUTER JOINs for the clause table aliased clauseAlias.
// A statement that has the clause's own contract version already (aliased
// versionAlias) reads its columns under the levels' name instead of joining
// it again for every clause.
void AddDiscountJoins(QStringList &sql, const QString &clauseAlias, const QString &prefix = QStringLiteral("h"),
                      TLevelCodes codes = TLevelCodes::CutFromSa, const QString &versionAlias = QString());
// The combined factor of the four discounts; 1 for a clause with DoHan=0.
QString SqlDiscountFactor(const QString &prefix = QStringLiteral("h"), const QString &clauseAlias = QString());
// The building, chapter and sub-chapter parts of a clause number, cut with
// the widths of the contract row aliased tprAlias.
QString SqlMivneOfSa(const QString &sa, const QString &tprAlias);
QString SqlPrkOfSa(const QString &sa, const QString &tprAlias);
QString SqlTatPrkOfSa(const QString &sa, const QString &tprAlias);

// A clause charged to another contract takes that contract's resource.
void SetMashFromChargedContract(TDatabase *database, const QString &table, const QString &pr);

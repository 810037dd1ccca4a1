#pragma once

#include <QString>
#include <QStringList>

// A live table whose rows feed kept figures (ctKKTot, ctDivTot): its key,
// the columns that feed them (none: only rows coming or going count), and
// how its changed rows (alias r, with the key's columns) name the items to
// compute again.
struct TKeptSource
{
    const char *table;
    const char *trigger;
    QStringList key;
    QStringList feeding;
    // SELECT of Pr,Tpr,Sa from the changed rows "(...) r".
    QString (*items)(const QString &rows);
    // The condition under which a row feeds the figures at all (none: every
    // row does); a row that fails it counts as no row.
    const char *feeds = nullptr;
};

// A level without a discount (Null or 0) gives the very factor no level
// row gives: its coming, going or change of code moves no figure.
inline constexpr const char *KeptLevelDiscounts = "COALESCE(Han,0)<>0";

// The transaction-local setting under which the statements of a write of
// one whole contract (an import that replaces it) leave every figure kept
// of it unkept, its writer keeping them all at once at its end
// (KeptReportTotals.h), and the condition on which each upkeep's trigger
// then ends at once.
const QString &KeptContractLaterSetting();
QString KeptContractLaterSql();

// The head of an upkeep function in plpgsql that runs under the schema's
// search path, up to the opening of its body.
QString KeptFunctionHeader(const QString &schema, const QString &function, const QString &arguments,
                           const QString &returns);

// The items the changed rows name: their own; every live item of their
// contracts; the live items of the changed building, chapter or
// sub-chapter, matched by the codes the items keep of themselves.
QString KeptItemsOfRows(const QString &rows);
QString KeptItemsOfContract(const QString &rows);
QString KeptItemsOfBuilding(const QString &rows);
QString KeptItemsOfChapter(const QString &rows);
QString KeptItemsOfSubChapter(const QString &rows);

// The live rows of a transition table (inserted, deleted) that feed the
// figures.
QString KeptLiveRows(const TKeptSource &t, const char *transition);

// The condition under which the statement that fired the table's trigger
// is an update that set no column the figures read, so the upkeep skips it
// without comparing its rows; empty where the table has no such mark.
QString KeptUnwatchedUpdate(const TKeptSource &t);

// The live rows an update changed: new or gone keys, or a feeding column
// that differs. Columns: the key's.
QString KeptChangedRows(const TKeptSource &t);

// The three statement triggers (insert, update, delete) of a table on one
// function, with the transition tables inserted and deleted.
QStringList KeptStatementTriggers(const QString &schema, const QString &name, const QString &table,
                                  const QString &function);

// The condition, inside an upkeep function given the items k_pr, k_tpr,
// under which none of their contracts has a live space row or a row in the
// given kept tables (by Pr, Tpr): every figure kept of a space row is then
// none, and none is kept, so the upkeep has nothing to do (a contract not by
// spaces, its import or its copy).
QString KeptNoSpaceRowsSql(const QStringList &keptTables);

// The same, asked before the upkeep locks the items, where that is safe:
// for a write of the items themselves (ctKK), whose rows the statement
// already holds (its new rows no one else sees, its changed or deleted ones
// locked by it). Empty for the other sources: their upkeep asks after its
// locks.
QString KeptNoSpaceRowsOfOwnItemsSql(const TKeptSource &t, const QStringList &keptTables);

// For an insert or a delete of the items themselves (ctKK): a statement
// that ends the trigger function when none of the contracts of the rows in
// the transition table has a live space row or a kept row, asked of those
// few contracts before the items are collected (an import of 50,000 items
// into a contract not by spaces then sorts none of them). Empty for the
// other sources.
QString KeptSkipWithoutSpaceRows(const TKeptSource &t, const char *transition, const QStringList &keptTables);

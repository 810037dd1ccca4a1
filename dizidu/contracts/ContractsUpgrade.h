#pragma once

#include "core/schema/SchemaUpgrader.h"

#include <QString>
#include <functional>
#include <vector>

class TDatabase;

// One plain column addition of the contracts upgrade: group 1..28, table and
// column of the catalogue; widenTo > 0 widens a narrower text column instead.
struct TContractsColumn
{
    int group;
    const char *table;
    const char *column;
    int widenTo;
};
const std::vector<TContractsColumn> &ContractsUpgradeColumns();

// The contracts database upgrade of Dizidu, after the shared upgrade: 55
// steps in a fixed order that add the tables, columns, triggers and code
// rows the contracts screens need, and fix the data of older layouts.
//
// Every change is guarded by a test on the schema snapshot, so a current
// database only answers questions; each step that changes something runs in
// one transaction (a failure leaves that step undone and the next start
// resumes there). A session advisory lock keeps two workstations from
// upgrading one schema at once. Tables and columns take the catalogue's
// definitions, so an upgraded database equals a new one. Tables of an older
// layout that hold rows are rebuilt with their rows, never just dropped.
// Errors propagate (DbError/NukError).
class TContractsUpgrade
{
public:
    static constexpr int StepCount = 55;

    explicit TContractsUpgrade(TDatabase *database);

    // Steps 1..55; without fullChecks (customers 1000 and 1070, the always-
    // check setting off, a bootstrap connection) the one unconditional
    // update of step 52 is skipped.
    void Run(bool fullChecks);
    void RunStep(int step, bool fullChecks = true);

    // The budget part's columns of projects, budget clauses and users, each
    // when missing; nothing on a database without the budget tables.
    void AddBudgetColumns();

    // The columns the data module's datasets read beyond the steps' own:
    // each added from the catalogue when its table exists without it (one
    // transaction). The last thing Run does.
    void AddDatasetColumns();

    // The level codes that items keep of themselves (SaMivne, SaPrk,
    // SaTatPrk of ctKK) and the triggers that keep them: added when missing,
    // the codes of the existing items filled without stamping the items
    // (one transaction). Run after AddDatasetColumns.
    void AddItemLevelCodes();

    // The index code of the bills' summary rows (ctHH_Mdd_Rikuz.Mdd) as
    // text, '*' marking the rows not linked to an index: a database made
    // with a numeric column gets text, its codes kept. Run after
    // AddItemLevelCodes.
    void TextBillSummaryIndexCode();

    // The index that reads a contract's space reports of one bill in key
    // order with their quantities (ctDivSp by Pr,Tpr,Num,Sa,Sp, carrying
    // Kam and BtzHelki): the bill reports take the reports in force from
    // it without visiting the table. Created when missing. Run after
    // TextBillSummaryIndexCode.
    void AddBillReportIndex();
    // The index of the live items still waiting for approval (ctKK by
    // Pr,Tpr,Sa where neither approved nor refused): the new-items summary
    // and the approval in bulk read those few among every contract's items
    // through it. Created when missing. Run after AddBillReportIndex.
    void AddPendingItemsIndex();
    // The index of the back-to-back items (ctKK by Pr,Tpr,Num,Sa where Sug
    // is 6): a back-to-back bill finds and replaces a contract's few such
    // items through it instead of reading every item of the contract. Only
    // those items are written into it. Created when missing. Run after
    // AddPendingItemsIndex.
    void AddBackToBackItemsIndex();

    // The per-item figures of the bill-of-quantities page kept by the
    // database (ctKKTot, its upkeep function and triggers: KeptItemTotals.h),
    // created and filled from the items when missing (one transaction). Run
    // after AddBackToBackItemsIndex.
    void AddKeptItemTotals();
    // The per-item execution figures of the report tab's totals kept by the
    // database (ctDivTot, its upkeep functions and triggers:
    // KeptReportTotals.h), created and filled when missing (one
    // transaction). Run after AddKeptItemTotals.
    void AddKeptReportTotals();
    // The upkeep of what the database keeps itself (the item stamps and
    // level codes, the figures of ctKKTot and ctDivTot): where a stored function body or
    // trigger differs from the one this program builds, or is missing, that
    // upkeep is replaced whole and its figures rebuilt (one transaction per
    // upkeep); a current one is only read. A kept table the upkeep writes
    // that is missing (the execution figures' space rows) is created with
    // it. Run after AddKeptReportTotals.
    void RefreshKeptUpkeep();
    // The per-contract count of committed changes that the reuse of a
    // built quantity table reads (ContractChanges.h): its tables, functions
    // and triggers, made when missing and replaced whole when they differ
    // from this program's (one transaction). Run after RefreshKeptUpkeep.
    void AddContractChanges();
    // The index of the kept execution figures' space rows by space (ctDivTotSp
    // by Pr,Tpr,Sp): the execution matrix finds a contract's spaces through
    // it, one probe a space. Created when missing. Run after
    // AddContractChanges.
    void AddKeptSpacesIndex();
    // The newest reports of each cell kept by the database (ctDivSpLast,
    // its upkeep function and triggers: KeptLatestReports.h): created and
    // filled from the reports when missing; where its upkeep differs from
    // the one this program builds, the upkeep is replaced and the rows
    // rebuilt (one transaction). Run after RefreshKeptUpkeep.
    void AddKeptLatestReports();
    // The kept execution figures' space rows (ctDivTotSp) on pages with
    // room for each row's figures written again (KeptReportCellsStorage):
    // a table made without it gets it, its rows written anew onto such
    // pages (one transaction). Run after AddKeptLatestReports.
    void RoomOnKeptReportCells();

    // The seed of the code tables' language texts: the interface language's
    // descriptions of the resource kinds.
    static QStringList ResourceKindTexts();

    TSchemaUpgrader &upgrader() { return m_u; }

private:
    void step(int n, bool fullChecks);
    void group(int n);
    bool missing(const QString &table, const QString &column);
    QString qualified(const QString &table);
    void addCatalogueColumn(const QString &table, const QString &column);
    void widenTo(const QString &table, const QString &column, int width);
    void createTable(const char *name);
    void createTables(std::initializer_list<const char *> names);
    // Moves the rows of an older layout into the catalogue's layout; the old
    // table is kept (renamed "<table>_Old") when not every row fitted.
    void rebuildWithRows(const QString &table, const QString &extraSet = {});
    void ensureColumn(const QString &table, const QString &column);
    // A missing column added and its rows filled by fix, in one transaction.
    void addWithFix(const QString &table, const QString &column, const QString &fix);
    qint64 count(const QString &sql);
    void seedCodeTables();
    void fixPaidValueByResource();
    void fixPaymentDates();

    TDatabase *m_db;
    TSchemaUpgrader m_u;
};

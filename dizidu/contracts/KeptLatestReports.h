#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <vector>

class DbConnection;
class TDatabase;

// The newest reports of each space of each item (each cell: Pr, Tpr, Sa,
// Sp), kept in ctDivSpLast so that a bill reads the report in force of a
// cell before it without searching every earlier report of the contract (a
// contract reported every month has a report per cell per bill). Up to
// three, newest first: the bill number (Num1..Num3) and the report's
// quantity and partial percent as stored (Kam1.., BtzHelki1..). Three serve
// the bill just added even when the next month's reports were written
// before it is produced again: its own report, and the one before it. A
// cell without a report has no row. Kept by triggers on the reports
// (ctDivSp), set-based per statement, in the same transaction; a bulk write
// of reports that defers the execution figures (KeepReportTotalsLater)
// defers these too, and KeepReportTotalsNow keeps both.
//
// A bill N takes a cell's reports at N and before N from its row when the
// row holds every report the cell has (fewer than three) or its third lies
// below N; otherwise it looks the cell's reports up by their key.

// The statements that create the table, its upkeep function and triggers,
// then fill it from the reports there are.
QStringList KeptLatestReportsSchema(const QString &schema);
// The table alone.
QString KeptLatestReportsTable(const QString &schema);
// The upkeep alone: its functions, then its triggers (CREATE TRIGGER).
QStringList KeptLatestReportsUpkeep(const QString &schema);

// The cells of the given items (a SELECT of Pr, Tpr, Sa, Sp; Sp Null: every
// cell of the item) kept anew from their reports; values fill its ?.
void KeepLatestReportsNow(DbConnection &c, const QString &cells, const QVariantList &values = {});

// The cells of a bulk write of reports that deferred their upkeep
// (KeepReportTotalsLater) and replaced in each cell its report of one bill,
// deleting it first where there was one, and changed no other report of
// those cells: reports is a SELECT of Pr, Tpr, Sa, Sp, Num (the bill),
// Kam, BtzHelki (the report written) and Written (false: the report was
// deleted only); values fill its ?. Each kept row is shifted to take the
// written report in its place, not looked up again.
void ShiftLatestReportsNow(DbConnection &c, const QString &reports, const QVariantList &values = {});

// Every row kept anew from the reports, in one transaction.
void RebuildKeptLatestReports(TDatabase *database);

// The rows of one contract kept anew from its reports, in the transaction at
// hand: for a writer of the whole contract whose statements left them
// unkept (KeptContractLaterSetting).
void KeepLatestReportsOfContract(DbConnection &c, const QString &pr, const QString &tpr);

// A rebuild's rows: Pr, Tpr, Sa, Sp, Num1, Kam1, BtzHelki1, Num2, ...
QString KeptLatestReportsComputeSql();

// A kept cell that differs from a rebuild, or is missing or extra. Its
// figures are those of the newest of its three reports that differs: the
// bill, the quantity and the partial percent, as kept and as computed; a
// missing row holds Nulls and is flagged.
struct TKeptLatestReportDifference
{
    QString pr, tpr, sa, sp;
    QVariant kept[3], computed[3];
    bool keptMissing = false, computedMissing = false;
};

// Compares every kept row with a rebuild; empty when they agree.
std::vector<TKeptLatestReportDifference> KeptLatestReportDifferences(TDatabase *database);

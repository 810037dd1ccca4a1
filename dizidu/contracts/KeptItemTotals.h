#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

class DbConnection;
class TDatabase;

// The figures the bill-of-quantities page shows per item of a contract by
// spaces, kept in ctKKTot (one row per live item, Num 0, that has space
// rows) instead of summed over the item's space rows at every open: the
// quantity (Kam), the measured quantity (KamM, a space without one counting
// its quantity) and the amount (Shk: each space row's quantity times the
// price after discount, rounded as the contract rounds, counted when the
// item is summed). The database keeps them itself: triggers on the space
// rows, the items, the contract's discounts and roundings and the discounts
// of buildings, chapters and sub-chapters recompute the items a statement
// touched, in the same transaction and set-based, so no write path can
// leave them behind.

// The statements that create the table, its upkeep function and the
// triggers in a schema, then fill the table from the items.
QStringList KeptItemTotalsSchema(const QString &schema);
// The upkeep alone: its functions, then its triggers (CREATE TRIGGER).
QStringList KeptItemTotalsUpkeep(const QString &schema);

// The figures computed from scratch: a SELECT of Pr, Tpr, Sa, Kam, KamM, Shk
// for every live item with space rows (of one project when pr is set).
QString KeptItemTotalsComputeSql(const QString &pr = QString());

// A kept row that differs from a rebuild, or is missing or extra.
struct TKeptItemTotalDifference
{
    QString pr, tpr, sa;
    // Kam, KamM, Shk as kept and as computed; a missing row holds Nulls and
    // is flagged.
    QVariant kept[3], computed[3];
    bool keptMissing = false, computedMissing = false;
};

// Compares what is kept with a rebuild; empty when they agree.
std::vector<TKeptItemTotalDifference> KeptItemTotalDifferences(TDatabase *database);

// Replaces every kept row by a rebuild, in one transaction.
void RebuildKeptItemTotals(TDatabase *database);

// Replaces the kept rows of one contract by a rebuild, in the transaction
// at hand: for a writer of the whole contract whose statements left its
// figures unkept (KeptContractLaterSetting).
void KeepItemTotalsOfContract(DbConnection &c, const QString &pr, const QString &tpr);

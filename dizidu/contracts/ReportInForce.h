#pragma once

#include "core/lib/QuantityTables.h"

#include <QString>
#include <QStringList>

// The execution report of an item (or of an item in a space) in force at a
// bill: its row of ctDiv (ctDivSp) with the highest bill number below the
// bill ("<:B") or up to it ("<=:B"). Read per item through the report key's
// index (Pr,Tpr,Sa[,Sp],Num) backwards, one row at most, so a contract with
// many bills costs a lookup per item and not a grouping of every report of
// the contract. The same row the highest-number subquery joined back to its
// table gives: the key is unique.
struct TReportInForce
{
    QString table;      // ctDiv or ctDivSp
    QString alias;      // the alias the statement reads (b2, b3)
    QString pr, tpr;    // the item's key columns, e.g. a.Pr, a.Tpr
    QString sa;         // a.Sa
    QString sp;         // k.Sp for ctDivSp; empty for ctDiv
    QString bound;      // "<:B", "<=:Num"
    // For the one pass of a contract (ReportInForceOfContractJoin): the
    // items' codes its reports are read from and to (SQL expressions), when
    // only a run of consecutive items is wanted, as a page of them; empty:
    // every item.
    QString saFrom = {}, saTo = {};
};

// The join lines: join ("LEFT OUTER JOIN" or "INNER JOIN") of the lateral
// subquery, then its ON line.
QStringList ReportInForceJoin(const QString &join, const TReportInForce &r);

// The reports in force at a bill and before it, read in one probe of the
// same index: the newest two rows up to the bill. The first is the report
// at the bill (now.alias, with now.bound "<=" and the bill); the report
// before it is the first when that lies below the bill, else the second.
// before names its alias; both give Num, Kam and BtzHelki, nulls when
// there is none. join applies to the report at the bill.
QStringList ReportsInForceJoin(const QString &join, const TReportInForce &now, const QString &before);

// The item's space rows (ctKam of its version, under the alias spaces, with
// Pr, Tpr, Num, Sa, Sp, Kam and KamM) and for each the reports in force at a
// bill and before it, as ReportsInForceJoin gives them (now.alias and before;
// now.bound "<=" and the bill; now.sp is not used). Read per item: its space
// rows and its reports of the bill and of the bill before, each a range of
// one index, gathered by space; only a space without a report at the bill
// before looks further back. Every read is bounded by the item's own rows,
// so no plan can read a table once per space, whatever the statistics say.
// version is the item's version column (a.Num). Space rows without a
// report give nulls; the join to the space rows is an inner one.
QStringList SpacesWithReportsJoin(const QString &spaces, const QString &version, const TReportInForce &now,
                                  const QString &before);

// The same reports in force for every item and space of one contract, read
// in one pass over its reports in the key index's order (of each key its
// newest row, the index read backwards, so nothing is sorted) and joined by
// the key: cheaper than a lookup per cell
// while each cell has only a few reports before the bill, dearer after
// many bills. r.pr and r.tpr are the contract's key as literals; r.bound
// is "<n" or "<=n". With r.saFrom and r.saTo the pass reads those items'
// reports alone, one range of the index, whatever the size of the table.
QStringList ReportInForceOfContractJoin(const QString &join, const TReportInForce &r);

// kReportBillsReadInOnePass (QuantityTables.h) chooses between the one pass
// (ReportInForceOfContractJoin) and a look-up per cell (ReportInForceJoin).

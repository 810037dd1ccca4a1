#pragma once

#include <QString>
#include <QVariant>

class TDatabase;

// The bill summary channel to the accounting interface: one row per bill in
// ExportHH_Main and one per bill and resource in ExportHH_Mash, which the
// printed bill's pages fill column by column and the approval engine marks
// approved. The keys and values are bound; a column name reaches the SQL
// text only after it was found among the table's columns (an unknown name
// raises NukError). An empty key does nothing. Database errors propagate:
// the later columns come from the schema upgrade, not from a retry here.

// Inserts the bill's ExportHH_Main row (its creation time now).
void ExportHHInsertRow(TDatabase *database, const QString &pr, const QString &tpr, int num);
// Sets one column of the bill's row; the row is inserted first when missing.
void ExportHHSetValue(TDatabase *database, const QString &pr, const QString &tpr, int num, const QString &column,
                      const QVariant &value);
// The same; without insertWhenMissing a missing row stays missing.
void ExportHHSetValueEx(TDatabase *database, const QString &pr, const QString &tpr, int num, const QString &column,
                        const QVariant &value, bool insertWhenMissing);
void ExportHHMashInsertRow(TDatabase *database, const QString &pr, const QString &tpr, int num, const QString &mash);
void ExportHHMashSetValue(TDatabase *database, const QString &pr, const QString &tpr, int num, const QString &mash,
                          const QString &column, const QVariant &value);
// True when the table of the current schema has that column (any case).
bool ExportTableHasColumn(TDatabase *database, const QString &table, const QString &column);

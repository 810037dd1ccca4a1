#pragma once

#include <QString>

class TDatabase;

// The accounting entry channel: one bill's payable amount per resource into
// the shared interface table ExportHmData, the rows it replaces kept in
// ExportHmDataLog. Every code is checked before anything is written; the
// replacement is one transaction. A bill the accounting side already took
// (ExportSuc or IsExported on one of its rows) is refused: exporting it
// again would pay it twice. Both tables come from the schema upgrade.

// Exports bill num of contract tpr of project pr.
void ExportBillToExportHmData(TDatabase *database, const QString &pr, const QString &tpr, int num);
// The bill's number unique in the database (ctHH_UniqueMis), given once and
// kept for good; new numbers come from a sequence, so two sessions never
// get the same one.
int GetUniqueBillNumber(TDatabase *database, const QString &pr, const QString &tpr, int num);
// Refuses when the interface tables lack what the export writes.
void PrepareExportHmTables(TDatabase *database);
void DeleteBillExportRows(TDatabase *database, const QString &pr, const QString &tpr, int num);
// An empty code stops the export with "<name> אינו מוגדר".
void RequireExportCode(const QString &value, const QString &name);
// Row i (1-based) of the bill with that unique number: two digits and the
// number ("0157").
QString ExportHmText(int row, int uniqueNumber);
// Halves to the even whole number (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double value);

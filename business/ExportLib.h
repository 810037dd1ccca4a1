#pragma once

#include <QString>

class TDatabase;

// The account codes of the accounting interface exports (bills and the
// delivery-notes program's invoices): the project's level-1 and level-2
// codes, the export database's name, the vendor type of a level-1 code and
// the contractor's code in the budget system's vendors table. Missing
// values read as empty text. Keys are bound; no value reaches SQL text.

QString GetRamdorLevel1Code(TDatabase *database, const QString &pr);
QString GetRamdorLevel2Code(TDatabase *database, const QString &pr);
// Pr.ExportDbName, "tavin0" when empty; with strip, the part after the
// first "." (a server part is dropped) and without any "[" or "]".
QString GetExportDbName(bool strip, TDatabase *database, const QString &pr);
// The name as stored (its server part included) reduced as above.
QString StripExportDbName(const QString &name);
QString GetVendorTypeCode(TDatabase *database, const QString &level1Code);
// The budget system's vendors table as SQL names it: the schema of the
// setting Contracts/BudgetVendorSchema with its table tblVendor, found in
// the database's catalogue (NukError when it is not there).
QString ExportVendorTable(TDatabase *database);
// The contractor's vendor code for the level-1 code: empty when the
// contractor has no company number or the level-1 code no vendor type.
QString GetExportVendorCode(TDatabase *database, int contractor, const QString &pr, const QString &level1Code);

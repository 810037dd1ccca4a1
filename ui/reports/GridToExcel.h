#pragma once

#include <QString>

class TDataSet;
class TNukGrid;
class TXlsxBook;

// Excel export of any grid or query: a new workbook saved where the user
// says (named after the grid's print title) and opened with the desktop's
// program (ExportedFiles). The file's path is returned (tests read it
// back). Throws NukError when it cannot be written, NukAbort when the user
// cancels.

// The grid's column groups and titles, then one row per record (and the
// detail grid's rows beside each master record), the last-row handler's
// row, date formats, columns fitted to their texts.
QString GridToExcel(TNukGrid *grid, const QString &title = {});
// Writes the grid into the book from the row (1 for a new sheet; a detail
// grid gets the row after its master record and lands beside it), its
// printed columns starting after offset; the row ends on the last row
// written.
void WriteGridToExcel(TNukGrid *grid, TXlsxBook &book, int &row, int offset, bool withTitles);
// Every record of the query, one row each, one column per field, no titles.
QString QueryToExcel(TDataSet *query, const QString &title = {});

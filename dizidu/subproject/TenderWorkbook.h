#pragma once

#include <QString>

class TDataSet;
class TDM;

// The tender workbook sent to bidders: the contract's items with their
// quantities, a price column left open (E), cost and running total as
// formulas, everything else locked under the sheet password that the price
// import checks when the workbook comes back.
class TTenderWorkbook
{
public:
    // The sheet password shared by the export and the import. It only tells
    // that a returned sheet was unprotected or re-protected, it guards
    // nothing: the format stores it as a 16-bit hash anyone can undo.
    static const QString Password;
    // The first item row; the header takes rows 4 and 5.
    static constexpr int FirstItemRow = 6;

    // The contract's items, all of them (true) or those of the item view's
    // current selection, into path. The item view (Tb_KK) is back on its
    // selection and its item afterwards, its controls enabled, also when
    // the export fails (the error then goes on to the caller).
    static void Export(TDM &dm, bool all, const QString &path);
    // Writes the rows of the item view (its current rows, from the first;
    // the caller chooses all items or the current selection) under the
    // title "<project>- <contract>" into path. Throws NukError when the file
    // cannot be written. Leaves the view on its last row.
    static void Write(TDM &dm, TDataSet &items, const QString &title, const QString &path);
    // The description as written: leading "=" removed (Excel would read
    // the rest as a formula).
    static QString CellDescription(const QString &text);
};

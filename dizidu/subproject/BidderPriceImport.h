#pragma once

#include <QList>
#include <QString>
#include <functional>

class TDM;

// A bidder's prices coming back for the bid comparison of the current
// contract (ctHashvaaPrc of Pr, Tpr and the bidder), from the tender
// workbook he returns or from a bill-of-quantities exchange file (.skn).
// Every row is read and checked before anything is written; his earlier
// prices are then replaced in one transaction, so a refused or failed import
// leaves them as they were. Two imports of one bidder's prices take turns. The workbook itself is only read.
class TBidderPriceImport
{
public:
    explicit TBidderPriceImport(TDM &dm);

    // Told the sheet row reached and the sheet's rows, every 20 rows while
    // the workbook is read and before each batch of new prices is written
    // (a price he gave already is not written again);
    // false stops the import with nothing changed (ImportWorkbook returns
    // -1; inside the writing transaction it is rolled back).
    std::function<bool(int row, int rows)> Progress;

    // The code without its dots, padded on the left with "0" to the code
    // length when shorter. A code written with one part per shown level
    // has each part padded to its level's width first, so "1.02.003" of a
    // contract of levels 2, 2 and 4 is "01020003".
    static QString NormalizeCode(const QString &code, const QList<int> &shownWidths, int codeLength);
    // The widths of the levels the contract shows, in order.
    static QList<int> ShownLevelWidths(const TDM &dm);

    // The tender workbook: item rows from row 6 to the first without a code
    // (column A), the price in E, a row without a price skipped. A sheet
    // that is unprotected or protected with another password asks the
    // data module's window whether to go on (OK and Cancel). Prices are
    // read by the workbook imports' one rule (TImportSheet). Codes that are
    // no item of the contract are listed in a question (OK imports the
    // others, their prices never stored). Returns the number of prices
    // written, -1 when the user stopped. Throws NukError naming the cell
    // for a price that is not a number, a code too long for an item code,
    // an item priced twice (two spellings of one code); and for an .xls
    // file or an unreadable workbook.
    int ImportWorkbook(int kbl, const QString &path);
    // The exchange file, read whole by the bill-of-quantities import's
    // reader (its staged items): only codes of the contract's items get a
    // price. Returns the number of prices written; a file the reader
    // refuses changes nothing.
    int ImportSkn(int kbl, const QString &path);

private:
    // Inside the writing transaction: waits for another import of the
    // bidder's prices to end.
    void lockBidder(int kbl);
    void replace(int kbl, const std::function<void()> &insert);

    TDM &m_dm;
};

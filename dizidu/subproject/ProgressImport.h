#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

class TDM;
class TImportSheet;

// Reads a progress workbook into the report of one bill of the current
// contract: per item (code in B, cumulative executed quantity in H, approved
// percent in I) or, for a contract by spaces, per item and space (a header
// row whose column E is filled names the spaces from column F on; each cell
// is the space's completion percent). Rows whose code is no item code of
// the contract's shown length (titles, totals) are skipped. The rows are
// staged in session tables on the data module's connection and replace the
// bill's report of those items (and spaces) in one transaction; two imports
// into one bill take turns. The cells
// are read by the workbook imports' one rule (TImportSheet): a workbook
// that cannot be read, a cell that is not a number by that rule, an item
// given twice or a space named twice ends the import, naming the cells,
// with nothing written.
class TProgressImport
{
public:
    explicit TProgressImport(TDM &dm);
    ~TProgressImport();

    // The first worksheet of the workbook; throws NukError when it cannot be
    // read. An .xls workbook (Excel 97-2003) is read as well as an .xlsx.
    void ReadWorkbook(const QString &path);
    // The code as stored of a code as written ("01.02.003"): its dots
    // removed; taken only with exactly shownLength characters, then, without
    // a building level, prefixed with zeros to codeLength. Empty when the
    // text is no item code.
    static QString ItemCode(const QString &text, int shownLength, int codeLength, bool withMivne);

    // Told the sheet row reached and the sheet's rows, every 20 rows while
    // the workbook is read, before the report is written and between its
    // two statements; false stops the import with nothing changed (the
    // import then returns -1; inside the writing transaction it is rolled
    // back).
    std::function<bool(int row, int rows)> Progress;

    // Each returns the count of report rows staged from the workbook, -1
    // when Progress stopped it.
    int ImportByItems(int bill);
    int ImportBySpaces(int bill);

private:
    QString cell(int row, int column) const;
    // The contract's code layout, read once per import: every row's code is
    // cut by it.
    void readLayout();
    QString itemCode(int row) const;
    // Inside the writing transaction: waits for another import into the
    // bill to end.
    void lockBill(const QString &pr, const QString &tpr, int bill);
    // Refuses an item's second row (naming both rows); notes its first
    // otherwise. firstRow: the item's row met so far, 0 for none.
    void refuseSecond(int &firstRow, int row) const;
    // Rows in COPY's text form (see copyField), sent in one copy; the
    // table's keys are then analysed.
    void stage(const QString &table, const QString &columns, const QString &keys, const QByteArray &rows);
    // The staged rows' items, once each (IDFExcelSa).
    void stageItems();
    // Runs statement with the contract's quantities of the staged items
    // (importdivfromexcel, as the quantity builder's rows).
    void writeWithQuantities(const QString &statement);

    TDM &m_dm;
    std::unique_ptr<TImportSheet> m_sheet;
    int m_shownLength = 0, m_codeLength = 0;
    bool m_withMivne = false;
};

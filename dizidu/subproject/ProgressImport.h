#pragma once

#include <QString>
#include <memory>

class TDM;
class TXlsxReader;
class TXlsReader;

// Reads a progress workbook into the report of one bill of the current
// contract: per item (code in B, cumulative executed quantity in H, approved
// percent in I) or, for a contract by spaces, per item and space (a header
// row whose column E is filled names the spaces from column F on; each cell
// is the space's completion percent). Rows whose code is no item code of
// the contract's shown length (titles, totals) are skipped. The rows are
// staged in session tables on the data module's connection and replace the
// bill's report of those items (and spaces) in one transaction: a workbook
// that cannot be read, or a cell that is not a number, ends the import with
// nothing written.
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
    // A cell's number ("1,234.5" as written by the workbook: "1234.5");
    // false when the text is not a number (an infinity or NaN is none).
    static bool CellNumber(const QString &text, double &value);

    // Each returns the count of report rows staged from the workbook.
    int ImportByItems(int bill);
    int ImportBySpaces(int bill);

private:
    QString cell(int row, int column) const;
    QString itemCode(int row) const;
    // Rows in COPY's text form (see copyField), sent in one copy; the
    // table's keys are then analysed.
    void stage(const QString &table, const QString &columns, const QString &keys, const QByteArray &rows);
    // The staged rows' items, once each (IDFExcelSa).
    void stageItems();
    // Runs statement with the contract's quantities of the staged items
    // (importdivfromexcel, as the quantity builder's rows).
    void writeWithQuantities(const QString &statement);

    int maxRow() const;
    int maxColumn() const;

    TDM &m_dm;
    // One of the two, by the file's kind.
    std::unique_ptr<TXlsxReader> m_book;
    std::unique_ptr<TXlsReader> m_xls;
};

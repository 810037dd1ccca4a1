#pragma once

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <map>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// How a cell looks: fill colour (invalid: none), thin borders, centred,
// bold, an Excel number format ("dd/mm/yyyy").
struct TXlsxStyle
{
    QColor Fill;
    bool Border = false;
    bool Center = false;
    bool Bold = false;
    QString NumberFormat;
    // Left open to the user on a protected sheet.
    bool Unlocked = false;
    bool Wrap = false;
    bool AlignRight = false;
    bool AlignTop = false;
    // Centred vertically only.
    bool VCenter = false;
    double FontSize = 0; // points; 0: the workbook's default
};

// A new workbook of one worksheet, written with libxlsxwriter. Rows and
// columns count from 1 as in Excel. Texts are always written as texts (a
// text starting with "=" never becomes a formula). Close() writes the file;
// the destructor closes a workbook still open without reporting. Throws
// NukError when the file cannot be written.
class TXlsxBook
{
public:
    // rowsInOrder: every row is written after the rows above it and no
    // cell of an earlier row is written again (a long listing): the rows go
    // to the file as they come instead of being held.
    explicit TXlsxBook(const QString &path, bool rowsInOrder = false);
    ~TXlsxBook();
    TXlsxBook(const TXlsxBook &) = delete;
    TXlsxBook &operator=(const TXlsxBook &) = delete;

    void WriteString(int row, int column, const QString &text, const TXlsxStyle &style = {});
    void WriteNumber(int row, int column, double value, const TXlsxStyle &style = {});
    void WriteDateTime(int row, int column, const QDateTime &value, const TXlsxStyle &style = {});
    void WriteBlank(int row, int column, const TXlsxStyle &style);
    // Merges the cells and writes the text into the first.
    void MergeRange(int firstRow, int firstColumn, int lastRow, int lastColumn, const QString &text,
                    const TXlsxStyle &style = {});
    // A formula ("=D6*E6"); Excel computes it when the file is opened.
    void WriteFormula(int row, int column, const QString &formula, const TXlsxStyle &style = {});
    void SetColumnWidth(int firstColumn, int lastColumn, double width);
    void SetRowHeight(int row, double height);
    // Protects the worksheet (contents, drawing objects, scenarios; cell
    // formatting allowed) with the password, stored as the format's legacy
    // 16-bit hash: a hint that a returned sheet was opened, not a secret.
    void Protect(const QString &password);
    void SetRightToLeft();
    // Widens every written column to its longest text (Excel's auto-fit).
    void AutoFitColumns();
    void Close();
    const QString &Path() const { return m_path; }

private:
    lxw_format *format(const TXlsxStyle &style);
    void noteWidth(int column, int chars);

    QString m_path;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    QHash<QString, lxw_format *> m_formats;
    std::map<int, int> m_widths;
};

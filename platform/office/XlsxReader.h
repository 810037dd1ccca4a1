#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Reads the first worksheet (in the workbook's order) of an .xlsx workbook: each cell's value as
// text (shared and inline strings resolved, numbers as written), whether
// it holds a formula, its fill colour and number format, and the merged
// ranges. Throws NukError for a file that is not a workbook or holds what
// the format does not allow (a reference past XFD1048576, a shared string
// or cell format that is not there, a damaged part), and the archive's
// error for one past the archive limits.
class TXlsxReader
{
public:
    struct Cell
    {
        QString Value;
        QString Type; // "s", "str", "inlineStr", "n", "b", "e" as stored
        bool HasFormula = false;
        QString Formula; // as stored, without the leading "="
        bool Locked = true; // the format's default for a cell
        QColor Fill;
        QString NumberFormat;
        bool Border = false; // a side of its border is drawn
    };

    // The worksheet's protection as stored: the format's legacy 16-bit
    // hash ("password", hex), or the hash a re-saving application writes
    // (algorithm, base64 hash and salt, spin count).
    struct SheetProtection
    {
        bool Protected = false;
        QString LegacyHash;
        QString Algorithm;
        QString HashValue;
        QString SaltValue;
        int SpinCount = 0;
    };

    // What is kept of each cell: everything above, or, for an import that
    // reads a large sheet, only the value, its type and whether it holds a
    // formula (cells holding neither are left out, also of MaxRow and
    // MaxColumn).
    enum class Content { Everything, ValuesOnly };
    // rowLimit > 0: reading stops at the first cell of a row past it (the
    // rest of the sheet is not read, PastRowLimit() tells), so that a sheet
    // too large to import never fills memory.
    explicit TXlsxReader(const QString &path, int rowLimit = 0, Content content = Content::Everything);
    bool PastRowLimit() const { return m_pastRowLimit; }

    const SheetProtection &Protection() const { return m_protection; }
    // Whether the sheet is protected with that password, in either stored
    // form; false when unprotected, protected without a password or with
    // an algorithm other than SHA-512.
    bool ProtectedWith(const QString &password) const;
    // The legacy hash of a password as the format stores it ("CE4B"-style hex).
    static QString LegacyPasswordHash(const QString &password);
    // The SHA-512 form: base64 of the salted, spun hash.
    static QString Sha512PasswordHash(const QString &password, const QByteArray &salt, int spinCount);

    // By reference ("B3"); an empty cell for one not written.
    Cell CellAt(const QString &ref) const;
    Cell CellAt(int row, int column) const;
    QString Value(int row, int column) const;
    // The cell's value as it is kept, without a copy (valid while the
    // reader lives), its type as stored and whether it holds a formula;
    // false for a cell not written. For an import reading a million cells.
    bool Peek(int row, int column, QStringView &value, QStringView &type, bool &hasFormula) const;
    // ValuesOnly: the index of the shared string a cell holding no formula
    // shows as it stands; -1 for any other cell. Cells of one index show
    // one text.
    int SharedIndex(int row, int column) const;
    int SharedCount() const { return int(m_shared.size()); }
    bool Has(const QString &ref) const;
    // "A1:C1" ranges in file order.
    const QStringList &Merges() const { return m_merges; }
    int MaxRow() const { return m_maxRow; }
    int MaxColumn() const { return m_maxColumn; }
    // Column width as stored (0 when not set).
    double ColumnWidth(int column) const;
    bool RightToLeft() const { return m_rtl; }
    // The sheet's name as the workbook lists it ('' when it does not).
    const QString &SheetName() const { return m_sheetName; }

    static QString Ref(int row, int column);

private:
    static quint64 key(int row, int column) { return quint64(row) << 16 | quint64(column); }
    // The index of the ValuesOnly cell at row and column; -1 when there is
    // none.
    qsizetype valueIndex(int row, int column) const;
    QString valueText(qsizetype index) const;
    // Sorts the ValuesOnly cells of a sheet that did not write them in order
    // (a later cell of the same reference replaces the earlier) and indexes
    // them by row.
    void indexValues();
    QHash<quint64, Cell> m_cells;
    // ValuesOnly keeps each cell in twelve bytes: a key (its row and column
    // as key() gives them; above them its type as an index into the types
    // the format knows, whether it holds a formula and whether its value is
    // a shared string) and where its value is: the shared string's index,
    // or the offset of its text in m_text, led by its length. A shared
    // string is kept once, however many cells show it.
    // A growing array kept in blocks of 65,536: growing, it neither moves
    // what it holds nor keeps room for as much again.
    template <class T>
    struct Blocks
    {
        static constexpr int kShift = 16;
        static constexpr size_t kMask = (size_t(1) << kShift) - 1;
        std::vector<std::unique_ptr<T[]>> blocks;
        size_t count = 0;
        void push_back(T value)
        {
            if ((count >> kShift) == blocks.size())
                blocks.emplace_back(new T[kMask + 1]);
            blocks[count >> kShift][count & kMask] = value;
            ++count;
        }
        T operator[](size_t i) const { return blocks[i >> kShift][i & kMask]; }
        size_t size() const { return count; }
        void clear()
        {
            blocks.clear();
            count = 0;
        }
    };
    Blocks<quint64> m_valueKeys;
    Blocks<quint32> m_valueAt;
    std::vector<quint32> m_rowStart; // the first cell of each row, by row number
    QStringList m_shared;
    QString m_text;
    Content m_content = Content::Everything;
    QStringList m_merges;
    struct ColumnRange
    {
        int min;
        int max;
        double width;
    };
    QList<ColumnRange> m_widths; // in file order
    int m_maxRow = 0;
    int m_maxColumn = 0;
    bool m_rtl = false;
    QString m_sheetName;
    bool m_pastRowLimit = false;
    SheetProtection m_protection;
};

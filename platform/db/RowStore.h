#pragma once

#include "FieldType.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <memory>
#include <vector>

// The rows of a dataset, column by column: one typed array per column and a
// null mark per cell, so a large cache costs little more than its values.
// Texts of a column share character blocks (a rewritten text is appended
// there; the old characters stay until the store is cleared). Rows are slots
// that are only ever appended; the dataset keeps their order.
//
// Values sit in blocks that never move once full: appending a row copies
// nothing stored before it, and loading touches little more memory than the
// cache keeps (a doubling vector would touch about twice as much, and copy
// it). The first block of a column grows as needed, so a small dataset
// stays small. The full blocks of a cleared store are kept for the next
// loads of the process (up to keptBytesLimit), so reopening a list writes
// into memory already in use instead of faulting in fresh pages.
class RowStore
{
public:
    enum class Kind : unsigned char { Int, Bool, Float, Text, DateTime, Bytes };
    static Kind kindOf(TFieldType t);

    RowStore();
    ~RowStore();
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    void reset(const std::vector<TFieldType> &types);
    void clear();
    void reserve(int rows);
    int rowCount() const { return m_rows; }
    int columnCount() const { return int(m_columns.size()); }

    // A new slot with every cell Null.
    int appendRow();
    QVariant get(int slot, int column) const;
    bool isNull(int slot, int column) const;
    // Stores the value converted to the column's type; an invalid or null
    // variant stores Null.
    void set(int slot, int column, const QVariant &value);
    // Gives a cell the value of another cell of its column (a text shares
    // the other's characters), without a QVariant.
    void copy(int fromSlot, int toSlot, int column);
    // The number an Int, Bool (0 or 1) or DateTime cell holds (see
    // wallClockMs); 0 for Null.
    qint64 int64(int slot, int column) const;
    // The characters of a Text cell (empty for Null), read in place: valid
    // until a text is next stored in the column.
    QStringView text(int slot, int column) const;

    // Typed stores for loaders that parse values themselves (no QVariant per
    // cell); each marks the cell non-null, and the column must be of the
    // kind named.
    Kind kind(int column) const;
    // Int; Bool (0 or 1); DateTime (see wallClockMs).
    void setInt64(int slot, int column, qint64 value);
    void setFloat(int slot, int column, double value);
    // Text, decoded from UTF-8 like QString::fromUtf8.
    void setUtf8(int slot, int column, const char *text, qsizetype size);
    void setBytes(int slot, int column, QByteArray value);
    // What a DateTime cell holds for a wall-clock reading.
    static qint64 wallClockMs(QDate date, int msecsOfDay);

    // The bytes of cleared stores' blocks kept for the next loads, and the
    // most that is kept.
    static size_t keptBytes();
    static size_t keptBytesLimit();

private:
    struct Column;
    std::vector<std::unique_ptr<Column>> m_columns;
    int m_rows = 0;
};

#pragma once

#include "FieldType.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <vector>

// The rows of a dataset, column by column: one typed vector per column and a
// null mark per cell, so a large cache costs little more than its values.
// Texts of a column share one character buffer (a rewritten text is appended
// there; the old characters stay until the store is cleared). Rows are slots
// that are only ever appended; the dataset keeps their order.
class RowStore
{
public:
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

private:
    enum class Kind : unsigned char { Int, Bool, Float, Text, DateTime, Bytes };
    struct Column {
        Kind kind;
        std::vector<qint64> ints; // Int, Bool, DateTime (ms of the wall-clock time)
        std::vector<double> floats;
        struct TextRef { quint32 offset; quint32 length; };
        std::vector<TextRef> texts;
        std::vector<char16_t> chars;
        std::vector<QByteArray> bytes;
        std::vector<bool> nulls;
    };
    static Kind kindOf(TFieldType t);
    std::vector<Column> m_columns;
    int m_rows = 0;
};

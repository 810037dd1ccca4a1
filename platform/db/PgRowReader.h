#pragma once

#include "RowStore.h"

#include <QMetaType>
#include <utility>
#include <vector>

class QSqlQuery;
struct pg_result;

// Copies the current row of a query on Qt's PostgreSQL driver into a
// RowStore slot straight from libpq's text values (through the driver's
// result handle), without a QVariant per cell: converting every cell to a
// QVariant, a date-time through the local time zone above all, is most of
// what a large open costs otherwise.
//
// A column is read directly only where its result type and the store
// column's kind have an exact reading (integers, floats, texts, time stamps
// and dates, booleans over bool or integer columns, byte arrays). Other
// pairs, and any value it does not recognise, are read through
// QSqlQuery::value and RowStore::set as before, so the cache holds the same
// values either way. On another driver every cell goes that way.
class PgRowReader
{
public:
    // columns: (store column, result column) pairs to fill. The query is
    // executed and still before its first row.
    PgRowReader(const QSqlQuery &query, const RowStore &store, const std::vector<std::pair<int, int>> &columns);

    // True when the driver's result handle is libpq's.
    bool isDirect() const { return m_handleType.isValid(); }
    // Fills the slot (all Null) from the query's current row.
    void read(QSqlQuery &query, RowStore &store, int slot) const;

private:
    enum class Reading : unsigned char { Variant, Int, BoolFromInt, Bool, Float, Text, TimeStamp, Date, Bytes };
    struct Column {
        int store;
        int result;
        Reading reading;
    };
    static Reading readingOf(unsigned int oid, RowStore::Kind kind, bool numericAsDouble);
    // False when the text is not one this reader converts exactly.
    static bool readCell(Reading reading, const char *text, int length, RowStore &store, int slot, int column);

    std::vector<Column> m_columns;
    QMetaType m_handleType; // invalid: not libpq's result
    bool m_singleRow = false; // one result per row (forward-only), else one for all
};

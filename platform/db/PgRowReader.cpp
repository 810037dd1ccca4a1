#include "PgRowReader.h"

#include <QSqlQuery>
#include <QSqlResult>
#include <QtNumeric>
#include <charconv>
#include <cmath>
#include <libpq-fe.h>

namespace {

// Type ids of the server's catalogue (pg_type.oid), fixed since long ago.
enum : Oid {
    kBoolOid = 16,
    kByteaOid = 17,
    kCharOid = 18,
    kNameOid = 19,
    kInt8Oid = 20,
    kInt2Oid = 21,
    kInt4Oid = 23,
    kTextOid = 25,
    kFloat4Oid = 700,
    kFloat8Oid = 701,
    kUnknownOid = 705,
    kBpcharOid = 1042,
    kVarcharOid = 1043,
    kDateOid = 1082,
    kTimeStampOid = 1114,
    kNumericOid = 1700,
};

bool isIntegerOid(Oid oid)
{
    return oid == kInt2Oid || oid == kInt4Oid || oid == kInt8Oid;
}

// Types whose text the driver hands over as a QString unchanged.
bool isTextOid(Oid oid)
{
    switch (oid) {
    case kCharOid:
    case kNameOid:
    case kTextOid:
    case kUnknownOid:
    case kBpcharOid:
    case kVarcharOid:
        return true;
    default:
        return false;
    }
}

bool readDigits(const char *p, int count, int &value)
{
    value = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        value = value * 10 + (p[i] - '0');
    }
    return true;
}

// 0.1 to the power n, computed as the driver's date parsing computes it, so
// the fraction of a second rounds to the same millisecond.
double tenthPower(int n)
{
    static const double powers[] = {std::pow(0.1, 0), std::pow(0.1, 1), std::pow(0.1, 2), std::pow(0.1, 3),
                                    std::pow(0.1, 4), std::pow(0.1, 5), std::pow(0.1, 6), std::pow(0.1, 7),
                                    std::pow(0.1, 8), std::pow(0.1, 9)};
    return powers[n];
}

// "YYYY-MM-DD" or, withTime, "YYYY-MM-DD HH:MM:SS[.fraction]" (the ISO date
// style the driver sets) as the milliseconds a DateTime cell holds. Anything
// else (BC, infinity, a five-digit year) is left to the driver.
bool parseWallClock(const char *t, int length, bool withTime, qint64 &ms)
{
    int year, month, day;
    if (length < 10 || !readDigits(t, 4, year) || t[4] != '-' || !readDigits(t + 5, 2, month) || t[7] != '-'
        || !readDigits(t + 8, 2, day))
        return false;
    const QDate date(year, month, day);
    if (!date.isValid())
        return false;
    if (!withTime) {
        if (length != 10)
            return false;
        ms = RowStore::wallClockMs(date, 0);
        return true;
    }
    int hour, minute, second;
    if (length < 19 || t[10] != ' ' || !readDigits(t + 11, 2, hour) || t[13] != ':'
        || !readDigits(t + 14, 2, minute) || t[16] != ':' || !readDigits(t + 17, 2, second) || hour > 23
        || minute > 59 || second > 59)
        return false;
    int msec = 0;
    if (length > 19) {
        const int digits = length - 20;
        int fraction;
        if (t[19] != '.' || digits < 1 || digits > 9 || !readDigits(t + 20, digits, fraction))
            return false;
        // Rounded to the nearest millisecond like the driver's parser; 1000
        // carries into the next second (and day), as it does there.
        msec = qRound(1000 * (fraction * tenthPower(digits)));
    }
    ms = RowStore::wallClockMs(date, ((hour * 60 + minute) * 60 + second) * 1000 + msec);
    return true;
}

bool parseInteger(const char *text, int length, qint64 &value)
{
    const auto [end, error] = std::from_chars(text, text + length, value);
    return error == std::errc() && end == text + length;
}

bool parseFloat(const char *text, int length, double &value)
{
    // from_chars, unlike strtod, ignores the C locale's decimal point. It
    // reads "NaN", "Infinity" and "-Infinity" like the driver does; values
    // out of range or below the normal range are left to the driver.
    const auto [end, error] = std::from_chars(text, text + length, value);
    return error == std::errc() && end == text + length && std::fpclassify(value) != FP_SUBNORMAL;
}

} // namespace

PgRowReader::PgRowReader(const QSqlQuery &query, const RowStore &store,
                         const std::vector<std::pair<int, int>> &columns)
{
    const QSqlResult *result = query.result();
    const QVariant handle = result ? result->handle() : QVariant();
    const char *name = handle.typeName();
    const PGresult *pg = nullptr;
    if (name && (qstrcmp(name, "PGresult*") == 0 || qstrcmp(name, "pg_result*") == 0))
        pg = *static_cast<PGresult *const *>(handle.constData());
    if (pg) {
        m_handleType = handle.metaType();
        m_singleRow = query.isForwardOnly();
    }
    const bool numericAsDouble = query.numericalPrecisionPolicy() == QSql::LowPrecisionDouble;
    m_columns.reserve(columns.size());
    for (const auto &[storeColumn, resultColumn] : columns) {
        Reading reading = Reading::Variant;
        if (pg && resultColumn < PQnfields(pg))
            reading = readingOf(PQftype(pg, resultColumn), store.kind(storeColumn), numericAsDouble);
        m_columns.push_back({storeColumn, resultColumn, reading});
    }
}

PgRowReader::Reading PgRowReader::readingOf(unsigned int oid, RowStore::Kind kind, bool numericAsDouble)
{
    switch (kind) {
    case RowStore::Kind::Int:
        return isIntegerOid(oid) ? Reading::Int : Reading::Variant;
    case RowStore::Kind::Bool:
        if (oid == kBoolOid)
            return Reading::Bool;
        return isIntegerOid(oid) ? Reading::BoolFromInt : Reading::Variant;
    case RowStore::Kind::Float:
        if (oid == kFloat4Oid || oid == kFloat8Oid || (oid == kNumericOid && numericAsDouble))
            return Reading::Float;
        return Reading::Variant;
    case RowStore::Kind::Text:
        // An integer's text is what QVariant::toString gives for it.
        return isTextOid(oid) || isIntegerOid(oid) ? Reading::Text : Reading::Variant;
    case RowStore::Kind::DateTime:
        if (oid == kTimeStampOid)
            return Reading::TimeStamp;
        return oid == kDateOid ? Reading::Date : Reading::Variant;
    case RowStore::Kind::Bytes:
        return oid == kByteaOid ? Reading::Bytes : Reading::Variant;
    }
    return Reading::Variant;
}

bool PgRowReader::readCell(Reading reading, const char *text, int length, RowStore &store, int slot, int column)
{
    switch (reading) {
    case Reading::Variant:
        return false;
    case Reading::Int:
    case Reading::BoolFromInt: {
        qint64 value;
        if (!parseInteger(text, length, value))
            return false;
        store.setInt64(slot, column, reading == Reading::Int ? value : qint64(value != 0));
        return true;
    }
    case Reading::Bool:
        store.setInt64(slot, column, text[0] == 't' ? 1 : 0);
        return true;
    case Reading::Float: {
        double value;
        if (!parseFloat(text, length, value))
            return false;
        store.setFloat(slot, column, value);
        return true;
    }
    case Reading::Text:
        store.setUtf8(slot, column, text, length);
        return true;
    case Reading::TimeStamp:
    case Reading::Date: {
        qint64 ms;
        if (!parseWallClock(text, length, reading == Reading::TimeStamp, ms))
            return false;
        store.setInt64(slot, column, ms);
        return true;
    }
    case Reading::Bytes: {
        size_t size = 0;
        unsigned char *data = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &size);
        if (!data)
            return false;
        store.setBytes(slot, column, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
        PQfreemem(data);
        return true;
    }
    }
    return false;
}

void PgRowReader::read(QSqlQuery &query, RowStore &store, int slot) const
{
    const PGresult *pg = nullptr;
    int row = 0;
    if (isDirect()) {
        const QVariant handle = query.result()->handle();
        if (handle.metaType() == m_handleType) {
            pg = *static_cast<PGresult *const *>(handle.constData());
            row = m_singleRow ? 0 : query.at();
            if (pg && (row < 0 || row >= PQntuples(pg)))
                pg = nullptr;
        }
    }
    for (const Column &c : m_columns) {
        if (pg && c.reading != Reading::Variant) {
            // libpq gives a Null cell an empty text: only an empty cell needs
            // asking whether it is Null.
            const int length = PQgetlength(pg, row, c.result);
            if (length == 0 && PQgetisnull(pg, row, c.result))
                continue;
            if (readCell(c.reading, PQgetvalue(pg, row, c.result), length, store, slot, c.store))
                continue;
        }
        store.set(slot, c.store, query.value(c.result));
    }
}

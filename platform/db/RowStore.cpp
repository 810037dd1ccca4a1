#include "RowStore.h"

#include <QDateTime>
#include <QTimeZone>

RowStore::Kind RowStore::kindOf(TFieldType t)
{
    switch (t) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
        return Kind::Int;
    case TFieldType::ftBoolean:
        return Kind::Bool;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        return Kind::Float;
    case TFieldType::ftDateTime:
    case TFieldType::ftDate:
        return Kind::DateTime;
    case TFieldType::ftBlob:
        return Kind::Bytes;
    default:
        return Kind::Text;
    }
}

void RowStore::reset(const std::vector<TFieldType> &types)
{
    m_columns.clear();
    m_rows = 0;
    m_columns.reserve(types.size());
    for (TFieldType t : types)
        m_columns.push_back(Column{kindOf(t), {}, {}, {}, {}, {}});
}

void RowStore::clear()
{
    m_columns.clear();
    m_rows = 0;
}

void RowStore::reserve(int rows)
{
    for (Column &c : m_columns) {
        c.nulls.reserve(size_t(rows));
        switch (c.kind) {
        case Kind::Float: c.floats.reserve(size_t(rows)); break;
        case Kind::Text: c.texts.reserve(size_t(rows)); break;
        case Kind::Bytes: c.bytes.reserve(size_t(rows)); break;
        default: c.ints.reserve(size_t(rows)); break;
        }
    }
}

int RowStore::appendRow()
{
    for (Column &c : m_columns) {
        c.nulls.push_back(true);
        switch (c.kind) {
        case Kind::Float: c.floats.push_back(0); break;
        case Kind::Text: c.texts.push_back({0, 0}); break;
        case Kind::Bytes: c.bytes.emplace_back(); break;
        default: c.ints.push_back(0); break;
        }
    }
    return m_rows++;
}

bool RowStore::isNull(int slot, int column) const
{
    return m_columns[size_t(column)].nulls[size_t(slot)];
}

// Date-times are wall-clock values (timestamp without time zone): kept as
// milliseconds of that clock reading counted from the Julian day 0, so no
// zone or summer-time rule can shift them.
static constexpr qint64 kDayMs = 86400000;

static qint64 wallClockMs(const QDateTime &dt)
{
    return dt.date().toJulianDay() * kDayMs + dt.time().msecsSinceStartOfDay();
}

static QDateTime fromWallClockMs(qint64 ms)
{
    return QDateTime(QDate::fromJulianDay(ms / kDayMs), QTime::fromMSecsSinceStartOfDay(int(ms % kDayMs)));
}

QVariant RowStore::get(int slot, int column) const
{
    const Column &c = m_columns[size_t(column)];
    const size_t s = size_t(slot);
    if (c.nulls[s])
        return QVariant();
    switch (c.kind) {
    case Kind::Int: return QVariant(c.ints[s]);
    case Kind::Bool: return QVariant(c.ints[s] != 0);
    case Kind::Float: return QVariant(c.floats[s]);
    case Kind::Text: {
        const auto &ref = c.texts[s];
        return QVariant(QString(reinterpret_cast<const QChar *>(c.chars.data() + ref.offset), qsizetype(ref.length)));
    }
    case Kind::DateTime: return QVariant(fromWallClockMs(c.ints[s]));
    case Kind::Bytes: return QVariant(c.bytes[s]);
    }
    return QVariant();
}

void RowStore::set(int slot, int column, const QVariant &value)
{
    Column &c = m_columns[size_t(column)];
    const size_t s = size_t(slot);
    if (!value.isValid() || value.isNull()) {
        c.nulls[s] = true;
        switch (c.kind) {
        case Kind::Text: c.texts[s] = {0, 0}; break;
        case Kind::Bytes: c.bytes[s] = QByteArray(); break;
        default: break;
        }
        return;
    }
    c.nulls[s] = false;
    switch (c.kind) {
    case Kind::Int: c.ints[s] = value.toLongLong(); break;
    case Kind::Bool:
        if (value.typeId() == QMetaType::QString)
            c.ints[s] = (value.toString() == QLatin1String("1") || value.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) ? 1 : 0;
        else
            c.ints[s] = value.toLongLong() != 0 ? 1 : 0;
        break;
    case Kind::Float: c.floats[s] = value.toDouble(); break;
    case Kind::Text: {
        const QString text = value.toString();
        const auto *begin = reinterpret_cast<const char16_t *>(text.utf16());
        c.texts[s] = {quint32(c.chars.size()), quint32(text.size())};
        c.chars.insert(c.chars.end(), begin, begin + text.size());
        break;
    }
    case Kind::DateTime: {
        const QDateTime dt = value.typeId() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0))
                                                                 : value.toDateTime();
        if (!dt.isValid())
            c.nulls[s] = true;
        else
            c.ints[s] = wallClockMs(dt);
        break;
    }
    case Kind::Bytes: c.bytes[s] = value.toByteArray(); break;
    }
}

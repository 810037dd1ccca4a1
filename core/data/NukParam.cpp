/*
 * Stores each parameter as a data type, a state and a value, and keeps parameters in a list
 * searched by name. The typed writers set the type along with the state; the readers look at the
 * state first, so Null and unassigned both read as empty, zero or false. IsNull and IsAssigned
 * tell those two apart.
 */
#include "NukParam.h"

#include "platform/db/WallClock.h"

void TNukParam::SetAsString(const QString &v)
{
    m_type = TFieldType::ftString;
    m_state = State::Value;
    m_value = v;
}

void TNukParam::SetAsInteger(qint64 v)
{
    m_type = TFieldType::ftString;
    m_state = State::Value;
    m_value = v;
}

void TNukParam::SetAsFloat(double v)
{
    m_type = TFieldType::ftFloat;
    m_state = State::Value;
    m_value = v;
}

void TNukParam::SetAsDateTime(const QDateTime &v)
{
    m_type = TFieldType::ftDateTime;
    // An invalid date becomes Null, yet the parameter is typed as a date-time.
    if (!v.date().isValid()) {
        m_state = State::Null;
        m_value = QVariant();
        return;
    }
    // A wall-clock value: cutting the milliseconds off a local time could
    // land in a daylight-saving gap.
    m_state = State::Value;
    m_value = WallClock(v.date(), QTime(v.time().hour(), v.time().minute(), v.time().second()));
}

void TNukParam::SetAsBoolean(bool v)
{
    m_type = TFieldType::ftBoolean;
    m_state = State::Value;
    m_value = v;
}

void TNukParam::SetValue(const QVariant &v)
{
    // The type is left alone, so an untyped parameter can still take it from a later value.
    if (!v.isValid() || v.isNull()) {
        m_state = State::Null;
        m_value = QVariant();
        return;
    }
    // A type that is already known wins: an integer given to a text parameter stays typed as text.
    if (m_type == TFieldType::ftUnknown) {
        switch (v.typeId()) {
        case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
        case QMetaType::Short: case QMetaType::UShort:
            m_type = TFieldType::ftInteger; break;
        case QMetaType::Double: case QMetaType::Float:
            m_type = TFieldType::ftFloat; break;
        case QMetaType::QDateTime: case QMetaType::QDate:
            m_type = TFieldType::ftDateTime; break;
        case QMetaType::Bool:
            m_type = TFieldType::ftBoolean; break;
        default:
            m_type = TFieldType::ftString; break;
        }
    }
    m_state = State::Value;
    if (v.typeId() == QMetaType::QDate)
        m_value = WallClock(v.toDate());
    else if (v.typeId() == QMetaType::QDateTime)
        m_value = ToWallClock(v.toDateTime());
    else
        m_value = v;
}

// Keeps the data type, which a later SetValue will follow.
void TNukParam::Clear()
{
    m_state = State::Null;
    m_value = QVariant();
}

QVariant TNukParam::Value() const
{
    return m_state == State::Value ? m_value : QVariant();
}

QString TNukParam::AsString() const
{
    if (m_state != State::Value)
        return QString();
    // The data type decides, not the stored variant: 1 in a boolean parameter reads "True".
    if (m_type == TFieldType::ftBoolean)
        return m_value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    // Seventeen significant digits bring back the same double when read again; 0.1 becomes
    // "0.10000000000000001".
    if (m_value.typeId() == QMetaType::Double)
        return QString::number(m_value.toDouble(), 'g', 17);
    return m_value.toString();
}

qint64 TNukParam::AsInteger() const
{
    return m_state == State::Value ? m_value.toLongLong() : 0;
}

double TNukParam::AsFloat() const
{
    return m_state == State::Value ? m_value.toDouble() : 0.0;
}

QDateTime TNukParam::AsDateTime() const
{
    return m_state == State::Value ? m_value.toDateTime() : QDateTime();
}

bool TNukParam::AsBoolean() const
{
    return m_state == State::Value && m_value.toBool();
}

TNukParams::TNukParams(const TNukParams &other)
{
    *this = other;
}

TNukParams &TNukParams::operator=(const TNukParams &other)
{
    // Without this test a self-assignment would clear the list it is about to copy.
    if (this == &other)
        return *this;
    m_items.clear();
    // Each parameter is cloned, so the two lists share none.
    for (const auto &p : other.m_items)
        m_items.push_back(std::make_unique<TNukParam>(*p));
    return *this;
}

TNukParam *TNukParams::FindParam(const QString &name) const
{
    for (const auto &p : m_items) {
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    }
    return nullptr;
}

TNukParam &TNukParams::ParamByName(const QString &name)
{
    if (TNukParam *p = FindParam(name))
        return *p;
    // Each parameter has its own allocation, so references handed out earlier stay valid when the
    // vector grows.
    m_items.push_back(std::make_unique<TNukParam>(name));
    return *m_items.back();
}

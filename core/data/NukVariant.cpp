/*
 * Turns a held QVariant into the plain type the caller asks for, with a neutral value for Null
 * instead of a failure. Each reader tests for Null first, singles out the stored types that need
 * their own rule, and leaves the rest to Qt's conversion. The readers do not change the held
 * value, so their order does not matter.
 */
#include "NukVariant.h"

#include "platform/db/WallClock.h"

bool TNukVariant::AsBoolean() const
{
    if (isNullValue())
        return false;
    if (m_value.typeId() == QMetaType::QString) {
        const QString s = m_value.toString().trimmed();
        // toLongLong gives 0 for text that is no whole number, so "1" and "-1" are true while
        // "yes" and "1.5" are false.
        return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || (s.toLongLong() != 0);
    }
    return m_value.toBool();
}

QDateTime TNukVariant::AsDateTime() const
{
    if (isNullValue())
        return QDateTime();
    // A wall-clock value: the driver reads a timestamp in local time, where
    // a reading in a daylight-saving gap is invalid but keeps its date and
    // time.
    if (m_value.typeId() == QMetaType::QDate)
        return WallClock(m_value.toDate());
    return ToWallClock(m_value.toDateTime());
}

double TNukVariant::AsFloat() const
{
    if (isNullValue())
        return 0.0;
    return m_value.toDouble();
}

qint64 TNukVariant::AsInteger() const
{
    if (isNullValue())
        return 0;
    // A stored double is rounded but a text is cut: 2.7 gives 3, "2.7" gives 2.
    if (m_value.typeId() == QMetaType::Double)
        return qRound64(m_value.toDouble());
    if (m_value.typeId() == QMetaType::QString)
        return qint64(m_value.toString().trimmed().toDouble());
    return m_value.toLongLong();
}

QString TNukVariant::AsString() const
{
    if (isNullValue())
        return QString();
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 reads "0.3".
    if (m_value.typeId() == QMetaType::Double)
        return QString::number(m_value.toDouble(), 'g', 15);
    if (m_value.typeId() == QMetaType::QDateTime)
    {
        const QDateTime d = m_value.toDateTime();
        return d.time() == QTime(0, 0) ? d.toString(QStringLiteral("dd/MM/yy"))
                                       : d.toString(QStringLiteral("dd/MM/yy HH:mm:ss"));
    }
    return m_value.toString();
}

/*
 * Turns date-times and texts into zone-free readings carried as UTC values. WallClock builds such
 * a value from a date and a time; the other functions take the digits as they stand and never
 * convert between zones. Parsing cuts the text into date and time first; a hyphen in the date part
 * then picks the ISO rules, its absence the day-first ones.
 */
#include "WallClock.h"

QDateTime WallClock(QDate date, QTime time)
{
    if (!date.isValid())
        return QDateTime();
    // An invalid time counts as midnight; only an invalid date makes the result invalid.
    return QDateTime(date, time.isValid() ? time : QTime(0, 0), Qt::UTC);
}

QDateTime ToWallClock(const QDateTime &value)
{
    if (value.timeSpec() == Qt::UTC && value.isValid())
        return value;
    return WallClock(value.date(), value.time());
}

namespace {

// Dates and times are parsed apart: QDateTime::fromString reads in the local
// zone and turns a reading in a gap into an invalid value.
QDateTime parseParts(const QString &date, const QString &time, const QString &dateForm, const QStringList &timeForms)
{
    const QDate d = QDate::fromString(date, dateForm);
    if (!d.isValid())
        return QDateTime();
    if (time.isEmpty())
        return WallClock(d);
    // The forms are tried in turn: "2:30" fails the two with seconds and matches H:mm.
    for (const QString &form : timeForms) {
        const QTime t = QTime::fromString(time, form);
        if (t.isValid())
            return WallClock(d, t);
    }
    return QDateTime();
}

} // namespace

QDateTime ParseWallClock(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDateTime();
    int split = int(t.indexOf(QLatin1Char('T')));
    if (split < 0)
        split = int(t.indexOf(QLatin1Char(' ')));
    const QString date = split < 0 ? t : t.left(split);
    QString time = split < 0 ? QString() : t.mid(split + 1).trimmed();
    // A wall-clock value's own ISO text (Qt::UTC) ends in 'Z'.
    if (time.endsWith(QLatin1Char('Z')))
        time.chop(1);
    if (date.contains(QLatin1Char('-'))) {
        const QDate d = QDate::fromString(date, Qt::ISODate);
        if (!d.isValid())
            return QDateTime();
        if (time.isEmpty())
            return WallClock(d);
        const QTime tm = QTime::fromString(time, Qt::ISODateWithMs);
        return tm.isValid() ? WallClock(d, tm) : QDateTime();
    }
    // The T separator belongs to the ISO form alone; a day-first date takes a blank before its
    // time.
    if (split >= 0 && t[split] == QLatin1Char('T'))
        return QDateTime();
    static const QStringList timeForms{QStringLiteral("H:mm:ss.zzz"), QStringLiteral("H:mm:ss"),
                                       QStringLiteral("H:mm")};
    QDateTime dt = parseParts(date, time, QStringLiteral("d/M/yyyy"), timeForms);
    // The short year is tried only for a bare date; with a time, the year needs four digits.
    if (!dt.isValid() && time.isEmpty())
        dt = parseParts(date, time, QStringLiteral("d/M/yy"), timeForms);
    return dt;
}

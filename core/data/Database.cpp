/*
 * Reads and writes a descriptor's parameters directly in its "NAME=value" lines, with no separate
 * map to keep in step.
 */
#include "Database.h"

TDatabase::TDatabase(QObject *owner) : QObject(owner) {}

static QString lineName(const QString &line)
{
    const int eq = line.indexOf(QLatin1Char('='));
    return (eq < 0 ? line : line.left(eq)).trimmed();
}

QString TDatabase::ParamValue(const QString &name) const
{
    for (const QString &line : Params) {
        if (lineName(line).compare(name, Qt::CaseInsensitive) == 0) {
            const int eq = line.indexOf(QLatin1Char('='));
            // Splits at the first equals sign only, so "PASSWORD=a=b" gives "a=b". A line without
            // one gives an empty value, the same result as a missing name.
            return eq < 0 ? QString() : line.mid(eq + 1).trimmed();
        }
    }
    return QString();
}

void TDatabase::SetParamValue(const QString &name, const QString &value)
{
    bool found = false;
    for (QString &line : Params) {
        if (lineName(line).compare(name, Qt::CaseInsensitive) == 0) {
            line = name + QLatin1Char('=') + value;
            found = true;
        }
    }
    if (!found)
        Params << name + QLatin1Char('=') + value;
}

/*
 * Reads the database settings from the "Database" group into one struct, passing defaults for the
 * port, name, schema and SSL mode but none for host or user. Text is trimmed, so a host of blanks
 * alone counts as local.
 */
#include "DbServerSettings.h"

#include "platform/base/Settings.h"

DbServerSettings DbServerSettings::load()
{
    const QString g = QStringLiteral("Database");
    DbServerSettings s;
    s.host = NukSettings::value(g, QStringLiteral("Host")).toString().trimmed();
    s.port = NukSettings::value(g, QStringLiteral("Port"), 5432).toInt();
    s.database = NukSettings::value(g, QStringLiteral("Name"), QStringLiteral("nuk")).toString().trimmed();
    s.schema = NukSettings::value(g, QStringLiteral("Schema"), QStringLiteral("nuk")).toString().trimmed();
    s.user = NukSettings::value(g, QStringLiteral("User")).toString().trimmed();
    s.sslMode = NukSettings::value(g, QStringLiteral("SslMode"), QStringLiteral("prefer")).toString().trimmed();
    return s;
}

#pragma once

#include "platform/db/DbConnection.h"

#include <QFile>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <map>

// With NUK_BENCH_DUMP set to a folder, every row of every table after a
// run (the database's and the session's temporary ones), floats
// shown exactly, one file per run: two builds that must give the same
// figures are compared byte for byte. Rows are in the order of their text,
// so only what is stored counts, not where.
inline void DumpRows(DbConnection &c, const QString &name)
{
    const QString folder = qEnvironmentVariable("NUK_BENCH_DUMP");
    if (folder.isEmpty())
        return;
    static std::map<QString, int> runs;
    QFile out(QStringLiteral("%1/%2-%3.txt").arg(folder, name).arg(++runs[name]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    c.exec(QStringLiteral("SET extra_float_digits=3"));
    QSqlQuery tables = c.exec(QStringLiteral(
        "SELECT CASE WHEN n.nspname LIKE 'pg_temp%' THEN 'pg_temp.' ELSE n.nspname||'.' END||c.relname "
        "FROM pg_class c JOIN pg_namespace n ON n.oid=c.relnamespace WHERE c.relkind='r' AND "
        "(n.nspname='nuk' OR n.oid=pg_my_temp_schema()) ORDER BY 1"), false);
    QStringList names;
    while (tables.next())
        names << tables.value(0).toString();
    // A digest per table; the rows themselves of the tables named in
    // NUK_BENCH_DUMP_ROWS (comma separated), to find what differs.
    const QStringList full = qEnvironmentVariable("NUK_BENCH_DUMP_ROWS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &table : names) {
        QSqlQuery digest = c.exec(QStringLiteral("SELECT count(*)||' '||COALESCE(md5(string_agg(t::text, E'\\n' "
                                                 "ORDER BY t::text COLLATE \"C\")),'-') FROM %1 t").arg(table));
        digest.next();
        out.write(QStringLiteral("## %1 %2\n").arg(table, digest.value(0).toString()).toUtf8());
        if (!full.contains(table.section(QLatin1Char('.'), 1), Qt::CaseInsensitive))
            continue;
        QSqlQuery rows = c.exec(QStringLiteral("SELECT t::text FROM %1 t ORDER BY t::text COLLATE \"C\"").arg(table));
        while (rows.next())
            out.write(rows.value(0).toString().toUtf8() + '\n');
    }
    c.exec(QStringLiteral("RESET extra_float_digits"));
}

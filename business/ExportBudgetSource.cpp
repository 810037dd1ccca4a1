/*
 * Reads the code levels and vendors of the outside budget tables with SQL built for one schema of
 * the project's database. Both list methods start from the project's export database name and go
 * through SchemaOf, which turns a database name into a checked schema. The schema goes into the
 * statement text, while codes and vendor types travel as bound parameters. The two lookups of the
 * base class search the lists the virtual methods return, so they work over whichever source
 * supplies them.
 */
#include "ExportBudgetSource.h"

#include "ExportLib.h"

#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"

#include <QRegularExpression>
#include <QSettings>

QString TExportBudgetSource::LevelDescription(int level, const QStringList &parents, const QString &code)
{
    for (const TEntry &e : Levels(level, parents))
        if (e.Code == code)
            return e.Description;
    return {};
}

// With an empty type code the search covers the vendors of every type, and the first one listed
// with the code wins. With a type given, the type is compared again here, so a source that returns
// a wider list still gives the right name.
QString TExportBudgetSource::VendorName(const QString &typeCode, const QString &code)
{
    for (const TVendor &v : Vendors(typeCode, typeCode.isEmpty()))
        if (v.Code == code && (typeCode.isEmpty() || v.TypeCode == typeCode))
            return v.Name;
    return {};
}

TSchemaBudgetSource::TSchemaBudgetSource(TDatabase *database, const QString &pr, const QHash<QString, QString> &map)
    : m_db(database), m_pr(pr)
{
    // Keys are folded the same way SchemaOf folds the name it looks up; a key left in mixed case
    // would never be found. Names that differ only in case or outer spaces become one entry.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        m_map.insert(it.key().trimmed().toLower(), it.value().trimmed());
}

QHash<QString, QString> TSchemaBudgetSource::ConfiguredMap()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("ExportBudgetSchemas"));
    QHash<QString, QString> map;
    for (const QString &key : settings.childKeys())
        map.insert(key, settings.value(key).toString());
    return map;
}

QString TSchemaBudgetSource::SchemaOf(const QString &databaseName) const
{
    // "[srv].[Tavin0]" loses its server part and brackets and is looked up as "tavin0".
    const QString name = StripExportDbName(databaseName).trimmed().toLower();
    const QString schema = m_map.value(name);
    // One letter or underscore and up to 62 more characters make 63, the longest identifier
    // PostgreSQL keeps by default. The check matters because the callers put the schema into SQL
    // text unquoted.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    if (schema.isEmpty() || !plain.match(schema).hasMatch())
        throw NukError(QStringLiteral("מסד הנתונים החיצוני אינו מוגדר: ") + databaseName);
    auto q = NewSpeedQuery(m_db);
    q->SQL << QStringLiteral("SELECT 1 AS v FROM pg_namespace WHERE nspname=:Schema");
    // PostgreSQL folds unquoted identifiers to lower case, so the catalogue is asked for, and the
    // caller given, the form that the later FROM will resolve to.
    q->ParamByName(QStringLiteral("Schema")).SetAsString(schema.toLower());
    q->Open();
    if (q->Eof())
        throw NukError(QStringLiteral("מסד הנתונים החיצוני אינו מוגדר: ") + databaseName);
    return schema.toLower();
}

QList<TExportBudgetSource::TEntry> TSchemaBudgetSource::Levels(int level, const QStringList &parents)
{
    // The binding loop below reads one parent for each level above, so level 3 needs exactly two.
    // Any other count, or a level outside the range, gives an empty list before the database is
    // touched.
    if (level < 1 || level > 5 || parents.size() != level - 1)
        return {};
    const QString schema = SchemaOf(GetExportDbName(false, m_db, m_pr));
    QStringList where;
    for (int n = 1; n < level; ++n)
        where << QStringLiteral("Level%1Code=:P%1").arg(n);
    auto q = NewSpeedQuery(m_db);
    // Level 2 in schema s gives "FROM s.tblLevel2 WHERE Level1Code=:P1 ORDER BY 1", sorted by the
    // first column, the code. Level 1 has no parents and so no WHERE.
    q->SQL << QStringLiteral("SELECT Level%1Code AS Code,Level%1Description AS Description FROM %2.tblLevel%1%3 ORDER BY 1")
                  .arg(QString::number(level), schema,
                       where.isEmpty() ? QString() : QString(QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))));
    for (int n = 1; n < level; ++n)
        q->ParamByName(QStringLiteral("P%1").arg(n)).SetAsString(parents.at(n - 1));
    q->Open();
    QList<TEntry> list;
    for (bool row = !q->Eof(); row; row = q->Next())
        list << TEntry{q->FieldByName(QStringLiteral("Code")).AsString(), q->FieldByName(QStringLiteral("Description")).AsString()};
    return list;
}

QList<TExportBudgetSource::TVendor> TSchemaBudgetSource::Vendors(const QString &typeCode, bool all)
{
    // The vendors' database carries the export database's server part.
    const QString exportName = GetExportDbName(false, m_db, m_pr);
    // "srv.tavin0" gives the prefix "srv."; a name without a dot gives none. SchemaOf strips the
    // prefix again, so the map key is the same either way and the prefix shows only in the
    // refusal's text.
    const int dot = exportName.indexOf(QLatin1Char('.'));
    const QString prefix = dot >= 0 ? exportName.left(dot + 1) : QString();
    const QString schema = SchemaOf(prefix + QStringLiteral("MegabudgetSharedTables"));
    auto q = NewSpeedQuery(m_db);
    q->SQL << QStringLiteral("SELECT VendorTypeCode,VendorCode,VendorName FROM %1.tblVendor%2 ORDER BY VendorCode")
                  .arg(schema, all ? QString() : QStringLiteral(" WHERE VendorTypeCode=:Type"));
    // The parameter exists in the statement only when the WHERE was added, so this condition must
    // stay the same as the one above.
    if (!all)
        q->ParamByName(QStringLiteral("Type")).SetAsString(typeCode);
    q->Open();
    QList<TVendor> list;
    for (bool row = !q->Eof(); row; row = q->Next())
        list << TVendor{q->FieldByName(QStringLiteral("VendorTypeCode")).AsString(),
                        q->FieldByName(QStringLiteral("VendorCode")).AsString(),
                        q->FieldByName(QStringLiteral("VendorName")).AsString()};
    return list;
}

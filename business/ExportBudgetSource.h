#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class TDatabase;

// The outside budget system's tables that invoice coding and contractor
// charges read: the five code levels (tblLevel1 … tblLevel5, each level
// filtered by the codes above it) and the vendors (tblVendor, by vendor
// type or all). Read only; they belong to the outside system.
class TExportBudgetSource
{
public:
    struct TEntry
    {
        QString Code;
        QString Description;
    };
    struct TVendor
    {
        QString TypeCode;
        QString Code;
        QString Name;
    };
    virtual ~TExportBudgetSource() = default;
    // The entries of level n (1..5) under the codes of the levels above
    // (parents.size() == n - 1), by code.
    virtual QList<TEntry> Levels(int level, const QStringList &parents) = 0;
    // The vendors of the type; every vendor when the type is empty and all.
    virtual QList<TVendor> Vendors(const QString &typeCode, bool all) = 0;

    // The description of one code of level n under its parents ('' when none).
    QString LevelDescription(int level, const QStringList &parents, const QString &code);
    QString VendorName(const QString &typeCode, const QString &code);
};

// The outside tables kept in schemas of the project's own database: the
// project's export database name (Pr.ExportDbName, "tavin0" by default, its
// server part and brackets dropped) and the shared vendors' database
// ("MegabudgetSharedTables") are looked up in a configured map of names to
// schemas. A name the map does not hold, or a schema that is not a plain
// identifier present in the database, is refused (NukError): no outside
// name ever reaches SQL text.
class TSchemaBudgetSource : public TExportBudgetSource
{
public:
    // map: database name (case ignored) -> schema.
    TSchemaBudgetSource(TDatabase *database, const QString &pr, const QHash<QString, QString> &map);
    // The map of the settings: group "ExportBudgetSchemas", one key per
    // database name, its value the schema.
    static QHash<QString, QString> ConfiguredMap();

    QList<TEntry> Levels(int level, const QStringList &parents) override;
    QList<TVendor> Vendors(const QString &typeCode, bool all) override;

    // The schema a database name maps to (refused as above).
    QString SchemaOf(const QString &databaseName) const;

private:
    TDatabase *m_db;
    QString m_pr;
    QHash<QString, QString> m_map;
};

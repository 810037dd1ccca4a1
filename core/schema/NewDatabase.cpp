/*
 * Builds the whole schema in an empty or partly filled PostgreSQL database, or hands an existing
 * one to the upgrade. PrepareDatabaseSchema() makes that choice; CreateDatabaseSchema() asks the
 * server what exists, collects statements for what the catalogue has beyond that, and runs them in
 * one transaction before the upgrade. Every part takes the project schema name from
 * projectSchemaOf(), which also validates it.
 */
#include "NewDatabase.h"

#include "SchemaCatalogue.h"
#include "SchemaTriggers.h"
#include "UpgradeDatabaseSchema.h"

#include "core/data/ConnectionSetup.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>

namespace {

QString projectSchemaOf(DbConnection &c)
{
    // Lower case matters because PostgreSQL folds unquoted identifiers, while the catalogue
    // queries below compare plain strings. " Nuk2 " becomes "nuk2" and passes; "2nuk" and "my-db"
    // throw.
    QString schema = c.schema().trimmed().toLower();
    if (schema.isEmpty())
        schema = QStringLiteral("nuk");
    // The name comes from the settings and goes into SQL as an identifier.
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    if (!plain.match(schema).hasMatch())
        throw NukError(QStringLiteral("Invalid schema name: %1").arg(schema));
    return schema;
}

QString schemaOf(const TTableSpec &t, const QString &project)
{
    // Tests the first character, not the pointer, so a project table needs an empty string and not
    // nullptr.
    return *t.schema ? QLatin1String(t.schema) : project;
}

// Reads only the first column, which the query must deliver as "schema.name", the form that the
// lookup in CreateDatabaseSchema() builds.
QSet<QString> existing(DbConnection &c, const QString &sql)
{
    QSet<QString> out;
    QSqlQuery q = c.exec(sql);
    while (q.next())
        out.insert(q.value(0).toString());
    return out;
}

} // namespace

void CreateDatabaseSchema(DbConnection &connection)
{
    const QString project = projectSchemaOf(connection);
    QStringList schemas = CentralSchemas();
    // With the project schema added, the IN list below has at least one entry; an empty IN ()
    // would be a syntax error.
    schemas.prepend(project);
    QStringList quoted;
    for (const QString &s : schemas)
        quoted << SqlQuoted(s);
    const QString inSchemas = quoted.join(QLatin1Char(','));

    {
        DbTransaction tx(connection);
        QStringList sql;
        for (const QString &s : schemas)
            sql << QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(s);
        connection.exec(sql.join(QStringLiteral(";\n")));
        sql.clear();

        // What is there already, one question per kind of object.
        const QSet<QString> tables = existing(connection, QStringLiteral(
            "SELECT schemaname || '.' || tablename FROM pg_tables WHERE schemaname IN (%1)").arg(inSchemas));
        const QSet<QString> indexes = existing(connection, QStringLiteral(
            "SELECT schemaname || '.' || indexname FROM pg_indexes WHERE schemaname IN (%1)").arg(inSchemas));
        const QSet<QString> constraints = existing(connection, QStringLiteral(
            "SELECT s.nspname || '.' || k.conname FROM pg_constraint k JOIN pg_namespace s ON s.oid = k.connamespace"
            " WHERE s.nspname IN (%1)").arg(inSchemas));
        // Internal triggers are those PostgreSQL makes itself, for foreign keys for instance, and
        // they have no catalogue entry.
        const QSet<QString> triggers = existing(connection, QStringLiteral(
            "SELECT s.nspname || '.' || g.tgname FROM pg_trigger g JOIN pg_class c ON c.oid = g.tgrelid"
            " JOIN pg_namespace s ON s.oid = c.relnamespace WHERE NOT g.tgisinternal AND s.nspname IN (%1)")
                                                          .arg(inSchemas));

        // Only the object name is lowered, as the server stores it that way: "Bills" is looked up
        // as "nuk.bills". The schema must arrive in lower case.
        auto has = [](const QSet<QString> &set, const QString &schema, const char *name) {
            return set.contains(schema + QLatin1Char('.') + QLatin1String(name).toString().toLower());
        };
        // A table that the catalogue does not know is taken to be in the project schema.
        auto tableSchema = [&](const char *name) {
            const TTableSpec *t = FindCatalogueTable(QLatin1String(name));
            return t ? schemaOf(*t, project) : project;
        };

        // The order of these loops matters. Indexes, checks and triggers need their table, and a
        // foreign key needs both tables plus a unique index or key on the referenced columns, so
        // it comes after the indexes.
        for (const TTableSpec &t : CatalogueTables()) {
            const QString s = schemaOf(t, project);
            if (!has(tables, s, t.name))
                sql << CreateTableSql(t, s);
        }
        for (const TIndexSpec &i : CatalogueIndexes()) {
            const QString s = tableSchema(i.table);
            if (!has(indexes, s, i.name))
                sql << QStringLiteral("CREATE %1INDEX %2 ON %3.%4 (%5)")
                           .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(), QLatin1String(i.name), s,
                                QLatin1String(i.table), QLatin1String(i.columns));
        }
        for (const TCheckSpec &k : CatalogueChecks()) {
            const QString s = tableSchema(k.table);
            if (has(constraints, s, k.name))
                continue;
            // strpos gives 0 when the character is absent, so the check demands that none of the
            // ten occurs: "a_b" gives 2 for "_" and is refused. Unlike LIKE, strpos treats "_" and
            // the backslash literally. A NULL value passes.
            QStringList parts;
            for (const char *ch : {"\\", "/", ":", "*", "?", "\"", "<", ">", "|", "_"})
                parts << QStringLiteral("strpos(%1, %2) = 0").arg(QLatin1String(k.column), SqlQuoted(QLatin1String(ch)));
            sql << QStringLiteral("ALTER TABLE %1.%2 ADD CONSTRAINT %3 CHECK (%4)")
                       .arg(s, QLatin1String(k.table), QLatin1String(k.name), parts.join(QStringLiteral(" AND ")));
        }
        for (const TForeignKeySpec &f : CatalogueForeignKeys()) {
            const QString s = tableSchema(f.table);
            if (!has(constraints, s, f.name))
                sql << QStringLiteral("ALTER TABLE %1.%2 ADD CONSTRAINT %3 FOREIGN KEY (%4) REFERENCES %5.%6 (%7)")
                           .arg(s, QLatin1String(f.table), QLatin1String(f.name), QLatin1String(f.columns),
                                tableSchema(f.refTable), QLatin1String(f.refTable), QLatin1String(f.refColumns));
        }
        // A trigger already present by name is left as it is, even if its statements have changed
        // since.
        for (const auto &[name, table] : CatalogueTriggers()) {
            const QString s = tableSchema(table);
            const QStringList statements = TriggerStatements(QLatin1String(name), s);
            if (!statements.isEmpty() && !has(triggers, s, name))
                sql << statements;
        }
        // The one-row settings tables, with the values the upgrade gives an
        // older database's row.
        sql << QStringLiteral("INSERT INTO %1.Setup (Num, HmTarLimit, HHAfterSofi, AllowedAhuzMik, LastHhBehahana)"
                              " SELECT 1, 12, 2, 50, 0 WHERE NOT EXISTS (SELECT 1 FROM %1.Setup)").arg(project);
        sql << QStringLiteral("INSERT INTO %1.Setup_Ext1 (Num) SELECT 1"
                              " WHERE NOT EXISTS (SELECT 1 FROM %1.Setup_Ext1)").arg(project);
        sql << QStringLiteral("INSERT INTO dbkbl.Setup (Num) SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM dbkbl.Setup)");
        // Nothing collected in sql has run until here. The commit follows the last statement, and
        // PostgreSQL can roll back schema changes like any others.
        for (const QString &s : sql)
            connection.exec(s);
        tx.commit();
    }
    // Runs after the commit, so a failure here leaves the created tables in place; a repeated call
    // skips them and reaches the upgrade again.
    RunSchemaUpgrade(connection);
}

void CreateDatabaseSchema(TDatabase *database)
{
    CreateDatabaseSchema(RequireConnection(database));
}

void PrepareDatabaseSchema(TDatabase *database)
{
    DbConnection &c = RequireConnection(database);
    const QString project = projectSchemaOf(c);
    // to_regclass gives NULL instead of an error for a missing table. The Pr table alone decides:
    // when it exists, the upgrade path is taken even if other tables are absent.
    QSqlQuery q = c.exec(QStringLiteral("SELECT to_regclass(%1)").arg(SqlQuoted(QString(project + QStringLiteral(".pr")))));
    if (!q.next() || q.value(0).isNull())
        CreateDatabaseSchema(c);
    else
        UpgradeDatabaseSchema(database);
}

QString ProjectSchemaName(DbConnection &connection)
{
    return projectSchemaOf(connection);
}

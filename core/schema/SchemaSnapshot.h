#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class DbConnection;

// What the server holds of the project schema and the central schema dbkbl:
// tables with their columns, indexes, triggers and constraints. One query
// fills both, so the upgrade's many existence tests cost no round trip;
// after a block changed the schema the snapshot is read again on its next use.
class TSchemaSnapshot
{
public:
    struct Column
    {
        QString type; // format_type() text, e.g. "character varying(10)"
        bool notNull = false;
    };

    explicit TSchemaSnapshot(DbConnection &connection);
    // A snapshot of the named tables only, for a question about a table or
    // two: the whole catalogue of both schemas is thousands of rows, read at
    // every login otherwise. Index, trigger and constraint names are those of
    // these tables.
    TSchemaSnapshot(DbConnection &connection, const QStringList &onlyTables);

    // The schema a table name resolves to (project first, then dbkbl), empty
    // when neither holds it.
    QString schemaOf(const QString &table);
    bool hasTable(const QString &table) { return !schemaOf(table).isEmpty(); }
    std::optional<Column> column(const QString &table, const QString &column);
    bool hasColumn(const QString &table, const QString &name) { return column(table, name).has_value(); }
    // The original server's column length (varchar n, int 4, bit 1, float 8,
    // smalldatetime 4, datetime 8, text 16); 0 for a missing column.
    int columnLength(const QString &table, const QString &column);
    // Its precision (varchar n, int 10, bit 1, float 53, smalldatetime 16,
    // datetime 23); nullopt for a missing column.
    std::optional<int> columnPrecision(const QString &table, const QString &column);
    // Index, trigger and constraint names of the schema that holds the table
    // (or of the project schema).
    bool hasIndex(const QString &name, const QString &table = {});
    bool hasTrigger(const QString &name, const QString &table = {});
    bool hasConstraint(const QString &name, const QString &table = {});
    // The name of the table's primary key; empty when it has none.
    QString primaryKeyName(const QString &table);

    const QString &projectSchema() const { return m_project; }
    // Marks the snapshot stale; the next question reads the server again.
    void invalidate() { m_loaded = false; }
    // Number of catalogue reads so far (for tests and benchmarks).
    int reads() const { return m_reads; }

private:
    struct Schema
    {
        QHash<QString, QHash<QString, Column>> tables;
        QHash<QString, QString> primaryKeys; // table -> key name
        QSet<QString> indexes, triggers, constraints;
    };
    void load();
    void loadSchemas(const QString &project, const QString &central);
    Schema *schemaFor(const QString &table);

    DbConnection &m_connection;
    QString m_project;
    QStringList m_onlyTables;
    Schema m_projectSchema;
    Schema m_central;
    bool m_loaded = false;
    int m_reads = 0;
};

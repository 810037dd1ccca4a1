/*
 * Answers questions about tables, columns, indexes, triggers and constraints from an in-memory
 * copy of the PostgreSQL catalogue. Each question passes through load(), which does nothing while
 * the copy is current; otherwise loadSchemas() sorts the rows of one UNION ALL into a project part
 * and a central part. schemaFor() picks the part by table name, so a project table hides a central
 * one of the same name. Names are lower-cased before the lookup, as the server folds unquoted
 * identifiers. Lengths and precisions are worked out from the type text that column() finds.
 */
#include "SchemaSnapshot.h"

#include "core/lib/SqlLiterals.h"
#include "platform/db/DbConnection.h"

#include <QRegularExpression>

TSchemaSnapshot::TSchemaSnapshot(DbConnection &connection)
    : m_connection(connection)
{
}

// An empty list narrows nothing and acts like the other constructor. With a list, a table left out
// of it reads as missing even when the server holds it.
TSchemaSnapshot::TSchemaSnapshot(DbConnection &connection, const QStringList &onlyTables)
    : m_connection(connection)
{
    for (const QString &t : onlyTables)
        m_onlyTables << t.trimmed().toLower();
}

void TSchemaSnapshot::load()
{
    if (m_loaded)
        return;
    // The name is kept through invalidate(), so once it is known a reload does not notice a
    // changed search path.
    if (m_project.isEmpty()) {
        QSqlQuery q = m_connection.exec(QStringLiteral("SELECT current_schema()"));
        m_project = q.next() ? q.value(0).toString() : QStringLiteral("nuk");
    }
    const bool centralOnly = m_project.compare(QLatin1String("dbkbl"), Qt::CaseInsensitive) == 0;
    loadSchemas(m_project.toLower(), QStringLiteral("dbkbl"));
    // With dbkbl itself as the project schema, loadSchemas() files every row under the project
    // part; without this copy the central part would stay empty.
    if (centralOnly)
        m_central = m_projectSchema;
    // Set last, so a read that throws leaves the snapshot unloaded and the next question tries
    // again.
    m_loaded = true;
}

// Both schemas in one read: a read is planned against catalogues a new
// session has not cached yet, and that costs more than the rows.
void TSchemaSnapshot::loadSchemas(const QString &project, const QString &central)
{
    // Emptied first, so that objects dropped since the last read do not linger.
    m_projectSchema = Schema();
    m_central = Schema();
    const QString n = QStringLiteral("IN (") + SqlQuoted(project) + QLatin1Char(',') + SqlQuoted(central) + QLatin1Char(')');
    // %2 narrows each part to the snapshot's tables, when it names some.
    QString c, t;
    if (!m_onlyTables.isEmpty()) {
        QStringList quoted;
        for (const QString &name : m_onlyTables)
            quoted << SqlQuoted(name);
        const QString in = QStringLiteral(".relname IN (") + quoted.join(QLatin1Char(',')) + QLatin1Char(')');
        // The same filter under two aliases: the index part calls the table t, the other parts
        // call it c.
        c = QStringLiteral(" AND c") + in;
        t = QStringLiteral(" AND t") + in;
    }
    // Every part yields kind, table, object, type, not-null and schema; those without a type fill
    // in '' and 0. The three-string arg() substitutes in one pass, so a percent sign inside a
    // quoted name is not taken for a placeholder. A primary key has a kind of its own, so
    // hasConstraint() does not find it, while the index behind it is still listed among the
    // indexes.
    QSqlQuery q = m_connection.exec(QStringLiteral(
        "SELECT 'col', c.relname, a.attname, format_type(a.atttypid, a.atttypmod), CAST(a.attnotnull AS int), s.nspname"
        " FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid"
        " JOIN pg_namespace s ON s.oid = c.relnamespace"
        " WHERE s.nspname %1 AND c.relkind IN ('r', 'p') AND a.attnum > 0 AND NOT a.attisdropped%2"
        " UNION ALL SELECT 'idx', t.relname, i.relname, '', 0, s.nspname"
        " FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid JOIN pg_class t ON t.oid = x.indrelid"
        " JOIN pg_namespace s ON s.oid = t.relnamespace WHERE s.nspname %1%3"
        " UNION ALL SELECT 'trg', c.relname, g.tgname, '', 0, s.nspname"
        " FROM pg_trigger g JOIN pg_class c ON c.oid = g.tgrelid JOIN pg_namespace s ON s.oid = c.relnamespace"
        " WHERE s.nspname %1 AND NOT g.tgisinternal%2"
        " UNION ALL SELECT CASE k.contype WHEN 'p' THEN 'pk' ELSE 'con' END, c.relname, k.conname, '', 0, s.nspname"
        " FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid JOIN pg_namespace s ON s.oid = c.relnamespace"
        " WHERE s.nspname %1%2").arg(n, c, t));
    ++m_reads;
    while (q.next()) {
        const QString kind = q.value(0).toString();
        const QString table = q.value(1).toString();
        const QString object = q.value(2).toString();
        Schema &into = q.value(5).toString() == project ? m_projectSchema : m_central;
        if (kind == QLatin1String("col"))
            into.tables[table].insert(object, Column{q.value(3).toString(), q.value(4).toInt() != 0});
        else if (kind == QLatin1String("idx"))
            into.indexes.insert(object);
        else if (kind == QLatin1String("trg"))
            into.triggers.insert(object);
        else if (kind == QLatin1String("pk"))
            into.primaryKeys.insert(table, object);
        else
            into.constraints.insert(object);
    }
}

TSchemaSnapshot::Schema *TSchemaSnapshot::schemaFor(const QString &table)
{
    load();
    const QString t = table.trimmed().toLower();
    if (m_projectSchema.tables.contains(t))
        return &m_projectSchema;
    if (m_central.tables.contains(t))
        return &m_central;
    return nullptr;
}

QString TSchemaSnapshot::schemaOf(const QString &table)
{
    Schema *s = schemaFor(table);
    if (!s)
        return {};
    return s == &m_projectSchema ? m_project : QStringLiteral("dbkbl");
}

std::optional<TSchemaSnapshot::Column> TSchemaSnapshot::column(const QString &table, const QString &name)
{
    Schema *s = schemaFor(table);
    if (!s)
        return std::nullopt;
    // Names are compared as the original server did: ignoring case and
    // trailing blanks.
    const auto &cols = s->tables.value(table.trimmed().toLower());
    // The const reference keeps the temporary hash alive, so the iterator stays valid until the
    // column is copied out.
    auto it = cols.constFind(name.trimmed().toLower());
    if (it == cols.constEnd())
        return std::nullopt;
    return *it;
}

namespace {

// Gives 36 for "character varying(36)" and -1 for any type without that prefix and width, a
// varchar of no stated width included.
int varcharWidth(const QString &type)
{
    static const QRegularExpression re(QStringLiteral("^character varying\\((\\d+)\\)"));
    const auto m = re.match(type);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

int TSchemaSnapshot::columnLength(const QString &table, const QString &name)
{
    const auto c = column(table, name);
    if (!c)
        return 0;
    const int w = varcharWidth(c->type);
    if (w >= 0)
        return w;
    if (c->type == QLatin1String("smallint"))
        return 1;
    if (c->type == QLatin1String("integer"))
        return 4;
    if (c->type == QLatin1String("double precision"))
        return 8;
    // Must come before the prefix test below, which matches this type too and would answer 8.
    if (c->type == QLatin1String("timestamp(0) without time zone"))
        return 4;
    if (c->type.startsWith(QLatin1String("timestamp")))
        return 8;
    // Text ends here, and so does any other type not tested above.
    return 16;
}

std::optional<int> TSchemaSnapshot::columnPrecision(const QString &table, const QString &name)
{
    const auto c = column(table, name);
    if (!c)
        return std::nullopt;
    const int w = varcharWidth(c->type);
    if (w >= 0)
        return w;
    if (c->type == QLatin1String("smallint"))
        return 1;
    if (c->type == QLatin1String("integer"))
        return 10;
    if (c->type == QLatin1String("double precision"))
        return 53;
    if (c->type == QLatin1String("timestamp(0) without time zone"))
        return 16;
    if (c->type.startsWith(QLatin1String("timestamp")))
        return 23;
    // A column of another type, such as text, gives 0, which callers can tell from the nullopt of
    // a missing column.
    return 0;
}

bool TSchemaSnapshot::hasIndex(const QString &name, const QString &table)
{
    // A table found in neither schema leaves s null, so the project schema answers, as when no
    // table is named. The load() that follows matters only without a table; after schemaFor() it
    // returns at once and s still points at current data.
    Schema *s = table.isEmpty() ? nullptr : schemaFor(table);
    load();
    return (s ? s : &m_projectSchema)->indexes.contains(name.toLower());
}

bool TSchemaSnapshot::hasTrigger(const QString &name, const QString &table)
{
    Schema *s = table.isEmpty() ? nullptr : schemaFor(table);
    load();
    return (s ? s : &m_projectSchema)->triggers.contains(name.toLower());
}

bool TSchemaSnapshot::hasConstraint(const QString &name, const QString &table)
{
    Schema *s = table.isEmpty() ? nullptr : schemaFor(table);
    load();
    return (s ? s : &m_projectSchema)->constraints.contains(name.toLower());
}

QString TSchemaSnapshot::primaryKeyName(const QString &table)
{
    Schema *s = schemaFor(table);
    // An unknown table and a table without a key both give an empty name.
    return s ? s->primaryKeys.value(table.trimmed().toLower()) : QString();
}

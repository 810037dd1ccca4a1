#include "QueryFactory.h"
#include "NumberRange.h"

#include "SqlLiterals.h"
#include "core/data/AppNuk.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "platform/db/DbConnection.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlRecord>
#include <vector>

std::unique_ptr<TSpeedQuery> NewSpeedQuery(TDatabase *database)
{
    return CreateSpeedQuery(database);
}

TNukDatabase *CloneDatabase(TDatabase *database, const QString &newName)
{
    DbConnection *shared = AppObject()->GetConnection(database->DatabaseName, database->parent());
    if (!shared)
        shared = &RequireConnection(database);
    auto *clone = new TNukDatabase(database->parent());
    clone->DatabaseName = newName;
    clone->SessionName = database->SessionName;
    clone->DriverName = database->DriverName;
    clone->AliasName = database->AliasName;
    clone->Params = database->Params;
    clone->ReadOnly = database->ReadOnly;
    clone->SetConnection(shared, false);
    // Every dataset and command that names the clone finds this session, not
    // one of its own: staged tables and transactions are shared.
    if (newName.compare(database->DatabaseName, Qt::CaseInsensitive) != 0)
        AppObject()->RegisterConnection(newName, shared, clone);
    // The old server's read-uncommitted switch has no counterpart: PostgreSQL
    // reads committed data, and the clone shares the session anyway.
    return clone;
}

void ExecSql(TDatabase *database, const QString &sql)
{
    auto q = NewSpeedQuery(database);
    q->SQL << sql;
    q->ExecSQL();
}

namespace {

TNukVariant resultOf(TDatabase *database, const QString &sql)
{
    auto q = NewSpeedQuery(database);
    q->SQL << sql;
    q->Open();
    return q->FieldByName(QStringLiteral("Result"));
}

const QRegularExpression &identifierPath()
{
    static const QRegularExpression re(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*(\\.[A-Za-z_][A-Za-z0-9_$]*){0,2}$"));
    return re;
}

struct Column {
    QString name;   // as stored in the catalogue
    QString quoted; // safe to write into SQL
    QString type;   // PostgreSQL's spelling of the type
};

// The columns of a relation as the search path resolves its name; empty when
// there is no such relation.
std::vector<Column> columnsOf(TDatabase *database, const QString &pgName)
{
    std::vector<Column> out;
    if (pgName.isEmpty())
        return out;
    auto q = NewSpeedQuery(database);
    q->SQL << QStringLiteral("SELECT a.attname AS name, quote_ident(a.attname) AS quoted,")
           << QStringLiteral("  format_type(a.atttypid, a.atttypmod) AS type")
           << QStringLiteral("FROM pg_attribute a")
           << QStringLiteral("WHERE a.attrelid = to_regclass(:Rel) AND a.attnum > 0 AND NOT a.attisdropped")
           << QStringLiteral("ORDER BY a.attnum");
    q->ParamByName(QStringLiteral("Rel")).SetAsString(pgName);
    q->Open();
    while (!q->Eof()) {
        Column c;
        c.name = q->FieldByName(QStringLiteral("name")).AsString();
        c.quoted = q->FieldByName(QStringLiteral("quoted")).AsString();
        c.type = q->FieldByName(QStringLiteral("type")).AsString();
        out.push_back(c);
        q->Next();
    }
    return out;
}

const Column *findColumn(const std::vector<Column> &columns, const QString &name)
{
    for (const Column &c : columns) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

// A column's value typed by its column type; Null stays Null but for texts.
QVariant typedValue(const QVariant &value, const QString &type)
{
    const bool isText = type.startsWith(QLatin1String("character")) || type == QLatin1String("text");
    if (isText)
        return value.isNull() ? QString() : value.toString();
    if (!value.isValid() || value.isNull())
        return QVariant();
    if (type == QLatin1String("smallint") || type == QLatin1String("boolean"))
        return value.toInt() != 0;
    if (type == QLatin1String("integer") || type == QLatin1String("bigint"))
        return value.toLongLong();
    if (type == QLatin1String("double precision") || type == QLatin1String("real")
        || type.startsWith(QLatin1String("numeric")))
        return value.toDouble();
    return value;
}

// --- The columns of the tables settings are read from ----------------------
//
// A setting read needs the column's table and type before it can read it.
// Asking the catalogue before every read doubled or tripled the round trips
// of each setting, so the column lists are kept per connection, read in one
// statement for the tables of one look-up. Every read of a value carries a
// signature of those tables, computed by the server in the same statement:
// the server session, each table's identity and its live columns' names and
// types. When it differs from the kept one (another session or the upgrade
// added, dropped, renamed or changed a column, a table was made again, the
// connection was opened again), the lists are read again and the look-up is
// made once more. A name the kept lists lack is always looked up again
// before it counts as missing.

struct TableShapes
{
    QString signature;
    std::vector<std::vector<Column>> columns; // one list per table, in order
};

// The signature of the tables (fixed PostgreSQL names of the callers).
QString shapeSignatureSql(const QStringList &tables)
{
    QStringList parts{QStringLiteral("CAST(pg_backend_pid() AS text)")};
    for (const QString &t : tables)
        parts << QStringLiteral("COALESCE((SELECT CAST(a.attrelid AS text)||':'||CAST(count(*) AS text)||':'||"
                                "CAST(sum(hashtext(CAST(a.attname AS text))) AS text)||':'||"
                                "CAST(sum(CAST(a.atttypid AS bigint)) AS text)||':'||CAST(sum(a.atttypmod) AS text) "
                                "FROM pg_attribute a WHERE a.attrelid = to_regclass(")
                     + SqlQuoted(t)
                     + QStringLiteral(") AND a.attnum > 0 AND NOT a.attisdropped GROUP BY a.attrelid),'-')");
    return parts.join(QStringLiteral("||'/'||"));
}

TableShapes readShapes(TDatabase *database, const QStringList &tables)
{
    TableShapes shapes;
    shapes.columns.resize(tables.size());
    QStringList parts;
    for (int i = 0; i < tables.size(); ++i)
        parts << QStringLiteral("SELECT %1 AS tbl, a.attnum AS num, a.attname AS name, quote_ident(a.attname) AS quoted, "
                                "format_type(a.atttypid, a.atttypmod) AS type FROM pg_attribute a "
                                "WHERE a.attrelid = to_regclass(%2) AND a.attnum > 0 AND NOT a.attisdropped")
                     .arg(i)
                     .arg(SqlQuoted(tables.at(i)));
    auto q = NewSpeedQuery(database);
    q->SQL << QStringLiteral("SELECT u.tbl, u.name, u.quoted, u.type, ") + shapeSignatureSql(tables)
                  + QStringLiteral(" AS sig")
           << QStringLiteral("FROM (") + parts.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(") u")
           << QStringLiteral("ORDER BY u.tbl, u.num");
    q->Open();
    while (!q->Eof()) {
        Column c;
        c.name = q->FieldByName(QStringLiteral("name")).AsString();
        c.quoted = q->FieldByName(QStringLiteral("quoted")).AsString();
        c.type = q->FieldByName(QStringLiteral("type")).AsString();
        shapes.columns[q->FieldByName(QStringLiteral("tbl")).AsInteger()].push_back(c);
        shapes.signature = q->FieldByName(QStringLiteral("sig")).AsString();
        q->Next();
    }
    return shapes;
}

struct ShapeCache
{
    QMutex mutex;
    // connection -> the tables' names joined by ',' -> their shapes
    QHash<const DbConnection *, QHash<QString, TableShapes>> kept;
};

ShapeCache &shapeCache()
{
    static ShapeCache cache;
    return cache;
}

// Reads the column of the first table (in the order given) that has it:
// the value of the first row of "from" (a table name, or a name and a WHERE
// clause; one per table), typed by the column. Throws missing when no table
// has it.
QVariant readSetting(TDatabase *database, const QStringList &tables, const QStringList &from, const QString &column,
                     const NukError &missing)
{
    DbConnection &connection = RequireConnection(database);
    const QString key = tables.join(QLatin1Char(','));
    ShapeCache &cache = shapeCache();
    TableShapes shapes;
    bool kept = false;
    {
        QMutexLocker lock(&cache.mutex);
        const auto perConnection = cache.kept.constFind(&connection);
        if (perConnection != cache.kept.constEnd()) {
            const auto it = perConnection->constFind(key);
            if (it != perConnection->constEnd()) {
                shapes = *it;
                kept = true;
            }
        }
    }
    auto refresh = [&] {
        shapes = readShapes(database, tables);
        kept = false;
        QMutexLocker lock(&cache.mutex);
        cache.kept[&connection].insert(key, shapes);
    };
    auto forget = [&] {
        QMutexLocker lock(&cache.mutex);
        cache.kept[&connection].remove(key);
    };
    if (!kept)
        refresh();
    // A later table is read when an earlier one holds no value: a setting
    // written only in Setup is not hidden by Setup_Ext1's empty column.
    int first = 0;
    for (;;) {
        const Column *found = nullptr;
        int table = first;
        for (; table < int(shapes.columns.size()); ++table)
            if ((found = findColumn(shapes.columns[table], column)))
                break;
        if (!found && first > 0) {
            // No later table has it: the earlier table's empty value stands.
            first = 0;
            for (table = 0; table < int(shapes.columns.size()); ++table)
                if ((found = findColumn(shapes.columns[table], column)))
                    break;
            if (found)
                return typedValue(QVariant(), found->type);
        }
        if (!found) {
            if (!kept)
                throw missing;
            refresh();
            continue;
        }
        auto q = NewSpeedQuery(database);
        q->SQL << QStringLiteral("SELECT (SELECT ") + found->quoted + QStringLiteral(" FROM ") + from.at(table)
                      + QStringLiteral(" LIMIT 1) AS rst, ") + shapeSignatureSql(tables) + QStringLiteral(" AS sig");
        try {
            q->Open();
        } catch (const NukError &) {
            // A kept column that is gone fails the read. Outside a
            // transaction the look-up is made again; inside one the failure
            // has ended the transaction's work and stands.
            forget();
            if (!kept || connection.inTransaction())
                throw;
            refresh();
            continue;
        }
        if (kept && q->FieldByName(QStringLiteral("sig")).AsString() != shapes.signature) {
            refresh();
            first = 0;
            continue;
        }
        if (q->FieldByName(QStringLiteral("rst")).IsNull() && table + 1 < int(shapes.columns.size())) {
            first = table + 1;
            continue;
        }
        return typedValue(q->FieldByName(QStringLiteral("rst")).Value(), found->type);
    }
}

} // namespace

QString PgTableName(const QString &tableName)
{
    QString name = tableName.trimmed();
    if (name.startsWith(QLatin1Char('#')))
        name.remove(0, 1);
    name.replace(QRegularExpression(QStringLiteral("\\.dbo\\."), QRegularExpression::CaseInsensitiveOption),
                 QStringLiteral("."));
    if (!identifierPath().match(name).hasMatch())
        return QString();
    return name.toLower();
}

QString SelectString(TDatabase *database, const QString &sql)
{
    return resultOf(database, sql).AsString();
}

qint64 SelectInteger(TDatabase *database, const QString &sql)
{
    return resultOf(database, sql).AsInteger();
}

double SelectFloat(TDatabase *database, const QString &sql)
{
    return resultOf(database, sql).AsFloat();
}

double PlannedRows(TDatabase *database, const QString &select)
{
    QSqlQuery plan(RequireConnection(database).database());
    if (!plan.exec(QStringLiteral("EXPLAIN (FORMAT JSON) ") + select) || !plan.next())
        return -1.0;
    return QJsonDocument::fromJson(plan.value(0).toString().toUtf8())
        .array()
        .at(0)
        .toObject()
        .value(QStringLiteral("Plan"))
        .toObject()
        .value(QStringLiteral("Plan Rows"))
        .toDouble(-1);
}

bool SelectBoolean(TDatabase *database, const QString &sql)
{
    return resultOf(database, sql).AsBoolean();
}

QDateTime SelectDateTime(TDatabase *database, const QString &sql)
{
    return resultOf(database, sql).AsDateTime();
}

QDateTime ServerNow(TDatabase *database, bool toMinute)
{
    return SelectDateTime(database, toMinute ? QStringLiteral("SELECT date_trunc('minute', LOCALTIMESTAMP) AS Result")
                                             : QStringLiteral("SELECT LOCALTIMESTAMP AS Result"));
}

bool TableExists(TDatabase *database, const QString &tableName)
{
    const QString name = PgTableName(tableName);
    if (name.isEmpty())
        return false;
    return SelectInteger(database, QStringLiteral("SELECT CASE WHEN to_regclass(") + SqlQuoted(name)
                                       + QStringLiteral(") IS NULL THEN 0 ELSE 1 END AS Result"))
           == 1;
}

bool IsProjectDatabase(TDatabase *database)
{
    const QString name = database->ParamValue(QStringLiteral("DATABASE NAME")).trimmed().toUpper();
    return name != QLatin1String("ZOREDAVOV") && name != QLatin1String("COMPANYDB");
}

QVariant GetSetupValue(TDatabase *database, const QString &column)
{
    static const QStringList tables{QStringLiteral("setup_ext1"), QStringLiteral("setup")};
    return readSetting(database, tables, tables, column,
                       NukError(QStringLiteral("Field does not exist in setup or Setup_Ext1")));
}

QVariant GetPrValue(TDatabase *database, const QString &column, const QString &project)
{
    return readSetting(database, {QStringLiteral("pr")}, {QStringLiteral("Pr WHERE Pr=") + SqlQuoted(project)}, column,
                       NukError(QStringLiteral("Invalid column name '%1'.").arg(column)));
}

QString ShekelUnitCode(TDatabase *database)
{
    auto q = NewSpeedQuery(database);
    q->SQL << QStringLiteral("SELECT Ym FROM YmMasad ") << QStringLiteral("WHERE Teur=:Teur1 OR Teur=:Teur2")
           << QStringLiteral("ORDER BY Ym LIMIT 1");
    q->ParamByName(QStringLiteral("Teur1")).SetAsString(QStringLiteral("ש\"ח"));
    q->ParamByName(QStringLiteral("Teur2")).SetAsString(QString(QChar(0x20AA)));
    q->Open();
    return q->FieldByName(QStringLiteral("Ym")).AsString();
}

void DropTempTable(TDatabase *database, const QString &name)
{
    ExecSql(database, QStringLiteral("DROP TABLE IF EXISTS pg_temp.") + PgTableName(name));
}

void CreateTempTable(TDatabase *database, const QString &name, const QString &definitions, const QString &keys)
{
    DropTempTable(database, name);
    QString sql = QStringLiteral("CREATE TEMP TABLE ") + PgTableName(name) + QLatin1Char('(') + definitions;
    if (!keys.trimmed().isEmpty()) {
        QString k = keys;
        k.replace(QLatin1Char(';'), QLatin1Char(','));
        sql += QStringLiteral(",PRIMARY KEY (") + k + QLatin1Char(')');
    }
    ExecSql(database, sql + QLatin1Char(')'));
}

namespace {

// AnalyzeTempTable, with the sample sized by a statistics target (1 to
// 10000, 300 rows a unit) when one is given, else by the server's default.
void analyzeTempTable(TDatabase *database, const QString &name, const QString &columns, int statisticsTarget)
{
    const QString table = PgTableName(name);
    if (table.isEmpty() || table.contains(QLatin1Char('.')))
        throw NukError(QStringLiteral("Invalid session table name"));
    QStringList list;
    static const QRegularExpression column(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    for (const QString &c : columns.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts)) {
        const QString col = c.trimmed();
        if (!column.match(col).hasMatch())
            throw NukError(QStringLiteral("Invalid session table column: ") + col);
        list << col;
    }
    const QString analyze = QStringLiteral("ANALYZE pg_temp.") + table
                            + (list.isEmpty() ? QString() : QLatin1Char('(') + list.join(QLatin1Char(',')) + QLatin1Char(')'));
    if (statisticsTarget > 10000)
        throw NukError(QStringLiteral("Invalid statistics target"));
    if (statisticsTarget <= 0) {
        ExecSql(database, analyze);
        return;
    }
    // One text: run in a transaction of its own (or the caller's), whose
    // rollback on a failure also undoes the setting.
    ExecSql(database, QStringLiteral("SET default_statistics_target=%1;").arg(statisticsTarget) + analyze
                          + QStringLiteral(";RESET default_statistics_target"));
}

} // namespace

bool TempTableExists(TDatabase *database, const QString &name)
{
    return SelectInteger(database, QStringLiteral("SELECT COUNT(*) AS Result FROM pg_class WHERE oid=to_regclass('pg_temp.")
                                       + name.toLower() + QStringLiteral("')"))
           == 1;
}

void AnalyzeTempTable(TDatabase *database, const QString &name, const QString &columns)
{
    analyzeTempTable(database, name, columns, 0);
}

void CreateTempTableLike(TDatabase *database, const QString &name, const QString &sourceTable, const QString &keys)
{
    CreateTempTable(database, name, TableColumnDefinitions(database, sourceTable, QString()), keys);
}

void CreateTempTableLikeIdn(TDatabase *database, const QString &name, const QString &sourceTable,
                            const QString &keys)
{
    CreateTempTable(database, name,
                    TableColumnDefinitions(database, sourceTable, QString())
                        + QStringLiteral(",IDN integer GENERATED BY DEFAULT AS IDENTITY NOT NULL"),
                    keys);
}

void RecreateTable(TDatabase *database, const QString &name, const QString &definitions, const QString &keys)
{
    const QString table = PgTableName(name);
    QString sql = QStringLiteral("DROP TABLE IF EXISTS ") + table + QStringLiteral(";\nCREATE TABLE ") + table
                  + QLatin1Char('(') + definitions;
    if (!keys.trimmed().isEmpty())
        sql += QStringLiteral(",PRIMARY KEY (") + keys + QLatin1Char(')');
    ExecSql(database, sql + QLatin1Char(')'));
}

QString TableColumnList(TDatabase *database, const QString &tableName)
{
    QStringList names;
    for (const Column &c : columnsOf(database, PgTableName(tableName)))
        names << c.quoted;
    return names.join(QLatin1Char(','));
}

QString TableFieldList(TDatabase *database, const QString &tableName, const QString &prefix)
{
    QStringList names;
    for (const Column &c : columnsOf(database, PgTableName(tableName)))
        names << prefix + c.name;
    return names.join(QLatin1Char(','));
}

QString TableColumnDefinitions(TDatabase *database, const QString &tableName, const QString &databaseName)
{
    const QString name = databaseName.isEmpty() ? tableName : databaseName + QStringLiteral(".dbo.") + tableName;
    QStringList defs;
    for (const Column &c : columnsOf(database, PgTableName(name))) {
        // Flags are smallint 0/1 that are never Null.
        const QString type = c.type == QLatin1String("smallint") ? QStringLiteral("smallint not null default 0")
                                                                  : c.type;
        defs << c.quoted + QLatin1Char(' ') + type;
    }
    return defs.join(QLatin1Char(','));
}

int FindWhereLine(const QStringList &lines)
{
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).toUpper().startsWith(QLatin1String("WHERE ")))
            return i;
    }
    return -1;
}

// --- Datasets ---------------------------------------------------------------

std::unique_ptr<TGetQuery> NewGetQuery(const QString &sessionName, const QString &databaseName)
{
    auto q = std::make_unique<TGetQuery>();
    q->SessionName = sessionName;
    q->DatabaseName = databaseName;
    return q;
}

namespace {

// A TNukDatabase's own connection, else the shared one of its name (which
// the application object registers on first use).
DbConnection *connectionFor(TDatabase *database)
{
    if (auto *nuk = qobject_cast<TNukDatabase *>(database); nuk && nuk->Connection)
        return nuk->Connection;
    return AppObject()->GetConnection(database->DatabaseName, database->parent());
}

} // namespace

std::unique_ptr<TGetQuery> NewDbQuery(TDatabase *database)
{
    auto q = NewGetQuery(database->SessionName, database->DatabaseName);
    q->CachedConnection = connectionFor(database);
    return q;
}

TNukTable *NewNukTable(TDatabase *database)
{
    auto *t = new TNukTable(database->parent());
    t->SessionName = database->SessionName;
    t->DatabaseName = database->DatabaseName;
    t->SetManualUpdateObj(false);
    if (auto *nuk = qobject_cast<TNukDatabase *>(database); nuk && nuk->Connection)
        t->CachedConnection = nuk->Connection;
    return t;
}

void ExecQuery(TQuery &query)
{
    try {
        query.ExecSQL();
    } catch (const NukError &e) {
        throw NukError(e.message() + QLatin1Char('\r') + query.SQL.Text(), e.sqlState());
    }
}

namespace {

// The row condition of NextFieldNumber's key fields on the current record,
// and the key values as one text (for the reservation's lock key).
struct TKeyCondition {
    QString where;
    QString values;
};

TKeyCondition keyCondition(TQuery &dataSet, const QString &keyFields)
{
    QStringList conditions;
    QStringList keyValues;
    for (const QString &rawKey : keyFields.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString key = rawKey.trimmed();
        const TField &f = dataSet.FieldByName(key);
        const bool isDate = f.DataType() == TFieldType::ftDateTime || f.DataType() == TFieldType::ftDate;
        // A Null date or number is shared with the rows whose key is Null (a
        // literal of it would be no date or number); a text key compares as
        // its text.
        const bool isText = f.DataType() == TFieldType::ftString || f.DataType() == TFieldType::ftMemo;
        if ((f.IsNull() && !isText) || (isDate && !f.AsDateTime().isValid())) {
            conditions << key + QStringLiteral(" IS NULL");
            keyValues << QStringLiteral("NULL");
            continue;
        }
        const QString literal = isDate ? SqlDateTime(f.AsDateTime()) : SqlQuoted(f.AsString());
        conditions << key + QLatin1Char('=') + literal;
        keyValues << literal;
    }
    return {conditions.join(QStringLiteral(" AND ")), keyValues.join(QLatin1Char('|'))};
}

// "SELECT max(<value>) AS last FROM <table> [WHERE <keys>]" on the dataset's
// connection; the command is left on its result.
void selectLast(TSpeedQuery &q, const QString &value, const QString &table, const TKeyCondition &keys)
{
    QString sql = QStringLiteral("SELECT max(") + value + QStringLiteral(") AS last FROM ") + table;
    if (!keys.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + keys.where;
    q.SQL.clear();
    q.SQL << sql;
    q.Open();
}

DbConnection &connectionOf(TQuery &dataSet)
{
    DbConnection *connection = dataSet.ResolveConnection();
    if (!connection)
        throw NukError(QStringLiteral("%1: no connection").arg(dataSet.Name()));
    return *connection;
}

// The first half of a number's advisory lock key: the table, field and key
// values in the current schema, as a non-negative integer expression.
QString lockKeyOf(const QString &table, const QString &fieldName, const QString &keyValues)
{
    return QStringLiteral("(hashtext(current_schema() || '|' || ")
           + SqlQuoted(QString(table.toLower() + QLatin1Char('|') + fieldName.toLower() + QLatin1Char('|') + keyValues))
           + QStringLiteral(") & 2147483647)");
}

// The first number from first on that no other session holds and no row
// has, reserved for this session. Reserve the number with a session advisory
// lock on (key, number): another session skips numbers held by others; this
// session gets its own unwritten number again; reservations below first
// (written by now) are released, unless this session's transaction has
// written rows that others cannot see yet. The maximum read before may be
// older than a row that another session wrote and released meanwhile: a
// number is checked against the table after its lock is taken.
qint64 reserveNumber(TSpeedQuery &q, const QString &table, const QString &fieldName, const QString &numberValue,
                     const TKeyCondition &keys, qint64 first)
{
    const QString lockKey = lockKeyOf(table, fieldName, keys.values);
    q.SQL.clear();
    q.SQL << QStringLiteral("SELECT pg_advisory_unlock(CAST(l.classid AS integer), CAST(l.objid AS integer))")
          << QStringLiteral("FROM pg_locks l WHERE l.locktype = 'advisory' AND l.objsubid = 2")
          << QStringLiteral("AND l.pid = pg_backend_pid() AND l.granted")
          << QStringLiteral("AND CAST(l.classid AS bigint) = ") + lockKey
          << QStringLiteral("AND CAST(l.objid AS bigint) < ") + QString::number(first)
          << QStringLiteral("AND txid_current_if_assigned() IS NULL");
    q.Open();
    for (qint64 n = first;; ++n) {
        q.SQL.clear();
        q.SQL << QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM pg_locks l WHERE l.locktype = 'advisory'")
              << QStringLiteral("  AND l.objsubid = 2 AND l.pid = pg_backend_pid() AND l.granted")
              << QStringLiteral("  AND CAST(l.classid AS bigint) = ") + lockKey
              << QStringLiteral("  AND CAST(l.objid AS bigint) = ") + QString::number(n) + QLatin1Char(')')
              << QStringLiteral("THEN true ELSE pg_try_advisory_lock(CAST(") + lockKey
                     + QStringLiteral(" AS integer), ") + QString::number(n) + QStringLiteral(") END AS Result");
        q.Open();
        if (!q.FieldByName(QStringLiteral("Result")).AsBoolean())
            continue;
        // Held now: a row of the number written before is seen by this
        // statement.
        q.SQL.clear();
        q.SQL << QStringLiteral("SELECT EXISTS (SELECT 1 FROM ") + table + QStringLiteral(" WHERE ")
                     + (keys.where.isEmpty() ? QString() : QLatin1Char('(') + keys.where + QStringLiteral(") AND "))
                     + numberValue + QStringLiteral(" = ") + QString::number(n) + QStringLiteral(") AS Taken");
        q.Open();
        if (!q.FieldByName(QStringLiteral("Taken")).AsBoolean())
            return n;
        q.SQL.clear();
        q.SQL << QStringLiteral("SELECT pg_advisory_unlock(CAST(") + lockKey + QStringLiteral(" AS integer), ")
                     + QString::number(n) + QStringLiteral(") AS Released");
        q.Open();
    }
}

} // namespace

std::function<void()> BeforeNumberReserved;

qint64 NextFieldNumber(TQuery &dataSet, const QString &fieldName, const QString &keyFields)
{
    return NextFieldNumberFor(dataSet.TableName(), fieldName, keyFields, dataSet);
}

qint64 NextFieldNumberFor(const QString &tableName, const QString &fieldName, const QString &keyFields,
                          TQuery &dataSet)
{
    const TKeyCondition keys = keyCondition(dataSet, keyFields);
    TSpeedQuery q(&connectionOf(dataSet));
    const QString number = QStringLiteral("CAST(") + fieldName + QStringLiteral(" AS integer)");
    selectLast(q, number, tableName, keys);
    const qint64 last = q.FieldByName(QStringLiteral("last")).AsInteger();
    if (BeforeNumberReserved)
        BeforeNumberReserved();
    return reserveNumber(q, tableName, fieldName, number, keys, last + 1);
}

qint64 ReserveNumberRange(TQuery &dataSet, const QString &tableName, const QString &fieldName,
                          const QString &keyFields, int count)
{
    if (count < 1)
        count = 1;
    const TKeyCondition keys = keyCondition(dataSet, keyFields);
    TSpeedQuery q(&connectionOf(dataSet));
    const QString lockKey = QStringLiteral("CAST(") + lockKeyOf(tableName, fieldName, keys.values)
                            + QStringLiteral(" AS integer)");
    // Number 0 is never handed out: its lock makes two reservations of the
    // same key wait for each other until the first one's rows are written.
    q.SQL.clear();
    q.SQL << QStringLiteral("SELECT pg_advisory_xact_lock(") + lockKey + QStringLiteral(", 0)");
    q.Open();
    for (;;) {
        QString sql = QStringLiteral("SELECT GREATEST(COALESCE((SELECT max(CAST(") + fieldName
                      + QStringLiteral(" AS bigint)) FROM ") + tableName;
        if (!keys.where.isEmpty())
            sql += QStringLiteral(" WHERE ") + keys.where;
        sql += QStringLiteral("),0),COALESCE((SELECT max(CAST(l.objid AS bigint)) FROM pg_locks l WHERE "
                              "l.locktype = 'advisory' AND l.objsubid = 2 AND l.granted AND CAST(l.classid AS integer) = ")
               + lockKey + QStringLiteral("),0)) AS last");
        q.SQL.clear();
        q.SQL << sql;
        q.Open();
        const qint64 first = q.FieldByName(QStringLiteral("last")).AsInteger() + 1;
        q.SQL.clear();
        q.SQL << QStringLiteral("SELECT bool_and(pg_try_advisory_xact_lock(") + lockKey
                     + QStringLiteral(", CAST(g AS integer))) AS Result FROM generate_series(")
                     + QString::number(first) + QLatin1Char(',') + QString::number(first + count - 1)
                     + QStringLiteral(") g");
        q.Open();
        // Another session took a number of the range meanwhile: the locks
        // taken stay until the end and count in the next look.
        if (q.FieldByName(QStringLiteral("Result")).AsBoolean())
            return first;
    }
}

QList<qint64> ReserveNextNumbers(TQuery &dataSet, const QString &tableName, const QString &fieldName,
                                 const QString &keyFields, const QList<QStringList> &keyValues)
{
    QList<qint64> numbers(keyValues.size(), 0);
    if (keyValues.isEmpty())
        return numbers;
    const QStringList fields = [&keyFields] {
        QStringList out;
        for (const QString &f : keyFields.split(QLatin1Char(','), Qt::SkipEmptyParts))
            out << f.trimmed();
        return out;
    }();
    // Per row: its lock key, as NextFieldNumber writes it for a record with
    // those key values, and its key values as a row of the table (so
    // they compare as the columns' types and one plan serves every row).
    QStringList lockKeys, conditions;
    for (const QStringList &row : keyValues) {
        if (row.size() != fields.size())
            throw NukError(QStringLiteral("%1: %2 key values for the keys '%3'")
                               .arg(tableName)
                               .arg(row.size())
                               .arg(keyFields));
        QStringList pairs, values;
        for (qsizetype k = 0; k < fields.size(); ++k) {
            pairs << SqlQuoted(fields[k].toLower()) + QLatin1Char(',') + SqlQuoted(row[k]);
            values << SqlQuoted(row[k]);
        }
        lockKeys << lockKeyOf(tableName, fieldName, values.join(QLatin1Char('|')));
        conditions << QStringLiteral("jsonb_build_object(") + pairs.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    TSpeedQuery q(&connectionOf(dataSet));
    // Number 0 of every key, taken in the order of the keys so that two
    // reservations over shared keys never wait for each other in a circle:
    // a reservation of the same key meanwhile (this one or
    // ReserveNumberRange) waits until this transaction ends.
    q.SQL.clear();
    q.SQL << QStringLiteral("SELECT s.k,pg_advisory_xact_lock(s.k, 0) FROM (SELECT DISTINCT CAST(k AS integer) "
                            "AS k FROM (VALUES (")
                 + lockKeys.join(QStringLiteral("),(")) + QStringLiteral(")) v(k) ORDER BY 1) s");
    q.Open();
    // The stored maximum is read by a statement of its own, after the locks:
    // it sees what a reservation that ended meanwhile wrote.
    QList<int> pending;
    for (int i = 0; i < keyValues.size(); ++i)
        pending << i;
    while (!pending.isEmpty()) {
        QStringList rows;
        for (const int i : std::as_const(pending))
            rows << QStringLiteral("(%1,%2,%3)").arg(QString::number(i), lockKeys[i], conditions[i]);
        QStringList match;
        for (const QString &f : fields)
            match << QStringLiteral("t.") + f + QStringLiteral("=x.") + f;
        // The first number above the stored ones that no other session
        // holds (NextFieldNumber's reservations are skipped).
        q.SQL.clear();
        q.SQL << QStringLiteral("WITH r(i,k,keys) AS (VALUES ") + rows.join(QLatin1Char(',')) + QStringLiteral("),")
              << QStringLiteral("v AS (SELECT r.i,r.k,(SELECT max(CAST(t.") + fieldName + QStringLiteral(" AS bigint)) FROM ")
                     + tableName + QStringLiteral(" t,jsonb_populate_record(CAST(NULL AS ") + tableName
                     + QStringLiteral("),r.keys) x WHERE ") + match.join(QStringLiteral(" AND "))
                     + QStringLiteral(") AS last FROM r),")
              << QStringLiteral("held AS MATERIALIZED (SELECT CAST(l.classid AS bigint) AS k,CAST(l.objid AS bigint) AS n "
                                "FROM pg_locks l WHERE l.locktype = 'advisory' AND l.objsubid = 2 AND l.granted AND "
                                "l.pid <> pg_backend_pid()),")
              << QStringLiteral("c AS (SELECT v.i,v.k,(SELECT min(g) FROM generate_series(COALESCE(v.last,0)+1,"
                                "COALESCE(v.last,0)+1+(SELECT count(*) FROM held h WHERE h.k=v.k)) g WHERE NOT EXISTS "
                                "(SELECT 1 FROM held h WHERE h.k=v.k AND h.n=g)) AS n FROM v)")
              << QStringLiteral("SELECT i,n,pg_try_advisory_xact_lock(CAST(k AS integer),CAST(n AS integer)) AS ok "
                                "FROM c ORDER BY i");
        q.Open();
        QList<int> again;
        for (bool row = !q.Eof(); row; row = q.Next()) {
            const int i = int(q.FieldByName(QStringLiteral("i")).AsInteger());
            if (q.FieldByName(QStringLiteral("ok")).AsBoolean())
                numbers[i] = q.FieldByName(QStringLiteral("n")).AsInteger();
            else
                again << i; // taken by another session meanwhile: look again
        }
        pending = again;
    }
    return numbers;
}

QString NextFieldNumberText(TQuery &dataSet, const QString &fieldName, const QString &keyFields)
{
    const TKeyCondition keys = keyCondition(dataSet, keyFields);
    TSpeedQuery q(&connectionOf(dataSet));
    // Only whole numbers count (as the old server's numeric test let them);
    // a blank text counts as 0.
    const QString number = QStringLiteral("CAST(CASE WHEN trim(") + fieldName + QStringLiteral(") = '' THEN 0 WHEN ")
                           + fieldName + QStringLiteral(" ~ '^[[:space:]]*[-+]?[0-9]{1,18}[[:space:]]*$' THEN CAST(")
                           + fieldName + QStringLiteral(" AS bigint) END AS bigint)");
    selectLast(q, number + QStringLiteral("+1"), dataSet.TableName(), keys);
    const TNukVariant &last = q.FieldByName(QStringLiteral("last"));
    if (last.IsNull())
        return QString();
    const qint64 first = last.AsInteger();
    if (BeforeNumberReserved)
        BeforeNumberReserved();
    return QString::number(reserveNumber(q, dataSet.TableName(), fieldName, number, keys, first));
}

int TableRecordCount(TQuery &dataSet)
{
    auto q = NewGetQuery(dataSet.SessionName, dataSet.DatabaseName);
    q->CachedConnection = &connectionOf(dataSet);
    QStringList lines{QStringLiteral("SELECT COUNT(*) AS Cnt FROM ( ")};
    lines << SqlLinesWithoutOrderBy(dataSet) << QStringLiteral(") x");
    q->SetSQL(lines);
    CopyTableParams(dataSet, *q);
    q->Open();
    return int(q->FieldByName(QStringLiteral("Cnt")).AsInteger());
}

void AddMissingColumns(TDatabase *database, const QString &sourceTable, const QString &destinationTable,
                       bool dropExtra)
{
    const QString source = PgTableName(sourceTable);
    const QString destination = PgTableName(destinationTable);
    const std::vector<Column> sourceColumns = columnsOf(database, source);
    const std::vector<Column> destinationColumns = columnsOf(database, destination);
    if (sourceColumns.empty() || destinationColumns.empty())
        throw NukError(QStringLiteral("AddMissingColumns: no table %1")
                           .arg(sourceColumns.empty() ? sourceTable : destinationTable));
    for (const Column &c : sourceColumns) {
        if (findColumn(destinationColumns, c.name))
            continue;
        // Flags stay 0/1 and never Null; date-times are kept to the minute,
        // as the old server's small date-time type held them.
        QString type = c.type;
        if (type == QLatin1String("smallint"))
            type = QStringLiteral("smallint not null default 0");
        else if (type.startsWith(QLatin1String("timestamp")))
            type = QStringLiteral("timestamp(0)");
        ExecSql(database, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(destination, c.quoted, type));
    }
    if (!dropExtra)
        return;
    DbConnection &connection = RequireConnection(database);
    for (const Column &c : destinationColumns) {
        if (findColumn(sourceColumns, c.name))
            continue;
        const QString drop = QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(destination, c.quoted);
        // A column that cannot go (a key column, one a view reads) stays; in
        // a transaction the failure must not abort the caller's work.
        const bool inTransaction = connection.inTransaction();
        if (inTransaction)
            ExecSql(database, QStringLiteral("SAVEPOINT add_missing_columns"));
        try {
            ExecSql(database, drop);
            if (inTransaction)
                ExecSql(database, QStringLiteral("RELEASE SAVEPOINT add_missing_columns"));
        } catch (const DbError &e) {
            if (e.kind() != DbError::Kind::Statement)
                throw;
            if (inTransaction)
                ExecSql(database, QStringLiteral("ROLLBACK TO SAVEPOINT add_missing_columns"));
        }
    }
}

QString SqlTypeOfField(const TField &field)
{
    switch (field.DataType()) {
    case TFieldType::ftString:
        return QStringLiteral("varchar(%1)").arg(field.Size() > 0 ? field.Size() : 255);
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
        return QStringLiteral("integer");
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        return QStringLiteral("double precision");
    case TFieldType::ftBoolean:
        return QStringLiteral("smallint not null default 0");
    case TFieldType::ftDateTime:
    case TFieldType::ftDate:
        return QStringLiteral("timestamp(3)");
    case TFieldType::ftMemo:
        return QStringLiteral("varchar(2500)");
    default:
        return QString();
    }
}

QString FieldDefinitions(const TQuery &dataSet, bool dataFieldsOnly)
{
    QStringList defs;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField &f = dataSet.Fields(i);
        if (dataFieldsOnly && !f.IsDataField())
            continue;
        defs << f.FieldName() + QLatin1Char(' ') + SqlTypeOfField(f);
    }
    return defs.join(QLatin1Char(','));
}

void CreateTempTableFromFields(TDatabase *database, const QString &name, const TQuery &dataSet, const QString &keys)
{
    CreateTempTable(database, name, FieldDefinitions(dataSet, true), keys);
}

QStringList SqlLinesWithoutOrderBy(const TQuery &dataSet)
{
    QStringList out;
    for (const QString &line : dataSet.SQL.Lines()) {
        if (!line.toUpper().contains(QLatin1String("ORDER BY")))
            out << line;
    }
    return out;
}

void AssignTableParamValues(TQuery &dataSet, TNukParams &params)
{
    dataSet.SyncParams(true);
    for (int i = 0; i < dataSet.ParamCount(); ++i) {
        const TNukParam &p = dataSet.Params().Items(i);
        if (TNukParam *target = params.FindParam(p.Name()))
            *target = p;
    }
}

void CopyTableParams(TQuery &dataSet, TQuery &query)
{
    dataSet.SyncParams(true);
    for (int i = 0; i < dataSet.ParamCount(); ++i) {
        const TNukParam &p = dataSet.Params().Items(i);
        TNukParam &target = query.ParamByName(p.Name());
        target.SetDataType(p.DataType());
        target.SetValue(p.Value());
    }
}

// The statistics target of a staged table's keys (a sample of 3,000 rows).
constexpr int kKeyStatisticsTarget = 10;

void QueryToTempTable(TDatabase *database, TNukTable &dataSet, const QString &keys)
{
    const QString name = dataSet.Name();
    if (dataSet.FieldCount() == 0) {
        // The columns come from the result when no field is declared.
        dataSet.Open();
    }
    // Filled first and keyed after: one sorted build of the key's index
    // instead of a descent of it per row (each comparing texts in the
    // database's collation). A duplicate key still fails the staging.
    CreateTempTableFromFields(database, name, dataSet, QString());
    QStringList fields;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        if (dataSet.Fields(i).IsDataField())
            fields << dataSet.Fields(i).FieldName();
    }
    auto q = NewDbQuery(database);
    QStringList lines{QStringLiteral("INSERT INTO ") + PgTableName(name), QStringLiteral("SELECT "),
                      fields.join(QLatin1Char(',')), QStringLiteral("FROM (")};
    lines << SqlLinesWithoutOrderBy(dataSet) << QStringLiteral(") x");
    q->SetSQL(lines);
    CopyTableParams(dataSet, *q);
    ExecQuery(*q);
    if (!keys.trimmed().isEmpty()) {
        QString k = keys;
        k.replace(QLatin1Char(';'), QLatin1Char(','));
        ExecSql(database, QStringLiteral("ALTER TABLE pg_temp.") + PgTableName(name)
                              + QStringLiteral(" ADD PRIMARY KEY (") + k + QLatin1Char(')'));
    }
    // Read back in key order and joined on its keys only: the keys'
    // statistics are all a plan needs, and the list's other columns (wide
    // texts among them) would cost as much to sample as the read itself.
    // The keys' distinct counts need no large sample: sorting the default
    // one in the database's collation cost as much as the read back.
    analyzeTempTable(database, name, keys, kKeyStatisticsTarget);

    dataSet.Close();
    dataSet.SetSQL({QStringLiteral("SELECT * FROM ") + PgTableName(name), QString()});
    // The order line moves first: the prefix's change writes the ORDER BY
    // at the current order line, which may lie past the new text's end.
    dataSet.OrederByLineNum = 1;
    dataSet.SetTableNameForOrderBy(QStringLiteral("-1"));
    // The staged table has no physical order: read it in the index order,
    // or in the order of its keys.
    QString order = dataSet.IndexFieldNames();
    if (order.isEmpty()) {
        order = keys;
        order.replace(QLatin1Char(','), QLatin1Char(';'));
    }
    dataSet.SetIndexFieldNames(order);
}

void SelectDefinedFieldsOnly(TQuery &dataSet)
{
    QStringList fields;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        if (dataSet.Fields(i).IsDataField())
            fields << dataSet.Fields(i).FieldName();
    }
    dataSet.SetSelectFieldsLine(fields.join(QLatin1Char(',')));
}

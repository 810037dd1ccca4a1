#include "NukUpdateSql.h"

#include "ConnectionSetup.h"
#include "Query.h"
#include "platform/db/DbConnection.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSqlRecord>

namespace {

bool isNullValue(const QVariant &v) { return !v.isValid() || v.isNull(); }

bool listed(const QStringList &list, const QString &name)
{
    for (const QString &entry : list) {
        if (entry.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isFloat(const TField &f)
{
    return f.DataType() == TFieldType::ftFloat || f.DataType() == TFieldType::ftCurrency;
}

bool isDateTime(const TField &f)
{
    return f.DataType() == TFieldType::ftDateTime || f.DataType() == TFieldType::ftDate;
}

QString timestampText(const QVariant &v)
{
    return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// The value a SET or VALUES placeholder is bound to.
QVariant boundValue(const TField &f, const QVariant &v, bool isCache)
{
    if (isNullValue(v))
        return QVariant();
    if (f.DataType() == TFieldType::ftBoolean)
        return QVariant(qint64(v.toBool() ? 1 : 0));
    if (f.DataType() == TFieldType::ftMemo && v.toString().isEmpty())
        return QVariant();
    // Milliseconds are written as they are: cutting them to the second would
    // change an unchanged date-time column on every update of its row.
    if (isDateTime(f) && !isCache)
        return QVariant(timestampText(v));
    return v;
}

// The placeholder of a SET or VALUES value, with the cast a date-time text
// needs on this server; the older system's database takes a date-time value.
QString placeholder(const TField &f, bool isCache)
{
    return isDateTime(f) && !isCache ? QStringLiteral("CAST(? AS timestamp)") : QStringLiteral("?");
}

// The condition on a field's old value: date-times match to the second,
// floats within 0.000001, Null as "is null".
QString condition(const TField &f, const QVariant &old, QVariantList &values, bool isCache)
{
    const QString col = f.FieldName();
    // An empty long text is written as Null; either reads as empty.
    if (f.DataType() == TFieldType::ftMemo && !isCache) {
        values << (isNullValue(old) ? QString() : old.toString());
        return QStringLiteral("COALESCE(") + col + QStringLiteral(",'')=?");
    }
    if (isNullValue(old))
        return col + QStringLiteral(" is null");
    if (isDateTime(f) && isCache) {
        values << old.toDateTime();
        return QStringLiteral("DATEDIFF(SECOND,") + col + QStringLiteral(",?)=0");
    }
    if (isDateTime(f)) {
        values << timestampText(old);
        return QStringLiteral("date_trunc('second', ") + col
               + QStringLiteral(") = date_trunc('second', CAST(? AS timestamp))");
    }
    if (f.DataType() == TFieldType::ftBoolean) {
        values << qint64(old.toBool() ? 1 : 0);
        return col + QStringLiteral("=?");
    }
    if (isFloat(f)) {
        const double v = old.toDouble();
        values << (v >= 0 ? v : -v);
        return col + (v >= 0 ? QStringLiteral("-") : QStringLiteral("+"))
               + (isCache ? QStringLiteral("?") : QStringLiteral("CAST(? AS double precision)"))
               + QStringLiteral(" BETWEEN -0.000001 AND 0.000001");
    }
    values << old;
    return col + QStringLiteral("=?");
}

// A long text of a dataset that matches the values it read: compared and
// read back like any column, so that another user's remark is never written
// over; binary columns stay out of the comparison.
bool guardedText(const TQuery &q, const TField &f)
{
    return q.UpdateWhereReadValues && !q.IsCache && f.DataType() == TFieldType::ftMemo;
}

// The columns a dataset compares and reads back.
bool comparedColumn(const TQuery &q, const TField &f)
{
    return !f.IsBlob() || guardedText(q, f);
}

bool recordChanged(TQuery &q)
{
    if (q.State() == TDataSetState::dsInsert)
        return true;
    for (int i = 0; i < q.FieldCount(); ++i) {
        const TField &f = q.Fields(i);
        if (f.IsDataField() && FieldCompareText(f, f.OldValue()) != FieldCompareText(f, f.Value()))
            return true;
    }
    return false;
}

DbConnection &connectionOf(TQuery &q)
{
    DbConnection *c = q.ResolveConnection();
    if (!c)
        throw NukError(QStringLiteral("%1: no connection for the database name '%2'").arg(q.Name(), q.DatabaseName));
    return *c;
}

// The columns an INSERT or UPDATE of a dataset that matches the values it
// read gives back: every column it writes, so that the record holds what
// the server stored (defaults of columns left empty, what triggers set)
// and the next update matches the row as stored.
QStringList rereadColumns(TQuery &q, const QStringList &first)
{
    if (!q.UpdateWhereReadValues || q.IsCache)
        return first;
    const QStringList unUpdatable = q.UnUpdatebleFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QStringList columns = first;
    for (int i = 0; i < q.FieldCount(); ++i) {
        const TField &f = q.Fields(i);
        if (f.IsDataField() && comparedColumn(q, f) && !listed(unUpdatable, f.FieldName())
            && !listed(columns, f.FieldName()))
            columns << f.FieldName();
    }
    return columns;
}

} // namespace

QStringList TNukUpdateSql::identityColumns()
{
    readColumnDefaults();
    return m_identity;
}

QStringList TNukUpdateSql::defaultedColumns()
{
    readColumnDefaults();
    return m_defaulted;
}

void TNukUpdateSql::readColumnDefaults()
{
    const QString table = NukTable->TableName();
    if (m_identityKnown && m_identityTable == table)
        return;
    m_identity.clear();
    m_defaulted.clear();
    const DbConnection::CommandResult r = connectionOf(*NukTable).execParams(
        QStringLiteral("SELECT string_agg(CAST(a.attname AS text), ',' ORDER BY a.attnum) FILTER (WHERE a.attidentity <> ''), "
                       "string_agg(CAST(a.attname AS text), ',' ORDER BY a.attnum) "
                       "FILTER (WHERE a.attidentity = '' AND a.atthasdef) FROM pg_attribute a "
                       "WHERE a.attrelid = to_regclass(?) AND a.attnum > 0 AND NOT a.attisdropped"),
        {table.toLower()});
    if (r.firstRow.size() == 2) {
        m_identity = r.firstRow.at(0).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
        m_defaulted = r.firstRow.at(1).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    }
    m_identityKnown = true;
    m_identityTable = table;
}

// The columns a write reads back. An INSERT: the generated keys, and every
// field left out of it whose column has a default, so the record holds what
// the row holds and its next UPDATE neither writes Null over the default nor
// misses the row on it. A dataset that matches the values it read gets every
// column it writes back after an INSERT or UPDATE as well.
QStringList TNukUpdateSql::returnedColumns(TUpdateKind kind)
{
    if (NukTable->IsCache)
        return {};
    QStringList returned;
    if (kind == TUpdateKind::ukInsert) {
        returned = identityColumns();
        const QStringList unUpdatable = NukTable->UnUpdatebleFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString &column : defaultedColumns()) {
            const TField *f = NukTable->FindField(column);
            if (f && f->IsDataField() && f->IsNull() && !listed(unUpdatable, f->FieldName()))
                returned << column;
        }
    }
    return rereadColumns(*NukTable, returned);
}

QString TNukUpdateSql::BuildStatement(TUpdateKind kind, QVariantList &values)
{
    TQuery &q = *NukTable;
    const QString table = q.TableName();
    const QStringList unUpdatable = q.UnUpdatebleFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QStringList keys = q.UpdateKeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QStringList notInWhere = q.FieldsNotInWhere.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    values.clear();
    QStringList lines;
    QStringList conditions;
    QVariantList conditionValues;
    auto conditionFor = [&](const TField &f, bool deleting) {
        if ((f.IsBlob() && (deleting || !guardedText(q, f))) || listed(notInWhere, f.FieldName()))
            return false;
        if (keys.isEmpty() || (q.UpdateWhereReadValues && !deleting))
            return !listed(unUpdatable, f.FieldName());
        if (!listed(keys, f.FieldName()))
            return false;
        return !(deleting && listed(unUpdatable, f.FieldName()));
    };

    switch (kind) {
    case TUpdateKind::ukModify: {
        lines << QStringLiteral("UPDATE ") + table << QStringLiteral("set ");
        QStringList sets;
        for (int i = 0; i < q.FieldCount(); ++i) {
            const TField &f = q.Fields(i);
            if (!f.IsDataField() || listed(unUpdatable, f.FieldName()))
                continue;
            sets << f.FieldName() + QLatin1Char('=') + placeholder(f, q.IsCache);
            values << boundValue(f, f.Value(), q.IsCache);
        }
        for (int i = 0; i < sets.size(); ++i)
            lines << sets[i] + (i + 1 < sets.size() ? QStringLiteral(",") : QString());
        for (int i = 0; i < q.FieldCount(); ++i) {
            const TField &f = q.Fields(i);
            if (f.IsDataField() && conditionFor(f, false))
                conditions << condition(f, f.OldValue(), conditionValues, q.IsCache);
        }
        break;
    }
    case TUpdateKind::ukInsert: {
        QStringList cols;
        QStringList vals;
        for (int i = 0; i < q.FieldCount(); ++i) {
            const TField &f = q.Fields(i);
            if (!f.IsDataField() || listed(unUpdatable, f.FieldName()) || f.IsNull())
                continue;
            cols << f.FieldName();
            vals << placeholder(f, q.IsCache);
            values << boundValue(f, f.Value(), q.IsCache);
        }
        lines << QStringLiteral("INSERT INTO ") + table;
        if (cols.isEmpty()) {
            lines << QStringLiteral("DEFAULT VALUES");
        } else {
            lines << QLatin1Char('(') + cols.join(QLatin1Char(',')) + QLatin1Char(')') << QStringLiteral("values")
                  << QLatin1Char('(') + vals.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        // Keys the server generates and defaults come back with the row (this
        // server only).
        const QStringList returned = returnedColumns(kind);
        if (!returned.isEmpty())
            lines << QStringLiteral("RETURNING ") + returned.join(QLatin1Char(','));
        return lines.join(QLatin1Char('\n'));
    }
    case TUpdateKind::ukDelete:
        lines << QStringLiteral("DELETE FROM ") + table;
        for (int i = 0; i < q.FieldCount(); ++i) {
            const TField &f = q.Fields(i);
            if (f.IsDataField() && conditionFor(f, true))
                conditions << condition(f, f.OldValue(), conditionValues, q.IsCache);
        }
        break;
    }
    lines << QStringLiteral("WHERE ");
    for (int i = 0; i < conditions.size(); ++i)
        lines << conditions[i] + (i + 1 < conditions.size() ? QStringLiteral(" and") : QString());
    values << conditionValues;
    if (kind == TUpdateKind::ukModify) {
        const QStringList returned = returnedColumns(kind);
        if (!returned.isEmpty())
            lines << QStringLiteral("RETURNING ") + returned.join(QLatin1Char(','));
    }
    const QString statement = lines.join(QLatin1Char('\n'));
    // Without a row condition the statement would change every row of the
    // table: refuse it.
    if (conditions.isEmpty()) {
        throw NukError(QStringLiteral("Update failed, no field identifies the row of table ") + table
                       + QStringLiteral("\r") + statement);
    }
    return statement;
}

void TNukUpdateSql::Apply(TUpdateKind kind)
{
    if (!NukTable)
        throw NukError(QStringLiteral("The update object serves no query"));
    QVariantList values;
    const QString statement = BuildStatement(kind, values);
    switch (kind) {
    case TUpdateKind::ukModify: ModifySQL = statement; ModifyValues = values; break;
    case TUpdateKind::ukInsert: InsertSQL = statement; InsertValues = values; break;
    case TUpdateKind::ukDelete: DeleteSQL = statement; DeleteValues = values; break;
    }
    // Listed before the write: which defaulted fields were left out depends
    // on the record as sent.
    const QStringList columns = kind == TUpdateKind::ukDelete ? QStringList() : returnedColumns(kind);
    const QVariantList returned = ExecUpdateStatement(*NukTable, statement, values, kind == TUpdateKind::ukInsert);
    for (int i = 0; i < columns.size() && i < returned.size(); ++i) {
        if (TField *f = NukTable->FindField(columns[i]))
            NukTable->StoreCurrentValue(f->Index(), f->Convert(returned[i]));
    }
}

QVariantList ExecUpdateStatement(TQuery &query, const QString &statement, const QVariantList &values, bool isInsert)
{
    DbConnection &c = connectionOf(query);
    QElapsedTimer t;
    t.start();
    DbConnection::CommandResult r;
    try {
        // One round trip: the values bound, no PREPARE/EXECUTE/DEALLOCATE
        // per post; the statement text of a table comes again and again,
        // so the session keeps it parsed and planned.
        r = c.execParams(statement, values, DbConnection::StatementUse::Repeated);
    } catch (NukError &e) {
        e.appendMessage(QStringLiteral("\r") + query.Name() + QStringLiteral("\r") + statement
                        + QStringLiteral("\r\r") + query.SQL.Text());
        throw;
    }
    LogSlowStatement(query.SQL.Lines(), t);
    const int rows = r.rowsAffected;
    const QVariantList returned = r.firstRow;
    if (!isInsert && rows != 1 && recordChanged(query)) {
        throw DbError(QStringLiteral("Update failed, Rows Affected: ") + QString::number(rows) + QStringLiteral("\r")
                          + statement,
                      QString());
    }
    return returned;
}

std::vector<std::pair<int, QVariant>> ReadStoredRow(TQuery &q)
{
    const QStringList keys = q.UpdateKeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (keys.isEmpty() || q.IsCache || q.TableName().isEmpty())
        return {};
    const QStringList unUpdatable = q.UnUpdatebleFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QStringList columns;
    std::vector<int> fields;
    for (int i = 0; i < q.FieldCount(); ++i) {
        const TField &f = q.Fields(i);
        if (f.IsDataField() && comparedColumn(q, f) && !listed(unUpdatable, f.FieldName())) {
            columns << f.FieldName();
            fields.push_back(i);
        }
    }
    QStringList conditions;
    QVariantList values;
    for (const QString &key : keys) {
        const TField *f = q.FindField(key.trimmed());
        if (!f)
            return {};
        conditions << condition(*f, f->OldValue(), values, false);
    }
    if (columns.isEmpty())
        return {};
    const DbConnection::CommandResult r = connectionOf(q).execParams(
        QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) + QStringLiteral(" FROM ") + q.TableName()
            + QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND ")),
        values, DbConnection::StatementUse::Repeated);
    if (r.firstRow.size() != columns.size())
        return {};
    std::vector<std::pair<int, QVariant>> stored;
    for (size_t i = 0; i < fields.size(); ++i)
        stored.emplace_back(fields[i], q.Fields(fields[i]).Convert(r.firstRow[int(i)]));
    return stored;
}

namespace {

// When a caller's transaction holds the write, the row shows as saved only
// until that transaction ends without its commit (rolled back, or lost with
// the connection): then it is pending again, as it is not in the database.
void unsavedIfUndone(TQuery &q, DbConnection &c, bool wasNew)
{
    std::vector<QVariant> original;
    if (!wasNew) {
        for (int i = 0; i < q.FieldCount(); ++i)
            original.push_back(q.Fields(i).OldValue());
    }
    c.onTransactionUndone([query = QPointer<TQuery>(&q), bookmark = q.GetBookmark(), wasNew, original] {
        if (query)
            query->MarkUnsaved(bookmark, wasNew ? TUpdateStatus::usInserted : TUpdateStatus::usModified, original);
    });
}

} // namespace

void ApplyCurrentRecord(TQuery &q)
{
    DbConnection &c = connectionOf(q);
    const bool joined = c.inTransaction();
    // One statement is atomic on its own; a transaction is begun only when
    // handlers write more in it.
    const bool began = !joined && (q.BeforeApplyUpdate || q.AfterApplyUpdate);
    const bool wasNew = q.IsNewRecord;
    const std::vector<QVariant> before = q.CurrentValues();
    if (began)
        c.beginTransaction();
    try {
        if (q.BeforeApplyUpdate)
            q.BeforeApplyUpdate(q);
        q.UpdateObject->Apply(q.IsNewRecord ? TUpdateKind::ukInsert : TUpdateKind::ukModify);
        q.IsNewRecord = false;
        if (q.AfterApplyUpdate)
            q.AfterApplyUpdate(q);
        if (began)
            c.commit();
        if (joined)
            unsavedIfUndone(q, c, wasNew);
    } catch (const std::exception &e) {
        if (began) {
            try {
                c.rollback();
            } catch (...) {
            }
        }
        // The record stays as the user left it, still new when it was new,
        // so posting again writes it again.
        q.IsNewRecord = wasNew;
        q.RestoreEditValues(before);
        if (q.OnApplyError)
            q.OnApplyError(q, e);
        throw;
    }
    if (q.AfterCommitUpdate)
        q.AfterCommitUpdate(q);
}

void ApplyDelete(TQuery &q)
{
    if (q.SaveUpdates || !q.UpdateObject)
        return;
    DbConnection &c = connectionOf(q);
    const bool began = !c.inTransaction() && (q.BeforeApplyDelete || q.AfterApplyDelete);
    try {
        if (began)
            c.beginTransaction();
        try {
            if (q.BeforeApplyDelete)
                q.BeforeApplyDelete(q);
            q.UpdateObject->Apply(TUpdateKind::ukDelete);
            if (q.AfterApplyDelete)
                q.AfterApplyDelete(q);
            if (began)
                c.commit();
        } catch (...) {
            if (began) {
                try {
                    c.rollback();
                } catch (...) {
                }
            }
            throw;
        }
        q.AcceptChanges();
    } catch (...) {
        q.CancelChanges();
        throw;
    }
}

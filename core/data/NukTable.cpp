/*
 * Keeps the SQL lines of a one-table query in step with its properties. SetTableName lays out the
 * lines afresh, and the filter setters go through SetMasterFields, which composes the WHERE line.
 */
#include "NukTable.h"

#include "AppNuk.h"
#include "core/lib/SqlLiterals.h"

TNukTable::TNukTable(QObject *owner)
    : TQuery(owner)
{
}

void TNukTable::SetTableName(const QString &value)
{
    // With a bootstrap connection string the central tables live in the
    // project's own database.
    m_tableName = (AppObjectExists() && AppObject()->ConnectionStringReady) ? RemoveCentralPrefixes(value) : value;
    if (ConstSQL)
        return;
    SQL.BeginUpdate();
    // This drops the WHERE line too; SetMasterFields writes it again.
    SQL.Clear();
    for (int i = 0; i < 5; ++i)
        SQL.Add(QString());
    RebuildSelectLine();
    SQL.EndUpdate();
}

void TNukTable::SetWhereFilter(const QString &value)
{
    if (ConstSQL)
        return;
    m_whereFilter = value;
    SetMasterFields(m_masterFields);
}

void TNukTable::SetTableNameForWhere(const QString &value)
{
    m_tableNameForWhere = value;
    SetMasterFields(m_masterFields);
}

void TNukTable::SetMasterFields(const QString &value)
{
    m_masterFields = value;
    if (ConstSQL)
        return;
    const bool wasActive = Active();
    QString prefix;
    // Empty means the table's own name, "-1" no prefix at all.
    if (m_tableNameForWhere.isEmpty())
        prefix = m_tableName + QLatin1Char('.');
    else if (m_tableNameForWhere != QLatin1String("-1"))
        prefix = m_tableNameForWhere + QLatin1Char('.');
    const QStringList masters = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QStringList details = IndexFieldNames().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QStringList conditions;
    // Fields pair by position: masters "Id;Line" with index fields "DocId;Row" compare DocId with
    // :Id and Row with :Line. IndexFieldNames must therefore be set first and have at least as
    // many entries.
    for (int i = 0; i < masters.size(); ++i)
        conditions << prefix + QuoteField(details.value(i).trimmed()) + QStringLiteral("= :") + masters[i].trimmed();
    QString where = conditions.join(QStringLiteral(" AND "));
    if (!m_whereFilter.isEmpty())
        where += (where.isEmpty() ? QString() : QStringLiteral(" AND ")) + m_whereFilter;
    SQL.BeginUpdate();
    while (SQL.Count() < 2)
        SQL.Add(QString());
    SQL.Put(1, where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where);
    SQL.EndUpdate();
    // The open rows came from the old condition, so the query is run again.
    if (wasActive) {
        Close();
        Open();
    }
}

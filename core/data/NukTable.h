#pragma once

#include "Query.h"

// A query over one table: the SQL text is built from TableName (line 0),
// MasterFields/WhereFilter/TableNameForWhere (line 1) and the ORDER BY line;
// each setter rewrites only its own line (none of them with ConstSQL, but
// IndexFieldNames).
class TNukTable : public TQuery
{
    Q_OBJECT
public:
    explicit TNukTable(QObject *owner = nullptr);

    void SetTableName(const QString &value) override;
    const QString &WhereFilter() const { return m_whereFilter; }
    void SetWhereFilter(const QString &value);
    void SetMasterFields(const QString &value) override;
    const QString &TableNameForWhere() const { return m_tableNameForWhere; }
    void SetTableNameForWhere(const QString &value);

private:
    QString m_whereFilter;
    QString m_tableNameForWhere;
};

/*
 * Runs small parameterised SQL texts. Every function goes through prepared, which makes a fresh
 * query and binds the parameters by name; the selects then open it and look at the first row only,
 * while the others execute it and report the affected rows.
 */
#include "BoundSelect.h"

#include "core/data/ConnectionSetup.h"
#include "core/lib/QueryFactory.h"

namespace {

std::unique_ptr<TSpeedQuery> prepared(TDatabase *database, const QString &sql, const TBinds &binds)
{
    auto q = NewSpeedQuery(database);
    q->SQL << sql;
    for (const auto &[name, value] : binds) {
        // A null value is cleared rather than set, so the statement sees SQL Null.
        if (value.isNull())
            q->ParamByName(name).Clear();
        else
            q->ParamByName(name).SetValue(value);
    }
    return q;
}

} // namespace

QVariant SelectBound(TDatabase *database, const QString &sql, const QString &column, const TBinds &binds)
{
    auto q = prepared(database, sql, binds);
    q->Open();
    const TNukVariant &value = q->FieldByName(column);
    if (q->Eof() || value.IsNull())
        return QVariant();
    return value.Value();
}

bool SelectFindsRow(TDatabase *database, const QString &sql, const TBinds &binds)
{
    auto q = prepared(database, sql, binds);
    q->Open();
    return !q->Eof();
}

int ExecBound(TDatabase *database, const QString &sql, const TBinds &binds)
{
    auto q = prepared(database, sql, binds);
    q->ExecSQL();
    return q->RowsAffected;
}

int ExecBoundEach(TDatabase *database, const QStringList &statements, const TBinds &binds)
{
    int rows = 0;
    BeginDbTransaction(database);
    try {
        for (const QString &statement : statements)
            rows += ExecBound(database, statement, binds);
        // The commit stands inside the try, so a failing commit is rolled back and raised just
        // like a failing statement.
        CommitDbTransaction(database);
    } catch (...) {
        RollbackDbTransaction(database);
        throw;
    }
    return rows;
}

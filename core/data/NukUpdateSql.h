#pragma once

#include <QString>
#include <QVariantList>
#include <utility>
#include <vector>

class TQuery;

enum class TUpdateKind { ukModify, ukInsert, ukDelete };

// The update object of a query: builds the INSERT, UPDATE or DELETE of the
// query's current record from its current and old field values and runs it
// on the query's connection with bound values. The last statement of each
// kind is kept (ModifySQL, InsertSQL, DeleteSQL) with its values.
//
// An UPDATE or DELETE without any condition field is refused (it would hit
// every row). An UPDATE that changed the record but matched no row throws
// "Update failed, Rows Affected: 0" (another user changed the row).
// An INSERT leaves Null fields out and reads back into the record the
// generated keys and the defaults the row took for them.
class TNukUpdateSql
{
public:
    explicit TNukUpdateSql(TQuery *table = nullptr) : NukTable(table) {}
    virtual ~TNukUpdateSql() = default;

    TQuery *NukTable;
    QString ModifySQL, InsertSQL, DeleteSQL;
    QVariantList ModifyValues, InsertValues, DeleteValues;

    virtual void Apply(TUpdateKind kind);

    // The statement of a kind for the current record, without running it.
    QString BuildStatement(TUpdateKind kind, QVariantList &values);

private:
    QStringList identityColumns();
    QStringList defaultedColumns();
    QStringList returnedColumns(TUpdateKind kind);
    void readColumnDefaults();
    bool m_identityKnown = false;
    QString m_identityTable;
    QStringList m_identity;
    QStringList m_defaulted; // columns with a default, other than identity keys
};

// Writes the current record of a query in a transaction (joining the
// caller's one): BeforeApplyUpdate, INSERT or UPDATE, AfterApplyUpdate,
// commit when begun here, AfterCommitUpdate. On failure: rollback when begun
// here, OnApplyError, rethrow.
void ApplyCurrentRecord(TQuery &query);
// Deletes the current record in the database (transaction as above).
void ApplyDelete(TQuery &query);
// Runs one generated statement on the query's connection and checks the
// affected rows; returns the rows of a RETURNING clause's first row.
QVariantList ExecUpdateStatement(TQuery &query, const QString &statement, const QVariantList &values,
                                 bool isInsert);
// The current record's row as its table holds it now, found by the update
// key fields as read: (field index, value) of every column an update
// writes. Empty when the query has no key fields or the row is gone.
std::vector<std::pair<int, QVariant>> ReadStoredRow(TQuery &query);

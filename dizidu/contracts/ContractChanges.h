#pragma once

#include <QString>
#include <QStringList>

// A count per contract of the committed transactions that wrote any row
// its per-space quantities are built from: its items, space rows, building,
// chapter and sub-chapter rows (live and every version) and its execution
// reports, by item and by space (ctChanges: Pr, Tpr, Changes). A session
// that built a table of those quantities tells whether another user has
// changed them since by reading this one row, instead of reading every row
// again.
//
// Each write statement notes the contracts it touched, once a transaction
// (ctChangesPending, keyed by the transaction); the count goes up when the
// transaction commits, by a deferred trigger, in the contracts' key order.
// So the row is locked only for the instant of a commit, never while a
// writer works: two users writing one contract never wait on each other
// here, and the count moves exactly when the rows become visible to others.
// The writing transaction's own writes do not move it before its commit;
// they tell by the server's count of the transaction's writes.

// The tables whose writes count.
const QStringList &ContractChangesSources();

// The statements that create both tables (when missing), the functions and
// the triggers in a schema.
QStringList ContractChangesSchema(const QString &schema);
// The functions, then the triggers (CREATE TRIGGER).
QStringList ContractChangesUpkeep(const QString &schema);

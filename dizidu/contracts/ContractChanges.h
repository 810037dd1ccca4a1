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
// Each write statement notes the contracts it touched in its transaction
// (ctChangesPending, keyed by the transaction, the contract and the
// version written, -1 for the reports, with a fresh stamp from a sequence);
// the count goes up when the transaction commits, by a deferred trigger, in
// the contracts' key order, and the notes go. So the count's row is locked
// only for the instant of a commit, never while a writer works: two users
// writing one contract never wait on each other here, and the count moves
// exactly when the rows become visible to others. The writing transaction
// tells its own writes of a version or of the reports by its notes' stamps
// (ContractOwnWritesSql).

// The tables whose writes count.
const QStringList &ContractChangesSources();

// The statements that create both tables (when missing), the functions and
// the triggers in a schema.
QStringList ContractChangesSchema(const QString &schema);
// The functions, then the triggers (CREATE TRIGGER).
QStringList ContractChangesUpkeep(const QString &schema);

// A text that changes whenever this transaction writes the rows of version
// num of the contract (named by the parameters :Pr and :Tpr) or its
// reports, or any of the counted tables is emptied or rewritten (a new
// file): the stamps of its notes and the tables' files.
QString ContractOwnWritesSql(int num);

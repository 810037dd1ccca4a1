#pragma once

#include <QString>

class TDatabase;

// The run lock that keeps two users from running the same long function on
// one sub-project at once. Callers: BeginDbTransaction, SuspendIfRunning,
// the work, EndFncRunning, commit; on any error roll back, which also
// releases the lock.
//
// The lock is a row of FncRunning written in the caller's transaction, taken
// under a transaction-scoped advisory lock of the same key: a second session
// waits in 100 ms steps for up to 10 seconds (101 attempts) and then throws
// "SuspendIfRunning Pr=<pr>, Tpr=<tpr>, Fnc=<name>". Another sub-project or
// another function name is not blocked.
void SuspendIfRunning(TDatabase *database, const QString &pr, const QString &tpr, const QString &fncName);
// Deletes the lock row; the advisory lock ends with the transaction.
void EndFncRunning(TDatabase *database, const QString &pr, const QString &tpr, const QString &fncName);

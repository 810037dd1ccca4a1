#pragma once

#include <QString>

class TDatabase;

// The run lock that keeps two users from running the same long function on
// one sub-project at once. Callers: BeginDbTransaction, SuspendIfRunning,
// the work, EndFncRunning, commit; on any error roll back, which also
// releases the lock.
//
// The lock is a row of FncRunning written in the caller's transaction: the
// row itself is the lock, so only the same (project, sub-project, function)
// blocks. A second session's attempt waits briefly for the holder, then
// waits in 100 ms steps for up to 10 seconds (101 attempts) and throws the
// system's error saying in words which run holds the contract, whose and
// since when (the holder marks its row with an advisory lock of its
// transaction; "SuspendIfRunning Pr=<pr>, Tpr=<tpr>, Fnc=<name>" goes to
// the details). A write of the row that fails for any other reason is
// raised at once in words, the server's text in the details.
void SuspendIfRunning(TDatabase *database, const QString &pr, const QString &tpr, const QString &fncName);
// Deletes the lock row.
void EndFncRunning(TDatabase *database, const QString &pr, const QString &tpr, const QString &fncName);

// The run lock of a long operation made of many transactions (a project's
// recalculation): held by this session from construction to destruction
// (or the session's end), refused at once when another session holds it.
class TSessionRunLock
{
public:
    TSessionRunLock(TDatabase *database, const QString &pr, const QString &tpr, const QString &fncName);
    ~TSessionRunLock();
    TSessionRunLock(const TSessionRunLock &) = delete;
    TSessionRunLock &operator=(const TSessionRunLock &) = delete;
    bool Held() const { return m_held; }

private:
    TDatabase *m_database;
    QString m_key;
    bool m_held = false;
};

#include "RunLock.h"

#include "QueryFactory.h"
#include "SqlLiterals.h"
#include "core/data/ConnectionSetup.h"
#include "platform/db/DbConnection.h"

#include <QThread>

namespace {

// How long one attempt waits for a session that holds the row uncommitted.
const QString kAttemptWait = QStringLiteral("20ms");

// One attempt: the row of the key, written in the caller's transaction
// (or committed at once outside one). The row itself is the lock, so
// distinct keys never block each other; the insert of a key that another
// session holds uncommitted would wait for that session, so the wait is cut
// short and counts as a failed attempt. False when the row cannot be
// written.
bool tryTakeLock(TDatabase *database, const QString &pr, const QString &tpr, const QString &fncName)
{
    const QString insert = QStringLiteral("INSERT INTO FncRunning (Pr,Tpr,FncName) VALUES (") + SqlQuoted(pr)
                           + QLatin1Char(',') + SqlQuoted(tpr) + QLatin1Char(',') + SqlQuoted(fncName)
                           + QLatin1Char(')');
    DbConnection &connection = RequireConnection(database);
    const bool ownTransaction = !connection.inTransaction();
    if (ownTransaction)
        connection.beginTransaction();
    const QString previousWait = SelectString(database, QStringLiteral("SELECT current_setting('lock_timeout') AS Result"));
    // A failed insert must not abort the caller's transaction.
    ExecSql(database, QStringLiteral("SAVEPOINT fnc_running"));
    try {
        ExecSql(database, QStringLiteral("SELECT set_config('lock_timeout', ") + SqlQuoted(kAttemptWait)
                              + QStringLiteral(", true)"));
        ExecSql(database, insert);
    } catch (const NukError &) {
        // Undoes the shortened wait too.
        ExecSql(database, QStringLiteral("ROLLBACK TO SAVEPOINT fnc_running"));
        if (ownTransaction)
            connection.rollback();
        return false;
    }
    ExecSql(database, QStringLiteral("RELEASE SAVEPOINT fnc_running"));
    ExecSql(database, QStringLiteral("SELECT set_config('lock_timeout', ") + SqlQuoted(previousWait)
                          + QStringLiteral(", true)"));
    if (ownTransaction)
        connection.commit();
    return true;
}

} // namespace

void SuspendIfRunning(TDatabase *database, const QString &pr, const QString &tpr, const QString &fncName)
{
    int waited = 0;
    for (;;) {
        if (tryTakeLock(database, pr, tpr, fncName))
            return;
        QThread::msleep(100);
        waited += 100;
        if (waited > 10000)
            throw NukError(QStringLiteral("SuspendIfRunning Pr=") + pr + QStringLiteral(", Tpr=") + tpr
                           + QStringLiteral(", Fnc=") + fncName);
    }
}

void EndFncRunning(TDatabase *database, const QString &pr, const QString &tpr, const QString &fncName)
{
    ExecSql(database, QStringLiteral("DELETE FROM FncRunning WHERE Pr=") + SqlQuoted(pr) + QStringLiteral("\nAND Tpr=")
                          + SqlQuoted(tpr) + QStringLiteral("\nAND FncName=") + SqlQuoted(fncName));
}

TSessionRunLock::TSessionRunLock(TDatabase *database, const QString &pr, const QString &tpr, const QString &fncName)
    : m_database(database),
      m_key(QStringLiteral("hashtext(current_schema() || '|' || ")
            + SqlQuoted(QString(QStringLiteral("FncRunning|") + pr + QLatin1Char('|') + tpr + QLatin1Char('|') + fncName))
            + QLatin1Char(')'))
{
    m_held = SelectString(database, QStringLiteral("SELECT CASE WHEN pg_try_advisory_lock(") + m_key
                                        + QStringLiteral(") THEN 1 ELSE 0 END AS Result"))
             == QLatin1String("1");
}

TSessionRunLock::~TSessionRunLock()
{
    if (!m_held)
        return;
    try {
        SelectString(m_database, QStringLiteral("SELECT pg_advisory_unlock(") + m_key + QStringLiteral(") AS Result"));
    } catch (...) {
        // A lost session released it already.
    }
}

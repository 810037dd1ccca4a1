#include "RunLock.h"

#include "QueryFactory.h"
#include "SqlLiterals.h"
#include "core/data/ConnectionSetup.h"
#include "platform/db/DbConnection.h"

#include <QThread>

namespace {

// One attempt: the advisory lock of the key, then the row. False when another
// session holds the key or the row cannot be written.
bool tryTakeLock(TDatabase *database, const QString &pr, const QString &tpr, const QString &fncName)
{
    // The key covers the schema too: projects of several schemas share one
    // database's advisory locks.
    const QString key = QStringLiteral("hashtext(current_schema() || '|' || ") + SqlQuoted(pr)
                        + QStringLiteral(" || '|' || ") + SqlQuoted(tpr) + QStringLiteral(" || '|' || ")
                        + SqlQuoted(fncName) + QLatin1Char(')');
    if (!SelectBoolean(database, QStringLiteral("SELECT pg_try_advisory_xact_lock(hashtext('FncRunning'), ") + key
                                     + QStringLiteral(") AS Result")))
        return false;
    const QString insert = QStringLiteral("INSERT INTO FncRunning (Pr,Tpr,FncName) VALUES (") + SqlQuoted(pr)
                           + QLatin1Char(',') + SqlQuoted(tpr) + QLatin1Char(',') + SqlQuoted(fncName)
                           + QLatin1Char(')');
    DbConnection &connection = RequireConnection(database);
    if (!connection.inTransaction()) {
        try {
            ExecSql(database, insert);
            return true;
        } catch (const NukError &) {
            return false;
        }
    }
    // A failed insert must not abort the caller's transaction.
    ExecSql(database, QStringLiteral("SAVEPOINT fnc_running"));
    try {
        ExecSql(database, insert);
    } catch (const NukError &) {
        ExecSql(database, QStringLiteral("ROLLBACK TO SAVEPOINT fnc_running"));
        return false;
    }
    ExecSql(database, QStringLiteral("RELEASE SAVEPOINT fnc_running"));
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

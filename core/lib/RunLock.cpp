#include "RunLock.h"

#include "QueryFactory.h"
#include "SqlLiterals.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/SpeedQuery.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"

#include <QThread>

namespace {

// How long one attempt waits for a session that holds the row uncommitted.
const QString kAttemptWait = QStringLiteral("20ms");

// The holder's mark beside its row: an advisory lock of the key in the
// holder's transaction, so that a session that waited in vain finds who
// holds the key and since when.
QString markKeys(const QString &pr, const QString &tpr, const QString &fncName)
{
    // Each part with its length: ("A|B","C") and ("A","B|C") differ.
    QString key;
    for (const QString &part : {pr, tpr, fncName})
        key += QString::number(part.size()) + QLatin1Char(':') + part + QLatin1Char('|');
    return QStringLiteral("hashtext('FncRunning') & 2147483647, hashtext(current_schema() || '|' || ") + SqlQuoted(key)
           + QStringLiteral(") & 2147483647");
}

// A value inside a "Nuk_<English>_<Hebrew>" text, which '_' would cut.
QString plain(QString text)
{
    return text.replace(QLatin1Char('_'), QLatin1Char('-'));
}

// The run in the users' words, in English or in Hebrew (the error carries
// both; the program's language picks one when it is shown).
QString runWords(const QString &fncName, bool hebrew)
{
    if (fncName == QLatin1String("UpdateTotHozMeudkan"))
        return hebrew ? QStringLiteral("עדכון סכומי החוזה") : QStringLiteral("the update of the contract's totals");
    if (fncName == QLatin1String("CreateHHFW_HH_Div"))
        return hebrew ? QStringLiteral("בניית החשבון מחשבון המסגרת")
                      : QStringLiteral("the bill's build from the framework bill");
    return plain(fncName);
}

// At the start of an English sentence with capital.
QString contractWords(const QString &pr, const QString &tpr, bool hebrew, bool capital = false)
{
    if (tpr.isEmpty())
        return (hebrew ? QStringLiteral("פרויקט %1") : capital ? QStringLiteral("Project %1") : QStringLiteral("project %1"))
            .arg(plain(pr));
    return (hebrew ? QStringLiteral("חוזה %1 בפרויקט %2")
                   : capital ? QStringLiteral("Contract %1 of project %2") : QStringLiteral("contract %1 of project %2"))
        .arg(plain(tpr), plain(pr));
}

// "Nuk_<English>_<Hebrew>": the program's language is shown; the rest of
// the text (the server's own words) goes to the details only.
NukError runLockError(const QString &english, const QString &hebrew, const QString &details = {},
                      const QString &sqlState = {})
{
    QString text = QStringLiteral("Nuk_") + english + QLatin1Char('_') + hebrew;
    if (!details.isEmpty())
        text += QLatin1Char('_') + details;
    return NukError(text, sqlState);
}

// One attempt: the row of the key, written in the caller's transaction
// (or committed at once outside one). The row itself is the lock, so
// distinct keys never block each other; the insert of a key that another
// session holds uncommitted would wait for that session, so the wait is cut
// short and counts as a failed attempt (false). Any other failure of the
// write is no wait for another run: it is raised at once, in words.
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
    } catch (const NukError &e) {
        // Undoes the shortened wait too.
        ExecSql(database, QStringLiteral("ROLLBACK TO SAVEPOINT fnc_running"));
        if (ownTransaction)
            connection.rollback();
        // 55P03: the wait for the holder was cut short.
        if (e.sqlState() == QLatin1String("55P03"))
            return false;
        if (e.sqlState() == QLatin1String("23505"))
            throw runLockError(
                QStringLiteral("%1 is marked as running %2 by a run that did not end. Ask the system manager to "
                               "clear the mark.")
                    .arg(contractWords(pr, tpr, false, true), runWords(fncName, false)),
                QStringLiteral("%1 מסומן כמריץ %2 על ידי הרצה שלא הסתיימה. פנה למנהל המערכת לניקוי הסימון.")
                    .arg(contractWords(pr, tpr, true), runWords(fncName, true)),
                e.message(), e.sqlState());
        throw runLockError(QStringLiteral("The run of %1 on %2 could not start: its run mark could not be written.")
                               .arg(runWords(fncName, false), contractWords(pr, tpr, false)),
                           QStringLiteral("לא ניתן להתחיל את %1 ב%2: לא ניתן לרשום את סימון ההרצה.")
                               .arg(runWords(fncName, true), contractWords(pr, tpr, true)),
                           e.message(), e.sqlState());
    }
    ExecSql(database, QStringLiteral("RELEASE SAVEPOINT fnc_running"));
    ExecSql(database, QStringLiteral("SELECT set_config('lock_timeout', ") + SqlQuoted(previousWait)
                          + QStringLiteral(", true)"));
    // The mark: who holds the key (the acting user's name as the session's
    // application name until the transaction ends) and since when.
    ExecSql(database, QStringLiteral("SELECT pg_try_advisory_xact_lock(") + markKeys(pr, tpr, fncName)
                          + QStringLiteral("), set_config('application_name', left(COALESCE(current_setting("
                                           "'nuk.user_name', true), ''), 63), true)"));
    if (ownTransaction)
        connection.commit();
    return true;
}

// The refusal after the whole wait: who holds the key and since when, as
// the holder's mark tells (nothing of it when the holder set none).
NukError heldError(TDatabase *database, const QString &pr, const QString &tpr, const QString &fncName)
{
    QString user, since;
    try {
        auto q = NewSpeedQuery(database);
        q->SQL << QStringLiteral("SELECT a.application_name AS UserName, to_char(a.xact_start, 'DD/MM/YYYY HH24:MI') AS Since")
               << QStringLiteral("FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid")
               << QStringLiteral("WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 2")
               << QStringLiteral("AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database())")
               << QStringLiteral("AND (CAST(l.classid AS bigint), CAST(l.objid AS bigint)) = (") + markKeys(pr, tpr, fncName)
                      + QStringLiteral(") LIMIT 1");
        q->Open();
        if (!q->Eof()) {
            user = plain(q->FieldByName(QStringLiteral("UserName")).AsString());
            since = q->FieldByName(QStringLiteral("Since")).AsString();
        }
    } catch (const NukError &) {
        // Only the words about the holder are lost.
    }
    QString english = QStringLiteral("%1 is in use by another run of %2")
                          .arg(contractWords(pr, tpr, false, true), runWords(fncName, false));
    QString hebrew =
        QStringLiteral("%1 תפוס על ידי הרצה אחרת של %2").arg(contractWords(pr, tpr, true), runWords(fncName, true));
    if (!user.isEmpty()) {
        english += QStringLiteral(" (user %1)").arg(user);
        hebrew += QStringLiteral(" (משתמש %1)").arg(user);
    }
    if (!since.isEmpty()) {
        english += QStringLiteral(" since %1").arg(since);
        hebrew += QStringLiteral(" מאז %1").arg(since);
    }
    english += QStringLiteral(". Try again when it ends.");
    hebrew += QStringLiteral(". נסה שוב כשתסתיים.");
    return runLockError(english, hebrew,
                        QStringLiteral("SuspendIfRunning Pr=") + pr + QStringLiteral(", Tpr=") + tpr
                            + QStringLiteral(", Fnc=") + fncName);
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
            throw heldError(database, pr, tpr, fncName);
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

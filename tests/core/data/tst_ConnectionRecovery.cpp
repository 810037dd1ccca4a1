/*
 * Ends the server side of an open connection and checks what the next statement does. Outside a
 * transaction the statement is repeated on a new session that has the old session's settings;
 * inside one it raises LostInTransaction, because the earlier statements are gone. Other tests
 * cover which error texts count as a lost connection, when changing the connection string closes
 * the connection, and that an error in an aborted transaction is not mistaken for a loss.
 */
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/SpeedQuery.h"
#include "platform/db/DbConnection.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

class tst_ConnectionRecovery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lostTexts_data();
    void lostTexts();
    void reconnectsOnceAndRestoresSession();
    void lostInsideTransactionRaisesWithoutPartialWrite();
    void sameConnectionStringKeepsConnectionOpen();
    void errorInAbortedTransactionIsNoLostConnection();

private:
    // Ends every other session of the test database, the one under test included. The session
    // running this query is spared by pg_backend_pid(), so it is not cut off by its own call.
    static void killOtherSessions(TestDatabase &db)
    {
        db.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                               "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
    }
};

void tst_ConnectionRecovery::lostTexts_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("lost");
    // The capitals in LINK check that the text is matched regardless of case.
    QTest::newRow("any case") << QStringLiteral("[DBNETLIB] Communication LINK Failure") << true;
    QTest::newRow("hebrew") << QStringLiteral("שגיאה: כשל חיבור לשרת") << true;
    QTest::newRow("login failed") << QStringLiteral("Login failed for user 'x'") << true;
    QTest::newRow("libpq closed") << QStringLiteral("server closed the connection unexpectedly") << true;
    QTest::newRow("terminated") << QStringLiteral("FATAL:  terminating connection due to administrator command") << true;
    QTest::newRow("ordinary error") << QStringLiteral("relation \"x\" does not exist") << false;
}

void tst_ConnectionRecovery::lostTexts()
{
    QFETCH(QString, message);
    QFETCH(bool, lost);
    QCOMPARE(IsConnectionLostError(message), lost);
}

void tst_ConnectionRecovery::reconnectsOnceAndRestoresSession()
{
    TestDatabase db;
    DbConnection &c = RequireConnection(db.descriptor());
    // Set before the loss, so that reading it back later proves it was applied again to the new
    // session.
    c.setSessionValue(QStringLiteral("nuk.user_name"), QStringLiteral("דנה"));
    auto q = CreateSpeedQuery(db.descriptor());
    q->SQL << QStringLiteral("CREATE TABLE r (a integer)");
    q->ExecSQL();
    q->SQL.clear();
    q->SQL << QStringLiteral("SELECT pg_backend_pid() AS Result");
    q->Open();
    // The server process number identifies the session; a different number after the loss proves a
    // new one was opened.
    const qint64 before = q->FieldByName(QStringLiteral("Result")).AsInteger();

    killOtherSessions(db);

    q->SQL.clear();
    q->SQL << QStringLiteral("INSERT INTO r VALUES (1)");
    q->ExecSQL();
    // Exactly one row: the INSERT that met the dead session was neither dropped nor carried out
    // twice.
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM nuk.r")).toInt(), 1);

    q->SQL.clear();
    // With true as its second argument, current_setting gives NULL for an unknown setting instead
    // of an error, so a value that was not restored shows up as a failed comparison.
    q->SQL << QStringLiteral("SELECT pg_backend_pid() AS pid, current_setting('nuk.user_name', true) AS u, "
                             "current_setting('search_path') AS p");
    q->Open();
    QVERIFY(q->FieldByName(QStringLiteral("pid")).AsInteger() != before);
    QCOMPARE(q->FieldByName(QStringLiteral("u")).AsString(), QStringLiteral("דנה"));
    QCOMPARE(q->FieldByName(QStringLiteral("p")).AsString(), QStringLiteral("nuk, dbkbl"));
}

void tst_ConnectionRecovery::lostInsideTransactionRaisesWithoutPartialWrite()
{
    TestDatabase db;
    auto q = CreateSpeedQuery(db.descriptor());
    q->SQL << QStringLiteral("CREATE TABLE r (a integer)");
    q->ExecSQL();

    BeginDbTransaction(db.descriptor());
    q->SQL.clear();
    q->SQL << QStringLiteral("INSERT INTO r VALUES (1)");
    q->ExecSQL();
    // The row with 1 is not committed yet, so the server rolls it back when the session ends.
    // Repeating only the INSERT of 2 on a new session would keep half of the transaction; the
    // count of 0 below rules that out.
    killOtherSessions(db);
    q->SQL.clear();
    q->SQL << QStringLiteral("INSERT INTO r VALUES (2)");
    try {
        q->ExecSQL();
        QFAIL("a statement of a lost transaction must not be repeated");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbError::Kind::LostInTransaction);
    }
    // The transaction ended with its session, so the connection must no longer report one as open.
    QVERIFY(!RequireConnection(db.descriptor()).inTransaction());
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM nuk.r")).toInt(), 0);

    // The connection works again for the next statement.
    q->ExecSQL();
    // The query still holds the INSERT of 2, so the single row counted here comes from running it
    // again outside a transaction.
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM nuk.r")).toInt(), 1);
}

void tst_ConnectionRecovery::sameConnectionStringKeepsConnectionOpen()
{
    TestDatabase db;
    DbConnection &c = RequireConnection(db.descriptor());
    QVERIFY(c.isOpen());
    // Assigning an equal string must not close the connection, whereas changing one part of it
    // below does.
    c.setConnectionString(c.connectionString());
    QVERIFY(c.isOpen());
    QVERIFY(!c.connectionString().contains(QStringLiteral("Password"), Qt::CaseInsensitive));
    c.setPart(QStringLiteral("initial catalog"), QStringLiteral("dbkbl"));
    QVERIFY(!c.isOpen());
}

// A further error inside a transaction that an earlier error aborted is an
// ordinary error: the session lives, nothing reconnects.
void tst_ConnectionRecovery::errorInAbortedTransactionIsNoLostConnection()
{
    TestDatabase db;
    DbConnection &c = RequireConnection(db.descriptor());
    c.beginTransaction();
    // The division by zero aborts the transaction. PostgreSQL then refuses further statements
    // until a rollback, though the session itself stays alive.
    QVERIFY_THROWS_EXCEPTION(DbError, c.exec(QStringLiteral("SELECT 1/0")));
    try {
        c.execPrepared(QStringLiteral("SELECT ?, ?"), {1});
        QFAIL("no error");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbError::Kind::Statement);
    }
    // The failed statements leave the transaction open; it takes the explicit rollback before
    // SELECT 7 can run.
    QVERIFY(c.inTransaction());
    c.rollback();
    QCOMPARE(c.exec(QStringLiteral("SELECT 7")).next(), true);
}

QTEST_GUILESS_MAIN(tst_ConnectionRecovery)
#include "tst_ConnectionRecovery.moc"

#include "platform/db/DbConnection.h"
#include "platform/db/LocalServer.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

// The session every dataset and command runs on: standard conforming
// strings whatever the server is set to, statements with bound values in one
// round trip, the catalogue's NOT NULL columns.
class tst_DbConnection : public QObject
{
    Q_OBJECT

private:
    static QString connectionString(const TestDatabase &db)
    {
        return QStringLiteral("Provider=QPSQL;Data Source=%1;Port=%2;Database=%3;initial catalog=nuk;User Id=%4")
            .arg(db.server().socketDir)
            .arg(db.server().port)
            .arg(db.name(), LocalServer::superUser());
    }

private Q_SLOTS:
    // With the setting off for the database, a value holding \' would end
    // the literal early; the session turns it on, so the value is stored as
    // typed.
    void backslashIsAnOrdinaryCharacter()
    {
        TestDatabase db;
        db.exec("CREATE TABLE nuk.ts_texts (t text)");
        db.exec("ALTER DATABASE " + db.name() + " SET standard_conforming_strings = off");
        db.exec("ALTER ROLE " + LocalServer::superUser() + " IN DATABASE " + db.name()
                + " SET standard_conforming_strings = off");
        DbConnection c("T");
        c.setConnectionString(connectionString(db));
        const QString value = QStringLiteral("a\\'); DROP TABLE ts_texts; --\\");
        QString quoted = value;
        quoted.replace("'", "''");
        c.exec("INSERT INTO ts_texts VALUES ('" + quoted + "')");
        QSqlQuery q = c.exec("SELECT t, current_setting('standard_conforming_strings') FROM ts_texts");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), value);
        QCOMPARE(q.value(1).toString(), QStringLiteral("on"));
        db.exec("ALTER ROLE " + LocalServer::superUser() + " IN DATABASE " + db.name()
                + " RESET standard_conforming_strings");
    }

    // A session where it was turned off runs nothing more.
    void sessionWithTheSettingOffIsRefused()
    {
        TestDatabase db;
        DbConnection c("T");
        c.setConnectionString(connectionString(db));
        c.exec("SET standard_conforming_strings = off");
        try {
            c.exec("SELECT 1");
            QFAIL("a statement ran on a session without standard conforming strings");
        } catch (const DbError &e) {
            QVERIFY2(e.message().startsWith("nuk_") && e.message().contains("standard conforming strings"),
                     qPrintable(e.message()));
        }
        QVERIFY_THROWS_EXCEPTION(DbError, c.execParams("SELECT ?", {1}));
        // A new session has it on again.
        c.reconnect();
        QCOMPARE(c.exec("SELECT current_setting('standard_conforming_strings')").next(), true);
        QCOMPARE(c.execParams("SELECT current_setting(?)", {"standard_conforming_strings"}).firstRow,
                 QVariantList{"on"});
    }

    // Whatever the database says, the session's own settings hold: no
    // statement is compiled to machine code (compiling a contract's report
    // took longer than running it), and session tables stay in memory up to
    // 64 MB (which can no longer be set once a session table was used).
    void sessionSettingsOverTheDatabases_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("databaseValue");
        QTest::addColumn<QString>("sessionValue");
        QTest::newRow("statements not compiled") << "jit" << "on" << "off";
        QTest::newRow("session tables in memory") << "temp_buffers" << "'8MB'" << "64MB";
    }
    void sessionSettingsOverTheDatabases()
    {
        QFETCH(QString, name);
        QFETCH(QString, databaseValue);
        QFETCH(QString, sessionValue);
        TestDatabase db;
        db.exec("ALTER DATABASE " + db.name() + " SET " + name + " = " + databaseValue);
        DbConnection c("T");
        c.setConnectionString(connectionString(db));
        QCOMPARE(c.execParams("SELECT current_setting(?)", {name}).firstRow, QVariantList{sessionValue});
        db.exec("ALTER DATABASE " + db.name() + " RESET " + name);
    }

    // A text of several statements succeeds or fails as a whole, as the
    // server runs it, and a final SELECT still returns its rows.
    void severalStatementsSucceedOrFailAsOne_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("forwardOnly");
        QTest::addColumn<bool>("inTransaction");
        QTest::addColumn<QString>("sqlState"); // empty: succeeds
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<QString>("firstValue"); // of the returned rows
        const QString failLast = "INSERT INTO ts_notes VALUES (1); INSERT INTO ts_notes VALUES (NULL)";
        QTest::newRow("later statement fails, forward-only") << failLast << true << false << "23502" << 0 << "";
        QTest::newRow("later statement fails, scrollable") << failLast << false << false << "23502" << 0 << "";
        QTest::newRow("later statement fails in a transaction") << failLast << true << true << "23502" << 0 << "";
        QTest::newRow("middle statement fails")
            << "INSERT INTO ts_notes VALUES (1); INSERT INTO ts_notes VALUES (NULL); SELECT 1" << true << false
            << "23502" << 0 << "";
        QTest::newRow("final select returns rows")
            << "INSERT INTO ts_notes VALUES (1); INSERT INTO ts_notes VALUES (2); SELECT count(*) FROM ts_notes"
            << true << false << "" << 2 << "2";
        QTest::newRow("semicolons inside texts and comments")
            << "INSERT INTO ts_notes VALUES (7) /* ; */; -- ;\nSELECT 'a;b' || $x$;$x$ || E'\\';'" << false
            << false << "" << 1 << "a;b;';";
        QTest::newRow("one statement with a trailing semicolon")
            << "INSERT INTO ts_notes VALUES (3); -- done" << true << false << "" << 1 << "";
        QTest::newRow("text with its own transaction")
            << "BEGIN; INSERT INTO ts_notes VALUES (4); COMMIT" << true << false << "" << 1 << "";
    }

    void severalStatementsSucceedOrFailAsOne()
    {
        QFETCH(QString, text);
        QFETCH(bool, forwardOnly);
        QFETCH(bool, inTransaction);
        QFETCH(QString, sqlState);
        QFETCH(int, rowsAfter);
        QFETCH(QString, firstValue);
        TestDatabase db;
        db.exec("CREATE TABLE nuk.ts_notes (id integer NOT NULL)");
        DbConnection c("T");
        c.setConnectionString(connectionString(db));
        if (inTransaction)
            c.beginTransaction();
        try {
            QSqlQuery q = c.exec(text, forwardOnly);
            QVERIFY2(sqlState.isEmpty(), "a failed statement was reported as success");
            if (!firstValue.isEmpty()) {
                QVERIFY(q.next());
                QCOMPARE(q.value(0).toString(), firstValue);
            }
        } catch (const DbError &e) {
            QCOMPARE(e.sqlState(), sqlState);
        }
        if (inTransaction)
            c.rollback();
        QCOMPARE(c.exec("SELECT count(*) FROM ts_notes").next(), true);
        QSqlQuery n = c.exec("SELECT count(*) FROM ts_notes");
        QVERIFY(n.next());
        QCOMPARE(n.value(0).toInt(), rowsAfter);
        // The session is usable and outside any transaction afterwards.
        QCOMPARE(c.execParams("SELECT 1", {}).firstRow, QVariantList{1});
        QVERIFY(!c.inTransaction());
    }

    void boundStatementsInOneRoundTrip()
    {
        TestDatabase db;
        db.exec("CREATE TABLE nuk.ts_rows (id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
                "code varchar(10) NOT NULL, amount double precision, tar timestamp(3), pic bytea, "
                "note text)");
        DbConnection c("T");
        c.setConnectionString(connectionString(db));
        const QByteArray bytes("\0\1\xff'?", 5);
        const auto inserted = c.execParams(
            "INSERT INTO ts_rows (code, amount, tar, pic, note) VALUES (?, ?, CAST(? AS timestamp), ?, ?) "
            "RETURNING id, code, note",
            {"it's ?", 0.1, "2024-03-29 02:30:00.250", bytes, QVariant()});
        QCOMPARE(inserted.rowsAffected, 1);
        QCOMPARE(inserted.firstRow, (QVariantList{qlonglong(1), "it's ?", QVariant()}));
        QCOMPARE(db.value("SELECT count(*) FROM nuk.ts_rows WHERE code = 'it''s ?' AND amount = 0.1 "
                          "AND tar = '2024-03-29 02:30:00.25' AND pic = '\\x0001ff273f'::bytea AND note IS NULL")
                     .toInt(),
                 1);
        // A '?' inside a quoted text is no placeholder.
        const auto updated = c.execParams("UPDATE ts_rows SET note = '?' || ? WHERE id = ?", {"x", 1});
        QCOMPARE(updated.rowsAffected, 1);
        QCOMPARE(updated.firstRow, QVariantList());
        QCOMPARE(db.value("SELECT note FROM nuk.ts_rows").toString(), QStringLiteral("?x"));
        try {
            c.execParams("INSERT INTO ts_rows (code) VALUES (?)", {QVariant()});
            QFAIL("a Null went into a NOT NULL column");
        } catch (const DbError &e) {
            QCOMPARE(e.sqlState(), QStringLiteral("23502"));
            QCOMPARE(e.kind(), DbError::Kind::Statement);
        }
        QCOMPARE(c.notNullColumns("ts_rows"), (QStringList{"id", "code"}));
        QCOMPARE(c.notNullColumns("nuk.TS_ROWS"), (QStringList{"id", "code"}));
        QCOMPARE(c.notNullColumns("no_such_table"), QStringList());
        QCOMPARE(c.notNullColumns("ts_rows; DROP TABLE ts_rows"), QStringList());
    }

    // After the session died inside a transaction, its commit says so, and
    // work registered with the transaction learns it was undone.
    void lostTransactionIsReportedAtCommit()
    {
        TestDatabase db;
        DbConnection c("T");
        c.setConnectionString(connectionString(db));
        int undone = 0;
        c.beginTransaction();
        c.onTransactionUndone([&] { ++undone; });
        c.exec("SELECT 1");
        db.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
                "AND pid <> pg_backend_pid()");
        try {
            c.execParams("SELECT ?", {1});
            QFAIL("the lost session went unnoticed");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::LostInTransaction);
        }
        QCOMPARE(undone, 1);
        try {
            c.commit();
            QFAIL("the commit of a lost transaction passed");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::LostInTransaction);
        }
        QVERIFY_THROWS_EXCEPTION(DbError, c.commit()); // reported once: now there is none
        // A rollback undoes the work too; a commit forgets it.
        c.beginTransaction();
        c.onTransactionUndone([&] { ++undone; });
        c.rollback();
        QCOMPARE(undone, 2);
        c.beginTransaction();
        c.onTransactionUndone([&] { ++undone; });
        c.commit();
        c.beginTransaction();
        c.rollback();
        QCOMPARE(undone, 2);
    }
};

QTEST_GUILESS_MAIN(tst_DbConnection)
#include "tst_DbConnection.moc"

/*
 * Feeds literal SQL and values to four helpers and compares what they return: cutting a script
 * into statements, spotting transaction control, turning ? into $1, $2 and so on, and writing a
 * value as parameter text. Each slot ending in _data fills a table of named rows, and Qt Test then
 * runs the slot without that ending once per row. The rows share no state, and neither a database
 * nor an application object takes part.
 */
#include "platform/db/SqlText.h"
#include "platform/db/WallClock.h"

#include <QTest>

class tst_SqlText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void split_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("statements");
        QTest::newRow("one") << "SELECT 1" << QStringList{"SELECT 1"};
        QTest::newRow("trailing semicolon and blanks") << " SELECT 1 ;  \n" << QStringList{"SELECT 1"};
        QTest::newRow("two") << "DELETE FROM t;INSERT INTO t VALUES (1)"
                             << QStringList{"DELETE FROM t", "INSERT INTO t VALUES (1)"};
        // The doubled quote keeps the text open, so its semicolon is content and the cut comes
        // only after the last quote.
        QTest::newRow("quoted text") << "SELECT 'a;''b'; SELECT 2" << QStringList{"SELECT 'a;''b'", "SELECT 2"};
        QTest::newRow("quoted identifier") << "SELECT 1 AS \"x;y\"" << QStringList{"SELECT 1 AS \"x;y\""};
        // In SQL this is E'\';'. The E prefix makes the backslash escape the quote, so the text
        // runs on through the semicolon.
        QTest::newRow("E text with an escaped quote")
            << "SELECT E'\\';'; SELECT 2" << QStringList{"SELECT E'\\';'", "SELECT 2"};
        // Without the E prefix a backslash is an ordinary character: 'a\' is complete and the next
        // semicolon cuts.
        QTest::newRow("backslash in a plain text ends nothing")
            << "SELECT 'a\\'; SELECT 2" << QStringList{"SELECT 'a\\'", "SELECT 2"};
        // Only the same tag $b1$ closes the body. The later $1 is a parameter and must not open
        // another quoted body.
        QTest::newRow("dollar-quoted body")
            << "DO $b1$ BEGIN PERFORM 1; END $b1$; SELECT $1"
            << QStringList{"DO $b1$ BEGIN PERFORM 1; END $b1$", "SELECT $1"};
        QTest::newRow("comments") << "SELECT 1 -- a;b\n; /* c; /* d; */ e; */ SELECT 2"
                                  << QStringList{"SELECT 1 -- a;b", "/* c; /* d; */ e; */ SELECT 2"};
        QTest::newRow("comment-only piece left out") << "SELECT 1; -- done\n;;" << QStringList{"SELECT 1"};
    }

    void split()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, statements);
        QCOMPARE(SplitSqlStatements(text), statements);
    }

    void transactionControl()
    {
        QVERIFY(IsTransactionControl(" begin"));
        QVERIFY(IsTransactionControl("COMMIT"));
        QVERIFY(IsTransactionControl("prepare  transaction 'x'"));
        // Whole leading words decide: begin_date is not BEGIN, ENDING is not END, and PREPARE
        // counts only when TRANSACTION follows.
        QVERIFY(!IsTransactionControl("SELECT begin_date FROM t"));
        QVERIFY(!IsTransactionControl("ENDING"));
        QVERIFY(!IsTransactionControl("PREPARE q AS SELECT 1"));
    }

    void numberedPlaceholders_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QByteArray>("numbered");
        QTest::newRow("none") << "SELECT 1" << QByteArray("SELECT 1");
        QTest::newRow("in order") << "UPDATE t SET a=? WHERE b=? AND c=?"
                                  << QByteArray("UPDATE t SET a=$1 WHERE b=$2 AND c=$3");
        QTest::newRow("inside a quoted text") << "SELECT '?', ? FROM t" << QByteArray("SELECT '?', $1 FROM t");
        QTest::newRow("inside a quoted identifier") << "SELECT \"a?\" FROM t WHERE x=?"
                                                    << QByteArray("SELECT \"a?\" FROM t WHERE x=$1");
        QTest::newRow("after a doubled quote") << "SELECT 'it''s ?' WHERE a=?"
                                               << QByteArray("SELECT 'it''s ?' WHERE a=$1");
        QTest::newRow("Hebrew text kept") << "SELECT 'שלום' WHERE a=?" << QString("SELECT 'שלום' WHERE a=$1").toUtf8();
    }
    void numberedPlaceholders()
    {
        QFETCH(QString, sql);
        // QTEST fetches the expected value itself, from the column named here.
        QTEST(NumberedPlaceholders(sql), "numbered");
    }

    void parameterText_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("text");
        // Seventeen significant digits are enough for any double to read back as the same value.
        QTest::newRow("float to full precision") << QVariant(0.1) << QByteArray("0.10000000000000001");
        QTest::newRow("whole float") << QVariant(12.0) << QByteArray("12");
        QTest::newRow("true") << QVariant(true) << QByteArray("1");
        QTest::newRow("false") << QVariant(false) << QByteArray("0");
        QTest::newRow("integer") << QVariant(qint64(-42)) << QByteArray("-42");
        QTest::newRow("date-time as the wall clock reads")
            << QVariant(WallClock(QDate(2024, 1, 15), QTime(13, 45, 6, 789)))
            << QByteArray("2024-01-15 13:45:06.789");
        QTest::newRow("date") << QVariant(QDate(2024, 2, 29)) << QByteArray("2024-02-29");
        QTest::newRow("Hebrew text") << QVariant(QString("חלל א")) << QString("חלל א").toUtf8();
    }
    void parameterText()
    {
        QFETCH(QVariant, value);
        QTEST(ParameterText(value), "text");
    }
};

QTEST_APPLESS_MAIN(tst_SqlText)
#include "tst_SqlText.moc"

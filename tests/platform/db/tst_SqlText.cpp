#include "platform/db/SqlText.h"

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
        QTest::newRow("quoted text") << "SELECT 'a;''b'; SELECT 2" << QStringList{"SELECT 'a;''b'", "SELECT 2"};
        QTest::newRow("quoted identifier") << "SELECT 1 AS \"x;y\"" << QStringList{"SELECT 1 AS \"x;y\""};
        QTest::newRow("E text with an escaped quote")
            << "SELECT E'\\';'; SELECT 2" << QStringList{"SELECT E'\\';'", "SELECT 2"};
        QTest::newRow("backslash in a plain text ends nothing")
            << "SELECT 'a\\'; SELECT 2" << QStringList{"SELECT 'a\\'", "SELECT 2"};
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
        QVERIFY(!IsTransactionControl("SELECT begin_date FROM t"));
        QVERIFY(!IsTransactionControl("ENDING"));
        QVERIFY(!IsTransactionControl("PREPARE q AS SELECT 1"));
    }
};

QTEST_APPLESS_MAIN(tst_SqlText)
#include "tst_SqlText.moc"

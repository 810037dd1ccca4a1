// Old-system calls through a stand-in ODBC data source (psqlODBC over the
// test server), the driver of a data source from the user's and the
// system's odbc.ini, index pairs, and the month texts.
#include "core/data/NukDatabase.h"
#include "core/lib/NukLib.h"
#include "platform/base/NukError.h"
#include "platform/db/LocalServer.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Replaces the whole file and reports success only when the number of bytes written equals the
// length of the UTF-8 text, so a file that cannot be opened or is cut short gives false.
bool writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) == text.toUtf8().size();
}

} // namespace

class tst_NukLib : public QObject
{
    Q_OBJECT
private:
    // ODBCSYSINI points to this folder from initTestCase on, so it has to live as long as the test
    // object.
    QTemporaryDir m_system;
    std::unique_ptr<TestDatabase> m_standIn;
    static QString userIni() { return QDir::homePath() + QStringLiteral("/.odbc.ini"); }

private Q_SLOTS:
    void initTestCase()
    {
        // The system's ODBC files of this test: the installed drivers and
        // data sources of its own.
        QVERIFY(QFile::copy(QStringLiteral("/etc/odbcinst.ini"), m_system.filePath(QStringLiteral("odbcinst.ini"))));
        // OldNuk stands here with another driver than in the user's file, so driverOfDsn can tell
        // which of the two was read; MachineOnly stands only here.
        QVERIFY(writeFile(m_system.filePath(QStringLiteral("odbc.ini")),
                          QStringLiteral("[OldNuk]\nDriver = Machine Driver\n\n[MachineOnly]\nDescription = x\n"
                                         "Driver = InterSystems ODBC35\n")));
        qputenv("ODBCSYSINI", QFile::encodeName(m_system.path()));
        qputenv("ODBCINI", QFile::encodeName(userIni()));

        // The stand-in of the older database: schema NUK with the one-row
        // Dumy, a function that shows its arguments and one that refuses
        // texts with ':' after recording the call.
        m_standIn = std::make_unique<TestDatabase>();
        m_standIn->exec(QStringLiteral(
            "CREATE TABLE nuk.Dumy (X integer); INSERT INTO nuk.Dumy VALUES (1);"
            "CREATE TABLE nuk.Calls (T text);"
            "CREATE FUNCTION nuk.showargs(a text, b text, c text) RETURNS text LANGUAGE sql AS "
            "$$ SELECT COALESCE(a,'NULL')||'|'||COALESCE(b,'NULL')||'|'||COALESCE(c,'NULL') $$;"
            "CREATE FUNCTION nuk.logcall(t text) RETURNS text LANGUAGE plpgsql AS "
            "$$ BEGIN INSERT INTO nuk.Calls VALUES (t); IF strpos(t,':')>0 THEN "
            "RAISE EXCEPTION 'refused %', t; END IF; RETURN t; END $$;"));
        const TestServer server = TestServer::load();
        QVERIFY(writeFile(userIni(), QStringLiteral("[OldNuk]\nDriver = PostgreSQL Unicode\nServername = %1\nPort = %2\n"
                                                    "Database = %3\nUsername = %4\n")
                                         .arg(server.socketDir)
                                         .arg(server.port)
                                         .arg(m_standIn->name(), LocalServer::superUser())));
        QSqlDatabase odbc = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("old"));
        odbc.setDatabaseName(QStringLiteral("OldNuk"));
        QVERIFY2(odbc.open(), qPrintable(odbc.lastError().text()));
    }
    void cleanupTestCase()
    {
        QSqlDatabase::database(QStringLiteral("old"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("old"));
        m_standIn.reset();
    }

    void oldSystemCalls_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("result");
        QTest::newRow("plain call") << "nuk.showargs('a','b','c')" << "a|b|c";
        // An empty pair of double quotes must reach the function as NULL. PostgreSQL rejects "" as
        // a zero-length identifier, so the text has to be changed before it is sent.
        QTest::newRow("two empty arguments") << "nuk.showargs(\"\",\"\",'c')" << "NULL|NULL|c";
        QTest::newRow("empty last") << "nuk.showargs('a','b',\"\")" << "a|b|NULL";
        QTest::newRow("neighbouring empties") << "nuk.showargs('a',\"\",\"\")" << "a|NULL|NULL";
        QTest::newRow("all empty") << "nuk.showargs(\"\",\"\",\"\")" << "NULL|NULL|NULL";
        // The '' argument is an empty text and not NULL, so nothing follows the last bar, and the
        // colons must not be taken for parameter marks.
        QTest::newRow("colon kept") << "nuk.showargs('10:30',':x','')" << "10:30|:x|";
        QTest::newRow("number") << "1.5*2" << "3";
    }
    void oldSystemCalls()
    {
        QFETCH(QString, expression);
        QFETCH(QString, result);
        QSqlDatabase odbc = QSqlDatabase::database(QStringLiteral("old"));
        QCOMPARE(EvalSqlExpr(odbc, expression), result);
    }

    // A refused call is reported and never sent again without its ':'.
    void refusedCallNotRepeated()
    {
        QSqlDatabase odbc = QSqlDatabase::database(QStringLiteral("old"));
        try {
            EvalSqlExpr(odbc, QStringLiteral("nuk.logcall('10:30')"));
            QFAIL("no error");
        } catch (const NukError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("refused 10:30")), qPrintable(e.message()));
        }
        // The INSERT inside logcall is undone together with its failed statement, so the refused
        // call leaves no row. A second call with 1030 would succeed and leave one, which makes 0
        // the proof that none was sent.
        QCOMPARE(EvalSqlExpr(odbc, QStringLiteral("(SELECT COUNT(*) FROM nuk.Calls)")), QStringLiteral("0"));
    }

    // QtTest runs slots in declared order, and this one must stay behind the calls over the old
    // connection: it replaces the user's OldNuk entry by one without server or database.
    void driverOfDsn()
    {
        // The section is written oldnuk and asked for as OldNuk, so the name has to match in
        // either case.
        QVERIFY(writeFile(userIni(),
                          QStringLiteral("[oldnuk]\nDriver=PostgreSQL Unicode\n[Empty]\nDriver=\n")));
        // The user's registration wins over the machine's.
        QCOMPARE(OdbcDriverOfDsn(QStringLiteral("OldNuk")), QStringLiteral("PostgreSQL Unicode"));
        QCOMPARE(OdbcDriverOfDsn(QStringLiteral("MachineOnly")), QStringLiteral("InterSystems ODBC35"));
        // An empty Driver value and an unknown data source both give the default driver name.
        QCOMPARE(OdbcDriverOfDsn(QStringLiteral("Empty")), QStringLiteral("InterSystems Cache ODBC"));
        QCOMPARE(OdbcDriverOfDsn(QStringLiteral("Nowhere")), QStringLiteral("InterSystems Cache ODBC"));
    }

    void indexPairs()
    {
        TestDatabase db;
        db.exec(QStringLiteral("INSERT INTO companydb.Mdd (DbKblMdd,DbNukMdd) VALUES (5,7),(6,NULL)"));
        // The row (5,7) maps both ways. A number without a partner is returned unchanged: 6 has
        // NULL beside it, 9 and 8 are in no row.
        QCOMPARE(KblMddToNukMdd(5, db.descriptor()), 7);
        QCOMPARE(KblMddToNukMdd(6, db.descriptor()), 6);
        QCOMPARE(KblMddToNukMdd(9, db.descriptor()), 9);
        QCOMPARE(NukMddToKblMdd(7, db.descriptor()), 5);
        QCOMPARE(NukMddToKblMdd(8, db.descriptor()), 8);
    }

    void monthTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("yymm");
        QTest::newRow("m/yy") << "3/07" << "03.07" << "0703";
        QTest::newRow("m.yyyy") << "3.2007" << "03.07" << "0703";
        QTest::newRow("mm/yy") << "11/24" << "11.24" << "2411";
        QTest::newRow("mm.yy") << "12.99" << "12.99" << "9912";
        // Both parts are padded: month 01 and year 05 give 01.05 and, with the year first, 0501.
        QTest::newRow("one-digit year") << "1/5" << "01.05" << "0501";
    }
    void monthTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, normal);
        QFETCH(QString, yymm);
        QCOMPARE(NormalizeMonthText(text), normal);
        QCOMPARE(MonthTextToYymm(text), yymm);
        QCOMPARE(YymmToMonthText(yymm), normal);
        const QDate date = MonthTextToDate(text);
        // A month is held as its 15th day. An invalid QDate has day 0, so a text that fails to
        // parse is caught here; the lines after check that both text forms lead to the same date
        // and back.
        QCOMPARE(date.day(), 15);
        QCOMPARE(YymmToMonthDate(yymm), date);
        QCOMPARE(DateToMonthText(date), normal);
    }

    void yesNo()
    {
        QCOMPARE(YesNoHeb(true), QStringLiteral("כן"));
        QCOMPARE(YesNoHeb(false), QStringLiteral("לא"));
    }
};

QTEST_MAIN(tst_NukLib)
#include "tst_NukLib.moc"

/*
 * Checks the run lock, which lets one transaction at a time run a given function on a given
 * project and sub-project. Two Session objects act as two workstations on one test database.
 * SuspendIfRunning takes the lock inside an open transaction by writing a mark to fncrunning, and
 * EndFncRunning followed by a commit, or a rollback, gives it back. The tests cover a wait that
 * runs out, a wait that ends in time, keys that must not collide, and a mark that can't be
 * written.
 */
#include "core/data/ConnectionSetup.h"
#include "core/data/ErrorTranslation.h"
#include "core/data/NukDatabase.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/RunLock.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/LocalServer.h"
#include "tests/support/TestDatabase.h"

#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <thread>

namespace {

// A second workstation: its own server session on the test database, as a
// descriptor holding its own connection.
class Session
{
public:
    // The name serves both the connection and the descriptor, so two sessions open at once are
    // given different ones. The descriptor gets the connection without owning it; m_connection
    // does.
    Session(const TestDatabase &db, const QString &name)
        : m_connection(std::make_unique<DbConnection>(name))
    {
        m_connection->setConnectionString(
            QStringLiteral("Provider=QPSQL;Data Source=%1;Port=%2;Database=%3;initial catalog=nuk;User Id=%4")
                .arg(db.server().socketDir)
                .arg(db.server().port)
                .arg(db.name(), LocalServer::superUser()));
        m_connection->open();
        descriptor.DatabaseName = name;
        descriptor.SetConnection(m_connection.get(), false);
    }
    // m_connection is declared last and is therefore destroyed first. Detaching it here keeps the
    // descriptor from holding a deleted connection while it is itself destroyed.
    ~Session() { descriptor.SetConnection(nullptr, false); }
    DbConnection &connection() { return *m_connection; }

    TNukDatabase descriptor;

private:
    std::unique_ptr<DbConnection> m_connection;
};

// Creates the table only when the database lacks it. The three-column primary key is what makes a
// second mark for the same run fail.
void ensureFncRunning(TestDatabase &db)
{
    if (db.value(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema='nuk' "
                                "AND table_name='fncrunning'"))
            .toInt()
        == 0)
        db.exec(QStringLiteral("CREATE TABLE nuk.fncrunning (pr varchar(10) NOT NULL, tpr varchar(10) NOT NULL, "
                               "fncname varchar(20) NOT NULL, PRIMARY KEY (pr, tpr, fncname))"));
}

// The translated messages don't show this name but call the run the update of the contract's
// totals.
const QString kFnc = QStringLiteral("UpdateTotHozMeudkan");

} // namespace

class tst_RunLock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void secondSessionWaitsThenFails();
    void releasedByTheFirstSession_data();
    void releasedByTheFirstSession();
    void distinctKeysNeverBlock_data();
    void distinctKeysNeverBlock();
    void failingWriteToldAtOnce_data();
    void failingWriteToldAtOnce();
};

void tst_RunLock::secondSessionWaitsThenFails()
{
    TestDatabase db;
    ensureFncRunning(db);
    Session first(db, QStringLiteral("First"));
    Session second(db, QStringLiteral("Second"));

    // The name has to be there for the waiting session to report: it appears in the message below,
    // and the query for the start time finds it as application_name.
    first.connection().setSessionValue(QStringLiteral("nuk.user_name"), QStringLiteral("dana"));
    BeginDbTransaction(&first.descriptor);
    // The quote in T'1 also checks that keys are passed as values.
    SuspendIfRunning(&first.descriptor, QStringLiteral("P1"), QStringLiteral("T'1"), kFnc);

    // Another sub-project and another function are not blocked.
    BeginDbTransaction(&second.descriptor);
    QElapsedTimer quick;
    quick.start();
    // Each of these calls differs from the held lock in one part, the sub-project or the function,
    // and must come back without waiting.
    SuspendIfRunning(&second.descriptor, QStringLiteral("P1"), QStringLiteral("T2"), kFnc);
    SuspendIfRunning(&second.descriptor, QStringLiteral("P1"), QStringLiteral("T'1"), QStringLiteral("CreateHHFW_HH_Div"));
    QVERIFY(quick.elapsed() < 2000);

    // The same triple waits its ten seconds and gives up, telling in words
    // which run holds the contract, whose and since when; the key goes to
    // the details.
    const QString since = db.value(QStringLiteral("SELECT to_char(xact_start, 'DD/MM/YYYY HH24:MI') FROM "
                                                  "pg_stat_activity WHERE application_name='dana'"))
                              .toString();
    QVERIFY(!since.isEmpty());
    QElapsedTimer waited;
    waited.start();
    try {
        SuspendIfRunning(&second.descriptor, QStringLiteral("P1"), QStringLiteral("T'1"), kFnc);
        QFAIL("the second session must not get the lock");
    } catch (const NukError &e) {
        // The same error text is translated under both settings of this global switch, so the
        // message must not be fixed in one language when it is thrown.
        HebrewInterface = true;
        QCOMPARE(TranslateErrorText(e.message()),
                 QStringLiteral("חוזה T'1 בפרויקט P1 תפוס על ידי הרצה אחרת של עדכון סכומי החוזה (משתמש dana) מאז %1. "
                                "נסה שוב כשתסתיים.")
                     .arg(since));
        HebrewInterface = false;
        QCOMPARE(TranslateErrorText(e.message()),
                 QStringLiteral("Contract T'1 of project P1 is in use by another run of the update of the contract's "
                                "totals (user dana) since %1. Try again when it ends.")
                     .arg(since));
        QVERIFY(e.message().endsWith(QLatin1String("SuspendIfRunning Pr=P1, Tpr=T'1, Fnc=UpdateTotHozMeudkan")));
    }
    // The lower bound shows that the call really waited its ten seconds before giving up.
    QVERIFY2(waited.elapsed() >= 10000, qPrintable(QString::number(waited.elapsed())));
    // The failed attempts left the second session's transaction usable.
    QCOMPARE(SelectInteger(&second.descriptor, QStringLiteral("SELECT count(*) AS Result FROM FncRunning")), 2);
    RollbackDbTransaction(&second.descriptor);

    // The mark is deleted in the transaction that wrote it, and the rollback above removed the
    // other two, so no mark is left.
    EndFncRunning(&first.descriptor, QStringLiteral("P1"), QStringLiteral("T'1"), kFnc);
    CommitDbTransaction(&first.descriptor);
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM nuk.fncrunning")).toInt(), 0);
}

void tst_RunLock::releasedByTheFirstSession_data()
{
    // Both ways of ending must free the lock: deleting the mark and committing, or rolling back so
    // that the mark was never there.
    QTest::addColumn<bool>("commit");
    QTest::newRow("end and commit") << true;
    QTest::newRow("rollback") << false;
}

void tst_RunLock::releasedByTheFirstSession()
{
    QFETCH(bool, commit);
    TestDatabase db;
    ensureFncRunning(db);
    Session second(db, QStringLiteral("Second"));

    // The first workstation runs in a thread of its own with its own session,
    // holds the lock for a while and then ends its transaction.
    std::atomic<bool> holding = false;
    // Written in the thread and read here only after join(), so it needs no lock of its own.
    QString failure;
    std::thread firstThread([&] {
        try {
            // Made inside the thread because a Qt SQL connection may be used only in the thread
            // that created it.
            Session first(db, QStringLiteral("First"));
            BeginDbTransaction(&first.descriptor);
            SuspendIfRunning(&first.descriptor, QStringLiteral("P1"), QStringLiteral("T1"), kFnc);
            holding = true;
            QThread::msleep(1500);
            if (commit) {
                EndFncRunning(&first.descriptor, QStringLiteral("P1"), QStringLiteral("T1"), kFnc);
                CommitDbTransaction(&first.descriptor);
            } else {
                RollbackDbTransaction(&first.descriptor);
            }
        } catch (const NukError &e) {
            failure = e.message();
            // Also set on failure, or the loop below would wait forever for a lock that was never
            // taken.
            holding = true;
        }
    });
    while (!holding)
        QThread::msleep(10);

    // Timing starts once the lock is held. The other thread keeps it for 1500 ms, so the wait
    // should be a little under that; the limits of 1000 and 8000 ms allow for slow machines and
    // stay below the ten-second timeout.
    QElapsedTimer waited;
    waited.start();
    BeginDbTransaction(&second.descriptor);
    SuspendIfRunning(&second.descriptor, QStringLiteral("P1"), QStringLiteral("T1"), kFnc);
    const qint64 ms = waited.elapsed();
    // Joined before the checks, since a failing check returns and a std::thread destroyed while
    // still joinable ends the program.
    firstThread.join();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(ms >= 1000 && ms < 8000, qPrintable(QString::number(ms)));
    EndFncRunning(&second.descriptor, QStringLiteral("P1"), QStringLiteral("T1"), kFnc);
    CommitDbTransaction(&second.descriptor);
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM nuk.fncrunning")).toInt(), 0);
}

void tst_RunLock::distinctKeysNeverBlock_data()
{
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<QStringList>("wanted");
    // Joined with "|", both keys of this row would read A|B|C and then the function, and those of
    // the next row A|B|C|D. In the last row AB with an empty part equals A with B when joined
    // without a separator. A lock built from such text would block the wrong run.
    QTest::newRow("separator in the project") << QStringList{"A|B", "C", kFnc} << QStringList{"A", "B|C", kFnc};
    QTest::newRow("separator in the function") << QStringList{"A", "B", "C|D"} << QStringList{"A", "B|C", "D"};
    QTest::newRow("empty sub-project") << QStringList{"AB", "", kFnc} << QStringList{"A", "B", kFnc};
}

void tst_RunLock::distinctKeysNeverBlock()
{
    QFETCH(QStringList, held);
    QFETCH(QStringList, wanted);
    TestDatabase db;
    ensureFncRunning(db);
    Session first(db, QStringLiteral("First"));
    Session second(db, QStringLiteral("Second"));
    BeginDbTransaction(&first.descriptor);
    SuspendIfRunning(&first.descriptor, held[0], held[1], held[2]);

    BeginDbTransaction(&second.descriptor);
    QElapsedTimer quick;
    quick.start();
    SuspendIfRunning(&second.descriptor, wanted[0], wanted[1], wanted[2]);
    QVERIFY2(quick.elapsed() < 2000, qPrintable(QString::number(quick.elapsed())));
    CommitDbTransaction(&second.descriptor);
    RollbackDbTransaction(&first.descriptor);
    // The second session committed without EndFncRunning, so its mark stays, while the first one's
    // went with the rollback: 1.
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM nuk.fncrunning")).toInt(), 1);
}

// A write of the mark that fails for another reason than a holder is no
// wait for a run: it is told at once, in words, the server's text in the
// details.
void tst_RunLock::failingWriteToldAtOnce_data()
{
    // setup is SQL run before the attempt, message the full Hebrew text expected, and details a
    // piece of the server's own text that the raw error must contain.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("details");
    // The trigger raises on every insert, so writing the mark fails although nobody holds the
    // lock.
    QTest::newRow("the write is refused")
        << "CREATE FUNCTION nuk.no_marks() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'marks are "
           "off'; END $$; CREATE TRIGGER no_marks BEFORE INSERT ON nuk.fncrunning FOR EACH ROW EXECUTE FUNCTION "
           "nuk.no_marks()"
        << "לא ניתן להתחיל את עדכון סכומי החוזה בחוזה T1 בפרויקט P1: לא ניתן לרשום את סימון ההרצה."
        << "marks are off";
    // This mark is committed and no open transaction stands behind it, so there is nobody to wait
    // for. The primary key refuses the second one at once.
    QTest::newRow("a mark left by a run that did not end")
        << "INSERT INTO nuk.fncrunning VALUES ('P1','T1','UpdateTotHozMeudkan')"
        << "חוזה T1 בפרויקט P1 מסומן כמריץ עדכון סכומי החוזה על ידי הרצה שלא הסתיימה. פנה למנהל המערכת לניקוי הסימון."
        << "duplicate key";
}

void tst_RunLock::failingWriteToldAtOnce()
{
    QFETCH(QString, setup);
    QFETCH(QString, message);
    QFETCH(QString, details);
    TestDatabase db;
    ensureFncRunning(db);
    db.exec(setup);
    Session first(db, QStringLiteral("First"));
    BeginDbTransaction(&first.descriptor);
    QElapsedTimer quick;
    quick.start();
    try {
        SuspendIfRunning(&first.descriptor, QStringLiteral("P1"), QStringLiteral("T1"), kFnc);
        QFAIL("the mark must not be written");
    } catch (const NukError &e) {
        HebrewInterface = true;
        QCOMPARE(TranslateErrorText(e.message()), message);
        QVERIFY2(e.message().contains(details), qPrintable(e.message()));
    }
    // Well under the ten seconds of a real wait, so the failure was not mistaken for a running
    // holder.
    QVERIFY2(quick.elapsed() < 2000, qPrintable(QString::number(quick.elapsed())));
    // The caller's transaction is still usable.
    QCOMPARE(SelectInteger(&first.descriptor, QStringLiteral("SELECT 1 AS Result")), 1);
    RollbackDbTransaction(&first.descriptor);
}

QTEST_GUILESS_MAIN(tst_RunLock)
#include "tst_RunLock.moc"

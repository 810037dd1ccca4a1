#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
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
    ~Session() { descriptor.SetConnection(nullptr, false); }

    TNukDatabase descriptor;

private:
    std::unique_ptr<DbConnection> m_connection;
};

void ensureFncRunning(TestDatabase &db)
{
    if (db.value(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema='nuk' "
                                "AND table_name='fncrunning'"))
            .toInt()
        == 0)
        db.exec(QStringLiteral("CREATE TABLE nuk.fncrunning (pr varchar(10) NOT NULL, tpr varchar(10) NOT NULL, "
                               "fncname varchar(20) NOT NULL, PRIMARY KEY (pr, tpr, fncname))"));
}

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
};

void tst_RunLock::secondSessionWaitsThenFails()
{
    TestDatabase db;
    ensureFncRunning(db);
    Session first(db, QStringLiteral("First"));
    Session second(db, QStringLiteral("Second"));

    BeginDbTransaction(&first.descriptor);
    SuspendIfRunning(&first.descriptor, QStringLiteral("P1"), QStringLiteral("T'1"), kFnc);

    // Another sub-project and another function are not blocked.
    BeginDbTransaction(&second.descriptor);
    QElapsedTimer quick;
    quick.start();
    SuspendIfRunning(&second.descriptor, QStringLiteral("P1"), QStringLiteral("T2"), kFnc);
    SuspendIfRunning(&second.descriptor, QStringLiteral("P1"), QStringLiteral("T'1"), QStringLiteral("CreateHHFW_HH_Div"));
    QVERIFY(quick.elapsed() < 2000);

    // The same triple waits its ten seconds and gives up with the key named.
    QElapsedTimer waited;
    waited.start();
    try {
        SuspendIfRunning(&second.descriptor, QStringLiteral("P1"), QStringLiteral("T'1"), kFnc);
        QFAIL("the second session must not get the lock");
    } catch (const NukError &e) {
        QCOMPARE(e.message(), QStringLiteral("SuspendIfRunning Pr=P1, Tpr=T'1, Fnc=UpdateTotHozMeudkan"));
    }
    QVERIFY2(waited.elapsed() >= 10000, qPrintable(QString::number(waited.elapsed())));
    // The failed attempts left the second session's transaction usable.
    QCOMPARE(SelectInteger(&second.descriptor, QStringLiteral("SELECT count(*) AS Result FROM FncRunning")), 2);
    RollbackDbTransaction(&second.descriptor);

    EndFncRunning(&first.descriptor, QStringLiteral("P1"), QStringLiteral("T'1"), kFnc);
    CommitDbTransaction(&first.descriptor);
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM nuk.fncrunning")).toInt(), 0);
}

void tst_RunLock::releasedByTheFirstSession_data()
{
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
    QString failure;
    std::thread firstThread([&] {
        try {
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
            holding = true;
        }
    });
    while (!holding)
        QThread::msleep(10);

    QElapsedTimer waited;
    waited.start();
    BeginDbTransaction(&second.descriptor);
    SuspendIfRunning(&second.descriptor, QStringLiteral("P1"), QStringLiteral("T1"), kFnc);
    const qint64 ms = waited.elapsed();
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
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM nuk.fncrunning")).toInt(), 1);
}

QTEST_GUILESS_MAIN(tst_RunLock)
#include "tst_RunLock.moc"

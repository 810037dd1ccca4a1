// A per-space quantity table built in a transaction is read again only
// while nothing it was built from has changed: every kind of write to the
// contract's rows, by the same transaction or committed by another user,
// says "changed"; another contract's writes and a write not yet committed
// do not. The per-contract count those checks read goes up once per
// committed transaction, and two users writing one contract do not wait on
// each other for it.
#include "dizidu/contracts/QuantityTableReuse.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/DbConnection.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <functional>
#include <memory>

namespace {

const QString kTable = QStringLiteral("TmpReuseQuantities");

} // namespace

class tst_QuantityTableReuse : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;

    TDatabase *own() { return m_db->descriptor(); }

    // Contracts T1 and T2 by spaces, each with its live rows and version 1
    // (bill 1 produced): building 01, chapter 01/01, sub-chapter 01/01/01,
    // items 010101001 in S1 and S2 and 010101002 in S1; reports of bill 1 by
    // space and by item.
    void fill()
    {
        TestDatabase &db = *m_db;
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Project',1,0)"));
        const QString contracts = QStringLiteral(" FROM generate_series(0,1) v, unnest(ARRAY['T1','T2']) t");
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Misgeret,IsSp,Status,MivneLen,PrkLen,TatPrkLen,"
                               "SaLen,WithMivne,WithPrk,WithTatPrk,WithSa) SELECT 'P1',t,v,'Works',3,0,1,1,2,2,2,3,1,1,1,1")
                + contracts);
        db.exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Han) SELECT 'P1',t,v,'01',10") + contracts);
        db.exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Han) SELECT 'P1',t,v,'01','01',5") + contracts);
        db.exec(QStringLiteral("INSERT INTO nuk.ctTatPrk (Pr,Tpr,Num,Mivne,Prk,TatPrk,Han) SELECT 'P1',t,v,'01','01','01',2")
                + contracts);
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,DoSikum,DoHan) SELECT 'P1',t,v,x.Sa,"
                               "'item','m',10,1,1,1 FROM generate_series(0,1) v, unnest(ARRAY['T1','T2']) t,"
                               " (VALUES ('010101001'),('010101002')) x(Sa)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1',t,v,x.Sa,x.Sp,5"
                               " FROM generate_series(0,1) v, unnest(ARRAY['T1','T2']) t,"
                               " (VALUES ('010101001','S1'),('010101001','S2'),('010101002','S1')) x(Sa,Sp)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak) SELECT 'P1',t,1,1 FROM unnest(ARRAY['T1','T2']) t"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1',t,1,'010101001','S1',1"
                               " FROM unnest(ARRAY['T1','T2']) t"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) SELECT 'P1',t,1,'010101002',2"
                               " FROM unnest(ARRAY['T1','T2']) t"));
    }

    // Builds the table of T1 in the open transaction, as a production
    // does: what it is built from taken right before, the table made, the
    // build noted. between runs right after the table is made.
    void build(const std::function<void()> &between = {})
    {
        TQuantityTableReuse::Building(own(), kTable, QStringLiteral("P1"), QStringLiteral("T1"));
        ExecSql(own(), QStringLiteral("DROP TABLE IF EXISTS ") + kTable);
        ExecSql(own(), QStringLiteral("CREATE TEMP TABLE ") + kTable
                           + QStringLiteral(" AS SELECT k.Sa,k.Sp,k.Kam,d.Kam AS KamBtz FROM ctKam k LEFT JOIN ctDivSp d"
                                            " ON (d.Pr=k.Pr AND d.Tpr=k.Tpr AND d.Sa=k.Sa AND d.Sp=k.Sp)"
                                            " WHERE k.Pr='P1' AND k.Tpr='T1' AND k.Num=0"));
        if (between)
            between();
        TQuantityTableReuse::Built(own(), kTable, QStringLiteral("P1"), QStringLiteral("T1"));
    }
    bool stillCurrent() { return TQuantityTableReuse::StillCurrent(own(), kTable, QStringLiteral("P1"), QStringLiteral("T1")); }
    qint64 changes(const QString &tpr)
    {
        return m_db->value(QStringLiteral("SELECT COALESCE((SELECT Changes FROM nuk.ctChanges WHERE Pr='P1' AND Tpr='%1'),0)")
                               .arg(tpr))
            .toLongLong();
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        fill();
    }
    void cleanup() { m_db.reset(); }

    // Each write (of T1 unless it names T2), by this transaction or
    // committed by another user between the build and the check.
    void writeTells_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<bool>("changed");
        // By this transaction, when it differs from another user's commit.
        QTest::addColumn<int>("changedBySelf"); // -1: as by another user
        QTest::newRow("nothing") << QString() << false << -1;
        QTest::newRow("item price") << "UPDATE ctKK SET Prc=11 WHERE Tpr='T1' AND Num=0 AND Sa='010101001'" << true << -1;
        // An update that sets no column the kept figures read still counts.
        QTest::newRow("item approved") << "UPDATE ctKK SET IsMeushar=1 WHERE Tpr='T1' AND Num=0 AND Sa='010101001'"
                                       << true << -1;
        // Only its row before names the contract it left.
        QTest::newRow("item moved to another contract")
            << "UPDATE ctKK SET Tpr='T3' WHERE Tpr='T1' AND Num=0 AND Sa='010101002'" << true << -1;
        QTest::newRow("item added") << "INSERT INTO ctKK (Pr,Tpr,Num,Sa,Prc) VALUES ('P1','T1',0,'010101003',3)" << true << -1;
        // The live table does not read a version's rows: this transaction's
        // freeze of a version leaves it current. Another user's commit
        // counts for the whole contract.
        QTest::newRow("item of the version") << "UPDATE ctKK SET Prc=12 WHERE Tpr='T1' AND Num=1 AND Sa='010101002'"
                                             << true << 0;
        QTest::newRow("space row quantity") << "UPDATE ctKam SET Kam=7 WHERE Tpr='T1' AND Num=0 AND Sp='S2'" << true << -1;
        QTest::newRow("space row deleted") << "DELETE FROM ctKam WHERE Tpr='T1' AND Num=0 AND Sp='S2'" << true << -1;
        QTest::newRow("building discount") << "UPDATE ctMivnim SET Han=20 WHERE Tpr='T1' AND Num=0" << true << -1;
        QTest::newRow("chapter discount") << "UPDATE ctPrk SET Han=6 WHERE Tpr='T1' AND Num=0" << true << -1;
        QTest::newRow("sub-chapter deleted") << "DELETE FROM ctTatPrk WHERE Tpr='T1' AND Num=0" << true << -1;
        QTest::newRow("report by space") << "INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                            "('P1','T1',2,'010101001','S2',4)"
                                         << true << -1;
        QTest::newRow("report by space changed") << "UPDATE ctDivSp SET Kam=3 WHERE Tpr='T1'" << true << -1;
        QTest::newRow("report by space deleted") << "DELETE FROM ctDivSp WHERE Tpr='T1'" << true << -1;
        QTest::newRow("report by item") << "UPDATE ctDiv SET Kam=4 WHERE Tpr='T1'" << true << -1;
        QTest::newRow("report by item added") << "INSERT INTO ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES "
                                                 "('P1','T1',2,'010101001',1)"
                                              << true << -1;
        QTest::newRow("contract's discount") << "UPDATE Tpr SET Hoz_Han=3 WHERE Tpr='T1' AND Num=0" << true << -1;
        QTest::newRow("bill added") << "INSERT INTO ctHH (Pr,Tpr,Num) VALUES ('P1','T1',2)" << true << -1;
        QTest::newRow("table emptied") << "TRUNCATE ctDiv" << true << -1;
    }
    void writeTells()
    {
        QFETCH(QString, write);
        QFETCH(bool, changed);
        QFETCH(int, changedBySelf);
        for (const bool byOther : {false, true}) {
            const bool expected = byOther || changedBySelf < 0 ? changed : changedBySelf == 1;
            DbTransaction t(RequireConnection(own()));
            // A transaction that has written (as a production has when it
            // builds).
            ExecSql(own(), QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS TmpReuseWritten (x int)"));
            build();
            QVERIFY(stillCurrent());
            if (!write.isEmpty()) {
                if (byOther)
                    OtherUserTransaction(*m_db, {write}).Finish();
                else
                    ExecSql(own(), write);
            }
            QVERIFY2(stillCurrent() == !expected, byOther ? "another user's commit" : "this transaction");
            // Asked again, the answer stays.
            QCOMPARE(stillCurrent(), !expected);
        }
    }

    // Another contract's writes, committed by another user, leave the
    // table current; so does a write of the contract not yet committed,
    // until its commit.
    void otherContractAndUncommitted()
    {
        DbTransaction t(RequireConnection(own()));
        ExecSql(own(), QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS TmpReuseWritten (x int)"));
        build();
        for (const char *write : {"UPDATE ctKK SET Prc=11 WHERE Tpr='T2'", "UPDATE ctKam SET Kam=2 WHERE Tpr='T2'",
                                  "INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T2',2,'010101001','S2',4)",
                                  "DELETE FROM ctDiv WHERE Tpr='T2'"})
            OtherUserTransaction(*m_db, {QLatin1String(write)}).Finish();
        QVERIFY(stillCurrent());
        // Another user reports a cell of T1 and holds the write open: the
        // table still holds what is committed.
        OtherUserTransaction report(*m_db, {QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                                           "('P1','T1',2,'010101002','S1',3)")});
        QVERIFY(stillCurrent());
        QCOMPARE(report.Finish(), QString());
        QVERIFY(!stillCurrent());
    }

    // Another user's report committed while the table is being built,
    // after the rows were read: the table lacks it, so it is not read
    // again.
    void commitDuringTheBuild()
    {
        DbTransaction t(RequireConnection(own()));
        ExecSql(own(), QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS TmpReuseWritten (x int)"));
        build([this] {
            OtherUserTransaction(*m_db, {QStringLiteral("UPDATE ctDivSp SET Kam=4 WHERE Tpr='T1'")}).Finish();
        });
        QCOMPARE(SelectString(own(), QStringLiteral("SELECT string_agg(KamBtz::text,',') AS Result FROM ") + kTable),
                 QStringLiteral("1"));
        QVERIFY(!stillCurrent());
    }

    // The count goes up once per committed transaction that wrote the
    // contract, whatever it wrote and how often; a rolled back one counts
    // nothing. Two users writing the same contract at once do not wait on
    // each other, and both count.
    void countPerCommit()
    {
        const qint64 t1 = changes(QStringLiteral("T1")), t2 = changes(QStringLiteral("T2"));
        {
            DbTransaction t(RequireConnection(own()));
            ExecSql(own(), QStringLiteral("UPDATE ctKam SET Kam=Kam+1 WHERE Num=0"));
            ExecSql(own(), QStringLiteral("UPDATE ctDivSp SET Kam=2 WHERE Tpr='T1'"));
            ExecSql(own(), QStringLiteral("DELETE FROM ctDiv WHERE Tpr='T1'"));
            t.commit();
        }
        QCOMPARE(changes(QStringLiteral("T1")), t1 + 1);
        QCOMPARE(changes(QStringLiteral("T2")), t2 + 1);
        {
            // Left without a commit: rolled back.
            DbTransaction t(RequireConnection(own()));
            ExecSql(own(), QStringLiteral("UPDATE ctDivSp SET Kam=9 WHERE Tpr='T1'"));
        }
        QCOMPARE(changes(QStringLiteral("T1")), t1 + 1);
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.ctChangesPending")).toInt(), 0);

        OtherUserTransaction other(*m_db, {QStringLiteral("UPDATE ctDivSp SET Kam=5 WHERE Tpr='T1' AND Sp='S1'")});
        {
            DbTransaction t(RequireConnection(own()));
            // Another item than the other user's: the kept figures lock items.
            ExecSql(own(), QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',2,'010101002','S1',1)"));
            t.commit();
        }
        QVERIFY(!other.Waited());
        QCOMPARE(changes(QStringLiteral("T1")), t1 + 2);
        QCOMPARE(other.Finish(), QString());
        QCOMPARE(changes(QStringLiteral("T1")), t1 + 3);
        QCOMPARE(changes(QStringLiteral("T2")), t2 + 1);
    }
};

QTEST_GUILESS_MAIN(tst_QuantityTableReuse)
#include "tst_QuantityTableReuse.moc"

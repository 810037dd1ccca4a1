// Contract totals by resource and space: the worked example of the amounts
// still to be executed, index-linked and subject to advance return; the
// default resource row; the read-only user; the run lock (a failure frees
// it, a second connection waits for it); the project-wide rebuild and its
// split of the last bill by space; and the developer-system mode's words.
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/ErrorTranslation.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/DbConnection.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "platform/db/LocalServer.h"
#include "platform/db/WallClock.h"
#include "tests/support/CountedFrameworkRebuilds.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QThread>
#include <QTest>
#include <atomic>
#include <memory>
#include <thread>

namespace {

class ReadOnlyUi : public QuietContractsUi
{
public:
    bool readOnly = false;
    int diziduCaptions = 0;
    bool ReadOnlySystem() override { return readOnly; }
    void ApplyDiziduItemCaptions() override { ++diziduCaptions; }
};

} // namespace

class tst_DMContractTotals : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    ReadOnlyUi m_ui;
    std::unique_ptr<TDM> m_dm;

    void current(const QString &tpr)
    {
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
    }
    double tpr(const QString &column, const QString &contract = QStringLiteral("T1"))
    {
        return m_db->value(QStringLiteral("SELECT %1 FROM nuk.Tpr WHERE Tpr='%2' AND Num=0").arg(column, contract))
            .toDouble();
    }
    QString rows(const QString &sql) { return m_db->value(sql).toString(); }
    // T1's totals by space and resource, by resource and of the contract,
    // as this session reads them.
    QString figures()
    {
        return SelectString(
            m_dm->DB,
            QStringLiteral("SELECT concat_ws(' | ',(SELECT string_agg(concat_ws(',',Sp,Mash,Tkz,Notar,RegilimOnly,"
                           "TotHaf,TotLeHitNoteret,ForMik,ForHit2,HitAdKo),' ' ORDER BY Sp,Mash) FROM Tpr_Mash_Sp),"
                           "(SELECT string_agg(concat_ws(',',Mash,Tkz,Notar,TotHaf,TotLeHitNoteret,HitAdKo,ForHit2),"
                           "' ' ORDER BY Mash) FROM Tpr_Mash),(SELECT concat_ws(',',Tkz,TkzNotar,TkzRegilimOnly,"
                           "ForMik,ForHit2) FROM Tpr WHERE Tpr='T1' AND Num=0)) AS Result"));
    }

private Q_SLOTS:
    // T1, the worked example: item A linked with advance return and
    // deductions, 10 × 100, regular; item B unlinked with deductions, 5 ×
    // 200, not regular; deductions 5 %; advances 300 on the base; no
    // resource anywhere.
    void init()
    {
        HebrewInterface = true;
        YazamSysMode = false;
        m_ui.readOnly = false;
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','p',1,0)"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,IsSp,Mash,Hoz_Hit,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
            "WithPrk,WithTatPrk,WithSa,Misgeret) VALUES "
            "('P1','T1',0,'worked',1,1,0,NULL,1,1,1,0,1,1,1,0,1,0),"
            "('P1','T2',0,'empty with resource',1,1,0,'M9',0,1,1,0,1,1,1,0,1,0),"
            "('P1','T3',0,'empty',1,1,0,NULL,0,1,1,0,1,1,1,0,1,0),"
            "('P1','T4',0,'framework',1,1,0,NULL,0,1,1,0,1,1,1,0,1,1)"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,DoHit,DoMik,DoHaf,DoSikum,DoHan) VALUES "
            "('P1','T1',0,'011',1,10,100,1,1,1,1,0),('P1','T1',0,'012',2,5,200,0,0,1,1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHafhatot (Pr,Tpr,Num,Haf,Teur,Ahuz) VALUES ('P1','T1',0,1,'d',5)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik,Tot,TotBasis,MoedTash) VALUES "
                                  "('P1','T1',0,1,330,300,'2024-01-01')"));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
        YazamSysMode = false;
    }

    // The totals worked by hand: Tkz 2000, Notar 2000, regular 1000,
    // deductions 100, advance-return base 1000; subject to indexation 1000
    // linked − 300 advances × 1000/1000 − 50 deductions on linked = 650,
    // less what the last bill already linked.
    void workedExample_data()
    {
        QTest::addColumn<bool>("bill");
        QTest::addColumn<bool>("advances");
        QTest::addColumn<double>("forHit2");
        QTest::addColumn<double>("stillToLink");
        QTest::addColumn<double>("linkedSoFar"); // -1: Null
        QTest::newRow("no bill") << false << true << 650.0 << 650.0 << -1.0;
        QTest::newRow("bill linked 150") << true << true << 650.0 << 500.0 << 40.0;
        QTest::newRow("no advances") << false << false << 950.0 << 950.0 << -1.0;
    }
    void workedExample()
    {
        QFETCH(bool, bill);
        QFETCH(bool, advances);
        QFETCH(double, forHit2);
        QFETCH(double, stillToLink);
        QFETCH(double, linkedSoFar);
        if (bill) {
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon) VALUES ('P1','T1',1,'2024-02-15')"));
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH_Mash_Sp (Pr,Tpr,Num,Sp,Mash,ForHit,Hit) VALUES "
                                      "('P1','T1',1,'*','*',150,40)"));
        }
        if (!advances)
            m_db->exec(QStringLiteral("DELETE FROM nuk.ctMikdamot"));
        current(QStringLiteral("T1"));
        // The contract's save chain must not run for this write.
        int saves = 0;
        m_dm->Tb_Tpr->BeforePost = [&saves](TDataSet &) { ++saves; };
        m_dm->TotalsStale = true;
        m_dm->UpdateTotHozMeudkan();
        QVERIFY(!m_dm->TotalsStale);
        QVERIFY(m_dm->ContractsChanged);
        QCOMPARE(saves, 0);
        QVERIFY(m_dm->Tb_Tpr->BeforePost);

        QCOMPARE(tpr(QStringLiteral("Tkz")), 2000.0);
        QCOMPARE(tpr(QStringLiteral("TkzNotar")), 2000.0);
        QCOMPARE(tpr(QStringLiteral("TkzRegilimOnly")), 1000.0);
        QCOMPARE(tpr(QStringLiteral("ForMik")), 1000.0);
        QCOMPARE(tpr(QStringLiteral("ForHit2")), forHit2);
        QCOMPARE(rows(QStringLiteral("SELECT string_agg(Sp||'/'||Mash,',') FROM nuk.Tpr_Mash_Sp")), QStringLiteral("*/*"));
        QSqlQuery sp = m_db->exec(QStringLiteral(
            "SELECT Tkz,Notar,RegilimOnly,TotHaf,TotLeHitNoteret,ForMik,ForHit2,HitAdKo FROM nuk.Tpr_Mash_Sp"));
        QVERIFY(sp.next());
        QCOMPARE(sp.value(3).toDouble(), 100.0);
        QCOMPARE(sp.value(4).toDouble(), stillToLink);
        QCOMPARE(sp.value(7).isNull(), linkedSoFar < 0);
        if (linkedSoFar >= 0)
            QCOMPARE(sp.value(7).toDouble(), linkedSoFar);
        // The resource rows are the sums of the space rows.
        QCOMPARE(rows(QStringLiteral("SELECT Mash||':'||Tkz||'/'||TotHaf||'/'||TotLeHitNoteret||'/'||ForHit2 FROM "
                                     "nuk.Tpr_Mash")),
                 QStringLiteral("*:2000/100/%1/%2").arg(stillToLink).arg(forHit2));
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.FncRunning")).toInt(), 0);
    }

    // The totals twice in one transaction (a bill production asks for them
    // before and after its calculation): the second run's figures equal a
    // run of their own afterwards whatever changed in between, by this
    // session or another user's commit; the sums are kept only when
    // nothing they read changed but the bill's escalation.
    void twiceInOneTransaction_data()
    {
        QTest::addColumn<QString>("between");
        QTest::addColumn<QString>("otherUser");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("changes");
        QTest::newRow("nothing") << "" << "" << true << false;
        QTest::newRow("bill's escalation") << "UPDATE ctHH_Mash_Sp SET ForHit=ForHit+25" << "" << true << true;
        QTest::newRow("item quantity") << "UPDATE ctKK SET Kam=12 WHERE Sa='011' AND Num=0" << "" << false << true;
        QTest::newRow("deductions") << "UPDATE ctHafhatot SET Ahuz=7" << "" << false << true;
        QTest::newRow("advances") << "UPDATE ctMikdamot SET TotBasis=400" << "" << false << true;
        QTest::newRow("advances gone") << "DELETE FROM ctMikdamot" << "" << false << true;
        QTest::newRow("other user's deductions") << "" << "UPDATE nuk.ctHafhatot SET Ahuz=7" << false << true;
        QTest::newRow("other user's advance") << ""
                                              << "INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik,Tot,TotBasis) VALUES "
                                                 "('P1','T1',0,2,50,50)"
                                              << false << true;
    }
    void twiceInOneTransaction()
    {
        QFETCH(QString, between);
        QFETCH(QString, otherUser);
        QFETCH(bool, kept);
        QFETCH(bool, changes);
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon) VALUES ('P1','T1',1,'2024-02-15');"
                                  "INSERT INTO nuk.ctHH_Mash_Sp (Pr,Tpr,Num,Sp,Mash,ForHit,Hit) VALUES "
                                  "('P1','T1',1,'*','*',150,40)"));
        current(QStringLiteral("T1"));
        // The kept sums' table and the rows this transaction wrote into it.
        const auto sumsWritten = [this] {
            return SelectString(m_dm->DB, QStringLiteral("SELECT CAST(r AS oid)||':'||pg_stat_get_xact_tuples_inserted(r) "
                                                         "AS Result FROM CAST('pg_temp.tmptprmashspsums' AS regclass) r"));
        };
        QString first, second, written;
        {
            DbTransaction t(RequireConnection(m_dm->DB));
            m_dm->UpdateTotHozMeudkan();
            first = figures();
            written = sumsWritten();
            if (!between.isEmpty())
                ExecSql(m_dm->DB, between);
            if (!otherUser.isEmpty())
                m_db->exec(otherUser);
            m_dm->UpdateTotHozMeudkan();
            second = figures();
            QCOMPARE(sumsWritten() == written, kept);
            t.commit();
        }
        m_dm->UpdateTotHozMeudkan();
        QCOMPARE(second, figures());
        QCOMPARE(second != first, changes);
    }

    // Another user reports an item while this session's bill production
    // asks for the totals: the report, written before the first run and
    // held open through it, is committed between the two runs. The second
    // run reads it (the table of the first is not reused): its figures
    // equal a run of their own afterwards.
    void anotherUsersReportBetweenRuns()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon) VALUES ('P1','T1',1,'2024-02-15')"));
        current(QStringLiteral("T1"));
        QString first, second;
        {
            DbTransaction t(RequireConnection(m_dm->DB));
            OtherUserTransaction report(*m_db, {QStringLiteral("INSERT INTO ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES "
                                                               "('P1','T1',1,'011',4)")});
            m_dm->UpdateTotHozMeudkan();
            first = figures();
            // The run read around the open write, never waiting for it.
            QVERIFY(!report.Waited());
            QCOMPARE(report.Finish(), QString());
            m_dm->UpdateTotHozMeudkan();
            second = figures();
            t.commit();
        }
        m_dm->UpdateTotHozMeudkan();
        QCOMPARE(second, figures());
        QVERIFY2(second != first, qPrintable(first));
    }

    // No items: one resource row of the contract's own resource, else "*".
    void contractWithoutItems_data()
    {
        QTest::addColumn<QString>("contract");
        QTest::addColumn<QString>("mash");
        QTest::newRow("own resource") << "T2" << "M9";
        QTest::newRow("no resource") << "T3" << "*";
    }
    void contractWithoutItems()
    {
        QFETCH(QString, contract);
        QFETCH(QString, mash);
        current(contract);
        m_dm->UpdateTotHozMeudkan();
        QCOMPARE(rows(QStringLiteral("SELECT string_agg(Tpr||'/'||Mash,',') FROM nuk.Tpr_Mash")), contract + "/" + mash);
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.Tpr_Mash_Sp")).toInt(), 0);
        QCOMPARE(tpr(QStringLiteral("Tkz"), contract), 0.0);
    }

    // A read-only user changes nothing and the totals stay stale; a
    // framework contract is rebuilt from its framework bills instead.
    void notComputed_data()
    {
        QTest::addColumn<QString>("contract");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("stale");
        QTest::addColumn<int>("rebuilds");
        QTest::newRow("read-only user") << "T1" << true << true << 0;
        // A framework contract's totals are its bills' rebuild's (the bills
        // facet's, counted here).
        QTest::newRow("framework contract") << "T4" << false << false << 1;
    }
    void notComputed()
    {
        QFETCH(QString, contract);
        QFETCH(bool, readOnly);
        QFETCH(bool, stale);
        QFETCH(int, rebuilds);
        CountedFrameworkRebuilds framework;
        m_dm->FrameworkBillServices = &framework;
        m_ui.readOnly = readOnly;
        current(contract);
        m_dm->TotalsStale = true;
        m_dm->UpdateTotHozMeudkan();
        m_dm->FrameworkBillServices = nullptr;
        QCOMPARE(framework.count, rebuilds);
        QCOMPARE(m_dm->TotalsStale, stale);
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.Tpr_Mash")).toInt(), 0);
        QCOMPARE(tpr(QStringLiteral("COALESCE(Tkz,-1)"), contract), -1.0);
    }

    // A framework contract without the framework bills' part: refused,
    // naming the part, and its totals stay stale, never taken as done.
    void frameworkWithoutFrameworkPartRefused()
    {
        current(QStringLiteral("T4"));
        m_dm->FrameworkBillServices = nullptr;
        m_dm->TotalsStale = true;
        QString shown;
        try {
            m_dm->UpdateTotHozMeudkan();
        } catch (const NukError &e) {
            shown = TranslateErrorText(e.message());
        }
        QCOMPARE(shown, QStringLiteral("לא ניתן לבצע את הפעולה: התוכנה הופעלה ללא חלק חשבונות המסגרת."));
        QVERIFY(m_dm->TotalsStale);
    }

    // A failure rolls everything back, the run lock included: the old
    // rows stay, the totals stay stale, and another session takes the lock
    // at once.
    void failureRollsBackAndFreesTheLock()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr_Mash_Sp (Pr,Tpr,Sp,Mash,Tkz) VALUES ('P1','T1','*','old',1)"));
        m_db->exec(QStringLiteral("CREATE FUNCTION nuk.refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                  "$$BEGIN RAISE EXCEPTION 'no totals today'; END$$;"
                                  "CREATE TRIGGER refuse BEFORE INSERT ON nuk.Tpr_Mash FOR EACH ROW EXECUTE FUNCTION "
                                  "nuk.refuse()"));
        current(QStringLiteral("T1"));
        m_dm->TotalsStale = true;
        QVERIFY_THROWS_EXCEPTION(NukError, m_dm->UpdateTotHozMeudkan());
        QVERIFY(m_dm->TotalsStale);
        QCOMPARE(rows(QStringLiteral("SELECT string_agg(Mash,',') FROM nuk.Tpr_Mash_Sp")), QStringLiteral("old"));
        m_db->exec(QStringLiteral("SET lock_timeout='500ms'"));
        m_db->exec(QStringLiteral("BEGIN; INSERT INTO nuk.FncRunning (Pr,Tpr,FncName) VALUES "
                                  "('P1','T1','UpdateTotHozMeudkan'); ROLLBACK"));
        m_db->exec(QStringLiteral("DROP TRIGGER refuse ON nuk.Tpr_Mash"));
        m_dm->UpdateTotHozMeudkan();
        QVERIFY(!m_dm->TotalsStale);
        QCOMPARE(tpr(QStringLiteral("Tkz")), 2000.0);
    }

    // Another session runs the totals of the contract: this one waits for
    // it and then runs.
    void secondSessionWaits()
    {
        current(QStringLiteral("T1"));
        std::atomic<int> phase{0};
        std::atomic<qint64> releasedAt{0};
        QElapsedTimer clock;
        clock.start();
        const TestServer server = m_db->server();
        const QString database = m_db->name();
        std::thread holder([&] {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("holder"));
                db.setHostName(server.socketDir);
                db.setPort(server.port);
                db.setUserName(LocalServer::superUser());
                db.setDatabaseName(database);
                if (db.open()) {
                    QSqlQuery q(db);
                    q.exec(QStringLiteral("BEGIN"));
                    q.exec(QStringLiteral("INSERT INTO nuk.FncRunning (Pr,Tpr,FncName) VALUES "
                                          "('P1','T1','UpdateTotHozMeudkan')"));
                    phase = 1;
                    QThread::msleep(1200);
                    q.exec(QStringLiteral("DELETE FROM nuk.FncRunning"));
                    releasedAt = clock.elapsed();
                    q.exec(QStringLiteral("COMMIT"));
                    db.close();
                }
                phase = 2;
            }
            QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        });
        while (phase == 0)
            QThread::msleep(10);
        const qint64 started = clock.elapsed();
        m_dm->UpdateTotHozMeudkan();
        const qint64 finished = clock.elapsed();
        holder.join();
        QCOMPARE(int(phase), 2);
        // Begun while the other session held the lock, done after it let go.
        QVERIFY(started < releasedAt.load());
        QVERIFY2(finished >= releasedAt.load(), qPrintable(QStringLiteral("%1 < %2").arg(finished).arg(releasedAt.load())));
        QCOMPARE(tpr(QStringLiteral("Tkz")), 2000.0);
    }

    // The project rebuild: resource totals of every contract up to the
    // work month, and the last bill's resource amounts split over the
    // spaces by executed amount. Earlier bills keep their rows: readers
    // compare each bill's cumulative rows with the bill before.
    void projectRebuild()
    {
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,IsSp,Mash,Hoz_Hit,MivneLen,PrkLen,TatPrkLen,SaLen,"
            "WithMivne,WithPrk,WithTatPrk,WithSa,Misgeret) VALUES "
            "('P1','T5',0,'by spaces',1,1,1,'M5',0,1,1,0,1,1,1,0,1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,DoSikum,DoHan) VALUES "
                                  "('P1','T5',0,'011',1,10,10,1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                  "('P1','T5',0,'011','A',6),('P1','T5',0,'011','B',4)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon) VALUES "
                                  "('P1','T5',1,'2024-01-15'),('P1','T5',2,'2024-02-15'),('P1','T5',3,'2024-04-15')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES "
                                  "('P1','T5',1,'011',2),('P1','T5',2,'011',4),('P1','T5',3,'011',9)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                  "('P1','T5',1,'011','A',2),('P1','T5',2,'011','A',3),('P1','T5',2,'011','B',1),"
                                  "('P1','T5',3,'011','A',5),('P1','T5',3,'011','B',4)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH_Mash (Pr,Tpr,Num,Mash,Tot,Hit) VALUES "
                                  "('P1','T5',1,'M5',20,1),('P1','T5',2,'M5',40,8)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH_Mash_Sp (Pr,Tpr,Num,Sp,Mash,Tot,Hit) VALUES "
                                  "('P1','T5',1,'A','M5',20,1),('P1','T5',2,'*','M5',40,8)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr_Mash (Pr,Tpr,Mash,Tkz) VALUES ('P1','T9','gone',1)"));
        m_dm->UpdateProjectTotalsByResource(QStringLiteral("P1"), WallClock(QDate(2024, 2, 15)));
        QCOMPARE(rows(QStringLiteral("SELECT string_agg(Tpr||'/'||Mash||'='||Tkz||'/'||Notar||'/'||RegilimOnly,',' "
                                     "ORDER BY Tpr,Mash) FROM nuk.Tpr_Mash")),
                 QStringLiteral("T1/*=2000/2000/1000,T5/M5=100/60/100"));
        QCOMPARE(rows(QStringLiteral("SELECT string_agg(Tpr||'/'||Sp||'/'||Mash||'='||Tkz||'/'||Notar,',' "
                                     "ORDER BY Tpr,Sp,Mash) FROM nuk.Tpr_Mash_Sp")),
                 QStringLiteral("T1/*/*=2000/2000,T5/A/M5=60/30,T5/B/M5=40/30"));
        // Bill 2 (the last up to February) split 3:1 by executed amount;
        // bill 1 as it was.
        QCOMPARE(rows(QStringLiteral("SELECT string_agg(Num||'/'||Sp||'/'||Mash||'='||Tot||'/'||Hit,',' "
                                     "ORDER BY Num,Sp,Mash) FROM nuk.ctHH_Mash_Sp")),
                 QStringLiteral("1/A/M5=20/1,2/A/M5=30/6,2/B/M5=10/2"));
    }

    // A contract by spaces whose space and resource codes sort otherwise
    // by their bytes than by the codes' collation (lower case before
    // upper, punctuation first): each space and resource gets its own sums,
    // and the rows are written in the codes' order, space by space (the
    // session's kept sums by Ord, the contract's rows as they lie).
    void spaceAndResourceRowsInCodeOrder()
    {
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,IsSp,Mash,Hoz_Hit,MivneLen,PrkLen,TatPrkLen,SaLen,"
            "WithMivne,WithPrk,WithTatPrk,WithSa,Misgeret) VALUES "
            "('P1','T5',0,'by spaces',1,1,1,NULL,0,1,1,0,1,1,1,0,1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,DoSikum,DoHan,Mash) VALUES "
                                  "('P1','T5',0,'011',1,0,10,1,0,'m'),('P1','T5',0,'012',1,0,20,1,0,'N'),"
                                  "('P1','T5',0,'013',1,0,30,1,0,NULL)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','T5',0,Sa,Sp,k FROM "
                                  "(VALUES ('011'),('012'),('013')) i(Sa), (VALUES ('a',1),('B',2)) s(Sp,k)"));
        current(QStringLiteral("T5"));
        m_dm->UpdateTotHozMeudkan();
        const QString inOrder = QStringLiteral("a/*=30,a/m=10,a/N=20,B/*=60,B/m=20,B/N=40");
        QCOMPARE(rows(QStringLiteral("SELECT string_agg(Sp||'/'||Mash||'='||Tkz,',' ORDER BY ctid) FROM nuk.Tpr_Mash_Sp "
                                     "WHERE Tpr='T5'")),
                 inOrder);
        QCOMPARE(SelectString(m_dm->DB, QStringLiteral("SELECT string_agg(Sp||'/'||Mash||'='||Tkz,',' ORDER BY Ord) AS "
                                                       "Result FROM TmpTprMashSpSums")),
                 inOrder);
        QCOMPARE(rows(QStringLiteral("SELECT string_agg(Mash||'='||Tkz,',' ORDER BY Mash) FROM nuk.Tpr_Mash WHERE "
                                     "Tpr='T5'")),
                 QStringLiteral("*=90,m=30,N=60"));
    }

    // Developer-system mode words and joins.
    void developerSystemMode_data()
    {
        QTest::addColumn<bool>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plural before singular") << true << "עדכון משאבים ומשאב" << "עדכון סעיפי תקציב וסעיף תקציבי";
        QTest::newRow("misspelt English") << true << "Resorce and resorce" << "dizidu item and dizidu item";
        QTest::newRow("correct English untouched") << true << "Resource" << "Resource";
        QTest::newRow("outside the mode") << false << "משאבים Resorce" << "משאבים Resorce";
    }
    void developerSystemMode()
    {
        QFETCH(bool, mode);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        YazamSysMode = mode;
        QCOMPARE(m_dm->ResourceWord(text), expected);
    }
    void resourceJoins()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.YmMasad (Ym,Teur) VALUES ('m2','sqm')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur,Ym) VALUES ('M1','Concrete','m2')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.bdgSa (Pr,Sa,Teur,SaDisp) VALUES ('P1',12,'Frame','1.2')"));
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET Mash='M1' WHERE Sa='011'"));
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET Mash='12' WHERE Sa='012'"));
        // The look-up text of each mode over the item alias a.
        YazamSysMode = false;
        QStringList plain{QStringLiteral("SELECT string_agg(a.Sa||'='||COALESCE(") + m_dm->SqlLookMash().section(QStringLiteral(" AS "), 0, 0)
                              + QStringLiteral(",'-')") + QStringLiteral(",',' ORDER BY a.Sa) AS Result FROM ctKK a"),
                          QStringLiteral("LEFT OUTER JOIN")};
        m_dm->AddMashJoin(plain);
        QCOMPARE(SelectStringOf(plain), QStringLiteral("011=Concrete (sqm),012=-"));
        YazamSysMode = true;
        QStringList clause{QStringLiteral("SELECT string_agg(a.Sa||'='||") + m_dm->SqlLookMash().section(QStringLiteral(" AS "), 0, 0)
                               + QStringLiteral("||COALESCE(") + m_dm->SqlMashExtra().mid(1)
                               + QStringLiteral(",''),',' ORDER BY a.Sa) AS Result FROM ctKK a"),
                           QStringLiteral("LEFT OUTER JOIN")};
        m_dm->AddMashJoin(clause);
        QCOMPARE(SelectStringOf(clause), QStringLiteral("011=M1,012=Frame1.2"));
        m_dm->ApplyDiziduItemCaptions();
        QCOMPARE(m_ui.diziduCaptions, 1);
    }

private:
    QString SelectStringOf(const QStringList &sql);
};

QString tst_DMContractTotals::SelectStringOf(const QStringList &sql)
{
    return SelectString(m_dm->DB, sql.join(QLatin1Char('\n')));
}

QTEST_MAIN(tst_DMContractTotals)
#include "tst_DMContractTotals.moc"

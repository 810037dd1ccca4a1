// Framework contracts: the regular bills rebuilt from the framework bills
// (numbering, cumulative amounts, kept approval and payment state, the
// budget per space, the payment splits, all or nothing under the run lock)
// and the framework bill's own rules (new bill, edit, post, delete, the
// signatures written to the regular bill inside the bill's write).
#include "dizidu/bills/BillPrintPages.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/bills/HHFWRikuz.h"
#include "dizidu/bills/HHRep_Mash.h"
#include "dizidu/bills/HHctrl.h"
#include "dizidu/contracts/DM.h"

#include "BillsTestUi.h"

#include "business/ApprovalEngine.h"
#include "business/CustomerNumber.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/Query.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/RunLock.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "platform/db/LocalServer.h"
#include "tests/support/MissingPartRefusal.h"
#include "tests/support/ScriptedBillDialogs.h"
#include "tests/support/TestDatabase.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>
#include <thread>

namespace {

// Another workstation's own server session on the test database.
class Session
{
public:
    Session(const TestDatabase &db, const QString &name) : m_connection(std::make_unique<DbConnection>(name))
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

class QuietApprovalUi : public TApprovalUi
{
public:
    void ShowMessage(const QString &) override {}
    bool AskOkCancel(const QString &) override { return true; }
    bool AskRemark(const TRemarkRequest &, TRemarkAnswer &) override { return true; }
};

} // namespace

class tst_FrameworkBills : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    BillsTestUi m_ui;
    std::unique_ptr<TDM> m_dm;
    // The program's approval engine with no bill stations: approval rounds
    // are not in use.
    QuietApprovalUi m_approvalUi;
    std::unique_ptr<TApprovalEngine> m_noRounds;

    TBills &bills() { return *m_dm->Bills; }
    QVariant value(const QString &sql) { return m_db->value(sql); }
    void openContract()
    {
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
    }
    // Framework bill num with one line per amount (quantity 1).
    void addBill(int num, const QList<double> &amounts, const QString &sp = QString(), const QString &month = "2026-03-15")
    {
        m_db->exec(QStringLiteral("INSERT INTO ctHHFW (Pr,Tpr,Num,WorkMon,Tar,MoedTash,AhuzMam,HoraatTash,EikuvHatima) "
                                  "VALUES ('P1','T1',%1,'%2','2026-04-01','2026-05-10',17,0,0)")
                       .arg(num)
                       .arg(month));
        int ln = 0;
        for (double a : amounts)
            m_db->exec(QStringLiteral("INSERT INTO ctHHFWDet (Pr,Tpr,Num,Ln,Teur,Kam,Prc,Sp) VALUES "
                                      "('P1','T1',%1,%2,'work',1,%3,%4)")
                           .arg(num)
                           .arg(++ln)
                           .arg(a, 0, 'f', 3)
                           .arg(sp.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + sp + QLatin1Char('\'')));
    }

private Q_SLOTS:
    void initTestCase() { InstallBillsFacet(); }
    void init()
    {
        HebrewInterface = true;
        m_ui = BillsTestUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_noRounds = std::make_unique<TApprovalEngine>(m_dm->DB, m_approvalUi);
        bills().Approvals = m_noRounds.get();
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug,Status,Misgeret,TotalMisgeret,Mash,SugSevev,"
                                  "Hoz_KblCode,Hoz_KblName) VALUES ('P1','T1',0,'Cleaning',2,1,1,20000,'M1',4,-7,'Builder')"));
    }
    void cleanup()
    {
        m_dm.reset();
        m_noRounds.reset();
        m_db.reset();
    }

    // Bills 1..n in the framework bills' order, each produced and not
    // final, with the cumulative amount on the framework clause; a bill
    // without lines has quantity 0 and a split of 0.
    void rebuildNumbersAndCumulates()
    {
        addBill(1, {1000, 2000});
        addBill(2, {2500});
        addBill(3, {3500});
        addBill(4, {});
        openContract();
        bills().RebuildFrameworkBills();
        QCOMPARE(value("SELECT string_agg(Num||':'||Kam, ' ' ORDER BY Num) FROM ctDiv WHERE Sa='0000'").toString(),
                 QStringLiteral("1:3000 2:5500 3:9000 4:9000"));
        QCOMPARE(value("SELECT string_agg(Num||':'||TotMiztaber||':'||WasHufak||':'||Sofi, ' ' ORDER BY Num) FROM ctHH")
                     .toString(),
                 QStringLiteral("1:3000:1:0 2:5500:1:0 3:9000:1:0 4:9000:1:0"));
        // Each split is its own bill's amount with 17 % VAT.
        QCOMPARE(value("SELECT string_agg(Num||':'||Tot||':'||Mam, ' ' ORDER BY Num) FROM ctHH_Tash").toString(),
                 QStringLiteral("1:3000:510 2:2500:425 3:3500:595 4:0:0"));
        QCOMPARE(value("SELECT count(*) FROM ctHH_TashDet").toInt(), 4);
        // One version per bill; the framework clause holds the framework.
        QCOMPARE(value("SELECT count(*) FROM Tpr WHERE Tpr='T1' AND Num>0").toInt(), 4);
        QCOMPARE(value("SELECT Kam FROM ctKK WHERE Sa='0000' AND Num=0").toDouble(), 20000.0);
        QCOMPARE(value("SELECT TotalMisgeret FROM Tpr WHERE Tpr='T1' AND Num=0").toDouble(), 20000.0);
        QCOMPARE(value("SELECT TkzNotar FROM Tpr WHERE Tpr='T1' AND Num=0").toDouble(), 11000.0);
        // A second run changes nothing.
        bills().RebuildFrameworkBills();
        QCOMPARE(value("SELECT count(*) FROM ctHH").toInt(), 4);
        QCOMPARE(value("SELECT count(*) FROM ctHH_Tash").toInt(), 4);
    }

    // Bill 2 signed by its first station and moved keeps all of it; bills 1
    // and 3 take the contract's current round type; the paid flags of the
    // moved bill's split come back; an advance's payment rows survive.
    void rebuildKeepsState()
    {
        addBill(1, {3000});
        addBill(2, {2500});
        addBill(3, {3500});
        openContract();
        bills().RebuildFrameworkBills();
        m_db->exec("UPDATE ctHH SET htm1=1,Tar_htm1='2026-04-02',User_htm1='dana',Meushar0=1,MovedToHH=1,SugSevev=9,"
                   "MovedToHHTar='2026-04-03' WHERE Num=2");
        m_db->exec("UPDATE ctHH SET SugSevev=9 WHERE Num IN (1,3)");
        m_db->exec("UPDATE ctHH_Tash SET KerenPayed=1,MamPayed=1,Nirsham=1 WHERE Num=2");
        m_db->exec("INSERT INTO ctHH_Tash (Pr,Tpr,Num,Tash,Tot) VALUES ('P1','T1',-1,1,4000)");
        m_db->exec("INSERT INTO ctHH_TashDet (Pr,Tpr,Num,Tash,MashHH,Tot) VALUES ('P1','T1',-1,1,'*',4000)");
        bills().RebuildFrameworkBills();
        QCOMPARE(value("SELECT htm1||':'||User_htm1||':'||Meushar0||':'||MovedToHH||':'||SugSevev||':'||"
                       "CAST(MovedToHHTar AS date) FROM ctHH WHERE Num=2")
                     .toString(),
                 QStringLiteral("1:dana:1:1:9:2026-04-03"));
        QCOMPARE(value("SELECT string_agg(Num||':'||SugSevev, ' ' ORDER BY Num) FROM ctHH WHERE Num<>2").toString(),
                 QStringLiteral("1:4 3:4"));
        QCOMPARE(value("SELECT KerenPayed||':'||MamPayed||':'||Nirsham FROM ctHH_Tash WHERE Num=2").toString(),
                 QStringLiteral("1:1:1"));
        QCOMPARE(value("SELECT Tot FROM ctHH_Tash WHERE Num=-1").toDouble(), 4000.0);
        QCOMPARE(value("SELECT count(*) FROM ctHH_TashDet WHERE Num=-1").toInt(), 1);
    }

    // The budget per space: a planned space keeps its plan less what was
    // billed; a space billed beyond its plan is raised to the billed amount;
    // a space with no plan gets 0 raised to its billed total.
    void rebuildBudgetPerSpace()
    {
        m_db->exec("INSERT INTO TprFW_Sp (Pr,Tpr,Sp,Tkz) VALUES ('P1','T1','A',5000),('P1','T1','B',1000)");
        addBill(1, {3000}, "A");
        addBill(2, {2500}, "B");
        addBill(3, {700}, "C");
        openContract();
        bills().RebuildFrameworkBills();
        QCOMPARE(value("SELECT string_agg(Sp||':'||Tkz||':'||Notar, ' ' ORDER BY Sp) FROM Tpr_Mash_Sp").toString(),
                 QStringLiteral("A:5000:2000 B:2500:0 C:700:0"));
        QCOMPARE(value("SELECT Tkz||':'||Notar FROM Tpr_Mash WHERE Mash='M1'").toString(), QStringLiteral("8200:2000"));
        // The framework clause counts the plan as it stood before billing.
        QCOMPARE(value("SELECT Kam FROM ctKK WHERE Sa='0000'").toDouble(), 6000.0);
        QCOMPARE(value("SELECT string_agg(Num||':'||Sp||':'||Tot, ' ' ORDER BY Num,Sp) FROM ctHH_Mash_Sp").toString(),
                 QStringLiteral("1:A:3000 2:A:3000 2:B:2500 3:A:3000 3:B:2500 3:C:700"));
    }

    // An error half way rolls everything back, the lock row and the
    // contract's totals included.
    void rebuildFailureRollsBack()
    {
        addBill(1, {3000});
        openContract();
        bills().RebuildFrameworkBills();
        m_db->exec("UPDATE ctHH SET Meushar=1 WHERE Num=1");
        addBill(2, {2500});
        m_db->exec("CREATE FUNCTION nuk.fail_split() RETURNS trigger LANGUAGE plpgsql AS "
                   "$$BEGIN RAISE EXCEPTION 'split refused'; END$$");
        m_db->exec("CREATE TRIGGER fail_split AFTER INSERT ON nuk.ctHH_TashDet FOR EACH STATEMENT "
                   "EXECUTE FUNCTION nuk.fail_split()");
        QVERIFY_THROWS_EXCEPTION(std::exception, bills().RebuildFrameworkBills());
        QCOMPARE(value("SELECT string_agg(Num||':'||Meushar, ' ') FROM ctHH").toString(), QStringLiteral("1:1"));
        QCOMPARE(value("SELECT count(*) FROM ctHH_Tash").toInt(), 1);
        QCOMPARE(value("SELECT count(*) FROM ctDiv").toInt(), 1);
        QCOMPARE(value("SELECT count(*) FROM FncRunning").toInt(), 0);
        QCOMPARE(value("SELECT TkzNotar FROM Tpr WHERE Tpr='T1' AND Num=0").toDouble(), 17000.0);
        // The next run, once the fault is gone, succeeds.
        m_db->exec("DROP TRIGGER fail_split ON nuk.ctHH_TashDet");
        bills().RebuildFrameworkBills();
        QCOMPARE(value("SELECT count(*) FROM ctHH").toInt(), 2);
        QCOMPARE(value("SELECT Meushar FROM ctHH WHERE Num=1").toInt(), 1);
    }

    // A rebuild of the same contract by another workstation holds the run
    // lock: this one waits, then builds; the other session sees its rows.
    void rebuildWaitsForTheLock()
    {
        addBill(1, {3000});
        addBill(2, {2500});
        openContract();
        std::atomic<bool> holding = false;
        QString failure;
        std::thread other([&] {
            try {
                Session first(*m_db, QStringLiteral("Other"));
                BeginDbTransaction(&first.descriptor);
                SuspendIfRunning(&first.descriptor, QStringLiteral("P1"), QStringLiteral("T1"),
                                 QStringLiteral("CreateHHFW_HH_Div"));
                holding = true;
                QThread::msleep(1500);
                EndFncRunning(&first.descriptor, QStringLiteral("P1"), QStringLiteral("T1"),
                              QStringLiteral("CreateHHFW_HH_Div"));
                CommitDbTransaction(&first.descriptor);
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
                holding = true;
            }
        });
        while (!holding)
            QThread::msleep(10);
        QElapsedTimer waited;
        waited.start();
        bills().RebuildFrameworkBills();
        const qint64 ms = waited.elapsed();
        other.join();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(ms >= 1000, qPrintable(QString::number(ms)));
        Session reader(*m_db, QStringLiteral("Reader"));
        QCOMPARE(SelectInteger(&reader.descriptor, QStringLiteral("SELECT count(*) AS Result FROM ctHH WHERE Pr='P1'")),
                 2);
    }

    // Every caller that renumbers a framework contract's bills reaches the
    // rebuild through the data module's one entry.
    void dataModuleEntry()
    {
        addBill(1, {3000});
        openContract();
        m_dm->UpdateTotHozMeudkan();
        QCOMPARE(value("SELECT count(*) FROM ctHH").toInt(), 1);
    }

    // --- the framework bill's own rules

    // An empty VAT table gives the first bill 0 % and says so.
    void newBillWithoutRateIsTold()
    {
        m_db->exec("DELETE FROM Mam");
        openContract();
        bills().OpenFrameworkBills();
        TNukTable &fw = *m_dm->Tb_HHFW;
        fw.Append();
        QCOMPARE(fw.FieldByName("AhuzMam").AsFloat(), 0.0);
        QCOMPARE(m_ui.messages.filter(QStringLiteral("לא מוגדר שיעור מע\"מ לתאריך")).size(), 1);
        fw.Cancel();
    }

    // Bill 1 takes today's VAT rate, bill 2 its predecessor's percentage;
    // the contractor and resource come from the contract; the work month is
    // the previous month's 15th.
    void newBillDefaults()
    {
        m_db->exec("DELETE FROM Mam");
        m_db->exec("INSERT INTO Mam (Sug,Tar,Ahuz) VALUES (1,'2000-01-01',18)");
        openContract();
        bills().OpenFrameworkBills();
        TNukTable &fw = *m_dm->Tb_HHFW;
        fw.Append();
        QCOMPARE(fw.FieldByName("Num").AsInteger(), 1);
        QCOMPARE(fw.FieldByName("AhuzMam").AsFloat(), 18.0);
        QCOMPARE(fw.FieldByName("Kbl").AsInteger(), -7);
        QCOMPARE(fw.FieldByName("Mash").AsString(), QStringLiteral("M1"));
        QCOMPARE(fw.FieldByName("WorkMon").AsDateTime().date().day(), 15);
        QVERIFY(m_ui.messages.filter(QStringLiteral("לא מוגדר שיעור מע\"מ")).isEmpty());
        fw.FieldByName("AhuzMam").SetAsFloat(16);
        fw.FieldByName("MoedTash").SetAsDateTime(QDateTime(QDate(2026, 5, 1), QTime()));
        fw.Post();
        fw.Append();
        QCOMPARE(fw.FieldByName("Num").AsInteger(), 2);
        QCOMPARE(fw.FieldByName("AhuzMam").AsFloat(), 16.0);
        fw.Cancel();
    }

    // Delete: refused with lines, before the last, moved, approved; the
    // last empty bill goes with its regular bill rows.
    void deleteRules_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("num");
        QTest::addColumn<QString>("message");
        QTest::newRow("has lines") << "INSERT INTO ctHHFWDet (Pr,Tpr,Num,Ln,Kam,Prc) VALUES ('P1','T1',2,1,1,5)" << 2
                                   << "חשבון מכיל פריטים. לא ניתן למחוק.";
        QTest::newRow("not the last") << "" << 1 << "לא ניתן למחוק חשבונות קודמים.";
        QTest::newRow("moved") << "UPDATE ctHH SET MovedToHH=1 WHERE Num=2" << 2 << "הועבר להנהח\"ש.";
        QTest::newRow("approved") << "UPDATE ctHH SET Meushar0=1 WHERE Num=2" << 2 << "חשבון מאושר.";
        QTest::newRow("deleted") << "" << 2 << "";
    }
    void deleteRules()
    {
        QFETCH(QString, setup);
        QFETCH(int, num);
        QFETCH(QString, message);
        addBill(1, {});
        addBill(2, {});
        openContract();
        bills().RebuildFrameworkBills();
        if (!setup.isEmpty())
            m_db->exec(setup);
        bills().OpenFrameworkBills();
        TNukTable &fw = *m_dm->Tb_HHFW;
        QVERIFY(fw.Locate("Num", num));
        if (message.isEmpty()) {
            fw.Delete();
            QCOMPARE(value("SELECT string_agg(CAST(Num AS varchar), ' ') FROM ctHHFW").toString(), QStringLiteral("1"));
            QCOMPARE(value("SELECT string_agg(CAST(Num AS varchar), ' ') FROM ctHH").toString(), QStringLiteral("1"));
            QCOMPARE(value("SELECT count(*) FROM ctHH_Tash").toInt(), 1);
            return;
        }
        QVERIFY_THROWS_EXCEPTION(NukAbort, fw.Delete());
        QCOMPARE(m_ui.messages.value(0), message);
        QCOMPARE(value("SELECT count(*) FROM ctHHFW").toInt(), 2);
    }

    // The work month may lie neither before the previous bill's nor after
    // the next bill's; the payment date is required.
    void postRules_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<QDate>("month");
        QTest::addColumn<bool>("refused");
        QTest::newRow("before the previous") << 2 << QDate(2026, 2, 15) << true;
        QTest::newRow("after the next") << 2 << QDate(2026, 6, 15) << true;
        QTest::newRow("between") << 2 << QDate(2026, 4, 15) << false;
        QTest::newRow("last may move on") << 3 << QDate(2026, 9, 15) << false;
    }
    void postRules()
    {
        QFETCH(int, num);
        QFETCH(QDate, month);
        QFETCH(bool, refused);
        addBill(1, {100}, QString(), "2026-03-15");
        addBill(2, {100}, QString(), "2026-04-15");
        addBill(3, {100}, QString(), "2026-05-15");
        openContract();
        bills().RebuildFrameworkBills();
        bills().OpenFrameworkBills();
        TNukTable &fw = *m_dm->Tb_HHFW;
        QVERIFY(fw.Locate("Num", num));
        fw.Edit();
        fw.FieldByName("WorkMon").SetAsDateTime(QDateTime(month, QTime()));
        if (refused) {
            QVERIFY_THROWS_EXCEPTION(NukAbort, fw.Post());
            QCOMPARE(m_ui.messages.value(0), QStringLiteral("חודש עבודה אינו יכול להיות קטן מחשבון קודם"));
            fw.Cancel();
        } else {
            fw.Post();
            QCOMPARE(value(QStringLiteral("SELECT CAST(WorkMon AS date) FROM ctHHFW WHERE Num=%1").arg(num)).toDate(),
                     month);
        }
    }

    // A signed bill: a user with the right to update its details may change
    // them only; one without is refused.
    void signedBillEdit()
    {
        addBill(1, {100});
        openContract();
        bills().RebuildFrameworkBills();
        m_db->exec("UPDATE ctHH SET htm1=1,htm2=1 WHERE Num=1");
        QuietApprovalUi approvalUi;
        TApprovalEngine engine(m_dm->DB, approvalUi);
        engine.SetCurrentObjectKind(TApprovalEngine::kBill);
        engine.SetBillStationCount(2);
        bills().Approvals = &engine;
        bills().OpenFrameworkBills();
        TNukTable &fw = *m_dm->Tb_HHFW;
        QVERIFY_THROWS_EXCEPTION(NukAbort, fw.Edit());
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("חשבון חתום. לא ניתן לעדכן."));
        m_ui.rights << QStringLiteral("UpdatePirteyHeshbonFW");
        fw.Edit();
        QVERIFY(!fw.FieldByName("MoedTash").ReadOnly);
        QVERIFY(!fw.FieldByName("Rem").ReadOnly);
        QVERIFY(fw.FieldByName("AhuzMam").ReadOnly);
        fw.FieldByName("MoedTash").SetAsDateTime(QDateTime(QDate(2026, 7, 1), QTime()));
        fw.Post();
        QVERIFY(!fw.FieldByName("AhuzMam").ReadOnly);
        QCOMPARE(value("SELECT CAST(MoedTash AS date) FROM ctHHFW WHERE Num=1").toDate(), QDate(2026, 7, 1));
        bills().Approvals = m_noRounds.get();
    }

    // Without the program's approval engine, the approval and the edit of a
    // framework bill are refused naming the missing part; nothing is written.
    void withoutApprovalEngineRefused()
    {
        addBill(1, {100});
        openContract();
        bills().RebuildFrameworkBills();
        bills().OpenFrameworkBills();
        bills().Approvals = nullptr;
        const auto back = qScopeGuard([this] { bills().Approvals = m_noRounds.get(); });
        const QStringList expected =
            MissingPartRefusal(QStringLiteral("סבבי האישורים"), QStringLiteral("its approval rounds"));
        QCOMPARE(RefusalShownInBothLanguages([this] { bills().ApproveFrameworkBill(false); }), expected);
        QCOMPARE(RefusalShownInBothLanguages([this] { m_dm->Tb_HHFW->Edit(); }), expected);
        QVERIFY(!m_dm->Tb_HHFW->IsEditing());
        QCOMPARE(value("SELECT Meushar0||':'||Meushar FROM ctHH WHERE Num=1").toString(), QStringLiteral("0:0"));
    }

    // The signer columns reach the regular bill inside the framework bill's
    // write; a failure there fails the post and writes neither.
    void signaturesWrittenWithTheBill()
    {
        addBill(1, {100});
        openContract();
        bills().RebuildFrameworkBills();
        bills().OpenFrameworkBills();
        TNukTable &fw = *m_dm->Tb_HHFW;
        {
            TFrameworkRulesOff off(bills(), fw);
            fw.Edit();
            fw.FieldByName("htm1").SetAsInteger(1);
            fw.FieldByName("User_htm1").SetAsString("dana");
            fw.FieldByName("Meushar0").SetAsBoolean(true);
            fw.FieldByName("Rem").SetAsString("signed");
            fw.Post();
        }
        QCOMPARE(value("SELECT htm1||':'||User_htm1||':'||Meushar0 FROM ctHH WHERE Num=1").toString(),
                 QStringLiteral("1:dana:1"));
        m_db->exec("CREATE FUNCTION nuk.fail_hh() RETURNS trigger LANGUAGE plpgsql AS "
                   "$$BEGIN RAISE EXCEPTION 'bill refused'; END$$");
        m_db->exec("CREATE TRIGGER fail_hh AFTER UPDATE ON nuk.ctHH FOR EACH STATEMENT EXECUTE FUNCTION nuk.fail_hh()");
        {
            TFrameworkRulesOff off(bills(), fw);
            fw.Edit();
            fw.FieldByName("htm2").SetAsInteger(1);
            fw.FieldByName("Rem").SetAsString("second");
            QVERIFY_THROWS_EXCEPTION(std::exception, fw.Post());
            fw.Cancel();
        }
        QCOMPARE(value("SELECT Rem FROM ctHHFW WHERE Num=1").toString(), QStringLiteral("signed"));
        QVERIFY(value("SELECT htm2 FROM ctHH WHERE Num=1").isNull());
    }

    // --- the tab's actions

    // With approval rounds, a framework bill whose regular bill is not
    // produced cannot be signed (framework bills 1 and 3: regular bill 3
    // does not exist).
    void approvingUnproducedRefused()
    {
        addBill(1, {100});
        addBill(3, {100});
        openContract();
        QuietApprovalUi approvalUi;
        TApprovalEngine engine(m_dm->DB, approvalUi);
        engine.SetBillStationCount(1);
        bills().Approvals = &engine;
        bills().OpenFrameworkBills();
        QVERIFY(m_dm->Tb_HHFW->Locate("Num", 3));
        QVERIFY_THROWS_EXCEPTION(NukAbort, bills().ApproveFrameworkBill(false));
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("חשבון אחרון טרם הופק.3"));
        bills().Approvals = m_noRounds.get();
    }

    // Without rounds: a project manager's approval, then a general
    // manager's cancel of it clears both flags.
    void twoLevelApproval()
    {
        addBill(1, {100});
        openContract();
        bills().RebuildFrameworkBills();
        bills().OpenFrameworkBills();
        // The project manager's approval above his threshold tells the
        // general manager, once.
        m_db->exec("UPDATE Setup SET ctHH_GenMgrEmail='ceo@example.com',ctHH_ProjMgrTotalEishur=50");
        QStringList mails;
        ScriptedBillDialogs dialogs(*m_dm);
        dialogs.mail = [&mails](const QString &to, const QString &subject, const QString &) {
            mails << to + QLatin1Char('|') + subject;
        };
        int level = 1;
        dialogs.approverLevel = [&level](int) { return level; };
        bills().ApproveFrameworkBill(false);
        QCOMPARE(value("SELECT Meushar0||':'||Meushar FROM ctHH WHERE Num=1").toString(), QStringLiteral("1:0"));
        QCOMPARE(mails.size(), 1);
        QVERIFY(mails[0].startsWith(QStringLiteral("ceo@example.com|חשבון חדש ממתין לאישור: ")));
        QCOMPARE(m_dm->Tb_HHFW->FieldByName("Meushar0").AsBoolean(), true);
        // The approval survives the rebuilds around it.
        bills().RebuildFrameworkBills();
        QCOMPARE(value("SELECT Meushar0 FROM ctHH WHERE Num=1").toInt(), 1);
        level = 2;
        bills().ApproveFrameworkBill(true);
        QCOMPARE(value("SELECT Meushar0||':'||Meushar FROM ctHH WHERE Num=1").toString(), QStringLiteral("0:0"));
        // A level the user does not have: refused, nothing written.
        level = 0;
        bills().ApproveFrameworkBill(false);
        QCOMPARE(m_ui.messages.last(), QStringLiteral("אין לך הרשאה לאשר חשבון: לא הוגדרה לך רמת מאשר (1 מנהל "
                                                      "פרויקט, 2 מנהל כללי)."));
        QCOMPARE(value("SELECT Meushar0||':'||Meushar FROM ctHH WHERE Num=1").toString(), QStringLiteral("0:0"));
        QCOMPARE(mails.size(), 1);
    }

    // The framework bill's resources page reads the regular bill at the
    // framework bill's position (framework bills 1 and 3 are bills 1 and
    // 2), upright.
    void frameworkResourcesPage()
    {
        addBill(1, {1000});
        addBill(3, {3000});
        openContract();
        bills().RebuildFrameworkBills();
        bills().OpenFrameworkBills();
        QVERIFY(m_dm->Tb_HHFW->Locate("Num", 3));
        THHctrl ctrl(*m_dm);
        AttachBillPrintPages(ctrl);
        auto *page = qobject_cast<THHRep_Mash *>(ctrl.Page(QStringLiteral("HHRep_MashFW")));
        QVERIFY(page);
        QVERIFY(page != ctrl.Page(QStringLiteral("HHRep_Mash")));
        QCOMPARE(page->Orientation, QPageLayout::Portrait);
        page->Prepare();
        TQuery &rows = page->Query();
        rows.First();
        QVERIFY(!rows.Eof());
        QCOMPARE(int(rows.FieldByName("Num").AsInteger()), 2);
        QCOMPARE(rows.FieldByName("Tot").AsFloat(), 3000.0);
        QCOMPARE(rows.FieldByName("TotMiztaber").AsFloat(), 4000.0);
    }

    // "רכוז לקבלנים": each contractor's framework bills counted once with
    // their total, and the parts approved and moved to accounting.
    void contractorsSummary()
    {
        addBill(1, {1000});
        addBill(2, {2000, 500});
        addBill(3, {3500});
        m_db->exec("UPDATE ctHHFW SET Kbl=5,KblName='Other' WHERE Num=2");
        m_db->exec("UPDATE ctHHFW SET Kbl=-7,KblName='Builder' WHERE Num<>2");
        openContract();
        bills().RebuildFrameworkBills();
        m_db->exec("UPDATE ctHH SET Meushar=1 WHERE Num=1");
        m_db->exec("UPDATE ctHH SET MovedToHH=1 WHERE Num=3");
        THHFWRikuz summary(*m_dm);
        TQuery &rows = summary.List();
        QStringList seen;
        for (rows.First(); !rows.Eof(); rows.Next())
            seen << QStringLiteral("%1:%2:%3:%4:%5:%6")
                        .arg(rows.FieldByName("Kbl").AsString(), rows.FieldByName("KblName").AsString(),
                             rows.FieldByName("Bills").AsString())
                        .arg(rows.FieldByName("Tot").AsFloat())
                        .arg(rows.FieldByName("Approved").AsFloat())
                        .arg(rows.FieldByName("Moved").AsFloat());
        QCOMPARE(seen, (QStringList{"-7:Builder:2:4500:1000:3500", "5:Other:1:2500:0:0"}));
    }

    // Moving to accounting and back leaves the payments' paid and
    // registered flags equal to the bill's each time, also after a rebuild.
    void transferKeepsPaymentFlags()
    {
        addBill(1, {100});
        addBill(2, {200});
        openContract();
        bills().RebuildFrameworkBills();
        bills().OpenFrameworkBills();
        QVERIFY(m_dm->Tb_HHFW->Locate("Num", 2));
        const QString flags = "SELECT h.MovedToHH||':'||t.KerenPayed||':'||t.MamPayed||':'||t.Nirsham FROM ctHH h "
                              "JOIN ctHH_Tash t ON (t.Pr=h.Pr AND t.Tpr=h.Tpr AND t.Num=h.Num) WHERE h.Num=2";
        bills().ToggleFrameworkBillTransfer();
        QCOMPARE(value(flags).toString(), QStringLiteral("1:1:1:1"));
        QCOMPARE(m_ui.questions.size(), 1);
        QCOMPARE(m_dm->Tb_HHFW->FieldByName("MovedToHH").AsBoolean(), true);
        bills().ToggleFrameworkBillTransfer();
        QCOMPARE(value(flags).toString(), QStringLiteral("0:0:0:0"));
        QCOMPARE(m_ui.questions.size(), 1); // moving back asks nothing
        // A user who cancels the question moves nothing.
        m_ui.answers << false;
        QVERIFY_THROWS_EXCEPTION(NukAbort, bills().ToggleFrameworkBillTransfer());
        QCOMPARE(value(flags).toString(), QStringLiteral("0:0:0:0"));
        QCOMPARE(value("SELECT MovedToHH FROM ctHH WHERE Num=1").toInt(), 0);
    }
};

QTEST_MAIN(tst_FrameworkBills)
#include "tst_FrameworkBills.moc"

// An item's sign and approval inside its write, the cost-update request with
// its mail through a scripted maker's server, the initial amounts without
// the triggers' stamps, and the rights of the user.
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/business/QueueTestHelpers.h"
#include "tests/dizidu/contracts/BoqTestUi.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QTest>
#include <memory>

using namespace QueueTestHelpers;

namespace {
// Tests what happens when a contract item is posted: whether it keeps its approval, whether a
// cost-update request goes out, and which numbers are refused. One data module, one database and
// one scripted server serve the whole run, while init() puts the item, the user's limit, the
// contract's status and the server's replies back before each test row. A test typically changes
// data by SQL, reopens the contract with openContract() and posts through the data sets. It then
// compares the database, the counters of the test user interface and the requests for this page,
// which stand for the mails sent.
const QString kQueuePage = QStringLiteral("/scripts/DmsServer16.dll/SetServerList.Html");
}

class tst_DMItemApproval : public QObject
{
    Q_OBJECT
private:
    TestCertificates m_certs;
    std::unique_ptr<FakeDocServer> m_server;
    std::unique_ptr<TestDatabase> m_db;
    BoqTestUi m_ui;
    // Works on m_ui itself, so rights and answers set in a test act on the next post. Being
    // declared last, it is destroyed before the user interface and the database it uses.
    std::unique_ptr<TDM> m_dm;

    TField &kk(const char *name) { return m_dm->Tb_KK->FieldByName(QLatin1String(name)); }
    // Reads the stored row, not the one cached in Tb_KK, so a comparison with kk() shows whether
    // the two agree.
    QVariant item(const QString &column, const QString &tpr = QStringLiteral("T1"))
    {
        return m_db->value(QStringLiteral("SELECT %1 FROM nuk.ctKK WHERE Tpr='%2' AND Sa='001' AND Num=0").arg(column, tpr));
    }
    // Counts the queue requests since the last clearRequests(). Other pages, such as the
    // active-server page, are also requested and must not be counted.
    int mails()
    {
        int n = 0;
        for (const auto &r : m_server->requests())
            n += r.path == kQueuePage ? 1 : 0;
        return n;
    }
    // Tb_Tpr is reopened because the tests change the contract by SQL behind it. Tb_KK is closed
    // before OpenKK() because an open view of the same selection is kept, and init() has replaced
    // the item rows meanwhile. The cursor ends on item 001, which postQuantity() then edits.
    void openContract(const QString &tpr)
    {
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
        m_dm->Tb_KK->Close();
        m_dm->OpenKK(false);
        QVERIFY(m_dm->Tb_KK->Locate(QStringLiteral("Sa"), QStringLiteral("001")));
    }
    // The price in init() is 1, so the quantity is also the item's cost and can be compared with
    // the limit directly. The approval check and the request both run inside Post().
    void postQuantity(double kam)
    {
        m_dm->Tb_KK->Edit();
        kk("Kam").SetAsFloat(kam);
        m_dm->Tb_KK->Post();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The certificates come first because the server is started with them.
        m_certs = DmsTestEnv::setUpTls();
        QVERIFY2(!m_certs.caFile.isEmpty(), "openssl could not make the test certificates");
        m_server = startMakerServer(m_certs);
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // The customer number is cached for the process, so it is dropped before the module starts
        // on this new database.
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        HebrewInterface = false;
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,EishurHarigEmail) VALUES ('P1','Tower','boss@x.com')"));
        // T1 holds its quantities on the item itself (IsSp 0), T3 by space in ctKam (IsSp 1).
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,IsSp,Hithashbenot,SaLen,WithSa,Hoz_KblName) VALUES "
            "('P1','T1',0,'Frame',2,2,0,1,3,1,'Builders'),('P1','T3',0,'Spaces',2,2,1,1,3,1,'Builders')"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName,Email,AllowedSaHariga) VALUES ('u1','u1@x.com',1000)"));
        // Changed items of expense contracts need an approval.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctSaDflts (SugSa,SugTpr,DoSikum,IsMeushar) VALUES (1,2,1,0),(2,2,1,0)"));
        m_dm->Tb_Pr->Open();
    }
    void init()
    {
        // The reset comes first, since the rights and answers of the previous test would otherwise
        // carry over.
        m_ui.reset();
        m_ui.rights = {QStringLiteral("contracts_edithoz")};
        m_server->clearScript();
        // A request needs both replies: the active page names the server's own address, and the
        // queue page accepts the message.
        m_server->script(DmsTestEnv::activePage(), 200, "OK_" + m_server->address().toUtf8() + "_0");
        m_server->script(kQueuePage, 200, "OK_");
        m_server->clearRequests();
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctKK"));
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctKam"));
        // The item starts approved at a cost of 1 x 10000, equal to its initial amount
        // AlutMekorit. A rise is therefore the new quantity less 10000.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Kam,Sug,AlutMekorit,IsMeushar,Rem) "
                                  "VALUES ('P1','T1',0,'001','Walls','m',1,10000,1,10000,1,'old')"));
        m_db->exec(QStringLiteral("UPDATE dbkbl.Users SET AllowedSaHariga=1000"));
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Status=2"));
    }
    void cleanupTestCase()
    {
        // The module goes before the database because its data sets still use it.
        m_dm.reset();
        m_db.reset();
    }

    // The rise is measured from the initial amount and must stay below the limit: 10999.99 rises
    // by 999.99 and keeps the approval, 11000 rises by exactly 1000 and loses it. In "second
    // change" 11500 is only 500 above the previous write but 1500 above the initial amount, so it
    // stays unapproved. The request already sent is not repeated. A decrease passes even with a
    // limit of 0, as -5000 is below it.
    void approvalAgainstTheLimit_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<double>("limit"); // < 0: no limit
        QTest::addColumn<bool>("measherSa");
        QTest::addColumn<QList<double>>("quantities");
        QTest::addColumn<bool>("approved");
        QTest::addColumn<int>("requests");
        QTest::newRow("draft contract") << 1 << 1000.0 << false << QList<double>{15000} << true << 0;
        QTest::newRow("999.99 more") << 2 << 1000.0 << false << QList<double>{10999.99} << true << 0;
        QTest::newRow("1000 more") << 2 << 1000.0 << false << QList<double>{11000} << false << 1;
        QTest::newRow("second change") << 2 << 1000.0 << false << QList<double>{11000, 11500} << false << 1;
        QTest::newRow("back within the limit") << 2 << 1000.0 << false << QList<double>{11000, 10500} << true << 1;
        QTest::newRow("decrease") << 2 << 0.0 << false << QList<double>{5000} << true << 0;
        QTest::newRow("no limit") << 2 << -1.0 << false << QList<double>{20000} << true << 0;
        QTest::newRow("approver") << 2 << 1000.0 << true << QList<double>{20000} << true << 0;
    }
    void approvalAgainstTheLimit()
    {
        QFETCH(int, status);
        QFETCH(double, limit);
        QFETCH(bool, measherSa);
        QFETCH(QList<double>, quantities);
        QFETCH(bool, approved);
        QFETCH(int, requests);
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Status=%1").arg(status));
        // A Null limit means no limit, unlike 0, which lets no rise through.
        m_db->exec(QStringLiteral("UPDATE dbkbl.Users SET AllowedSaHariga=%1")
                       .arg(limit < 0 ? QStringLiteral("NULL") : QString::number(limit)));
        if (measherSa)
            m_ui.rights << QStringLiteral("meashersa");
        openContract(QStringLiteral("T1"));
        for (double kam : quantities)
            postQuantity(kam);
        QCOMPARE(item(QStringLiteral("IsMeushar")).toInt(), approved ? 1 : 0);
        // The open row must show the flag that was stored, without being read again.
        QCOMPARE(kk("IsMeushar").AsBoolean(), approved);
        QCOMPARE(m_ui.costRequests, requests);
        QCOMPARE(mails(), requests);
        // The mark stays set when a later change brings the approval back, as in "back within the
        // limit", where one request had already gone out.
        QCOMPARE(item(QStringLiteral("EmailEishurWasSent")).toInt(), requests > 0 ? 1 : 0);
        // Whoever changed the flag is named with it.
        QCOMPARE(item(QStringLiteral("EishurSaUser")).toString(), requests > 0 ? QStringLiteral("u1") : QString());
    }

    void requestMailAndAnswers()
    {
        // The answers are the new remark, the text for the approver, the budget flag and the
        // submitted flag. The first, third and fourth are stored with the item; the second is
        // looked for in the mail.
        m_ui.costAnswer = {QStringLiteral("new remark"), QStringLiteral("please"), true, false};
        openContract(QStringLiteral("T1"));
        postQuantity(12000);
        QCOMPARE(mails(), 1);
        QCOMPARE(item(QStringLiteral("Rem")).toString(), QStringLiteral("new remark"));
        QCOMPARE(item(QStringLiteral("KalulBatkziv")).toInt(), 1);
        QCOMPARE(item(QStringLiteral("MugashLamazmin")).toInt(), 0);
        QString sent;
        // The message travels as the encoded form field port1, so it is decoded before its text is
        // searched.
        for (const auto &r : m_server->requests())
            if (r.path == kQueuePage)
                sent = decodeQueueText(formFields(r.body).value(QStringLiteral("port1")));
        QVERIFY2(sent.contains(QLatin1String("'boss@x.com'")), qPrintable(sent));
        // The mail is in Hebrew although HebrewInterface is false: its language does not follow
        // the interface.
        QVERIFY(sent.contains(QStringLiteral("בקשת עדכון עלות לסעיף, פרויקט- Tower ,תת פרויקט- Frame")));
        QVERIFY(sent.contains(QStringLiteral("קבלן:\rBuilders")));
        QVERIFY(sent.contains(QStringLiteral("הערות המבקש:\rplease")));
        QVERIFY(sent.contains(QStringLiteral("כלול בתקציב:כן\r\rמוגש למזמין:לא")));
        QVERIFY(sent.contains(QLatin1String("'u1@x.com'")));
        // The cached row follows the written remarks: a next post finds it.
        m_ui.costAnswer = {};
        postQuantity(12100);
        QCOMPARE(item(QStringLiteral("Kam")).toDouble(), 12100.0);
    }

    void failedQueueLeavesTheRequestUnsent()
    {
        // The accepting replies of init() are dropped first, so that the queue page answers with
        // the error.
        m_server->clearScript();
        m_server->script(DmsTestEnv::activePage(), 200, "OK_" + m_server->address().toUtf8() + "_0");
        m_server->script(kQueuePage, 200, "Error_queue full");
        openContract(QStringLiteral("T1"));
        m_dm->Tb_KK->Edit();
        kk("Kam").SetAsFloat(12000);
        // The mail fails after the item is written. Post() therefore throws although the new
        // quantity is already in the database.
        QVERIFY_THROWS_EXCEPTION(NukError, m_dm->Tb_KK->Post());
        // The item itself is saved, unapproved, and the request is due.
        QCOMPARE(item(QStringLiteral("Kam")).toDouble(), 12000.0);
        QCOMPARE(item(QStringLiteral("IsMeushar")).toInt(), 0);
        // This mark decides whether a later post asks again. Set too early, it would suppress the
        // request for good.
        QCOMPARE(item(QStringLiteral("EmailEishurWasSent")).toInt(), 0);
        m_server->clearScript();
        m_server->script(DmsTestEnv::activePage(), 200, "OK_" + m_server->address().toUtf8() + "_0");
        m_server->script(kQueuePage, 200, "OK_");
        // The refused attempt is forgotten here, so the count of 1 below belongs to the retry
        // alone.
        m_server->clearRequests();
        openContract(QStringLiteral("T1"));
        postQuantity(12500);
        QCOMPARE(mails(), 1);
        QCOMPARE(item(QStringLiteral("EmailEishurWasSent")).toInt(), 1);
    }

    // The user is still asked for the request, but without an address no mail goes out and the
    // item is not marked as sent.
    void noApproverNoMail()
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Pr SET EishurHarigEmail=NULL"));
        openContract(QStringLiteral("T1"));
        postQuantity(12000);
        QCOMPARE(m_ui.costRequests, 1);
        QCOMPARE(mails(), 0);
        QCOMPARE(item(QStringLiteral("EmailEishurWasSent")).toInt(), 0);
        // The project row is inserted once for the whole run, so init() would not bring the
        // address back.
        m_db->exec(QStringLiteral("UPDATE nuk.Pr SET EishurHarigEmail='boss@x.com'"));
    }

    // A number with more digits than a double holds at the decimals the
    // contract shows (15) is refused with a message and not written.
    void numbersBeyondTheirDigits_data()
    {
        QTest::addColumn<double>("prc");
        QTest::addColumn<double>("kam");
        QTest::addColumn<bool>("refused");
        QTest::newRow("price 1e16, quantity -5") << 1e16 << -5.0 << true;
        QTest::newRow("price of 13 digits and 2 decimals") << 1e13 << 1.0 << true;
        // Here the price and the quantity fit by themselves and only their product is too large:
        // 1e7 x 1e8 is 1e15, which has 16 digits. The last row's product is 999999989000000.01,
        // with 15 digits before the point, and is accepted.
        QTest::newRow("cost of 16 digits") << 1e7 << 1e8 << true;
        QTest::newRow("quantity of 14 digits and 2 decimals") << 1.0 << 1e13 << true;
        QTest::newRow("cost of 15 digits") << 9999999.99 << 99999999.0 << false;
    }
    void numbersBeyondTheirDigits()
    {
        QFETCH(double, prc);
        QFETCH(double, kam);
        QFETCH(bool, refused);
        // A draft contract keeps the approval and its request out of this test.
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Status=1"));
        openContract(QStringLiteral("T1"));
        m_dm->Tb_KK->Edit();
        kk("Prc").SetAsFloat(prc);
        kk("Kam").SetAsFloat(kam);
        if (refused) {
            try {
                m_dm->Tb_KK->Post();
                QFAIL("the number was written");
            } catch (const NukError &e) {
                QVERIFY2(e.message().startsWith(QLatin1String("NukExc_Number too large")), qPrintable(e.message()));
            }
            // A refused post leaves the row in edit, so the user can correct it; Cancel() then
            // gives it up.
            QVERIFY(m_dm->Tb_KK->IsEditing());
            m_dm->Tb_KK->Cancel();
            QCOMPARE(item(QStringLiteral("Prc")).toDouble(), 1.0);
            QCOMPARE(item(QStringLiteral("Kam")).toDouble(), 10000.0);
        } else {
            m_dm->Tb_KK->Post();
            QCOMPARE(item(QStringLiteral("Prc")).toDouble(), prc);
        }
    }

    // A quantity written per space asks for a cost update only when it
    // takes the item's approval away: never in a draft contract.
    void spaceQuantityRequests_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<double>("kam");
        QTest::addColumn<int>("requests");
        QTest::newRow("draft contract") << 1 << 20000.0 << 0;
        QTest::newRow("within the limit") << 2 << 10500.0 << 0;
        QTest::newRow("approval lost") << 2 << 12000.0 << 1;
    }
    // The quantity is posted on the space row, and the item's approval follows from it. With price
    // 1, 12000 is 2000 above the initial 10000, over the limit of 1000, while 10500 is only 500
    // above.
    void spaceQuantityRequests()
    {
        QFETCH(int, status);
        QFETCH(double, kam);
        QFETCH(int, requests);
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Status=%1").arg(status));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Kam,Sug,AlutMekorit,IsMeushar) VALUES "
                                  "('P1','T3',0,'001','Tiles','m',1,10000,1,10000,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T3',0,'001','A',10000)"));
        openContract(QStringLiteral("T3"));
        m_dm->Tb_SpKK->Edit();
        m_dm->Tb_SpKK->FieldByName(QStringLiteral("Kam")).SetAsFloat(kam);
        m_dm->Tb_SpKK->Post();
        QCOMPARE(m_ui.costRequests, requests);
        QCOMPARE(item(QStringLiteral("IsMeushar"), QStringLiteral("T3")).toInt(), requests > 0 ? 0 : 1);
    }

    // The item is of kind 2, where a negative amount is refused: -5 x 100 gives -500. The space
    // row must still hold 1 afterwards, since its write and the item's check succeed or fail
    // together.
    void negativeExceptionalBySpaceRollsBack()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Kam,Sug) VALUES "
                                  "('P1','T3',0,'001','Tiles','m',100,1,2)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T3',0,'001','A',1)"));
        openContract(QStringLiteral("T3"));
        QVERIFY(m_dm->Tb_SpKK->Active());
        QCOMPARE(m_dm->Tb_SpKK->RecordCount(), 1);
        m_dm->Tb_SpKK->Edit();
        m_dm->Tb_SpKK->FieldByName(QStringLiteral("Kam")).SetAsFloat(-5);
        try {
            m_dm->Tb_SpKK->Post();
            QFAIL("the negative exceptional item was saved");
        } catch (const NukError &e) {
            QVERIFY2(e.message().startsWith(QLatin1String("NukExc_Exceptional item must be positive.")), qPrintable(e.message()));
        }
        QCOMPARE(m_db->value(QStringLiteral("SELECT Kam FROM nuk.ctKam WHERE Tpr='T3'")).toDouble(), 1.0);
        QVERIFY(m_dm->Tb_SpKK->IsEditing());
        m_dm->Tb_SpKK->Cancel();
    }

    void initialAmountsWithoutStamps()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Kam,Sug) VALUES "
                                  "('P1','T3',0,'001','Tiles','m',100,1,1),('P1','T3',0,'002','Extra','m',100,1,2)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                  "('P1','T3',0,'001','A',2),('P1','T3',0,'001','B',3)"));
        // Stamping is switched on for the session beforehand. Otherwise the empty UserUpdated
        // below would prove nothing.
        ExecSql(m_dm->DB, QStringLiteral("SELECT set_config('nuk.user_name','u1',false),set_config('nuk.do_trigger','1',false)"));
        m_dm->RecalcInitialAmounts(nullptr);
        // The amount comes from the space rows, (2 + 3) x 100, and not from the item's own
        // quantity of 1, which would give 100.
        QCOMPARE(item(QStringLiteral("AlutMekorit"), QStringLiteral("T3")).toDouble(), 500.0);
        QCOMPARE(item(QStringLiteral("AlutMekorit")).toDouble(), 10000.0);
        // An item of kind 2 gets no initial amount.
        QVERIFY(m_db->value(QStringLiteral("SELECT AlutMekorit FROM nuk.ctKK WHERE Tpr='T3' AND Sa='002'")).isNull());
        QVERIFY(item(QStringLiteral("UserUpdated"), QStringLiteral("T3")).isNull());
        // Stamping is on again for the session's later writes.
        QCOMPARE(SelectString(m_dm->DB, QStringLiteral("SELECT current_setting('nuk.do_trigger') AS Result")),
                 QStringLiteral("1"));
        // The setting belongs to the connection, which the later tests share.
        ExecSql(m_dm->DB, QStringLiteral("SELECT set_config('nuk.do_trigger','0',false)"));
    }

    void rightsOfTheUser()
    {
        // A right's name carrying SQL text is refused with an exception.
        QVERIFY_THROWS_EXCEPTION(NukError, m_dm->UserRight(QStringLiteral("Pass FROM dbkbl.Users--")));
        m_ui.rights = {QStringLiteral("tpr_hozaot"), QStringLiteral("tpr_klali")};
        // The condition starts from the false 1=2 and rights add kinds with OR. A user without
        // rights gets valid SQL that matches no contract.
        QCOMPARE(m_dm->SqlContractKindsOfUser(QStringLiteral("t")), QStringLiteral("((1=2)  OR (t.Sug=2) OR (t.Sug=3))"));
        m_ui.rights.clear();
        QCOMPARE(m_dm->SqlContractKindsOfUser(QStringLiteral("t")), QStringLiteral("((1=2) )"));
    }
};

int main(int argc, char **argv)
{
    // The environment is prepared before the application object exists; QTEST_MAIN would create
    // the application first, hence the written-out main.
    DmsTestEnv::prepareEnvironment("tst_DMItemApproval");
    QApplication app(argc, argv);
    tst_DMItemApproval test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_DMItemApproval.moc"

// What the bills tab asks before a bill is opened or produced again, the
// two-level approval without rounds, the release of a hold and the move to
// accounting with its logged reason.
//
// The fixture: contract W of project P1 (an expense contract with one item)
// and bills inserted as rows, produced unless a test says otherwise.
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/DM.h"

#include "BillsTestUi.h"

#include "business/CustomerNumber.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <functional>
#include <memory>

namespace {

// The windows, with a hook run when a question is asked (another user
// acting while this one reads the question).
class TabUi : public BillsTestUi
{
public:
    std::function<void()> onQuestion;
    bool AskYesNo(const QString &text) override
    {
        if (onQuestion) {
            auto run = std::move(onQuestion);
            onQuestion = nullptr;
            run();
        }
        return BillsTestUi::AskYesNo(text);
    }
};

struct Mail
{
    QString to, subject, body;
};

} // namespace

class tst_BillsTab : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    TabUi m_ui;
    std::unique_ptr<TDM> m_dm;
    QList<Mail> m_mails;

    TBills &bills() { return *m_dm->Bills; }
    QString text(const QString &sql) { return m_db->value(sql).toString(); }
    void bill(int n, bool produced = true, const QString &extra = {})
    {
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,MonHazmada,WasHufak,Sofi,Mam,TotMiztaber) "
                                  "VALUES ('P1','W',%1,'%2','%2',%3,0,17,1000)")
                       .arg(n)
                       .arg(QDate(2024, 1, 15).addMonths(n).toString(Qt::ISODate))
                       .arg(produced ? 1 : 0));
        if (!extra.isEmpty())
            m_db->exec(QStringLiteral("UPDATE ctHH SET %1 WHERE Pr='P1' AND Tpr='W' AND Num=%2").arg(extra).arg(n));
        m_db->exec(QStringLiteral("INSERT INTO ctHH_Tash (Pr,Tpr,Num,Tash,KerenPayed,MamPayed,Nirsham) "
                                  "VALUES ('P1','W',%1,1,0,0,0)")
                       .arg(n));
    }
    void openBills(int current)
    {
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("W")));
        bills().OpenBillsDataset(m_dm->Ds_Tpr);
        QVERIFY(m_dm->Tb_HH->Locate(QStringLiteral("Num"), current));
    }
    // The refusal's message, or "" when the check passed.
    QString refusal(const std::function<void()> &check)
    {
        const int before = int(m_ui.messages.size());
        try {
            check();
        } catch (const NukAbort &) {
            return m_ui.messages.size() > before ? m_ui.messages.last() : QStringLiteral("<silent>");
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase() { InstallBillsFacet(); }
    void init()
    {
        HebrewInterface = true;
        m_ui = TabUi();
        m_mails.clear();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        bills().ContractorValidityCheck = nullptr;
        bills().QueueMail = [this](const QString &to, const QString &subject, const QString &body) {
            m_mails.append({to, subject, body});
        };
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,Status,Mash) "
                                  "VALUES ('P1','W',0,'Works','Builder',2,1,'M1')"));
        m_db->exec(QStringLiteral("UPDATE Setup SET LastHhBehahana=NULL,LastHhMeushar=NULL,LastHhHatum=NULL"));
        if (!m_dm->Tb_Pr->Active())
            m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("W")));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // The status limits of a new bill: the limit of the contract's status
    // is the highest bill it may have; none means no limit.
    void newBillByStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("bills");
        QTest::addColumn<QString>("expected");
        const QString draft3 = QStringLiteral("לא ניתן להפיק את חשבון 3 לחוזה בסטטוס הכנה.");
        QTest::newRow("draft, limit 2, bill 1") << 1 << "LastHhBehahana=2" << 0 << QString();
        QTest::newRow("draft, limit 2, bill 2") << 1 << "LastHhBehahana=2" << 1 << QString();
        QTest::newRow("draft, limit 2, bill 3") << 1 << "LastHhBehahana=2" << 2 << draft3;
        QTest::newRow("draft, no limit, bill 6") << 1 << "LastHhBehahana=NULL" << 5 << QString();
        QTest::newRow("draft, limit 0") << 1 << "LastHhBehahana=0" << 0
                                        << QStringLiteral("לא ניתן להפיק את חשבון 1 לחוזה בסטטוס הכנה.");
        QTest::newRow("approved, limit 1, bill 2") << 2 << "LastHhMeushar=1" << 1
                                                   << QStringLiteral("לא ניתן להפיק את חשבון 2 לחוזה בסטטוס מאושר.");
        QTest::newRow("approved, other status's limit") << 2 << "LastHhBehahana=0" << 1 << QString();
        QTest::newRow("signed, limit 3, bill 4") << 3 << "LastHhHatum=3" << 3
                                                 << QStringLiteral("לא ניתן להפיק את חשבון 4 לחוזה בסטטוס חתום.");
    }
    void newBillByStatus()
    {
        QFETCH(int, status);
        QFETCH(QString, setup);
        QFETCH(int, bills);
        QFETCH(QString, expected);
        m_db->exec(QStringLiteral("UPDATE Tpr SET Status=%1 WHERE Tpr='W'").arg(status));
        m_db->exec(QStringLiteral("UPDATE Setup SET ") + setup);
        for (int n = 1; n <= bills; ++n)
            bill(n);
        QCOMPARE(refusal([&] { this->bills().CheckNewBillAllowed(); }), expected);
        // Producing the last bill again asks for its own number only.
        if (bills > 0 && expected.contains(QString::number(bills + 1)))
            QCOMPARE(refusal([&] { this->bills().CheckReproduceAllowed(); }), QString());
    }

    // A new bill waits for the last one to be produced (named); an expense
    // contract needs its resource when the setup says so.
    void newBillOtherRefusals()
    {
        bill(1);
        bill(2, false);
        QCOMPARE(refusal([&] { bills().CheckNewBillAllowed(); }),
                 QStringLiteral("חשבון אחרון טרם הופק. הפק את חשבון 2 ולאחר מכן הגדר חשבון חדש."));
        HebrewInterface = false;
        QCOMPARE(refusal([&] { bills().CheckNewBillAllowed(); }),
                 QStringLiteral("Please Calculate Bill No. 2 And Than Create A New Bill"));
        HebrewInterface = true;
        m_db->exec(QStringLiteral("UPDATE ctHH SET WasHufak=1 WHERE Num=2"));
        QCOMPARE(refusal([&] { bills().CheckNewBillAllowed(); }), QString());

        m_db->exec(QStringLiteral("UPDATE Setup SET ctForceMashForHH=1"));
        m_db->exec(QStringLiteral("UPDATE Tpr SET Mash=NULL WHERE Tpr='W'"));
        const QString resource = QStringLiteral("חובה לשייך משאב לתת פרויקט הוצאות (טאב הגדרות) טרם הפקת החשבון.");
        QCOMPARE(refusal([&] { bills().CheckNewBillAllowed(); }), resource);
        QCOMPARE(refusal([&] { bills().CheckReproduceAllowed(); }), resource);
        // An income contract needs none.
        m_db->exec(QStringLiteral("UPDATE Tpr SET Sug=1 WHERE Tpr='W'"));
        QCOMPARE(refusal([&] { bills().CheckNewBillAllowed(); }), QString());
    }

    // Two-level approval without rounds: what each level's click leaves in
    // the two flags, and the general manager's notice.
    void twoLevelApproval_data()
    {
        QTest::addColumn<QString>("before");   // Meushar0:Meushar
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("bill");     // extra columns of bill 1
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("mails");
        // The project manager's threshold is 5,000; the bill's own amount 1,000.
        QTest::newRow("manager below threshold sets both") << "0:0" << 1 << false << "" << "1:1" << 0;
        QTest::newRow("final bill never both") << "0:0" << 1 << false << "Sofi=1" << "1:0" << 1;
        QTest::newRow("manager above threshold") << "0:0" << 1 << false << "TotMiztaber=9000" << "1:0" << 1;
        QTest::newRow("general manager approves") << "1:0" << 2 << false << "" << "1:1" << 0;
        QTest::newRow("general manager cancels manager-only") << "1:0" << 2 << true << "" << "0:0" << 0;
        QTest::newRow("general manager before manager refused") << "0:0" << 2 << false << "" << "0:0" << 0;
        QTest::newRow("manager cancels his own") << "1:0" << 1 << true << "TotMiztaber=9000" << "0:0" << 0;
    }
    void twoLevelApproval()
    {
        QFETCH(QString, before);
        QFETCH(int, level);
        QFETCH(bool, cancel);
        QFETCH(QString, bill);
        QFETCH(QString, after);
        QFETCH(int, mails);
        m_db->exec(QStringLiteral("UPDATE Setup SET ctHH_ProjMgrTotalEishur=5000"));
        m_db->exec(QStringLiteral("UPDATE Setup SET ctHH_GenMgrEmail='ceo@example.com'"));
        this->bill(1, true, QStringLiteral("Meushar0=%1,Meushar=%2").arg(before.section(':', 0, 0), before.section(':', 1, 1))
                                + (bill.isEmpty() ? QString() : QLatin1Char(',') + bill));
        openBills(1);
        bills().ApproverLevel = [level](int) { return level; };
        try {
            bills().ToggleBillApproval(*m_dm->Tb_HH, !cancel, cancel);
        } catch (const NukAbort &) {
        }
        QCOMPARE(text(QStringLiteral("SELECT Meushar0||':'||Meushar FROM ctHH WHERE Num=1")), after);
        QCOMPARE(int(m_mails.size()), mails);
        if (mails) {
            QCOMPARE(m_mails[0].to, QStringLiteral("ceo@example.com"));
            QCOMPARE(m_mails[0].body, QStringLiteral("חשבון מס' 1 לחודש 2/24, בפרויקט- Tower, בתת פרויקט- Works"));
            QCOMPARE(m_mails[0].subject, QStringLiteral("חשבון חדש ממתין לאישור:  ") + m_mails[0].body);
        }
    }

    // Two users approve the same bill at once: the second finds the flags
    // changed while he read the question, writes nothing and is told.
    void approvalRace()
    {
        bill(1, true, QStringLiteral("TotMiztaber=9000"));
        openBills(1);
        bills().ApproverLevel = [](int) { return 1; };
        // The other user's approval lands while this one confirms.
        m_ui.onQuestion = [this] {
            m_db->exec(QStringLiteral("UPDATE ctHH SET Meushar0=1 WHERE Num=1"));
        };
        QVERIFY_THROWS_EXCEPTION(NukAbort, bills().ToggleBillApproval(*m_dm->Tb_HH, false, false));
        QCOMPARE(text(QStringLiteral("SELECT Meushar0||':'||Meushar FROM ctHH WHERE Num=1")), QStringLiteral("1:0"));
        QCOMPARE(m_ui.messages.last(), QStringLiteral("הרשומה עודכנה ע\"י משתמש אחר. רענן נתונים ונסה שנית."));
        QCOMPARE(m_ui.messages.count(QStringLiteral("הרשומה עודכנה ע\"י משתמש אחר. רענן נתונים ונסה שנית.")), 1);
        // The list shows what is stored now.
        QCOMPARE(m_dm->Tb_HH->FieldByName(QStringLiteral("Meushar0")).AsBoolean(), true);
        QVERIFY(m_mails.isEmpty());
        QVERIFY(!RequireConnection(m_dm->DB).inTransaction());
    }

    // Moving to accounting: a reason is required; the log row, the bill's
    // flag and its payments' flags go together, also back; a moved bill
    // cannot be deleted.
    void transferToAccounting()
    {
        bill(1);
        openBills(1);
        QString reason;
        QList<QPair<bool, bool>> asked;
        bills().AskMovedToHHReason = [&](bool isKizuz, bool cancelling, QString &r) {
            asked.append({isKizuz, cancelling});
            r = reason;
            return true;
        };
        const QString flags = QStringLiteral("SELECT h.MovedToHH||':'||t.KerenPayed||':'||t.MamPayed||':'||t.Nirsham "
                                             "FROM ctHH h JOIN ctHH_Tash t USING (Pr,Tpr,Num) WHERE h.Num=1");
        const QString logs = QStringLiteral("SELECT string_agg(IsKizuz||':'||Hasara||':'||Rem||':'||UserName,'|' ORDER BY Tar) "
                                            "FROM WasMovedToHH_HH_Log WHERE Pr='P1' AND Tpr='W' AND Num=1");
        reason = QStringLiteral("   ");
        QCOMPARE(refusal([&] { bills().ToggleMovedToHH(*m_dm->Tb_HH); }), QStringLiteral("חובה להזין סיבה"));
        QCOMPARE(text(flags), QStringLiteral("0:0:0:0"));
        QCOMPARE(text(logs), QString());

        reason = QStringLiteral("Paid in March");
        bills().ToggleMovedToHH(*m_dm->Tb_HH);
        QCOMPARE(text(flags), QStringLiteral("1:1:1:1"));
        QCOMPARE(text(logs), QStringLiteral("0:0:Paid in March:dana"));
        QCOMPARE(m_dm->Tb_HH->FieldByName(QStringLiteral("MovedToHH")).AsBoolean(), true);
        QVERIFY(refusal([&] { bills().DeleteBill(1); }).contains(QStringLiteral("הועבר לתשלום")));

        // Back: asked as a cancellation, logged as one; no OK question.
        const int questions = int(m_ui.questions.size());
        reason = QStringLiteral("Wrong bill");
        bills().ToggleMovedToHH(*m_dm->Tb_HH);
        QCOMPARE(int(m_ui.questions.size()), questions);
        QCOMPARE(text(flags), QStringLiteral("0:0:0:0"));
        QCOMPARE(text(logs), QStringLiteral("0:0:Paid in March:dana|0:1:Wrong bill:dana"));
        QCOMPARE(asked.last(), qMakePair(false, true));

        // The toggle fails after the log: neither stays.
        m_db->exec(QStringLiteral("CREATE FUNCTION nuk.refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                  "$$BEGIN RAISE EXCEPTION 'payments locked'; END$$;"
                                  "CREATE TRIGGER refuse BEFORE UPDATE ON nuk.ctHH_Tash FOR EACH ROW EXECUTE FUNCTION "
                                  "nuk.refuse()"));
        bool failed = false;
        try {
            bills().ToggleMovedToHH(*m_dm->Tb_HH);
        } catch (const NukError &e) {
            failed = e.message().contains(QStringLiteral("payments locked"));
        }
        QVERIFY(failed);
        QCOMPARE(text(flags), QStringLiteral("0:0:0:0"));
        QCOMPARE(text(QStringLiteral("SELECT COUNT(*) FROM WasMovedToHH_HH_Log")), QStringLiteral("2"));
        // A user who cancels the question moves nothing and logs nothing.
        m_db->exec(QStringLiteral("DROP TRIGGER refuse ON nuk.ctHH_Tash"));
        m_ui.answers << false;
        QVERIFY_THROWS_EXCEPTION(NukAbort, bills().ToggleMovedToHH(*m_dm->Tb_HH));
        QCOMPARE(text(QStringLiteral("SELECT COUNT(*) FROM WasMovedToHH_HH_Log")), QStringLiteral("2"));
    }

    void releaseHold()
    {
        bill(1, true, QStringLiteral("Eikuv=1,EikuvFinal=1"));
        bill(2, true, QStringLiteral("Eikuv=1,EikuvFinal=1"));
        openBills(1);
        bills().ReleaseBillHold(1);
        QCOMPARE(text(QStringLiteral("SELECT string_agg(Num||':'||Eikuv||':'||EikuvFinal,'|' ORDER BY Num) FROM ctHH")),
                 QStringLiteral("1:0:0|2:1:1"));
        QCOMPARE(int(m_dm->Tb_HH->FieldByName(QStringLiteral("Num")).AsInteger()), 1);
    }
};

QTEST_MAIN(tst_BillsTab)
#include "tst_BillsTab.moc"

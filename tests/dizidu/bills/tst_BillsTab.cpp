// What the bills tab asks before a bill is opened or produced again, the
// two-level approval without rounds, the release of a hold and the move to
// accounting with its logged reason.
//
// The fixture: contract W of project P1 (an expense contract with one item)
// and bills inserted as rows, produced unless a test says otherwise.
#include "dizidu/bills/Bills.h"
#include "dizidu/bills/HHRep_Perut.h"
#include "dizidu/bills/HHctrl.h"
#include "dizidu/contracts/DM.h"

#include "BillsTestUi.h"

#include "business/ApprovalEngine.h"
#include "business/CustomerNumber.h"
#include "business/MainProgramLookups.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "tests/business/ApprovalTestUi.h"
#include "tests/support/MissingPartRefusal.h"
#include "tests/support/ScriptedBillDialogs.h"
#include "tests/support/TestDatabase.h"
#include "ui/login/SecurityForm.h"

#include <QScopeGuard>
#include <QTest>
#include <functional>
#include <memory>

namespace {

// The windows, with a hook run when a question is asked (another user
// acting while this one reads the question).
class TabUi : public BillsTestUi
{
public:
    // One-shot hook: AskYesNo runs it at the next question and clears it. A test that sets it
    // after the windows are in place can change the database between the moment the code read a
    // record and the moment the user's answer is acted on.
    std::function<void()> onQuestion;
    bool AskYesNo(const QString &text) override
    {
        // The hook is moved out and cleared before it runs, so a question raised from inside the
        // hook, or a later one, does not start it again. It runs ahead of the base class's answer,
        // so its changes are already stored when the caller goes on.
        if (onQuestion) {
            auto run = std::move(onQuestion);
            onQuestion = nullptr;
            run();
        }
        return BillsTestUi::AskYesNo(text);
    }
};

// One message the bills code tried to send, captured by the mail callback set in init so that
// tests can compare recipient, subject and body.
struct Mail
{
    QString to, subject, body;
};

} // namespace

using TBillsCall = std::function<void(TBills &)>;
// Lets a std::function travel through QTest's data tables, since addColumn and QFETCH need a
// registered metatype. The macro specialises a Qt template, so it has to stay at global scope,
// after the alias and outside the anonymous namespace above.
Q_DECLARE_METATYPE(TBillsCall)

class tst_BillsTab : public QObject
{
    Q_OBJECT
private:
    // Declared before the objects that work on it, so it is destroyed after them even if cleanup
    // did not run; cleanup releases them explicitly in the same order.
    std::unique_ptr<TestDatabase> m_db;
    TabUi m_ui;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<ScriptedBillDialogs> m_dialogs;
    QList<Mail> m_mails;

    // Valid from init to cleanup only, because the data module is rebuilt for each test; do not
    // keep the reference across tests.
    TBills &bills() { return *m_dm->Bills; }
    // Reads a single value straight from the database, bypassing the open datasets, so a test sees
    // what was stored and not what a table has buffered. SQL NULL comes back as an empty string,
    // which the checks on an empty log rely on.
    QString text(const QString &sql) { return m_db->value(sql).toString(); }
    // Inserts bill n of contract W with one payment row whose three flags are 0. The month is
    // January 15th 2024 plus n months, so bill 1 is 2024-02-15 and bill 3 is 2024-04-15. The
    // optional extra is a raw SQL assignment list such as "Sofi=1"; it is spliced in before n is
    // filled in, so it must not contain a % marker.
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
    // Rows are inserted behind the datasets' back, so the contract table is closed and opened
    // again before the bills are opened on it and the list is put on the wanted bill. Call it
    // after the SQL that prepares the test. A failed QVERIFY here leaves this helper only; the
    // calling test is marked as failed but continues.
    void openBills(int current)
    {
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("W")));
        bills().OpenBillsDataset(m_dm->Ds_Tpr);
        QVERIFY(m_dm->Tb_HH->Locate(QStringLiteral("Num"), current));
    }
    QString CurrentTextOf(const QString &field)
    {
        return m_dm->Tb_HH->FieldByName(field).AsString();
    }
    // The refusal's message, or "" when the check passed.
    QString refusal(const std::function<void()> &check)
    {
        // The count taken beforehand tells a message shown by this check from one left by an
        // earlier call. An abort that showed nothing new gives "<silent>", so it cannot be
        // mistaken for a pass. Exceptions that are not a NukAbort go on to the caller.
        const int before = int(m_ui.messages.size());
        try {
            check();
        } catch (const NukAbort &) {
            return m_ui.messages.size() > before ? m_ui.messages.last() : QStringLiteral("<silent>");
        }
        return {};
    }

private Q_SLOTS:
    // Runs once for the whole class. The security form made here is shared by the tests and not
    // rebuilt by init, so a user name set on it is not undone by the per-test setup.
    void initTestCase()
    {
        InstallBillsFacet();
        CreateSecurityForm();
    }
    void cleanupTestCase() { DestroySecurityForm(); }
    // QTest calls this before every test function and again before every data row, so each row
    // starts from a fresh database, data module and set of scripted dialogs.
    void init()
    {
        // The expected texts are mostly Hebrew and newBillOtherRefusals switches the language, so
        // it is set again for each test.
        HebrewInterface = true;
        // Clears recorded messages, questions, scripted answers and a hook that never fired. It is
        // done before the data module is constructed with this object.
        m_ui = TabUi();
        m_mails.clear();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // The customer number is cached outside the data module, so one read from a previous
        // test's database has to be dropped before the new module starts up.
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_dialogs = std::make_unique<ScriptedBillDialogs>(*m_dm);
        // The contractor check is replaced by one that accepts everything, so it cannot interfere
        // with the rules under test. Mail goes to m_mails and nothing is sent.
        m_dialogs->contractorCheck = [](const QString &, const QString &) {};
        m_dialogs->mail = [this](const QString &to, const QString &subject, const QString &body) {
            m_mails.append({to, subject, body});
        };
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0)"));
        // Contract W starts as an expense contract (Sug 2) in draft (Status 1) with resource M1.
        // The names Tower and Works turn up again in the expected mail body and in the printed
        // titles.
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,Status,Mash) "
                                  "VALUES ('P1','W',0,'Works','Builder',2,1,'M1')"));
        // Clears the three status limits, so a bill is refused by number only in a test that sets
        // a limit itself.
        m_db->exec(QStringLiteral("UPDATE Setup SET LastHhBehahana=NULL,LastHhMeushar=NULL,LastHhHatum=NULL"));
        if (!m_dm->Tb_Pr->Active())
            m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("W")));
    }
    // Released in the reverse of the order in which init built them: the dialogs were made on the
    // data module, and the module's tables work on the test database.
    void cleanup()
    {
        m_dialogs.reset();
        m_dm.reset();
        m_db.reset();
    }

    // The status limits of a new bill: the limit of the contract's status
    // is the highest bill it may have; none means no limit.
    void newBillByStatus_data()
    {
        // The bills column is how many produced bills already exist, so the one being asked for is
        // bills + 1. With limit 2, one existing bill asks for number 2 and passes, while two
        // existing bills ask for number 3 and are refused. Limit 0 stops even the first bill,
        // whereas NULL stops none.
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
        // The draft limit is 0, which would block any bill if it were consulted. The contract is
        // approved and its own limit is NULL, so the second bill passes.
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
        // The bills are inserted as produced, otherwise the refusal for an unproduced last bill
        // could appear in place of the status limit. The local count hides the bills() accessor,
        // which is why the calls below go through this->.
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
        // An unproduced last bill blocks the next one, and the message must carry its number, 2,
        // and not the number of the bill being asked for.
        bill(2, false);
        QCOMPARE(refusal([&] { bills().CheckNewBillAllowed(); }),
                 QStringLiteral("חשבון אחרון טרם הופק. הפק את חשבון 2 ולאחר מכן הגדר חשבון חדש."));
        HebrewInterface = false;
        QCOMPARE(refusal([&] { bills().CheckNewBillAllowed(); }),
                 QStringLiteral("Please Calculate Bill No. 2 And Than Create A New Bill"));
        HebrewInterface = true;
        // Changed by SQL without reopening a dataset: the check is expected to notice the stored
        // value by itself. From here on the last bill is produced, so the refusals that follow can
        // only come from the missing resource.
        m_db->exec(QStringLiteral("UPDATE ctHH SET WasHufak=1 WHERE Num=2"));
        QCOMPARE(refusal([&] { bills().CheckNewBillAllowed(); }), QString());

        // The setting and the empty resource are both needed for the refusal. Unlike the status
        // limit, this rule applies to producing an existing bill again as well as to a new one.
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
        // Flags are written as Meushar0:Meushar, the project manager's level first and the full
        // approval second. "1:0" therefore means that the manager has approved and the general
        // manager has not.
        QTest::addColumn<QString>("before");   // Meushar0:Meushar
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("bill");     // extra columns of bill 1
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("mails");
        QTest::addColumn<QString>("message");  // the refusal, naming its reason
        const QString needsManager = QStringLiteral("לא מאושר: החשבון טעון תחילה אישור מנהל פרויקט (מאשר ברמה 1). רמת "
                                                    "האישור שלך היא 2; ניתן לאשר לאחר שמאשר ברמה 1 אישר.");
        // The project manager's threshold is 5,000; the bill's own amount 1,000.
        QTest::newRow("manager below threshold sets both") << "0:0" << 1 << false << "" << "1:1" << 0 << "";
        // The amount of 1,000 is below the threshold of 5,000, yet a final bill stops at 1:0 and
        // one mail goes out, because the general manager still has to approve it.
        QTest::newRow("final bill never both") << "0:0" << 1 << false << "Sofi=1" << "1:0" << 1 << "";
        // With 9,000 against a threshold of 5,000 the manager's click sets the first flag only,
        // and the general manager is notified.
        QTest::newRow("manager above threshold") << "0:0" << 1 << false << "TotMiztaber=9000" << "1:0" << 1 << "";
        QTest::newRow("general manager approves") << "1:0" << 2 << false << "" << "1:1" << 0 << "";
        QTest::newRow("general manager cancels manager-only") << "1:0" << 2 << true << "" << "0:0" << 0 << "";
        // Level 2 cannot skip level 1: the flags stay 0:0, no mail is sent and the message names
        // the approval that is missing.
        QTest::newRow("general manager before manager refused")
            << "0:0" << 2 << false << "" << "0:0" << 0 << needsManager;
        QTest::newRow("manager cancels his own") << "1:0" << 1 << true << "TotMiztaber=9000" << "0:0" << 0 << "";
        QTest::newRow("nothing to cancel") << "0:0" << 1 << true << "" << "0:0" << 0
                                           << QStringLiteral("לא מאושר: אין לחשבון אישור לביטול.");
        QTest::newRow("no approver level") << "0:0" << 0 << false << "" << "0:0" << 0
                                           << QStringLiteral("אין לך הרשאה לאשר חשבון: לא הוגדרה לך רמת מאשר (1 מנהל "
                                                             "פרויקט, 2 מנהל כללי).");
    }
    void twoLevelApproval()
    {
        QFETCH(QString, before);
        QFETCH(int, level);
        QFETCH(bool, cancel);
        QFETCH(QString, bill);
        QFETCH(QString, after);
        QFETCH(int, mails);
        QFETCH(QString, message);
        m_db->exec(QStringLiteral("UPDATE Setup SET ctHH_ProjMgrTotalEishur=5000"));
        m_db->exec(QStringLiteral("UPDATE Setup SET ctHH_GenMgrEmail='ceo@example.com'"));
        // The before text is split on the colon, so "1:0" with extra "Sofi=1" becomes
        // "Meushar0=1,Meushar=0,Sofi=1". The fetched column hides the helper of the same name,
        // hence this->.
        this->bill(1, true, QStringLiteral("Meushar0=%1,Meushar=%2").arg(before.section(':', 0, 0), before.section(':', 1, 1))
                                + (bill.isEmpty() ? QString() : QLatin1Char(',') + bill));
        openBills(1);
        m_dialogs->approverLevel = [level](int) { return level; };
        // Some rows end in a refusal and others do not. The abort is swallowed here because the
        // outcome is judged below by the stored flags, the mails and the last message.
        try {
            bills().ToggleBillApproval(*m_dm->Tb_HH, !cancel, cancel);
        } catch (const NukAbort &) {
        }
        QCOMPARE(text(QStringLiteral("SELECT Meushar0||':'||Meushar FROM ctHH WHERE Num=1")), after);
        QCOMPARE(int(m_mails.size()), mails);
        // value() returns an empty string for an index outside the list, so a refusal that showed
        // no message fails the comparison instead of reading from an empty list. Rows with an
        // empty message do not look at the messages.
        if (!message.isEmpty())
            QCOMPARE(m_ui.messages.value(m_ui.messages.size() - 1), message);
        // The 2/24 comes from bill 1's date, 2024-02-15, written by the bill helper. The subject
        // is a fixed heading followed by the same text as the body.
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
        m_dialogs->approverLevel = [](int) { return 1; };
        // The other user's approval lands while this one confirms.
        m_ui.onQuestion = [this] {
            m_db->exec(QStringLiteral("UPDATE ctHH SET Meushar0=1 WHERE Num=1"));
        };
        QVERIFY_THROWS_EXCEPTION(NukAbort, bills().ToggleBillApproval(*m_dm->Tb_HH, false, false));
        // This value comes from the hook's update; the refused click must leave it as it is.
        QCOMPARE(text(QStringLiteral("SELECT Meushar0||':'||Meushar FROM ctHH WHERE Num=1")), QStringLiteral("1:0"));
        QCOMPARE(m_ui.messages.last(), QStringLiteral("הרשומה עודכנה ע\"י משתמש אחר. רענן נתונים ונסה שנית."));
        // The refusal must be shown exactly once, not repeated while the exception passes through
        // outer handlers.
        QCOMPARE(m_ui.messages.count(QStringLiteral("הרשומה עודכנה ע\"י משתמש אחר. רענן נתונים ונסה שנית.")), 1);
        // The list shows what is stored now.
        QCOMPARE(m_dm->Tb_HH->FieldByName(QStringLiteral("Meushar0")).AsBoolean(), true);
        QVERIFY(m_mails.isEmpty());
        // The refusal has to close its transaction too, otherwise later statements on the same
        // connection would run inside it.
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
        // The lambda reads reason by reference, so assigning the variable between calls changes
        // what the next dialog returns. Returning true stands for OK; the two flags it was called
        // with are kept for the check on the way back.
        m_dialogs->movedToHHReason = [&](bool isKizuz, bool cancelling, QString &r) {
            asked.append({isKizuz, cancelling});
            r = reason;
            return true;
        };
        // Reads the bill's flag followed by its payment's three flags, so a half-done move shows
        // up as something like 1:0:0:0.
        const QString flags = QStringLiteral("SELECT h.MovedToHH||':'||t.KerenPayed||':'||t.MamPayed||':'||t.Nirsham "
                                             "FROM ctHH h JOIN ctHH_Tash t USING (Pr,Tpr,Num) WHERE h.Num=1");
        // Log rows in order of Tar, each as IsKizuz:Hasara:Rem:UserName. Without rows string_agg
        // gives NULL, which text() turns into the empty string expected after the refused attempt.
        const QString logs = QStringLiteral("SELECT string_agg(IsKizuz||':'||Hasara||':'||Rem||':'||UserName,'|' ORDER BY Tar) "
                                            "FROM WasMovedToHH_HH_Log WHERE Pr='P1' AND Tpr='W' AND Num=1");
        // Blanks alone count as no reason, even though the dialog itself was confirmed; neither
        // the flags nor the log may change.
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
            // Matching the trigger's own text makes sure that the move failed at the payments and
            // not at some earlier step.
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

    // "פרטי חשבון": what OK writes. The payments follow the new dates unless
    // the bill is moved to accounting; the first payment carries the
    // invoice; a failure writing the payments leaves the details as they
    // were (they commit together); Cancel writes nothing.
    void billDetails_data()
    {
        QTest::addColumn<bool>("moved");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("paymentsFail");
        QTest::addColumn<QString>("bill");     // Heshbonit|MoedTash after
        QTest::addColumn<QString>("payments"); // Tash:Heshbonit:MoedTash after
        // The bill and its payment both start at 2024-03-31 and the form sets 2024-06-30. Here the
        // payment takes the new date, while in the moved row it keeps 2024-03-31 and receives only
        // the invoice number.
        QTest::newRow("OK: payments rebuilt") << false << true << false << "INV-7|2024-06-30" << "1:INV-7:2024-06-30";
        QTest::newRow("moved: payments kept, invoice copied") << true << true << false << "INV-7|2024-06-30"
                                                              << "1:INV-7:2024-03-31";
        QTest::newRow("cancel: nothing") << false << false << false << "|2024-03-31" << "1::2024-03-31";
        QTest::newRow("payments fail: nothing") << false << true << true << "|2024-03-31" << "1::2024-03-31";
    }
    void billDetails()
    {
        QFETCH(bool, moved);
        QFETCH(bool, ok);
        QFETCH(bool, paymentsFail);
        QFETCH(QString, bill);
        QFETCH(QString, payments);
        this->bill(1, true, QStringLiteral("TTS_Ahuz=100,MoedTash='2024-03-31',MovedToHH=%1,Meushar=1,Meushar0=1").arg(moved ? 1 : 0));
        // The bill helper leaves the payment without a date, so it is given the bill's original
        // one. A kept payment can then be told from a rebuilt one.
        m_db->exec(QStringLiteral("UPDATE ctHH_Tash SET MoedTash='2024-03-31'"));
        openBills(1);
        // Created after the bill helper has inserted its payment, because the trigger refuses
        // every insert into that table and would break the fixture as well. It fires when the
        // payments are rebuilt.
        if (paymentsFail)
            m_db->exec(QStringLiteral("CREATE FUNCTION nuk.refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                      "$$BEGIN RAISE EXCEPTION 'payments locked'; END$$;"
                                      "CREATE TRIGGER refuse BEFORE INSERT ON nuk.ctHH_Tash FOR EACH ROW EXECUTE FUNCTION "
                                      "nuk.refuse()"));
        bool rulesOffWhileShown = false;
        // Plays the user in the form. It first records that the table is in edit mode with its
        // BeforePost and BeforeEdit handlers removed, then types the invoice and date, and finally
        // returns OK or Cancel. The values are typed in every row, so Cancel has something to
        // discard.
        m_dialogs->detailsForm = [&] {
            TNukTable &hh = *m_dm->Tb_HH;
            rulesOffWhileShown = hh.IsEditing() && !hh.BeforePost && !hh.BeforeEdit;
            hh.FieldByName(QStringLiteral("Heshbonit")).SetAsString(QStringLiteral("INV-7"));
            hh.FieldByName(QStringLiteral("MoedTash")).SetAsDateTime(QDateTime(QDate(2024, 6, 30), QTime()));
            return ok;
        };
        bool failed = false;
        try {
            bills().EditBillDetails();
        } catch (const NukError &e) {
            failed = e.message().contains(QStringLiteral("payments locked"));
        }
        QCOMPARE(failed, paymentsFail);
        // An approved, produced bill is edited here with its own rules off;
        // they are back afterwards, in every case.
        QVERIFY(rulesOffWhileShown);
        QVERIFY(m_dm->Tb_HH->BeforePost && m_dm->Tb_HH->BeforeEdit);
        QVERIFY(!m_dm->Tb_HH->IsEditing());
        // A missing invoice is read as an empty text, since joining NULL with || would make the
        // whole result NULL.
        QCOMPARE(text(QStringLiteral("SELECT COALESCE(Heshbonit,'')||'|'||CAST(MoedTash AS date) FROM ctHH WHERE Num=1")), bill);
        QCOMPARE(text(QStringLiteral("SELECT string_agg(Tash||':'||COALESCE(Heshbonit,'')||':'||CAST(MoedTash AS date),'|') "
                                     "FROM ctHH_Tash WHERE Num=1")),
                 payments);
        // The list shows what is stored.
        QCOMPARE(m_dm->Tb_HH->FieldByName(QStringLiteral("Heshbonit")).AsString(), bill.section('|', 0, 0));
    }

    // The bill's file link: read, set to the chosen document's key (bound:
    // a name with a quote), no file copied.
    void fileLink()
    {
        // Two bills are inserted so that the count at the end can show that the link was written
        // to bill 2 alone.
        bill(1);
        bill(2);
        openBills(2);
        QCOMPARE(bills().BillFileLink(2), QString());
        const QString path = QStringLiteral("/tmp/it's bill 2.pdf");
        bills().LinkBillFile(2, path);
        QCOMPARE(bills().BillFileLink(2), GetDocumentKey(m_dm->DB, path));
        // Two empty keys would also compare equal above, so the link must be shown to hold
        // something.
        QVERIFY(!bills().BillFileLink(2).isEmpty());
        // COUNT on a column skips NULLs, so 1 means that bill 1 is still without a link.
        QCOMPARE(text(QStringLiteral("SELECT COUNT(Link_HH) FROM ctHH")), QStringLiteral("1"));
    }

    // With approval rounds the tab signs through the engine: a bill not
    // produced is refused naming it; an unapproved previous bill only
    // warns; the signature lands on the bill and the bill's rules are back.
    void engineApproval()
    {
        // Two stations, with dana responsible for the first and u2 for the second. As the
        // signed-in user is dana, her approval must land in station 1's columns, htm1 and
        // User_htm1.
        m_db->exec(QStringLiteral("INSERT INTO htmTahanotHH (Tahana,Teur) VALUES (1,'תחנה 1'),(2,'תחנה 2')"));
        m_db->exec(QStringLiteral("INSERT INTO htmAhraiHH (Pr,Tahana,Sug,UserName) VALUES ('P1',1,1,'dana'),('P1',2,1,'u2')"));
        m_db->exec(QStringLiteral("UPDATE Tpr SET SugSevev=1 WHERE Tpr='W'"));
        SecurityForm->UserName = QStringLiteral("dana");
        bill(1);
        bill(2);
        bill(3, false);
        // The bills were inserted without a round type, so they are given the same one that the
        // contract received above.
        m_db->exec(QStringLiteral("UPDATE ctHH SET SugSevev=1"));
        ScriptedApprovalUi approvalUi;
        TApprovalEngine engine(m_dm->DB, approvalUi);
        engine.SetBillStationCount(2);
        bills().Approvals = &engine;
        // Approvals is a plain pointer to an engine on this function's stack. The guard is
        // declared after the engine and so runs before it is destroyed, also when a failed check
        // returns early.
        const auto cleanup = qScopeGuard([this] { bills().Approvals = nullptr; });

        openBills(3);
        QCOMPARE(refusal([&] { bills().ApproveBill(false); }), QStringLiteral("חשבון אחרון טרם הופק.3"));
        // The table's handlers must be in place after a refusal too, not just after a successful
        // approval.
        QVERIFY(m_dm->Tb_HH->BeforeEdit);

        openBills(2);
        bills().ApproveBill(false);
        // Bill 1 is unsigned, yet bill 2 may be approved: the user is warned, and bill 1 stays
        // unsigned as checked below.
        QVERIFY(m_ui.messages.contains(QStringLiteral("שים לב, חשבון קודם טרם אושר.")));
        QCOMPARE(text(QStringLiteral("SELECT COALESCE(htm1,0)||':'||COALESCE(User_htm1,'') FROM ctHH WHERE Num=2")),
                 QStringLiteral("1:dana"));
        QCOMPARE(text(QStringLiteral("SELECT COALESCE(htm1,0) FROM ctHH WHERE Num=1")), QStringLiteral("0"));
        QVERIFY(m_dm->Tb_HH->BeforeEdit && m_dm->Tb_HH->BeforePost && m_dm->Tb_HH->AfterEdit);
        QVERIFY(!m_dm->Tb_HH->IsEditing());

        // Cancelling through the engine takes the signature back.
        bills().CancelBillApproval();
        QCOMPARE(text(QStringLiteral("SELECT COALESCE(htm1,0) FROM ctHH WHERE Num=2")), QStringLiteral("0"));

        // A bill received in the portal: none of the three.
        m_db->exec(QStringLiteral("UPDATE ctHH SET NiklatBaPortal=1 WHERE Num=2"));
        // The portal flag was set by SQL, so the list is reopened to pick it up before both the
        // hold and the cancellation are refused.
        openBills(2);
        QCOMPARE(refusal([&] { bills().ApproveBill(true); }), QStringLiteral("נקלט בפורטל"));
        QCOMPARE(refusal([&] { bills().CancelBillApproval(); }), QStringLiteral("נקלט בפורטל"));
    }

    // The edited titles: offered as computed for the bill, printed instead
    // of them, forgotten when the list moves to another bill.
    void editedTitles()
    {
        bill(1);
        bill(2);
        THHctrl printer(*m_dm);
        bills().Printer = &printer;
        const auto cleanup = qScopeGuard([this] { bills().Printer = nullptr; });
        openBills(2);
        std::array<QString, 4> offered;
        // The titles arrive filled in with the computed texts and are edited in place. One is
        // changed and the others left alone, to show that an unedited title is kept as it was
        // offered.
        m_dialogs->billTitles = [&](std::array<QString, 4> &titles) {
            offered = titles;
            titles[2] = QStringLiteral("חשבון מתוקן");
            return true;
        };
        bills().EditBillTitles();
        QVERIFY(offered[2].contains(QStringLiteral("2")));
        QVERIFY(offered[3].contains(QStringLiteral("P1-Tower")));
        QVERIFY(printer.HHRep_Perut->TitlesOverridden);
        QCOMPARE(printer.HHRep_Perut->OverriddenTitles[2], QStringLiteral("חשבון מתוקן"));
        QCOMPARE(printer.HHRep_Perut->OverriddenTitles[3], offered[3]);
        // Staying on the bill keeps them; another bill drops them.
        bills().Tb_HHAfterScroll();
        QVERIFY(printer.HHRep_Perut->TitlesOverridden);
        QVERIFY(m_dm->Tb_HH->Locate(QStringLiteral("Num"), 1));
        QVERIFY(!printer.HHRep_Perut->TitlesOverridden);
        // A cancelled form changes nothing.
        m_dialogs->billTitles = [](std::array<QString, 4> &) { return false; };
        bills().EditBillTitles();
        QVERIFY(!printer.HHRep_Perut->TitlesOverridden);
    }

    // Straight to the printer: asked first (Cancel prints nothing); a
    // back-to-back bill prints with the expense bills it took, each on its
    // own contract, and the list comes back to the bill.
    void directPrintWithBackToBack()
    {
        // INC is the back-to-back income contract and X2 a second expense contract beside W. INC
        // and X2 get two bills each in the loop below, so a wrong bill number would be noticed.
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug,Status,B2B) VALUES ('P1','INC',0,'Income',1,1,1),"
                                  "('P1','X2',0,'Expense 2',2,1,0)"));
        for (const char *c : {"INC", "X2"})
            m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,WasHufak) VALUES ('P1','%1',1,'2024-02-15',1),"
                                      "('P1','%1',2,'2024-03-15',1)")
                           .arg(QLatin1String(c)));
        bill(1);
        bill(2);
        // Bill 2 of INC took W's bill 2 and X2's bill 1. Printing it should therefore give INC/2,
        // W/2, X2/1, in that order.
        m_db->exec(QStringLiteral("INSERT INTO ctB2BHH (Pr,Tpr,Num,TprKbl,NumKbl) VALUES ('P1','INC',2,'W',2),('P1','INC',2,'X2',1)"));
        THHctrl printer(*m_dm);
        bills().Printer = &printer;
        const auto cleanup = qScopeGuard([this] { bills().Printer = nullptr; });
        QStringList printed;
        // Notes the contract and number the bills table stands on at the moment of printing, which
        // proves that the list was really moved to each expense contract and not just asked to
        // print.
        m_dialogs->printToPrinter = [&] {
            printed << CurrentTextOf(QStringLiteral("Tpr")) + QLatin1Char('/') + CurrentTextOf(QStringLiteral("Num"));
        };
        int returned = 0;
        const QMetaObject::Connection back = connect(&bills(), &TBills::ContractReturned, this, [&] { ++returned; });
        // The lambda counts into a local variable while the bills object lives until cleanup, so
        // the connection has to be cut before this function returns.
        const auto disconnectBack = qScopeGuard([back] { disconnect(back); });
        // The contracts inserted above are not in the open table yet, and openBills always goes to
        // W, so its steps are repeated here for INC.
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("INC")));
        bills().OpenBillsDataset(m_dm->Ds_Tpr);
        QVERIFY(m_dm->Tb_HH->Locate(QStringLiteral("Num"), 2));

        m_dialogs->printSetup = [] { return false; };
        QVERIFY_THROWS_EXCEPTION(NukAbort, bills().PrintCurrentBillDirect());
        QVERIFY(printed.isEmpty());

        m_dialogs->printSetup = [] { return true; };
        bills().PrintCurrentBillDirect();
        QCOMPARE(printed, (QStringList{"INC/2", "W/2", "X2/1"}));
        // The signal comes once, after the whole run, and not once for each contract visited; the
        // list is then back on INC's bill 2.
        QCOMPARE(returned, 1);
        QCOMPARE(m_dm->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString(), QStringLiteral("INC"));
        QCOMPARE(int(m_dm->Tb_HH->FieldByName(QStringLiteral("Num")).AsInteger()), 2);

        // Not back-to-back: the bill alone.
        printed.clear();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("W")));
        bills().OpenBillsDataset(m_dm->Ds_Tpr);
        QVERIFY(m_dm->Tb_HH->Locate(QStringLiteral("Num"), 2));
        bills().PrintCurrentBillDirect();
        QCOMPARE(printed, QStringList{"W/2"});
    }

    // The column chooser is refused on customer 1270's expense contracts.
    void columnChooser()
    {
        bill(1);
        THHctrl printer(*m_dm);
        bills().Printer = &printer;
        const auto cleanup = qScopeGuard([this] { bills().Printer = nullptr; });
        int shown = 0;
        m_dialogs->columnChooser = [&](TSelectHhCol &) { ++shown; };
        openBills(1);
        // The customer number is not 1270 yet, so the chooser opens although W is an expense
        // contract. This gives the refusal below something to differ from.
        bills().ChooseBillPrintColumns();
        QCOMPARE(shown, 1);
        m_db->exec(QStringLiteral("UPDATE Setup SET Kbl=1270"));
        // Without this the number cached earlier could still be used and the change to 1270 would
        // go unnoticed.
        ResetCustomerNumberCache();
        QCOMPARE(refusal([&] { bills().ChooseBillPrintColumns(); }), QStringLiteral("לא ניתן לבחור עמודות לתת פרויקט הוצאות"));
        QCOMPARE(shown, 1);
        ResetCustomerNumberCache();
    }

    // The program always installs its approval engine and the bills'
    // printer; an order that needs one while it is unset is refused naming
    // the missing part, in Hebrew and in English, and nothing is written.
    void withoutProgramServicesRefused_data()
    {
        QTest::addColumn<TBillsCall>("call");
        QTest::addColumn<QString>("hebrew");
        QTest::addColumn<QString>("english");
        const QString rounds = QStringLiteral("סבבי האישורים"), roundsEn = QStringLiteral("its approval rounds");
        const QString prints = QStringLiteral("הדפסות החשבונות"), printsEn = QStringLiteral("the bills' printouts");
        // Each row wraps one order as a callable, so a single test body can run them all. The two
        // text columns name the part that must appear in the refusal: the approval rounds for the
        // first five rows, the printouts for the rest.
        QTest::newRow("approve") << TBillsCall([](TBills &b) { b.ApproveBill(false); }) << rounds << roundsEn;
        QTest::newRow("hold") << TBillsCall([](TBills &b) { b.ApproveBill(true); }) << rounds << roundsEn;
        QTest::newRow("cancel approval") << TBillsCall([](TBills &b) { b.CancelBillApproval(); }) << rounds << roundsEn;
        QTest::newRow("contract round")
            << TBillsCall([](TBills &b) { b.SignContractRound(QStringLiteral("P1"), QStringLiteral("W")); }) << rounds
            << roundsEn;
        QTest::newRow("bill's PDF") << TBillsCall([](TBills &b) { b.SaveCurrentBillPdf(); }) << rounds << roundsEn;
        QTest::newRow("print") << TBillsCall([](TBills &b) { b.PrintCurrentBill(0); }) << prints << printsEn;
        QTest::newRow("print columns") << TBillsCall([](TBills &b) { b.ChooseBillPrintColumns(); }) << prints
                                       << printsEn;
        QTest::newRow("print titles") << TBillsCall([](TBills &b) { b.EditBillTitles(); }) << prints << printsEn;
        QTest::newRow("straight to the printer") << TBillsCall([](TBills &b) { b.PrintCurrentBillDirect(); })
                                                 << prints << printsEn;
    }
    void withoutProgramServicesRefused()
    {
        QFETCH(TBillsCall, call);
        QFETCH(QString, hebrew);
        QFETCH(QString, english);
        bill(1);
        openBills(1);
        // Checks the starting point: the data module is new for this row and nothing has installed
        // an engine or a printer on it.
        QVERIFY(!bills().Approvals && !bills().Printer);
        int asked = 0;
        // These dialogs count their calls and let the order go on. The count of 0 below shows that
        // the refusal comes before the user is asked anything, not after he has filled in a form.
        m_dialogs->printSetup = [&] { return ++asked > 0; };
        m_dialogs->billTitles = [&](std::array<QString, 4> &) { return ++asked > 0; };
        m_dialogs->columnChooser = [&](TSelectHhCol &) { ++asked; };
        QCOMPARE(RefusalShownInBothLanguages([&] { call(bills()); }), MissingPartRefusal(hebrew, english));
        QCOMPARE(asked, 0);
        QCOMPARE(text(QStringLiteral("SELECT COALESCE(Meushar0,0)||':'||COALESCE(Meushar,0)||':'||COALESCE(htm1,0) "
                                     "FROM ctHH WHERE Num=1")),
                 QStringLiteral("0:0:0"));
    }

    // Releasing a hold clears both hold flags of the given bill and leaves other bills alone. Both
    // bills start at 1:1; after releasing bill 1 the stored flags read "1:0:0|2:1:1", with the
    // bill number first, and the list still stands on bill 1.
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

// The Q_OBJECT class is defined in this source file and not in a header, so moc's output has to be
// included below, after the class.
QTEST_MAIN(tst_BillsTab)
#include "tst_BillsTab.moc"

// What the bill-approval window does to its rows on a real database: the
// checks before the approval engine (portal, unproduced bill, previous
// bill, the client edition's budget check), several rows with a refusal in
// the middle, two windows on two connections, cancelling a payment hold,
// the transfer to accounting and the superuser's tools.
#include "dizidu/bills/ApprovalActions.h"
#include "dizidu/bills/ApprovalLists.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/DM.h"

#include "BillsTestUi.h"

#include "business/ApprovalEngine.h"
#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/business/ApprovalTestUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/login/SecurityForm.h"

#include <QTest>
#include <memory>

namespace {
// The tests compare these two texts whole with the recorded messages, so a change of wording in
// the window has to be repeated here.
const QString kPortal = QStringLiteral("נקלט בפורטל");
const QString kChanged = QStringLiteral("הרשומה עודכנה ע\"י משתמש אחר. רענן נתונים ונסה שנית.");
} // namespace

// init() gives each test a database of its own with one project, one contract and three stations,
// and builds the data module, the engine, the lists and the actions on it, each on top of the ones
// before. A test inserts bills with bill(), stands the list on one with openOn() and wraps the
// action in run(), which turns a refusal into false. Results are then read back from the database
// with codes() or value(), and from the list row where the window has to show the change as well.
class tst_ApprovalActions : public QObject
{
    Q_OBJECT
private:
    // Declared in the order they are built: members are destroyed backwards, so the actions go
    // before the lists and the engine, and both scripted Uis outlive the objects that were given
    // them.
    std::unique_ptr<TestDatabase> m_db;
    // Tests change the user and the rights after the data module was built on this object, and
    // expect the next action to notice.
    BillsTestUi m_ui;
    // Gathers the messages and answers the questions according to okToQuestions. Messages pile up
    // during a test, so clear them before a step whose messages are compared as a whole list.
    ScriptedApprovalUi m_approvalUi;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TApprovalEngine> m_engine;
    std::unique_ptr<TApprovalLists> m_lists;
    std::unique_ptr<TApprovalActions> m_actions;

    // Adds bill num to contract T1. The codes fill the station columns from htm1 on, so "1,0,0"
    // means station 1 has signed and stations 2 and 3 have not. SugSevev is 1, the round type for
    // which init() names the signers.
    void bill(int num, const QString &codes, bool produced = true)
    {
        const QStringList c = codes.split(QLatin1Char(','));
        QStringList cols, vals;
        for (int n = 1; n <= c.size(); ++n) {
            cols << QStringLiteral("htm%1").arg(n);
            vals << c[n - 1];
        }
        // Each arg() fills the lowest marker still left, so the calls must keep this order:
        // columns, number, produced flag, codes. The values go in without quotes, which is why the
        // codes must be plain numbers.
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,Tar,SugSevev,WasHufak,%1) VALUES "
                                  "('P1','T1',%2,'2026-01-15',LOCALTIMESTAMP(0),1,%3,%4)")
                       .arg(cols.join(QLatin1Char(',')))
                       .arg(num)
                       .arg(produced ? 1 : 0)
                       .arg(vals.join(QLatin1Char(','))));
    }
    // Reads the first three stations straight from the table, with NULL shown as 0. It tells what
    // was stored, not what the list still displays.
    QString codes(int num)
    {
        return m_db->value(QStringLiteral("SELECT concat_ws(',',COALESCE(htm1,0),COALESCE(htm2,0),COALESCE(htm3,0)) "
                                          "FROM ctHH WHERE Pr='P1' AND Tpr='T1' AND Num=%1")
                               .arg(num))
            .toString();
    }
    // Rebuilds the list first, because bills inserted by plain SQL are not in it yet. A failed
    // QVERIFY leaves only this helper: the test is marked as failed, but the caller runs on.
    void openOn(int num)
    {
        m_lists->RefreshLists();
        QVERIFY(m_lists->CurrentDataset()->Locate(QStringLiteral("Pr;Tpr;Num"),
                                                  QVariantList{QStringLiteral("P1"), QStringLiteral("T1"), num}));
    }
    // Runs an action; true when it was carried out.
    template <typename F> bool run(F action)
    {
        // An action that refuses ends in NukAbort, after giving its message. That is an expected
        // outcome here, so it becomes false.
        try {
            action();
        } catch (const NukAbort &) {
            return false;
        } catch (const std::exception &e) {
            // The driver's words in the log before the test fails on it.
            qWarning("%s", e.what());
            // Passed on, so that a database error is never mistaken for the refusal that a !run()
            // check expects.
            throw;
        }
        return true;
    }
    // The customer number is cached outside the database, so the cache has to be dropped after the
    // update or the former number could stay in force.
    void setCustomer(int kbl)
    {
        m_db->exec(QStringLiteral("UPDATE Setup SET Kbl=%1").arg(kbl));
        ResetCustomerNumberCache();
    }

private Q_SLOTS:
    // Runs once, ahead of the first init(), which writes the user's name into the global
    // SecurityForm and so needs the form to exist.
    void initTestCase()
    {
        InstallBillsFacet();
        CreateSecurityForm();
    }
    void cleanupTestCase() { DestroySecurityForm(); }
    void init()
    {
        // A global that checksBeforeTheEngine switches off. Setting it here keeps a test that
        // stopped half-way from changing the language of the next one.
        HebrewInterface = true;
        m_ui = BillsTestUi();
        m_ui.user = QStringLiteral("u1");
        m_approvalUi = ScriptedApprovalUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // The cached number may come from the previous test's database, so it is dropped before
        // the data module starts on the new one.
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        // The user's name is held both here and in m_ui. A test that changes user sets the two
        // together.
        SecurityForm->UserName = m_ui.user;
        m_db->exec(QStringLiteral("INSERT INTO htmTahanotHH (Tahana,Teur) VALUES (1,'תחנה 1'),(2,'תחנה 2'),(3,'תחנה 3')"));
        // One signer for each station of round type 1. From "0,0,0", an approval by u1 gives
        // "1,0,0", and one by u2 after it gives "1,1,0".
        m_db->exec(QStringLiteral("INSERT INTO htmAhraiHH (Pr,Tahana,Sug,UserName) VALUES ('P1',1,1,'u1'),('P1',2,1,'u2'),"
                                  "('P1',3,1,'u3')"));
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','פרויקט א',1,0)"));
        // The contract's own row has Num 0, the number by which contracts mode finds it.
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug,Status,SugSevev) VALUES "
                                  "('P1','T1',0,'שלד',2,1,1)"));
        m_engine = std::make_unique<TApprovalEngine>(m_dm->DB, m_approvalUi);
        m_lists = std::make_unique<TApprovalLists>(*m_dm, *m_engine);
        m_lists->AddStationColumns();
        m_lists->SetMode(TApprovalLists::Bills);
        m_actions = std::make_unique<TApprovalActions>(*m_lists);
        // No contractor documents check is installed, so the outcomes below depend on the other
        // checks alone.
        m_actions->ContractorDocumentsCheck = nullptr;
    }
    void cleanup()
    {
        // Taken down in the reverse of the building order: each object works through the ones
        // built before it, and the database must outlast the data module connected to it.
        m_actions.reset();
        m_lists.reset();
        m_engine.reset();
        m_dm.reset();
        m_db.reset();
        // The database is gone, so a number read from it must not live on in the cache.
        setCustomerCacheClear();
    }
    void setCustomerCacheClear() { ResetCustomerNumberCache(); }

    // A bill received in the contractors' portal can be neither approved,
    // held, refused nor have its round cancelled here.
    void portalBillBlocksAllFour_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("approve") << "approve";
        QTest::newRow("hold") << "hold";
        QTest::newRow("refuse") << "refuse";
        QTest::newRow("cancel round") << "cancel";
    }
    void portalBillBlocksAllFour()
    {
        QFETCH(QString, action);
        // With the right granted, the "cancel round" row can only be stopped by the portal check,
        // not by a missing right.
        m_ui.rights << QStringLiteral("CancelAllHatimot");
        bill(1, QStringLiteral("1,0,0"));
        m_db->exec(QStringLiteral("UPDATE ctHH SET NiklatBaPortal=1"));
        // Station 1 has signed and u2 answers for station 2, so the bill is at this user's turn
        // and the refusal is not about the order of signing.
        SecurityForm->UserName = m_ui.user = QStringLiteral("u2");
        openOn(1);
        const bool done = run([&] {
            // An empty key list means the row the list stands on. The second argument chooses
            // between approving (false) and holding the payment (true).
            if (action == QLatin1String("approve"))
                m_actions->SignSelectedRows({}, false);
            else if (action == QLatin1String("hold"))
                m_actions->SignSelectedRows({}, true);
            else if (action == QLatin1String("refuse"))
                m_actions->Refuse();
            else
                m_actions->CancelRound();
        });
        QVERIFY(!done);
        // Comparing the whole list also proves that the portal text is the only message: the stop
        // comes before further checks can speak. The empty log below shows that nothing was
        // recorded either.
        QCOMPARE(m_approvalUi.messages, QStringList{kPortal});
        QCOMPARE(codes(1), QStringLiteral("1,0,0"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM htmLogHH")).toInt(), 0);
    }

    void checksBeforeTheEngine()
    {
        // Not produced: refused with its number.
        bill(1, QStringLiteral("0,0,0"), false);
        openOn(1);
        QVERIFY(!run([&] { m_actions->SignSelectedRows({}, false); }));
        // The bill's number is appended directly to the sentence, here 1 after the full stop.
        QCOMPARE(m_approvalUi.messages, QStringList{QStringLiteral("חשבון אחרון טרם הופק.1")});
        QCOMPARE(codes(1), QStringLiteral("0,0,0"));
        // The language is looked up when the message is given, so the same bill, still current
        // after the refusal, now answers in English.
        HebrewInterface = false;
        m_approvalUi.messages.clear();
        QVERIFY(!run([&] { m_actions->SignSelectedRows({}, false); }));
        QCOMPARE(m_approvalUi.messages, QStringList{QStringLiteral("Please Calculate Bill No. 1")});
        HebrewInterface = true;

        // The previous bill unapproved: a warning, and the approval goes on.
        bill(2, QStringLiteral("0,0,0"));
        // Bill 1 is still neither produced nor signed. Only the bill being approved must be
        // produced; the one before it merely causes the warning, and run() returns true.
        openOn(2);
        m_approvalUi.messages.clear();
        QVERIFY(run([&] { m_actions->SignSelectedRows({}, false); }));
        QCOMPARE(m_approvalUi.messages, QStringList{QStringLiteral("שים לב, חשבון קודם טרם אושר.")});
        QCOMPARE(codes(2), QStringLiteral("1,0,0"));
        // The list row shows what was stored.
        QCOMPARE(m_lists->Query->FieldByName(QStringLiteral("htm1")).AsInteger(), 1);
        QCOMPARE(m_db->value(QStringLiteral("SELECT UserName FROM htmLogHH")).toString(), QStringLiteral("u1"));
    }

    // The contract's bills list stands on a bill that the approval window
    // signs, once while the bill is browsed and once while it is being
    // edited: each save of the bill goes through and keeps the signatures.
    void billsListFollowsSignatures()
    {
        bill(1, QStringLiteral("0,0,0"));
        m_db->exec(QStringLiteral("UPDATE ctHH SET TTS_Ahuz=100"));
        // Opened from master to detail: the project, then the contract. The bills are opened for
        // the current contract, so T1 must be located before OpenBillsDataset.
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
        m_dm->Bills->OpenBillsDataset(m_dm->Ds_Tpr);
        // A second dataset over the same ctHH row as the approval list. A signature made through
        // the list changes that row without passing through this one.
        TNukTable &hh = *m_dm->Tb_HH;
        QVERIFY(hh.Locate(QStringLiteral("Num"), 1));
        const auto rem = [&hh](const char *text) { hh.FieldByName(QStringLiteral("Rem")).SetAsString(QLatin1String(text)); };
        openOn(1);
        QVERIFY(run([&] { m_actions->SignSelectedRows({}, false); }));
        // The row was signed in the database after this dataset read it. The save must accept that
        // difference instead of taking it for another user's change.
        hh.Edit();
        rem("after the first");
        hh.Post();
        // This edit stays open while u2 signs, so its buffer was filled when htm2 was still 0.
        // Post must neither fail nor write that old 0 back over the signature.
        hh.Edit();
        rem("during the second");
        SecurityForm->UserName = m_ui.user = QStringLiteral("u2");
        openOn(1);
        QVERIFY(run([&] { m_actions->SignSelectedRows({}, false); }));
        hh.Post();
        QCOMPARE(codes(1), QStringLiteral("1,1,0"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT Rem FROM ctHH WHERE Num=1")).toString(),
                 QStringLiteral("during the second"));
        // The dataset itself has picked up station 2's signature, not just the table.
        QCOMPARE(hh.FieldByName(QStringLiteral("htm2")).AsInteger(), 1);
    }

    // The selected rows are handled in key order and each one stands by itself. Bills 1 and 2 keep
    // their signatures when bill 3 is refused, and bills 4 and 5 are never reached.
    void fiveSelectedThirdRefused()
    {
        // Only bill 3 is added as not produced, which puts the refusal in the middle of the
        // selection.
        for (int n = 1; n <= 5; ++n)
            bill(n, QStringLiteral("0,0,0"), n != 3);
        m_lists->RefreshLists();
        QList<QVariantList> keys;
        for (int n = 1; n <= 5; ++n)
            keys << QVariantList{QStringLiteral("P1"), QStringLiteral("T1"), n};
        QVERIFY(!run([&] { m_actions->SignSelectedRows(keys, false); }));
        QStringList after;
        for (int n = 1; n <= 5; ++n)
            after << codes(n);
        QCOMPARE(after, QStringList({QStringLiteral("1,0,0"), QStringLiteral("1,0,0"), QStringLiteral("0,0,0"),
                                     QStringLiteral("0,0,0"), QStringLiteral("0,0,0")}));
        // Looks for the text anywhere in the list, since the rows handled earlier may have given
        // warnings of their own.
        QVERIFY(m_approvalUi.messages.contains(QStringLiteral("חשבון אחרון טרם הופק.3")));
    }

    // The client edition: the budget module's check, or a stop when it is
    // missing; skipped when the next bill is approved already. In contracts
    // mode the next bill is bill 1.
    void clientEditionBudgetCheck_data()
    {
        QTest::addColumn<bool>("contracts");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("overItem");
        QTest::addColumn<bool>("nextApproved");
        QTest::addColumn<QString>("asked"); // the bill the check was asked for, '-' none
        QTest::addColumn<QString>("message");
        QTest::newRow("bill within budget") << false << true << "" << false << "1" << "";
        // The check returns the budget item that is exceeded, and that item ends the message. An
        // empty text, as in the row above, means the bill is within its budget.
        QTest::newRow("bill over budget") << false << true << "0102003" << false << "1"
                                          << "*** חוזה חורג מהתקציב - לא לתשלום *** סעיף - 0102003";
        QTest::newRow("next bill approved: no check") << false << true << "0102003" << true << "-" << "";
        QTest::newRow("no budget module: stopped") << false << false << "" << false << "-"
                                                   << "בדיקת התקציב אינה זמינה: לא ניתן לאשר את החשבון לפני שנבדק מול "
                                                      "התקציב.";
        // In contracts mode the check is asked for number 0, the contract itself, while it is bill
        // 1 whose approval would make the check unnecessary.
        QTest::newRow("contract: bill 1 not approved") << true << true << "0102003" << false << "0"
                                                       << "*** חוזה חורג מהתקציב - לא לתשלום *** סעיף - 0102003";
        QTest::newRow("contract: bill 1 approved") << true << true << "0102003" << true << "-" << "";
    }
    void clientEditionBudgetCheck()
    {
        QFETCH(bool, contracts);
        QFETCH(bool, installed);
        QFETCH(QString, overItem);
        QFETCH(bool, nextApproved);
        QFETCH(QString, asked);
        QFETCH(QString, message);
        // This customer number puts the program in its client edition. It is set before the
        // approval, which decides by it whether the budget is checked.
        setCustomer(1000);
        bill(1, QStringLiteral("0,0,0"));
        // Makes the next bill an approved one. For bill 1 that is a new bill 2 with Meushar set;
        // for the contract, numbered 0, it is the existing bill 1.
        if (nextApproved)
            m_db->exec(contracts ? QStringLiteral("UPDATE ctHH SET Meushar=1 WHERE Num=1")
                                 : QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,Meushar) VALUES "
                                                  "('P1','T1',2,'2026-02-15',1)"));
        // Stays "-" unless the check is called, so a skipped check can be told from one asked for
        // number 0.
        QString seen = QStringLiteral("-");
        // When the module is missing the hook stays as the actions were created, and the approval
        // has to stop. The lambda holds seen and overItem by reference, so it may run only while
        // this function does.
        if (installed)
            m_actions->FindOverBudgetItem = [&](const QString &, const QString &, int num) {
                seen = QString::number(num);
                return overItem;
            };
        // The mode decides what the lists contain, so it is set before they are rebuilt and
        // searched.
        if (contracts)
            m_lists->SetMode(TApprovalLists::Contracts);
        m_lists->RefreshLists();
        QVERIFY(m_lists->CurrentDataset()->Locate(QStringLiteral("Pr;Tpr;Num"),
                                                  QVariantList{QStringLiteral("P1"), QStringLiteral("T1"),
                                                               contracts ? 0 : 1}));
        // The result is left unchecked: what counts is whether the budget check was asked, and
        // what was said first.
        run([&] { m_actions->SignSelectedRows({}, false); });
        QCOMPARE(seen, asked);
        if (!message.isEmpty()) {
            QCOMPARE(m_approvalUi.messages.value(0), message);
            QCOMPARE(codes(1), QStringLiteral("0,0,0"));
        } else {
            QVERIFY(!m_approvalUi.messages.contains(kPortal));
        }
    }

    void twoWindowsApproveTheSameBill()
    {
        bill(1, QStringLiteral("0,0,0"));
        // The list is filled before the other window signs, and it is not refreshed afterwards.
        // That leaves the outdated row this test needs.
        openOn(1);
        // A second window on its own connection approves first.
        TNukDatabase *second = CloneDatabase(m_dm->DB, QStringLiteral("SecondWindowDB"));
        ScriptedApprovalUi otherUi;
        TApprovalEngine other(second, otherUi);
        // Set by hand to match the three stations of init().
        other.SetBillStationCount(3);
        auto row = ApprovalFixture::openBill(1, 1000, QStringLiteral("SecondWindowDB"));
        other.PerformSignature(*row, TApprovalEngine::kBill, false, false);
        QCOMPARE(codes(1), QStringLiteral("1,0,0"));
        // This window still shows the bill unsigned and approves it too.
        QCOMPARE(m_lists->Query->FieldByName(QStringLiteral("htm1")).AsInteger(), 0);
        // The list holds htm1 as 0 while the table has 1 by now. The approval has to notice the
        // difference and refuse, not sign a second time.
        QVERIFY(!run([&] { m_actions->SignSelectedRows({}, false); }));
        QCOMPARE(m_approvalUi.messages.value(0), kChanged);
        QCOMPARE(codes(1), QStringLiteral("1,0,0"));
        // The one log row belongs to the other window; the refused attempt adds none.
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM htmLogHH")).toInt(), 1);
        // The row was opened on the second connection, so it is released before that connection is
        // deleted.
        row.reset();
        delete second;
    }

    void cancelHoldIsLogged()
    {
        bill(1, QStringLiteral("1,0,0"));
        // Both hold columns are set on a final bill, and cancelling has to clear the two together,
        // as the "0/0" below shows.
        m_db->exec(QStringLiteral("UPDATE ctHH SET Eikuv=1,EikuvFinal=1,Sofi=1"));
        openOn(1);
        QVERIFY(m_lists->IsHeld());
        m_actions->CancelHold();
        QCOMPARE(m_db->value(QStringLiteral("SELECT Eikuv||'/'||EikuvFinal FROM ctHH")).toString(), QStringLiteral("0/0"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT UserName||'/'||Rem FROM htmLogHH")).toString(),
                 QStringLiteral("u1/בוטל עיכוב התשלום"));
        // The list is back on the bill, released.
        QCOMPARE(m_lists->CurrentNum(), 1);
        QVERIFY(!m_lists->IsHeld());
    }

    void transferToAccounting()
    {
        bill(1, QStringLiteral("1,1,1"));
        // The payment row that goes along with the bill: the transfer sets KerenPayed, MamPayed
        // and Nirsham on it.
        m_db->exec(QStringLiteral("INSERT INTO ctHH_Tash (Pr,Tpr,Num,Tash) VALUES ('P1','T1',1,1)"));
        openOn(1);
        // Without the right: refused.
        QVERIFY(!run([&] { m_actions->TransferToAccounting(); }));
        // The same call gets past the rights check from here on, without rebuilding the actions.
        m_ui.rights << QStringLiteral("Contracts_HH_MoveToHH_Enabled");
        // The reason dialog cancelled: nothing.
        m_actions->AskTransferReason = [](QString &) { return false; };
        // Cancelling the dialog counts as a refusal, so run() gives false, and the bill is not
        // moved.
        QVERIFY(!run([&] { m_actions->TransferToAccounting(); }));
        QCOMPARE(m_db->value(QStringLiteral("SELECT MovedToHH FROM ctHH")).toInt(), 0);
        m_actions->AskTransferReason = [](QString &r) {
            r = QStringLiteral("סגירת חודש");
            return true;
        };
        QVERIFY(run([&] { m_actions->TransferToAccounting(); }));
        QCOMPARE(m_db->value(QStringLiteral("SELECT MovedToHH FROM ctHH")).toInt(), 1);
        QCOMPARE(m_db->value(QStringLiteral("SELECT KerenPayed||'/'||MamPayed||'/'||Nirsham FROM ctHH_Tash")).toString(),
                 QStringLiteral("1/1/1"));
        QCOMPARE(m_lists->Query->FieldByName(QStringLiteral("MovedToHH")).AsInteger(), 1);
        // And back, without the locking question.
        const int questions = m_approvalUi.messages.size();
        // The action is a switch: on a bill already moved, it takes the bill back. The reason is
        // asked for again, which is why both log rows below carry the same text.
        QVERIFY(run([&] { m_actions->TransferToAccounting(); }));
        QCOMPARE(m_approvalUi.messages.size(), questions);
        QCOMPARE(m_db->value(QStringLiteral("SELECT MovedToHH FROM ctHH")).toInt(), 0);
        // Hasara is 0 for the transfer and 1 for taking it back. Sorting by it keeps the joined
        // text independent of the order in which the rows are read.
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Hasara||'/'||Rem||'/'||UserName,';' ORDER BY Hasara) "
                                            "FROM WasMovedToHH_HH_Log"))
                     .toString(),
                 QStringLiteral("0/סגירת חודש/u1;1/סגירת חודש/u1"));
    }

    void superuserToolsAskAndLog()
    {
        bill(1, QStringLiteral("0,0,0"));
        bill(2, QStringLiteral("0,0,0"));
        // One payment row for each bill, so a complete run has two rows to change in either table.
        m_db->exec(QStringLiteral("INSERT INTO ctHH_Tash (Pr,Tpr,Num,Tash) VALUES ('P1','T1',1,1),('P1','T1',2,1)"));
        // Anyone else: refused.
        QVERIFY(!run([&] { m_actions->ResetAllSignaturesAndTransfer(); }));
        SecurityForm->UserName = m_ui.user = QStringLiteral("sysmastr");
        // The second question names the rows; its Cancel changes nothing.
        m_approvalUi.messages.clear();
        // Questions are now answered with Cancel. The tool then returns -1, which differs from 0,
        // the result of a run that found nothing to change.
        m_approvalUi.okToQuestions = false;
        QCOMPARE(m_actions->ResetAllSignaturesAndTransfer(), -1);
        QCOMPARE(m_approvalUi.messages.size(), 1);
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM ctHH WHERE MovedToHH=1")).toInt(), 0);

        // A failure half-way (the payment rows refuse) changes nothing.
        m_approvalUi.okToQuestions = true;
        // The trigger raises an error on any update of a payment row, so the run breaks off at
        // that table.
        m_db->exec(QStringLiteral("CREATE FUNCTION refuse_tash() RETURNS trigger LANGUAGE plpgsql AS "
                                  "$$BEGIN RAISE EXCEPTION 'refused'; END$$"));
        m_db->exec(QStringLiteral("CREATE TRIGGER refuse_tash BEFORE UPDATE ON ctHH_Tash FOR EACH ROW "
                                  "EXECUTE FUNCTION refuse_tash()"));
        m_approvalUi.messages.clear();
        QVERIFY_THROWS_EXCEPTION(std::exception, m_actions->ResetAllSignaturesAndTransfer());
        QVERIFY(m_approvalUi.messages.last().contains(QStringLiteral("2 ")));
        // No trace of the run may remain on the bills, so their changes and those of the payment
        // rows must stand or fall together. The failed run leaves no log row either.
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM ctHH WHERE MovedToHH=1 OR htm1=1")).toInt(), 0);
        QCOMPARE(TApprovalActions::ToolsLog(m_dm->DB), QStringList());

        // A completed run: everything, and one log row.
        m_db->exec(QStringLiteral("DROP TRIGGER refuse_tash ON ctHH_Tash"));
        QCOMPARE(m_actions->ResetAllSignaturesAndTransfer(), 2);
        // htm9 is signed although only three stations exist: the tool does not stop at the station
        // count.
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM ctHH WHERE MovedToHH=1 AND Meushar=1 AND htm9=1")).toInt(),
                 2);
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM ctHH_Tash WHERE Nirsham=1")).toInt(), 2);
        // A log entry reads tool, number of rows, user: here tool N5 changed 2 bills for sysmastr.
        QCOMPARE(TApprovalActions::ToolsLog(m_dm->DB), QStringList{QStringLiteral("N5/2/sysmastr")});
        QCOMPARE(m_approvalUi.messages.last(), QStringLiteral("2 רשומות עודכנו"));

        // The contracts tool asks too, and signs only contracts with bills.
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug,Status) VALUES ('P1','T9',0,'x',2,1)"));
        m_approvalUi.okToQuestions = false;
        QCOMPARE(m_actions->SignContractsWithBills(), -1);
        m_approvalUi.okToQuestions = true;
        // T1 has bills and T9 has none, so a single contract is signed. The signature goes on the
        // contract's row in Tpr, not on its bills.
        QCOMPARE(m_actions->SignContractsWithBills(), 1);
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Tpr||'/'||COALESCE(htm1,0),';' ORDER BY Tpr) FROM Tpr"))
                     .toString(),
                 QStringLiteral("T1/1;T9/0"));
        // A run that changes nothing is logged too, as N2/0. The cancelled question about
        // contracts left no entry, so N6 appears once.
        QCOMPARE(m_actions->ResetOldFormatSignatures(), 0);
        QCOMPARE(TApprovalActions::ToolsLog(m_dm->DB),
                 QStringList({QStringLiteral("N5/2/sysmastr"), QStringLiteral("N6/1/sysmastr"),
                              QStringLiteral("N2/0/sysmastr")}));
    }
};

// The class with Q_OBJECT is defined in this source file, so the code moc generates for it has to
// be included after it.
QTEST_MAIN(tst_ApprovalActions)
#include "tst_ApprovalActions.moc"

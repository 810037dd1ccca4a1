// The approval of an advance on the contract tab over the real schemas: the
// two levels and the limit below which the first approval is also the
// final one, the cancel of a first-only approval, the refusals, customer
// 1270's accounting mark, the general manager's mail (once, and never to an
// empty address; a failing queue keeps the approval), and two users acting
// on one advance at once.
#include "dizidu/subproject/AdvanceApproval.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/ContractTerms.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "platform/db/LocalServer.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

// One call of the QueueMail hook, kept for the checks. Nothing is sent.
struct Mail
{
    QString to, subject, body;
};

} // namespace

// Each case goes through open(), which builds a database and a data module for one customer, then
// moves the advances list to one row and runs the action from approval() on it. The outcome is
// checked in three places: the flags stored in the database, the messages and questions recorded
// by m_ui, and the mails recorded in m_mails.
class tst_AdvanceApproval : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    ScriptedContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;
    QList<Mail> m_mails;

    // Contract 0003 of project 12 (expenses); limit 10,000. Advances:
    // 1: 9,999 new; 2: 10,000 new; 3: first approval only; 4: approved and
    // moved to accounting; 5: 500 approved by both; 6: 500 approved by the
    // general manager alone.
    void open(int customer, const QString &managerMail = QStringLiteral("ceo@example.com"))
    {
        m_db = std::make_unique<TestDatabase>();
        // A null address becomes SQL NULL, while a blank one such as two spaces is stored as a
        // quoted text. managerMail() relies on this difference to test both.
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=%1, ctHH_ProjMgrTotalEishur=10000, ctHH_GenMgrEmail=%2")
                       .arg(customer)
                       .arg(managerMail.isNull() ? QStringLiteral("NULL") : QLatin1Char('\'') + managerMail + QLatin1Char('\'')));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('12','בניין',1,0)"));
        // Sug is 2 here, the kind for which the ApproverLevel hook in approval() returns the
        // tested level.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,Hoz_Mik) VALUES "
                                  "('12','0003',0,'אינסטלציה',2,1,10)"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik,Tot,Meushar0,Meushar,MovedToHH) VALUES "
            "('12','0003',0,1,9999,0,0,0),('12','0003',0,2,10000,0,0,0),('12','0003',0,3,20000,1,0,0),"
            "('12','0003',0,4,20000,1,1,1),('12','0003',0,5,500,1,1,0),('12','0003',0,6,500,0,1,0)"));
        // The customer differs between cases (0 or 1270), so the cached number must go before the
        // new data module starts.
        ResetCustomerNumberCache();
        m_dm = std::make_unique<TDM>(m_ui);
        m_dm->DataModuleCreate();
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("0003")));
        // Comes after the Locate, because the advances wanted are those of the contract just
        // found.
        m_dm->Terms->OpenMikdamot();
    }
    // Builds the action with both hooks replaced by the test's own. It works on the current row of
    // Tb_Mikdamot, so callers locate the advance before they run it.
    TAdvanceApproval approval(int level)
    {
        TAdvanceApproval a(*m_dm);
        // The level is captured by value, because the action is returned and runs after this
        // parameter is gone.
        a.ApproverLevel = [level](int kind) {
            // The level asked is the one for the contract's kind.
            return kind == 2 ? level : -1;
        };
        a.QueueMail = [this](const QString &to, const QString &subject, const QString &body) {
            m_mails << Mail{to, subject, body};
        };
        return a;
    }
    // Reads the three flags straight from the table, so a check does not depend on what the list
    // shows. Advance 3 starts as "1,0,0". A NULL flag would make the whole joined text NULL, so
    // open() gives each one a value.
    QString flags(int mik)
    {
        return m_db
            ->value(QStringLiteral("SELECT Meushar0 || ',' || Meushar || ',' || MovedToHH FROM nuk.ctMikdamot "
                                   "WHERE Pr='12' AND Tpr='0003' AND Num=0 AND Mik=%1")
                        .arg(mik))
            .toString();
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_ui = ScriptedContractsUi();
        m_mails.clear();
    }
    void cleanup()
    {
        // The data module is released before the database, and the cache last, so that 1270 does
        // not reach a later test.
        m_dm.reset();
        m_db.reset();
        ResetCustomerNumberCache();
    }

    void approves_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("mik");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("after");   // Meushar0,Meushar,MovedToHH
        QTest::addColumn<QString>("message"); // "" none
        QTest::addColumn<int>("mails");
        // The limit itself is not under the limit: 9,999 gets both approvals from level 1, while
        // 10,000 in the next row gets only the first.
        QTest::newRow("level 1, 9,999 under a limit of 10,000: both approvals")
            << 0 << 1 << 1 << false << "1,1,0" << "" << 0;
        QTest::newRow("level 1, 10,000: the first only, the manager is mailed")
            << 0 << 1 << 2 << false << "1,0,0" << "" << 1;
        // Advance 3 starts with the first approval alone. Level 2 may take that one back as well,
        // although it did not give the final approval.
        QTest::newRow("level 2 cancels a first-only approval") << 0 << 2 << 3 << true << "0,0,0" << "" << 0;
        QTest::newRow("level 2 gives the final approval: no mail") << 0 << 2 << 3 << false << "1,1,0" << "" << 0;
        QTest::newRow("level 1 cancels under the limit: both go") << 0 << 1 << 5 << true << "0,0,0" << "" << 0;
        // Advance 6 starts as 0,1,0. The first approval is added and the existing final one is
        // left alone.
        QTest::newRow("level 1 under the limit keeps the manager's approval")
            << 0 << 1 << 6 << false << "1,1,0" << "" << 0;
        QTest::newRow("moved to accounting is refused") << 0 << 2 << 4 << true << "1,1,1" << "הועבר להנהח\"ש" << 0;
        QTest::newRow("no approver level is refused")
            << 0 << 0 << 1 << false << "0,0,0" << "אין לך הרשאה לאשר מקדמה" << 0;
        QTest::newRow("approve what is approved") << 0 << 1 << 3 << false << "1,0,0" << "מאושר" << 0;
        QTest::newRow("cancel what is not approved")
            << 0 << 2 << 1 << true << "0,0,0" << "לא מאושר: אין למקדמה אישור לביטול." << 0;
        QTest::newRow("1270: the final approval marks it moved") << 1270 << 2 << 3 << false << "1,1,1" << "" << 0;
        // Level 2 takes back the final approval and the accounting mark but leaves the first
        // approval: 1,1,1 becomes 1,0,0. For customer 0 the same advance is refused, as tested
        // above.
        QTest::newRow("1270: a moved advance may be cancelled, and is unmarked")
            << 1270 << 2 << 4 << true << "1,0,0" << "" << 0;
    }
    void approves()
    {
        QFETCH(int, customer);
        QFETCH(int, level);
        QFETCH(int, mik);
        QFETCH(bool, cancel);
        QFETCH(QString, after);
        QFETCH(QString, message);
        QFETCH(int, mails);
        open(customer);
        // The action takes its advance from the list's current row.
        QVERIFY(m_dm->Tb_Mikdamot->Locate(QStringLiteral("Mik"), mik));
        const auto outcome = approval(level).Run(cancel);
        QCOMPARE(flags(mik), after);
        // An empty message column stands for two expectations: nothing was shown, and the outcome
        // is Written. A filled one expects exactly that message and Refused.
        QCOMPARE(m_ui.messages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(outcome, message.isEmpty() ? TAdvanceApproval::Outcome::Written : TAdvanceApproval::Outcome::Refused);
        QCOMPARE(m_mails.size(), mails);
        // The single row that expects a mail acts on advance 2, hence the number 2 in the body
        // below.
        if (mails) {
            QCOMPARE(m_mails[0].to, QStringLiteral("ceo@example.com"));
            QCOMPARE(m_mails[0].body, QStringLiteral("מקדמה מס' 2, בפרויקט- בניין, בתת פרויקט- אינסטלציה"));
            QCOMPARE(m_mails[0].subject, QStringLiteral("מקדמה חדשה ממתין לאישור:  ") + m_mails[0].body);
        }
        // The list shows the advance as written, and stays on it.
        QCOMPARE(m_dm->Tb_Mikdamot->FieldByName(QStringLiteral("Mik")).AsInteger(), mik);
        // The first character of the expected flags is Meushar0.
        QCOMPARE(m_dm->Tb_Mikdamot->FieldByName(QStringLiteral("Meushar0")).AsBoolean(), after.startsWith('1'));
        // The other advances keep theirs.
        QCOMPARE(flags(mik == 1 ? 2 : 1), QStringLiteral("0,0,0"));
    }

    void answeringNoWritesNothing()
    {
        open(0);
        QVERIFY(m_dm->Tb_Mikdamot->Locate(QStringLiteral("Mik"), 2));
        // Answers the question with No. The approves() cases script no answer, and there the run
        // goes on to write.
        m_ui.answers = {false};
        QCOMPARE(approval(1).Run(false), TAdvanceApproval::Outcome::Declined);
        QCOMPARE(m_ui.questions, QStringList{QStringLiteral("האם ברצונך לאשר את המקדמה?")});
        QCOMPARE(flags(2), QStringLiteral("0,0,0"));
    }

    void managerMail_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("queueFails");
        QTest::addColumn<int>("mails");
        QTest::newRow("no address: no mail") << QString() << false << 0;
        QTest::newRow("blank address: no mail") << QStringLiteral("  ") << false << 0;
        QTest::newRow("the queue fails: the approval stays") << QStringLiteral("ceo@example.com") << true << 0;
    }
    void managerMail()
    {
        QFETCH(QString, address);
        QFETCH(bool, queueFails);
        QFETCH(int, mails);
        open(0, address);
        // Advance 2 stands at the limit, so a level 1 approval of it is the case that mails the
        // manager. Only the address or the queue can keep the mail back here.
        QVERIFY(m_dm->Tb_Mikdamot->Locate(QStringLiteral("Mik"), 2));
        TAdvanceApproval a = approval(1);
        int tried = 0;
        // Replaces the recording hook that approval() installed. The counter shows that the queue
        // was really tried, since m_mails stays empty either way.
        if (queueFails)
            a.QueueMail = [&tried](const QString &, const QString &, const QString &) {
                ++tried;
                throw std::runtime_error("queue down");
            };
        QCOMPARE(a.Run(false), TAdvanceApproval::Outcome::Written);
        // The first approval is stored in each case, so a failing mail does not undo it.
        QCOMPARE(flags(2), QStringLiteral("1,0,0"));
        QCOMPARE(m_mails.size(), mails);
        QCOMPARE(tried, queueFails ? 1 : 0);
        // The exception does not leave Run(): its text is shown as an error and the outcome is
        // still Written.
        QCOMPARE(m_ui.errors, queueFails ? QStringList{QStringLiteral("queue down")} : QStringList());
    }

    // Another user approves the same advance while this one does: that
    // user's change stands, this one is told and writes and mails nothing.
    void twoUsersAtOnce()
    {
        // The list is read here, before the other user's change, so this user starts from Meushar0
        // = 0.
        open(0);
        QVERIFY(m_dm->Tb_Mikdamot->Locate(QStringLiteral("Mik"), 2));
        // 0 while the other user has not yet written, 1 once the row is updated but not committed,
        // 2 when that user is done. It is atomic because two threads use it.
        std::atomic<int> phase{0};
        const TestServer server = m_db->server();
        const QString database = m_db->name();
        std::thread other([&] {
            {
                // The connection is made and used within this thread, as QSqlDatabase requires.
                // The inner block ends the handle and the query before removeDatabase is called.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("other"));
                db.setHostName(server.socketDir);
                db.setPort(server.port);
                db.setUserName(LocalServer::superUser());
                db.setDatabaseName(database);
                if (db.open()) {
                    QSqlQuery q(db);
                    q.exec(QStringLiteral("BEGIN"));
                    // The uncommitted update holds the row's lock, so another update of the same
                    // row waits until the COMMIT.
                    q.exec(QStringLiteral("UPDATE nuk.ctMikdamot SET Meushar0=1 WHERE Pr='12' AND Tpr='0003' AND Mik=2 "
                                          "AND Meushar0=0"));
                    phase = 1;
                    // Leaves the main thread time to reach the locked row before the commit.
                    QThread::msleep(500);
                    q.exec(QStringLiteral("COMMIT"));
                    db.close();
                }
                // Set even when the connection could not be opened, or the loop below would wait
                // forever.
                phase = 2;
            }
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
        });
        while (phase == 0)
            QThread::msleep(10);
        const auto outcome = approval(1).Run(false);
        // Joined before the first check: a failing QCOMPARE returns from the function, and
        // destroying a thread that is still joinable ends the program.
        other.join();
        QCOMPARE(outcome, TAdvanceApproval::Outcome::Meanwhile);
        QCOMPARE(flags(2), QStringLiteral("1,0,0"));
        QCOMPARE(m_ui.messages.size(), 1);
        QVERIFY(m_ui.messages[0].startsWith(QStringLiteral("הרשומה עודכנה ע\"י משתמש אחר")));
        QVERIFY(m_mails.isEmpty());
        // The list was read again: it shows the other user's approval.
        QVERIFY(m_dm->Tb_Mikdamot->FieldByName(QStringLiteral("Meushar0")).AsBoolean());
    }
};

QTEST_MAIN(tst_AdvanceApproval)
#include "tst_AdvanceApproval.moc"

// The resource budget over the real schemas: the budget of a clause per
// resource with excluding filters, the coverage of a clause by the contract
// items linked to it, the framework shares of one clause given to several
// contracts (also by two users at once), and the link of items to a clause.
#include "dizidu/planning/DM_tkz.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/data/NukDatabase.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/ScriptedPlanningDialogs.h"
#include "tests/support/TestDatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>
#include <thread>

// Seeds a database with plain SQL, lets the planning module compute from it, and checks both the
// module's result tables and the rows stored afterwards. Each test function, and each of its data
// rows, gets its own database and data module from init(), so seeds never add up between cases.
// The tests share one order of calls: insert rows, make a contract current with openContract(),
// let the module build or open its tables, then compare. Refusals reach a test in two ways, as a
// NukAbort out of Post() and as a message collected in m_ui.
class tst_ResourceBudget : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    ScriptedContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;

    TDM_tkz &tkz() { return *DM_tkz; }
    // The project is located before its contract, and the calls that follow work with these
    // current rows. A failed QVERIFY leaves only this helper: the test is marked as failed, but
    // its caller runs on.
    void openContract(const QString &tpr)
    {
        m_dm->Tb_Pr->Open();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
    }
    // Clause 1 of the project's list: chapter 01, quantities 10 in S1 and 5
    // in S2; one unit costs M1 2 × 50 and M2 1 × 30.
    void seedBudget()
    {
        m_db->exec(QStringLiteral("INSERT INTO tkzSa (Pr,Num,Prk,TatPrk,Sa,Teur) VALUES ('P1',1,'01','02','003','בטון')"));
        m_db->exec(QStringLiteral("INSERT INTO tkzSp (Pr,Sp,Teur) VALUES ('P1','S1','קומה 1'),('P1','S2','קומה 2')"));
        m_db->exec(QStringLiteral("INSERT INTO tkzPrk (Pr,Prk) VALUES ('P1','01')"));
        m_db->exec(QStringLiteral("INSERT INTO tkzKK (Pr,Pakal,Num,Sp,Kam) VALUES ('P1',0,1,'S1',10),('P1',0,1,'S2',5)"));
        // The unit prices apply to the quantities of both spaces: M1 gives (10 + 5) × 2 × 50 =
        // 1500 and M2 gives (10 + 5) × 1 × 30 = 450.
        m_db->exec(QStringLiteral("INSERT INTO tkzBpraz (Pr,Pakal,Num,Mash,Kam,Prc) VALUES ('P1',0,1,'M1',2,50),"
                                  "('P1',0,1,'M2',1,30)"));
    }
    // SetMashDiziduSql() comes first, then the parameters, then Open(). Returns -1 when no row
    // comes back, so a missing clause can't pass for a budget of 0. The table stays open on the
    // row, and clauseBudgetPerResource() goes on to read its texts.
    double budgetOf(const QString &mash)
    {
        TNukTable &t = *tkz().Tb_tkzSa;
        tkz().SetMashDiziduSql(t);
        t.ParamByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
        t.ParamByName(QStringLiteral("Mash")).SetAsString(mash);
        t.Open();
        return t.IsEmpty() ? -1 : t.FieldByName(QStringLiteral("Tkz")).AsFloat();
    }
    // Reads through the test's own database access and not through Tb_Misgeret, so it shows what
    // was really stored and not what an edited row holds in memory.
    QVariant misgeretAhuz(const QString &tpr)
    {
        return m_db->value(QStringLiteral("SELECT Ahuz FROM tkzMisgeret WHERE Pr='P1' AND Tpr='%1'").arg(tpr));
    }
    // Edits the row that is current after opening, so openContract() must have chosen the contract
    // before. A refusal isn't passed on: callers recognise it by the unchanged stored share and by
    // the message in m_ui.
    void postShare(double ahuz)
    {
        tkz().OpenFrameworkTables();
        TNukTable &m = *tkz().Tb_Misgeret;
        QVERIFY(!m.IsEmpty());
        m.Edit();
        m.FieldByName(QStringLiteral("Ahuz")).SetAsFloat(ahuz);
        try {
            m.Post();
        } catch (const NukAbort &) {
            // An aborted post leaves the row in edit state; Cancel() drops the refused value.
            m.Cancel();
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        InstallBillsFacet();
        InstallPlanningFacet();
    }
    void init()
    {
        // The expected messages are Hebrew texts, so the language is set before anything else.
        HebrewInterface = true;
        // A new object empties the message list; frameworkShares() relies on this when it takes an
        // empty list as acceptance.
        m_ui = ScriptedContractsUi();
        m_db = std::make_unique<TestDatabase>();
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','בניין',1,0)"));
        // Both contracts have Sug 2 and resource M1. Their items name no resource of their own, so
        // M1 is the one that counts for them.
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug,Status,Mash) VALUES "
                                  "('P1','A',0,'שלד',2,1,'M1'),('P1','B',0,'גמר',2,1,'M1')"));
        // Called after the database is replaced and before the module is created, so that nothing
        // cached from the previous test's database is used.
        ResetCustomerNumberCache();
        m_dm = std::make_unique<TDM>(m_ui);
        m_dm->DataModuleCreate();
    }
    void cleanup()
    {
        // The data module works on the database, so it goes first.
        m_dm.reset();
        m_db.reset();
    }

    void clauseBudgetPerResource_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<double>("m1");
        QTest::addColumn<double>("m2");
        QTest::newRow("no filter") << "" << 1500.0 << 450.0;
        // The 5 units in S2 drop out and the 10 in S1 stay: 10 × 100 = 1000 for M1 and 10 × 30 =
        // 300 for M2.
        QTest::newRow("excluding filter on S2 and the clause's chapter") << "adish" << 1000.0 << 300.0;
        // A space alone excludes nothing; the filter must also name the clause's chapter, so all
        // 15 units still count.
        QTest::newRow("excluding filter with spaces and no chapters") << "spacesOnly" << 1500.0 << 450.0;
        // Has the same space and chapter as the excluding filter, but Adish is 0, so only that
        // flag makes the difference.
        QTest::newRow("a filter that does not exclude") << "notAdish" << 1500.0 << 450.0;
    }
    void clauseBudgetPerResource()
    {
        QFETCH(QString, filter);
        QFETCH(double, m1);
        QFETCH(double, m2);
        seedBudget();
        if (!filter.isEmpty()) {
            m_db->exec(QStringLiteral("INSERT INTO tkzFilters (Pr,Filter,Adish) VALUES ('P1',1,%1)")
                           .arg(filter == QLatin1String("notAdish") ? 0 : 1));
            // S2 is listed for every filter; the chapter row below is left out for "spacesOnly"
            // alone.
            m_db->exec(QStringLiteral("INSERT INTO tkzFiltersSp (Pr,Filter,Sp) VALUES ('P1',1,'S2')"));
            if (filter != QLatin1String("spacesOnly"))
                m_db->exec(QStringLiteral("INSERT INTO tkzFiltersPrk (Pr,Filter,Prk) VALUES ('P1',1,'01')"));
        }
        openContract(QStringLiteral("A"));
        // All seed rows, filters included, are in place before this call, and budgetOf() reads
        // after it.
        tkz().BuildTmpTkz(QStringLiteral("P1"));
        QCOMPARE(budgetOf(QStringLiteral("M1")), m1);
        QCOMPARE(budgetOf(QStringLiteral("M2")), m2);
        // Reads the row left open by the last budgetOf() call. The displayed code joins Prk,
        // TatPrk and Sa with dots.
        QCOMPARE(tkz().Tb_tkzSa->FieldByName(QStringLiteral("SaDisp")).AsString(), QStringLiteral("01.02.003"));
        QCOMPARE(tkz().Tb_tkzSa->FieldByName(QStringLiteral("TeurSa")).AsString(), QStringLiteral("בטון"));
    }

    // Budget M1 of the clause: 100 (one unit in S1, M1 1 × 100). Contract
    // A's item 0001 (resource M1 from the contract) is linked to it; its
    // price makes the clause's linked cost.
    void coverageOfAClause_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<bool>("overCovered"); // over the budget by more than 2
        QTest::addColumn<bool>("listedOver");  // "כיסוי יתר": coverage above 100 %
        QTest::newRow("100.00") << 100.00 << false << false;
        QTest::newRow("100.01") << 100.01 << false << true;
        // The limit itself: 102 - 100 is exactly 2, which is not yet more than 2, while the
        // coverage of 102 % is already above 100 %. One hundredth more, in the next row, passes
        // both limits.
        QTest::newRow("102.00") << 102.00 << false << true;
        QTest::newRow("102.01") << 102.01 << true << true;
    }
    void coverageOfAClause()
    {
        QFETCH(double, price);
        QFETCH(bool, overCovered);
        QFETCH(bool, listedOver);
        m_db->exec(QStringLiteral("INSERT INTO tkzSa (Pr,Num,Prk,TatPrk,Sa,Teur) VALUES ('P1',1,'01','02','003','בטון')"));
        m_db->exec(QStringLiteral("INSERT INTO tkzSp (Pr,Sp) VALUES ('P1','S1')"));
        m_db->exec(QStringLiteral("INSERT INTO tkzPrk (Pr,Prk) VALUES ('P1','01')"));
        m_db->exec(QStringLiteral("INSERT INTO tkzKK (Pr,Pakal,Num,Sp,Kam) VALUES ('P1',0,1,'S1',1)"));
        m_db->exec(QStringLiteral("INSERT INTO tkzBpraz (Pr,Pakal,Num,Mash,Kam,Prc) VALUES ('P1',0,1,'M1',1,100)"));
        // Item 0002 gets no link below, so it is the one that the list of unlinked items must
        // show. The price is written with two decimals, so 100.01 reaches the database as exactly
        // that text.
        m_db->exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Kam,Prc,DoSikum,tkz_LoLekishur) VALUES "
                                  "('P1','A',0,'0001','יציקה',1,%1,1,0),('P1','A',0,'0002','לא מקושר',3,7,1,0)")
                       .arg(price, 0, 'f', 2));
        m_db->exec(QStringLiteral("INSERT INTO tkzLinkToContracts (Pr,Tpr,Sa,Pakal,Num) VALUES ('P1','A','0001',0,1)"));
        openContract(QStringLiteral("A"));
        tkz().BuildTmpTkz(QStringLiteral("P1"));
        // An empty result means that no item is over, hence the negation.
        QCOMPARE(!tkz().FindOverDiziduItem(QStringLiteral("P1"), QStringLiteral("A")).isEmpty(), overCovered);
        // The argument chooses the list: 4 gives items covered above 100 %, 0 gives all items of
        // the contract and 1 gives those without a link. Each call refills the same Tb_TkzToKK.
        tkz().OpenTkzToKK(4);
        QCOMPARE(tkz().Tb_TkzToKK->RecordCount(), listedOver ? 1 : 0);
        tkz().OpenTkzToKK(0);
        TNukTable &items = *tkz().Tb_TkzToKK;
        QCOMPARE(items.RecordCount(), 2);
        QVERIFY(items.Locate(QStringLiteral("Sa"), QStringLiteral("0001")));
        QCOMPARE(items.FieldByName(QStringLiteral("Tkz")).AsFloat(), 100.0);
        // Quantity 1 and a budget of 100 make the percentage equal to the price: 102.01 / 100 ×
        // 100 = 102.01.
        QCOMPARE(items.FieldByName(QStringLiteral("Ahuz")).AsFloat(), price);
        QCOMPARE(items.FieldByName(QStringLiteral("TeurSaTkz")).AsString(), QStringLiteral("בטון"));
        QCOMPARE(tkz().LinkedDiziduClauseTeur(items), QStringLiteral("בטון"));
        tkz().OpenTkzToKK(1);
        QCOMPARE(tkz().Tb_TkzToKK->RecordCount(), 1);
        QCOMPARE(tkz().Tb_TkzToKK->FieldByName(QStringLiteral("Sa")).AsString(), QStringLiteral("0002"));
        // The current row is now 0002, and an item without a link yields an empty description.
        QVERIFY(tkz().LinkedDiziduClauseTeur(*tkz().Tb_TkzToKK).isEmpty());
    }

    // A clause whose budget is 0, income contracts and contracts not for
    // linking are never over-covered; the coverage of a zero budget is
    // empty, not a division error.
    void noCoverageWithoutBudgetOrLinking_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("budget 0") << "UPDATE tkzBpraz SET Prc=0";
        QTest::newRow("income contract") << "UPDATE Tpr SET Sug=1 WHERE Tpr='A'";
        QTest::newRow("contract not for linking") << "UPDATE Tpr SET tkz_LoLekishur=1 WHERE Tpr='A'";
    }
    void noCoverageWithoutBudgetOrLinking()
    {
        QFETCH(QString, change);
        m_db->exec(QStringLiteral("INSERT INTO tkzSa (Pr,Num,Prk,TatPrk,Sa,Teur) VALUES ('P1',1,'01','02','003','בטון')"));
        m_db->exec(QStringLiteral("INSERT INTO tkzSp (Pr,Sp) VALUES ('P1','S1')"));
        m_db->exec(QStringLiteral("INSERT INTO tkzPrk (Pr,Prk) VALUES ('P1','01')"));
        m_db->exec(QStringLiteral("INSERT INTO tkzKK (Pr,Pakal,Num,Sp,Kam) VALUES ('P1',0,1,'S1',1)"));
        m_db->exec(QStringLiteral("INSERT INTO tkzBpraz (Pr,Pakal,Num,Mash,Kam,Prc) VALUES ('P1',0,1,'M1',1,100)"));
        // The linked cost of 500 is far above the budget of 100, so without the change under test
        // this item would be over by 400.
        m_db->exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Kam,Prc,DoSikum,tkz_LoLekishur) VALUES "
                                  "('P1','A',0,'0001','יציקה',1,500,1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO tkzLinkToContracts (Pr,Tpr,Sa,Pakal,Num) VALUES ('P1','A','0001',0,1)"));
        // The changes are UPDATE statements, so they must follow the inserts, and they must
        // precede BuildTmpTkz() to count in its result.
        m_db->exec(change);
        openContract(QStringLiteral("A"));
        tkz().BuildTmpTkz(QStringLiteral("P1"));
        const bool zeroBudget = change.contains(QLatin1String("Prc=0"));
        // The cases part here: with a budget of 0 the linked 500 is reported as over, while for
        // the income contract and the contract not for linking nothing is reported.
        QCOMPARE(tkz().FindOverDiziduItem(QStringLiteral("P1"), QStringLiteral("A")).isEmpty(), !zeroBudget);
        tkz().OpenTkzToKK(0);
        QVERIFY(tkz().Tb_TkzToKK->Locate(QStringLiteral("Sa"), QStringLiteral("0001")));
        // Only the zero budget leaves the percentage null; in the other two cases the item still
        // shows a coverage.
        QCOMPARE(tkz().Tb_TkzToKK->FieldByName(QStringLiteral("Ahuz")).IsNull(), zeroBudget);
    }

    // Contract A holds 60 % of clause 1's M1; B asks for 40 or 41.
    void frameworkShares_data()
    {
        QTest::addColumn<double>("share");
        QTest::addColumn<bool>("accepted");
        // 60 + 40 = 100 is the highest total accepted; 60 + 41 = 101 is refused and the message
        // names the remainder, 100 - 60 = 40.
        QTest::newRow("60 + 40") << 40.0 << true;
        QTest::newRow("60 + 41") << 41.0 << false;
    }
    void frameworkShares()
    {
        QFETCH(double, share);
        QFETCH(bool, accepted);
        m_db->exec(QStringLiteral("INSERT INTO tkzBpraz (Pr,Pakal,Num,Mash,Kam,Prc) VALUES ('P1',0,1,'M1',1,100)"));
        m_db->exec(QStringLiteral("INSERT INTO tkzMisgeret (Pr,Tpr,Num,Pakal,Mash,Sa,KamSa,Kam,Prc,Ahuz) VALUES "
                                  "('P1','A',1,0,'M1','01.02.003',10,1,100,60),('P1','B',1,0,'M1','01.02.003',10,1,100,0)"));
        openContract(QStringLiteral("B"));
        postShare(share);
        // After a refusal B keeps the 0 it was seeded with.
        QCOMPARE(misgeretAhuz(QStringLiteral("B")).toDouble(), accepted ? share : 0.0);
        QCOMPARE(m_ui.messages.isEmpty(), accepted);
        if (!accepted)
            QCOMPARE(m_ui.messages.last(), QStringLiteral("סה\"כ נותר לכיסוי מסעיף זה - 40.0"));
    }

    // Another user raises A's share to 60 and has not committed yet when B
    // posts 41: B's post waits for it and then counts it.
    void frameworkSharesFromTwoUsers()
    {
        m_db->exec(QStringLiteral("INSERT INTO tkzBpraz (Pr,Pakal,Num,Mash,Kam,Prc) VALUES ('P1',0,1,'M1',1,100)"));
        m_db->exec(QStringLiteral("INSERT INTO tkzMisgeret (Pr,Tpr,Num,Pakal,Mash,Sa,KamSa,Kam,Prc,Ahuz) VALUES "
                                  "('P1','A',1,0,'M1','01.02.003',10,1,100,0),('P1','B',1,0,'M1','01.02.003',10,1,100,0)"));
        openContract(QStringLiteral("B"));
        // Opened while A's share is still 0. If the post relied on what was known at this point,
        // it would see 0 + 41 and accept.
        tkz().OpenFrameworkTables();
        // The worker gets only the name, because a Qt database connection may be used only in the
        // thread that created it; it clones its own from this.
        const QString adminName = m_db->admin().connectionName();
        // Hand-over between the threads: 0 while the worker prepares, 1 once it holds the lock and
        // has changed A, 2 after its commit, 3 when this test's post has returned, 9 if the worker
        // could not connect.
        std::atomic<int> stage{0};
        QString workerError;
        std::thread other([&] {
            {
                QSqlDatabase c = QSqlDatabase::cloneDatabase(adminName, QStringLiteral("otherUser"));
                if (!c.open()) {
                    workerError = c.lastError().text();
                    // Leaving 0 ends the main thread's wait, so a failed connection shows up as
                    // workerError after the join and not as a hang.
                    stage = 9;
                    return;
                }
                QSqlQuery q(c);
                // Keeps the first error only, since in a failed transaction the statements after
                // it fail too and would hide the cause.
                const auto run = [&](const QString &sql) {
                    if (!q.exec(sql) && workerError.isEmpty())
                        workerError = q.lastError().text() + QStringLiteral(": ") + sql;
                };
                run(QStringLiteral("BEGIN"));
                // Locks the clause's M1 row until COMMIT. This is the lock that B's post has to
                // wait for.
                run(QStringLiteral("SELECT Pr FROM tkzBpraz WHERE Pr='P1' AND Pakal=0 AND Num=1 AND Mash='M1' FOR UPDATE"));
                run(QStringLiteral("UPDATE tkzMisgeret SET Ahuz=60 WHERE Pr='P1' AND Tpr='A'"));
                // Set only after the lock and the update, because the main thread starts its post
                // as soon as it sees this.
                stage = 1;
                // Until this test's own post waits for the lock (or ended
                // without waiting).
                while (stage != 3) {
                    // Asks the server whether some session of this database is waiting for a lock.
                    // The asking session is busy with this query, so a hit means the other side,
                    // B's post, is blocked.
                    run(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname=current_database() "
                                       "AND wait_event_type='Lock'"));
                    if (q.next() && q.value(0).toInt() > 0)
                        break;
                    QThread::msleep(5);
                }
                // Releases the lock and makes A's 60 visible, so the waiting post goes on and
                // counts 60 + 41 = 101.
                run(QStringLiteral("COMMIT"));
                stage = 2;
            }
            // Qt requires that no database or query object still uses a connection when it is
            // removed; the inner block has ended the life of both.
            QSqlDatabase::removeDatabase(QStringLiteral("otherUser"));
        });
        while (stage == 0)
            QThread::msleep(5);
        TNukTable &m = *tkz().Tb_Misgeret;
        m.Edit();
        m.FieldByName(QStringLiteral("Ahuz")).SetAsFloat(41);
        // The outcome is kept in a flag and checked after the join. A failing QVERIFY returns at
        // once, and destroying a thread that is not joined would end the whole program.
        bool refused = false;
        try {
            m.Post();
        } catch (const NukAbort &) {
            refused = true;
            m.Cancel();
        }
        // Ends the worker's loop if the post returned without ever waiting; otherwise the join
        // would never finish.
        stage = 3;
        // workerError is a plain string written by the worker, so it may be read only after this.
        other.join();
        QVERIFY2(workerError.isEmpty(), qPrintable(workerError));
        QVERIFY(refused);
        QCOMPARE(misgeretAhuz(QStringLiteral("A")).toDouble(), 60.0);
        QCOMPARE(misgeretAhuz(QStringLiteral("B")).toDouble(), 0.0);
        // value(0) gives an empty string for an empty list, so a missing message fails the
        // comparison and doesn't read past the end.
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("סה\"כ נותר לכיסוי מסעיף זה - 40.0"));
    }

    void linkItems()
    {
        m_db->exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Kam,Prc,DoSikum,tkz_LoLekishur) VALUES "
                                  "('P1','A',0,'0001','a',1,1,1,0),('P1','A',0,'0002','b',1,1,1,0),"
                                  "('P1','A',0,'0003','c',1,1,1,0)"));
        // Item 0002 starts with a link to another clause, 7/0, to show that linking replaces an
        // existing link.
        m_db->exec(QStringLiteral("INSERT INTO tkzLinkToContracts (Pr,Tpr,Sa,Pakal,Num) VALUES ('P1','A','0002',7,0)"));
        openContract(QStringLiteral("A"));
        tkz().OpenTkzToKK(0);
        TNukTable &items = *tkz().Tb_TkzToKK;
        // A row without an item code opens nothing.
        std::unique_ptr<TNukTable> noCode(NewNukTable(m_dm->DB));
        noCode->ConstSQL = true;
        // A SELECT without a table gives exactly one row; the casts give its columns, the null Sa
        // included, definite types.
        noCode->SQL.Assign({QStringLiteral("SELECT CAST('P1' AS varchar(10)) as Pr,CAST('A' AS varchar(10)) as Tpr,"
                                           "CAST(NULL AS varchar(15)) as Sa,CAST('M1' AS varchar(6)) as Mash")});
        noCode->Open();
        ScriptedPlanningDialogs dialogs(tkz());
        bool dialogShown = false;
        dialogs.linkDialog = [&](TDM_tkz &, const TDataSet &, const QList<QString> &) {
            dialogShown = true;
            return 1;
        };
        // The script would have returned 1, so the 2 comes from ConnectItemToTkz() itself, before
        // any dialog.
        QCOMPARE(tkz().ConnectItemToTkz(*noCode), 2);
        QVERIFY(!dialogShown);
        QStringList chosen;
        // Plays a user who picks clause 0/1: it links the selected items and returns 1, which
        // ConnectItemToTkz() hands back.
        dialogs.linkDialog = [&](TDM_tkz &facet, const TDataSet &row, const QList<QString> &selected) {
            chosen = selected;
            facet.LinkItemsToClause(row.FieldByName(QStringLiteral("Pr")).AsString(),
                                    row.FieldByName(QStringLiteral("Tpr")).AsString(), selected, 0, 1);
            return 1;
        };
        // The current row supplies the project and contract for the link; the item codes come from
        // the list passed along.
        QVERIFY(items.Locate(QStringLiteral("Sa"), QStringLiteral("0001")));
        const QStringList three{QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0003")};
        QCOMPARE(tkz().ConnectItemToTkz(items, three), 1);
        QCOMPARE(chosen, three);
        // One string per contract, ordered by item, shows missing, doubled and stale links alike:
        // 0002 must appear once, with 0/1 in place of 7/0.
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Sa||':'||Pakal||'/'||Num, ' ' ORDER BY Sa) "
                                            "FROM tkzLinkToContracts WHERE Pr='P1' AND Tpr='A'"))
                     .toString(),
                 QStringLiteral("0001:0/1 0002:0/1 0003:0/1"));
    }
};

// Runs without a GUI application object, as no window is opened here. The moc file is included
// below because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(tst_ResourceBudget)
#include "tst_ResourceBudget.moc"

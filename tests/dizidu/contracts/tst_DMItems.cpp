// The rules of the items of the bill of quantities on a real database: the
// kind of a new item, the sign rules of the post, the percentage unit, the
// questions and the one transaction of a deletion, and the contract's
// hooks on the item view.
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/dizidu/contracts/BoqTestUi.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

// Qt Test runs the private slots in the order of declaration, and they share one database, one
// data module and one recording user interface, so rows stored by one test are seen by the next
// ones. For example, returnToItemAfterRebuild needs items 001 and 002 of T4, which
// settledQuantitativeItemsLockAllButQuantity leaves behind. A new test should remove its rows or
// use codes of its own.
class tst_DMItems : public QObject
{
    Q_OBJECT
private:
    // Declared before the data module, so that the database outlives it even when cleanupTestCase
    // does not run.
    std::unique_ptr<TestDatabase> m_db;
    // The module gets this object at construction. Tests set rights and answers on it, and read
    // back the messages and questions it recorded.
    BoqTestUi m_ui;
    std::unique_ptr<TDM> m_dm;

    // The argument is what follows FROM, so it holds the table and, where needed, the WHERE
    // clause.
    int count(const QString &sql) { return m_db->value(QStringLiteral("SELECT COUNT(*) FROM ") + sql).toInt(); }
    // Makes one contract current and loads its items. Tb_Tpr is closed and opened again because
    // tests change contracts by direct SQL, and the rows must be read anew before Locate. The
    // items follow the contract found, so OpenKK comes last.
    void useContract(const QString &tpr)
    {
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
        m_dm->Tb_KK->Close();
        m_dm->OpenKK(false);
    }
    // Gives the live field of the current item row: a setter here runs the module's field rules,
    // and a value read after Cancel or Locate belongs to another row.
    TField &kk(const char *name) { return m_dm->Tb_KK->FieldByName(QLatin1String(name)); }
    // A new item of the current contract with its required texts.
    void appendItem(const QString &sa)
    {
        // The row stays in insert state, and the caller sets what else it needs, then posts or
        // cancels. Sa is set first because a code can rewrite and lock Teur and Ym, as
        // uniformProjectItemList shows; texts set before it could be lost.
        m_dm->Tb_KK->Append();
        kk("Sa").SetAsString(sa);
        kk("Teur").SetAsString(QStringLiteral("item ") + sa);
        kk("Ym").SetAsString(QStringLiteral("m"));
    }

private Q_SLOTS:
    // P1: T1 draft expense contract, T2 approved, T3 by spaces (approved),
    // codes of three digits only.
    void initTestCase()
    {
        // The database must exist before the module that works on it. The customer number is
        // cached outside both, so the cache is dropped before DataModuleCreate runs on the new
        // database.
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        // Most expected messages are compared in English, so the language is fixed here. The two
        // Hebrew texts in this class are expected even with this setting.
        HebrewInterface = false;
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        // The contracts differ in few columns: Status is 1 for the draft T1 and 2 for the others,
        // IsSp is 1 for T3 alone, and Hithashbenot is 2 for T4 alone. SaLen 3 with the other three
        // lengths 0 gives codes such as 001.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,IsSp,Hithashbenot,MivneLen,PrkLen,TatPrkLen,SaLen,"
            "WithMivne,WithPrk,WithTatPrk,WithSa) VALUES "
            "('P1','T1',0,'draft',2,1,0,1,0,0,0,3,0,0,0,1),('P1','T2',0,'approved',2,2,0,1,0,0,0,3,0,0,0,1),"
            "('P1','T3',0,'spaces',2,2,1,1,0,0,0,3,0,0,0,1),('P1','T4',0,'quantitative',2,2,0,2,0,0,0,3,0,0,0,1)"));
        // Opened once, with P1 as the sole project, so it stays current for the whole run;
        // useContract reopens just the contracts and the items.
        m_dm->Tb_Pr->Open();
    }
    void init()
    {
        // Runs before each data row as well as each test. Rights are cleared too, since a right
        // left over, such as contracts_edithoz, would lift the lock that
        // settledQuantitativeItemsLockAllButQuantity expects.
        m_ui.reset();
        m_ui.rights.clear();
    }
    void cleanupTestCase()
    {
        // The module goes first because its tables work on this database.
        m_dm.reset();
        m_db.reset();
    }

    void newItemKindFollowsStatus_data()
    {
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<int>("sug");
        // The number is the Sug of the item, not of the contract: both T1 and T2 are contracts of
        // Sug 2, and it is their Status, 1 or 2, that decides between item kinds 1 and 2.
        QTest::newRow("draft: regular") << "T1" << 1;
        QTest::newRow("approved: exceptional") << "T2" << 2;
    }
    void newItemKindFollowsStatus()
    {
        QFETCH(QString, tpr);
        QFETCH(int, sug);
        useContract(tpr);
        // The kind, the contract and Num 0 are filled in by Append itself, before a field is
        // typed.
        m_dm->Tb_KK->Append();
        QCOMPARE(kk("Sug").AsInteger(), sug);
        QCOMPARE(kk("Num").AsInteger(), 0);
        QCOMPARE(kk("Tpr").AsString(), tpr);
        m_dm->Tb_KK->Cancel();
    }

    // A project manager changes items of expense contracts only.
    void projectManagerOnlyInExpenseContracts()
    {
        // This right narrows what the user may do: with it, the Sug of the contract decides
        // whether an item can be added.
        m_ui.rights = {QStringLiteral("ismenahelproj")};
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Sug=1 WHERE Tpr='T1'"));
        useContract(QStringLiteral("T1"));
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_KK->Append());
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("אין לך הרשאה לעדכן תת פרויקט מסוג הכנסות או כללי.")});
        // The refusal comes before the table enters insert state, so there is no half-made row to
        // cancel.
        QVERIFY(!m_dm->Tb_KK->IsEditing());
        // Serves as the second case and also puts T1 back to an expense contract for the tests
        // that follow.
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Sug=2 WHERE Tpr='T1'"));
        useContract(QStringLiteral("T1"));
        m_dm->Tb_KK->Append();
        QVERIFY(m_dm->Tb_KK->IsEditing());
        m_dm->Tb_KK->Cancel();
    }

    // Item kinds here are 2, exceptional, and 5, offset, so 0 is free to mark a refusal. Only the
    // sign of the quantity matters: kind 2 with -1 is stored as 5, kind 5 with 1 is refused, and
    // kind 5 with 0 passes because zero is not positive.
    void kindSignOnPost_data()
    {
        QTest::addColumn<int>("sug");
        QTest::addColumn<double>("kam");
        QTest::addColumn<int>("stored"); // 0: refused
        QTest::addColumn<QString>("message");
        QTest::newRow("negative exceptional becomes offset") << 2 << -1.0 << 5 << "";
        QTest::newRow("positive offset refused") << 5 << 1.0 << 0 << "Offset item must be negative.";
        QTest::newRow("zero offset passes") << 5 << 0.0 << 5 << "";
        QTest::newRow("positive exceptional stays") << 2 << 2.0 << 2 << "";
    }
    void kindSignOnPost()
    {
        QFETCH(int, sug);
        QFETCH(double, kam);
        QFETCH(int, stored);
        QFETCH(QString, message);
        // The earlier data row may have stored item 100. Without this the code would be taken, and
        // the count of 0 after a refusal would not hold.
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctKK WHERE Tpr='T2'"));
        useContract(QStringLiteral("T2"));
        appendItem(QStringLiteral("100"));
        // Replaces the kind that Append proposed, which is 2 for the approved T2.
        kk("Sug").SetAsInteger(sug);
        kk("Prc").SetAsFloat(100);
        kk("Kam").SetAsFloat(kam);
        if (stored == 0) {
            QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_KK->Post());
            QCOMPARE(m_ui.messages, QStringList{message});
            // A refused post leaves the row open with what was typed, so that the user can correct
            // the quantity; the test must cancel it itself.
            QVERIFY(m_dm->Tb_KK->IsEditing());
            m_dm->Tb_KK->Cancel();
            QCOMPARE(count(QStringLiteral("nuk.ctKK WHERE Tpr='T2'")), 0);
            return;
        }
        m_dm->Tb_KK->Post();
        // Read from the database and not from the field, because the change of kind 2 to 5 must
        // reach the stored row.
        QCOMPARE(m_db->value(QStringLiteral("SELECT Sug FROM nuk.ctKK WHERE Tpr='T2' AND Sa='100'")).toInt(), stored);
    }

    void percentUnit()
    {
        // Item 001 takes 0.4 of the price 1000, which leaves 1 - 0.4 = 0.6 for the next percentage
        // item.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Kam,Sug) VALUES "
                                  "('P1','T1',0,'001','supervision','%',1000,0.4,1)"));
        useContract(QStringLiteral("T1"));
        appendItem(QStringLiteral("002"));
        // Choosing the unit is what fills in the price and the remaining share; neither is typed
        // here.
        kk("Ym").SetAsString(QStringLiteral("%"));
        QCOMPARE(kk("Prc").AsFloat(), 1000.0);
        // Compared with a tolerance because 0.4 and 0.6 have no exact binary form.
        QVERIFY(qAbs(kk("Kam").AsFloat() - 0.6) < 1e-12);
        // SetText goes the way of typed text, where a percentage item takes 25 to mean 0.25.
        // SetAsFloat, used in the other tests, sets the stored fraction directly.
        kk("Kam").SetText(QStringLiteral("25"));
        QCOMPARE(kk("Kam").AsFloat(), 0.25);
        QCOMPARE(kk("Kam").DisplayText(), QStringLiteral("25.00"));
        // The unit decides how the quantity is shown: the same 0.25 reads 25.00 under % and 0.25
        // under m.
        kk("Ym").SetAsString(QStringLiteral("m"));
        QCOMPARE(kk("Kam").DisplayText(), QStringLiteral("0.25"));
        m_dm->Tb_KK->Cancel();
        // Item 001 must go: deleteQuestions leaves a 001 with another description in T3, and the
        // two would make CheckDuplicateItems refuse P1 in uniformProjectItemList.
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctKK WHERE Tpr='T1'"));
    }

    // Item 001 of T3 (by spaces) with bills 1 (produced) and 2, 3 (not).
    void deleteQuestions_data()
    {
        QTest::addColumn<QString>("reports");  // rows of ctDivSp / ctDiv to add
        // An empty list of answers means yes to what is asked: rows with no answers still expect
        // the deletion to go through.
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QString>("message");  // a refusal, '' for none
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("deleted");
        // A report other than zero in the produced bill 1 stops the deletion before a question is
        // put, hence 0 questions.
        QTest::newRow("last space report not zero")
            << "INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T3',1,'001','A',2)" << QList<bool>{}
            << "There is a 2.00 Completion Report in bill number 1 in space A." << 0 << false;
        // The two zero rows of ctDivSp, for spaces A and B, give one question together, the zero
        // row of ctDiv gives a second, and the final confirmation makes 3.
        QTest::newRow("zero reports: one question per source")
            << "INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T3',1,'001','A',0),('P1','T3',1,'001','B',0);"
               "INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','T3',1,'001',0)"
            << QList<bool>{} << "" << 3 << true;
        // The quantity 5 is in bill 3, which is not produced, so it raises no question of its own;
        // the 1 is the final confirmation.
        QTest::newRow("report of a bill not produced")
            << "INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','T3',3,'001',5)" << QList<bool>{} << "" << 1
            << true;
        // The price row brings a question of its own, answered yes. The no to the final one must
        // leave the price row and the item as they were.
        QTest::newRow("cancel at the end keeps every row")
            << "INSERT INTO nuk.ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) VALUES ('P1','T3',1,'001',9)"
            << QList<bool>{true, false} << "" << 2 << false;
    }
    void deleteQuestions()
    {
        QFETCH(QString, reports);
        QFETCH(QList<bool>, answers);
        QFETCH(QString, message);
        QFETCH(int, questions);
        QFETCH(bool, deleted);
        m_ui.rights = {QStringLiteral("contracts_edithoz")};
        for (const char *t : {"ctKK", "ctKam", "ctDiv", "ctDivSp", "ctHH", "ctHashvaaPrc"})
            m_db->exec(QStringLiteral("DELETE FROM nuk.%1 WHERE Tpr='T3'").arg(QLatin1String(t)));
        // The item is stored twice: Num 0 is the current one, which the deletion removes, and Num
        // 1 is the copy frozen with bill 1, which must survive.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug) VALUES "
                                  "('P1','T3',0,'001','a','m',10,2),('P1','T3',1,'001','a','m',10,2)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T3',0,'001','A',1)"));
        // Bill 1 counts as produced through this row; bills 2 and 3 have reports but no row here.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num) VALUES ('P1','T3',1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','T3',2,'001',0)"));
        m_db->exec(reports);
        // Counted after the reports are added and before the deletion, so a refused deletion is
        // compared with what was really there: 1 in the last data row, 0 in the first.
        const int priceRows = count(QStringLiteral("nuk.ctHashvaaPrc WHERE Tpr='T3'"));
        useContract(QStringLiteral("T3"));
        QVERIFY(m_dm->Tb_KK->Locate(QStringLiteral("Sa"), QStringLiteral("001")));
        m_ui.answers = answers;
        if (deleted) {
            m_dm->Tb_KK->Delete();
        } else {
            // A no from the user ends in the same NukAbort as a refusal. The two differ in the
            // messages: the cancelled case expects none.
            QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_KK->Delete());
        }
        QCOMPARE(m_ui.messages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(m_ui.questions.size(), questions);
        // Three questions occur in the zero reports row alone. The first two have the same text,
        // since both sources report a zero in bill 1.
        if (questions == 3)
            QVERIFY(m_ui.questions[0].startsWith(QLatin1String("There is a Zero Completion Report in bill number 1."))
                    && m_ui.questions[1] == m_ui.questions[0]);
        QCOMPARE(count(QStringLiteral("nuk.ctKK WHERE Tpr='T3' AND Num=0")), deleted ? 0 : 1);
        QCOMPARE(count(QStringLiteral("nuk.ctKam WHERE Tpr='T3' AND Num=0")), deleted ? 0 : 1);
        QCOMPARE(count(QStringLiteral("nuk.ctHashvaaPrc WHERE Tpr='T3'")), deleted ? 0 : priceRows);
        // Reports of bills not produced go with the item; those of bill 1
        // stay with its frozen items.
        QCOMPARE(count(QStringLiteral("nuk.ctDiv WHERE Tpr='T3' AND Num=2")), deleted ? 0 : 1);
        QCOMPARE(count(QStringLiteral("nuk.ctKK WHERE Tpr='T3' AND Num=1")), 1);
        // Picks the data row that adds a ctDiv report to bill 1. The ctDivSp rows do not match,
        // because a space stands between their code and quantity.
        if (reports.contains(QLatin1String("'001',0)")))
            QCOMPARE(count(QStringLiteral("nuk.ctDiv WHERE Tpr='T3' AND Num=1")), 1);
    }

    // In a project of one item list a code means one item: a code used by
    // another contract brings and locks its description and unit.
    void uniformProjectItemList()
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Pr SET UniformItems=1 WHERE Pr='P1'"));
        // The code is used in T2 while the new item is made in T1, so the description can come
        // only from the other contract.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug) VALUES "
                                  "('P1','T2',0,'050','Concrete','m3',10,2)"));
        useContract(QStringLiteral("T1"));
        m_dm->Tb_KK->Append();
        QVERIFY(kk("Sa").IsNull());
        kk("Sa").SetAsString(QStringLiteral("050"));
        QCOMPARE(kk("Teur").AsString(), QStringLiteral("Concrete"));
        QCOMPARE(kk("Ym").AsString(), QStringLiteral("m3"));
        QVERIFY(kk("Teur").ReadOnly && kk("Ym").ReadOnly);
        // A code not yet used in the project must undo the effect of the previous one: the
        // borrowed description is emptied and both fields can be typed again.
        kk("Sa").SetAsString(QStringLiteral("051"));
        QVERIFY(kk("Teur").AsString().isEmpty());
        QVERIFY(!kk("Teur").ReadOnly && !kk("Ym").ReadOnly);
        m_dm->Tb_KK->Cancel();
        // One code with two descriptions in the project is refused.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug) VALUES "
                                  "('P1','T4',0,'050','Cement','m3',10,2)"));
        // Code 050 is now Concrete in T2 and Cement in T4; the unit is the same, so the
        // description alone is enough for the refusal.
        QVERIFY_THROWS_EXCEPTION(NukError, m_dm->CheckDuplicateItems(QStringLiteral("P1")));
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctKK WHERE Sa='050'"));
        // With the code gone the same call must return without an exception; one thrown here would
        // fail the test.
        m_dm->CheckDuplicateItems(QStringLiteral("P1"));
        m_db->exec(QStringLiteral("UPDATE nuk.Pr SET UniformItems=0 WHERE Pr='P1'"));
    }

    // One code with two descriptions is refused only under a rule of one
    // item list: the setup's or the project's.
    void duplicateItemsFollowTheRule_data()
    {
        QTest::addColumn<int>("setupRule");
        QTest::addColumn<int>("projectRule");
        QTest::addColumn<bool>("refused");
        QTest::newRow("no rule") << 0 << 0 << false;
        QTest::newRow("setup's rule") << 1 << 0 << true;
        QTest::newRow("project's rule") << 0 << 1 << true;
    }
    void duplicateItemsFollowTheRule()
    {
        QFETCH(int, setupRule);
        QFETCH(int, projectRule);
        QFETCH(bool, refused);
        // Both rules are written for each data row, so a row does not depend on what the one
        // before it set.
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET ForceSaListForPr=%1").arg(setupRule));
        m_db->exec(QStringLiteral("UPDATE nuk.Pr SET UniformItems=%1 WHERE Pr='P1'").arg(projectRule));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug) VALUES "
                                  "('P1','T2',0,'060','Concrete','m3',10,2),('P1','T4',0,'060','Cement','m3',10,2)"));
        // The result is kept and compared last, because a failed QCOMPARE leaves the function at
        // once and would skip the restoring of the rows and rules below.
        bool thrown = false;
        try {
            m_dm->CheckDuplicateItems(QStringLiteral("P1"));
        } catch (const NukError &) {
            thrown = true;
        }
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctKK WHERE Sa='060'"));
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET ForceSaListForPr=0"));
        m_db->exec(QStringLiteral("UPDATE nuk.Pr SET UniformItems=0 WHERE Pr='P1'"));
        QCOMPARE(thrown, refused);
    }

    // "ab1" beside "AB1" in one contract reads as one item, priced and
    // billed twice. Another user's item stored before the code is typed is
    // told at once; stored after it, or saved at the same moment (held
    // inside this save's write), the save is refused and the new row stays
    // as typed. A code differing in more than its letter case is saved.
    void itemCodeInOtherCase_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("when"); // before typing, after typing, at once
        QTest::addColumn<bool>("refused");
        QTest::newRow("stored before typing") << "AB1" << "before" << true;
        QTest::newRow("stored after typing") << "Ab1" << "after" << true;
        QTest::newRow("saved at once") << "AB1" << "at once" << true;
        QTest::newRow("another code") << "AB2" << "before" << false;
    }
    void itemCodeInOtherCase()
    {
        QFETCH(QString, other);
        QFETCH(QString, when);
        QFETCH(bool, refused);
        // Letters are allowed in the codes of this contract.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,IsSp,Hithashbenot,MivneLen,PrkLen,"
                                  "TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa,DigitsOnlyInSa) VALUES "
                                  "('P1','T5',0,'letters',2,1,0,1,0,0,0,3,0,0,0,1,0) ON CONFLICT DO NOTHING"));
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctKK WHERE Tpr='T5'"));
        const QString otherRow = QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Kam,Sug) VALUES "
                                                "('P1','T5',0,'%1','other user','m',10,1,2)")
                                     .arg(other);
        if (when == QLatin1String("before"))
            m_db->exec(otherRow);
        useContract(QStringLiteral("T5"));
        m_dm->Tb_KK->Append();
        if (when == QLatin1String("before") && refused) {
            // The refused code must leave the field as it was, whatever Append put there, so the
            // earlier value is kept for the comparison.
            const QVariant proposed = kk("Sa").Value();
            QVERIFY_THROWS_EXCEPTION(NukAbort, kk("Sa").SetAsString(QStringLiteral("ab1")));
            QCOMPARE(m_ui.messages, QStringList{QStringLiteral("Item already exist: ") + other
                                                + QStringLiteral(" (the same code in other letter case).")});
            QCOMPARE(kk("Sa").Value(), proposed);
            m_dm->Tb_KK->Cancel();
            return;
        }
        kk("Sa").SetAsString(QStringLiteral("ab1"));
        kk("Teur").SetAsString(QStringLiteral("mine"));
        kk("Ym").SetAsString(QStringLiteral("m"));
        kk("Sug").SetAsInteger(2);
        kk("Prc").SetAsFloat(10);
        kk("Kam").SetAsFloat(1);
        // The code has passed the check made while typing, so only the check inside Post can find
        // this row.
        if (when == QLatin1String("after"))
            m_db->exec(otherRow);
        // The other session stores its row and then runs the module's own lock statement for the
        // code in its own letter case, AB1 against ab1 here.
        std::unique_ptr<OtherUserTransaction> otherUser;
        if (when == QLatin1String("at once"))
            otherUser = std::make_unique<OtherUserTransaction>(
                *m_db, QStringList{otherRow, TDM::ItemCodeLockSql(QStringLiteral("P1"), QStringLiteral("T5"), other)});
        QString error;
        try {
            m_dm->Tb_KK->Post();
        } catch (const NukError &e) {
            error = e.message();
        }
        // Finished before the stored rows are read, so that the outcome of the other transaction
        // is settled. Waited guards the meaning of the case: without it the test could pass with
        // the two saves merely one after the other.
        if (otherUser) {
            const QString otherError = otherUser->Finish();
            QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
            QVERIFY(otherUser->Waited());
        }
        // One string shows both how many rows there are and whose they are. The C collation fixes
        // the order whatever the database's own sorting is: AB2 comes before ab1.
        const QString kept = m_db->value(QStringLiteral("SELECT string_agg(Sa||':'||Teur, ',' ORDER BY Sa COLLATE \"C\") "
                                                        "FROM nuk.ctKK WHERE Tpr='T5'"))
                                 .toString();
        if (!refused) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(kept, other + QStringLiteral(":other user,ab1:mine")); // by bytes: upper case first
            return;
        }
        // At the save the refusal arrives as the text of the exception, with its prefix, whereas
        // the refusal while typing is told through the user interface and raises NukAbort.
        QCOMPARE(error, QStringLiteral("NukExc_Item already exist: ") + other
                            + QStringLiteral(" (the same code in other letter case)."));
        // Still in insert state with ab1 in place, so the user can change the code and save again
        // without retyping the item.
        QCOMPARE(m_dm->Tb_KK->State(), TDataSetState::dsInsert);
        QCOMPARE(kk("Sa").AsString(), QStringLiteral("ab1"));
        QCOMPARE(kept, other + QStringLiteral(":other user"));
        m_dm->Tb_KK->Cancel();
    }

    // Under this customer number, a regular item of the approved quantitative contract T4 opens
    // with its quantity free and its price and description locked. The exceptional item 002 keeps
    // its price open.
    void settledQuantitativeItemsLockAllButQuantity()
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=1070"));
        // The number is cached, so a change in Setup takes effect only after the cache is dropped;
        // the same pair at the end restores the state for later tests.
        ResetCustomerNumberCache();
        // Both items stay for returnToItemAfterRebuild. They have to come after the tests of one
        // item list: T3 still holds a 001 with the description a, which would clash with this one.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Kam,Sug) VALUES "
                                  "('P1','T4',0,'001','regular','m',10,1,1),('P1','T4',0,'002','extra','m',10,1,2)"));
        useContract(QStringLiteral("T4"));
        QVERIFY(m_dm->Tb_KK->Locate(QStringLiteral("Sa"), QStringLiteral("001")));
        m_dm->Tb_KK->Edit();
        QVERIFY(!kk("Kam").ReadOnly);
        QVERIFY(kk("Prc").ReadOnly);
        QVERIFY(kk("Teur").ReadOnly);
        m_dm->Tb_KK->Cancel();
        // The lock belongs to the edit of one row, so Cancel must lift it; otherwise it would
        // carry over to item 002.
        QVERIFY(!kk("Prc").ReadOnly);
        QVERIFY(m_dm->Tb_KK->Locate(QStringLiteral("Sa"), QStringLiteral("002")));
        m_dm->Tb_KK->Edit();
        QVERIFY(!kk("Prc").ReadOnly);
        m_dm->Tb_KK->Cancel();
        // The right lifts the lock.
        m_ui.rights = {QStringLiteral("contracts_edithoz")};
        QVERIFY(m_dm->Tb_KK->Locate(QStringLiteral("Sa"), QStringLiteral("001")));
        // The contract is not reopened after the right is given, so the lock must be decided anew
        // at each Edit.
        m_dm->Tb_KK->Edit();
        QVERIFY(!kk("Prc").ReadOnly);
        m_dm->Tb_KK->Cancel();
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=0"));
        ResetCustomerNumberCache();
    }

    void returnToItemAfterRebuild_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("current");
        QTest::newRow("first row stays") << "001" << "001";
        QTest::newRow("a later row") << "002" << "002";
        // A code that no longer exists is no error: the table stays on its first row, 001.
        QTest::newRow("a code gone: first row") << "009" << "001";
    }
    void returnToItemAfterRebuild()
    {
        QFETCH(QString, code);
        QFETCH(QString, current);
        useContract(QStringLiteral("T4"));
        // Set before the items are reopened, because OpenKK is where the table is placed on this
        // code.
        m_dm->ReturnToSa = code;
        m_dm->Tb_KK->Close();
        m_dm->OpenKK(false);
        QCOMPARE(kk("Sa").AsString(), current);
        // The module is shared, so a code left here would steer the next opening of the items.
        m_dm->ReturnToSa.clear();
    }

    void billRefusedForFrozenContractor()
    {
        // The contract leads to the frozen state through code 77: Hoz_KblCode names it here, and
        // the row of SpkToSpkHH with Mukpe 1 freezes it. Neither is undone, so a test added after
        // this one would find T1 with a frozen contractor.
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Hoz_KblCode=77 WHERE Tpr='T1'"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,Mukpe) VALUES (77,1)"));
        useContract(QStringLiteral("T1"));
        // The hook is called directly, so the refusal is tested without opening the table of bills
        // or starting a row in it.
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_HHBeforeInsert(*m_dm->Tb_HH));
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("קבלן מוקפא.")});
    }
};

// Runs on a core application without windows, which is enough because messages and questions go to
// BoqTestUi. The moc include that follows is needed because the Q_OBJECT class is defined in a
// source file.
QTEST_GUILESS_MAIN(tst_DMItems)
#include "tst_DMItems.moc"

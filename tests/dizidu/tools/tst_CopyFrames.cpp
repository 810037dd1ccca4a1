// The target and spaces frames of the copy dialogs as a user meets them:
// the spaces each way of choosing gives, the refusals of an incomplete
// choice, the picker's answers, and a target chosen without the data
// module's contract moving.
#include "ToolsTestModule.h"

#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/tools/SelectSpFrame.h"
#include "dizidu/tools/SelectToTprFrame.h"
#include "platform/base/NukError.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

namespace {

// Gives the tests three projects that differ where it matters. P1 has a contract by spaces (S), a
// plain one (T) and an income one (I). P2 sets ForceSpInTpr and uses PrkLen 3 where P1 has 2, so a
// default taken from the wrong project shows. P3 has neither models nor spaces.
void seed(TestDatabase &db)
{
    // The three spaces of P1 overlap on purpose: model 2 holds B and C while kind 1 holds A and B,
    // so a condition built on the wrong column returns a different set.
    db.exec(QStringLiteral(
        "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz,ForceSpInTpr) VALUES ('P1','Tower',1,0,0),('P2','Mall',1,0,1),"
        "('P3','Empty',1,0,0);"
        "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,Status,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,"
        "WithTatPrk,WithSa) VALUES ('P1','S',0,'Spaces',2,1,1,2,2,1,3,0,1,1,1),('P1','T',0,'Plain',2,0,1,2,2,1,3,0,1,1,1),"
        "('P1','I',0,'Income',1,0,1,2,2,1,3,0,1,1,1),('P2','M1',0,'Mall spaces',2,1,1,2,3,1,3,0,1,1,1),"
        "('P2','M2',0,'Mall plain',2,0,1,2,3,1,3,0,1,1,1),('P3','E',0,'Lone',2,1,1,2,2,1,3,0,1,1,1);"
        "INSERT INTO nuk.tkzSpSug (Sug,Teur) VALUES (1,'Flat'),(2,'Shop');"
        "INSERT INTO nuk.tkzSpDegem (Pr,Degem,Teur) VALUES ('P1',1,'Small'),('P1',2,'Large');"
        "INSERT INTO nuk.tkzSp (Pr,Sp,Teur,Degem,Sug) VALUES ('P1','A','a',1,1),('P1','B','b',2,1),('P1','C','c',2,2),"
        "('P2','X','x',Null,Null),('P2','Y','y',Null,Null)"));
}

// The spaces of P1 a choice matches.
QString matched(TDM &dm, const TSpaceChoice &c)
{
    // Runs the choice's condition as real SQL, so the tests check what it selects and not how it
    // is worded. string_agg over no rows gives Null, which COALESCE turns into an empty string.
    auto q = NewSpeedQuery(dm.DB);
    q->SQL << QStringLiteral("SELECT COALESCE(string_agg(Sp,',' ORDER BY Sp),'') AS R FROM tkzSp WHERE Pr='P1' AND ")
                  + c.Condition(QStringLiteral("Sp"));
    // The values are bound after the condition's text has joined the statement and before the
    // query opens.
    c.Bind(q->Parameters);
    q->Open();
    return q->FieldByName(QStringLiteral("R")).AsString();
}

} // namespace

// Each test, and each data row of spaces(), builds its own module and seeds it, so changes to the
// data do not carry over. What outlives a test is the language flag and the static picker hook.
class tst_CopyFrames : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The expected refusals and column titles below are Hebrew literals, so the language is set
    // before a frame is built.
    void initTestCase() { HebrewInterface = true; }
    // The hook is static and its lambda holds references to locals of spaces(). QTest calls
    // cleanup after each data row, also when a check has failed and returned early, so no later
    // row can call into a dead stack frame.
    void cleanup() { TSelectSpFrame::PickSpaces = nullptr; }

    // Each way of choosing, what it matches, and what an incomplete choice
    // says.
    void spaces_data()
    {
        // The index given to SetItemIndex: 0 by model, 1 by kind, 2 by picked spaces, 3 all
        // spaces.
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("listRow"); // the model or kind row shown (-1: none)
        QTest::addColumn<QStringList>("picked"); // what the picker answers ("-": never opened)
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("spaces");
        QTest::addColumn<bool>("single");
        // A marker distinct from an empty list: "-" leaves the picker unopened, while an empty
        // list is a picker that was confirmed with nothing in it.
        const QStringList never{QStringLiteral("-")};
        QTest::newRow("by model") << 0 << 1 << never << QString() << "B,C" << false;
        QTest::newRow("by kind") << 1 << 0 << never << QString() << "A,B" << false;
        QTest::newRow("one picked") << 2 << -1 << QStringList{QStringLiteral("C")} << QString() << "C" << true;
        QTest::newRow("two picked") << 2 << -1 << QStringList{QStringLiteral("A"), QStringLiteral("C")} << QString() << "A,C"
                                    << false;
        // Not a refusal: the picker has answered, so CheckChoice passes and the condition simply
        // matches no space. The next row, with no answer at all, is refused.
        QTest::newRow("picker closed empty") << 2 << -1 << QStringList() << QString() << "" << false;
        QTest::newRow("picker never opened") << 2 << -1 << never << "לא נבחר חלל מקור" << "" << false;
        QTest::newRow("all") << 3 << -1 << never << QString() << "A,B,C" << false;
    }
    void spaces()
    {
        QFETCH(int, item);
        QFETCH(int, listRow);
        QFETCH(QStringList, picked);
        QFETCH(QString, refusal);
        QFETCH(QString, spaces);
        QFETCH(bool, single);
        // The module must stand on a contract before Prepare, which reads from it whether choosing
        // spaces applies. S is by spaces, so the frame is enabled.
        ToolsTestModule m;
        seed(*m.db);
        m.stand(QStringLiteral("P1"), QStringLiteral("S"));
        TSelectSpFrame frame(*m.dm);
        int actions = 0;
        frame.OnUserAction = [&] { ++actions; };
        frame.Prepare();
        QVERIFY(frame.isEnabled());
        frame.SetItemIndex(item);
        QVERIFY(actions > 0);
        QCOMPARE(frame.NukListBtn4->isEnabled(), item == 2);
        QCOMPARE(frame.NukListBtn2->isEnabled(), item == 0);
        if (listRow >= 0) {
            // The cast gives both branches of the conditional a common base pointer. From the
            // first row, listRow 1 moves once to model 2, which yields B,C.
            TDataSet *list = item == 0 ? static_cast<TDataSet *>(frame.Tb_Dgamim) : frame.Tb_Sugim;
            list->First();
            for (int i = 0; i < listRow; ++i)
                list->Next();
        }
        if (picked != QStringList{QStringLiteral("-")}) {
            // Stands in for the picker dialog. For A and C it returns the codes as a list and the
            // shown text as ('A','C'); returning true means the user confirmed.
            TSelectSpFrame::PickSpaces = [&](TDM &, QWidget *, QStringList &codes, QString &shown) {
                codes = picked;
                shown = QStringLiteral("('") + picked.join(QStringLiteral("','")) + QStringLiteral("')");
                return true;
            };
            frame.NukListBtn4Click();
            // The box names the picked spaces, not the list the statements
            // take.
            QCOMPARE(frame.Edit1->text(), picked.join(QStringLiteral(", ")));
        }
        // Drops earlier messages, so the comparison below sees just what CheckChoice says.
        m.ui.messages.clear();
        try {
            // A refusal arrives as NukAbort. Returning normally fails the rows that expect a
            // refusal, and an abort in the other rows fails too, because the messages are then
            // compared with a list holding one empty string.
            frame.CheckChoice();
            QVERIFY(refusal.isEmpty());
        } catch (const NukAbort &) {
            QCOMPARE(m.ui.messages, QStringList{refusal});
            return;
        }
        QCOMPARE(frame.SingleSpaceChosen, single);
        // The frame and the choice it hands out each carry the single-space flag, and the two must
        // agree.
        QCOMPARE(frame.GetSpInList().SingleSpaceChosen(), single);
        QCOMPARE(matched(*m.dm, frame.GetSpInList()), spaces);
        // A click on another way clears the pick.
        frame.SetItemIndex(3);
        QVERIFY(!frame.SingleSpaceChosen);
        QCOMPARE(frame.Edit1->text(), QString());
    }

    // A project without models, kinds missing, a contract not by spaces.
    void incompleteChoices()
    {
        ToolsTestModule m;
        seed(*m.db);
        m.stand(QStringLiteral("P3"), QStringLiteral("E"));
        TSelectSpFrame frame(*m.dm);
        frame.Prepare();
        frame.SetItemIndex(0);
        QVERIFY_THROWS_EXCEPTION(NukAbort, frame.CheckChoice());
        QCOMPARE(m.ui.messages.last(), QStringLiteral("לא נבחר דגם חלל"));
        // The kinds table has no project column, so P3 would still be offered kinds. It is emptied
        // and the frame prepared again to reach this refusal.
        m.db->exec(QStringLiteral("DELETE FROM nuk.tkzSpSug"));
        frame.Prepare();
        frame.SetItemIndex(1);
        QVERIFY_THROWS_EXCEPTION(NukAbort, frame.CheckChoice());
        QCOMPARE(m.ui.messages.last(), QStringLiteral("לא נבחר סוג חלל"));
        // The same frame is reused: Prepare must also disable it when the module has moved to a
        // contract that is not by spaces.
        m.stand(QStringLiteral("P1"), QStringLiteral("T"));
        frame.Prepare();
        QVERIFY(!frame.isEnabled());
    }

    // The target frame starts on the module's contract, lists the kinds
    // the user may see, follows another project to its first contract and
    // re-evaluates the space selector, and never moves the module.
    void target()
    {
        ToolsTestModule m;
        seed(*m.db);
        m.ui.rights << QStringLiteral("Tpr_Hozaot");
        m.stand(QStringLiteral("P1"), QStringLiteral("T"));
        TSelectToTprFrame frame(*m.dm);
        int actions = 0;
        frame.OnUserAction = [&] { ++actions; };
        frame.Prepare();
        QCOMPARE(frame.TargetPr(), QStringLiteral("P1"));
        QCOMPARE(frame.TargetTpr(), QStringLiteral("T"));
        QVERIFY(!frame.NukListBoxNoDb3->isEnabled());
        QCOMPARE(frame.TargetSp(), QString());
        QCOMPARE(column(*frame.Tb_Tpr, "Tpr"), QStringLiteral("S,T")); // no income contract
        QVERIFY(frame.Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("S")));
        // Locate only moves the cursor; the change handler is called by hand, as a user's choice
        // would cause. Prepare reported no action, so the count reaches 1 here.
        frame.NukListBoxNoDb2Change();
        QVERIFY(frame.NukListBoxNoDb3->isEnabled());
        QCOMPARE(frame.TargetSp(), QStringLiteral("A"));
        QCOMPARE(actions, 1);
        QVERIFY(frame.Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P2")));
        // One change of project cascades to contract M1 and then to space X, yet is reported as a
        // single action, taking the count to 2.
        frame.NukListBoxNoDb1Change();
        QCOMPARE(frame.TargetTpr(), QStringLiteral("M1"));
        QCOMPARE(frame.NukListBoxNoDb2->text(), QStringLiteral("Mall spaces"));
        QCOMPARE(frame.TargetSp(), QStringLiteral("X"));
        QCOMPARE(actions, 2);
        QVERIFY(frame.Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("M2")));
        frame.NukListBoxNoDb2Change();
        QVERIFY(!frame.NukListBoxNoDb3->isEnabled());
        QCOMPARE(frame.NukListBoxNoDb3->text(), QString());
        QCOMPARE(CurrentText(m.dm->Tb_Pr, "Pr"), QStringLiteral("P1"));
        QCOMPARE(CurrentText(m.dm->Tb_Tpr, "Tpr"), QStringLiteral("T"));
        // A new contract in the frame: the frame's project, its spaces rule,
        // its code format; none is deleted through the frame.
        frame.Tb_Tpr->Append();
        // The cursor was on M2, whose IsSp is 0, so the true value checked next comes from the
        // project's ForceSpInTpr and not from the row left behind.
        QCOMPARE(frame.Tb_Tpr->FieldByName(QStringLiteral("Pr")).AsString(), QStringLiteral("P2"));
        QVERIFY(frame.Tb_Tpr->FieldByName(QStringLiteral("IsSp")).AsBoolean());
        QCOMPARE(frame.Tb_Tpr->FieldByName(QStringLiteral("PrkLen")).AsInteger(), 3);
        // The appended row is dropped first, so that Delete meets a stored contract; the count of
        // 2 then shows that M1 and M2 both survived.
        frame.Tb_Tpr->Cancel();
        QVERIFY_THROWS_EXCEPTION(NukAbort, frame.Tb_Tpr->Delete());
        QCOMPARE(m.db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tpr WHERE Pr='P2'")).toInt(), 2);
        // The pick lists' columns are titled in the program's language.
        QCOMPARE((QStringList{frame.Tb_Tpr->FieldByName(QStringLiteral("Tpr")).DisplayName(),
                              frame.Tb_Tpr->FieldByName(QStringLiteral("Teur")).DisplayName(),
                              frame.Tb_Tpr->FieldByName(QStringLiteral("Hoz_KblName")).DisplayName(),
                              frame.Tb_Tpr->FieldByName(QStringLiteral("Sug")).DisplayName(),
                              frame.Tb_Sp->FieldByName(QStringLiteral("Sp")).DisplayName(),
                              frame.Tb_Sp->FieldByName(QStringLiteral("Teur")).DisplayName(),
                              frame.Tb_Sp->FieldByName(QStringLiteral("Pr")).DisplayName(),
                              frame.Tb_Sp->FieldByName(QStringLiteral("Sug")).DisplayName(),
                              frame.Tb_Sp->FieldByName(QStringLiteral("Degem")).DisplayName()}),
                 (QStringList{QStringLiteral("תת פרויקט"), QStringLiteral("תאור"), QStringLiteral("שם קבלן"),
                              QStringLiteral("סוג"), QStringLiteral("חלל"), QStringLiteral("תאור"),
                              QStringLiteral("פרויקט"), QStringLiteral("סוג"), QStringLiteral("דגם")}));
        // A contract added in the frame's pick list is written, not kept for
        // the session only.
        frame.Tb_Tpr->Append();
        // Only the code and the text are filled in here. Num is left alone, yet the stored row is
        // looked up below under Num=0.
        frame.Tb_Tpr->FieldByName(QStringLiteral("Tpr")).SetAsString(QStringLiteral("M9"));
        frame.Tb_Tpr->FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("Roof"));
        frame.Tb_Tpr->Post();
        QCOMPARE(m.db->value(QStringLiteral("SELECT Teur FROM nuk.Tpr WHERE Pr='P2' AND Tpr='M9' AND Num=0")).toString(),
                 QStringLiteral("Roof"));
        frame.HideSpace();
        // isHidden tells an explicit hide. The frame is never shown in this test, so isVisible
        // would be false even without HideSpace.
        QVERIFY(frame.NukListBoxNoDb3->isHidden() && frame.Label3->isHidden());
    }
};

// Supplies a main with the QApplication that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(tst_CopyFrames)
#include "tst_CopyFrames.moc"

// The base budget's data side: the estimation line cost, the work table,
// saving and deleting rows, renumbering and moving groups and clauses, the
// page's totals, the apartments' price steps and price update, and the
// copies of budget clauses between projects.
#include "dizidu/planning/DM_tkz.h"
#include "dizidu/contracts/DM.h"

#include "BudgetTestUi.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

// Exercises the budget facet TDM_tkz on a new database for each test, mostly by inserting rows,
// calling one service and comparing the tables as one compact string. Permanent tables are read
// through value(), work tables through the module's own connection m_dm->DB. BuildTahshivWorkTable
// fills TmpTahshivForm from the saved groups, clauses and estimation lines, and the tests call it
// before renumbering, moving or totalling. The price tests follow another path: SyncRoomCounts
// lines up the step rows with the apartments, then UpdateDirotPrices applies them. Failures are
// provoked with database triggers to see that nothing is left half written.
class tst_BaseBudget : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    BudgetTestUi m_ui;
    std::unique_ptr<TDM> m_dm;

    // Looked up on each call and not kept in a member, since init makes a new TDM for each test.
    TDM_tkz &tkz() { return *DM_tkz; }
    void sql(const QString &text) { m_db->exec(text); }
    QVariant value(const QString &text) { return m_db->value(text); }
    // "code:group" of every clause of P1 by clause number, and the groups'
    // codes in order: what the numbering left.
    QString clauses()
    {
        QStringList out;
        // Sorted by clause number, which renumbering leaves alone, so a string shows which code
        // each clause got and not the page's order. Clause 5 with code 9 and no group reads 5=9:-.
        auto q = m_db->exec(QStringLiteral("SELECT Sa,COALESCE(SaDisp,'-'),COALESCE(Grp,'-') FROM bdgSa WHERE Pr='P1' ORDER BY Sa"));
        while (q.next())
            out << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString() + QLatin1Char(':') + q.value(2).toString();
        return out.join(QLatin1Char(' '));
    }
    QString groups()
    {
        QStringList out;
        // Sorted by name because the codes are what changes: A stays first even when it gets 1020
        // and B gets 1010.
        auto q = m_db->exec(QStringLiteral("SELECT Grp||'/'||Teur FROM bdgGrp WHERE Pr='P1' ORDER BY Teur"));
        while (q.next())
            out << q.value(0).toString();
        return out.join(QLatin1Char(' '));
    }
    // The work table as the page lists it: "G<code>" for a header, the
    // clause number for a clause.
    QString shown()
    {
        // The work table is rebuilt first, so the result shows what was saved to the permanent
        // tables and not what an operation left in the work table.
        tkz().BuildTahshivWorkTable(QStringLiteral("P1"));
        QStringList out;
        // A temporary table is visible only to the session that made it, so shown_rows is made,
        // filled and read through m_dm->DB. IF NOT EXISTS and the DELETE allow a second call in
        // the same test.
        ExecSql(m_dm->DB, QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS shown_rows (t text)"));
        // Within a group code the header comes first through IsGrp DESC, then the clauses by code.
        // Clauses without a group are expected at the front, and PostgreSQL sorts NULL last in
        // ascending order, so they must carry a low Grp in the work table and not NULL.
        ExecSql(m_dm->DB, QStringLiteral("DELETE FROM shown_rows; INSERT INTO shown_rows SELECT string_agg(CASE WHEN IsGrp=1 "
                                         "THEN 'G'||Grp ELSE CAST(Sa AS text) END,' ' ORDER BY Grp,IsGrp DESC,SaDisp NULLS "
                                         "FIRST,Sa) FROM TmpTahshivForm"));
        return SelectString(m_dm->DB, QStringLiteral("SELECT t AS Result FROM shown_rows"));
    }
    // Two groups of two clauses and one clause without a group.
    void twoGroups(const QString &g1 = QStringLiteral("100"), const QString &g2 = QStringLiteral("200"))
    {
        sql(QStringLiteral("INSERT INTO bdgGrp (Pr,Grp,Teur) VALUES ('P1','%1','A'),('P1','%2','B')").arg(g1, g2));
        // The codes deliberately disagree with the group order: by code alone the clauses would
        // run 3 4 1 2 5, while numbering by group must give 5 1 2 3 4.
        sql(QStringLiteral("INSERT INTO bdgSa (Pr,Sa,SaDisp,Teur,Grp) VALUES ('P1',1,'5','a1','%1'),('P1',2,'7','a2','%1'),"
                           "('P1',3,'1','b1','%2'),('P1',4,'3','b2','%2'),('P1',5,'9','none',NULL)")
                .arg(g1, g2));
    }

private Q_SLOTS:
    // Runs once, ahead of the first init, so each TDM is created with the planning facet already
    // installed.
    void initTestCase() { InstallPlanningFacet(); }
    void init()
    {
        HebrewInterface = true;
        // Assigned in place before the module is made, which clears the messages and search
        // settings an earlier test left in the shared object.
        m_ui = BudgetTestUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        sql(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active) VALUES ('P1','Tower',1),('P2','Villa',1)"));
        // Leaves a single VAT rate of 17 from 2000 on, so the incomes expected below can be worked
        // out with 1.17 whatever the table held before.
        sql(QStringLiteral("DELETE FROM Mam; INSERT INTO Mam (Sug,Tar,Ahuz) VALUES (1,'2000-01-01',17)"));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // --- one estimation line per clause
    void cost_data()
    {
        QTest::addColumn<QVariant>("kam");
        QTest::addColumn<QVariant>("fac");
        QTest::addColumn<QVariant>("cost");
        // The factor is a percentage of quantity times price: 10 * 250 = 2500, and 80 percent of
        // that is 2000. An empty factor counts as 100, but an empty quantity gives an empty cost.
        QTest::newRow("factor 80") << QVariant(10.0) << QVariant(80.0) << QVariant(2000.0);
        QTest::newRow("factor empty") << QVariant(10.0) << QVariant() << QVariant(2500.0);
        QTest::newRow("quantity empty") << QVariant() << QVariant(80.0) << QVariant();
    }
    void cost()
    {
        QFETCH(QVariant, kam);
        QFETCH(QVariant, fac);
        QFETCH(QVariant, cost);
        QCOMPARE(TDM_tkz::TahshivCost(kam, 250.0, fac).toDouble(), cost.toDouble());
        // An empty QVariant converts to 0.0, so the comparison above cannot tell an empty cost
        // from a zero one; this one does.
        QCOMPARE(TDM_tkz::TahshivCost(kam, 250.0, fac).isNull(), cost.isNull());
        // Written as the user left it: clause, its single line and its total.
        TDM_tkz::TTahshivRow row;
        row.sa = 1;
        // -1 stands for no group and must reach bdgSa as NULL, which the query below reads as a
        // dash.
        row.grp = -1;
        row.teur = QStringLiteral("Walls");
        row.rem = QStringLiteral("blocks");
        row.kam = kam;
        row.prc = 250.0;
        row.fac = fac;
        row.saDisp = 10010;
        tkz().SaveTahshivRow(QStringLiteral("P1"), row);
        QCOMPARE(value(QStringLiteral("SELECT Teur||'/'||SaDisp||'/'||COALESCE(Grp,'-') FROM bdgSa WHERE Pr='P1' AND Sa=1")).toString(),
                 QStringLiteral("Walls/10010/-"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM bdgTahshiv WHERE Pr='P1' AND Sa=1 AND Num=1 AND Teur='blocks'")).toInt(), 1);
        QCOMPARE(value(QStringLiteral("SELECT Tot FROM bdgTahshiv WHERE Pr='P1' AND Sa=1")).toDouble(), cost.toDouble());
        // A second save changes the same line.
        row.prc = 500.0;
        tkz().SaveTahshivRow(QStringLiteral("P1"), row);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*)||'/'||MAX(Prc) FROM bdgTahshiv WHERE Pr='P1' AND Sa=1")).toString(),
                 QStringLiteral("1/500"));
    }
    void clauseOfSeveralLines()
    {
        twoGroups();
        // Clause 1 gets two lines of 100 each and clause 2 one line of 30. The work table can show
        // text and quantity only for clause 2; clause 1 shows them empty, with cost 200 and a line
        // count of 2. Group 100 then adds up to 200 + 30 = 230.
        sql(QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Teur,Kam,Prc,Tot) VALUES ('P1',1,1,'x',1,100,100),('P1',1,2,'y',2,50,100),"
                           "('P1',2,1,'z',3,10,30)"));
        tkz().BuildTahshivWorkTable(QStringLiteral("P1"));
        QCOMPARE(SelectString(m_dm->DB, QStringLiteral("SELECT COALESCE(Rem,'-')||'/'||COALESCE(CAST(Kam AS text),'-')||'/'||Alut||'/'||Cnt "
                                                      "AS Result FROM TmpTahshivForm WHERE Sa=1")),
                 QStringLiteral("-/-/200/2"));
        QCOMPARE(SelectString(m_dm->DB, QStringLiteral("SELECT Rem||'/'||Kam||'/'||Alut AS Result FROM TmpTahshivForm WHERE Sa=2")),
                 QStringLiteral("z/3/30"));
        // The group's total sums its clauses.
        QCOMPARE(SelectFloat(m_dm->DB, QStringLiteral("SELECT Alut AS Result FROM TmpTahshivForm WHERE IsGrp=1 AND Grp=100")), 230.0);
        TDM_tkz::TTahshivRow row;
        row.sa = 1;
        row.grp = 100;
        row.teur = QStringLiteral("changed");
        row.kam = 1.0;
        row.prc = 1.0;
        // A row of the page holds one line's figures, so saving it over two lines is refused with
        // a message and NukAbort. The clause text must stay a1 too, so the refusal may not leave
        // half of the save behind.
        QVERIFY_THROWS_EXCEPTION(NukAbort, tkz().SaveTahshivRow(QStringLiteral("P1"), row));
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("קיים תחשיב מפורט. נא לעדכן ממסך סעיפי תקציב")});
        QCOMPARE(value(QStringLiteral("SELECT Teur FROM bdgSa WHERE Pr='P1' AND Sa=1")).toString(), QStringLiteral("a1"));
    }

    // --- renumbering
    void renumber_data()
    {
        QTest::addColumn<QString>("g1");
        QTest::addColumn<QString>("g2");
        QTest::newRow("plain") << QStringLiteral("100") << QStringLiteral("200");
        // The old codes here overlap the new ones, 1010 and 1020. With 1020 and 1025, group B is
        // to get the code A still holds; changing the groups one after the other in the wrong
        // order would merge the clauses of both.
        QTest::newRow("1015 and 1020") << QStringLiteral("1015") << QStringLiteral("1020");
        QTest::newRow("1020 and 1025") << QStringLiteral("1020") << QStringLiteral("1025");
    }
    void renumber()
    {
        QFETCH(QString, g1);
        QFETCH(QString, g2);
        twoGroups(g1, g2);
        tkz().BuildTahshivWorkTable(QStringLiteral("P1"));
        // The second argument is a group's old code and the result is its new one, so a caller can
        // find the same group again. B is the second group, hence 1020.
        QCOMPARE(tkz().RenumberTahshiv(QStringLiteral("P1"), g2.toInt()), qint64(1020));
        // The clause without a group first, then each group's clauses in
        // their order; clause codes run on across groups.
        QCOMPARE(clauses(), QStringLiteral("1=10020:1010 2=10030:1010 3=10040:1020 4=10050:1020 5=10010:-"));
        QCOMPARE(groups(), QStringLiteral("1010/A 1020/B"));
        QCOMPARE(shown(), QStringLiteral("5 G1010 1 2 G1020 3 4"));
    }
    void renumberTwice()
    {
        // The second renumbering works from the codes the first one wrote:
        // group B's new code 1010 is A's old one.
        twoGroups(QStringLiteral("1010"), QStringLiteral("1000"));
        tkz().BuildTahshivWorkTable(QStringLiteral("P1"));
        tkz().RenumberTahshiv(QStringLiteral("P1"));
        QCOMPARE(groups(), QStringLiteral("1020/A 1010/B"));
        // The work table is not rebuilt between the two calls, so the first one must leave it in
        // step with the new codes. As the order is already right, the second call must change
        // nothing.
        tkz().RenumberTahshiv(QStringLiteral("P1"));
        QCOMPARE(groups(), QStringLiteral("1020/A 1010/B"));
        QCOMPARE(clauses(), QStringLiteral("1=10040:1020 2=10050:1020 3=10020:1010 4=10030:1010 5=10010:-"));
    }
    void renumberSeesHiddenRows()
    {
        // Renumbering works on the whole work table: rows a search hides on
        // the page are numbered with the others, never left on old codes.
        twoGroups();
        tkz().BuildTahshivWorkTable(QStringLiteral("P1"));
        // The search is switched on after the table was built, and the result must equal that of
        // the plain renumbering, with clauses 1, 2, 4 and 5 numbered although the search text fits
        // only b1.
        m_ui.searchDown = true;
        m_ui.searchText = QStringLiteral("b1");
        tkz().RenumberTahshiv(QStringLiteral("P1"));
        QCOMPARE(clauses(), QStringLiteral("1=10020:1010 2=10030:1010 3=10040:1020 4=10050:1020 5=10010:-"));
    }
    void moves_data()
    {
        QTest::addColumn<bool>("isGrp");
        QTest::addColumn<int>("row"); // group code or clause number
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("after");
        // The rows are renumbered first and the step is added to the new codes, which lie 10
        // apart, so 15 passes one neighbour and stops short of the next. Clause 1 goes from 10020
        // to 10035, behind clause 2 at 10030.
        QTest::newRow("clause down past one") << false << 1 << 15 << QStringLiteral("5 G1010 2 1 G1020 3 4");
        QTest::newRow("clause up past one") << false << 4 << -15 << QStringLiteral("5 G1010 1 2 G1020 4 3");
        // Group 100 becomes 1010 and then 1025, behind B at 1020; in the next row group 200
        // becomes 1020 and then 1005. The shifted codes show in the result, so no second
        // renumbering follows the shift.
        QTest::newRow("group down past one") << true << 100 << 15 << QStringLiteral("5 G1020 3 4 G1025 1 2");
        QTest::newRow("group up past one") << true << 200 << -15 << QStringLiteral("5 G1005 3 4 G1010 1 2");
    }
    void moves()
    {
        QFETCH(bool, isGrp);
        QFETCH(int, row);
        QFETCH(int, step);
        QFETCH(QString, after);
        twoGroups();
        tkz().BuildTahshivWorkTable(QStringLiteral("P1"));
        // The row is named by its code before the renumbering, and the key that does not apply is
        // passed as -1.
        tkz().ShiftTahshivRow(QStringLiteral("P1"), isGrp, isGrp ? row : -1, isGrp ? -1 : row, step);
        QCOMPARE(shown(), after);
    }
    void clauseAcrossGroups_data()
    {
        QTest::addColumn<int>("sa");
        QTest::addColumn<bool>("toNext");
        QTest::addColumn<QString>("after");
        // A clause leaving its group lands at the near edge of the neighbour: moving down it
        // becomes the first there, moving up the last. The clauses without a group act as a
        // neighbour above the first group, as the last two rows show.
        QTest::newRow("last of A down: first of B") << 2 << true << QStringLiteral("5 G1010 1 G1020 2 3 4");
        QTest::newRow("first of B up: last of A") << 3 << false << QStringLiteral("5 G1010 1 2 3 G1020 4");
        QTest::newRow("first of A up: last without group") << 1 << false << QStringLiteral("5 1 G1010 2 G1020 3 4");
        QTest::newRow("without group down: first of A") << 5 << true << QStringLiteral("G1010 5 1 2 G1020 3 4");
    }
    void clauseAcrossGroups()
    {
        QFETCH(int, sa);
        QFETCH(bool, toNext);
        QFETCH(QString, after);
        twoGroups();
        tkz().BuildTahshivWorkTable(QStringLiteral("P1"));
        tkz().MoveTahshivClauseAcrossGroup(QStringLiteral("P1"), sa, toNext);
        QCOMPARE(shown(), after);
        // Numbered again: 10 apart, no group left on a dead code.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM bdgSa a WHERE Pr='P1' AND Grp IS NOT NULL AND NOT EXISTS "
                                      "(SELECT 1 FROM bdgGrp g WHERE g.Pr='P1' AND g.Grp=a.Grp)")).toInt(), 0);
    }
    void deleteRows()
    {
        twoGroups();
        // P2 has an estimation line with the same clause number 3, to show that deleting clause 3
        // of P1 stays within its project.
        sql(QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Tot) VALUES ('P1',3,1,10),('P2',3,1,10)"));
        // A deleted group's clauses go on without a group, not on its code.
        tkz().DeleteTahshivRow(QStringLiteral("P1"), true, 100, -1);
        QCOMPARE(groups(), QStringLiteral("200/B"));
        QCOMPARE(clauses(), QStringLiteral("1=5:- 2=7:- 3=1:200 4=3:200 5=9:-"));
        // Deleting a clause takes its estimation lines along; afterwards the P2 line is the one
        // left in bdgTahshiv.
        tkz().DeleteTahshivRow(QStringLiteral("P1"), false, 200, 3);
        QCOMPARE(clauses(), QStringLiteral("1=5:- 2=7:- 4=3:200 5=9:-"));
        QCOMPARE(value(QStringLiteral("SELECT string_agg(Pr,',') FROM bdgTahshiv")).toString(), QStringLiteral("P2"));
    }
    void newNumbers()
    {
        auto n = tkz().TahshivNewNumbers(QStringLiteral("P1"));
        // With no rows in the project the numbering starts at 1 for all three.
        QCOMPARE(QList<qint64>({n.grp, n.sa, n.saDisp}), QList<qint64>({1, 1, 1}));
        twoGroups();
        sql(QStringLiteral("INSERT INTO bdgGrp (Pr,Grp,Teur) VALUES ('P1','X','text code')"));
        n = tkz().TahshivNewNumbers(QStringLiteral("P1"));
        // Each number is one above the highest in use: groups 200 to 201, clauses 5 to 6, codes 9
        // to 10. The group code X is not a number and must be passed over without failing the
        // query.
        QCOMPARE(QList<qint64>({n.grp, n.sa, n.saDisp}), QList<qint64>({201, 6, 10}));
    }

    // --- totals
    void totals()
    {
        // The prices include VAT: P1 has 1,170,000 + 2,340,000 = 3,510,000, and divided by 1.17
        // that is an income of 3,000,000. Less the expenses of 2,400,000 it leaves a profit of
        // 600,000. The 999 of P2 must not count.
        sql(QStringLiteral("INSERT INTO bdgDirot (Pr,Dira,Prc) VALUES ('P1',1,1170000),('P1',2,2340000),('P2',1,999)"));
        sql(QStringLiteral("INSERT INTO bdgSa (Pr,Sa,Teur) VALUES ('P1',1,'a'),('P1',2,'b')"));
        sql(QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Tot) VALUES ('P1',1,1,1400000),('P1',2,1,1000000)"));
        tkz().BuildTahshivWorkTable(QStringLiteral("P1"));
        const auto t = tkz().TahshivTotals(QStringLiteral("P1"), false);
        QCOMPARE(t.expenses.toDouble(), 2400000.0);
        // Rounded before comparing, since dividing by 1.17 is not exact in floating point.
        QCOMPARE(qRound64(t.income.toDouble()), 3000000);
        QCOMPARE(qRound64(t.profit.toDouble()), 600000);
        // During a search the totals come back empty, not as zero or as sums of the rows found.
        const auto searching = tkz().TahshivTotals(QStringLiteral("P1"), true);
        QVERIFY(searching.expenses.isNull() && searching.income.isNull() && searching.profit.isNull());
    }

    // --- apartments' prices
    void priceUpdate_data()
    {
        QTest::addColumn<bool>("thirdFails");
        QTest::newRow("applied") << false;
        QTest::newRow("third update fails") << true;
    }
    void priceUpdate()
    {
        QFETCH(bool, thirdFails);
        // Reference: apartment 1 of 4 rooms at 1,000,000; apartment 6 has no
        // reference, apartment 7 a missing one, apartment 8 no room count.
        sql(QStringLiteral("INSERT INTO bdgDirot (Pr,Dira,Hadarim,Prc,DiratYehus) VALUES ('P1',1,4,1000000,NULL),"
                           "('P1',2,3,5,1),('P1',3,5,5,1),('P1',4,4,5,1),('P1',6,3,7,NULL),('P1',7,3,8,99),('P1',8,NULL,9,1),"
                           "('P2',1,4,1,NULL)"));
        // The step of a room count is what the price changes by when going down to it from the
        // next larger count. From 4 rooms at 1,000,000, 3 rooms cost 100,000 less, 900,000, and 5
        // rooms cost 150,000 more, 1,150,000. The row for 2 rooms matches no apartment and has to
        // go in SyncRoomCounts.
        sql(QStringLiteral("INSERT INTO bdgUpdatePrc (Pr,Hadarim,TosefetPrc) VALUES ('P1',2,-1),('P1',3,-100000),('P1',4,-150000)"));
        tkz().SyncRoomCounts(QStringLiteral("P1"));
        // The room counts follow the apartments; no step for an empty count.
        QCOMPARE(value(QStringLiteral("SELECT string_agg(Hadarim||':'||COALESCE(TosefetPrc,0),' ' ORDER BY Hadarim) FROM bdgUpdatePrc "
                                      "WHERE Pr='P1'")).toString(),
                 QStringLiteral("3:-100000 4:-150000 5:0"));
        // The trigger refuses prices above 1,100,000, which hits only apartment 3 with its
        // 1,150,000. Apartments 2 and 4 must then keep their old price of 5 as well, so the update
        // is all or nothing.
        if (thirdFails)
            sql(QStringLiteral("CREATE FUNCTION tst_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                               "IF NEW.Prc>1100000 THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$;"
                               "CREATE TRIGGER tst_refuse BEFORE UPDATE ON bdgDirot FOR EACH ROW EXECUTE FUNCTION tst_refuse()"));
        // Permanent tables of the same names as the old work tables stay
        // visible to this session afterwards.
        sql(QStringLiteral("INSERT INTO TmpUpdatePrice1 (Num,Pr,Hadarim,TosefetPrc) VALUES (1,'other',9,9)"));
        // Both ways out are checked: returning normally is wrong when the trigger is set, and an
        // exception is wrong when it is not.
        try {
            tkz().UpdateDirotPrices(QStringLiteral("P1"));
            QVERIFY(!thirdFails);
        } catch (const NukError &) {
            QVERIFY(thirdFails);
        }
        const QString prices = value(QStringLiteral("SELECT string_agg(Dira||'='||Prc,' ' ORDER BY Dira) FROM bdgDirot WHERE Pr='P1'")).toString();
        QCOMPARE(prices, thirdFails ? QStringLiteral("1=1000000 2=5 3=5 4=5 6=7 7=8 8=9")
                                    : QStringLiteral("1=1000000 2=900000 3=1150000 4=1000000 6=7 7=8 8=9"));
        // The row of the other project must survive, so the update may not empty or fill the
        // permanent table of that name.
        QCOMPARE(SelectInteger(m_dm->DB, QStringLiteral("SELECT COUNT(*) AS Result FROM TmpUpdatePrice1 WHERE Pr='other'")), qint64(1));
    }
    void pricePairs()
    {
        sql(QStringLiteral("INSERT INTO bdgDirot (Pr,Dira,Hadarim) VALUES ('P1',1,3),('P1',2,4),('P1',3,5)"));
        // A pair of room counts gets the sum of the steps from the smaller count up to just below
        // the larger: 3 to 5 is -100,000 - 150,000 = -250,000. The 7 at 5 rooms enters no pair,
        // because there is no larger count.
        sql(QStringLiteral("INSERT INTO bdgUpdatePrc (Pr,Hadarim,TosefetPrc) VALUES ('P1',3,-100000),('P1',4,-150000),('P1',5,7)"));
        tkz().UpdateDirotPrices(QStringLiteral("P1"));
        QCOMPARE(SelectString(m_dm->DB, QStringLiteral("SELECT string_agg(FromHadarim||'-'||ToHadarim||'='||TosefetPrc,' ' "
                                                      "ORDER BY FromHadarim,ToHadarim) AS Result FROM TmpDirotPricePairs")),
                 QStringLiteral("3-4=-100000 3-5=-250000 4-5=-150000"));
    }
    // Patterns of steps between 3, 4, 5 and 6 rooms: an empty step adds
    // nothing, only a range of empty steps keeps the price. Apartment 2 (6
    // rooms) is priced from apartment 1 (3 rooms, 1,000,000), apartment 3
    // (3 rooms) from the larger apartment 4 (6 rooms, 2,000,000).
    void stepPatterns_data()
    {
        QTest::addColumn<QVariantList>("steps");
        QTest::addColumn<QString>("prices");
        QTest::addColumn<QList<qint64>>("kept");
        const QVariant empty;
        // The three patterns with filled steps each add up to -400,000 between 3 and 6 rooms, so
        // they must give the same prices: 1,000,000 + 400,000 for the larger apartment 2 and
        // 2,000,000 - 400,000 for the smaller apartment 3.
        QTest::newRow("all filled") << QVariantList{-250000, -100000, -50000}
                                    << QStringLiteral("1=1000000 2=1400000 3=1600000 4=2000000") << QList<qint64>{};
        QTest::newRow("one empty in the middle") << QVariantList{-250000, empty, -150000}
                                                 << QStringLiteral("1=1000000 2=1400000 3=1600000 4=2000000")
                                                 << QList<qint64>{};
        QTest::newRow("last empty, reference larger") << QVariantList{-250000, -150000, empty}
                                                      << QStringLiteral("1=1000000 2=1400000 3=1600000 4=2000000")
                                                      << QList<qint64>{};
        // With no step at all between 3 and 6 rooms, apartments 2 and 3 keep their prices of 4 and
        // 5 and are returned by number.
        QTest::newRow("all empty") << QVariantList{empty, empty, empty}
                                   << QStringLiteral("1=1000000 2=4 3=5 4=2000000") << QList<qint64>{2, 3};
    }
    void stepPatterns()
    {
        QFETCH(QVariantList, steps);
        QFETCH(QString, prices);
        QFETCH(QList<qint64>, kept);
        // Apartments 5 and 6 are there so that SyncRoomCounts makes step rows for 4 and 5 rooms.
        // Their price of 0 keeps them out of the income sum.
        sql(QStringLiteral("INSERT INTO bdgDirot (Pr,Dira,Hadarim,Prc,DiratYehus) VALUES ('P1',1,3,1000000,NULL),"
                           "('P1',2,6,4,1),('P1',3,3,5,4),('P1',4,6,2000000,NULL),('P1',5,4,0,NULL),('P1',6,5,0,NULL)"));
        tkz().SyncRoomCounts(QStringLiteral("P1"));
        // Step i belongs to room count 3 + i. These are updates, so the rows must already exist
        // from SyncRoomCounts.
        for (int i = 0; i < steps.size(); ++i)
            sql(QStringLiteral("UPDATE bdgUpdatePrc SET TosefetPrc=%1 WHERE Pr='P1' AND Hadarim=%2")
                    .arg(steps[i].isNull() ? QStringLiteral("NULL") : steps[i].toString())
                    .arg(3 + i));
        QCOMPARE(tkz().UpdateDirotPrices(QStringLiteral("P1")), kept);
        QCOMPARE(value(QStringLiteral("SELECT string_agg(Dira||'='||Prc,' ' ORDER BY Dira) FROM bdgDirot WHERE Pr='P1' "
                                      "AND Dira<5")).toString(),
                 prices);
        // The base-budget page's income (before VAT of 17%) and profit
        // follow the prices.
        tkz().BuildTahshivWorkTable(QStringLiteral("P1"));
        // The sum is taken from the expected prices, not from the database: 6,000,000 gives an
        // income of 5,128,205. There are no estimation lines, so the profit equals the income.
        double sum = 0;
        for (const QString &p : prices.split(QLatin1Char(' ')))
            sum += p.section(QLatin1Char('='), 1).toDouble();
        const auto t = tkz().TahshivTotals(QStringLiteral("P1"), false);
        QCOMPARE(qRound64(t.income.toDouble()), qRound64(sum / 1.17));
        QCOMPARE(qRound64(t.profit.toDouble()), qRound64(sum / 1.17));
    }

    // --- copies between projects
    void copyClauses_data()
    {
        QTest::addColumn<bool>("withEstimation");
        QTest::addColumn<bool>("clausesFail");
        QTest::newRow("with estimation") << true << false;
        QTest::newRow("without estimation") << false << false;
        QTest::newRow("clauses fail") << true << true;
    }
    void copyClauses()
    {
        QFETCH(bool, withEstimation);
        QFETCH(bool, clausesFail);
        // P2 already has group 20 and clause 2, and what the target project has wins over the
        // copy. Clause 3 still arrives in group 20, which in P2 is the group named own.
        sql(QStringLiteral("INSERT INTO bdgGrp (Pr,Grp,Teur) VALUES ('P1','10','G10'),('P1','20','G20'),('P2','20','own')"));
        sql(QStringLiteral("INSERT INTO bdgSa (Pr,Sa,Teur,Grp) VALUES ('P1',1,'c1','10'),('P1',2,'c2','20'),('P1',3,'c3','20'),"
                           "('P2',2,'mine','20')"));
        sql(QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Teur,Tot) VALUES ('P1',1,1,'l1',1),('P1',2,1,'l2',2),('P1',3,1,'l3',3),"
                           "('P1',3,2,'l3b',3),('P2',2,1,'minel',9)"));
        // Made after the rows above, because the trigger refuses any insert into bdgSa, including
        // the test's own.
        if (clausesFail)
            sql(QStringLiteral("CREATE FUNCTION tst_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                               "RAISE EXCEPTION 'refused'; END $$;"
                               "CREATE TRIGGER tst_refuse BEFORE INSERT ON bdgSa FOR EACH ROW EXECUTE FUNCTION tst_refuse()"));
        try {
            tkz().CopyDiziduItemsAndGroups(QStringLiteral("P1"), QStringLiteral("P2"), withEstimation);
            QVERIFY(!clausesFail);
        } catch (const NukError &) {
            QVERIFY(clausesFail);
        }
        const auto list = [&](const char *q) { return value(QLatin1String(q)).toString(); };
        if (clausesFail) {
            // The trigger sits on bdgSa alone, so finding no copied group and no copied estimation
            // line in P2 means that the whole copy was undone.
            QCOMPARE(list("SELECT string_agg(Grp||Teur,',' ORDER BY Grp) FROM bdgGrp WHERE Pr='P2'"), QStringLiteral("20own"));
            QCOMPARE(list("SELECT string_agg(Teur,',' ORDER BY Sa,Num) FROM bdgTahshiv WHERE Pr='P2'"), QStringLiteral("minel"));
            return;
        }
        QCOMPARE(list("SELECT string_agg(Grp||Teur,',' ORDER BY Grp) FROM bdgGrp WHERE Pr='P2'"), QStringLiteral("10G10,20own"));
        // Each item is clause number, text and group run together: 1c110 is clause 1, c1, group
        // 10.
        QCOMPARE(list("SELECT string_agg(Sa||Teur||Grp,',' ORDER BY Sa) FROM bdgSa WHERE Pr='P2'"), QStringLiteral("1c110,2mine20,3c320"));
        // Lines come along only for clauses that were copied: both lines of clause 3 arrive, but
        // l2 does not, since P2 keeps its own clause 2 with minel.
        QCOMPARE(list("SELECT string_agg(Teur,',' ORDER BY Sa,Num) FROM bdgTahshiv WHERE Pr='P2'"),
                 withEstimation ? QStringLiteral("l1,minel,l3,l3b") : QStringLiteral("minel"));
    }
    void copyRefusesSameProject()
    {
        sql(QStringLiteral("INSERT INTO bdgSa (Pr,Sa,Teur) VALUES ('P1',1,'c1')"));
        QVERIFY_THROWS_EXCEPTION(NukAbort, tkz().CopyDiziduItemsAndGroups(QStringLiteral("P1"), QStringLiteral("P1"), true));
        // The project codes are compared without regard to case and trailing blanks, so "p1 " is
        // P1 again. Each refusal shows one message, and the clause count stays at 1.
        QVERIFY_THROWS_EXCEPTION(NukAbort, tkz().CopyWholeProject(QStringLiteral("P1"), QStringLiteral("p1 ")));
        QCOMPARE(m_ui.messages.size(), 2);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM bdgSa")).toInt(), 1);
    }
    void copyMapsProjectColumnByName()
    {
        // A column ending in "pr" before the project column keeps its value.
        sql(QStringLiteral("CREATE TABLE tst_copyrows (ExPr varchar(10), Pr varchar(10), K integer)"));
        // P2 already holds key 2 with x, so only key 1 is copied and xP22 stays. In the result
        // keepP21 is ExPr keep, project P2, key 1.
        sql(QStringLiteral("INSERT INTO tst_copyrows VALUES ('keep','P1',1),('keep','P1',2),('x','P2',2)"));
        tkz().CopyTableRows(QStringLiteral("tst_copyrows"), QStringLiteral("P1"), QString(), QStringLiteral("K"), QStringLiteral("P2"));
        QCOMPARE(value(QStringLiteral("SELECT string_agg(ExPr||Pr||K,',' ORDER BY Pr,K,ExPr) FROM tst_copyrows")).toString(),
                 QStringLiteral("keepP11,keepP12,keepP21,xP22"));
    }
    void copyWholeProject()
    {
        sql(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active) VALUES ('P3','Empty',1)"));
        sql(QStringLiteral("INSERT INTO bdgSa (Pr,Sa,Teur) VALUES ('P1',1,'c1'); INSERT INTO bdgDirot (Pr,Dira,Prc) VALUES ('P1',4,10)"));
        tkz().CopyWholeProject(QStringLiteral("P1"), QStringLiteral("P3"));
        // Each subquery may return one row at most, so a doubled row would fail the statement, and
        // a missing one would make the whole string NULL.
        QCOMPARE(value(QStringLiteral("SELECT (SELECT Teur FROM bdgSa WHERE Pr='P3')||(SELECT Dira FROM bdgDirot WHERE Pr='P3')")).toString(),
                 QStringLiteral("c14"));
    }
};

QTEST_MAIN(tst_BaseBudget)
#include "tst_BaseBudget.moc"

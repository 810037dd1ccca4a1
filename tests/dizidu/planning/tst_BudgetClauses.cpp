// Budget clauses in the data module: numbers of new rows, the line
// arithmetic, a clause's totals after its lines change, the delete guard,
// the group picker and filters, the totals row, the group totals and the
// clause list with its search and contract detail.
#include "dizidu/planning/DM_tkz.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"

#include "BudgetTestUi.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>
#include <tuple>

namespace {
// A fixed month, passed to each RefreshBdgSa call here, so that the clause list does not depend on
// the day the tests run.
const QDateTime kWorkMonth(QDate(2026, 12, 15), QTime(0, 0));
}

// Drives the data module without a window. BudgetTestUi takes the window's place: a test sets its
// switches (cardShowing, searchDown, contractDetail, selectedSpaces) before the module reads them,
// and afterwards reads what the module asked of it (cardShown, messages). Rows are laid in the
// database through m_db, the module is worked through its datasets, and results are read from the
// datasets or again through m_db, which shows what was really written. init and cleanup run around
// each data row, so no row sees another's database or module.
class tst_BudgetClauses : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    BudgetTestUi m_ui;
    // The module is built over m_ui, so m_ui must outlive it. It is declared last and therefore
    // destroyed first, should cleanup not have released it already.
    std::unique_ptr<TDM> m_dm;

    // Goes through the global pointer DM_tkz without a check, so it is for use after init has
    // built the data module.
    TDM_tkz &tkz() { return *DM_tkz; }
    TField &field(TDataSet *ds, const char *name) { return ds->FieldByName(QLatin1String(name)); }

    // The values are pasted into the SQL as they are. disp and teur stand inside quotes, so a
    // quote in them must come doubled ("O''Neil"); grp stands bare, so the caller passes either
    // NULL or a text with its own quotes ("'100'"). sa is filled in first and the three texts
    // together in one step, so that a percent sign in one text is not taken for the place of the
    // next.
    void clause(int sa, const QString &disp, const QString &teur, const QString &grp = QStringLiteral("NULL"))
    {
        m_db->exec(QStringLiteral("INSERT INTO bdgSa (Pr,Sa,SaDisp,Teur,Grp) VALUES ('P1',%1,'%2','%3',%4)")
                       .arg(sa)
                       .arg(disp, teur, grp));
    }
    // The clause list for the work month, standing on clause sa.
    void refresh(int sa = 0)
    {
        // The lists come first because the clause list is built from the rows picked in them.
        // Reopening them may lose a pick, so tests of a picker move it after this call, or do
        // these steps themselves as spaceChoice does.
        tkz().OpenDiziduProjectLists();
        tkz().RefreshBdgSa(kWorkMonth);
        // Clause numbers start at 1, so 0 can mean "stay where the list opened". A failed QVERIFY
        // leaves this helper but not the test that called it; the line tables then stay unopened
        // and the caller's own checks fail.
        if (sa)
            QVERIFY(m_dm->Tb_bdgSa->Locate(QStringLiteral("Sa"), sa));
        // The clause card shows the lines of its clause.
        for (TNukTable *lines : {m_dm->Tb_bdgTahshiv, m_dm->Tb_bdgShinuyim, m_dm->Tb_bdgUpdatedTahshiv})
            lines->Open();
    }
    // Only moves the picker's current row. The clause list takes up the choice when BuildBdgSaSql
    // is called afterwards.
    void pickGroup(const QString &teur)
    {
        QVERIFY2(m_dm->Tb_bdgGrpWA->Locate(QStringLiteral("Teur"), teur), qPrintable(teur));
    }
    // Statement run on the module's own session (its temporary tables).
    void onModule(const QString &sql) { ExecSql(m_dm->DB, sql); }

private Q_SLOTS:
    void initTestCase() { InstallPlanningFacet(); }
    void init()
    {
        // The expected messages and captions are compared as Hebrew text, so the language is set
        // before the module is created.
        HebrewInterface = true;
        // Clears the card counter, the messages and the switches left by the previous data row. It
        // is done while no module exists, before the new one takes its reference.
        m_ui = BudgetTestUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // The customer number is cached outside the module, so it is dropped before the module
        // starts on a fresh database.
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        // The project must be in the table before OpenProjects reads it, and must be the current
        // row afterwards: new clauses take their Pr from it, which newClauseNumbers checks.
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active) VALUES ('P1','Tower',1)"));
        m_dm->Projects->OpenProjects();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
    }
    void cleanup()
    {
        // The module goes before the database it is connected to.
        m_dm.reset();
        m_db.reset();
    }

    // --- numbers of new rows
    void newClauseNumbers_data()
    {
        // The shown number leaves a gap of at least 50 and lands on a multiple of 50: add 50, then
        // round up. 1000 gives 1050, 1050 gives 1100, and 1049 gives 1099, rounded up to 1100. The
        // inner number Sa just counts on, 1 then 2. A project with no clauses starts at 1 and
        // 1000.
        QTest::addColumn<QString>("existing");
        QTest::addColumn<int>("sa");
        QTest::addColumn<QString>("saDisp");
        QTest::newRow("first clause") << QString() << 1 << QStringLiteral("1000");
        QTest::newRow("after 1000") << QStringLiteral("1000") << 2 << QStringLiteral("1050");
        QTest::newRow("after 1049") << QStringLiteral("1049") << 2 << QStringLiteral("1100");
        QTest::newRow("after 1050") << QStringLiteral("1050") << 2 << QStringLiteral("1100");
    }
    void newClauseNumbers()
    {
        QFETCH(QString, existing);
        QFETCH(int, sa);
        QFETCH(QString, saDisp);
        if (!existing.isEmpty())
            clause(1, existing, QStringLiteral("Earthworks"));
        refresh();
        TNukTable &clauses = *m_dm->Tb_bdgSa;
        // The numbers are filled in by Append itself, before anything is typed or posted, so they
        // can be checked on the unsaved row.
        clauses.Append();
        QCOMPARE(field(&clauses, "Pr").AsString(), QStringLiteral("P1"));
        // QCOMPARE wants both sides of one type and AsInteger gives a qint64, hence the cast.
        QCOMPARE(field(&clauses, "Sa").AsInteger(), qint64(sa));
        QCOMPARE(field(&clauses, "SaDisp").AsString(), saDisp);
        // A clause inserted outside its card opens the card.
        QCOMPARE(m_ui.cardShown, 1);
        clauses.Cancel();
    }
    void newGroupNumbers_data()
    {
        // The same rule as for clauses with a step of 5: 100 gives 105, and 104 gives 109, rounded
        // up to 110. The first group is 100. The numbers are text in this table, so they are
        // compared as text.
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("grp");
        QTest::newRow("first group") << QString() << QStringLiteral("100");
        QTest::newRow("after 100") << QStringLiteral("100") << QStringLiteral("105");
        QTest::newRow("after 104") << QStringLiteral("104") << QStringLiteral("110");
    }
    void newGroupNumbers()
    {
        QFETCH(QString, existing);
        QFETCH(QString, grp);
        if (!existing.isEmpty())
            m_db->exec(QStringLiteral("INSERT INTO bdgGrp (Pr,Grp,Teur) VALUES ('P1','%1','Frame')").arg(existing));
        TNukTable &groups = *m_dm->Tb_bdgGrp;
        // These tests do not call refresh, so the group table is limited to the project by hand.
        // The parameter has to have its value before Open runs the query.
        groups.SetWhereFilter(QStringLiteral("Pr=:Pr"));
        groups.ParamByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
        groups.Open();
        groups.Append();
        QCOMPARE(field(&groups, "Grp").AsString(), grp);
        field(&groups, "Teur").SetAsString(QStringLiteral("Finishes"));
        groups.Post();
        // The picker follows a new group.
        tkz().OpenDiziduProjectLists();
        // The picker is a dataset of its own, so a group posted in Tb_bdgGrp is looked for there
        // after the lists have been opened again.
        QVERIFY(m_dm->Tb_bdgGrpWA->Locate(QStringLiteral("Grp"), grp));
    }

    // A posted clause is written without its totals, marks the budget
    // changed and is found by the contracts' clause list; the card shown
    // over it is not opened again.
    void postedClause()
    {
        refresh();
        // Set before Append, because the insert is what opens the card. In newClauseNumbers the
        // flag is off and the same Append counts one card shown.
        m_ui.cardShowing = true;
        TNukTable &clauses = *m_dm->Tb_bdgSa;
        clauses.Append();
        field(&clauses, "Teur").SetAsString(QStringLiteral("Concrete"));
        // Cleared after Append and the typing, so that the flag found set below can only come from
        // Post.
        tkz().DiziduChanged = false;
        clauses.Post();
        QCOMPARE(m_ui.cardShown, 0);
        QVERIFY(tkz().DiziduChanged);
        // Read back from the database, not from the dataset. The number 1000 was never typed: it
        // is the first one given at Append and has to survive the save.
        QCOMPARE(m_db->value(QStringLiteral("SELECT SaDisp||':'||Teur FROM bdgSa WHERE Pr='P1' AND Sa=1")).toString(),
                 QStringLiteral("1000:Concrete"));
        QVERIFY(m_dm->Tb_SaTkzForPr->Active());
        QVERIFY(m_dm->Tb_SaTkzForPr->Locate(QStringLiteral("Sa"), 1));
    }

    // --- line arithmetic, typed in the order of the steps
    void lineArithmetic_data()
    {
        QTest::addColumn<QString>("dataset");
        // Each step is "field=value", steps are parted by semicolons and typed in that order; a
        // step with nothing after the equals sign clears the field. The order matters, since each
        // entry recalculates the others from what is there at that moment.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QVariant>("prc");
        QTest::addColumn<QVariant>("tot");
        // An invalid QVariant stands for a NULL field. The value() helper of the test returns the
        // same for NULL, so an empty price is told apart from a price of 0.
        const QVariant none;
        // Cost is quantity × price × factor / 100: 2 × 50 × 80 % = 80. A typed cost works back to
        // the price: 120 / (2 × 0.8) = 75. A missing factor counts as 100 %, so 2 × 50 = 100. With
        // the quantity missing or 0, or a factor of 0, there is nothing to divide by: the typed
        // cost of 120 stays and the price is NULL. Clearing the price clears the cost that came
        // from it.
        const QList<std::tuple<const char *, const char *, QVariant, QVariant>> cases{
            {"quantity, price, factor", "Kam=2;Prc=50;Fac=80", 50.0, 80.0},
            {"typed cost", "Kam=2;Prc=50;Fac=80;Tot=120", 75.0, 120.0},
            {"no factor", "Kam=2;Prc=50", 50.0, 100.0},
            {"price cleared", "Kam=2;Prc=50;Prc=", none, none},
            {"quantity 0", "Kam=0;Tot=120", none, 120.0},
            {"no quantity", "Tot=120", none, 120.0},
            {"factor 0", "Kam=2;Fac=0;Tot=120", none, 120.0},
        };
        // Both tables have to follow the same arithmetic, so each case runs once on each, with the
        // table's name in the row's name to keep the rows apart.
        for (const QString ds : {QStringLiteral("Tb_bdgTahshiv"), QStringLiteral("Tb_Haavara")})
            for (const auto &[name, steps, prc, tot] : cases)
                QTest::newRow(qPrintable(ds + QLatin1Char(' ') + QLatin1String(name)))
                    << ds << QString::fromLatin1(steps) << prc << tot;
    }
    void lineArithmetic()
    {
        QFETCH(QString, dataset);
        QFETCH(QString, steps);
        QFETCH(QVariant, prc);
        QFETCH(QVariant, tot);
        clause(1, QStringLiteral("1000"), QStringLiteral("Earthworks"));
        refresh(1);
        TNukTable *line = dataset == QLatin1String("Tb_Haavara") ? m_dm->Tb_Haavara : m_dm->Tb_bdgTahshiv;
        // refresh opens the estimate lines but not Tb_Haavara, which is therefore opened here.
        if (line == m_dm->Tb_Haavara)
            line->Open();
        else
            QVERIFY(line->Active());
        line->Append();
        for (const QString &step : steps.split(QLatin1Char(';'))) {
            const QString name = step.section(QLatin1Char('='), 0, 0);
            const QString value = step.section(QLatin1Char('='), 1);
            // Clear leaves NULL; an empty text turned into a number would have typed 0, which is a
            // different case.
            if (value.isEmpty())
                line->FieldByName(name).Clear();
            else
                line->FieldByName(name).SetAsFloat(value.toDouble());
        }
        auto value = [&](const char *name) {
            const TField &f = field(line, name);
            return f.IsNull() ? QVariant() : QVariant(f.AsFloat());
        };
        QCOMPARE(value("Prc"), prc);
        QCOMPARE(value("Tot"), tot);
        // The row is dropped unsaved: the arithmetic happens on entry and does not wait for Post.
        line->Cancel();
    }

    // A quantity of unit "%" is typed and shown as a percentage and stored
    // as a fraction; an update takes its estimate line's unit.
    void percentQuantity()
    {
        clause(1, QStringLiteral("1000"), QStringLiteral("Supervision"));
        m_db->exec(QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Teur,Ym,Kam,Prc,Tot) VALUES "
                                  "('P1',1,1,'Fee','%',NULL,NULL,NULL),('P1',1,2,'Site','M',NULL,NULL,NULL)"));
        refresh(1);
        TNukTable &lines = *m_dm->Tb_bdgTahshiv;
        struct Case { int num; const char *typed; double stored; const char *shown; };
        for (const Case c : {Case{1, "10", 0.10, "10"}, Case{2, "10", 10.0, "10"}}) {
            QVERIFY(lines.Locate(QStringLiteral("Num"), c.num));
            lines.Edit();
            field(&lines, "Kam").SetText(QLatin1String(c.typed));
            QCOMPARE(field(&lines, "Kam").AsFloat(), c.stored);
            lines.Post();
            // Checked after Post, so the shown text is made from the saved fraction and not left
            // over from the typing.
            QCOMPARE(field(&lines, "Kam").DisplayText(), QLatin1String(c.shown));
        }
        // The update row below is given no unit. It belongs to the estimate line the list stands
        // on, so the list must be on the "%" line before Append: 12.5 is then stored as 0.125.
        QVERIFY(lines.Locate(QStringLiteral("Num"), 1));
        TNukTable &updates = *m_dm->Tb_bdgUpdatedTahshiv;
        QVERIFY(updates.Active());
        updates.Append();
        field(&updates, "Kam").SetText(QStringLiteral("12.5"));
        QCOMPARE(field(&updates, "Kam").AsFloat(), 0.125);
        QCOMPARE(field(&updates, "Kam").DisplayText(), QStringLiteral("12.5"));
        // An emptied entry has to become NULL and not 0 %.
        field(&updates, "Kam").SetText(QString());
        QVERIFY(field(&updates, "Kam").IsNull());
        updates.Cancel();
    }

    // --- totals of a clause: the latest update of a line counts once, by
    // its date and, on one date, by its entry.
    void clauseTotals_data()
    {
        // The second update is always dated 2026-03-05. With the first on 2026-03-01 the date
        // decides; with both on 2026-03-05 the higher aKey does. Both rows expect the same totals,
        // with the update of 900 winning.
        QTest::addColumn<QString>("firstDate");
        QTest::newRow("updates on two dates") << QStringLiteral("2026-03-01");
        QTest::newRow("two updates on one date") << QStringLiteral("2026-03-05");
    }
    void clauseTotals()
    {
        QFETCH(QString, firstDate);
        clause(1, QStringLiteral("1000"), QStringLiteral("Structure"));
        m_db->exec(QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Teur,Kam,Prc,Tot) VALUES "
                                  "('P1',1,1,'Walls',1,1000,1000),('P1',1,2,'Roof',1,500,500)"));
        m_db->exec(QStringLiteral("INSERT INTO bdgShinuyim (Pr,Sa,Shinuy,Tar,Teur,Tot) VALUES "
                                  "('P1',1,1,'2026-02-01','Extra',200)"));
        m_db->exec(QStringLiteral("INSERT INTO bdgUpdatedTahshiv (Pr,Sa,Num,aKey,Tar,Tot) VALUES "
                                  "('P1',1,1,1,'%1',1200),('P1',1,1,2,'2026-03-05',900)")
                       .arg(firstDate));
        refresh(1);
        TNukTable &sa = *m_dm->Tb_bdgSa;
        // The clause list's builder and the recalculation agree.
        auto totals = [&] {
            return QStringLiteral("%1/%2/%3")
                .arg(field(&sa, "Basis").AsFloat())
                .arg(field(&sa, "Shinuyim").AsFloat())
                .arg(field(&sa, "Meudkan").AsFloat());
        };
        QCOMPARE(totals(), QStringLiteral("1500/100/1600"));
        // Blanks Basis in the row held in memory, so that the recalculation has to work it out
        // again. Without this the check below would also pass if RecalcBdgSaTotals did nothing.
        sa.StoreCurrentValue(field(&sa, "Basis").Index(), QVariant());
        tkz().DiziduChanged = false;
        tkz().RecalcBdgSaTotals();
        QVERIFY(tkz().DiziduChanged);
        QCOMPARE(totals(), QStringLiteral("1500/100/1600"));

        // A change typed in the change list recalculates the clause, and
        // the lists keep their place.
        QVERIFY(m_dm->Tb_bdgTahshiv->Locate(QStringLiteral("Num"), 2));
        TNukTable &changes = *m_dm->Tb_bdgShinuyim;
        changes.Append();
        QCOMPARE(field(&changes, "Shinuy").AsInteger(), qint64(2));
        QCOMPARE(field(&changes, "Tar").AsDateTime().date(), QDate::currentDate());
        // The cost is not typed: 3 × 100 = 300 comes from the line arithmetic. Shinuyim goes from
        // 100 to 400 and Meudkan from 1600 to 1900; deleting the change takes the 300 off again.
        field(&changes, "Kam").SetAsFloat(3);
        field(&changes, "Prc").SetAsFloat(100);
        changes.Post();
        QCOMPARE(totals(), QStringLiteral("1500/400/1900"));
        QCOMPARE(field(m_dm->Tb_bdgTahshiv, "Num").AsInteger(), qint64(2));
        changes.Delete();
        QCOMPARE(totals(), QStringLiteral("1500/100/1600"));
        // The totals are shown only: the clause row in the database is as it was.
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM bdgSa")).toInt(), 1);
    }

    // A new estimate line or change posts the clause under edit first; a
    // new update posts its estimate line first.
    void mastersPostedFirst()
    {
        clause(1, QStringLiteral("1000"), QStringLiteral("Structure"));
        m_db->exec(QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Teur,Kam,Prc,Tot) VALUES ('P1',1,1,'Walls',1,10,10)"));
        refresh(1);
        m_ui.cardShowing = true;
        // The clause is left in edit with an unsaved description. Appending a line must save it
        // first, so that the new line hangs on a stored clause; the database, not the dataset, is
        // asked whether that happened.
        m_dm->Tb_bdgSa->Edit();
        field(m_dm->Tb_bdgSa, "Teur").SetAsString(QStringLiteral("Frame"));
        m_dm->Tb_bdgTahshiv->Append();
        QVERIFY(!m_dm->Tb_bdgSa->IsEditing());
        QCOMPARE(m_db->value(QStringLiteral("SELECT Teur FROM bdgSa WHERE Sa=1")).toString(), QStringLiteral("Frame"));
        QCOMPARE(field(m_dm->Tb_bdgTahshiv, "Num").AsInteger(), qint64(2));
        field(m_dm->Tb_bdgTahshiv, "Teur").SetAsString(QStringLiteral("Doors"));
        m_dm->Tb_bdgUpdatedTahshiv->Append();
        QCOMPARE(m_db->value(QStringLiteral("SELECT Teur FROM bdgTahshiv WHERE Num=2")).toString(), QStringLiteral("Doors"));
        QCOMPARE(field(m_dm->Tb_bdgUpdatedTahshiv, "aKey").AsInteger(), qint64(1));
        QCOMPARE(field(m_dm->Tb_bdgUpdatedTahshiv, "Num").AsInteger(), qint64(2));
        m_dm->Tb_bdgUpdatedTahshiv->Cancel();
    }

    // --- the delete guard
    void deleteGuard_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("message");
        // Estimate lines and changes are refused with one and the same message, so a clause that
        // has only changes is reported as having an estimate.
        const QString estimate = QStringLiteral("קיים תחשיב לא ניתן למחוק.");
        QTest::newRow("estimate lines") << QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Tot) VALUES ('P1',1,1,5)")
                                        << false << estimate;
        QTest::newRow("changes only") << QStringLiteral("INSERT INTO bdgShinuyim (Pr,Sa,Shinuy,Tar,Tot) VALUES "
                                                        "('P1',1,1,'2026-01-01',5)")
                                      << false << estimate;
        // A contract charged to the clause: refused, naming the contract.
        QTest::newRow("contract") << QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,SaTkz) VALUES "
                                                    "('P1','T7',0,'Electrician',1)")
                                  << false << QStringLiteral("לסעיף מקושר חוזה T7 Electrician. לא ניתן למחוק.");
        // A contract of the same clause number in another project, or a
        // frozen version of a contract, stops nothing.
        QTest::newRow("other project's contract")
            << QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,SaTkz) VALUES ('P2','T7',0,'Other',1)") << true
            << QString();
        QTest::newRow("empty clause") << QString() << true << QString();
    }
    void deleteGuard()
    {
        // Each row adds what may hold clause 1 of P1 on top of a fixed background: a second clause
        // with a line of its own and a clause number 1 in project P2. A guard that matched on the
        // project alone or on the clause number alone would refuse the empty clause too.
        QFETCH(QString, rows);
        QFETCH(bool, deleted);
        QFETCH(QString, message);
        clause(1, QStringLiteral("1000"), QStringLiteral("Structure"));
        clause(2, QStringLiteral("1050"), QStringLiteral("Other"));
        // Lines of another clause with the same number in another project
        // stop nothing.
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur) VALUES ('P2','Other')"));
        m_db->exec(QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Tot) VALUES ('P2',1,1,5),('P1',2,1,5)"));
        if (!rows.isEmpty())
            m_db->exec(rows);
        refresh(1);
        // The contracts' clause list, open before the delete.
        m_dm->Tb_SaTkzForPr->Open();
        // Confirms that the clause is in the list beforehand; otherwise its absence after the
        // delete would prove nothing.
        QVERIFY(m_dm->Tb_SaTkzForPr->Locate(QStringLiteral("Pr;Sa"), QVariantList{QStringLiteral("P1"), 1}));
        tkz().DiziduChanged = false;
        try {
            // A refused delete ends in NukAbort, which is expected here. Another kind of exception
            // is not caught and fails the test.
            m_dm->Tb_bdgSa->Delete();
        } catch (const NukAbort &) {
        }
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM bdgSa WHERE Pr='P1' AND Sa=1")).toInt() == 0, deleted);
        // The whole list is compared, so a refusal must give its message exactly once and a delete
        // that goes through must give none.
        QCOMPARE(m_ui.messages, message.isEmpty() ? QStringList() : QStringList{message});
        // A deleted clause leaves the contracts' clause list at once.
        QCOMPARE(m_dm->Tb_SaTkzForPr->Locate(QStringLiteral("Pr;Sa"), QVariantList{QStringLiteral("P1"), 1}), !deleted);
        QCOMPARE(tkz().DiziduChanged, deleted);
    }

    // --- two controllers on one project's budget: the other controller's
    // change of a clause (or group) is held inside this one's save of
    // another column of it; this one is told, the row keeps the other
    // change, and the edit started again shows it and saves both.
    void twoControllers_data()
    {
        QTest::addColumn<bool>("group");
        QTest::newRow("clause") << false;
        QTest::newRow("group") << true;
    }
    void twoControllers()
    {
        QFETCH(bool, group);
        m_db->exec(QStringLiteral("INSERT INTO bdgGrp (Pr,Grp,Teur) VALUES ('P1','100','Frame')"));
        clause(1, QStringLiteral("1000"), QStringLiteral("Walls"), QStringLiteral("'100'"));
        refresh(1);
        m_ui.cardShowing = true;
        tkz().OpenBdgTkzGrp();
        TNukTable &rows = group ? *m_dm->Tb_bdgTkzGrp : *m_dm->Tb_bdgSa;
        // In the group totals the description is what can be typed, so there both users write the
        // same column. For the clause this user types Rem while the other writes Teur, which shows
        // that a change in a different column is noticed too.
        const char *typed = group ? "Teur" : "Rem";
        const QString otherWrite = group ? QStringLiteral("UPDATE nuk.bdgGrp SET Teur='Frame B' WHERE Pr='P1' AND Grp='100'")
                                         : QStringLiteral("UPDATE nuk.bdgSa SET Teur='Walls B' WHERE Pr='P1' AND Sa=1");
        // concat_ws leaves out NULL, so the clause reads "Walls B" while Rem is still empty and
        // "Walls B/mine" once it is saved.
        const QString stored = group ? QStringLiteral("SELECT Teur FROM bdgGrp WHERE Pr='P1' AND Grp='100'")
                                     : QStringLiteral("SELECT concat_ws('/',Teur,Rem) FROM bdgSa WHERE Pr='P1' AND Sa=1");
        rows.Edit();
        field(&rows, typed).SetAsString(QStringLiteral("mine"));
        {
            // The other user's write is under way while Post runs. Finish ends it and returns its
            // error, and Waited must be true, or the two writes did not meet and the test would
            // prove nothing. The block drops this object before the row is read and saved again.
            OtherUserTransaction other(*m_db, {otherWrite});
            const QString error = ErrorShownBy([&] { rows.Post(); });
            const QString otherError = other.Finish();
            QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
            QVERIFY(other.Waited());
            QCOMPARE(error, QStringLiteral("הרשומה עודכנה ע\"י משתמש אחר. רענן נתונים ונסה שנית."));
        }
        // The refused save has written nothing: the other user's text is there and "mine" is not.
        QCOMPARE(m_db->value(stored).toString(), group ? QStringLiteral("Frame B") : QStringLiteral("Walls B"));
        // Cancel gives up the typed value, and the next Edit has to bring the row as it now stands
        // in the database. The value is then typed once more, and this time Post finds nothing
        // changed underneath.
        rows.Cancel();
        rows.Edit();
        QCOMPARE(field(&rows, "Teur").AsString(), group ? QStringLiteral("Frame B") : QStringLiteral("Walls B"));
        field(&rows, typed).SetAsString(QStringLiteral("mine"));
        rows.Post();
        QCOMPARE(m_db->value(stored).toString(), group ? QStringLiteral("mine") : QStringLiteral("Walls B/mine"));
    }

    // --- the group picker, the totals row and the group totals
    void groupFilterAndTotals_data()
    {
        QTest::addColumn<QString>("picker");
        QTest::addColumn<QString>("clauses");
        QTest::addColumn<double>("hoz");
        QTest::addColumn<QVariant>("ahuz");
        // All: Hoz 1,000 + 3,000 + 0, not covered 0 + 1,000, executed 500 +
        // 1,000: 1,500 / 5,000 = 30 %.
        QTest::newRow("all") << QStringLiteral("<כולם>") << QStringLiteral("1,2,3") << 4000.0 << QVariant(30.0);
        // Without: the clause of no group, never the one whose group is ''.
        QTest::newRow("without") << QStringLiteral("<ללא שיוך>") << QStringLiteral("2") << 3000.0 << QVariant(25.0);
        QTest::newRow("a group") << QStringLiteral("Frame") << QStringLiteral("1") << 1000.0 << QVariant(50.0);
        QTest::newRow("an empty group") << QStringLiteral("Empty") << QString() << 0.0 << QVariant();
    }
    void groupFilterAndTotals()
    {
        QFETCH(QString, picker);
        QFETCH(QString, clauses);
        QFETCH(double, hoz);
        QFETCH(QVariant, ahuz);
        m_db->exec(QStringLiteral("INSERT INTO bdgGrp (Pr,Grp,Teur) VALUES ('P1','100','Frame'),('P1','105','Empty')"));
        refresh();
        // The picker lists "all" and "without" before the groups.
        QCOMPARE(field(m_dm->Tb_bdgGrpWA, "Teur").AsString(), QStringLiteral("<כולם>"));
        // No clauses are inserted in bdgSa; the figures are placed straight in the module's table
        // after refresh. From here on only BuildBdgSaSql is called, not RefreshBdgSa, so that the
        // list is built from exactly these rows.
        onModule(QStringLiteral("INSERT INTO TmpTkzTable (Pr,Sa,SaDisp,Teur,Grp,Hoz,LeloKisuy,BtzBasis,Meudkan) VALUES "
                                "('P1',1,'1000','A','100',1000,0,500,900),('P1',2,'1050','B',NULL,3000,1000,1000,3500),"
                                "('P1',3,'1100','C','',0,0,0,0)"));
        pickGroup(picker);
        // The three datasets are opened after the pick, since the list, the totals row and the
        // group totals must all follow the same group.
        tkz().BuildBdgSaSql();
        tkz().OpenBdgShk();
        tkz().OpenBdgTkzGrp();
        QStringList listed;
        TNukTable &sa = *m_dm->Tb_bdgSa;
        for (sa.First(); !sa.Eof(); sa.Next())
            listed << field(&sa, "Sa").AsString();
        QCOMPARE(listed.join(QLatin1Char(',')), clauses);
        TNukTable &shk = *m_dm->Tb_bdgShk;
        // The totals are one row even when no clause is listed.
        QCOMPARE(shk.RecordCount(), 1);
        QCOMPARE(field(&shk, "Hoz").AsFloat(), hoz);
        const TField &a = field(&shk, "AhuzBtz");
        QCOMPARE(a.IsNull() ? QVariant() : QVariant(a.AsFloat()), ahuz);
        QCOMPARE(field(&shk, "Teur").DisplayText(), QStringLiteral("סה\"כ"));
        // One group-totals row per group shown, only its description typed.
        TNukTable &grp = *m_dm->Tb_bdgTkzGrp;
        // The three clauses differ in their group, so the number of group rows equals the number
        // of clauses listed: 3 for all, 1 for "Frame" and 0 for "Empty".
        QCOMPARE(grp.RecordCount(), clauses.isEmpty() ? 0 : int(clauses.split(QLatin1Char(',')).size()));
        if (!grp.IsEmpty()) {
            QVERIFY(!field(&grp, "Teur").ReadOnly);
            QVERIFY(field(&grp, "Hoz").ReadOnly);
            // Computed columns must stay out of the save: a group row is made from clause figures,
            // and its description is the part that goes back to bdgGrp.
            QVERIFY(grp.UnUpdatebleFields.contains(QLatin1String("Basis")));
        }
    }

    // --- the search filter: description, remark, or a description of one
    // of the clause's estimate lines or changes; a quote is text.
    void searchFilter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("clauses");
        QTest::newRow("clause description") << QStringLiteral("Concrete") << QStringLiteral("1");
        QTest::newRow("remark") << QStringLiteral("urgent") << QStringLiteral("2");
        QTest::newRow("estimate line") << QStringLiteral("windows") << QStringLiteral("3");
        QTest::newRow("change line") << QStringLiteral("tiles") << QStringLiteral("2");
        // A plus adds a word that must be there and a minus one that must not. "Gravel works" of
        // clause 3 has both words and no "concrete"; "Concrete works" of clause 1 lacks "gravel"
        // and has the excluded word. The texts also differ in case from what is searched, so case
        // does not count.
        QTest::newRow("required and excluded words") << QStringLiteral("works+gravel-concrete") << QStringLiteral("3");
        QTest::newRow("quote") << QStringLiteral("O'Neil") << QStringLiteral("4");
        QTest::newRow("nothing") << QStringLiteral("granite") << QString();
    }
    void searchFilter()
    {
        QFETCH(QString, text);
        QFETCH(QString, clauses);
        clause(1, QStringLiteral("1000"), QStringLiteral("Concrete works"));
        clause(2, QStringLiteral("1050"), QStringLiteral("Finishes"));
        clause(3, QStringLiteral("1100"), QStringLiteral("Openings"));
        clause(4, QStringLiteral("1150"), QStringLiteral("O''Neil fees"));
        m_db->exec(QStringLiteral("UPDATE bdgSa SET Rem='urgent' WHERE Sa=2"));
        m_db->exec(QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Teur,Tot) VALUES ('P1',3,1,'Windows',1),"
                                  "('P1',3,2,'Gravel works',1)"));
        m_db->exec(QStringLiteral("INSERT INTO bdgShinuyim (Pr,Sa,Shinuy,Tar,Teur,Tot) VALUES "
                                  "('P1',2,1,'2026-01-01','Tiles',1)"));
        // The same words in another project find nothing here.
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur) VALUES ('P2','Other')"));
        m_db->exec(QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Teur,Tot) VALUES ('P2',1,1,'granite',1)"));
        // Both are set before refresh, which builds the list with the filter already in it.
        m_ui.searchDown = true;
        m_ui.searchText = text;
        refresh();
        QStringList listed;
        TNukTable &sa = *m_dm->Tb_bdgSa;
        for (sa.First(); !sa.Eof(); sa.Next())
            listed << field(&sa, "Sa").AsString();
        QCOMPARE(listed.join(QLatin1Char(',')), clauses);
        // Button up: the text is not applied.
        m_ui.searchDown = false;
        tkz().BuildBdgSaSql();
        // The search text is still set here, so the return to all 4 clauses is due to the button
        // alone.
        QCOMPARE(sa.RecordCount(), 4);
    }

    // --- contract detail: one row per clause and contract after its
    // clause, none for contracts of no clause; a group filters them by their
    // clause's group.
    void contractDetail_data()
    {
        QTest::addColumn<QString>("picker");
        QTest::addColumn<QString>("rows");
        // Each row is written as Sug:SaDisp:Teur, where Sug 1 is a clause and 2 a contract under
        // it; a contract shows no clause number and adds its share. Builder has 100 of 200, which
        // is 50; Painter has a Hoz of 0, so no share, written "-".
        QTest::newRow("all") << QStringLiteral("<כולם>")
                             << QStringLiteral("1:1000:Walls|2::Builder:50|1:1050:Roof|2::Painter:-");
        QTest::newRow("group") << QStringLiteral("Frame") << QStringLiteral("1:1050:Roof|2::Painter:-");
    }
    void contractDetail()
    {
        QFETCH(QString, picker);
        QFETCH(QString, rows);
        m_db->exec(QStringLiteral("INSERT INTO bdgGrp (Pr,Grp,Teur) VALUES ('P1','100','Frame')"));
        clause(1, QStringLiteral("1000"), QStringLiteral("Walls"));
        clause(2, QStringLiteral("1050"), QStringLiteral("Roof"), QStringLiteral("'100'"));
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur) VALUES ('P1','T1',0,'Builder'),"
                                  "('P1','T2',0,'Painter'),('P1','T3',0,'Loose')"));
        m_ui.contractDetail = true;
        refresh();
        // This table ties the contracts to their clauses: T1 to clause 1, T2 to clause 2, and T3
        // with "*" to none, so "Loose" must not appear. The rows go in after refresh, and the list
        // is then rebuilt with BuildBdgSaSql alone.
        onModule(QStringLiteral("INSERT INTO bdgTmpBtzTable (Pr,Tpr,Sa,Hoz,Basis) VALUES ('P1','T1','1',200,100),"
                                "('P1','T2','2',0,40),('P1','T3','*',500,10)"));
        pickGroup(picker);
        tkz().BuildBdgSaSql();
        QStringList listed;
        TNukTable &sa = *m_dm->Tb_bdgSa;
        for (sa.First(); !sa.Eof(); sa.Next()) {
            QString row = field(&sa, "Sug").AsString() + QLatin1Char(':') + field(&sa, "SaDisp").DisplayText()
                          + QLatin1Char(':') + field(&sa, "Teur").AsString();
            if (field(&sa, "Sug").AsInteger() == 2)
                row += QLatin1Char(':') + (field(&sa, "AhuzBtz").IsNull() ? QStringLiteral("-")
                                                                           : field(&sa, "AhuzBtz").AsString());
            listed << row;
        }
        QCOMPARE(listed.join(QLatin1Char('|')), rows);
    }

    // The clause list counts the space chosen in the window's space picker:
    // all spaces, one space, or the spaces chosen for the combined row
    // (none chosen: the whole project).
    void spaceChoice_data()
    {
        QTest::addColumn<QString>("picker");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<double>("basis");
        // "<null>" is this test's mark for the picker row whose Sp is NULL; other values are
        // compared with the text of Sp. The chosen spaces are handed over as a ready SQL list with
        // its brackets. The lines are 10 in S1 and 20 in S2, so the whole project is 30.
        QTest::newRow("all spaces") << QStringLiteral("<null>") << QString() << 30.0;
        QTest::newRow("one space") << QStringLiteral("S1") << QString() << 10.0;
        QTest::newRow("combined, chosen") << QString() << QStringLiteral("('S2')") << 20.0;
        QTest::newRow("combined, none chosen") << QString() << QString() << 30.0;
    }
    void spaceChoice()
    {
        QFETCH(QString, picker);
        QFETCH(QString, chosen);
        QFETCH(double, basis);
        clause(1, QStringLiteral("1000"), QStringLiteral("Structure"));
        m_db->exec(QStringLiteral("INSERT INTO tkzSp (Pr,Sp,Teur) VALUES ('P1','S1','North'),('P1','S2','South')"));
        m_db->exec(QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Sp,Tot) VALUES ('P1',1,1,'S1',10),('P1',1,2,'S2',20)"));
        m_ui.selectedSpaces = chosen;
        // refresh() is not used, because it would open the lists again after the space has been
        // picked.
        tkz().OpenDiziduProjectLists();
        TNukTable &spaces = *m_dm->Tb_SpWA2;
        bool found = false;
        // The loop stops without calling Next once the row is found, so the picker is left
        // standing on it for RefreshBdgSa to read. NULL is tested apart because as text it could
        // not be told from an empty Sp.
        for (spaces.First(); !spaces.Eof() && !found; ) {
            const TField &sp = field(&spaces, "Sp");
            found = picker == QLatin1String("<null>") ? sp.IsNull() : (!sp.IsNull() && sp.AsString() == picker);
            if (!found)
                spaces.Next();
        }
        QVERIFY(found);
        tkz().RefreshBdgSa(kWorkMonth);
        QVERIFY(m_dm->Tb_bdgSa->Locate(QStringLiteral("Sa"), 1));
        QCOMPARE(field(m_dm->Tb_bdgSa, "Basis").AsFloat(), basis);
    }
};

// No widgets are created, so the tests run with a plain QCoreApplication and need no display.
QTEST_GUILESS_MAIN(tst_BudgetClauses)
#include "tst_BudgetClauses.moc"

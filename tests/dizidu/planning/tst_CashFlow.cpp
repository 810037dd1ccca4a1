// Cash flow in the data module: the month table in its two views, the month
// range, which months take typing, the write-back of a typed row, spreading
// and the company budget and cash flow.
#include "dizidu/planning/DM_tkz.h"
#include "dizidu/bills/Bills.h"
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
#include "tests/support/ScriptedPlanningDialogs.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

namespace {
// A month is stood for by its 15th throughout: the seeded Mon values, the names of the month
// fields and the lookups in stored() all compare whole dates, so another day of the same month
// would match nothing.
QDate mon(int y, int m) { return QDate(y, m, 15); }
// March 2024 is the border in every expectation below: a month up to and including it counts as
// past, April is the first month that can still be planned.
const QDateTime kWork(mon(2024, 3), QTime(0, 0));
} // namespace

// Each test seeds rows with clause, plan and actuals, builds the flow with open, and then compares
// the month fields of taz() or the rows of bdgTazrim. Seeding comes before open, because the month
// columns are made from what the tables hold at that moment.
class tst_CashFlow : public QObject
{
    Q_OBJECT
private:
    // The members depend on each other in this order: the data module works on the database and
    // m_ui, and the scripted dialogs on the planning module. cleanup therefore releases them in
    // reverse.
    std::unique_ptr<TestDatabase> m_db;
    BudgetTestUi m_ui;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<ScriptedPlanningDialogs> m_dialogs;
    // Read by the workMonth answer when it is asked for, not when init installs it, so a test can
    // change it before calling open.
    QDateTime m_work = kWork;

    TDM_tkz &tkz() { return *DM_tkz; }
    TNukTable &taz() { return *m_dm->Tb_bdgTaz; }
    // For columns the test expects to exist. Where a missing column is a valid result, as in the
    // forecast case of monthTable, FindField is used instead.
    TField &month(TDataSet &ds, int y, int m) { return ds.FieldByName(TDM_tkz::MonthFieldName(mon(y, m))); }

    // A budget of 0 writes no bdgTahshiv line at all. The values are put into the SQL text, so
    // disp must hold no quote, and arg() prints a double with six significant digits: a longer
    // amount would be stored rounded.
    void clause(int sa, const QString &disp, double budget)
    {
        m_db->exec(QStringLiteral("INSERT INTO bdgSa (Pr,Sa,SaDisp,Teur) VALUES ('P1',%1,'%2','Clause %1')")
                       .arg(sa)
                       .arg(disp));
        if (budget != 0)
            m_db->exec(QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Teur,Tot) VALUES ('P1',%1,1,'line',%2)")
                           .arg(sa)
                           .arg(budget));
    }
    // The two-argument arg fills the space and the date in one pass, so a percent sign in sp could
    // not be taken for a placeholder. The same limits on quotes and digits hold as in clause.
    void plan(int sa, const QString &sp, const QDate &m, double v, const QString &pr = QStringLiteral("P1"))
    {
        m_db->exec(QStringLiteral("INSERT INTO bdgTazrim (Pr,Sa,Sp,Mon,ThisMon) VALUES ('%1',%2,'%3','%4',%5)")
                       .arg(pr)
                       .arg(sa)
                       .arg(sp, m.toString(Qt::ISODate))
                       .arg(v));
    }
    // Bills of a live contract on resource `mash`: cumulative totals by month.
    void actuals(const QString &pr, const QString &mash, const QList<QPair<QDate, double>> &cumulative)
    {
        // The contract's key is T plus the resource, so resource 1 gives T1. Resource 1 is also
        // what brings the amounts into clause 1 of the same project.
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Adish) VALUES ('%1','T%2',0,'contract',0)")
                       .arg(pr, mash));
        // Bills are numbered from 1 in list order, so the list has to run from the earliest month
        // to the latest for the differences between totals to be the months' amounts.
        int num = 0;
        for (const auto &[m, tot] : cumulative) {
            ++num;
            m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon) VALUES ('%1','T%2',%3,'%4')")
                           .arg(pr, mash)
                           .arg(num)
                           .arg(m.toString(Qt::ISODate)));
            m_db->exec(QStringLiteral("INSERT INTO ctHH_Mash_Sp (Pr,Tpr,Num,Sp,Mash,Tot) VALUES "
                                      "('%1','T%2',%3,'*','%2',%4)")
                           .arg(pr, mash)
                           .arg(num)
                           .arg(tot));
        }
    }
    // A null sp picks the row for all spaces, found by walking the picker until its Sp is null;
    // any other value is located directly. A failed check here returns only from this helper: the
    // test is marked as failed, but its next lines still run.
    void pickSpace(const QVariant &sp)
    {
        TNukTable &picker = *m_dm->Tb_SpWA2;
        if (sp.isNull()) {
            for (picker.First(); !picker.Eof(); picker.Next())
                if (picker.FieldByName(QStringLiteral("Sp")).IsNull())
                    return;
            // Reached only when the loop ran to the end, since a match returns with the picker
            // standing on the row.
            QFAIL("no all-spaces row");
        }
        QVERIFY(picker.Locate(QStringLiteral("Sp"), sp));
    }
    // The flow as the window shows it, standing on clause sa.
    void open(bool actual, const QVariant &sp = QStringLiteral("*"), int sa = 1)
    {
        // The order matters: the lists are opened before a space is picked from them, and the
        // space, the clauses and the view are all set before RefreshCashFlow builds the months
        // from them.
        tkz().OpenDiziduProjectLists();
        pickSpace(sp);
        tkz().RefreshBdgSa();
        tkz().CashFlowShowsActual = actual;
        tkz().RefreshCashFlow();
        // With no clauses there is nothing to stand on, so an empty flow is left as it is.
        // Otherwise the tests can read taz() fields directly as those of clause sa.
        if (!taz().IsEmpty())
            QVERIFY(taz().Locate(QStringLiteral("Sa"), sa));
    }
    double stored(int sa, const QDate &m, const QString &sp = QStringLiteral("*"))
    {
        return m_db
            ->value(QStringLiteral("SELECT ThisMon FROM bdgTazrim WHERE Pr='P1' AND Sa=%1 AND Sp='%2' AND Mon='%3'")
                        .arg(sa)
                        .arg(sp, m.toString(Qt::ISODate)))
            .toDouble();
    }
    // Counts the clause's rows in all spaces and months, not only those of the space being shown.
    int rowsOf(int sa)
    {
        return m_db->value(QStringLiteral("SELECT COUNT(*) FROM bdgTazrim WHERE Pr='P1' AND Sa=%1").arg(sa)).toInt();
    }
    // Fields for which MonthOfField gives no valid date, such as Sa or Stia, are skipped. The
    // labels keep the field order, so a comparison checks the order of the columns too.
    QStringList monthFields(TDataSet &ds)
    {
        QStringList names;
        for (int i = 0; i < ds.FieldCount(); ++i)
            if (TDM_tkz::MonthOfField(ds.Fields(i)).isValid())
                names << ds.Fields(i).DisplayLabel;
        return names;
    }
    // The trigger refuses inserts and updates of this clause only. Deletes and other clauses pass,
    // so whatever was done before the refusal comes back only through a rollback. Call it once per
    // test, as both statements are plain CREATEs, and after seeding the clause, or its own plan
    // rows are refused.
    void failOnClause(int sa)
    {
        m_db->exec(QStringLiteral("CREATE FUNCTION tst_fail() RETURNS trigger AS $$ BEGIN IF NEW.Sa=%1 THEN RAISE "
                                  "EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql")
                       .arg(sa));
        m_db->exec(QStringLiteral("CREATE TRIGGER tst_fail BEFORE INSERT OR UPDATE ON bdgTazrim FOR EACH ROW "
                                  "EXECUTE FUNCTION tst_fail()"));
    }

private Q_SLOTS:
    // Both facets are installed once, before init creates the first data module. Bills are needed
    // as well as planning because the actual months come from them.
    void initTestCase()
    {
        InstallBillsFacet();
        InstallPlanningFacet();
    }
    // Everything is made anew for each test. The project row is inserted before OpenProjects so
    // that Locate finds it, and the dialogs come last because tkz() is available only once the
    // data module has been created.
    void init()
    {
        HebrewInterface = true;
        m_ui = BudgetTestUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active) VALUES ('P1','Tower',1)"));
        m_dm->Projects->OpenProjects();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        m_work = kWork;
        m_dialogs = std::make_unique<ScriptedPlanningDialogs>(tkz());
        m_dialogs->workMonth = [this] { return m_work; };
    }
    void cleanup()
    {
        m_dialogs.reset();
        m_dm.reset();
        m_db.reset();
    }

    // --- the day serial of the month fields
    void monthFieldNames()
    {
        // The serial counts days from 30 December 1899: 15 January 2024 is day 45306. The field
        // name and DateOfSerial must agree on it, since the month of a column is read back from
        // the field.
        QCOMPARE(TDM_tkz::MonthFieldName(QDate(2024, 1, 15)), QStringLiteral("Mon_45306"));
        QCOMPARE(TDM_tkz::DateOfSerial(45306), QDate(2024, 1, 15));
        // Across the daylight-saving change of the users' zone.
        QCOMPARE(TDM_tkz::DaySerial(QDate(2024, 3, 29)) - TDM_tkz::DaySerial(QDate(2024, 3, 28)), qint64(1));
    }

    // --- actual up to the work month, plan after it; the deviation
    void monthTable_data()
    {
        QTest::addColumn<bool>("actual");
        QTest::addColumn<QList<double>>("months"); // January to May 2024; -1: no column
        QTest::addColumn<double>("stia");
        // The bills' totals 100, 300 and 600 give months of 100, 200 and 300, and March's plan of
        // 999 is ignored. With 400 and 500 planned the flow is 1,500, and 2,000 - 1,500 leaves
        // 500.
        QTest::newRow("actual") << true << QList<double>{100, 200, 300, 400, 500} << 500.0;
        // Only plan rows count: 999 + 400 + 500 = 1,899, leaving 101 of 2,000. January and
        // February have no plan, so they get no column.
        QTest::newRow("forecast") << false << QList<double>{-1, -1, 999, 400, 500} << 101.0;
    }
    void monthTable()
    {
        QFETCH(bool, actual);
        QFETCH(QList<double>, months);
        QFETCH(double, stia);
        clause(1, QStringLiteral("1000"), 2000);
        actuals(QStringLiteral("P1"), QStringLiteral("1"), {{mon(2024, 1), 100}, {mon(2024, 2), 300}, {mon(2024, 3), 600}});
        plan(1, QStringLiteral("*"), mon(2024, 3), 999);
        plan(1, QStringLiteral("*"), mon(2024, 4), 400);
        plan(1, QStringLiteral("*"), mon(2024, 5), 500);
        // A plan of another project never shows.
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active) VALUES ('P2','Other',1)"));
        // Same clause number, space and month as a row of P1: if the project were left out of the
        // selection, April would show 8,177 instead of 400.
        plan(1, QStringLiteral("*"), mon(2024, 4), 7777, QStringLiteral("P2"));
        open(actual);
        for (int m = 1; m <= 5; ++m) {
            // FindField gives null for a missing column, which becomes the -1 of the data rows, so
            // the test tells no column from a column holding 0.
            const TField *f = taz().FindField(TDM_tkz::MonthFieldName(mon(2024, m)));
            QCOMPARE(f ? f->AsFloat() : -1.0, months.at(m - 1));
        }
        QCOMPARE(taz().FieldByName(QStringLiteral("Stia")).AsFloat(), stia);
        QCOMPARE(taz().FieldByName(QStringLiteral("Tkz")).AsFloat(), 2000.0);
        // The totals row carries the same months.
        TNukTable &sikum = *m_dm->Tb_bdgSikumTaz;
        // With a single clause the totals equal its own row, so the same expected values serve
        // both tables.
        QCOMPARE(month(sikum, 2024, 4).AsFloat(), 400.0);
        QCOMPARE(sikum.FieldByName(QStringLiteral("Stia")).AsFloat(), stia);
        QCOMPARE(sikum.FieldByName(QStringLiteral("Teur")).AsString(), QStringLiteral("סה\"כ"));
        // Only months after the work month take typing; the labels are m/yy.
        QVERIFY(month(taz(), 2024, 3).ReadOnly);
        // March is the work month itself and already closed; April is the first open one. This
        // holds in both views.
        QVERIFY(!month(taz(), 2024, 4).ReadOnly);
        QVERIFY(month(sikum, 2024, 4).ReadOnly);
        QCOMPARE(month(taz(), 2024, 4).DisplayLabel, QStringLiteral("4/24"));
        QVERIFY(taz().FieldByName(QStringLiteral("Stia")).ReadOnly);
    }

    void monthRange_data()
    {
        QTest::addColumn<QString>("startMon");
        QTest::addColumn<QString>("endMon");
        QTest::addColumn<QStringList>("labels");
        QStringList year;
        for (int m = 1; m <= 12; ++m)
            year << QStringLiteral("%1/24").arg(m);
        QTest::newRow("start and end") << "2024-01-15" << "2024-12-15" << year;
        // Without an end month only the start month itself gets a column; the range is not filled
        // up to the work month.
        QTest::newRow("start only") << "2024-01-15" << QString() << QStringList{QStringLiteral("1/24")};
        QTest::newRow("neither") << QString() << QString() << QStringList();
    }
    void monthRange()
    {
        QFETCH(QString, startMon);
        QFETCH(QString, endMon);
        QFETCH(QStringList, labels);
        clause(1, QStringLiteral("1000"), 100);
        // An empty text becomes an unquoted NULL, as an empty quoted string is not a valid date
        // for the column.
        auto lit = [](const QString &d) { return d.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + d + QLatin1Char('\''); };
        m_db->exec(QStringLiteral("UPDATE Pr SET StartMon=%1,EndMon=%2 WHERE Pr='P1'").arg(lit(startMon), lit(endMon)));
        open(false);
        // The clause has no plan and no bills, so these columns come from the project's start and
        // end months alone.
        QCOMPARE(monthFields(taz()), labels);
        QCOMPARE(monthFields(*m_dm->Tb_bdgSikumTaz), labels);
    }

    // --- writing a typed row back
    void writeBack()
    {
        clause(1, QStringLiteral("1000"), 2000);
        plan(1, QStringLiteral("*"), mon(2024, 2), 50);  // up to the work month: kept
        plan(1, QStringLiteral("*"), mon(2024, 4), 400);
        plan(1, QStringLiteral("*"), mon(2024, 5), 500);
        plan(1, QStringLiteral("A"), mon(2024, 4), 70);  // another space: kept
        m_db->exec(QStringLiteral("INSERT INTO tkzSp (Pr,Sp,Teur) VALUES ('P1','A','Wing A')"));
        open(false);
        taz().Edit();
        // Typed as the grid shows amounts, with a thousands separator.
        month(taz(), 2024, 4).SetText(QStringLiteral("1,200"));
        // A cleared month must lose its row rather than be stored as 0, which is why it is counted
        // below instead of being read with stored().
        month(taz(), 2024, 5).Clear();
        taz().Post();
        QCOMPARE(stored(1, mon(2024, 4)), 1200.0);
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM bdgTazrim WHERE Sa=1 AND Sp='*' AND Mon='2024-05-15'")).toInt(), 0);
        QCOMPARE(stored(1, mon(2024, 2)), 50.0);
        QCOMPARE(stored(1, mon(2024, 4), QStringLiteral("A")), 70.0);
        // The row's deviation follows; a refresh without rebuilding agrees.
        QCOMPARE(taz().FieldByName(QStringLiteral("Stia")).AsFloat(), 2000.0 - 1200 - 50);
        // The month table behind the grid must hold the new amounts too: 1,200 for April and 50
        // for February, with nothing left of May.
        QCOMPARE(SelectFloat(m_dm->DB, QStringLiteral("SELECT SUM(ThisMon) AS Result FROM bdgTmpTazrimLefiMonTable")),
                 1250.0);
    }
    void writeBackFailureRollsBack()
    {
        clause(1, QStringLiteral("1000"), 2000);
        plan(1, QStringLiteral("*"), mon(2024, 4), 400);
        plan(1, QStringLiteral("*"), mon(2024, 5), 500);
        open(false);
        // Set only after the plan rows are in and the flow is open, so that the write started by
        // Post is the first one refused.
        failOnClause(1);
        taz().Edit();
        month(taz(), 2024, 4).SetAsFloat(1200);
        QVERIFY_THROWS_EXCEPTION(std::exception, taz().Post());
        QCOMPARE(stored(1, mon(2024, 4)), 400.0);
        // May was not typed over, but it is part of the same write-back: had its row been removed
        // before the refusal, only the rollback would bring it back.
        QCOMPARE(stored(1, mon(2024, 5)), 500.0);
    }
    void editingNeedsSpace()
    {
        clause(1, QStringLiteral("1000"), 2000);
        // The row for all spaces names no single space under which a typed amount could be stored,
        // so Edit is refused before anything can be typed.
        open(false, QVariant());
        QVERIFY_THROWS_EXCEPTION(NukAbort, taz().Edit());
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("חובה לבחור חלל לפני עדכון תזרים"));
    }

    // --- spreading
    void spread_data()
    {
        QTest::addColumn<bool>("deleteExisting");
        QTest::addColumn<QList<double>>("expected"); // April, June, August
        // 1,200 over 3 periods is 400 each, and an interval of 2 puts them in April, June and
        // August. April's existing 100 is either added to, giving 500, or replaced.
        QTest::newRow("adds") << false << QList<double>{500, 400, 400};
        QTest::newRow("replaces") << true << QList<double>{400, 400, 400};
    }
    void spread()
    {
        QFETCH(bool, deleteExisting);
        QFETCH(QList<double>, expected);
        clause(1, QStringLiteral("1000"), 2000);
        m_db->exec(QStringLiteral("INSERT INTO tkzSp (Pr,Sp,Teur) VALUES ('P1','A','Wing A')"));
        plan(1, QStringLiteral("*"), mon(2024, 4), 100);
        plan(1, QStringLiteral("A"), mon(2024, 1), 30);
        open(false);
        TDM_tkz::TTazrimSpread choice{.start = mon(2024, 4), .periods = 3, .interval = 2,
                                      .amount = TDM_tkz::TTazrimSpread::Amount::Typed, .typed = 1200,
                                      .deleteExisting = deleteExisting};
        // Changed after the flow was opened: the dialog must be given the end month as it is now,
        // not as it was at open.
        m_db->exec(QStringLiteral("UPDATE Pr SET EndMon='2025-06-15' WHERE Pr='P1'"));
        QDate projectEnd;
        m_dialogs->askSpread = [&](TDM_tkz::TTazrimSpread &c) {
            // Taken before the next line replaces the whole structure with choice, which has no
            // project end set.
            projectEnd = c.projectEnd; // the dialog asks past it
            c = choice;
            return true;
        };
        QVERIFY(tkz().SpreadCashFlow());
        QCOMPARE(projectEnd, mon(2025, 6));
        const QList<QDate> months{mon(2024, 4), mon(2024, 6), mon(2024, 8)};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(stored(1, months.at(i)), expected.at(i));
        // Deleting the existing flow covers the clause in every space, so January's 30 in space A
        // goes as well and only the 3 new rows stay. When adding, April's row is updated in place:
        // 3 rows plus that of space A make 4.
        QCOMPARE(rowsOf(1), deleteExisting ? 3 : 4);
        // The flow shows the result, on the same clause.
        QCOMPARE(month(taz(), 2024, 6).AsFloat(), 400.0);
        QCOMPARE(taz().FieldByName(QStringLiteral("Sa")).AsInteger(), qint64(1));
    }
    void spreadRefusals()
    {
        clause(1, QStringLiteral("1000"), 2000);
        plan(1, QStringLiteral("*"), mon(2024, 4), 100);
        open(false);
        // An interval of 0: the message, nothing written, even with the
        // existing flow to be deleted.
        QVERIFY_THROWS_EXCEPTION(NukAbort, tkz().SpreadCashFlowWith({.start = mon(2024, 4), .periods = 3,
                                                                    .interval = 0, .deleteExisting = true}));
        // The interval has to be checked before the old flow is deleted; the single row counted
        // next would otherwise be gone.
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("מרווח חודשים חייב להיות גדול מאפס"));
        QCOMPARE(rowsOf(1), 1);
        // Cancel in the dialog: nothing.
        m_dialogs->askSpread = [](TDM_tkz::TTazrimSpread &) { return false; };
        // Cancel is an ordinary result, returned as false, while a refusal throws NukAbort.
        QVERIFY(!tkz().SpreadCashFlow());
        QCOMPARE(rowsOf(1), 1);
        // No space chosen: the editing message, before the dialog.
        int asked = 0;
        // The comma expression counts the call and then accepts the dialog, so asked staying at 0
        // proves that the space is checked before the dialog opens.
        m_dialogs->askSpread = [&](TDM_tkz::TTazrimSpread &) { return ++asked, true; };
        open(false, QVariant());
        QVERIFY_THROWS_EXCEPTION(NukAbort, tkz().SpreadCashFlow());
        QCOMPARE(asked, 0);
        // The last message is compared, because the interval's message from the start of this test
        // is still first in the list.
        QCOMPARE(m_ui.messages.last(), QStringLiteral("חובה לבחור חלל לפני עדכון תזרים"));
        QCOMPARE(rowsOf(1), 1);
    }
    void spreadAllRows()
    {
        clause(1, QStringLiteral("1000"), 1200);
        clause(2, QStringLiteral("1050"), 600);
        clause(3, QStringLiteral("1100"), 300);
        plan(2, QStringLiteral("*"), mon(2024, 4), 300); // its deviation is 300
        open(false);
        // No amount is chosen, so each clause spreads its own deviation over the 3 months: 1,200 /
        // 3 = 400, (600 - 300) / 3 = 100 and 300 / 3 = 100.
        const TDM_tkz::TTazrimSpread all{.start = mon(2024, 5), .periods = 3, .interval = 1, .allRows = true};
        QVERIFY(tkz().SpreadCashFlowWith(all));
        QCOMPARE(stored(1, mon(2024, 7)), 400.0);
        QCOMPARE(stored(2, mon(2024, 7)), 100.0);
        QCOMPARE(stored(3, mon(2024, 5)), 100.0);
    }
    void spreadFailureLeavesAll()
    {
        clause(1, QStringLiteral("1000"), 1200);
        clause(2, QStringLiteral("1050"), 600);
        clause(3, QStringLiteral("1100"), 300);
        plan(1, QStringLiteral("*"), mon(2024, 4), 100);
        open(false);
        // Only clause 3 is refused, so clauses 1 and 2 could be written without error. All rows
        // must share one transaction for their changes to be undone with it.
        failOnClause(3);
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 tkz().SpreadCashFlowWith({.start = mon(2024, 4), .periods = 2, .interval = 1,
                                                           .allRows = true, .deleteExisting = true}));
        // Counted over the whole table: no new row of another clause may remain, and clause 1's
        // deleted April row must be back with its 100.
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM bdgTazrim")).toInt(), 1);
        QCOMPARE(stored(1, mon(2024, 4)), 100.0);
    }

    // --- project months typed as m/yy
    void projectMonthTexts()
    {
        TNukTable &pr = *m_dm->Tb_Pr;
        pr.Edit();
        pr.FieldByName(QStringLiteral("StartMon")).SetText(QStringLiteral("03/24"));
        // The typed month is stored as its 15th, like every other month, and shown without the
        // leading zero. An empty text clears the field to null.
        QCOMPARE(pr.FieldByName(QStringLiteral("StartMon")).AsDateTime().date(), mon(2024, 3));
        QCOMPARE(pr.FieldByName(QStringLiteral("StartMon")).DisplayText(), QStringLiteral("3/24"));
        pr.FieldByName(QStringLiteral("StartMon")).SetText(QString());
        QVERIFY(pr.FieldByName(QStringLiteral("StartMon")).IsNull());
        pr.Cancel();
    }

    // --- the company views
    void companyViews()
    {
        m_db->exec(QStringLiteral("UPDATE Pr SET Hevra=1 WHERE Pr='P1'"));
        // Same company as P1 but not active. Its budget of 5,000 would turn the total of 2,000
        // below into 7,000 if it were counted.
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active,Hevra) VALUES ('P9','Closed',0,1)"));
        clause(1, QStringLiteral("1000"), 2000);
        m_db->exec(QStringLiteral("INSERT INTO bdgSa (Pr,Sa,SaDisp,Teur) VALUES ('P9',1,'1000','x')"));
        m_db->exec(QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Teur,Tot) VALUES ('P9',1,1,'line',5000)"));
        // December 2023 actual 500; 2024 plan 1,000.
        actuals(QStringLiteral("P1"), QStringLiteral("1"), {{mon(2023, 12), 500}});
        plan(1, QStringLiteral("*"), mon(2024, 4), 600);
        plan(1, QStringLiteral("A"), mon(2024, 9), 400);
        plan(1, QStringLiteral("*"), mon(2023, 11), 999); // up to the work month: actual counts
        // Both company tables are built from the rows seeded above, and the Open calls below only
        // select from them, so the building has to come first.
        tkz().BuildCompanyDiziduTable(kWork);
        tkz().BuildCompanyCashFlowTable(kWork);
        const double year = tkz().OpenCompanyCashFlow(2024, {});
        // The year takes the plan of all spaces: 600 in April and 400 for space A in September.
        // December 2023 lies outside it.
        QCOMPARE(year, 1000.0);
        TNukTable &flow = *m_dm->Tb_TazEirgun;
        QCOMPARE(flow.RecordCount(), 1); // the closed project is never listed
        QCOMPARE(flow.FieldByName(QStringLiteral("Pr")).AsString(), QStringLiteral("P1"));
        // The deviation is not limited to the chosen year: 2,000 less the 500 of December 2023 and
        // the 1,000 of 2024 leaves 500. The 999 planned for November 2023 would have made it
        // negative.
        QCOMPARE(flow.FieldByName(QStringLiteral("Stia")).AsFloat(), 500.0);
        QCOMPARE(month(flow, 2024, 9).AsFloat(), 400.0);
        // All twelve months of the year get a column, although only April and September hold
        // amounts.
        QCOMPARE(monthFields(flow).size(), 12);
        // No write-back exists: every month is read-only.
        QVERIFY(month(flow, 2024, 9).ReadOnly);
        QCOMPARE(month(*m_dm->Tb_TazTotEirgun, 2024, 4).AsFloat(), 600.0);

        tkz().OpenCompanyDizidu({});
        tkz().OpenCompanyDiziduTotals({});
        QCOMPARE(m_dm->Tb_bdgEirgun->RecordCount(), 1);
        QCOMPARE(m_dm->Tb_bdgEirgun->FieldByName(QStringLiteral("Meudkan")).AsFloat(), 2000.0);
        QCOMPARE(m_dm->Tb_bdgEirgunTot->FieldByName(QStringLiteral("Meudkan")).AsFloat(), 2000.0);

        // Filters are values: a quote is only a value that matches nothing.
        TDM_tkz::TCompanyFilter odd{.hevra = QStringLiteral("1' OR '1'='1")};
        // A filter that matches nothing gives a sum of 0 and an empty list, not an error.
        QCOMPARE(tkz().OpenCompanyCashFlow(2024, odd), 0.0);
        QCOMPARE(m_dm->Tb_TazEirgun->RecordCount(), 0);
        tkz().OpenCompanyDizidu(odd);
        QCOMPARE(m_dm->Tb_bdgEirgun->RecordCount(), 0);
        TDM_tkz::TCompanyFilter company{.hevra = 1};
        tkz().OpenCompanyDizidu(company);
        // The row is back under the project's real company, so the empty lists before came from
        // the value and not from filtering as such.
        QCOMPARE(m_dm->Tb_bdgEirgun->RecordCount(), 1);
    }
    void companyPercentages()
    {
        // Two clauses: covered Σ(Hoz + LeloKisuy) and Σ BtzBasis over both.
        clause(1, QStringLiteral("1000"), 2000);
        tkz().BuildCompanyDiziduTable(kWork);
        // The amounts are set after the table is built and before the view is opened, since
        // building would replace them. Without a WHERE they go to every row, which here is clause
        // 1 alone; the second clause is inserted afterwards.
        ExecSql(m_dm->DB, QStringLiteral("UPDATE TmpTkzTableEirgun SET Hoz=1000,LeloKisuy=0,BtzBasis=250,BtzHit=50,"
                                         "Allocation=100"));
        ExecSql(m_dm->DB, QStringLiteral("INSERT INTO TmpTkzTableEirgun (Pr,Sa,Hoz,LeloKisuy,BtzBasis,BtzHit,"
                                         "Allocation) VALUES ('P1','2',0,1000,250,0,0)"));
        tkz().OpenCompanyDizidu({});
        TNukTable &ds = *m_dm->Tb_bdgEirgun;
        // Both sums run over the whole project: (250 + 250) / (1,000 + 1,000) is 25%. Adding up
        // the clauses' own percentages would give 50, and so would leaving LeloKisuy out of the
        // divisor.
        QCOMPARE(ds.FieldByName(QStringLiteral("AhuzBtz")).AsFloat(), 25.0);
        // Sums the basis of both clauses, adds BtzHit and takes off Allocation, which gives 450.
        QCOMPARE(ds.FieldByName(QStringLiteral("StiatBtz")).AsFloat(), 250.0 + 250 + 50 - 100);
    }
};

QTEST_MAIN(tst_CashFlow)
#include "tst_CashFlow.moc"

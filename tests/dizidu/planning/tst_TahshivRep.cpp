// The estimation report's pages: a clause's lines, the net effect of the
// lines' latest updates as one "*" row, the change lines last under
// "changes", the total of the updated budgets, and a new page when a line
// and the summary no longer fit.
#include "dizidu/planning/DM_tkz.h"
#include "dizidu/planning/TahshivRep.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"

#include "BudgetTestUi.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/report/QRBand.h"
#include "platform/report/QRPrinter.h"
#include "platform/report/ReportDocument.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

// Seeds a fresh database for each test, prepares the report and reads its printed text back from
// the printer's document. init() selects project P1 before a test runs. The test inserts its
// clauses and lines, opens them through openClauses() and only then builds and prepares the
// report, so the rows are in place when they are read. The checks compare printed primitives by
// item name, so renaming a report item breaks them.
class tst_TahshivRep : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    BudgetTestUi m_ui;
    std::unique_ptr<TDM> m_dm;

    // The texts of every primitive of that item name, page by page.
    QStringList texts(TTahshivRep &rep, const QString &name)
    {
        // Page order, then the order of primitives on the page, decides the order of the result. A
        // cell without a value still counts as an entry, so the lists of different columns line up
        // row by row.
        QStringList out;
        for (const TReportPage &p : rep.QRPrinter()->Document().pages)
            for (const TReportPrimitive &prim : p.primitives)
                if (prim.kind == TReportPrimitive::Text && prim.name == name)
                    out << prim.text;
        return out;
    }
    void openClauses()
    {
        DM_tkz->OpenDiziduProjectLists();
        DM_tkz->RefreshBdgSa();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Installed once, before init() creates the first data module.
        InstallBillsFacet();
        InstallPlanningFacet();
    }
    void init()
    {
        HebrewInterface = true;
        m_ui = BudgetTestUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // Done before DataModuleCreate, so that no customer number cached under an earlier test's
        // database is carried into this one.
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active) VALUES ('P1','Tower',1)"));
        m_dm->Projects->OpenProjects();
        // Makes P1 the current project. If it is not found, the check fails in init() and QTest
        // skips the test itself.
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
    }
    void cleanup()
    {
        // The data module goes before the database it works on.
        m_dm.reset();
        m_db.reset();
    }

    void clauseLinesUpdatesAndChanges()
    {
        m_db->exec(QStringLiteral("INSERT INTO bdgSa (Pr,Sa,SaDisp,Teur) VALUES ('P1',1,'1000','Frame'),"
                                  "('P1',2,'1050','Empty clause')"));
        m_db->exec(QStringLiteral("INSERT INTO tkzSp (Pr,Sp,Teur) VALUES ('P1','A','Wing A')"));
        m_db->exec(QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Teur,Kam,Prc,Tot,Sp) VALUES "
                                  "('P1',1,1,'Concrete',10,100,1000,'A')"));
        // Two updates on the latest day: the later entered counts (900).
        m_db->exec(QStringLiteral("INSERT INTO bdgUpdatedTahshiv (Pr,Sa,Num,aKey,Tar,Kam,Prc,Tot) VALUES "
                                  "('P1',1,1,1,'2024-01-10',12,100,1200),('P1',1,1,2,'2024-02-10',10,95,950),"
                                  "('P1',1,1,3,'2024-02-10',10,90,900)"));
        m_db->exec(QStringLiteral("INSERT INTO bdgShinuyim (Pr,Sa,Shinuy,Tar,Teur,Tot) VALUES "
                                  "('P1',1,1,'2024-03-01','Extra floor',300)"));
        openClauses();
        TTahshivRep rep(*m_dm);
        rep.Prepare();
        QCOMPARE(texts(rep, QStringLiteral("Clause_SaDisp")), (QStringList{QStringLiteral("1000"), QStringLiteral("1050")}));
        QCOMPARE(texts(rep, QStringLiteral("Clause_Basis")).value(0), QStringLiteral("1,000"));
        // The updates bring 900 - 1,000 = -100 and the change brings +300, so the net is 200. The
        // updated budget below is 1,000 + 200 = 1,200.
        QCOMPARE(texts(rep, QStringLiteral("Clause_Shinuyim")).value(0), QStringLiteral("200"));
        QCOMPARE(texts(rep, QStringLiteral("Clause_Meudkan")).value(0), QStringLiteral("1,200"));
        // The line, the "*" row, the change last; the empty clause has none.
        QCOMPARE(texts(rep, QStringLiteral("LineTeur")),
                 (QStringList{QStringLiteral("Concrete"), QStringLiteral("*"), QStringLiteral("Extra floor")}));
        QCOMPARE(texts(rep, QStringLiteral("LineBasis")),
                 (QStringList{QStringLiteral("1,000"), QStringLiteral("-100"), QString()}));
        // A change's amount stands in this column and leaves LineBasis empty, while the line and
        // the "*" row do the opposite.
        QCOMPARE(texts(rep, QStringLiteral("LineShinuyim")), (QStringList{QString(), QString(), QStringLiteral("300")}));
        // Index 2 is the change row. 2024-03-01 prints day first with a two-digit year.
        QCOMPARE(texts(rep, QStringLiteral("LineTar")).value(2), QStringLiteral("01/03/24"));
        QCOMPARE(texts(rep, QStringLiteral("LineSp")).value(0), QStringLiteral("Wing A"));
        // The total sums the clauses' updated budgets, not the lines.
        QCOMPARE(texts(rep, QStringLiteral("ClauseTotal")), QStringList{QStringLiteral("1,200")});
        QCOMPARE(rep.ClauseTotal, 1200.0);
        QVERIFY(texts(rep, QStringLiteral("Title")).value(0).contains(QStringLiteral("P1 Tower - תחשיב")));
    }

    void lineAndSummaryKeepTogether()
    {
        m_db->exec(QStringLiteral("INSERT INTO bdgSa (Pr,Sa,SaDisp,Teur) VALUES ('P1',1,'1000','Frame')"));
        // Eighty lines of 10 without updates or changes, so neither a "*" row nor a change row is
        // expected among them.
        m_db->exec(QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Teur,Tot) SELECT 'P1',1,g,'line '||g,10 "
                                  "FROM generate_series(1,80) g"));
        openClauses();
        TTahshivRep rep(*m_dm);
        rep.Prepare();
        const auto &pages = rep.QRPrinter()->Document().pages;
        // With a single page the check below would never meet a page break.
        QVERIFY(pages.size() >= 2);
        // Exactly 80 means that no line is lost or printed twice where the page changes.
        QCOMPARE(texts(rep, QStringLiteral("LineTeur")).size(), 80);
        // On every page each line leaves room for the summary below it.
        for (const TReportPage &p : pages)
            for (const TReportPrimitive &prim : p.primitives)
                if (prim.name == QLatin1String("LineTeur"))
                    QVERIFY(prim.rect.bottom() + rep.Summary->Height <= rep.PageBottom() + 0.5);
        // One entry shows that the total is printed once for the whole report and not once a page:
        // 80 x 10 = 800.
        QCOMPARE(texts(rep, QStringLiteral("ClauseTotal")), QStringList{QStringLiteral("800")});
    }
};

QTEST_MAIN(tst_TahshivRep)
#include "tst_TahshivRep.moc"

// The advances summary: per contract the advances paid at base values
// (version 0), those returned by its last bill, the balance (all that was
// paid while nothing was returned) and whether a final bill exists; contractors' totals only for two contracts or more;
// the group bands for one and for all projects; the kind filter.
#include "dizidu/subproject/AdvancesSummary.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "platform/report/QRPrinter.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/NukQuickRep.h"

#include <QTest>

class tst_AdvancesSummary : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    QuietContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;

    // Contract: project|contract|contractor|Shk|Huhzar|Yitra|Sofi, in the
    // query's order.
    QStringList rows()
    {
        QStringList out;
        TQuery &q = *m_dm->GeneralQuery;
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList cells;
            for (const char *f : {"Pr", "Tpr", "SpkName", "Shk", "Huhzar", "Yitra", "Sofi"}) {
                const TField &field = q.FieldByName(QLatin1String(f));
                cells << (field.IsNull() ? QStringLiteral("-") : field.AsString());
            }
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        // P1: contractor 11 ("אבן") holds A (expenses) and B (general);
        // contractor 12 holds C (expenses); D has no advances. P2: E of
        // contractor 12 (income).
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','מגדל',1,0),('P2','בית',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (11,'אבן'),(12,'ברזל')"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Teur,Hoz_KblCode,Hoz_KblName) VALUES "
            "('P1','A',0,2,'שלד',11,'x'),('P1','A',1,2,'שלד',11,'x'),('P1','B',0,3,'פיתוח',11,'x'),"
            "('P1','C',0,2,'חשמל',12,'x'),('P1','D',0,2,'ריצוף',12,'x'),('P2','E',0,1,'מכירה',12,'x')"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik,TotBasis) VALUES ('P1','A',0,1,1000),('P1','A',0,2,500),"
            "('P1','A',1,1,9999),('P1','B',0,1,300),('P1','C',0,1,200),('P2','E',0,1,50)"));
        // A: bills 1 and 2 (final); returned 100 in bill 1 and 400 in
        // bill 2: the last bill's counts. C: one bill without a return.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,Sofi) VALUES ('P1','A',1,0),('P1','A',2,1),('P1','C',1,0)"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.ctHH_Mdd_Rikuz (Pr,Tpr,Num,Mdd,Sug,Mik) VALUES ('P1','A',1,'M',1,100),('P1','A',2,'M',1,300),"
            "('P1','A',2,'N',1,100)"));
        m_dm->Tb_Pr->Open();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
    }
    void cleanupTestCase()
    {
        m_dm.reset();
        m_db.reset();
    }

    void amounts_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("project") << false << 0
                                 << QStringList{"P1|B|אבן|300|-|300|0", "P1|A|אבן|1500|400|1100|1",
                                                "P1|C|ברזל|200|-|200|0"};
        QTest::newRow("project, expenses") << false << 2
                                           << QStringList{"P1|A|אבן|1500|400|1100|1", "P1|C|ברזל|200|-|200|0"};
        QTest::newRow("all projects") << true << 0
                                      << QStringList{"P1|B|אבן|300|-|300|0", "P1|A|אבן|1500|400|1100|1",
                                                     "P2|E|ברזל|50|-|50|0", "P1|C|ברזל|200|-|200|0"};
        QTest::newRow("all projects, income") << true << 1 << QStringList{"P2|E|ברזל|50|-|50|0"};
    }
    void amounts()
    {
        QFETCH(bool, all);
        QFETCH(int, kind);
        QFETCH(QStringList, expected);
        TAdvancesSummary::Open(*m_dm, all, kind);
        QCOMPARE(rows(), expected);
        m_dm->GeneralQuery->Close();
    }

    void kindIsBound()
    {
        QVERIFY(!TAdvancesSummary::Sql(true, 7).contains(QStringLiteral("a.Sug=")));
        QVERIFY(TAdvancesSummary::Sql(false, 3).contains(QStringLiteral("AND a.Sug=:Sug")));
    }

    void report_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("bands");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("title");
        QTest::newRow("project") << false << "0;3;6;7" << 7 << "ריכוז מקדמות לפרויקט מגדל";
        QTest::newRow("all projects") << true << "0;2;5;8;9" << 9 << "ריכוז מקדמות";
    }
    void report()
    {
        QFETCH(bool, all);
        QFETCH(QString, bands);
        QFETCH(int, columns);
        QFETCH(QString, title);
        TAdvancesSummary::Open(*m_dm, all, 0);
        TNukGrid grid;
        std::unique_ptr<TNukQuickRep> rep = TAdvancesSummary::BuildReport(*m_dm, grid, all);
        QCOMPARE(grid.ColumnGroupStarts(), bands);
        QCOMPARE(grid.ColumnCount(), columns);
        QCOMPARE(grid.Columns(0).FieldName.toLower(), all ? QStringLiteral("pr") : QStringLiteral("tpr"));
        rep->Prepare();
        QStringList texts;
        for (const TReportPage &page : rep->QRPrinter()->Document().pages)
            texts << page.Texts();
        QVERIFY(texts.contains(title));
        // Contractor 11 has two contracts in P1: one footer with his totals;
        // contractor 12's single contract (per project or overall, also
        // with P2's) prints none in the project's report.
        const int footers = int(texts.count(QStringLiteral("סה\"כ לקבלן")));
        QCOMPARE(footers, all ? 2 : 1);
        // The contractor's total paid: 1,500 + 300.
        QVERIFY2(texts.contains(QStringLiteral("1,800")), qPrintable(texts.join(QLatin1Char('|'))));
        m_dm->GeneralQuery->Close();
    }
};

QTEST_MAIN(tst_AdvancesSummary)
#include "tst_AdvancesSummary.moc"

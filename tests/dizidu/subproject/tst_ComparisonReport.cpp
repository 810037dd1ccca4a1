// The comparison's printout, read from what the report lays on its pages:
// cells with price, cost and percentage, "*" and the substitute's cost for a
// missing price, "לא לסיכום" after an item not summed, "min" and "MAX", the
// bidders' totals with their missing counts, and chapter subtotals (no
// building groups without a building level), in colour and in black.
#include "dizidu/subproject/ComparisonReport.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/Analyses.h"
#include "dizidu/contracts/DM.h"
#include "platform/report/QRPrinter.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/NukQuickRep.h"

#include <QTest>

namespace {

class GridUi : public QuietContractsUi
{
public:
    TNukGrid *grid = nullptr;
    void SetUpComparisonGrid(const TComparisonGridLayout &layout) override
    {
        grid->ClearColumns();
        for (int i = 0; i < layout.columns.size(); ++i)
            grid->AddColumn(layout.columns[i], layout.titles.value(i), 80);
        grid->ApplyColumns();
    }
};

} // namespace

class tst_ComparisonReport : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    GridUi m_ui;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TNukGrid> m_grid;

    // Every text of the printout, its lines joined by "\r", with the item
    // that printed it.
    QList<QPair<QString, QString>> print(const TComparisonPrintOptions &options, TReportDocument *doc = nullptr)
    {
        std::unique_ptr<TNukQuickRep> rep = BuildComparisonReport(*m_dm, *m_grid, options);
        rep->Prepare();
        QList<QPair<QString, QString>> texts;
        const TReportDocument &d = rep->QRPrinter()->Document();
        for (const TReportPage &page : d.pages)
            for (const TReportPrimitive &p : page.primitives)
                if (p.kind == TReportPrimitive::Text)
                    texts << qMakePair(p.name, QString(p.text).replace(QLatin1Char('\n'), QLatin1Char('\r')));
        if (doc)
            *doc = d;
        return texts;
    }
    static QStringList of(const QList<QPair<QString, QString>> &texts, const QString &item)
    {
        QStringList r;
        for (const auto &t : texts)
            if (t.first.compare(item, Qt::CaseInsensitive) == 0)
                r << t.second;
        return r;
    }

private Q_SLOTS:
    // R1 without building or sub-chapter levels: chapter 01 holds 0001001
    // (quantity 2) and 0001002 (not summed), chapter 02 holds 0002001 (3,
    // B gave no price) and 0002002 (4). Bidders A, B and C all take part.
    // Prices and amounts in whole numbers.
    void initTestCase()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        m_grid = std::make_unique<TNukGrid>();
        m_ui.grid = m_grid.get();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,"
            "WithSa,Teur,Rnd_Prc) VALUES ('P1','R1',0,1,0,2,2,2,3,0,1,0,1,'tender',0)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) VALUES ('P1','R1',0,'00','01','walls'),"
                                  "('P1','R1',0,'00','02','roof')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,DoHan,DoSikum,Teur) VALUES "
                                  "('P1','R1',0,'0001001',1,2,1,0,1,'wall'),('P1','R1',0,'0001002',1,1,1,0,0,'door'),"
                                  "('P1','R1',0,'0002001',1,3,1,0,1,'tiles'),('P1','R1',0,'0002002',1,4,1,0,1,'gutter')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaKblList (Pr,Tpr,Kbl,Name,HanKbl,Included,UpdateMinMax) VALUES "
                                  "('P1','R1',1,'A',0,1,1),('P1','R1',2,'B',0,1,1),('P1','R1',3,'C',0,1,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) VALUES "
                                  "('P1','R1',1,'0001001',10),('P1','R1',2,'0001001',12),('P1','R1',3,'0001001',11),"
                                  "('P1','R1',1,'0001002',5),('P1','R1',2,'0001002',6),('P1','R1',3,'0001002',7),"
                                  "('P1','R1',1,'0002001',20),('P1','R1',3,'0002001',18),"
                                  "('P1','R1',1,'0002002',1),('P1','R1',2,'0002002',2),('P1','R1',3,'0002002',3)"));
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("R1")));
        m_dm->Analyses->OpenComparisonChoiceLists();
        m_grid->SetDataSource(m_dm->Ds_pcHashvaa);
        m_dm->Analyses->OpenPriceComparison(true);
        QVERIFY(m_dm->Tb_pcHashvaa->Locate(QStringLiteral("Sa"), QStringLiteral("0001001")));
    }
    void cleanupTestCase()
    {
        m_grid.reset();
        m_dm.reset();
        m_db.reset();
    }

    void withSubtotals()
    {
        TComparisonPrintOptions o;
        o.subtotals = true;
        o.reference = 0;
        o.missingText = QStringLiteral("<מינימום>");
        const auto texts = print(o);
        // Rows in code order: 0001001, 0001002, 0002001, 0002002.
        QCOMPARE(of(texts, QStringLiteral("Detail_kbl_1")),
                 (QStringList{QStringLiteral("10\r20\r100%\rmin"), QStringLiteral("5\r5\r100%\rmin"),
                              QStringLiteral("20\r60\r111%\rMAX"), QStringLiteral("1\r4\r100%\rmin")}));
        QCOMPARE(of(texts, QStringLiteral("Detail_kbl_2")).value(0), QStringLiteral("12\r24\r120%\rMAX"));
        // The missing price: the substitute's cost.
        QCOMPARE(of(texts, QStringLiteral("Detail_kbl_2")).value(2), QStringLiteral("*\r54\r100%"));
        QCOMPARE(of(texts, QStringLiteral("Detail_mincost")).value(0), QStringLiteral("10\r20\r100%"));
        const QStringList codes = of(texts, QStringLiteral("Detail_sa"));
        QCOMPARE(codes.size(), 4);
        QVERIFY(codes[1].endsWith(QStringLiteral(" לא לסיכום")));
        QVERIFY(!codes[0].contains(QStringLiteral("לא לסיכום")));
        // Chapters: the summed items only, the substitute counted.
        QCOMPARE(of(texts, QStringLiteral("FooterBand1_Teur")),
                 (QStringList{QStringLiteral("סה\"כ לפרק 01- walls"), QStringLiteral("סה\"כ לפרק 02- roof")}));
        QCOMPARE(of(texts, QStringLiteral("FooterBand1_kbl_1")),
                 (QStringList{QStringLiteral("20\r100%\rmin"), QStringLiteral("64\r103%")}));
        QCOMPARE(of(texts, QStringLiteral("FooterBand1_kbl_2")),
                 (QStringList{QStringLiteral("24\r120%\rMAX"), QStringLiteral("62\r100%\rmin")}));
        // No building level: no building groups.
        QVERIFY(of(texts, QStringLiteral("FooterBand0_Teur")).isEmpty());
        QVERIFY(of(texts, QStringLiteral("GroupHeaderLabel0")).isEmpty());
        QCOMPARE(of(texts, QStringLiteral("GroupHeaderLabel1")),
                 (QStringList{QStringLiteral("01- walls"), QStringLiteral("02- roof")}));
        // Totals: B's missing price counted; A lowest, C highest.
        QCOMPARE(of(texts, QStringLiteral("SummaryBand_kbl_1")), QStringList{QStringLiteral("84\r100%\rmin")});
        QCOMPARE(of(texts, QStringLiteral("SummaryBand_kbl_2")), QStringList{QStringLiteral("86\r102%\r (1) ")});
        QCOMPARE(of(texts, QStringLiteral("SummaryBand_kbl_3")), QStringList{QStringLiteral("88\r105%\rMAX")});
        // The grid's order and row stay.
        QCOMPARE(m_dm->Tb_pcHashvaa->FieldByName(QStringLiteral("Sa")).AsString(), QStringLiteral("0001001"));
    }

    // Colour marks the lowest and highest; black keeps the marks only.
    void colours_data()
    {
        QTest::addColumn<bool>("black");
        QTest::newRow("colour") << false;
        QTest::newRow("black and white") << true;
    }
    void colours()
    {
        QFETCH(bool, black);
        TComparisonPrintOptions o;
        o.black = black;
        TReportDocument doc;
        const auto texts = print(o, &doc);
        QCOMPARE(of(texts, QStringLiteral("Detail_kbl_1")).value(0), QStringLiteral("10\r20\rmin"));
        // Without a reference no line is left empty.
        QCOMPARE(of(texts, QStringLiteral("SummaryBand_kbl_2")), QStringList{QStringLiteral("86\r (1) ")});
        bool green = false;
        for (const TReportPage &page : doc.pages)
            for (const TReportPrimitive &p : page.primitives)
                green = green || (p.name.compare(QLatin1String("Detail_kbl_1"), Qt::CaseInsensitive) == 0
                                  && p.fill == QColor(0xD7, 0xFF, 0xEB));
        QCOMPARE(green, !black);
    }
};

QTEST_MAIN(tst_ComparisonReport)
#include "tst_ComparisonReport.moc"

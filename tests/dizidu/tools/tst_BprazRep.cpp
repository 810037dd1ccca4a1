// The cost-analysis reports, read from what the band layer printed: items
// without resource lines left out, the remark under the resource, the
// group totals and the difference percent of a group with no contract
// total, the long report without details, and the levels repeated at the
// top of a page without the heading again under them.
#include "ReportTexts.h"
#include "ToolsTestModule.h"

#include "dizidu/tools/BprazRep.h"
#include "dizidu/tools/BprazRepLong.h"

#include "core/lib/MultiLanguage.h"
#include "ui/grid/NukGrid.h"
#include "dizidu/contracts/Analyses.h"
#include "ui/reports/NukPrev.h"
#include "dizidu/contracts/Projects.h"

#include <QTest>

class tst_BprazRep : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ToolsTestModule> m;

    void open(const QString &tpr)
    {
        m->dm->Tb_Tpr->Close();
        m->stand(QStringLiteral("P1"), tpr);
        m->dm->Projects->AfterContractChange();
        m->dm->BprazStale = true;
        m->dm->Analyses->LastBprazFilter.clear();
        m->dm->Analyses->OpenBpraz(false);
    }

private Q_SLOTS:
    // B: buildings 01 and 02; 0101001 two resources (the second with a
    // remark), 0102001 one, 0201001 none. N: no building level. L: a long
    // chapter of 80 analysed items.
    void initTestCase()
    {
        m = std::make_unique<ToolsTestModule>();
        auto &db = *m->db;
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        db.exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,"
            "WithSa) VALUES ('P1','B',0,'Works B',2,0,2,2,0,3,1,1,0,1),('P1','N',0,'Works N',2,0,0,2,0,3,0,1,0,1),"
            "('P1','L',0,'Works L',2,0,2,2,0,3,1,1,0,1)"));
        db.exec(QStringLiteral(
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,DoHan,DoSikum,Teur) VALUES "
            "('P1','B',0,'0101001',1,2,100,0,1,'a'),('P1','B',0,'0102001',1,5,10,0,1,'b'),"
            "('P1','B',0,'0201001',1,1,10,0,1,'c'),('P1','N',0,'01001',1,1,10,0,1,'n')"));
        db.exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('M1','Concrete'),('M2','Steel')"));
        db.exec(QStringLiteral(
            "INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc,Phat,Rem) VALUES "
            "('P1','B','0101001','M1',2,10,NULL,NULL),('P1','B','0101001','M2',1.1,5,10,'check'),"
            "('P1','B','0102001','M1',1,10,NULL,NULL),('P1','N','01001','M1',1,10,NULL,NULL)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Teur) VALUES ('P1','B',0,'01','North'),"
                               "('P1','B',0,'02','South'),('P1','L',0,'01','North')"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) VALUES ('P1','B',0,'01','01','Frame'),"
                               "('P1','B',0,'01','02','Roofing'),('P1','B',0,'02','01','Finish'),"
                               "('P1','L',0,'01','01','Frame')"));
        db.exec(QStringLiteral(
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,DoHan,DoSikum,Teur) SELECT 'P1','L',0,"
            "'0101'||lpad(g::text,3,'0'),1,1,10,0,1,'item '||g FROM generate_series(1,80) g"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc) SELECT 'P1','L',"
                               "'0101'||lpad(g::text,3,'0'),'M1',1,10 FROM generate_series(1,80) g"));
        // W: the longest codes (building, chapter, sub-chapter, item of
        // four) and amounts of nine digits, one of them negative.
        db.exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,"
            "WithSa) VALUES ('P1','W',0,'Works W',2,0,2,2,2,4,1,1,1,1)"));
        db.exec(QStringLiteral(
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,DoHan,DoSikum,Teur) VALUES "
            "('P1','W',0,'0101010020',1,1000,999999,0,1,'w1'),('P1','W',0,'0101010110',1,1,10,0,1,'w2')"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc) VALUES "
                               "('P1','W','0101010020','M1',1000,987654.32),('P1','W','0101010110','M1',1,-123456789)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Teur) VALUES ('P1','W',0,'01','North')"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) VALUES ('P1','W',0,'01','01','Frame')"));
    }
    void cleanupTestCase() { m.reset(); }
    void init() { HebrewInterface = true; }

    // Items with lines only; the remark under the resource's name; the
    // totals by chapter and building.
    void shortReport()
    {
        open(QStringLiteral("B"));
        TBprazRep rep(*m->dm);
        rep.Prepare();
        auto *p = rep.QRPrinter();
        // Named after the report and its contract (the print job, the PDF).
        QCOMPARE(p->Title, QStringLiteral("ניתוח עלויות P1-B"));
        QCOMPARE(texts(p, QStringLiteral("Teur")), (QStringList{"a", "b"}));
        QCOMPARE(texts(p, QStringLiteral("Line_Cell1")), (QStringList{"Concrete", "Steel\ncheck", "Concrete"}));
        // The row with the remark is one even row, higher than the others.
        QList<double> nameHeights, priceHeights;
        for (const TReportPrimitive &prim : p->Document().pages[0].primitives) {
            if (prim.kind != TReportPrimitive::Text)
                continue;
            if (prim.name == QLatin1String("Line_Cell1"))
                nameHeights << prim.rect.height();
            if (prim.name == QLatin1String("Line_Prc"))
                priceHeights << prim.rect.height();
        }
        QCOMPARE(priceHeights, nameHeights);
        QVERIFY(nameHeights.value(1) > nameHeights.value(0));
        const QString amount = m->dm->AmountFormat();
        QCOMPARE(texts(p, QStringLiteral("QRBand2Label")),
                 (QStringList{"סה\"כ לפרק: 01- Frame", "סה\"כ לפרק: 02- Roofing", "סה\"כ לפרק: 01- Finish"}));
        QCOMPARE(texts(p, QStringLiteral("QRBand2Total5")),
                 (QStringList{FormatFloatPattern(amount, 51), FormatFloatPattern(amount, 50), FormatFloatPattern(amount, 0)}));
        QCOMPARE(texts(p, QStringLiteral("QRBand1Total5")),
                 (QStringList{FormatFloatPattern(amount, 101), FormatFloatPattern(amount, 0)}));
        QCOMPARE(texts(p, QStringLiteral("SumTotal5")), QStringList{FormatFloatPattern(amount, 101)});
        QCOMPARE(texts(p, QStringLiteral("aKoteret1")).value(0), QStringLiteral("ניתוח עלויות"));
        const QString pdf = pdfText(p);
        for (const QString &words : {QStringLiteral("ניתוח עלויות"), QStringLiteral("Concrete"), QStringLiteral("check"),
                                     QStringLiteral("סה\"כ לפרויקט"), FormatFloatPattern(amount, 101)})
            QVERIFY2(pdfHas(pdf, words), qPrintable(words));
    }

    // Contract and difference totals; a group with no contract total shows
    // a percent of 0.00; without details only items and totals.
    void longReport_data()
    {
        QTest::addColumn<bool>("details");
        QTest::addColumn<int>("lines");
        QTest::newRow("with details") << true << 3;
        QTest::newRow("without details") << false << 0;
    }
    void longReport()
    {
        QFETCH(bool, details);
        QFETCH(int, lines);
        open(QStringLiteral("B"));
        TBprazRepLong rep(*m->dm);
        rep.WithDetails = details;
        rep.Prepare();
        auto *p = rep.QRPrinter();
        QCOMPARE(p->Title, QStringLiteral("ניתוח עלויות מורחב P1-B"));
        QCOMPARE(texts(p, QStringLiteral("Line_Mash")).size(), lines);
        QCOMPARE(texts(p, QStringLiteral("Teur")), (QStringList{"a", "b"}));
        const QString amount = m->dm->AmountFormat();
        // 01-01: contract 200, cost 51; 01-02: 50 and 50; 02-01: nothing.
        QCOMPARE(texts(p, QStringLiteral("QRBand2Total9")),
                 (QStringList{FormatFloatPattern(amount, 200), FormatFloatPattern(amount, 50), FormatFloatPattern(amount, 0)}));
        QCOMPARE(texts(p, QStringLiteral("QRBand2Total10")),
                 (QStringList{FormatFloatPattern(amount, 149), FormatFloatPattern(amount, 0), FormatFloatPattern(amount, 0)}));
        QCOMPARE(texts(p, QStringLiteral("QRBand2Total11")), (QStringList{"74.50", "0.00", "0.00"}));
        QCOMPARE(texts(p, QStringLiteral("SumTotal11")), QStringList{"59.60"});
    }

    // The longest item codes and amounts of nine digits, negative too, read
    // whole from the PDF, in the short and the long report.
    void longCodesAndAmountsWhole_data()
    {
        QTest::addColumn<bool>("longReport");
        QTest::newRow("short") << false;
        QTest::newRow("long") << true;
    }
    void longCodesAndAmountsWhole()
    {
        QFETCH(bool, longReport);
        open(QStringLiteral("W"));
        std::unique_ptr<TBprazRep> rep;
        if (longReport)
            rep = std::make_unique<TBprazRepLong>(*m->dm);
        else
            rep = std::make_unique<TBprazRep>(*m->dm);
        rep->Prepare();
        const QString pdf = pdfText(rep->QRPrinter());
        if (pdf.isEmpty())
            QSKIP("pdftotext is missing");
        const QString amount = m->dm->AmountFormat();
        // The item's cost is its quantity times its resources' (1000 ×
        // 987,654,320); the totals add the negative item.
        QStringList words{QStringLiteral("01.01.01.0020"), QStringLiteral("01.01.01.0110"),
                          QStringLiteral("987,654,320.00"), FormatFloatPattern(amount, 987654320000.0),
                          FormatFloatPattern(amount, 987530863211.0)};
        if (longReport)
            words << FormatFloatPattern(amount, 999999000);
        for (const QString &w : words)
            QVERIFY2(pdf.contains(w), qPrintable(w + QStringLiteral("\n") + pdf));
        // Each on one line inside its cell.
        const QStringList cut = textsWiderThanTheirCells(
            rep->QRPrinter(), {QStringLiteral("Sa"), QStringLiteral("AlutBp"), QStringLiteral("PrcBp"), QStringLiteral("KamM"),
                               QStringLiteral("Line_Cal_ShkMash"), QStringLiteral("Line_Prc"), QStringLiteral("Line_Cal_AlutSa"),
                               QStringLiteral("Shk"), QStringLiteral("Cal_Hefresh"), QStringLiteral("SumTotal5"),
                               QStringLiteral("SumTotal9"), QStringLiteral("SumTotal10"), QStringLiteral("QRBand3Total5")});
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char(' '))));
        const QString negative = FormatFloatPattern(amount, -123456789);
        QVERIFY2(pdf.contains(negative) || pdf.contains(negative.mid(1) + QLatin1Char('-')), qPrintable(pdf));
    }

    // The preview's Excel export writes the window's grid.
    void excelExportOfTheGrid()
    {
        open(QStringLiteral("B"));
        TBprazRep rep(*m->dm);
        TNukGrid grid;
        rep.ExcelGrid = &grid;
        Tnukrep preview(rep.QRPrinter());
        rep.Prepare();
        QCOMPARE(preview.ExportGrid.data(), &grid);
    }

    // No building level: chapter groups only.
    void withoutBuildings()
    {
        open(QStringLiteral("N"));
        TBprazRep rep(*m->dm);
        rep.Prepare();
        QVERIFY(texts(rep.QRPrinter(), QStringLiteral("QRGroup1Label")).isEmpty());
        QCOMPARE(texts(rep.QRPrinter(), QStringLiteral("QRGroup2Label")).size(), 1);
    }

    // A page after the first starts with the current levels, and the
    // chapter heading does not follow right under them.
    void pageTopLevels()
    {
        open(QStringLiteral("L"));
        TBprazRep rep(*m->dm);
        rep.Prepare();
        auto *p = rep.QRPrinter();
        QVERIFY(p->Document().pages.size() >= 2);
        QVERIFY(texts(p, QStringLiteral("QRLabel4P"), 1).isEmpty());
        QCOMPARE(texts(p, QStringLiteral("QRLabel4P"), 2), QStringList{"פרק: 01- Frame"});
        QCOMPARE(texts(p, QStringLiteral("QRLabel1P"), 2), QStringList{"מבנה: 01- North"});
        QCOMPARE(texts(p, QStringLiteral("QRGroup2Label")), QStringList{"פרק: 01- Frame"});
        QCOMPARE(texts(p, QStringLiteral("Teur")).size(), 80);
    }
};

QTEST_MAIN(tst_BprazRep)
#include "tst_BprazRep.moc"

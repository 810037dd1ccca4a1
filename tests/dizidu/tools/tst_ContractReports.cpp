// The contract printouts read from what the band layer printed: the bill of
// quantities in its four modes, without prices, its totals and VAT; the
// chapters summary's order and blanks; the contract document's terms.
#include "ReportTexts.h"
#include "ToolsTestModule.h"

#include "dizidu/tools/ContractPrintout.h"
#include "dizidu/tools/EishurimRep.h"
#include "dizidu/tools/HozRep.h"
#include "dizidu/tools/KKRep.h"
#include "dizidu/tools/RikuzPrakimRep.h"

#include "core/lib/MultiLanguage.h"
#include "platform/report/QRCompositeReport.h"
#include "ui/reports/NukQuickRep.h"
#include "dizidu/contracts/Projects.h"

#include <QTest>

// One module and one database serve all tests here, unlike tests that seed anew for each row.
// Whatever a test writes is still there for the next one, so a test either removes its rows, as
// longCodesAndAmountsWhole() does, or first sets the columns it depends on, as contractTerms()
// does.
class tst_ContractReports : public QObject
{
    Q_OBJECT
private:
    // Built in initTestCase() and released in cleanupTestCase(), so it is valid in all the tests
    // between them but not in the constructor or destructor of this class.
    std::unique_ptr<ToolsTestModule> m;

    // Makes a contract current the way the reports expect it. Tb_Tpr is closed first so that its
    // row is read again; contractTerms() and users() rely on this after changing Tpr by direct
    // SQL. The remembered item filter is cleared and Tb_KK closed before OpenKK, so the items of
    // the previous contract are not kept.
    void select(const QString &tpr)
    {
        m->dm->Tb_Tpr->Close();
        m->stand(QStringLiteral("P1"), tpr);
        m->dm->Projects->AfterContractChange();
        m->dm->LastKKFilter.clear();
        m->dm->Tb_KK->Close();
        m->dm->OpenKK(false);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m = std::make_unique<ToolsTestModule>();
        auto &db = *m->db;
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        // B: buildings and chapters, no sub-chapters; S: by spaces, no
        // building level.
        db.exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,"
            "WithTatPrk,WithSa,Hoz_MamSug) VALUES ('P1','B',0,'Works B',1,0,2,2,0,3,1,1,0,1,91),"
            "('P1','S',0,'Works S',1,1,0,2,0,3,0,1,0,1,91)"));
        db.exec(QStringLiteral("INSERT INTO nuk.Mam (Sug,Tar,Ahuz) VALUES (91,'2000-01-01',17)"));
        // In B the concrete and the steel come to 500 each. The paint has DoSikum 0, so its 3 × 10
        // prints as a line but is left out of the totals, and the contract comes to 1,000. The
        // plaster has quantity 0 here; its 12 comes from the space rows that follow, giving 120.
        db.exec(QStringLiteral(
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit) VALUES "
            "('P1','B',0,'0101001','Concrete','M',1,10,50,1,1,1),('P1','B',0,'0102001','Steel','M',1,5,100,1,1,1),"
            "('P1','B',0,'0201001','Paint','M',1,3,10,0,1,1),('P1','S',0,'01001','Plaster','M',1,0,10,1,1,1)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','S',0,'01001','A',5),"
                               "('P1','S',0,'01001','B',7)"));
        db.exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) VALUES ('P1','A','Hall'),('P1','B','Roof')"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Teur) VALUES ('P1','B',0,'01','North'),"
                               "('P1','B',0,'02','South')"));
        // The chapter of S has an empty building, because its codes have no building level to
        // match.
        db.exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) VALUES ('P1','B',0,'01','01','Frame'),"
                               "('P1','B',0,'01','02','Roofing'),('P1','B',0,'02','01','Finish'),"
                               "('P1','S',0,'','01','Plastering')"));
    }
    void cleanupTestCase() { m.reset(); }
    // Runs before each data row too. english() switches the language, and a failed check there
    // returns before the line that switches it back, so the reset can't be left to that test
    // alone.
    void init() { HebrewInterface = true; }

    // The four print modes: space lines, space groups or neither; building
    // groups only where the codes have a building level.
    void modes_data()
    {
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("spaceLines");
        QTest::addColumn<QStringList>("spaceFooters");
        QTest::addColumn<QStringList>("buildings");
        // Each row lists the texts of three bands. An empty list is a real expectation: that band
        // must not print in this mode or for this contract.
        QTest::newRow("0 items") << "B" << 0 << QStringList() << QStringList()
                                 << QStringList{"מבנה 01 - North", "מבנה 02 - South"};
        QTest::newRow("1 space lines") << "S" << 1 << QStringList{"A", "B"} << QStringList() << QStringList();
        QTest::newRow("2 space groups") << "S" << 2 << QStringList()
                                        << QStringList{"סה\"כ לחלל A - Hall", "סה\"כ לחלל B - Roof"} << QStringList();
        QTest::newRow("3 summarised") << "S" << 3 << QStringList() << QStringList() << QStringList();
    }
    void modes()
    {
        QFETCH(QString, tpr);
        QFETCH(int, mode);
        QFETCH(QStringList, spaceLines);
        QFETCH(QStringList, spaceFooters);
        QFETCH(QStringList, buildings);
        select(tpr);
        // Space groups need the items as one row per item and space, so the dataset is reopened
        // that way before the report is built on it.
        if (mode == 2)
            m->dm->OpenKKBySpace(false);
        TKKRep rep(*m->dm);
        rep.PrintMode = mode;
        rep.Prepare();
        QCOMPARE(texts(rep.QRPrinter(), QStringLiteral("Sp_Sp")), spaceLines);
        QCOMPARE(texts(rep.QRPrinter(), QStringLiteral("QRBand4Label")), spaceFooters);
        QCOMPARE(texts(rep.QRPrinter(), QStringLiteral("QRGroup1Label")), buildings);
        QCOMPARE(texts(rep.QRPrinter(), QStringLiteral("aKoteret1")).value(0), QStringLiteral("כתב כמויות"));
        // Expected amounts go through the module's own pattern, so the checks hold for whatever
        // number of digits it prescribes.
        const QString amount = m->dm->AmountFormat();
        // The price is 10 throughout, so space A with 5 gives 50 and space B with 7 gives 70;
        // together they make the 120 of the contract total below.
        if (mode == 2)
            QCOMPARE(texts(rep.QRPrinter(), QStringLiteral("QRBand4Total")),
                     (QStringList{FormatFloatPattern(amount, 50), FormatFloatPattern(amount, 70)}));
        // Every mode prints the contract's whole amount.
        QCOMPARE(texts(rep.QRPrinter(), QStringLiteral("SumTotal")),
                 QStringList{FormatFloatPattern(amount, tpr == QLatin1String("B") ? 1000 : 120)});
    }

    // The longest codes (two digits a level, four the item), a negative
    // 7-digit price and 9-digit totals print whole in every mode: on one
    // line inside their cells, and read back from the PDF.
    void longCodesAndAmountsWhole_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("0 items") << 0;
        QTest::newRow("1 space lines") << 1;
        QTest::newRow("2 space groups") << 2;
        QTest::newRow("3 summarised") << 3;
    }
    void longCodesAndAmountsWhole()
    {
        QFETCH(int, mode);
        auto &db = *m->db;
        // With 2/2/2/4 the code has ten digits and prints as 01.01.01.0020, which is the widest
        // text the code cell has to hold in these tests.
        db.exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,"
            "WithTatPrk,WithSa,Hoz_MamSug) VALUES ('P1','L',0,'Works L',1,1,2,2,2,4,1,1,1,1,91)"));
        // The first item gives 10 × -1,250,000 = -12,500,000 and the second 100 × 3,000,000 =
        // 300,000,000, so a minus sign, a long price and 9-digit totals all occur on one printout.
        db.exec(QStringLiteral(
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit) VALUES "
            "('P1','L',0,'0101010020','Formwork','M',1,10,-1250000,1,1,1),"
            "('P1','L',0,'0101019990','Frame','M',1,100,3000000,1,1,1)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','L',0,'0101010020','A',4),"
                               "('P1','L',0,'0101010020','B',6),('P1','L',0,'0101019990','A',100)"));
        // QVERIFY, QCOMPARE and QSKIP leave the function by return, so the rows are removed in a
        // destructor. Left in place, they would collide with the same inserts for the next mode.
        // The report is declared later and so is destroyed before its rows are deleted.
        struct Drop {
            TestDatabase &db;
            ~Drop()
            {
                db.exec(QStringLiteral("DELETE FROM nuk.ctKam WHERE Tpr='L'"));
                db.exec(QStringLiteral("DELETE FROM nuk.ctKK WHERE Tpr='L'"));
                db.exec(QStringLiteral("DELETE FROM nuk.Tpr WHERE Tpr='L'"));
            }
        } drop{db};
        select(QStringLiteral("L"));
        if (mode == 2)
            m->dm->OpenKKBySpace(false);
        // The prices in the contract's digits, as the program shows them.
        for (const char *price : {"Prc", "PrcAfterHan"})
            m->dm->Tb_KK->FieldByName(QLatin1String(price)).DisplayFormat = m->dm->PriceFormat();
        TKKRep rep(*m->dm);
        rep.PrintMode = mode;
        rep.Prepare();
        auto *p = rep.QRPrinter();
        QVERIFY(texts(p, QStringLiteral("Sa")).contains(QStringLiteral("01.01.01.0020")));
        // One list serves all modes. Some of these cells print in a single mode, such as the space
        // lines in mode 1 and the QRBand4 totals in mode 2. The names of cells that are too narrow
        // become the failure message.
        const QStringList cut = textsWiderThanTheirCells(
            p, {QStringLiteral("Sa"), QStringLiteral("Kam"), QStringLiteral("PrcAfterHan"), QStringLiteral("Shk"),
                QStringLiteral("Sp_Kam"), QStringLiteral("QRBand1Total"), QStringLiteral("QRBand2Total"),
                QStringLiteral("QRBand3Total"), QStringLiteral("QRBand4Total"), QStringLiteral("SumTotal"),
                QStringLiteral("SumVat"), QStringLiteral("SumTotalWithVat")});
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char(' '))));
        // 300,000,000 - 12,500,000, and VAT 17 % on it.
        const QString amount = m->dm->AmountFormat();
        QCOMPARE(texts(p, QStringLiteral("SumTotal")), QStringList{FormatFloatPattern(amount, 287500000)});
        const QString pdf = pdfText(p);
        // Reading the PDF back needs the external pdftotext program. The checks of the layout come
        // before this point, so they still count on a machine without it.
        if (pdf.isEmpty())
            QSKIP("pdftotext is missing");
        // VAT is 17 percent of 287,500,000 = 48,875,000, and the sum with VAT is 336,375,000.
        QStringList words{QStringLiteral("01.01.01.0020"), QStringLiteral("01.01.01.9990"),
                          FormatFloatPattern(amount, 287500000), FormatFloatPattern(amount, 48875000),
                          FormatFloatPattern(amount, 336375000)};
        for (const QString &price : texts(p, QStringLiteral("PrcAfterHan")))
            words << price;
        // Makes sure the loop above really collected prices and that the negative one is among
        // them; with an empty list the PDF would be searched for the codes and totals alone.
        QVERIFY(words.contains(FormatFloatPattern(m->dm->PriceFormat(), -1250000)));
        for (const QString &w : words)
            QVERIFY2(pdfHas(pdf, w), qPrintable(w + QStringLiteral("\n") + pdf));
    }

    // Group totals by level, VAT 17 on 1,000, and nothing priced without
    // prices.
    void totalsAndPrices()
    {
        select(QStringLiteral("B"));
        const QString amount = m->dm->AmountFormat();
        {
            // The block ends the first report before the second one is built on the same module
            // and dataset.
            TKKRep rep(*m->dm);
            rep.Prepare();
            auto *p = rep.QRPrinter();
            QCOMPARE(texts(p, QStringLiteral("QRBand2Label")),
                     (QStringList{"סה\"כ לפרק 01 - Frame", "סה\"כ לפרק 02 - Roofing", "סה\"כ לפרק 01 - Finish"}));
            // The third chapter, Finish, holds just the paint, which is not summed, so its total
            // is 0 and not 30.
            QCOMPARE(texts(p, QStringLiteral("QRBand2Total")),
                     (QStringList{FormatFloatPattern(amount, 500), FormatFloatPattern(amount, 500),
                                  FormatFloatPattern(amount, 0)}));
            // Building totals add up their chapters: 500 + 500 for North, and 0 for South.
            QCOMPARE(texts(p, QStringLiteral("QRBand3Total")),
                     (QStringList{FormatFloatPattern(amount, 1000), FormatFloatPattern(amount, 0)}));
            QCOMPARE(texts(p, QStringLiteral("SumVatLabel")), QStringList{"מע\"מ 17%"});
            QCOMPARE(texts(p, QStringLiteral("SumVat")), QStringList{FormatFloatPattern(amount, 170)});
            // The comparison above uses the same pattern on both sides and would also pass if the
            // pattern printed nothing useful. The literal start pins the figure: 1,000 × 17
            // percent = 170.
            QVERIFY(texts(p, QStringLiteral("SumVat")).value(0).startsWith(QLatin1String("170")));
            QCOMPARE(texts(p, QStringLiteral("SumTotalWithVat")), QStringList{FormatFloatPattern(amount, 1170)});
            QVERIFY(texts(p, QStringLiteral("SumTotalWithVat")).value(0).startsWith(QLatin1String("1,170")));
            // No sub-chapter level: no sub-chapter headings.
            QVERIFY(texts(p, QStringLiteral("QRGroup4Label")).isEmpty());
        }
        TKKRep rep(*m->dm);
        rep.WithoutPricesCheck = true;
        rep.Prepare();
        auto *p = rep.QRPrinter();
        // The three item lines are still there with their quantities. The price and amount cells
        // print once for each line but empty, which is different from the totals below, whose
        // cells do not print at all.
        QCOMPARE(texts(p, QStringLiteral("Kam")).size(), 3);
        QCOMPARE(texts(p, QStringLiteral("PrcAfterHan")), (QStringList{"", "", ""}));
        QCOMPARE(texts(p, QStringLiteral("Shk")), (QStringList{"", "", ""}));
        for (const char *name : {"QRBand2Total", "QRBand3Total", "SumTotal", "SumVat", "SumTotalWithVat"})
            QVERIFY2(texts(p, QLatin1String(name)).isEmpty(), name);
    }

    // Each total above the totals it holds, the contract total last; an
    // item not summed adds nothing; without prices every total is a blank;
    // the building column only where the codes have one.
    void chaptersSummary()
    {
        select(QStringLiteral("B"));
        // The first flag sums up by items, without a line for each space; the second leaves the
        // prices out. The three calls in this test cover neither, the second alone and the first
        // alone.
        auto s = CreateChaptersSummaryReport(*m->dm, false, false);
        QStringList lines;
        TQuery &q = *s->Query;
        for (q.First(); !q.Eof(); q.Next())
            lines << q.FieldByName(QStringLiteral("Mivne")).DisplayText() + QLatin1Char('|')
                         + q.FieldByName(QStringLiteral("Prk")).DisplayText() + QLatin1Char('|')
                         + q.FieldByName(QStringLiteral("Teur")).AsString() + QLatin1Char('|')
                         + q.FieldByName(QStringLiteral("Tot")).DisplayText();
        // Codes show just on the row of their own level, so a chapter row has an empty building
        // cell. South and Finish come to 0 and show an empty total, and the contract row has no
        // codes.
        QCOMPARE(lines, (QStringList{"01||North|1,000", "|01|Frame|500", "|02|Roofing|500", "02||South|",
                                     "|01|Finish|", "||*** סה\"כ לחוזה ***|1,000"}));
        s->Report->Prepare();
        const QStringList printed = allTexts(s->Report->QRPrinter());
        QVERIFY(printed.contains(QStringLiteral("רכוז פרקים")));
        QVERIFY(printed.contains(QStringLiteral("מבנה")));
        // No sub-chapter level: no sub-chapter column.
        QVERIFY(!printed.contains(QStringLiteral("תת פרק")));
        // The order is checked again on the printed texts, since the rows above were read from the
        // query and not from the paper.
        QVERIFY(printed.indexOf(QStringLiteral("North")) < printed.indexOf(QStringLiteral("Frame")));
        QVERIFY(printed.indexOf(QStringLiteral("Roofing")) < printed.indexOf(QStringLiteral("*** סה\"כ לחוזה ***")));
        // Takes the variable itself and clears it, so the caller is not left holding a released
        // report.
        FreeChaptersSummaryReport(s);
        QVERIFY(!s);

        select(QStringLiteral("S"));
        s = CreateChaptersSummaryReport(*m->dm, false, true);
        lines.clear();
        for (s->Query->First(); !s->Query->Eof(); s->Query->Next())
            lines << s->Query->FieldByName(QStringLiteral("Sp")).DisplayText() + QLatin1Char('|')
                         + s->Query->FieldByName(QStringLiteral("Prk")).DisplayText() + QLatin1Char('|')
                         + s->Query->FieldByName(QStringLiteral("Tot")).DisplayText();
        // Space totals first in each space, a blank in every total cell.
        QCOMPARE(lines, (QStringList{"A|| ", "|01| ", "B|| ", "|01| ", "|| "}));
        s->Report->Prepare();
        QVERIFY(!allTexts(s->Report->QRPrinter()).contains(QStringLiteral("מבנה")));
        // Summarised by items: no space lines, one line per chapter.
        s = CreateChaptersSummaryReport(*m->dm, true, false);
        lines.clear();
        for (s->Query->First(); !s->Query->Eof(); s->Query->Next())
            lines << s->Query->FieldByName(QStringLiteral("Prk")).DisplayText() + QLatin1Char('|')
                         + s->Query->FieldByName(QStringLiteral("Tot")).DisplayText();
        // Both spaces fall together into one chapter line, (5 + 7) × 10 = 120, and the contract
        // total is the same figure.
        QCOMPARE(lines, (QStringList{"01|120", "|120"}));
    }

    // The contract document's terms as printed.
    void contractTerms_data()
    {
        // The text is the SET list of an UPDATE on contract B. It is applied after contractTerms()
        // has zeroed the common terms, so a row names just what it needs.
        QTest::addColumn<QString>("update");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("not linked") << "Hoz_Hit=0" << QStringList{"ללא התיקרות"}
                                    << QStringList{"ערך בסיס", "אחוז הצמדה", "חודש בסיס"};
        // The index is a monthly one (IsHodshi 1), so its base date 2025-03-15 prints as 3/25
        // without the day. The 80 percent linkage gets a line of its own.
        QTest::newRow("monthly index") << "Hoz_Hit=1,Hoz_Mdd=1,Hoz_MddTarBasis='2025-03-15',Hoz_MddValBasis=104.5,"
                                          "Hoz_AhuzHazmada=80"
                                       << QStringList{"צמוד למדד: Building costs חודש בסיס- 3/25 ערך בסיס- 104.5",
                                                      "אחוז הצמדה: 80", "התיקרות שלילית: לא"}
                                       << QStringList{"ללא התיקרות", "אחוז ספיגה"};
        // The advance of 1,000 is in ctMikdamot for this row too, yet with Hoz_Mik 0 neither the
        // advance nor its return may print.
        QTest::newRow("no advance return") << "Hoz_Mik=0" << QStringList() << QStringList{"מקדמה", "אחוז החזר"};
        QTest::newRow("advance return") << "Hoz_Mik=10" << QStringList{"אחוז החזר: 10", "מקדמה1: 1,000"}
                                        << QStringList();
        // A share of 100 percent means there is one payment term, so it prints without a number
        // and without its percentage.
        QTest::newRow("share 100") << "Hoz_TTS=30,Hoz_TTS_Ahuz=100" << QStringList{"תנאי תשלום: שוטף+30"}
                                   << QStringList{"תנאי תשלום 1", "(100%)"};
        // A share below 100 brings in the numbering and the percentage. The second term has share
        // 0 and must be left out completely, including its 45 days.
        QTest::newRow("share 60, second 0")
            << "Hoz_TTS=30,Hoz_TTS_Ahuz=60,Hoz_TTS2=45,Hoz_TTS2_Ahuz=0" << QStringList{"תנאי תשלום 1: 30(60%)"}
            << QStringList{"תנאי תשלום 2", "45"};
        QTest::newRow("reduction") << "Hoz_Eikavon=5" << QStringList{"אחוז עכבון: 5", "אחוז הפחתה בגין Deduction: 2.5"}
                                   << QStringList();
    }
    void contractTerms()
    {
        QFETCH(QString, update);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        auto &db = *m->db;
        // The function runs once for each data row on the shared database, so the index, the
        // advances and the reductions are deleted and inserted anew; repeated inserts would meet
        // the rows of the previous run.
        db.exec(QStringLiteral("DELETE FROM nuk.Mdd"));
        db.exec(QStringLiteral("INSERT INTO nuk.Mdd (Mdd,Teur,IsHodshi,IsSal) VALUES (1,'Building costs',1,0)"));
        db.exec(QStringLiteral("DELETE FROM nuk.ctMikdamot"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik,TotBasis) VALUES ('P1','B',0,1,1000)"));
        db.exec(QStringLiteral("DELETE FROM nuk.ctHafhatot"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHafhatot (Pr,Tpr,Num,Haf,Teur,Ahuz) VALUES ('P1','B',0,1,'Deduction',2.5)"));
        // Clears what an earlier row switched on. Day counts and index details keep their old
        // values; it is the flags and shares set to 0 here that keep those terms off the page.
        db.exec(QStringLiteral("UPDATE nuk.Tpr SET Hoz_Hit=0,Hoz_Mik=0,Hoz_Eikavon=0,Hoz_TTS_Ahuz=0,Hoz_TTS2_Ahuz=0,"
                               "Hoz_TTS3_Ahuz=0 WHERE Tpr='B'"));
        db.exec(QStringLiteral("UPDATE nuk.Tpr SET ") + update + QStringLiteral(" WHERE Tpr='B'"));
        select(QStringLiteral("B"));
        THozRep rep(*m->dm);
        rep.Prepare();
        // The terms may be spread over several printed pieces, so they are joined and searched for
        // parts of the text. The whole of it goes into the failure message.
        const QString terms = texts(rep.QRPrinter(), QStringLiteral("aKoteret3")).join(QLatin1Char('\n'));
        for (const QString &p : present)
            QVERIFY2(terms.contains(p), qPrintable(p + QStringLiteral(" in ") + terms));
        for (const QString &a : absent)
            QVERIFY2(!terms.contains(a), qPrintable(a + QStringLiteral(" in ") + terms));
        QCOMPARE(texts(rep.QRPrinter(), QStringLiteral("aKoteret1")), QStringList{"חוזה"});
    }

    // Who defined and approved: a blank with nobody; an approver alone
    // starts with a blank and a line break.
    void users_data()
    {
        QTest::addColumn<QString>("created");
        QTest::addColumn<QString>("approved");
        QTest::addColumn<QString>("text");
        QTest::newRow("nobody") << "" << "" << " ";
        // The blank stands for the missing creator, so the approver still begins on the second
        // line as in the row with both names.
        QTest::newRow("approver only") << "" << "dana" << " \nאושר ע\"י: dana";
        QTest::newRow("both") << "avi" << "dana" << "הוגדר ע\"י: avi\nאושר ע\"י: dana";
    }
    void users()
    {
        QFETCH(QString, created);
        QFETCH(QString, approved);
        QFETCH(QString, text);
        // NULLIF turns the empty strings of the data rows into NULL, so "nobody" is tested as a
        // column without a value.
        m->db->exec(QStringLiteral("UPDATE nuk.Tpr SET Hoz_UserCreated=NULLIF('%1',''),Hoz_UserChangedStatus=NULLIF('%2','') "
                                   "WHERE Tpr='B'")
                        .arg(created, approved));
        select(QStringLiteral("B"));
        THozRep rep(*m->dm);
        QCOMPARE(rep.UsersText(), text);
    }

    // The English interface: the reports' titles and captions, left to right.
    void english()
    {
        // Set before the reports are created, so that their titles, captions and reading direction
        // are all made in English.
        HebrewInterface = false;
        select(QStringLiteral("B"));
        m->db->exec(QStringLiteral("UPDATE nuk.Tpr SET Hoz_Hit=0 WHERE Tpr='B'"));
        TKKRep boq(*m->dm);
        boq.Prepare();
        QCOMPARE(texts(boq.QRPrinter(), QStringLiteral("aKoteret1")).value(0), QStringLiteral("Quantities List"));
        QCOMPARE(texts(boq.QRPrinter(), QStringLiteral("HeadSa")).value(0), QStringLiteral("Code"));
        QCOMPARE(texts(boq.QRPrinter(), QStringLiteral("SumTotalWithVatLabel")).value(0), QStringLiteral("Total With VAT"));
        QVERIFY(!boq.RightToLeft);
        THozRep doc(*m->dm);
        doc.Prepare();
        QVERIFY(texts(doc.QRPrinter(), QStringLiteral("aKoteret3")).value(0).startsWith(QLatin1String("Without Price Increase")));
        // The approvals page is built without the data module: its rows are fixed captions, not
        // data of the contract.
        TEishurimRep approvals;
        approvals.Prepare();
        QCOMPARE(texts(approvals.QRPrinter(), QStringLiteral("Title")), QStringList{"Approvals"});
        QCOMPARE(texts(approvals.QRPrinter(), QStringLiteral("Row0")), QStringList{"Checked By"});
        HebrewInterface = true;
    }

    // The contract tab's printout: document, BoQ, approvals, summary; the
    // BoQ tab's: BoQ and summary.
    void composite()
    {
        select(QStringLiteral("B"));
        TContractPrintout out(*m->dm);
        // The first argument chooses between the two printouts: true adds the contract document
        // and the approvals, false gives the bill and the summary alone.
        out.Prepare(true, 0, false);
        out.Composite->Prepare();
        QCOMPARE(out.Composite->Reports().size(), size_t(4));
        const QStringList all = allTexts(out.Composite->QRPrinter());
        // The titles are looked up as whole texts, so "חוזה" does not match the longer texts that
        // merely contain it.
        const qsizetype doc = all.indexOf(QStringLiteral("חוזה")), boq = all.indexOf(QStringLiteral("כתב כמויות")),
                        ok = all.indexOf(QStringLiteral("אישורים")), sum = all.indexOf(QStringLiteral("רכוז פרקים"));
        // Checking doc for -1 is enough: each later index has to be greater than the one before,
        // so a missing title fails the chain.
        QVERIFY(doc >= 0 && doc < boq && boq < ok && ok < sum);
        QCOMPARE(out.Composite->QRPrinter()->Title, QStringLiteral("חוזה B Works B"));
        // The PDF: the titles, the first and last items, the grand total.
        const QString pdf = pdfText(out.Composite->QRPrinter());
        // The 1,170 is the contract's 1,000 with 17 percent VAT. Hebrew and English words are both
        // sought, because they run in opposite directions on the page.
        for (const char *word : {"חוזה", "ללא התיקרות", "כתב כמויות", "Concrete", "Paint", "1,170", "אישורים",
                                 "רכוז פרקים", "*** סה\"כ לחוזה ***"})
            QVERIFY2(pdfHas(pdf, QString::fromUtf8(word)), word);
        // The headings print once on the bill's sheet.
        QCOMPARE(texts(out.Composite->QRPrinter(), QStringLiteral("HeadShk")).size(), 1);
        // The same object is prepared a second time, and two reports instead of six show that the
        // list is built anew and not added to.
        out.Prepare(false, 0, false);
        out.Composite->Prepare();
        QCOMPARE(out.Composite->Reports().size(), size_t(2));
        QVERIFY(!allTexts(out.Composite->QRPrinter()).contains(QStringLiteral("אישורים")));
    }
};

QTEST_MAIN(tst_ContractReports)
#include "tst_ContractReports.moc"

// The preparation form in the regular layout and the batch print of the
// project's forms: item lines under their building and chapter headings,
// space lines under the items of a contract handled by spaces, the control
// quantity in parentheses, the new-items table with its own headings, the
// English title; the batch window's contracts (none with a final bill), its
// ticks kept in the contract rows, and each ticked contract printed in its
// own layout from its own data.
#include "dizidu/bills/Bills.h"
#include "dizidu/bills/PrintHahanaForAll.h"
#include "dizidu/bills/TofesHahanaRagilRep.h"
#include "dizidu/bills/TofesHahanaRep.h"
#include "dizidu/contracts/Spaces.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "platform/report/QRPrinter.h"
#include "platform/report/ReportDocument.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/NukPrintSetup.h"
#include "tests/dizidu/tools/ReportTexts.h"

#include <QApplication>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

class FormUi : public QuietContractsUi
{
public:
    int bill = 2;
    int ReportBillNumber() override { return bill; }
    int MatrixBillNumber() override { return bill; }
    int SelectedBillNumber() override { return bill; }
    int MatrixItemPageSize(TItemMatrix m) override { return m == TItemMatrix::Execution ? itemPageSize : 0; }
    int itemPageSize = 0;
};

// The texts of a report item, page by page ("page:text").
QStringList texts(TQuickRep &rep, const QString &name, bool withPage = false)
{
    QStringList out;
    int page = 0;
    for (const TReportPage &p : rep.QRPrinter()->Document().pages) {
        ++page;
        for (const TReportPrimitive &prim : p.primitives)
            if (prim.kind == TReportPrimitive::Text && prim.name == name)
                out << (withPage ? QStringLiteral("%1:%2").arg(page).arg(prim.text) : prim.text);
    }
    return out;
}

} // namespace

class tst_PreparationForms : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    FormUi m_ui;
    std::unique_ptr<TDM> m_dm;

    void select(const QString &tpr)
    {
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
        m_dm->Projects->AfterContractChange();
        m_dm->Spaces->FilterSpaces(true);
        m_dm->Tb_Div->Close();
        m_dm->OpenDiv();
        QVERIFY(m_dm->Tb_Div->Active());
    }
    std::unique_ptr<TTofesHahanaRagilRep> printed(const QString &tpr)
    {
        select(tpr);
        auto rep = std::make_unique<TTofesHahanaRagilRep>(*m_dm);
        rep->BillNumber = QStringLiteral("2");
        rep->Prepare();
        return rep;
    }

private Q_SLOTS:
    void initTestCase()
    {
        InstallBillsFacet();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        // Q: handled by spaces (one item in spaces A and B); R: items in
        // two chapters of building 01, one with a control quantity; F: a
        // contract whose final bill was made.
        for (const char *tpr : {"Q", "R", "F"})
            m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,"
                                      "WithMivne,WithPrk,WithTatPrk,WithSa) VALUES ('P1','%1',0,'Works %1',1,%2,2,2,"
                                      "0,3,1,1,0,1)")
                           .arg(QLatin1String(tpr))
                           .arg(QLatin1String(tpr) == QLatin1String("Q") ? 1 : 0));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,KamM,Prc,DoSikum,DoHan,DoHit) "
                                  "VALUES ('P1','Q',0,'0101001','Plaster','M',1,12,NULL,10,1,1,1),"
                                  "('P1','R',0,'0101001','Concrete','M',1,40,NULL,10,1,1,1),"
                                  "('P1','R',0,'0102001','Steel','M',1,10,12,20,1,1,1),"
                                  "('P1','F',0,'0101001','Paint','M',1,5,NULL,10,1,1,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','Q',0,'0101001','A',5),"
                                  "('P1','Q',0,'0101001','B',7)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) VALUES ('P1','A','Hall'),('P1','B','Roof')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Teur) VALUES ('P1','R',0,'01','North')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) VALUES "
                                  "('P1','R',0,'01','01','Frame'),('P1','R',0,'01','02','Roofing')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak,Sofi,WorkMon) VALUES "
                                  "('P1','R',1,1,0,TIMESTAMP '2026-01-15 00:00:00'),"
                                  "('P1','F',1,1,1,TIMESTAMP '2026-01-15 00:00:00')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','R',1,'0101001',10)"));
        m_dm->Tb_Pr->Open();
    }
    void init()
    {
        HebrewInterface = true;
        m_ui.bill = 2;
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=100"));
        ResetCustomerNumberCache();
        TPrintHahanaForAll::AskPrintSetup = nullptr;
        TPrintHahanaForAll::PrintReport = nullptr;
    }

    // Item lines under their headings; the control quantity in parentheses
    // only where it differs; space lines only for a contract handled by
    // spaces, with no price.
    void regularLines()
    {
        auto r = printed(QStringLiteral("R"));
        QCOMPARE(texts(*r, QStringLiteral("aKoteret1")).value(0),
                 QStringLiteral("טופס הכנה לחשבון מס' 2 לחודש ביצוע ___________"));
        QCOMPARE(texts(*r, QStringLiteral("Teur")), (QStringList{QStringLiteral("Concrete"), QStringLiteral("Steel")}));
        // The code once in the contract's layout (formatting it again
        // garbled it).
        QCOMPARE(texts(*r, QStringLiteral("Sa")), (QStringList{QStringLiteral("01.01.001"), QStringLiteral("01.02.001")}));
        // In the contract's quantity format.
        QCOMPARE(texts(*r, QStringLiteral("Kam")),
                 (QStringList{QStringLiteral("40.00"), QStringLiteral("10.00\n(12.00)")}));
        QCOMPARE(texts(*r, QStringLiteral("MiztaberKodem")).value(0), QStringLiteral("10.00"));
        QCOMPARE(texts(*r, QStringLiteral("GroupMivne")), QStringList{QStringLiteral("מבנה 01 - North")});
        QCOMPARE(texts(*r, QStringLiteral("GroupPrk")),
                 (QStringList{QStringLiteral("פרק 0101 - Frame"), QStringLiteral("פרק 0102 - Roofing")}));
        QVERIFY(texts(*r, QStringLiteral("Sp_Sa")).isEmpty());

        auto q = printed(QStringLiteral("Q"));
        QCOMPARE(texts(*q, QStringLiteral("Teur")), QStringList{QStringLiteral("Plaster")});
        QCOMPARE(texts(*q, QStringLiteral("Kam")), QStringList{QStringLiteral("12.00")});
        QCOMPARE(texts(*q, QStringLiteral("Sp_Sa")), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        QCOMPARE(texts(*q, QStringLiteral("Sp_Teur")), (QStringList{QStringLiteral("Hall"), QStringLiteral("Roof")}));
        QCOMPARE(texts(*q, QStringLiteral("Sp_Kam")), (QStringList{QStringLiteral("5.00"), QStringLiteral("7.00")}));
        QCOMPARE(texts(*q, QStringLiteral("Sp_Prc")), (QStringList{QString(), QString()}));
    }

    // The longest item codes and amounts of seven digits and more, read
    // whole from the PDF.
    void longCodesAndAmountsWhole()
    {
        // W: the longest codes (two digits a level, four the item) and
        // amounts of seven digits and more.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,"
                                  "WithMivne,WithPrk,WithTatPrk,WithSa) VALUES ('P1','W',0,'Works W',1,0,2,2,2,4,1,1,1,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,KamM,Prc,DoSikum,DoHan,DoHit) "
                                  "VALUES ('P1','W',0,'0101010020','Formwork','M',1,98765.43,NULL,1234567.89,1,1,1),"
                                  "('P1','W',0,'0101010110','Rebar','M',1,1,NULL,-9876543.21,1,1,1)"));
        struct Drop {
            TestDatabase &db;
            ~Drop()
            {
                db.exec(QStringLiteral("DELETE FROM nuk.ctKK WHERE Tpr='W'"));
                db.exec(QStringLiteral("DELETE FROM nuk.Tpr WHERE Tpr='W'"));
            }
        } drop{*m_db};
        auto r = printed(QStringLiteral("W"));
        QCOMPARE(texts(*r, QStringLiteral("Sa")),
                 (QStringList{QStringLiteral("01.01.01.0020"), QStringLiteral("01.01.01.0110")}));
        // A PDF kept from the preview is named after the form and its bill.
        QCOMPARE(r->ReportTitle, QStringLiteral("טופס הכנה P1-W 2"));
        // Each on one line inside its cell.
        const QStringList cut = textsWiderThanTheirCells(
            r->QRPrinter(), {QStringLiteral("Sa"), QStringLiteral("Kam"), QStringLiteral("Prc")});
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char(' '))));
        const QString pdf = pdfText(r->QRPrinter());
        if (pdf.isEmpty())
            QSKIP("pdftotext is missing");
        for (const char *w : {"01.01.01.0020", "01.01.01.0110", "98,765.43", "1,234,567.89"})
            QVERIFY2(pdf.contains(QLatin1String(w)), qPrintable(QLatin1String(w) + QStringLiteral("\n") + pdf));
        QVERIFY2(pdf.contains(QStringLiteral("-9,876,543.21")) || pdf.contains(QStringLiteral("9,876,543.21-")),
                 qPrintable(pdf));
    }

    // In English the title and the headings read in English.
    void englishTitle()
    {
        HebrewInterface = false;
        auto r = printed(QStringLiteral("R"));
        QCOMPARE(texts(*r, QStringLiteral("aKoteret1")).value(0),
                 QStringLiteral("Preperation Form To Bill 2 Month ___________"));
        QCOMPARE(texts(*r, QStringLiteral("HeadSeif")).value(0), QStringLiteral("Item"));
        QCOMPARE(texts(*r, QStringLiteral("HeadKodem")).value(0), QStringLiteral("Last Report"));
        QCOMPARE(texts(*r, QStringLiteral("NewItemsLabel")).value(0), QStringLiteral("New Exceptional Items"));
    }

    // The new-items table's need and budget-item captions: customers 1000
    // and 1070 only.
    void newItemsCaptions_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<QString>("need");
        QTest::newRow("100") << 100 << QString();
        QTest::newRow("1000") << 1000 << QStringLiteral("תאור הצורך:");
        QTest::newRow("1070") << 1070 << QStringLiteral("תאור הצורך:");
    }
    void newItemsCaptions()
    {
        QFETCH(int, customer);
        QFETCH(QString, need);
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=%1").arg(customer));
        ResetCustomerNumberCache();
        auto r = printed(QStringLiteral("R"));
        QCOMPARE(texts(*r, QStringLiteral("New1_1")).value(0), need);
        QCOMPARE(texts(*r, QStringLiteral("New2_1")).value(0),
                 need.isEmpty() ? QString() : QStringLiteral("סעיף תקציבי:"));
        QCOMPARE(texts(*r, QStringLiteral("New0_1")).value(0), QString());
    }

    // When the new-items table runs onto a page of its own, that page's
    // headings are the table's; the item pages keep the item headings.
    void newItemsPageHeadings()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit) "
                                  "SELECT 'P1','R',0,'0103'||lpad(g::text,3,'0'),'Item '||g,'M',1,1,1,1,1,1 "
                                  "FROM generate_series(1,55) g"));
        auto r = printed(QStringLiteral("R"));
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctKK WHERE Tpr='R' AND Sa LIKE '0103%'"));
        const QStringList code = texts(*r, QStringLiteral("Head_Sa"), true);
        const int pages = int(r->QRPrinter()->Document().pages.size());
        QVERIFY(pages >= 3);
        const QStringList summary = texts(*r, QStringLiteral("NewItemsLabel"), true);
        QCOMPARE(summary, QStringList{QStringLiteral("%1:סעיפים חריגים חדשים").arg(pages)});
        // The table's page: nothing of the items on it.
        QVERIFY(!texts(*r, QStringLiteral("Teur"), true).join(QLatin1Char('|')).contains(QStringLiteral("%1:").arg(pages)));
        QCOMPARE(code.first(), QStringLiteral("1:קוד"));
        QCOMPARE(code.last(), QStringLiteral("%1:סוג סעיף").arg(pages));
        QCOMPARE(texts(*r, QStringLiteral("Head_Kam"), true).last(), QStringLiteral("%1:חלל").arg(pages));
    }

    // The batch window: the project's contracts without a final bill, the
    // ticks stored in the contract rows, rows neither added nor removed.
    void batchWindowRows()
    {
        int refreshed = 0;
        TPrintHahanaForAll form(*m_dm, [&refreshed] { ++refreshed; });
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("הדפסה מרוכזת של טפסי הכנה לחשבון"));
        QStringList rows;
        for (form.Tb_Tpr->First(); !form.Tb_Tpr->Eof(); form.Tb_Tpr->Next())
            rows << form.Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString();
        QCOMPARE(rows, (QStringList{QStringLiteral("Q"), QStringLiteral("R")}));
        QVERIFY(!form.SpeedButton1->isVisible() && !form.SpeedButton4->isVisible());
        QVERIFY(form.SpeedButton9->isVisible());
        QVERIFY_THROWS_EXCEPTION(NukAbort, form.Tb_Tpr->Insert());
        QVERIFY_THROWS_EXCEPTION(NukAbort, form.Tb_Tpr->Delete());
        // One click on R's matrix tick ticks it, in the contract row.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const TnukColumn *matrix = form.Grid->ColumnByField(QStringLiteral("PrintTofesHahana_Matriza"));
        QVERIFY(matrix);
        const QRect cell = form.Grid->visualRect(form.Grid->model()->index(1, matrix->Index()));
        QTest::mouseClick(form.Grid->viewport(), Qt::LeftButton, {}, cell.center());
        QApplication::processEvents();
        QCOMPARE(m_db->value(QStringLiteral("SELECT PrintTofesHahana_Matriza FROM nuk.Tpr WHERE Tpr='R' AND Num=0"))
                     .toInt(),
                 1);
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET PrintTofesHahana_Matriza=0"));
        QCOMPARE(refreshed, 0);
        form.close();
    }

    // The window writes the contract rows' other columns too: a tick after
    // another user renamed the contract keeps the new name; a rename held
    // inside the tick's write refuses the tick.
    void batchTickKeepsOthersChanges()
    {
        TPrintHahanaForAll form(*m_dm, [] {});
        form.show();
        TNukTable &rows = *form.Tb_Tpr;
        QVERIFY(rows.Locate(QStringLiteral("Tpr"), QStringLiteral("R")));
        const QString stored = QStringLiteral("SELECT concat_ws('/',Teur,Hoz_TTS,PrintTofesHahana) FROM nuk.Tpr "
                                              "WHERE Tpr='R' AND Num=0");
        const QVariant tts = m_db->value(QStringLiteral("SELECT Hoz_TTS FROM nuk.Tpr WHERE Tpr='R' AND Num=0"));
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Teur='renamed',Hoz_TTS=45,PrintTofesHahana=0 WHERE Tpr='R'"));
        rows.Edit();
        rows.FieldByName(QStringLiteral("PrintTofesHahana")).SetAsBoolean(true);
        rows.Post();
        QCOMPARE(m_db->value(stored).toString(), QStringLiteral("renamed/45/1"));

        rows.Edit();
        rows.FieldByName(QStringLiteral("PrintTofesHahana")).SetAsBoolean(false);
        OtherUserTransaction other(*m_db, {QStringLiteral("UPDATE nuk.Tpr SET Teur='theirs' WHERE Tpr='R' AND Num=0")});
        const QString error = ErrorShownBy([&] { rows.Post(); });
        const QString otherError = other.Finish();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        QVERIFY(other.Waited());
        QCOMPARE(error, QStringLiteral("הרשומה עודכנה ע\"י משתמש אחר. רענן נתונים ונסה שנית."));
        QCOMPARE(m_db->value(stored).toString(), QStringLiteral("theirs/45/1"));
        rows.Cancel();
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Teur='Works R',Hoz_TTS=%1,PrintTofesHahana=0,"
                                  "PrintTofesHahana_Matriza=0 WHERE Tpr='R'")
                       .arg(tts.isNull() ? QStringLiteral("NULL") : tts.toString()));
        form.close();
    }

    // "הדפס": each ticked contract's form in contract order, the matrix
    // form where "מטריצה" is ticked, the regular one elsewhere; cancelling
    // the set-up prints nothing. A contract not handled by spaces ticked for
    // the matrix prints its own (empty) matrix, never the one the contract
    // before it left.
    void batchPrints_data()
    {
        QTest::addColumn<QString>("ticks"); // contract:print:matrix,...
        QTest::addColumn<bool>("setUp");
        QTest::addColumn<QStringList>("expected"); // report:title-bill:descriptions
        QTest::addColumn<QStringList>("jobs");     // the print jobs' titles
        const QString q = QStringLiteral("טופס הכנה P1-Q 2"), r = QStringLiteral("טופס הכנה P1-R 2");
        QTest::newRow("regular both") << QStringLiteral("Q:1:0,R:1:0") << true
                                      << QStringList{QStringLiteral("TofesHahanaRagilRep:Plaster"),
                                                     QStringLiteral("TofesHahanaRagilRep:Concrete,Steel")}
                                      << QStringList{q, r};
        QTest::newRow("matrix then regular") << QStringLiteral("Q:1:1,R:1:0") << true
                                             << QStringList{QStringLiteral("TofesHahanaRep:Plaster"),
                                                            QStringLiteral("TofesHahanaRagilRep:Concrete,Steel")}
                                             << QStringList{q, r};
        QTest::newRow("matrix of both") << QStringLiteral("Q:1:1,R:1:1") << true
                                        << QStringList{QStringLiteral("TofesHahanaRep:Plaster"),
                                                       QStringLiteral("TofesHahanaRep:")}
                                        << QStringList{q, r};
        QTest::newRow("one ticked") << QStringLiteral("Q:0:1,R:1:0") << true
                                    << QStringList{QStringLiteral("TofesHahanaRagilRep:Concrete,Steel")} << QStringList{r};
        QTest::newRow("set-up cancelled") << QStringLiteral("Q:1:0,R:1:0") << false << QStringList{} << QStringList{};
    }
    void batchPrints()
    {
        QFETCH(QString, ticks);
        QFETCH(bool, setUp);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, jobs);
        for (const QString &t : ticks.split(QLatin1Char(','))) {
            const QStringList p = t.split(QLatin1Char(':'));
            m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET PrintTofesHahana=%1,PrintTofesHahana_Matriza=%2 WHERE Tpr='%3'")
                           .arg(p[1], p[2], p[0]));
        }
        QStringList printed;
        int asked = 0;
        TPrintHahanaForAll::AskPrintSetup = [&](TNukPrintSetup &) {
            ++asked;
            return setUp;
        };
        // Each form sent to the printer as the window sends it: the job
        // named after the form, its contract and bill.
        QStringList jobTitles;
        TQRPrinter::SetPrintSink([&](const TReportDocument &, const TPrintJob &job) { jobTitles << job.Title; });
        const auto sink = qScopeGuard([] { TQRPrinter::SetPrintSink({}); });
        TPrintHahanaForAll::PrintReport = [&](TQuickRep &rep) {
            rep.Print();
            const bool matrix = rep.objectName() == QLatin1String("TofesHahanaRep");
            const QString title = texts(rep, matrix ? QStringLiteral("TitleLabel") : QStringLiteral("aKoteret1")).value(0);
            QVERIFY2(title.contains(QStringLiteral("2")), qPrintable(title));
            printed << rep.objectName() + QLatin1Char(':') + texts(rep, QStringLiteral("Teur")).join(QLatin1Char(','));
        };
        int refreshed = 0;
        TPrintHahanaForAll form(*m_dm, [&refreshed] { ++refreshed; });
        form.show();
        QTest::mouseClick(form.SpeedButton9, Qt::LeftButton);
        QCOMPARE(asked, 1);
        QCOMPARE(printed, expected);
        QCOMPARE(jobTitles, jobs);
        QCOMPARE(refreshed, int(expected.size()));
        // The last printed contract stays current.
        if (!expected.isEmpty())
            QCOMPARE(m_dm->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString(), QStringLiteral("R"));
        form.close();
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET PrintTofesHahana=0,PrintTofesHahana_Matriza=0"));
    }

    // The matrix form lists every item of the contract when the matrix
    // shows its items by pages.
    void matrixFormListsEveryPage()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                                  "WithPrk,WithTatPrk,WithSa,PrintTofesHahana,PrintTofesHahana_Matriza) VALUES "
                                  "('P1','G',0,'Works G',1,1,2,2,0,3,1,1,0,1,1,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit) VALUES "
                                  "('P1','G',0,'0101001','Tiles','M',1,5,10,1,1,1),"
                                  "('P1','G',0,'0101002','Grout','M',1,5,10,1,1,1),"
                                  "('P1','G',0,'0101003','Skirting','M',1,5,10,1,1,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','G',0,Sa,'A',5 FROM nuk.ctKK "
                                  "WHERE Tpr='G'"));
        select(QStringLiteral("G"));
        m_ui.itemPageSize = 1;
        QStringList printed;
        TPrintHahanaForAll::AskPrintSetup = [](TNukPrintSetup &) { return true; };
        TPrintHahanaForAll::PrintReport = [&](TQuickRep &rep) {
            rep.Prepare();
            printed << texts(rep, QStringLiteral("Teur")).join(QLatin1Char(','));
        };
        TPrintHahanaForAll form(*m_dm, [] {});
        form.show();
        QTest::mouseClick(form.SpeedButton9, Qt::LeftButton);
        form.close();
        m_ui.itemPageSize = 0;
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET PrintTofesHahana=0,PrintTofesHahana_Matriza=0"));
        QCOMPARE(printed, QStringList{QStringLiteral("Tiles,Grout,Skirting")});
        // The next build of the matrix is a page again.
        m_ui.itemPageSize = 1;
        m_dm->Tb_DivSp->Close();
        m_dm->RefreshDivSp();
        QCOMPARE(m_dm->Tb_DivSp->RecordCount(), 1);
        m_ui.itemPageSize = 0;
    }
};

QTEST_MAIN(tst_PreparationForms)
#include "tst_PreparationForms.moc"

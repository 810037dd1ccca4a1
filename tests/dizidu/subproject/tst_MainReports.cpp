// The sub-project menu's reports and backups inside the window: the rules
// that enable its items as it opens, the print shortcuts (pages set, then
// the print), the resource division's grid and band, which items "סינון
// נוכחי" summarises, and the window showing the contract a restore brought
// back.
#include "dizidu/contracts/Analyses.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/ContractBackup.h"
#include "dizidu/subproject/CostAnalysisPage.h"
#include "dizidu/subproject/Main.h"
#include "dizidu/tools/BprazRepLong.h"
#include "dizidu/tools/ContractPrintout.h"
#include "dizidu/tools/KKRep.h"
#include "dizidu/subproject/BoqPage.h"
#include "dizidu/subproject/ComparisonPage.h"
#include "ui/reports/NukPrev.h"
#include "platform/report/QRPrinter.h"
#include "platform/base/NukError.h"
#include "platform/report/ReportItems.h"
#include "platform/report/QRCompositeReport.h"
#include "dizidu/subproject/PageControl.h"
#include "dizidu/subproject/ResourceDivision.h"
#include "dizidu/subproject/SubprojectPage.h"
#include "tests/support/AllRights.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/QuietMain.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ProgramParams.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/db/Field.h"
#include "platform/office/OfficeFiles.h"
#include "platform/office/XlsxReader.h"
#include "tests/support/TestDatabase.h"
#include "ui/grid/NukGrid.h"
#include "ui/login/ErrorMsg.h"
#include "ui/reports/ExportedFiles.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Project 12: an ordinary contract with three items in two spaces-less
// chapters and an analysis, a framework contract, a contract by spaces
// with two spaces; three resources.
void fixture(TestDatabase &db)
{
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('12','בניין מגורים',1,0)"));
    db.exec(QStringLiteral(
        "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,Misgeret,IsSp,B2B,Hoz_TTS_Ahuz,Status,MivneLen,PrkLen,"
        "TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa) VALUES "
        "('12','0001',0,'עבודות שלד','קבלן א',3,0,0,0,100,1,2,2,2,3,1,1,1,1),"
        "('12','0005',0,'מסגרת חשמל','קבלן ה',3,1,0,0,100,1,2,2,2,3,1,1,1,1),"
        "('12','0007',0,'ריצוף לפי חללים','קבלן ז',3,0,1,0,100,1,2,2,2,3,1,1,1,1)"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Kam,Prc,Sug,DoSikum,Mash) VALUES "
                           "('12','0001',0,'010101001','בטון','m3',10,100,1,1,NULL),"
                           "('12','0001',0,'010101002','ברזל','ton',2,1000,1,1,NULL),"
                           "('12','0001',0,'010201001','טיח','m2',50,20,1,1,NULL),"
                           "('12','0007',0,'010101001','אריחים','m2',0,50,1,1,'R1'),"
                           "('12','0007',0,'010101002','פנלים','m',0,20,2,1,'R2'),"
                           "('12','0007',0,'010101003','שיש','m',0,10,1,1,'R3')"));
    db.exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur,Sug) VALUES ('12','S1','חלל 1',1),('12','S2','חלל 2',1)"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT k.Pr,k.Tpr,0,k.Sa,s.Sp,2 FROM nuk.ctKK k, "
                           "nuk.tkzSp s WHERE k.Tpr='0007'"));
    db.exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('R1','בטון'),('R2','ברזל'),('R3','שיש')"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc) VALUES "
                           "('12','0001','010101001','R1',1,80),('12','0001','010101002','R2',1,900),"
                           "('12','0001','010201001','R1',1,15)"));
}

} // namespace

class tst_MainReports : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    QuietMain *m_main = nullptr;
    OfflineIndexService m_index;
    AllRights m_rights;
    QTemporaryDir m_dir;

    void open(const QString &tpr, int customer = 0)
    {
        m_db = std::make_unique<TestDatabase>();
        fixture(*m_db);
        if (customer)
            m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=%1").arg(customer));
        ResetCustomerNumberCache();
        m_main = new QuietMain;
        m_main->RunsMessageLoop = false;
        m_main->SetRightsContext(&m_rights);
        m_main->SetIndexServiceClient(&m_index);
        DM = new TDM(*m_main);
        DM->DataModuleCreate();
        m_main->FormCreate();
        m_main->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("12")));
        m_main->NukListBoxNoDb1Change();
        choose(tpr);
    }
    void choose(const QString &tpr)
    {
        QVERIFY(DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
        m_main->NukListBoxNoDb2Change();
    }
    // Opens the sub-project menu as a user does (its rules run), and the
    // reports submenu; closes them again.
    void openMenu(bool reports = false)
    {
        m_main->N9->popup(QPoint(10, 10));
        QApplication::processEvents();
        if (reports) {
            auto *n56 = m_main->MainMenu1->findChild<QMenu *>(QStringLiteral("N56"));
            n56->popup(QPoint(30, 30));
            QApplication::processEvents();
            n56->hide();
        }
        m_main->N9->hide();
    }
    QAction *item(const char *name) const { return m_main->MenuItem(QLatin1String(name)); }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Dizidu"));
        InstallMessageBoxes();
        InstallErrorMsg();
        SetDocumentOpener([](const QString &) {});
        SetExportPathChooser([this](const QString &proposed) { return m_dir.filePath(QFileInfo(proposed).fileName()); });
    }
    void init()
    {
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
        ClearParamOverrides();
        ResetSchemaVersionCache();
    }
    void cleanup()
    {
        delete m_main;
        m_main = nullptr;
        delete DM;
        DM = nullptr;
        m_db.reset();
        ResetCustomerNumberCache();
        TContractBackup::SetFolderChooser({});
    }

    // The menu's rules by contract, tab and customer.
    void menuRules_data()
    {
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<bool>("billsTab");
        QTest::addColumn<int>("customer");
        QTest::addColumn<bool>("reports");
        QTest::addColumn<bool>("matrix");
        QTest::addColumn<bool>("ministry");
        QTest::addColumn<bool>("costWorkbook");
        QTest::newRow("framework: reports off") << "0005" << false << 0 << false << false << false << true;
        QTest::newRow("ordinary: matrix off") << "0001" << false << 0 << true << false << false << true;
        QTest::newRow("by spaces: matrix on") << "0007" << false << 0 << true << true << false << true;
        QTest::newRow("bills tab: export on") << "0001" << true << 0 << true << false << true << true;
        QTest::newRow("customer 1590: no cost workbook") << "0001" << false << 1590 << true << false << false << false;
    }
    void menuRules()
    {
        QFETCH(QString, tpr);
        QFETCH(bool, billsTab);
        QFETCH(int, customer);
        QFETCH(bool, reports);
        QFETCH(bool, matrix);
        QFETCH(bool, ministry);
        QFETCH(bool, costWorkbook);
        open(tpr, customer);
        if (billsTab)
            m_main->PageControl1->SetActivePage(m_main->TabHH);
        openMenu(reports);
        QCOMPARE(m_main->MainMenu1->findChild<QMenu *>(QStringLiteral("N56"))->menuAction()->isEnabled(), reports);
        QCOMPARE(item("N59")->isEnabled(), matrix);
        QCOMPARE(item("N194")->isEnabled(), ministry);
        QCOMPARE(item("N180")->isVisible(), costWorkbook);
        // Waiting for their windows: disabled, saying so.
        for (const char *name : {"N162"}) {
            QVERIFY(!item(name)->isEnabled());
            QCOMPARE(item(name)->toolTip(), QStringLiteral("חלון זה אינו זמין עדיין"));
        }
        for (const char *name : {"N54", "N85", "N197", "N198", "N75", "N76", "N133", "N98"})
            QVERIFY2(item(name)->isEnabled(), name);
    }

    // "כתב כמויות" from the menu: the BoQ tab's regular view, the print
    // menu at the mouse. "חוזה": the contract tab and its printout: the
    // contract document, the bill of quantities, the approvals page and the
    // chapters summary.
    void printShortcuts()
    {
        open(QStringLiteral("0007"));
        m_main->PageControl1->SetActivePage(m_main->TabHoz);
        item("N54")->trigger();
        QApplication::processEvents();
        QVERIFY(m_main->IsKKRagilActive());
        auto *printKK = m_main->findChild<QMenu *>(QStringLiteral("Print_KK"));
        QVERIFY(printKK && printKK->isVisible());
        printKK->hide();
        ModalDriver driver;
        item("N59")->trigger();
        QVERIFY(m_main->IsDivSpActive());
        QTest::qWait(50);
        for (const QString &m : driver.messages)
            QVERIFY2(!m.contains(QStringLiteral("אינה זמינה")), qPrintable(m));
        // A contract by spaces is asked how its bill of quantities prints;
        // another contract prints at once.
        item("N60")->trigger();
        QCOMPARE(m_main->PageControl1->ActivePage(), static_cast<QWidget *>(m_main->TabHoz));
        QTRY_VERIFY(printKK->isVisible());
        printKK->hide();
        choose(QStringLiteral("0001"));
        item("N60")->trigger();
        QCOMPARE(m_main->PageControl1->ActivePage(), static_cast<QWidget *>(m_main->TabHoz));
        TContractPrintout &printout = TContractPrintout::Instance(*DM);
        QCOMPARE(printout.Composite->Reports().size(), size_t(4));
        QVERIFY(printout.Composite->PageCount() >= 3);
    }

    // The contract tab's print of a contract by spaces asks how its bill of
    // quantities prints, as the BoQ tab's does, and keeps the contract's
    // pages and "ללא מחירים"; of another contract it prints at once.
    void contractTabPrint()
    {
        open(QStringLiteral("0007"));
        m_main->PageControl1->SetActivePage(m_main->TabHoz);
        QTest::mouseClick(m_main->SpeedButton9, Qt::LeftButton);
        QMenu *printKK = m_main->BoqPage->Print_KK;
        QTRY_VERIFY(printKK->isVisible());
        printKK->hide();
        m_main->BoqPage->N174->setChecked(true);
        {
            ModalDriver driver;
            m_main->BoqPage->N103->trigger();
        }
        TContractPrintout &printout = TContractPrintout::Instance(*DM);
        QCOMPARE(printout.KKRep->PrintMode, 2);
        QVERIFY(printout.KKRep->WithoutPricesCheck);
        QCOMPARE(printout.Composite->Reports().size(), size_t(4));
        m_main->BoqPage->N174->setChecked(false);
        choose(QStringLiteral("0001"));
        m_main->PageControl1->SetActivePage(m_main->TabHoz);
        {
            ModalDriver driver;
            QTest::mouseClick(m_main->SpeedButton9, Qt::LeftButton);
        }
        QVERIFY(!printKK->isVisible());
        QCOMPARE(printout.KKRep->PrintMode, 0);
        QVERIFY(!printout.KKRep->WithoutPricesCheck);
        QCOMPARE(printout.Composite->Reports().size(), size_t(4));
    }

    // The print of the pages that list a grid: its listing in the preview,
    // titled as the page is; the settings page offers no print.
    void gridPagePrints_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("title");
        QTest::newRow("resource budget") << "TabTkzMash" << "תקציב משאבים";
        QTest::newRow("bidders") << "TabHashvaaKblList" << "";
        QTest::newRow("bidder prices") << "TabHashvaaPrc" << "";
    }
    void gridPagePrints()
    {
        QFETCH(QString, page);
        QFETCH(QString, title);
        open(QStringLiteral("0001"));
        m_main->PageControl1->SetActivePage(m_main->TabPratim);
        QApplication::processEvents();
        QVERIFY(!m_main->SpeedButton9->isVisible());
        const bool costs = page == QLatin1String("TabTkzMash");
        m_main->PageControl1->SetActivePage(costs ? static_cast<QWidget *>(m_main->TabBpraz) : m_main->TabHashvaa);
        QTabWidget *views = costs ? static_cast<QTabWidget *>(m_main->CostAnalysisPage->PageTahshiv)
                                  : m_main->ComparisonPage->PageControl4;
        views->setCurrentWidget(views->findChild<QWidget *>(page));
        QApplication::processEvents();
        QVERIFY(m_main->SpeedButton9->isVisible());
        bool shown = false;
        QStringList seen;
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(nukrep && nukrep->isVisible() && nukrep->FirstPageShown);
            QTRY_VERIFY(!nukrep->Printer()->Busy());
            shown = true;
            seen = nukrep->Printer()->Document().pages[0].Texts();
            QTest::keyClick(nukrep->Edit3, Qt::Key_Escape);
        });
        QTest::mouseClick(m_main->SpeedButton9, Qt::LeftButton);
        QTRY_VERIFY(shown);
        if (!title.isEmpty())
            QVERIFY2(seen.contains(title), qPrintable(seen.join(QLatin1Char('|'))));
    }

    // Three resources: four amount columns each, band 0;2;6;10;14, every
    // amount column totalled; the amounts are quantity × price after
    // discount by kind.
    void resourceDivision()
    {
        open(QStringLiteral("0007"));
        TNukGrid grid;
        const TResourceDivision::TLayout layout = TResourceDivision::Prepare(*DM, grid);
        QCOMPARE(layout.resources, (QStringList{QStringLiteral("R1"), QStringLiteral("R2"), QStringLiteral("R3")}));
        QCOMPARE(layout.boundaries, QStringLiteral("0;2;6;10;14"));
        QCOMPARE(layout.captions, QStringLiteral("חלל;בטון;ברזל;שיש"));
        QCOMPARE(grid.ColumnCount(), 14);
        QCOMPARE(layout.totals, QStringLiteral("2;3;4;5;6;7;8;9;10;11;12;13"));
        QCOMPARE(grid.Columns(0).TitleCaption, QStringLiteral("מספר"));
        TDataSet *ds = DM->GeneralQuery;
        QCOMPARE(ds->RecordCount(), 2);
        ds->First();
        QCOMPARE(ds->FieldByName(QStringLiteral("Sp")).AsString(), QStringLiteral("S1"));
        QCOMPARE(ds->FieldByName(QStringLiteral("F_1")).AsFloat(), 100.0); // R1 kind 1: 2 × 50
        QCOMPARE(ds->FieldByName(QStringLiteral("F_6")).AsFloat(), 40.0);  // R2 kind 2: 2 × 20
        QCOMPARE(ds->FieldByName(QStringLiteral("F_5")).AsFloat(), 0.0);
        QCOMPARE(ds->FieldByName(QStringLiteral("F_9")).AsFloat(), 20.0); // R3 kind 1
        ds->Close();
    }

    // Items without a resource are one group of their own, with their
    // amounts (an equality with the Null code would drop them).
    void resourceDivisionItemsWithoutResource()
    {
        open(QStringLiteral("0001"));
        TNukGrid grid;
        const TResourceDivision::TLayout layout = TResourceDivision::Prepare(*DM, grid);
        QCOMPARE(layout.resources, QStringList{QString()});
        QCOMPARE(layout.boundaries, QStringLiteral("0;2;6"));
        TDataSet *ds = DM->GeneralQuery;
        double sum = 0;
        for (ds->First(); !ds->Eof(); ds->Next())
            sum += ds->FieldByName(QStringLiteral("F_1")).AsFloat();
        QCOMPARE(sum, 10 * 100.0 + 2 * 1000.0 + 50 * 20.0);
        ds->Close();
    }

    // A contract with no resources (here: no items at all): the space
    // columns and "Space" alone.
    void resourceDivisionWithoutResources()
    {
        open(QStringLiteral("0005"));
        TNukGrid grid;
        const TResourceDivision::TLayout layout = TResourceDivision::Prepare(*DM, grid);
        QVERIFY(layout.resources.isEmpty());
        QCOMPARE(layout.boundaries, QStringLiteral("0;2"));
        QCOMPARE(layout.captions, QStringLiteral("חלל"));
        QCOMPARE(grid.ColumnCount(), 2);
        QCOMPARE(layout.totals, QString());
        DM->GeneralQuery->Close();
    }

    // "סינון נוכחי": on the BoQ tab all items, on the cost-analysis tab the
    // items the analysis view shows.
    void currentFilterFollowsTab()
    {
        open(QStringLiteral("0001"));
        m_main->AskEstimateSummary = [] { return true; };
        m_main->PageControl1->SetActivePage(m_main->TabKK_Ragil);
        QCOMPARE(m_main->EstimateSummaryFilter(), nullptr);
        m_main->PageControl1->SetActivePage(m_main->TabBpraz);
        QApplication::processEvents();
        QCOMPARE(m_main->EstimateSummaryFilter(), static_cast<TDataSet *>(DM->Tb_Bpraz));
        // The tab's own print item of the summary works now, and so do
        // the cost-analysis reports.
        QVERIFY(m_main->CostAnalysisPage->N179->isEnabled());
        QVERIFY(m_main->CostAnalysisPage->N126->isEnabled());
        QVERIFY(m_main->CostAnalysisPage->N127->isEnabled());
        // (An action without a tooltip of its own shows its caption.)
        QCOMPARE(m_main->CostAnalysisPage->N179->toolTip(), m_main->CostAnalysisPage->N179->text());
        QVERIFY(DM->Tb_Bpraz->Active());
        // All three analysed items shown: the whole contract.
        TXlsxReader shown(m_main->ExportEstimateSummary(m_main->EstimateSummaryFilter()));
        QCOMPARE(shown.Value(8, 1), QStringLiteral("סה\"כ"));
        QCOMPARE(shown.Value(8, 4).toDouble(), 10 * 80.0 + 2 * 900.0 + 50 * 15.0);
        // The view showing item 010101002 alone: its chapter alone.
        DM->Tb_Bpraz->SetFilter(QStringLiteral("Sa='010101002'"));
        DM->Tb_Bpraz->SetFiltered(true);
        QCOMPARE(DM->Tb_Bpraz->RecordCount(), 1);
        TXlsxReader one(m_main->ExportEstimateSummary(m_main->EstimateSummaryFilter()));
        QCOMPARE(one.Value(7, 1), QStringLiteral("סה\"כ"));
        QCOMPARE(one.Value(7, 4).toDouble(), 2 * 900.0);
        DM->Tb_Bpraz->SetFiltered(false);
        // Back on the BoQ tab: all items again.
        m_main->PageControl1->SetActivePage(m_main->TabKK_Ragil);
        TXlsxReader all(m_main->ExportEstimateSummary(m_main->EstimateSummaryFilter()));
        QCOMPARE(all.Value(8, 4).toDouble(), 10 * 80.0 + 2 * 900.0 + 50 * 15.0);
    }

    // After a restore the window shows the restored rows: an edit cannot
    // post old rows back over it.
    void restoreReloadsContract()
    {
        open(QStringLiteral("0001"));
        ModalDriver driver;
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET BackupDir=NULL"));
        QString answer = m_dir.path();
        TContractBackup::SetFolderChooser([&answer](const QString &, const QString &) { return answer; });
        item("N75")->trigger();
        QTRY_VERIFY(QFileInfo::exists(m_dir.filePath(QStringLiteral("12_0001/ctkk.TXT"))));
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET Teur='שונה' WHERE Tpr='0001'"));
        m_main->PageControl1->SetActivePage(m_main->TabKK_Ragil);
        DM->Tb_KK->Close();
        DM->Tb_KK->Open();
        QVERIFY(DM->Tb_KK->Locate(QStringLiteral("Sa"), QStringLiteral("010101001")));
        QCOMPARE(DM->Tb_KK->FieldByName(QStringLiteral("Teur")).AsString(), QStringLiteral("שונה"));
        answer = m_dir.filePath(QStringLiteral("12_0001"));
        item("N76")->trigger();
        QTRY_VERIFY(driver.messages.contains(QStringLiteral("בוצע")));
        QVERIFY(DM->Tb_KK->Active());
        QVERIFY(DM->Tb_KK->Locate(QStringLiteral("Sa"), QStringLiteral("010101001")));
        QCOMPARE(DM->Tb_KK->FieldByName(QStringLiteral("Teur")).AsString(), QStringLiteral("בטון"));
    }

    // With the charges summary installed (as the program does), "רכוז
    // חיובים" of the sub-project reports opens it on the window's contract,
    // the system reports' item on every project.
    void chargesSummaryOfTheContract()
    {
        QList<bool> modes;
        TMain::ShowChargesSummary = [&modes](bool contractMode) { modes << contractMode; };
        open(QStringLiteral("0001"));
        openMenu(true);
        QVERIFY(item("N162")->isEnabled());
        QCOMPARE(item("N162")->toolTip(), item("N162")->text());
        item("N162")->trigger();
        item("N157")->trigger();
        TMain::ShowChargesSummary = nullptr;
        QCOMPARE(modes, (QList<bool>{true, false}));
    }

    // "רכוז עלויות": the long analysis without resource lines, titled by
    // the chosen item, its price and cost columns by the analysed price,
    // with the loadings or by the forced price; the analysis view and the
    // title come back as they were, also when the preview fails.
    void costSummary_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<double>("price");
        QTest::addColumn<bool>("fails");
        QTest::newRow("by the analysed price") << "N181" << 80.0 << false;
        QTest::newRow("with the loadings") << "N182" << 88.0 << false;
        QTest::newRow("by the forced price") << "N183" << 70.0 << false;
        QTest::newRow("preview fails") << "N183" << 70.0 << true;
    }
    void costSummary()
    {
        QFETCH(QString, item);
        QFETCH(double, price);
        QFETCH(bool, fails);
        open(QStringLiteral("0001"));
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET BprazFac=10,BprazForcedPrc=70 WHERE Tpr='0001' AND Sa='010101001'"));
        m_main->PageControl1->SetActivePage(m_main->TabBpraz);
        QApplication::processEvents();
        DM->Tb_Bpraz->Close();
        DM->Analyses->OpenBpraz(true);
        QAction *a = m_main->findChild<QAction *>(item);
        QVERIFY(a);
        QVERIFY(a->isEnabled());
        QCOMPARE(a->toolTip(), a->text().trimmed());
        const auto row = [](const char *field) {
            return DM->Tb_Bpraz->FieldByName(QLatin1String(field)).AsFloat();
        };
        QString title;
        bool details = true;
        double shownPrice = 0, shownCost = 0, quantity = 0;
        QPointer<TBprazRepLong> shown;
        m_main->PreviewCostSummary = [&](TBprazRepLong &report) {
            shown = &report;
            title = report.aKoteret1->Caption;
            details = report.WithDetails;
            QVERIFY(DM->Tb_Bpraz->Locate(QStringLiteral("Sa"), QStringLiteral("010101001")));
            shownPrice = row("PrcBp");
            shownCost = row("AlutBp");
            quantity = row("KamBp");
            if (fails)
                throw NukError(QStringLiteral("no printer"));
        };
        if (fails) {
            bool thrown = false;
            try {
                m_main->PrintCostSummary(a);
            } catch (const NukError &) {
                thrown = true;
            }
            QVERIFY(thrown);
        } else {
            try {
                m_main->PrintCostSummary(a);
            } catch (const NukError &e) {
                QFAIL(qPrintable(e.message()));
            }
        }
        m_main->PreviewCostSummary = nullptr;
        QCOMPARE(title, QStringLiteral("ניתוח עלויות ") + a->text());
        QVERIFY(!details);
        QVERIFY(quantity > 0);
        QCOMPARE(shownPrice, price);
        QCOMPARE(shownCost, price * quantity);
        // Back to the analysis as the tab shows it.
        QVERIFY(DM->Tb_Bpraz->Active());
        QVERIFY(DM->Tb_Bpraz->Locate(QStringLiteral("Sa"), QStringLiteral("010101001")));
        QCOMPARE(row("PrcBp"), 80.0);
        QCOMPARE(row("PrcWithFac"), 88.0);
        QCOMPARE(row("BprazForcedPrc"), 70.0);
        QVERIFY(shown);
        QCOMPARE(shown->aKoteret1->Caption, QStringLiteral("ניתוח עלויות"));
    }
};

QTEST_MAIN(tst_MainReports)
#include "tst_MainReports.moc"

// The company budget and company cash flow as a user meets them in the
// budget window on a 1366×768 screen: they work under the window's company
// row (its work month, its company picker, its year box and total), the
// budget's group captions stand over their columns, the totals row marks
// the selected column navy while the main grid has the focus, and amounts
// show whole.
#include "tests/support/Screen1366.h"

#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/DiziduStart.h"
#include "dizidu/planning/CashFlowView.h"
#include "dizidu/planning/CompanyCashFlowView.h"
#include "dizidu/planning/CompanyDiziduView.h"
#include "dizidu/planning/DM_tkz.h"
#include "dizidu/planning/DiziduMain.h"
#include "dizidu/subproject/Main.h"
#include "tests/support/QuietMain.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukMonth.h"
#include "ui/grid/CanvasPanel.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/NukQuickRep.h"
#include "platform/report/QRPrinter.h"
#include "platform/report/ReportDocument.h"
#include "ui/login/ErrorMsg.h"
#include "ui/login/PasswordHash.h"
#include "ui/login/SecurityForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBox>

#include <memory>

namespace {

// Two companies' projects: Tower (company 1, budget 1,234,000, flow June
// 2024 700 and March 2025 300) and Harbour (company 2, budget 5,000).
void fixture(TestDatabase &db)
{
    db.exec(QStringLiteral("INSERT INTO Havarot (Hevra,Name) VALUES (1,'North'),(2,'South')"));
    db.exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active,Hevra) VALUES ('P1','Tower',1,1),('P2','Harbour',1,2)"));
    db.exec(QStringLiteral("INSERT INTO bdgSa (Pr,Sa,SaDisp,Teur) VALUES ('P1',1,'1000','Alpha'),('P2',1,'1000','B')"));
    db.exec(QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Teur,Tot) VALUES ('P1',1,1,'x',1234000),"
                           "('P2',1,1,'y',5000)"));
    db.exec(QStringLiteral("INSERT INTO bdgTazrim (Pr,Sa,Sp,Mon,ThisMon) VALUES ('P1',1,'*','2024-06-15',700),"
                           "('P1',1,'*','2025-03-15',300)"));
}

QColor pixelAt(QWidget *viewport, const QPoint &p) { return QColor(viewport->grab().toImage().pixel(p)); }

} // namespace

class tst_CompanyViews : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    QuietMain *m_main = nullptr;
    OfflineIndexService m_index;
    QTemporaryDir m_systemConfig;

    TDiziduMain *window() { return TDiziduMain::Instance(); }

    void start()
    {
        m_db = std::make_unique<TestDatabase>();
        fixture(*m_db);
        ResetCustomerNumberCache();
        m_main = new QuietMain;
        m_main->RunsMessageLoop = false;
        m_main->SetIndexServiceClient(&m_index);
        InstallCashFlowViews();
        InstallDiziduMainWindow();
        QCOMPARE(RunDiziduStart(*m_main), 0);
        QVERIFY(window());
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        // The company work month: February 2024 (the flow up to it is
        // actual, after it planned).
        window()->NukMonth2->SetAsDateTime(QDate(2024, 2, 15));
    }
    // The company group's header, as the user opens it: its first view.
    void openCompanyGroup()
    {
        window()->Bar->setCurrentIndex(1);
        QApplication::processEvents();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Dizidu"));
        PasswordHash::SetTestIterations(1000);
        QVERIFY(m_systemConfig.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, m_systemConfig.path());
        InstallMessageBoxes();
        InstallErrorMsg();
        InstallBillsFacet();
        InstallPlanningFacet();
    }
    void init()
    {
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
        ResetSchemaVersionCache();
        TDiziduMain::ClearButtonHandlers();
        TDiziduMain::RefreshCashFlow = nullptr;
    }
    void cleanup()
    {
        DestroyDiziduMainWindow();
        TMain::RunStartWindow = nullptr;
        delete m_main;
        m_main = nullptr;
        delete DM;
        DestroySecurityForm();
        m_db.reset();
        ResetCustomerNumberCache();
    }

    // The company budget under the window's company row (no year row, no
    // pickers of its own), its two-row captions over their columns, whole
    // amounts, the company picker filtering, the work month rebuilding.
    void companyBudget()
    {
        start();
        TDiziduMain *w = window();
        openCompanyGroup();
        auto *view = qobject_cast<TCompanyDiziduView *>(w->WorkForm());
        QVERIFY(view && view->isVisible());
        QCOMPARE(w->Kot->text(), QStringLiteral("תקציב ארגון"));
        QVERIFY(w->PanelComp->isVisible() && w->NukMonth2->isVisible() && w->NukListBoxNoDb3->isVisible());
        QVERIFY(!w->PanelYear->isVisible());
        QVERIFY(!w->PanelProj->isVisible());
        QVERIFY(view->findChildren<TNukMonth *>().isEmpty());
        QCOMPARE(w->NukListBoxNoDb3->text(), QStringLiteral("<כולם>"));
        QCOMPARE(DM->Tb_bdgEirgun->RecordCount(), 2);

        // The group captions, each over its own columns, just above the
        // titles of the grid.
        const struct
        {
            int panel, from, to;
            const char *caption;
        } groups[] = {{1, 0, 1, "פרויקט"}, {2, 2, 4, "תקציב"}, {3, 5, 6, "חוזה"},  {4, 7, 7, "טרם"},
                      {5, 8, 8, "הקצבה"},  {6, 9, 13, "ניצול"}, {7, 14, 15, "סטיה"}};
        QHeaderView *header = view->NukGrid7->horizontalHeader();
        for (const auto &g : groups) {
            auto *cell = view->findChild<TCanvasPanel *>(QStringLiteral("NukGrid7_Panel_%1").arg(g.panel));
            QVERIFY2(cell && cell->isVisible(), g.caption);
            QCOMPARE(cell->Caption(), QString::fromUtf8(g.caption));
            int width = 0;
            for (int c = g.from; c <= g.to; ++c)
                width += header->sectionSize(c);
            QVERIFY2(qAbs(cell->width() - width) <= 2, g.caption);
            // Right-to-left: the group's first column is its right edge.
            const int right = header->mapToGlobal(QPoint(header->sectionViewportPosition(g.from)
                                                             + header->sectionSize(g.from), 0)).x();
            QVERIFY2(qAbs(cell->mapToGlobal(QPoint(cell->width(), 0)).x() - right) <= 2, g.caption);
            QVERIFY(cell->mapToGlobal(QPoint(0, cell->height())).y() <= header->mapToGlobal(QPoint(0, 0)).y() + 2);
        }
        QCOMPARE(header->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("בסיס"));

        // Amounts whole, as the company views show them, whatever the
        // project row's thousands box says.
        QVERIFY(DM->Tb_bdgEirgun->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        QCOMPARE(DM->Tb_bdgEirgun->FieldByName(QStringLiteral("Meudkan")).DisplayText(), QStringLiteral("1,234,000"));
        w->CheckBox2->setChecked(true);
        QCOMPARE(DM->Tb_bdgEirgun->FieldByName(QStringLiteral("Meudkan")).DisplayText(), QStringLiteral("1,234,000"));
        QCOMPARE(DM->Tb_bdgEirgunTot->FieldByName(QStringLiteral("Meudkan")).DisplayText(),
                 QStringLiteral("1,239,000"));

        // The window's company picker on "South": only Harbour.
        QVERIFY(DM->Tb_HavarotAll->Locate(QStringLiteral("Hevra"), 2));
        w->NukListBoxNoDb3->RefreshText();
        QCOMPARE(w->NukListBoxNoDb3->text(), QStringLiteral("South"));
        QCOMPARE(DM->Tb_bdgEirgun->RecordCount(), 1);
        QCOMPARE(DM->Tb_bdgEirgun->FieldByName(QStringLiteral("Pr")).AsString(), QStringLiteral("P2"));
        QCOMPARE(DM->Tb_bdgEirgunTot->FieldByName(QStringLiteral("Meudkan")).AsFloat(), 5000.0);

        // A step of the company work month rebuilds the budget table.
        m_db->exec(QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Teur,Tot) VALUES ('P2',1,2,'z',1000)"));
        w->NukMonth2->PrevClick();
        QCOMPARE(DM->Tb_bdgEirgunTot->FieldByName(QStringLiteral("Meudkan")).AsFloat(), 6000.0);
    }

    // The totals row's cell under the selected column: navy with white
    // text while the main grid has the focus, the row's own colour when not;
    // in the company budget and the company cash flow.
    void totalsCellNavyWhileMainHasFocus()
    {
        start();
        TDiziduMain *w = window();
        openCompanyGroup();
        auto *budget = qobject_cast<TCompanyDiziduView *>(w->WorkForm());
        QVERIFY(budget);
        const QColor navy(0, 0, 0x80);
        TNukGrid *grid = budget->NukGrid7;
        QHeaderView *header = grid->horizontalHeader();
        // The user clicks the budget column of the first row.
        const int col = 4;
        const QPoint cell(header->sectionViewportPosition(col) + header->sectionSize(col) / 2,
                          grid->rowViewportPosition(0) + 5);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
        QApplication::processEvents();
        QVERIFY(grid->hasFocus());
        QCOMPARE(grid->SelectedIndex(), col);
        auto totalsPixel = [&](TNukGrid *totals, int c) {
            QHeaderView *h = totals->horizontalHeader();
            return pixelAt(totals->viewport(), QPoint(h->sectionViewportPosition(c) + 3, 3));
        };
        QCOMPARE(totalsPixel(budget->NukGrid8, col), navy);
        QVERIFY(totalsPixel(budget->NukGrid8, col + 1) != navy);
        w->NukListBoxNoDb4->setFocus();
        QApplication::processEvents();
        QVERIFY(totalsPixel(budget->NukGrid8, col) != navy);

        // The company cash flow.
        QTest::mouseClick(w->findChild<QAbstractButton *>(QStringLiteral("Btn_Comp_Tazrim")), Qt::LeftButton);
        auto *flow = qobject_cast<TCompanyCashFlowView *>(w->WorkForm());
        QVERIFY(flow);
        QTableView *main = flow->NukGrid9;
        main->setFocus();
        main->setCurrentIndex(main->model()->index(0, 7));
        QApplication::processEvents();
        auto flowPixel = [&](int c) {
            return pixelAt(flow->NukGrid11->viewport(), QPoint(flow->NukGrid11->columnViewportPosition(c) + 3, 3));
        };
        QCOMPARE(flowPixel(7), navy);
        QVERIFY(flowPixel(8) != navy);
        w->Edit1->setFocus();
        QApplication::processEvents();
        QVERIFY(flowPixel(7) != navy);
    }

    // The company cash flow under the company row with the year row: the
    // window's year box (a spin box: typed letters never enter it) chooses
    // the year, its total shows beside it.
    void companyCashFlowYear()
    {
        start();
        TDiziduMain *w = window();
        openCompanyGroup();
        w->Edit1->setValue(2024);
        QTest::mouseClick(w->findChild<QAbstractButton *>(QStringLiteral("Btn_Comp_Tazrim")), Qt::LeftButton);
        auto *view = qobject_cast<TCompanyCashFlowView *>(w->WorkForm());
        QVERIFY(view && view->isVisible());
        QCOMPARE(w->Kot->text(), QStringLiteral("תזרים ארגון"));
        QVERIFY(w->PanelComp->isVisible() && w->PanelYear->isVisible());
        QVERIFY(view->findChildren<QSpinBox *>().isEmpty());
        QCOMPARE(w->YearTotal->text(), QStringLiteral("700"));
        QVERIFY(w->YearTotal->isReadOnly());
        QCOMPARE(view->NukGrid9->model()->rowCount(), 2);
        QCOMPARE(view->NukGrid9->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("פרויקט"));
        // Up in the year box: 2025's total.
        w->Edit1->setFocus();
        QTest::keyClick(w->Edit1, Qt::Key_Up);
        QCOMPARE(w->Edit1->value(), 2025);
        QCOMPARE(w->YearTotal->text(), QStringLiteral("300"));
        // Letters never make the year something else than a number.
        w->Edit1->selectAll();
        QTest::keyClicks(w->Edit1, QStringLiteral("ab"));
        QTest::keyClick(w->Edit1, Qt::Key_Return);
        QCOMPARE(w->Edit1->value(), 2025);
        QCOMPARE(w->YearTotal->text(), QStringLiteral("300"));
        // The company picker filters the flow too: South has none.
        QVERIFY(DM->Tb_HavarotAll->Locate(QStringLiteral("Hevra"), 2));
        w->NukListBoxNoDb3->RefreshText();
        QCOMPARE(view->NukGrid9->model()->rowCount(), 1);
        QCOMPARE(w->YearTotal->text(), QStringLiteral("0"));
    }

    // The project cash flow is view 3: the reports button shows, and its
    // listing prints the clause rows under the window's report title.
    void projectCashFlowListing()
    {
        start();
        TDiziduMain *w = window();
        w->NukMonth1->SetAsDateTime(QDate(2024, 3, 15));
        QTest::mouseClick(w->findChild<QAbstractButton *>(QStringLiteral("Btn_Proj_Tazrim")), Qt::LeftButton);
        auto *view = qobject_cast<TCashFlowView *>(w->WorkForm());
        QVERIFY(view && view->isVisible());
        QCOMPARE(w->ViewNumber(), 3);
        QVERIFY(w->SpeedButton3->isVisible());
        std::unique_ptr<TNukQuickRep> report = view->ListingReport(*w);
        report->Prepare();
        QStringList shown;
        for (const TReportPage &p : report->QRPrinter()->Document().pages)
            for (const TReportPrimitive &prim : p.primitives)
                if (prim.kind == TReportPrimitive::Text)
                    shown << prim.text;
        const QString all = shown.join(QLatin1Char('|'));
        QVERIFY2(all.contains(QStringLiteral("תזרים לפרויקט לחודש 3/24")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("Alpha")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("6/24")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("700")), qPrintable(all));
    }

    // Three years of 100,000 a month: the listing prints every amount whole
    // (each fits its cell in the font it prints in) and ends with a totals
    // row.
    void projectCashFlowListingFits()
    {
        start();
        m_db->exec(QStringLiteral("DELETE FROM bdgTazrim"));
        m_db->exec(QStringLiteral("INSERT INTO bdgTazrim (Pr,Sa,Sp,Mon,ThisMon) SELECT 'P1',1,'*',"
                                  "CAST(d AS date)+14,100000 FROM generate_series(DATE '2024-01-01',"
                                  "DATE '2026-12-01',INTERVAL '1 month') d"));
        TDiziduMain *w = window();
        w->NukMonth1->SetAsDateTime(QDate(2024, 3, 15));
        QTest::mouseClick(w->findChild<QAbstractButton *>(QStringLiteral("Btn_Proj_Tazrim")), Qt::LeftButton);
        auto *view = qobject_cast<TCashFlowView *>(w->WorkForm());
        QVERIFY(view);
        std::unique_ptr<TNukQuickRep> report = view->ListingReport(*w);
        report->Prepare();
        QStringList cut, totals;
        int amounts = 0;
        for (const TReportPage &p : report->QRPrinter()->Document().pages)
            for (const TReportPrimitive &prim : p.primitives) {
                if (prim.kind != TReportPrimitive::Text || prim.text.isEmpty())
                    continue;
                const bool detail = prim.name.startsWith(QLatin1String("Detail_"));
                const bool total = prim.name.startsWith(QLatin1String("SummaryBand_"));
                if (!detail && !total)
                    continue;
                if (total)
                    totals << prim.text;
                if (detail && prim.text == QLatin1String("100,000"))
                    ++amounts;
                // The renderer leaves two units of air on each side.
                if (TQuickRep::MeasureTextWidth(prim.font, prim.text) + 4 > prim.rect.width())
                    cut << prim.name + QLatin1Char('=') + prim.text;
            }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char(' '))));
        QVERIFY(amounts >= 24);
        QVERIFY2(totals.contains(QStringLiteral("-2,066,000")), qPrintable(totals.join(QLatin1Char('|'))));
        // A month's total under each month.
        QCOMPARE(totals.count(QStringLiteral("100,000")), amounts);
    }
};

QTEST_MAIN(tst_CompanyViews)
#include "tst_CompanyViews.moc"

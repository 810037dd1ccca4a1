// The budget main window as a user meets it on a 1366×768 screen: the
// program starts in it after the login; its bar's buttons, the views it
// shows, the refresh of the project's budget in its order, the amount
// texts, the colours of clause rows, the estimation workbook, the rights
// that make the budget read-only or hide the system group, the space
// picker's spaceless choice, the users page, and the sub-project window
// shown from the contracts view and closed again.
#include "tests/support/KeptPrintouts.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/Screen1366.h"

#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/DiziduStart.h"
#include "dizidu/planning/DM_tkz.h"
#include "dizidu/planning/BaseBudgetForms.h"
#include "dizidu/planning/BdgSaForm.h"
#include "dizidu/planning/CashFlowView.h"
#include "dizidu/planning/TahshivForm.h"
#include "dizidu/planning/DiziduMain.h"
#include "dizidu/planning/SelectSpForm.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/bills/MainDS.h"
#include "dizidu/subproject/Main.h"
#include "tests/support/GridWalk.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/QuietMain.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"
#include "tests/ui/controls/PickListWait.h"
#include "ui/controls/NukListBox.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"
#include "ui/controls/NukMonth.h"
#include "ui/controls/NukNavigator.h"
#include "ui/grid/CanvasPanel.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/NukGridHeader.h"
#include "ui/grid/TotalsStrip.h"
#include "ui/login/ErrorMsg.h"
#include "ui/login/PasswordHash.h"
#include "ui/login/SecurityForm.h"
#include "ui/reports/NukPrev.h"
#include "platform/report/QRPrinter.h"

#include <QAbstractButton>
#include <QAction>
#include <QContextMenuEvent>
#include <QTableView>
#include <QApplication>
#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QHeaderView>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolBox>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace {

// The sub-project window with some rights refused.
class RightsMain : public QuietMain
{
public:
    QStringList refused;
    bool HasRight(TDatabase *, const QString &column) override { return !refused.contains(column); }
};

void fixture(TestDatabase &db)
{
    db.exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active) VALUES ('P1','Tower',1),('P2','Harbour',1)"));
    db.exec(QStringLiteral("INSERT INTO bdgGrp (Pr,Grp,Teur) VALUES ('P1','100','Frame')"));
    db.exec(QStringLiteral("INSERT INTO bdgSa (Pr,Sa,SaDisp,Teur,Grp) VALUES ('P1',1,'1000','Alpha','100'),"
                           "('P1',2,'1050','Beta',NULL)"));
    db.exec(QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Teur,Kam,Prc,Tot) VALUES "
                           "('P1',1,1,'Concrete',10,100,1000),('P1',1,2,'Steel',5,100,500)"));
    db.exec(QStringLiteral("INSERT INTO bdgShinuyim (Pr,Sa,Shinuy,Teur,Tot,Tar) VALUES "
                           "('P1',1,1,'Extra floor',200,'2026-11-01')"));
    db.exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug) VALUES ('P1','0001',0,'Builder',2)"));
    db.exec(QStringLiteral("INSERT INTO tkzSp (Pr,Sp,Teur) VALUES ('P1','A','Flat A'),('P1','B','Flat B')"));
}

} // namespace

class tst_DiziduMain : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    QuietMain *m_main = nullptr;
    OfflineIndexService m_index;
    QTemporaryDir m_systemConfig;
    QTemporaryDir m_userConfig; // the grids' saved layouts of this run only

    TDiziduMain *window() { return TDiziduMain::Instance(); }

    // The program's start over a quiet sub-project window: the budget
    // window comes up maximised after the login.
    void start(QuietMain *main = nullptr, bool withProjects = true)
    {
        m_db = std::make_unique<TestDatabase>();
        if (withProjects)
            fixture(*m_db);
        ResetCustomerNumberCache();
        m_main = main ? main : new QuietMain;
        m_main->RunsMessageLoop = false;
        m_main->SetIndexServiceClient(&m_index);
        InstallDiziduMainWindow();
        QCOMPARE(RunDiziduStart(*m_main), 0);
        QVERIFY(window());
        QVERIFY(QTest::qWaitForWindowExposed(window()));
    }
    static QAbstractButton *button(const QString &name)
    {
        return TDiziduMain::Instance()->findChild<QAbstractButton *>(name);
    }
    // Answers the program's message boxes with OK while it lives and keeps
    // their texts; other windows are left alone.
    struct MessageAnswers : QObject
    {
        QStringList texts;
        QTimer timer;
        MessageAnswers()
        {
            connect(&timer, &QTimer::timeout, this, [this] {
                if (auto *msg = qobject_cast<TMsg *>(QApplication::activeModalWidget()); msg && msg->isVisible()) {
                    texts << msg->Text();
                    msg->done(1);
                }
            });
            timer.start(10);
        }
    };
    // "m/yy" of a month column's title.
    static int monthColumn(QAbstractItemModel *model, const QDate &m)
    {
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString()
                == QStringLiteral("%1/%2").arg(m.month()).arg(m.year() % 100, 2, 10, QLatin1Char('0')))
                return c;
        return -1;
    }
    // Every text of the report the action previews, its lines joined by
    // "\r", with the item that printed it; the preview is closed.
    static QList<QPair<QString, QString>> previewTexts(const std::function<void()> &action)
    {
        InstallNukPreview();
        QList<QPair<QString, QString>> texts;
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *preview = qobject_cast<Tnukrep *>(QApplication::activeModalWidget());
            if (!preview || seen || !preview->Printer() || preview->Printer()->Busy() || preview->Printer()->PageCount() == 0)
                return;
            seen = true;
            for (const TReportPage &page : preview->Printer()->Document().pages)
                for (const TReportPrimitive &p : page.primitives)
                    if (p.kind == TReportPrimitive::Text)
                        texts << qMakePair(p.name, QString(p.text).replace(QLatin1Char('\n'), QLatin1Char('\r')));
            preview->close();
        });
        poll.start(20);
        action();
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
    // Opens a bar group by a click on its header, as the user does.
    static void openGroup(int index)
    {
        QList<QAbstractButton *> headers;
        for (QAbstractButton *b : TDiziduMain::Instance()->Bar->findChildren<QAbstractButton *>())
            if (b->objectName() == QLatin1String("qt_toolbox_toolboxbutton"))
                headers << b;
        std::sort(headers.begin(), headers.end(),
                  [](QAbstractButton *a, QAbstractButton *b) { return a->y() < b->y(); });
        QVERIFY(index < headers.size());
        QTest::mouseClick(headers[index], Qt::LeftButton);
        QCOMPARE(TDiziduMain::Instance()->Bar->currentIndex(), index);
    }
    // The window with its views' forms, on project P1, for a keyboard walk.
    void startForWalk()
    {
        InstallCashFlowViews();
        InstallBaseBudgetForms();
        start();
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        window()->NukListBoxNoDb1->RefreshText();
    }
    // What a walk typed into and left, and no fault in it.
    static void verifyWalk(const GridWalkReport &all)
    {
        qInfo("walked: %s", qPrintable(all.walked.join(QStringLiteral(", "))));
        qInfo("skipped: %s", qPrintable(all.skipped.join(QStringLiteral(", "))));
        QVERIFY2(all.failures.isEmpty(), qPrintable(all.failures.join(QLatin1Char('\n'))));
        QVERIFY(!all.walked.isEmpty());
    }
    // The text the grid shows in the current row's column of the field.
    static QString cell(TNukGrid *grid, const QString &field, int row = -1)
    {
        TnukColumn *column = grid->ColumnByField(field);
        if (!column)
            return QStringLiteral("<no column %1>").arg(field);
        const int r = row >= 0 ? row : grid->currentIndex().row();
        return grid->model()->index(r, column->Index()).data().toString();
    }

    // Project P1's control report ("בקרת סעיפים") printed through its menu
    // item into the walk, after the clause rows were changed by the updates.
    void printControlReport(PrintEntryWalk &walk, const QStringList &updates)
    {
        start();
        TDiziduMain *w = window();
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        w->RefreshProjectDizidu();
        for (const QString &update : updates)
            ExecSql(DM->DB, update);
        DM_tkz->BuildBdgSaSql();
        QAction *plain = w->ClauseReportsMenu->findChild<QAction *>(QStringLiteral("Rep_Bakara"));
        walk.Run(QStringLiteral("control"), [plain] { plain->trigger(); });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Dizidu"));
        PasswordHash::SetTestIterations(1000);
        QVERIFY(m_systemConfig.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, m_systemConfig.path());
        QVERIFY(m_userConfig.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_userConfig.path());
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
        TDiziduMain::ChooseSpaces = nullptr;
        TDiziduMain::AskNewPassword = nullptr;
    }
    void cleanup()
    {
        DestroyBillApprovalWindow();
        TMain::ShowBillApproval = nullptr;
        DestroyDiziduMainWindow();
        TMain::RunStartWindow = nullptr;
        delete m_main;
        m_main = nullptr;
        delete DM;
        DestroySecurityForm();
        m_db.reset();
        ResetCustomerNumberCache();
    }

    // Login → this window, maximised, its caption; the sub-project window
    // is made but not shown; the clause view with its title; the buttons of
    // later views disabled with the shared note, one with a handler usable.
    void startsInTheBudgetWindow()
    {
        int handled = 0;
        TDiziduMain::SetButtonHandler(QStringLiteral("Btn_Proj_Tahshiv"), [&handled](TDiziduMain &w) {
            ++handled;
            w.ShowWorkForm(new QLabel(QStringLiteral("estimation page")));
        });
        start();
        TDiziduMain *w = window();
        QCOMPARE(w->windowTitle(), QStringLiteral("מערכת תקציב"));
        QVERIFY(w->windowState() & Qt::WindowMaximized);
        QVERIFY(!m_main->isVisible());
        QVERIFY(m_main->Initialised);
        QCOMPARE(w->Kot->text(), QStringLiteral("סעיפי תקציב לפרויקט"));
        QCOMPARE(w->ViewNumber(), 1);
        QCOMPARE(w->NukListBoxNoDb1->text(), DM->Tb_Pr->FieldByName(QStringLiteral("Teur")).AsString());
        QVERIFY(w->SpeedButton3->isVisible());
        // The window and its grids lie on the screen.
        const QRect screen = w->screen()->availableGeometry();
        QVERIFY(screen.contains(w->frameGeometry()));
        QVERIFY(w->NukGrid2->isVisible());
        const QRect grid(w->NukGrid2->mapToGlobal(QPoint(0, 0)), w->NukGrid2->size());
        QVERIFY(screen.contains(grid));
        QVERIFY(w->GridShk->mapToGlobal(QPoint(0, 0)).y() > grid.top());
        for (const char *name : {"Btn_Proj_Tazrim", "Btn_Proj_Hahnasot", "Btn_Comp_Tkz", "Btn_Comp_Tazrim",
                                 "SpeedButton4", "SpeedButton6"}) {
            QAbstractButton *b = button(QLatin1String(name));
            QVERIFY2(b && !b->isEnabled(), name);
            QCOMPARE(b->toolTip(), QStringLiteral("חלון זה אינו זמין עדיין"));
        }
        // The clause reports' estimation is the window's own.
        QAction *estimation = w->ClauseReportsMenu->findChild<QAction *>(QStringLiteral("Rep_Tahshiv"));
        QVERIFY(estimation && estimation->isEnabled());
        QCOMPARE(estimation->toolTip(), QStringLiteral("תחשיב סעיפים"));
        QAbstractButton *tahshiv = button(QStringLiteral("Btn_Proj_Tahshiv"));
        QVERIFY(tahshiv->isEnabled());
        QTest::mouseClick(tahshiv, Qt::LeftButton);
        QCOMPARE(handled, 1);
        QPointer<QWidget> docked = w->WorkForm();
        QVERIFY(docked && docked->isVisible());
        QCOMPARE(w->WorkArea->currentWidget(), docked.data());
        // Another view takes the work area back: the docked form goes.
        QTest::mouseClick(button(QStringLiteral("Btn_Proj_Tkz_Grps")), Qt::LeftButton);
        QCOMPARE(w->ViewNumber(), 2);
        QCOMPARE(w->Kot->text(), QStringLiteral("קבוצות תקציב לפרויקט"));
        QTRY_VERIFY(!docked);
        QVERIFY(w->NukGrid5->isVisible());
        QVERIFY(!w->NavigatorProj->isVisible());
        // A group's header opens its first view: the system's settings.
        w->Bar->setCurrentIndex(2);
        QCOMPARE(w->Kot->text(), QStringLiteral("הגדרות מערכת"));
        QVERIFY(w->PanelSystem->isVisible() && !w->PanelProj->isVisible());
        w->Bar->setCurrentIndex(0);
        QCOMPARE(w->ViewNumber(), 1);
        QVERIFY(w->PanelProj->isVisible());
        QCOMPARE(w->NavigatorProj->height(), 27);
        // The details view: no reports button.
        QTest::mouseClick(button(QStringLiteral("Btn_Proj_Pratim")), Qt::LeftButton);
        QCOMPARE(w->ViewNumber(), 0);
        QVERIFY(!w->SpeedButton3->isVisible());
    }

    // The refresh of the project's budget in its order: the card's lines
    // closed, the groups reopened, the clause kept while the list is
    // rebuilt, the group totals, the totals row, the cash flow, the flag
    // cleared.
    void refreshOrder()
    {
        start();
        TDM &dm = *DM;
        QVERIFY(dm.Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        window()->NukListBoxNoDb1->RefreshText();
        QCOMPARE(window()->CurrentProject(), QStringLiteral("P1"));
        QVERIFY(dm.Tb_bdgSa->Locate(QStringLiteral("Sa"), 2));
        dm.Tb_bdgTahshiv->Open();
        QStringList events;
        auto record = [&events](TDataSet &ds, const char *what, TDataSet::Event TDataSet::*event) {
            auto previous = ds.*event;
            ds.*event = [&events, what, previous](TDataSet &d) {
                if (previous)
                    previous(d);
                events << QLatin1String(what);
            };
        };
        record(*dm.Tb_bdgTahshiv, "details closed", &TDataSet::AfterClose);
        record(*dm.Tb_bdgGrp, "groups", &TDataSet::AfterOpen);
        record(*dm.Tb_bdgSa, "table rebuilt", &TDataSet::AfterOpen);
        record(*dm.Tb_bdgTkzGrp, "group totals", &TDataSet::AfterOpen);
        record(*dm.Tb_bdgShk, "totals row", &TDataSet::AfterOpen);
        TDiziduMain::RefreshCashFlow = [&events](TDiziduMain &) {
            events << QStringLiteral("cash flow");
            DM_tkz->DiziduChanged = true;
        };
        QObject::connect(window(), &TDiziduMain::ProjectDiziduRefreshed, window(), [&events] {
            events << (DM_tkz->DiziduChanged ? QStringLiteral("flag set") : QStringLiteral("flag cleared"));
        });
        DM_tkz->DiziduChanged = true;
        window()->RefreshProjectDizidu();
        QCOMPARE(events, (QStringList{QStringLiteral("details closed"), QStringLiteral("groups"),
                                      QStringLiteral("table rebuilt"), QStringLiteral("group totals"),
                                      QStringLiteral("totals row"), QStringLiteral("cash flow"),
                                      QStringLiteral("flag set")}));
        QVERIFY(!DM_tkz->DiziduChanged);
        QCOMPARE(dm.Tb_bdgSa->FieldByName(QStringLiteral("Sa")).AsInteger(), 2);
        QVERIFY(!dm.Tb_bdgTahshiv->Active());
        // The clause list shows the project's clauses with their totals.
        QVERIFY(dm.Tb_bdgSa->Locate(QStringLiteral("Sa"), 1));
        QCOMPARE(dm.Tb_bdgSa->FieldByName(QStringLiteral("Basis")).AsFloat(), 1500.0);
        QCOMPARE(dm.Tb_bdgSa->FieldByName(QStringLiteral("Meudkan")).AsFloat(), 1700.0);
    }

    void amountTexts_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("thousands");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole amount") << "Basis" << QVariant(1234567.0) << false << "1,234,567";
        QTest::newRow("thousands") << "Basis" << QVariant(1234567.0) << true << "1,235";
        QTest::newRow("below 500 in thousands") << "Basis" << QVariant(499.0) << true << "";
        QTest::newRow("zero") << "Basis" << QVariant(0.0) << false << "";
        QTest::newRow("null") << "Basis" << QVariant() << true << "";
        QTest::newRow("percent stays") << "AhuzBtz" << QVariant(45.5) << true << "45.5";
    }
    void amountTexts()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(bool, thousands);
        QFETCH(QString, text);
        start();
        TDiziduMain *w = window();
        w->CheckBox2->setChecked(thousands);
        std::unique_ptr<TNukTable> q(NewNukTable(DM->DB));
        q->SQL.Assign({QStringLiteral("SELECT CAST(:V AS double precision) AS ") + field});
        if (value.isValid())
            q->ParamByName(QStringLiteral("V")).SetAsFloat(value.toDouble());
        else
            q->ParamByName(QStringLiteral("V")).Clear();
        q->Open();
        w->HookAmountGetText(*q);
        // The data module's budget datasets reach the same display through
        // the sub-project window.
        m_main->HookAmountGetText(*q);
        QCOMPARE(q->FieldByName(field).DisplayText(), text);
        QCOMPARE(w->TotalsColumnList().endsWith(QStringLiteral("/1000")), thousands);
    }

    // A clause whose updated budget is below its contracts and its
    // not-covered amount shows FFD9C6 in the grid and the workbook; with
    // contract detail the clause rows are D9FFFF and contract rows plain.
    void clauseColours_data()
    {
        QTest::addColumn<bool>("detail");
        QTest::addColumn<int>("sug");
        QTest::addColumn<double>("meudkan");
        QTest::addColumn<int>("colour");
        QTest::newRow("over budget") << false << 1 << 100.0 << 0xFFD9C6;
        QTest::newRow("within budget") << false << 1 << 120.0 << -1;
        QTest::newRow("detail: clause row") << true << 1 << 120.0 << 0xD9FFFF;
        QTest::newRow("detail: contract row") << true << 2 << 100.0 << -1;
    }
    void clauseColours()
    {
        QFETCH(bool, detail);
        QFETCH(int, sug);
        QFETCH(double, meudkan);
        QFETCH(int, colour);
        start();
        TDiziduMain *w = window();
        w->CheckBox1->blockSignals(true);
        w->CheckBox1->setChecked(detail);
        w->CheckBox1->blockSignals(false);
        std::unique_ptr<TNukTable> q(NewNukTable(DM->DB));
        q->SQL.Assign({QStringLiteral("SELECT %1 AS Sug,CAST(%2 AS double precision) AS Meudkan,"
                                      "CAST(80 AS double precision) AS Hoz,CAST(30 AS double precision) AS LeloKisuy")
                           .arg(sug)
                           .arg(meudkan)});
        q->Open();
        QCOMPARE(w->ClauseRowColour(q.get()), colour);
        std::unique_ptr<TNukGrid> grid = NewGridFor(*q);
        int excel = -1;
        w->NukGrid2->OnGridToExcelDrawCell(*grid, excel, grid->Columns(0));
        // The workbook takes the colour as the platform's BGR value.
        const int bgr = colour < 0 ? -1 : ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
        QCOMPARE(excel, bgr);
    }

    // With contract detail the clause rows are light cyan, but the row the
    // user stands on keeps the grid's dark current-row colour under its
    // white text.
    void currentRowReadable()
    {
        start();
        TDiziduMain *w = window();
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        QTest::mouseClick(w->CheckBox1, Qt::LeftButton);
        QVERIFY(w->CheckBox1->isChecked());
        w->RefreshProjectDizidu();
        TNukGrid *grid = w->NukGrid2;
        QVERIFY(DM->Tb_bdgSa->Locate(QStringLiteral("Sug;Sa"), QVariantList{1, 2}));
        const int current = grid->currentIndex().row();
        const int other = DM->Tb_bdgSa->Locate(QStringLiteral("Sug;Sa"), QVariantList{1, 1}) ? grid->currentIndex().row() : -1;
        QVERIFY(other >= 0 && other != current);
        QVERIFY(DM->Tb_bdgSa->Locate(QStringLiteral("Sug;Sa"), QVariantList{1, 2}));
        const int teur = grid->ColumnByField(QStringLiteral("Teur"))->Index();
        const int basis = grid->ColumnByField(QStringLiteral("Basis"))->Index();
        grid->SetSelectedIndex(basis);
        QApplication::processEvents();
        const QImage shot = grid->viewport()->grab().toImage();
        auto at = [&](int row) {
            const QRect r = grid->visualRect(grid->model()->index(row, teur));
            return shot.pixelColor(r.left() + 3, r.top() + 2);
        };
        QCOMPARE(at(other), QColor(0xD9, 0xFF, 0xFF));
        QCOMPARE(at(current), grid->ColorActiveRec);
    }

    // The control report with subtotals: each group's subtotal row prints
    // its amounts as the grid shows them ("#,###"), as the totals row.
    void controlReportSubtotals()
    {
        start();
        TDiziduMain *w = window();
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        m_db->exec(QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Teur,Kam,Prc,Tot) VALUES ('P1',2,1,'Brick',1,123456,123456)"));
        w->RefreshProjectDizidu();
        QAction *action = w->ClauseReportsMenu->findChild<QAction *>(QStringLiteral("Rep_BakaraSubtotals"));
        const auto texts = previewTexts([action] { action->trigger(); });
        QCOMPARE(of(texts, QStringLiteral("FooterBand1_Basis")), (QStringList{QStringLiteral("123,456"), QStringLiteral("1,500")}));
        QCOMPARE(of(texts, QStringLiteral("FooterBand1_Hoz")), (QStringList{QString(), QString()}));
        QCOMPARE(of(texts, QStringLiteral("SummaryBand_Basis")), QStringList{QStringLiteral("124,956")});
        // In thousands the subtotals are thousands too.
        QTest::mouseClick(w->CheckBox2, Qt::LeftButton);
        QVERIFY(w->ThousandsShown());
        const auto thousands = previewTexts([action] { action->trigger(); });
        QCOMPARE(of(thousands, QStringLiteral("FooterBand1_Basis")), (QStringList{QStringLiteral("123"), QStringLiteral("2")}));
    }

    // The listing's "% ביצוע" under each group and under all is what was
    // executed over what contracts and uncovered estimates hold (as the
    // totals row), not a sum of the rows' percents; a group with none prints
    // empty; thousands change nothing in a percent.
    void controlReportPercent_data()
    {
        QTest::addColumn<bool>("thousands");
        QTest::newRow("whole amounts") << false;
        QTest::newRow("thousands") << true;
    }
    void controlReportPercent()
    {
        QFETCH(bool, thousands);
        start();
        TDiziduMain *w = window();
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        m_db->exec(QStringLiteral("INSERT INTO bdgGrp (Pr,Grp,Teur) VALUES ('P1','200','Roof')"));
        m_db->exec(QStringLiteral("INSERT INTO bdgSa (Pr,Sa,SaDisp,Teur,Grp) VALUES ('P1',3,'1100','Gamma','200')"));
        if (thousands)
            QTest::mouseClick(w->CheckBox2, Qt::LeftButton);
        QCOMPARE(w->ThousandsShown(), thousands);
        w->RefreshProjectDizidu();
        // Beta (no group) 2,000 of 3,000 + 1,000 executed, Alpha 250 of 1,000.
        ExecSql(DM->DB, QStringLiteral("UPDATE TmpTkzTable SET Hoz=3000,LeloKisuy=1000,BtzBasis=2000,AhuzBtz=50 WHERE Sa=2"));
        ExecSql(DM->DB, QStringLiteral("UPDATE TmpTkzTable SET Hoz=1000,LeloKisuy=0,BtzBasis=250,AhuzBtz=25 WHERE Sa=1"));
        DM_tkz->BuildBdgSaSql();
        QVERIFY(DM->Tb_bdgSa->Locate(QStringLiteral("Sa"), 1));
        QCOMPARE(cell(w->NukGrid2, QStringLiteral("AhuzBtz")), QStringLiteral("25"));
        QAction *subtotals = w->ClauseReportsMenu->findChild<QAction *>(QStringLiteral("Rep_BakaraSubtotals"));
        const auto texts = previewTexts([subtotals] { subtotals->trigger(); });
        QCOMPARE(of(texts, QStringLiteral("FooterBand1_AhuzBtz")),
                 (QStringList{QStringLiteral("50.0"), QStringLiteral("25.0"), QString()}));
        QCOMPARE(of(texts, QStringLiteral("SummaryBand_AhuzBtz")), QStringList{QStringLiteral("45.0")});
        QAction *plain = w->ClauseReportsMenu->findChild<QAction *>(QStringLiteral("Rep_Bakara"));
        const auto plainTexts = previewTexts([plain] { plain->trigger(); });
        QCOMPARE(of(plainTexts, QStringLiteral("SummaryBand_AhuzBtz")), QStringList{QStringLiteral("45.0")});
    }

    // The control report totals its allocation and both deviations as the
    // totals row does (a 9-digit negative deviation read back from the PDF
    // with its sign in front), and a long description wraps inside its row
    // with every word on the page.
    void controlReportDeviationTotals()
    {
        const QString longName = QStringLiteral("Reinforced concrete walls, parking levels, curing");
        PrintEntryWalk walk;
        printControlReport(walk, {QStringLiteral("UPDATE TmpTkzTable SET Teur='%1',Hoz=3000000,LeloKisuy=0,Meudkan=123576785,"
                                                 "BtzBasis=2000000,Allocation=2500000 WHERE Sa=1")
                                      .arg(longName),
                                  QStringLiteral("UPDATE TmpTkzTable SET Hoz=1000,LeloKisuy=500,Meudkan=0,BtzBasis=250,"
                                                 "Allocation=0 WHERE Sa=2")});
        QCOMPARE(walk.Printouts(), size_t(1));
        const TReportDocument &doc = walk.Kept().front().pages;
        const QStringList tall = KeptPrintouts::TextsTallerThanCells(doc, QStringLiteral("Detail_Teur"));
        QVERIFY2(tall.isEmpty(), qPrintable(tall.join(QLatin1Char('\n'))));
        const auto printed = [&doc](const QString &name) {
            for (const TReportPage &page : doc.pages)
                if (const TReportPrimitive *p = page.FindByName(name))
                    return p->text;
            return QStringLiteral("<absent>");
        };
        QCOMPARE(printed(QStringLiteral("SummaryBand_StiatHoz")), QStringLiteral("-120,575,285"));
        QCOMPARE(printed(QStringLiteral("SummaryBand_StiatBtz")), QStringLiteral("-499,750"));
        QCOMPARE(printed(QStringLiteral("SummaryBand_Allocation")), QStringLiteral("2,500,000"));
        const QString pdf = PdfTextOf(doc);
        if (pdf.isEmpty())
            QSKIP("pdftotext is missing");
        for (const char *value : {"-120,576,785", "-120,575,285", "-499,750", "-500,000"})
            QVERIFY2(pdf.contains(QLatin1String(value)), qPrintable(QLatin1String(value) + QLatin1Char('\n') + pdf));
        for (const QString &word : longName.split(QLatin1Char(' ')))
            QVERIFY2(pdf.contains(QString(word).remove(QLatin1Char(','))), qPrintable(word));
    }

    // A description that wraps grows its row on the control report, and
    // the grown row leaves its last line as clear of the rule below as a
    // one-line row leaves its line (the grid's rules sit a little above
    // each row's foot).
    void controlReportWrappedRowClear_data()
    {
        QTest::addColumn<QString>("description");
        QTest::newRow("Hebrew, 60 letters") << QStringLiteral("עבודות בטון מזוין לקירות חניון תת קרקעי כולל אשפרה ותבניות");
        QTest::newRow("English, three lines") << QStringLiteral(
            "Reinforced concrete walls, parking levels, curing, formwork and pumping to the upper floors");
    }
    void controlReportWrappedRowClear()
    {
        QFETCH(QString, description);
        PrintEntryWalk walk;
        printControlReport(walk, {QStringLiteral("UPDATE TmpTkzTable SET Teur='%1' WHERE Sa=1").arg(description),
                                  QStringLiteral("UPDATE TmpTkzTable SET Teur='Beta' WHERE Sa=2")});
        QCOMPARE(walk.Printouts(), size_t(1));
        const TReportDocument &doc = walk.Kept().front().pages;
        const TReportPrimitive *row = nullptr;
        for (const TReportPage &page : doc.pages)
            for (const TReportPrimitive &p : page.primitives)
                if (p.name == QLatin1String("Detail_Teur") && p.text == description)
                    row = &p;
        QVERIFY(row);
        const double line = TQuickRep::MeasureTextHeight(row->font, QString(), 0, false);
        QVERIFY2(row->rect.height() > 1.5 * line, qPrintable(QString::number(row->rect.height())));
        const QStringList onRule = KeptPrintouts::WrappedTextsOnRuleBelow(doc, QStringLiteral("Detail_Teur"));
        QVERIFY2(onRule.isEmpty(), qPrintable(onRule.join(QLatin1Char('\n'))));
        const QStringList tall = KeptPrintouts::TextsTallerThanCells(doc, QStringLiteral("Detail_Teur"));
        QVERIFY2(tall.isEmpty(), qPrintable(tall.join(QLatin1Char('\n'))));
    }

    // Without projects yet: the groups view's caption band shows its
    // captions over their columns.
    void groupBandOfAnEmptyProject()
    {
        start(nullptr, false);
        TDiziduMain *w = window();
        QTest::mouseClick(button(QStringLiteral("Btn_Proj_Tkz_Grps")), Qt::LeftButton);
        QApplication::processEvents();
        QWidget *band = w->PanelBandGrps;
        QHeaderView *header = w->NukGrid5->horizontalHeader();
        auto *first = band->findChild<TCanvasPanel *>(QStringLiteral("NukGrid5_Panel_1"));
        QVERIFY(first);
        QTRY_VERIFY(first->isVisible());
        QCOMPARE(first->Caption(), QStringLiteral("קבוצת תקציב"));
        // Over the code and description columns.
        const int codeRight =
            band->mapFromGlobal(header->viewport()->mapToGlobal(QPoint(header->sectionViewportPosition(0) + header->sectionSize(0), 0))).x();
        QVERIFY2(qAbs(first->geometry().right() + 1 - codeRight) <= 2,
                 qPrintable(QStringLiteral("%1 vs %2").arg(first->geometry().right()).arg(codeRight)));
    }

    // The group picker's list (Alt+Down) titles its columns in the
    // program's language.
    void groupPickerTitles()
    {
        start();
        TDiziduMain *w = window();
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        QStringList titles;
        whenOpen([&titles](THlp *list) {
            QHeaderView *header = list->grd->horizontalHeader();
            for (int i = 0; i < header->count(); ++i)
                if (!header->isSectionHidden(i))
                    titles << header->model()->headerData(i, Qt::Horizontal).toString();
            QTest::keyClick(list, Qt::Key_Escape);
        });
        w->NukListBoxNoDb2->setFocus();
        QTest::keyClick(w->NukListBoxNoDb2, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyClick(w->NukListBoxNoDb2, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(titles, (QStringList{QStringLiteral("קבוצה"), QStringLiteral("תאור")}));
    }

    // The project box has a visible button beside it; a click opens the
    // project list, with its New, as Alt+Down does.
    void projectBoxButton()
    {
        start();
        TDiziduMain *w = window();
        auto *btn = w->PanelProj->findChild<TNukListBtn *>(QStringLiteral("NukListBtn1"));
        QVERIFY(btn);
        QVERIFY(btn->isVisible());
        QVERIFY(btn->width() > 10 && btn->height() > 10);
        bool opened = false, canAdd = false;
        whenOpen([&](THlp *list) {
            opened = true;
            canAdd = list->SpeedButtonNew && list->SpeedButtonNew->isVisible() && list->SpeedButtonNew->isEnabled();
            QTest::keyClick(list, Qt::Key_Escape);
        });
        QTest::mouseClick(btn, Qt::LeftButton);
        QTRY_VERIFY(opened);
        QVERIFY(canAdd);
    }

    // The project list moves the project table itself. Closed without a
    // choice after moving in it, the window stays on the project it showed;
    // after the shown project is deleted in it, the box names the project
    // the window now reads (never the deleted one over another's data).
    void projectListLeavesTheBoxTrue_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("deleteShown");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("afterName");
        QTest::newRow("moved in the list, closed") << QStringLiteral("P1") << false << false << QStringLiteral("P1")
                                                   << QStringLiteral("Tower");
        QTest::newRow("the shown project deleted") << QStringLiteral("P2") << true << false << QStringLiteral("P1")
                                                   << QStringLiteral("Tower");
        QTest::newRow("another project chosen") << QStringLiteral("P1") << false << true << QStringLiteral("P2")
                                                << QStringLiteral("Harbour");
    }
    void projectListLeavesTheBoxTrue()
    {
        QFETCH(QString, shown);
        QFETCH(bool, deleteShown);
        QFETCH(bool, chosen);
        QFETCH(QString, after);
        QFETCH(QString, afterName);
        start();
        TDiziduMain *w = window();
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), shown));
        w->NukListBoxNoDb1->RefreshText();
        QCOMPARE(w->CurrentProject(), shown);
        MessageAnswers answers;
        bool done = false;
        whenOpen([&](THlp *list) {
            if (deleteShown) {
                QTest::mouseClick(list->SpeedButtonDelete, Qt::LeftButton);
            } else if (chosen) {
                QTest::keyClick(list->grd, Qt::Key_Down);
                QTest::keyClick(list->grd, Qt::Key_Return);
                done = true;
                return;
            } else {
                QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P2")));
            }
            QTest::keyClick(list, Qt::Key_Escape);
            done = true;
        });
        QTest::keyClick(w->NukListBoxNoDb1, Qt::Key_Down, Qt::AltModifier);
        QTRY_VERIFY(done);
        QTRY_COMPARE(w->CurrentProject(), after);
        QCOMPARE(w->NukListBoxNoDb1->text(), afterName);
        // The budget shown is the named project's (P2 has no clauses).
        QCOMPARE(DM->Tb_bdgSa->IsEmpty(), after == QLatin1String("P2"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.Pr WHERE Pr='P2'")).toInt(), deleteShown ? 0 : 1);
        if (deleteShown)
            QCOMPARE(answers.texts, QStringList{QStringLiteral("האם ברצונך למחוק את הפרויקט?")});
    }

    // A project another user (or the orders program) opened while this
    // window runs is in the project list when it opens; closed without a
    // choice, the window stays on its project and its contracts; chosen, it
    // is the window's project.
    void projectOpenedMeanwhile()
    {
        start();
        TDiziduMain *w = window();
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        QVERIFY(DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("0001")));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P3','Bridge',1,0)"));
        const QStringList listed = textsListedOnAltDown(w->NukListBoxNoDb1);
        QVERIFY2(listed.contains(QStringLiteral("Bridge")), qPrintable(listed.join(QLatin1Char(','))));
        QCOMPARE(w->CurrentProject(), QStringLiteral("P1"));
        QCOMPARE(w->NukListBoxNoDb1->text(), QStringLiteral("Tower"));
        QCOMPARE(CurrentText(DM->Tb_Tpr, "Tpr"), QStringLiteral("0001"));
        // Chosen from the list (two rows down from Tower), the new project
        // is the window's.
        whenOpen([&](THlp *list) {
            QTest::keyClick(list->grd, Qt::Key_Down);
            QTest::keyClick(list->grd, Qt::Key_Down);
            QTest::keyClick(list->grd, Qt::Key_Return);
        });
        w->NukListBoxNoDb1->setFocus();
        QTest::keyClick(w->NukListBoxNoDb1, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyClick(w->NukListBoxNoDb1, Qt::Key_Down, Qt::AltModifier);
        QTRY_COMPARE(w->CurrentProject(), QStringLiteral("P3"));
        QCOMPARE(w->NukListBoxNoDb1->text(), QStringLiteral("Bridge"));
    }

    // A space added by another user while the window shows the project is
    // listed when the space list opens; the chosen space stays.
    void spaceAddedMeanwhile()
    {
        start();
        TDiziduMain *w = window();
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        QVERIFY(DM->Tb_SpWA2->Locate(QStringLiteral("Sp"), QStringLiteral("A")));
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) VALUES ('P1','C','Flat C')"));
        const QStringList listed = textsListedOnAltDown(w->NukListBoxNoDb6);
        QVERIFY2(listed.contains(QStringLiteral("Flat C")), qPrintable(listed.join(QLatin1Char(','))));
        QCOMPARE(CurrentText(DM->Tb_SpWA2, "Sp"), QStringLiteral("A"));
        QCOMPARE(w->CurrentProject(), QStringLiteral("P1"));
    }

    // Estimation to the workbook: a clause, then its two estimate lines and
    // its change, of the whole project.
    void estimationKinds()
    {
        start();
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        window()->NukListBoxNoDb1->RefreshText();
        // The search filter does not apply to the workbook.
        window()->FilterText->setText(QStringLiteral("nothing like it"));
        window()->FilterBtn->setChecked(true);
        std::unique_ptr<TQuery> q = window()->EstimationQuery();
        QStringList rows;
        for (q->First(); !q->Eof(); q->Next())
            rows << q->FieldByName(QStringLiteral("Sa")).AsString() + QLatin1Char(':')
                        + q->FieldByName(QStringLiteral("Sug")).AsString();
        QCOMPARE(rows, (QStringList{"1:1", "1:2", "1:2", "1:3", "2:1"}));
        QCOMPARE(q->FieldByName(QStringLiteral("Basis")).DisplayName(), QStringLiteral("בסיס"));
        QVERIFY(!q->FieldByName(QStringLiteral("Sug")).Visible);
    }

    // The search finds a clause by one of its change lines; a quote in the
    // text is only text.
    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("clauses");
        QTest::newRow("by a change line") << "Extra" << QStringList{"1000"};
        QTest::newRow("by description") << "Beta" << QStringList{"1050"};
        QTest::newRow("a quote") << "O'Neil" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, clauses);
        start();
        TDiziduMain *w = window();
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        w->FilterText->setFocus();
        w->FilterText->setText(text);
        QTest::keyClick(w->FilterText, Qt::Key_Return);
        QVERIFY(w->FilterBtn->isChecked());
        QStringList shown;
        for (DM->Tb_bdgSa->First(); !DM->Tb_bdgSa->Eof(); DM->Tb_bdgSa->Next())
            shown << DM->Tb_bdgSa->FieldByName(QStringLiteral("SaDisp")).AsString();
        QCOMPARE(shown, clauses);
        QTest::keyClick(w->FilterText, Qt::Key_Escape);
        QVERIFY(!w->FilterBtn->isChecked());
        QCOMPARE(DM->Tb_bdgSa->RecordCount(), 2);
    }

    // Without the right to change the budget its datasets are read-only;
    // without the back-office right the system group is not there.
    void rights_data()
    {
        QTest::addColumn<QStringList>("refused");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("groups");
        QTest::newRow("all rights") << QStringList{} << false << 3;
        QTest::newRow("no budget changes") << QStringList{"UpdateDiziduTkz"} << true << 3;
        QTest::newRow("no back office") << QStringList{"BackOffice"} << false << 2;
    }
    void rights()
    {
        QFETCH(QStringList, refused);
        QFETCH(bool, readOnly);
        QFETCH(int, groups);
        auto *main = new RightsMain;
        main->refused = refused;
        start(main);
        TDiziduMain *w = window();
        QCOMPARE(w->BudgetReadOnly(), readOnly);
        for (TQuery *q : {DM->Tb_bdgSa, DM->Tb_bdgGrp, DM->Tb_bdgTahshiv, DM->Tb_bdgShinuyim, DM->Tb_bdgTaz})
            QCOMPARE(q->ReadOnlySet(), readOnly);
        QCOMPARE(w->Bar->count(), groups);
        if (groups == 2)
            QVERIFY(!button(QStringLiteral("Btn_System_Users"))->isVisibleTo(w));
    }

    void withNoneSp_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("result");
        QTest::newRow("two spaces") << "('A','B')" << "('*','A','B')";
        QTest::newRow("nothing chosen") << "('')" << "('*','')";
    }
    void withNoneSp()
    {
        QFETCH(QString, list);
        QFETCH(QString, result);
        QCOMPARE(TSelectSpForm::WithSpaceless(list), result);
    }

    // The combined-spaces row asks for the spaces; "spaceless too" adds the
    // code of the contracts booked to no space; the box sits on the picker
    // under its filters.
    void spacePicker()
    {
        start();
        TDiziduMain *w = window();
        QVERIFY(w->SelectSpForm && w->WithNoneSp);
        QCOMPARE(w->WithNoneSp->parentWidget(), w->SelectSpForm->Panel2);
        QCOMPARE(w->WithNoneSp->geometry().topLeft(), QPoint(0, 40));
        QCOMPARE(w->WithNoneSp->text(), QStringLiteral("הוסף לבחירה תתי פרויקט לא חלליים"));
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        QVERIFY(DM->Tb_SpWA2->Locate(QStringLiteral("Sp"), QString()));
        QVERIFY(DM->Projects->IsMerubaSpSelected());
        bool asked = false;
        QStringList titles;
        QTimer::singleShot(0, w, [w, &asked, &titles] {
            asked = w->SelectSpForm->isVisible();
            // The columns titled in the program's language.
            TNukGrid *g = w->SelectSpForm->NukGrid1;
            for (int i = 0; i < g->ColumnCount(); ++i)
                if (g->Columns(i).Visible && !g->isColumnHidden(i))
                    titles << g->Columns(i).Caption();
            w->SelectSpForm->SelectAllBtnClick();
            w->WithNoneSp->setChecked(true);
            QTest::mouseClick(w->SelectSpForm->OkBtn, Qt::LeftButton);
        });
        w->NukListBoxNoDb6->RefreshText();
        QVERIFY(asked);
        QCOMPARE(titles, (QStringList{QStringLiteral("חלל"), QStringLiteral("תאור"), QStringLiteral("סוג"),
                                      QStringLiteral("דגם")}));
        QCOMPARE(w->BudgetSelectedSpaces(), QStringLiteral("('*','A','B')"));
        QCOMPARE(m_main->BudgetSelectedSpaces(), QStringLiteral("('*','A','B')"));

        // Asked again (one space chosen in the box, then the combined row
        // again), one space marked and the picker left with "סגור": nothing
        // is chosen, the spaces chosen before stand.
        QVERIFY(DM->Tb_SpWA2->Locate(QStringLiteral("Sp"), QStringLiteral("A")));
        w->NukListBoxNoDb6->RefreshText();
        QVERIFY(DM->Tb_SpWA2->Locate(QStringLiteral("Sp"), QString()));
        asked = false;
        QTimer::singleShot(0, w, [w, &asked] {
            asked = w->SelectSpForm->isVisible();
            TNukGrid *g = w->SelectSpForm->NukGrid1;
            const QRect r = g->visualRect(g->model()->index(0, 1));
            QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
            QTest::mouseClick(w->SelectSpForm->BitBtn1, Qt::LeftButton);
        });
        w->NukListBoxNoDb6->RefreshText();
        QVERIFY(asked);
        QCOMPARE(w->BudgetSelectedSpaces(), QStringLiteral("('*','A','B')"));
    }

    // The users page: the password never shows and is stored as a hash;
    // the superuser's name is refused; a new user does not manage rights.
    void usersPage()
    {
        QSettings system(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Nuk Systems"),
                         QStringLiteral("Security"));
        system.setValue(QStringLiteral("SuperUserName"), QStringLiteral("Boss"));
        system.sync();
        start();
        TDiziduMain *w = window();
        QTest::mouseClick(button(QStringLiteral("Btn_System_Users")), Qt::LeftButton);
        QCOMPARE(w->Kot->text(), QStringLiteral("רשימת משתמשים"));
        QVERIFY(DM->Tb_Users->Active());
        QStringList columns;
        for (int i = 0; i < w->NukGridUsers->ColumnCount(); ++i)
            columns << w->NukGridUsers->Columns(i).FieldName;
        QCOMPARE(columns, (QStringList{"UserName", "FullName"}));
        QVERIFY(!DM->Tb_Users->FindField(QStringLiteral("Pass")));

        TDataSet &users = *DM->Tb_Users;
        users.Append();
        QCOMPARE(users.FieldByName(QStringLiteral("bdgUpdateHarshaot")).AsBoolean(), false);
        users.FieldByName(QStringLiteral("UserName")).SetAsString(QStringLiteral("  bOSS"));
        {
            ModalDriver driver;
            QVERIFY_THROWS_EXCEPTION(std::exception, users.Post());
            QCOMPARE(driver.messages, QStringList{QStringLiteral("שם משתמש זה שמור למערכת")});
        }
        users.FieldByName(QStringLiteral("UserName")).SetAsString(QStringLiteral("dana"));
        users.Post();
        QCOMPARE(m_db->value(QStringLiteral("SELECT COALESCE(bdgUpdateHarshaot,-1) FROM dbkbl.users WHERE "
                                            "UserName='dana'"))
                     .toInt(),
                 0);
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM dbkbl.users WHERE lower(UserName)='boss'")).toInt(),
                 0);
        QVERIFY(users.Locate(QStringLiteral("UserName"), QStringLiteral("dana")));
        TDiziduMain::AskNewPassword = [](const QString &user) -> std::optional<QString> {
            return user == QLatin1String("dana") ? std::optional<QString>(QStringLiteral("s3cret'x")) : std::nullopt;
        };
        QTest::mouseClick(w->SetPasswordBtn, Qt::LeftButton);
        const QString stored = m_db->value(QStringLiteral("SELECT Pass FROM dbkbl.users WHERE UserName='dana'")).toString();
        QVERIFY(PasswordHash::IsHash(stored));
        QVERIFY(PasswordHash::Matches(QStringLiteral("s3cret'x"), stored));
        system.remove(QStringLiteral("SuperUserName"));
    }

    // The bills facet's totals reach the card's strip while the card shows,
    // each box under its own column of the bills grid; not otherwise.
    void cardBillTotals()
    {
        start();
        TDiziduMain *w = window();
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        QVERIFY(DM->Tb_bdgSa->Locate(QStringLiteral("Sa"), 1));
        const QList<QPair<QString, QString>> totals{{QStringLiteral("BtzBasis_Mon"), QStringLiteral("1,234")}};
        QString text;
        QRect box, column;
        QTimer::singleShot(0, w, [&] {
            TbdgSaForm *card = w->Card;
            card->PageControl1->setCurrentWidget(card->TabSheet4);
            QCoreApplication::processEvents();
            m_main->ShowBillTotals(totals);
            if (auto *edit = card->HHTotalsPanel->findChild<QLineEdit *>(QStringLiteral("TotalDBEdit_BtzBasis_Mon"))) {
                text = edit->text();
                if (edit->isVisible())
                    box = QRect(edit->mapToGlobal(QPoint()), edit->size());
            }
            TNukGrid *grid = card->NukGrid5;
            for (int i = 0; i < grid->ColumnCount(); ++i) {
                if (grid->Columns(i).FieldName == QLatin1String("BtzBasis_Mon")) {
                    QHeaderView *header = grid->horizontalHeader();
                    column = QRect(header->mapToGlobal(QPoint(header->sectionViewportPosition(i), 0)),
                                   QSize(header->sectionSize(i), header->height()));
                }
            }
            card->close();
        });
        w->ShowBudgetClauseCard();
        QCOMPARE(text, QStringLiteral("1,234"));
        QVERIFY(column.isValid());
        QCOMPARE(box.left(), column.left());
        QCOMPARE(box.width(), column.width());
        QVERIFY(box.top() > column.bottom());

        // With the card closed the sub-project window's own strip only.
        m_main->ShowBillTotals({{QStringLiteral("Nuk_BtzBasis"), QStringLiteral("9")}});
        QVERIFY(!w->Card->HHTotalsPanel->findChild<QLineEdit *>(QStringLiteral("TotalDBEdit_Nuk_BtzBasis")));
    }

    // Inserting a clause opens the card on its details, at the code;
    // closing it unchanged refreshes nothing, after a line change once.
    void cardShowings()
    {
        start();
        TDiziduMain *w = window();
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        int refreshes = 0;
        QObject::connect(w, &TDiziduMain::ProjectDiziduRefreshed, w, [&refreshes] { ++refreshes; });
        QString tab;
        QString focused;
        bool showing = false;
        QTimer::singleShot(0, w, [w, &tab, &focused, &showing] {
            showing = w->Card && w->Card->isVisible() && w->BudgetClauseCardShowing();
            tab = w->Card->PageControl1->currentWidget()->objectName();
            focused = w->Card->focusWidget() ? w->Card->focusWidget()->objectName() : QString();
            w->Card->DBEdit1->setText(QStringLiteral("1100"));
            DM->Tb_bdgSa->FieldByName(QStringLiteral("SaDisp")).SetAsString(QStringLiteral("1100"));
            DM->Tb_bdgSa->FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("Gamma"));
            w->Card->close();
        });
        DM->Tb_bdgSa->Append();
        QVERIFY(showing);
        QCOMPARE(tab, QStringLiteral("TabSheet1"));
        QCOMPARE(focused, QStringLiteral("DBEdit1"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT Teur FROM bdgSa WHERE Pr='P1' AND SaDisp='1100'")).toString(),
                 QStringLiteral("Gamma"));
        QCOMPARE(refreshes, 1); // the new clause is a change

        // Unchanged: no refresh.
        refreshes = 0;
        QVERIFY(DM->Tb_bdgSa->Locate(QStringLiteral("Sa"), 1));
        QCOMPARE(w->ShownBudgetClauseCode(), QString());
        QString shownCode;
        QTimer::singleShot(0, w, [w, &shownCode] {
            shownCode = w->ShownBudgetClauseCode();
            w->Card->close();
        });
        w->ShowBudgetClauseCard();
        QCOMPARE(shownCode, QStringLiteral("1000"));
        QCOMPARE(refreshes, 0);

        // A changed estimate line: one refresh, the new totals shown.
        QTimer::singleShot(0, w, [w] {
            TDataSet &lines = *DM->Tb_bdgTahshiv;
            QVERIFY(lines.Locate(QStringLiteral("Num"), 2));
            lines.Edit();
            lines.FieldByName(QStringLiteral("Tot")).SetAsFloat(800);
            lines.Post();
            w->Card->close();
        });
        w->ShowBudgetClauseCard();
        QCOMPARE(refreshes, 1);
        QVERIFY(DM->Tb_bdgSa->Locate(QStringLiteral("Sa"), 1));
        QCOMPARE(DM->Tb_bdgSa->FieldByName(QStringLiteral("Basis")).AsFloat(), 1800.0);
    }

    // Esc closes the card from its grids as from its tabs; in a row being
    // typed it first drops the typing, then the row, and the card stays.
    void cardClosesWithEscapeFromItsGrids_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<bool>("typed");
        QTest::newRow("estimate lines, browsing") << QStringLiteral("NukGrid1") << false;
        QTest::newRow("estimate lines, a value typed") << QStringLiteral("NukGrid1") << true;
        QTest::newRow("bills, read only") << QStringLiteral("NukGrid4") << false;
    }
    void cardClosesWithEscapeFromItsGrids()
    {
        QFETCH(QString, grid);
        QFETCH(bool, typed);
        start();
        TDiziduMain *w = window();
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        QVERIFY(DM->Tb_bdgSa->Locate(QStringLiteral("Sa"), 1));
        const QString before = m_db->value(QStringLiteral("SELECT string_agg(Num||':'||Teur,',' ORDER BY Num) FROM "
                                                          "bdgTahshiv WHERE Pr='P1' AND Sa=1")).toString();
        QList<bool> openAfter;
        bool leftOpen = true;
        QTimer::singleShot(0, w, [&] {
            TbdgSaForm *card = w->Card;
            // A card Esc left open is closed after the checks.
            const auto walk = [&] {
                auto *g = card->findChild<TNukGrid *>(grid);
                card->PageControl1->setCurrentWidget(g->parentWidget());
                card->activateWindow();
                QTRY_VERIFY(g->isVisible());
                g->setFocus();
                QTRY_VERIFY(g->hasFocus());
                const auto esc = [&] {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                    QCoreApplication::processEvents();
                    openAfter << card->isVisible();
                };
                if (typed) {
                    g->SetSelectedIndex(g->ColumnByField(QStringLiteral("Teur"))->Index());
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
                    QVERIFY(g->DataSet()->IsEditing());
                    esc();
                    esc();
                    QVERIFY(!g->DataSet()->IsEditing());
                }
                esc();
                QTRY_VERIFY(!card->isVisible());
                leftOpen = false;
            };
            walk();
            if (card->isVisible())
                card->close();
        });
        w->ShowBudgetClauseCard();
        QVERIFY(!leftOpen);
        QCOMPARE(openAfter.size(), typed ? 3 : 1);
        if (typed)
            QCOMPARE(openAfter.mid(0, 2), (QList<bool>{true, true}));
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Num||':'||Teur,',' ORDER BY Num) FROM bdgTahshiv WHERE "
                                            "Pr='P1' AND Sa=1")).toString(),
                 before);
    }

    // A clause whose save is refused when the card closes (another
    // controller changed it meanwhile) keeps the card open with what was
    // typed, the reason told; cancelled, the card closes and the other
    // controller's text stands.
    void cardRefusedSaveStaysOpen()
    {
        start();
        TDiziduMain *w = window();
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        QVERIFY(DM->Tb_bdgSa->Locate(QStringLiteral("Sa"), 1));
        QStringList modals;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || (w->Card && modal == w->Card) || !modal->isVisible())
                return;
            if (auto *error = qobject_cast<TErrorMsg *>(modal))
                modals << error->Memo1->toPlainText();
            else
                modals << QLatin1String(modal->metaObject()->className());
            modal->close();
        });
        poll.start(20);
        bool openAfterRefusal = false;
        QString typed;
        QTimer::singleShot(0, w, [&] {
            TbdgSaForm *card = w->Card;
            card->DBEdit2->setFocus();
            card->DBEdit2->selectAll();
            QTest::keyClicks(card->DBEdit2, QStringLiteral("Renamed"));
            m_db->exec(QStringLiteral("UPDATE bdgSa SET Teur='Other' WHERE Pr='P1' AND Sa=1"));
            card->close();
            QTRY_VERIFY(!modals.isEmpty());
            openAfterRefusal = card->isVisible();
            typed = card->DBEdit2->text();
            DM->Tb_bdgSa->Cancel();
            card->close();
        });
        w->ShowBudgetClauseCard();
        QVERIFY(openAfterRefusal);
        QCOMPARE(typed, QStringLiteral("Renamed"));
        QVERIFY2(modals.join(QLatin1Char('|')).contains(QStringLiteral("משתמש אחר")), qPrintable(modals.join(QLatin1Char('|'))));
        QVERIFY(!w->Card->isVisible());
        QCOMPARE(m_db->value(QStringLiteral("SELECT Teur FROM bdgSa WHERE Pr='P1' AND Sa=1")).toString(),
                 QStringLiteral("Other"));
    }

    // The clause list's escalation column: hidden at first, shown from the
    // grid's displayed-columns menu, with the clause's amount, on the screen.
    void escalationColumnFromChooser()
    {
        start();
        TDiziduMain *w = window();
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        ExecSql(DM->DB, QStringLiteral("UPDATE TmpTkzTable SET TotHit=12345 WHERE Pr='P1' AND Sa=1"));
        DM_tkz->BuildBdgSaSql();
        QVERIFY(DM->Tb_bdgSa->Locate(QStringLiteral("Sa"), 1));
        TNukGrid *grid = w->NukGrid2;
        TnukColumn *column = grid->ColumnByField(QStringLiteral("TotHit"));
        QVERIFY(column);
        QVERIFY(grid->isColumnHidden(column->Index()));
        // The menu key on the grid, then "תצוגת עמודות" and the column.
        grid->setFocus();
        QContextMenuEvent key(QContextMenuEvent::Keyboard, grid->viewport()->rect().center(),
                              grid->viewport()->mapToGlobal(grid->viewport()->rect().center()));
        QApplication::sendEvent(grid, &key);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QMenu *shown = nullptr;
        for (QAction *a : menu->actions())
            if (a->text() == QStringLiteral("תצוגת עמודות"))
                shown = a->menu();
        QVERIFY(shown);
        shown->popup(menu->geometry().topLeft());
        QAction *escalation = nullptr;
        for (QAction *a : shown->actions())
            if (a->text() == QStringLiteral("סה\"כ התייקרויות"))
                escalation = a;
        QVERIFY(escalation);
        QVERIFY(!escalation->isChecked());
        escalation->trigger();
        shown->close();
        menu->close();
        QApplication::processEvents();
        QVERIFY(!grid->isColumnHidden(column->Index()));
        // The totals row keeps a column under it.
        QVERIFY(!w->GridShk->isColumnHidden(column->Index()));
        QCOMPARE(grid->horizontalHeader()->model()->headerData(column->Index(), Qt::Horizontal).toString(),
                 QStringLiteral("סה\"כ התייקרויות"));
        const int row = DM->Tb_bdgSa->RecNo() - 1;
        QCOMPARE(grid->model()->index(row, column->Index()).data().toString(), QStringLiteral("12,345"));
        // Scrolled to, it stands inside the 1366-wide screen.
        grid->scrollTo(grid->model()->index(row, column->Index()));
        QApplication::processEvents();
        const QRect cell = grid->visualRect(grid->model()->index(row, column->Index()));
        QVERIFY(grid->viewport()->rect().contains(cell.center()));
        const QRect onScreen(grid->viewport()->mapToGlobal(cell.topLeft()), cell.size());
        QVERIFY(QApplication::primaryScreen()->geometry().contains(onScreen));
    }

    // A transfer row deleted from the card's changes asks the transfer's
    // question once; the card names the work month its list counts to.
    void cardTransferDeleteAsksOnce()
    {
        start();
        TDiziduMain *w = window();
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        m_db->exec(QStringLiteral("INSERT INTO bdgShinuyim (Pr,Sa,Shinuy,Teur,Tot,Tar,ToSa,ToShinuy) VALUES "
                                  "('P1',1,2,'Move',-100,'2026-11-01',2,1);"
                                  "INSERT INTO bdgShinuyim (Pr,Sa,Shinuy,Teur,Tot,Tar,FromSa,FromShinuy) VALUES "
                                  "('P1',2,1,'Move',100,'2026-11-01',1,2)"));
        w->RefreshProjectDizidu();
        QVERIFY(DM->Tb_bdgSa->Locate(QStringLiteral("Sa"), 1));
        QString monthText;
        QStringList asked;
        QTimer::singleShot(0, w, [w, &monthText, &asked] {
            monthText = w->Card->MonthLabel->text();
            w->Card->PageControl1->setCurrentWidget(w->Card->TabSheet5);
            QVERIFY(DM->Tb_bdgShinuyim->Locate(QStringLiteral("Shinuy"), 2));
            QApplication::processEvents();
            {
                MessageAnswers answers;
                QTest::mouseClick(w->Card->NukNavigator2->Button(TNukNavigator::nbDelete), Qt::LeftButton);
                asked = answers.texts;
            }
            w->Card->close();
        });
        w->ShowBudgetClauseCard();
        QCOMPARE(asked, QStringList{QStringLiteral("האם ברצונך למחוק את העברה?")});
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM bdgShinuyim WHERE Teur='Move'")).toInt(), 0);
        const QString month = w->WorkMonth().toString(QStringLiteral("M/yy"));
        QCOMPARE(monthText, QStringLiteral("חודש עבודה %1: ברשימת הסעיפים נספרים שינויים עד סוף חודש זה").arg(month));
    }

    // The cash flow in thousands: 20 typed is 20,000 stored and shows 20;
    // the totals row follows the typed cell, its deviation counted also
    // before any flow exists; the navigator saves or cancels the row.
    void cashFlowTypedInThousands()
    {
        InstallCashFlowViews();
        start();
        TDiziduMain *w = window();
        m_db->exec(QStringLiteral("UPDATE Pr SET StartMon='2026-10-15',EndMon='2027-03-15' WHERE Pr='P1'"));
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        w->NukMonth1->SetAsDateTime(QDate(2026, 11, 15));
        QVERIFY(DM->Tb_SpWA2->Locate(QStringLiteral("Sp"), QStringLiteral("A")));
        w->CheckBox2->setChecked(true);
        QTest::mouseClick(button(QStringLiteral("Btn_Proj_Tazrim")), Qt::LeftButton);
        auto *view = qobject_cast<TCashFlowView *>(w->WorkForm());
        QVERIFY(view);
        TNukNavigator *navigator = w->NavigatorProj;
        QVERIFY(navigator->isVisible());
        QCOMPARE(navigator->DataSource(), DM->Ds_bdgTaz);
        TDataSet &sikum = *DM->Tb_bdgSikumTaz;
        // Clause 1's budget 1,700, no flow yet: the deviation is the budget.
        QCOMPARE(sikum.FieldByName(QStringLiteral("Stia")).AsFloat(), 1700.0);
        QCOMPARE(sikum.FieldByName(QStringLiteral("Stia")).DisplayText(), QStringLiteral("2"));
        QAbstractItemModel *model = view->MonthGrid->model();
        const int january = monthColumn(model, QDate(2027, 1, 15));
        const int february = monthColumn(model, QDate(2027, 2, 15));
        QVERIFY(january >= 0 && february >= 0);
        QVERIFY(DM->Tb_bdgTaz->Locate(QStringLiteral("Sa"), 1));
        const int row = DM->Tb_bdgTaz->RecNo() - 1;
        auto type = [&](int column, const QString &text) {
            view->MonthGrid->setFocus();
            view->MonthGrid->setCurrentIndex(model->index(row, column));
            QTest::keyClick(view->MonthGrid, text.at(0).toLatin1());
            QApplication::processEvents();
            QWidget *editor = QApplication::focusWidget();
            QVERIFY(editor && editor != view->MonthGrid);
            QTest::keyClicks(editor, text.mid(1));
            QTest::keyClick(editor, Qt::Key_Return);
            QApplication::processEvents();
        };
        auto stored = [&](const char *month) {
            return m_db->value(QStringLiteral("SELECT COALESCE(SUM(ThisMon),-1) FROM bdgTazrim WHERE Pr='P1' AND Sa=1 "
                                              "AND Sp='A' AND Mon='%1'").arg(QLatin1String(month))).toDouble();
        };
        type(january, QStringLiteral("20"));
        // Enter keeps the row for the navigator.
        QCOMPARE(stored("2027-01-15"), -1.0);
        QVERIFY(navigator->Button(TNukNavigator::nbPost)->isEnabled());
        QTest::mouseClick(navigator->Button(TNukNavigator::nbPost), Qt::LeftButton);
        QCOMPARE(stored("2027-01-15"), 20000.0);
        QCOMPARE(model->index(row, january).data().toString(), QStringLiteral("20"));
        const QString janField = TDM_tkz::MonthFieldName(QDate(2027, 1, 15));
        QCOMPARE(sikum.FieldByName(janField).AsFloat(), 20000.0);
        QCOMPARE(sikum.FieldByName(janField).DisplayText(), QStringLiteral("20"));
        QCOMPARE(sikum.FieldByName(QStringLiteral("Stia")).AsFloat(), 1700.0 - 20000.0);
        // Typed again and cancelled: nothing written, the cell as it was.
        type(february, QStringLiteral("5"));
        QTest::mouseClick(navigator->Button(TNukNavigator::nbCancel), Qt::LeftButton);
        QApplication::processEvents();
        QCOMPARE(stored("2027-02-15"), 0.0); // as the first save left it
        QCOMPARE(model->index(row, february).data().toString(), QString());
        QCOMPARE(sikum.FieldByName(QStringLiteral("Stia")).AsFloat(), 1700.0 - 20000.0);
    }

    // The contract pick list closed without a choice leaves no link row.
    void cardAttachCancelled()
    {
        start();
        TDiziduMain *w = window();
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        QVERIFY(DM->Tb_bdgSa->Locate(QStringLiteral("Sa"), 1));
        int asked = 0;
        TbdgSaForm::PickContract = [&asked](TbdgSaForm &, bool) {
            ++asked;
            return false;
        };
        QTimer::singleShot(0, w, [w] {
            QTest::mouseClick(w->Card->SpeedButton2, Qt::LeftButton);
            w->Card->close();
        });
        w->ShowBudgetClauseCard();
        TbdgSaForm::PickContract = nullptr;
        QCOMPARE(asked, 1);
        QCOMPARE(DM->Tb_bdgHozim->State(), TDataSetState::dsBrowse);
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM Tpr_Mash")).toInt(), 0);
    }

    // File 3 chosen as "x.pdf" is kept as "3.pdf" in the clause's folder
    // under the project's; the chosen file goes only after a whole copy; a
    // stored name never leads out of the folder.
    void cardFiles()
    {
        QTemporaryDir root;
        QTemporaryDir outside;
        start();
        m_db->exec(QStringLiteral("INSERT INTO Setup_Ext1 (bdgSa_FilesDir) SELECT NULL WHERE NOT EXISTS "
                                  "(SELECT 1 FROM Setup_Ext1)"));
        m_db->exec(QStringLiteral("UPDATE Setup_Ext1 SET bdgSa_FilesDir='%1', DelbdgSa_FilesAfterCopy=1")
                       .arg(root.path()));
        TDiziduMain *w = window();
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        QVERIFY(DM->Tb_bdgSa->Locate(QStringLiteral("Sa"), 1));
        const QString source = outside.filePath(QStringLiteral("x.pdf"));
        {
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.4 contract scan");
        }
        TbdgSaForm::ChooseFileDialog = [source](QWidget *) { return source; };
        QString refused;
        QTimer::singleShot(0, w, [w, &refused] {
            TDataSet &files = *DM->Tb_bdgSaFiles;
            files.Append();
            files.FieldByName(QStringLiteral("Mis")).SetAsInteger(3);
            w->Card->ChooseFile();
            files.Post();
            try {
                w->Card->SaFilePath(QStringLiteral("../../etc/passwd"));
            } catch (const std::exception &e) {
                refused = QString::fromUtf8(e.what());
            }
            w->Card->close();
        });
        w->ShowBudgetClauseCard();
        TbdgSaForm::ChooseFileDialog = nullptr;
        QCOMPARE(m_db->value(QStringLiteral("SELECT FileName FROM bdgSaFiles WHERE Pr='P1' AND Sa=1")).toString(),
                 QStringLiteral("3.pdf"));
        const QString copy = root.filePath(QStringLiteral("P1/1/3.pdf"));
        QVERIFY(QFile::exists(copy));
        QVERIFY(!QFile::exists(source));
        QVERIFY(!refused.isEmpty());
    }

    void billColours_data()
    {
        QTest::addColumn<double>("hefresh");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("red1");
        QTest::addColumn<bool>("red2");
        QTest::addColumn<int>("colour");
        QTest::newRow("kind 2 below, its setting on") << -5.0 << 2 << false << true << 0xFFD9C6;
        QTest::newRow("kind 1 below, kind 2 setting on") << -5.0 << 1 << false << true << -1;
        QTest::newRow("kind 2 below, setting off") << -5.0 << 2 << true << false << -1;
        QTest::newRow("kind 1 above, its setting on") << 5.0 << 1 << true << false << 0xFFD9C6;
        QTest::newRow("kind 2 above") << 5.0 << 2 << true << true << -1;
    }
    void billColours()
    {
        QFETCH(double, hefresh);
        QFETCH(int, kind);
        QFETCH(bool, red1);
        QFETCH(bool, red2);
        QFETCH(int, colour);
        QCOMPARE(TbdgSaForm::BillRowColour(hefresh, kind, red1, red2), colour);
    }

    // The project row's navigator serves the view's dataset; a delete asks
    // its question once before the clause goes.
    void navigatorDelete()
    {
        start();
        TDiziduMain *w = window();
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        QCOMPARE(w->NavigatorProj->DataSource(), DM->Ds_bdgSa);
        QVERIFY(!w->NavigatorProj->Button(TNukNavigator::nbPost)->isVisibleTo(w->NavigatorProj));
        QVERIFY(DM->Tb_bdgSa->Locate(QStringLiteral("Sa"), 2));
        {
            ModalDriver driver;
            QTest::mouseClick(w->NavigatorProj->Button(TNukNavigator::nbDelete), Qt::LeftButton);
            QCOMPARE(driver.messages, QStringList{QStringLiteral("האם ברצונך למחוק את הרשומה?")});
        }
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM bdgSa WHERE Pr='P1' AND Sa=2")).toInt(), 0);
        QTest::mouseClick(button(QStringLiteral("Btn_Proj_Hozim")), Qt::LeftButton);
        QCOMPARE(w->NavigatorProj->DataSource(), DM->Ds_Tpr);
        QVERIFY(w->NavigatorProj->Button(TNukNavigator::nbPost)->isVisibleTo(w->NavigatorProj));
    }

    // Every title of the contracts view reads whole beside its filter mark.
    void contractTitlesWhole()
    {
        start();
        TDiziduMain *w = window();
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        QTest::mouseClick(button(QStringLiteral("Btn_Proj_Hozim")), Qt::LeftButton);
        QVERIFY(w->NukGridHozim->isVisible());
        auto *header = qobject_cast<TNukGridHeader *>(w->NukGridHozim->horizontalHeader());
        QVERIFY(header);
        for (int i = 0; i < w->NukGridHozim->ColumnCount(); ++i)
            if (!header->isSectionHidden(i))
                QCOMPARE(header->ShownTitle(i), w->NukGridHozim->Columns(i).Caption());
    }

    // The contracts view's double-click shows the sub-project window
    // modally on the contract; closing it comes back to this window, the
    // lists still open.
    void toSubprojectAndBack()
    {
        start();
        TDiziduMain *w = window();
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        QTest::mouseClick(button(QStringLiteral("Btn_Proj_Hozim")), Qt::LeftButton);
        QCOMPARE(w->ViewNumber(), 5);
        QVERIFY(w->NukGridHozim->isVisible());
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString(), QStringLiteral("0001"));
        bool shownModal = false;
        QString contractShown;
        QTimer::singleShot(0, m_main, [this, &shownModal, &contractShown] {
            shownModal = m_main->isVisible() && m_main->windowModality() == Qt::ApplicationModal;
            contractShown = m_main->NukListBoxNoDb2->text();
            m_main->close();
        });
        const QRect cell = w->NukGridHozim->visualRect(w->NukGridHozim->model()->index(0, 0));
        QTest::mouseDClick(w->NukGridHozim->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(shownModal);
        QCOMPARE(contractShown, QStringLiteral("Builder"));
        QVERIFY(!m_main->isVisible());
        QVERIFY(w->isVisible());
        QVERIFY(DM->Tb_Pr->Active());
        QVERIFY(DM->Tb_Tpr->Active());
        QCOMPARE(w->NukListBoxNoDb1->text(), QStringLiteral("Tower"));
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString(), QStringLiteral("0001"));
    }

    // The bill-approval window opened from the sub-project window's menu,
    // while that window is shown modally over this one, comes in front of
    // it and takes the keyboard; closed, it gives the sub-project window
    // back.
    void billApprovalInFrontOfSubproject()
    {
        TMain::ShowBillApproval = [] { ShowBillApprovalWindow(*DM); };
        start();
        TDiziduMain *w = window();
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        QTest::mouseClick(button(QStringLiteral("Btn_Proj_Hozim")), Qt::LeftButton);
        QPointer<TMainDS> approval;
        bool inFront = false, typed = false, subprojectBack = false;
        QTimer::singleShot(0, m_main, [&] {
            QAction *item = m_main->MenuItem(QStringLiteral("N147"));
            if (!item || !item->isEnabled()) {
                m_main->close();
                return;
            }
            item->trigger();
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *found = qobject_cast<TMainDS *>(top); found && found->isVisible())
                    approval = found;
            if (!approval) {
                m_main->close();
                return;
            }
            inFront = QApplication::activeModalWidget() == approval;
            // The user chooses contracts with the keyboard, as the window
            // system delivers the keys.
            approval->ModeContracts->setFocus();
            QTest::keyClick(approval->windowHandle(), Qt::Key_Space);
            typed = approval->ModeContracts->isChecked();
            approval->close();
            subprojectBack = QApplication::activeModalWidget() == m_main;
            m_main->close();
        });
        const QRect cell = w->NukGridHozim->visualRect(w->NukGridHozim->model()->index(0, 0));
        QTest::mouseDClick(w->NukGridHozim->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(approval);
        QVERIFY(inFront);
        QVERIFY(typed);
        QVERIFY(subprojectBack);
        QVERIFY(!m_main->isVisible());
    }

    // Every menu item, button and tab of the budget window with the views
    // the program installs: none says it is not available.
    void noPlaceholderTexts()
    {
        InstallCashFlowViews();
        InstallBaseBudgetForms();
        start();
        TDiziduMain *w = window();
        static const QRegularExpression placeholder(
            QStringLiteral("זמי(?:ן|נה|נים) עדיין|לא זמין בגרסה זו|not available yet|not available in this version"),
            QRegularExpression::CaseInsensitiveOption);
        QStringList found;
        const auto check = [&](const QString &name, const QStringList &texts) {
            for (const QString &t : texts)
                if (placeholder.match(t).hasMatch()) {
                    found << name + QStringLiteral(": ") + t;
                    break;
                }
        };
        for (QAction *a : w->findChildren<QAction *>())
            check(a->objectName(), {a->text(), a->toolTip(), a->statusTip(), a->whatsThis()});
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
            check(b->objectName(), {b->text(), b->toolTip(), b->statusTip(), b->whatsThis()});
        for (QTabWidget *t : w->findChildren<QTabWidget *>())
            for (int i = 0; i < t->count(); ++i)
                check(t->objectName() + QLatin1Char('/') + QString::number(i), {t->tabText(i), t->tabToolTip(i)});
        for (const QString &f : found)
            qWarning("%s", qPrintable(f));
        QVERIFY2(found.isEmpty(), "entries above say they are not available");
    }

    // Every printout of the window, found from its print entries (the
    // reports buttons of each view its bar opens, and the menu they pop
    // up), on a budget of 7-digit, 9-digit and negative amounts: each
    // amount, date and code prints whole, on one line inside its cell and
    // read back from the PDF.
    void everyPrintoutPrintsValuesWhole()
    {
        InstallCashFlowViews();
        InstallBaseBudgetForms();
        start();
        TDiziduMain *w = window();
        m_db->exec(QStringLiteral("UPDATE bdgTahshiv SET Prc=300000,Tot=3000000 WHERE Sa=1 AND Num=1"));
        m_db->exec(QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Teur,Kam,Prc,Tot) VALUES "
                                  "('P1',2,1,'Brick',1,123456789,123456789)"));
        m_db->exec(QStringLiteral("UPDATE bdgShinuyim SET Tot=-2880000"));
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        w->RefreshProjectDizidu();
        PrintEntryWalk walk;
        ModalDriver driver;
        QStringList views;
        for (QAbstractButton *b : w->Bar->findChildren<QAbstractButton *>())
            if (b->objectName().startsWith(QLatin1String("Btn_")))
                views << b->objectName();
        for (const QString &view : views) {
            w->OpenView(view);
            QApplication::processEvents();
            if (!TDiziduMain::Instance())
                break;
            for (QAbstractButton *print : {button(QStringLiteral("SpeedButton3")), button(QStringLiteral("SpeedButton5"))})
                if (print && print->isVisible() && print->isEnabled())
                    walk.Run(view + QLatin1Char('/') + print->objectName(),
                             [print] { QTest::mouseClick(print, Qt::LeftButton); }, print);
        }
        qInfo("entries: %s; totals checked: %d; other totals: %s", qPrintable(walk.entries.join(QStringLiteral(", "))),
              walk.totalsChecked, qPrintable(walk.otherTotals.join(QStringLiteral(", "))));
        QVERIFY2(walk.Printouts() >= 3, qPrintable(walk.entries.join(QStringLiteral(", "))));
        QVERIFY2(walk.ValuesNotWhole().isEmpty(), qPrintable(walk.ValuesNotWhole()));
        QVERIFY2(walk.totals.isEmpty(), qPrintable(walk.totals.join(QLatin1Char('\n'))));
        // Every printout that prints a total has one compared with its rows
        // (the groups listing's totals printed blank).
        QVERIFY2(walk.otherTotals.isEmpty(), qPrintable(walk.otherTotals.join(QStringLiteral(", "))));
        // Every print entry of the window was walked.
        const QStringList unwalked = walk.Unwalked(
            w, {{QStringLiteral("Rep_TahshivExcel"), QStringLiteral("items' estimate: an Excel workbook, not a printout")},
                {QStringLiteral("Rep_Close"), QStringLiteral("closes the reports menu")}});
        QVERIFY2(unwalked.isEmpty(), qPrintable(unwalked.join(QStringLiteral(", "))));
    }

    // The tools button after the system group: the project and company
    // groups bring it back with its menu (copies, contracts, payments
    // follow-up stay reachable without a restart).
    void toolsAfterSystemGroup()
    {
        InstallBaseBudgetForms();
        start();
        TDiziduMain *w = window();
        QVERIFY(w->SpeedButton4->isVisible() && w->SpeedButton4->isEnabled());
        openGroup(2);
        QVERIFY(!w->PanelProj->isVisible());
        openGroup(0);
        QVERIFY(w->SpeedButton4->isVisible());
        QVERIFY(w->SpeedButton4->isEnabled());
        QMenu *menu = nullptr;
        QTimer::singleShot(0, w, [&menu] {
            menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (menu)
                menu->close();
        });
        QTest::mouseClick(w->SpeedButton4, Qt::LeftButton);
        QTRY_VERIFY(menu);
        QCOMPARE(menu, w->ToolsMenu());
        // The company group after the system group: its own tools button.
        openGroup(2);
        openGroup(1);
        QVERIFY(w->SpeedButton6->isVisible() && w->SpeedButton6->isEnabled());
        QVERIFY(w->ToolsMenu());
    }

    // A change made on the base budget page shows in the clause and group
    // views when the user goes back to them, without the refresh button.
    void viewsFollowTheBaseBudgetPage()
    {
        InstallBaseBudgetForms();
        start();
        TDiziduMain *w = window();
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        w->RefreshProjectDizidu();
        QCOMPARE(DM->Tb_bdgSa->RecordCount(), 2);
        QTest::mouseClick(button(QStringLiteral("Btn_Proj_Tahshiv")), Qt::LeftButton);
        auto *page = qobject_cast<TTahshivForm *>(w->WorkForm());
        QVERIFY(page);
        // A clause typed under the group, numbered with the page.
        QVERIFY(page->Tb->Locate(QStringLiteral("Teur"), QStringLiteral("Alpha")));
        QTest::mouseClick(page->NukNavigator1->Button(TNukNavigator::nbInsert), Qt::LeftButton);
        QVERIFY(page->Tb->IsEditing());
        page->Tb->FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("Gamma"));
        page->Tb->FieldByName(QStringLiteral("Kam")).SetAsFloat(10);
        page->Tb->FieldByName(QStringLiteral("Prc")).SetAsFloat(4000);
        QTest::mouseClick(page->NukNavigator1->Button(TNukNavigator::nbPost), Qt::LeftButton);
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM bdgSa WHERE Pr='P1'")).toInt(), 3);
        const QString gammaCode =
            m_db->value(QStringLiteral("SELECT SaDisp FROM bdgSa WHERE Pr='P1' AND Teur='Gamma'")).toString();
        QVERIFY(!gammaCode.isEmpty());
        // Back to the clauses: the new clause with its code, the total with it.
        QTest::mouseClick(button(QStringLiteral("Btn_Proj_Tkz")), Qt::LeftButton);
        QCOMPARE(w->ViewNumber(), 1);
        QCOMPARE(w->NukGrid2->model()->rowCount(), 3);
        QVERIFY(DM->Tb_bdgSa->Locate(QStringLiteral("Teur"), QStringLiteral("Gamma")));
        QCOMPARE(cell(w->NukGrid2, QStringLiteral("SaDisp")), gammaCode);
        QCOMPARE(cell(w->GridShk, QStringLiteral("Basis"), 0), QStringLiteral("41,500"));
        // The groups follow too.
        QTest::mouseClick(button(QStringLiteral("Btn_Proj_Tkz_Grps")), Qt::LeftButton);
        QCOMPARE(cell(w->NukGridShk_Grps, QStringLiteral("Basis"), 0), QStringLiteral("41,500"));
    }

    // A contract linked from a clause carries the clause's number: the
    // contracts view's main clause and the card's contract pick list name
    // that clause, as the budget counts it (resources are not clauses here).
    void contractOfAClauseNamesIt()
    {
        start();
        TDiziduMain *w = window();
        QVERIFY(!YazamSysMode);
        m_db->exec(QStringLiteral("UPDATE Tpr SET Mash='1' WHERE Pr='P1' AND Tpr='0001'"));
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        DM->Contracts->OpenContracts(QStringLiteral("a.Num=0"));
        QTest::mouseClick(button(QStringLiteral("Btn_Proj_Hozim")), Qt::LeftButton);
        QVERIFY(DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("0001")));
        QCOMPARE(cell(w->NukGridHozim, QStringLiteral("LookMash")), QStringLiteral("Alpha (1000)"));
        // Renumbered elsewhere: the new code shows when the user comes back.
        m_db->exec(QStringLiteral("UPDATE bdgSa SET SaDisp='1010' WHERE Pr='P1' AND Sa=1"));
        DM_tkz->MarkDiziduChanged();
        QTest::mouseClick(button(QStringLiteral("Btn_Proj_Tkz")), Qt::LeftButton);
        QTest::mouseClick(button(QStringLiteral("Btn_Proj_Hozim")), Qt::LeftButton);
        QVERIFY(DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("0001")));
        QCOMPARE(cell(w->NukGridHozim, QStringLiteral("LookMash")), QStringLiteral("Alpha (1010)"));
        QCOMPARE(DM->Tb_Tpr->FieldByName(QStringLiteral("LookMash")).DisplayText(), QStringLiteral("Alpha (1010)"));
    }

    // New in the contracts view leaves the focus in the new row, on its
    // first cell the user can type in.
    void newContractFocusesItsRow()
    {
        start();
        TDiziduMain *w = window();
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        DM->Contracts->OpenContracts(QStringLiteral("a.Num=0"));
        QTest::mouseClick(button(QStringLiteral("Btn_Proj_Hozim")), Qt::LeftButton);
        QVERIFY(w->NukGridHozim->isVisible());
        QToolButton *insert = w->NavigatorProj->Button(TNukNavigator::nbInsert);
        QVERIFY(insert && insert->isVisible());
        QTest::mouseClick(insert, Qt::LeftButton);
        QVERIFY(DM->Tb_Tpr->State() == TDataSetState::dsInsert);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus && (focus == w->NukGridHozim || w->NukGridHozim->isAncestorOf(focus)));
        const TnukColumn *column = w->NukGridHozim->SelectedColumn();
        QVERIFY(column && column->Visible && !column->ReadOnly);
        QVERIFY(w->NukGridHozim->SelectedField() && !w->NukGridHozim->SelectedField()->ReadOnly);
        DM->Tb_Tpr->Cancel();
    }

    // The users page likewise: New puts the focus on the new user's name,
    // which the user then types.
    void newUserFocusesItsRow()
    {
        start();
        TDiziduMain *w = window();
        QTest::mouseClick(button(QStringLiteral("Btn_System_Users")), Qt::LeftButton);
        QVERIFY(w->NukGridUsers->isVisible());
        auto *nav = w->findChild<TNukNavigator *>(QStringLiteral("NavigatorUsers"));
        QVERIFY(nav);
        QTest::mouseClick(nav->Button(TNukNavigator::nbInsert), Qt::LeftButton);
        QVERIFY(DM->Tb_Users->State() == TDataSetState::dsInsert);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus && (focus == w->NukGridUsers || w->NukGridUsers->isAncestorOf(focus)));
        QCOMPARE(w->NukGridUsers->SelectedField()->FieldName(), QStringLiteral("UserName"));
        // Each key to where the focus is (the cell editor opens on the first).
        for (const QChar c : QStringLiteral("rina"))
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(DM->Tb_Users->FieldByName(QStringLiteral("UserName")).AsString(), QStringLiteral("rina"));
        DM->Tb_Users->Cancel();
    }

    // Every grid of the window a user can type into, each page opened by its
    // button of the bar: a value typed after Tab replaces the cell, and the
    // row saved, a new row dropped, the row changed again is saved as a
    // change (see GridWalk).
    void everyGridTakesTypedValues()
    {
        startForWalk();
        TDiziduMain *w = window();
        const auto sql = [this](const QString &s) { return m_db->value(s); };
        GridWalkReport all;
        QSet<const TNukGrid *> seen;
        // A user with a name, for the users page's grid.
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.users (UserName,FullName) VALUES ('yael','Yael Cohen')"));
        // The clause card, as the user meets it: shown modally over the
        // clause, its grids walked inside its own loop (each tab brought
        // forward), with an update of each estimate line to change (the
        // walk leaves the lines on the last).
        m_db->exec(QStringLiteral("INSERT INTO bdgUpdatedTahshiv (Pr,Sa,Num,aKey,Tar,Kam,Prc,Fac,Tot) VALUES "
                                  "('P1',1,1,1,'2026-11-01',350,30,80,8400),('P1',1,2,1,'2026-11-01',5,100,100,500)"));
        QVERIFY(DM->Tb_bdgSa->Locate(QStringLiteral("Sa"), 1));
        bool cardWalked = false;
        QTimer::singleShot(0, w, [&] {
            TbdgSaForm *card = w->Card;
            card->activateWindow();
            (void)QTest::qWaitForWindowActive(card, 1000);
            // The card is a window the budget window opens: "new" is pressed too.
            const GridWalkReport r = GridWalk::Walk(card, sql, &seen, true);
            all.walked << r.walked;
            all.skipped << r.skipped;
            all.failures << r.failures;
            cardWalked = card->isVisible();
            card->close();
        });
        w->ShowBudgetClauseCard();
        QVERIFY(cardWalked);
        QVERIFY2(all.failures.isEmpty(), qPrintable(all.failures.join(QLatin1Char('\n'))));
        // The estimate lines, their updates and the changes were typed into.
        for (const char *grid : {"NukGrid1", "NukGrid7", "NukGrid2"})
            QVERIFY2(!all.walked.filter(QStringLiteral("bdgSaForm/%1 ").arg(QLatin1String(grid))).isEmpty(),
                     qPrintable(QLatin1String(grid) + QStringLiteral(" not walked: ") + all.skipped.join(QStringLiteral(", "))));
        QList<QAbstractButton *> pages;
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
            if (b->objectName().startsWith(QLatin1String("Btn_")))
                pages << b;
        QVERIFY(!pages.isEmpty());
        for (QAbstractButton *b : pages) {
            {
                ModalDriver driver;
                b->click();
                QApplication::processEvents();
            }
            // "New" pressed and an empty text cell walked here too.
            all << GridWalk::Walk(w, sql, &seen, true);
        }
        verifyWalk(all);
    }

    // Every grid a user can type into in the windows this window opens,
    // found by pressing each button and menu item each view offers (and
    // what those windows offer in turn): walked as the window's own grids
    // are (see GridWalk).
    void everyOpenedGridTakesTypedValues()
    {
        startForWalk();
        TDiziduMain *w = window();
        m_db->exec(QStringLiteral("INSERT INTO bdgUpdatedTahshiv (Pr,Sa,Num,aKey,Tar,Kam,Prc,Fac,Tot) VALUES "
                                  "('P1',1,1,1,'2026-11-01',350,30,80,8400)"));
        // An income contract with a bill, a receipt and an approved invoice,
        // for the payments follow-up.
        m_db->exec(QStringLiteral(
            "INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug,Sivug,Adish,NoMaakavPay) VALUES ('P1','T1',0,'Frame',1,1,0,0);"
            "UPDATE Pr SET IsMihraz=0;"
            "INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,TotMiztaber,Mam) VALUES "
            "('P1','T1',1,date_trunc('month',CURRENT_DATE - interval '1 month') + interval '14 days',10000,17);"
            "INSERT INTO ctHitkabel (Pr,Tpr,Num,TashNum,TarKabala,TarPiraon,Total,Sug,OfenTash,Atidi) VALUES "
            "('P1','T1',1,'c1','2026-11-01','2026-11-01',1000,1,1,0);"
            "INSERT INTO ctMeusharNew (Pr,Tpr,Num,Hm,Tar,Total) VALUES ('P1','T1',1,'1','2026-11-02',1170)"));
        const auto sql = [this](const QString &s) { return m_db->value(s); };
        // Left unpressed: the views themselves (pressed here, one by one),
        // leaving, the sub-project window (its own walk), deleting the
        // project the other windows stand on, and the language switch.
        // The printouts have their own walk; mail is not sent.
        QSet<QString> skip{QStringLiteral("ניהול חוזים (מערכת חשבונות)"), QStringLiteral("מחק פרויקט"),
                           QStringLiteral("סגור"), QStringLiteral("Change Interface To English"),
                           QStringLiteral("Rep_Bakara"), QStringLiteral("Rep_BakaraSubtotals"),
                           QStringLiteral("Rep_Tahshiv"), QStringLiteral("Rep_TahshivExcel"),
                           QStringLiteral("SpeedButton5"), QStringLiteral("BitBtn4")};
        QList<QAbstractButton *> views;
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
            if (b->objectName().startsWith(QLatin1String("Btn_"))) {
                views << b;
                skip.insert(b->objectName());
            }
        QVERIFY(!views.isEmpty());
        GridWalkReport all;
        QStringList opened;
        QSet<QString> pressed;
        for (QAbstractButton *b : views) {
            {
                ModalDriver driver;
                b->click();
                QApplication::processEvents();
            }
            all << GridWalk::WalkEntries(w, sql, skip, &opened, 2, &pressed);
        }
        qInfo("opened: %s", qPrintable(opened.join(QStringLiteral(", "))));
        verifyWalk(all);
    }

    // A user typed into the grid (Tab past the last column saves the row),
    // then a right ticked and saved at once: the new user's row is changed,
    // not written a second time.
    void newUserRightsSavedAtOnce()
    {
        start();
        TDiziduMain *w = window();
        QTest::mouseClick(button(QStringLiteral("Btn_System_Users")), Qt::LeftButton);
        auto *nav = w->findChild<TNukNavigator *>(QStringLiteral("NavigatorUsers"));
        auto *rights = w->findChild<TNukNavigator *>(QStringLiteral("NavigatorRights"));
        auto *allPr = w->findChild<QCheckBox *>(QStringLiteral("DBCheckBox_AllPr"));
        QVERIFY(nav && rights && allPr);
        ModalDriver driver;
        // Each key to where the focus is (the cell editor opens on the first).
        const auto type = [](const QString &text) {
            for (const QChar c : text)
                QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        };
        QTest::mouseClick(nav->Button(TNukNavigator::nbInsert), Qt::LeftButton);
        type(QStringLiteral("rina"));
        type(QStringLiteral("Rina Levi"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT FullName FROM dbkbl.users WHERE UserName='rina'")).toString(),
                 QStringLiteral("Rina Levi"));
        // The right's box takes the focus: the blank row Tab opened goes.
        QStyleOptionButton option;
        option.initFrom(allPr);
        option.text = allPr->text();
        const QRect box = allPr->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, allPr);
        QTest::mouseClick(allPr, Qt::LeftButton, {}, box.center());
        QApplication::processEvents();
        QVERIFY(allPr->isChecked());
        QCOMPARE(DM->Tb_Users->FieldByName(QStringLiteral("UserName")).AsString(), QStringLiteral("rina"));
        QVERIFY(DM->Tb_Users->State() == TDataSetState::dsEdit);
        QTest::mouseClick(rights->Button(TNukNavigator::nbPost), Qt::LeftButton);
        QApplication::processEvents();
        QVERIFY2(driver.messages.isEmpty() && driver.errors.isEmpty(),
                 qPrintable((driver.messages + driver.errors).join(QLatin1Char('\n'))));
        QVERIFY(DM->Tb_Users->State() == TDataSetState::dsBrowse);
        QCOMPARE(m_db->value(QStringLiteral("SELECT AllPr FROM dbkbl.users WHERE UserName='rina'")).toInt(), 1);
    }

    // Back from the sub-project window: items added to a contract of a
    // clause reach the clause's contracts; a bill produced there shows in
    // the contracts view's bill and month columns.
    void viewsFollowTheSubprojectWindow()
    {
        start();
        TDiziduMain *w = window();
        m_db->exec(QStringLiteral("UPDATE Tpr SET Mash='1' WHERE Pr='P1' AND Tpr='0001'"));
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        w->NukListBoxNoDb1->RefreshText();
        w->RefreshProjectDizidu();
        QVERIFY(DM->Tb_bdgSa->Locate(QStringLiteral("Sa"), 1));
        QCOMPARE(cell(w->NukGrid2, QStringLiteral("Hoz")), QString());
        QTest::mouseClick(button(QStringLiteral("Btn_Proj_Hozim")), Qt::LeftButton);
        QVERIFY(DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("0001")));
        QCOMPARE(cell(w->NukGridHozim, QStringLiteral("LastHH")), QString());
        // There: an item of 3 × 1,000 is posted and bill 1 of 11/2026 is
        // produced (each leaves the contract's totals to be written again).
        QTimer::singleShot(0, m_main, [this] {
            m_db->exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Kam,Prc,DoSikum) VALUES "
                                      "('P1','0001',0,'0001','Pour',3,1000,1)"));
            m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,WasHufak) VALUES "
                                      "('P1','0001',1,'2026-11-15',1)"));
            DM->TotalsStale = true;
            m_main->close();
        });
        const QRect row = w->NukGridHozim->visualRect(w->NukGridHozim->currentIndex());
        QTest::mouseDClick(w->NukGridHozim->viewport(), Qt::LeftButton, {}, row.center());
        QVERIFY(!m_main->isVisible());
        QCOMPARE(CurrentText(DM->Tb_Tpr, "Tpr"), QStringLiteral("0001"));
        QCOMPARE(cell(w->NukGridHozim, QStringLiteral("LastHH")), QStringLiteral("1"));
        QVERIFY(!cell(w->NukGridHozim, QStringLiteral("LastHHMon")).isEmpty());
        // The contract's total as an amount, with the thousands separator.
        QCOMPARE(cell(w->NukGridHozim, QStringLiteral("Tkz")), QStringLiteral("3,000"));
        QTest::mouseClick(button(QStringLiteral("Btn_Proj_Tkz")), Qt::LeftButton);
        QVERIFY(DM->Tb_bdgSa->Locate(QStringLiteral("Sa"), 1));
        QCOMPARE(cell(w->NukGrid2, QStringLiteral("Hoz")), QStringLiteral("3,000"));
    }
};

QTEST_MAIN(tst_DiziduMain)
#include "tst_DiziduMain.moc"

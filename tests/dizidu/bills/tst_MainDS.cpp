// The bill-approval window as a signer sees it on a 1366×768 screen: the
// station columns with the stations' names, the filters that rebuild the
// list when clicked, an approval from the button, the round's log, the
// contracts mode, and screenshots of the list and the log tab in Hebrew
// and English under the build tree.
#include "tests/support/Screen1366.h"

#include "dizidu/bills/ApprovalLists.h"
#include "dizidu/bills/ApprovalTabs.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/bills/MainDS.h"
#include "dizidu/contracts/DM.h"

#include "BillsTestUi.h"

#include "business/ApprovalEngine.h"
#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "tests/business/ApprovalTestUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/login/SecurityForm.h"
#include "ui/reports/BakaraForTpr.h"
#include "ui/controls/NukListBtn.h"
#include "ui/expenses/ExpenseInfoForm.h"

#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <memory>

// Drives a real approval window over a freshly seeded test database and checks what a signer would
// see and what the clicks write back. Qt Test calls init before a test function or data row and
// cleanup after it, so database, data module and engine are rebuilt and no test sees another's
// rows. The window is not part of init: a test first adds its own rows, rights or user name and
// then calls open, which builds the window on that state. From there the tests move the current
// row with Locate or click real buttons, then compare datasets, widget geometry and the database.
// The interface language, the security form's user name and the customer number cache live outside
// the fixture, so init sets them again.
class tst_MainDS : public QObject
{
    Q_OBJECT
private:
    // Declared in order of dependence: members are destroyed in reverse, so the window goes before
    // the engine and data module it was given, and the database goes last. cleanup keeps the same
    // order explicitly.
    std::unique_ptr<TestDatabase> m_db;
    BillsTestUi m_ui;
    ScriptedApprovalUi m_approvalUi;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TApprovalEngine> m_engine;
    std::unique_ptr<TMainDS> m_window;

    // Returns void because QVERIFY leaves the enclosing function with a plain return.
    void open(bool hebrew)
    {
        // Set before the window is constructed, so that captions and layout direction are built in
        // the wanted language.
        HebrewInterface = hebrew;
        m_window = std::make_unique<TMainDS>(*m_dm, *m_engine, nullptr);
        m_window->setGeometry(0, 0, 1366, 740);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // Joins the titles of the station columns in grid order. Only field names that begin with htm
    // count, so a field such as Tar_htm1 is left out; hidden columns are not filtered out.
    QString stationTitles(TNukGrid &grid)
    {
        QStringList t;
        for (int i = 0; i < grid.ColumnCount(); ++i)
            if (grid.Columns(i).FieldName.startsWith(QLatin1String("htm")))
                t << grid.Columns(i).TitleCaption;
        return t.join(QLatin1Char(','));
    }
    // Counts the dataset of the current mode: with the seeded data that is 3 bills in bills mode
    // and 2 contracts in contracts mode.
    int rows() { return m_window->Lists->CurrentDataset()->RecordCount(); }
    void shot(const QString &name)
    {
        // The temporary directory serves only when NUK_TEST_OUT is not set at all.
        const QString out = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/bills");
        // QPixmap::save does not create directories, so the folder has to exist first.
        QDir().mkpath(out);
        QVERIFY(m_window->grab().save(out + QLatin1Char('/') + name));
    }
    // Sends a real mouse press and release instead of calling the slot, so the button must be
    // shown and react as it does for a user. The visibility check makes a click on a hidden
    // control fail here, not later as an unexplained row count.
    void click(QAbstractButton *b)
    {
        QVERIFY(b->isVisible());
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Once for the whole run: the security form is shared by the tests and is destroyed only
        // in cleanupTestCase.
        InstallBillsFacet();
        CreateSecurityForm();
    }
    void cleanupTestCase() { DestroySecurityForm(); }
    void init()
    {
        HebrewInterface = true;
        // Assigning a fresh object drops rights that an earlier test added, such as
        // Control_Enabled from controlTab.
        m_ui = BillsTestUi();
        m_ui.user = QStringLiteral("u1");
        m_ui.rights << QStringLiteral("CancelAllHatimot") << QStringLiteral("UpdateEikuv")
                    << QStringLiteral("Contracts_HH_MoveToHH_Enabled") << QStringLiteral("UpdatePirteyHeshbon");
        m_approvalUi = ScriptedApprovalUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // The database is new, so a customer number remembered from the previous test must be
        // forgotten before the data module starts up.
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        // superuserToolsOnlyForTheSuperuser changes this shared name, so it is put back to u1
        // here.
        SecurityForm->UserName = m_ui.user;
        m_db->exec(QStringLiteral("INSERT INTO htmTahanotHH (Tahana,Teur) VALUES (1,'מהנדס'),(2,'מנהל פרויקט'),(3,'חשב')"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName,FullName) VALUES ('u1','אורי כהן'),('u2','דנה לוי')"));
        // u1 is responsible for station 1 only, u2 for stations 2 and 3. The "waiting for me"
        // filter and the approval test rest on this split.
        m_db->exec(QStringLiteral("INSERT INTO htmAhraiHH (Pr,Tahana,Sug,UserName) VALUES ('P1',1,1,'u1'),('P1',2,1,'u2'),"
                                  "('P1',3,1,'u2')"));
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','מגדלי הים',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug,Status,Hoz_KblName,SugSevev) VALUES "
                                  "('P1','T1',0,'שלד',2,1,'בוני הצפון',1),('P1','T2',0,'אלומיניום',2,1,'אלום',1)"));
        // Three bills at different stages: T1's bill 1 has stations 1 and 2 signed, T1's bill 2
        // has none, T2's bill 1 has station 1 only. So exactly one bill, T1's number 2, still
        // lacks u1's signature. The work months differ too, September for T1's bill 1 and October
        // for the others, which controlTab uses to tell which bill was loaded.
        m_db->exec(QStringLiteral(
            "INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,Tar,SugSevev,WasHufak,htm1,htm2,Tar_htm1,User_htm1,Nuk_HozBasis,"
            "Nuk_BtzBasis,TotMiztaber,MoedTash) VALUES "
            "('P1','T1',1,'2026-09-15','2026-10-01',1,1,1,1,'2026-10-02','u1',1200000,300000,300000,'2026-11-10'),"
            "('P1','T1',2,'2026-10-15','2026-11-01',1,1,0,0,NULL,NULL,1200000,520000,520000,'2026-12-10'),"
            "('P1','T2',1,'2026-10-15','2026-11-03',1,1,1,0,'2026-11-04','u1',400000,80000,80000,'2026-12-10')"));
        m_db->exec(QStringLiteral("UPDATE ctHH SET Meushar=1 WHERE Num=1 AND Tpr='T1'"));
        // The only seeded log row belongs to T1's bill 1. Tests that count log rows depend on the
        // other two bills starting with none.
        m_db->exec(QStringLiteral("INSERT INTO htmLogHH (Pr,Tpr,Num,Tar,IsReject,Rem,UserName) VALUES "
                                  "('P1','T1',1,'2026-10-02 09:00',0,'מאושר','u1')"));
        // Comes last because it works on the data module's DB, which must be there first.
        m_engine = std::make_unique<TApprovalEngine>(m_dm->DB, m_approvalUi);
    }
    void cleanup()
    {
        // Users go before what they use: the window holds on to the engine and data module, and
        // the engine was built on the data module's DB.
        m_window.reset();
        m_engine.reset();
        m_dm.reset();
        m_db.reset();
    }

    // Every shown column is as wide as its title.
    static void titlesWhole(TNukGrid &grid)
    {
        // Qt Test runs only private slots without parameters, so this helper may stand among the
        // slots without being taken for a test.
        QHeaderView *header = grid.horizontalHeader();
        const QFontMetrics metrics(header->font());
        for (int i = 0; i < grid.ColumnCount(); ++i) {
            const QString title = grid.Columns(i).Caption();
            // A hidden section has size 0 and would fail for no reason, so it is skipped. On
            // failure the message is the title that was cut.
            if (!header->isSectionHidden(i))
                QVERIFY2(header->sectionSize(i) >= metrics.horizontalAdvance(title), qPrintable(title));
        }
    }

    void listWithStations()
    {
        open(true);
        QCOMPARE(stationTitles(*m_window->NukGrid1), QStringLiteral("מהנדס,מנהל פרויקט,חשב"));
        QCOMPARE(rows(), 3);
        titlesWhole(*m_window->NukGrid1);
        // In bills mode the grid must show the very query that the tests move with Locate, or
        // moving the row would prove nothing about the screen.
        QCOMPARE(m_window->NukGrid1->DataSet(), m_window->Lists->Query);
        // Everything fits the screen: the top panel and the buttons inside
        // the window, the list under the buttons.
        QVERIFY(m_window->Panel2->geometry().right() <= m_window->width());
        // In Hebrew this button stands at the left end, so a negative x would mean the row of
        // buttons runs off the screen. mapTo turns positions into window coordinates, which makes
        // widgets with different parents comparable.
        QVERIFY(m_window->SpeedButton6->mapTo(m_window.get(), QPoint(0, 0)).x() >= 0);
        QVERIFY(m_window->NukGrid1->mapTo(m_window.get(), QPoint(0, 0)).y()
                > m_window->SpeedButton1->mapTo(m_window.get(), QPoint(0, 0)).y());
        // Hebrew reads from the right: the approve button stands right of
        // the close button.
        QVERIFY(m_window->SpeedButton1->mapTo(m_window.get(), QPoint(0, 0)).x()
                > m_window->SpeedButton6->mapTo(m_window.get(), QPoint(0, 0)).x());
        shot(QStringLiteral("approval-list-he.png"));
        m_window->PageControl1->setCurrentWidget(m_window->TabSheet2);
        // Selects T1's bill 1, the one bill with a seeded log row, while the log tab is already
        // open, so the tab has to follow the row.
        QVERIFY(m_window->Lists->Query->Locate(QStringLiteral("Pr;Tpr;Num"),
                                               QVariantList{QStringLiteral("P1"), QStringLiteral("T1"), 1}));
        // Lets posted events run before the detail tables are read and the picture is taken.
        QCoreApplication::processEvents();
        QCOMPARE(m_window->Tabs->Tb_Log->RecordCount(), 1);
        // The station list shows the person's full name from dbkbl.Users, not the user name u1
        // stored in htmAhraiHH.
        QCOMPARE(m_window->Tabs->Tb_HotmimList->FieldByName(QStringLiteral("Ahrai")).AsString(), QStringLiteral("אורי כהן"));
        shot(QStringLiteral("approval-log-he.png"));
    }

    // A station an administrator adds, or renames, while the program runs
    // shows at the window's next opening, without a restart, and the
    // approval engine counts it.
    void stationsReadAtEachOpening()
    {
        open(true);
        QCOMPARE(stationTitles(*m_window->NukGrid1), QStringLiteral("מהנדס,מנהל פרויקט,חשב"));
        // The same window object is closed and shown again, so the new titles can only come from
        // work done on showing, not from the constructor. This also needs a window that does not
        // delete itself on close, as m_window still owns it.
        m_window->close();
        m_db->exec(QStringLiteral("INSERT INTO htmTahanotHH (Tahana,Teur) VALUES (4,'מנכ\"ל')"));
        m_db->exec(QStringLiteral("UPDATE htmTahanotHH SET Teur='מהנדס ביצוע' WHERE Tahana=1"));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QCOMPARE(stationTitles(*m_window->NukGrid1), QStringLiteral("מהנדס ביצוע,מנהל פרויקט,חשב,מנכ\"ל"));
        // The contracts grid is checked too, although the window is in bills mode: both grids must
        // get the new columns.
        QCOMPARE(stationTitles(*m_window->GridHoz), QStringLiteral("מהנדס ביצוע,מנהל פרויקט,חשב,מנכ\"ל"));
        // The engine was created in init, when there were three stations, so a count fixed at
        // construction would still give 3.
        QCOMPARE(m_engine->BillStationCount(), 4);
        // The added station has no responsible user and no signatures; it must neither drop nor
        // double a bill.
        QCOMPARE(rows(), 3);
        titlesWhole(*m_window->NukGrid1);
    }

    void englishScreens()
    {
        open(false);
        QCOMPARE(m_window->layoutDirection(), Qt::LeftToRight);
        QCOMPARE(m_window->SpeedButton1->text(), QStringLiteral("Approve"));
        // The mirror image of the Hebrew check: approve now stands left of close.
        QVERIFY(m_window->SpeedButton1->mapTo(m_window.get(), QPoint(0, 0)).x()
                < m_window->SpeedButton6->mapTo(m_window.get(), QPoint(0, 0)).x());
        shot(QStringLiteral("approval-list-en.png"));
        m_window->PageControl1->setCurrentWidget(m_window->TabSheet2);
        QCoreApplication::processEvents();
        shot(QStringLiteral("approval-log-en.png"));
        // Puts the global back for code that runs before the next init. If a check above fails,
        // this line is not reached and init does the same work.
        HebrewInterface = true;
    }

    void filtersRebuildTheList()
    {
        open(true);
        // "Waiting for me": u1 signs station 1 of T1's bill 2 only.
        click(m_window->SignatureItems[2]);
        // T1's bill 1 and T2's bill 1 already carry htm1=1, and u1 has no other station, so one of
        // the three bills remains.
        QCOMPARE(rows(), 1);
        QCOMPARE(m_window->Lists->CurrentNum(), 2);
        // Back to all, then hide the second contract through the kind.
        click(m_window->SignatureItems[0]);
        // Back at the full list first, so the empty list below can come only from the kind filter.
        QCOMPARE(rows(), 3);
        click(m_window->KindItems[1]);
        // Both contracts are seeded with the same Sug and SugSevev, so a kind that does not fit
        // one fits neither, and all three bills disappear.
        QCOMPARE(rows(), 0);
        click(m_window->KindItems[0]);
        // All contracts: nothing more here (each has a bill).
        click(m_window->CheckBox1);
        QCOMPARE(rows(), 3);
    }

    void approveFromTheButton()
    {
        open(true);
        // This bill has no signature yet and u1 answers for station 1, so the approval should set
        // htm1.
        QVERIFY(m_window->Lists->Query->Locate(QStringLiteral("Pr;Tpr;Num"),
                                               QVariantList{QStringLiteral("P1"), QStringLiteral("T1"), 2}));
        click(m_window->SpeedButton1);
        // Read straight from the database, so a change made only in the window's dataset would not
        // pass.
        QCOMPARE(m_db->value(QStringLiteral("SELECT htm1 FROM ctHH WHERE Tpr='T1' AND Num=2")).toInt(), 1);
        // What the grid shows and the log tab follow.
        QCOMPARE(m_window->Lists->Query->FieldByName(QStringLiteral("htm1")).DisplayText(), QStringLiteral("כן"));
        // This bill had no log rows, so the single row found is the one the approval wrote.
        QCOMPARE(m_window->Tabs->Tb_Log->RecordCount(), 1);
        // The remark is not in the seeded data; it has to arrive with the approval itself.
        QCOMPARE(m_window->Tabs->Tb_Log->FieldByName(QStringLiteral("Rem")).AsString(), QStringLiteral("הערה"));
    }

    void contractsMode()
    {
        open(true);
        // Picks a filter that contracts mode hides. After the switch the choice must fall back to
        // item 0, otherwise a filter the user cannot see or change would stay selected.
        click(m_window->SignatureItems[3]);
        click(m_window->ModeContracts);
        QVERIFY(m_window->GridHoz->isVisible());
        QVERIFY(!m_window->NukGrid1->isVisible());
        QVERIFY(!m_window->GroupBox1->isVisible());
        QVERIFY(!m_window->SignatureItems[3]->isVisible());
        QVERIFY(m_window->SignatureItems[0]->isChecked());
        QVERIFY(!m_window->SpeedButton2->isVisible());
        // The engine has to switch along with the grid, so that an approval would act on a
        // contract and not on a bill.
        QCOMPARE(m_engine->CurrentObjectKind(), int(TApprovalEngine::kContract));
        // One row for a contract, not for a bill: T1 has two bills but appears once, beside T2.
        QCOMPARE(rows(), 2);
        QCOMPARE(stationTitles(*m_window->GridHoz), QStringLiteral("מהנדס,מנהל פרויקט,חשב"));
        titlesWhole(*m_window->GridHoz);
    }

    void superuserToolsOnlyForTheSuperuser()
    {
        open(true);
        // u1 holds the rights granted in init and still does not get the tool: it depends on the
        // user name.
        QVERIFY(!m_window->N5->isEnabled());
        // Assigning a new unique_ptr value builds the new window before the old one is destroyed;
        // resetting first keeps two windows from existing together.
        m_window.reset();
        SecurityForm->UserName = QStringLiteral("sysmastr");
        open(true);
        QVERIFY(m_window->N5->isEnabled());
    }

    // The control tab: shown with the right Control_Enabled to customers
    // 100, 200, 1310 and 2130; there the resource control grid of the bill
    // in focus fills the tab, loaded with the bill's work month and the
    // contract's resource budget, and follows the row.
    void controlTab_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("shown");
        QTest::newRow("customer 100 with the right") << 100 << true << true;
        QTest::newRow("customer 2130 with the right") << 2130 << true << true;
        QTest::newRow("customer 100 without the right") << 100 << false << false;
        QTest::newRow("customer 1000 with the right") << 1000 << true << false;
    }
    void controlTab()
    {
        QFETCH(int, customer);
        QFETCH(bool, right);
        QFETCH(bool, shown);
        m_db->exec(QStringLiteral("UPDATE Setup SET Kbl=%1").arg(customer));
        // The customer number changed in the database after init had cleared the cache, so it must
        // be cleared again before the window reads it.
        ResetCustomerNumberCache();
        if (right)
            m_ui.rights << QStringLiteral("Control_Enabled");
        m_db->exec(QStringLiteral("INSERT INTO MashMasad (Mash,Teur) VALUES ('M1','בטון')"));
        // The contract's budget for resource M1; the grid must show it below as 1,000 in TotHoz.
        m_db->exec(QStringLiteral("INSERT INTO Tpr_Mash (Pr,Tpr,Mash,Tkz) VALUES ('P1','T1','M1',1000)"));
        open(true);
        QTabWidget *pages = m_window->PageControl1;
        QCOMPARE(pages->isTabVisible(pages->indexOf(m_window->TabSheet5)), shown);
        if (!shown)
            return;
        // Chosen before the tab is first opened, so the first load is for the October bill and the
        // later move to bill 1 really changes the work month.
        QVERIFY(m_window->Lists->Query->Locate(QStringLiteral("Pr;Tpr;Num"),
                                               QVariantList{QStringLiteral("P1"), QStringLiteral("T1"), 2}));
        QCoreApplication::processEvents();
        QTabBar *bar = pages->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(pages->indexOf(m_window->TabSheet5)).center());
        QCOMPARE(pages->currentWidget(), m_window->TabSheet5);
        auto *grid = m_window->TabSheet5->findChild<TBakaraForTpr *>();
        QVERIFY(grid);
        QCoreApplication::processEvents();
        // It fills the tab, on the screen.
        QVERIFY(grid->isVisible());
        // geometry is given in the parent's coordinates, so it equals the tab's rect only if the
        // panel sits directly in the tab without margins.
        QCOMPARE(grid->geometry(), m_window->TabSheet5->rect());
        QVERIFY(grid->NukGrid1->height() > 60);
        QVERIFY(!grid->InvoiceMode());
        TNukTable &q = *grid->Query;
        QVERIFY(q.Locate(QStringLiteral("Mash"), QStringLiteral("M1")));
        QCOMPARE(q.FieldByName(QStringLiteral("TotHoz")).DisplayText(), QStringLiteral("1,000"));
        shot(QStringLiteral("approval-control-he.png"));

        // Another bill of the row: loaded again for its own work month.
        QDateTime month;
        // Keeps the original builder before it is replaced. The wrapper notes the month and then
        // calls the original, so the load still does its normal work.
        auto builder = grid->QuantityTableBuilder;
        grid->QuantityTableBuilder = [&](TDatabase *db, const QString &pr, const QDateTime &mon) {
            month = mon;
            builder(db, pr, mon);
        };
        // Moves from the October bill to the September one. If the panel did not reload, month
        // would stay null and the date comparison would fail.
        QVERIFY(m_window->Lists->Query->Locate(QStringLiteral("Pr;Tpr;Num"),
                                               QVariantList{QStringLiteral("P1"), QStringLiteral("T1"), 1}));
        QCoreApplication::processEvents();
        QCOMPARE(month.date(), QDate(2026, 9, 15));
        // A row change must reuse the panel; a new one for each row would pile up in the tab.
        QCOMPARE(m_window->TabSheet5->findChildren<TBakaraForTpr *>().size(), 1);
    }

    // The new items of a bill show their longest codes and 7-digit and
    // negative prices and costs whole (the code read "..01.01.0010").
    void newItemsShowWhole()
    {
        // The part lengths 2+2+2+4 split a ten-digit code: 0101010010 is to be shown as
        // 01.01.01.0010.
        m_db->exec(QStringLiteral("UPDATE Tpr SET MivneLen=2,PrkLen=2,TatPrkLen=2,SaLen=4,WithMivne=1,WithPrk=1,"
                                  "WithTatPrk=1,WithSa=1 WHERE Tpr='T1'"));
        // Both items below have a TimeInserted in September, before this TimeHafaka of 1 October,
        // and the tab is expected to list both for bill 1.
        m_db->exec(QStringLiteral("UPDATE ctHH SET TimeHafaka='2026-10-01 12:00' WHERE Tpr='T1' AND Num=1"));
        m_db->exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Kam,Prc,Sug,DoSikum,TimeInserted) VALUES "
                                  "('P1','T1',0,'0101010010','תבניות',10,-1250000,1,1,'2026-09-20 08:00'),"
                                  "('P1','T1',0,'0101019990','שלד',100,3000000,1,1,'2026-09-21 08:00')"));
        open(true);
        QVERIFY(m_window->Lists->Query->Locate(QStringLiteral("Pr;Tpr;Num"),
                                               QVariantList{QStringLiteral("P1"), QStringLiteral("T1"), 1}));
        QTabWidget *pages = m_window->PageControl1;
        QTabBar *bar = pages->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(pages->indexOf(m_window->TabSheet1)).center());
        QCoreApplication::processEvents();
        TNukGrid *grid = m_window->NukGrid4;
        QCOMPARE(grid->model()->rowCount(), 2);
        const QFontMetrics metrics(grid->font());
        // Cells that are too narrow are collected and reported together at the end, so one run
        // names them all instead of stopping at the first.
        QStringList shown, cut;
        for (const char *field : {"Sa", "Kam", "Prc", "Shk"}) {
            const TnukColumn *c = grid->ColumnByField(QLatin1String(field));
            QVERIFY(c);
            for (int row = 0; row < grid->model()->rowCount(); ++row) {
                // Measures the text as painted, with separators and signs, since the raw value can
                // be shorter than what the cell must hold.
                const QString text = grid->PaintedText(row, c->Index());
                shown << text;
                const int width = grid->visualRect(grid->model()->index(row, c->Index())).width();
                // Allows 5 pixels beside the text: a text 60 pixels wide needs 65, so a cell of 64
                // is reported as cut.
                if (metrics.horizontalAdvance(text) + 5 > width)
                    cut << QStringLiteral("%1: \"%2\" needs %3, cell %4")
                               .arg(QLatin1String(field), text)
                               .arg(metrics.horizontalAdvance(text) + 5)
                               .arg(width);
            }
        }
        QVERIFY2(shown.contains(QStringLiteral("01.01.01.0010")), qPrintable(shown.join(QLatin1Char(' '))));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    // Customers 1000 and 1070: the expenses tab shows the expense order of
    // the current bill's contract and follows the row (a contract without
    // a complete link empties it); the window only shows the link, so the
    // lists are not offered. Other customers do not see the tab.
    void expensesTab_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<bool>("shown");
        QTest::newRow("1070") << 1070 << true;
        QTest::newRow("1000") << 1000 << true;
        QTest::newRow("100") << 100 << false;
    }
    void expensesTab()
    {
        QFETCH(int, customer);
        QFETCH(bool, shown);
        m_db->exec(QStringLiteral("UPDATE Setup SET Kbl=%1").arg(customer));
        ResetCustomerNumberCache();
        // T1 gets all four parts of the link: project, group, section and order.
        m_db->exec(QStringLiteral("UPDATE Tpr SET ExpensePr=7,ExpenseGrp='G1',ExpenseSaif='S1',ExpenseOrderNum='O1' "
                                  "WHERE Tpr='T1'"));
        // T2 stops at the group, which makes its link incomplete; the last step of the test relies
        // on that.
        m_db->exec(QStringLiteral("UPDATE Tpr SET ExpensePr=7,ExpenseGrp='G1' WHERE Tpr='T2'"));
        // The rows from here on form one chain under project 7: group G1, section S1 and order O1.
        // Their keys must match the link stored on T1, and PrDbKbl ties the project to P1.
        m_db->exec(QStringLiteral("INSERT INTO zoredavov.Projects (PrId,Name,PrDbKbl) VALUES (7,'מגדלי הים - יזמות','P1')"));
        m_db->exec(QStringLiteral("INSERT INTO zoredavov.ExpenseGrpInPr (Pr,ExpenseGrp,Teur) VALUES (7,'G1','בינוי')"));
        m_db->exec(QStringLiteral("INSERT INTO zoredavov.ExpenseSaifInPr (Pr,ExpenseGrp,ExpenseSaif,Teur) VALUES "
                                  "(7,'G1','S1','שלד')"));
        m_db->exec(QStringLiteral("INSERT INTO zoredavov.ExpenseZudevu (Pr,ExpenseGrp,ExpenseSaif,OrderNum,Teur,Amount) "
                                  "VALUES (7,'G1','S1','O1','קבלן שלד',1200000)"));
        open(true);
        QTabWidget *pages = m_window->PageControl1;
        const int tab = pages->indexOf(m_window->TabSheet3);
        QCOMPARE(pages->isTabVisible(tab), shown);
        if (!shown)
            return;
        QCOMPARE(pages->tabText(tab), QStringLiteral("הוצאות יזמות"));
        QVERIFY(m_window->Lists->Query->Locate(QStringLiteral("Pr;Tpr;Num"),
                                               QVariantList{QStringLiteral("P1"), QStringLiteral("T1"), 2}));
        QCoreApplication::processEvents();
        QTabBar *bar = pages->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(tab).center());
        QCOMPARE(pages->currentWidget(), m_window->TabSheet3);
        TExpenseInfoForm *panel = m_window->ExpensePanel;
        QVERIFY(panel && panel->isVisible());
        QCOMPARE(panel->EditPr->text(), QStringLiteral("מגדלי הים - יזמות"));
        // The field joins the order number and its Teur, so a link that was stored but not looked
        // up would not pass.
        QCOMPARE(panel->EditOrder->text(), QStringLiteral("O1 - קבלן שלד"));
        QCOMPARE(panel->EditOrderAmount->text(), QStringLiteral("1,200,000"));
        // On the screen, inside the tab.
        const QRect box(panel->EditOrder->mapTo(m_window->TabSheet3, QPoint(0, 0)), panel->EditOrder->size());
        QVERIFY(m_window->TabSheet3->rect().contains(box));
        QVERIFY(!panel->NukListBtn4->isEnabled());
        shot(QStringLiteral("approval-expenses-he.png"));
        // Moves to T2 while the tab stays open, so values left over from T1 would show.
        QVERIFY(m_window->Lists->Query->Locate(QStringLiteral("Pr;Tpr;Num"),
                                               QVariantList{QStringLiteral("P1"), QStringLiteral("T2"), 1}));
        QCoreApplication::processEvents();
        // The project name is cleared as well, although T2 does have ExpensePr=7: a partial link
        // shows nothing, not the part that is known.
        QCOMPARE(panel->EditPr->text(), QString());
        QCOMPARE(panel->EditOrder->text(), QString());
    }
};

// Supplies main with a QApplication. The moc output is included after it because a class with
// Q_OBJECT declared in a .cpp file needs its meta-object code in the same translation unit.
QTEST_MAIN(tst_MainDS)
#include "tst_MainDS.moc"

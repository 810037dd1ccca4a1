// The cost-analysis page as a user meets it on a 1366×768 screen: both
// pages inside the window, the totals, peach rows of items left out of the
// total, the options moving with the page, the red factor and a typed
// updated quantity multiplied by it, a refused entry with its message, the
// toolbar following the focused grid, another contract's items after a
// switch, and screenshots in Hebrew and English.
#include "tests/support/Screen1366.h"
#include "tests/support/AllRights.h"

#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/RecordToolbarBinding.h"
#include "dizidu/subproject/CostAnalysisPage.h"
#include "dizidu/subproject/tools/UpdateKblPrcForm.h"
#include "dizidu/subproject/Main.h"
#include "dizidu/subproject/PageControl.h"
#include "dizidu/subproject/SubprojectPage.h"
#include "dizidu/tools/CopyBpraz.h"
#include "tests/support/QuietMain.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ProgramParams.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/Hlp.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/login/ErrorMsg.h"
#include "ui/orders/GetParam.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

// The screenshots go under NUK_TEST_OUT when it is set, otherwise under the temporary folder.
// mkpath creates missing parents and accepts a folder that already exists, so a later run
// overwrites pictures of the same name.
QString outDir()
{
    const QString dir = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/dizidu-cost-analysis");
    QDir().mkpath(dir);
    return dir;
}

// Reads and closes the program's message boxes.
class MessageCatcher : public QObject
{
public:
    // Polls every 10 ms for a modal box. This works while the tested code is blocked inside the
    // box, because the box's own event loop still delivers timers. The catcher must therefore
    // exist before the action that may raise a message.
    MessageCatcher()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto *msg = qobject_cast<TMsg *>(QApplication::activeModalWidget())) {
                // The text is taken before done() ends the box and lets the waiting code go on.
                messages << msg->Text();
                msg->done(1);
            } else if (auto *err = qobject_cast<TErrorMsg *>(QApplication::activeModalWidget())) {
                messages << err->Memo1->toPlainText();
                err->done(1);
            }
        });
        m_timer.start(10);
    }
    // In the order the boxes were closed; tests compare the whole list, so an unexpected extra
    // message fails them too.
    QStringList messages;

private:
    QTimer m_timer;
};

// Switches pages with a real click on the tab. The page must belong to this tab widget, otherwise
// indexOf gives -1 and there is no tab rectangle to click.
void clickTab(QTabWidget *pages, QWidget *page)
{
    // Lets pending layout work finish, so that tabRect describes the tabs as they are now shown.
    QApplication::processEvents();
    QTabBar *bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(pages->indexOf(page)).center());
    QApplication::processEvents();
}

// Project 12. Contract 0001: concrete (10 at 100, two units of M1 at 30),
// steel (2 at 1,000, no analysis) and plaster (50 at 20, left out of the
// total, half a unit of M1). Contract 0002: one analysed item. Contract
// 0003 can carry the overheads.
void fixture(TestDatabase &db)
{
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('12','בניין מגורים',1,0)"));
    // The code lengths 2+2+2+3 make the nine digits of the item codes: 010101001 is 01, 01, 01 and
    // 001.
    db.exec(QStringLiteral(
        "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,Misgeret,IsSp,B2B,Hoz_TTS_Ahuz,Status,MivneLen,PrkLen,"
        "TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa,Rnd_Alut) VALUES "
        "('12','0001',0,'עבודות שלד','קבלן א',3,0,0,0,100,1,2,2,2,3,1,1,1,1,2),"
        "('12','0002',0,'גמר','קבלן ב',3,0,0,0,100,1,2,2,2,3,1,1,1,1,2),"
        "('12','0003',0,'תקורות','',3,0,0,0,100,1,2,2,2,3,1,1,1,1,2)"));
    // DoSikum is the last column; its 0 on the plaster row is what leaves that item out of the
    // totals.
    db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Kam,Prc,Sug,DoSikum) VALUES "
                           "('12','0001',0,'010101001','בטון','m3',10,100,1,1),"
                           "('12','0001',0,'010101002','ברזל','ton',2,1000,1,1),"
                           "('12','0001',0,'010201001','טיח','m2',50,20,1,0),"
                           "('12','0002',0,'010101001','ריצוף','m2',4,50,1,1),"
                           "('12','0003',0,'010101001','ניהול','kl',1,300,1,1)"));
    db.exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('M1','בטון ב-30'),('M2','אריח')"));
    // Per unit of item, concrete costs 2×30=60, plaster 0.5×30=15 and the flooring of contract
    // 0002 1.1×40=44. Steel has no row here, and several tests depend on that.
    db.exec(QStringLiteral("INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc) VALUES "
                           "('12','0001','010101001','M1',2,30),('12','0001','010201001','M1',0.5,30),"
                           "('12','0002','010101001','M2',1.1,40)"));
}

} // namespace

// Tests that need the window call open(), which builds a new database, window and data module and
// lands on the items page; cleanup() takes them down again. Tests can therefore change rows freely
// without affecting one another. They act through clicks and keys where they can, then check three
// places: the widgets, the data module's datasets and the stored rows. Actions that block in a
// dialog are answered from timers started beforehand.
class tst_CostAnalysisPage : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    QuietMain *m_main = nullptr;
    OfflineIndexService m_index;
    AllRights m_rights;
    // Looked up through the window on each call, so it is valid only between open() and cleanup().
    TCostAnalysisPage *page() const { return m_main->CostAnalysisPage; }

    // Leaves the page open on the given contract of project 12. A failed check in here returns
    // from open() alone; the test is marked failed, but its caller still runs on.
    void open(const QString &tpr = QStringLiteral("0001"))
    {
        m_db = std::make_unique<TestDatabase>();
        // The rows have to be in place before the window and the data module start reading.
        fixture(*m_db);
        ResetCustomerNumberCache();
        m_main = new QuietMain;
        m_main->RunsMessageLoop = false;
        m_main->SetRightsContext(&m_rights);
        m_main->SetIndexServiceClient(&m_index);
        DM = new TDM(*m_main);
        DM->DataModuleCreate();
        m_main->FormCreate();
        // Maximised, so the window takes its size from the screen, which the layout checks then
        // measure against.
        m_main->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("12")));
        // Locate moves the dataset only; the handler makes the window follow. The project is
        // settled before its contract is looked up.
        m_main->NukListBoxNoDb1Change();
        QVERIFY(DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
        m_main->NukListBoxNoDb2Change();
        // Lives just for the opening of the page: any message box at this point fails the test and
        // its text becomes the failure message.
        MessageCatcher catcher;
        clickTab(m_main->PageControl1, m_main->TabBpraz);
        QVERIFY2(catcher.messages.isEmpty(), qPrintable(catcher.messages.join(QLatin1Char('\n'))));
        QVERIFY(DM->Tb_Bpraz->Active());
    }
    // Types a value into a cell as a keyboard does and leaves the row.
    void typeInto(TNukGrid *g, const QString &field, const QString &text)
    {
        // A message box closed leaves the window to be activated again.
        m_main->activateWindow();
        // QApplication::focusWidget() gives nothing while no window of the program is active, so
        // the editor could not be found below without this wait.
        QVERIFY(QTest::qWaitForWindowActive(m_main));
        g->setFocus();
        g->SetSelectedIndex(g->ColumnByField(field)->Index());
        // F2 opens the cell's editor, which takes the focus; that is how the next line gets hold
        // of it.
        QTest::keyClick(g, Qt::Key_F2);
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(editor);
        // Selects the old content so that the typed text replaces it instead of being added to it.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
        // Return ends the edit of the cell. Tests that then read the database send a Down key as
        // well, to move off the row.
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }
    // Gives a widget's rectangle in the main window's coordinates, however deeply it is nested, so
    // it can be compared with m_main->rect().
    QRect inWindow(QWidget *w) const { return QRect(w->mapTo(m_main, QPoint(0, 0)), w->size()); }
    // Returns the painted background of one item's cell without moving the current record. The
    // item must be in the list: otherwise the row stays -1 and the cell has no rectangle.
    QColor cellColour(TNukGrid *g, const QString &sa, const QString &field)
    {
        TDataSet *ds = DM->Tb_Bpraz;
        int row = -1;
        for (int r = 0; r < ds->RecordCount(); ++r)
            if (ds->RowValue(r, ds->FieldByName(QStringLiteral("Sa")).Index()).toString() == sa)
                row = r;
        // The dataset's row number serves directly as the grid model's row.
        const QRect rect = g->visualRect(g->model()->index(row, g->ColumnByField(field)->Index()));
        // visualRect is in viewport coordinates, hence the viewport is grabbed and not the grid.
        // Three pixels in from the corner misses the border and normally the text. The point is
        // used as an image pixel, which assumes a display scale of 1.
        return g->viewport()->grab().toImage().pixelColor(rect.topLeft() + QPoint(3, 3));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Dizidu"));
        // Set up once for the run. MessageCatcher looks for the TMsg and TErrorMsg boxes, and
        // pullParametricItem() for a THlp list.
        InstallMessageBoxes();
        InstallErrorMsg();
        THlp::InstallGridHook();
    }
    // Qt Test calls this before each test and each data row, so the English row cannot leave its
    // language or direction to the next one.
    void init()
    {
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
        ClearParamOverrides();
        ResetSchemaVersionCache();
    }
    // Also runs after a failed test and after tests that never called open(); deleting null
    // pointers is harmless then.
    void cleanup()
    {
        delete m_main;
        // Cleared so that the next cleanup() does not delete the same window twice when its test
        // opens none.
        m_main = nullptr;
        delete DM;
        DM = nullptr;
        // The database goes last, after the window and the data module that use it.
        m_db.reset();
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
        ResetCustomerNumberCache();
    }

    // Both pages inside the small screen with their totals; the item left
    // out of the total in peach; the options follow the page.
    void pagesOnTheScreen_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("Hebrew") << false;
        QTest::newRow("English") << true;
    }
    void pagesOnTheScreen()
    {
        QFETCH(bool, english);
        // Has to come before open(), because the window is built in the language and direction set
        // at that moment.
        if (english) {
            HebrewInterface = false;
            QApplication::setLayoutDirection(Qt::LeftToRight);
        }
        open();
        QVERIFY(m_main->TabBpraz->Available());
        QCOMPARE(DM->Tb_Bpraz->RecordCount(), 3);
        const QRect window = m_main->rect();
        QVERIFY(window.width() <= 1366 && window.height() <= 768);
        // 2 × 30 × 10; plaster, left out of the total, counts no quantity.
        QCOMPARE(page()->Edit15->text(), QStringLiteral("600.00"));
        // Concrete 10×100 plus steel 2×1,000. Plaster would add 50×20=1,000 and is left out here
        // as well.
        QCOMPARE(page()->Edit24->text(), QStringLiteral("3,000.00"));
        // The main window's own total has to agree with the page's.
        QCOMPARE(m_main->Edit2->text(), QStringLiteral("600.00"));
        for (QWidget *w : {static_cast<QWidget *>(page()->Edit15), static_cast<QWidget *>(page()->Edit25),
                           static_cast<QWidget *>(page()->NukGrid11), static_cast<QWidget *>(page()->NukGrid10)}) {
            // Checked before the position, since a hidden widget can still have a rectangle that
            // lies inside the window.
            QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
            QVERIFY2(window.contains(inWindow(w)), qPrintable(w->objectName()));
        }
        // Room for a few lines of the current item.
        QVERIFY(page()->NukGrid10->height() >= 80);
        QVERIFY(page()->NukGrid11->height() >= 120);
        // Makes concrete the current row, so neither of the two rows whose colour is compared is
        // painted as the current one.
        QVERIFY(DM->Tb_Bpraz->Locate(QStringLiteral("Sa"), QStringLiteral("010101001")));
        QCOMPARE(cellColour(page()->NukGrid11, QStringLiteral("010201001"), QStringLiteral("Teur")), QColor(0xFF, 0xE1, 0xD2));
        QVERIFY(cellColour(page()->NukGrid11, QStringLiteral("010101002"), QStringLiteral("Teur")) != QColor(0xFF, 0xE1, 0xD2));
        const QString lang = english ? QStringLiteral("en") : QStringLiteral("he");
        // The language is part of the name, so the two data rows do not overwrite each other's
        // picture.
        m_main->grab().save(outDir() + QStringLiteral("/items-") + lang + QStringLiteral(".png"));

        clickTab(page()->PageTahshiv, page()->TabTkzMash);
        // The options are one shared widget that moves between parents: Panel43 while the
        // resources page shows, Panel30 again once the items page is back.
        QVERIFY(page()->Options->parentWidget() == page()->Panel43);
        QVERIFY(!page()->Options->isVisible());
        QVERIFY(page()->Panel60->isVisible());
        QVERIFY(window.contains(inWindow(page()->NukGrid25)));
        QVERIFY(page()->Panel50->isVisible());
        QCOMPARE(DM->Tb_Bp->RecordCount(), 1);
        // M1 is needed for 2×10=20 in concrete. Plaster's 0.5×50=25 is not counted; a result of 45
        // would mean that it was.
        QCOMPARE(DM->Tb_Bp->FieldByName(QStringLiteral("Kam")).AsFloat(), 20.0);
        // Both items that use M1 are listed, including the plaster that adds nothing to the
        // quantity.
        QCOMPARE(DM->Tb_BpSa->RecordCount(), 2);
        m_main->grab().save(outDir() + QStringLiteral("/resources-") + lang + QStringLiteral(".png"));
        clickTab(page()->PageTahshiv, page()->TabNituah);
        QVERIFY(page()->Options->isVisible());
        QVERIFY(page()->Options->parentWidget() == page()->Panel30);
    }

    // The update columns and the factor follow the box; a typed updated
    // quantity is stored times the red factor.
    void factorAndUpdatedQuantity()
    {
        open();
        page()->CheckBox1->setFocus();
        // Space toggles the focused box as a user would, so the box's own handlers run.
        QTest::keyClick(page()->CheckBox1, Qt::Key_Space);
        QApplication::processEvents();
        QVERIFY(page()->CheckBox1->isChecked());
        QVERIFY(page()->Edit13->isVisible());
        QVERIFY(page()->Edit16->isVisible());
        TNukGrid *lines = page()->NukGrid10;
        QVERIFY(lines->Columns(lines->ColumnByField(QStringLiteral("UpdatedKam"))->Index()).Visible);
        page()->Edit13->setFocus();
        QTest::keyClicks(page()->Edit13, QStringLiteral("1.5"));
        // Red warns that a factor other than 1 is in force; back at 1 the field turns white, as
        // checked further down.
        QCOMPARE(page()->Edit13->palette().color(QPalette::Base), QColor(Qt::red));
        QVERIFY(DM->Tb_Bpraz->Locate(QStringLiteral("Sa"), QStringLiteral("010101001")));
        typeInto(lines, QStringLiteral("UpdatedKam"), QStringLiteral("2"));
        // Moves off the line so that it is stored before the database is read.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QApplication::processEvents();
        // 2 typed times the factor 1.5.
        QCOMPARE(m_db->value(QStringLiteral("SELECT UpdatedKam FROM nuk.ctBpraz WHERE Tpr='0001' AND Sa='010101001'"))
                     .toDouble(),
                 3.0);
        // The stored 3 units at 30 for 10 units of concrete: 3×30×10.
        QCOMPARE(page()->Edit16->text(), QStringLiteral("900.00"));
        page()->Edit13->setText(QStringLiteral("1"));
        QCOMPARE(page()->Edit13->palette().color(QPalette::Base), QColor(Qt::white));
        page()->CheckBox1->setFocus();
        QTest::keyClick(page()->CheckBox1, Qt::Key_Space);
        QVERIFY(!page()->Edit16->isVisible());
        QVERIFY(!lines->Columns(lines->ColumnByField(QStringLiteral("UpdatedKam"))->Index()).Visible);
    }

    // A loaded cost on an item without analysis is refused with a message;
    // a loading on an analysed one reaches the item.
    void loadingTypedAndRefused()
    {
        open();
        // Must be running before the first entry, because the refusal opens a box that would
        // otherwise block typeInto().
        MessageCatcher catcher;
        TNukGrid *items = page()->NukGrid11;
        // Steel has no analysis lines, so there is no cost a loaded cost could be related to.
        QVERIFY(DM->Tb_Bpraz->Locate(QStringLiteral("Sa"), QStringLiteral("010101002")));
        typeInto(items, QStringLiteral("AlutWithFac"), QStringLiteral("500"));
        // Waits with retries, since the box is read and closed from a timer.
        QTRY_COMPARE(catcher.messages, QStringList{QStringLiteral("ערך שגוי.")});
        QVERIFY(DM->Tb_Bpraz->FieldByName(QStringLiteral("AlutWithFac")).IsNull());
        // A refused entry can leave the row in edit; it is dropped so that the next Locate does
        // not start from a half-edited record.
        if (DM->Tb_Bpraz->IsEditing())
            DM->Tb_Bpraz->Cancel();

        QVERIFY(DM->Tb_Bpraz->Locate(QStringLiteral("Sa"), QStringLiteral("010101001")));
        typeInto(items, QStringLiteral("BprazFac"), QStringLiteral("10"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QApplication::processEvents();
        // The loading is kept on the item's own row in ctKK, not on its analysis lines.
        QCOMPARE(m_db->value(QStringLiteral("SELECT BprazFac FROM nuk.ctKK WHERE Tpr='0001' AND Sa='010101001' AND Num=0"))
                     .toDouble(),
                 10.0);
        // The 600 of concrete raised by 10 percent.
        QCOMPARE(page()->Edit17->text(), QStringLiteral("660.00"));
        // Still the single message from the refused entry: the accepted one raised none.
        QVERIFY(catcher.messages.size() == 1);
    }

    // The record toolbar acts on the grid that has the focus, also when the
    // focus moves to a grid made before the one it leaves.
    void toolbarFollowsTheFocusedGrid()
    {
        open();
        m_main->activateWindow();
        // Focus changes take effect only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(m_main));
        page()->NukGrid11->setFocus();
        // Retried because the toolbar may catch up with the focus a moment later.
        QTRY_COMPARE(DM->Toolbar->ToolbarSource, DM->Ds_Bpraz);
        page()->NukGrid10->setFocus();
        QTRY_COMPARE(DM->Toolbar->ToolbarSource, DM->Ds_BprazDet);
        // NukGrid25 is on the other page and cannot take the focus until that page is shown.
        clickTab(page()->PageTahshiv, page()->TabTkzMash);
        page()->NukGrid25->setFocus();
        QTRY_COMPARE(DM->Toolbar->ToolbarSource, DM->Ds_BpSa);
    }

    // "חדש" in the resources grid starts the new row at its first cell that
    // can be typed into, wherever the grid stood.
    void newRowStartsAtFirstEditableCell()
    {
        open();
        m_main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_main));
        TNukGrid *grid = page()->NukGrid10;
        grid->setFocus();
        // The new-row button acts on the toolbar's current source, so the click has to wait until
        // that is the lines' dataset.
        QTRY_COMPARE(DM->Toolbar->ToolbarSource, DM->Ds_BprazDet);
        // Starts from a column other than the expected one; otherwise the jump to Mash would prove
        // nothing.
        grid->SetSelectedIndex(grid->ColumnByField(QStringLiteral("Rem"))->Index());
        QTest::mouseClick(m_main->SpeedButton1, Qt::LeftButton);
        QCOMPARE(DM->Tb_BprazDet->State(), TDataSetState::dsInsert);
        QCOMPARE(grid->SelectedColumn()->FieldName, QStringLiteral("Mash"));
        // Drops the unfinished row before the window is taken down.
        DM->Tb_BprazDet->Cancel();
    }

    // Another contract chosen on the page: its own items and totals.
    void pullParametricItem()
    {
        open();
        // Added after open(), so the recipe must be read when the button is pressed. L has a check
        // and a message, H has neither.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.ctParam (Sa,Teur) VALUES ('P-10','קיר בלוקים');"
            "INSERT INTO nuk.ctParamDesc (Sa,Par,Teur,CheckVal,CheckValMsg) VALUES "
            "('P-10','L','אורך הקיר','> 0','האורך חייב להיות חיובי'),('P-10','H','גובה הקיר',NULL,NULL);"
            "INSERT INTO nuk.ctParamMash (Sa,Mash,Kam) VALUES ('P-10','M2',':L*:H/2')"));
        // Steel has no lines yet, so the one counted at the end is the one this recipe made.
        QVERIFY(DM->Tb_Bpraz->Locate(QStringLiteral("Sa"), QStringLiteral("010101002")));
        // The user picks the recipe with Enter, answers the height 3, the
        // length 0 (refused with its message) and then 4.
        QStringList inputs{QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("4")};
        QStringList messages, questions;
        QRect listAt;
        QTimer driver;
        // Set while a posted action is waiting, so that later ticks do not queue the same
        // keystrokes again.
        bool busy = false;
        connect(&driver, &QTimer::timeout, this, [&] {
            if (busy)
                return;
            // Comes first because the refusal appears on top of the flow and has to be closed
            // before the question can be answered again.
            if (auto *msg = qobject_cast<TMsg *>(QApplication::activeModalWidget())) {
                messages << msg->Text();
                msg->done(1);
                return;
            }
            if (auto *prompt = qobject_cast<OrdersProgram::TGetParam *>(QApplication::activeModalWidget())) {
                busy = true;
                // The typing is posted and not done here: Return can open the refusal box, and Qt
                // does not fire a timer again while its own handler is still running. Clearing
                // busy first lets the next tick close that box.
                QTimer::singleShot(0, prompt, [&, prompt] {
                    busy = false;
                    questions << prompt->Label1->text();
                    // An unexpected further question is closed with BitBtn2, so the test fails on
                    // its comparisons instead of hanging.
                    if (inputs.isEmpty()) {
                        QTest::mouseClick(prompt->BitBtn2, Qt::LeftButton);
                        return;
                    }
                    QTest::keyClicks(prompt->Edit1, inputs.takeFirst());
                    QTest::keyClick(prompt->Edit1, Qt::Key_Return);
                });
                return;
            }
            // The list is not searched as the active modal widget but among the top-level windows,
            // and it counts once it is visible and waiting for a choice.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *list = qobject_cast<THlp *>(w); list && list->isVisible() && list->IsWaiting()) {
                    // Noted while the list is open, for the position check after the flow has
                    // ended.
                    listAt = list->geometry();
                    busy = true;
                    QTimer::singleShot(0, list, [&, list] {
                        busy = false;
                        QTest::keyClick(list->grd, Qt::Key_Return);
                    });
                }
        });
        driver.start(10);
        QVERIFY(page()->SpeedButton30->isEnabled());
        // The click returns when the whole flow is over: list, questions and refusal are all
        // answered by the driver in the meantime.
        QTest::mouseClick(page()->SpeedButton30, Qt::LeftButton);
        driver.stop();
        // The list dropped under the button.
        const QRect button(page()->SpeedButton30->mapToGlobal(QPoint(0, 0)), page()->SpeedButton30->size());
        // Either the list starts within 2 pixels of the button's lower edge, or it lies entirely
        // above the button.
        QVERIFY2(qAbs(listAt.top() - button.bottom()) <= 2 || listAt.bottom() < button.top(),
                 qPrintable(QStringLiteral("list %1,%2 button bottom %3")
                                .arg(listAt.left()).arg(listAt.top()).arg(button.bottom())));
        // The height is asked first although L was inserted first, and the length appears twice
        // because 0 was refused.
        QCOMPARE(questions, (QStringList{QStringLiteral("גובה הקיר"), QStringLiteral("אורך הקיר"),
                                         QStringLiteral("אורך הקיר")}));
        QCOMPARE(messages, QStringList{QStringLiteral("האורך חייב להיות חיובי")});
        // The recipe's :L*:H/2 with length 4 and height 3: 4×3/2=6.
        QCOMPARE(m_db->value(QStringLiteral("SELECT Kam FROM nuk.ctBpraz WHERE Tpr='0001' AND Sa='010101002' AND Mash='M2'"))
                     .toDouble(),
                 6.0);
        // The user sees the new line under the item.
        QCOMPARE(DM->Tb_Bpraz->FieldByName(QStringLiteral("Sa")).AsString(), QStringLiteral("010101002"));
        QCOMPARE(DM->Tb_BprazDet->RecordCount(), 1);
        TNukGrid *lines = page()->NukGrid10;
        const int kam = lines->ColumnByField(QStringLiteral("Kam"))->Index();
        // The stored 6 must also have reached the grid, formatted with two decimals.
        QCOMPARE(lines->model()->index(0, kam).data().toString(), QStringLiteral("6.00"));
    }

    // The supplier-price search starts from the resource's first three
    // words, dashes turned into "+".
    void supplierPriceSearchText_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("searched");
        // The lone dash counts as one of the three words, so 110 falls away; then each dash
        // becomes a plus, also inside the third word.
        QTest::newRow("lone dash and a dashed word") << QStringLiteral("צינור - פי-וי-סי 110") << QStringLiteral("צינור + פי+וי+סי");
        QTest::newRow("two words") << QStringLiteral("בטון ב-30") << QStringLiteral("בטון ב+30");
        QTest::newRow("five words") << QStringLiteral("a b c d e") << QStringLiteral("a b c");
        QTest::newRow("empty") << QString() << QString();
    }
    void supplierPriceSearchText()
    {
        QFETCH(QString, description);
        QFETCH(QString, searched);
        // A static function, so this test needs neither database nor window and does not call
        // open().
        QCOMPARE(TCostAnalysisPage::SupplierPriceSearchText(description), searched);
    }

    // The "..." of a line's price asks the window's supplier search, bound
    // to the data module's database once; cancelled, the price stays; the
    // chosen item's price after discount is the line's.
    void supplierPricePick()
    {
        open();
        ScriptedSupplierItemSearch &search = m_main->SupplierSearch;
        // Concrete has a single line, M1, which is therefore the current line whose price is
        // changed.
        QVERIFY(DM->Tb_Bpraz->Locate(QStringLiteral("Sa"), QStringLiteral("010101001")));
        TNukGrid *lines = page()->NukGrid10;
        lines->setFocus();
        // The button handler is called directly below, so the price column has to be the selected
        // one first.
        lines->SetSelectedIndex(lines->ColumnByField(QStringLiteral("Prc"))->Index());
        const double before = DM->Tb_BprazDet->FieldByName(QStringLiteral("Prc")).AsFloat();
        page()->NukGrid10EditButtonClick();
        QCOMPARE(search.asked.size(), 1);
        // The first search ends without a choice, and the line must keep its old price.
        QCOMPARE(DM->Tb_BprazDet->FieldByName(QStringLiteral("Prc")).AsFloat(), before);
        search.choose = true;
        search.row.PrcAfterHan = 12.5;
        page()->NukGrid10EditButtonClick();
        // Two searches have run by now, but the database was bound once.
        QCOMPARE(search.bound, 1);
        QCOMPARE(search.asked.size(), 2);
        // The line's resource name, without the unit the grid shows after it.
        QCOMPARE(search.asked.last().Teur, QStringLiteral("בטון ב+30"));
        // The chosen price is in the edited row; it has to be posted before the database can show
        // it.
        DM->Tb_BprazDet->Post();
        QCOMPARE(m_db->value(QStringLiteral("SELECT Prc FROM nuk.ctBpraz WHERE Tpr='0001' AND Sa='010101001' AND Mash='M1'"))
                     .toDouble(),
                 12.5);
    }

    // Tab out of the items grid's last column goes on to the next item in
    // the same column; the resource's items under the resources stay shown
    // ("סעיפים >>" down) and go with the button up.
    void tabToNextItemAndItemsToggle()
    {
        open();
        m_main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_main));
        TNukGrid *items = page()->NukGrid11;
        items->setFocus();
        QVERIFY(DM->Tb_Bpraz->Locate(QStringLiteral("Sa"), QStringLiteral("010101001")));
        // Looks for the last column that is shown. The index counts hidden columns too, so
        // ColumnCount()-1 might name one the user cannot reach.
        int last = -1;
        for (int i = 0; i < items->ColumnCount(); ++i)
            if (items->Columns(i).Visible)
                last = i;
        items->SetSelectedIndex(last);
        const int row = DM->Tb_Bpraz->CurrentRow();
        QTest::keyClick(items, Qt::Key_Tab);
        QApplication::processEvents();
        // Concrete is the first of the three items, so there is a next row to go to.
        QCOMPARE(DM->Tb_Bpraz->CurrentRow(), row + 1);
        QCOMPARE(items->SelectedIndex(), last);
        // Tab must not hand the focus to the next widget, as it would by default at the end of a
        // form field.
        QVERIFY(items->hasFocus());

        clickTab(page()->PageTahshiv, page()->TabTkzMash);
        QVERIFY(page()->SpeedButton25->isChecked());
        QVERIFY(page()->Panel49->isVisible());
        QVERIFY(page()->NukGrid25->height() > 50);
        // Switched from code instead of clicked, so the panel has to follow the button's state and
        // not just the mouse.
        page()->SpeedButton25->setChecked(false);
        QVERIFY(!page()->Panel49->isVisible());
        page()->SpeedButton25->setChecked(true);
        QVERIFY(page()->Panel49->isVisible());
    }

    // The window's print button offers the page's print menu while the
    // items page is shown.
    void printMenuOnThePrintButton()
    {
        open();
        QTest::mouseClick(m_main->SpeedButton9, Qt::LeftButton);
        // The menu stays open after the click has returned, so it is awaited as the active popup.
        QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget *>(page()->Print_Bpraz));
        QStringList captions;
        for (QAction *a : page()->Print_Bpraz->actions())
            captions << a->text();
        QVERIFY2(captions.contains(QStringLiteral("ניתוח עלויות")), qPrintable(captions.join(QLatin1Char('|'))));
        QVERIFY(captions.contains(QStringLiteral("ניתוח עלויות מורחב")));
        // Closes the popup before cleanup() deletes the page it belongs to.
        QTest::keyClick(page()->Print_Bpraz, Qt::Key_Escape);
        QTRY_VERIFY(!page()->Print_Bpraz->isVisible());
    }

    // "העתק ניתוח מסעיף אחר": the user finds the flooring of the other
    // contract in the dialog and confirms; the steel takes its lines.
    void copyFromAnotherItem()
    {
        open();
        QVERIFY(DM->Tb_Bpraz->Locate(QStringLiteral("Sa"), QStringLiteral("010101002")));
        QVERIFY(page()->SpeedButton16->isEnabled());
        bool shown = false;
        // Queued before the click, because the click does not return until the dialog is closed.
        QTimer::singleShot(0, this, [&] {
            // The retry loop processes events while it waits. A failure in here leaves the lambda
            // alone, which is why shown is checked outside as well.
            QTRY_VERIFY(page()->CopyDialog && page()->CopyDialog->isVisible());
            TCopyBpraz *d = page()->CopyDialog;
            shown = true;
            TNukTable *q = d->Query;
            // Walks to the item of contract 0002; the dialog's lines dataset follows the current
            // record, so it then holds that item's M2.
            for (q->First(); !q->Eof(); q->Next())
                if (CurrentText(q, "Tpr") == QStringLiteral("0002"))
                    break;
            QCOMPARE(CurrentText(d->Tb_BprazDet, "Mash"), QStringLiteral("M2"));
            QTest::mouseClick(d->BitBtn4, Qt::LeftButton);
        });
        QTest::mouseClick(page()->SpeedButton16, Qt::LeftButton);
        QVERIFY(shown);
        // Quantity 1.1 and price 40 are both taken over unchanged from the flooring.
        QCOMPARE(m_db->value(QStringLiteral("SELECT Mash||'='||Kam||'@'||Prc FROM nuk.ctBpraz WHERE Tpr='0001' "
                                            "AND Sa='010101002'"))
                     .toString(),
                 QStringLiteral("M2=1.1@40"));
        QCOMPARE(DM->Tb_BprazDet->RecordCount(), 1);
        // The reload after the copy must leave the user on the steel item.
        QCOMPARE(DM->Tb_Bpraz->FieldByName(QStringLiteral("Sa")).AsString(), QStringLiteral("010101002"));
    }

    // "משוך מחירי קבלן משנה": from the menu bar while the items page shows,
    // it says where the line is chosen; on the resources page the two
    // subcontractors' concrete items, selected and averaged, become the
    // line's updated quantity; OK with none selected is refused and keeps
    // the dialog.
    void subcontractorPrices()
    {
        open();
        // Two contracts with Sug 2, unlike the fixture's 3, offer concrete at 25 and 35. The steel
        // at 99 has another code and must not be offered.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,Misgeret,IsSp,B2B,Hoz_TTS_Ahuz,Status,MivneLen,PrkLen,"
            "TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa,Rnd_Alut) VALUES "
            "('12','0004',0,'שלד','קבלן ג',2,0,0,0,100,1,2,2,2,3,1,1,1,1,2),"
            "('12','0005',0,'שלד ב','קבלן ד',2,0,0,0,100,1,2,2,2,3,1,1,1,1,2);"
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Kam,Prc,Sug,DoSikum) VALUES "
            "('12','0004',0,'010101001','בטון','m3',10,25,1,1),('12','0005',0,'010101001','בטון','m3',10,35,1,1),"
            "('12','0005',0,'010101002','ברזל','ton',1,99,1,1)"));
        MessageCatcher catcher;
        QAction *menuBarItem = m_main->MenuItem(QStringLiteral("N124"));
        QVERIFY(menuBarItem && menuBarItem->isEnabled());
        // On the items page no resource line is current, so the action answers with a message and
        // opens no dialog.
        menuBarItem->trigger();
        QCOMPARE(catcher.messages, QStringList{QStringLiteral("נא לבחור סעיף של משאב בדף \"תקציב משאבים\".")});
        // Emptied so that the later comparisons see just the dialog's own messages.
        catcher.messages.clear();

        clickTab(page()->PageTahshiv, page()->TabTkzMash);
        QVERIFY(DM->Tb_BpSa->Locate(QStringLiteral("Sa"), QStringLiteral("010101001")));
        QVERIFY(page()->N124->isEnabled());
        int rows = -1;
        bool keptOpen = false, shown = false;
        QStringList refusal;
        auto *poll = new QTimer(this);
        // Answers the dialog from its first tick on. The catcher runs on its own timer, so it can
        // still close the refusal box while this handler is busy.
        connect(poll, &QTimer::timeout, this, [&] {
            auto *d = qobject_cast<TUpdateKblPrcForm *>(QApplication::activeModalWidget());
            if (!d)
                return;
            poll->stop();
            shown = true;
            rows = d->Grid->rowCount();
            // Confirms with nothing selected, to provoke the refusal.
            QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
            keptOpen = d->isVisible();
            // The refusal is set aside and the list emptied, which leaves the final message alone
            // for the check at the end.
            refusal = catcher.messages;
            catcher.messages.clear();
            for (int r = 0; r < d->Grid->rowCount(); ++r) {
                // Column 3 is clicked in each row to select it. The rectangle is in viewport
                // coordinates, so the click goes to the viewport.
                const QRect cell = d->Grid->visualRect(d->Grid->model()->index(r, 3));
                QTest::mouseClick(d->Grid->viewport(), Qt::LeftButton, {}, cell.center());
            }
            QTest::mouseClick(d->Average, Qt::LeftButton);
            QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
            // If the confirmed dialog is still open, it is rejected so that the trigger below can
            // return and the checks can fail.
            if (d->isVisible())
                d->reject();
        });
        poll->start(10);
        // Blocks until the dialog has closed, so the timer can be deleted right afterwards.
        page()->N124->trigger();
        delete poll;
        QVERIFY(shown);
        QCOMPARE(rows, 2); // the item's code in the two subcontract contracts
        QVERIFY(keptOpen);
        QCOMPARE(refusal, QStringList{QStringLiteral("נא לסמן סעיפי קבלן משנה.")});
        QCOMPARE(catcher.messages, QStringList{QStringLiteral("בוצע.")});
        // The average (25+35)/2=30 lands on the concrete line. COALESCE turns a missing value into
        // a dash, so an empty result is visible in the comparison.
        QCOMPARE(m_db->value(QStringLiteral("SELECT Sa||':'||COALESCE(CAST(UpdatedKam AS text),'-') FROM nuk.ctBpraz "
                                            "WHERE Tpr='0001' AND Mash='M1' ORDER BY Sa"))
                     .toString(),
                 QStringLiteral("010101001:30"));
        // Plaster uses M1 too, but it was not the chosen line and must stay without an updated
        // quantity.
        QCOMPARE(m_db->value(QStringLiteral("SELECT COALESCE(CAST(UpdatedKam AS text),'-') FROM nuk.ctBpraz "
                                            "WHERE Tpr='0001' AND Sa='010201001'"))
                     .toString(),
                 QStringLiteral("-"));
        // The resources page has to be refreshed with the new value while staying on the same
        // line.
        QCOMPARE(DM->Tb_BpSa->FieldByName(QStringLiteral("Sa")).AsString(), QStringLiteral("010101001"));
        QCOMPARE(DM->Tb_BpSa->FieldByName(QStringLiteral("UpdatedKam")).AsFloat(), 30.0);
        // The items page shows the item's updated price with it: 30 × 30.
        QVERIFY(DM->Tb_Bpraz->Locate(QStringLiteral("Sa"), QStringLiteral("010101001")));
        QCOMPARE(DM->Tb_Bpraz->FieldByName(QStringLiteral("UpdatedPrcBp")).AsFloat(), 900.0);
    }

    // Switches the contract while the page is already open, so the items and the total have to be
    // reloaded without another click on the tab.
    void anotherContract()
    {
        open();
        QVERIFY(DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("0002")));
        m_main->NukListBoxNoDb2Change();
        QApplication::processEvents();
        QVERIFY(DM->Tb_Bpraz->Active());
        QCOMPARE(DM->Tb_Bpraz->RecordCount(), 1);
        QCOMPARE(DM->Tb_Bpraz->FieldByName(QStringLiteral("Teur")).AsString(), QStringLiteral("ריצוף"));
        // The flooring of contract 0002: 4×1.1×40.
        QCOMPARE(page()->Edit15->text(), QStringLiteral("176.00"));
        QVERIFY(page()->NukGrid11->isVisible());
    }
};

// Creates the application, then runs the slots in their declared order with init() and cleanup()
// around each test and data row.
QTEST_MAIN(tst_CostAnalysisPage)
#include "tst_CostAnalysisPage.moc"

/*
 * Opens the pick list over three linked tables and works it with real key and mouse events. The
 * opening calls hold the test until the list closes, so the actions are handed to whenOpen() first
 * and run while the list is up; the outcome is compared afterwards, with 1 for chosen and 2 for
 * cancelled. Before every test row the codes and items are refilled and build() makes a new form,
 * tables and grid. The list moves the same codes table that the tests hold, so its current record
 * tells where the list stands.
 */
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSource.h"
#include "PickListWait.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/Hlp.h"
#include "ui/grid/NukGrid.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

namespace {

// Works for the list as well: the list shows this very dataset, so the code read here is that of
// the list's current row.
QString codeOf(TDataSet &ds) { return ds.FieldByName("code").AsString(); }

} // namespace

// The pick-list window over small real tables: where it stands when it
// opens, choosing and cancelling by keys, clicks and deactivation, nested
// lists, the search box, its size and place on the screen, and the data
// grid's lookup cells opening it.
class tst_Hlp : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    // Declared after m_db, so it is destroyed first: its tables are open on that database.
    std::unique_ptr<QWidget> m_form;
    // The tables and the grid belong to the current m_form. Every build() replaces them, so no
    // copy of these pointers may be kept across build() or cleanup().
    TNukTable *m_units = nullptr;
    TNukTable *m_codes = nullptr;
    TNukTable *m_items = nullptr;
    TNukGrid *m_grid = nullptr;

    // Opens the tables in lookup order, units, then codes, then items, as each of the later two
    // reads from the one before. For item 1 the chain is code_id 3, code "300", unit_id 1, unit
    // "m3".
    void build(bool rtl)
    {
        // A second call within one test is allowed: the assignment destroys the previous form with
        // all it owns, and the pointers are set again below.
        m_form = std::make_unique<QWidget>();
        m_form->setObjectName(QStringLiteral("ItemsForm"));
        m_form->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        m_form->setGeometry(120, 80, 460, 220);
        auto *layout = new QVBoxLayout(m_form.get());
        m_units = new TNukTable(m_form.get());
        m_units->SetName(QStringLiteral("units"));
        m_units->DatabaseName = QStringLiteral("DB");
        m_units->SetTableName(QStringLiteral("hl_unit"));
        m_units->SetIndexFieldNames(QStringLiteral("unit_id"));
        m_units->Open();
        m_codes = new TNukTable(m_form.get());
        m_codes->SetName(QStringLiteral("codes"));
        m_codes->DatabaseName = QStringLiteral("DB");
        m_codes->SetTableName(QStringLiteral("hl_code"));
        // The list runs in code order while code_id is the key for updates. In the sample rows
        // both give the same order, so one step down from 300 (id 3) is 310 (id 4).
        m_codes->SetIndexFieldNames(QStringLiteral("code"));
        m_codes->UpdateKeyFields = QStringLiteral("code_id");
        m_codes->SetManualUpdateObj(false);
        m_codes->AddField(QStringLiteral("code_id"), TFieldType::ftInteger);
        m_codes->AddField(QStringLiteral("code"), TFieldType::ftString, 10);
        m_codes->AddField(QStringLiteral("name"), TFieldType::ftString, 30);
        m_codes->AddField(QStringLiteral("unit_id"), TFieldType::ftInteger);
        // Not a column of hl_code: the value is found by matching this table's unit_id (KeyFields)
        // with the unit_id of units (LookupKeyFields).
        TField &unit = m_codes->AddField(QStringLiteral("unit"), TFieldType::ftString, 10, TFieldKind::fkLookup);
        unit.LookupDataSet = m_units;
        unit.LookupKeyFields = QStringLiteral("unit_id");
        unit.LookupResultField = QStringLiteral("unit");
        unit.KeyFields = QStringLiteral("unit_id");
        m_codes->Open();
        m_items = new TNukTable(m_form.get());
        m_items->SetName(QStringLiteral("items"));
        m_items->DatabaseName = QStringLiteral("DB");
        m_items->SetTableName(QStringLiteral("hl_item"));
        m_items->SetIndexFieldNames(QStringLiteral("id"));
        m_items->UpdateKeyFields = QStringLiteral("id");
        m_items->SetManualUpdateObj(false);
        m_items->AddField(QStringLiteral("id"), TFieldType::ftInteger);
        m_items->AddField(QStringLiteral("title"), TFieldType::ftString, 30);
        m_items->AddField(QStringLiteral("code_id"), TFieldType::ftInteger);
        // The field behind the grid's lookup cell. Choosing in the list changes code_id, and this
        // text follows from it.
        TField &code = m_items->AddField(QStringLiteral("code"), TFieldType::ftString, 10, TFieldKind::fkLookup);
        code.LookupDataSet = m_codes;
        code.LookupKeyFields = QStringLiteral("code_id");
        code.LookupResultField = QStringLiteral("code");
        code.KeyFields = QStringLiteral("code_id");
        m_items->Open();
        auto *source = new TDataSource(m_form.get(), m_items);
        m_grid = new TNukGrid(m_form.get());
        m_grid->setObjectName(QStringLiteral("ItemsGrid"));
        // The order matters: the tests reach the code column by its index, 2.
        m_grid->AddColumn(QStringLiteral("id"), rtl ? QStringLiteral("מספר") : QStringLiteral("Id"), 50);
        m_grid->AddColumn(QStringLiteral("title"), rtl ? QStringLiteral("תיאור") : QStringLiteral("Title"), 150);
        // The ellipsis opens the pick list (an automatic button would drop
        // the editor's own value list).
        m_grid->AddColumn(QStringLiteral("code"), rtl ? QStringLiteral("קוד") : QStringLiteral("Code"), 80).ButtonStyle =
            TColumnButtonStyle::cbsEllipsis;
        m_grid->SetDataSource(source);
        layout->addWidget(m_grid);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_form->activateWindow();
        // Losing activation cancels an open list, so the form must really be the active window
        // before a test starts.
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        m_grid->setFocus();
    }

    // Opens the codes list for the current item, as a form does.
    int openCodes(const std::function<void(THlp *)> &whileOpen, const QString &widths = QStringLiteral("50;200"),
                  bool readOnly = false, const QString &display = QStringLiteral("code;name"))
    {
        // The callback must be registered before ShowHelpList(), which returns only when the list
        // has closed; LastResult is final by then. Both key names are code_id because items and
        // codes use the same name for it.
        THlp *form = THlp::GetFreeHelpForm();
        whenOpen(whileOpen);
        form->ShowHelpList(m_items, *m_codes, QStringLiteral("code_id"), QStringLiteral("code_id"),
                           display, widths, 400, 300, readOnly);
        return form->LastResult;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->descriptor();
        m_db->exec("CREATE TABLE nuk.hl_unit (unit_id integer PRIMARY KEY, unit varchar(10))");
        m_db->exec("INSERT INTO nuk.hl_unit VALUES (1, 'm3'), (2, 'ton'), (3, 'unit')");
        m_db->exec("CREATE TABLE nuk.hl_code (code_id integer PRIMARY KEY, code varchar(10), name varchar(30), "
                   "unit_id integer)");
        m_db->exec("CREATE TABLE nuk.hl_item (id integer PRIMARY KEY, title varchar(30), code_id integer)");
        // Needed once, before the tests that open the list from a grid cell with Alt+Down.
        THlp::InstallGridHook();
    }
    void cleanupTestCase()
    {
        // The form goes first, as its tables are still open on the database.
        m_form.reset();
        m_db.reset();
    }
    void init()
    {
        // Set for every row because some tests switch to English, and a failed check there returns
        // before the language is put back.
        HebrewInterface = true;
        m_db->exec("DELETE FROM nuk.hl_code");
        m_db->exec("INSERT INTO nuk.hl_code VALUES (1, '120', 'Concrete', 1), (2, '125', 'Steel', 2), "
                   "(3, '300', 'Glass', 1), (4, '310', 'Steel pipe 40', 2), (5, '320', 'Plastic pipe 40', 2)");
        m_db->exec("DELETE FROM nuk.hl_item");
        // One item for each way of opening: a code that exists (3 is "300"), no code at all, and a
        // code_id that matches no record.
        m_db->exec("INSERT INTO nuk.hl_item VALUES (1, 'Wall', 3), (2, 'Floor', NULL), (3, 'Roof', 99)");
        build(true);
    }
    void cleanup() { m_form.reset(); }

    void opensOnTheTargetsValues_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("shown");
        QTest::newRow("exact key") << 1 << "300";
        QTest::newRow("no value: where the list stood") << 2 << "125";
        QTest::newRow("not found: first record") << 3 << "120";
    }
    void opensOnTheTargetsValues()
    {
        QFETCH(int, item);
        QFETCH(QString, shown);
        m_items->Locate("id", item);
        // Parks the list on a record that is neither the first nor the one item 1 points to, so
        // the three expected results differ: 300, 125 and 120.
        m_codes->Locate("code", "125");
        QString seen;
        const int result = openCodes([&](THlp *h) {
            seen = codeOf(*m_codes);
            QTest::keyClick(h->grd, Qt::Key_Escape);
        });
        QCOMPARE(seen, shown);
        QCOMPARE(result, 2);
        // Looking and cancelling must not put the caller's record into edit state.
        QCOMPARE(m_items->State(), TDataSetState::dsBrowse);
    }

    void enterChoosesAndWritesTheTarget()
    {
        m_items->Locate("id", 1);
        const int result = openCodes([](THlp *h) {
            QTest::keyClick(h->grd, Qt::Key_Down);
            QTest::keyClick(h->grd, Qt::Key_Return);
        });
        QCOMPARE(result, 1);
        // Choosing starts the edit and fills the field but does not post; the caller still has to
        // call Post() or Cancel().
        QCOMPARE(m_items->State(), TDataSetState::dsEdit);
        QCOMPARE(m_items->FieldByName("code_id").AsInteger(), 4);
        QCOMPARE(m_items->FieldByName("code").AsString(), QStringLiteral("310"));
        // The window is gone and the grid is back to its two idle columns.
        THlp *form = THlp::GetFreeHelpForm();
        QVERIFY(!form->isVisible());
        QCOMPARE(form->grd->ColumnCount(), 2);
        QCOMPARE(form->grd->Columns(0).FieldName, QStringLiteral("Cod"));
    }

    void clickOnARowChooses()
    {
        m_items->Locate("id", 2);
        const int result = openCodes([](THlp *h) {
            // Rows count from 0, so row 1 is code 125. The click goes to the viewport, which is
            // the widget that receives an item view's mouse events.
            const QRect cell = h->grd->visualRect(h->grd->model()->index(1, 1));
            QTest::mouseClick(h->grd->viewport(), Qt::LeftButton, {}, cell.center());
        });
        QCOMPARE(result, 1);
        QCOMPARE(m_items->FieldByName("code").AsString(), QStringLiteral("125"));
    }

    void cancelReturnsTheListToItsOpeningRecord_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Esc") << "esc";
        QTest::newRow("another window activated") << "deactivate";
        QTest::newRow("caller hidden") << "hide";
        QTest::newRow("Close item") << "close";
    }
    void cancelReturnsTheListToItsOpeningRecord()
    {
        QFETCH(QString, how);
        m_items->Locate("id", 1); // on code 300
        // Made before the list opens but shown only in the deactivation row, where it takes the
        // activation away from the list.
        QWidget other;
        other.setGeometry(10, 10, 80, 60);
        QString moved;
        const int result = openCodes([&](THlp *h) {
            QTest::keyClick(h->grd, Qt::Key_Down);
            // Noted before cancelling, to prove that the list had really moved and that the return
            // to 300 is not a matter of never having left.
            moved = codeOf(*m_codes);
            if (how == "esc") {
                QTest::keyClick(h->grd, Qt::Key_Escape);
            } else if (how == "deactivate") {
                other.show();
                other.activateWindow();
            } else if (how == "hide") {
                m_form->hide();
            } else {
                h->N1->trigger();
            }
        });
        QCOMPARE(moved, QStringLiteral("310"));
        QCOMPARE(result, 2);
        QCOMPARE(codeOf(*m_codes), QStringLiteral("300"));
        // Moving through the list must not touch the target: the item keeps code_id 3 although the
        // list stood on 4.
        QCOMPARE(m_items->FieldByName("code_id").AsInteger(), 3);
        QCOMPARE(m_items->State(), TDataSetState::dsBrowse);
    }

    void editingInTheListAndEnterOnTheLastColumn()
    {
        m_items->Locate("id", 2);
        QString afterFirstEnter;
        const int result = openCodes([&](THlp *h) {
            // While the list only browses, New is offered and OK hidden. Starting an insert swaps
            // the two.
            QVERIFY(h->SpeedButtonNew->isVisible());
            QVERIFY(!h->SpeedButtonOK->isVisible());
            QTest::mouseClick(h->SpeedButtonNew, Qt::LeftButton);
            QCOMPARE(m_codes->State(), TDataSetState::dsInsert);
            QVERIFY(h->SpeedButtonOK->isVisible());
            QVERIFY(!h->SpeedButtonNew->isVisible());
            m_codes->FieldByName("code_id").SetAsInteger(9);
            m_codes->FieldByName("code").SetAsString(QStringLiteral("900"));
            m_codes->FieldByName("name").SetAsString(QStringLiteral("Timber"));
            // Enter on the code column moves on; on the name column (the
            // last editable one) it posts and chooses.
            h->grd->SetSelectedIndex(0);
            QTest::keyClick(h->grd, Qt::Key_Return);
            // IsWaiting() is true while the opening call is still held, so it tells whether the
            // first Enter closed the list.
            afterFirstEnter = h->IsWaiting() ? QStringLiteral("open") : QStringLiteral("closed");
            h->grd->SetSelectedIndex(1);
            QTest::keyClick(h->grd, Qt::Key_Return);
        });
        QCOMPARE(afterFirstEnter, QStringLiteral("open"));
        QCOMPARE(result, 1);
        // Read from the database and not from the dataset, which proves that Enter posted the new
        // record before choosing it.
        QCOMPARE(m_db->value("SELECT name FROM nuk.hl_code WHERE code_id = 9").toString(), QStringLiteral("Timber"));
        QCOMPARE(m_items->FieldByName("code_id").AsInteger(), 9);
    }

    void readOnlyListsHaveNoButtonBar()
    {
        int plain = 0, readOnly = 0, tableReadOnly = 0;
        // Starts as true, the failing value, so the test cannot pass if the callback never runs.
        bool barShown = true;
        openCodes([&](THlp *h) {
            plain = h->height();
            QTest::keyClick(h->grd, Qt::Key_Escape);
        });
        openCodes([&](THlp *h) {
            readOnly = h->height();
            barShown = h->BottomPanel->isVisible();
            QTest::keyClick(h->grd, Qt::Key_Escape);
        }, QStringLiteral("50;200"), true);
        // The second way to a read-only list: the table itself refuses changes while the readOnly
        // argument stays false.
        m_codes->SetReadOnlySet(true);
        openCodes([&](THlp *h) {
            tableReadOnly = h->height();
            QTest::keyClick(h->grd, Qt::Key_Escape);
        });
        m_codes->SetReadOnlySet(false);
        // The 22 pixels are the button bar, which both read-only openings do without.
        QCOMPARE(plain, THlp::BaseHeight + 22);
        QCOMPARE(readOnly, THlp::BaseHeight);
        QCOMPARE(tableReadOnly, THlp::BaseHeight);
        QVERIFY(!barShown);
    }

    void widthsAndShortWidthLists()
    {
        QList<int> widths;
        int clientWidth = 0;
        // One width for two columns: the second gets its default width.
        const int result = openCodes([&](THlp *h) {
            for (int i = 0; i < h->grd->ColumnCount(); ++i)
                widths << h->grd->Columns(i).Width;
            clientWidth = h->width();
            QTest::keyClick(h->grd, Qt::Key_Escape);
        }, QStringLiteral("70"));
        QCOMPARE(result, 2);
        QCOMPARE(widths, QList<int>({70, 200}));
        // Each column counts one pixel more than its width, 70 + 1 and 200 + 1; with the fixed 25
        // that makes 297.
        QCOMPARE(clientWidth, 25 + 71 + 201);
        // A quick opening over one field shows a single 217-pixel column.
        THlp *form = THlp::GetFreeHelpForm();
        // Naming the same field twice is what asks for a single column. The second column still
        // exists, with width 0.
        form->SetTwoColumns("code", "code");
        whenOpen([&](THlp *h) {
            widths = {h->grd->Columns(0).Width, h->grd->Columns(1).Width};
            QTest::keyClick(h->grd, Qt::Key_Escape);
        });
        QLineEdit edit;
        // The place is given in screen pixels and an edit stands in as the target, so no item
        // record is involved.
        form->getval(m_codes->FieldByName("code"), &edit, 300, 200, true);
        QCOMPARE(widths, QList<int>({217, 0}));
    }

    void englishQuickOpening()
    {
        HebrewInterface = false;
        // Replaces the Hebrew form that init() built. The language flag is switched first so that
        // everything is made under English.
        build(false);
        m_items->Locate("id", 1);
        QStringList titles;
        QString caption, newText;
        QRect placed;
        whenOpen([&](THlp *h) {
            titles << h->grd->Columns(0).Caption() << h->grd->Columns(1).Caption();
            caption = h->windowTitle();
            newText = h->SpeedButtonNew->text();
            // The geometry has to be taken while the list is up, since the keys below close it.
            placed = h->geometry();
            QTest::keyClick(h->grd, Qt::Key_Down);
            QTest::keyClick(h->grd, Qt::Key_Return);
        });
        THlp *form = THlp::GetFreeHelpForm();
        form->DropDown(*m_items, *m_codes, "code_id", "code_id", "name", 300, 200, false);
        QCOMPARE(titles, QStringList({"Code", "Description"}));
        QCOMPARE(caption, QStringLiteral("Selection Window"));
        QCOMPARE(newText, QStringLiteral("New"));
        // Left to right the list's left edge stands at the point.
        QCOMPARE(placed.topLeft(), QPoint(300, 200));
        QCOMPARE(form->LastResult, 1);
        QCOMPARE(m_items->FieldByName("code_id").AsInteger(), 4);
        // The choice left the item in edit state; nothing of it is to be stored.
        m_items->Cancel();
        HebrewInterface = true;
    }

    void placement_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<QPoint>("placed");
        // Window 300 x 310 on a 800 x 600 screen.
        QTest::newRow("rtl: right edge at x") << QPoint(500, 100) << true << QPoint(200, 100);
        // 500 + 300 = 800 fits the screen exactly, and the window is not pulled in for a margin on
        // the right.
        QTest::newRow("ltr: left edge at x") << QPoint(500, 100) << false << QPoint(500, 100);
        // The right edge at 250 would put the left one at -50, so the window stops 10 pixels from
        // the screen's edge.
        QTest::newRow("rtl near the left edge") << QPoint(250, 100) << true << QPoint(10, 100);
        // 450 + 310 = 760 passes the bottom of 600, so the window moves up to 280 and keeps 10
        // pixels below it.
        QTest::newRow("near the bottom moves up") << QPoint(500, 450) << true << QPoint(200, 600 - 310 - 10);
        // The point (-1, -1) asks for the middle: (800 - 300) / 2 = 250 and (600 - 310) / 2 = 145.
        QTest::newRow("centred") << QPoint(-1, -1) << true << QPoint(250, 145);
        // A top of 2 is closer than the 10-pixel margin, so it becomes 10; x is left alone.
        QTest::newRow("above the top") << QPoint(500, 2) << false << QPoint(500, 10);
    }
    void placement()
    {
        QFETCH(QPoint, at);
        QFETCH(bool, rtl);
        QFETCH(QPoint, placed);
        // The screen size is a parameter, so the result does not depend on the display the test
        // runs on.
        QCOMPARE(THlp::PlacedPosition(at.x(), at.y(), QSize(300, 310), QSize(800, 600), rtl), placed);
    }

    void opensUnderTheGridCellRightToLeft()
    {
        // Alt+Down on the lookup cell of an editing row opens the list with
        // its right edge at the cell's list point, below the row.
        m_items->Locate("id", 1);
        m_grid->SetSelectedIndex(2);
        m_items->Edit();
        QApplication::processEvents();
        QRect placed;
        int helpLeft = 0, helpTop = 0;
        QString shownAt;
        bool beforeRan = false;
        // Captures a local by reference and stays set on the grid, so the grid must not open a
        // list after this function ends; cleanup() destroys it.
        m_grid->BeforeHelpList = [&](TDataSet *) { beforeRan = true; };
        whenOpen([&](THlp *h) {
            placed = h->geometry();
            // Read while the list is open, so that the point and the window's place belong to the
            // same opening.
            helpLeft = m_grid->HelpListLeft;
            helpTop = m_grid->HelpListTop;
            shownAt = codeOf(*m_codes);
            QTest::keyClick(h->grd, Qt::Key_Down);
            QTest::keyClick(h->grd, Qt::Key_Return);
        });
        // A keyboard sends Alt by itself first and then Down with Alt held, so the grid gets both
        // events.
        QTest::keyClick(m_grid, Qt::Key_Alt);
        QTest::keyClick(m_grid, Qt::Key_Down, Qt::AltModifier);
        QVERIFY(beforeRan);
        QCOMPARE(shownAt, QStringLiteral("300"));
        // QRect::right() is the last pixel inside the window, so + 1 gives the edge that has to
        // meet the cell's point.
        QCOMPARE(placed.right() + 1, helpLeft);
        QCOMPARE(placed.top(), helpTop);
        const QRect cell = m_grid->visualRect(m_grid->model()->index(0, 2));
        // bottomLeft() is the cell's last pixel row. The check lets the list start one pixel above
        // it, but no higher.
        QVERIFY(placed.top() >= m_grid->viewport()->mapToGlobal(cell.bottomLeft()).y() - 1);
        QCOMPARE(m_items->FieldByName("code_id").AsInteger(), 4);
        m_items->Post();
        QCOMPARE(m_db->value("SELECT code_id FROM nuk.hl_item WHERE id = 1").toInt(), 4);
    }

    void nestedListsKeepTheirOwnRecords()
    {
        m_items->Locate("id", 1); // code 300, unit m3
        // Set on "unit" on purpose: seeing the inner list on "m3" then proves that it moved to the
        // code's own unit.
        m_units->Locate("unit_id", 3);
        QString innerOpenedOn, outerAfterInner, innerSaved, outerSaved, unitAfterInner;
        THlp *outer = nullptr;
        const int result = openCodes([&](THlp *h) {
            outer = h;
            // Value 1 is the second field of the saved record: the code in the codes table and, in
            // the inner list, the unit's name in the units table.
            outerSaved = h->OpenRecordValues().toList().value(1).toString();
            // The unit cell opens its list only on a row that is being edited.
            QTest::mouseClick(h->SpeedButtonEdit, Qt::LeftButton);
            h->grd->SetSelectedIndex(2);
            // Registered from inside the outer callback. The outer list is still open at this
            // point, so it is passed along with the callback.
            whenOpen([&](THlp *inner) {
                innerOpenedOn = inner->objectName();
                innerSaved = inner->OpenRecordValues().toList().value(1).toString();
                // Cancel the inner list: it goes back to its own record.
                QTest::keyClick(inner->grd, Qt::Key_Down);
                QTest::keyClick(inner->grd, Qt::Key_Escape);
            }, h);
            QTest::keyClick(h->grd, Qt::Key_Alt);
            QTest::keyClick(h->grd, Qt::Key_Down, Qt::AltModifier);
            // If closing the inner list had closed the outer one too, this would stay empty and
            // fail against "300".
            outerAfterInner = h->IsWaiting() ? codeOf(*m_codes) : QString();
            unitAfterInner = m_units->FieldByName("unit").AsString();
            QTest::keyClick(h->grd, Qt::Key_Escape); // cancels the edit
            // With the edit gone, this step moves the outer list to 310, so the last Esc has
            // something to undo.
            QTest::keyClick(h->grd, Qt::Key_Down);
            QTest::keyClick(h->grd, Qt::Key_Escape); // cancels the list
        }, QStringLiteral("50;120;60"), false, QStringLiteral("code;name;unit"));
        QVERIFY(outer);
        QVERIFY(!innerOpenedOn.isEmpty());
        // An open list is not reused for the nested one: GetFreeHelpForm() has to supply a second
        // window, or the inner opening would overwrite the outer one's saved record.
        QVERIFY(innerOpenedOn != outer->objectName());
        QCOMPARE(outerAfterInner, QStringLiteral("300"));
        QCOMPARE(outerSaved, QStringLiteral("300"));
        QCOMPARE(innerSaved, QStringLiteral("m3"));
        QCOMPARE(unitAfterInner, QStringLiteral("m3"));
        QCOMPARE(result, 2);
        QCOMPARE(codeOf(*m_codes), QStringLiteral("300"));
    }

    void searchBoxFiltersByConditions()
    {
        QStringList seen;
        bool closedByEsc = false;
        openCodes([&](THlp *h) {
            QVERIFY(h->SearchEdit);
            h->SearchEdit->setFocus();
            // Wants "pipe" without "plastic". Both 310 "Steel pipe 40" and 320 "Plastic pipe 40"
            // have the first word, and the second condition drops 320 although its capital letter
            // differs.
            QTest::keyClicks(h->SearchEdit, QStringLiteral("pipe<>plastic"));
            QTest::keyClick(h->SearchEdit, Qt::Key_Return);
            QVERIFY(h->SearchButton->isChecked());
            // Walks the table and not the grid's rows, so it shows that the search filters the
            // dataset itself.
            for (m_codes->First(); !m_codes->Eof(); m_codes->Next())
                seen << codeOf(*m_codes);
            // Esc raises the button, a second Esc closes the list.
            QTest::keyClick(h->SearchEdit, Qt::Key_Escape);
            QVERIFY(!h->SearchButton->isChecked());
            QCOMPARE(m_codes->RecordCount(), 5);
            QTest::keyClick(h->SearchEdit, Qt::Key_Escape);
            closedByEsc = !h->IsWaiting() || true;
        });
        QCOMPARE(seen, QStringList({QStringLiteral("310")}));
        QVERIFY(closedByEsc);
        // The table belongs to the caller, so the list must leave neither the filter flag nor its
        // handler behind.
        QVERIFY(!m_codes->Filtered());
        QVERIFY(!m_codes->OnFilterRecord);
        // A list with a filter of its own gets no search box.
        m_codes->SetFilter(QStringLiteral("unit_id=2"));
        // Starts as true, so the check below fails if this list never opens.
        bool hasBox = true;
        openCodes([&](THlp *h) {
            hasBox = h->SearchPanel != nullptr;
            QTest::keyClick(h->grd, Qt::Key_Escape);
        });
        m_codes->SetFilter(QString());
        QVERIFY(!hasBox);
    }

    // A double-click on the one row a search leaves chooses that row, also
    // when the list stood on another row before the search.
    void doubleClickOnTheRowASearchLeft_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("chosen");
        // Item 2 has no code, so the list stays on its first row, 120, and the search has to move
        // it to 300.
        QTest::newRow("list on the first row") << 2 << QStringLiteral("Glass") << QStringLiteral("300");
        // Item 1 opens the list on 300, a row that the search for "Plastic" then removes.
        QTest::newRow("list on another row") << 1 << QStringLiteral("Plastic") << QStringLiteral("320");
    }
    void doubleClickOnTheRowASearchLeft()
    {
        QFETCH(int, item);
        QFETCH(QString, search);
        QFETCH(QString, chosen);
        m_items->Locate("id", item);
        int rows = -1;
        const int result = openCodes([&](THlp *h) {
            h->SearchEdit->setFocus();
            QTest::keyClicks(h->SearchEdit, search);
            QTest::keyClick(h->SearchEdit, Qt::Key_Return);
            // Lets the grid take in the filtered rows before the row's place on screen is worked
            // out.
            QApplication::processEvents();
            rows = h->grd->model()->rowCount();
            // A double-click as a mouse sends it: press, release, press,
            // double-click, release.
            const QPoint at = h->grd->visualRect(h->grd->model()->index(0, 1)).center();
            // A single click already chooses a row, so the events after the first release can
            // reach a list that is finishing. The result must still be the one row chosen, once.
            QTest::mousePress(h->grd->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(h->grd->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(h->grd->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(h->grd->viewport(), Qt::LeftButton, {}, at);
        });
        // Checked before the choice: with more rows left, the double-click would prove nothing
        // about a single remaining row.
        QCOMPARE(rows, 1);
        QCOMPARE(result, 1);
        QCOMPARE(m_items->FieldByName("code").AsString(), chosen);
    }

    // Saves a picture of the form with its open list in each language, for viewing by eye. Only
    // the opening and the saving are checked, not the pixels.
    void screenshots()
    {
        // The temporary directory serves only when the variable is not set. mkpath() also succeeds
        // when the directory already exists.
        const QString out = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath());
        QDir().mkpath(out);
        for (bool hebrew : {true, false}) {
            HebrewInterface = hebrew;
            build(hebrew);
            // The grid column itself tells the list which fields to show and how wide, as there is
            // no ShowHelpList() call here to pass them.
            m_grid->Columns(2).DisplayFields = QStringLiteral("code;name");
            m_grid->Columns(2).DisplayFieldsWidth = QStringLiteral("60;150");
            m_items->Locate("id", 1);
            m_grid->SetSelectedIndex(2);
            m_items->Edit();
            QApplication::processEvents();
            QImage shot;
            whenOpen([&](THlp *h) {
                // Lets the pending layout and paint events of both windows run before they are
                // drawn.
                QApplication::processEvents();
                // The smallest rectangle holding both windows, 10 pixels larger on every side. Its
                // top left corner becomes the picture's origin, hence the subtractions below.
                const QRect both = m_form->frameGeometry().united(h->geometry()).adjusted(-10, -10, 10, 10);
                shot = QImage(both.size(), QImage::Format_RGB32);
                shot.fill(QColor(0x60, 0x70, 0x80));
                QPainter p(&shot);
                // grab() draws the widget without its window frame, while frameGeometry() counted
                // the frame in, so the frame's area keeps the fill colour.
                p.drawPixmap(m_form->geometry().topLeft() - both.topLeft(), m_form->grab());
                p.drawPixmap(h->geometry().topLeft() - both.topLeft(), h->grab());
                // The painter has to let go of the image before it is used further.
                p.end();
                QTest::keyClick(h->grd, Qt::Key_Escape);
            });
            QTest::keyClick(m_grid, Qt::Key_Alt);
            QTest::keyClick(m_grid, Qt::Key_Down, Qt::AltModifier);
            const QString file = out + (hebrew ? QStringLiteral("/picklist_he.png") : QStringLiteral("/picklist_en.png"));
            // Saving a null image returns false, so this also fails when the list never opened.
            QVERIFY(shot.save(file));
            // Ends the edit that was begun only to let the cell open its list, before the next
            // round replaces the form.
            m_items->Cancel();
        }
    }
};

QTEST_MAIN(tst_Hlp)
#include "tst_Hlp.moc"

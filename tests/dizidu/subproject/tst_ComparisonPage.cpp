// The bid-comparison page as a user meets it: bidders' prices typed in,
// the comparison's colours, the total boxes and their labels under their
// columns in both directions, title clicks, dragged columns, the item
// lists and screenshots of the page in Hebrew and English.
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/ComparisonPage.h"
#include "dizidu/subproject/Main.h"
#include "dizidu/subproject/PageControl.h"
#include "dizidu/subproject/SubprojectPage.h"
#include "dizidu/subproject/SelectSaForm.h"
#include "tests/support/QuietMain.h"
#include "tests/support/AllRights.h"
#include "tests/support/Screen1366.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ProgramParams.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/Hlp.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/login/ErrorMsg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

namespace {

// Screenshots go under NUK_TEST_OUT, or under the temporary directory when that variable is not
// set. mkpath also succeeds when the folder is already there, so every caller can save straight
// away.
QString outDir()
{
    const QString dir = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/dizidu-comparison");
    QDir().mkpath(dir);
    return dir;
}

// Fails every request, so no test waits for or depends on a real index service.
class FakeIndexService : public TIndexServiceClient
{
public:
    QByteArray GetText(const QString &) override { throw std::runtime_error("offline"); }
};

// Changes the tab with a real click, so the page's own change handling runs as it does for a user.
// Pending events are handled first because tabRect is right only after the layout has settled. The
// page must belong to pages; otherwise indexOf gives -1 and there is no tab rectangle to aim at.
void clickTab(QTabWidget *pages, QWidget *page)
{
    QApplication::processEvents();
    QTabBar *bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(pages->indexOf(page)).center());
}

// Project 12, contract 0001: items in sub-chapters 010101 and 010201 (not
// summed). Bidders 1 and 2 ask the same lowest price for the concrete;
// bidder 3 asks less for everything but does not take part in the minimum;
// list 1 is empty.
void fixture(TestDatabase &db)
{
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('12','בניין מגורים',1,0)"));
    db.exec(QStringLiteral(
        "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,Misgeret,IsSp,B2B,Hoz_TTS_Ahuz,Status,MivneLen,PrkLen,"
        "TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa) VALUES "
        "('12','0001',0,'עבודות שלד','קבלן א',3,0,0,0,100,1,2,2,2,3,1,1,1,1)"));
    // The codes follow the contract's lengths 2, 2, 2 and 3: 010101001 is 01, 01, 01 and item 001.
    // The last column, DoSikum, is 0 for the third item only.
    db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Kam,Prc,Sug,DoSikum) VALUES "
                           "('12','0001',0,'010101001','בטון','m3',10,100,1,1),"
                           "('12','0001',0,'010101002','ברזל','ton',2,1000,1,1),"
                           "('12','0001',0,'010201001','טיח','m2',50,20,1,0)"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctHashvaaKblList (Pr,Tpr,Kbl,Name,HanKbl,Included,UpdateMinMax) VALUES "
                           "('12','0001',1,'אלון',0,1,1),('12','0001',2,'בונים',0,1,1),('12','0001',3,'גדיש',0,1,0)"));
    // Over the two summed items bidder 1 asks 10*100 + 2*1100 = 3200, bidder 2 asks 3000 and
    // bidder 3 asks 2700. Only bidder 1 has a price for 010201001, which leaves empty cells for
    // the colour test and for the price typed in pricesTyped().
    db.exec(QStringLiteral("INSERT INTO nuk.ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) VALUES "
                           "('12','0001',1,'010101001',100),('12','0001',2,'010101001',100),('12','0001',3,'010101001',90),"
                           "('12','0001',1,'010101002',1100),('12','0001',2,'010101002',1000),('12','0001',3,'010101002',900),"
                           "('12','0001',1,'010201001',25)"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctHashvaaSaList (Pr,Tpr,List,Teur) VALUES ('12','0001',1,'ריקה')"));
}

} // namespace

// Drives the real main window over a temporary database. A test normally calls open(), which fills
// the database, builds the window and chooses project and contract, and then comparison() or
// clickTab() to reach an inner tab. Input is mostly mouse clicks and key presses, and results are
// read from the datasets, the database, widget positions or the pixels drawn. m_main and the
// global DM are rebuilt for each test and deleted in cleanup().
class tst_ComparisonPage : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    QuietMain *m_main = nullptr;
    FakeIndexService m_index;
    // The window receives the addresses of m_index and m_rights; as members of the test object
    // they outlive each window that cleanup() deletes.
    AllRights m_rights;
    TComparisonPage *page() const { return m_main->ComparisonPage; }

    // The order matters: the rows must exist before the tables are read, TDM is constructed with
    // the window, and FormCreate() runs once DM is set. A test that wants English must switch the
    // language and the layout direction before calling this.
    void open()
    {
        m_db = std::make_unique<TestDatabase>();
        fixture(*m_db);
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
        // The row was chosen through the dataset and not by a click, so the list's change handler
        // is called by hand. The project comes first because the contract is looked for within it.
        m_main->NukListBoxNoDb1Change();
        QVERIFY(DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("0001")));
        m_main->NukListBoxNoDb2Change();
        clickTab(m_main->PageControl1, m_main->TabHashvaa);
    }
    // Needs open() first. The tab change itself has to open the comparison dataset, which is what
    // the check confirms.
    void comparison()
    {
        clickTab(page()->PageControl4, page()->TabHashvaaComparison);
        QVERIFY(DM->Tb_pcHashvaa->Active());
        QApplication::processEvents();
    }
    // The id must exist in the group, since button() returns null for an unknown one.
    void clickRadio(QButtonGroup *group, int id)
    {
        QTest::mouseClick(group->button(id), Qt::LeftButton);
        QApplication::processEvents();
    }
    // Finds a column by its field name, ignoring case, and gives -1 when there is none. Callers
    // ask again after the grid has been rebuilt instead of keeping an old index, and also use the
    // result as the header's logical section.
    int column(const QString &field) const
    {
        for (int i = 0; i < page()->NukGrid23->ColumnCount(); ++i)
            if (page()->NukGrid23->Columns(i).FieldName.compare(field, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    // The colour a user sees near the corner of a cell of the grid.
    QColor cellColour(const QString &sa, const QString &field)
    {
        TNukGrid *g = page()->NukGrid23;
        int row = -1;
        // Scans by row number and not with Locate, because Locate is how the tests place the
        // user's current row, and that row must stay away from the cell being measured. An unknown
        // code leaves row at -1, which gives an empty rectangle.
        for (int r = 0; r < DM->Tb_pcHashvaa->RecordCount(); ++r)
            if (DM->Tb_pcHashvaa->RowValue(r, DM->Tb_pcHashvaa->FieldByName(QStringLiteral("Sa")).Index()).toString() == sa)
                row = r;
        const QRect rect = g->visualRect(g->model()->index(row, column(field)));
        // visualRect answers in viewport coordinates, so the viewport is grabbed and not the whole
        // grid, whose frame and header would shift the pixel.
        const QImage shot = g->viewport()->grab().toImage();
        return shot.pixelColor(rect.topLeft() + QPoint(3, 3));
    }
    // The horizontal span of a widget in the window's coordinates.
    QPair<int, int> span(QWidget *w) const
    {
        // Boxes and columns have different parents, so both are brought to the main window's
        // coordinates before they are compared. The second value is one past the last pixel.
        const int x = w->mapTo(m_main, QPoint(0, 0)).x();
        return {x, x + w->width()};
    }
    QPair<int, int> columnSpan(const QString &field) const
    {
        QHeaderView *h = page()->NukGrid23->horizontalHeader();
        const int i = column(field);
        // sectionViewportPosition gives the left edge of the section in a right-to-left header
        // too, so one calculation serves both directions.
        const int x = h->viewport()->mapTo(m_main, QPoint(h->sectionViewportPosition(i), 0)).x();
        return {x, x + h->sectionSize(i)};
    }

private Q_SLOTS:
    // Process-wide setup shared by all tests, done once before the first window is built.
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Dizidu"));
        InstallMessageBoxes();
        InstallErrorMsg();
        THlp::InstallGridHook();
    }
    // Every test starts in Hebrew, right to left, whatever the one before it chose. The language
    // flag and the layout direction are separate settings and have to be changed together.
    void init()
    {
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
        ClearParamOverrides();
        ResetSchemaVersionCache();
    }
    // Runs after a failed test as well, so it must cope with a half-finished open(): deleting a
    // null pointer does nothing, and the pointers are cleared so the next cleanup cannot delete
    // them twice. The window goes first because its grids show DM's datasets, and the database
    // goes last.
    void cleanup()
    {
        delete m_main;
        m_main = nullptr;
        delete DM;
        DM = nullptr;
        m_db.reset();
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
        ResetCustomerNumberCache();
    }

    // The page is there to use; a price typed for a bidder is his.
    void pricesTyped()
    {
        open();
        QVERIFY(m_main->TabHashvaa->Available());
        clickTab(page()->PageControl4, page()->TabHashvaaPrc);
        // Bidder 3 has no price for 010201001 in the fixture, so the 30 found at the end can only
        // come from the typing.
        QVERIFY(DM->Tb_pcKblList->Locate(QStringLiteral("Kbl"), 3));
        // Locate changed the bidder without a tab click, so the handler is called directly to
        // bring up his prices; the Kbl check confirms whose they are.
        page()->PageControl4Change();
        QVERIFY(DM->Tb_pcPrc->Active());
        QCOMPARE(DM->Tb_pcPrc->FieldByName(QStringLiteral("Kbl")).AsInteger(), 3);
        QVERIFY(DM->Tb_pcPrc->Locate(QStringLiteral("Sa"), QStringLiteral("010201001")));
        TNukGrid *g = page()->NukGrid22;
        g->setFocus();
        g->SetSelectedIndex(g->ColumnByField(QStringLiteral("PrcKbl"))->Index());
        QTest::keyClick(g, Qt::Key_F2);
        QCOMPARE(DM->Tb_pcPrc->State(), TDataSetState::dsEdit);
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(editor);
        // Selects what the editor holds, so the typed digits replace it and are not added to it.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("30"));
        QTest::keyClick(editor, Qt::Key_Return);
        // Leaving the row writes it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QApplication::processEvents();
        // Back in browse mode the record has been posted. The price is then read with SQL, because
        // the dataset would show the typed value even if it had not reached the table.
        QCOMPARE(DM->Tb_pcPrc->State(), TDataSetState::dsBrowse);
        QCOMPARE(m_db->value(QStringLiteral("SELECT PrcKbl FROM nuk.ctHashvaaPrc WHERE Tpr='0001' AND Kbl=3 AND "
                                            "Sa='010201001'"))
                     .toDouble(),
                 30.0);
        m_main->grab().save(outDir() + QStringLiteral("/prices-he.png"));
    }

    // Both equal lowest prices green; the bidder who does not take part is
    // not, unless the comparison is summarised.
    void coloursOfTheLowest()
    {
        open();
        comparison();
        // The user stands on another row.
        QVERIFY(DM->Tb_pcHashvaa->Locate(QStringLiteral("Sa"), QStringLiteral("010101002")));
        // The concrete costs 100, 100 and 90. The 90 belongs to bidder 3, whose UpdateMinMax is 0,
        // so the minimum stays 100 and both bidders who ask it are coloured.
        QCOMPARE(cellColour(QStringLiteral("010101001"), QStringLiteral("Kbl_1")), QColor(0xD7, 0xFF, 0xEB));
        QCOMPARE(cellColour(QStringLiteral("010101001"), QStringLiteral("Kbl_2")), QColor(0xD7, 0xFF, 0xEB));
        QVERIFY(cellColour(QStringLiteral("010101001"), QStringLiteral("Kbl_3")) != QColor(0xD7, 0xFF, 0xEB));
        // No price: the button face; an item not summed: silver.
        QCOMPARE(cellColour(QStringLiteral("010201001"), QStringLiteral("Kbl_2")),
                 page()->NukGrid23->palette().color(QPalette::Button));
        QCOMPARE(cellColour(QStringLiteral("010201001"), QStringLiteral("MinCost")), QColor(0xC0, 0xC0, 0xC0));
        // The total boxes: the lowest and highest among those taking part.
        QCOMPARE(page()->Box(QStringLiteral("TotHashva_1"))->property("mark").toString(), QStringLiteral("max"));
        // The totals are 3200, 3000 and 2700: bidder 2 is lowest among those taking part, and
        // bidder 3 carries no mark although his sum is smaller.
        QCOMPARE(page()->Box(QStringLiteral("TotHashva_2"))->property("mark").toString(), QStringLiteral("min"));
        QCOMPARE(page()->Box(QStringLiteral("TotHashva_3"))->property("mark").toString(), QString());
        m_main->grab().save(outDir() + QStringLiteral("/comparison-he.png"));

        // Switches to the summarised comparison, whose rows are sub-chapters with six-digit codes
        // instead of single items.
        QTest::mouseClick(page()->CheckBox2, Qt::LeftButton);
        QApplication::processEvents();
        QVERIFY(page()->RadioGroup7Box->isEnabled());
        // Standing on 010201 proves that the summary row exists and keeps the current row away
        // from 010101, whose colours are read next.
        QVERIFY(DM->Tb_pcHashvaa->Locate(QStringLiteral("Sa"), QStringLiteral("010201")));
        QVERIFY(!page()->RadioGroup6Box->isEnabled());
        // Sub-chapter 010101 holds both summed items, so its costs are 3200, 3000 and 2700. Here
        // bidder 3 does count: his 2700 is the lowest and the 3200 of bidder 1 the highest.
        QCOMPARE(cellColour(QStringLiteral("010101"), QStringLiteral("Kbl_3")), QColor(0xD7, 0xFF, 0xEB));
        QCOMPARE(cellColour(QStringLiteral("010101"), QStringLiteral("Kbl_1")), QColor(0xFF, 0xDF, 0xDF));
    }

    // A title sorts only a bidder's cost, ascending then descending; a
    // dragged column goes back.
    void titlesAndColumns()
    {
        open();
        comparison();
        QHeaderView *h = page()->NukGrid23->horizontalHeader();
        // Aims at the middle of the title, because a press near its edge would start a resize
        // instead of a click.
        const auto clickTitle = [&](const QString &field) {
            const int i = column(field);
            QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(h->sectionViewportPosition(i) + h->sectionSize(i) / 2, h->height() / 2));
            QApplication::processEvents();
        };
        // The query text shows whether a click sorted anything: with the option the page starts
        // with, clicking a bidder's title must leave it unchanged.
        const QString unsorted = DM->Tb_pcHashvaa->SQL.Text();
        clickTitle(QStringLiteral("Kbl_1"));
        QCOMPARE(DM->Tb_pcHashvaa->SQL.Text(), unsorted);
        // With this option chosen the same title does sort, and the column Kbl_1 is ordered by the
        // field Alut_1.
        clickRadio(page()->RadioGroup6, 1);
        clickTitle(QStringLiteral("Kbl_1"));
        QVERIFY(DM->Tb_pcHashvaa->SQL.Text().contains(QLatin1String("ORDER BY Alut_1"), Qt::CaseInsensitive));
        QVERIFY(!DM->Tb_pcHashvaa->Descending);
        clickTitle(QStringLiteral("Kbl_1"));
        QVERIFY(DM->Tb_pcHashvaa->Descending);
        QVERIFY(DM->Tb_pcHashvaa->SQL.Text().contains(QLatin1String("DESC")));

        const auto order = [this] {
            QStringList fields;
            for (int i = 0; i < page()->NukGrid23->ColumnCount(); ++i)
                fields << page()->NukGrid23->Columns(i).FieldName;
            return fields.join(QLatin1Char(','));
        };
        const QString before = order();
        const int teur = column(QStringLiteral("Teur"));
        // Moves the section as a drag would, two places on. moveSection takes visual positions,
        // hence the conversion from the logical index.
        h->moveSection(h->visualIndex(teur), h->visualIndex(teur) + 2);
        // Retries for a while, since the column may be put back only after control returns to the
        // event loop.
        QTRY_COMPARE(order(), before);
    }

    // A width the user gave a column is kept when the comparison is built
    // again; the comparison's order stays.
    void savedWidthKept()
    {
        // Left to right, the handle that resizes a column is at its right edge and dragging
        // rightwards widens it; the positions below count on that.
        HebrewInterface = false;
        QApplication::setLayoutDirection(Qt::LeftToRight);
        open();
        comparison();
        TNukGrid *g = page()->NukGrid23;
        QHeaderView *h = g->horizontalHeader();
        const int teur = column(QStringLiteral("Teur"));
        const int before = h->sectionSize(teur);
        // The last pixel that still belongs to the column, close enough to the border for the
        // header to take the press as a resize.
        const int edge = h->sectionViewportPosition(teur) + before - 1;
        const int y = h->height() / 2;
        QTest::mousePress(h->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(edge, y));
        // Built by hand so that the event says the left button is held down, without which the
        // header would not treat the movement as a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(edge + 60, y), h->viewport()->mapToGlobal(QPointF(edge + 60, y)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(h->viewport(), &move);
        QTest::mouseRelease(h->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(edge + 60, y));
        const int widened = h->sectionSize(teur);
        // The drag covers 60 pixels; asking for more than 30 leaves room for the style's own
        // handling and still proves that the resize took place.
        QVERIFY2(widened > before + 30, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(widened)));
        QStringList order;
        for (int i = 0; i < g->ColumnCount(); ++i)
            order << g->Columns(i).FieldName;
        // Built again from scratch by an option that closes it.
        clickRadio(page()->RadioGroup7, page()->RadioGroup7->checkedId() == 0 ? 1 : 0);
        // The column is looked up again because the rebuild may have given it another index.
        QCOMPARE(h->sectionSize(column(QStringLiteral("Teur"))), widened);
        QStringList after;
        for (int i = 0; i < g->ColumnCount(); ++i)
            after << g->Columns(i).FieldName;
        QCOMPARE(after, order);
    }

    // The boxes under their bidders' columns and the two captions under the
    // description, in both directions.
    void boxesUnderTheirColumns_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("Hebrew") << false;
        QTest::newRow("English") << true;
    }
    void boxesUnderTheirColumns()
    {
        QFETCH(bool, english);
        // Has to happen before open(), so that the window is built in the chosen language and
        // direction.
        if (english) {
            HebrewInterface = false;
            QApplication::setLayoutDirection(Qt::LeftToRight);
        }
        open();
        comparison();
        // Allows one pixel on each side for rounding and borders: under a column from 100 to 200,
        // a box from 99 to 201 still passes.
        const auto inside = [](QPair<int, int> inner, QPair<int, int> outer) {
            return inner.first >= outer.first - 1 && inner.second <= outer.second + 1;
        };
        for (const char *k : {"1", "2", "3"}) {
            QLineEdit *tot = page()->Box(QStringLiteral("TotHashva_") + QLatin1String(k));
            QLineEdit *count = page()->Box(QStringLiteral("CountHaserim_") + QLatin1String(k));
            QVERIFY(tot && count && tot->isVisible() && count->isVisible());
            QVERIFY2(inside(span(tot), columnSpan(QStringLiteral("Kbl_") + QLatin1String(k))), k);
            // The count box must start below the bottom of the total box, so the two never
            // overlap.
            QVERIFY(count->geometry().top() > tot->geometry().bottom());
        }
        QVERIFY(inside(span(page()->Box(QStringLiteral("TotHashva_MIN"))), columnSpan(QStringLiteral("MinCost"))));
        for (QLabel *l : {page()->Label101, page()->Label102}) {
            QVERIFY(l->isVisible());
            QVERIFY2(inside(span(l), columnSpan(QStringLiteral("Teur"))), qPrintable(l->objectName()));
        }
        QVERIFY(page()->Label104->isVisible());
        QVERIFY(page()->Label104->text().endsWith(QLatin1String("1")));
        // Only English pictures are saved here; the Hebrew ones come from pricesTyped() and
        // coloursOfTheLowest().
        if (english) {
            m_main->grab().save(outDir() + QStringLiteral("/comparison-en.png"));
            clickTab(page()->PageControl4, page()->TabHashvaaPrc);
            m_main->grab().save(outDir() + QStringLiteral("/prices-en.png"));
        }
    }

    // An empty list chosen under "..." shows no item.
    void emptyListShowsNothing()
    {
        open();
        comparison();
        // The lists drop down as a pick list under the button; Enter takes
        // the one under the cursor.
        QRect listAt;
        // The click on the button does not return while the list waits for a choice, so the answer
        // has to come from a timer started beforehand.
        QTimer driver;
        connect(&driver, &QTimer::timeout, this, [&] {
            // Looks every 10 ms for a visible pick list that is already waiting; a key sent
            // earlier could be lost.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *list = qobject_cast<THlp *>(w); list && list->isVisible() && list->IsWaiting()) {
                    driver.stop();
                    listAt = list->geometry();
                    // Queued so that Enter arrives after this handler has returned. With the list
                    // as context, the call is dropped if the list goes away first.
                    QTimer::singleShot(0, list, [list] { QTest::keyClick(list->grd, Qt::Key_Return); });
                }
        });
        driver.start(10);
        QTest::mouseClick(page()->BitBtn2, Qt::LeftButton);
        driver.stop();
        const QPoint button = page()->BitBtn2->mapToGlobal(QPoint(0, page()->BitBtn2->height()));
        // The list may start within two pixels of the button's bottom edge, or lie wholly above
        // that line, as when there is no room below.
        QVERIFY2(qAbs(listAt.top() - button.y()) <= 2 || listAt.bottom() < button.y(),
                 qPrintable(QStringLiteral("list top %1, button bottom %2").arg(listAt.top()).arg(button.y())));
        QApplication::processEvents();
        // Choosing a list also moves the radio group to its option 1, without a click on it.
        QCOMPARE(page()->RadioGroup10->checkedId(), 1);
        QCOMPARE(DM->Tb_pcHashvaa->RecordCount(), 0);
    }

    // Adding items to a list: the picker holds the window's filter panel
    // while it shows, so the window's search narrows it; the panel goes
    // back to the window afterwards with its totals as they were.
    void itemPickerBorrowsTheFilterPanel()
    {
        open();
        clickTab(page()->PageControl4, page()->ReshimotSaTab);
        QVERIFY(DM->Tb_ctHashvaaSaList->Locate(QStringLiteral("List"), 1));
        QWidget *panel = m_main->Panel3;
        // Parent and visibility are noted before the picker opens, to compare with once it has
        // closed.
        QWidget *home = panel->parentWidget();
        const bool totalShown = m_main->Label43->isVisible();
        // Set at the very end of the callback. A failed check there returns early from the
        // callback alone, and the false value left here is what stops the test body.
        bool seen = false;
        // The edit button's handler blocks while the picker is shown, so the checks are queued
        // first and run inside the picker's own event loop.
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(qobject_cast<TSelectSaForm *>(QApplication::activeModalWidget()));
            auto *picker = qobject_cast<TSelectSaForm *>(QApplication::activeModalWidget());
            // The picker confirms whatever the checks find.
            struct Close
            {
                TSelectSaForm *p;
                // The destructor runs on every way out of the callback, including a failed check,
                // so the modal picker cannot stay open and hang the test. The click is queued to
                // come after the callback ends, and the pointer is copied because this object is
                // gone by then.
                ~Close() { QTimer::singleShot(0, p, [p = p] { QTest::mouseClick(p->OkBtn, Qt::LeftButton); }); }
            } close{picker};
            // The panel itself has moved into the picker; a copy would leave this one in the main
            // window.
            QCOMPARE(panel->window(), static_cast<QWidget *>(picker));
            QVERIFY(panel->isVisible());
            QVERIFY(!m_main->Label43->isVisible());
            // The whole panel must fit inside the picker, with nothing cut off at its edges.
            QVERIFY(picker->rect().contains(QRect(panel->mapTo(picker, QPoint(0, 0)), panel->size())));
            QCOMPARE(picker->Tb->RecordCount(), 3);
            // The window's own search, now inside the picker.
            auto *text = panel->findChild<QLineEdit *>(QStringLiteral("FilterText"));
            auto *button = panel->findChild<QPushButton *>(QStringLiteral("FilterBtn"));
            QVERIFY(text && button && text->isVisible());
            picker->activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(picker));
            // This text belongs to one of the three items, 010101002, so the search narrows three
            // records to one, and selecting all then adds just that item.
            text->setText(QStringLiteral("ברזל"));
            QTest::mouseClick(button, Qt::LeftButton);
            QTRY_COMPARE(picker->Tb->RecordCount(), 1);
            QTest::mouseClick(picker->SelectAllBtn, Qt::LeftButton);
            seen = true;
        });
        // Returns only after the picker has closed, so everything below sees the panel back in
        // place.
        page()->NukGrid30EditButtonClick();
        QVERIFY(seen);
        QCOMPARE(panel->parentWidget(), home);
        QCOMPARE(m_main->Label43->isVisible(), totalShown);
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Sa,',') FROM nuk.ctHashvaaSaListDet WHERE List=1")).toString(),
                 QStringLiteral("010101002"));
    }

    // Bidders and item lists belong to a contract: before one is chosen the
    // record toolbar offers nothing on their grids; once chosen it does.
    void toolbarFollowsTheContract_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("grid");
        QTest::newRow("bidders") << QStringLiteral("TabHashvaaKblList") << QStringLiteral("NukGrid21");
        QTest::newRow("item lists") << QStringLiteral("ReshimotSaTab") << QStringLiteral("NukGrid29");
    }
    // Repeats the steps of open() by hand but leaves out fixture() and the choice of a contract,
    // so the page is first met with an empty database. The rows are added halfway through and the
    // same grid is tried again.
    void toolbarFollowsTheContract()
    {
        QFETCH(QString, tab);
        QFETCH(QString, grid);
        // A first start: no project yet, so no contract is chosen.
        m_db = std::make_unique<TestDatabase>();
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
        clickTab(m_main->PageControl1, m_main->TabHashvaa);
        auto *inner = page()->findChild<QWidget *>(tab);
        // The tab is found by its object name, first within the page and then in the whole window,
        // in case it has another parent there.
        if (!inner)
            inner = m_main->findChild<QWidget *>(tab);
        QVERIFY(inner);
        clickTab(page()->PageControl4, inner);
        auto *g = m_main->findChild<TNukGrid *>(grid);
        QVERIFY(g);
        // The click gives the grid the focus, which the record toolbar follows.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
        QApplication::processEvents();
        // A button counts as offered only when it is both visible and enabled, so a disabled one
        // and a hidden one both give false.
        const auto offered = [this] {
            QList<bool> on;
            for (QPushButton *b : {m_main->SpeedButton1, m_main->SpeedButton3, m_main->SpeedButton4})
                on << (b->isVisible() && b->isEnabled());
            return on;
        };
        QCOMPARE(offered(), (QList<bool>{false, false, false}));
        // Nothing to save either: the record buttons show, disabled.
        QVERIFY(m_main->SpeedButton1->isVisible());
        QVERIFY(!m_main->SpeedButton5->isVisible());
        QVERIFY(!m_main->SpeedButton2->isVisible());

        fixture(*m_db);
        // The rows were inserted with plain SQL behind the open datasets, so the projects are
        // opened again before one can be located.
        DM->Projects->OpenProjects();
        QVERIFY(DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("12")));
        m_main->NukListBoxNoDb1Change();
        QVERIFY(DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("0001")));
        m_main->NukListBoxNoDb2Change();
        clickTab(m_main->PageControl1, m_main->TabHashvaa);
        // The tab and the grid are clicked again so that the toolbar is worked out anew, now with
        // a contract chosen.
        clickTab(page()->PageControl4, inner);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
        QApplication::processEvents();
        QCOMPARE(offered().first(), true);
    }
};

QTEST_MAIN(tst_ComparisonPage)
#include "tst_ComparisonPage.moc"

/*
 * Sorts a small grid, drags a column border and opens the header menu with mouse and menu events
 * in a shown window. init() builds the window and fills the grid again for each test, so no sort
 * order or hook carries over. Row 0 of the grid holds the headings and the data starts at row 1.
 * The tests read the cells back through column(), and the widths both from the grid and from the
 * stored settings.
 */
#include "platform/base/Settings.h"
#include "ui/controls/StringGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

// The string grid: sorting by a click on the header by the column's kind,
// the widths kept for the user and their reset.
class tst_StringGrid : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QWidget> m_form;
    // Belongs to m_form, so it is valid only from init() to cleanup().
    TStringGrid *m_grid = nullptr;

    // The cells of one column from top to bottom, without the heading in row 0.
    QStringList column(int c) const
    {
        QStringList out;
        for (int r = 1; r < m_grid->RowCount(); ++r)
            out << m_grid->Cells(c, r);
        return out;
    }
    // 20 pixels in from the column's left edge, clear of the border, where a press would start a
    // resize and not a sort.
    int headerX(int c) const { return m_grid->horizontalHeader()->sectionViewportPosition(c) + 20; }

private Q_SLOTS:
    void init()
    {
        m_form = std::make_unique<QWidget>();
        // The object names of the window and the grid make up the end of the settings key,
        // /ReportForm/Lines, so changing either one moves the stored widths.
        m_form->setObjectName(QStringLiteral("ReportForm"));
        auto *layout = new QVBoxLayout(m_form.get());
        m_grid = new TStringGrid(m_form.get());
        m_grid->setObjectName(QStringLiteral("Lines"));
        layout->addWidget(m_grid);
        // Chosen for the sorting tests: an amount with a comma, an empty date, and two rows named
        // a whose amounts, 1,200 and 9, tell them apart.
        const QStringList rows = {QStringLiteral("Name\tAmount\tDate"), QStringLiteral("b\t10\t02/01/2024"),
                                  QStringLiteral("a\t1,200\t15/12/2023"), QStringLiteral("c\t9\t"),
                                  QStringLiteral("a\t9\t01/01/2024")};
        m_grid->SetColCount(3);
        for (int r = 0; r < rows.size(); ++r) {
            const QStringList f = rows.at(r).split(QLatin1Char('\t'));
            for (int c = 0; c < 3; ++c)
                m_grid->SetCells(c, r, f.at(c));
        }
        // Column 0 is given no kind and is sorted as text.
        m_grid->SetColumnKind(1, TStringGrid::ckNumber);
        m_grid->SetColumnKind(2, TStringGrid::ckDate);
        m_form->resize(400, 200);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }
    void cleanup() { m_form.reset(); }

    void clickSortsByKind_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<QStringList>("ascending");
        // As texts the order would be 1,200, then 10, then the nines; as numbers 1,200 comes last.
        QTest::newRow("numbers ignoring commas") << 1 << QStringList({"9", "9", "10", "1,200"});
        // Day comes first in these dates. As text 15/12/2023 would come last, but as a date it
        // precedes both days of January 2024.
        QTest::newRow("dates, empty first") << 2 << QStringList({"", "15/12/2023", "01/01/2024", "02/01/2024"});
        QTest::newRow("texts, stable") << 0 << QStringList({"a", "a", "b", "c"});
    }
    void clickSortsByKind()
    {
        QFETCH(int, col);
        QFETCH(QStringList, ascending);
        int before = 0, after = 0;
        m_grid->OnBeforeSort = [&](TStringGrid &) { ++before; };
        m_grid->OnAfterSort = [&](TStringGrid &) { ++after; };
        QTest::mouseClick(m_grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(headerX(col), 5));
        QCOMPARE(column(col), ascending);
        QCOMPARE(m_grid->SortColumn, col);
        QVERIFY(!m_grid->SortDescending);
        // A second click reverses.
        QTest::mouseClick(m_grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(headerX(col), 5));
        QStringList descending = ascending;
        std::reverse(descending.begin(), descending.end());
        QCOMPARE(column(col), descending);
        QVERIFY(m_grid->SortDescending);
        // Two clicks, and one call of each hook per sort.
        QCOMPARE(before, 2);
        QCOMPARE(after, 2);
    }

    void stableOnEqualKeys()
    {
        // From the rows b 10, a 1,200, c 9, a 9 the names sort to a, a, b, c, and the amounts
        // follow their rows.
        m_grid->SortGrid({0}, false);
        // The two "a" rows keep their order (1,200 before 9).
        QCOMPARE(column(1), QStringList({"1,200", "9", "10", "9"}));
    }

    void aColumnOutsideSortsNothing()
    {
        const QStringList names = column(0);
        // The grid has only columns 0 to 2, so 7 names none of them and the rows stay as they
        // were.
        m_grid->SortGrid({7}, false);
        QCOMPARE(column(0), names);
    }

    void widthsAreKeptAndReset()
    {
        // Drag the border between columns 1 and 2 to make column 1 133 wide.
        QHeaderView *header = m_grid->horizontalHeader();
        QWidget *vp = header->viewport();
        // The last pixel of column 1, where the header takes a press as the start of a resize.
        const int border = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
        const int y = header->height() / 2;
        // How far to drag: from a width of 100, for example, it would be 33. A negative value
        // narrows the column.
        const int delta = 133 - header->sectionSize(1);
        QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(border, y));
        // The held left button has to be in the event, because the header ends a drag when a move
        // arrives with no button down.
        QMouseEvent move(QEvent::MouseMove, QPointF(border + delta, y), vp->mapToGlobal(QPointF(border + delta, y)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(border + delta, y));
        QCOMPARE(m_grid->columnWidth(1), 133);
        const QString key = m_grid->WidthsKey();
        QVERIFY(key.endsWith(QStringLiteral("/ReportForm/Lines")));
        // The release has stored the width under the grid's key followed by the column's index.
        QCOMPARE(NukSettings::value(QStringLiteral("DMS"), key + QStringLiteral("/1")).toInt(), 133);
        // Set by code and not by a drag, so the stored 133 is still there for LoadWidths() to
        // bring back.
        m_grid->setColumnWidth(1, 50);
        m_grid->LoadWidths();
        QCOMPARE(m_grid->columnWidth(1), 133);
        bool reset = false;
        m_grid->OnResetWidths = [&](TStringGrid &) { reset = true; };
        m_grid->ResetWidths();
        QVERIFY(reset);
        // The reset removes the stored entry itself, so there is no old width left to load.
        QVERIFY(!NukSettings::value(QStringLiteral("DMS"), key + QStringLiteral("/1")).isValid());
    }

    void rightClickOnTheHeaderOffersTheReset()
    {
        // A data row opens no menu.
        QTest::mouseClick(m_grid->viewport(), Qt::RightButton, {}, QPoint(20, 10));
        QVERIFY(!m_grid->ResetMenu());
        QWidget *header = m_grid->horizontalHeader()->viewport();
        const QPoint at(headerX(0), 5);
        // The header answers to a context menu event, so one is sent at a point inside column 0,
        // with the matching screen position for the menu.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, header->mapToGlobal(at));
        QApplication::sendEvent(header, &event);
        QTRY_VERIFY(m_grid->ResetMenu() && m_grid->ResetMenu()->isVisible());
        QCOMPARE(m_grid->ResetMenu()->actions().first()->text(), QStringLiteral("איפוס רוחב עמודות"));
        // Closes the popup before cleanup() destroys the grid.
        m_grid->ResetMenu()->hide();
    }
};

QTEST_MAIN(tst_StringGrid)
#include "tst_StringGrid.moc"

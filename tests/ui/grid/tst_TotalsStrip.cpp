#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/TotalsStrip.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QVBoxLayout>

// The totals line under a grid, as the user sees it: each total under its
// column, in both directions, hidden while the grid scrolls sideways and
// back once it draws.
class tst_TotalsStrip : public QObject
{
    Q_OBJECT
private:
    struct Window
    {
        QWidget window;
        TDataSet ds;
        TDataSet totals;
        TDataSource src{nullptr, &ds};
        TNukGrid *grid = nullptr;
        TTotalsStrip *strip = nullptr;

        explicit Window(Qt::LayoutDirection direction)
        {
            window.setLayoutDirection(direction);
            auto *layout = new QVBoxLayout(&window);
            grid = new TNukGrid(&window);
            grid->SaveUserLayout = false;
            strip = new TTotalsStrip(&window);
            layout->addWidget(grid);
            layout->addWidget(strip);
            ds.AddField("Name", TFieldType::ftString, 20);
            for (const char *f : {"A", "B", "C", "D", "E"})
                ds.AddField(f, TFieldType::ftFloat);
            ds.FieldByName("C").DisplayFormat = QStringLiteral("#,##0.00");
            grid->AddColumn("Name", "Name", 80);
            for (const char *f : {"A", "B", "C", "D", "E"})
                grid->AddColumn(f, f, 120);
            grid->SetDataSource(&src);
            ds.Open();
            const double rows[][5] = {{1000, 2, 0.5, -30, 7}, {2500, 3, 0.25, 10, 8}};
            for (const auto &r : rows) {
                ds.Append();
                ds.FieldByName("Name").SetAsString(QStringLiteral("x"));
                for (int i = 0; i < 5; ++i)
                    ds.Fields(i + 1).SetAsFloat(r[i]);
                ds.Post();
            }
            // The totals row, as a query's one row of sums gives it.
            for (const char *f : {"A", "C", "D"})
                totals.AddField(f, TFieldType::ftFloat);
            totals.FieldByName("C").DisplayFormat = QStringLiteral("#,##0.00");
            totals.Open();
            totals.Append();
            for (const char *f : {"A", "C", "D"}) {
                double sum = 0;
                for (ds.First(); !ds.Eof(); ds.Next())
                    sum += ds.FieldByName(QLatin1String(f)).AsFloat();
                totals.FieldByName(QLatin1String(f)).SetAsFloat(sum);
            }
            totals.Post();
            strip->SetGrid(grid);
            strip->SetTotalsRow(totals);
            window.resize(420, 300);
            window.show();
        }
        // The box's and its column's left and right edges on the screen.
        QPair<int, int> boxEdges(const char *field)
        {
            QLineEdit *box = strip->Box(QLatin1String(field));
            const QPoint at = box->mapToGlobal(QPoint());
            return {at.x(), at.x() + box->width()};
        }
        QPair<int, int> columnEdges(int column)
        {
            QHeaderView *h = grid->horizontalHeader();
            const int x = h->viewport()->mapToGlobal(QPoint(h->sectionViewportPosition(column), 0)).x();
            return {x, x + h->sectionSize(column)};
        }
    };

private Q_SLOTS:
    void totalsUnderColumns_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("right to left") << Qt::RightToLeft;
        QTest::newRow("left to right") << Qt::LeftToRight;
    }
    void totalsUnderColumns()
    {
        QFETCH(Qt::LayoutDirection, direction);
        Window w(direction);
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        // The sums of the columns, in their fields' formats ("#,###" when
        // a field has none); a column without a total has no box.
        QCOMPARE(w.strip->Text("A"), QStringLiteral("3,500"));
        QCOMPARE(w.strip->Text("C"), QStringLiteral("0.75"));
        QCOMPARE(w.strip->Text("D"), QStringLiteral("-20"));
        QVERIFY(!w.strip->Box("B"));
        QVERIFY(w.strip->Box("A")->isReadOnly());
        QCOMPARE(w.strip->Box("A")->focusPolicy(), Qt::NoFocus);
        QCOMPARE(w.strip->Box("A")->objectName(), QStringLiteral("TotalDBEdit_A"));
        w.grid->viewport()->repaint();
        QTRY_VERIFY(w.strip->Box("A")->isVisible());
        QCOMPARE(w.boxEdges("A"), w.columnEdges(1));
        if (w.strip->Box("C")->isVisible())
            QCOMPARE(w.boxEdges("C"), w.columnEdges(3));
        // The first columns from the reading side: A stands right of Name
        // in Hebrew, left of it in English.
        const int nameX = w.columnEdges(0).first;
        QCOMPARE(w.boxEdges("A").first < nameX, direction == Qt::RightToLeft);

        // Sideways scrolling hides every box until the grid draws again.
        QScrollBar *bar = w.grid->horizontalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QVERIFY(!w.strip->Box("A")->isVisible());
        QVERIFY(!w.strip->Box("D")->isVisible());
        w.grid->viewport()->repaint();
        QTRY_VERIFY(w.strip->Box("D")->isVisible());
        QCOMPARE(w.boxEdges("D"), w.columnEdges(4));
        // A column scrolled out of sight keeps its box hidden.
        QVERIFY(!w.strip->Box("A")->isVisible());

        // A wider column takes its box along.
        w.grid->horizontalHeader()->resizeSection(4, 150);
        QCOMPARE(w.boxEdges("D"), w.columnEdges(4));
        // A hidden column hides its box.
        w.grid->SetColumnVisible(4, false);
        w.grid->viewport()->repaint();
        QTRY_VERIFY(!w.strip->Box("D")->isVisible());
    }

    // A total wider than its column's box is shown whole, sign and first
    // digits included (the box's own right end alone showed "1,207,500" for
    // -1,207,500): in a smaller font, the figure in the tooltip; a total that
    // fits keeps the strip's font, and a box gets it back once its total
    // fits again.
    void wideTotalShownWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("smaller");
        QTest::newRow("negative, wider than its box") << QStringLiteral("-1,207,500") << true;
        QTest::newRow("large, wider than its box") << QStringLiteral("123,456,789") << true;
        QTest::newRow("fits") << QStringLiteral("-20") << false;
    }
    void wideTotalShownWhole()
    {
        QFETCH(QString, text);
        QFETCH(bool, smaller);
        Window w(Qt::RightToLeft);
        w.grid->horizontalHeader()->resizeSection(1, 60);
        w.strip->SetTotals({{QStringLiteral("A"), text}});
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        w.grid->viewport()->repaint();
        QLineEdit *box = w.strip->Box("A");
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->width(), 60);
        // The room the box gives its text: its contents less the two pixels
        // a line edit keeps on either side.
        QStyleOptionFrame option;
        option.initFrom(box);
        option.rect = box->rect();
        option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
        const int room = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box).width() - 4;
        QVERIFY2(QFontMetrics(box->font()).horizontalAdvance(text) <= room, qPrintable(box->font().toString()));
        QCOMPARE(box->text(), text);
        QCOMPARE(box->font().pointSizeF() < w.strip->font().pointSizeF(), smaller);
        QCOMPARE(box->toolTip(), smaller ? text : QString());
        w.strip->SetTexts({{QStringLiteral("A"), QStringLiteral("7")}});
        QCOMPARE(box->font(), w.strip->font());
        QCOMPARE(box->toolTip(), QString());
    }

    // New totals replace the boxes; a totals row without a record shows
    // empty boxes.
    void newTotalsReplaceBoxes()
    {
        Window w(Qt::RightToLeft);
        w.strip->SetTotals({{QStringLiteral("B"), QStringLiteral("5")}});
        QVERIFY(!w.strip->Box("A"));
        QCOMPARE(w.strip->Text("B"), QStringLiteral("5"));
        w.strip->SetTexts({{QStringLiteral("B"), QStringLiteral("6")}, {QStringLiteral("A"), QStringLiteral("1")}});
        QCOMPARE(w.strip->Text("B"), QStringLiteral("6"));
        QVERIFY(!w.strip->Box("A"));
        TDataSet none;
        none.AddField("A", TFieldType::ftFloat);
        none.Open();
        w.strip->SetTotalsRow(none);
        QVERIFY(w.strip->Box("A"));
        QCOMPARE(w.strip->Text("A"), QString());
    }
};

QTEST_MAIN(tst_TotalsStrip)
#include "tst_TotalsStrip.moc"

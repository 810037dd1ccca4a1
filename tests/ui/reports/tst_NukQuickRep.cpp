/*
 * Builds small in-memory grids, turns them into listing reports with GridReport or
 * BuildGridReport, and checks the result at three levels: the bands and items of the report, the
 * primitives of the prepared pages, and the text read back from a PDF. Items can be inspected as
 * soon as the report is built, but pages exist only after Prepare. The menu and screenshot tests
 * go one step further and show the pages in the Tnukrep preview. HebrewInterface and the
 * application's layout direction steer the column order and are global, so cleanup puts both back
 * after each test.
 */
#include "ui/reports/NukPrev.h"
#include "ui/reports/NukQuickRep.h"

#include "core/lib/MultiLanguage.h"
#include "platform/report/QRPreview.h"
#include "platform/report/QRPrinter.h"
#include "ui/grid/NukGrid.h"
#include "tests/dizidu/tools/ReportTexts.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

// The listing report of a grid: orientation and scaling, column order by
// language, hidden columns, totals, and the grid menu's Print item with the
// preview it opens.
class tst_NukQuickRep : public QObject
{
    Q_OBJECT

private:
    // A grid over three rows of data, ready to print. The member order matters: the grid is
    // destroyed first, then the source, then the data set, so neither pointer set in the
    // constructor outlives its target.
    struct Fixture {
        TDataSet ds;
        TDataSource src;
        TNukGrid grid;
        // Extra columns X0, X1 and so on widen the table past the five basic ones; extraWidth is
        // the screen width of each, so 10 columns of 56 add 560 units.
        explicit Fixture(int extraColumns = 0, int extraWidth = 60)
        {
            ds.SetName(QStringLiteral("Items"));
            ds.AddField("Code", TFieldType::ftString, 10);
            ds.AddField("Name", TFieldType::ftString, 40);
            ds.AddField("Qty", TFieldType::ftInteger);
            ds.AddField("Price", TFieldType::ftFloat).DisplayFormat = QStringLiteral("#,##0.00");
            ds.AddField("Done", TFieldType::ftBoolean);
            for (int i = 0; i < extraColumns; ++i)
                ds.AddField(QStringLiteral("X%1").arg(i), TFieldType::ftString, 10);
            // The fields are defined before the data set is opened, and rows are appended only
            // after that.
            ds.Open();
            const struct { const char *code, *name; int qty; double price; bool done; } rows[] = {
                {"A1", "בלוקים 20 ס\"מ", 10, 12.5, true},
                {"A2", "מלט אפור", 4, 30, false},
                {"B1", "ברזל 12 מ\"מ", 100, 3.25, true}};
            for (const auto &r : rows) {
                ds.Append();
                ds.FieldByName("Code").SetAsString(QString::fromUtf8(r.code));
                ds.FieldByName("Name").SetAsString(QString::fromUtf8(r.name));
                ds.FieldByName("Qty").SetAsInteger(r.qty);
                ds.FieldByName("Price").SetAsFloat(r.price);
                ds.FieldByName("Done").SetAsBoolean(r.done);
                for (int i = 0; i < extraColumns; ++i)
                    ds.FieldByName(QStringLiteral("X%1").arg(i)).SetAsString(QStringLiteral("x%1").arg(i));
                ds.Post();
            }
            ds.AcceptChanges();
            ds.First();
            src.SetDataSet(&ds);
            grid.setObjectName(QStringLiteral("Grid1"));
            grid.SetDataSource(&src);
            // The tests address columns by index, so the list is emptied and rebuilt in a fixed
            // order: 0 Code, 1 Name, 2 Qty, 3 Price, 4 Done, and the extra ones from 5, which
            // makes X7 column 12.
            grid.ClearColumns();
            grid.AddColumn("Code", QStringLiteral("קוד"), 60);
            grid.AddColumn("Name", QStringLiteral("תאור_פריט"), 200);
            grid.AddColumn("Qty", QStringLiteral("כמות"), 60);
            grid.AddColumn("Price", QStringLiteral("מחיר"), 80);
            grid.AddColumn("Done", QStringLiteral("בוצע"), 40);
            for (int i = 0; i < extraColumns; ++i)
                grid.AddColumn(QStringLiteral("X%1").arg(i), QStringLiteral("X%1").arg(i), extraWidth);
        }
    };
    // Detail cells are named "Detail_" plus the field name. The result points into the page and is
    // valid only as long as the report keeps that document.
    static const TReportPrimitive *cell(const TReportPage &page, const QString &name)
    {
        return page.FindByName(name);
    }

private Q_SLOTS:
    void initTestCase() { QApplication::setLayoutDirection(Qt::RightToLeft); }
    // Runs after every test and data row, failed ones too, so a switch to English cannot leak into
    // the next one.
    void cleanup()
    {
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }

    void columnOrderFollowsTheLanguage_data()
    {
        QTest::addColumn<bool>("hebrew");
        QTest::newRow("hebrew") << true;
        QTest::newRow("english") << false;
    }
    void columnOrderFollowsTheLanguage()
    {
        QFETCH(bool, hebrew);
        HebrewInterface = hebrew;
        Fixture f;
        auto rep = GridReport(&f.grid, QStringLiteral("רשימת פריטים"), QString(), QString(), QString(), false);
        rep->Prepare();
        QCOMPARE(rep->Orientation, QPageLayout::Portrait);
        const TReportPage &page = rep->QRPrinter()->Document().pages[0];
        // LeftMargin is in millimetres, while the rectangles on the page are in report units.
        const double margin = ReportUnitsFromMm(rep->LeftMargin);
        // The check box column is as wide as its title on the screen.
        const double doneWidth = f.grid.Columns(4).Width;
        QVERIFY(doneWidth >= 40);
        const double widths = 60 + 200 + 60 + 80 + doneWidth;
        // The table is centred in the band. With Done at 40 the widths add up to 440, and in a
        // portrait band of 718 each side gets (718 - 440) / 2 = 139.
        const double side = std::round((rep->BandWidth() - widths) / 2);
        const TReportPrimitive *code = cell(page, "Detail_Code");
        const TReportPrimitive *done = cell(page, "Detail_Done");
        if (hebrew) {
            // In Hebrew the first column touches the right edge of the centred table and later
            // columns run leftwards; in English everything is mirrored.
            QCOMPARE(code->rect.right(), margin + rep->BandWidth() - side);
            QVERIFY(done->rect.left() < code->rect.left());
        } else {
            QCOMPARE(code->rect.left(), margin + side);
            QVERIFY(done->rect.left() > code->rect.left());
        }
        const QStringList texts = page.Texts();
        QVERIFY(texts.contains(QStringLiteral("רשימת פריטים")));
        QVERIFY(texts.contains(QStringLiteral("תאור פריט"))); // '_' becomes ' '
        // A true Done prints as a plus sign; rows A1 and B1 have it.
        QVERIFY(texts.contains(QStringLiteral("+")));
        QVERIFY(texts.contains(QStringLiteral("מלט אפור")));
        QVERIFY(cell(page, "Detail_Qty")->alignment & Qt::AlignRight);
        QVERIFY(cell(page, "Detail_Done")->alignment & Qt::AlignHCenter);
        // Numbers are right-aligned in both languages, but text follows the reading direction, so
        // Name is on the right only in Hebrew.
        QCOMPARE(bool(cell(page, "Detail_Name")->alignment & Qt::AlignRight), hebrew);
    }

    void orientationAndScaling()
    {
        // 5 columns of 440 plus 10 of 56: 1000 units, more than the portrait
        // band (718) and less than the landscape one (1047).
        Fixture f(10, 56);
        auto rep = GridReport(&f.grid, QString(), QString(), QString(), QString(), false);
        // Too wide for portrait but not for landscape, so turning the page is enough and the
        // widths stay as they are.
        QCOMPARE(rep->Orientation, QPageLayout::Landscape);
        const TQRBand *detail = rep->BandOf(TQRBandType::rbDetail);
        QCOMPARE(detail->FindItem("Detail_Name")->Width + 1, 201.0); // not scaled (shrunk by 1 for frames)
        // The same grid with portrait imposed by the last flags: now the columns have to shrink.
        // In proportion, Name becomes 200 * 718 / 1000, about 144, which is why the limit below is
        // 150.
        auto portrait = BuildGridReport(&f.grid, QString(), QString(), QString(), QString(), false, {}, {}, {},
                                        false, true, true);
        QCOMPARE(portrait->Orientation, QPageLayout::Portrait);
        const double scaledName = portrait->BandOf(TQRBandType::rbDetail)->FindItem("Detail_Name")->Width;
        QVERIFY2(scaledName < 150, qPrintable(QString::number(scaledName)));
        // Narrow columns are widened to 5 in the grid.
        f.grid.Columns(2).Width = 2;
        // The returned report is dropped at once; what counts here is the side effect on the
        // grid's own column.
        GridReport(&f.grid, QString(), QString(), QString(), QString(), false);
        QCOMPARE(f.grid.Columns(2).Width, 5);
    }

    void hiddenColumnsAreWholeEntries()
    {
        Fixture f(8); // 13 columns
        // The list must be split at the semicolons and compared entry by entry. A plain text
        // search for "1" would also hit "12" and wrongly hide column 1.
        auto rep = GridReport(&f.grid, QString(), QString(), QString(), QStringLiteral("12;2"), false);
        const TQRBand *detail = rep->BandOf(TQRBandType::rbDetail);
        QVERIFY(detail->FindItem("Detail_Name"));  // column 1
        QVERIFY(!detail->FindItem("Detail_Qty"));  // column 2
        QVERIFY(!detail->FindItem("Detail_X7"));   // column 12
        QVERIFY(detail->FindItem("Detail_X6"));    // column 11
        // A column the user has hidden in the grid stays out of the report without being named in
        // the list.
        f.grid.SetColumnVisible(4, false);
        auto rep2 = GridReport(&f.grid, QString(), QString(), QString(), QString(), false);
        QVERIFY(!rep2->BandOf(TQRBandType::rbDetail)->FindItem("Detail_Done"));
    }

    void totalsWithSuffix()
    {
        Fixture f;
        // Entries are column indexes to total; the one starting with '#' is no column, and the
        // rest of it is appended to the summed field inside every SUM.
        auto rep = GridReport(&f.grid, QString(), QString(), QStringLiteral("2;3;#*1.17"), QString(), false);
        TQRBand *summary = rep->BandOf(TQRBandType::rbSummary);
        QVERIFY(summary);
        auto *price = static_cast<TQRExpr *>(summary->FindItem("SummaryBand_Price"));
        QCOMPARE(price->Expression(), QStringLiteral("FORMATNUMERIC('#,##0.00', SUM(Items.Price*1.17))"));
        rep->Prepare();
        const QStringList texts = rep->QRPrinter()->Document().pages[0].Texts();
        // 12.5 + 30 + 3.25 is 45.75, times 1.17 is 53.5275, rounded to two places by the column's
        // format.
        QVERIFY2(texts.contains(QStringLiteral("53.53")), qPrintable(texts.join('|'))); // 45.75 * 1.17
        // Qty is an integer field, yet the factor gives its total a fraction, which has to be
        // printed.
        QVERIFY(texts.contains(QStringLiteral("133.38"))); // 114 * 1.17
        QVERIFY(texts.contains(QStringLiteral(" סה\"כ ")));
        // Without totals there is no summary band.
        auto plain = GridReport(&f.grid, QString(), QString(), QString(), QString(), false);
        QVERIFY(!plain->BandOf(TQRBandType::rbSummary));
    }

    void groupTitlesOverTheirColumns()
    {
        Fixture f;
        auto *panel = new QWidget(&f.grid);
        // The second list holds the first column of each group: group 0 covers columns 0 to 2,
        // group 1 runs from column 3 to the last one.
        f.grid.BuildSummaryPanels(panel, QStringLiteral("פריט;כספים"), QStringLiteral("0;3"));
        auto rep = GridReport(&f.grid, QString(), QString(), QString(), QString(), true);
        TQRBand *header = rep->BandOf(TQRBandType::rbPageHeader);
        auto *g0 = static_cast<TQRLabel *>(header->FindItem("GroupTitle0"));
        auto *g1 = static_cast<TQRLabel *>(header->FindItem("GroupTitle1"));
        QCOMPARE(g0->Caption, QStringLiteral("פריט"));
        // A group title spans its columns plus one unit: 60 + 200 + 60 + 1 = 321.
        QCOMPARE(g0->Width, 60 + 200 + 60 + 1.0);
        QCOMPARE(g1->Width, 80 + f.grid.Columns(4).Width + 1.0);
        // Both title rows are placed from the bottom of the header: column titles start 17 units
        // above it, group titles one 14-unit row higher, at 31.
        QCOMPARE(rep->GroupTitleTop, header->Height - 2 * 14 - 3);
        QCOMPARE(rep->ColumnTitleTop, header->Height - 14 - 3);
    }

    // Amounts of nine digits, negative ones, the longest item codes, dates
    // and long names: read back from the PDF, every value is whole, and the
    // totals are the sums of the rows, however many columns share the page.
    void valuesPrintWhole_data()
    {
        QTest::addColumn<bool>("hebrew");
        QTest::addColumn<int>("amountColumns");
        // The four fixed columns take 55 + 220 + 22 + 40 = 337 on the screen and each amount adds
        // 50, so the rows stand for 437, 637 and 1037 units of grid width.
        QTest::newRow("portrait") << true << 2;
        QTest::newRow("landscape") << true << 6;
        QTest::newRow("narrower than the values") << true << 14;
        QTest::newRow("english") << false << 6;
    }
    void valuesPrintWhole()
    {
        QFETCH(bool, hebrew);
        QFETCH(int, amountColumns);
        HebrewInterface = hebrew;
        TDataSet ds;
        ds.SetName(QStringLiteral("Listing"));
        ds.AddField("Sa", TFieldType::ftString, 20);
        ds.AddField("Teur", TFieldType::ftString, 200);
        ds.AddField("Pr", TFieldType::ftString, 10);
        ds.AddField("Taarich", TFieldType::ftDate).DisplayFormat = QStringLiteral("dd/mm/yyyy");
        for (int a = 0; a < amountColumns; ++a)
            ds.AddField(QStringLiteral("Sum%1").arg(a), TFieldType::ftFloat).DisplayFormat = QStringLiteral("#,##0.00");
        ds.Open();
        const QStringList codes{QStringLiteral("01.01.01.0020"), QStringLiteral("99.99.99.9999"),
                                QStringLiteral("12.04.03.0110")};
        const QString longName = QStringLiteral("עבודות בטון מזוין לקירות תמך כולל טפסנות, זיון וכל העבודות הנלוות עד "
                                                "לגמר מושלם לפי התכניות והמפרט");
        // The first two amounts need far more than the 50 units their columns get, so the report
        // has to find the room itself.
        const double amounts[] = {987654321.55, -123456789.25, 3000000};
        std::vector<double> sums(size_t(amountColumns), 0);
        for (int row = 0; row < 3; ++row) {
            ds.Append();
            ds.FieldByName("Sa").SetAsString(codes[row]);
            ds.FieldByName("Teur").SetAsString(row == 0 ? longName : QStringLiteral("ברזל"));
            ds.FieldByName("Pr").SetAsString(QStringLiteral("1200"));
            // The three rows are dated 30, 29 and 28 December 2026.
            ds.FieldByName("Taarich").SetAsDateTime(QDateTime(QDate(2026, 12, 30 - row), QTime()));
            for (int a = 0; a < amountColumns; ++a) {
                // Shifting each column by 11 gives every column its own values, so a number cut
                // off in one column cannot be covered by its neighbour: 987,654,321.55 is followed
                // by 987,654,310.55.
                const double v = amounts[row] - a * 11;
                ds.FieldByName(QStringLiteral("Sum%1").arg(a)).SetAsFloat(v);
                // The expected totals are summed here, independently of the report; column 0 gives
                // 867,197,532.30.
                sums[size_t(a)] += v;
            }
            ds.Post();
        }
        ds.AcceptChanges();
        ds.First();
        TDataSource src;
        src.SetDataSet(&ds);
        TNukGrid grid;
        grid.SetDataSource(&src);
        // Columns are added by hand afterwards so that the first amount is sure to have index 4.
        grid.ClearColumns();
        // As narrow as screens often show them.
        grid.AddColumn("Sa", QStringLiteral("סעיף"), 55);
        grid.AddColumn("Teur", QStringLiteral("תאור"), 220);
        grid.AddColumn("Pr", QStringLiteral("פרויקט"), 22);
        grid.AddColumn("Taarich", QStringLiteral("תאריך"), 40);
        QStringList totals;
        for (int a = 0; a < amountColumns; ++a) {
            grid.AddColumn(QStringLiteral("Sum%1").arg(a), QStringLiteral("סכום_%1").arg(a), 50);
            // Every amount column is totalled; with two of them the list reads "4;5".
            totals << QString::number(4 + a);
        }
        // The carriage return splits the subtitle into two lines, which are checked separately
        // further down.
        auto rep = GridReport(&grid, QStringLiteral("בקרת סעיפים"), QStringLiteral("פרויקט 1200\rחוזה 7"),
                              totals.join(QLatin1Char(';')), QString(), false);
        rep->Prepare();
        // From here on the test looks at what a reader of the PDF gets, not at the report's own
        // primitives, where a clipped text would still be complete.
        const QString pdf = pdfText(rep->QRPrinter());
        if (pdf.isEmpty())
            QSKIP("pdftotext is missing");
        // Failures are collected instead of stopping at the first, so one run lists every value
        // that was lost.
        QStringList missing;
        const auto expect = [&](const QString &text) {
            if (!pdf.contains(text))
                missing << text;
        };
        for (const QString &code : codes)
            expect(code);
        for (int row = 0; row < 3; ++row) {
            expect(QStringLiteral("%1/12/2026").arg(30 - row));
            for (int a = 0; a < amountColumns; ++a) {
                // Formatted with the same pattern as the fields; -123,456,789.25 is also accepted
                // as 123,456,789.25- below.
                const QString shown = FormatFloatPattern(QStringLiteral("#,##0.00"), amounts[row] - a * 11);
                // A minus sign may stand on either side in a right-to-left line.
                if (!pdf.contains(shown) && !pdf.contains(QString(shown).remove(QLatin1Char('-')) + QLatin1Char('-')))
                    missing << shown;
            }
        }
        for (int a = 0; a < amountColumns; ++a)
            expect(FormatFloatPattern(QStringLiteral("#,##0.00"), sums[size_t(a)]));
        expect(QStringLiteral("1200"));
        // Looked for without the space that stands in the subtitle, in the form the extracted text
        // has it.
        expect(QStringLiteral("פרויקט1200"));
        expect(QStringLiteral("חוזה7"));
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' ')) + QStringLiteral("\n") + pdf));
        // The description still wraps rather than shrinks, and the subtitle's
        // two lines stand inside their label.
        const TReportPage &page = rep->QRPrinter()->Document().pages[0];
        QCOMPARE(cell(page, "Detail_Teur")->font.pointSizeF(), rep->Font.pointSizeF());
        const TReportPrimitive *sub = cell(page, "SubTitleLabel");
        // At a width of 1e5 nothing wraps, so the measured height is that of exactly two lines,
        // the least the label must have.
        QVERIFY(sub->rect.height() >= TQuickRep::MeasureTextHeight(sub->font, QStringLiteral("א\nב"), 1e5, false));
        // With 14 amount columns the font may become smaller to make the values fit, so its size
        // is fixed only for the lighter rows.
        if (amountColumns <= 6)
            QCOMPARE(rep->Font.pointSizeF(), 8.0);
    }

    void menuPrintOpensThePreview()
    {
        Fixture f;
        f.grid.GridPrintTitle = QStringLiteral("רשימת פריטים");
        f.grid.resize(600, 300);
        f.grid.show();
        f.grid.BuildContextMenu();
        QAction *print = nullptr;
        // The item is found by its Hebrew caption, so this relies on HebrewInterface being true.
        for (QAction *a : f.grid.ContextMenu()->actions())
            if (a->text() == QStringLiteral("הדפס טבלה"))
                print = a;
        QVERIFY(print);
        QString seenTitle;
        int pages = 0;
        QPixmap shot;
        // trigger blocks while the preview is open, so the checks are queued beforehand and run
        // inside the preview's event loop.
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(nukrep && nukrep->isVisible() && nukrep->FirstPageShown);
            // The first page can be visible while later ones are still being made; the page count
            // is read only when the printer has finished.
            QTRY_VERIFY(!nukrep->Printer()->Busy());
            seenTitle = nukrep->Printer()->Document().pages[0].Texts().join('|');
            pages = nukrep->Edit2->text().toInt();
            // Escape closes the preview and lets trigger return. Title and page count were copied
            // out before, because nukrep is null afterwards.
            QTest::keyClick(nukrep->Edit3, Qt::Key_Escape);
        });
        print->trigger();
        QVERIFY(seenTitle.contains(QStringLiteral("רשימת פריטים")));
        QCOMPARE(pages, 1);
        QVERIFY(!nukrep);
        // Printing must not leave a waiting cursor on the grid.
        QCOMPARE(f.grid.cursor().shape(), Qt::ArrowCursor);
    }

    void previewScreenshots_data()
    {
        QTest::addColumn<bool>("hebrew");
        QTest::newRow("he") << true;
        QTest::newRow("en") << false;
    }
    void previewScreenshots()
    {
        QFETCH(bool, hebrew);
        HebrewInterface = hebrew;
        // Set before any widget is made, so that grid and preview are laid out in the language
        // under test.
        QApplication::setLayoutDirection(hebrew ? Qt::RightToLeft : Qt::LeftToRight);
        Fixture f;
        auto *panel = new QWidget(&f.grid);
        f.grid.BuildSummaryPanels(panel, hebrew ? QStringLiteral("פריט;כספים") : QStringLiteral("Item;Money"),
                                  QStringLiteral("0;3"));
        if (!hebrew) {
            // "Item_name" keeps its underscore here, as grid titles do; the report turns it into a
            // space.
            const char *titles[] = {"Code", "Item_name", "Qty", "Price", "Done"};
            for (int i = 0; i < 5; ++i)
                f.grid.Columns(i).TitleCaption = QLatin1String(titles[i]);
        }
        auto rep = GridReport(&f.grid, hebrew ? QStringLiteral("רשימת פריטים") : QStringLiteral("Item list"),
                              hebrew ? QStringLiteral("פרויקט 12") : QStringLiteral("Project 12"),
                              QStringLiteral("2;3"), QString(), true);
        // The preview is attached before Prepare, so it receives the pages as they are made;
        // FirstPageShown depends on that order.
        Tnukrep w(rep->QRPrinter());
        w.resize(1000, 750);
        w.show();
        rep->Prepare();
        QVERIFY(w.FirstPageShown);
        // Hebrew keeps the page's right edge, where the text starts, in view.
        if (hebrew)
            QCOMPARE(w.QRPreview1->horizontalScrollBar()->value(), w.QRPreview1->horizontalScrollBar()->maximum());
        // The pictures go to the folder in NUK_TEST_OUT, or to the temporary folder when it is not
        // set; the language suffix keeps the two data rows from overwriting each other.
        const QString out = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/reports");
        QDir().mkpath(out);
        QVERIFY(w.grab().save(out + QStringLiteral("/preview_%1.png").arg(hebrew ? "he" : "en")));
        QVERIFY(rep->QRPrinter()->PageImage(1, 1.0).save(out + QStringLiteral("/page_%1.png").arg(hebrew ? "he" : "en")));
    }
};

QTEST_MAIN(tst_NukQuickRep)
#include "tst_NukQuickRep.moc"

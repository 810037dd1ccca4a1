/*
 * Builds small reports over datasets filled in code, lays them out and compares the resulting page
 * documents with expected texts, positions, page counts and band order. The helpers fill, listing
 * and deferrable supply the rows and the commoner band sets; the other tests add their own bands.
 * Prepare, or StartGeneration followed by repeated GenerateNextPage calls, turns the bands into
 * primitives, which the tests read through QRPrinter()->Document(). Items and expressions find
 * their data by field name, so Grp, Name and Amount tie the helpers to the tests. Each test makes
 * the reports and datasets it needs, so the tests share no state.
 */
#include "platform/report/QRPrinter.h"
#include "platform/report/QuickRep.h"
#include "platform/report/ReportDataSource.h"

#include "platform/db/DataSet.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QTest>

// The layout layer, checked by what it lays out: pages, band order, totals
// and the text of each page, no pixels.
class tst_QuickRep : public QObject
{
    Q_OBJECT

private:
    // rows: (group, name, amount)
    static void fill(TDataSet &ds, const QList<std::tuple<QString, QString, double>> &rows)
    {
        // Expressions may put this name before a field, as SUM(Q.Amount) does in listing and in
        // one row of expressions_data. Changing it here breaks both.
        ds.SetName(QStringLiteral("Q"));
        ds.AddField("Grp", TFieldType::ftString, 10);
        ds.AddField("Name", TFieldType::ftString, 40);
        // Detail cells take their text through this format: 2.5 prints as 2.50 and 1000 as
        // 1,000.00. The total in listing is computed by an expression, so it repeats the format
        // there.
        ds.AddField("Amount", TFieldType::ftFloat).DisplayFormat = QStringLiteral("#,##0.00");
        ds.Open();
        for (const auto &[g, n, a] : rows) {
            ds.Append();
            ds.FieldByName("Grp").SetAsString(g);
            ds.FieldByName("Name").SetAsString(n);
            ds.FieldByName("Amount").SetAsFloat(a);
            ds.Post();
        }
        ds.AcceptChanges();
        // Appending leaves the set on its last row. Going back to the first gives the tests a
        // known position, which smallListingOnePage expects to find again after the layout.
        ds.First();
    }

    static TQRLabel &label(TQRBand &band, const QString &name, const QString &caption, double left = 0)
    {
        auto &l = band.Add<TQRLabel>(name);
        l.Caption = caption;
        l.Left = left;
        return l;
    }

    // A listing: page header with the page number, column header, detail of
    // name and amount, summary with the total.
    static void listing(TQuickRep &rep, TDataSet &ds)
    {
        rep.SetDataSet(&ds);
        TQRBand &ph = rep.AddBand(TQRBandType::rbPageHeader, QStringLiteral("PageHeader"));
        ph.Height = 40;
        auto &pn = ph.Add<TQRSysData>(QStringLiteral("PageNo"));
        // The text is a prefix and the page number follows it, so the first page reads "Page 1".
        pn.Text = QStringLiteral("Page ");
        TQRBand &ch = rep.AddBand(TQRBandType::rbColumnHeader);
        label(ch, QStringLiteral("HName"), QStringLiteral("Name"));
        TQRBand &d = rep.AddBand(TQRBandType::rbDetail, QStringLiteral("Detail"));
        d.Height = 20;
        d.Add<TQRDBText>(QStringLiteral("Name")).DataField = QStringLiteral("Name");
        auto &amount = d.Add<TQRDBText>(QStringLiteral("Amount"));
        amount.DataField = QStringLiteral("Amount");
        amount.Left = 200;
        TQRBand &s = rep.AddBand(TQRBandType::rbSummary);
        auto &total = s.Add<TQRExpr>(QStringLiteral("Total"));
        // The set must be named Q, as fill does it. Amounts 10, 2.5 and 1000 give "1,012.50", and
        // a set without rows gives "0.00".
        total.SetExpression(QStringLiteral("FORMATNUMERIC('#,##0.00', SUM(Q.Amount))"));
    }

    // Everything a primitive draws, one line per primitive.
    static QStringList drawn(const TReportPage &page)
    {
        // Two pages count as equal when these lists are equal, in order as well as content. A
        // property of the primitive that is not written here is not compared, so a new one has to
        // be added to the format as well.
        QStringList lines;
        for (const TReportPrimitive &p : page.primitives) {
            // The four strings go in with a single arg call, which fills %6 to %9 together. The
            // calls after it fill the lowest markers still left, so the texts of the test rows
            // must not contain a marker such as %1 themselves.
            lines << QStringLiteral("%1 %2,%3 %4x%5 [%6] %7 %8 %9 %10 %11 %12 %13 %14 %15")
                         .arg(p.kind)
                         .arg(p.rect.x())
                         .arg(p.rect.y())
                         .arg(p.rect.width())
                         .arg(p.rect.height())
                         .arg(p.text, p.font.toString(), p.color.name(QColor::HexArgb), p.fill.name(QColor::HexArgb))
                         .arg(p.penWidth)
                         .arg(int(p.alignment))
                         .arg(p.wordWrap)
                         .arg(p.rightToLeft)
                         .arg(p.name);
        }
        return lines;
    }

    // Three groups of 20 lines over three pages: a page number, group
    // headers and footers with their sums, and a detail band of a framed
    // name, a formatted amount, a caption, a line and a hooked text, on a
    // coloured band of a right-to-left report.
    static void deferrable(TQuickRep &rep, TDataSet &ds, bool declared)
    {
        rep.SetDataSet(&ds);
        rep.RightToLeft = true;
        TQRBand &ph = rep.AddBand(TQRBandType::rbPageHeader);
        ph.Add<TQRSysData>(QStringLiteral("PageNo")).Text = QStringLiteral("Page ");
        TQRBand &gh = rep.AddBand(TQRBandType::rbGroupHeader);
        gh.Expression = QStringLiteral("Grp");
        gh.Add<TQRDBText>(QStringLiteral("GroupName")).DataField = QStringLiteral("Grp");
        TQRBand &d = rep.AddBand(TQRBandType::rbDetail, QStringLiteral("Detail"));
        d.Height = 40;
        d.Color = Qt::yellow;
        // This flag decides whether the cells of the band may wait until their page is read: with
        // it set the pages start out not whole, without it Prepare makes them whole at once. It
        // promises that the hooks of the band look at nothing but the current record.
        d.HooksReadRecordOnly = declared;
        auto &name = d.Add<TQRDBText>(QStringLiteral("Name"));
        name.DataField = QStringLiteral("Name");
        name.Frame.DrawBottom = true;
        auto &amount = d.Add<TQRDBText>(QStringLiteral("Amount"));
        amount.DataField = QStringLiteral("Amount");
        amount.Left = 200;
        amount.Alignment = Qt::AlignRight;
        // In a right-to-left report a left or right alignment is swapped when the item is
        // mirrored. This keeps the amounts aligned right although their cell moves to the other
        // side.
        amount.KeepAlignmentWhenMirrored = true;
        label(d, QStringLiteral("Caption"), QStringLiteral("line"), 300);
        auto &rule = d.Add<TQRShape>(QStringLiteral("Rule"));
        rule.Shape = TQRShapeType::qrsHorLine;
        rule.Left = 400;
        auto &loud = d.Add<TQRDBText>(QStringLiteral("Loud"));
        loud.DataField = QStringLiteral("Name");
        loud.Left = 500;
        // The hook reads the dataset itself and not the value passed in, so it gives the right
        // text only if the set stands on the row being printed. It holds the set by reference, so
        // the set must live as long as pages may still be read.
        loud.OnPrint = [&ds](TQRCustomLabel &, QString &value) { value = ds.FieldByName("Name").AsString().toUpper(); };
        TQRBand &gf = rep.AddBand(TQRBandType::rbGroupFooter);
        gh.FooterBand = &gf;
        auto &sub = gf.Add<TQRExpr>(QStringLiteral("GroupTotal"));
        sub.SetExpression(QStringLiteral("STR(SUM(Amount))"));
        // Starts the sum again after each footer. Every group adds up to 1.5 * 210 = 315; without
        // the reset the second footer would show 630.
        sub.ResetAfterPrint = true;
        // The grand total has an expression item of its own with no reset, so resetting the group
        // sums leaves it alone.
        rep.AddBand(TQRBandType::rbSummary).Add<TQRExpr>(QStringLiteral("Grand")).SetExpression(
            QStringLiteral("STR(SUM(Amount))"));
    }

private Q_SLOTS:
    // A page whose detail cells are made when it is read is the page made
    // whole at once, whatever order the pages are read in and whatever
    // happens to the dataset after the layout.
    void deferredPagesMatchPagesMadeWhole_data()
    {
        // "declared" goes to HooksReadRecordOnly, "after" names what happens to the dataset or
        // document once the layout is done, and "order" lists the zero-based pages in the order
        // they are read.
        QTest::addColumn<bool>("declared");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("read in order") << true << "" << QList<int>{0, 1, 2};
        // Reading the last page first shows that a page does not need the ones before it to have
        // been read.
        QTest::newRow("last page read first") << true << "" << QList<int>{2, 0, 1};
        QTest::newRow("a line edited") << true << "edit" << QList<int>{2, 1, 0};
        QTest::newRow("dataset closed") << true << "close" << QList<int>{1, 2, 0};
        QTest::newRow("filter set") << true << "filter" << QList<int>{0, 1, 2};
        QTest::newRow("saved to a file") << true << "save" << QList<int>{0, 1, 2};
        // The counter-case: the hook is the same but makes no promise about what it reads, so no
        // page may be left for later.
        QTest::newRow("hook not declared: made at once") << false << "" << QList<int>{0, 1, 2};
    }
    void deferredPagesMatchPagesMadeWhole()
    {
        QFETCH(bool, declared);
        QFETCH(QString, after);
        QFETCH(QList<int>, order);
        // Sixty rows, a-1 to c-20, with amounts from 1.5 to 30 in each group. Record 7 is a-7 and
        // record 40 is b-20.
        QList<std::tuple<QString, QString, double>> rows;
        for (const char *g : {"a", "b", "c"})
            for (int i = 1; i <= 20; ++i)
                rows.append({QString::fromLatin1(g), QStringLiteral("%1-%2").arg(QLatin1String(g)).arg(i), i * 1.5});

        // The reference report has a dataset of its own, so editing, closing or filtering the
        // other one cannot change what the pages are compared with.
        TDataSet eagerSet;
        fill(eagerSet, rows);
        TQuickRep eager;
        deferrable(eager, eagerSet, declared);
        // Has to be set before Prepare, which is when cells are either made or put off. It
        // overrides the band's flag, so the pages are whole even in the rows where the hook is
        // declared.
        eager.DeferCells = false;
        eager.Prepare();
        const TReportDocument &whole = eager.QRPrinter()->Document();
        QCOMPARE(whole.PageCount(), 3);
        QVERIFY(whole.pages.IsWhole(1));

        TDataSet ds;
        fill(ds, rows);
        // A position that is neither the first nor the last row, so that a layout or a page read
        // which fails to restore it shows up in the RecNo check below.
        ds.SetRecNo(7);
        TQuickRep rep;
        deferrable(rep, ds, declared);
        rep.Prepare();
        // Not const, because the "save" case loads the file back into this same document.
        TReportDocument &doc = rep.QRPrinter()->Document();
        QCOMPARE(doc.PageCount(), 3);
        // Checked before any page is read, since reading a page is what makes its cells.
        for (size_t p = 0; p < 3; ++p)
            QCOMPARE(doc.pages.IsWhole(p), !declared);
        if (after == QLatin1String("edit")) {
            // Record 40 is b-20. Its page must still show "b-20" and the hook's "B-20", not
            // "changed", because the layout was done before the edit.
            ds.SetRecNo(40);
            ds.Edit();
            ds.FieldByName("Name").SetAsString(QStringLiteral("changed"));
            ds.Post();
        } else if (after == QLatin1String("close")) {
            ds.Close();
        } else if (after == QLatin1String("filter")) {
            // Hides 40 of the 60 rows, among them rows whose cells have not been made yet.
            ds.SetFilter(QStringLiteral("Grp='b'"));
            ds.SetFiltered(true);
        } else if (after == QLatin1String("save")) {
            // Saving comes before any page has been read, so the file must already hold the
            // finished cells. The buffer is wound back because writing leaves it at its end.
            QBuffer buf;
            buf.open(QIODevice::ReadWrite);
            QVERIFY(doc.Save(buf));
            buf.seek(0);
            QVERIFY(doc.Load(buf));
        }
        for (int p : order) {
            // Indexing the pages of doc is the read that fills in waiting cells; the pages of
            // whole were finished by Prepare.
            QCOMPARE(drawn(doc.pages[size_t(p)]), drawn(whole.pages[size_t(p)]));
            if (after.isEmpty())
                QCOMPARE(ds.RecNo(), 7);
        }
        // The name cells carry the hook's text as a user sees it.
        QVERIFY(doc.pages[0].Texts().contains(QStringLiteral("A-1")));
    }

    void smallListingOnePage()
    {
        TDataSet ds;
        fill(ds, {{"a", "Bricks", 10}, {"a", "Sand", 2.5}, {"b", "Cement", 1000}});
        TQuickRep rep;
        listing(rep, ds);
        rep.Prepare();
        const TReportDocument &doc = rep.QRPrinter()->Document();
        QCOMPARE(doc.PageCount(), 1);
        // Texts come in the order the bands print: page header, column header, name and amount of
        // each row, then the summary, 10 + 2.5 + 1000.
        QCOMPARE(doc.pages[0].Texts(), QStringList({"Page 1", "Name", "Bricks", "10.00", "Sand", "2.50",
                                                    "Cement", "1,000.00", "1,012.50"}));
        QCOMPARE(rep.QRPrinter()->Status(), TQRPrinterStatus::mpFinished);
        // The dataset is back where it stood.
        QCOMPARE(ds.RecNo(), 1);
    }

    void groupedReportOverThreePages()
    {
        TDataSet ds;
        QList<std::tuple<QString, QString, double>> rows;
        // 3 groups of 20 rows: 67 bands of 40 units on pages whose content
        // area holds 25 of them (A4 less margins and header): 25 + 25 + 17.
        for (const char *g : {"A", "B", "C"})
            for (int i = 1; i <= 20; ++i)
                rows.append({QString::fromLatin1(g), QStringLiteral("%1-%2").arg(QLatin1String(g)).arg(i), double(i)});
        fill(ds, rows);
        TQuickRep rep;
        rep.SetDataSet(&ds);
        TQRBand &ph = rep.AddBand(TQRBandType::rbPageHeader);
        ph.Height = 30;
        ph.Add<TQRSysData>(QStringLiteral("PageNo")).Text = QStringLiteral("P");
        TQRBand &gh = rep.AddBand(TQRBandType::rbGroupHeader, QStringLiteral("GH"));
        gh.Expression = QStringLiteral("Grp");
        gh.Height = 40;
        gh.Add<TQRDBText>(QStringLiteral("GroupName")).DataField = QStringLiteral("Grp");
        TQRBand &d = rep.AddBand(TQRBandType::rbDetail);
        d.Height = 40;
        d.Add<TQRDBText>(QStringLiteral("Name")).DataField = QStringLiteral("Name");
        TQRBand &gf = rep.AddBand(TQRBandType::rbGroupFooter, QStringLiteral("GF"));
        gf.Height = 40;
        gh.FooterBand = &gf;
        auto &sub = gf.Add<TQRExpr>(QStringLiteral("GroupTotal"));
        // The footer prints when the group has ended, yet Grp must still give the name of the
        // group that ended: "Total A: 210", not "Total B: 210".
        sub.SetExpression(QStringLiteral("'Total ' + Grp + ': ' + STR(SUM(Amount))"));
        sub.ResetAfterPrint = true;
        TQRBand &s = rep.AddBand(TQRBandType::rbSummary);
        s.Height = 40;
        s.Add<TQRExpr>(QStringLiteral("Grand")).SetExpression(QStringLiteral("'Grand ' + STR(SUM(Amount))"));

        QStringList order;
        // The handler reads the band's name when it runs, so the names given to three of the bands
        // below still count, as long as they are set before Prepare.
        for (TQRBand *b : {&ph, &gh, &d, &gf, &s})
            b->AfterPrint = [&order](TQRBand &band, bool) { order << band.Name; };
        ph.Name = "PH";
        d.Name = "D";
        s.Name = "S";

        int pagesSeen = 0;
        connect(&rep, &TQuickRep::pageGenerated, this, [&](int n) { pagesSeen = n; });
        rep.Prepare();
        const TReportDocument &doc = rep.QRPrinter()->Document();
        QCOMPARE(doc.PageCount(), 3);
        QCOMPARE(pagesSeen, 3);
        QStringList all;
        // The first text of each page is its page number. Taking it off joins the pages into one
        // run, so the checks on neighbouring texts below hold across page breaks.
        for (int p = 0; p < 3; ++p) {
            const QStringList texts = doc.pages[size_t(p)].Texts();
            QCOMPARE(texts.first(), QStringLiteral("P%1").arg(p + 1));
            all += texts.mid(1);
        }
        // Footers carry each group's own sum (1..20 = 210); the summary all.
        QVERIFY(all.contains("Total A: 210"));
        QVERIFY(all.contains("Total B: 210"));
        QVERIFY(all.contains("Total C: 210"));
        QCOMPARE(all.last(), QStringLiteral("Grand 630"));
        QCOMPARE(all.indexOf("B"), all.indexOf("Total A: 210") + 1);
        QCOMPARE(all.indexOf("B-1"), all.indexOf("B") + 1);
        // Each band carries one text: 3 group names, 60 rows, 3 group totals and the grand total
        // make 67.
        QCOMPARE(all.count(), 3 + 60 + 3 + 1);
        // Band order: header per page, group header, its details, footer.
        QCOMPARE(order.mid(0, 3), QStringList({"PH", "GH", "D"}));
        QCOMPARE(order.count("PH"), 3);
        QCOMPARE(order.count("GH"), 3);
        QCOMPARE(order.count("GF"), 3);
        QCOMPARE(order.last(), QStringLiteral("S"));
        const int firstFooter = int(order.indexOf("GF"));
        // Last row of A, footer of A, header of B. No page header comes between them, as group A
        // takes 22 of the 25 places on the first page.
        QCOMPARE(order.mid(firstFooter - 1, 3), QStringList({"D", "GF", "GH"}));
    }

    // A stretching text takes the height its own font and width give it,
    // also when the same text comes again in another font or width (a
    // handler changes them between lines).
    void stretchingTextFollowsItsFont()
    {
        TDataSet ds;
        const QString text = QStringLiteral("a long remark that wraps over several lines of its narrow column");
        fill(ds, {{"", text, 1}, {"", text, 2}, {"", text, 3}, {"", text, 4}});
        TQuickRep rep;
        rep.SetDataSet(&ds);
        TQRBand &d = rep.AddBand(TQRBandType::rbDetail, QStringLiteral("Detail"));
        // Lower than one line of the text, so the heights measured below come from stretching.
        d.Height = 10;
        auto &name = d.Add<TQRDBText>(QStringLiteral("Name"));
        name.DataField = QStringLiteral("Name");
        name.AutoStretch = true;
        name.WordWrap = true;
        name.Width = 120;
        name.SetFont(QFont(QStringLiteral("Arial"), 8));
        // Lines 2 and 4 in a big font, line 3 twice as wide.
        d.BeforePrint = [&](TQRBand &, bool &) {
            // The amounts are 1 to 4 and serve as line numbers. Font and width are both set on
            // every line, because what a handler sets stays on the item for the next one.
            const int line = int(ds.FieldByName("Amount").AsFloat());
            name.SetFont(QFont(QStringLiteral("Arial"), line % 2 == 0 ? 20 : 8));
            name.Width = line == 3 ? 240 : 120;
        };
        rep.Prepare();
        std::vector<double> heights;
        for (const TReportPage &page : rep.QRPrinter()->Document().pages)
            for (const TReportPrimitive &p : page.primitives)
                if (p.name == QLatin1String("Name"))
                    heights.push_back(p.rect.height());
        // One primitive per row, so heights[i] belongs to line i + 1.
        QCOMPARE(heights.size(), size_t(4));
        const QFont small(QStringLiteral("Arial"), 8), big(QStringLiteral("Arial"), 20);
        QCOMPARE(heights[0], TQuickRep::MeasureTextHeight(small, text, 120, true));
        QCOMPARE(heights[1], TQuickRep::MeasureTextHeight(big, text, 120, true));
        QCOMPARE(heights[2], TQuickRep::MeasureTextHeight(small, text, 240, true));
        QCOMPARE(heights[3], heights[1]);
        QVERIFY(heights[1] > heights[0] && heights[2] < heights[0]);
    }

    void bandWithoutRoomMovesToTheNextPage()
    {
        TDataSet ds;
        QList<std::tuple<QString, QString, double>> rows;
        for (int i = 1; i <= 100; ++i)
            rows.append({QString(), QString::number(i), i});
        fill(ds, rows);
        TQuickRep rep;
        rep.SetDataSet(&ds);
        TQRBand &ph = rep.AddBand(TQRBandType::rbPageHeader);
        ph.Height = 40;
        TQRBand &d = rep.AddBand(TQRBandType::rbDetail);
        d.Add<TQRDBText>(QStringLiteral("Name")).DataField = QStringLiteral("Name");
        // A band height that fills the page to the exact unit: the row that
        // ends on the page's bottom stays, the next one moves.
        const double content = rep.PageBottom() - ReportUnitsFromMm(rep.TopMargin) - 40;
        const int perPage = 30;
        d.Height = content / perPage;
        rep.Prepare();
        const TReportDocument &doc = rep.QRPrinter()->Document();
        // 100 rows at 30 a page give 30 + 30 + 30 + 10. The page header has no items, so the texts
        // of a page are just its rows.
        QCOMPARE(doc.PageCount(), 4);
        QCOMPARE(doc.pages[0].Texts().count(), perPage);
        QCOMPARE(doc.pages[0].Texts().last(), QStringLiteral("30"));
        QCOMPARE(doc.pages[1].Texts().first(), QStringLiteral("31"));
        const TReportPrimitive *first = doc.pages[1].FindByName(QStringLiteral("Name"));
        QCOMPARE(first->rect.top(), ReportUnitsFromMm(rep.TopMargin) + 40);
        // Thirty heights of content / 30 need not add up to exactly content in floating point,
        // hence the small allowance.
        QVERIFY(doc.pages[0].primitives.back().rect.bottom() <= rep.PageBottom() + 1e-6);

        // NewPage from a band's before-print starts the band on a new page.
        TQuickRep rep2;
        TDataSet ds2;
        fill(ds2, {{"", "one", 1}, {"", "two", 2}});
        rep2.SetDataSet(&ds2);
        TQRBand &d2 = rep2.AddBand(TQRBandType::rbDetail);
        d2.Add<TQRDBText>(QStringLiteral("Name")).DataField = QStringLiteral("Name");
        d2.BeforePrint = [&rep2](TQRBand &, bool &) {
            // DetailCount is the number of rows already printed: 0 before "one" and 1 before
            // "two", so only the second row asks for a new page.
            if (rep2.DetailCount() == 1)
                rep2.NewPage();
        };
        rep2.Prepare();
        QCOMPARE(rep2.QRPrinter()->PageCount(), 2);
        QCOMPARE(rep2.QRPrinter()->Document().pages[1].Texts(), QStringList({"two"}));
    }

    void rightToLeftMirrorsItems()
    {
        TQuickRep rep;
        rep.RightToLeft = true;
        TQRBand &t = rep.AddBand(TQRBandType::rbTitle);
        auto &l = label(t, QStringLiteral("L"), QStringLiteral("שלום"), 10);
        l.Width = 100;
        l.Alignment = Qt::AlignLeft;
        auto &n = label(t, QStringLiteral("N"), QStringLiteral("12.50"), 300);
        n.Width = 50;
        n.Alignment = Qt::AlignRight;
        n.KeepAlignmentWhenMirrored = true;
        auto &c = label(t, QStringLiteral("C"), QStringLiteral("c"), 0);
        c.AlignToBand = true;
        c.Alignment = Qt::AlignHCenter;
        rep.Prepare();
        const TReportPage &page = rep.QRPrinter()->Document().pages[0];
        const double margin = ReportUnitsFromMm(rep.LeftMargin);
        const TReportPrimitive *pl = page.FindByName("L");
        // Mirroring measures from the right edge of the band. The label runs from 10 to 110, so
        // its new left is the band width less 110; the other one ends at 300 + 50 = 350.
        QCOMPARE(pl->rect.left(), margin + rep.BandWidth() - 110);
        QCOMPARE(pl->rect.width(), 100.0);
        QVERIFY(pl->alignment & Qt::AlignRight);
        QVERIFY(pl->rightToLeft);
        const TReportPrimitive *pn = page.FindByName("N");
        QCOMPARE(pn->rect.left(), margin + rep.BandWidth() - 350);
        QVERIFY(pn->alignment & Qt::AlignRight);
        const TReportPrimitive *pc = page.FindByName("C");
        // An item aligned to the band spans its width, so mirroring leaves it at the margin, and
        // centred text stays centred.
        QCOMPARE(pc->rect.left(), margin);
        QVERIFY(pc->alignment & Qt::AlignHCenter);
    }

    void emptyOrRefusedReportStillFinishes()
    {
        TDataSet ds;
        fill(ds, {});
        TQuickRep rep;
        listing(rep, ds);
        bool finished = false;
        connect(&rep, &TQuickRep::generationFinished, this, [&] { finished = true; });
        // The report can be refused before the first page. It must still send generationFinished
        // and end as mpFinished, or whoever waits for either would wait forever.
        rep.BeforePrint = [](TQuickRep &, bool &print) { print = false; };
        rep.Prepare();
        QVERIFY(finished);
        QCOMPARE(rep.QRPrinter()->PageCount(), 0);
        QCOMPARE(rep.QRPrinter()->Status(), TQRPrinterStatus::mpFinished);

        rep.BeforePrint = nullptr;
        rep.PrintIfEmpty = false;
        // Cleared again so that the next check sees the signal of the second run and not the one
        // already received.
        finished = false;
        rep.Prepare();
        QVERIFY(finished);
        QCOMPARE(rep.QRPrinter()->PageCount(), 0);

        rep.PrintIfEmpty = true;
        rep.Prepare();
        QCOMPARE(rep.QRPrinter()->PageCount(), 1);
        // With no rows the headers and the summary still print, and the sum over nothing is
        // "0.00".
        QCOMPARE(rep.QRPrinter()->Document().pages[0].Texts(), QStringList({"Page 1", "Name", "0.00"}));
    }

    void pageAtATime()
    {
        TDataSet ds;
        QList<std::tuple<QString, QString, double>> rows;
        for (int i = 1; i <= 120; ++i)
            rows.append({QString(), QString::number(i), i});
        fill(ds, rows);
        TQuickRep rep;
        listing(rep, ds);
        rep.StartGeneration();
        QVERIFY(rep.Generating());
        QCOMPARE(rep.QRPrinter()->Status(), TQRPrinterStatus::mpBusy);
        QVERIFY(rep.GenerateNextPage());
        QCOMPARE(rep.QRPrinter()->PageCount(), 1);
        // The dataset's controls stay disabled between calls, not just during one. They come back
        // when the last page is done, so a started generation has to be run to its end.
        QVERIFY(ds.ControlsDisabled());
        int steps = 1;
        // Three calls make the three pages: the first two return true and the last returns false.
        // False therefore means that nothing is left to do, not that the call made no page.
        while (rep.GenerateNextPage())
            ++steps;
        QCOMPARE(rep.QRPrinter()->PageCount(), 3);
        QCOMPARE(steps, 2);
        QVERIFY(!ds.ControlsDisabled());
        // 1 + 2 + ... + 120 = 120 * 121 / 2 = 7260.
        QCOMPARE(rep.QRPrinter()->Document().pages[2].Texts().last(), QStringLiteral("7,260.00"));
    }

    void expressions_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("text");
        // The factor is applied inside the sum, row by row: 2.34 + 3.51 + 5.85 = 11.70.
        QTest::newRow("sum with a factor") << "FORMATNUMERIC('#,##0.00', SUM(Q.Amount*1.17))" << "11.70";
        QTest::newRow("count") << "COUNT()" << "3";
        // 10 / 3 written with 15 significant digits.
        QTest::newRow("average") << "STR(AVERAGE(Amount))" << "3.33333333333333";
        QTest::newRow("max") << "MAX(Amount)" << "5";
        // The second minus is a sign, not an operator: 9 - (-1) = 10.
        QTest::newRow("arithmetic") << "(1 + 2) * 3 - -1" << "10";
        // A doubled quote stands for one quote inside a text. In the summary a plain field gives
        // the value of the last row, here "c".
        QTest::newRow("text") << "'it''s ' + Name" << "it's c";
    }
    void expressions()
    {
        QFETCH(QString, expression);
        QFETCH(QString, text);
        TDataSet ds;
        fill(ds, {{"", "a", 2}, {"", "b", 3}, {"", "c", 5}});
        TQuickRep rep;
        rep.SetDataSet(&ds);
        // The detail band has no items, so the summary's expression is the only text on the page.
        rep.AddBand(TQRBandType::rbDetail).Height = 10;
        rep.AddBand(TQRBandType::rbSummary).Add<TQRExpr>(QStringLiteral("E")).SetExpression(expression);
        rep.Prepare();
        QCOMPARE(rep.QRPrinter()->Document().pages[0].Texts(), QStringList({text}));
    }

    void malformedExpressionThrows()
    {
        TQuickRep rep;
        auto &e = rep.AddBand(TQRBandType::rbSummary).Add<TQRExpr>();
        // Both errors, a missing bracket and an unknown function, come up when the expression is
        // set, with no dataset and before any Prepare.
        QVERIFY_THROWS_EXCEPTION(std::exception, e.SetExpression(QStringLiteral("SUM(Amount")));
        QVERIFY_THROWS_EXCEPTION(std::exception, e.SetExpression(QStringLiteral("NOPE(1)")));
    }

    void savedPagesLoadBack()
    {
        TDataSet ds;
        // A Hebrew name checks that text outside Latin-1 survives saving and loading.
        fill(ds, {{"", "שורה", 1}});
        TQuickRep rep;
        listing(rep, ds);
        rep.Prepare();
        QBuffer buf;
        buf.open(QIODevice::ReadWrite);
        QVERIFY(rep.QRPrinter()->Document().Save(buf));
        buf.seek(0);
        TReportDocument back;
        QVERIFY(back.Load(buf));
        QCOMPARE(back.PageCount(), 1);
        QCOMPARE(back.pages[0].Texts(), rep.QRPrinter()->Document().pages[0].Texts());
        QBuffer junk;
        // QBuffer takes new data only while it is closed, so this comes before open.
        junk.setData("not a report");
        junk.open(QIODevice::ReadOnly);
        QVERIFY(!back.Load(junk));
        // back held one page from the load above. A failed load must leave it empty and not with
        // the old page.
        QCOMPARE(back.PageCount(), 0);
    }
};

// QTEST_MAIN creates the application object that fonts need before the tests run. The moc file is
// included after the class because Q_OBJECT is used in a source file, not in a header.
QTEST_MAIN(tst_QuickRep)
#include "tst_QuickRep.moc"

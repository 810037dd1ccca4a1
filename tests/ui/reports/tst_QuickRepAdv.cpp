/*
 * Prepares small reports and inspects the primitives left on the printed page, where a Polyline is
 * a cell frame and a "FrameFill" primitive is its background. The framing calls are hooked into
 * the report's own events: begin in BeforePrint, draw in AfterPrint or at the page end, so Prepare
 * drives them in that order. The last tests change controls directly through the band, before or
 * without printing.
 */
#include "ui/reports/QuickRepAdv.h"

#include "core/lib/MultiLanguage.h"
#include "platform/report/QRPrinter.h"
#include "platform/report/QuickRep.h"

#include <QTest>

// Ruled table lines drawn after a band: every cell of a row reaches the
// bottom of its tallest cell; coloured cells are filled to the bottom.
class tst_QuickRepAdv : public QObject
{
    Q_OBJECT

private:
    // The pointers lead into page.primitives, so they hold only while the report's document stands
    // unchanged. They keep drawing order, which lets a test pair lines[0] with the first cell.
    static std::vector<const TReportPrimitive *> frames(const TReportPage &page)
    {
        std::vector<const TReportPrimitive *> out;
        for (const TReportPrimitive &p : page.primitives)
            if (p.kind == TReportPrimitive::Polyline)
                out.push_back(&p);
        return out;
    }

private Q_SLOTS:
    void cellsReachTheTallestCell()
    {
        TQuickRep rep;
        TQRBand &d = rep.AddBand(TQRBandType::rbDetail);
        d.Height = 14;
        auto cell = [&](const QString &name, double left, const QString &text) -> TQRLabel & {
            auto &l = d.Add<TQRLabel>(name);
            l.Left = left;
            l.Width = 60;
            l.Height = 14;
            l.Caption = text;
            l.AutoStretch = true;
            return l;
        };
        // Three cells side by side at 0, 60 and 120, each 60 wide. Only "b" has to wrap, so it
        // alone sets the row height the others must reach.
        cell("a", 0, "short");
        cell("b", 60, "a long text that wraps over three lines at least here");
        auto &grey = cell("c", 120, "grey");
        grey.Color = QColor(0xD3, 0xD3, 0xD3);
        d.BeforePrint = [&](TQRBand &band, bool &) { QRBeginFramedBand(&rep, &band); };
        d.AfterPrint = [&](TQRBand &band, bool) { QRDrawBandGrid(&rep, &band); };
        rep.Prepare();
        const TReportPage &page = rep.QRPrinter()->Document().pages[0];
        const auto lines = frames(page);
        QCOMPARE(lines.size(), size_t(3));
        // Three lines of at least 12 make 36 or more against a design height of 14, so the bottom
        // checked below cannot be the unstretched one.
        QVERIFY(d.PrintHeight >= 3 * 12);
        // The frame ends five tenths of a millimetre above the band's printed end.
        const double unit = ReportUnitsFromMm(0.1);
        const double bottom = d.PrintTop + d.PrintHeight - 5 * unit;
        for (const TReportPrimitive *l : lines) {
            // Open and closed frames alike have four points, of which the last two are the bottom
            // corners; the closing side comes from closedPath alone.
            QCOMPARE(l->points.size(), 4);
            QCOMPARE(l->points[2].y(), bottom);
            QCOMPARE(l->points[3].y(), bottom);
        }
        // The rightmost cell ("c") and the leftmost ("a") are closed; the
        // middle one draws its top, right and bottom sides.
        QVERIFY(lines[0]->closedPath);
        QVERIFY(!lines[1]->closedPath);
        QVERIFY(lines[2]->closedPath);
        // The grey cell is filled below its text down to the row's bottom.
        bool filledToBottom = false;
        for (const TReportPrimitive &p : page.primitives)
            if (p.name == "FrameFill" && p.fill == grey.Color && qAbs(p.rect.bottom() - bottom) < 1e-6 &&
                p.rect.top() >= d.PrintTop + 14 - 5 * unit - 1e-6)
                filledToBottom = true;
        QVERIFY(filledToBottom);
    }

    // The label's OnPrint calls the reset while the band is printing, and no AfterPrint draws the
    // lines, so they are still pending when the page ends. The first of the two page-end calls
    // must use them up: one label gives one polyline, not two.
    void pendingLinesAtPageEndDrawnOnce()
    {
        TQuickRep rep;
        TQRBand &d = rep.AddBand(TQRBandType::rbDetail);
        auto &l = d.Add<TQRLabel>("x");
        l.Caption = "x";
        l.OnPrint = [](TQRCustomLabel &, QString &) { QRResetFramedBand(); };
        d.BeforePrint = [&](TQRBand &band, bool &) { QRBeginFramedBand(&rep, &band); };
        // No after-print: the page end draws the band's lines.
        rep.OnEndPage = [&](TQuickRep &r) {
            QRDrawPendingFrames(&r);
            QRDrawPendingFrames(&r);
        };
        rep.Prepare();
        QCOMPARE(frames(rep.QRPrinter()->Document().pages[0]).size(), size_t(1));
        QVERIFY(QRFramesDrawn());
    }

    void controlFramesAndShrink()
    {
        TQuickRep rep;
        TQRBand &h = rep.AddBand(TQRBandType::rbPageHeader);
        h.Height = 40;
        // The tops are 20, 20 and 0, so drawing frames for 20 below yields two polylines and
        // leaves label "2" bare.
        for (int i = 0; i < 3; ++i) {
            auto &l = h.Add<TQRLabel>(QString::number(i));
            l.Left = i * 50;
            l.Width = 50;
            l.Top = i < 2 ? 20 : 0;
        }
        QRShrinkControlsOnce(&h);
        // Shrinking takes one unit off the width: 50 becomes 49.
        QCOMPARE(h.Items(0).Width, 49.0);
        h.AfterPrint = [&](TQRBand &band, bool) { QRDrawControlFrames(&rep, &band, 20); };
        rep.Prepare();
        const auto lines = frames(rep.QRPrinter()->Document().pages[0]);
        QCOMPARE(lines.size(), size_t(2));
        QCOMPARE(lines[0]->points[0].y(), h.PrintTop + 20);
    }

    // The expected height depends on font, language and starting height: 17 goes to 14 in Arial
    // but to 16 in Tahoma, and 33 in Arial goes to 32 only with the Hebrew interface.
    void adjustHeights_data()
    {
        QTest::addColumn<QString>("font");
        QTest::addColumn<bool>("hebrew");
        QTest::addColumn<double>("before");
        QTest::addColumn<double>("after");
        QTest::newRow("other 14") << "Arial" << true << 14.0 << 16.0;
        QTest::newRow("other 17") << "Arial" << true << 17.0 << 14.0;
        QTest::newRow("other 33 hebrew") << "Arial" << true << 33.0 << 32.0;
        QTest::newRow("other 33 english") << "Arial" << false << 33.0 << 33.0;
        QTest::newRow("tahoma 17") << "Tahoma" << true << 17.0 << 16.0;
        QTest::newRow("tahoma 14") << "Tahoma" << true << 14.0 << 14.0;
        QTest::newRow("tahoma 33 english") << "Tahoma" << false << 33.0 << 32.0;
    }
    void adjustHeights()
    {
        QFETCH(QString, font);
        QFETCH(bool, hebrew);
        QFETCH(double, before);
        QFETCH(double, after);
        // A global flag, set for each row and put back to true at the end for whatever runs next.
        HebrewInterface = hebrew;
        TQuickRep rep;
        TQRBand &b = rep.AddBand(TQRBandType::rbSummary);
        auto &l = b.Add<TQRLabel>("l");
        l.SetFont(QFont(font, 8));
        l.Height = before;
        auto &other = b.Add<TQRLabel>("o");
        other.Top = 5;
        other.Height = 14;
        // The 0 picks the label left at its default top; the one at 5 must keep both its height
        // and its unset colour.
        QRAdjustControlHeights(&b, 0);
        QCOMPARE(l.Height, after);
        QCOMPARE(l.Color, QColor(0xC0, 0xC0, 0xC0));
        QCOMPARE(other.Height, 14.0);
        QVERIFY(!other.Color.isValid());
        HebrewInterface = true;
    }
};

QTEST_MAIN(tst_QuickRepAdv)
#include "tst_QuickRepAdv.moc"

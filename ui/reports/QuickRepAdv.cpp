/*
 * Builds table rulings from report primitives after a band has printed, because only then is the
 * row's final height known from the report's current position. One file-wide state carries the
 * remembered top, its page, the band and a drawn flag between the calls made from the report's
 * print hooks. The start of a band sets the top, a printed cell clears the flag, and drawing the
 * grid sets it again, so the page-end call draws only what is still due.
 */
#include "QuickRepAdv.h"

#include "core/lib/MultiLanguage.h"
#include "platform/report/QuickRep.h"

namespace {
// The frame geometry is measured in tenths of a millimetre.
constexpr double kUnit = ReportUnitsFromMm(0.1);

// The band is not owned and stays remembered after its grid is drawn, so it must outlive any later
// pending draw. The flag starts true: nothing is due before a cell prints.
struct FrameState {
    double top = 0;
    int topPage = 0;
    TQRBand *band = nullptr;
    bool drawn = true;
} g;

double penWidth()
{
    // A quarter of ten units.
    return 10 * kUnit / 4;
}

QColor silver()
{
    return QColor(0xC0, 0xC0, 0xC0);
}

// Corners run top left, top right, bottom right, bottom left, so an open path omits just the left
// side.
void outline(TQuickRep *report, const QPointF &a, const QPointF &b, const QPointF &c, const QPointF &d, bool closed)
{
    TReportPrimitive p;
    p.kind = TReportPrimitive::Polyline;
    p.points = QPolygonF({a, b, c, d});
    p.closedPath = closed;
    p.penWidth = penWidth();
    p.color = Qt::black;
    p.name = QStringLiteral("Frame");
    report->AddPrimitive(std::move(p));
}

void fill(TQuickRep *report, const QRectF &rect, const QColor &color)
{
    // A row no taller than its cell leaves an empty or negative strip below it, which is dropped
    // here.
    if (rect.height() <= 0 || rect.width() <= 0)
        return;
    TReportPrimitive p;
    p.kind = TReportPrimitive::Rect;
    p.rect = rect;
    p.fill = color;
    p.color = Qt::transparent;
    p.penWidth = 0;
    p.name = QStringLiteral("FrameFill");
    report->AddPrimitive(std::move(p));
}
} // namespace

void QRBeginFramedBand(TQuickRep *report, TQRBand *band)
{
    QRRememberBandTop(report);
    g.band = band;
}

// The page is kept with the position, since a height alone is ambiguous once the band moves to
// another page.
void QRRememberBandTop(TQuickRep *report)
{
    g.top = report->CurrentY();
    g.topPage = report->PageNumber();
}

void QRResetFramedBand()
{
    g.drawn = false;
}

bool QRFramesDrawn()
{
    return g.drawn;
}

void QRDrawBandGrid(TQuickRep *report, TQRBand *band)
{
    // Returning here leaves the drawn flag as it was.
    if (!band || !band->Enabled)
        return;
    // A band that moved to a new page after its start was remembered is
    // framed where it printed.
    const double bandTop = (band->PrintPage == report->PageNumber() && band->PrintPage != g.topPage) ? band->PrintTop : g.top;
    const double m = ReportUnitsFromMm(report->LeftMargin);
    double r = -1e9;
    double l = 1e9;
    for (int i = 0; i < band->ItemCount(); ++i) {
        if (band->Items(i).Enabled) {
            r = qMax(r, band->Items(i).Left);
            l = qMin(l, band->Items(i).Left);
        }
    }
    const double bottom = report->CurrentY() - 5 * kUnit;
    const double top = bandTop - 5 * kUnit;
    for (int i = 0; i < band->ItemCount(); ++i) {
        const TQRPrintable &item = band->Items(i);
        if (!item.Enabled)
            continue;
        // Exact comparison works because r and l are copies of item positions. The rightmost cell
        // is the one with the greatest Left, whatever its width.
        const bool rightmost = item.Left == r;
        // After the 3 units taken off below, an inner cell's line falls 0.7 mm past its item and
        // the rightmost's 0.2 mm.
        const double extra = rightmost ? 5 * kUnit : 10 * kUnit;
        const double right = extra + item.Left + item.Width + m - 3 * kUnit;
        const double left = item.Left + m;
        const double h = item.Height;
        if (item.Color.isValid() && item.Color != QColor(Qt::white)) {
            fill(report, QRectF(QPointF(right - 3 * kUnit, top), QPointF(right, bottom)), item.Color);
            fill(report, QRectF(QPointF(left, top), QPointF(right, top + 3 * kUnit)), item.Color);
            // In a row 20 high, an item 14 high gets its lower 6 filled.
            fill(report, QRectF(QPointF(left, top + h), QPointF(right, bottom)), item.Color);
        }
        const QPointF a(left, top), b(right, top), c(right, bottom), d(left, bottom);
        // The rightmost cell is closed; the others draw their top, right
        // and bottom sides, their left side being the next cell's right.
        // The leftmost has no such neighbour: it is closed too, else the
        // table would miss its left edge.
        outline(report, a, b, c, d, rightmost || item.Left == l);
    }
    g.drawn = true;
}

void QRDrawPendingFrames(TQuickRep *report)
{
    if (!g.drawn && g.band)
        QRDrawBandGrid(report, g.band);
}

void QRDrawControlFrames(TQuickRep *report, TQRBand *band, double top)
{
    const double m = ReportUnitsFromMm(report->LeftMargin);
    for (int i = 0; i < band->ItemCount(); ++i) {
        const TQRPrintable &item = band->Items(i);
        if (item.Top != top || !item.Enabled)
            continue;
        const double y0 = band->PrintTop + item.Top;
        const double y1 = y0 + item.Height;
        const double x0 = item.Left + m;
        const double x1 = item.Left + item.Width + m - 3 * kUnit;
        outline(report, QPointF(x0, y0), QPointF(x1, y0), QPointF(x1, y1), QPointF(x0, y1), true);
    }
    // The next grid then starts below the header's boxes.
    QRRememberBandTop(report);
}

// Widths change in place and add up over calls: 100 becomes 99, then 98.
void QRShrinkControlsOnce(TQRBand *band)
{
    g.drawn = true;
    for (int i = 0; i < band->ItemCount(); ++i)
        band->Items(i).Width -= 1;
}

void QRAdjustControlHeights(TQRBand *band, double top)
{
    for (int i = 0; i < band->ItemCount(); ++i) {
        TQRPrintable &item = band->Items(i);
        if (item.Top != top)
            continue;
        const bool tahoma = item.EffectiveFont().family().compare(QStringLiteral("Tahoma"), Qt::CaseInsensitive) == 0;
        // The else chain changes a height once per call; a second call would turn 17, already made
        // 14, into 16.
        if (!tahoma) {
            if (item.Height == 14)
                item.Height = 16;
            else if (item.Height == 17)
                item.Height = 14;
            else if (item.Height == 33 && HebrewInterface)
                item.Height = 32;
        } else {
            if (item.Height == 17)
                item.Height = 16;
            else if (item.Height == 33)
                item.Height = 32;
        }
        // Being other than white, this colour also makes the grid fill the cell down to the row's
        // bottom.
        item.Color = silver();
    }
}

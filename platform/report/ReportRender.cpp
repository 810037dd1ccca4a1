#include "ReportRender.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

namespace {
QRectF toDevice(const QRectF &r, double scale)
{
    return QRectF(r.left() * scale, r.top() * scale, r.width() * scale, r.height() * scale);
}

// A ruled line as the page draws it: neighbouring framed cells give the
// same border twice and a row of cells gives a rule in pieces, so the
// lines of a stretch of the page are merged into distinct rules first.
struct TRule {
    QRgb color;
    double width;
    QPointF a, b;
};

constexpr double kSame = 1e-6; // report units: the same place, whatever the rounding

bool hasRightToLeftLetters(const QString &text)
{
    for (const QChar c : text) {
        const QChar::Direction d = c.direction();
        if (d == QChar::DirR || d == QChar::DirAL || d == QChar::DirRLE || d == QChar::DirRLO || d == QChar::DirRLI)
            return true;
    }
    return false;
}

bool samePen(const TRule &x, const TRule &y) { return x.color == y.color && x.width == y.width; }

// Horizontal rules on one line (or vertical ones on one column) that touch
// or overlap become one; square caps make the merged stroke cover exactly
// what the pieces did.
std::vector<TRule> mergedRules(std::vector<TRule> lines)
{
    enum { Horizontal, Vertical, Other };
    auto direction = [](const TRule &r) {
        if (qAbs(r.a.y() - r.b.y()) < kSame)
            return Horizontal;
        if (qAbs(r.a.x() - r.b.x()) < kSame)
            return Vertical;
        return Other;
    };
    // Each rule from its smaller end; the key orders rules of one pen, one
    // direction and one line together, by where they start.
    for (TRule &r : lines) {
        const int d = direction(r);
        const bool swap = d == Horizontal ? r.b.x() < r.a.x() : d == Vertical ? r.b.y() < r.a.y()
                                                                : (r.b.x() < r.a.x() || (r.b.x() == r.a.x() && r.b.y() < r.a.y()));
        if (swap)
            std::swap(r.a, r.b);
    }
    auto key = [&](const TRule &r) {
        const int d = direction(r);
        return std::make_tuple(r.color, r.width, d, d == Horizontal ? r.a.y() : r.a.x(),
                               d == Horizontal ? r.a.x() : r.a.y(), r.b.x(), r.b.y());
    };
    std::stable_sort(lines.begin(), lines.end(), [&](const TRule &x, const TRule &y) { return key(x) < key(y); });
    std::vector<TRule> out;
    out.reserve(lines.size());
    for (const TRule &r : lines) {
        if (!out.empty() && samePen(out.back(), r)) {
            TRule &last = out.back();
            const int d = direction(r);
            if (d == direction(last)) {
                if (d == Horizontal && qAbs(last.a.y() - r.a.y()) < kSame && r.a.x() <= last.b.x() + kSame) {
                    last.b.setX(qMax(last.b.x(), r.b.x()));
                    continue;
                }
                if (d == Vertical && qAbs(last.a.x() - r.a.x()) < kSame && r.a.y() <= last.b.y() + kSame) {
                    last.b.setY(qMax(last.b.y(), r.b.y()));
                    continue;
                }
                if (d == Other && last.a == r.a && last.b == r.b)
                    continue;
            }
        }
        out.push_back(r);
    }
    return out;
}

// Paints a page's primitives in their order, keeping the painter's pen and
// font while they stay the same. Lines wait and are drawn as merged rules
// before the next fill, picture or rich text (which may cover them) and at
// the end of the page; texts never cover a rule, so the page looks the same.
class TPagePainter
{
public:
    TPagePainter(QPainter &p, double scale) : m_p(p), m_scale(scale) {}

    void Paint(const TReportPrimitive &prim)
    {
        switch (prim.kind) {
        case TReportPrimitive::Text:
            text(prim);
            return;
        case TReportPrimitive::Line:
            m_lines.push_back({prim.color.rgba(), qMax(0.0, prim.penWidth * m_scale),
                               QPointF(prim.rect.left(), prim.rect.top()), QPointF(prim.rect.right(), prim.rect.bottom())});
            return;
        default:
            Flush();
            other(prim);
            return;
        }
    }

    void Flush()
    {
        if (m_lines.empty())
            return;
        const std::vector<TRule> rules = mergedRules(std::move(m_lines));
        m_lines.clear();
        std::vector<QLineF> run;
        for (size_t i = 0; i < rules.size(); ++i) {
            run.emplace_back(rules[i].a * m_scale, rules[i].b * m_scale);
            if (i + 1 < rules.size() && samePen(rules[i], rules[i + 1]))
                continue;
            QPen pen(QColor::fromRgba(rules[i].color), rules[i].width);
            pen.setCapStyle(Qt::SquareCap);
            setPen(pen);
            m_p.drawLines(run.data(), int(run.size()));
            run.clear();
        }
    }

private:
    void setPen(const QPen &pen)
    {
        if (m_pen && *m_pen == pen)
            return;
        m_pen = pen;
        m_p.setPen(pen);
    }
    // The painter's state changed behind the cache.
    void forgetState()
    {
        m_pen.reset();
        m_font.reset();
    }

    void text(const TReportPrimitive &prim)
    {
        // An empty text prints nothing, nor does one of blanks alone (an
        // empty cell of a listing is often a single blank) unless its font
        // draws a line under, over or through them.
        if (prim.text.isEmpty())
            return;
        if (prim.text.front().isSpace() && prim.text.trimmed().isEmpty() && !prim.font.underline()
            && !prim.font.strikeOut() && !prim.font.overline())
            return;
        if (!m_font || !(*m_font == prim.font)) {
            m_font = prim.font;
            // Unhinted outlines: the advances then match the font's own, so a
            // PDF reader finds the words as they were set.
            QFont font = prim.font;
            font.setHintingPreference(QFont::PreferNoHinting);
            m_p.setFont(font);
            m_metrics.emplace(m_p.font(), m_p.device());
        }
        setPen(QPen(prim.color));
        const QRectF box = toDevice(prim.rect, m_scale);
        // A little air between text and a ruled cell's lines.
        const double pad = (prim.alignment & Qt::AlignHCenter) ? 0 : 2 * m_scale;
        const QRectF inner = box.adjusted(pad, 0, -pad, 0);
        // A text with no right-to-left letter (an amount, a date, a code) is
        // set left to right even in a right-to-left cell: a negative amount
        // reads "-5" as the grid shows it, never "5-". One written with its
        // minus after its digits (as a right-to-left grid writes it) stays
        // right to left, which sets that minus in front.
        const bool rightToLeft =
            prim.rightToLeft && (hasRightToLeftLetters(prim.text) || prim.text.trimmed().endsWith(QLatin1Char('-')));
        const Qt::LayoutDirection direction = rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
        // A plain line that fits its box is set where the box's alignment
        // puts it; anything else (lines, wrapping, a text wider or taller
        // than its box, blanks at an end) is laid out and clipped to the box.
        const QString &t = prim.text;
        const bool plain = !t.isEmpty() && !t.front().isSpace() && !t.back().isSpace()
                           && !t.contains(QLatin1Char('\n')) && !t.contains(QChar::LineSeparator) && !t.contains(QLatin1Char('\t'));
        if (plain) {
            const double width = m_metrics->horizontalAdvance(t);
            const double height = m_metrics->ascent() + m_metrics->descent();
            if (width <= inner.width() && height <= inner.height()) {
                double x = inner.left();
                if (prim.alignment & Qt::AlignRight)
                    x = inner.right() - width;
                else if (prim.alignment & Qt::AlignHCenter)
                    x = inner.left() + (inner.width() - width) / 2;
                double y = inner.top();
                if (prim.alignment & Qt::AlignBottom)
                    y = inner.bottom() - height;
                else if (prim.alignment & Qt::AlignVCenter)
                    y = inner.top() + (inner.height() - height) / 2;
                if (m_p.layoutDirection() != direction)
                    m_p.setLayoutDirection(direction);
                m_p.drawText(QPointF(x, y + m_metrics->ascent()), t);
                return;
            }
        }
        // Alignment is as laid out (left is left) whatever the direction.
        QTextOption option(prim.alignment | Qt::AlignAbsolute);
        option.setWrapMode(prim.wordWrap ? QTextOption::WordWrap : QTextOption::NoWrap);
        option.setTextDirection(direction);
        m_p.save();
        m_p.setClipRect(box.adjusted(-1, -1, 1, 1));
        m_p.drawText(inner, t, option);
        m_p.restore();
    }

    void other(const TReportPrimitive &prim)
    {
        QPainter &p = m_p;
        const double scale = m_scale;
        forgetState();
        switch (prim.kind) {
        case TReportPrimitive::RichText: {
            QTextDocument doc;
            doc.documentLayout()->setPaintDevice(p.device());
            doc.setDefaultFont(prim.font);
            QTextOption option;
            option.setTextDirection(prim.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
            doc.setDefaultTextOption(option);
            doc.setHtml(prim.text);
            const QRectF box = toDevice(prim.rect, scale);
            doc.setTextWidth(box.width());
            p.save();
            p.translate(box.topLeft());
            doc.drawContents(&p, QRectF(0, 0, box.width(), box.height()));
            p.restore();
            break;
        }
        case TReportPrimitive::Rect: {
            const QRectF box = toDevice(prim.rect, scale);
            if (prim.fill.isValid())
                p.fillRect(box, prim.fill);
            if (prim.penWidth > 0 && prim.color.alpha() > 0) {
                p.setPen(QPen(prim.color, prim.penWidth * scale));
                p.setBrush(Qt::NoBrush);
                p.drawRect(box);
            }
            break;
        }
        case TReportPrimitive::Polyline: {
            QPolygonF poly;
            for (const QPointF &pt : prim.points)
                poly << pt * scale;
            if (prim.fill.isValid() && prim.closedPath) {
                p.setPen(Qt::NoPen);
                p.setBrush(prim.fill);
                p.drawPolygon(poly);
            }
            p.setPen(QPen(prim.color, qMax(0.0, prim.penWidth * scale)));
            p.setBrush(Qt::NoBrush);
            if (prim.closedPath)
                p.drawPolygon(poly);
            else
                p.drawPolyline(poly);
            break;
        }
        case TReportPrimitive::Image: {
            QRectF box = toDevice(prim.rect, scale);
            if (prim.keepAspect && !prim.image.isNull()) {
                QSizeF s = prim.image.size();
                s.scale(box.size(), Qt::KeepAspectRatio);
                box = QRectF(box.topLeft(), s);
            }
            p.drawImage(box, prim.image);
            break;
        }
        case TReportPrimitive::Text:
        case TReportPrimitive::Line:
            break;
        }
    }

    QPainter &m_p;
    const double m_scale;
    std::vector<TRule> m_lines;
    std::optional<QPen> m_pen;
    std::optional<QFont> m_font; // as the primitive asks for it
    std::optional<QFontMetricsF> m_metrics;
};

bool pagesRange(const TReportDocument &document, int &from, int &to)
{
    const int count = document.PageCount();
    from = from < 1 ? 1 : from;
    to = (to < 1 || to > count) ? count : to;
    return from <= to;
}

QPageLayout layoutOf(const TReportPage &page)
{
    const QSizeF mm(MmFromReportUnits(page.size.width()), MmFromReportUnits(page.size.height()));
    const bool landscape = mm.width() > mm.height();
    const QPageSize size(landscape ? mm.transposed() : mm, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}
} // namespace

void EnsureReportFonts()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const QStringList families = QFontDatabase::families();
    QString hebrew;
    for (const char *candidate : {"DejaVu Sans", "FreeSans", "Liberation Sans"}) {
        if (families.contains(QLatin1String(candidate))) {
            hebrew = QLatin1String(candidate);
            break;
        }
    }
    if (hebrew.isEmpty())
        return;
    for (const char *family : {"Tahoma", "Arial", "David", "MS Sans Serif", "Times New Roman"})
        if (!families.contains(QLatin1String(family)))
            QFont::insertSubstitution(QLatin1String(family), hebrew);
}

void PaintReportPage(QPainter &painter, const TReportPage &page, double deviceDpi)
{
    EnsureReportFonts();
    const double scale = deviceDpi / kReportUnitsPerInch;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    TPagePainter pagePainter(painter, scale);
    for (const TReportPrimitive &prim : page.primitives)
        pagePainter.Paint(prim);
    pagePainter.Flush();
    painter.restore();
}

QImage RenderReportPage(const TReportPage &page, double zoom)
{
    const double dpi = kReportUnitsPerInch * zoom;
    QImage image(qMax(1, qRound(page.size.width() * zoom)), qMax(1, qRound(page.size.height() * zoom)),
                 QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintReportPage(painter, page, dpi);
    return image;
}

bool WriteReportPdf(const TReportDocument &document, const QString &fileName, int fromPage, int toPage,
                    const TPdfCover *cover, const TPdfProgress &progress)
{
    EnsureReportFonts();
    int from = fromPage;
    int to = toPage;
    const bool any = pagesRange(document, from, to);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QPdfWriter writer(&file);
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("Nuk Systems"));
    writer.setTitle(document.title);
    const TReportPage *first = any ? &document.pages[size_t(from - 1)] : nullptr;
    TReportPage blank;
    blank.size = QSizeF(ReportUnitsFromMm(210), ReportUnitsFromMm(297));
    writer.setPageLayout(layoutOf(first ? *first : blank));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    const double dpi = writer.resolution();
    bool needNewPage = false;
    if (cover && (!cover->Heading.isEmpty() || !cover->Text.isEmpty())) {
        TReportPage c;
        c.size = first ? first->size : blank.size;
        const double w = c.size.width() - 2 * ReportUnitsFromMm(20);
        TReportPrimitive heading;
        heading.rect = QRectF(ReportUnitsFromMm(20), ReportUnitsFromMm(30), w, 60);
        heading.text = cover->Heading;
        heading.font = QFont(QStringLiteral("Arial"), 18, QFont::Bold);
        heading.alignment = Qt::AlignHCenter | Qt::AlignTop;
        heading.wordWrap = true;
        c.primitives.push_back(heading);
        TReportPrimitive text;
        text.rect = QRectF(ReportUnitsFromMm(20), ReportUnitsFromMm(30) + 80, w, c.size.height() / 2);
        text.text = cover->Text;
        text.font = QFont(QStringLiteral("Arial"), 12);
        text.alignment = Qt::AlignRight | Qt::AlignTop;
        text.wordWrap = true;
        text.rightToLeft = true;
        c.primitives.push_back(text);
        PaintReportPage(painter, c, dpi);
        needNewPage = true;
    }
    if (any) {
        for (int n = from; n <= to; ++n) {
            const TReportPage &page = document.pages[size_t(n - 1)];
            if (needNewPage) {
                writer.setPageLayout(layoutOf(page));
                writer.newPage();
            }
            PaintReportPage(painter, page, dpi);
            needNewPage = true;
            if (progress)
                progress(n - from + 1, to - from + 1);
        }
    }
    painter.end();
    file.close();
    return file.error() == QFileDevice::NoError;
}

void PrintReportPages(const TReportDocument &document, QPrinter &printer, int fromPage, int toPage)
{
    int from = fromPage;
    int to = toPage;
    if (!pagesRange(document, from, to))
        return;
    printer.setFullPage(true);
    printer.setPageLayout(layoutOf(document.pages[size_t(from - 1)]));
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    const double dpi = printer.resolution();
    for (int n = from; n <= to; ++n) {
        if (n > from) {
            printer.setPageLayout(layoutOf(document.pages[size_t(n - 1)]));
            printer.newPage();
        }
        PaintReportPage(painter, document.pages[size_t(n - 1)], dpi);
    }
    painter.end();
}

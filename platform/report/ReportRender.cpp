#include "ReportRender.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextDocument>
#include <QTextOption>

namespace {
QRectF toDevice(const QRectF &r, double scale)
{
    return QRectF(r.left() * scale, r.top() * scale, r.width() * scale, r.height() * scale);
}

void paintPrimitive(QPainter &p, const TReportPrimitive &prim, double scale)
{
    switch (prim.kind) {
    case TReportPrimitive::Text: {
        // Unhinted outlines: the advances then match the font's own, so a
        // PDF reader finds the words as they were set.
        QFont font = prim.font;
        font.setHintingPreference(QFont::PreferNoHinting);
        p.setFont(font);
        p.setPen(prim.color);
        // Alignment is as laid out (left is left) whatever the direction.
        QTextOption option(prim.alignment | Qt::AlignAbsolute);
        option.setWrapMode(prim.wordWrap ? QTextOption::WordWrap : QTextOption::NoWrap);
        option.setTextDirection(prim.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        const QRectF box = toDevice(prim.rect, scale);
        // A little air between text and a ruled cell's lines.
        const double pad = (prim.alignment & Qt::AlignHCenter) ? 0 : 2 * scale;
        p.save();
        p.setClipRect(box.adjusted(-1, -1, 1, 1));
        p.drawText(box.adjusted(pad, 0, -pad, 0), prim.text, option);
        p.restore();
        break;
    }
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
    case TReportPrimitive::Line: {
        QPen pen(prim.color, qMax(0.0, prim.penWidth * scale));
        pen.setCapStyle(Qt::SquareCap);
        p.setPen(pen);
        p.drawLine(QPointF(prim.rect.left(), prim.rect.top()) * scale,
                   QPointF(prim.rect.right(), prim.rect.bottom()) * scale);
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
    }
}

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
    for (const TReportPrimitive &prim : page.primitives)
        paintPrimitive(painter, prim, scale);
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
                    const TPdfCover *cover)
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

/*
 * Paints a report page primitive by primitive, in list order, so later ones cover earlier ones.
 * PaintReportPageOneByOne turns the device's resolution into a scale and hands each primitive to
 * PaintPrimitiveOneByOne, which sets the pen, brush or font it needs afresh. RenderReportPageWith
 * and WriteReportPdfWith prepare an image or a PDF and call whichever paint function they are
 * given, so two painters can be run under the same conditions.
 */
#pragma once

// The report back end as it painted before it kept its pen and font and
// merged its rules: each primitive on its own, every text saved, clipped,
// laid out and restored, every line stroked as it comes. The tests compare
// the back end's pages with these; the benchmarks time both.
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportRender.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextOption>
#include <functional>

// scale is device pixels per report unit. Geometry and pen widths are multiplied by it, fonts are
// not: a size in points is resolved against the paint device's own resolution.
inline void PaintPrimitiveOneByOne(QPainter &p, const TReportPrimitive &prim, double scale)
{
    auto toDevice = [scale](const QRectF &r) {
        return QRectF(r.left() * scale, r.top() * scale, r.width() * scale, r.height() * scale);
    };
    switch (prim.kind) {
    case TReportPrimitive::Text: {
        QFont font = prim.font;
        // Without hinting the glyph widths are not rounded to the pixel grid, so text keeps its
        // proportions at different resolutions.
        font.setHintingPreference(QFont::PreferNoHinting);
        p.setFont(font);
        p.setPen(prim.color);
        // AlignAbsolute keeps left as left; otherwise Qt swaps left and right for right-to-left
        // text.
        QTextOption option(prim.alignment | Qt::AlignAbsolute);
        option.setWrapMode(prim.wordWrap ? QTextOption::WordWrap : QTextOption::NoWrap);
        option.setTextDirection(prim.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        const QRectF box = toDevice(prim.rect);
        // Two report units are kept free on both sides, 6 pixels each at scale 3; centred text
        // gets the full width.
        const double pad = (prim.alignment & Qt::AlignHCenter) ? 0 : 2 * scale;
        p.save();
        // One pixel wider than the box, so that smoothed glyph edges are not cut; the restore
        // drops the clip before the next primitive.
        p.setClipRect(box.adjusted(-1, -1, 1, 1));
        p.drawText(box.adjusted(pad, 0, -pad, 0), prim.text, option);
        p.restore();
        break;
    }
    case TReportPrimitive::RichText: {
        QTextDocument doc;
        // The layout measures fonts at the target's resolution, which makes its sizes match the
        // box in device pixels.
        doc.documentLayout()->setPaintDevice(p.device());
        doc.setDefaultFont(prim.font);
        QTextOption option;
        option.setTextDirection(prim.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        doc.setDefaultTextOption(option);
        doc.setHtml(prim.text);
        const QRectF box = toDevice(prim.rect);
        doc.setTextWidth(box.width());
        p.save();
        p.translate(box.topLeft());
        // The rectangle also clips: text taller than the box is cut at its bottom edge.
        doc.drawContents(&p, QRectF(0, 0, box.width(), box.height()));
        p.restore();
        break;
    }
    case TReportPrimitive::Line: {
        // A width of 0 still draws, as Qt's one-pixel cosmetic pen; in the Rect case 0 means no
        // outline.
        QPen pen(prim.color, qMax(0.0, prim.penWidth * scale));
        // Square caps reach half the pen's width past both ends, which closes the corner where two
        // rules meet.
        pen.setCapStyle(Qt::SquareCap);
        p.setPen(pen);
        p.drawLine(QPointF(prim.rect.left(), prim.rect.top()) * scale,
                   QPointF(prim.rect.right(), prim.rect.bottom()) * scale);
        break;
    }
    case TReportPrimitive::Rect: {
        const QRectF box = toDevice(prim.rect);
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
        // The fill goes first and without a pen, so the outline drawn afterwards keeps its full
        // width. An open path is never filled.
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
        QRectF box = toDevice(prim.rect);
        if (prim.keepAspect && !prim.image.isNull()) {
            // The image is fitted and kept at the top left: 200 by 100 in a box of 100 by 100
            // becomes 100 by 50, with the lower half left empty.
            QSizeF s = prim.image.size();
            s.scale(box.size(), Qt::KeepAspectRatio);
            box = QRectF(box.topLeft(), s);
        }
        p.drawImage(box, prim.image);
        break;
    }
    }
}

using ReportPagePaint = std::function<void(QPainter &, const TReportPage &, double deviceDpi)>;

inline void PaintReportPageOneByOne(QPainter &painter, const TReportPage &page, double deviceDpi)
{
    EnsureReportFonts();
    const double scale = deviceDpi / kReportUnitsPerInch;
    // Keeps the render hints and the primitives' leftover pen, brush and font from reaching the
    // caller.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const TReportPrimitive &prim : page.primitives)
        PaintPrimitiveOneByOne(painter, prim, scale);
    painter.restore();
}

// The page at zoom 1.0 = one report unit a pixel, painted by paint.
inline QImage RenderReportPageWith(const ReportPagePaint &paint, const TReportPage &page, double zoom)
{
    const double dpi = kReportUnitsPerInch * zoom;
    // At least one pixel each way, because a painter cannot begin on an empty image.
    QImage image(qMax(1, qRound(page.size.width() * zoom)), qMax(1, qRound(page.size.height() * zoom)),
                 QImage::Format_RGB32);
    // Set before the painter begins, so that point-sized fonts grow with the zoom. At 96 dpi this
    // is 96 / 0.0254, rounded to 3780.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    paint(painter, page, dpi);
    return image;
}

// Every page into a PDF written as WriteReportPdf writes it (its writer's
// settings, one page size), painted by paint.
inline bool WriteReportPdfWith(const ReportPagePaint &paint, const TReportDocument &document, const QString &fileName)
{
    EnsureReportFonts();
    QFile file(fileName);
    // The page count is tested first, so an empty document neither creates nor truncates the file.
    if (document.PageCount() == 0 || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QPdfWriter writer(&file);
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("Nuk Systems"));
    writer.setTitle(document.title);
    const TReportPage &first = document.pages[0];
    const QSizeF mm(MmFromReportUnits(first.size.width()), MmFromReportUnits(first.size.height()));
    const bool landscape = mm.width() > mm.height();
    // QPageSize is given upright and the orientation turns it: a page of 297 by 210 mm is passed
    // as 210 by 297, landscape. Set before begin, because the first page starts there.
    writer.setPageLayout(QPageLayout(QPageSize(landscape ? mm.transposed() : mm, QPageSize::Millimeter, QString(),
                                               QPageSize::FuzzyMatch),
                                     landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    for (int n = 0; n < document.PageCount(); ++n) {
        // begin has already started the first page; a call for it too would leave a blank one in
        // front.
        if (n > 0)
            writer.newPage();
        paint(painter, document.pages[size_t(n)], writer.resolution());
    }
    // Ending the painter finishes the PDF, so it comes before the close; the file's error state
    // then tells whether the writes succeeded.
    painter.end();
    file.close();
    return file.error() == QFileDevice::NoError;
}

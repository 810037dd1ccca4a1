/*
 * Draws text, rules and pictures through a QPainter, on a paged device or on one image per page,
 * gathering calls so that fewer reach the painter. DrawText and DrawLine queue glyphs and lines; a
 * change of font, colour or pen, a picture, a new page or Finish sends the queues out. NewPage
 * must come first, as it creates the painter, and SetFont before text is measured or drawn.
 */
#include "NukReportCanvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <cmath>

TPainterNukCanvas::TPainterNukCanvas(QPagedPaintDevice *device) : m_device(device) {}

TPainterNukCanvas::~TPainterNukCanvas()
{
    Finish();
}

int TPainterNukCanvas::Ppi() const
{
    return m_device ? m_device->logicalDpiY() : 96;
}

// The device's layout is set only while no painter exists; a later call just records the flag.
void TPainterNukCanvas::SetLandscape(bool landscape)
{
    m_landscape = landscape;
    if (m_device && !m_painter) {
        m_device->setPageSize(QPageSize(QPageSize::A4));
        m_device->setPageMargins(QMarginsF(0, 0, 0, 0));
        m_device->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
}

void TPainterNukCanvas::NewPage()
{
    // What is still queued belongs to the page being left.
    if (m_painter) {
        flushText();
        flushLines();
    }
    // A new painter already stands on the first page, so only later calls ask the device for
    // another.
    if (!m_painter) {
        m_painter = new QPainter(m_device);
        m_painter->setRenderHint(QPainter::Antialiasing);
        return;
    }
    m_device->newPage();
}

void TPainterNukCanvas::SetFont(const QString &family, int pointSize, bool bold, bool underline, const QColor &colour)
{
    m_colour = colour;
    // The faces are not rebuilt when only the colour changed; m_raw is invalid before the first
    // font, which forces one build.
    if (m_painter->font().family() == family && m_painter->font().pointSize() == pointSize
        && m_painter->font().bold() == bold && m_painter->font().underline() == underline && m_raw.isValid())
        return;
    QFont font(family);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(pointSize);
    font.setBold(bold);
    font.setUnderline(underline);
    m_painter->setFont(font);
    // The same face at the device's pixel size draws a run of characters in
    // one call with the cells as its advances.
    QFont pixels = font;
    // Points to device pixels: 12 points at 300 ppi is 50.
    pixels.setPixelSize(std::max(1, int(std::lround(pointSize * Ppi() / 72.0))));
    m_raw = QRawFont::fromFont(pixels);
    m_metrics = std::make_unique<QFontMetrics>(font, m_painter->device());
}

int TPainterNukCanvas::TextWidth(const QString &text)
{
    return m_metrics->horizontalAdvance(text);
}

// y is the top of the line, and the advances, not the font's own widths, place the characters:
// cells of 28, 28 and 27 from x 59 put them at 59, 87 and 115.
void TPainterNukCanvas::DrawText(int x, int y, const QString &text, const QList<int> &advances)
{
    m_painter->setPen(m_colour);
    const int baseline = y + m_metrics->ascent();
    bool whole = m_raw.isValid();
    for (const QChar c : text)
        whole = whole && (c.isSpace() || m_raw.supportsCharacter(c));
    if (whole) {
        // Runs of one line in one face and colour go out together.
        if (m_pendingGlyphs.isEmpty() || m_pendingBaseline != baseline || m_pendingColour != m_colour
            || !(m_pendingFont == m_raw) || m_pendingUnderline != m_painter->font().underline()) {
            flushText();
            m_pendingBaseline = baseline;
            m_pendingColour = m_colour;
            m_pendingFont = m_raw;
            m_pendingUnderline = m_painter->font().underline();
        }
        const QList<quint32> glyphs = m_raw.glyphIndexesForString(text);
        int at = x;
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            m_pendingGlyphs << glyphs[i];
            m_pendingPositions << QPointF(at, baseline);
            at += advances.value(i);
        }
        return;
    }
    flushText();
    // A character the face lacks: each one by itself, the fonts' fallback
    // finding it.
    int at = x;
    for (int i = 0; i < text.size(); ++i) {
        m_painter->drawText(at, baseline, QString(text[i]));
        at += advances.value(i);
    }
}

// Draws with the font and colour stored with the queue, since the current ones may have changed
// already.
void TPainterNukCanvas::flushText()
{
    if (m_pendingGlyphs.isEmpty())
        return;
    QGlyphRun run;
    run.setRawFont(m_pendingFont);
    run.setGlyphIndexes(m_pendingGlyphs);
    run.setPositions(m_pendingPositions);
    run.setUnderline(m_pendingUnderline);
    m_painter->setPen(m_pendingColour);
    m_painter->drawGlyphRun(QPointF(0, 0), run);
    m_pendingGlyphs.clear();
    m_pendingPositions.clear();
}

void TPainterNukCanvas::DrawLine(int x1, int y1, int x2, int y2, int penWidth, const QColor &colour)
{
    // Rules of one pen go out together; text and rules never overlap, so
    // their order on the page does not matter.
    if (!m_pendingLines.isEmpty() && (m_pendingPen != penWidth || m_pendingLineColour != colour))
        flushLines();
    m_pendingPen = penWidth;
    m_pendingLineColour = colour;
    m_pendingLines << QLine(x1, y1, x2, y2);
}

void TPainterNukCanvas::flushLines()
{
    if (m_pendingLines.isEmpty())
        return;
    m_painter->setPen(QPen(m_pendingLineColour, m_pendingPen));
    m_painter->drawLines(m_pendingLines);
    m_pendingLines.clear();
}

void TPainterNukCanvas::DrawImage(int x, int y, int width, int height, const QImage &image)
{
    // Sending the queues first keeps the painting order: the picture covers what was drawn before
    // it.
    flushText();
    flushLines();
    m_painter->drawImage(QRect(x, y, width, height), image);
}

// Can be called repeatedly, as it does nothing without a painter. The queues go out before end(),
// after which this painter can draw no more.
void TPainterNukCanvas::Finish()
{
    if (m_painter) {
        flushText();
        flushLines();
        m_painter->end();
        delete m_painter;
        m_painter = nullptr;
    }
}

// The previous painter has to end before the list grows, because it points at an image inside the
// list.
void TImageNukCanvas::NewPage()
{
    Finish();
    const double w = 210.0 / 25.4 * m_ppi, h = 297.0 / 25.4 * m_ppi;
    QImage page(m_landscape ? QSize(int(h), int(w)) : QSize(int(w), int(h)), QImage::Format_RGB32);
    // Point sizes follow the image's own resolution, so it is set to match the size in pixels: A4
    // at 96 ppi is 793 by 1122.
    page.setDotsPerMeterX(int(m_ppi / 0.0254));
    page.setDotsPerMeterY(int(m_ppi / 0.0254));
    page.fill(Qt::white);
    Pages << page;
    m_painter = new QPainter(&Pages.last());
    m_painter->setRenderHint(QPainter::Antialiasing);
}

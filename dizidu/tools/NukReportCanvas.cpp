#include "NukReportCanvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

TPainterNukCanvas::TPainterNukCanvas(QPagedPaintDevice *device) : m_device(device) {}

TPainterNukCanvas::~TPainterNukCanvas()
{
    Finish();
}

int TPainterNukCanvas::Ppi() const
{
    return m_device ? m_device->logicalDpiY() : 96;
}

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
    if (!m_painter) {
        m_painter = new QPainter(m_device);
        m_painter->setRenderHint(QPainter::Antialiasing);
        return;
    }
    m_device->newPage();
}

void TPainterNukCanvas::SetFont(const QString &family, int pointSize, bool bold, bool underline, const QColor &colour)
{
    QFont font(family);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(pointSize);
    font.setBold(bold);
    font.setUnderline(underline);
    m_painter->setFont(font);
    m_colour = colour;
}

int TPainterNukCanvas::TextWidth(const QString &text)
{
    return QFontMetrics(m_painter->font(), m_painter->device()).horizontalAdvance(text);
}

void TPainterNukCanvas::DrawText(int x, int y, const QString &text, const QList<int> &advances)
{
    m_painter->setPen(m_colour);
    const QFontMetrics metrics(m_painter->font(), m_painter->device());
    int at = x;
    for (int i = 0; i < text.size(); ++i) {
        m_painter->drawText(at, y + metrics.ascent(), QString(text[i]));
        at += advances.value(i);
    }
}

void TPainterNukCanvas::DrawLine(int x1, int y1, int x2, int y2, int penWidth, const QColor &colour)
{
    m_painter->setPen(QPen(colour, penWidth));
    m_painter->drawLine(x1, y1, x2, y2);
}

void TPainterNukCanvas::DrawImage(int x, int y, int width, int height, const QImage &image)
{
    m_painter->drawImage(QRect(x, y, width, height), image);
}

void TPainterNukCanvas::Finish()
{
    if (m_painter) {
        m_painter->end();
        delete m_painter;
        m_painter = nullptr;
    }
}

void TImageNukCanvas::NewPage()
{
    Finish();
    const double w = 210.0 / 25.4 * m_ppi, h = 297.0 / 25.4 * m_ppi;
    QImage page(m_landscape ? QSize(int(h), int(w)) : QSize(int(w), int(h)), QImage::Format_RGB32);
    page.setDotsPerMeterX(int(m_ppi / 0.0254));
    page.setDotsPerMeterY(int(m_ppi / 0.0254));
    page.fill(Qt::white);
    Pages << page;
    m_painter = new QPainter(&Pages.last());
    m_painter->setRenderHint(QPainter::Antialiasing);
}

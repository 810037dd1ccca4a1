#pragma once

#include <QColor>
#include <QImage>
#include <QLine>
#include <QList>
#include <QFontMetrics>
#include <QRawFont>
#include <QString>
#include <memory>

class QPagedPaintDevice;
class QPainter;

// Where a text bill is drawn: pages of device pixels, text with one
// advance width per character, lines and pictures. The painter canvas
// draws on a PDF writer, a printer or page images; tests record.
class TNukReportCanvas
{
public:
    virtual ~TNukReportCanvas() = default;
    // Pixels per inch of the page.
    virtual int Ppi() const = 0;
    // Called before the first page.
    virtual void SetLandscape(bool landscape) = 0;
    virtual void NewPage() = 0;
    virtual void SetFont(const QString &family, int pointSize, bool bold, bool underline, const QColor &colour) = 0;
    // The width of text in the current font.
    virtual int TextWidth(const QString &text) = 0;
    // Text whose top-left is (x, y), character i advancing advances[i].
    virtual void DrawText(int x, int y, const QString &text, const QList<int> &advances) = 0;
    virtual void DrawLine(int x1, int y1, int x2, int y2, int penWidth, const QColor &colour) = 0;
    virtual void DrawImage(int x, int y, int width, int height, const QImage &image) = 0;
};

// A canvas on a paged device (QPdfWriter, QPrinter), A4; the device's
// orientation is set before the painter begins. Also the base of the
// image canvas.
class TPainterNukCanvas : public TNukReportCanvas
{
public:
    explicit TPainterNukCanvas(QPagedPaintDevice *device);
    ~TPainterNukCanvas() override;
    int Ppi() const override;
    void SetLandscape(bool landscape) override;
    void NewPage() override;
    void SetFont(const QString &family, int pointSize, bool bold, bool underline, const QColor &colour) override;
    int TextWidth(const QString &text) override;
    void DrawText(int x, int y, const QString &text, const QList<int> &advances) override;
    void DrawLine(int x1, int y1, int x2, int y2, int penWidth, const QColor &colour) override;
    void DrawImage(int x, int y, int width, int height, const QImage &image) override;
    // Ends the painting (a PDF file is written, a print job sent).
    void Finish();

protected:
    QPainter *m_painter = nullptr;
    bool m_landscape = false;
    QRawFont m_raw;
    std::unique_ptr<QFontMetrics> m_metrics;
    // Draws the glyphs gathered for the current line, and the rules.
    void flushText();
    void flushLines();

private:
    QList<quint32> m_pendingGlyphs;
    QList<QPointF> m_pendingPositions;
    QRawFont m_pendingFont;
    QColor m_pendingColour;
    int m_pendingBaseline = 0;
    bool m_pendingUnderline = false;
    QList<QLine> m_pendingLines;
    int m_pendingPen = 1;
    QColor m_pendingLineColour;

private:
    QPagedPaintDevice *m_device;
    QColor m_colour;
};

// Page images at a resolution (the preview window's pages).
class TImageNukCanvas : public TPainterNukCanvas
{
public:
    explicit TImageNukCanvas(int ppi = 96) : TPainterNukCanvas(nullptr), m_ppi(ppi) {}
    int Ppi() const override { return m_ppi; }
    void NewPage() override;
    QList<QImage> Pages;

private:
    int m_ppi;
};

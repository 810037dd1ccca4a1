/*
 * Paints a flat panel in the button colour with a centred one-line caption and a grey vertical
 * line at x = 1; SetCaption stores the text and schedules the repaint.
 */
#include "CanvasPanel.h"

#include <QPainter>

TCanvasPanel::TCanvasPanel(QWidget *parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Button));
    setPalette(p);
}

void TCanvasPanel::SetCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void TCanvasPanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // Three pixels stay free on both sides: a panel 60 wide centres its text in 54.
    painter.drawText(rect().adjusted(3, 0, -3, 0), Qt::AlignCenter | Qt::TextSingleLine, m_caption);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawLine(1, 0, 1, height() - 1);
}

/*
 * Shows one page of a printer's document as a pixmap on a label inside the scroll area. Changes of
 * printer, page or zoom end in UpdatePage, which renders the page afresh. Page 0 means nothing is
 * shown, and the fit methods then do nothing.
 */
#include "QRPreview.h"

#include "QRPrinter.h"

#include <QLabel>
#include <QScrollBar>

TQRPreview::TQRPreview(QWidget *parent) : QScrollArea(parent), m_label(new QLabel)
{
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setBackgroundRole(QPalette::Dark);
    setBackgroundRole(QPalette::Dark);
    setWidget(m_label);
    setAlignment(Qt::AlignCenter);
    setWidgetResizable(false);
}

void TQRPreview::SetPrinter(TQRPrinter *printer)
{
    m_printer = printer;
    m_page = printer && printer->PageCount() > 0 ? 1 : 0;
    UpdatePage();
}

void TQRPreview::SetPageNumber(int page)
{
    if (!m_printer || page < 1 || page > m_printer->PageCount())
        return;
    m_page = page;
    UpdatePage();
}

void TQRPreview::SetZoom(int zoom)
{
    if (zoom < 2 || zoom > 2000)
        return;
    m_zoom = zoom;
    UpdatePage();
}

void TQRPreview::ZoomToFit()
{
    if (!m_printer || m_page < 1)
        return;
    const QSizeF page = m_printer->Document().pages[size_t(m_page - 1)].size;
    // The viewport's size without scroll bars, less 4 pixels; the cast below rounds down, so a 604
    // pixel width and an 800 unit page give at most 75 percent.
    const QSize view = maximumViewportSize();
    const double z = qMin((view.width() - 4) / page.width(), (view.height() - 4) / page.height());
    SetZoom(int(z * 100));
}

void TQRPreview::ZoomToWidth()
{
    if (!m_printer || m_page < 1)
        return;
    const QSizeF page = m_printer->Document().pages[size_t(m_page - 1)].size;
    const int w = maximumViewportSize().width() - verticalScrollBar()->sizeHint().width() - 4;
    SetZoom(int(w / page.width() * 100));
}

void TQRPreview::UpdatePage()
{
    if (!m_printer || m_page < 1 || m_page > m_printer->PageCount()) {
        m_label->clear();
        m_label->resize(0, 0);
        return;
    }
    const QImage image = m_printer->PageImage(m_page, m_zoom / 100.0);
    m_label->setPixmap(QPixmap::fromImage(image));
    // The scroll area does not resize its widget, so the label must take the image's size itself.
    m_label->resize(image.size());
}

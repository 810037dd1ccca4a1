#pragma once

#include <QPointer>
#include <QScrollArea>

class QLabel;
class TQRPrinter;

// The page view of a preview window: one page of a report printer at a
// zoom (percent), scrollable. Zooms below 2 or above 2000 are ignored; page
// numbers outside the printer's pages are ignored.
class TQRPreview : public QScrollArea
{
    Q_OBJECT
public:
    explicit TQRPreview(QWidget *parent = nullptr);

    void SetPrinter(TQRPrinter *printer);
    TQRPrinter *Printer() const { return m_printer; }
    int PageNumber() const { return m_page; }
    void SetPageNumber(int page);
    int Zoom() const { return m_zoom; }
    void SetZoom(int zoom);
    // The zoom at which the whole page, or the page's width, fits the view.
    void ZoomToFit();
    void ZoomToWidth();
    // Draws the current page again (pages arrived, zoom changed).
    void UpdatePage();
    // The widget that shows the page (mouse handling of the window).
    QLabel *PageWidget() const { return m_label; }

private:
    QPointer<TQRPrinter> m_printer;
    QLabel *m_label;
    int m_page = 0;
    int m_zoom = 100;
};

#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class TQRPrinter;
class TQuickRep;

// A printout made of several reports run one after the other into one
// printer: each continues on the sheet, at the position and with the page
// number where the one before it ended; a report starts a new sheet only
// when its own bands ask for it. Every preparation clears the list and asks
// OnAddReports to fill it again, so a printout's pages are chosen afresh
// each time (a dry run is a preparation whose pages are thrown away). The
// composite does not own its reports.
class TQRCompositeReport : public QObject
{
    Q_OBJECT
public:
    explicit TQRCompositeReport(QObject *owner = nullptr);

    QString ReportTitle;
    // Fills the list (Add) at every preparation.
    std::function<void(TQRCompositeReport &)> OnAddReports;
    // After the pages went to the printer (not after a preview or a file).
    std::function<void(TQRCompositeReport &)> AfterPrintToPrinter;

    void Add(TQuickRep *report);
    const std::vector<TQuickRep *> &Reports() const { return m_reports; }
    TQRPrinter *QRPrinter() const { return m_printer; }
    int PageCount() const;

    // Runs every report of the list into the printer's pages.
    void Prepare();
    // Prepares and prints on the printer's settings, then AfterPrintToPrinter.
    void Print();
    // Prepares and shows the pages in the registered preview; returns when
    // it closes (without a preview it only prepares).
    void PreviewModal();

private:
    TQRPrinter *m_printer;
    std::vector<TQuickRep *> m_reports;
};

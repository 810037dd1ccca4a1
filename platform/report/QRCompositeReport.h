#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "QuickRep.h"
#include <functional>
#include <vector>

class TQRPrinter;

// A printout made of several reports run one after the other into one
// printer: each continues on the sheet, at the position and with the page
// number where the one before it ended; a report starts a new sheet only
// when its own bands ask for it. Every preparation clears the list and asks
// OnAddReports to fill it again, so a printout's pages are chosen afresh
// each time (a dry run is a preparation whose pages are thrown away). The
// composite does not own its reports.
//
// Generation runs a page at a time (GenerateNextPage) as well; the preview
// drives it from the event loop, so the window shows the pages as they
// arrive and closing it cancels the rest.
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
    // Generation a page at a time: StartGeneration, then GenerateNextPage
    // until it returns false. The printer is busy until the last report
    // ended (not between two reports).
    void StartGeneration();
    bool GenerateNextPage();
    bool Generating() const { return m_generating; }
    // Stops a generation under way (ignored when it is complete): the
    // report running is cancelled and no further report starts.
    void Cancel();
    // Prepares and prints on the printer's settings, then AfterPrintToPrinter.
    void Print();
    // Shows the registered preview at once and generates into it from the
    // event loop; returns when it closes, the generation stopped (without a
    // preview it only prepares). A failure of the first page is thrown.
    void PreviewModal();

Q_SIGNALS:
    // Generation driven from the event loop stopped on an error.
    void generationFailed(const QString &message);

private Q_SLOTS:
    void generateStep();

private:
    void endRun();

    TQRPrinter *m_printer;
    std::vector<TQuickRep *> m_reports;
    // The run under way: the report generating, the next one to start and
    // where the one before left the sheet.
    bool m_generating = false;
    QPointer<TQuickRep> m_current;
    size_t m_next = 0;
    TQRCarry m_carry;
};

#pragma once

#include "ReportDocument.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <functional>

class TQuickRep;
class TQRCompositeReport;

enum class TQRPrinterStatus { mpReady, mpBusy, mpFinished };

// One print of kept pages: the printer (by name), the page range (1-based,
// inclusive), copies, double-sided printing and the paper source code
// (-1: the printer's own choice).
struct TPrintJob {
    QString Printer;
    int FirstPage = 1;
    int LastPage = 1;
    int Copies = 1;
    bool Duplex = false;
    int PaperSource = -1;
    QString Title;
};

// The report printer: receives the pages of a report while it generates,
// keeps them, and prints, saves, loads or draws them. The preview window is
// bound to one. Page numbers are 1-based; FirstPage and LastPage 0 mean the
// first and the last page.
class TQRPrinter : public QObject
{
    Q_OBJECT
public:
    explicit TQRPrinter(QObject *parent = nullptr);

    TReportDocument &Document() { return m_document; }
    const TReportDocument &Document() const { return m_document; }
    int PageCount() const { return m_document.PageCount(); }

    TQRPrinterStatus Status() const { return m_status; }
    void SetStatus(TQRPrinterStatus status);
    bool Busy() const { return m_status == TQRPrinterStatus::mpBusy; }

    int FirstPage = 0;
    int LastPage = 0;
    // Position in Printers(); -1 for the system's default printer.
    int PrinterIndex = -1;
    int Copies = 1;
    bool Duplex = false;
    int PaperSource = -1;
    QString Title;
    // The report generating into this printer; cleared when pages were
    // loaded from a file.
    QPointer<TQuickRep> Master;
    // The printout of several reports generating into this printer (it has
    // no master report); cleared with Master.
    QPointer<TQRCompositeReport> CompositeMaster;
    // Print the kept pages instead of generating the report again.
    bool UsePrintedPages = false;
    // The report's before-print handler failed.
    bool BeforePrintFailed = false;

    // Adds a generated page and tells the preview.
    void AddPage(TReportPage page);
    void ClearPages();

    // Prints the kept pages from FirstPage to LastPage. Throws NukError when
    // there is no printer or the job is refused.
    void Print();
    // The job Print would send.
    TPrintJob Job() const;
    // Whether Print has somewhere to send the pages (a printer, or the sink
    // set instead of printers).
    bool CanPrint() const;
    // Saves the pages (only once the report is complete: false while busy).
    bool Save(const QString &fileName) const;
    // Loads pages saved by Save; false (pages emptied) for a file of another
    // kind. Tells the preview of the pages.
    bool Load(const QString &fileName);
    // The page drawn at a zoom (1.0 = report units as screen pixels).
    QImage PageImage(int page, double zoom) const;

    // The system's printers by name, the default first-choice index.
    static QStringList Printers();
    static int DefaultPrinterIndex();
    QString PrinterName() const;

    // Replaces the system's printer list (tests); empty restores it.
    static void SetPrinterLister(std::function<QStringList()> lister);
    // Replaces the system print (tests and print-to-file); empty restores it.
    using PrintSink = std::function<void(const TReportDocument &, const TPrintJob &)>;
    static void SetPrintSink(PrintSink sink);

Q_SIGNALS:
    void pageAvailable(int pageNumber);
    void statusChanged();
    // The engine's after-print notification; reports connect their handler.
    void afterPrint();

private:
    TReportDocument m_document;
    TQRPrinterStatus m_status = TQRPrinterStatus::mpReady;
};

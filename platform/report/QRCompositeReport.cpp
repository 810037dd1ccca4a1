#include "QRCompositeReport.h"

#include "QRPrinter.h"

#include "platform/base/NukError.h"

#include <QElapsedTimer>
#include <QTimer>

TQRCompositeReport::TQRCompositeReport(QObject *owner) : QObject(owner), m_printer(new TQRPrinter(this)) {}

void TQRCompositeReport::Add(TQuickRep *report)
{
    if (report)
        m_reports.push_back(report);
}

int TQRCompositeReport::PageCount() const
{
    return m_printer->PageCount();
}

void TQRCompositeReport::Prepare()
{
    StartGeneration();
    while (GenerateNextPage()) {
    }
}

void TQRCompositeReport::StartGeneration()
{
    Cancel();
    m_reports.clear();
    m_printer->ClearPages();
    m_printer->Master = nullptr;
    m_printer->CompositeMaster = this;
    m_printer->Title = ReportTitle;
    m_printer->Document().title = ReportTitle;
    m_printer->BeforePrintFailed = false;
    m_printer->SetStatus(TQRPrinterStatus::mpBusy);
    m_carry = TQRCarry();
    m_carry.Target = m_printer;
    m_current = nullptr;
    m_next = 0;
    m_generating = true;
    try {
        if (OnAddReports)
            OnAddReports(*this);
    } catch (...) {
        m_printer->BeforePrintFailed = true;
        endRun();
        throw;
    }
}

bool TQRCompositeReport::GenerateNextPage()
{
    if (!m_generating)
        return false;
    const int before = m_printer->PageCount();
    try {
        // The next report starts at once when one ends, so the printer never
        // reads as finished between two of them.
        while (m_generating && m_printer->PageCount() == before) {
            if (!m_current) {
                if (m_next >= m_reports.size()) {
                    // A last report that printed nothing leaves the sheet
                    // before it open.
                    if (m_carry.PageOpen) {
                        m_carry.PageOpen = false;
                        m_printer->AddPage(std::move(m_carry.Page));
                    }
                    endRun();
                    break;
                }
                m_carry.KeepLastPageOpen = m_next + 1 < m_reports.size();
                m_current = m_reports[m_next++];
                if (!m_current)
                    continue;
                m_current->StartGeneration(m_carry);
            }
            if (!m_current->GenerateNextPage())
                m_current = nullptr;
        }
    } catch (...) {
        m_current = nullptr;
        endRun();
        throw;
    }
    return m_generating;
}

void TQRCompositeReport::Cancel()
{
    if (!m_generating)
        return;
    if (m_current && m_current->Generating())
        m_current->Cancel();
    m_current = nullptr;
    endRun();
}

void TQRCompositeReport::endRun()
{
    m_generating = false;
    m_carry.PageOpen = false;
    m_carry.Page = TReportPage();
    m_printer->SetStatus(TQRPrinterStatus::mpFinished);
}

void TQRCompositeReport::generateStep()
{
    // Pages for a short while, then back to the event loop: a printout of
    // thousands of pages does not go through the window system after each
    // one, and the window still answers well within a glance.
    constexpr int kSliceMs = 25;
    QElapsedTimer slice;
    slice.start();
    try {
        bool more = GenerateNextPage();
        while (more && slice.elapsed() < kSliceMs)
            more = GenerateNextPage();
        if (more)
            QTimer::singleShot(0, this, &TQRCompositeReport::generateStep);
    } catch (const NukError &e) {
        m_printer->BeforePrintFailed = true;
        Q_EMIT generationFailed(e.message());
    } catch (const std::exception &e) {
        m_printer->BeforePrintFailed = true;
        Q_EMIT generationFailed(QString::fromUtf8(e.what()));
    }
}

void TQRCompositeReport::Print()
{
    Prepare();
    m_printer->Print();
    if (AfterPrintToPrinter)
        AfterPrintToPrinter(*this);
}

void TQRCompositeReport::PreviewModal()
{
    TQRPreviewInterface *preview = PreviewInterface();
    if (!preview) {
        Prepare();
        return;
    }
    m_printer->UsePrintedPages = true;
    StartGeneration();
    // The first page is made before the window opens: a printout that
    // cannot start fails to its caller, as it did when it was made whole.
    if (GenerateNextPage())
        QTimer::singleShot(0, this, &TQRCompositeReport::generateStep);
    struct TStop
    {
        TQRCompositeReport *c;
        ~TStop() { c->Cancel(); }
    } stop{this};
    preview->ShowModal(m_printer);
}

#include "QRCompositeReport.h"

#include "QRPrinter.h"
#include "QuickRep.h"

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
    m_reports.clear();
    m_printer->ClearPages();
    m_printer->Master = nullptr;
    m_printer->Title = ReportTitle;
    m_printer->Document().title = ReportTitle;
    if (OnAddReports)
        OnAddReports(*this);
    TQRCarry carry;
    carry.Target = m_printer;
    for (size_t i = 0; i < m_reports.size(); ++i) {
        carry.KeepLastPageOpen = i + 1 < m_reports.size();
        m_reports[i]->RunInto(carry);
    }
    // A last report that printed nothing leaves the sheet before it open.
    if (carry.PageOpen)
        m_printer->AddPage(std::move(carry.Page));
    m_printer->SetStatus(TQRPrinterStatus::mpFinished);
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
    Prepare();
    m_printer->UsePrintedPages = true;
    if (TQRPreviewInterface *preview = PreviewInterface())
        preview->ShowModal(m_printer);
}

/*
 * Holds a report's pages, announces them by signal as they are added or loaded, and sends a page
 * range to print. Job turns the settings into a concrete range and printer name. Print hands that
 * job to the installed sink or, without one, writes a temporary PDF for CUPS. The sink and the
 * printer lister are shared by the whole process.
 */
#include "QRPrinter.h"

#include "ReportPrinting.h"
#include "ReportRender.h"

#include "platform/base/NukError.h"

#include <QDir>
#include <QTemporaryFile>

namespace {
TQRPrinter::PrintSink &sinkSlot()
{
    static TQRPrinter::PrintSink sink;
    return sink;
}
} // namespace

TQRPrinter::TQRPrinter(QObject *parent) : QObject(parent) {}

void TQRPrinter::SetStatus(TQRPrinterStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void TQRPrinter::AddPage(TReportPage page)
{
    m_document.pages.push_back(std::move(page));
    Q_EMIT pageAvailable(PageCount());
}

void TQRPrinter::ClearPages()
{
    m_document.Clear();
}

TPrintJob TQRPrinter::Job() const
{
    TPrintJob job;
    job.Printer = PrinterName();
    job.FirstPage = FirstPage > 0 ? FirstPage : 1;
    // Zero means up to the end, and a last page past the end is cut: of 10 pages, 3 to 99 gives 3
    // to 10. FirstPage is not cut, so the range can be empty, which Print checks.
    job.LastPage = LastPage > 0 ? qMin(LastPage, PageCount()) : PageCount();
    job.Copies = qMax(1, Copies);
    job.Duplex = Duplex;
    job.PaperSource = PaperSource;
    job.Title = Title;
    return job;
}

bool TQRPrinter::CanPrint() const
{
    return bool(sinkSlot()) || !Job().Printer.isEmpty();
}

void TQRPrinter::Print()
{
    const TPrintJob job = Job();
    if (PageCount() == 0 || job.FirstPage > job.LastPage)
        return;
    if (sinkSlot()) {
        sinkSlot()(m_document, job);
        return;
    }
    if (job.Printer.isEmpty())
        throw NukError(QStringLiteral("No printer is installed"));
    QTemporaryFile pdf(QDir::tempPath() + QStringLiteral("/nukprint-XXXXXX.pdf"));
    if (!pdf.open())
        throw NukError(QStringLiteral("Cannot create a temporary file for printing"));
    // Closing keeps the file and its name for the PDF writer; it is removed when pdf goes out of
    // scope, after the CUPS call.
    pdf.close();
    if (!WriteReportPdf(m_document, pdf.fileName(), job.FirstPage, job.LastPage))
        throw NukError(QStringLiteral("Cannot write the pages to print"));
    CupsPrintPdf(pdf.fileName(), job);
}

bool TQRPrinter::Save(const QString &fileName) const
{
    if (Busy())
        return false;
    return m_document.SaveToFile(fileName);
}

bool TQRPrinter::Load(const QString &fileName)
{
    const bool ok = m_document.LoadFromFile(fileName);
    SetStatus(TQRPrinterStatus::mpFinished);
    // The loaded pages are announced one by one, as if generated, once the status is finished.
    if (ok)
        for (int n = 1; n <= PageCount(); ++n)
            Q_EMIT pageAvailable(n);
    return ok;
}

QImage TQRPrinter::PageImage(int page, double zoom) const
{
    if (page < 1 || page > PageCount())
        return {};
    return RenderReportPage(m_document.pages[size_t(page - 1)], zoom);
}

namespace {
std::function<QStringList()> &listerSlot()
{
    static std::function<QStringList()> lister;
    return lister;
}
} // namespace

void TQRPrinter::SetPrinterLister(std::function<QStringList()> lister)
{
    listerSlot() = std::move(lister);
}

QStringList TQRPrinter::Printers()
{
    return listerSlot() ? listerSlot()() : CupsPrinterNames();
}

int TQRPrinter::DefaultPrinterIndex()
{
    const QStringList names = Printers();
    // A custom lister names no default, so its first printer is taken, as when the CUPS default is
    // not listed; -1 means no printers.
    const int i = listerSlot() ? -1 : int(names.indexOf(CupsDefaultPrinter()));
    return i >= 0 ? i : (names.isEmpty() ? -1 : 0);
}

QString TQRPrinter::PrinterName() const
{
    const QStringList names = Printers();
    const int i = PrinterIndex >= 0 ? PrinterIndex : DefaultPrinterIndex();
    // A chosen index past the list gives an empty name, not the default printer.
    return i >= 0 && i < names.size() ? names[i] : QString();
}

void TQRPrinter::SetPrintSink(PrintSink sink)
{
    sinkSlot() = std::move(sink);
}

/*
 * Asks CUPS for printers, trays and duplex support, and sends finished PDF files to it as jobs.
 * What CUPS allocates is released in the function that asked for it, after the strings have been
 * copied into Qt types. The queries answer with an empty or false result on failure, while a
 * failed print throws.
 */
#include "ReportPrinting.h"

#include "QRPrinter.h"

#include "platform/base/NukError.h"

#include <cups/cups.h>

QStringList CupsPrinterNames()
{
    cups_dest_t *dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    QStringList names;
    for (int i = 0; i < n; ++i)
        if (!dests[i].instance)
            names << QString::fromUtf8(dests[i].name);
    cupsFreeDests(n, dests);
    return names;
}

QString CupsDefaultPrinter()
{
    // A null name asks CUPS for the default destination.
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest)
        return {};
    const QString name = QString::fromUtf8(dest->name);
    cupsFreeDests(1, dest);
    return name;
}

QList<TPaperBin> CupsPaperBins(const QString &printer)
{
    QList<TPaperBin> bins;
    if (printer.isEmpty())
        return bins;
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.toUtf8().constData(), nullptr);
    if (!dest)
        return bins;
    if (cups_dinfo_t *info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        if (ipp_attribute_t *attr = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, "media-source")) {
            const int count = ippGetCount(attr);
            for (int i = 0; i < count; ++i) {
                const char *keyword = ippGetString(attr, i, nullptr);
                if (!keyword)
                    continue;
                const char *localized = cupsLocalizeDestValue(CUPS_HTTP_DEFAULT, dest, info, "media-source", keyword);
                TPaperBin bin;
                bin.Keyword = QString::fromUtf8(keyword);
                bin.Name = QString::fromUtf8(localized ? localized : keyword);
                // Numbers of printer-defined sources start at 256, as the
                // stored tray choices of earlier versions expect.
                bin.Code = 256 + i;
                if (!bin.Name.trimmed().isEmpty())
                    bins << bin;
            }
        }
        // The attribute and its keywords belong to info, so they must be read before this call.
        cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
    return bins;
}

bool CupsPrinterSupportsDuplex(const QString &printer)
{
    if (printer.isEmpty())
        return false;
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.toUtf8().constData(), nullptr);
    if (!dest)
        return false;
    bool duplex = false;
    if (cups_dinfo_t *info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        // Tests binding on the long edge, the same mode CupsPrintPdf asks for.
        duplex = cupsCheckDestSupported(CUPS_HTTP_DEFAULT, dest, info, CUPS_SIDES, CUPS_SIDES_TWO_SIDED_PORTRAIT);
        cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
    return duplex;
}

void CupsPrintPdf(const QString &pdfFile, const TPrintJob &job)
{
    cups_option_t *options = nullptr;
    int n = 0;
    // cupsAddOption may reallocate the array and returns the new count, so n and options must be
    // carried from call to call.
    n = cupsAddOption("copies", QByteArray::number(qMax(1, job.Copies)).constData(), n, &options);
    n = cupsAddOption("sides", job.Duplex ? "two-sided-long-edge" : "one-sided", n, &options);
    // A negative source asks for no tray. A code that matches none of the printer's bins adds no
    // option either, and the job still goes out.
    if (job.PaperSource >= 0) {
        for (const TPaperBin &bin : CupsPaperBins(job.Printer)) {
            if (bin.Code == job.PaperSource) {
                n = cupsAddOption("media-source", bin.Keyword.toUtf8().constData(), n, &options);
                // The same tray under its PPD option name, beside the IPP name above.
                n = cupsAddOption("InputSlot", bin.Keyword.toUtf8().constData(), n, &options);
                break;
            }
        }
    }
    const QByteArray title = (job.Title.isEmpty() ? QStringLiteral("Report") : job.Title).toUtf8();
    const int id = cupsPrintFile(job.Printer.toUtf8().constData(), pdfFile.toLocal8Bit().constData(),
                                 title.constData(), n, options);
    // Freed before the check below, so the throw does not leak the options.
    cupsFreeOptions(n, options);
    if (id == 0)
        throw NukError(QStringLiteral("Printing failed: ") + QString::fromUtf8(cupsLastErrorString()));
}

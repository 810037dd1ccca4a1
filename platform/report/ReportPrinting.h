#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct TPrintJob;

// The system's printers through CUPS.

struct TPaperBin {
    QString Name;    // as the printer names it
    QString Keyword; // the input slot (media source) the job asks for
    int Code = 0;    // the number a stored tray choice carries
};

// Printer names in the system's order; empty when there is no CUPS server
// or no printer.
QStringList CupsPrinterNames();
// The default printer's name, '' when none.
QString CupsDefaultPrinter();
// The input slots of a printer (blank names left out); empty when it has
// none or cannot be asked.
QList<TPaperBin> CupsPaperBins(const QString &printer);
// Whether the printer prints on both sides.
bool CupsPrinterSupportsDuplex(const QString &printer);
// Sends a PDF file as a job; throws NukError when CUPS refuses it.
void CupsPrintPdf(const QString &pdfFile, const TPrintJob &job);

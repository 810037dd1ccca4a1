#pragma once

#include <QString>
#include <functional>

class TQuickRep;

namespace Dunra {

class TDM;

// Where an invoice printout goes: the preview (its own print, PDF and
// accepted mail count as output), straight to the printer, or to a PDF file.
enum class TInvoicePrintMode { Preview, Print, Pdf };

// One printout of a supplier invoice as the invoice window and the invoices
// list ask for it.
struct TInvoicePrintRequest
{
    QString Pr;
    int Spk = 0;
    QString Hm;
    TInvoicePrintMode Mode = TInvoicePrintMode::Preview;
    // The PDF file of Mode Pdf.
    QString PdfFile;
    // "סיכום כמויות בהדפסה".
    bool QuantitySums = false;
    // "פירוט תשלומים בהדפסה": the payments listing (none: no listing). The
    // caller owns the report.
    std::function<TQuickRep *()> PaymentsPage;
};

// The invoice printout lives with the program's interfaces, which the
// documents subsystem cannot link: the program installs it here at start
// (apps/dunra/main.cpp) and every window that prints an invoice calls
// PrintInvoiceByHook. The routine makes the invoice current in the data
// module when it is not, composes the pages and sends them out; true when
// output was produced (for a preview: when the user printed, saved a PDF or
// mailed from it). The invoice is marked printed only then.
using TInvoicePrintFunction = std::function<bool(TDM &, const TInvoicePrintRequest &)>;
extern TInvoicePrintFunction InvoicePrintHook;

// Whether the program installed the printout.
bool InvoicePrintAvailable();
// Runs the installed printout; without one tells the user the printout is
// not available in this version and returns false.
bool PrintInvoiceByHook(TDM &dm, const TInvoicePrintRequest &request);

} // namespace Dunra

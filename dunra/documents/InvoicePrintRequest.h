#pragma once

#include <QString>
#include <functional>

class TQuickRep;

namespace Dunra {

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

} // namespace Dunra

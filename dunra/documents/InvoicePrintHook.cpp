/*
 * Holds the single installed printout routine and forwards each request to it, returning its
 * result; while none is installed, a request ends in a message and false.
 */
#include "InvoicePrintHook.h"

#include "DM.h"
#include "DunraUi.h"

#include "core/lib/MultiLanguage.h"

namespace Dunra {

TInvoicePrintFunction InvoicePrintHook;

bool InvoicePrintAvailable()
{
    return static_cast<bool>(InvoicePrintHook);
}

bool PrintInvoiceByHook(TDM &dm, const TInvoicePrintRequest &request)
{
    if (!InvoicePrintHook) {
        dm.Ui().ShowMessage(LangText("Not available in this version", "לא זמין בגרסה זו"));
        return false;
    }
    return InvoicePrintHook(dm, request);
}

} // namespace Dunra

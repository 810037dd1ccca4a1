/*
 * Defines the shared pointer to the invoice window's services, initially null.
 */
#include "InvoiceFormServices.h"

namespace Dunra {

TInvoiceFormServices *InvoiceFormServices = nullptr;

} // namespace Dunra

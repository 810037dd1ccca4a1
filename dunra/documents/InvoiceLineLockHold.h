#pragma once

namespace Dunra {

// A point inside an invoice line's write transaction, just before its
// delivery-note line is locked: the two-connection tests put a second
// user's save there (set on TInvoiceLineRules::LockHold). The program
// sets none.
class TInvoiceLineLockHold
{
public:
    virtual ~TInvoiceLineLockHold() = default;
    virtual void BeforeLineLock() = 0;
};

} // namespace Dunra

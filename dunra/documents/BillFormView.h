#pragma once

namespace Dunra {

// What the bill rules drive on the bill form while it exists: the form
// (TBillForm) sets itself on TBillRules::View when made and clears it when
// destroyed.
class TBillFormView
{
public:
    virtual ~TBillFormView() = default;
    // The key controls (project, supplier, number) are locked once the bill
    // has invoices.
    virtual void KeyControlsChanged(bool hasInvoices) = 0;
};

} // namespace Dunra

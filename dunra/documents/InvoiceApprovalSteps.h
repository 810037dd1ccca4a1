#pragma once

class TQuery;

namespace Dunra {

// The steps after an invoice's last signature (the printout, the outside
// platform's post): the invoices list (THmFrame) answers them while it
// exists, set on TInvoiceRules::ApprovalSteps unless another answer is set.
// Without one nothing more happens.
class TInvoiceApprovalSteps
{
public:
    virtual ~TInvoiceApprovalSteps() = default;
    virtual void InvoiceFullyApproved(TQuery &row) = 0;
};

} // namespace Dunra

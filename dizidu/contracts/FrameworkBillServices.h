#pragma once

// The framework bills of a framework contract, as the contract's data and
// the framework bills tab ask for them. The bills facet answers it
// (TDM::FrameworkBillServices).
class TFrameworkBillServices
{
public:
    virtual ~TFrameworkBillServices() = default;
    // The regular bills rebuilt from the framework bills; every caller that
    // renumbers a framework contract's bills runs it.
    virtual void RebuildFrameworkBills() = 0;
    // The tab's orders: open the bills on the current contract, print the
    // current bill's payment order, approve it or cancel its approval, move
    // it to accounting and back.
    virtual void OpenFrameworkBills() = 0;
    virtual void PrintFrameworkPaymentOrder() = 0;
    virtual void ApproveFrameworkBill(bool cancel) = 0;
    virtual void ToggleFrameworkBillTransfer() = 0;
};

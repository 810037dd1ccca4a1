#pragma once

#include "dizidu/contracts/FrameworkBillServices.h"

// The framework bills' services of the bills facet, for the tests of
// contract steps and windows that only ask for them: the rebuilds are
// counted, the tab's orders do nothing. Set on the data module as the bills
// facet sets itself (TDM::FrameworkBillServices).
struct CountedFrameworkRebuilds final : TFrameworkBillServices
{
    int count = 0;
    void RebuildFrameworkBills() override { ++count; }
    void OpenFrameworkBills() override {}
    void PrintFrameworkPaymentOrder() override {}
    void ApproveFrameworkBill(bool) override {}
    void ToggleFrameworkBillTransfer() override {}
};

// TDM: rules of the partial bills that the contract's data call at fixed
// points, answered by the bills facet; without it they do nothing.
#include "DM.h"
#include "ContractBillRules.h"
#include "FrameworkBillServices.h"

void TDM::RebuildFrameworkBills()
{
    if (FrameworkBillServices)
        FrameworkBillServices->RebuildFrameworkBills();
}

void TDM::WriteAdvancePaymentTerm()
{
    if (ContractBillRules)
        ContractBillRules->WriteAdvancePaymentTerm();
}

// TDM: rules of the partial bills that the contract's data call at fixed
// points, answered by the bills facet; without it they are refused.
#include "DM.h"
#include "ContractBillRules.h"
#include "FrameworkBillServices.h"

void TDM::RebuildFrameworkBills()
{
    FrameworkBillService().RebuildFrameworkBills();
}

void TDM::WriteAdvancePaymentTerm()
{
    ContractBillRuleService().WriteAdvancePaymentTerm();
}

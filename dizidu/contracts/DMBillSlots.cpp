// TDM: rules of the partial bills that the contract's data call at fixed
// points. The bills subsystem gives them their bodies; until then they do
// nothing.
#include "DM.h"

void TDM::RebuildFrameworkBills()
{
    if (FrameworkBillsRebuilder)
        FrameworkBillsRebuilder();
}

void TDM::WriteAdvancePaymentTerm()
{
    if (AdvancePaymentTermWriter)
        AdvancePaymentTermWriter();
}

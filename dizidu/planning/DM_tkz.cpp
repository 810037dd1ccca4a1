// TDM_tkz: the facet's making and its hooks on the data module's datasets.
#include "DM_tkz.h"

#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"

TDM_tkz *DM_tkz = nullptr;

namespace {

TBills &billsFacetOf(TDM &dm)
{
    if (!dm.Bills)
        throw NukError(QStringLiteral("The planning facet is made without the bills facet"));
    return *dm.Bills;
}

} // namespace

TDM_tkz::TDM_tkz(TDM &dm)
    : QObject(&dm), Dialogs(&m_programDialogs), m_dm(dm), m_bills(billsFacetOf(dm))
{
    setObjectName(QStringLiteral("Planning"));
    DM_tkz = this;
    m_dm.PaymentsFollowUp = this;
    hookResources();
    hookRules();
    hookBudget();
    hookClauseContracts();
    hookPayments();
    hookCashFlow();
}

TDM_tkz::~TDM_tkz()
{
    if (DM_tkz == this)
        DM_tkz = nullptr;
}

void InstallPlanningFacet()
{
    // The bills facet is made first: the planning facet is given it.
    InstallBillsFacet();
    TDM::AddFacetMaker("Planning", [](TDM &dm) { new TDM_tkz(dm); });
}

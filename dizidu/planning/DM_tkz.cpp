// TDM_tkz: the facet's making and its hooks on the data module's datasets.
#include "DM_tkz.h"

#include "dizidu/contracts/DM.h"

TDM_tkz *DM_tkz = nullptr;

TDM_tkz::TDM_tkz(TDM &dm)
    : QObject(&dm), Dialogs(&m_programDialogs), m_dm(dm)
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
    TDM::AddFacetMaker("Planning", [](TDM &dm) { new TDM_tkz(dm); });
}

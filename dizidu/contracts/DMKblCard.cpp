// The data module's way to the contractor card: the company list of firms
// is edited through the card, never in place.

#include "ContractsUi.h"
#include "Contractors.h"
#include "DM.h"

#include "core/data/NukDatabase.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSet.h"

void TContractors::OpenKblCard(int action, TDataSet &kblList)
{
    const auto kind = TContractsUi::TKblCardAction(action);
    QString code;
    if (kind != TContractsUi::TKblCardAction::New && kblList.Active() && !kblList.IsEmpty())
        code = kblList.FieldByName(QStringLiteral("Kbl")).AsString().trimmed();
    // Edit and delete need a firm; an empty list has none to open.
    if (kind == TContractsUi::TKblCardAction::New || !code.isEmpty())
        m_dm.m_ui.KblCard(kind, m_dm.DB, code, &kblList);
    throw NukAbort();
}

void TContractors::CreateKblMgrFormsAtStart()
{
    if (m_dm.IsKblMgrCustomer())
        m_dm.m_ui.CreateKblCard();
}

// The data module's way to the contractor card: the company list of firms
// is edited through the card, never in place.

#include "ContractsUi.h"
#include "DM.h"

#include "core/data/NukDatabase.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSet.h"

void TDM::OpenKblCard(int action, TDataSet &kblList)
{
    const auto kind = TContractsUi::TKblCardAction(action);
    QString code;
    if (kind != TContractsUi::TKblCardAction::New && kblList.Active() && !kblList.IsEmpty())
        code = kblList.FieldByName(QStringLiteral("Kbl")).AsString().trimmed();
    // Edit and delete need a firm; an empty list has none to open.
    if (kind == TContractsUi::TKblCardAction::New || !code.isEmpty())
        m_ui.KblCard(kind, DB, code, &kblList);
    throw NukAbort();
}

void TDM::CreateKblMgrFormsAtStart()
{
    if (IsKblMgrCustomer())
        m_ui.CreateKblCard();
}

// TDM: the status guard of a contract, run before the contract and its
// structure, items and other detail rows are edited, inserted or deleted.
#include "Contracts.h"
#include "DM.h"

#include "ContractsUi.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"

namespace {

void refuseApprovedOrSigned(TContractsUi &ui)
{
    ui.ShowMessage(LangText("Can Not Update Or Delete Contract In Status Approved Or Signed.",
                            "קיים חוזה בסטטוס מאושר או חתום לא ניתן לעדכן או למחוק."));
    throw NukAbort();
}

} // namespace

void TDM::CheckContractEditable()
{
    // A project manager changes expense contracts only, by the stored kind.
    if (m_ui.IsProjectManager() && ContractKind(0) != 2) {
        m_ui.ShowMessage(QStringLiteral("אין לך הרשאה לעדכן תת פרויקט מסוג הכנסות או כללי."));
        throw NukAbort();
    }
    const TField *status = Tb_Tpr->Active() && (!Tb_Tpr->IsEmpty() || Tb_Tpr->IsEditing())
                               ? Tb_Tpr->FindField(QStringLiteral("Status"))
                               : nullptr;
    if (!m_ui.HasRight(DB, QStringLiteral("Contracts_EditHoz")) && status && status->AsInteger() > 1)
        refuseApprovedOrSigned(m_ui);
}

void TContracts::CheckContractEditableOf(const QString &pr, const QString &tpr)
{
    if (m_dm.m_ui.HasRight(m_dm.DB, QStringLiteral("Contracts_EditHoz")))
        return;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT Status FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(0);
    q->Open();
    if (q->FieldByName(QStringLiteral("Status")).AsInteger() > 1)
        refuseApprovedOrSigned(m_dm.m_ui);
}

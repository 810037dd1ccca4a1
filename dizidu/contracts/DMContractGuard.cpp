// TDM: the status guard of the current contract, run before its structure,
// items and other detail rows are edited.
#include "DM.h"

#include "ContractsUi.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"

void TDM::CheckContractEditable()
{
    const auto text = [this](const char *name) {
        const TField *f = Tb_Tpr->Active() && !Tb_Tpr->IsEmpty() ? Tb_Tpr->FindField(QLatin1String(name)) : nullptr;
        return f ? f->AsString() : QString();
    };
    // A project manager changes expense contracts only, by the stored kind.
    if (m_ui.HasRight(DB, QStringLiteral("IsMenahelProj"))) {
        auto q = NewSpeedQuery(DB);
        q->SQL << QStringLiteral("SELECT Sug FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(text("Pr"));
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(text("Tpr"));
        q->Open();
        if (q->Eof() || q->FieldByName(QStringLiteral("Sug")).AsInteger() != 2) {
            m_ui.ShowMessage(QStringLiteral("אין לך הרשאה לעדכן תת פרויקט מסוג הכנסות או כללי."));
            throw NukAbort();
        }
    }
    if (!m_ui.HasRight(DB, QStringLiteral("Contracts_EditHoz")) && text("Status").toInt() > 1)
        refuse(QStringLiteral("Can Not Update Or Delete Contract In Status Approved Or Signed."),
               QStringLiteral("קיים חוזה בסטטוס מאושר או חתום לא ניתן לעדכן או למחוק."));
}

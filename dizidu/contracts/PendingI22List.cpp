// TEMPORARY: minimal stand-ins for routines that other branches are building
// at the same time (contract edit state and terms, contract totals, the
// project item list, the space conversion, the cost-analysis totals and the
// user's contract kinds). Removed when those branches are merged; nothing
// here is the real behaviour.
#include "DM.h"

#include "business/BoundSelect.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/Field.h"

bool TDM::UsesProjectItemList() const
{
    const QString pr = Tb_Pr->Active() && !Tb_Pr->IsEmpty() ? Tb_Pr->FieldByName(QStringLiteral("Pr")).AsString()
                                                            : QString();
    return GetSetupValue(DB, QStringLiteral("ForceSaListForPr")).toBool()
           || SelectBound(DB, QStringLiteral("SELECT UniformItems FROM Pr WHERE Pr=:Pr"), QStringLiteral("UniformItems"),
                          {{QStringLiteral("Pr"), pr}})
                      .toInt()
                  != 0;
}

int TDM::ContractCountInProject() const
{
    const QString pr = Tb_Pr->Active() && !Tb_Pr->IsEmpty() ? Tb_Pr->FieldByName(QStringLiteral("Pr")).AsString()
                                                            : QString();
    return SelectBound(DB, QStringLiteral("SELECT COUNT(*) as Cnt FROM Tpr WHERE Pr=:Pr AND Num=0"),
                       QStringLiteral("Cnt"), {{QStringLiteral("Pr"), pr}})
        .toInt();
}

QString TDM::SqlContractKindsOfUser(const QString &) const
{
    return QStringLiteral("((1=1))");
}

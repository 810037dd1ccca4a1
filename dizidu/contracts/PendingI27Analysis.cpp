// TEMPORARY: minimal stand-ins for routines other branches are building
// (levels filter and item position of the BoQ view, the resource caption of
// the totals by resource, the contract's terms, the amount format and the
// cost-analysis totals). Removed when those branches are merged.
#include "DM.h"

#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/db/Field.h"

void TDM::LevelsFilter(QString &) {}

void TDM::RestoreItemPosition(TDataSet &) {}

bool TDM::IsSpaceContract() const
{
    if (!Tb_Tpr || !Tb_Tpr->Active() || Tb_Tpr->IsEmpty())
        return false;
    return Tb_Tpr->FieldByName(QStringLiteral("IsSp")).AsInteger() == 1;
}

void TDM::RefreshBprazTotals() {}

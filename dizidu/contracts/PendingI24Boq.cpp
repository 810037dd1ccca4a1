// TEMPORARY (branch i24-boq): minimal definitions of routines that other
// branches are building at the same time, so that the bill-of-quantities
// rules build and test. The lead removes this file at the merge; the
// branches' own definitions replace these.
#include "DM.h"

#include "CurrentRow.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/db/Field.h"

namespace {

} // namespace

bool TDM::IsSpaceContract() const
{
    const TField *f = Tb_Tpr->Active() && !Tb_Tpr->IsEmpty() ? Tb_Tpr->FindField(QStringLiteral("IsSp")) : nullptr;
    return f && f->AsBoolean();
}

double TDM::ContractItemsTotal() const
{
    const QString quantity = IsSpaceContract()
                                 ? QStringLiteral("(SELECT SUM(b.Kam) FROM ctKam b WHERE b.Pr=a.Pr AND b.Tpr=a.Tpr "
                                                  "AND b.Num=a.Num AND b.Sa=a.Sa)")
                                 : QStringLiteral("a.Kam");
    QStringList sql{QStringLiteral("SELECT SUM(") + SqlAmount(quantity, QStringLiteral("a.Prc"))
                    + QStringLiteral("*CAST(a.DoSikum AS integer)) AS Result FROM ctKK a")};
    AddLevelJoins(sql, QStringLiteral("a"));
    sql << QStringLiteral("WHERE a.Num=0 AND a.Pr=") + SqlQuoted(CurrentText(Tb_Tpr, "Pr")) + QStringLiteral(" AND a.Tpr=")
               + SqlQuoted(CurrentText(Tb_Tpr, "Tpr"));
    return SelectFloat(DB, sql.join(QLatin1Char('\n')));
}


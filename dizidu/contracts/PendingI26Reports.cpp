// TEMPORARY (branch i26-reports): minimal stand-ins for routines of other
// facets that the execution reports call, so that this branch builds and is
// tested on its own. The routines' owners provide the real ones; this file
// is removed when the branches meet.
#include "DM.h"

#include "CurrentRow.h"

#include "ContractsUi.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"

namespace {

std::unique_ptr<TSpeedQuery> contractQuery(TDatabase *db, const QString &sql, const QString &pr, const QString &tpr)
{
    auto q = NewSpeedQuery(db);
    q->SQL << sql;
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    return q;
}

} // namespace

void TDM::WarnFinalBillIssued(int num)
{
    const QString reports = IsSpaceContract(0) ? QStringLiteral("ctDivSp") : QStringLiteral("ctDiv");
    auto q = contractQuery(DB,
                           QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND "
                                          "Sofi=1) AND NOT EXISTS (SELECT 1 FROM ")
                               + reports
                               + QStringLiteral(" WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num) THEN 1 ELSE 0 END AS Result"),
                           CurrentText(Tb_Tpr, "Pr"), CurrentText(Tb_Tpr, "Tpr"));
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->Open();
    if (q->FieldByName(QStringLiteral("Result")).AsInteger() == 1)
        m_ui.ShowMessage(LangText("Please Notice, Final bill was issued.", "שים לב לחוזה זה יצא כבר חשבון סופי."));
}

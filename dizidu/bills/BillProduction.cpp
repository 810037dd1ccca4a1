// TBills: the production mark. Two productions of one bill must not both
// end as produced: each run marks the bill with a token of its own, and
// only the run whose token the bill still carries may mark it produced.
// The start minute is kept beside it, as other screens show it.
#include "Bills.h"

#include "dizidu/contracts/DM.h"

#include "core/data/NukDatabase.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"

#include <QUuid>

void TBills::StartBillProduction(int num)
{
    m_productionStart = ServerNow(m_dm.DB, true);
    m_productionToken = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("UPDATE ctHH SET WasHufak=0,StartHafakaTime=:StartHafakaTime,HafakaToken=:HafakaToken "
                             "WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    q->ParamByName(QStringLiteral("StartHafakaTime")).SetAsDateTime(m_productionStart);
    q->ParamByName(QStringLiteral("HafakaToken")).SetAsString(m_productionToken);
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->ExecSQL();
    m_dm.CreatePakalForContract();
}

void TBills::SetBillProduced(int num)
{
    int changed = 0;
    if (!m_productionToken.isEmpty()) {
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("UPDATE ctHH SET WasHufak=1 WHERE HafakaToken=:HafakaToken AND "
                                 "StartHafakaTime=:StartHafakaTime AND WasHufak=0 AND Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
        q->ParamByName(QStringLiteral("HafakaToken")).SetAsString(m_productionToken);
        q->ParamByName(QStringLiteral("StartHafakaTime")).SetAsDateTime(m_productionStart);
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
        q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
        q->ExecSQL();
        changed = q->RowsAffected;
    }
    if (changed == 0)
        throw NukError(QStringLiteral("הפקת החשבון נכשלה"));
}

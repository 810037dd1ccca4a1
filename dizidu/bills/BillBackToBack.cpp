// TBills: the items of a back-to-back contract, one per expense contract of
// the project, whose quantity at each bill is that contract's cumulative
// billed amount (loaded by its percent). Rebuilt for the bill in one
// transaction: a failure leaves the items, the reports and the record of
// which subcontract bills were taken as they were.
#include "Bills.h"

#include "dizidu/contracts/DM.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/DbConnection.h"

void TBills::BuildB2BBillItems(int num, const QDateTime &workMon)
{
    const QString code = m_dm.SqlCodePart(QStringLiteral("'000000000000000'||a.Tpr"));
    const QString unit = ShekelUnitCode(m_dm.DB);
    const QStringList subcontracts{
        QStringLiteral("FROM Tpr a"),
        QStringLiteral("LEFT OUTER JOIN ctB2B b ON (b.Pr=:Pr AND b.Tpr=:Tpr AND b.TprKbl=a.Tpr)"),
        QStringLiteral("LEFT OUTER JOIN (SELECT Pr,Tpr,MAX(Num) AS Num FROM ctHH WHERE Pr=:Pr AND WorkMon<=:WorkMon GROUP BY "
                       "Pr,Tpr) h ON (a.Pr=h.Pr AND a.Tpr=h.Tpr)"),
        QStringLiteral("LEFT OUTER JOIN ctHH hh ON (h.Pr=hh.Pr AND h.Tpr=hh.Tpr AND h.Num=hh.Num)"),
        QStringLiteral("WHERE a.Pr=:Pr AND a.Num=0 AND a.Sug=2 AND a.Adish=0 AND hh.Pr IS NOT NULL")};
    QStringList sql{
        // The bill's reports of the items it had, then the items of the live
        // contract and of the bill's version.
        QStringLiteral("DELETE FROM ctDiv USING (SELECT * FROM ctKK WHERE Sug=6 AND Pr=:Pr AND Tpr=:Tpr AND Num=:Num) x"),
        QStringLiteral("WHERE ctDiv.Pr=x.Pr AND ctDiv.Tpr=x.Tpr AND ctDiv.Num=x.Num AND ctDiv.Sa=x.Sa;"),
        QStringLiteral("DELETE FROM ctKK WHERE Sug=6 AND Pr=:Pr AND Tpr=:Tpr AND (Num=0 OR Num=:Num);"),
        QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Kam,Prc,Sug,DoSikum,DoHit,DoHan,DoEikavon,DoHaf,DoMik,"
                       "IsMeushar)"),
        QStringLiteral("SELECT :Pr,:Tpr,0,") + code
            + QStringLiteral(",COALESCE(b.Teur,a.Teur||' '||COALESCE(a.Hoz_KblName,'')),:Ym,"
                             "a.Tkz*(100+COALESCE(b.AhuzTosefet,0))/100,1,6,1,1,1,1,1,1,1"),
        QStringLiteral("FROM Tpr a LEFT OUTER JOIN ctB2B b ON (b.Pr=:Pr AND b.Tpr=:Tpr AND b.TprKbl=a.Tpr)"),
        QStringLiteral("WHERE a.Pr=:Pr AND a.Num=0 AND a.Sug=2 AND a.Adish=0;"),
        QStringLiteral("DELETE FROM ctDiv USING ctKK WHERE ctKK.Sug=6 AND ctKK.Pr=:Pr AND ctKK.Tpr=:Tpr AND ctKK.Num=0 AND "
                       "ctDiv.Num=:Num AND ctKK.Pr=ctDiv.Pr AND ctKK.Tpr=ctDiv.Tpr AND ctKK.Sa=ctDiv.Sa;"),
        QStringLiteral("INSERT INTO ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki)"),
        QStringLiteral("SELECT :Pr,:Tpr,:Num,") + code
            + QStringLiteral(",hh.TotMiztaber*(100+COALESCE(b.AhuzTosefet,0))/100,"
                             "(SELECT B2B_Ahuz FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0)")};
    sql << subcontracts;
    sql.last() += QLatin1Char(';');
    sql << QStringLiteral("DELETE FROM ctB2BHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num;")
        << QStringLiteral("INSERT INTO ctB2BHH (Pr,Tpr,Num,TprKbl,NumKbl)")
        << QStringLiteral("SELECT DISTINCT CAST(:Pr AS varchar(10)),CAST(:Tpr AS varchar(10)),CAST(:Num AS integer),a.Tpr,hh.Num") << subcontracts;

    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL = sql;
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->ParamByName(QStringLiteral("WorkMon")).SetAsDateTime(workMon);
    if (unit.isEmpty())
        q->ParamByName(QStringLiteral("Ym")).Clear();
    else
        q->ParamByName(QStringLiteral("Ym")).SetAsString(unit);
    DbTransaction t(RequireConnection(m_dm.DB));
    q->ExecSQL();
    t.commit();
}

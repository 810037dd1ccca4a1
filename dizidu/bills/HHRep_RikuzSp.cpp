/*
 * Prints one row per space of the bill by reusing the page it derives from. The constructor points
 * the inherited cells and sum fields at this page's columns and switches the Mivne group off, then
 * each PreparePage fills a temporary table and opens one grouped query over it.
 */
#include "HHRep_RikuzSp.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "platform/report/ReportItems.h"

THHRep_RikuzSp::THHRep_RikuzSp(TDM &dm, QObject *owner) : THHRep_Prakim(dm, QStringLiteral("HHRep_RikuzSp"), owner)
{
    PercentFormat = QStringLiteral("#,##0.00");
    // Every space row counts in the project total.
    SumShk = QStringLiteral("Shk");
    SumKodem = QStringLiteral("Kodem");
    SumThisMon = QStringLiteral("AlutThisMon");
    SumAlut = QStringLiteral("Alut");
    SumYitra = QStringLiteral("Yitra");
    // The item names stay as inherited and only the bound columns change, so these must match the
    // aliases Sp and TeurSp in the query below.
    static_cast<TQRDBText *>(DetailBand->FindItem(QStringLiteral("Prk")))->DataField = QStringLiteral("Sp");
    static_cast<TQRDBText *>(DetailBand->FindItem(QStringLiteral("TeurPrk")))->DataField = QStringLiteral("TeurSp");
    MivneGroup->Enabled = MivneFooter->Enabled = false;
    MivneGroup->Height = MivneFooter->Height = 0;
}

void THHRep_RikuzSp::PreparePage()
{
    keys();
    resetTotals();
    DM().FillBillSpacesTemp(num());
    m_query->Close();
    // The inner select sums per Sp and the outer one derives the rest. With Shk 200, Alut 150 and
    // AlutThisMon 50, Kodem is 100, Yitra 50 and AhuzBtz 75. A zero Shk gives a NULL percentage
    // instead of a division by zero.
    m_query->SQL.Assign(
        {QStringLiteral("SELECT s.*,COALESCE(s.Alut,0)-COALESCE(s.AlutThisMon,0) as Kodem,"
                        "COALESCE(s.Shk,0)-COALESCE(s.Alut,0) as Yitra,"
                        "CASE WHEN COALESCE(s.Shk,0)<>0 THEN COALESCE(s.Alut,0)/s.Shk*100 END as AhuzBtz FROM"),
         QStringLiteral("(SELECT a.Sp,MAX(sp.Teur) as TeurSp,SUM(a.Shk) as Shk,SUM(a.AlutThisMon) as AlutThisMon,"
                        "SUM(a.Alut) as Alut FROM"),
         QStringLiteral("  Contracts_Tmp_HH_Sp a"), QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("   ctSp sp"),
         QStringLiteral("ON (a.Pr=sp.Pr AND a.Tpr=sp.Tpr AND a.Num=sp.Num AND a.Sp=sp.Sp)"),
         QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=:Num"), QStringLiteral("GROUP BY a.Sp) s"),
         QStringLiteral("ORDER BY s.Sp")});
    m_query->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
    m_query->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
    m_query->ParamByName(QStringLiteral("Num")).SetAsInteger(num());
    m_query->Open();
    formatFields();
}

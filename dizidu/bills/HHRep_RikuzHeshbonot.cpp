/*
 * Supplies the inherited bills summary page with its rows: one per bill of a contract up to the
 * current one, plus a row for the advances stored under number 0. The constructor sets the SQL
 * text once, and PreparePage only binds the current bill's keys and opens the query before the
 * base class prepares its own part. The work of turning cumulative figures into monthly ones is
 * done in the SQL, by joining each bill to the one before it.
 */
#include "HHRep_RikuzHeshbonot.h"

#include "HHRep_Perut.h"
#include "HHctrl.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/report/ReportItems.h"

namespace {

// The stored totals of a bill per index and kind, summed.
const QString kRikuz = QStringLiteral(
    "(SELECT Pr,Tpr,Num,SUM(BtzBasis) as BtzBasis,SUM(CASE WHEN Sug=2 AND Mdd<>'*' THEN BtzBasis ELSE 0 END) as "
    "BtzBasisHarigWithHit,SUM(CASE WHEN Sug=2 AND Mdd='*' THEN BtzBasis ELSE 0 END) as BtzBasisHarigSofi,SUM(Mik) as Mik,"
    "SUM(Eikavon) as Eikavon,SUM(Haf) as Haf,SUM(ForHit) as ForHit FROM ctHH_Mdd_Rikuz GROUP BY Pr,Tpr,Num)");

} // namespace

// The base class is built before m_query exists, so it is given nullptr and receives the query
// through SetBills. In kRikuz the rows with Sug = 2 are also summed apart, split by whether Mdd is
// '*'. The NotHarig columns subtract both parts from the total: 1000 - 150 - 50 leaves 800.
THHRep_RikuzHeshbonot::THHRep_RikuzHeshbonot(TDM &dm, QObject *owner)
    : TRikuzHHRep(dm, QStringLiteral("HHRep_RikuzHeshbonot"), nullptr, owner),
      m_query(NewQueryOnConnection(&RequireConnection(dm.DB)))
{
    m_query->SetName(QStringLiteral("Query"));
    SetBills(m_query.get());
    // The query returns both Rem and RemForPrint; this selects the second for the remarks.
    RemField = QStringLiteral("RemForPrint");
    LogoFlag = QStringLiteral("ctHH_Logo_RikuzHesh");
    TitleBreak = TTitleBreak::NewSheet;
    OnStartPage = [this](TQuickRep &) { DrawLogoIfOn(); };
    // Here a is the bill and h the previous one by Num - 1; f and g are their kRikuz sums. The
    // _Mon columns are differences: cumulative 1000 after 700 gives 300, and a first bill, having
    // no predecessor, shows its full amount. Reductions are negated. The full join with m adds the
    // number 0 row, where the columns of a are null and TotBasis is used; hence the COALESCE on
    // the keys and the null test in WHERE. A zero ForHit difference yields a null percent instead
    // of a division by zero. ORDER BY 3 means the merged Num, so the first three columns must keep
    // their places.
    m_query->SQL.Assign(
        {QStringLiteral("SELECT COALESCE(a.Pr,m.Pr) as Pr,COALESCE(a.Tpr,m.Tpr) as Tpr,COALESCE(a.Num,m.Num) as Num,"
                        "COALESCE(a.WorkMon,b.Hoz_MddTarBasis) as WorkMon,COALESCE(a.MonHazmada,b.Hoz_MddTarBasis) as MonHazmada,"
                        "a.Tar as Tar,a.RemForPrint as RemForPrint,a.Rem as Rem,a.Sofi as Sofi,a.TotMiztaber as TotMiztaber,"
                        "COALESCE(a.WasHufak,0) as WasHufak,a.Nuk_BtzBasis as Nuk_BtzBasis,a.Nuk_Hit as Nuk_Hit,a.Mam as Mam"),
         QStringLiteral(",c.MddVal as MddVal"),
         QStringLiteral(",CASE WHEN a.Pr Is Null THEN m.TotBasis ELSE COALESCE(a.TotMiztaber,0)-COALESCE(h.TotMiztaber,0) END "
                        "as TotMiztaber_Mon"),
         QStringLiteral(",COALESCE(a.Nuk_Hit,0)-COALESCE(h.Nuk_Hit,0) as Hit_Mon"),
         QStringLiteral(",COALESCE(f.BtzBasis,0)-COALESCE(g.BtzBasis,0) as BtzBasis_Mon"),
         QStringLiteral(",COALESCE(f.BtzBasisHarigWithHit,0)-COALESCE(g.BtzBasisHarigWithHit,0) as BtzBasisHarigWithHit_Mon"),
         QStringLiteral(",COALESCE(f.BtzBasisHarigSofi,0)-COALESCE(g.BtzBasisHarigSofi,0) as BtzBasisHarigSofi_Mon"),
         QStringLiteral(",CASE WHEN a.Pr Is Null THEN m.TotBasis ELSE -(COALESCE(f.Mik,0)-COALESCE(g.Mik,0)) END as Mik_Mon"),
         QStringLiteral(",-(COALESCE(f.Eikavon,0)-COALESCE(g.Eikavon,0)) as Eikavon_Mon"),
         QStringLiteral(",-(COALESCE(f.Haf,0)-COALESCE(g.Haf,0)) as Haf_Mon"),
         QStringLiteral(",COALESCE(f.ForHit,0)-COALESCE(g.ForHit,0) as ForHit_Mon"),
         QStringLiteral(",CASE WHEN (COALESCE(f.ForHit,0)-COALESCE(g.ForHit,0))=0 THEN Null ELSE "
                        "(COALESCE(a.Nuk_Hit,0)-COALESCE(h.Nuk_Hit,0))/(COALESCE(f.ForHit,0)-COALESCE(g.ForHit,0))*100 END "
                        "as AhuzHit_Mon"),
         QStringLiteral(",COALESCE(f.BtzBasis,0)-COALESCE(f.BtzBasisHarigWithHit,0)-COALESCE(f.BtzBasisHarigSofi,0) as NotHarig"),
         QStringLiteral(",COALESCE(f.BtzBasis,0)-COALESCE(g.BtzBasis,0)-(COALESCE(f.BtzBasisHarigWithHit,0)-"
                        "COALESCE(g.BtzBasisHarigWithHit,0))-(COALESCE(f.BtzBasisHarigSofi,0)-COALESCE(g.BtzBasisHarigSofi,0)) "
                        "as NotHarig_Mon"),
         QStringLiteral(" FROM"), QStringLiteral("  ctHH a"), QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  Tpr b"),
         QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num)"), QStringLiteral("LEFT OUTER JOIN"),
         QStringLiteral("  ctHH_Hit c"), QStringLiteral("ON (a.Pr=c.Pr AND a.Tpr=c.Tpr AND a.Num=c.Num AND b.Hoz_Mdd=c.Mdd)"),
         QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  ") + kRikuz + QStringLiteral(" f"),
         QStringLiteral("ON (a.Pr=f.Pr AND a.Tpr=f.Tpr AND a.Num=f.Num)"), QStringLiteral("LEFT OUTER JOIN"),
         QStringLiteral("  ") + kRikuz + QStringLiteral(" g"), QStringLiteral("ON (a.Pr=g.Pr AND a.Tpr=g.Tpr AND a.Num-1=g.Num)"),
         QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  ctHH h"),
         QStringLiteral("ON (a.Pr=h.Pr AND a.Tpr=h.Tpr AND a.Num-1=h.Num)"), QStringLiteral("FULL JOIN"),
         QStringLiteral("  (SELECT Pr,Tpr,Num,SUM(TotBasis) as TotBasis FROM ctMikdamot WHERE Num=0 GROUP BY Pr,Tpr,Num) m"),
         QStringLiteral("ON (a.Pr=m.Pr AND a.Tpr=m.Tpr AND a.Num=m.Num)"),
         QStringLiteral("WHERE COALESCE(a.Pr,m.Pr)=:Pr AND COALESCE(a.Tpr,m.Tpr)=:Tpr AND (a.Num Is Null OR a.Num<=:Num)"),
         QStringLiteral("ORDER BY 3")});
}

THHRep_RikuzHeshbonot::~THHRep_RikuzHeshbonot() = default;

void THHRep_RikuzHeshbonot::PreparePage()
{
    // The parameters change with the current bill, so an earlier result is closed before they are
    // bound.
    m_query->Close();
    m_query->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(DM().Tb_HH, "Pr"));
    m_query->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(DM().Tb_HH, "Tpr"));
    // Upper limit of the list: when bill 3 is printed, bill 4 and later ones stay out.
    m_query->ParamByName(QStringLiteral("Num")).SetAsInteger(CurrentText(DM().Tb_HH, "Num").toInt());
    m_query->Open();
    // Comes last so that the base class prepares the page with the rows already open.
    TRikuzHHRep::PreparePage();
}

void THHRep_RikuzHeshbonot::Attach(THHctrl &ctrl)
{
    // ctrl is held by reference and must outlive the hook; the titles come from whatever page
    // HHRep_Perut points to at that moment.
    FillTitles = [&ctrl](TQRLabel *a, TQRLabel *b, TQRLabel *c, TQRLabel *d) { ctrl.HHRep_Perut->FillPageTitles(a, b, c, d); };
    ctrl.RegisterPage(objectName(), this);
}

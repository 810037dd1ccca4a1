// Contract totals by resource: UpdateTotHozMeudkan on a contract by spaces of
// 10,000 items in 20 spaces, against the same quantity builder and set-based
// statements sent bare through one QSqlQuery in one transaction. The data
// module may take at most 1.2 times as long. Also the project rebuild over
// 50 contracts of 200 items in 5 spaces, and the growth of the totals with
// the contract: 1,000 and 10,000 items in 20 spaces, whose times may be at
// most about 10 times apart (the cost grows with the contract, not with its
// square).
#include "BenchDatabase.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QuantityTables.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DbConnection.h"
#include "platform/db/WallClock.h"

#include <QSqlQuery>

namespace {

BenchDatabase *g_db = nullptr;

struct Module
{
    QuietContractsUi ui;
    TDM dm{ui};
};

Module &module()
{
    static Module *m = [] {
        auto *mod = new Module;
        mod->dm.DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Project',1,0),"
                               "('P2','Fifty',1,0)"));
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Status,IsSp,Mash,MivneLen,PrkLen,TatPrkLen,SaLen,"
                               "WithMivne,WithPrk,WithTatPrk,WithSa,Misgeret) VALUES "
                               "('P1','T1',0,2,1,1,'M0',2,2,2,3,1,1,1,1,0)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Prc,Sug,DoSikum,DoHit,DoMik,DoHaf,DoHan,Mash) "
                               "SELECT 'P1','T1',0,lpad(CAST(i AS text),9,'0'),'item '||i,i%997+0.37,1+i%3,1,i%2,i%3/2,"
                               "i%5/4,0,'M'||(i%40) FROM generate_series(0,9999) i"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT Pr,Tpr,Num,Sa,'S'||s,s*1.5 "
                               "FROM nuk.ctKK, generate_series(1,20) s WHERE Pr='P1'"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHafhatot (Pr,Tpr,Num,Haf,Teur,Ahuz) VALUES ('P1','T1',0,1,'d',5)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik,Tot,TotBasis,MoedTash) VALUES "
                               "('P1','T1',0,1,100000,95000,'2024-01-01')"));
        // The project of fifty contracts, each with bills.
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Status,IsSp,Mash,MivneLen,PrkLen,TatPrkLen,SaLen,"
                               "WithMivne,WithPrk,WithTatPrk,WithSa,Misgeret) SELECT 'P2','C'||c,0,2,1,1,'M'||(c%7),"
                               "2,2,2,3,1,1,1,1,0 FROM generate_series(1,50) c"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Prc,Sug,DoSikum,DoHan,Mash) SELECT 'P2',t.Tpr,"
                               "0,lpad(CAST(i AS text),9,'0'),'item',i%97+1,1,1,0,'M'||(i%9) FROM nuk.Tpr t,"
                               "generate_series(0,199) i WHERE t.Pr='P2'"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT Pr,Tpr,Num,Sa,'S'||s,s FROM "
                               "nuk.ctKK, generate_series(1,5) s WHERE Pr='P2'"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon) SELECT 'P2',Tpr,b,"
                               "CAST('2024-01-15' AS timestamp)+b*interval '1 month' FROM nuk.Tpr,generate_series(1,3) b "
                               "WHERE Pr='P2'"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) SELECT h.Pr,h.Tpr,h.Num,k.Sa,h.Num FROM "
                               "nuk.ctHH h JOIN nuk.ctKK k ON (k.Pr=h.Pr AND k.Tpr=h.Tpr) WHERE h.Pr='P2'"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT d.Pr,d.Tpr,d.Num,d.Sa,'S'||s,"
                               "d.Kam*s/5 FROM nuk.ctDiv d,generate_series(1,5) s WHERE d.Pr='P2'"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH_Mash (Pr,Tpr,Num,Mash,Tot,Hit) SELECT h.Pr,h.Tpr,h.Num,'M'||m,"
                               "1000*h.Num,10*h.Num FROM nuk.ctHH h,generate_series(0,8) m WHERE h.Pr='P2'"));
        db.exec(QStringLiteral("ANALYZE"));
        mod->dm.Tb_Pr->Open();
        mod->dm.Tb_Tpr->Open();
        return mod;
    }();
    return *m;
}

void BM_UpdateTotHozMeudkan(benchmark::State &state)
{
    Module &m = module();
    m.dm.Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1"));
    m.dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1"));
    for (auto _ : state)
        m.dm.UpdateTotHozMeudkan();
}
BENCHMARK(BM_UpdateTotHozMeudkan)->Unit(benchmark::kMillisecond);

// The same work without the data module: the builder, then the statements
// with the keys written in, and the contract row's update.
void BM_SameStatementsBare(benchmark::State &state)
{
    Module &m = module();
    DbConnection &c = RequireConnection(m.dm.DB);
    QSqlDatabase db = c.database();
    const QString b = QStringLiteral("CASE WHEN a.DoHit=1 THEN a.KamTkz*a.PrcAfterHan ELSE 0 END");
    const QString cc = QStringLiteral("CASE WHEN COALESCE(MAX(ForMik.Tot),0)=0 THEN 0 ELSE "
                                      "MAX(COALESCE(mik.TotMik,0))/MAX(ForMik.Tot)*SUM(CASE WHEN a.DoHit=1 AND "
                                      "a.DoMik=1 THEN a.KamTkz*a.PrcAfterHan ELSE 0 END) END");
    const QString e = QStringLiteral("SUM(CASE WHEN a.DoHaf=1 THEN ") + b + QStringLiteral("*COALESCE(b.Ahuz,0)/100 ELSE 0 END)");
    const QString f = QStringLiteral("SUM(") + b + QStringLiteral(")-") + cc + QStringLiteral("-0-") + e;
    const QStringList statements{
        QStringLiteral("INSERT INTO FncRunning (Pr,Tpr,FncName) VALUES ('P1','T1','Bare')"),
        QStringLiteral("DELETE FROM Tpr_Mash_Sp WHERE Pr='P1' AND Tpr='T1'"),
        QStringLiteral("INSERT INTO Tpr_Mash_Sp (Pr,Tpr,Sp,Mash,Tkz,Notar,RegilimOnly,TotHaf,TotLeHitNoteret,ForMik,"
                       "ForHit2) SELECT a.Pr,a.Tpr,a.Sp,COALESCE(a.Mash,'*'),SUM(KamTkz*PrcAfterHan),"
                       "SUM((COALESCE(KamTkz,0)-COALESCE(a.KamBtz*BtzHelki/100,0))*PrcAfterHan),"
                       "SUM(CASE WHEN a.Sug=1 THEN a.KamHoz ELSE NULL END*a.PrcAfterHan),"
                       "SUM(CASE WHEN a.DoHaf=1 THEN a.KamTkz ELSE NULL END*a.PrcAfterHan*b.Ahuz/100),((")
            + f + QStringLiteral(")-(MAX(COALESCE(h.ForHit,0)))),SUM(CASE WHEN a.DoMik=1 THEN a.KamTkz*a.PrcAfterHan "
                                 "ELSE NULL END),")
            + f
            + QStringLiteral(" FROM BareTotals a LEFT OUTER JOIN (SELECT Pr,Tpr,Num,SUM(Ahuz) AS Ahuz FROM cthafhatot "
                             "GROUP BY Pr,Tpr,Num) b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND b.Num=0) INNER JOIN Tpr c ON "
                             "(a.Pr=c.Pr AND a.Tpr=c.Tpr AND c.Num=0) LEFT OUTER JOIN (SELECT Pr,Tpr,SUM(KamTkz*PrcAfterHan) "
                             "AS Tot FROM BareTotals WHERE DoMik=1 GROUP BY Pr,Tpr) ForMik ON (c.Pr=ForMik.Pr AND "
                             "c.Tpr=ForMik.Tpr) LEFT OUTER JOIN ctHH_Mash_Sp h ON (a.Pr=h.Pr AND a.Tpr=h.Tpr AND "
                             "a.Sp=h.Sp AND COALESCE(a.Mash,'*')=h.Mash AND h.Num=0) LEFT OUTER JOIN (SELECT Pr,Tpr,Num,"
                             "SUM(TotBasis) AS TotMik FROM ctMikdamot GROUP BY Pr,Tpr,Num) mik ON (mik.Pr=c.Pr AND "
                             "mik.Tpr=c.Tpr AND mik.Num=0) WHERE a.Pr='P1' AND c.Tpr='T1' GROUP BY a.Pr,a.Tpr,a.Sp,"
                             "COALESCE(a.Mash,'*')"),
        QStringLiteral("UPDATE Tpr_Mash_Sp SET HitAdKo=x.Hit FROM ctHH_Mash_Sp x WHERE Tpr_Mash_Sp.Pr=x.Pr AND "
                       "Tpr_Mash_Sp.Tpr=x.Tpr AND Tpr_Mash_Sp.Mash=x.Mash AND Tpr_Mash_Sp.Sp=x.Sp AND x.Pr='P1' AND "
                       "x.Tpr='T1' AND x.Num=0"),
        QStringLiteral("DELETE FROM Tpr_Mash WHERE Pr='P1' AND Tpr='T1'"),
        QStringLiteral("INSERT INTO Tpr_Mash (Pr,Tpr,Mash,Tkz,Notar,RegilimOnly,TotHaf,TotLeHitNoteret,HitAdKo,ForMik,"
                       "ForHit2) SELECT Pr,Tpr,Mash,SUM(Tkz),SUM(Notar),SUM(RegilimOnly),SUM(TotHaf),SUM(TotLeHitNoteret),"
                       "SUM(HitAdKo),SUM(ForMik),SUM(ForHit2) FROM Tpr_Mash_Sp WHERE Pr='P1' AND Tpr='T1' GROUP BY "
                       "Pr,Tpr,Mash"),
        QStringLiteral("SELECT * FROM Tpr_Mash WHERE Pr='P1' AND Tpr='T1'"),
        QStringLiteral("UPDATE Tpr SET (Tkz,TkzNotar,TkzRegilimOnly,ForMik,ForHit2)=(SELECT COALESCE(SUM(Tkz),0),"
                       "COALESCE(SUM(Notar),0),COALESCE(SUM(RegilimOnly),0),COALESCE(SUM(ForMik),0),"
                       "COALESCE(SUM(ForHit2),0) FROM Tpr_Mash_Sp WHERE Pr='P1' AND Tpr='T1') WHERE Pr='P1' AND "
                       "Tpr='T1' AND Num=0"),
        QStringLiteral("DELETE FROM FncRunning WHERE Pr='P1' AND Tpr='T1' AND FncName='Bare'"),
    };
    TSpQuantityOptions o;
    o.pr = QStringLiteral("P1");
    o.tpr = QStringLiteral("T1");
    o.filterTpr = true;
    o.withResource = true;
    o.withDiscountedPrice = true;
    o.noMonthLimit = true;
    o.withAdditions = true;
    for (auto _ : state) {
        c.beginTransaction();
        BuildSpQuantityTableForPr(m.dm.DB, QStringLiteral("BareTotals"), o);
        QSqlQuery q(db);
        for (const QString &s : statements)
            q.exec(s);
        c.commit();
    }
}
BENCHMARK(BM_SameStatementsBare)->Unit(benchmark::kMillisecond);

// Contract G<items> of project P3: items in 20 spaces, with the kinds,
// flags and resources of T1; made on first use.
void growthContract(Module &m, int items)
{
    const QString tpr = QStringLiteral("G%1").arg(items);
    TestDatabase &db = g_db->db();
    if (db.value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tpr WHERE Pr='P3' AND Tpr='%1'").arg(tpr)).toInt() == 0) {
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) SELECT 'P3','Growth',1,0 WHERE NOT EXISTS "
                               "(SELECT 1 FROM nuk.Pr WHERE Pr='P3')"));
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Status,IsSp,Mash,MivneLen,PrkLen,TatPrkLen,SaLen,"
                               "WithMivne,WithPrk,WithTatPrk,WithSa,Misgeret) VALUES "
                               "('P3','%1',0,2,1,1,'M0',2,2,2,3,1,1,1,1,0)")
                    .arg(tpr));
        // Built by joining: the statement's own "%" would be taken for
        // arguments.
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Prc,Sug,DoSikum,DoHit,DoMik,DoHaf,DoHan,Mash) "
                               "SELECT 'P3','")
                + tpr
                + QStringLiteral("',0,lpad(CAST(i AS text),9,'0'),'item '||i,i%997+0.37,1+i%3,1,i%2,i%3/2,"
                                 "i%5/4,0,'M'||(i%40) FROM generate_series(0,")
                + QString::number(items - 1) + QStringLiteral(") i"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT Pr,Tpr,Num,Sa,'S'||s,s*1.5 "
                               "FROM nuk.ctKK, generate_series(1,20) s WHERE Pr='P3' AND Tpr='%1'")
                    .arg(tpr));
        db.exec(QStringLiteral("ANALYZE"));
        m.dm.Tb_Pr->Close();
        m.dm.Tb_Pr->Open();
    }
    m.dm.Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P3"));
    m.dm.Tb_Tpr->Close();
    m.dm.Tb_Tpr->Open();
    m.dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr);
}

void BM_TotalsGrowWithTheContract(benchmark::State &state)
{
    Module &m = module();
    growthContract(m, int(state.range(0)));
    for (auto _ : state)
        m.dm.UpdateTotHozMeudkan();
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TotalsGrowWithTheContract)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ProjectTotalsByResource(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state)
        m.dm.UpdateProjectTotalsByResource(QStringLiteral("P2"), WallClock(QDate(2024, 3, 15)));
}
BENCHMARK(BM_ProjectTotalsByResource)->Unit(benchmark::kMillisecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

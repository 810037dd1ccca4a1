// The calculate order of a bill (freeze, charges and the five calculation
// steps in one transaction) on a contract by spaces of 10,000 items in 20
// spaces linked to a price index, with 12 earlier bills, against the very
// statements it runs, captured once and replayed bare through libpq on the
// module's session in a transaction rolled back. The data module may take
// at most 3 times as long. The fixture is built by set-based statements
// (about a minute); each figure is the median of three runs. Compare the
// two interleaved:
//   --benchmark_enable_random_interleaving=true
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DbConnection.h"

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
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Project')"));
        db.exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('M1','Concrete'),('M2','Steel')"));
        db.exec(QStringLiteral("INSERT INTO nuk.Mdd (Mdd,Teur,IsHodshi,IsSal) VALUES (1,'Index',1,0)"));
        db.exec(QStringLiteral("INSERT INTO nuk.MddVal (Mdd,Tar,Val) SELECT 1,DATE '2023-12-15'+n*INTERVAL '1 month',"
                               "100+n FROM generate_series(0,14) n"));
        // Versions 0 and 1..12 of the contract; the items at version 0 and
        // at the last bill's version 12.
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,IsSp,Mash,MivneLen,PrkLen,TatPrkLen,"
                               "SaLen,WithMivne,WithPrk,WithTatPrk,WithSa,Hoz_Hit,Hoz_Mdd,Hoz_MddValBasis,Hoz_MddTarBasis,"
                               "Hoz_AhuzHazmada,Hoz_AhuzSfiga,Hoz_Eikavon,Hoz_Mik) SELECT 'P1','T1',n,'Works','Builder',2,1,"
                               "'M1',2,2,2,3,1,1,0,1,1,1,100,DATE '2023-12-15',100,0,5,10 FROM generate_series(0,12) n"));
        for (int v : {0, 12})
            db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit,DoEikavon,"
                                   "DoMik,DoHaf,Mash,MashFac) SELECT 'P1','T1',%1,lpad(CAST(i AS text),7,'0'),'Item '||i,'M',"
                                   "1,200,10+i%50,1,1,1,1,1,1,CASE WHEN i%3=0 THEN 'M2' END,1 FROM generate_series(1,10000) i")
                        .arg(v));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','T1',0,lpad(CAST(i AS text),7,'0'),"
                               "'S'||s,10 FROM generate_series(1,10000) i, generate_series(1,20) s"));
        db.exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) SELECT 'P1','S'||s,'Space '||s FROM generate_series(1,20) s"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik,Tot,TotBasis) VALUES ('P1','T1',0,1,500000,500000)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,MonHazmada,WasHufak,TotMiztaber,Nuk_Hit) SELECT "
                               "'P1','T1',n,DATE '2024-01-15'+n*INTERVAL '1 month',DATE '2023-12-15'+n*INTERVAL '1 month',"
                               "CASE WHEN n<13 THEN 1 ELSE 0 END,n*1000000,n*1000 FROM generate_series(1,13) n"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH_Hit (Pr,Tpr,Num,Mdd,MddVal,MiztaberForHit) SELECT 'P1','T1',n,1,100+n,"
                               "n*900000 FROM generate_series(1,12) n"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH_Mash (Pr,Tpr,Num,Mash,Tot,TotTashVal,Hit,ForHit) SELECT 'P1','T1',12,"
                               "m,6000000,5000000,12000,4000000 FROM (VALUES ('M1'),('M2')) x(m)"));
        // Each item and space reported in one of the earlier bills, a third
        // of them again in bill 13.
        db.exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','T1',1+(i+s)%12,"
                               "lpad(CAST(i AS text),7,'0'),'S'||s,4 FROM generate_series(1,10000) i, generate_series(1,20) s"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','T1',13,lpad(CAST(i AS text),7,'0'),"
                               "'S'||s,8 FROM generate_series(1,10000) i, generate_series(1,20) s WHERE i%3=0"));
        db.exec(QStringLiteral("ANALYZE"));
        mod->dm.Tb_Pr->Open();
        mod->dm.Tb_Tpr->Open();
        mod->dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1"));
        return mod;
    }();
    return *m;
}

void BM_CalculateBill(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state)
        m.dm.CalculateBill(13, false);
}
// Medians of three runs.
BENCHMARK(BM_CalculateBill)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The same statements bare, on the module's session (its settings and
// session values), in a transaction rolled back after each round.
void BM_CalculateBillStatementsBare(benchmark::State &state)
{
    Module &m = module();
    const Statements statements = CaptureStatements([&] { m.dm.CalculateBill(13, false); });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_CalculateBillStatementsBare)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

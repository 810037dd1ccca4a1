// The cost analysis of a contract of 10,000 items (10 chapters × 1,000
// items), each broken into 8 of 40 resources: the contract totals and the
// resource view through the data module against the statements each
// sends, captured as it runs and replayed bare through libpq on the
// module's session, every value of every row fetched (goal: at most 1.3
// times as long), and a pull of a 20-line parametric recipe into one item
// (goal: under 0.1 s).
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/Analyses.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/ParamItemPull.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

namespace {

// module() dereferences this on its first call, so it must be set before a benchmark body runs.
BenchDatabase *g_db = nullptr;

// dm is constructed from ui and members are initialised in declaration order, so ui has to stay
// first.
struct Module
{
    QuietContractsUi ui;
    TDM dm{ui};
};

// The first caller pays for the fixture and later ones get the same object, so the benchmarks
// share its rows, open tables and current rows.
Module &module()
{
    static Module *m = [] {
        auto *mod = new Module;
        mod->dm.DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Country) VALUES ('P1','Project',1)"));
        // The chapter and item levels are on, the other two off, so a code is 2 + 4 = 6 characters
        // although all four lengths are filled in.
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                               "WithPrk,WithTatPrk,WithSa,Rnd_Alut) VALUES ('P1','T1',0,2,0,2,2,2,4,0,1,0,1,2)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) SELECT 'P1','T1',0,'00',"
                               "lpad(CAST(p AS text),2,'0'),'chapter '||p FROM generate_series(0,9) p"));
        // Item 5500 gets code 05 + 0500 = 050500, Prc 5500 % 997 + 0.37 = 515.37 and Kam 5500 % 13
        // + 1 = 2. It is a multiple of 50, so DoSikum is 0, and not of 7, so BprazForcedPrc stays
        // NULL.
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Prc,Kam,Sug,DoSikum,DoHan,BprazFac,"
                               "BprazForcedPrc) SELECT 'P1','T1',0,lpad(CAST(i/1000 AS text),2,'0')||"
                               "lpad(CAST(i%1000 AS text),4,'0'),'item '||i,i%997+0.37,i%13+1,1,"
                               "CASE WHEN i%50=0 THEN 0 ELSE 1 END,0,i%10,CASE WHEN i%7=0 THEN 12.5 END "
                               "FROM generate_series(0,9999) i"));
        // The items draw on R0 to R39; R40 to R59 are left for the recipe, so a pulled line does
        // not repeat a resource the item starts with.
        db.exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) SELECT 'R'||r,'resource '||r FROM "
                               "generate_series(0,59) r"));
        // Eight steps of 5 reach only 35, below 40, so an item never gets a resource twice. Code
        // 050500 starts at 500 % 40 = 20 and takes R20, R25, R30, R35, then wraps to R0, R5, R10,
        // R15.
        db.exec(QStringLiteral("INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc,UpdatedKam,UpdatedPrc,Phat) SELECT "
                               "Pr,Tpr,Sa,'R'||((CAST(right(Sa,4) AS int)+r*5)%40),r*0.5+0.25,10+r,"
                               "CASE WHEN r=3 THEN 2 END,CASE WHEN r=5 THEN 17 END,CASE WHEN r=1 THEN 5 END "
                               "FROM nuk.ctKK, generate_series(0,7) r WHERE Num=0"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctParam (Sa,Teur) VALUES ('W1','wall')"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctParamDesc (Sa,Par,Teur,CheckVal) VALUES ('W1','L','length','> 0'),"
                               "('W1','H','height','> 0'),('W1','T','thickness',NULL)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctParamMash (Sa,Mash,Kam) SELECT 'W1','R'||(40+r),"
                               "':L*:H*(:T+'||r||')/100' FROM generate_series(0,19) r"));
        db.exec(QStringLiteral("ANALYZE"));
        mod->dm.Tb_Pr->Open();
        mod->dm.Tb_Tpr->Open();
        // Leaves the analysis tables ready for the benchmarks below, one of which locates in
        // Tb_Bpraz without opening it.
        mod->dm.Analyses->OpenBpraz(true);
        return mod;
    }();
    return *m;
}

void BM_TotalsThroughModule(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state) {
        // Emptied before each refresh, here and in the capture below, so that no round starts with
        // the key of the one before.
        m.dm.BprazTotalsKey.clear();
        m.dm.Analyses->RefreshBprazTotals();
        benchmark::DoNotOptimize(m.dm.Analyses->BprazTotalShk);
    }
}
BENCHMARK(BM_TotalsThroughModule)->Unit(benchmark::kMillisecond);

void BM_TotalsBare(benchmark::State &state)
{
    Module &m = module();
    // module() is called before the capture, so the fixture's statements stay out of it even when
    // this benchmark runs first. The calls must match the loop above, or the ratio compares
    // different work.
    const Statements statements = CaptureStatements([&] {
        m.dm.BprazTotalsKey.clear();
        m.dm.Analyses->RefreshBprazTotals();
    });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_TotalsBare)->Unit(benchmark::kMillisecond);

void BM_ResourceViewThroughModule(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state) {
        m.dm.Tb_Bp->Close();
        m.dm.Tb_Bp->Open();
        benchmark::DoNotOptimize(m.dm.Tb_Bp->RecordCount());
    }
}
BENCHMARK(BM_ResourceViewThroughModule)->Unit(benchmark::kMillisecond);

void BM_ResourceViewBare(benchmark::State &state)
{
    Module &m = module();
    const Statements statements = CaptureStatements([&] {
        m.dm.Tb_Bp->Close();
        m.dm.Tb_Bp->Open();
    });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_ResourceViewBare)->Unit(benchmark::kMillisecond);

// Twenty resources added to one item, with the item's lines and the totals
// refreshed as the user sees them.
void BM_Pull20Lines(benchmark::State &state)
{
    Module &m = module();
    // Pull is given a recipe but no item, so the current row is set first, outside the timed loop.
    m.dm.Tb_Bpraz->Locate(QStringLiteral("Sa"), QStringLiteral("050500"));
    // L is 4, H is 3 and the remaining parameter, T, is 20, so both "> 0" checks hold. The formula
    // of R40 comes to 4 * 3 * (20 + 0) / 100 = 2.4 and that of R59 to 4 * 3 * (20 + 19) / 100 =
    // 4.68.
    const TParamItemPull::TAsker ask = [](const TParamItemPull::TQuestion &q) {
        return q.par == QLatin1String("L") ? 4.0 : q.par == QLatin1String("H") ? 3.0 : 20.0;
    };
    for (auto _ : state)
        TParamItemPull::Pull(m.dm, QStringLiteral("W1"), ask);
}
BENCHMARK(BM_Pull20Lines)->Unit(benchmark::kMillisecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

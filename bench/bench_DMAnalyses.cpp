// The cost analysis and the levels summary of a contract of 10,000 items
// (10 buildings × 10 chapters × 10 sub-chapters × 10 items) with 8
// resources each: the data module's OpenBpraz (items, resources, the items
// of the current resource and the current item's resources) and its BoQ
// summary (build and open), against the statements each sends, captured as
// it runs and replayed bare through libpq on the module's session, every
// value of every row fetched. The module may take at most 1.3 times as long.
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/Analyses.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

namespace {

BenchDatabase *g_db = nullptr;

// ui is declared before dm because dm is built from it; swapping them would hand dm an object not
// yet constructed.
struct Module
{
    QuietContractsUi ui;
    TDM dm{ui};
};

// Built on the first call and kept for the whole run, so whichever benchmark comes first loads the
// data, before its own timing starts.
Module &module()
{
    static Module *m = [] {
        auto *mod = new Module;
        mod->dm.DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Project')"));
        // All four levels are on, so a code is 2 + 2 + 2 + 3 = 9 characters; the building,
        // chapter, sub-chapter and item inserts below must pad to these lengths.
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                               "WithPrk,WithTatPrk,WithSa,Hoz_Han) VALUES ('P1','T1',0,2,0,2,2,2,3,1,1,1,1,10)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Teur) SELECT 'P1','T1',0,lpad(CAST(m AS "
                               "text),2,'0'),'building '||m FROM generate_series(0,9) m"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) SELECT 'P1','T1',0,"
                               "lpad(CAST(m AS text),2,'0'),lpad(CAST(p AS text),2,'0'),'chapter '||p FROM "
                               "generate_series(0,9) m,generate_series(0,9) p"));
        // One title for each of the 10 × 10 × 10 combinations, so every item code below has its
        // first six digits here.
        db.exec(QStringLiteral("INSERT INTO nuk.ctTatPrk (Pr,Tpr,Num,Mivne,Prk,TatPrk,Teur) SELECT 'P1','T1',0,"
                               "lpad(CAST(m AS text),2,'0'),lpad(CAST(p AS text),2,'0'),lpad(CAST(t AS text),2,'0'),"
                               "'sub '||t FROM generate_series(0,9) m,generate_series(0,9) p,generate_series(0,9) t"));
        // The digits of i become the four levels: item 4321 gets 04, 03, 02 and 001, hence code
        // 040302001, with Prc 4321 % 997 + 0.37 = 333.37 and Kam 4321 % 13 + 1 = 6.
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Prc,Kam,Sug,DoSikum,DoHan) SELECT 'P1','T1',0,"
                               "lpad(CAST(i/1000 AS text),2,'0')||lpad(CAST(i/100%10 AS text),2,'0')||"
                               "lpad(CAST(i/10%10 AS text),2,'0')||lpad(CAST(i%10 AS text),3,'0'),'item '||i,"
                               "i%997+0.37,i%13+1,1,1,1 FROM generate_series(0,9999) i"));
        db.exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) SELECT 'R'||r,'resource '||r FROM "
                               "generate_series(1,8) r"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc,Phat) SELECT Pr,Tpr,Sa,'R'||r,r*0.5,"
                               "r*3.1,CASE WHEN r%3=0 THEN 10 ELSE NULL END FROM nuk.ctKK, generate_series(1,8) r"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num) VALUES ('P1','T1',1),('P1','T1',2)"));
        // Bills 1 and 2 report one and two thirds of the item's Kam: for item 4321, with 6, that
        // is 2 and 4. It reads ctKK, so it has to follow the items.
        db.exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki) SELECT Pr,Tpr,n,Sa,Kam*n/3,100 "
                               "FROM nuk.ctKK, generate_series(1,2) n"));
        // Collects planner statistics on the bulk-loaded rows before anything is timed; without
        // them the plans could rest on poor row estimates.
        db.exec(QStringLiteral("ANALYZE"));
        mod->dm.Tb_Pr->Open();
        mod->dm.Tb_Tpr->Open();
        // A first opening outside the timing, so the measured rounds reopen the analysis rather
        // than open it for the first time.
        mod->dm.Analyses->OpenBpraz(false);
        return mod;
    }();
    return *m;
}

void BM_OpenBprazThroughModule(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state) {
        // OpenBpraz is called with the same argument every round, so the filter remembered from
        // the round before is dropped first; the capture below does the same.
        m.dm.Analyses->LastBprazFilter.clear();
        m.dm.Analyses->OpenBpraz(false);
        benchmark::DoNotOptimize(m.dm.Tb_Bpraz->RecordCount() + m.dm.Tb_Bp->RecordCount());
    }
}
BENCHMARK(BM_OpenBprazThroughModule)->Unit(benchmark::kMillisecond);

void BM_OpenBprazBare(benchmark::State &state)
{
    Module &m = module();
    // Runs the sequence once, before the benchmark state is iterated, so the module's own time
    // stays out of the bare figure. A call added to the loop above has to be added here too.
    const Statements statements = CaptureStatements([&] {
        m.dm.Analyses->LastBprazFilter.clear();
        m.dm.Analyses->OpenBpraz(false);
    });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_OpenBprazBare)->Unit(benchmark::kMillisecond);

void BM_SummaryThroughModule(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state) {
        // The summary is built anew in each round and then opened, so the figure covers both
        // steps; opening has to come second to show the fresh build.
        m.dm.Analyses->BuildSikumKK(true);
        m.dm.Analyses->OpenSikumKK();
        benchmark::DoNotOptimize(m.dm.Tb_SikumKK->RecordCount());
    }
}
BENCHMARK(BM_SummaryThroughModule)->Unit(benchmark::kMillisecond);

void BM_SummaryBare(benchmark::State &state)
{
    Module &m = module();
    // Captures the build together with the opening, in the order of the loop above, so the replay
    // carries the same writes and reads.
    const Statements statements = CaptureStatements([&] {
        m.dm.Analyses->BuildSikumKK(true);
        m.dm.Analyses->OpenSikumKK();
    });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_SummaryBare)->Unit(benchmark::kMillisecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

// The system and project menus' heavier work: the repair of version 0 over
// 1,000 contracts (each missing some of its version-0 rows) beside its own
// statements, captured once and replayed bare through libpq on the
// module's session in a transaction rolled back (goal: within 1.2×;
// compare the two interleaved with
//   --benchmark_enable_random_interleaving=true --benchmark_repetitions=5
// ), and the advances summary over 200 projects × 50 contracts (goal: under
// 0.5 s), its query alone and with the report laid out. Real time: most of
// the work is the server's.
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/core/lib/MessageCatcher.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/AdvancesSummary.h"
#include "dizidu/tools/VersionZeroRepair.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/NukQuickRep.h"

#include <QApplication>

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
        // 200 projects × 50 contracts, 4 versions each; 500 contractors.
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) SELECT 'P'||p,'project '||p,1,0 FROM "
                               "generate_series(1,200) p"));
        db.exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) SELECT k,'contractor '||k FROM generate_series(1,500) k"));
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Teur,Hoz_KblCode) SELECT 'P'||p,'T'||t,n,1+(t%3),"
                               "'contract '||t,(p*50+t)%500+1 FROM generate_series(1,200) p,generate_series(1,50) t,"
                               "generate_series(0,3) n"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik,TotBasis) SELECT 'P'||p,'T'||t,n,m,1000*m FROM "
                               "generate_series(1,200) p,generate_series(1,50) t,generate_series(0,3) n,"
                               "generate_series(1,2) m"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,Sofi) SELECT 'P'||p,'T'||t,n,CASE WHEN n=3 AND t%7=0 "
                               "THEN 1 ELSE 0 END FROM generate_series(1,200) p,generate_series(1,50) t,"
                               "generate_series(1,3) n"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH_Mdd_Rikuz (Pr,Tpr,Num,Mdd,Sug,Mik) SELECT 'P'||p,'T'||t,n,'M',1,"
                               "100*n FROM generate_series(1,200) p,generate_series(1,50) t,generate_series(1,3) n"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Teur) SELECT 'P'||p,'T'||t,n,'01','b' FROM "
                               "generate_series(1,20) p,generate_series(1,50) t,generate_series(0,3) n"));
        db.exec(QStringLiteral("ANALYZE"));
        return mod;
    }();
    return *m;
}

// The 1,000 contracts of the first 20 projects lose their version-0
// advances and buildings.
void loseVersionZero(TestDatabase &db)
{
    db.exec(QStringLiteral("DELETE FROM nuk.ctMikdamot WHERE Num=0 AND Pr IN (SELECT 'P'||p FROM generate_series(1,20) p)"));
    db.exec(QStringLiteral("DELETE FROM nuk.ctMivnim WHERE Num=0"));
}

void BM_VersionZeroRepair(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state) {
        state.PauseTiming();
        loseVersionZero(g_db->db());
        state.ResumeTiming();
        TVersionZeroRepair::Run(m.dm.DB);
    }
}
BENCHMARK(BM_VersionZeroRepair)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The repair's statements, captured from a repair of the lost rows; the
// rows are lost again before the replay, whose rounds are rolled back, and
// repaired after it, as the repair's own benchmark leaves them.
void BM_VersionZeroBareStatements(benchmark::State &state)
{
    Module &m = module();
    loseVersionZero(g_db->db());
    const Statements statements = CaptureStatements([&] { TVersionZeroRepair::Run(m.dm.DB); });
    loseVersionZero(g_db->db());
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
    TVersionZeroRepair::Run(m.dm.DB);
}
BENCHMARK(BM_VersionZeroBareStatements)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_AdvancesSummaryQuery(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state) {
        TAdvancesSummary::Open(m.dm, true, 0);
        benchmark::DoNotOptimize(m.dm.GeneralQuery->RecordCount());
        m.dm.GeneralQuery->Close();
    }
}
BENCHMARK(BM_AdvancesSummaryQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AdvancesSummaryReport(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state) {
        TAdvancesSummary::Open(m.dm, true, 0);
        TNukGrid grid;
        std::unique_ptr<TNukQuickRep> report = TAdvancesSummary::BuildReport(m.dm, grid, true);
        report->Prepare();
        m.dm.GeneralQuery->Close();
    }
}
BENCHMARK(BM_AdvancesSummaryReport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    InstallMessageBoxes();
    BenchDatabase database;
    g_db = &database;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

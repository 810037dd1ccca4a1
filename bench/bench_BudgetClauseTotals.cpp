// A clause's totals after a line change: RecalcBdgSaTotals on a clause of
// 500 estimate lines with 3 updates each (and 200 changes), against its own
// statements replayed bare through libpq on its session. The data module may
// take at most 1.2 times as long.
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/planning/DM_tkz.h"
#include "platform/db/DbConnection.h"

namespace {

// Times the recalculation of one clause's totals and, beside it, the same statements without the
// data module. module() seeds 20 clauses alike, opens the project and stands on clause 7, all on
// its first call; both benchmarks then work on that current clause. It reads g_db, which must be
// set by then.
BenchDatabase *g_db = nullptr;

struct Module
{
    // Declared before dm because TDM is built on it; members are destroyed in reverse order, so ui
    // outlives dm.
    QuietContractsUi ui;
    std::unique_ptr<TDM> dm;
};

Module &module()
{
    static Module *m = [] {
        InstallPlanningFacet();
        auto *mod = new Module;
        mod->dm = std::make_unique<TDM>(mod->ui);
        mod->dm->DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Project',1)"));
        db.exec(QStringLiteral("INSERT INTO nuk.bdgSa (Pr,Sa,SaDisp,Teur) SELECT 'P1',s,CAST(1000+50*s AS text),'clause '||s "
                               "FROM generate_series(1,20) s"));
        db.exec(QStringLiteral("INSERT INTO nuk.bdgTahshiv (Pr,Sa,Num,Teur,Kam,Prc,Tot) SELECT 'P1',s,n,'line',n,10,n*10 "
                               "FROM generate_series(1,20) s, generate_series(1,500) n"));
        // k/2 is a whole-number division: update 1 is dated 1 January, updates 2 and 3 both 2
        // January. Line n = 10 has the totals 101, 102 and 103.
        db.exec(QStringLiteral("INSERT INTO nuk.bdgUpdatedTahshiv (Pr,Sa,Num,aKey,Tar,Tot) SELECT 'P1',s,n,k,"
                               "CAST('2026-01-01' AS timestamp)+(k/2)*interval '1 day',n*10+k FROM generate_series(1,20) s,"
                               "generate_series(1,500) n, generate_series(1,3) k"));
        db.exec(QStringLiteral("INSERT INTO nuk.bdgShinuyim (Pr,Sa,Shinuy,Tar,Tot) SELECT 'P1',s,n,'2026-02-01',n "
                               "FROM generate_series(1,20) s, generate_series(1,200) n"));
        db.exec(QStringLiteral("ANALYZE"));
        mod->dm->Projects->OpenProjects();
        mod->dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1"));
        DM_tkz->OpenDiziduProjectLists();
        // A date later than all the seeded updates and changes, the last of which are of 1
        // February 2026.
        DM_tkz->RefreshBdgSa(QDateTime(QDate(2026, 12, 15), QTime(0, 0)));
        mod->dm->Tb_bdgSa->Locate(QStringLiteral("Sa"), 7);
        return mod;
    }();
    return *m;
}

void BM_RecalcBdgSaTotals(benchmark::State &state)
{
    module();
    for (auto _ : state)
        DM_tkz->RecalcBdgSaTotals();
}
BENCHMARK(BM_RecalcBdgSaTotals)->Unit(benchmark::kMillisecond);

void BM_SameStatementsBare(benchmark::State &state)
{
    Module &m = module();
    // Captured before the replay is handed the state, so the call made for capturing is not in the
    // measured time.
    const Statements statements = CaptureStatements([] { DM_tkz->RecalcBdgSaTotals(); });
    ReplayThroughLibpq(state, RequireConnection(m.dm->DB), statements);
}
BENCHMARK(BM_SameStatementsBare)->Unit(benchmark::kMillisecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

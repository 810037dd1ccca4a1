// Renumbering the base budget of 2,000 clauses in 100 groups:
// RenumberTahshiv (numbering, the writes and the work table read again)
// against its own statements replayed bare through libpq on its session. The
// facet may take at most 1.2 times as long, and under 0.2 s.
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/planning/DM_tkz.h"
#include "platform/db/DbConnection.h"

namespace {

// Must point at a live database before the first call of module(), which dereferences it without a
// check.
BenchDatabase *g_db = nullptr;

struct Module
{
    QuietContractsUi ui;
    std::unique_ptr<TDM> dm;
};

// Builds the fixture on the first call and hands the same one to both benchmarks, so they share
// one session and whatever numbering the earlier runs left.
Module &module()
{
    static Module *m = [] {
        // Comes before the TDM is created; DM_tkz is first used only after DataModuleCreate.
        InstallPlanningFacet();
        auto *mod = new Module;
        mod->dm = std::make_unique<TDM>(mod->ui);
        mod->dm->DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Project',1),('P2','Other',1)"));
        db.exec(QStringLiteral("INSERT INTO nuk.bdgGrp (Pr,Grp,Teur) SELECT p,CAST(100*g AS text),'group '||g "
                               "FROM generate_series(1,100) g, (VALUES ('P1'),('P2')) v(p)"));
        // Integer division puts 20 clauses in each group: s=20 gives 1+19/20=1, group 100; s=21
        // gives group 200; s=2000 gives group 10000. P2 holds the same clauses, though only P1 is
        // renumbered.
        db.exec(QStringLiteral("INSERT INTO nuk.bdgSa (Pr,Sa,SaDisp,Teur,Grp) SELECT p,s,CAST(7*s AS text),'clause '||s,"
                               "CAST(100*(1+(s-1)/20) AS text) FROM generate_series(1,2000) s, (VALUES ('P1'),('P2')) v(p)"));
        db.exec(QStringLiteral("INSERT INTO nuk.bdgTahshiv (Pr,Sa,Num,Teur,Kam,Prc,Tot) SELECT 'P1',s,1,'line',1,10,10 "
                               "FROM generate_series(1,2000) s"));
        // Gives the planner statistics for the rows just loaded, before any statement is timed.
        db.exec(QStringLiteral("ANALYZE"));
        DM_tkz->BuildTahshivWorkTable(QStringLiteral("P1"));
        return mod;
    }();
    return *m;
}

void BM_RenumberTahshiv(benchmark::State &state)
{
    // Called for its effect alone: the fixture is built here, outside the timed loop.
    module();
    for (auto _ : state)
        DM_tkz->RenumberTahshiv(QStringLiteral("P1"));
}
BENCHMARK(BM_RenumberTahshiv)->Unit(benchmark::kMillisecond);

void BM_SameStatementsBare(benchmark::State &state)
{
    Module &m = module();
    // Capturing runs one real renumbering, so the statements are those for the numbering found at
    // that moment.
    const Statements statements = CaptureStatements([] { DM_tkz->RenumberTahshiv(QStringLiteral("P1")); });
    ReplayThroughLibpq(state, RequireConnection(m.dm->DB), statements);
}
BENCHMARK(BM_SameStatementsBare)->Unit(benchmark::kMillisecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

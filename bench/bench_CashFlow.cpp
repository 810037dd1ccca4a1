// The project cash flow of 300 clauses over 60 months: the data module's
// refresh (month table, range, the clause-by-month query and its totals
// row) against its own statements replayed bare through libpq on its
// session (goal: within 1.3 times), and spreading over every clause for 12
// periods, the flow rebuilt after it (goal: under 0.5 s).
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/ScriptedPlanningDialogs.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/planning/DM_tkz.h"
#include "platform/db/DbConnection.h"

namespace {

// Times the rebuilding of a project's cash flow, the bare replay of its statements, and a spread
// over all clauses. module() seeds the project, scripts the dialog answer and builds the flow
// once; the benchmarks share that one data module and its current rows. The spread is registered
// last, so in the default order the two refresh benchmarks run on the flow as seeded.
BenchDatabase *g_db = nullptr;

struct Module
{
    QuietContractsUi ui;
    std::unique_ptr<TDM> dm;
    // Built on DM_tkz, so it is made after the data module and, being declared last, destroyed
    // before it.
    std::unique_ptr<ScriptedPlanningDialogs> dialogs;
};

Module &module()
{
    static Module *m = [] {
        InstallBillsFacet();
        InstallPlanningFacet();
        auto *mod = new Module;
        mod->dm = std::make_unique<TDM>(mod->ui);
        mod->dm->DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Project',1)"));
        db.exec(QStringLiteral("INSERT INTO nuk.bdgSa (Pr,Sa,SaDisp,Teur) SELECT 'P1',s,CAST(1000+50*s AS text),'clause '||s "
                               "FROM generate_series(1,300) s"));
        db.exec(QStringLiteral("INSERT INTO nuk.bdgTahshiv (Pr,Sa,Num,Teur,Tot) SELECT 'P1',s,1,'line',100000 "
                               "FROM generate_series(1,300) s"));
        // 18,000 rows, 1,000 a month for each clause, from January 2022 (m = 0) to December 2026
        // (m = 59).
        db.exec(QStringLiteral("INSERT INTO nuk.bdgTazrim (Pr,Sa,Sp,Mon,ThisMon) SELECT 'P1',s,'*',"
                               "CAST('2022-01-15' AS timestamp)+m*interval '1 month',1000 FROM generate_series(1,300) s,"
                               "generate_series(0,59) m"));
        db.exec(QStringLiteral("ANALYZE"));
        mod->dm->Projects->OpenProjects();
        mod->dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1"));
        mod->dialogs = std::make_unique<ScriptedPlanningDialogs>(*DM_tkz);
        // Answers with a fixed month in place of a person, and is set before the refreshes below
        // so that the answer is ready if they ask.
        mod->dialogs->workMonth = [] { return QDateTime(QDate(2024, 6, 15), QTime(0, 0)); };
        DM_tkz->CashFlowShowsActual = false;
        DM_tkz->OpenDiziduProjectLists();
        // The seeded cash flow rows all carry '*', so this row has to be current before the flow
        // is built.
        mod->dm->Tb_SpWA2->Locate(QStringLiteral("Sp"), QStringLiteral("*"));
        DM_tkz->RefreshBdgSa();
        // A first build here keeps first-time work out of the measured passes.
        DM_tkz->RefreshCashFlow();
        return mod;
    }();
    return *m;
}

void BM_RefreshCashFlow(benchmark::State &state)
{
    module();
    for (auto _ : state)
        DM_tkz->RefreshCashFlow();
}
BENCHMARK(BM_RefreshCashFlow)->Unit(benchmark::kMillisecond);

void BM_SameStatementsBare(benchmark::State &state)
{
    Module &m = module();
    const Statements statements = CaptureStatements([] { DM_tkz->RefreshCashFlow(); });
    ReplayThroughLibpq(state, RequireConnection(m.dm->DB), statements);
}
BENCHMARK(BM_SameStatementsBare)->Unit(benchmark::kMillisecond);

void BM_SpreadAllClauses(benchmark::State &state)
{
    module();
    // Starts in the month after the scripted work month of June 2024, inside the seeded range. The
    // same spread is used on each pass.
    const TDM_tkz::TTazrimSpread all{.start = QDate(2024, 7, 15), .periods = 12, .interval = 1, .allRows = true,
                                     .amount = TDM_tkz::TTazrimSpread::Amount::Typed, .typed = 1200};
    for (auto _ : state)
        DM_tkz->SpreadCashFlowWith(all);
}
BENCHMARK(BM_SpreadAllClauses)->Unit(benchmark::kMillisecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

// Supplier-order production of 1,000 approved lines into 100 supplier
// orders (20 projects × 5 suppliers) in one run, against the run's own
// statements (lock, check, run row, orders with their numbers, line
// stamps), captured from a run and replayed bare through libpq on the
// module's session in a transaction rolled back each round. The run may
// take at most 1.5 times them. Compare the two interleaved:
//   --benchmark_enable_random_interleaving=true --benchmark_repetitions=5
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/zudevu/ScriptedZudevuUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "zudevu/DM.h"
#include "zudevu/HafakaForm.h"

#include <QApplication>

namespace {

BenchDatabase *g_db = nullptr;

struct Module
{
    ScriptedZudevuUi ui;
    Zudevu::TDM dm{ui};
    std::unique_ptr<Zudevu::THafakaForm> form;
};

Module &module()
{
    static Module *m = [] {
        auto *mod = new Module;
        mod->ui.user = QStringLiteral("dana");
        mod->dm.DataModuleCreate();
        mod->form = std::make_unique<Zudevu::THafakaForm>(mod->dm);
        g_db->db().exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) SELECT 'P'||p,'Project '||p,1,0 FROM generate_series(1,20) p;"
            "INSERT INTO nuk.Zudevu (Ord,Pr,Spk,Kam,Prc,Meushar,MeusharZiud,ItemSpkTeur) "
            "SELECT o,'P'||(1+o%20),10+(o/20)%5,1+o%7,2.5,1,1,'item' FROM generate_series(1,1000) o;"
            "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Ord,Kam) SELECT 'P1',99,'T'||k,k,5000+k,1 FROM generate_series(1,20000) k;"
            "ANALYZE;"));
        return mod;
    }();
    return *m;
}

QList<int> allLines()
{
    QList<int> ords;
    for (int o = 1; o <= 1000; ++o)
        ords << o;
    return ords;
}

void reset()
{
    g_db->db().exec(QStringLiteral("UPDATE nuk.Zudevu SET SpkOrder=NULL,TarOrder=NULL,HufakBy=NULL;"
                                   "DELETE FROM nuk.SpkZudevu; DELETE FROM nuk.SpkZudevuHafakot"));
}

void BM_HafakaRun(benchmark::State &state)
{
    Module &m = module();
    const QList<int> ords = allLines();
    for (auto _ : state) {
        state.PauseTiming();
        reset();
        state.ResumeTiming();
        if (m.form->Produce(ords) != 1)
            state.SkipWithError("the run failed");
    }
    if (g_db->db().value(QStringLiteral("SELECT count(*) FROM nuk.SpkZudevu")).toInt() != 100)
        state.SkipWithError("not 100 supplier orders");
}
BENCHMARK(BM_HafakaRun)->Unit(benchmark::kMillisecond);

// The run's statements, captured from a run on the reset lines; each
// replay is rolled back, so every round starts from them too.
void BM_HafakaRunStatementsBare(benchmark::State &state)
{
    Module &m = module();
    reset();
    const Statements statements = CaptureStatements([&] {
        if (m.form->Produce(allLines()) != 1)
            state.SkipWithError("the run failed");
    });
    reset();
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_HafakaRunStatementsBare)->Unit(benchmark::kMillisecond);

} // namespace

NUK_GUI_BENCHMARK_MAIN(g_db)

// The item catalogue search over 50,000 catalogue items, 5,000 aliases and
// 20,000 published supplier items: opening the list and a "+" word search,
// each against its own statements replayed bare through libpq on its
// session. The search may take at most 1.3 times its bare statements.
#include "BenchDatabase.h"
#include "LibpqReplay.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/Query.h"
#include "ui/orders/FindItemNuk.h"

#include <QApplication>

namespace {

// Times the search form's RunSearch against a bare replay of the SQL it sends. form() fills the
// catalogue and builds one form on first use, and both benchmarks share it. setState turns the
// benchmark argument into the form's search fields, so it must run before RunSearch or the
// capture. Each side also reports a row count, which should agree for the same argument.
BenchDatabase *g_db = nullptr;

OrdersProgram::TFindItemNuk &form()
{
    static OrdersProgram::TFindItemNuk *f = [] {
        // Runs once, before the form is built. Every reference finds its row: catalogue units fall
        // in 1 to 20, aliases point to N9 up to N45000, and supplier item S41 belongs to supplier
        // 2, whose unit -1 exists.
        g_db->db().exec(QStringLiteral(
            "INSERT INTO nuk.YmNuk (Ym,Teur) SELECT u,'unit '||u FROM generate_series(1,20) u;"
            "INSERT INTO nuk.ItemsNuk (Item,Teur,Ym) SELECT 'N'||i,'catalogue item '||i||' size '||(i%97),1+i%20 "
            "FROM generate_series(1,50000) i;"
            "INSERT INTO nuk.ItemsNukFile (Item,Haster) SELECT 'N'||i,CASE WHEN i%50=0 THEN 1 ELSE 0 END "
            "FROM generate_series(1,50000,7) i;"
            "INSERT INTO nuk.Kinuyim (Kinuy,Item,Teur) SELECT 'k'||i,'N'||(i*9),'alias '||i FROM generate_series(1,5000) i;"
            "INSERT INTO dbkbl.Spk (Spk,Name) SELECT s,'supplier '||s FROM generate_series(1,40) s;"
            "INSERT INTO nuk.YmSpk (Spk,Ym,Teur) SELECT s,'-1','unit' FROM generate_series(1,40) s;"
            "INSERT INTO nuk.ItemsSpk (Spk,Item,Teur,Ym,Prc,ItemNuk) SELECT 1+i%40,'S'||i,'list item '||i,'-1',i%300+0.5,"
            "'N'||i FROM generate_series(1,20000) i;"
            "INSERT INTO nuk.ItemsSpkFile (Spk,Item,InKblList) SELECT 1+i%40,'S'||i,1 FROM generate_series(1,20000) i;"
            "ANALYZE;"));
        auto *form = new OrdersProgram::TFindItemNuk(g_db->db().descriptor()->DatabaseName);
        return form;
    }();
    return *f;
}

void setState(OrdersProgram::TFindItemNuk &f, bool plusSearch)
{
    // Both fields are set each time, because the form is shared and would otherwise keep the
    // previous benchmark's search.
    f.SearchOn = plusSearch;
    f.SearchText = plusSearch ? QStringLiteral("+size 5") : QString();
}

void BM_FindItemNukOpen(benchmark::State &state)
{
    auto &f = form();
    setState(f, state.range(0) != 0);
    for (auto _ : state) {
        // Closed first so that every round opens the list anew; the capture below closes it too,
        // so both sides cover the same steps.
        f.Tb_ItemsNuk->Close();
        f.RunSearch();
        benchmark::DoNotOptimize(f.Tb_ItemsNuk->RecordCount());
    }
    state.counters["rows"] = f.Tb_ItemsNuk->RecordCount();
}
// Argument 0 opens the whole list, 1 runs the word search.
BENCHMARK(BM_FindItemNukOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FindItemNukBare(benchmark::State &state)
{
    auto &f = form();
    setState(f, state.range(0) != 0);
    const Statements statements = CaptureStatements([&] {
        f.Tb_ItemsNuk->Close();
        f.RunSearch();
    });
    // Taken from the captured run, since the replay goes past the form's dataset.
    state.counters["rows"] = f.Tb_ItemsNuk->RecordCount();
    ReplayThroughLibpq(state, RequireConnection(g_db->db().descriptor()), statements);
}
BENCHMARK(BM_FindItemNukBare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

NUK_GUI_BENCHMARK_MAIN(g_db)

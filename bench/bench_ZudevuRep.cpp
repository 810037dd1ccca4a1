// The site-orders report over 20,000 order lines (50,000 delivery-note lines
// received against them): the list opened and every page of the report laid
// out, against the statements they run replayed bare through libpq on the
// list's session. The goal is at most 1.3 times the bare statements.
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/zudevu/ScriptedZudevuUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "platform/report/QRPrinter.h"
#include "zudevu/DM.h"
#include "zudevu/ZudevuQuery.h"
#include "zudevu/ZudevuRep.h"

#include <QApplication>

namespace {

BenchDatabase *g_db = nullptr;

// ui is declared before dm because dm is built from a reference to it; members are destroyed in
// reverse order, so ui also outlives dm.
struct Module
{
    ScriptedZudevuUi ui;
    Zudevu::TDM dm{ui};
};

Module &module()
{
    // The lambda runs once, on the first call from either benchmark, so the rows are inserted a
    // single time. The object is never deleted.
    static Module *m = [] {
        auto *mod = new Module;
        mod->dm.DataModuleCreate();
        // Seven shares no factor with 16,000, so 16,000 consecutive note lines touch each of the
        // orders 1 to 16,000 once. The 50,000 lines therefore give those orders three receipts
        // each and 2,000 of them a fourth, while orders 16,001 to 20,000 stay without any.
        g_db->db().exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) SELECT 'P'||p,'Project '||p,1,0 FROM generate_series(1,20) p;"
            "INSERT INTO nuk.SpkZudevu (Pr,Spk,Num) SELECT 'P'||p,10+s,n FROM generate_series(1,20) p, "
            "generate_series(1,5) s, generate_series(1,40) n;"
            "INSERT INTO nuk.Zudevu (Ord,Pr,Spk,SpkOrder,ItemKblTeur,ItemSpkTeur,Kam,Fac,Prc,TarOrderAtar,Meushar,LeHafaka) "
            "SELECT o,'P'||(1+o%20),10+o%5,CASE WHEN o%3=0 THEN NULL ELSE 1+o%50 END,'item '||o,'supplier item '||o,"
            "o%17+1,1,12.5,TIMESTAMP '2025-01-01 00:00:00' + (o%400) * INTERVAL '1 day',o%2,1 "
            "FROM generate_series(1,20000) o;"
            "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Ord,Kam) SELECT 'P'||(1+o%20),10+o%5,'T'||(k%2000),k,o,1 "
            "FROM (SELECT k, 1+(k*7)%16000 AS o FROM generate_series(1,50000) k) x;"
            "ANALYZE;"));
        return mod;
    }();
    return *m;
}

// Closing first makes Open read the rows again. The report is built anew on each call, so no page
// laid out earlier is reused, and the options are set before Prepare lays the pages out.
void openAndLayOut(Module &m, benchmark::State &state)
{
    Zudevu::TZudevuQuery &list = *m.dm.Tb_Zudevu;
    list.Close();
    list.Open();
    Zudevu::TZudevuRep rep(list);
    rep.ShowTotals = true;
    rep.ApplyOptions();
    rep.Prepare();
    benchmark::DoNotOptimize(rep.QRPrinter()->PageCount());
    if (list.RecordCount() != 20000)
        state.SkipWithError("the list does not hold the 20,000 lines");
}

void BM_ZudevuReport(benchmark::State &state)
{
    Module &m = module();
    Zudevu::TZudevuQuery &list = *m.dm.Tb_Zudevu;
    list.SetReceipts(Zudevu::TZudevuQuery::TReceipts::Full);
    for (auto _ : state)
        openAndLayOut(m, state);
}
BENCHMARK(BM_ZudevuReport)->Unit(benchmark::kMillisecond);

void BM_ReportSelectBare(benchmark::State &state)
{
    Module &m = module();
    m.dm.Tb_Zudevu->SetReceipts(Zudevu::TZudevuQuery::TReceipts::Full);
    // Capturing around the whole of openAndLayOut puts the statements of the layout into the
    // baseline as well as those of opening the list.
    const Statements statements = CaptureStatements([&] { openAndLayOut(m, state); });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_ReportSelectBare)->Unit(benchmark::kMillisecond);

} // namespace

NUK_GUI_BENCHMARK_MAIN(g_db)

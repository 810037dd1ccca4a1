// Cancelling, restoring and copying a supplier order of 500 lines among
// 20,000 site-order lines: each must take at most a second. Each iteration
// runs a cancel and the restore that undoes it (so the order is the same
// every time), or a copy of all 500 lines into a new order.
#include "BenchDatabase.h"
#include "tests/zudevu/ScriptedZudevuUi.h"

#include "zudevu/DM.h"
#include "zudevu/SpkZudevuOrders.h"

#include <QApplication>

namespace {

BenchDatabase *g_db = nullptr;

struct Module
{
    ScriptedZudevuUi ui;
    Zudevu::TDM dm{ui};
};

Module &module()
{
    static Module *m = [] {
        auto *mod = new Module;
        mod->ui.user = QStringLiteral("dana");
        mod->ui.role = 3;
        mod->dm.DataModuleCreate();
        g_db->db().exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0);"
            "INSERT INTO nuk.SpkZudevu (Pr,Spk,Num,HufakBy,Tar) VALUES ('P1',10,1,'dana',LOCALTIMESTAMP);"
            "INSERT INTO nuk.Zudevu (Ord,Pr,Spk,SpkOrder,KamAtar,Kam,Prc,Meushar,MeusharZiud,ItemKblTeur,HufakBy,"
            "TarOrderAtar) SELECT o,'P1',10,CASE WHEN o<=500 THEN 1 END,1+o%7,1+o%7,2.5,1,1,'item '||o,'dana',"
            "LOCALTIMESTAMP FROM generate_series(1,20000) o;"
            "ANALYZE;"));
        return mod;
    }();
    return *m;
}

const Zudevu::TSpkOrderKey kOrder{QStringLiteral("P1"), 10, 1};

void BM_CancelAndRestore(benchmark::State &state)
{
    Module &m = module();
    Zudevu::TSpkZudevuOrders ops(m.dm);
    for (auto _ : state) {
        if (!ops.CancelOrder(kOrder) || !ops.RestoreOrder(kOrder))
            state.SkipWithError("refused");
    }
}
BENCHMARK(BM_CancelAndRestore)->Unit(benchmark::kMillisecond);

void BM_Copy500(benchmark::State &state)
{
    Module &m = module();
    Zudevu::TSpkZudevuOrders ops(m.dm);
    QList<int> ords;
    auto q = g_db->db().exec(QStringLiteral("SELECT Ord FROM nuk.Zudevu WHERE SpkOrder=1 AND Pr='P1' ORDER BY Ord"));
    while (q.next())
        ords << q.value(0).toInt();
    for (auto _ : state) {
        if (ops.CopyLines(kOrder, ords) == 0)
            state.SkipWithError("nothing copied");
    }
}
BENCHMARK(BM_Copy500)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BenchDatabase database;
    g_db = &database;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

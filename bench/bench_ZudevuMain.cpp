// The site-orders window's refresh of a list of 20,000 lines (status
// "כולם", every project), against its own statements replayed bare through
// libpq on its session. The refresh may take at most 1.3 times the bare
// read.
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/zudevu/ScriptedZudevuUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "zudevu/DM.h"
#include "zudevu/Main.h"
#include "zudevu/ZudevuQuery.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QRadioButton>

namespace {

BenchDatabase *g_db = nullptr;

struct Module
{
    ScriptedZudevuUi ui;
    Zudevu::TDM dm{ui};
    std::unique_ptr<Zudevu::TMain> main;
};

Module &module()
{
    static Module *m = [] {
        auto *mod = new Module;
        mod->ui.user = QStringLiteral("dana");
        mod->ui.role = 2;
        mod->dm.DataModuleCreate();
        g_db->db().exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) SELECT 'P'||p,'Project '||p,1,0 FROM generate_series(1,20) p;"
            "INSERT INTO dbkbl.Spk (Spk,Name) SELECT s,'Supplier '||s FROM generate_series(1,50) s;"
            "INSERT INTO nuk.Zudevu (Ord,Pr,Spk,KamAtar,Kam,Prc,Meushar,MeusharZiud,ItemKblTeur,TarOrderAtar) "
            "SELECT o,'P'||(1+o%20),1+o%50,1+o%7,1+o%7,2.5,o%2,1,'item '||o,LOCALTIMESTAMP FROM generate_series(1,20000) o;"
            "ANALYZE;"));
        mod->main = std::make_unique<Zudevu::TMain>(mod->dm);
        mod->main->IsActive = [] { return true; };
        mod->main->ShowWindow();
        // Every month and status: the statement has no values to bind.
        mod->main->MonthBox->setCurrentIndex(mod->main->MonthBox->findText(QStringLiteral("<כולם>")));
        mod->main->StatusButtons[0]->click();
        return mod;
    }();
    return *m;
}

void BM_Refresh(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state)
        m.main->RefreshTick();
    if (m.dm.Tb_Zudevu->RecordCount() != 20000)
        state.SkipWithError("not 20,000 lines");
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond);

void BM_BareSelect(benchmark::State &state)
{
    Module &m = module();
    const Statements statements = CaptureStatements([&] { m.main->RefreshTick(); });
    if (m.dm.Tb_Zudevu->RecordCount() != 20000)
        state.SkipWithError("not 20,000 lines");
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_BareSelect)->Unit(benchmark::kMillisecond);

} // namespace

NUK_GUI_BENCHMARK_MAIN(g_db)

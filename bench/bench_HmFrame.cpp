// The invoices list of 50,000 invoices with 300,000 lines, cost columns on:
// the list as the window makes it (its statement built from the filters,
// staged in the session table keyed by invoice, read into the list, the
// current invoice's lines opened) against the statements that refresh
// sends, captured once and replayed bare through libpq on the module's
// session, every value read. Goal: at most 1.3 times them. Compare the two
// interleaved:
//   --benchmark_enable_random_interleaving=true --benchmark_repetitions=5
#include "BenchDatabase.h"
#include "LibpqReplay.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/HmFrame.h"
#include "dunra/documents/InvoiceRules.h"
#include "dunra/documents/Main.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/dunra/documents/ScriptedInvoiceFormServices.h"
#include "tests/dunra/documents/ScriptedMainServices.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "platform/db/DbConnection.h"
#include "ui/controls/SpeedButton.h"

#include <QCheckBox>

namespace {

BenchDatabase *g_db = nullptr;

struct Window
{
    ScriptedDunraUi ui;
    Dunra::TDM dm{ui};
    ScriptedMainServices services;
    ScriptedInvoiceFormServices formServices;
    std::unique_ptr<Dunra::TMain> main;
    Window()
    {
        dm.DataModuleCreate();
        g_db->db().exec(QStringLiteral(
            "UPDATE nuk.Setup SET DunraDfltTkufa=0;"
            "INSERT INTO nuk.Pr (Pr,Teur,Active) SELECT 'P'||p,'Project '||p,1 FROM generate_series(1,20) p;"
            "INSERT INTO dbkbl.Spk (Spk,Name) SELECT s,'Supplier '||s FROM generate_series(1,50) s;"
            "INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash,AhuzMam) "
            "SELECT 'P'||(1+i%20),1+i%50,'H'||i,DATE '2026-01-01'+(i%300),DATE '2026-01-15'+((i%10)*31),"
            "DATE '2026-03-01',17 FROM generate_series(1,50000) i;"
            "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Kam,KamMugash,PrcMugash,Prc,Teur,Item,Mash,Failed) "
            "SELECT 'P'||(1+i%20),1+i%50,'H'||i,n,5,6,101,100,'Item '||n,'ITEM'||n,'M'||(n%10),0 "
            "FROM generate_series(1,50000) i, generate_series(1,6) n;"
            "ANALYZE;"));
        main = std::make_unique<Dunra::TMain>(dm, services, formServices);
        main->resize(1366, 740);
        main->FormShow();
        main->SpeedButton2->click();
        Dunra::THmFrame &f = *main->HmFrame;
        f.SetRole(Dunra::THmFrame::RoleAll);
        f.SetAccounting(Dunra::THmFrame::AllAccounting);
        f.CheckBox1->setChecked(true);
    }
};

Window &window()
{
    static Window *w = nullptr;
    if (!w)
        w = new Window;
    return *w;
}

void BM_InvoicesListWithCosts(benchmark::State &state)
{
    Window &w = window();
    for (auto _ : state)
        w.main->HmFrame->RefreshList();
    if (w.dm.Tb_Hm2->RecordCount() != 50000)
        state.SkipWithError("the list did not hold 50,000 invoices");
}
BENCHMARK(BM_InvoicesListWithCosts)->Unit(benchmark::kMillisecond)->Iterations(3);

// The refresh's own statements, captured as it runs and replayed bare
// through libpq on its session.
void BM_InvoicesListStatementsBare(benchmark::State &state)
{
    Window &w = window();
    const Statements statements = CaptureStatements([&] { w.main->HmFrame->RefreshList(); });
    if (w.dm.Tb_Hm2->RecordCount() != 50000)
        state.SkipWithError("the list did not hold 50,000 invoices");
    ReplayThroughLibpq(state, RequireConnection(w.dm.DB), statements);
}
BENCHMARK(BM_InvoicesListStatementsBare)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

NUK_GUI_BENCHMARK_MAIN(g_db)

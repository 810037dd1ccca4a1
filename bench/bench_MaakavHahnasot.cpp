// The payments follow-up over 200 projects × 50 contracts × 24 bills (each
// bill with an invoice document and two receipts): the window's refresh
// (bills into the grid, the totals strip, the current bill's invoices,
// receipts and files) against the statements it sends replayed bare through
// libpq on the module's session. Goal: the refresh within 1.5 × them.
#include "BenchDatabase.h"
#include "LibpqReplay.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/Query.h"
#include "platform/db/DbConnection.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/planning/DM_tkz.h"
#include "dizidu/planning/MaakavHahnasot.h"
#include "tests/support/QuietContractsUi.h"
#include "ui/controls/NukMonth.h"

#include <QApplication>

namespace {

// Times a full refresh of the payments window over 240,000 bills, and the SQL of that same refresh
// replayed bare. Either benchmark may run first: setUp fills the tables and builds g_ui, then g_dm
// on it, then g_form on that, once for both. Both go through refresh, so the captured statements
// are those of the timed work. main sets g_db before any benchmark runs and deletes the three
// objects in reverse order of building.
BenchDatabase *g_db = nullptr;
QuietContractsUi *g_ui = nullptr;
TDM *g_dm = nullptr;
TMaakavHahnasot *g_form = nullptr;

void setUp()
{
    // g_form is assigned only after the rows are in, so once it is set a second call must not
    // insert them again.
    if (g_form)
        return;
    InstallPlanningFacet();
    TestDatabase &db = g_db->db();
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) SELECT 'P'||p,'project '||p,1,0 FROM "
                           "generate_series(1,200) p"));
    db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Sivug,Adish,NoMaakavPay,Hoz_KblName) SELECT 'P'||p,"
                           "'T'||t,0,'contract '||t,1,1,0,0,'developer' FROM generate_series(1,200) p, "
                           "generate_series(1,50) t"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,TotMiztaber,Mam,MoedTash) SELECT 'P'||p,'T'||t,n,"
                           "DATE '2023-01-15'+n*INTERVAL '1 month',n*10000.5,17,DATE '2023-03-01'+n*INTERVAL '1 month' "
                           "FROM generate_series(1,200) p, generate_series(1,50) t, generate_series(1,24) n"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctMeusharNew (Pr,Tpr,Num,Hm,Tar,Total) SELECT Pr,Tpr,Num,'1',WorkMon,11700 "
                           "FROM nuk.ctHH"));
    // Both inserts that read nuk.ctHH need the bills in place first. The join with k gives each
    // bill receipts R1 and R2, 480,000 rows in all.
    db.exec(QStringLiteral("INSERT INTO nuk.ctHitkabel (Pr,Tpr,Num,TashNum,Sug,Total,TarPiraon) SELECT Pr,Tpr,Num,'R'||k,k,"
                           "5000,MoedTash FROM nuk.ctHH, generate_series(1,2) k"));
    db.exec(QStringLiteral("ANALYZE"));
    g_ui = new QuietContractsUi;
    g_dm = new TDM(*g_ui);
    g_dm->DataModuleCreate();
    g_form = new TMaakavHahnasot(*g_dm);
    g_form->show();
    QApplication::processEvents();
    // Bills n = 1 to 24 fall on 15 February 2023 to 15 January 2025, so this range leaves none
    // out.
    g_form->NukMonth1->SetAsDateTime(QDate(2023, 1, 15));
    g_form->NukMonth2->SetAsDateTime(QDate(2025, 12, 15));
    QApplication::processEvents();
}

void refresh(benchmark::State &state)
{
    g_form->Refresh();
    QApplication::processEvents();
    // 200 × 50 × 24 = 240,000. Any other count marks the run as failed, so a refresh that showed
    // fewer bills cannot pass as a fast one.
    if (g_form->Tb_HH->RecordCount() != 240000)
        state.SkipWithError("not every bill was shown");
}

void BM_RawSelect(benchmark::State &state)
{
    setUp();
    const Statements statements = CaptureStatements([&] { refresh(state); });
    ReplayThroughLibpq(state, RequireConnection(g_dm->DB), statements);
}
BENCHMARK(BM_RawSelect)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Refresh(benchmark::State &state)
{
    setUp();
    for (auto _ : state)
        refresh(state);
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        BenchDatabase database;
        g_db = &database;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        // The window goes first because it was built on the data module, and all three go while
        // the database and the application still exist.
        delete g_form;
        delete g_dm;
        delete g_ui;
    }
    return 0;
}

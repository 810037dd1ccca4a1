// The bills tab of the sub-project window on a contract with 120 bills
// (among 40 contracts of as many): switching to the tab opens the bills,
// sets the buttons by the current bill, the column groups and the totals
// strip under the grid. Goal: under 0.2 s.
#include "BenchDatabase.h"

#include "core/data/NukTable.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/BillsPage.h"
#include "dizidu/subproject/Main.h"
#include "dizidu/subproject/PageControl.h"
#include "dizidu/subproject/SubprojectPage.h"
#include "tests/support/QuietMain.h"

#include <QApplication>

namespace {

// Times the switch to the bills tab in the whole main window, run on Qt's offscreen platform.
// main() owns the database and hands it over in g_db; setUp() fills it, builds the window and the
// data module and opens contract T7 of project P1. The benchmark then goes back and forth between
// two tabs and times one direction only. g_db must be set before setUp() runs, and the window and
// DM are deleted while the database still exists.
BenchDatabase *g_db = nullptr;
QuietMain *g_main = nullptr;

void setUp()
{
    // The library may call a benchmark function several times while it looks for an iteration
    // count; rows and window are made on the first call only.
    if (g_main)
        return;
    InstallBillsFacet();
    TestDatabase &db = g_db->db();
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Project',1,0)"));
    db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,Hoz_Mdd,Hoz_KblName) SELECT 'P1','T'||t,n,"
                           "'contract '||t,2,1,1,'builder' FROM generate_series(1,40) t, generate_series(0,120) n"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,Tar,WasHufak,TotMiztaber,Nuk_Hit,Mam,TTS_Ahuz) "
                           "SELECT 'P1','T'||t,n,DATE '2015-01-15'+n*INTERVAL '1 month',DATE '2015-02-01'+n*INTERVAL "
                           "'1 month',1,n*10000.5,n*50,17,100 FROM generate_series(1,40) t, generate_series(1,120) n"));
    // Four rows a bill, 19,200 in all: for k = 1 to 4, Sug is k and Mdd goes 1, 0, 1, 0.
    db.exec(QStringLiteral("INSERT INTO nuk.ctHH_Mdd_Rikuz (Pr,Tpr,Num,Mdd,Sug,BtzBasis,Mik,Eikavon,Haf,ForHit) "
                           "SELECT 'P1','T'||t,n,k%2,k,n*1000.0*k,n*10,n*5,n*2,n*900 FROM generate_series(1,40) t,"
                           "generate_series(1,120) n, generate_series(1,4) k"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctHitkabel (Pr,Tpr,Num,TashNum,Sug,Total) SELECT 'P1','T'||t,n,'R'||n,"
                           "1+n%3,n*900 FROM generate_series(1,40) t, generate_series(1,120) n"));
    db.exec(QStringLiteral("ANALYZE"));
    static OfflineIndexService index;
    g_main = new QuietMain;
    g_main->RunsMessageLoop = false;
    g_main->SetIndexServiceClient(&index);
    DM = new TDM(*g_main);
    DM->DataModuleCreate();
    g_main->FormCreate();
    g_main->showMaximized();
    DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1"));
    g_main->NukListBoxNoDb1Change();
    DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T7"));
    g_main->NukListBoxNoDb2Change();
}

void BM_BillsTab(benchmark::State &state)
{
    setUp();
    for (auto _ : state) {
        g_main->PageControl1->SetActivePage(g_main->TabHH);
        QApplication::processEvents();
        // 120 is what T7 was given, so a tab that came up without its bills is reported as an
        // error and not as a fast time.
        if (DM->Tb_HH->RecordCount() < 120)
            state.SkipWithError("the bills did not open");
        state.PauseTiming();
        // Untimed: the tab must be left, or the next pass would ask for the page already shown.
        g_main->PageControl1->SetActivePage(g_main->TabHoz);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BillsTab)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // QApplication reads this when it is built, so it has to be set first.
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
        delete g_main;
        delete DM;
    }
    return 0;
}

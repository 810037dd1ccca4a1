// The contract tab on a contract with 500 advances, 200 files and 10,000
// items: switching to the tab (advances, reductions, discounts and files
// reopened, the inner page activated) must stay under 0.1 s.
#include "BenchDatabase.h"

#include "core/data/NukTable.h"
#include "core/lib/MddLib.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/ContractPage.h"
#include "dizidu/subproject/Main.h"
#include "dizidu/subproject/PageControl.h"
#include "dizidu/subproject/SubprojectPage.h"
#include "tests/support/QuietMain.h"

#include <QApplication>
#include <QTabWidget>

namespace {

// Times how long the contract tab takes to show one large contract, both as a full tab switch and
// as the page's own activation. The first benchmark to run fills the database and opens the window
// on that contract; later runs reuse both through these globals. main owns the database and
// publishes its address here before the benchmarks start, because setUp reads it.
BenchDatabase *g_db = nullptr;
QuietMain *g_main = nullptr;

// Runs its body once per process: g_main doubles as the done flag, so repeated calls neither
// insert the rows twice nor build a second window.
void setUp()
{
    if (g_main)
        return;
    TestDatabase &db = g_db->db();
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('12','בניין',1,0)"));
    db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,Status,Misgeret,IsSp,Hoz_Mik,"
                           "MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa) VALUES "
                           "('12','0003',0,'אינסטלציה','קבלן',2,1,0,0,10,2,2,2,4,1,1,1,1)"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik,Tot,MoedTash,Meushar0,Meushar,MovedToHH) "
                           "SELECT '12','0003',0,m,1000*m,TIMESTAMP '2024-01-15',m%2,0,0 FROM generate_series(1,500) m"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctHozFiles (Pr,Tpr,FileNum,Teur,Path) "
                           "SELECT '12','0003',f,'מסמך ' || f, f || '.pdf' FROM generate_series(1,200) f"));
    // The code is building, chapter, sub-chapter and item in 2+2+2+4 digits, matching the lengths
    // in the contract row: i=1234 gives 01 02 03 1234. For i=10000 lpad cuts the last part to
    // 1000, and building 10 keeps the code distinct from that of i=1000.
    db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Kam,Prc,Sug) "
                           "SELECT '12','0003',0,lpad((i/1000)::text,2,'0') || lpad(((i/100)%10)::text,2,'0') "
                           "|| lpad(((i/10)%10)::text,2,'0') || lpad(i::text,4,'0'),'סעיף ' || i,i,10,1 "
                           "FROM generate_series(1,10000) i"));
    // i/1000 runs from 0 to 10 over the items, hence eleven buildings.
    db.exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Teur) "
                           "SELECT '12','0003',0,lpad(b::text,2,'0'),'מבנה ' || b FROM generate_series(0,10) b"));
    // Static because the window is given its address and outlives this call.
    static OfflineIndexService index;
    g_main = new QuietMain;
    g_main->RunsMessageLoop = false;
    g_main->SetIndexServiceClient(&index);
    DM = new TDM(*g_main);
    DM->DataModuleCreate();
    g_main->FormCreate();
    g_main->showMaximized();
    DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("12"));
    g_main->NukListBoxNoDb1Change();
    DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("0003"));
    g_main->NukListBoxNoDb2Change();
}

void BM_SwitchToContractTab(benchmark::State &state)
{
    setUp();
    for (auto _ : state) {
        state.PauseTiming();
        g_main->PageControl1->SetActivePageSilently(g_main->TabPratim);
        // Drains the events of leaving the tab while the clock is stopped, so they are not charged
        // to the switch.
        QApplication::processEvents();
        state.ResumeTiming();
        g_main->PageControl1->SetActivePage(g_main->TabHoz);
        // Inside the timing, so the repainting counts.
        QApplication::processEvents();
    }
    // Checked once after the loop; the counts must follow the rows inserted in setUp.
    if (DM->Tb_Mikdamot->RecordCount() != 500 || DM->Tb_HozFiles->RecordCount() != 200)
        state.SkipWithError("the contract's lists were not opened");
}
BENCHMARK(BM_SwitchToContractTab)->Unit(benchmark::kMillisecond);

// The tab's own share of the switch (the rest is the window repainting).
void BM_ContractPageActivate(benchmark::State &state)
{
    setUp();
    for (auto _ : state) {
        g_main->ContractPage->Activate();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ContractPageActivate)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must precede QApplication, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        // The block makes the database go after the window and data module but before the
        // application object.
        BenchDatabase database;
        g_db = &database;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        delete g_main;
        delete DM;
    }
    return 0;
}

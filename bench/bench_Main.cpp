// The sub-project window on 200 projects of 50 contracts each: a change of
// contract (reload and layout with painting off) must stay under 0.2 s and
// a page switch under 0.1 s.
#include "BenchDatabase.h"

#include "core/data/NukTable.h"
#include "core/lib/MddLib.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/Main.h"
#include "tests/support/QuietMain.h"
#include "dizidu/subproject/PageControl.h"
#include "dizidu/subproject/SubprojectPage.h"

#include <QApplication>

namespace {


// Times two actions of the sub-project window, changing the contract and switching the page, by
// calling its handlers directly and then draining the event queue so that deferred layout and
// painting are counted. setUp builds the data and the window once, and both benchmarks share that
// window, so each selects the contracts it needs itself. The project chosen in setUp stays current
// throughout.
BenchDatabase *g_db = nullptr;
QuietMain *g_main = nullptr;

void setUp()
{
    if (g_main)
        return;
    TestDatabase &db = g_db->db();
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) SELECT lpad(p::text,4,'0'),"
                           "'פרויקט ' || p,1,0 FROM generate_series(1,200) p"));
    // Contracts 0007 and 0010 both get Sug 2 but differ in Misgeret (0 and 1) and IsSp (1 and 0).
    db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,Misgeret,IsSp) "
                           "SELECT lpad(p::text,4,'0'),lpad(t::text,4,'0'),0,'חוזה ' || t,'קבלן ' || t,"
                           "1 + t % 3,CASE WHEN t % 10 = 0 THEN 1 ELSE 0 END,t % 2 "
                           "FROM generate_series(1,200) p, generate_series(1,50) t"));
    // The window is given only a pointer to this object, so it is static to outlive setUp.
    static OfflineIndexService index;
    g_main = new QuietMain;
    g_main->RunsMessageLoop = false;
    g_main->SetIndexServiceClient(&index);
    DM = new TDM(*g_main);
    DM->DataModuleCreate();
    g_main->FormCreate();
    g_main->showMaximized();
    // Contract codes repeat in all 200 projects, so a project is made current before the
    // benchmarks look up a contract by its code alone.
    DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("0100"));
    g_main->NukListBoxNoDb1Change();
}

void BM_ContractChange(benchmark::State &state)
{
    setUp();
    int i = 0;
    for (auto _ : state) {
        // An ordinary and a framework contract in turn: the layout changes.
        DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), (i++ % 2) ? QStringLiteral("0010") : QStringLiteral("0007"));
        g_main->NukListBoxNoDb2Change();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ContractChange)->Unit(benchmark::kMillisecond);

void BM_PageSwitch(benchmark::State &state)
{
    setUp();
    // Fixes the contract, since the contract benchmark may have ended on either of its two and the
    // layout depends on which is current.
    DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("0007"));
    g_main->NukListBoxNoDb2Change();
    int i = 0;
    for (auto _ : state) {
        // Starts with TabHH and then alternates, so each round asks for a different page from the
        // round before. The casts give both branches one type.
        g_main->PageControl1->SetActivePage((i++ % 2) ? static_cast<QWidget *>(g_main->TabHoz)
                                                      : static_cast<QWidget *>(g_main->TabHH));
        QApplication::processEvents();
    }
}
BENCHMARK(BM_PageSwitch)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when the application object is built, so this must come first;
    // no display is then needed.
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

// The settings page against the bill-of-quantities page of a contract with
// 10,000 items: a switch either way must stay under 0.1 s.
#include "BenchDatabase.h"

#include "core/data/NukTable.h"
#include "core/lib/MddLib.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/Main.h"
#include "dizidu/subproject/PageControl.h"
#include "dizidu/subproject/SubprojectPage.h"
#include "tests/support/QuietMain.h"

#include <QApplication>

namespace {

// Times page switches in a real main window drawn on Qt's offscreen platform. setUp seeds one
// project with two contracts, builds the window and its data module, and selects the project and
// the large contract; the benchmark then flips between two tabs. The window and DM are globals
// that main deletes while the application and database still exist.
BenchDatabase *g_db = nullptr;
QuietMain *g_main = nullptr;

void setUp()
{
    // The library may call the benchmark function several times while it settles on a round count;
    // the seed and window are made only the first time.
    if (g_main)
        return;
    TestDatabase &db = g_db->db();
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz,UniformItems) VALUES ('0001','מגורים',1,0,1)"));
    db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,Misgeret,IsSp,Status,MivneLen,PrkLen,"
                           "TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa) VALUES "
                           "('0001','0001',0,'שלד','קבלן',2,0,0,1,2,2,2,4,1,1,1,1),"
                           "('0001','0002',0,'גמר','קבלן',3,0,0,1,2,2,2,4,1,1,1,1)"));
    // The code follows the contract's part lengths 2, 2, 2 and 4: i = 1234 gives 01, 02, 01 and
    // 0034, so 0102010034.
    db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Kam,Prc) SELECT '0001','0001',0,"
                           "lpad((i / 1000)::text,2,'0') || lpad((i / 100 % 10)::text,2,'0') || '01' || "
                           "lpad((i % 100)::text,4,'0'),'סעיף ' || i,'M',i,10 FROM generate_series(0,9999) i"));
    // Static because the window is given its address and lives on after setUp returns.
    static OfflineIndexService index;
    g_main = new QuietMain;
    g_main->RunsMessageLoop = false;
    g_main->SetIndexServiceClient(&index);
    DM = new TDM(*g_main);
    DM->DataModuleCreate();
    g_main->FormCreate();
    g_main->showMaximized();
    // The project is placed and its change handler called by hand before the same is done for the
    // contract.
    DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("0001"));
    g_main->NukListBoxNoDb1Change();
    DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("0001"));
    g_main->NukListBoxNoDb2Change();
}

void BM_SettingsToBoQ(benchmark::State &state)
{
    setUp();
    int i = 0;
    for (auto _ : state) {
        // Even rounds show TabKK and odd ones TabPratim, so each round is a real switch.
        g_main->PageControl1->SetActivePage((i++ % 2) ? static_cast<QWidget *>(g_main->TabPratim)
                                                      : static_cast<QWidget *>(g_main->TabKK));
        // Kept inside the timed round so that events posted by the switch are counted too.
        QApplication::processEvents();
    }
}
BENCHMARK(BM_SettingsToBoQ)->Unit(benchmark::kMillisecond);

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
        delete g_main;
        delete DM;
    }
    return 0;
}

// The bill-of-quantities page of the sub-project window. Goals: the page
// opened on a contract of 10,000 items over 20 spaces (items rebuilt, total
// computed, grid shown) under 0.15 s; a move of the matrix's page bar (a
// page of 100 of 300 spaces rebuilt on the same item) under 0.5 s. Each has
// its bare side: the same step's own statements, captured once and replayed
// through libpq on the module's session. Compare them interleaved:
//   --benchmark_enable_random_interleaving=true --benchmark_repetitions=9
#include "BenchDatabase.h"
#include "LibpqReplay.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/lib/QueryFactory.h"
#include "core/data/NukTable.h"
#include "core/lib/IndexServiceHttp.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/BoqPage.h"
#include "dizidu/subproject/Main.h"
#include "dizidu/subproject/PageControl.h"
#include "dizidu/subproject/SubprojectPage.h"
#include "tests/support/QuietMain.h"

#include <QApplication>
#include <QSlider>

namespace {

// Times two steps of the page and replays the statements each one sends, so that the program's own
// cost can be told from the database's. setUp() seeds a project for each step and builds one
// window and data module for all the benchmarks. toBoqPage() and toMatrixPage() bring that shared
// window to the right contract and tab; openBoqPage() and moveMatrixPage() are the steps
// themselves, used both for timing and for capturing. main() sets g_db before the benchmarks run
// and deletes the window and DM before the database goes.
BenchDatabase *g_db = nullptr;
QuietMain *g_main = nullptr;

void setUp()
{
    if (g_main)
        return;
    TestDatabase &db = g_db->db();
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Twenty',1,0),('P2','Three hundred',1,0)"));
    db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Misgeret,IsSp,Status,Hoz_TTS_Ahuz,MivneLen,PrkLen,"
                           "TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa) VALUES "
                           "('P1','T1',0,'Items',3,0,1,1,100,2,2,2,3,1,1,1,1),"
                           "('P2','T2',0,'Matrix',3,0,1,1,100,2,2,2,3,1,1,1,1)"));
    db.exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur,Sug) SELECT 'P1','S'||lpad(CAST(s AS text),3,'0'),"
                           "'Space '||s,1 FROM generate_series(1,20) s"));
    db.exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur,Sug) SELECT 'P2','S'||lpad(CAST(s AS text),3,'0'),"
                           "'Space '||s,1 FROM generate_series(1,300) s"));
    // Nine digits in parts of 2, 2, 2 and 3, the lengths given to both contracts above. Item i =
    // 1234 becomes 01, 02, 03, 004, that is 010203004.
    const QString code = QStringLiteral("lpad(CAST(i/1000 AS text),2,'0')||lpad(CAST(i/100%10 AS text),2,'0')||"
                                        "lpad(CAST(i/10%10 AS text),2,'0')||lpad(CAST(i%10 AS text),3,'0')");
    // arg() replaces only the lowest-numbered marker, here %1, so the modulo in i%997 stays as
    // SQL. A second arg() on this string would take a modulo sign for a marker.
    db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,DoSikum) SELECT 'P1','T1',0,%1,"
                           "'item '||i,'m',i%997+0.37,2,1 FROM generate_series(0,9999) i").arg(code));
    db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT k.Pr,k.Tpr,0,k.Sa,"
                           "'S'||lpad(CAST(s AS text),3,'0'),s FROM nuk.ctKK k, generate_series(1,20) s WHERE k.Tpr='T1'"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,DoSikum) SELECT 'P2','T2',0,%1,"
                           "'item '||i,'m',i%97+0.5,2,1 FROM generate_series(0,999) i").arg(code));
    // An item is in the spaces whose number ends in the last digit of its code: item 000505005 is
    // in 5, 15, ... 295, which makes 30 of the 300 spaces and 30,000 rows for the contract.
    db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT k.Pr,k.Tpr,0,k.Sa,"
                           "'S'||lpad(CAST(s AS text),3,'0'),s FROM nuk.ctKK k, generate_series(1,300) s "
                           "WHERE k.Tpr='T2' AND s%10=CAST(right(k.Sa,1) AS integer)"));
    // Runs after both contracts have their space rows, as it adds those up: each item of T1 gets 1
    // + 2 + ... + 20 = 210.
    db.exec(QStringLiteral("UPDATE nuk.ctKK k SET Kam=(SELECT SUM(Kam) FROM nuk.ctKam c WHERE c.Pr=k.Pr AND c.Tpr=k.Tpr "
                           "AND c.Num=0 AND c.Sa=k.Sa)"));
    db.exec(QStringLiteral("ANALYZE"));
    static OfflineIndexService index;
    g_main = new QuietMain;
    g_main->RunsMessageLoop = false;
    g_main->SetIndexServiceClient(&index);
    DM = new TDM(*g_main);
    DM->DataModuleCreate();
    // NUK_BENCH_LOG_MS=<ms>: the data module's statements slower than that
    // go to the cluster's log with their durations.
    if (const QByteArray ms = qgetenv("NUK_BENCH_LOG_MS"); !ms.isEmpty())
        ExecSql(DM->DB, QStringLiteral("SET log_min_duration_statement=%1").arg(ms.toInt()));
    g_main->FormCreate();
    g_main->showMaximized();
}

// The project is placed before the contract, each followed by its list's change handler.
// Benchmarks call this again on entry because interleaved repetitions may have left the window on
// the other project.
void openContract(const char *pr, const char *tpr)
{
    DM->Tb_Pr->Locate(QStringLiteral("Pr"), QLatin1String(pr));
    g_main->NukListBoxNoDb1Change();
    DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), QLatin1String(tpr));
    g_main->NukListBoxNoDb2Change();
}

void toBoqPage()
{
    setUp();
    openContract("P1", "T1");
    g_main->PageControl1->SetActivePage(g_main->TabKK);
    g_main->PageControlKK->SetActivePage(g_main->TabKK_Ragil);
}

void openBoqPage()
{
    // The items are rebuilt: as after a change of contract or filter.
    DM->Projects->RefreshContractDatasets();
    // Cleared on each pass, so that no pass starts from the filter text the one before it left.
    DM->LastKKFilter.clear();
    g_main->BoqPage->Activate(false);
    // Part of the step: work that Activate leaves in the event queue is counted too.
    QApplication::processEvents();
    benchmark::DoNotOptimize(DM->Tb_KK->RecordCount());
}

void BM_BoqPageOpen(benchmark::State &state)
{
    toBoqPage();
    for (auto _ : state)
        openBoqPage();
}
BENCHMARK(BM_BoqPageOpen)->Unit(benchmark::kMillisecond);

void BM_BoqPageOpenBare(benchmark::State &state)
{
    toBoqPage();
    // One opening ahead of the capture, so that what is captured is a repeated opening, like those
    // BM_BoqPageOpen times.
    openBoqPage();
    ReplayThroughLibpq(state, RequireConnection(DM->DB), CaptureStatements(openBoqPage));
}
BENCHMARK(BM_BoqPageOpenBare)->Unit(benchmark::kMillisecond);

void toMatrixPage()
{
    setUp();
    openContract("P2", "T2");
    g_main->PageControl1->SetActivePage(g_main->TabKK);
    g_main->PageControlKK->SetActivePage(g_main->TabKK_Sp);
    // The item built from i = 555; it stays the current one while the pages move.
    DM->Tb_KamInSp->Locate(QStringLiteral("Sa"), QStringLiteral("000505005"));
}

void moveMatrixPage()
{
    QSlider *bar = g_main->BoqPage->TrackBar2;
    // Steps forward and wraps: with positions 0 to 2 it goes 0, 1, 2, 0. The value has to change
    // each time, since a QSlider set to the value it already has signals nothing.
    bar->setValue((bar->value() + 1) % (bar->maximum() + 1));
    QApplication::processEvents();
    benchmark::DoNotOptimize(DM->Tb_KamInSp->FieldCount());
}

void BM_MatrixPageMove(benchmark::State &state)
{
    toMatrixPage();
    for (auto _ : state)
        moveMatrixPage();
}
BENCHMARK(BM_MatrixPageMove)->Unit(benchmark::kMillisecond);

// The statements of three moves (every page once).
void BM_MatrixPageMoveBare(benchmark::State &state)
{
    toMatrixPage();
    // Three moves bring the bar back to where it began. A replay therefore costs three moves, to
    // be set against three times the figure of BM_MatrixPageMove.
    const Statements moves = CaptureStatements([] {
        for (int i = 0; i < 3; ++i)
            moveMatrixPage();
    });
    ReplayThroughLibpq(state, RequireConnection(DM->DB), moves);
    state.SetLabel("three moves");
}
BENCHMARK(BM_MatrixPageMoveBare)->Unit(benchmark::kMillisecond);

// The data module's share of the two, for comparison.
void BM_ItemsOnly(benchmark::State &state)
{
    setUp();
    openContract("P1", "T1");
    g_main->PageControl1->SetActivePage(g_main->TabKK);
    g_main->PageControlKK->SetActivePage(g_main->TabKK_Ragil);
    for (auto _ : state) {
        // The same resets as in openBoqPage(), but the total and the items are asked of DM
        // directly, without the page's Activate or the event queue. The gap to BM_BoqPageOpen is
        // roughly what the page adds.
        DM->Projects->RefreshContractDatasets();
        DM->LastKKFilter.clear();
        DM->KKTotalsKey.clear();
        DM->ShowKKTotal();
        DM->OpenKK(true);
        benchmark::DoNotOptimize(DM->Tb_KK->RecordCount());
    }
}
BENCHMARK(BM_ItemsOnly)->Unit(benchmark::kMillisecond);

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

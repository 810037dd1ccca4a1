// The cost of one contract must follow the contract, not the database. The
// same contract by spaces (10,000 items in 20 spaces, reports of two bills)
// is measured alone in its database (the "/1" runs) and among many such
// contracts in another database of the same cluster (the "/50" runs: 10
// projects of 5 contracts each, reports of one bill in each other
// contract): its BoQ page may differ by at most 1.1 times between the two
// and stays under 0.15 s; the items view (OpenKK), the space matrix page and
// the report view (OpenDiv) by at most 1.2 times, and OpenKK stays within
// 1.3 times of its own statement sent bare; the execution-report page (its
// first page of 100 items, read through the kept rows' key) by at most 1.1
// times. Both databases are built first, set-based (build
// times are printed; NUK_BENCH_CONTRACTS sets another number; with
// NUK_BENCH_DUMP set each database's rows are dumped once it is loaded and
// first opened, RowDump.h), so the runs
// of either may come in any order: compare them with
//   --benchmark_enable_random_interleaving=true --benchmark_repetitions=9
// which alternates the two at random, so that a change of the machine's
// load falls on both alike. A run first switches the program to its
// database when the last run used the other one (a new window and data
// module, outside the timing) and opens its view once untimed.
#include "BenchDatabase.h"
#include "RowDump.h"
#include "StatementProfile.h"

#include "core/data/AppNuk.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/PlanSettings.h"
#include "dizidu/subproject/BoqPage.h"
#include "dizidu/subproject/DivPage.h"
#include "dizidu/subproject/Main.h"
#include "dizidu/subproject/PageControl.h"
#include "dizidu/subproject/SubprojectPage.h"
#include "platform/base/Settings.h"
#include "platform/db/DbConnection.h"
#include "tests/support/QuietMain.h"

#include <QApplication>
#include <algorithm>
#include <QElapsedTimer>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cstdio>

namespace {

BenchDatabase *g_db = nullptr;
// The database of the contract among many (the bench's own holds it alone).
TestDatabase *g_manyDb = nullptr;

// The report view and the execution-report page show the bill after the
// last produced one.
class ScaleMain : public QuietMain
{
public:
    int ReportBillNumber() override { return 3; }
    int MatrixBillNumber() override { return 3; }
};

ScaleMain *g_main = nullptr;
// The database the window and data module are connected to.
TestDatabase *g_openDb = nullptr;

// Contracts P01/T01 .. P10/T05 up to count (P01/T01 first) in a database
// of the template's state, each of 10,000 items in the 20 spaces of its
// project; P01/T01 reports bills 1 and 2, the others bill 1.
void build(TestDatabase &db, int count)
{
    QElapsedTimer timer;
    timer.start();
    const QString contracts = QStringLiteral("(SELECT 'P'||lpad(CAST((c-1)/5+1 AS text),2,'0') AS Pr,"
                                             "'T'||lpad(CAST((c-1)%5+1 AS text),2,'0') AS Tpr FROM "
                                             "generate_series(1,%1) c)")
                                  .arg(count);
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) SELECT DISTINCT x.Pr,'Project '||x.Pr,1,0 FROM %1 x "
                           "WHERE NOT EXISTS (SELECT 1 FROM nuk.Pr p WHERE p.Pr=x.Pr)")
                .arg(contracts));
    db.exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur,Sug) SELECT p.Pr,'S'||lpad(CAST(s AS text),3,'0'),"
                           "'Space '||s,1 FROM (SELECT DISTINCT Pr FROM %1 x) p, generate_series(1,20) s "
                           "WHERE NOT EXISTS (SELECT 1 FROM nuk.tkzSp t WHERE t.Pr=p.Pr)")
                .arg(contracts));
    db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Misgeret,IsSp,Status,Hoz_TTS_Ahuz,Hoz_Han,MivneLen,"
                           "PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa) SELECT Pr,Tpr,0,'Works '||Tpr,3,0,"
                           "1,1,100,5,2,2,2,3,1,1,1,1 FROM %1 x")
                .arg(contracts));
    db.exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Han) SELECT x.Pr,x.Tpr,0,lpad(CAST(m AS text),2,'0'),"
                           "m FROM %1 x, generate_series(0,9) m")
                .arg(contracts));
    const QString code = QStringLiteral("lpad(CAST(i/1000 AS text),2,'0')||lpad(CAST(i/100%10 AS text),2,'0')||"
                                        "lpad(CAST(i/10%10 AS text),2,'0')||lpad(CAST(i%10 AS text),3,'0')");
    db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,DoSikum,DoHan,Mash) SELECT x.Pr,x.Tpr,0,%2,"
                           "'item '||i,'m',i%997+0.37,2,1,1,'M1' FROM %1 x, generate_series(0,9999) i ORDER BY 1,2,4")
                .arg(contracts, code));
    db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT k.Pr,k.Tpr,0,k.Sa,"
                           "'S'||lpad(CAST(s AS text),3,'0'),s*1.5 FROM %1 x JOIN nuk.ctKK k ON (k.Pr=x.Pr AND "
                           "k.Tpr=x.Tpr AND k.Num=0), generate_series(1,20) s ORDER BY 1,2,4,5")
                .arg(contracts));
    db.exec(QStringLiteral("UPDATE nuk.ctKK k SET Kam=30*21/2*1.5 FROM %1 x WHERE k.Pr=x.Pr AND k.Tpr=x.Tpr").arg(contracts));
    db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak) SELECT x.Pr,x.Tpr,n,1 FROM %1 x, "
                           "generate_series(1,2) n WHERE n=1 OR (x.Pr='P01' AND x.Tpr='T01')")
                .arg(contracts));
    db.exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam,BtzHelki) SELECT k.Pr,k.Tpr,h.Num,k.Sa,k.Sp,"
                           "k.Kam*h.Num/3,CASE WHEN h.Num=2 THEN 50 ELSE NULL END FROM %1 x JOIN nuk.ctHH h ON "
                           "(h.Pr=x.Pr AND h.Tpr=x.Tpr) JOIN nuk.ctKam k ON (k.Pr=x.Pr AND k.Tpr=x.Tpr AND k.Num=0) "
                           "ORDER BY 1,2,3,4,5")
                .arg(contracts));
    // As autovacuum leaves a database in use: measured right after the load,
    // the first reads would set the new rows' hint bits and race the
    // vacuum of the grown tables.
    db.exec(QStringLiteral("VACUUM ANALYZE"));
    std::fprintf(stderr, "%d contracts in the database: built in %.1f s\n", count, timer.elapsed() / 1000.0);
}

// The window and data module on DB's contract P01/T01; a new pair when they
// were on the other database.
void openContract(TestDatabase &db)
{
    if (g_openDb != &db) {
        delete g_main;
        g_main = nullptr;
        delete DM;
        DM = nullptr;
        // The program reads its database from the settings when it first
        // connects, as at a start.
        DestroyAppObject();
        NukSettings::setValue(QStringLiteral("Database"), QStringLiteral("Name"), db.name());
        static OfflineIndexService index;
        g_main = new ScaleMain;
        g_main->RunsMessageLoop = false;
        g_main->SetIndexServiceClient(&index);
        DM = new TDM(*g_main);
        DM->DataModuleCreate();
        g_main->FormCreate();
        g_main->showMaximized();
        g_openDb = &db;
        // The first open's upgrade made the kept figures of every contract
        // in one write: vacuumed and analyzed as the server's own upkeep
        // leaves them.
        static QSet<TestDatabase *> kept;
        if (!kept.contains(&db)) {
            db.exec(QStringLiteral("VACUUM ANALYZE"));
            kept.insert(&db);
            // The fixture's rows as the runs find them (NUK_BENCH_DUMP),
            // to compare two ways of loading it.
            DumpRows(RequireConnection(DM->DB), &db == g_manyDb ? QStringLiteral("many") : QStringLiteral("alone"));
        }
    }
    DM->Tb_Pr->Close();
    DM->Tb_Pr->Open();
    DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P01"));
    g_main->NukListBoxNoDb1Change();
    DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T01"));
    g_main->NukListBoxNoDb2Change();
}

// Opens the contract in the database of the run ("/1" alone, else among
// many) and runs the measured step once untimed: a switch of database
// leaves the server's caches of the other one.
template<typename Step>
void prepare(benchmark::State &state, Step step)
{
    openContract(state.range(0) == 1 ? g_db->db() : *g_manyDb);
    step();
}

void BM_BoqPage(benchmark::State &state)
{
    const auto step = [&state] {
        DM->Projects->RefreshContractDatasets();
        DM->LastKKFilter.clear();
        g_main->BoqPage->Activate(false);
        QApplication::processEvents();
        if (DM->Tb_KK->RecordCount() != 10000)
            state.SkipWithError("not every item");
    };
    const auto toPage = [step] {
        g_main->PageControl1->SetActivePage(g_main->TabKK);
        g_main->PageControlKK->SetActivePage(g_main->TabKK_Ragil);
        step();
    };
    prepare(state, toPage);
    for (auto _ : state)
        step();
}

void BM_OpenKK(benchmark::State &state)
{
    const auto step = [&state] {
        DM->Tb_KK->Close();
        DM->OpenKK(true);
        if (DM->Tb_KK->RecordCount() != 10000)
            state.SkipWithError("not every item");
    };
    prepare(state, step);
    for (auto _ : state)
        step();
}

void BM_OpenKKBare(benchmark::State &state)
{
    prepare(state, [] {
        DM->Tb_KK->Close();
        DM->OpenKK(true);
    });
    const QString sql = DM->Tb_KK->SQL.Text();
    QSqlDatabase db = RequireConnection(DM->DB).database();
    // The statement as the module sends it: under the same planner settings.
    const ItemsBySpacePlan plan(RequireConnection(DM->DB));
    for (auto _ : state) {
        if (ReadEveryValue(db, sql) != 10000)
            state.SkipWithError("not every item");
    }
}

// The BoQ space matrix builds the page of items shown, not every item.
void BM_MatrixPage(benchmark::State &state)
{
    const auto step = [&state] {
        DM->Tb_KamInSp->Close();
        DM->OpenKamInSp(true);
        const int page = g_main->MatrixItemPageSize(TItemMatrix::Boq);
        if (page <= 0 || DM->Tb_KamInSp->RecordCount() != std::min(page, 10000))
            state.SkipWithError("not the page of items");
    };
    prepare(state, step);
    for (auto _ : state)
        step();
}

void BM_OpenDiv(benchmark::State &state)
{
    const auto step = [&state] {
        DM->Tb_Div->Close();
        DM->OpenDiv();
        if (DM->Tb_Div->RecordCount() != 10000)
            state.SkipWithError("not every item");
    };
    prepare(state, step);
    for (auto _ : state)
        step();
}

// The execution-report page as the view opens it: the first page of 100
// items of the bill after the last, with no condition chosen (the spaces
// and the page's items read through the kept rows' keys).
void BM_ReportPage(benchmark::State &state)
{
    const auto step = [&state] {
        DM->Tb_DivSp->Close();
        DM->RefreshDivSp();
        if (DM->Tb_DivSp->RecordCount() != TDivPage::MatrixItemsPerPage || !DM->DivSpItemsByKey)
            state.SkipWithError("not the first page read by key");
    };
    prepare(state, step);
    // Where the time goes, when NUK_BENCH_PROFILE or NUK_BENCH_EXPLAIN asks.
    const StatementProfile profile(RequireConnection(DM->DB));
    for (auto _ : state)
        step();
}

// The number of contracts among many: 50 unless the environment
// asks for fewer (NUK_BENCH_CONTRACTS) on a machine too busy to build 50.
int manyContracts()
{
    const int n = qEnvironmentVariableIntValue("NUK_BENCH_CONTRACTS");
    return n > 1 ? n : 50;
}

BENCHMARK(BM_BoqPage)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenKK)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenKKBare)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixPage)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDiv)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportPage)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoqPage)->Arg(manyContracts())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenKK)->Arg(manyContracts())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenKKBare)->Arg(manyContracts())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixPage)->Arg(manyContracts())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDiv)->Arg(manyContracts())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportPage)->Arg(manyContracts())->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    {
        benchmark::Initialize(&argc, argv);
        BenchDatabase database;
        g_db = &database;
        TestDatabase many;
        g_manyDb = &many;
        build(database.db(), 1);
        build(many, manyContracts());
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        delete g_main;
        delete DM;
        DM = nullptr;
    }
    return 0;
}

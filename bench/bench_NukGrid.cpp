// Opening a grid over 100,000 rows: the time to the first painted screen and
// to one incremental-search key. The widening of number, date and code
// columns to their widest value (the first 2,000 rows of each measured, at
// each open and again after the dataset's own after-open steps): a reopen
// with the grid against the same reopen bare (no grid), and the fit alone.

#include "bench/BenchDatabase.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "platform/db/DataSource.h"
#include "ui/grid/NukGrid.h"

#include <QApplication>
#include <QTest>

static BenchDatabase *g_db = nullptr;

static void prepare()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    g_db->db().descriptor();
    g_db->db().exec("CREATE TABLE nuk.bench_grid (id integer PRIMARY KEY, title varchar(40), amount double precision)");
    g_db->db().exec("INSERT INTO nuk.bench_grid SELECT g, 'item ' || lpad(CAST(g AS varchar), 6, '0'), "
                    "(g % 1000) - 500.25 FROM generate_series(1, 100000) g");
    // Only the last row starts with z: a search for it walks the whole cache.
    g_db->db().exec("UPDATE nuk.bench_grid SET title = 'zz last' WHERE id = 100000");
}

static void prepareFit()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    g_db->db().descriptor();
    g_db->db().exec("CREATE TABLE nuk.bench_gridfit (id integer PRIMARY KEY, sa varchar(20), teur varchar(60), "
                    "prc double precision, kam double precision, tar date)");
    g_db->db().exec("INSERT INTO nuk.bench_gridfit SELECT g, '01.01.' || lpad(CAST(g % 100 AS varchar), 2, '0') || '.' "
                    "|| lpad(CAST(g % 10000 AS varchar), 4, '0'), 'בטון ב-30 לקירות ' || g, (g % 5000) * 250.5 - 600000, "
                    "g % 97, DATE '2026-01-01' + g % 365 FROM generate_series(1, 100000) g");
}

// The list of items with a code, a description, a price, a quantity and a
// date, as the programs' windows show them (amounts with separators).
struct FitForm {
    QWidget form;
    TNukTable table;
    TDataSource source{nullptr, &table};
    TNukGrid *grid = nullptr;
    explicit FitForm(bool withGrid)
    {
        form.resize(1000, 600);
        table.DatabaseName = QStringLiteral("DB");
        table.SetTableName(QStringLiteral("bench_gridfit"));
        table.SetIndexFieldNames(QStringLiteral("id"));
        table.AfterOpen = [](TDataSet &ds) {
            ds.FieldByName(QStringLiteral("prc")).DisplayFormat = QStringLiteral("#,##0.00");
            ds.FieldByName(QStringLiteral("kam")).DisplayFormat = QStringLiteral("#,##0.##");
        };
        if (!withGrid)
            return;
        grid = new TNukGrid(&form);
        grid->resize(1000, 600);
        grid->SaveUserLayout = false;
        grid->SetDataSource(&source);
        for (const char *field : {"id", "sa", "teur", "prc", "kam", "tar"})
            grid->AddColumn(QLatin1String(field), QLatin1String(field), 40);
        grid->ApplyColumns();
        form.show();
    }
};

// Close and open again, and the events after it (the second fit waits for
// them), with the grid or bare.
static void reopen(benchmark::State &state, bool withGrid)
{
    prepareFit();
    FitForm f(withGrid);
    f.table.Open();
    QApplication::processEvents();
    for (auto _ : state) {
        f.table.Close();
        f.table.Open();
        QApplication::processEvents();
    }
}
static void BM_ReopenWithGrid(benchmark::State &state) { reopen(state, true); }
BENCHMARK(BM_ReopenWithGrid)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
static void BM_ReopenBare(benchmark::State &state) { reopen(state, false); }
BENCHMARK(BM_ReopenBare)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

static void BM_FitWholeValueColumns(benchmark::State &state)
{
    prepareFit();
    FitForm f(true);
    f.table.Open();
    QApplication::processEvents();
    for (auto _ : state)
        f.grid->FitWholeValueColumns();
}
BENCHMARK(BM_FitWholeValueColumns)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

struct GridForm {
    QWidget form;
    TNukTable table;
    TDataSource source{nullptr, &table};
    TNukGrid *grid;
    GridForm()
    {
        form.resize(800, 600);
        table.DatabaseName = QStringLiteral("DB");
        table.SetTableName(QStringLiteral("bench_grid"));
        table.SetIndexFieldNames(QStringLiteral("id"));
        grid = new TNukGrid(&form);
        grid->resize(800, 600);
        grid->SaveUserLayout = false;
        grid->SetDataSource(&source);
    }
};

static void BM_OpenAndFirstPaint(benchmark::State &state)
{
    prepare();
    for (auto _ : state) {
        GridForm f;
        f.table.Open();
        f.form.show();
        QImage image = f.grid->viewport()->grab().toImage();
        benchmark::DoNotOptimize(image);
        state.PauseTiming();
        f.form.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAndFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_IncrementalSearchKey(benchmark::State &state)
{
    prepare();
    GridForm f;
    f.table.Open();
    f.form.show();
    f.grid->SetSelectedIndex(state.range(0));
    f.grid->setFocus();
    for (auto _ : state) {
        f.table.First();
        f.grid->ClearSearchText();
        QTest::keyClick(f.grid, state.range(0) == 1 ? 'z' : '4');
        QImage image = f.grid->viewport()->grab().toImage();
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_IncrementalSearchKey)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(10);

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

// Opening a grid over 100,000 rows: the time to the first painted screen and
// to one incremental-search key.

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

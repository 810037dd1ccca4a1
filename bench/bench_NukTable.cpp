// Opening a 100,000-row table through TNukTable against reading the same rows
// with a bare forward-only QSqlQuery: time, and the peak memory each needs
// (resident set above the level before the open; the cache is held until
// the measurement is taken).
#include "BenchDatabase.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "platform/db/DbConnection.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

static BenchDatabase *g_db = nullptr;

static void prepare()
{
    static bool done = false;
    if (done)
        return;
    g_db->db().descriptor(); // registers the connection of "DB"
    g_db->db().exec(QStringLiteral(
        "CREATE TABLE nuk.bt (id integer PRIMARY KEY, pr integer, code varchar(20), teur varchar(50), "
        "amount double precision, tar timestamp(3), flag smallint);"
        "INSERT INTO nuk.bt SELECT g, g % 50, 'C' || g, 'שורה מספר ' || g, g * 1.25, "
        "TIMESTAMP '2024-01-01' + g * INTERVAL '1 minute', g % 2 FROM generate_series(1, 100000) g;"
        "ANALYZE nuk.bt"));
    done = true;
}

// Kilobytes of a /proc/self/status line ("VmRSS", "VmHWM").
static long statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Starts a peak measurement: resets the high-water mark to the current RSS.
static long startPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return statusKb("VmRSS");
}

static void BM_NukTableOpen(benchmark::State &state)
{
    prepare();
    double peakMb = 0;
    for (auto _ : state) {
        TNukTable t;
        t.DatabaseName = QStringLiteral("DB");
        t.SetTableName(QStringLiteral("bt"));
        const long before = startPeak();
        t.Open();
        benchmark::DoNotOptimize(t.RecordCount());
        peakMb = std::max(peakMb, (statusKb("VmHWM") - before) / 1024.0);
        if (t.RecordCount() != 100000)
            state.SkipWithError("wrong row count");
    }
    state.counters["peak_MB"] = peakMb;
}
BENCHMARK(BM_NukTableOpen)->Unit(benchmark::kMillisecond);

static void BM_BareForwardOnlyRead(benchmark::State &state)
{
    prepare();
    DbConnection &c = RequireConnection(g_db->db().descriptor());
    double peakMb = 0;
    for (auto _ : state) {
        const long before = startPeak();
        QSqlQuery q(c.database());
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT * FROM bt"));
        const int columns = q.record().count();
        int rows = 0;
        while (q.next()) {
            for (int i = 0; i < columns; ++i)
                benchmark::DoNotOptimize(q.value(i));
            ++rows;
        }
        peakMb = std::max(peakMb, (statusKb("VmHWM") - before) / 1024.0);
        if (rows != 100000)
            state.SkipWithError("wrong row count");
    }
    state.counters["peak_MB"] = peakMb;
}
BENCHMARK(BM_BareForwardOnlyRead)->Unit(benchmark::kMillisecond);

NUK_BENCHMARK_MAIN(g_db)

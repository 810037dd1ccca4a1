// Opening a 100,000-row table through TNukTable against its own statements,
// captured from an open and replayed bare through libpq on its session,
// rows read as they arrive: time, and the peak memory each needs (resident
// set above the level before the open; the cache is held until the
// measurement is taken).
//
// Opening 1,000,000 rows in key order through TNukTable against its own
// statements replayed bare the same way (peak memory against the size of
// the rows' values as the server sends them: raw_MB).
//
// The write path: posting one edited record against the statements of a
// post, captured and replayed bare through libpq, prepared once as the
// table's update runs them (one round trip each).
//
// Compare each pair interleaved:
//   --benchmark_enable_random_interleaving=true --benchmark_repetitions=5
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "platform/db/DbConnection.h"

#include <QFile>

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

// Opens the table through TNukTable (in the order of indexFieldNames) and
// reports the peak memory the open needed.
static void measureOpen(benchmark::State &state, const QString &table, const QString &indexFieldNames, int rows)
{
    double peakMb = 0;
    for (auto _ : state) {
        TNukTable t;
        t.DatabaseName = QStringLiteral("DB");
        t.SetTableName(table);
        t.SetIndexFieldNames(indexFieldNames);
        const long before = startPeak();
        t.Open();
        benchmark::DoNotOptimize(t.RecordCount());
        peakMb = std::max(peakMb, (statusKb("VmHWM") - before) / 1024.0);
        if (t.RecordCount() != rows)
            state.SkipWithError("wrong row count");
    }
    state.counters["peak_MB"] = peakMb;
}

static void BM_NukTableOpen(benchmark::State &state)
{
    prepare();
    measureOpen(state, QStringLiteral("bt"), QString(), 100000);
}
BENCHMARK(BM_NukTableOpen)->Unit(benchmark::kMillisecond);

// The statements of an open through TNukTable as it sends them: a first
// open, not captured, learns the table's columns from the catalogue.
static Statements openStatements(const QString &table, const QString &indexFieldNames)
{
    const auto open = [&] {
        TNukTable t;
        t.DatabaseName = QStringLiteral("DB");
        t.SetTableName(table);
        t.SetIndexFieldNames(indexFieldNames);
        t.Open();
    };
    open();
    return CaptureStatements(open);
}

// Replays the statements of an open and reports the peak memory it needed.
static void measureReplay(benchmark::State &state, const Statements &statements, int rows)
{
    const std::vector<LibpqStatement> run = ForLibpq(statements);
    PGconn *conn = LibpqSession(RequireConnection(g_db->db().descriptor()));
    double peakMb = 0;
    for (auto _ : state) {
        const long before = startPeak();
        qint64 read = 0;
        if (!ReplayOnceThroughLibpq(state, conn, run, &read))
            break;
        peakMb = std::max(peakMb, (statusKb("VmHWM") - before) / 1024.0);
        if (read < rows)
            state.SkipWithError("wrong row count");
    }
    state.counters["peak_MB"] = peakMb;
    state.counters["statements"] = double(run.size());
}

static void BM_NukTableOpenStatementsBare(benchmark::State &state)
{
    prepare();
    measureReplay(state, openStatements(QStringLiteral("bt"), QString()), 100000);
}
BENCHMARK(BM_NukTableOpenStatementsBare)->Unit(benchmark::kMillisecond);

static void prepareMillion()
{
    static bool done = false;
    if (done)
        return;
    prepare();
    g_db->db().exec(QStringLiteral(
        "CREATE TABLE nuk.bm (id integer PRIMARY KEY, pr integer, code varchar(20), teur varchar(50), "
        "amount double precision, tar timestamp(3), flag smallint);"
        "INSERT INTO nuk.bm SELECT g, g % 50, 'C' || g, 'שורה מספר ' || g, g * 1.25, "
        "TIMESTAMP '2024-01-01' + g * INTERVAL '1 minute', g % 2 FROM generate_series(1, 1000000) g;"
        "ANALYZE nuk.bm"));
    done = true;
}

static void BM_NukTableOpenMillionOrdered(benchmark::State &state)
{
    prepareMillion();
    measureOpen(state, QStringLiteral("bm"), QStringLiteral("Id"), 1000000);
}
BENCHMARK(BM_NukTableOpenMillionOrdered)->Unit(benchmark::kMillisecond);

static void BM_NukTableOpenMillionOrderedBare(benchmark::State &state)
{
    prepareMillion();
    const Statements statements = openStatements(QStringLiteral("bm"), QStringLiteral("Id"));
    measureReplay(state, statements, 1000000);
    // The size of the rows' values as the server sends them, read once
    // more outside the timing.
    PGconn *conn = LibpqSession(RequireConnection(g_db->db().descriptor()));
    qint64 bytes = 0;
    for (const LibpqStatement &s : ForLibpq(statements)) {
        std::vector<const char *> pointers;
        for (size_t i = 0; i < s.values.size(); ++i)
            pointers.push_back(s.nulls[i] ? nullptr : s.values[i].constData());
        PGresult *res = PQexecParams(conn, s.text.constData(), int(pointers.size()), nullptr, pointers.data(), nullptr,
                                     nullptr, 0);
        for (int r = 0; r < PQntuples(res); ++r)
            for (int c = 0; c < PQnfields(res); ++c)
                bytes += PQgetlength(res, r, c);
        PQclear(res);
    }
    state.counters["raw_MB"] = double(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_NukTableOpenMillionOrderedBare)->Unit(benchmark::kMillisecond);

// A table over the first 100 rows, on row 50.
static void openForEdit(TNukTable &t)
{
    t.DatabaseName = QStringLiteral("DB");
    t.SetTableName(QStringLiteral("bt"));
    t.SetWhereFilter(QStringLiteral("id <= 100"));
    t.SetIndexFieldNames(QStringLiteral("Id"));
    t.SetManualUpdateObj(false);
    t.Open();
    t.Locate(QStringLiteral("Id"), 50);
}

static void postAmount(TNukTable &t, double amount)
{
    t.Edit();
    t.FieldByName(QStringLiteral("Amount")).SetAsFloat(amount);
    t.Post();
}

static void BM_PostOneEditedRecord(benchmark::State &state)
{
    prepare();
    TNukTable t;
    openForEdit(t);
    double amount = 0;
    for (auto _ : state)
        postAmount(t, amount += 1);
}
BENCHMARK(BM_PostOneEditedRecord)->Unit(benchmark::kMicrosecond);

// The statements of a post (the table's first post prepares them: the one
// captured is the second), each prepared once on the session and run once
// a round, outside a transaction as the post runs.
static void BM_PostOneEditedRecordBare(benchmark::State &state)
{
    prepare();
    TNukTable t;
    openForEdit(t);
    postAmount(t, -1);
    const std::vector<LibpqStatement> run =
        ForLibpq(CaptureStatements([&] { postAmount(t, -2); }));
    PGconn *conn = LibpqSession(RequireConnection(g_db->db().descriptor()));
    std::vector<QByteArray> names;
    for (const LibpqStatement &s : run) {
        names.push_back("bare_post_" + QByteArray::number(names.size()));
        PGresult *res = PQprepare(conn, names.back().constData(), s.text.constData(), int(s.values.size()), nullptr);
        if (PQresultStatus(res) != PGRES_COMMAND_OK)
            state.SkipWithError(PQresultErrorMessage(res));
        PQclear(res);
    }
    for (auto _ : state) {
        for (size_t k = 0; k < run.size(); ++k) {
            const LibpqStatement &s = run[k];
            std::vector<const char *> pointers;
            for (size_t i = 0; i < s.values.size(); ++i)
                pointers.push_back(s.nulls[i] ? nullptr : s.values[i].constData());
            PGresult *res = PQexecPrepared(conn, names[k].constData(), int(pointers.size()), pointers.data(), nullptr,
                                           nullptr, 0);
            const ExecStatusType status = PQresultStatus(res);
            if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
                state.SkipWithError(PQresultErrorMessage(res));
            PQclear(res);
        }
    }
    for (const QByteArray &name : names)
        PQclear(PQexec(conn, QByteArray("DEALLOCATE " + name).constData()));
    state.counters["statements"] = double(run.size());
}
BENCHMARK(BM_PostOneEditedRecordBare)->Unit(benchmark::kMicrosecond);

NUK_BENCHMARK_MAIN(g_db)

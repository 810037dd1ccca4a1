// Opening a 100,000-row table through TNukTable against reading the same rows
// with a bare forward-only QSqlQuery: time, and the peak memory each needs
// (resident set above the level before the open; the cache is held until
// the measurement is taken).
//
// Opening 1,000,000 rows in key order through TNukTable against a raw libpq
// read of the same ordered statement (peak memory against the size of the
// rows' values as the server sends them: raw_MB).
//
// The write path: posting one edited record against a bare parameterised
// UPDATE of the same row (libpq, one round trip).
#include "BenchDatabase.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "platform/db/DbConnection.h"

#include <QFile>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <libpq-fe.h>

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

static PGconn *pgConnection(DbConnection &c)
{
    c.open();
    const QVariant handle = c.database().driver()->handle();
    return *static_cast<PGconn *const *>(handle.constData());
}

// The statement TNukTable runs for the ordered open.
static QString orderedMillionSql()
{
    TNukTable t;
    t.DatabaseName = QStringLiteral("DB");
    t.SetTableName(QStringLiteral("bm"));
    t.SetIndexFieldNames(QStringLiteral("Id"));
    t.ResolveConnection();
    t.SetIndexFieldNames(QStringLiteral("Id")); // written again, the catalogue known
    return t.SQL.Text();
}

static void BM_NukTableOpenMillionOrdered(benchmark::State &state)
{
    prepareMillion();
    measureOpen(state, QStringLiteral("bm"), QStringLiteral("Id"), 1000000);
}
BENCHMARK(BM_NukTableOpenMillionOrdered)->Unit(benchmark::kMillisecond);

static void BM_RawLibpqReadMillionOrdered(benchmark::State &state)
{
    prepareMillion();
    const QByteArray sql = orderedMillionSql().toUtf8();
    PGconn *conn = pgConnection(RequireConnection(g_db->db().descriptor()));
    double rawMb = 0;
    double peakMb = 0;
    for (auto _ : state) {
        const long before = startPeak();
        PGresult *res = PQexec(conn, sql.constData());
        if (PQresultStatus(res) != PGRES_TUPLES_OK) {
            state.SkipWithError(PQresultErrorMessage(res));
            PQclear(res);
            break;
        }
        const int rows = PQntuples(res);
        const int columns = PQnfields(res);
        qint64 bytes = 0;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                benchmark::DoNotOptimize(PQgetvalue(res, r, c));
                bytes += PQgetlength(res, r, c);
            }
        }
        peakMb = std::max(peakMb, (statusKb("VmHWM") - before) / 1024.0);
        rawMb = double(bytes) / (1024.0 * 1024.0);
        PQclear(res);
        if (rows != 1000000)
            state.SkipWithError("wrong row count");
    }
    state.counters["raw_MB"] = rawMb;
    state.counters["peak_MB"] = peakMb;
}
BENCHMARK(BM_RawLibpqReadMillionOrdered)->Unit(benchmark::kMillisecond);

static void BM_PostOneEditedRecord(benchmark::State &state)
{
    prepare();
    TNukTable t;
    t.DatabaseName = QStringLiteral("DB");
    t.SetTableName(QStringLiteral("bt"));
    t.SetWhereFilter(QStringLiteral("id <= 100"));
    t.SetIndexFieldNames(QStringLiteral("Id"));
    t.SetManualUpdateObj(false);
    t.Open();
    t.Locate(QStringLiteral("Id"), 50);
    double amount = 0;
    for (auto _ : state) {
        t.Edit();
        t.FieldByName(QStringLiteral("Amount")).SetAsFloat(amount += 1);
        t.Post();
    }
}
BENCHMARK(BM_PostOneEditedRecord)->Unit(benchmark::kMicrosecond);

static void BM_BareParameterisedUpdate(benchmark::State &state)
{
    prepare();
    PGconn *conn = pgConnection(RequireConnection(g_db->db().descriptor()));
    double amount = 0;
    for (auto _ : state) {
        const QByteArray value = QByteArray::number(amount += 1);
        const char *values[] = {value.constData(), "50"};
        PGresult *res = PQexecParams(conn, "UPDATE bt SET amount = $1 WHERE id = $2", 2, nullptr, values, nullptr,
                                     nullptr, 0);
        if (PQresultStatus(res) != PGRES_COMMAND_OK || std::atoi(PQcmdTuples(res)) != 1)
            state.SkipWithError("the update failed");
        PQclear(res);
    }
}
BENCHMARK(BM_BareParameterisedUpdate)->Unit(benchmark::kMicrosecond);


NUK_BENCHMARK_MAIN(g_db)

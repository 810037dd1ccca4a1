// The delivery-notes program's start on an up-to-date database holding
// 20,000 delivery notes and 20,000 invoices: the data module's creation
// (its connection opened, its first schema run and the settings), the
// second and the third schema runs, against the statements they send,
// captured once and replayed bare through libpq on a session opened for
// each round as the module's is (same server, database, user, options and
// search path), in a transaction rolled back. The start may take at most
// 1.3 times its statements; none of them may read the documents. Compare
// the two interleaved:
//   --benchmark_enable_random_interleaving=true --benchmark_repetitions=5
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dunra/documents/DM.h"
#include "platform/db/DbConnection.h"

#include <functional>

namespace {

BenchDatabase *g_db = nullptr;

void fill()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // A first start makes what an older database lacks.
    ScriptedDunraUi ui;
    Dunra::TDM dm(ui);
    dm.DataModuleCreate();
    g_db->db().exec(QStringLiteral(
        "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) SELECT 'P'||(1+n%20),1+n%50,'T'||n,"
        "TIMESTAMP '2025-01-01 00:00:00' + (n%400) * INTERVAL '1 day' FROM generate_series(1,20000) n;"
        "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam) SELECT 'P'||(1+n%20),1+n%50,'T'||n,1,5 FROM generate_series(1,20000) n;"
        "INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash) SELECT 'P'||(1+n%20),1+n%50,'H'||n,"
        "TIMESTAMP '2025-01-01 00:00:00' + (n%400) * INTERVAL '1 day',TIMESTAMP '2025-01-15 00:00:00',"
        "TIMESTAMP '2025-03-01 00:00:00' FROM generate_series(1,20000) n;"
        "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn,Kam,KamMugash) SELECT 'P'||(1+n%20),1+n%50,'H'||n,1,'T'||n,1,5,5 "
        "FROM generate_series(1,20000) n;"
        "ANALYZE;"));
}

// A program's start opens its own session: the benchmark turns off the
// test runs' reuse of a closed connection's session for it.
void start(const std::function<void(Dunra::TDM &)> &then = {})
{
    ScriptedDunraUi ui;
    Dunra::TDM dm(ui);
    dm.DataModuleCreate();
    dm.UpgradeDunraSchema();
    dm.UpgradeDunraSchema();
    if (then)
        then(dm);
}

void BM_DunraStart(benchmark::State &state)
{
    fill();
    for (auto _ : state)
        start();
}
BENCHMARK(BM_DunraStart)->Unit(benchmark::kMillisecond)->Iterations(3);

QByteArray conninfoValue(const char *value)
{
    QByteArray quoted = QByteArray(value).replace('\\', "\\\\").replace('\'', "\\'");
    return '\'' + quoted + '\'';
}

// What opens a session as the module's: its server, database, user and
// options, its search path given with them (the module sets it by a
// statement of its own as it opens).
QByteArray sameSession(DbConnection &c)
{
    PGconn *conn = LibpqSession(c);
    PGresult *res = PQexec(conn, "SELECT current_setting('search_path')");
    const QByteArray path = PQresultStatus(res) == PGRES_TUPLES_OK ? QByteArray(PQgetvalue(res, 0, 0)) : QByteArray();
    PQclear(res);
    QByteArray options = PQoptions(conn);
    options += " -c search_path=" + QByteArray(path).replace(' ', "");
    return "host=" + conninfoValue(PQhost(conn)) + " port=" + conninfoValue(PQport(conn))
           + " dbname=" + conninfoValue(PQdb(conn)) + " user=" + conninfoValue(PQuser(conn))
           + " options=" + conninfoValue(options.constData());
}

void BM_DunraStartStatementsBare(benchmark::State &state)
{
    fill();
    QByteArray conninfo;
    const Statements statements =
        CaptureStatements([&] { start([&](Dunra::TDM &dm) { conninfo = sameSession(RequireConnection(dm.DB)); }); });
    const std::vector<LibpqStatement> run = ForLibpq(statements);
    for (auto _ : state) {
        PGconn *conn = PQconnectdb(conninfo.constData());
        if (PQstatus(conn) != CONNECTION_OK) {
            state.SkipWithError(PQerrorMessage(conn));
            PQfinish(conn);
            break;
        }
        const bool ok = ReplayOnceThroughLibpq(state, conn, run);
        PQfinish(conn);
        if (!ok)
            break;
    }
    state.counters["statements"] = double(run.size());
}
BENCHMARK(BM_DunraStartStatementsBare)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BenchDatabase database;
    g_db = &database;
    DbConnection::SetSessionReuse(false);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

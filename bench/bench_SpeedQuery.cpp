// TSpeedQuery round trips, a SELECT of one row by its key and an UPDATE of
// one row: the command object (parameters written into its text, the run
// through the connection, the result column read by name) against the
// statements it sends, captured once and replayed bare through libpq on
// the same session, one statement a round and each on its own as the
// command object runs them outside a transaction. Goal: a round trip
// through the command object at most 1.3 times its bare statement. Compare
// the two interleaved:
//   --benchmark_enable_random_interleaving=true --benchmark_repetitions=5
#include "BenchDatabase.h"
#include "LibpqReplay.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/SpeedQuery.h"
#include "platform/db/DbConnection.h"

namespace {

BenchDatabase *g_db = nullptr;
constexpr int kRows = 1000;

void prepare()
{
    static bool done = false;
    if (done)
        return;
    g_db->db().exec(QStringLiteral("CREATE TABLE nuk.b (id integer PRIMARY KEY, teur varchar(50), val double precision);"
                                   "INSERT INTO nuk.b SELECT g, 'שורה ' || g, g * 1.5 FROM generate_series(1, 1000) g"));
    done = true;
}

DbConnection &session()
{
    return RequireConnection(g_db->db().descriptor());
}

// The rows are taken in turn, the same on both sides.
void selectRow(TSpeedQuery &q, int round)
{
    q.ParamByName(QStringLiteral("Id")).SetAsInteger(round % kRows + 1);
    q.ParamByName(QStringLiteral("Val")).SetAsFloat(0.5);
    q.Open();
    benchmark::DoNotOptimize(q.FieldByName(QStringLiteral("Result")).AsString());
}

void updateRow(TSpeedQuery &q, int round)
{
    q.ParamByName(QStringLiteral("Id")).SetAsInteger(round % kRows + 1);
    q.ParamByName(QStringLiteral("Delta")).SetAsFloat(0.25);
    q.ExecSQL();
}

std::unique_ptr<TSpeedQuery> selectQuery()
{
    auto q = CreateSpeedQuery(g_db->db().descriptor());
    q->SQL << QStringLiteral("SELECT teur AS Result FROM b WHERE id = :Id AND val > :Val");
    return q;
}

std::unique_ptr<TSpeedQuery> updateQuery()
{
    auto q = CreateSpeedQuery(g_db->db().descriptor());
    q->SQL << QStringLiteral("UPDATE b SET val = val + :Delta WHERE id = :Id");
    return q;
}

// The statements of a command object's run over every row, as it sends
// them.
Statements captured(TSpeedQuery &q, void (*run)(TSpeedQuery &, int))
{
    return CaptureStatements([&] {
        for (int round = 0; round < kRows; ++round)
            run(q, round);
    });
}

// One captured statement a round, in turn, on the module's session: each
// on its own (autocommit), as the command object sends it; the first value
// of a result read.
void replayOneARound(benchmark::State &state, const Statements &statements)
{
    const std::vector<LibpqStatement> run = ForLibpq(statements);
    if (run.size() != size_t(kRows)) {
        state.SkipWithError("not one statement a row");
        return;
    }
    PGconn *conn = LibpqSession(session());
    size_t next = 0;
    for (auto _ : state) {
        const LibpqStatement &s = run[next++ % run.size()];
        std::vector<const char *> pointers;
        for (size_t i = 0; i < s.values.size(); ++i)
            pointers.push_back(s.nulls[i] ? nullptr : s.values[i].constData());
        PGresult *res = pointers.empty() ? PQexec(conn, s.text.constData())
                                         : PQexecParams(conn, s.text.constData(), int(pointers.size()), nullptr,
                                                        pointers.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(res);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            state.SkipWithError(PQresultErrorMessage(res));
            PQclear(res);
            break;
        }
        if (PQntuples(res) > 0)
            benchmark::DoNotOptimize(PQgetvalue(res, 0, 0));
        PQclear(res);
    }
}

void BM_SpeedQuerySelect(benchmark::State &state)
{
    prepare();
    auto q = selectQuery();
    int round = 0;
    for (auto _ : state)
        selectRow(*q, round++);
}
BENCHMARK(BM_SpeedQuerySelect);

void BM_SpeedQuerySelectBare(benchmark::State &state)
{
    prepare();
    auto q = selectQuery();
    replayOneARound(state, captured(*q, selectRow));
}
BENCHMARK(BM_SpeedQuerySelectBare);

void BM_SpeedQueryUpdate(benchmark::State &state)
{
    prepare();
    auto q = updateQuery();
    int round = 0;
    for (auto _ : state)
        updateRow(*q, round++);
}
BENCHMARK(BM_SpeedQueryUpdate);

void BM_SpeedQueryUpdateBare(benchmark::State &state)
{
    prepare();
    auto q = updateQuery();
    replayOneARound(state, captured(*q, updateRow));
}
BENCHMARK(BM_SpeedQueryUpdateBare);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

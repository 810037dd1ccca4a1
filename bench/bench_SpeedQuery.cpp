// TSpeedQuery round trips against a bare QSqlQuery on the same statements, so
// later changes to the command object can see their cost.
#include "BenchDatabase.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/SpeedQuery.h"
#include "platform/db/DbConnection.h"

#include <QSqlQuery>

static BenchDatabase *g_db = nullptr;

static void prepare()
{
    static bool done = false;
    if (done)
        return;
    g_db->db().exec(QStringLiteral("CREATE TABLE nuk.b (id integer PRIMARY KEY, teur varchar(50), val double precision);"
                                   "INSERT INTO nuk.b SELECT g, 'שורה ' || g, g * 1.5 FROM generate_series(1, 1000) g"));
    done = true;
}

static void BM_SpeedQuerySelect(benchmark::State &state)
{
    prepare();
    auto q = CreateSpeedQuery(g_db->db().descriptor());
    q->SQL << QStringLiteral("SELECT teur AS Result FROM b WHERE id = :Id AND val > :Val");
    int id = 0;
    for (auto _ : state) {
        q->ParamByName(QStringLiteral("Id")).SetAsInteger(id++ % 1000 + 1);
        q->ParamByName(QStringLiteral("Val")).SetAsFloat(0.5);
        q->Open();
        benchmark::DoNotOptimize(q->FieldByName(QStringLiteral("Result")).AsString());
    }
}
BENCHMARK(BM_SpeedQuerySelect);

static void BM_BareQSqlQuerySelect(benchmark::State &state)
{
    prepare();
    DbConnection &c = RequireConnection(g_db->db().descriptor());
    QSqlQuery q(c.database());
    int id = 0;
    for (auto _ : state) {
        q.exec(QStringLiteral("SELECT teur AS Result FROM b WHERE id = '%1' AND val > CAST(0.5 AS double precision)")
                   .arg(id++ % 1000 + 1));
        q.next();
        benchmark::DoNotOptimize(q.value(0).toString());
    }
}
BENCHMARK(BM_BareQSqlQuerySelect);

static void BM_SpeedQueryUpdate(benchmark::State &state)
{
    prepare();
    auto q = CreateSpeedQuery(g_db->db().descriptor());
    q->SQL << QStringLiteral("UPDATE b SET val = val + :Delta WHERE id = :Id");
    int id = 0;
    for (auto _ : state) {
        q->ParamByName(QStringLiteral("Id")).SetAsInteger(id++ % 1000 + 1);
        q->ParamByName(QStringLiteral("Delta")).SetAsFloat(0.25);
        q->ExecSQL();
    }
}
BENCHMARK(BM_SpeedQueryUpdate);

static void BM_BareQSqlQueryUpdate(benchmark::State &state)
{
    prepare();
    DbConnection &c = RequireConnection(g_db->db().descriptor());
    QSqlQuery q(c.database());
    int id = 0;
    for (auto _ : state) {
        q.exec(QStringLiteral("UPDATE b SET val = val + CAST(0.25 AS double precision) WHERE id = '%1'")
                   .arg(id++ % 1000 + 1));
    }
}
BENCHMARK(BM_BareQSqlQueryUpdate);

NUK_BENCHMARK_MAIN(g_db)

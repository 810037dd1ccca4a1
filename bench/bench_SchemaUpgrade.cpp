// Creating a new customer database, and the start-up upgrade on an
// up-to-date one (which must stay well under a second). Like every
// benchmark it starts its own throw-away cluster.
#include "BenchDatabase.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/schema/NewDatabase.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/db/DbConnection.h"

namespace {

BenchDatabase *g_db = nullptr;

void BM_CreateNewDatabase(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TestDatabase db;
        db.exec(QStringLiteral("DROP SCHEMA nuk CASCADE"));
        db.exec(QStringLiteral("DROP SCHEMA dbkbl CASCADE"));
        DbConnection &c = RequireConnection(db.descriptor());
        state.ResumeTiming();
        CreateDatabaseSchema(c);
    }
}
BENCHMARK(BM_CreateNewDatabase)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UpgradeUpToDate(benchmark::State &state)
{
    // A database of its own: each database made for the rounds above took
    // the program's settings over and gave them up when it went.
    TestDatabase db;
    DbConnection &c = RequireConnection(db.descriptor());
    for (auto _ : state)
        RunSchemaUpgrade(c);
}
BENCHMARK(BM_UpgradeUpToDate)->Unit(benchmark::kMillisecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

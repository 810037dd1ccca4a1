// Creating a new customer database, and the start-up upgrade on an
// up-to-date one (which must stay well under a second).
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/schema/NewDatabase.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/db/DbConnection.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

static void BM_CreateNewDatabase(benchmark::State &state)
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

static void BM_UpgradeUpToDate(benchmark::State &state)
{
    TestDatabase db;
    DbConnection &c = RequireConnection(db.descriptor());
    for (auto _ : state)
        RunSchemaUpgrade(c);
}
BENCHMARK(BM_UpgradeUpToDate)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

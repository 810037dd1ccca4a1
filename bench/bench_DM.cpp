// The contracts data module's creation on an up-to-date database (login,
// shared and contracts upgrades, settings), against the shared upgrade
// alone. The whole creation must stay under a second.
#include "BenchDatabase.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DbConnection.h"

namespace {

BenchDatabase *g_db = nullptr;

void BM_CreateDataModule(benchmark::State &state)
{
    QuietContractsUi ui;
    {
        TDM first(ui); // brings the database up to date once
        first.DataModuleCreate();
    }
    for (auto _ : state) {
        ResetSchemaVersionCache();
        TDM dm(ui);
        dm.DataModuleCreate();
    }
}
BENCHMARK(BM_CreateDataModule)->Unit(benchmark::kMillisecond);

void BM_SharedUpgradeAlone(benchmark::State &state)
{
    DbConnection &c = RequireConnection(g_db->db().descriptor());
    for (auto _ : state)
        RunSchemaUpgrade(c);
}
BENCHMARK(BM_SharedUpgradeAlone)->Unit(benchmark::kMillisecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

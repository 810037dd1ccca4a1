// The contracts data module's creation on an up-to-date database (login,
// shared and contracts upgrades, settings), against the shared upgrade
// alone. The whole creation must stay under a second.
#include "BenchDatabase.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DbConnection.h"

namespace {

BenchDatabase *g_db = nullptr;

// A user who logs in at once, with every right.
class QuietUi : public TContractsUi
{
public:
    bool Login(TDatabase *) override { return true; }
    bool HasRight(TDatabase *, const QString &) override { return true; }
    bool ReadOnlySystem() override { return false; }
    void WriteConnectionInfo(TDatabase *) override {}
    void ShowSplash(const QString &) override {}
    void StepSplash(int) override {}
    void CloseSplash() override {}
    void ShowMessage(const QString &) override {}
    bool AskYesNo(const QString &) override { return true; }
    void ShowError(const std::exception &) override {}
};

void BM_CreateDataModule(benchmark::State &state)
{
    QuietUi ui;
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

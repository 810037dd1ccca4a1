// The contract list of a project of 500 contracts with deductions and bills:
// TContracts::OpenContracts (the joined list, today's VAT percent of every contract
// and the calculated fields of every row) against its own statements replayed
// bare through libpq on its session. The data module may take at most 1.5
// times as long.
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"


namespace {

BenchDatabase *g_db = nullptr;

struct Module
{
    QuietContractsUi ui;
    TDM dm{ui};
};

Module &module()
{
    static Module *m = [] {
        auto *mod = new Module;
        mod->dm.DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Project',1,0);"
            "INSERT INTO nuk.Mam (Sug,Tar,Ahuz) VALUES (1,TIMESTAMP '2020-01-01 00:00:00',17);"
            "INSERT INTO dbkbl.Spk (Spk,Name) SELECT -1000-k,'contractor '||k FROM generate_series(1,50) k;"
            "INSERT INTO dbkbl.SpkToSpkHH (Spk,Sug_IsKbl,AhuzMam) SELECT -1000-k,1,CASE WHEN k%5=0 THEN 0 END "
            "FROM generate_series(1,50) k;"
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Hoz_MamSug,Hoz_KblCode,Tkz,TkzNotar) SELECT 'P1','T'||c,0,"
            "'contract '||c,2,1,-1001-(c%50),1000*c,100*c FROM generate_series(1,500) c;"
            "INSERT INTO nuk.ctHafhatot (Pr,Tpr,Num,Haf,Teur,Ahuz) SELECT 'P1','T'||c,0,h,'d',1.5 "
            "FROM generate_series(1,500) c, (VALUES (-100),(-50),(1)) x(h);"
            "INSERT INTO nuk.ctHH (Pr,Tpr,Num,Sofi,WorkMon) SELECT 'P1','T'||c,n,CASE WHEN n=8 THEN 1 ELSE 0 END,"
            "TIMESTAMP '2024-01-15 00:00:00' + n * INTERVAL '1 month' FROM generate_series(1,500) c, "
            "generate_series(1,10) n;"
            "ANALYZE;"));
        mod->dm.Projects->OpenProjects();
        return mod;
    }();
    return *m;
}

void BM_OpenContracts(benchmark::State &state)
{
    Module &m = module();
    TNukTable &list = *m.dm.Tb_Tpr;
    for (auto _ : state) {
        m.dm.Contracts->OpenContracts(QStringLiteral("a.Num=0"));
        // Every row shown once: the calculated fields included.
        const int vat = list.FieldByName(QStringLiteral("CalAhuzMam")).Index();
        const int executed = list.FieldByName(QStringLiteral("CalBtz")).Index();
        for (int row = 0; row < list.RecordCount(); ++row) {
            benchmark::DoNotOptimize(list.RowValue(row, vat));
            benchmark::DoNotOptimize(list.RowValue(row, executed));
        }
    }
    if (list.RecordCount() != 500)
        state.SkipWithError("the list does not hold the 500 contracts");
}
BENCHMARK(BM_OpenContracts)->Unit(benchmark::kMillisecond);

void BM_SameSelectBare(benchmark::State &state)
{
    Module &m = module();
    const Statements statements = CaptureStatements([&] { m.dm.Contracts->OpenContracts(QStringLiteral("a.Num=0")); });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_SameSelectBare)->Unit(benchmark::kMillisecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

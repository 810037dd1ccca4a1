// The bills list of a contract with 120 bills and 30 advances, among 40
// contracts of as many bills, opened by TBills::OpenBillsDataset with its
// totals strip and tab state, against the statements the opening sends,
// captured as it runs and replayed bare through libpq on the module's
// session, every value of every row fetched: the data module may take at
// most 1.3 times as long.
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DbConnection.h"

namespace {

// Two benchmarks time the same opening of a bills list, one through the data module and one as its
// bare SQL, on one shared fixture. module() builds that fixture on its first call, before the
// calling benchmark's timed loop, so the loading is in neither figure. It reads this pointer,
// which therefore has to be set before a benchmark runs. Both sides check the row count, so that a
// short list is not taken for a fast one.
BenchDatabase *g_db = nullptr;

struct Module
{
    // Declared before dm, which is constructed from it: members are built in this order and
    // destroyed in reverse.
    QuietContractsUi ui;
    TDM dm{ui};
};

Module &module()
{
    // Kept for the life of the process, so both benchmarks work on the same session and rows.
    static Module *m = [] {
        InstallBillsFacet();
        auto *mod = new Module;
        mod->dm.DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Project')"));
        // Num runs from 0 here but from 1 in ctHH, so each contract has 121 rows and 120 bills;
        // the advances below hang on Num 0.
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,Hoz_Mdd,Hoz_KblName) SELECT 'P1','T'||t,n,"
                               "'contract '||t,2,1,1,'builder' FROM generate_series(1,40) t, generate_series(0,120) n"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,Tar,WasHufak,TotMiztaber,Nuk_Hit,Mam,TTS_Ahuz,"
                               "Tar_htm1,LastSeruv) SELECT 'P1','T'||t,n,DATE '2015-01-15'+n*INTERVAL '1 month',"
                               "DATE '2015-02-01'+n*INTERVAL '1 month',1,n*10000.5,n*50,17,100,"
                               "DATE '2015-02-05'+n*INTERVAL '1 month',NULL FROM generate_series(1,40) t, generate_series(1,120) n"));
        // Four rows a bill, Mdd alternating 1,0,1,0: bill 2 at k=3 gets Mdd 1, Sug 3 and BtzBasis
        // 2*1000*3=6000.
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH_Mdd_Rikuz (Pr,Tpr,Num,Mdd,Sug,BtzBasis,Mik,Eikavon,Haf,ForHit) "
                               "SELECT 'P1','T'||t,n,k%2,k,n*1000.0*k,n*10,n*5,n*2,n*900 FROM generate_series(1,40) t,"
                               "generate_series(1,120) n, generate_series(1,4) k"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH_Hit (Pr,Tpr,Num,Mdd,MddVal) SELECT 'P1','T'||t,n,1,100+n "
                               "FROM generate_series(1,40) t, generate_series(1,120) n"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHitkabel (Pr,Tpr,Num,TashNum,Sug,Total) SELECT 'P1','T'||t,n,'R'||n,"
                               "1+n%3,n*900 FROM generate_series(1,40) t, generate_series(1,120) n"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik,Tot,TotBasis) SELECT 'P1','T'||t,0,m,1000,950 "
                               "FROM generate_series(1,40) t, generate_series(1,30) m"));
        // Gives the planner statistics of the rows just loaded, so its plans do not rest on
        // guesses about them.
        db.exec(QStringLiteral("ANALYZE"));
        mod->dm.Tb_Pr->Open();
        mod->dm.Tb_Tpr->Open();
        // The opening is handed Ds_Tpr, so the contract has to be chosen before either benchmark
        // runs.
        mod->dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T7"));
        return mod;
    }();
    return *m;
}

void BM_BillsList(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state) {
        m.dm.Bills->OpenBillsDataset(m.dm.Ds_Tpr);
        // 120 rows of ctHH and one more for the advances, all 30 together.
        if (m.dm.Tb_HH->RecordCount() != 121)
            state.SkipWithError("not every bill and the advances");
    }
}
BENCHMARK(BM_BillsList)->Unit(benchmark::kMillisecond);

void BM_BillsListBare(benchmark::State &state)
{
    Module &m = module();
    // Captured once, ahead of the timed replay.
    const Statements statements = CaptureStatements([&] { m.dm.Bills->OpenBillsDataset(m.dm.Ds_Tpr); });
    if (m.dm.Tb_HH->RecordCount() != 121)
        state.SkipWithError("not every bill and the advances");
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_BillsListBare)->Unit(benchmark::kMillisecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

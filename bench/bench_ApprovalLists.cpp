// The bill-approval window's bills list over 200 projects of 50 contracts
// with 24 bills each (240,000 bills): the first opening ("all" filters) and a
// filter change ("waiting for me"), each staged in its session table and
// read into the dataset, against the statements the refresh sends, captured
// as it runs and replayed bare through libpq on the module's session (its
// session table staged and read again, every value of every row fetched).
// Goal: at most 1.5 times the bare replay, and under a second.
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/support/QuietContractsUi.h"

#include "business/ApprovalEngine.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dizidu/bills/ApprovalLists.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DbConnection.h"

namespace {

BenchDatabase *g_db = nullptr;

struct SilentApprovalUi : TApprovalUi
{
    void ShowMessage(const QString &) override {}
    bool AskOkCancel(const QString &) override { return true; }
    bool AskRemark(const TRemarkRequest &, TRemarkAnswer &) override { return true; }
};

struct BenchUi : QuietContractsUi
{
    QString LoginUserName() override { return QStringLiteral("bench"); }
};

struct Module
{
    BenchUi ui;
    TDM dm{ui};
    SilentApprovalUi approvalUi;
    std::unique_ptr<TApprovalEngine> engine;
    std::unique_ptr<TApprovalLists> lists;
};

Module &module()
{
    static Module *m = [] {
        InstallBillsFacet();
        auto *mod = new Module;
        mod->dm.DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral("INSERT INTO nuk.htmTahanotHH (Tahana,Teur) VALUES (1,'a'),(2,'b'),(3,'c')"));
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) SELECT 'P'||p,'project '||p,1,0 "
                               "FROM generate_series(1,200) p"));
        db.exec(QStringLiteral("INSERT INTO nuk.htmAhraiHH (Pr,Tahana,Sug,UserName) SELECT 'P'||p,s,1,"
                               "CASE WHEN s=2 AND p%10=0 THEN 'bench' ELSE 'other' END "
                               "FROM generate_series(1,200) p, generate_series(1,3) s"));
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,Hoz_KblName,SugSevev) SELECT 'P'||p,'T'||t,0,"
                               "'contract '||t,2,1,'builder',1 FROM generate_series(1,200) p, generate_series(1,50) t"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,Tar,SugSevev,WasHufak,htm1,htm2,TotMiztaber,"
                               "Nuk_HozBasis,Nuk_BtzBasis,MoedTash) SELECT 'P'||p,'T'||t,n,DATE '2025-01-15'+n*INTERVAL "
                               "'1 month',DATE '2025-02-01'+n*INTERVAL '1 month',1,1,1,CASE WHEN n=24 THEN 0 ELSE 1 END,"
                               "n*1000.0,100000,n*1000.0,DATE '2025-03-10'+n*INTERVAL '1 month' "
                               "FROM generate_series(1,200) p, generate_series(1,50) t, generate_series(1,24) n"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH_Mdd_Rikuz (Pr,Tpr,Num,Mdd,Sug,BtzBasis,Mik,Eikavon,Haf,ForHit) "
                               "SELECT 'P'||p,'T'||t,n,'*',1,n*1000.0,0,0,0,0 FROM generate_series(1,200) p,"
                               "generate_series(1,50) t, generate_series(1,24) n"));
        db.exec(QStringLiteral("ANALYZE"));
        mod->engine = std::make_unique<TApprovalEngine>(mod->dm.DB, mod->approvalUi);
        mod->lists = std::make_unique<TApprovalLists>(mod->dm, *mod->engine);
        mod->lists->AddStationColumns();
        return mod;
    }();
    return *m;
}

void setFilter(TApprovalLists &lists, int signatures)
{
    lists.Filter = TApprovalFilter();
    lists.Filter.signatures = signatures;
}

void listRun(benchmark::State &state, int signatures, int expected)
{
    Module &m = module();
    setFilter(*m.lists, signatures);
    for (auto _ : state) {
        m.lists->RefreshLists();
        if (m.lists->Query->RecordCount() != expected)
            state.SkipWithError("unexpected row count");
    }
}

void bareRun(benchmark::State &state, int signatures, int expected)
{
    Module &m = module();
    setFilter(*m.lists, signatures);
    const Statements statements = CaptureStatements([&] { m.lists->RefreshLists(); });
    if (m.lists->Query->RecordCount() != expected)
        state.SkipWithError("unexpected row count");
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}

// Opening: every bill of every visible project.
void BM_ApprovalListOpen(benchmark::State &state) { listRun(state, TApprovalFilter::All, 240000); }
void BM_ApprovalListOpenBare(benchmark::State &state) { bareRun(state, TApprovalFilter::All, 240000); }
// A filter change: the bills waiting for the user's station (station 2 of
// every tenth project, on the last bill of each contract).
void BM_ApprovalListWaiting(benchmark::State &state) { listRun(state, TApprovalFilter::Waiting, 1000); }
void BM_ApprovalListWaitingBare(benchmark::State &state) { bareRun(state, TApprovalFilter::Waiting, 1000); }

BENCHMARK(BM_ApprovalListOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ApprovalListOpenBare)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ApprovalListWaiting)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ApprovalListWaitingBare)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

// The new-items summary over 100 projects × 20 contracts × 1,000 items
// (2,000,000 items, one in ten a non-regular item created in the year, the
// rest older): the list as the window opens it (its first page; under a
// second), against its statements sent bare (at most 1.3 times as long),
// beside the list read whole at the open and the list read to its last row
// page by page; the bulk approval by the defaults, against its UPDATE sent
// bare (at most 1.2 times as long), each round rolled back. Figures are the
// medians of three runs.
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "StatementProfile.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/tools/RikuzHarigim.h"
#include "platform/db/DbConnection.h"

#include <QApplication>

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
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) SELECT 'P'||p,'project '||p FROM generate_series(1,100) p"));
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,IsSp,MivneLen,WithMivne,PrkLen,"
                               "WithPrk,TatPrkLen,WithTatPrk,SaLen,WithSa) SELECT 'P'||p,'C'||c,0,'contract '||c,"
                               "'contractor '||c,2,0,2,1,2,1,0,0,3,1 FROM generate_series(1,100) p,generate_series(1,20) c"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,TimeInserted,UserInserted,IsMeushar,"
                               "IsRejected,DoHit,DoEikavon,DoMik,DoHaf,DoHan,DoSikum) SELECT t.Pr,t.Tpr,0,"
                               "lpad(CAST(i/100 AS text),2,'0')||lpad(CAST(i/10%10 AS text),2,'0')||lpad(CAST(i%10 AS text),3,'0'),"
                               "'item '||i,'M',CASE WHEN i%10=0 THEN 2 ELSE 1 END,i%50+1,i%90+10,CASE WHEN i%10=0 THEN "
                               "TIMESTAMP '2025-06-01'+(i%28)*INTERVAL '1 day' ELSE TIMESTAMP '2023-01-01' END,'dana',"
                               "CASE WHEN i%10=0 THEN 0 ELSE 1 END,0,1,1,1,1,CASE WHEN i%30=0 THEN 0 ELSE 1 END,1 "
                               "FROM nuk.Tpr t,generate_series(0,999) i"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctSaDflts (SugSa,SugTpr,DoHit,DoEikavon,DoMik,DoHaf,DoHan,DoSikum,IsMeushar) "
                               "VALUES (2,2,1,1,1,1,1,1,1)"));
        db.exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName,FullName,Email) VALUES ('dana','Dana','d@x.com') "
                               "ON CONFLICT DO NOTHING"));
        // Vacuumed as a long-written table is: fresh rows would otherwise cost
        // every read a visibility check that users never pay.
        db.exec(QStringLiteral("VACUUM ANALYZE"));
        // The session as a user's login leaves it (TUserSession::
        // WriteConnectionInfo): an approval stamps its rows with the user,
        // and the stamp's trigger is judged as it is for a user.
        DbConnection &c = RequireConnection(mod->dm.DB);
        c.setSessionValue(QStringLiteral("nuk.user_name"), QStringLiteral("dana"));
        c.setSessionValue(QStringLiteral("nuk.do_trigger"), QStringLiteral("1"));
        return mod;
    }();
    return *m;
}

TRikuzHarigim &window()
{
    static TRikuzHarigim *w = new TRikuzHarigim(module().dm);
    return *w;
}

TRikuzHarigimFilter year()
{
    TRikuzHarigimFilter f;
    f.fromMonth = QDate(2025, 1, 1);
    f.toMonth = QDate(2025, 12, 1);
    return f;
}

void BM_NewItemsList(benchmark::State &state)
{
    TRikuzHarigim &w = window();
    for (auto _ : state) {
        w.OpenItems(year());
        benchmark::DoNotOptimize(w.Query->RecordCount());
    }
    state.counters["rows"] = double(w.Query->RecordCount());
}
BENCHMARK(BM_NewItemsList)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_NewItemsListBare(benchmark::State &state)
{
    TRikuzHarigim &w = window();
    const Statements statements = CaptureStatements([&] { w.OpenItems(year()); });
    ReplayThroughLibpq(state, RequireConnection(module().dm.DB), statements);
}
BENCHMARK(BM_NewItemsListBare)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The same list read whole at the open, as it was before it read pages.
void BM_NewItemsListWhole(benchmark::State &state)
{
    TRikuzHarigim &w = window();
    const int page = w.Query->PageRows;
    w.Query->PageRows = 0;
    for (auto _ : state) {
        w.OpenItems(year());
        benchmark::DoNotOptimize(w.Query->RecordCount());
    }
    state.counters["rows"] = double(w.Query->RecordCount());
    w.Query->PageRows = page;
}
BENCHMARK(BM_NewItemsListWhole)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Opened, then Ctrl+End: every row read, page by page.
void BM_NewItemsListToEnd(benchmark::State &state)
{
    TRikuzHarigim &w = window();
    for (auto _ : state) {
        w.OpenItems(year());
        w.Query->Last();
    }
    state.counters["rows"] = double(w.Query->RecordCount());
}
BENCHMARK(BM_NewItemsListToEnd)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// A rolled back round leaves a dead version of every row it approved, and
// one more entry in each index of the items: the next round, or the other
// side, would walk past them. Vacuumed away between rounds, untimed, each
// round starts from the items as the fixture left them.
void vacuumItems()
{
    RequireConnection(module().dm.DB).exec(QStringLiteral("VACUUM nuk.ctKK"));
}

void BM_BulkApproval(benchmark::State &state)
{
    TRikuzHarigim &w = window();
    const StatementProfile profile(RequireConnection(module().dm.DB));
    int rows = 0;
    for (auto _ : state) {
        {
            DbTransaction t(RequireConnection(module().dm.DB)); // rolled back
            rows = w.ApproveByDefaults();
        }
        state.PauseTiming();
        vacuumItems();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_BulkApproval)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_BulkApprovalBare(benchmark::State &state)
{
    TRikuzHarigim &w = window();
    Statements statements;
    {
        DbTransaction t(RequireConnection(module().dm.DB));
        statements = CaptureStatements([&] { w.ApproveByDefaults(); });
    }
    vacuumItems();
    const std::vector<LibpqStatement> run = ForLibpq(statements);
    PGconn *conn = LibpqSession(RequireConnection(module().dm.DB));
    for (auto _ : state) {
        if (!ReplayOnceThroughLibpq(state, conn, run))
            break;
        state.PauseTiming();
        vacuumItems();
        state.ResumeTiming();
    }
    state.counters["statements"] = double(run.size());
}
BENCHMARK(BM_BulkApprovalBare)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

NUK_GUI_BENCHMARK_MAIN(g_db)

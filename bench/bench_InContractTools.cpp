// Tools inside one contract on a large contract, each against its own
// statements, captured once and replayed bare through libpq on the
// module's session, every run rolled back so each starts from the same
// rows: a report of 10,000 items × 20 spaces copied into another
// contract's bill (goal: at most 1.5 times as long; also 2,000 items and
// one item; also copied again over the bill's own reports), one report of
// one cell written, and a resource replaced over 10,000 items of 8
// analysis lines (goal: at most 1.2 times its statements). Compare each
// pair interleaved:
//   --benchmark_enable_random_interleaving=true --benchmark_repetitions=5
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "RowDump.h"
#include "StatementProfile.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/tools/InContractTools.h"
#include "platform/db/DbConnection.h"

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
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Project')"));
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,Status,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                               "WithPrk,WithTatPrk,WithSa,Teur,DivOver100Int) VALUES "
                               "('P1','S',0,2,1,1,2,2,2,3,1,1,1,1,'Source',0),('P1','T',0,2,1,1,2,2,2,3,1,1,1,1,'Target',0)"));
        db.exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) SELECT 'P1','S'||s,'space' FROM generate_series(1,20) s"));
        const QString sa = QStringLiteral("lpad(CAST(i AS text),9,'0')");
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Prc,Kam,Sug) SELECT 'P1',t,0,") + sa
                + QStringLiteral(",'item '||i,i%997+0.37,20,1 FROM generate_series(0,9999) i,(VALUES ('S'),('T')) v(t)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1',t,0,") + sa
                + QStringLiteral(",'S'||s,1 FROM generate_series(0,9999) i,generate_series(1,20) s,(VALUES ('S'),('T')) v(t)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num) VALUES ('P1','S',1)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam,BtzHelki) SELECT 'P1','S',1,") + sa
                + QStringLiteral(",'S'||s,0.5,50 FROM generate_series(0,9999) i,generate_series(1,20) s"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc,UpdatedKam,UpdatedPrc) SELECT 'P1','S',")
                + sa + QStringLiteral(",'M'||k,k,10*k,k,10*k FROM generate_series(0,9999) i,generate_series(1,8) k"));
        db.exec(QStringLiteral("ANALYZE"));
        mod->dm.Tb_Pr->Open();
        mod->dm.Tb_Tpr->Open();
        mod->dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("S"));
        return mod;
    }();
    return *m;
}

// The statements of one run, replayed bare in a transaction rolled back.
template <typename Fn>
void bare(benchmark::State &state, Module &m, Fn fn)
{
    const Statements statements = CaptureStatements([&] { RolledBack(RequireConnection(m.dm.DB), fn); });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}

// The report of bill 1 copied into the target's bill 1: of every item
// (10,000 items: 200,000 cells), or of the first n items (20 cells each).
TCopyReportOptions copyOptions(int items)
{
    TCopyReportOptions o;
    o.source = TCopyReportOptions::FromBill;
    o.fromNum = 1;
    if (items >= 10000)
        o.items.all = true;
    for (int i = 0; i < items && items < 10000; ++i)
        o.items.items << QStringLiteral("%1").arg(i, 9, 10, QLatin1Char('0'));
    TSpaceChoice all;
    all.pr = QStringLiteral("P1");
    o.spaces = all;
    o.toPr = QStringLiteral("P1");
    o.toTpr = QStringLiteral("T");
    o.toNum = 1;
    return o;
}

void BM_ReportCopyThroughTools(benchmark::State &state)
{
    Module &m = module();
    TInContractTools tools(m.dm);
    const TCopyReportOptions o = copyOptions(int(state.range(0)));
    const StatementProfile profile(RequireConnection(m.dm.DB));
    for (auto _ : state)
        RolledBack(RequireConnection(m.dm.DB), [&] {
            tools.CopyReport(o);
            state.PauseTiming();
            DumpRows(RequireConnection(m.dm.DB), QStringLiteral("copy%1").arg(state.range(0)));
            state.ResumeTiming();
        });
    state.counters["statements"] = tools.StatementCount;
}
BENCHMARK(BM_ReportCopyThroughTools)->Arg(10000)->Arg(2000)->Arg(1)->Unit(benchmark::kMillisecond);

// The same copy into a bill that holds the copied cells' reports already
// (the user copies again): each cell's report is replaced, its newest
// reports kept shifted in place, its figures written over. The first copy
// is not timed.
void BM_ReportCopyOverEarlier(benchmark::State &state)
{
    Module &m = module();
    TInContractTools tools(m.dm);
    const TCopyReportOptions o = copyOptions(int(state.range(0)));
    const StatementProfile profile(RequireConnection(m.dm.DB));
    for (auto _ : state)
        RolledBack(RequireConnection(m.dm.DB), [&] {
            state.PauseTiming();
            tools.CopyReport(o);
            RequireConnection(m.dm.DB).exec(QStringLiteral("UPDATE ctDivSp SET Kam=Kam+0.25 WHERE Pr='P1' AND Tpr='S' AND Num=1"));
            state.ResumeTiming();
            tools.CopyReport(o);
            state.PauseTiming();
            DumpRows(RequireConnection(m.dm.DB), QStringLiteral("over%1").arg(state.range(0)));
            state.ResumeTiming();
        });
}
BENCHMARK(BM_ReportCopyOverEarlier)->Arg(10000)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReportCopyBare(benchmark::State &state)
{
    Module &m = module();
    TInContractTools tools(m.dm);
    const TCopyReportOptions o = copyOptions(int(state.range(0)));
    bare(state, m, [&] { tools.CopyReport(o); });
}
BENCHMARK(BM_ReportCopyBare)->Arg(10000)->Arg(2000)->Arg(1)->Unit(benchmark::kMillisecond);

// One user's report of one cell (as the report page writes it), kept by
// its own statement's triggers: the figures of the single report.
void BM_OneReportWritten(benchmark::State &state)
{
    Module &m = module();
    DbConnection &c = RequireConnection(m.dm.DB);
    for (auto _ : state)
        RolledBack(c, [&] {
            c.exec(QStringLiteral("UPDATE ctDivSp SET Kam=0.75 WHERE Pr='P1' AND Tpr='S' AND Num=1 AND Sa='000000042'"
                                  " AND Sp='S7'"));
        });
}
BENCHMARK(BM_OneReportWritten)->Unit(benchmark::kMicrosecond);

void BM_ResourceReplacedThroughTools(benchmark::State &state)
{
    Module &m = module();
    TInContractTools tools(m.dm);
    TItemChoice all;
    all.all = true;
    for (auto _ : state)
        RolledBack(RequireConnection(m.dm.DB), [&] { tools.ChangeResource(QStringLiteral("M1"), QStringLiteral("M2"), all); });
}
BENCHMARK(BM_ResourceReplacedThroughTools)->Unit(benchmark::kMillisecond);

void BM_ResourceReplacedBare(benchmark::State &state)
{
    Module &m = module();
    TInContractTools tools(m.dm);
    TItemChoice all;
    all.all = true;
    bare(state, m, [&] { tools.ChangeResource(QStringLiteral("M1"), QStringLiteral("M2"), all); });
}
BENCHMARK(BM_ResourceReplacedBare)->Unit(benchmark::kMillisecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

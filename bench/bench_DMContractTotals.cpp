// Contract totals by resource: UpdateTotHozMeudkan on a contract by spaces of
// 10,000 items in 20 spaces, against its own statements replayed bare through
// libpq on its session. The data module may take at most 1.2 times as long. Also the project rebuild over
// 50 contracts of 200 items in 5 spaces, and the growth of the totals with
// the contract: 1,000 and 10,000 items in 20 spaces, whose times may be at
// most about 10 times apart (the cost grows with the contract, not with its
// square).
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DbConnection.h"
#include "platform/db/WallClock.h"

namespace {

// Null until the benchmark main at the end of the file, which receives this pointer, has set it.
// module() and growthContract() dereference it without a check, so neither may run earlier, for
// instance from a static initialiser.
BenchDatabase *g_db = nullptr;

struct Module
{
    // Must stay declared before dm: members are constructed in declaration order, and dm is built
    // from a reference to ui.
    QuietContractsUi ui;
    TDM dm{ui};
};

Module &module()
{
    // The initialiser of a function-local static runs once, so the data is loaded on the first
    // call and every benchmark shares one module. That includes its current project and contract,
    // which each benchmark that depends on them has to set for itself.
    static Module *m = [] {
        auto *mod = new Module;
        mod->dm.DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Project',1,0),"
                               "('P2','Fifty',1,0)"));
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Status,IsSp,Mash,MivneLen,PrkLen,TatPrkLen,SaLen,"
                               "WithMivne,WithPrk,WithTatPrk,WithSa,Misgeret) VALUES "
                               "('P1','T1',0,2,1,1,'M0',2,2,2,3,1,1,1,1,0)"));
        // The remainders mix kinds, flags and resources evenly. The divisions are integer ones, so
        // DoMik is 1 only where i%3 is 2 and DoHaf only where i%5 is 4. Item 14 gets price 14.37,
        // Sug 3, DoHit 0, DoMik 1, DoHaf 1 and resource M14. The nine digits of Sa equal the sum
        // of the contract's part lengths, 2+2+2+3.
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Prc,Sug,DoSikum,DoHit,DoMik,DoHaf,DoHan,Mash) "
                               "SELECT 'P1','T1',0,lpad(CAST(i AS text),9,'0'),'item '||i,i%997+0.37,1+i%3,1,i%2,i%3/2,"
                               "i%5/4,0,'M'||(i%40) FROM generate_series(0,9999) i"));
        // One row for every item in every space: 10,000 × 20 = 200,000 quantities, from 1.5 in S1
        // to 30 in S20.
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT Pr,Tpr,Num,Sa,'S'||s,s*1.5 "
                               "FROM nuk.ctKK, generate_series(1,20) s WHERE Pr='P1'"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHafhatot (Pr,Tpr,Num,Haf,Teur,Ahuz) VALUES ('P1','T1',0,1,'d',5)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik,Tot,TotBasis,MoedTash) VALUES "
                               "('P1','T1',0,1,100000,95000,'2024-01-01')"));
        // The project of fifty contracts, each with bills.
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Status,IsSp,Mash,MivneLen,PrkLen,TatPrkLen,SaLen,"
                               "WithMivne,WithPrk,WithTatPrk,WithSa,Misgeret) SELECT 'P2','C'||c,0,2,1,1,'M'||(c%7),"
                               "2,2,2,3,1,1,1,1,0 FROM generate_series(1,50) c"));
        // 50 contracts × 200 items give 10,000 rows.
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Prc,Sug,DoSikum,DoHan,Mash) SELECT 'P2',t.Tpr,"
                               "0,lpad(CAST(i AS text),9,'0'),'item',i%97+1,1,1,0,'M'||(i%9) FROM nuk.Tpr t,"
                               "generate_series(0,199) i WHERE t.Pr='P2'"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT Pr,Tpr,Num,Sa,'S'||s,s FROM "
                               "nuk.ctKK, generate_series(1,5) s WHERE Pr='P2'"));
        // Bills 1, 2 and 3 of each contract fall on 15 February, 15 March and 15 April 2024.
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon) SELECT 'P2',Tpr,b,"
                               "CAST('2024-01-15' AS timestamp)+b*interval '1 month' FROM nuk.Tpr,generate_series(1,3) b "
                               "WHERE Pr='P2'"));
        // Num is left out of the join because the items exist only under Num 0 while the bills are
        // numbered 1 to 3; matching on it would insert nothing. The result is 150 bills × 200
        // items = 30,000 rows, each with its bill's number as quantity.
        db.exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) SELECT h.Pr,h.Tpr,h.Num,k.Sa,h.Num FROM "
                               "nuk.ctHH h JOIN nuk.ctKK k ON (k.Pr=h.Pr AND k.Tpr=h.Tpr) WHERE h.Pr='P2'"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT d.Pr,d.Tpr,d.Num,d.Sa,'S'||s,"
                               "d.Kam*s/5 FROM nuk.ctDiv d,generate_series(1,5) s WHERE d.Pr='P2'"));
        // M0 to M8 are the same nine resources that the project's items use. Bill 2 gets Tot 2000
        // and Hit 20 for each.
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH_Mash (Pr,Tpr,Num,Mash,Tot,Hit) SELECT h.Pr,h.Tpr,h.Num,'M'||m,"
                               "1000*h.Num,10*h.Num FROM nuk.ctHH h,generate_series(0,8) m WHERE h.Pr='P2'"));
        // Gives the planner statistics on the rows just loaded, so that its plans do not rest on
        // guesses about tables filled a moment ago.
        db.exec(QStringLiteral("ANALYZE"));
        mod->dm.Tb_Pr->Open();
        mod->dm.Tb_Tpr->Open();
        return mod;
    }();
    return *m;
}

void BM_UpdateTotHozMeudkan(benchmark::State &state)
{
    Module &m = module();
    // UpdateTotHozMeudkan takes no arguments, so the contract is chosen by the current rows. Both
    // moves stand before the loop and are not timed.
    m.dm.Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1"));
    m.dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1"));
    for (auto _ : state)
        m.dm.UpdateTotHozMeudkan();
}
BENCHMARK(BM_UpdateTotHozMeudkan)->Unit(benchmark::kMillisecond);

void BM_SameStatementsBare(benchmark::State &state)
{
    Module &m = module();
    m.dm.Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1"));
    m.dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1"));
    // The capture starts after the two Locate calls, so only what the update itself sends is
    // replayed. This one run through the module is not timed.
    const Statements statements = CaptureStatements([&] { m.dm.UpdateTotHozMeudkan(); });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_SameStatementsBare)->Unit(benchmark::kMillisecond);

// Contract G<items> of project P3: items in 20 spaces, with the kinds,
// flags and resources of T1; made on first use.
void growthContract(Module &m, int items)
{
    const QString tpr = QStringLiteral("G%1").arg(items);
    TestDatabase &db = g_db->db();
    // The library may call a benchmark function several times while it settles the iteration
    // count, so a contract that exists already must not be inserted again.
    if (db.value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tpr WHERE Pr='P3' AND Tpr='%1'").arg(tpr)).toInt() == 0) {
        // Both sizes share project P3, so the second contract finds it in place.
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) SELECT 'P3','Growth',1,0 WHERE NOT EXISTS "
                               "(SELECT 1 FROM nuk.Pr WHERE Pr='P3')"));
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Status,IsSp,Mash,MivneLen,PrkLen,TatPrkLen,SaLen,"
                               "WithMivne,WithPrk,WithTatPrk,WithSa,Misgeret) VALUES "
                               "('P3','%1',0,2,1,1,'M0',2,2,2,3,1,1,1,1,0)")
                    .arg(tpr));
        // Built by joining: the statement's own "%" would be taken for
        // arguments.
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Prc,Sug,DoSikum,DoHit,DoMik,DoHaf,DoHan,Mash) "
                               "SELECT 'P3','")
                + tpr
                + QStringLiteral("',0,lpad(CAST(i AS text),9,'0'),'item '||i,i%997+0.37,1+i%3,1,i%2,i%3/2,"
                                 "i%5/4,0,'M'||(i%40) FROM generate_series(0,")
                + QString::number(items - 1) + QStringLiteral(") i"));
        // The filter on Tpr keeps the second size from adding quantities for the first one's items
        // again.
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT Pr,Tpr,Num,Sa,'S'||s,s*1.5 "
                               "FROM nuk.ctKK, generate_series(1,20) s WHERE Pr='P3' AND Tpr='%1'")
                    .arg(tpr));
        db.exec(QStringLiteral("ANALYZE"));
        // The dataset was opened before P3 was inserted; it is reopened so that the Locate below
        // can find the new project.
        m.dm.Tb_Pr->Close();
        m.dm.Tb_Pr->Open();
    }
    m.dm.Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P3"));
    // Reopened once P3 is the current project, and on every call, so that the list read includes
    // the contract just made.
    m.dm.Tb_Tpr->Close();
    m.dm.Tb_Tpr->Open();
    m.dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr);
}

void BM_TotalsGrowWithTheContract(benchmark::State &state)
{
    Module &m = module();
    growthContract(m, int(state.range(0)));
    for (auto _ : state)
        m.dm.UpdateTotHozMeudkan();
    // Hands the item count to Complexity(), which fits a growth curve through the times of the two
    // sizes. With 20 spaces they stand for 20,000 and 200,000 quantity rows.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TotalsGrowWithTheContract)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ProjectTotalsByResource(benchmark::State &state)
{
    Module &m = module();
    // Project and date are passed in, so no row has to be located first. The date is that of bill
    // 2 in each contract, with bill 1 a month before it and bill 3 a month after.
    for (auto _ : state)
        m.dm.UpdateProjectTotalsByResource(QStringLiteral("P2"), WallClock(QDate(2024, 3, 15)));
}
BENCHMARK(BM_ProjectTotalsByResource)->Unit(benchmark::kMillisecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

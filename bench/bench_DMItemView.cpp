// The bill-of-quantities view of a contract by spaces, 10,000 items in 20
// spaces, built and opened by TDM::OpenKK with a space selected, against
// the statements it runs (its planner settings with them) captured and
// replayed bare through libpq on its session, every value read: the data
// module may take at most 1.3 times as long. And one item
// post of a small contract with its sign and approval check inside the
// write (goal: under 50 ms).
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// The runs share one lazily built data module whose tables keep their current rows from one run to
// the next, so each run first locates its own contract: T1 with 10,000 items by spaces for the
// open and its replay, T2 with 50 items for the post. Tb_KK is closed ahead of each open so that
// the open starts from a closed table. g_db starts null and module() dereferences it, so module()
// may be called only from inside a benchmark, not during static initialisation.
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
    // The first caller builds the data and later calls reuse it. The object is never deleted, so
    // no destructor runs at exit.
    static Module *m = [] {
        auto *mod = new Module;
        mod->dm.DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Project')"));
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Status,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                               "WithPrk,WithTatPrk,WithSa,Hoz_Han) VALUES "
                               "('P1','T1',0,2,1,1,2,2,2,3,1,1,1,1,10),('P1','T2',0,2,2,0,2,2,2,3,1,1,1,1,10)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Han) SELECT 'P1','T1',0,lpad(CAST(m AS "
                               "text),2,'0'),m FROM generate_series(0,9) m"));
        db.exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur,Sug) SELECT 'P1','S'||s,'Space '||s,s%3 "
                               "FROM generate_series(1,20) s"));
        // The code joins three two-digit levels and a three-digit item number: i = 1234 gives
        // 010203004, priced 1234 % 997 + 0.37 = 237.37.
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug) SELECT 'P1','T1',0,"
                               "lpad(CAST(i/1000 AS text),2,'0')||lpad(CAST(i/100%10 AS text),2,'0')||"
                               "lpad(CAST(i/10%10 AS text),2,'0')||lpad(CAST(i%10 AS text),3,'0'),'item '||i,'m',"
                               "i%997+0.37,1 FROM generate_series(0,9999) i"));
        // Has to run before the T2 items go in: with no condition on the contract it takes every
        // row of ctKK, at this point the 10,000 of T1, and makes 200,000 quantities.
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT Pr,Tpr,Num,Sa,'S'||s,s*1.5 "
                               "FROM nuk.ctKK, generate_series(1,20) s"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Kam,Sug,AlutMekorit) SELECT 'P1','T2',0,"
                               "'0101010'||lpad(CAST(i AS text),2,'0'),'item '||i,'m',10,10,2,100 FROM generate_series(0,49) i"));
        db.exec(QStringLiteral("ANALYZE"));
        mod->dm.Tb_Pr->Open();
        mod->dm.Tb_Tpr->Open();
        mod->dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1"));
        TQuery *spaces = mod->dm.Tb_SpWA;
        spaces->ParamByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
        spaces->ParamByName(QStringLiteral("Tpr")).SetAsString(QStringLiteral("T1"));
        spaces->Open();
        // S5 stays the current row as the selected space. Every T1 item has a quantity there, 5 *
        // 1.5 = 7.5, hence the 10,000 records the timed open expects.
        spaces->Locate(QStringLiteral("Sp"), QStringLiteral("S5"));
        return mod;
    }();
    return *m;
}

void BM_OpenKKWithSpaceFilter(benchmark::State &state)
{
    Module &m = module();
    m.dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1"));
    for (auto _ : state) {
        m.dm.Tb_KK->Close();
        m.dm.OpenKK(true);
        if (m.dm.Tb_KK->RecordCount() != 10000)
            state.SkipWithError("not every item of the space");
    }
}
BENCHMARK(BM_OpenKKWithSpaceFilter)->Unit(benchmark::kMillisecond);

void BM_OpenKKStatementBare(benchmark::State &state)
{
    Module &m = module();
    m.dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1"));
    m.dm.Tb_KK->Close();
    const Statements statements = CaptureStatements([&] { m.dm.OpenKK(true); });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_OpenKKStatementBare)->Unit(benchmark::kMillisecond);

void BM_ItemPostWithCheck(benchmark::State &state)
{
    Module &m = module();
    m.dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T2"));
    m.dm.Tb_KK->Close();
    m.dm.OpenKK(false);
    // Within a run the posts write 10.5, 11, 11.5 and so on, so none repeats the value of the one
    // before.
    double kam = 10;
    for (auto _ : state) {
        kam += 0.5;
        m.dm.Tb_KK->Edit();
        m.dm.Tb_KK->FieldByName(QStringLiteral("Kam")).SetAsFloat(kam);
        m.dm.Tb_KK->Post();
    }
}
BENCHMARK(BM_ItemPostWithCheck)->Unit(benchmark::kMillisecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

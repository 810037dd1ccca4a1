// The resource budget of a project of 200 budget clauses × 8 resources and
// 50 contracts × 500 items, each item linked to a clause: the clause budgets
// per resource built (BuildTmpTkz) and one contract's items listed with
// their links, linked cost and coverage (OpenTkzToKK), against the same
// statements replayed bare. Goal: at most 1.5 times the statements.
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/planning/DM_tkz.h"

namespace {

// Times two DM_tkz calls on a seeded project and then the statements those calls send. Both
// benchmarks share one Module, made on first use, which fills the database and places the project
// and contract tables on P1 and C07. The first benchmark runs budgetAndLinks in each round; the
// second runs it once under CaptureStatements and hands the recording to ReplayThroughLibpq. g_db
// has to be set before module() is first called, because the Module constructor writes to that
// database.
BenchDatabase *g_db = nullptr;

struct Module
{
    // Declared before dm because TDM is handed ui; members are destroyed in reverse order, so ui
    // outlives it.
    QuietContractsUi ui;
    std::unique_ptr<TDM> dm;
    Module()
    {
        // dm is filled in the body and not in an initializer, which lets this call run before the
        // TDM is constructed.
        InstallPlanningFacet();
        dm = std::make_unique<TDM>(ui);
        dm->DataModuleCreate();
        // The link's clause number is (c*500+i)%200+1: item 1 of contract C07 gives 3501%200+1 =
        // 102. A contract's 500 consecutive values pass over the 200 clauses two and a half times,
        // so a clause gets two or three of its items.
        g_db->db().exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0);"
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,Mash,IsSp) SELECT 'P1','C'||lpad(CAST(c AS text),2,'0'),0,"
            "'contract '||c,2,1,'M'||(c%8),0 FROM generate_series(1,50) c;"
            "INSERT INTO nuk.tkzSp (Pr,Sp) SELECT 'P1','S'||s FROM generate_series(1,4) s;"
            "INSERT INTO nuk.tkzPrk (Pr,Prk) SELECT 'P1',lpad(CAST(p AS text),2,'0') FROM generate_series(1,10) p;"
            "INSERT INTO nuk.tkzSa (Pr,Num,Prk,TatPrk,Sa,Teur) SELECT 'P1',n,lpad(CAST(n%10+1 AS text),2,'0'),'01',"
            "lpad(CAST(n AS text),3,'0'),'clause '||n FROM generate_series(1,200) n;"
            "INSERT INTO nuk.tkzKK (Pr,Pakal,Num,Sp,Kam) SELECT 'P1',0,n,'S'||s,10+s FROM generate_series(1,200) n,"
            "generate_series(1,4) s;"
            "INSERT INTO nuk.tkzBpraz (Pr,Pakal,Num,Mash,Kam,Prc) SELECT 'P1',0,n,'M'||m,1+m,10+n%7 FROM "
            "generate_series(1,200) n,generate_series(0,7) m;"
            "INSERT INTO nuk.tkzFilters (Pr,Filter,Adish) VALUES ('P1',1,1);"
            "INSERT INTO nuk.tkzFiltersSp (Pr,Filter,Sp) VALUES ('P1',1,'S4');"
            "INSERT INTO nuk.tkzFiltersPrk (Pr,Filter,Prk) VALUES ('P1',1,'01');"
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Kam,Prc,DoSikum,tkz_LoLekishur) SELECT 'P1',"
            "'C'||lpad(CAST(c AS text),2,'0'),0,lpad(CAST(i AS text),4,'0'),'item '||i,1+i%9,5+i%13,1,0 FROM "
            "generate_series(1,50) c,generate_series(1,500) i;"
            "INSERT INTO nuk.tkzLinkToContracts (Pr,Tpr,Sa,Pakal,Num) SELECT 'P1','C'||lpad(CAST(c AS text),2,'0'),"
            "lpad(CAST(i AS text),4,'0'),0,(c*500+i)%200+1 FROM generate_series(1,50) c,generate_series(1,500) i;"
            "ANALYZE;"));
        dm->Tb_Pr->Open();
        dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1"));
        dm->Tb_Tpr->Open();
        dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("C07"));
    }
};

Module &module()
{
    // Built once and never deleted, so the seed rows go in a single time however often the
    // benchmarks ask for the module.
    static Module *m = new Module;
    return *m;
}

void budgetAndLinks(Module &m)
{
    DM_tkz->BuildTmpTkz(QStringLiteral("P1"));
    DM_tkz->OpenTkzToKK(0);
    // Keeps an empty or partial list from being timed as a fast one; the seed gives each contract
    // items 0001 to 0500.
    if (DM_tkz->Tb_TkzToKK->RecordCount() != 500)
        throw std::runtime_error("the contract's 500 items are not listed");
    benchmark::DoNotOptimize(DM_tkz->Tb_TkzToKK->FieldByName(QStringLiteral("Ahuz")).AsFloat());
}

void BM_BudgetAndLinks(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state)
        budgetAndLinks(m);
}
BENCHMARK(BM_BudgetAndLinks)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_BudgetAndLinksStatementsBare(benchmark::State &state)
{
    Module &m = module();
    const Statements statements = CaptureStatements([&] { budgetAndLinks(m); });
    ReplayThroughLibpq(state, RequireConnection(m.dm->DB), statements);
}
BENCHMARK(BM_BudgetAndLinksStatementsBare)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

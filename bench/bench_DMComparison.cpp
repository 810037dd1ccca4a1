// The bid comparison of a contract of 2,000 items (2 buildings × 10
// chapters × 10 sub-chapters × 10 items) with 10 bidders, each missing a
// price now and then: the data module's OpenPriceComparison (working
// tables, pivot, totals) against the statements it sends, captured as it
// runs and replayed bare through libpq on the module's session, every value
// of every row fetched, which it may take at most 1.5 times as long; and
// the call again with unchanged options, which runs no statement at all.
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/Analyses.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DbConnection.h"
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
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Project')"));
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                               "WithPrk,WithTatPrk,WithSa) VALUES ('P1','T1',0,2,0,2,2,2,3,1,1,1,1)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Teur) SELECT 'P1','T1',0,lpad(CAST(m AS "
                               "text),2,'0'),'building '||m FROM generate_series(0,1) m"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) SELECT 'P1','T1',0,"
                               "lpad(CAST(m AS text),2,'0'),lpad(CAST(p AS text),2,'0'),'chapter '||p FROM "
                               "generate_series(0,1) m,generate_series(0,9) p"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Prc,Kam,Sug,DoSikum,DoHan) SELECT 'P1','T1',0,"
                               "lpad(CAST(i/1000 AS text),2,'0')||lpad(CAST(i/100%10 AS text),2,'0')||"
                               "lpad(CAST(i/10%10 AS text),2,'0')||lpad(CAST(i%10 AS text),3,'0'),'item '||i,"
                               "i%997+0.37,i%13+1,1,CASE WHEN i%50=0 THEN 0 ELSE 1 END,1 FROM generate_series(0,1999) i"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHashvaaKblList (Pr,Tpr,Kbl,Name,HanKbl,Included,UpdateMinMax) SELECT "
                               "'P1','T1',k,'bidder '||k,k%3,1,CASE WHEN k=10 THEN 0 ELSE 1 END FROM generate_series(1,10) k"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) SELECT Pr,Tpr,k,Sa,Prc*(90+k) FROM "
                               "nuk.ctKK, generate_series(1,10) k WHERE (CAST(right(Sa,3) AS int)+k)%17<>0"));
        db.exec(QStringLiteral("ANALYZE"));
        mod->dm.Tb_Pr->Open();
        mod->dm.Tb_Tpr->Open();
        mod->dm.Analyses->OpenComparisonChoiceLists();
        mod->dm.Analyses->OpenPriceComparison(false);
        return mod;
    }();
    return *m;
}

void BM_ComparisonThroughModule(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state) {
        m.dm.Tb_pcHashvaa->Close();
        m.dm.Analyses->OpenPriceComparison(false);
        benchmark::DoNotOptimize(m.dm.Tb_pcHashvaa->RecordCount());
    }
}
BENCHMARK(BM_ComparisonThroughModule)->Unit(benchmark::kMillisecond);

void BM_ComparisonBare(benchmark::State &state)
{
    Module &m = module();
    const Statements statements = CaptureStatements([&] {
        m.dm.Tb_pcHashvaa->Close();
        m.dm.Analyses->OpenPriceComparison(false);
    });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_ComparisonBare)->Unit(benchmark::kMillisecond);

void BM_ComparisonUnchangedOptions(benchmark::State &state)
{
    Module &m = module();
    m.dm.Analyses->OpenPriceComparison(false);
    for (auto _ : state) {
        m.dm.Analyses->OpenPriceComparison(false);
        benchmark::DoNotOptimize(m.dm.Tb_pcHashvaa->RecordCount());
    }
}
BENCHMARK(BM_ComparisonUnchangedOptions)->Unit(benchmark::kMicrosecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

// A contract by spaces of 10,000 items in 20 spaces with 24 bills of
// reports: the report view of the open bill (OpenDiv) and the bill's staged
// item table (FillBillItemsTemp), each against its own statements captured
// and replayed bare through libpq on its session (so under its planner
// settings), every value read. The data module may take at most 1.3 times
// as long.
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/ReportInForce.h"
#include "platform/db/DbConnection.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

BenchDatabase *g_db = nullptr;

class BenchUi : public QuietContractsUi
{
public:
    int ReportBillNumber() override { return 24; }
};

struct Module
{
    BenchUi ui;
    TDM dm{ui};
};

Module &module()
{
    static Module *m = [] {
        auto *mod = new Module;
        mod->dm.DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Project')"));
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,Mash,MivneLen,PrkLen,TatPrkLen,SaLen,"
                               "WithMivne,WithPrk,WithTatPrk,WithSa,Hoz_Han) SELECT 'P1','T1',v,'Works',1,1,'M1',2,2,2,3,"
                               "1,1,1,1,5 FROM unnest(ARRAY[0,23]) v"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,DoSikum,DoHan,Mash) SELECT 'P1','T1',"
                               "v,lpad(CAST(i/1000 AS text),2,'0')||lpad(CAST(i/100%10 AS text),2,'0')||"
                               "lpad(CAST(i/10%10 AS text),2,'0')||lpad(CAST(i%10 AS text),3,'0'),'item '||i,'M',"
                               "i%997+0.37+v,1,1,1,'M1' FROM generate_series(0,9999) i,unnest(ARRAY[0,23]) v"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT Pr,Tpr,Num,Sa,'S'||s,s*1.5 "
                               "FROM nuk.ctKK, generate_series(1,20) s"));
        db.exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) SELECT 'P1','S'||s,'space '||s FROM "
                               "generate_series(1,20) s"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak) SELECT 'P1','T1',n,1 FROM "
                               "generate_series(1,23) n"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam,BtzHelki) SELECT Pr,Tpr,n,Sa,Sp,Kam*n/24,"
                               "CASE WHEN n%3=0 THEN 50 ELSE NULL END FROM nuk.ctKam, generate_series(1,24) n "
                               "WHERE Num=0"));
        // As autovacuum leaves a database in use: right after the bulk load
        // no page is marked all-visible yet, and the first reads would set
        // the new rows' hint bits and race the vacuum of the grown tables.
        db.exec(QStringLiteral("VACUUM ANALYZE"));
        mod->dm.Tb_Pr->Open();
        mod->dm.Tb_Tpr->Open();
        mod->dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1"));
        return mod;
    }();
    return *m;
}

void BM_OpenDivThroughModule(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state) {
        m.dm.Tb_Div->Close();
        m.dm.OpenDiv();
        benchmark::DoNotOptimize(m.dm.Tb_Div->RecordCount());
    }
}
BENCHMARK(BM_OpenDivThroughModule)->Unit(benchmark::kMillisecond);

void BM_OpenDivBare(benchmark::State &state)
{
    Module &m = module();
    m.dm.Tb_Div->Close();
    const Statements statements = CaptureStatements([&] { m.dm.OpenDiv(); });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_OpenDivBare)->Unit(benchmark::kMillisecond);

void BM_FillBillItemsTempThroughModule(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state)
        m.dm.FillBillItemsTemp(23, false);
}
BENCHMARK(BM_FillBillItemsTempThroughModule)->Unit(benchmark::kMillisecond);

void BM_FillBillItemsTempBare(benchmark::State &state)
{
    Module &m = module();
    const Statements statements = CaptureStatements([&] { m.dm.FillBillItemsTemp(23, false); });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_FillBillItemsTempBare)->Unit(benchmark::kMillisecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

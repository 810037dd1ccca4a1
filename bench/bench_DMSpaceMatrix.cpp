// The item × space matrix of a contract of 10,000 items in a project of 300
// spaces (each item holding quantities in every tenth space): building and
// opening one page of 100 spaces through the data module, against the
// statements that open sends, captured once and replayed bare through libpq
// on the module's session (the module may take at most 1.3 times as long),
// and the write-back of one edited row. Compare the open with its bare side
// interleaved:
//   --benchmark_enable_random_interleaving=true --benchmark_repetitions=5
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/Projects.h"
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
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,Status,MivneLen,PrkLen,TatPrkLen,SaLen,"
                               "WithMivne,WithPrk,WithTatPrk,WithSa) VALUES ('P1','T1',0,2,1,1,2,2,2,3,1,1,1,1)"));
        db.exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur,Sug) SELECT 'P1','S'||lpad(CAST(s AS text),3,'0'),"
                               "'Space '||s,1 FROM generate_series(1,300) s"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,DoSikum) SELECT 'P1','T1',0,"
                               "lpad(CAST(i/1000 AS text),2,'0')||lpad(CAST(i/100%10 AS text),2,'0')||"
                               "lpad(CAST(i/10%10 AS text),2,'0')||lpad(CAST(i%10 AS text),3,'0'),'item '||i,'m',"
                               "i%997+0.37,2,1 FROM generate_series(0,9999) i"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT k.Pr,k.Tpr,k.Num,k.Sa,"
                               "'S'||lpad(CAST(s AS text),3,'0'),s*1.5 FROM nuk.ctKK k, generate_series(1,300) s "
                               "WHERE s%10=CAST(right(k.Sa,1) AS integer)"));
        db.exec(QStringLiteral("ANALYZE"));
        mod->dm.Projects->OpenProjects();
        mod->dm.Tb_Tpr->Open();
        mod->dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1"));
        return mod;
    }();
    return *m;
}

void openPage(Module &m)
{
    m.dm.Tb_KamInSp->Close(); // forgets the built condition: the next open builds
    m.dm.OpenKamInSp(true);
    benchmark::DoNotOptimize(m.dm.Tb_KamInSp->RecordCount());
}

void BM_MatrixPageOpen(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state)
        openPage(m);
}
BENCHMARK(BM_MatrixPageOpen)->Unit(benchmark::kMillisecond);

void BM_MatrixPageOpenBare(benchmark::State &state)
{
    Module &m = module();
    openPage(m);
    const Statements statements = CaptureStatements([&] { openPage(m); });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_MatrixPageOpenBare)->Unit(benchmark::kMillisecond);

void BM_MatrixRowWriteBack(benchmark::State &state)
{
    Module &m = module();
    m.dm.Tb_KamInSp->Close();
    m.dm.OpenKamInSp(true);
    TNukTable *t = m.dm.Tb_KamInSp;
    t->Locate(QStringLiteral("Sa"), QStringLiteral("050505005"));
    double v = 1;
    for (auto _ : state) {
        t->Edit();
        t->FieldByName(QStringLiteral("Sp_5")).SetAsFloat(v);
        t->FieldByName(QStringLiteral("Sp_6")).SetAsFloat(v + 1);
        t->Post();
        v += 1;
    }
}
BENCHMARK(BM_MatrixRowWriteBack)->Unit(benchmark::kMillisecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

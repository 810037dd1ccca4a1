// The item × space matrix of a contract of 10,000 items in a project of 300
// spaces (each item holding quantities in every tenth space): opening one
// page of 100 items and 100 spaces through the data module and writing one
// row of it, against the module's own statements of the same, captured and
// replayed bare through libpq (interleaved); and the write-back of one
// edited row.
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/ExecutionMatrixPages.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"


namespace {

BenchDatabase *g_db = nullptr;

class BenchUi : public QuietContractsUi
{
public:
    int MatrixItemPageSize(TItemMatrix m) override { return m == TItemMatrix::Boq ? 100 : 0; }
    int MatrixItemPagePosition(TItemMatrix m) override { return m == TItemMatrix::Boq ? itemPage : 0; }
    void SetMatrixItemPagePosition(int position, TItemMatrix m) override
    {
        if (m == TItemMatrix::Boq)
            itemPage = position;
    }
    int itemPage = 0;
};

struct Module
{
    BenchUi ui;
    TDM dm{ui};
};

// One cell of the page's first row, alternating between two quantities
// (the row holds it from the module's set-up on: an update, not an insert).
void writeOneRow(TDM &dm, int round)
{
    TNukTable *t = dm.Tb_KamInSp;
    t->First();
    t->Edit();
    t->FieldByName(QStringLiteral("Sp_1")).SetAsFloat(round % 2 ? 60 : 70);
    t->Post();
}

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
        // The first row's cell the benchmarks write is there from here on.
        mod->dm.OpenKamInSp(true);
        writeOneRow(mod->dm, 0);
        return mod;
    }();
    return *m;
}

void openPageAndWrite(TDM &dm, int round)
{
    dm.Tb_KamInSp->Close(); // forgets the built condition: the next open builds
    dm.OpenKamInSp(true);
    benchmark::DoNotOptimize(dm.Tb_KamInSp->RecordCount());
    writeOneRow(dm, round);
}

void BM_MatrixPageOpen(benchmark::State &state)
{
    Module &m = module();
    int round = 0;
    for (auto _ : state)
        openPageAndWrite(m.dm, ++round);
    state.counters["rows"] = double(m.dm.Tb_KamInSp->RecordCount());
}
BENCHMARK(BM_MatrixPageOpen)->Unit(benchmark::kMillisecond);

void BM_MatrixPageReplayed(benchmark::State &state)
{
    Module &m = module();
    int round = 0;
    const Statements statements = CaptureStatements([&] { openPageAndWrite(m.dm, ++round); });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_MatrixPageReplayed)->Unit(benchmark::kMillisecond);

void BM_MatrixRowWriteBack(benchmark::State &state)
{
    Module &m = module();
    m.dm.Tb_KamInSp->Close();
    m.dm.OpenKamInSp(true);
    TNukTable *t = m.dm.Tb_KamInSp;
    TExecutionMatrixPages::GoToPageOf(m.dm, QStringLiteral("Sa"), QStringLiteral("050505005"), true, TItemMatrix::Boq);
    if (!t->Locate(QStringLiteral("Sa"), QStringLiteral("050505005")))
        state.SkipWithError("the item is not on its page");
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

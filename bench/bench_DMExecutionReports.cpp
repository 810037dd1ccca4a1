// Entering execution reports on a large contract: 10,000 items and a project
// of 300 spaces (each item in 30 of them), a bill of reports before the open
// one. The matrix view's page (100 items, 100 spaces) open with one row's
// write (goal: under 0.5 s), against the same open and write's own
// statements captured and replayed bare through libpq, and the page's pivot
// SELECT alone (compare with --benchmark_enable_random_interleaving=true
// --benchmark_repetitions=5); and the post of one item's report with its limit check in
// a contract of 10,000 items (goal: under 50 ms).
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/PlanSettings.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

BenchDatabase *g_db = nullptr;

class BenchUi : public QuietContractsUi
{
public:
    int ReportBillNumber() override { return 2; }
    int MatrixBillNumber() override { return 2; }
    int MatrixItemPageSize(TItemMatrix m) override { return m == TItemMatrix::Execution ? 100 : 0; }
};

struct Module
{
    BenchUi ui;
    TDM dm{ui};
};

void select(TDM &dm, const char *tpr)
{
    dm.Tb_Tpr->Close();
    dm.Tb_Tpr->Open();
    dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), QLatin1String(tpr));
}

Module &module()
{
    static Module *m = [] {
        auto *mod = new Module;
        mod->dm.DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Project')"));
        // SP by spaces, IT by items; bill 1 produced, bill 2 open.
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,Mash,MivneLen,PrkLen,TatPrkLen,SaLen,"
                               "WithMivne,WithPrk,WithTatPrk,WithSa,DivOver100Int) SELECT 'P1',t,v,'Works',1,"
                               "CASE WHEN t='SP' THEN 1 ELSE 0 END,'M1',2,2,2,3,1,1,1,1,1 FROM unnest(ARRAY[0,1,2]) v,"
                               "unnest(ARRAY['SP','IT']) t"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,DoSikum,DoHan,Mash,Kam) SELECT "
                               "'P1',t,v,lpad(CAST(i/1000 AS text),2,'0')||lpad(CAST(i/100%10 AS text),2,'0')||"
                               "lpad(CAST(i/10%10 AS text),2,'0')||lpad(CAST(i%10 AS text),3,'0'),'item '||i,'M',"
                               "i%997+0.37+v,1,1,1,'M1',1000 FROM generate_series(0,9999) i,unnest(ARRAY[0,1,2]) v,"
                               "unnest(ARRAY['SP','IT']) t"));
        db.exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) SELECT 'P1','S'||lpad(s::text,3,'0'),'space '||s "
                               "FROM generate_series(1,300) s"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT a.Pr,a.Tpr,a.Num,a.Sa,"
                               "'S'||lpad(CAST((CAST(right(a.Sa,3) AS int)*7+j*10)%300+1 AS text),3,'0'),10+j FROM "
                               "nuk.ctKK a, generate_series(0,29) j WHERE a.Tpr='SP'"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak) SELECT 'P1',t,n,CASE WHEN n=1 THEN 1 ELSE 0 "
                               "END FROM generate_series(1,2) n, unnest(ARRAY['SP','IT']) t"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT Pr,Tpr,1,Sa,Sp,Kam/2 FROM nuk.ctKam "
                               "WHERE Num=0"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) SELECT Pr,Tpr,1,Sa,100 FROM nuk.ctKK WHERE "
                               "Num=0 AND Tpr='IT'"));
        // As the server's own upkeep leaves tables after a bulk write.
        db.exec(QStringLiteral("VACUUM ANALYZE"));
        mod->dm.Tb_Pr->Open();
        return mod;
    }();
    return *m;
}

int readAll(QSqlQuery &q)
{
    // The record is built once: building it for every value of 700 columns
    // made the baseline minutes of its own.
    const int columns = q.record().count();
    int rows = 0;
    while (q.next()) {
        for (int i = 0; i < columns; ++i)
            benchmark::DoNotOptimize(q.value(i));
        ++rows;
    }
    return rows;
}

// One cell of the first row, alternating between two percents.
void writeOneCell(TDM &dm, int round)
{
    dm.Tb_DivSp->First();
    for (int n = 1; n <= dm.DivSpSpaces.size(); ++n) {
        if (dm.Tb_DivSp->FieldByName(QStringLiteral("xy_%1").arg(n)).AsFloat() == 0)
            continue;
        dm.Tb_DivSp->Edit();
        dm.Tb_DivSp->FieldByName(QStringLiteral("Sp_%1").arg(n)).SetAsFloat(round % 2 ? 60 : 70);
        dm.Tb_DivSp->Post();
        return;
    }
}

void BM_MatrixPageThroughModule(benchmark::State &state)
{
    Module &m = module();
    select(m.dm, "SP");
    int round = 0;
    for (auto _ : state) {
        m.dm.Tb_DivSp->Close();
        m.dm.Tb_DivSp->Open();
        benchmark::DoNotOptimize(m.dm.Tb_DivSp->RecordCount());
        writeOneCell(m.dm, ++round);
    }
}
BENCHMARK(BM_MatrixPageThroughModule)->Unit(benchmark::kMillisecond);

void BM_MatrixPageReplayed(benchmark::State &state)
{
    Module &m = module();
    select(m.dm, "SP");
    int round = 0;
    const Statements statements = CaptureStatements([&] {
        m.dm.Tb_DivSp->Close();
        m.dm.Tb_DivSp->Open();
        writeOneCell(m.dm, ++round);
    });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_MatrixPageReplayed)->Unit(benchmark::kMillisecond);

void BM_MatrixPivotBare(benchmark::State &state)
{
    Module &m = module();
    select(m.dm, "SP");
    m.dm.Tb_DivSp->Close();
    m.dm.Tb_DivSp->Open();
    const QString pivot = m.dm.DivSpPivot;
    QSqlDatabase db = RequireConnection(m.dm.DB).database();
    // The statement as the module sends it: under the same planner settings.
    const SpaceReportPivotPlan plan(RequireConnection(m.dm.DB));
    for (auto _ : state) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(pivot))
            state.SkipWithError(q.lastError().text().toUtf8().constData());
        benchmark::DoNotOptimize(readAll(q));
    }
}
BENCHMARK(BM_MatrixPivotBare)->Unit(benchmark::kMillisecond);

void BM_ItemReportPost(benchmark::State &state)
{
    Module &m = module();
    select(m.dm, "IT");
    m.dm.Tb_Div->Close();
    m.dm.OpenDiv();
    m.dm.Tb_Div->Locate(QStringLiteral("Sa"), QStringLiteral("050505000"));
    int round = 0;
    for (auto _ : state) {
        m.dm.Tb_Div->Edit();
        m.dm.Tb_Div->FieldByName(QStringLiteral("MiztaberNohehi")).SetAsFloat(++round % 2 ? 150 : 160);
        m.dm.Tb_Div->Post();
    }
}
BENCHMARK(BM_ItemReportPost)->Unit(benchmark::kMillisecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

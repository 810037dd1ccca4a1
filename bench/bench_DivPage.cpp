// The execution-report page on a large space contract: 10,000 items in 20
// spaces each. The matrix page as the view opens it, a page of 100 items
// with the count of all (goal: under 0.3 s, with the totals panel too),
// beside its own statements captured and replayed bare through libpq
// (compare the two with
// --benchmark_enable_random_interleaving=true --benchmark_repetitions=5);
// a whole column filled with one percent, as the Ctrl+Shift+click fill does
// it; a progress workbook of 10,000 item rows, and one of 2,000
// items by 20 spaces, read into the next bill (goal: under 2 s each).
#include "BenchDatabase.h"
#include "BulkLoad.h"
#include "LibpqReplay.h"
#include "StatementProfile.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/ProgressImport.h"
#include "platform/db/Field.h"
#include "platform/office/XlsxBook.h"

#include <QMap>
#include <QTemporaryDir>

namespace {

BenchDatabase *g_db = nullptr;

class BenchUi : public QuietContractsUi
{
public:
    int ReportBillNumber() override { return 2; }
    int MatrixBillNumber() override { return 2; }
    QString MatrixPercentText() override { return percent; }
    int MatrixItemPageSize(TItemMatrix m) override { return m == TItemMatrix::Execution ? itemsPerPage : 0; }
    int MatrixItemPagePosition(TItemMatrix) override { return itemPage; }
    void SetMatrixItemPagePosition(int position, TItemMatrix) override { itemPage = position; }
    bool ReportTotalsShowing() override { return totals; }
    QString percent = QStringLiteral("50");
    int itemsPerPage = 100, itemPage = 0;
    bool totals = false;
};

struct Module
{
    BenchUi ui;
    TDM dm{ui};
    QTemporaryDir dir;
    QString items, spaces;
};

QString code(int i)
{
    return QStringLiteral("%1%2%3%4")
        .arg(i / 1000, 2, 10, QLatin1Char('0'))
        .arg(i / 100 % 10, 2, 10, QLatin1Char('0'))
        .arg(i / 10 % 10, 2, 10, QLatin1Char('0'))
        .arg(i % 10 + 10 * (i / 10000), 3, 10, QLatin1Char('0'));
}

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
        QStringList bulk;
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Project')"));
        // SP by spaces, IT by items; bill 1 produced, bill 2 the next.
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                               "WithPrk,WithTatPrk,WithSa) SELECT 'P1',t,0,'Works',1,CASE WHEN t='SP' THEN 1 ELSE 0 END,"
                               "2,2,2,3,1,1,1,1 FROM unnest(ARRAY['SP','IT']) t"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,DoSikum,Kam) SELECT 'P1',t,0,"
                               "lpad(CAST(i/1000 AS text),2,'0')||lpad(CAST(i/100%10 AS text),2,'0')||"
                               "lpad(CAST(i/10%10 AS text),2,'0')||lpad(CAST(i%10 AS text),3,'0'),'item '||i,'M',"
                               "i%97+1,1,1,200 FROM generate_series(0,9999) i, unnest(ARRAY['SP','IT']) t"));
        db.exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) SELECT 'P1','S'||lpad(s::text,2,'0'),'space '||s "
                               "FROM generate_series(1,20) s"));
        bulk << (QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT a.Pr,a.Tpr,0,a.Sa,"
                               "'S'||lpad(s::text,2,'0'),10 FROM nuk.ctKK a, generate_series(1,20) s WHERE a.Tpr='SP'"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak) SELECT 'P1',t,1,1 FROM "
                               "unnest(ARRAY['SP','IT']) t"));
        bulk << (QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT Pr,Tpr,1,Sa,Sp,2 FROM nuk.ctKam"));
        LoadInBulk(mod->dm.DB, bulk);
        mod->dm.Tb_Pr->Open();
        mod->items = mod->dir.filePath(QStringLiteral("items.xlsx"));
        {
            TXlsxBook book(mod->items);
            for (int i = 0; i < 10000; ++i) {
                const QString c = code(i);
                book.WriteString(i + 2, 2, c.mid(0, 2) + QLatin1Char('.') + c.mid(2, 2) + QLatin1Char('.') + c.mid(4, 2)
                                               + QLatin1Char('.') + c.mid(6));
                book.WriteNumber(i + 2, 8, 50 + i % 7);
            }
            book.Close();
        }
        mod->spaces = mod->dir.filePath(QStringLiteral("spaces.xlsx"));
        {
            TXlsxBook book(mod->spaces);
            book.WriteString(1, 5, QStringLiteral("Description"));
            for (int s = 1; s <= 20; ++s)
                book.WriteString(1, 5 + s, QStringLiteral("S%1").arg(s, 2, 10, QLatin1Char('0')));
            for (int i = 0; i < 2000; ++i) {
                book.WriteString(i + 2, 2, code(i * 5));
                for (int s = 1; s <= 20; ++s)
                    book.WriteNumber(i + 2, 5 + s, 30 + (i + s) % 40);
            }
            book.Close();
        }
        return mod;
    }();
    return *m;
}

// The page as the view opens it (all its lists built anew): the first page,
// or (arg 1) the middle one, page 50.
void openPage(Module &m, int page)
{
    m.dm.Tb_DivSp->Close();
    m.ui.itemPage = page;
    m.dm.RefreshDivSp();
}

void BM_MatrixReportPage(benchmark::State &state)
{
    Module &m = module();
    select(m.dm, "SP");
    for (auto _ : state) {
        openPage(m, int(state.range(0)) * 50);
        benchmark::DoNotOptimize(m.dm.Tb_DivSp->RecordCount());
    }
    if (m.dm.Tb_DivSp->RecordCount() != 100)
        state.SkipWithError("not a page of 100 items");
}
BENCHMARK(BM_MatrixReportPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A contract by spaces like SP of the given number of items (1,000, 10,000
// or 50,000) in 20 spaces, bill 1 produced with every cell reported, bill 2
// the next: the page's time as the contract grows, though it shows 100
// items. Made when first asked for.
const char *sizedContract(int items)
{
    static QMap<int, QByteArray> made;
    if (!made.contains(items)) {
        const QString tpr = QStringLiteral("S%1").arg(items);
        TestDatabase &db = g_db->db();
        QStringList bulk;
        const auto run = [&](QString sql) {
            sql.replace(QStringLiteral("'SX'"), QLatin1Char('\'') + tpr + QLatin1Char('\''));
            if (sql.contains(QLatin1String("INTO nuk.ctKam")) || sql.contains(QLatin1String("INTO nuk.ctDivSp")))
                bulk << sql;
            else
                db.exec(sql);
        };
        run(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,"
                           "WithTatPrk,WithSa) VALUES ('P1','SX',0,'Works',1,1,2,2,2,3,1,1,1,1)"));
        run(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,DoSikum,Kam) SELECT 'P1','SX',0,"
                           "lpad(CAST(i/1000 AS text),2,'0')||lpad(CAST(i/100%10 AS text),2,'0')||"
                           "lpad(CAST(i/10%10 AS text),2,'0')||lpad(CAST(i%10 AS text),3,'0'),'item '||i,'M',"
                           "i%97+1,1,1,200 FROM generate_series(0,%1) i")
                .arg(items - 1));
        run(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT a.Pr,a.Tpr,0,a.Sa,"
                           "'S'||lpad(s::text,2,'0'),10 FROM nuk.ctKK a, generate_series(1,20) s WHERE a.Pr='P1' AND "
                           "a.Tpr='SX'"));
        run(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak) VALUES ('P1','SX',1,1)"));
        run(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT Pr,Tpr,1,Sa,Sp,2 FROM nuk.ctKam WHERE "
                           "Pr='P1' AND Tpr='SX'"));
        LoadInBulk(module().dm.DB, bulk);
        made.insert(items, tpr.toLatin1());
    }
    return made[items].constData();
}

// The first page of the sized contracts as the view opens it.
void BM_MatrixReportPageAtSize(benchmark::State &state)
{
    Module &m = module();
    select(m.dm, sizedContract(int(state.range(0))));
    // Where the time goes, when NUK_BENCH_PROFILE or NUK_BENCH_EXPLAIN asks.
    const StatementProfile profile(RequireConnection(m.dm.DB));
    for (auto _ : state) {
        openPage(m, 0);
        benchmark::DoNotOptimize(m.dm.Tb_DivSp->RecordCount());
    }
    if (m.dm.Tb_DivSp->RecordCount() != 100)
        state.SkipWithError("not a page of 100 items");
}
BENCHMARK(BM_MatrixReportPageAtSize)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// Their statements, captured and replayed bare.
void BM_MatrixReportPageAtSizeBare(benchmark::State &state)
{
    Module &m = module();
    select(m.dm, sizedContract(int(state.range(0))));
    const Statements statements = CaptureStatements([&] { openPage(m, 0); });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_MatrixReportPageAtSizeBare)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The page as the view opens it with its totals panel showing: the
// bill's totals over every item the conditions pass.
void BM_MatrixReportPageWithTotals(benchmark::State &state)
{
    Module &m = module();
    select(m.dm, "SP");
    m.ui.totals = true;
    const StatementProfile profile(RequireConnection(m.dm.DB));
    for (auto _ : state) {
        openPage(m, 0);
        m.dm.ExecutionTotalsKey.clear();
        m.dm.ShowDivTotals(m.dm.DivSpFilterKey, 2);
    }
    m.ui.totals = false;
}
BENCHMARK(BM_MatrixReportPageWithTotals)->Unit(benchmark::kMillisecond);

// The same open with its totals, its statements captured and replayed bare.
void BM_MatrixReportPageWithTotalsBare(benchmark::State &state)
{
    Module &m = module();
    select(m.dm, "SP");
    m.ui.totals = true;
    const Statements statements = CaptureStatements([&] {
        openPage(m, 0);
        m.dm.ExecutionTotalsKey.clear();
        m.dm.ShowDivTotals(m.dm.DivSpFilterKey, 2);
    });
    m.ui.totals = false;
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_MatrixReportPageWithTotalsBare)->Unit(benchmark::kMillisecond);

// A move of the pager to the next page of items (the lists of the open
// kept): alternately pages 1 and 2.
void BM_MatrixReportPageMove(benchmark::State &state)
{
    Module &m = module();
    select(m.dm, "SP");
    openPage(m, 0);
    int page = 0;
    for (auto _ : state) {
        m.ui.itemPage = page++ % 2 + 1;
        m.dm.RefreshDivSp();
        benchmark::DoNotOptimize(m.dm.Tb_DivSp->RecordCount());
    }
    if (m.dm.Tb_DivSp->RecordCount() != 100 || m.dm.DivSpItemPage == 0)
        state.SkipWithError("not a page of 100 items");
}
BENCHMARK(BM_MatrixReportPageMove)->Unit(benchmark::kMillisecond);

void BM_MatrixReportPageMoveBare(benchmark::State &state)
{
    Module &m = module();
    select(m.dm, "SP");
    openPage(m, 0);
    const Statements statements = CaptureStatements([&] {
        m.ui.itemPage = 1;
        m.dm.RefreshDivSp();
    });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_MatrixReportPageMoveBare)->Unit(benchmark::kMillisecond);

// The same open's statements, captured and replayed bare.
void BM_MatrixReportPageBare(benchmark::State &state)
{
    Module &m = module();
    select(m.dm, "SP");
    const Statements statements = CaptureStatements([&] { openPage(m, int(state.range(0)) * 50); });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_MatrixReportPageBare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole matrix of 10,000 items built at once, as before the pages.
void BM_MatrixReportWhole(benchmark::State &state)
{
    Module &m = module();
    select(m.dm, "SP");
    m.ui.itemsPerPage = 0;
    for (auto _ : state) {
        openPage(m, 0);
        benchmark::DoNotOptimize(m.dm.Tb_DivSp->RecordCount());
    }
    m.ui.itemsPerPage = 100;
}
BENCHMARK(BM_MatrixReportWhole)->Unit(benchmark::kMillisecond)->Iterations(2);

// The fill's work: the percent written into the space's cell of every row
// of the whole matrix (alternating 50 and 60 between rounds, so each round
// writes).
void BM_MatrixColumnFill(benchmark::State &state)
{
    Module &m = module();
    select(m.dm, "SP");
    m.ui.itemsPerPage = 0;
    m.dm.Tb_DivSp->Close();
    m.dm.Tb_DivSp->Open();
    m.ui.itemsPerPage = 100;
    int round = 0;
    for (auto _ : state) {
        m.ui.percent = ++round % 2 ? QStringLiteral("50") : QStringLiteral("60");
        QStringList reasons;
        const int refused = m.dm.SetSpaceCompletionColumn(QStringLiteral("Sp_3"), false, reasons);
        if (refused != 0)
            state.SkipWithError("rows refused");
    }
}
BENCHMARK(BM_MatrixColumnFill)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ImportItemRows(benchmark::State &state)
{
    Module &m = module();
    select(m.dm, "IT");
    for (auto _ : state) {
        TProgressImport import(m.dm);
        import.ReadWorkbook(m.items);
        benchmark::DoNotOptimize(import.ImportByItems(2));
    }
}
BENCHMARK(BM_ImportItemRows)->Unit(benchmark::kMillisecond);

void BM_ImportSpaceCells(benchmark::State &state)
{
    Module &m = module();
    select(m.dm, "SP");
    for (auto _ : state) {
        TProgressImport import(m.dm);
        import.ReadWorkbook(m.spaces);
        benchmark::DoNotOptimize(import.ImportBySpaces(2));
    }
}
BENCHMARK(BM_ImportSpaceCells)->Unit(benchmark::kMillisecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

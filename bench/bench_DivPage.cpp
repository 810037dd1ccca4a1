// The execution-report page on a large space contract: 10,000 items in 20
// spaces each. The matrix page as the view opens it (goal: under 0.5 s);
// a whole column filled with one percent, as the Ctrl+Shift+click fill does
// it; a progress workbook of 10,000 item rows, and one of 2,000
// items by 20 spaces, read into the next bill (goal: under 2 s each).
#include "BenchDatabase.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/NukTable.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/ProgressImport.h"
#include "platform/db/Field.h"
#include "platform/office/XlsxBook.h"

#include <QTemporaryDir>

namespace {

BenchDatabase *g_db = nullptr;

class BenchUi : public QuietContractsUi
{
public:
    int ReportBillNumber() override { return 2; }
    int MatrixBillNumber() override { return 2; }
    QString MatrixPercentText() override { return percent; }
    QString percent = QStringLiteral("50");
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
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT a.Pr,a.Tpr,0,a.Sa,"
                               "'S'||lpad(s::text,2,'0'),10 FROM nuk.ctKK a, generate_series(1,20) s WHERE a.Tpr='SP'"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak) SELECT 'P1',t,1,1 FROM "
                               "unnest(ARRAY['SP','IT']) t"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT Pr,Tpr,1,Sa,Sp,2 FROM nuk.ctKam"));
        db.exec(QStringLiteral("ANALYZE"));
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

void BM_MatrixReportPage(benchmark::State &state)
{
    Module &m = module();
    select(m.dm, "SP");
    for (auto _ : state) {
        m.dm.Tb_DivSp->Close();
        m.dm.Tb_DivSp->Open();
        benchmark::DoNotOptimize(m.dm.Tb_DivSp->RecordCount());
    }
}
BENCHMARK(BM_MatrixReportPage)->Unit(benchmark::kMillisecond);

// The fill's work: the percent written into the space's cell of every row
// (alternating 50 and 60 between rounds, so each round writes).
void BM_MatrixColumnFill(benchmark::State &state)
{
    Module &m = module();
    select(m.dm, "SP");
    m.dm.Tb_DivSp->Close();
    m.dm.Tb_DivSp->Open();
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

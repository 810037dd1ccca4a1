// The contract printouts on a contract by spaces of 2,000 items in 50
// spaces (100,000 space lines): the bill of quantities with a line per
// space under each item, laid out and written as a PDF, beside the grid
// listing of the same 100,000 rows (goal: within 1.5×); and the bills
// summary of a project of 200 contracts with 12 bills each (goal: under
// 0.5 s). The printout is also written by the back end as it painted
// before (each primitive on its own) and by the floor: the same pages drawn
// with shared rules and plain text calls (goal: within 1.5× of the floor in
// time and in size). Real time: part of the work is the server's.
#include "BenchDatabase.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/ReportPainterOneByOne.h"

#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/tools/KKRep.h"
#include "dizidu/tools/RikuzHozim.h"
#include "platform/db/DataSource.h"
#include "platform/report/QRPrinter.h"
#include "platform/report/ReportRender.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/NukQuickRep.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QFrame>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>
#include <tuple>

namespace {

BenchDatabase *g_db = nullptr;

struct Module
{
    QuietContractsUi ui;
    TDM dm{ui};
    QTemporaryDir dir;
};

Module &module()
{
    static Module *m = [] {
        auto *mod = new Module;
        mod->dm.DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Project'),('P2','Bills')"));
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                               "WithPrk,WithTatPrk,WithSa) VALUES ('P1','T1',0,'Works',2,1,2,2,2,3,1,1,1,1)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) SELECT 'P1','T1',0,'01',"
                               "lpad(CAST(p AS text),2,'0'),'chapter '||p FROM generate_series(0,9) p"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctTatPrk (Pr,Tpr,Num,Mivne,Prk,TatPrk,Teur) SELECT 'P1','T1',0,'01',"
                               "lpad(CAST(p AS text),2,'0'),lpad(CAST(t AS text),2,'0'),'sub '||t FROM "
                               "generate_series(0,9) p,generate_series(0,9) t"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Teur) VALUES ('P1','T1',0,'01','building')"));
        // Item i: chapter i/200, sub-chapter i/20%10.
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Kam,Sug,DoSikum,DoHan) SELECT 'P1','T1',0,"
                               "'01'||lpad(CAST(i/200 AS text),2,'0')||lpad(CAST(i/20%10 AS text),2,'0')||"
                               "lpad(CAST(i%20 AS text),3,'0'),'item '||i,'M',i%997+0.37,0,1,1,1 FROM "
                               "generate_series(0,1999) i"));
        db.exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) SELECT 'P1','S'||s,'space '||s FROM "
                               "generate_series(1,50) s"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT Pr,Tpr,Num,Sa,'S'||s,s*1.5 "
                               "FROM nuk.ctKK, generate_series(1,50) s"));
        // P2: 200 contracts of 20 items, 12 produced bills each.
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,Adish,MivneLen,PrkLen,TatPrkLen,SaLen,"
                               "WithMivne,WithPrk,WithTatPrk,WithSa,Hoz_KblName) SELECT 'P2',lpad(CAST(c AS text),4,'0'),"
                               "0,'contract '||c,2,0,0,0,2,0,3,0,1,0,1,'contractor '||c FROM generate_series(1,200) c"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Kam,Sug,DoSikum,DoHan) SELECT 'P2',Tpr,0,"
                               "'01'||lpad(CAST(i AS text),3,'0'),'item '||i,'M',i+0.5,10,i%6+1,1,1 FROM nuk.Tpr,"
                               "generate_series(1,20) i WHERE Pr='P2'"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak,Sofi,Tar,WorkMon,Nuk_BtzBasis,Nuk_Hit,"
                               "TotMiztaber) SELECT 'P2',Tpr,n,1,0,DATE '2025-01-20'+n*30,DATE '2025-01-15'+n*30,"
                               "n*1000,n*10,n*990 FROM nuk.Tpr,generate_series(1,12) n WHERE Pr='P2'"));
        db.exec(QStringLiteral("VACUUM ANALYZE"));
        mod->dm.Tb_Pr->Open();
        mod->dm.Tb_Tpr->Open();
        mod->dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1"));
        mod->dm.Projects->AfterContractChange();
        mod->dm.OpenKK(false);
        return mod;
    }();
    return *m;
}

void standOn(Module &m, const QString &pr, const QString &tpr)
{
    m.dm.Tb_Pr->Locate(QStringLiteral("Pr"), pr);
    m.dm.Tb_Tpr->Close();
    m.dm.Tb_Tpr->Open();
    if (!tpr.isEmpty()) {
        m.dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr);
        m.dm.Projects->AfterContractChange();
    }
}

// The floor: each page's texts set with one plain call at the place its
// box's alignment gives (a text of blanks alone sets nothing), the pen and
// font changed only when they change, and each distinct line drawn once,
// all lines of a page in one call.
void paintFloor(QPainter &p, const TReportPage &page, double dpi)
{
    const double scale = dpi / kReportUnitsPerInch;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    std::vector<QLineF> lines;
    const QFont *font = nullptr;
    std::optional<QFontMetricsF> metrics;
    QColor color;
    for (const TReportPrimitive &prim : page.primitives) {
        if (prim.kind == TReportPrimitive::Line) {
            lines.emplace_back(prim.rect.topLeft() * scale, prim.rect.bottomRight() * scale);
        } else if (prim.kind == TReportPrimitive::Rect && prim.fill.isValid()) {
            p.fillRect(QRectF(prim.rect.topLeft() * scale, prim.rect.size() * scale), prim.fill);
        } else if (prim.kind == TReportPrimitive::Text && !prim.text.trimmed().isEmpty()) {
            if (!font || !(*font == prim.font)) {
                font = &prim.font;
                QFont f = prim.font;
                f.setHintingPreference(QFont::PreferNoHinting);
                p.setFont(f);
                metrics.emplace(p.font(), p.device());
            }
            if (prim.color != color) {
                color = prim.color;
                p.setPen(color);
            }
            const QRectF box(prim.rect.topLeft() * scale, prim.rect.size() * scale);
            const double w = metrics->horizontalAdvance(prim.text);
            const double x = (prim.alignment & Qt::AlignRight) ? box.right() - 2 * scale - w
                             : (prim.alignment & Qt::AlignHCenter) ? box.center().x() - w / 2
                                                                    : box.left() + 2 * scale;
            p.drawText(QPointF(x, box.top() + metrics->ascent()), prim.text);
        }
    }
    std::sort(lines.begin(), lines.end(), [](const QLineF &a, const QLineF &b) {
        return std::make_tuple(a.x1(), a.y1(), a.x2(), a.y2()) < std::make_tuple(b.x1(), b.y1(), b.x2(), b.y2());
    });
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    QPen pen(Qt::black, scale);
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    p.drawLines(lines.data(), int(lines.size()));
    p.restore();
}

// The BoQ printout laid out and written to PDF by paint (null: the back
// end itself); the file's size a counter. Or only laid out, every page
// made whole: the part of each side that is not the PDF's.
void boqToPdf(benchmark::State &state, const char *name, const ReportPagePaint &paint, bool layoutOnly = false)
{
    Module &m = module();
    standOn(m, QStringLiteral("P1"), QStringLiteral("T1"));
    m.dm.LastKKFilter.clear();
    m.dm.OpenKK(false);
    TKKRep rep(m.dm);
    rep.PrintMode = 1;
    const QString pdf = m.dir.filePath(QStringLiteral("boq.pdf"));
    for (auto _ : state) {
        rep.Prepare();
        if (layoutOnly) {
            rep.QRPrinter()->Document().pages.BuildAll();
            continue;
        }
        const bool written = paint ? WriteReportPdfWith(paint, rep.QRPrinter()->Document(), pdf)
                                   : WriteReportPdf(rep.QRPrinter()->Document(), pdf);
        if (!written)
            state.SkipWithError("no pdf");
    }
    state.counters["pages"] = rep.QRPrinter()->PageCount();
    if (layoutOnly)
        return;
    state.counters["MB"] = double(QFileInfo(pdf).size()) / 1e6;
    // With NUK_BENCH_DUMP set to a folder, the file is kept there as
    // name.pdf: two builds' printouts are compared page by page.
    if (const QString folder = qEnvironmentVariable("NUK_BENCH_DUMP"); !folder.isEmpty()) {
        const QString kept = QStringLiteral("%1/%2.pdf").arg(folder, QLatin1String(name));
        QFile::remove(kept);
        QFile::copy(pdf, kept);
    }
}

void BM_BoqReportToPdf(benchmark::State &state)
{
    boqToPdf(state, "boq", {});
}
BENCHMARK(BM_BoqReportToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_BoqReportToPdfOneByOne(benchmark::State &state)
{
    boqToPdf(state, "boq-one-by-one", PaintReportPageOneByOne);
}
BENCHMARK(BM_BoqReportToPdfOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_BoqReportFloor(benchmark::State &state)
{
    boqToPdf(state, "boq-floor", paintFloor);
}
BENCHMARK(BM_BoqReportFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_BoqReportLayout(benchmark::State &state)
{
    boqToPdf(state, "", {}, true);
}
BENCHMARK(BM_BoqReportLayout)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_GridListingToPdf(benchmark::State &state)
{
    Module &m = module();
    QFrame panel;
    auto *grid = new TNukGrid(&panel);
    std::unique_ptr<TGetQuery> q = NewDbQuery(m.dm.DB);
    q->SetSQL({QStringLiteral("SELECT a.Sa,a.Teur,a.Ym,b.Sp,b.Kam,a.Prc,b.Kam*a.Prc as Shk FROM nuk.ctKK a "
                              "INNER JOIN nuk.ctKam b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num AND a.Sa=b.Sa) "
                              "WHERE a.Pr='P1' AND a.Tpr='T1' AND a.Num=0 ORDER BY a.Sa,b.Sp")});
    q->Open();
    grid->SetDataSource(new TDataSource(grid));
    grid->DataSource()->SetDataSet(q.get());
    for (const char *f : {"Sa", "Teur", "Ym", "Sp", "Kam", "Prc", "Shk"})
        grid->AddColumn(QLatin1String(f), QLatin1String(f), 90);
    grid->ApplyColumns();
    const QString pdf = m.dir.filePath(QStringLiteral("grid.pdf"));
    int pages = 0;
    for (auto _ : state) {
        auto rep = GridReport(grid, QStringLiteral("BoQ"), QString(), QStringLiteral("6"), QString(), false);
        rep->Prepare();
        if (!WriteReportPdf(rep->QRPrinter()->Document(), pdf))
            state.SkipWithError("no pdf");
        pages = rep->QRPrinter()->PageCount();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_GridListingToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_BillsSummary(benchmark::State &state)
{
    Module &m = module();
    standOn(m, QStringLiteral("P2"), QString());
    QFrame panel;
    auto *grid = new TNukGrid(&panel);
    TRikuzHozimFilter filter;
    filter.fromMonth = QDate(2025, 6, 15);
    for (auto _ : state) {
        TRikuzHozim::Open(m.dm, filter);
        auto rep = TRikuzHozim::BuildReport(m.dm, *grid);
        rep->Prepare();
        benchmark::DoNotOptimize(rep->QRPrinter()->PageCount());
    }
}
BENCHMARK(BM_BillsSummary)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

NUK_GUI_BENCHMARK_MAIN(g_db)

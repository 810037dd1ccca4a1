// The supplier-order printout of 200 orders of 10 lines each (a page per
// order) to PDF, against the grid listing of the same 2,000 rows to PDF.
// The printout may take at most 1.5 times the listing.
#include "BenchDatabase.h"

#include "core/data/NukDatabase.h"
#include "core/data/Query.h"
#include "platform/report/QRPrinter.h"
#include "platform/report/ReportRender.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/NukQuickRep.h"
#include "ui/reports/OrderRep.h"

#include <QApplication>
#include <QTemporaryDir>

namespace {

// Starts null and is given no value by the functions here, only handed to the main macro at the
// end, so it is dereferenced inside benchmark bodies and not during static initialisation.
BenchDatabase *g_db = nullptr;

// Every benchmark calls this first, so any of them can be run alone through a filter.
void fixture()
{
    // The static's initialiser runs once per process, so later calls don't insert the rows again.
    static const bool done = [] {
        g_db->db().exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0);"
            "INSERT INTO dbkbl.Spk (Spk,Name,Email) SELECT s,'Supplier '||s,'s'||s||'@spk.example' FROM generate_series(1,20) s;"
            "INSERT INTO nuk.SpkZudevu (Pr,Spk,Num,Tar) SELECT 'P1',1+(n-1)%20,n,LOCALTIMESTAMP FROM generate_series(1,200) n;"
            "INSERT INTO nuk.Zudevu (Ord,Pr,Spk,SpkOrder,ItemSpk,ItemSpkTeur,ItemSpkYm,Kam,Prc,Meushar,MeusharZiud) "
            "SELECT o,'P1',1+((o-1)/10)%20,1+(o-1)/10,'I'||o,'Item number '||o,'m3',1+o%7,2.5,1,1 "
            "FROM generate_series(1,2000) o;"
            "ANALYZE;"));
        return true;
    }();
    (void)done;
}

QString pdfPath()
{
    // Static, so the directory lasts until the process exits; each write goes to the same file
    // name.
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("bench.pdf"));
}

void BM_OrderRepToPdf(benchmark::State &state)
{
    fixture();
    for (auto _ : state) {
        TOrderRep rep(g_db->db().descriptor());
        rep.Prepare();
        if (rep.QRPrinter()->PageCount() != 200)
            state.SkipWithError("not 200 pages");
        WriteReportPdf(rep.QRPrinter()->Document(), pdfPath());
    }
}
BENCHMARK(BM_OrderRepToPdf)->Unit(benchmark::kMillisecond);

// The layout alone, to tell it from the PDF writing.
void BM_OrderRepLayout(benchmark::State &state)
{
    fixture();
    for (auto _ : state) {
        TOrderRep rep(g_db->db().descriptor());
        rep.Prepare();
    }
}
BENCHMARK(BM_OrderRepLayout)->Unit(benchmark::kMillisecond);

void BM_GridReportToPdf(benchmark::State &state)
{
    fixture();
    for (auto _ : state) {
        // The printout's eight columns of the same rows, in the same order.
        TQuery q;
        q.DatabaseName = g_db->db().descriptor()->DatabaseName;
        // Each line matches one order header and one supplier, so the joins keep the count at
        // 2,000. ItemSpk sorts as text: I10 comes before I2.
        q.SetSQL({QStringLiteral("SELECT a.ItemSpk,a.ItemSpkTeur,a.ItemSpkYm,a.Kam,a.Prc,(a.Prc*a.Kam) as Shk,"
                                 "a.TarNidrash,a.Rem FROM Zudevu a LEFT OUTER JOIN SpkZudevu b ON (a.Pr=b.Pr AND "
                                 "a.Spk=b.Spk AND a.SpkOrder=b.Num) LEFT OUTER JOIN Spk c ON (a.Spk=c.Spk)"),
                  QStringLiteral("ORDER BY a.Pr,a.Spk,a.SpkOrder,a.ItemSpk")});
        q.Open();
        // Declared after the query and before the report, so destruction runs report, grid, query
        // and nothing outlives what it was built from.
        std::unique_ptr<TNukGrid> grid = NewGridFor(q);
        auto rep = GridReport(grid.get(), QStringLiteral("orders"), QString(), QString(), QString(), false);
        rep->Prepare();
        WriteReportPdf(rep->QRPrinter()->Document(), pdfPath());
    }
}
BENCHMARK(BM_GridReportToPdf)->Unit(benchmark::kMillisecond);

} // namespace

NUK_GUI_BENCHMARK_MAIN(g_db)

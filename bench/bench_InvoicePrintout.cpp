// The printout of a supplier invoice of 200 lines to PDF (the approval
// sheet alone: no bookkeeping page, budget page or payments), against the
// grid listing of the same 200 lines to PDF. The printout may take at most
// 1.5 times the listing.
#include "BenchDatabase.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/InvoiceRules.h"
#include "dunra/interfaces/InvoicePrintout.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "platform/report/QRCompositeReport.h"
#include "platform/report/QRPrinter.h"
#include "platform/report/ReportRender.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/NukQuickRep.h"

#include <QTemporaryDir>

namespace {

// Both module() and the listing dereference this without a check, so it has to be set before
// either benchmark body runs.
BenchDatabase *g_db = nullptr;

// The order of the members matters: dm is built with a reference to ui, so ui must be constructed
// first and destroyed last.
struct Module
{
    ScriptedDunraUi ui;
    Dunra::TDM dm{ui};
    Module() { dm.DataModuleCreate(); }
};

// Google Benchmark may call a benchmark function several times while it settles the iteration
// count, so the rows are inserted on the first call only and the module is kept for the life of
// the process.
Module &module()
{
    static Module *m = nullptr;
    if (!m) {
        m = new Module;
        // Each line carries 6 × 101 = 606 as submitted and 5 × 100 = 500 as approved, so the 200
        // lines total 121,200 and 100,000. ANALYZE gives the planner statistics on the new rows
        // before anything is timed.
        g_db->db().exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1);"
            "INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Cement');"
            "INSERT INTO dbkbl.SpkToSpkHH (Spk,Sug_IsSpk,Mukpe,IsPortal) VALUES (7,1,0,0);"
            "INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash,SugSevev,AhuzMam) VALUES ('P1',7,'BIG','2026-01-10',"
            "'2026-01-15','2026-03-01',1,17);"
            "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Kam,KamMugash,PrcMugash,Prc,Teur,Item,Failed) "
            "SELECT 'P1',7,'BIG',n,5,6,101,100,'Item number '||n,'ITEM'||n,0 FROM generate_series(1,200) n;"
            "UPDATE nuk.Setup SET IncludeHmHHRep=0,AddTkzMashToHm=0,LongHmRep=0;"
            "ANALYZE;"));
        m->dm.Invoices->OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("BIG"));
        // Closing first makes Open read the lines afresh for the invoice just made current, even
        // if the table was already open.
        m->dm.Tb_HmDet2->Close();
        m->dm.Tb_HmDet2->Open();
    }
    return *m;
}

QString pdfPath()
{
    // Static, because a local QTemporaryDir would delete its directory on return, before the PDF
    // is written. Both benchmarks overwrite the same file.
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("bench.pdf"));
}

void BM_InvoicePrintoutToPdf(benchmark::State &state)
{
    Module &m = module();
    // Constructed once, outside the timing; only preparing the report and writing the PDF are
    // repeated.
    Dunra::TInvoicePrintout printout(m.dm);
    for (auto _ : state) {
        printout.Prepare();
        WriteReportPdf(printout.Composite().QRPrinter()->Document(), pdfPath());
    }
}
BENCHMARK(BM_InvoicePrintoutToPdf)->Unit(benchmark::kMillisecond);

void BM_GridReportToPdf(benchmark::State &state)
{
    // Called only for its side effect of filling the tables, which is needed when a filter runs
    // this benchmark alone.
    module();
    for (auto _ : state) {
        // The sheet's columns of the same lines, in the same order.
        TQuery q;
        q.DatabaseName = g_db->db().descriptor()->DatabaseName;
        q.SetSQL({QStringLiteral("SELECT Tm,Item,Teur,KamMugash,Kam,PrcMugash,Prc,(KamMugash*PrcMugash) AS ShkMugash,"
                                 "(Kam*Prc) AS ShkMeushar FROM HmDet WHERE Pr='P1' AND Spk=7 AND Hm='BIG'"),
                  QStringLiteral("ORDER BY Ln")});
        q.Open();
        // The report is built on the grid and the grid on the query; declared in this order, they
        // are destroyed in reverse, each before what it was built on. All three are made anew in
        // every iteration, so their cost is part of the listing's time.
        std::unique_ptr<TNukGrid> grid = NewGridFor(q);
        auto rep = GridReport(grid.get(), QStringLiteral("invoice"), QString(), QString(), QString(), false);
        rep->Prepare();
        WriteReportPdf(rep->QRPrinter()->Document(), pdfPath());
    }
}
BENCHMARK(BM_GridReportToPdf)->Unit(benchmark::kMillisecond);

} // namespace

NUK_GUI_BENCHMARK_MAIN(g_db)

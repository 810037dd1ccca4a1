// A 200-page printed bill written to a PDF file by its print controller
// (the bill's print calculation once, the pages laid out, the file
// written), against QPdfWriter drawing the same primitives from memory (the
// PDF back end alone).
#include "BenchDatabase.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/NukTable.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/bills/HHctrl.h"
#include "dizidu/contracts/DM.h"
#include "platform/report/QRCompositeReport.h"
#include "platform/report/QRPrinter.h"
#include "platform/report/ReportRender.h"

#include <QApplication>
#include <QTemporaryDir>

namespace {

// Times the printing of one large bill to PDF and, for comparison, the writing of its finished
// pages alone. module() seeds a contract with its bill and points a print controller at it, once
// for both benchmarks. BM_BillToPdf repeats the whole PrintBill call. BM_SamePagesFromMemory
// prints once untimed, takes the document that the report's printer holds and times only
// WriteReportPdf on it.
BenchDatabase *g_db = nullptr;

class BenchUi : public QuietContractsUi
{
public:
    // Every right asked for is granted, so the print cannot depend on rights stored in the
    // database.
    bool HasRight(TDatabase *, const QString &) override { return true; }
};

struct Module
{
    BenchUi ui;
    TDM dm{ui};
    std::unique_ptr<THHctrl> ctrl;
    QTemporaryDir dir;
};

// 6,600 items in 66 chapters of one building, all reported at bill 1.
Module &module()
{
    static Module *m = [] {
        InstallBillsFacet();
        auto *mod = new Module;
        mod->dm.DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral("UPDATE nuk.Setup SET SikumOnFirstPage=0,ZimzumDapim=0,MarkIsMakor=0,ctForceEishurHH=0"));
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Project',1)"));
        // The lengths describe how an item code is cut: two digits of building, two of chapter and
        // three of item, with the sub-chapter level switched off. Rows are made for Num 0 and 1,
        // as the items below are.
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,Mash,MivneLen,PrkLen,TatPrkLen,SaLen,"
                               "WithMivne,WithPrk,WithTatPrk,WithSa) SELECT 'P1','T1',v,'Works',2,0,'M1',2,2,2,3,"
                               "1,1,0,1 FROM unnest(ARRAY[0,1]) v"));
        // Item i=1234 gets the code 0112034: building 01, chapter 12, item 034. Integer division
        // by 100 gives chapters 00 to 65 with 100 items in each.
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,Kam,DoSikum,DoHan,DoHit,Mash) SELECT "
                               "'P1','T1',v,'01'||lpad(CAST(i/100 AS text),2,'0')||lpad(CAST(i%100 AS text),3,'0'),"
                               "'item '||i,'M',i%97+0.5,1,100,1,1,1,'M1' FROM generate_series(0,6599) i,"
                               "unnest(ARRAY[0,1]) v"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak,WorkMon) VALUES ('P1','T1',1,1,"
                               "TIMESTAMP '2026-01-15 00:00:00')"));
        // Copies the item codes from the Num 0 rows, so it must follow their insert; each item
        // reports 40 of its 100 units.
        db.exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) SELECT Pr,Tpr,1,Sa,40 FROM nuk.ctKK WHERE Num=0"));
        db.exec(QStringLiteral("ANALYZE"));
        mod->ctrl = std::make_unique<THHctrl>(mod->dm);
        // PrintBill is not told which bill to print, so the controller is placed on it here.
        mod->ctrl->LocateBill(QStringLiteral("P1"), QStringLiteral("T1"), 1);
        return mod;
    }();
    return *m;
}

void BM_BillToPdf(benchmark::State &state)
{
    Module &m = module();
    const QString file = m.dir.filePath(QStringLiteral("bill.pdf"));
    for (auto _ : state)
        m.ctrl->PrintBill(false, file);
    state.counters["pages"] = m.ctrl->HHRep->PageCount();
}
BENCHMARK(BM_BillToPdf)->Unit(benchmark::kMillisecond);

void BM_SamePagesFromMemory(benchmark::State &state)
{
    Module &m = module();
    const QString file = m.dir.filePath(QStringLiteral("memory.pdf"));
    // Outside the timed loop: it only fills the document that the loop writes. It uses the same
    // path, which each round then writes again.
    m.ctrl->PrintBill(false, file);
    // A reference into the report's printer, so nothing may print again while the loop is using
    // it.
    const TReportDocument &document = m.ctrl->HHRep->QRPrinter()->Document();
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteReportPdf(document, file));
    // Should equal the count of BM_BillToPdf; otherwise the two times do not describe the same
    // work.
    state.counters["pages"] = document.PageCount();
}
BENCHMARK(BM_SamePagesFromMemory)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must precede QApplication, which picks its platform plugin when constructed. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Checked before the database is made, so a mistyped option ends the program without that
    // work.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BenchDatabase database;
    // Set before the benchmarks run, because module() reads it on first use; the database lives
    // until main returns.
    g_db = &database;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

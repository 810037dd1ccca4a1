// A 500-page listing: laying it out, laying it out and writing the PDF, and
// QPdfWriter drawing the same primitives from memory (the back end alone).

#include "platform/db/DataSet.h"
#include "platform/report/QRPrinter.h"
#include "platform/report/QuickRep.h"
#include "platform/report/ReportRender.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
// 49 detail rows fit an A4 page under the headers below: 500 pages.
constexpr int kRows = 49 * 500 - 10;

// One data set shared by all the benchmarks. Being static, it outlives every report that
// buildListing points at it.
TDataSet &listingData()
{
    static TDataSet ds;
    // Only the first call fills it; later calls find it active and return the same 24,490 rows.
    if (!ds.Active()) {
        ds.SetName(QStringLiteral("Items"));
        ds.AddField("Code", TFieldType::ftInteger);
        ds.AddField("Name", TFieldType::ftString, 40);
        ds.AddField("Amount", TFieldType::ftFloat).DisplayFormat = QStringLiteral("#,##0.00");
        ds.Open();
        for (int i = 1; i <= kRows; ++i) {
            ds.Append();
            ds.FieldByName("Code").SetAsInteger(i);
            ds.FieldByName("Name").SetAsString(QStringLiteral("פריט מספר %1").arg(i));
            ds.FieldByName("Amount").SetAsFloat(i * 1.25);
            ds.Post();
        }
        ds.AcceptChanges();
    }
    return ds;
}

// Needs a fresh report, since each call adds its bands again. The rows are not copied here: the
// report is only given the shared data set's address.
void buildListing(TQuickRep &rep)
{
    rep.SetDataSet(&listingData());
    rep.RightToLeft = true;
    TQRBand &ph = rep.AddBand(TQRBandType::rbPageHeader);
    ph.Height = 40;
    auto &title = ph.Add<TQRLabel>(QStringLiteral("Title"));
    title.Caption = QStringLiteral("רשימת פריטים");
    title.AlignToBand = true;
    title.Alignment = Qt::AlignHCenter;
    ph.Add<TQRSysData>(QStringLiteral("Page")).Left = 600;
    TQRBand &ch = rep.AddBand(TQRBandType::rbColumnHeader);
    const char *titles[] = {"קוד", "תאור", "סכום"};
    for (int i = 0; i < 3; ++i) {
        auto &l = ch.Add<TQRLabel>();
        // The titles are Hebrew in narrow literals, so they need decoding as UTF-8; the field
        // names below are plain ASCII and can go through QLatin1String.
        l.Caption = QString::fromUtf8(titles[i]);
        l.Left = i * 200;
        l.Width = 200;
        l.Frame.All(true);
    }
    TQRBand &d = rep.AddBand(TQRBandType::rbDetail);
    d.Height = 20;
    const char *fields[] = {"Code", "Name", "Amount"};
    // Same left edges (0, 200, 400) and width as the header labels, so the frames line up; change
    // both loops together.
    for (int i = 0; i < 3; ++i) {
        auto &t = d.Add<TQRDBText>();
        t.DataField = QLatin1String(fields[i]);
        t.Left = i * 200;
        t.Width = 200;
        t.Frame.All(true);
    }
    // 499 full pages hold 24,451 rows, leaving 39 for the last one. The ten free rows of 20 units
    // leave the total room on page 500 instead of opening another page.
    TQRBand &s = rep.AddBand(TQRBandType::rbSummary);
    // The sum is 1.25 × 24,490 × 24,491 / 2, so the total is 374,865,368.75.
    s.Add<TQRExpr>(QStringLiteral("Total")).SetExpression(QStringLiteral("FORMATNUMERIC('#,##0.00', SUM(Amount))"));
}
} // namespace

static void BM_LayoutListing(benchmark::State &state)
{
    for (auto _ : state) {
        TQuickRep rep;
        buildListing(rep);
        rep.Prepare();
        // Read inside the loop because the report is destroyed at the end of each round; the last
        // round's value is the one reported.
        state.counters["pages"] = rep.QRPrinter()->PageCount();
    }
}
BENCHMARK(BM_LayoutListing)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_LayoutAndWritePdf(benchmark::State &state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        TQuickRep rep;
        buildListing(rep);
        rep.Prepare();
        WriteReportPdf(rep.QRPrinter()->Document(), dir.filePath(QStringLiteral("listing.pdf")));
        state.counters["pages"] = rep.QRPrinter()->PageCount();
    }
}
BENCHMARK(BM_LayoutAndWritePdf)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_PdfWriterFromMemory(benchmark::State &state)
{
    QTemporaryDir dir;
    // Built and prepared before the timed loop, so the rounds measure only WriteReportPdf, called
    // repeatedly on the same finished document.
    TQuickRep rep;
    buildListing(rep);
    rep.Prepare();
    for (auto _ : state)
        WriteReportPdf(rep.QRPrinter()->Document(), dir.filePath(QStringLiteral("memory.pdf")));
    state.counters["pages"] = rep.QRPrinter()->PageCount();
}
BENCHMARK(BM_PdfWriterFromMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    // Must come before the application object, which picks its platform plugin while being
    // constructed; no display is then needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

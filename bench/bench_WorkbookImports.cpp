// The workbook imports at size, each beside its floor, measured right after
// it under the same load: a COPY of the same rows, already in memory, into a
// session table of their shape (the bare side: x_copy is the import's time
// over it) and into the table the import writes (x_copy_own). Delivery notes of 20,000 rows
// (2,000 notes of 10 lines, 50 items) and of 1,000,000 rows (100,000 notes)
// imported for one supplier, and the reading of their sheet alone; a
// bidder's price workbook and a progress workbook of 20,000 and 100,000
// items; a sheet of 200,000 rows of seven cells (the default row limit)
// read by the imports' reader. The progress import also reports its first
// run (a bill not reported yet), its second (the same workbook again over
// that report) and its third (a workbook giving every item another
// quantity) over the COPY: x_copy_first, x_copy_again, x_copy_changed; the
// bidder's import likewise its first run (no prices yet), the same prices
// again and every price changed. Each import reports the process's peak
// memory while it ran (peak_rss_mb, the fixture's building left out).
// Goals: an import within 3 times its COPY, under 300 MB. The row limit is
// raised to 1,000,000 for the large files.
// The COPY alone runs in a few hundred milliseconds, where one run's noise
// on a shared machine doubles it: it is timed after every run of the
// import, alternating with it, and each ratio is a median of the import's
// runs of one kind over the median of the COPY's (copy_ms). The progress
// and bidder imports repeat their three runs three times, each round from
// an empty bill or bidder in a table written afresh (VACUUM FULL), so that
// each round starts as the first did.
// The floors' rows: a delivery note's line as the sheet gives it (project,
// supplier, note, line, item, quantity: not the item data the import adds
// to each line, nor the notes it creates); a bidder's price as written; a
// progress report as written, without its (empty) percent. The import's own
// table keeps its keys in the database's collation (and ctDiv in two
// indexes), so x_copy_own is what an import adds over writing its rows.
// With NUK_BENCH_PROFILE the imports' slowest statements are listed
// (StatementProfile.h); with NUK_BENCH_DUMP each import's tables are dumped
// after it (RowDump.h; the progress and bidder imports after each run), for
// two builds to be compared. The fixture's items are vacuumed once written,
// as a contract's items long in the database are, and each import's own
// table after its floor empties it: a new bill's or bidder's rows go into a
// key space no earlier run left dead rows in.
#include "BenchDatabase.h"
#include "StatementProfile.h"
#include "RowDump.h"

#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/BidderPriceImport.h"
#include "dizidu/subproject/ProgressImport.h"
#include "dizidu/subproject/TenderWorkbook.h"
#include "dunra/documents/DM.h"
#include "dunra/documents/NoteRules.h"
#include "dunra/interfaces/ImporTm.h"
#include "tests/dunra/documents/ScriptedClock.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/QuietContractsUi.h"

#include "business/ImportSheet.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/DbConnection.h"
#include "platform/base/Settings.h"
#include "platform/db/PgCopy.h"
#include "platform/office/XlsxBook.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QFile>
#include <algorithm>
#include <malloc.h>
#include <optional>

namespace {

BenchDatabase *g_db = nullptr;
constexpr int kLines = 10;
constexpr int kContractItems = 100000;

// The process's peak resident memory since the last resetPeak() (VmHWM).
double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Starts the peak afresh, so that building the fixture does not count:
// the memory it freed is given back first (else the peak would start at
// the fixture's high mark, memory the import reuses without growing).
void resetPeak()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct Module
{
    ScriptedDunraUi ui;
    ScriptedClock clock;
    Dunra::TDM dm{ui, clock};
    QuietContractsUi contractsUi;
    TDM contracts{contractsUi};
    QTemporaryDir dir;
    // By rows; the changed workbooks under -rows.
    QHash<int, QString> notes, prices, progress;
};

Module &module()
{
    static Module *m = [] {
        auto *mod = new Module;
        mod->dm.DataModuleCreate();
        mod->clock.day = QDate(2025, 1, 1);
        mod->contracts.DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1);"
                               "INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Beton');"
                               "INSERT INTO dbkbl.SpkToSpkHH (Spk,Sug_IsSpk,Mukpe,IsPortal) VALUES (7,1,0,0);"
                               "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                               "WithPrk,WithTatPrk,WithSa,Teur) VALUES ('P1','T',0,1,0,2,2,0,5,1,1,0,1,'C');"
                               "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Teur) SELECT 'P1','T',0,"
                               "lpad(CAST(i AS text),9,'0'),1,1,1,'item '||i FROM generate_series(0,99999) i;"
                               // The progress workbook's contract: items 01.01.01.00000 on, bill 1 produced.
                               "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                               "WithPrk,WithTatPrk,WithSa,Teur) VALUES ('P1','R',0,1,0,2,2,2,5,1,1,1,1,'R');"
                               "INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak,Sofi,WorkMon) VALUES "
                               "('P1','R',1,1,0,TIMESTAMP '2026-01-15 00:00:00');"
                               "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum) SELECT 'P1','R',0,"
                               "'010101'||lpad(CAST(i AS text),5,'0'),'item '||i,'M',1,1000,5,1 "
                               "FROM generate_series(0,99999) i"));
        db.exec(QStringLiteral("VACUUM ANALYZE nuk.ctKK"));
        db.exec(QStringLiteral("ANALYZE"));
        NukSettings::setValue(QStringLiteral("Import"), QStringLiteral("MaxRows"), 1000000);
        mod->contracts.Tb_Pr->Open();
        mod->contracts.Tb_Tpr->Open();
        mod->contracts.Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T"));
        return mod;
    }();
    return *m;
}

int notesOf(int rows)
{
    return rows / kLines;
}

// The delivery-note rows as COPY's text, in the lines' shape.
QByteArray noteRows(int rows)
{
    QByteArray text;
    for (int n = 0; n < notesOf(rows); ++n)
        for (int l = 1; l <= kLines; ++l)
            text += "P1\t7\tN" + QByteArray::number(n) + '\t' + QByteArray::number(l) + "\tI"
                    + QByteArray::number((n + l) % 50) + "\t" + QByteArray::number(1 + (n * l) % 17) + '\n';
    return text;
}

const QString &notesFile(int rows)
{
    Module &m = module();
    if (!m.notes.contains(rows)) {
        const QString path = m.dir.filePath(QStringLiteral("notes%1.xlsx").arg(rows));
        TXlsxBook book(path);
        int r = 1;
        for (int n = 0; n < notesOf(rows); ++n)
            for (int l = 1; l <= kLines; ++l, ++r) {
                book.WriteString(r, 1, QStringLiteral("P1"));
                book.WriteString(r, 2, QStringLiteral("N%1").arg(n));
                book.WriteString(r, 3, QStringLiteral("%1.3.2024").arg(1 + n % 28));
                book.WriteString(r, 4, QStringLiteral("I%1").arg((n + l) % 50));
                book.WriteNumber(r, 5, 1 + (n * l) % 17);
                book.WriteNumber(r, 6, l);
            }
        book.Close();
        m.notes.insert(rows, path);
    }
    return m.notes[rows];
}

// changed: every price one more.
const QString &pricesFile(int items, bool changed = false)
{
    Module &m = module();
    const int key = changed ? -items : items;
    if (!m.prices.contains(key)) {
        const QString path = m.dir.filePath(QStringLiteral("prices%1.xlsx").arg(key));
        TXlsxBook book(path);
        for (int i = 0; i < items; ++i) {
            const QString sa = QStringLiteral("%1").arg(i, 9, 10, QLatin1Char('0'));
            book.WriteString(TTenderWorkbook::FirstItemRow + i, 1,
                             sa.left(2) + QLatin1Char('.') + sa.mid(2, 2) + QLatin1Char('.') + sa.mid(4));
            book.WriteNumber(TTenderWorkbook::FirstItemRow + i, 5, 10 + i % 90 + (changed ? 1 : 0));
        }
        book.Protect(TTenderWorkbook::Password);
        book.Close();
        m.prices.insert(key, path);
    }
    return m.prices[key];
}

// changed: every quantity one more.
const QString &progressFile(int items, bool changed = false)
{
    Module &m = module();
    const int key = changed ? -items : items;
    if (!m.progress.contains(key)) {
        const QString path = m.dir.filePath(QStringLiteral("progress%1.xlsx").arg(key));
        TXlsxBook book(path);
        for (int i = 0; i < items; ++i) {
            book.WriteString(2 + i, 2, QStringLiteral("01.01.01.%1").arg(i, 5, 10, QLatin1Char('0')));
            book.WriteNumber(2 + i, 8, 1 + i % 900 + (changed ? 1 : 0));
        }
        book.Close();
        m.progress.insert(key, path);
    }
    return m.progress[key];
}

// The runs of an import: the first, the same workbook again, every value
// changed.
const char *const kRunNames[] = {"first", "again", "changed"};

// With NUK_BENCH_DUMP, the database's tables after an import: its session
// tables go first, since what it stages is no result of it (and differs
// between builds); each import makes its own again.
void dumpImported(DbConnection &c, const QString &name)
{
    if (qEnvironmentVariable("NUK_BENCH_DUMP").isEmpty())
        return;
    c.exec(QStringLiteral("DISCARD TEMP"));
    DumpRows(c, name);
}

// Copies text into table (columns) on the connection, the floor an import
// is measured against.
void copyInto(Module &m, const QString &table, const QString &columns, const QByteArray &text)
{
    PgCopy::In(RequireConnection(m.dm.DB), QStringLiteral("COPY ") + table + QStringLiteral(" (") + columns
                                              + QStringLiteral(") FROM STDIN"),
               [&](QByteArray &piece) {
                   piece = text;
                   return false;
               });
}

double medianOf(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

// The median of the runs of one kind, runs[k] being of kind k % kinds.
double medianOfKind(const QList<double> &runs, int kind, int kinds)
{
    QList<double> ofKind;
    for (qsizetype i = kind; i < runs.size(); i += kinds)
        ofKind << runs.at(i);
    return medianOf(ofKind);
}

// An import's floor, the bare side of its ratio: its rows copied into a
// session table of their shape (made afresh), in milliseconds.
struct Floor
{
    QString definition, keys, columns;
    QByteArray rows;
    QList<double> times;

    // Times one COPY; called (timing paused) after each run of the import.
    void time()
    {
        Module &m = module();
        QElapsedTimer timer;
        timer.start();
        CreateTempTable(m.dm.DB, QStringLiteral("ImportFloor"), definition, keys);
        copyInto(m, QStringLiteral("ImportFloor"), columns, rows);
        times << double(timer.nsecsElapsed()) / 1e6;
        DropTempTable(m.dm.DB, QStringLiteral("ImportFloor"));
    }
};

// Reports the floor beside an import's runs (each in ms, runs[k] of kind
// k % kinds): copy_ms, the median COPY; x_copy, the mean of the kinds'
// medians over it; x_copy_own, the same over one COPY into the import's own
// table. clearOwn empties that table (before and after).
void reportFloors(benchmark::State &state, const QList<double> &runs, int kinds, const Floor &floor,
                  const QString &ownTable, const QString &clearOwn)
{
    Module &m = module();
    double importMs = 0;
    for (int kind = 0; kind < kinds; ++kind)
        importMs += medianOfKind(runs, kind, kinds) / kinds;
    const double bare = medianOf(floor.times);
    g_db->db().exec(clearOwn);
    g_db->db().exec(QStringLiteral("VACUUM FULL nuk.") + ownTable);
    QElapsedTimer timer;
    timer.start();
    copyInto(m, ownTable, floor.columns, floor.rows);
    const double own = double(timer.nsecsElapsed()) / 1e6;
    g_db->db().exec(clearOwn);
    g_db->db().exec(QStringLiteral("VACUUM nuk.") + ownTable);
    state.counters["copy_ms"] = bare;
    state.counters["copy_min_ms"] = *std::min_element(floor.times.cbegin(), floor.times.cend());
    state.counters["copy_max_ms"] = *std::max_element(floor.times.cbegin(), floor.times.cend());
    state.counters["copy_own_ms"] = own;
    state.counters["x_copy"] = importMs / bare;
    state.counters["x_copy_own"] = importMs / own;
}

// Each kind of run (first, again, changed): the median of its runs over the
// median COPY (x_copy_first, ...), and its median in ms (first_ms, ...).
void reportRuns(benchmark::State &state, const QList<double> &runs)
{
    const double bare = state.counters["copy_ms"];
    for (int run = 0; run < 3 && run < runs.size(); ++run) {
        const double median = medianOfKind(runs, run, 3);
        state.counters[std::string(kRunNames[run]) + "_ms"] = median;
        state.counters[std::string("x_copy_") + kRunNames[run]] = median / bare;
    }
}

QByteArray bidderRows(int items)
{
    QByteArray rows;
    for (int i = 0; i < items; ++i)
        rows += "P1\tT\t1\t" + QByteArray::number(i).rightJustified(9, '0') + '\t' + QByteArray::number(10 + i % 90) + '\n';
    return rows;
}

QByteArray progressRows(int items)
{
    QByteArray rows;
    for (int i = 0; i < items; ++i)
        rows += "P1\tR\t010101" + QByteArray::number(i).rightJustified(5, '0') + "\t2\t"
                + QByteArray::number(1 + i % 900) + '\n';
    return rows;
}

void BM_NoteImport(benchmark::State &state)
{
    Module &m = module();
    const int rows = int(state.range(0));
    const QString &file = notesFile(rows);
    Floor floor{QStringLiteral("Pr varchar(10),Spk integer,Tm varchar(20),Ln integer,Item varchar(15),Kam float"),
                QStringLiteral("Pr,Spk,Tm,Ln"), QStringLiteral("Pr,Spk,Tm,Ln,Item,Kam"), noteRows(rows), {}};
    resetPeak();
    QList<double> runs;
    std::optional<StatementProfile> profile(std::in_place, RequireConnection(m.dm.DB));
    for (auto _ : state) {
        state.PauseTiming();
        g_db->db().exec(QStringLiteral("DELETE FROM nuk.TmDet; DELETE FROM nuk.Tm"));
        g_db->db().exec(QStringLiteral("VACUUM nuk.TmDet"));
        g_db->db().exec(QStringLiteral("VACUUM nuk.Tm"));
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        try {
            Dunra::TImporTm::Import(m.dm, file, 7);
        } catch (const Dunra::TImporTm::TRowError &e) {
            state.SkipWithError(qPrintable(e.Message));
        }
        runs << double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        floor.time();
        state.ResumeTiming();
    }
    profile.reset();
    state.counters["rows"] = rows;
    state.counters["peak_rss_mb"] = peakMegabytes();
    dumpImported(RequireConnection(m.dm.DB), QStringLiteral("notes%1").arg(rows));
    reportFloors(state, runs, 1, floor, QStringLiteral("TmDet"), QStringLiteral("DELETE FROM nuk.TmDet; DELETE FROM nuk.Tm"));
}
BENCHMARK(BM_NoteImport)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(20000);
BENCHMARK(BM_NoteImport)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(1000000);

// The reading of the delivery-note sheet alone, rows checked.
void BM_NoteRead(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const QString &file = notesFile(rows);
    resetPeak();
    for (auto _ : state)
        benchmark::DoNotOptimize(Dunra::TImporTm::ReadRows(file).Rows.size());
    state.counters["rows"] = rows;
    state.counters["peak_rss_mb"] = peakMegabytes();
}
BENCHMARK(BM_NoteRead)->Unit(benchmark::kMillisecond)->Iterations(2)->Arg(20000);
BENCHMARK(BM_NoteRead)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(1000000);

void BM_BidderImport(benchmark::State &state)
{
    Module &m = module();
    const int items = int(state.range(0));
    const QString files[] = {pricesFile(items), pricesFile(items), pricesFile(items, true)};
    Floor floor{QStringLiteral("Pr varchar(10),Tpr varchar(10),Kbl integer,Sa varchar(20),PrcKbl float"),
                QStringLiteral("Pr,Tpr,Kbl,Sa"), QStringLiteral("Pr,Tpr,Kbl,Sa,PrcKbl"), bidderRows(items), {}};
    resetPeak();
    QList<double> runs;
    std::optional<StatementProfile> profile(std::in_place, RequireConnection(m.contracts.DB));
    for (auto _ : state) {
        const int run = int(runs.size()) % 3;
        if (run == 0) {
            // Each round's first run meets a bidder without prices.
            state.PauseTiming();
            g_db->db().exec(QStringLiteral("DELETE FROM nuk.ctHashvaaPrc"));
            g_db->db().exec(QStringLiteral("VACUUM FULL nuk.ctHashvaaPrc"));
            state.ResumeTiming();
        }
        QElapsedTimer timer;
        timer.start();
        if (TBidderPriceImport(m.contracts).ImportWorkbook(1, files[run]) != items)
            state.SkipWithError("prices not all written");
        runs << double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        floor.time();
        dumpImported(RequireConnection(m.contracts.DB), QStringLiteral("prices%1-%2").arg(items).arg(kRunNames[run]));
        state.ResumeTiming();
    }
    profile.reset();
    state.counters["rows"] = items;
    state.counters["peak_rss_mb"] = peakMegabytes();
    reportFloors(state, runs, 3, floor, QStringLiteral("ctHashvaaPrc"), QStringLiteral("DELETE FROM nuk.ctHashvaaPrc"));
    reportRuns(state, runs);
}
BENCHMARK(BM_BidderImport)->Unit(benchmark::kMillisecond)->Iterations(9)->Arg(20000)->Arg(100000);

void BM_ProgressImport(benchmark::State &state)
{
    Module &m = module();
    const int items = int(state.range(0));
    const QString files[] = {progressFile(items), progressFile(items), progressFile(items, true)};
    Floor floor{QStringLiteral("Pr varchar(10),Tpr varchar(10),Sa varchar(20),Num integer,Kam float"),
                QStringLiteral("Pr,Tpr,Num,Sa"), QStringLiteral("Pr,Tpr,Sa,Num,Kam"), progressRows(items), {}};
    m.contracts.Tb_Tpr->Close();
    m.contracts.Tb_Tpr->Open();
    m.contracts.Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("R"));
    resetPeak();
    // The first run of each round writes a bill not reported yet; the next
    // write over its report (a workbook imported again).
    QList<double> runs;
    std::optional<StatementProfile> profile(std::in_place, RequireConnection(m.contracts.DB));
    for (auto _ : state) {
        const int run = int(runs.size()) % 3;
        state.PauseTiming();
        if (run == 0) {
            g_db->db().exec(QStringLiteral("DELETE FROM nuk.ctDiv WHERE Tpr='R'"));
            g_db->db().exec(QStringLiteral("VACUUM FULL nuk.ctDiv"));
        }
        const int bill = m.contracts.LastBillNum() + 1;
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        TProgressImport importer(m.contracts);
        importer.ReadWorkbook(files[run]);
        if (importer.ImportByItems(bill) != items)
            state.SkipWithError("report rows not all written");
        runs << double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        floor.time();
        dumpImported(RequireConnection(m.contracts.DB), QStringLiteral("progress%1-%2").arg(items).arg(kRunNames[run]));
        state.ResumeTiming();
    }
    profile.reset();
    m.contracts.Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T"));
    state.counters["rows"] = items;
    state.counters["peak_rss_mb"] = peakMegabytes();
    reportFloors(state, runs, 3, floor, QStringLiteral("ctDiv"), QStringLiteral("DELETE FROM nuk.ctDiv WHERE Tpr='R'"));
    reportRuns(state, runs);
}
BENCHMARK(BM_ProgressImport)->Unit(benchmark::kMillisecond)->Iterations(9)->Arg(20000)->Arg(100000);

// The progress workbook's sheet read alone (the first part of every run
// of its import).
void BM_ProgressRead(benchmark::State &state)
{
    const int items = int(state.range(0));
    const QString &file = progressFile(items);
    resetPeak();
    for (auto _ : state) {
        const TImportSheet sheet(file);
        benchmark::DoNotOptimize(sheet.MaxRow());
    }
    state.counters["rows"] = items;
    state.counters["peak_rss_mb"] = peakMegabytes();
}
BENCHMARK(BM_ProgressRead)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(100000);

void BM_ReadLargeSheet(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.xlsx"));
    {
        TXlsxBook book(path);
        for (int r = 1; r <= 200000; ++r) {
            book.WriteString(r, 1, QStringLiteral("P1"));
            book.WriteString(r, 2, QStringLiteral("N%1").arg(r / 10));
            book.WriteString(r, 3, QStringLiteral("5.3.2024"));
            book.WriteString(r, 4, QStringLiteral("I%1").arg(r % 50));
            book.WriteNumber(r, 5, 1 + r % 17);
            book.WriteNumber(r, 6, 1 + r % 10);
            book.WriteString(r, 7, QStringLiteral("S1"));
        }
        book.Close();
    }
    resetPeak();
    for (auto _ : state) {
        const TImportSheet sheet(path);
        benchmark::DoNotOptimize(sheet.MaxRow());
    }
    state.counters["peak_rss_mb"] = peakMegabytes();
}
BENCHMARK(BM_ReadLargeSheet)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

NUK_GUI_BENCHMARK_MAIN(g_db)

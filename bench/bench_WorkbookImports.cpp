// The workbook imports at size: a delivery-note workbook of 20,000 rows
// (2,000 notes of 10 lines, 50 items) imported for one supplier, beside a
// COPY of the same rows into a table of the lines' shape; a bidder's price
// workbook of 20,000 items; a sheet of 200,000 rows of seven cells (the
// default row limit) read by the imports' reader. Each reports the
// process's peak memory while it ran (peak_rss_mb, the fixture's building
// left out). Goals: an import within 3 times its COPY, under 300 MB.
#include "BenchDatabase.h"

#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/BidderPriceImport.h"
#include "dizidu/subproject/TenderWorkbook.h"
#include "dunra/documents/DM.h"
#include "dunra/documents/NoteRules.h"
#include "dunra/interfaces/ImporTm.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/QuietContractsUi.h"

#include "business/ImportSheet.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/DbConnection.h"
#include "platform/db/PgCopy.h"
#include "platform/office/XlsxBook.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QFile>
#include <malloc.h>

namespace {

BenchDatabase *g_db = nullptr;
constexpr int kNotes = 2000, kLines = 10;
constexpr int kItems = 20000;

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
    Dunra::TDM dm{ui};
    QuietContractsUi contractsUi;
    TDM contracts{contractsUi};
    QTemporaryDir dir;
    QString notes, prices;
};

Module &module()
{
    static Module *m = [] {
        auto *mod = new Module;
        mod->dm.DataModuleCreate();
        mod->dm.Notes->Today = [] { return QDate(2025, 1, 1); };
        mod->contracts.DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1);"
                               "INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Beton');"
                               "INSERT INTO dbkbl.SpkToSpkHH (Spk,Sug_IsSpk,Mukpe,IsPortal) VALUES (7,1,0,0);"
                               "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                               "WithPrk,WithTatPrk,WithSa,Teur) VALUES ('P1','T',0,1,0,2,2,0,5,1,1,0,1,'C');"
                               "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Teur) SELECT 'P1','T',0,"
                               "lpad(CAST(i AS text),9,'0'),1,1,1,'item '||i FROM generate_series(0,19999) i;ANALYZE"));
        mod->notes = mod->dir.filePath(QStringLiteral("notes.xlsx"));
        {
            TXlsxBook book(mod->notes);
            int r = 1;
            for (int n = 0; n < kNotes; ++n)
                for (int l = 1; l <= kLines; ++l, ++r) {
                    book.WriteString(r, 1, QStringLiteral("P1"));
                    book.WriteString(r, 2, QStringLiteral("N%1").arg(n));
                    book.WriteString(r, 3, QStringLiteral("%1.3.2024").arg(1 + n % 28));
                    book.WriteString(r, 4, QStringLiteral("I%1").arg((n + l) % 50));
                    book.WriteNumber(r, 5, 1 + (n * l) % 17);
                    book.WriteNumber(r, 6, l);
                }
            book.Close();
        }
        mod->prices = mod->dir.filePath(QStringLiteral("prices.xlsx"));
        {
            TXlsxBook book(mod->prices);
            for (int i = 0; i < kItems; ++i) {
                const QString sa = QStringLiteral("%1").arg(i, 9, 10, QLatin1Char('0'));
                book.WriteString(TTenderWorkbook::FirstItemRow + i, 1,
                                 sa.left(2) + QLatin1Char('.') + sa.mid(2, 2) + QLatin1Char('.') + sa.mid(4));
                book.WriteNumber(TTenderWorkbook::FirstItemRow + i, 5, 10 + i % 90);
            }
            book.Protect(TTenderWorkbook::Password);
            book.Close();
        }
        mod->contracts.Tb_Pr->Open();
        mod->contracts.Tb_Tpr->Open();
        mod->contracts.Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T"));
        return mod;
    }();
    return *m;
}

void BM_NoteImport(benchmark::State &state)
{
    Module &m = module();
    resetPeak();
    for (auto _ : state) {
        state.PauseTiming();
        g_db->db().exec(QStringLiteral("DELETE FROM nuk.TmDet; DELETE FROM nuk.Tm"));
        state.ResumeTiming();
        try {
            Dunra::TImporTm::Import(m.dm, m.notes, 7);
        } catch (const Dunra::TImporTm::TRowError &e) {
            state.SkipWithError(qPrintable(e.Message));
        }
    }
    state.counters["rows"] = kNotes * kLines;
    state.counters["peak_rss_mb"] = peakMegabytes();
}
BENCHMARK(BM_NoteImport)->Unit(benchmark::kMillisecond)->Iterations(2);

// The floor: the same rows, already in memory, copied into a session table
// of the lines' shape.
void BM_NoteCopy(benchmark::State &state)
{
    Module &m = module();
    QByteArray rows;
    for (int n = 0; n < kNotes; ++n)
        for (int l = 1; l <= kLines; ++l)
            rows += "P1\t7\tN" + QByteArray::number(n) + '\t' + QByteArray::number(l) + "\tI"
                    + QByteArray::number((n + l) % 50) + "\t" + QByteArray::number(1 + (n * l) % 17) + '\n';
    for (auto _ : state) {
        CreateTempTable(m.dm.DB, QStringLiteral("NoteCopy"),
                        QStringLiteral("Pr varchar(10),Spk integer,Tm varchar(20),Ln integer,Item varchar(15),Kam float"),
                        QStringLiteral("Pr,Spk,Tm,Ln"));
        PgCopy::In(RequireConnection(m.dm.DB), QStringLiteral("COPY NoteCopy FROM STDIN"), [&](QByteArray &piece) {
            piece = rows;
            return false;
        });
    }
    state.counters["rows"] = kNotes * kLines;
}
BENCHMARK(BM_NoteCopy)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_BidderImport(benchmark::State &state)
{
    Module &m = module();
    resetPeak();
    for (auto _ : state)
        if (TBidderPriceImport(m.contracts).ImportWorkbook(1, m.prices) != kItems)
            state.SkipWithError("prices not all written");
    state.counters["rows"] = kItems;
    state.counters["peak_rss_mb"] = peakMegabytes();
}
BENCHMARK(BM_BidderImport)->Unit(benchmark::kMillisecond)->Iterations(2);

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

// The delivery-notes list filtered by coverage over 20,000 notes of 5
// lines and 60,000 invoice lines, against its SELECT replayed bare; and the
// import of a 5,000-row workbook, against its statements replayed bare.
// Goals: the list at most 1.3 times its SELECT, the import at most 1.5
// times its statements.
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/dunra/documents/ScriptedClock.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dunra/documents/DM.h"
#include "dunra/documents/DunraDatasets.h"
#include "dunra/documents/NoteRules.h"
#include "dunra/interfaces/ImporTm.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "platform/office/XlsxBook.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

namespace {

// Times the coverage-filtered notes list and the workbook import, each beside its own statements
// replayed bare. All four benchmarks share the data module from module(), which loads the notes
// and invoices on first use. The list only reads, while the import writes notes numbered X...,
// which clearImport removes so that every import starts from the same tables. The workbook is
// generated once and read by both import benchmarks.
BenchDatabase *g_db = nullptr;

struct Module
{
    ScriptedDunraUi ui;
    ScriptedClock clock;
    Dunra::TDM dm{ui, clock};
    Module() { dm.DataModuleCreate(); }
};

Module &module()
{
    static Module *m = nullptr;
    if (!m) {
        m = new Module;
        // A fixed day keeps runs alike whatever the real date; it is later than every date in the
        // fixture and in the workbook.
        m->clock.day = QDate(2030, 1, 1);
        // Invoice n bills note n, with the same project and supplier, on each of its five lines of
        // quantity 5. Note 8 is billed 5 of 5 per line and note 7 only 2 of 5. That leaves 6,000
        // notes billed in full, 6,000 in part, and 8,000 (12001 to 20000) not at all.
        g_db->db().exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active) SELECT 'P'||n,'Project '||n,1 FROM generate_series(1,20) n;"
            "INSERT INTO dbkbl.Spk (Spk,Name) SELECT n,'Supplier '||n FROM generate_series(1,50) n;"
            "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) SELECT 'P'||(1+n%20),1+n%50,'T'||n,"
            "TIMESTAMP '2025-01-01 00:00:00' + (n%400) * INTERVAL '1 day' FROM generate_series(1,20000) n;"
            "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam,Teur,TeurYm) SELECT 'P'||(1+n%20),1+n%50,'T'||n,l,5,'x','u' "
            "FROM generate_series(1,20000) n, generate_series(1,5) l;"
            // Invoices bill three lines of 12,000 notes in part or in full.
            "INSERT INTO nuk.Hm (Pr,Spk,Hm) SELECT 'P'||(1+n%20),1+n%50,'H'||n FROM generate_series(1,12000) n;"
            "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn,Kam,KamMugash) SELECT 'P'||(1+n%20),1+n%50,'H'||n,l,'T'||n,l,"
            "CASE WHEN n%2=0 THEN 5 ELSE 2 END,5 FROM generate_series(1,12000) n, generate_series(1,5) l WHERE l<=5;"
            "ANALYZE;"));
    }
    return *m;
}

void openPartial(Module &m)
{
    // The changed SQL line stays in the shared dataset after the call. Each call writes the same
    // text to the same line, so repeated runs send the same SELECT.
    TNukTable &list = *m.dm.Tb_Tm;
    list.Close();
    // The line the notes frame writes for the choice "partly covered".
    list.SQL.Put(16, QStringLiteral("WHERE b.Cnt IS NOT NULL AND (" DUNRA_NOTE_COVERAGE_SQL ")='חלקי'"));
    list.Open();
    benchmark::DoNotOptimize(list.RecordCount());
}

void BM_CoverageList(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state)
        openPartial(m);
    state.counters["notes"] = double(m.dm.Tb_Tm->RecordCount());
}
BENCHMARK(BM_CoverageList)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CoverageListSelectBare(benchmark::State &state)
{
    Module &m = module();
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), CaptureStatements([&] { openPartial(m); }));
}
BENCHMARK(BM_CoverageListSelectBare)->Unit(benchmark::kMillisecond)->Iterations(5);

QString workbook()
{
    // Static, so the folder and its workbook last until the program ends and the second import
    // benchmark finds the file already written.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.xlsx"));
    if (!QFile::exists(path)) {
        TXlsxBook book(path, true);
        // Row 7 becomes P8, X1, 8.3.2024, I7, 8, 3. The five rows that share a number such as X1
        // carry different projects (P6 to P10), and days stop at 28, so every date is valid.
        for (int r = 1; r <= 5000; ++r) {
            book.WriteString(r, 1, QStringLiteral("P%1").arg(1 + r % 20));
            book.WriteString(r, 2, QStringLiteral("X%1").arg(r / 5));
            book.WriteString(r, 3, QStringLiteral("%1.3.2024").arg(1 + r % 28));
            book.WriteString(r, 4, QStringLiteral("I%1").arg(r % 40));
            book.WriteNumber(r, 5, r % 9 + 1);
            book.WriteNumber(r, 6, r % 5 + 1);
        }
        book.Close();
    }
    return path;
}

void clearImport()
{
    // Fixture notes start with T, so the X pattern removes imported rows only. Lines go before
    // their notes.
    g_db->db().exec(QStringLiteral("DELETE FROM nuk.TmDet WHERE Tm LIKE 'X%'; DELETE FROM nuk.Tm WHERE Tm LIKE 'X%'"));
}

void BM_Import(benchmark::State &state)
{
    Module &m = module();
    const QString file = workbook();
    for (auto _ : state) {
        Dunra::TImporTm::Import(m.dm, file, 7);
        // The cleanup stays out of the measured time, but it must happen in each round or the next
        // import would meet its own notes.
        state.PauseTiming();
        clearImport();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportStatementsBare(benchmark::State &state)
{
    Module &m = module();
    const QString file = workbook();
    const Statements statements = CaptureStatements([&] { Dunra::TImporTm::Import(m.dm, file, 7); });
    // The capture really imported the file. Its rows must go before the replay, which writes the
    // same notes again.
    clearImport();
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_ImportStatementsBare)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

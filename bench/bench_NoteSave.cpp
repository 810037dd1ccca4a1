// Delivery notes at scale: saving a note of 50 lines with every check the
// rules run for a user without the order rights (order remaining, catalogue
// tolerance, supplier and framework contracts), against the same statements
// replayed bare; and the notes list over 20,000 notes against its own
// SELECT replayed bare. Goals: the save at most 1.5 times its statements,
// the list at most 1.3 times its SELECT.
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dunra/documents/DM.h"
#include "dunra/documents/NoteRules.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

BenchDatabase *g_db = nullptr;
int g_note = 0;

struct Module
{
    ScriptedDunraUi ui;
    Dunra::TDM dm{ui};
    Module()
    {
        ui.refused = {QStringLiteral("Dunra1"), QStringLiteral("Dunra3"), QStringLiteral("Dunra5")};
        dm.DataModuleCreate();
    }
};

Module &module()
{
    static bool filled = false;
    static Module *m = nullptr;
    if (!m)
        m = new Module;
    if (!filled) {
        filled = true;
        g_db->db().exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active) SELECT 'P'||n,'Project '||n,1 FROM generate_series(1,20) n;"
            "INSERT INTO nuk.ItemsNukFile (Item,AhuzStKam) SELECT 'N'||n,0.1 FROM generate_series(1,50) n;"
            "INSERT INTO nuk.Zudevu (Ord,Pr,Spk,Kam) SELECT n,'P1',7,100 FROM generate_series(1,50) n;"
            "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) SELECT 'P'||(1+n%20),1+n%50,'T'||n,"
            "TIMESTAMP '2025-01-01 00:00:00' + (n%400) * INTERVAL '1 day' FROM generate_series(1,20000) n;"
            "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam,Teur,TeurYm) SELECT 'P'||(1+n%20),1+n%50,'T'||n,1,5,'x','u' "
            "FROM generate_series(1,20000) n;"
            "ANALYZE;"));
    }
    return *m;
}

// One note of 50 lines, each from an order line, through the datasets.
void saveNote(Module &m)
{
    TNukTable &note = *m.dm.Tb_Tm2, &lines = *m.dm.Tb_TmDet2;
    const QString tm = QStringLiteral("B%1").arg(++g_note);
    note.Close();
    note.Open();
    lines.Close();
    lines.Open();
    note.Insert();
    note.FieldByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
    note.FieldByName(QStringLiteral("Spk")).SetAsInteger(7);
    note.FieldByName(QStringLiteral("Tm")).SetAsString(tm);
    note.FieldByName(QStringLiteral("Tar")).SetAsDateTime(QDateTime(QDate(2026, 1, 5), QTime(0, 0)));
    note.Post();
    for (int i = 1; i <= 50; ++i) {
        lines.Insert();
        lines.FieldByName(QStringLiteral("Ord")).SetAsInteger(i);
        lines.FieldByName(QStringLiteral("ItemNuk")).SetAsString(QStringLiteral("N%1").arg(i));
        lines.FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("Item %1").arg(i));
        lines.FieldByName(QStringLiteral("TeurYm")).SetAsString(QStringLiteral("u"));
        lines.FieldByName(QStringLiteral("Kam")).SetAsFloat(1);
        lines.Post();
    }
}

void openList(Module &m)
{
    m.dm.Tb_Tm->Close();
    m.dm.Tb_Tm->Open();
    benchmark::DoNotOptimize(m.dm.Tb_Tm->RecordCount());
}

void BM_NoteSave(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state)
        saveNote(m);
}
BENCHMARK(BM_NoteSave)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NoteSaveStatementsBare(benchmark::State &state)
{
    Module &m = module();
    const Statements statements = CaptureStatements([&] { saveNote(m); });
    // The replay writes the same note again (rolled back each time).
    g_db->db().exec(QStringLiteral("DELETE FROM nuk.TmDet WHERE Tm='B%1'; DELETE FROM nuk.Tm WHERE Tm='B%1'").arg(g_note));
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_NoteSaveStatementsBare)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NotesList(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state)
        openList(m);
}
BENCHMARK(BM_NotesList)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NotesListSelectBare(benchmark::State &state)
{
    Module &m = module();
    const Statements statements = CaptureStatements([&] { openList(m); });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_NotesListSelectBare)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

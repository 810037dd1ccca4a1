// Invoice lines at scale: saving lines on delivery-note lines of orders with
// every check (open quantities under the note line's lock, exemptions,
// tolerances, contract and deal look-ups, the bits) against the same
// statements replayed bare; and an invoice of 200 lines opened with its
// approved values calculated per row against its SELECT replayed bare.
// Goals: the save at most 1.5 times its statements, the opening at most 1.3
// times its SELECT.
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dunra/documents/DM.h"
#include "dunra/documents/InvoiceRules.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

BenchDatabase *g_db = nullptr;
int g_invoice = 0;

struct Module
{
    ScriptedDunraUi ui;
    Dunra::TDM dm{ui};
    Module()
    {
        // Every check runs: the user has none of the switches.
        ui.refused = {QStringLiteral("Dunra1"), QStringLiteral("Dunra2"), QStringLiteral("Dunra3"),
                      QStringLiteral("Dunra4"), QStringLiteral("Dunra5"), QStringLiteral("Dunra6"),
                      QStringLiteral("Dunra4_Stop"), QStringLiteral("PtorLefiItemNukOnly")};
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
            "INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1);"
            "INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Cement');"
            "INSERT INTO dbkbl.SpkToSpkHH (Spk,Sug_IsSpk,Mukpe,IsPortal) VALUES (7,1,0,0);"
            "INSERT INTO dbkbl.Users (UserName,FullName) VALUES ('dana','Dana');"
            "INSERT INTO nuk.ItemsNukFile (Item,AhuzStKam,AhuzStPrc) SELECT 'N'||n,0.1,0.05 FROM generate_series(1,200) n;"
            "INSERT INTO nuk.Zudevu (Ord,Pr,Spk,Kam,Prc) SELECT n,'P1',7,1000,100 FROM generate_series(1,200) n;"
            "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'T1','2026-01-05');"
            "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Ord,Kam,Prc,Item,ItemNuk,Teur,TeurYm) SELECT 'P1',7,'T1',n,n,1000,100,"
            "'S'||n,'N'||n,'Item '||n,'u' FROM generate_series(1,200) n;"
            "INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash,SugSevev) VALUES ('P1',7,'BIG','2026-01-10','2026-01-15',"
            "'2026-03-01',1);"
            "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn,Kam,KamHuzman,KamMugash,PrcMugash,Prc,Teur,ItemNuk,Failed) "
            "SELECT 'P1',7,'BIG',n,'T1',n,5,5,6,101,100,'Item '||n,'N'||n,0 FROM generate_series(1,200) n;"
            "ANALYZE;"));
    }
    return *m;
}

// A new invoice of 20 lines, each on its own note line of an order.
void saveLines(Module &m)
{
    const QString hm = QStringLiteral("B%1").arg(++g_invoice);
    g_db->db().exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash,SugSevev) VALUES "
                                   "('P1',7,'%1','2026-01-10','2026-01-15','2026-03-01',1)")
                        .arg(hm));
    m.dm.Invoices->OpenSingleInvoice(QStringLiteral("P1"), 7, hm);
    TNukTable &lines = *m.dm.Tb_HmDet2;
    lines.Close();
    lines.Open();
    for (int i = 1; i <= 20; ++i) {
        lines.Insert();
        lines.FieldByName(QStringLiteral("Tm")).SetAsString(QStringLiteral("T1"));
        lines.FieldByName(QStringLiteral("TmLn")).SetAsInteger(i);
        lines.FieldByName(QStringLiteral("KamMugash")).SetAsFloat(2);
        lines.FieldByName(QStringLiteral("PrcMugash")).SetAsFloat(104);
        lines.Post();
    }
}

void openBig(Module &m)
{
    m.dm.Invoices->OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("BIG"));
    TNukTable &lines = *m.dm.Tb_HmDet2;
    lines.Close();
    lines.Open();
    // Every row's approved values, as a grid showing them all reads them.
    double total = 0;
    lines.First();
    while (!lines.Eof()) {
        total += lines.FieldByName(QStringLiteral("ShkMeushar")).AsFloat();
        lines.Next();
    }
    benchmark::DoNotOptimize(total);
}

void BM_InvoiceLineSave(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state)
        saveLines(m);
}
BENCHMARK(BM_InvoiceLineSave)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_InvoiceLineSaveStatementsBare(benchmark::State &state)
{
    Module &m = module();
    const Statements statements = CaptureStatements([&] { saveLines(m); });
    // The replay writes the same lines again (rolled back each time).
    g_db->db().exec(QStringLiteral("DELETE FROM nuk.HmDet WHERE Hm='B%1'").arg(g_invoice));
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_InvoiceLineSaveStatementsBare)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_InvoiceRecompute(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state)
        openBig(m);
}
BENCHMARK(BM_InvoiceRecompute)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_InvoiceRecomputeSelectBare(benchmark::State &state)
{
    Module &m = module();
    const Statements statements = CaptureStatements([&] { openBig(m); });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_InvoiceRecomputeSelectBare)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

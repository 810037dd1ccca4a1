// The invoice window's two heavy moves against their raw statements:
// - a move to another invoice of 100 lines (the header rules, the lines,
//   files, stations, approval log and resource totals the window shows)
//   against the plain reads of the same rows and against its own statements
//   replayed bare; goal: at most 1.3 times;
// - the order road for 200 picked order lines (the system's note, its
//   lines and the invoice lines, each through the line rules) against its
//   own statements replayed bare (goal: at most 1.5 times), and against the
//   same rows written by plain inserts in one transaction (what the road
//   would cost with no rules at all); the road with its lines saved one by
//   one is measured beside it.
#include "BenchDatabase.h"
#include "LibpqReplay.h"

#include "dunra/documents/CopyOrder.h"
#include "dunra/documents/DM.h"
#include "dunra/documents/HmForm.h"
#include "dunra/documents/InvoiceLineRules.h"
#include "dunra/documents/InvoiceRules.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/dunra/documents/ScriptedInvoiceFormServices.h"
#include "tests/dunra/documents/ScriptedMainServices.h"
#include "tests/support/ScriptedSupplierItemSearch.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "platform/db/DbConnection.h"

namespace {

BenchDatabase *g_db = nullptr;

struct Module
{
    ScriptedDunraUi ui;
    Dunra::TDM dm{ui};
    ScriptedMainServices services;
    ScriptedInvoiceFormServices formServices;
    ScriptedSupplierItemSearch search;
    Module() { dm.DataModuleCreate(); }
};

Module &module()
{
    static Module *m = nullptr;
    if (!m) {
        m = new Module;
        g_db->db().exec(QStringLiteral(
            // An installation always has its customer number (without one,
            // every look at it asks the database again).
            "UPDATE nuk.Setup SET Kbl=1;"
            "INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1);"
            "INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Cement');"
            "INSERT INTO dbkbl.SpkToSpkHH (Spk,Sug_IsSpk,Mukpe,IsPortal) VALUES (7,1,0,0);"
            "INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash,SugSevev,AhuzMam) "
            "SELECT 'P1',7,'H'||i,'2026-01-10','2026-01-15','2026-03-01',1,17 FROM generate_series(1,2) i;"
            "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Kam,KamMugash,PrcMugash,Prc,Teur,Item,Mash,Failed) "
            "SELECT 'P1',7,'H'||i,n,5,6,101,100,'Item number '||n,'ITEM'||n,'M'||(n%10),0 "
            "FROM generate_series(1,2) i, generate_series(1,100) n;"
            "INSERT INTO nuk.Hm_Files (Pr,Spk,Hm,Mis,FileName) SELECT 'P1',7,'H'||i,1,'a.pdf' FROM generate_series(1,2) i;"
            "INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash,SugSevev,AhuzMam) VALUES "
            "('P1',7,'ORD','2026-01-10','2026-01-15','2026-03-01',1,17);"
            "INSERT INTO nuk.SpkZudevu (Pr,Spk,Num,Tar,Mevutal) VALUES ('P1',7,1,'2026-01-01',0);"
            "INSERT INTO nuk.Zudevu (Ord,Pr,Spk,SpkOrder,ItemSpk,ItemSpkTeur,ItemSpkYm,Kam,Prc,Mash,Fac) "
            "SELECT n,'P1',7,1,'ITEM'||n,'Item number '||n,'kg',10,20,'M1',1 FROM generate_series(1,200) n;"
            "ANALYZE;"));
    }
    return *m;
}

void open(Module &m, const char *hm)
{
    m.dm.Invoices->OpenSingleInvoice(QStringLiteral("P1"), 7, QLatin1String(hm));
}

// The window's move: the header opened on the other invoice; its rules
// bring the lines, files, stations, log and resource totals along.
void BM_MoveBetweenInvoices(benchmark::State &state)
{
    Module &m = module();
    open(m, "H1");
    // The window shows the lines: they follow the move.
    if (!m.dm.Tb_HmDet2->Active())
        m.dm.Tb_HmDet2->Open();
    bool second = false;
    for (auto _ : state) {
        second = !second;
        open(m, second ? "H2" : "H1");
    }
    if (m.dm.Tb_HmDet2->RecordCount() != 100)
        state.SkipWithError("the lines did not follow the move");
    // The statements of one move (the round trips it waits for); with
    // NUK_BENCH_DUMP set they are listed on stderr.
    second = !second;
    const Statements moved = CaptureStatements([&] { open(m, second ? "H2" : "H1"); });
    state.counters["statements"] = double(moved.size());
    if (qEnvironmentVariableIsSet("NUK_BENCH_DUMP"))
        for (const auto &[sql, values] : moved)
            fprintf(stderr, "--- %s\n", qPrintable(sql.simplified().left(200)));
}
BENCHMARK(BM_MoveBetweenInvoices)->Unit(benchmark::kMillisecond);

void read(const QString &sql, const QString &hm)
{
    TQuery q;
    q.DatabaseName = g_db->db().descriptor()->DatabaseName;
    q.SetSQL({sql});
    q.ParamByName(QStringLiteral("Hm")).SetAsString(hm);
    q.Open();
    while (!q.Eof())
        q.Next();
}

// The same rows read by plain statements.
void BM_MoveRawStatements(benchmark::State &state)
{
    module();
    bool second = false;
    for (auto _ : state) {
        second = !second;
        const QString hm = second ? QStringLiteral("H2") : QStringLiteral("H1");
        read(QStringLiteral("SELECT a.*,b.Teur AS LookPr,c.Name AS LookSpk FROM Hm a LEFT JOIN Pr b ON (a.Pr=b.Pr) "
                            "LEFT JOIN dbkbl.Spk c ON (a.Spk=c.Spk) WHERE a.Pr='P1' AND a.Spk=7 AND a.Hm=:Hm"),
             hm);
        read(QStringLiteral("SELECT a.*,b.Teur AS LookMash FROM HmDet a LEFT JOIN MashMasad b ON (a.Mash=b.Mash) "
                            "WHERE a.Pr='P1' AND a.Spk=7 AND a.Hm=:Hm ORDER BY a.Ln"),
             hm);
        read(QStringLiteral("SELECT * FROM Hm_Files WHERE Pr='P1' AND Spk=7 AND Hm=:Hm"), hm);
        read(QStringLiteral("SELECT * FROM htmLog WHERE Pr='P1' AND Spk=7 AND Hm=:Hm"), hm);
        read(QStringLiteral("SELECT Mash,SUM(KamMugash*PrcMugash),SUM(Kam*Prc) FROM HmDet WHERE Pr='P1' AND Spk=7 "
                            "AND Hm=:Hm GROUP BY Mash"),
             hm);
    }
}
BENCHMARK(BM_MoveRawStatements)->Unit(benchmark::kMillisecond);

// The statements of one move, captured and replayed bare: what the move
// costs beyond its own statements.
void BM_MoveReplayedStatements(benchmark::State &state)
{
    Module &m = module();
    open(m, "H1");
    if (!m.dm.Tb_HmDet2->Active())
        m.dm.Tb_HmDet2->Open();
    const Statements statements = CaptureStatements([&] { open(m, "H2"); });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_MoveReplayedStatements)->Unit(benchmark::kMillisecond);

void clearOrderRoad()
{
    g_db->db().exec(QStringLiteral("DELETE FROM nuk.HmDet WHERE Hm='ORD'; DELETE FROM nuk.TmDet WHERE Tm='ORD'; "
                                   "DELETE FROM nuk.Tm WHERE Tm='ORD'; UPDATE nuk.Hm SET Sugsevev=1 WHERE Hm='ORD'"));
}

void startOrderRoad(Module &m, Dunra::THmForm &form)
{
    open(m, "ORD");
    m.dm.Tb_HmDet2->Close();
    m.dm.Tb_HmDet2->Open();
    m.dm.Invoices->View = &form;
    form.ShowCopyOrder = [](Dunra::TCopyOrder &d) {
        d.FormShow();
        d.SetMode(Dunra::TCopyOrder::AllLines);
        d.RefreshZudevu();
        d.SelectAll();
        return true;
    };
}

void restartOrderRoad(Module &m)
{
    clearOrderRoad();
    m.dm.Tb_HmDet2->Close();
    m.dm.Tb_HmDet2->Open();
}

// The window's order road for 200 picked lines.
void orderRoad(benchmark::State &state, bool atOnce)
{
    Module &m = module();
    m.dm.InvoiceLines->OrderLinesAtOnce = atOnce;
    Dunra::THmForm form(m.dm, m.services, m.formServices, m.search);
    startOrderRoad(m, form);
    for (auto _ : state) {
        state.PauseTiming();
        restartOrderRoad(m);
        state.ResumeTiming();
        form.PullOrderLines();
    }
    if (m.dm.Tb_HmDet2->RecordCount() != 200)
        state.SkipWithError("the order road did not write 200 lines");
    // Its statements (NUK_BENCH_DUMP lists them on stderr).
    restartOrderRoad(m);
    const Statements road = CaptureStatements([&] { form.PullOrderLines(); });
    state.counters["statements"] = double(road.size());
    if (qEnvironmentVariableIsSet("NUK_BENCH_DUMP"))
        for (const auto &[sql, values] : road)
            fprintf(stderr, "--- %s\n", qPrintable(sql.simplified().left(160)));
    m.dm.Invoices->View = nullptr;
    m.dm.InvoiceLines->OrderLinesAtOnce = true;
}

void BM_OrderRoad200(benchmark::State &state) { orderRoad(state, true); }
BENCHMARK(BM_OrderRoad200)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same road with every line saved through the dataset and its rules.
void BM_OrderRoad200OneByOne(benchmark::State &state) { orderRoad(state, false); }
BENCHMARK(BM_OrderRoad200OneByOne)->Unit(benchmark::kMillisecond)->Iterations(5);

// The road's statements (the dialog's reads included), captured once and
// replayed bare: what the road costs beyond its own statements.
void BM_OrderRoadReplayedStatements(benchmark::State &state)
{
    Module &m = module();
    Dunra::THmForm form(m.dm, m.services, m.formServices, m.search);
    startOrderRoad(m, form);
    restartOrderRoad(m);
    const Statements road = CaptureStatements([&] { form.PullOrderLines(); });
    m.dm.Invoices->View = nullptr;
    restartOrderRoad(m);
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), road);
}
BENCHMARK(BM_OrderRoadReplayedStatements)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same rows by plain inserts in one transaction.
void BM_OrderRoadRawInserts(benchmark::State &state)
{
    module();
    for (auto _ : state) {
        state.PauseTiming();
        clearOrderRoad();
        state.ResumeTiming();
        g_db->db().exec(QStringLiteral(
            "BEGIN;"
            "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar,Rem,TarInsert,UserMazin) VALUES ('P1',7,'ORD','2026-01-10','x',"
            "'2026-01-10','System');"
            "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Ord,Item,Teur,TeurYm,Kam,Mash,Fac,Prc,BySys) "
            "SELECT 'P1',7,'ORD',Ord,Ord,ItemSpk,ItemSpkTeur,ItemSpkYm,Kam,Mash,Fac,Prc,1 FROM nuk.Zudevu;"
            "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn,Item,Teur,TeurYm,Kam,Mash,Fac,Prc) "
            "SELECT 'P1',7,'ORD',Ord,'ORD',Ord,ItemSpk,ItemSpkTeur,ItemSpkYm,Kam,Mash,Fac,Prc FROM nuk.Zudevu;"
            "COMMIT;"));
    }
}
BENCHMARK(BM_OrderRoadRawInserts)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

NUK_GUI_BENCHMARK_MAIN(g_db)

// The reports dialog's summaries over 200,000 invoice lines (and as many
// delivery-note lines): each report's run (conditions built, query opened)
// and the outputs window's query (its rows read into the dataset), each
// against its own statements captured as it runs them and replayed bare
// through libpq on the module's own session, every value of every row
// touched. Each report should take at most 1.3 times its bare side.
#include "BenchDatabase.h"
#include "LibpqReplay.h"

#include "dunra/documents/DM.h"
#include "dunra/interfaces/PreRep.h"
#include "dunra/interfaces/RikuzHmRep.h"
#include "dunra/interfaces/RikuzPritimRep.h"
#include "dunra/interfaces/TfukotForm.h"
#include "dunra/interfaces/TmRep.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/ScriptedSupplierItemSearch.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/Query.h"
#include "platform/db/DbConnection.h"

#include <QDateEdit>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Times three summary reports and the outputs window, each paired with a bare replay of its own
// SQL. All of them share one lazily built Module holding the data module and the reports dialog.
// runReport and raw select the report in that dialog, build the report object on it and call
// BeforePrint, the first inside the timed loop and the second once under capture. The outputs pair
// does the same with BuildQuery on a form whose dates are set beforehand.
BenchDatabase *g_db = nullptr;

struct Module
{
    // Declared before dm, because members are built in this order and dm is constructed with a
    // reference to ui.
    ScriptedDunraUi ui;
    ScriptedSupplierItemSearch search;
    Dunra::TDM dm{ui};
    // Left empty by the constructor; module() makes the dialog only after the rows are inserted
    // and the project and supplier tables are open.
    std::unique_ptr<Dunra::TPreRep> dlg;
    Module() { dm.DataModuleCreate(); }
};

Module &module()
{
    // One instance serves every benchmark and is kept for the whole process, so the large inserts
    // run once however often the library calls a benchmark function.
    static Module *m = nullptr;
    if (!m) {
        m = new Module;
        g_db->db().exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) SELECT 'P'||p,'Project '||p,1,0 FROM generate_series(1,20) p;"
            "INSERT INTO dbkbl.Spk (Spk,Name) SELECT s,'Supplier '||s FROM generate_series(1,50) s;"
            "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar,TarInsert,UserMazin) SELECT 'P'||(1+n%20),1+n%50,'T'||n,"
            "DATE '2024-01-01'+(n%300),DATE '2024-01-01'+(n%300),'u'||(n%30) FROM generate_series(1,20000) n;"
            "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Item,Teur,TeurYm,Kam,Prc) SELECT 'P'||(1+n%20),1+n%50,'T'||n,l,'I'||(l*7+n%90),"
            "'Item '||l,'u',1+l,10 FROM generate_series(1,20000) n, generate_series(1,10) l;"
            "INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,TarInsert,UserMazin,User_htm1,Tar_htm1) SELECT 'P'||(1+n%20),1+n%50,"
            "'H'||n,DATE '2024-01-01'+(n%300),DATE '2024-01-15'+(n%10)*interval '1 month',DATE '2024-01-01'+(n%300),"
            "'u'||(n%30),'v'||(n%7),DATE '2024-01-02'+(n%300) FROM generate_series(1,20000) n;"
            "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn,Item,Teur,TeurYm,Kam,Prc,KamMugash,PrcMugash) SELECT 'P'||(1+n%20),"
            "1+n%50,'H'||n,l,'T'||n,l,'I'||(l*7+n%90),'Item '||l,'u',1+l,10,2+l,10 FROM generate_series(1,20000) n,"
            "generate_series(1,10) l;"
            "ANALYZE;"));
        m->dm.Tb_Pr->Open();
        m->dm.Tb_Spk->Open();
        m->dlg = std::make_unique<Dunra::TPreRep>(m->dm, m->search);
        m->dlg->FormShow();
        m->dm.Tb_Pr->Locate(QStringLiteral("Pr"), QString());
    }
    return *m;
}

template <class Rep>
void runReport(benchmark::State &state, int index, std::function<void(Rep &)> setUp = {})
{
    Module &m = module();
    // The index and Rep must name the same report, since nothing here checks them against each
    // other: 0 goes with TRikuzPritimRep, 1 with TTmRep and 2 with TRikuzHmRep.
    m.dlg->SetReportIndex(index);
    // Built outside the loop, so its construction is not part of the measured time.
    Rep rep(m.dm, *m.dlg);
    if (setUp)
        setUp(rep);
    for (auto _ : state) {
        bool print = true;
        // The same report object is used in every round, so each call after the first runs its
        // query again on an object that has already run it.
        rep.BeforePrint(rep, print);
        benchmark::DoNotOptimize(rep.Query->RecordCount());
    }
}

// The report's own statements read straight from the connection, with no
// dataset and no report around them.
template <class Rep>
void raw(benchmark::State &state, int index)
{
    Module &m = module();
    m.dlg->SetReportIndex(index);
    Rep rep(m.dm, *m.dlg);
    // Only BeforePrint is inside the capture; statements sent while the dialog is set or the
    // report is built stay out of the replay, just as they stay out of the timed loop in
    // runReport.
    const Statements statements = CaptureStatements([&] {
        bool print = true;
        rep.BeforePrint(rep, print);
    });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}

void BM_ItemsSummary(benchmark::State &state)
{
    runReport<Dunra::TRikuzPritimRep>(state, 0);
}
BENCHMARK(BM_ItemsSummary)->Unit(benchmark::kMillisecond);

void BM_ItemsSummaryRaw(benchmark::State &state)
{
    raw<Dunra::TRikuzPritimRep>(state, 0);
}
BENCHMARK(BM_ItemsSummaryRaw)->Unit(benchmark::kMillisecond);

void BM_NotesSummary(benchmark::State &state)
{
    runReport<Dunra::TTmRep>(state, 1);
}
BENCHMARK(BM_NotesSummary)->Unit(benchmark::kMillisecond);

void BM_NotesSummaryRaw(benchmark::State &state)
{
    raw<Dunra::TTmRep>(state, 1);
}
BENCHMARK(BM_NotesSummaryRaw)->Unit(benchmark::kMillisecond);

void BM_InvoicesSummary(benchmark::State &state)
{
    runReport<Dunra::TRikuzHmRep>(state, 2);
}
BENCHMARK(BM_InvoicesSummary)->Unit(benchmark::kMillisecond);

void BM_InvoicesSummaryRaw(benchmark::State &state)
{
    raw<Dunra::TRikuzHmRep>(state, 2);
}
BENCHMARK(BM_InvoicesSummaryRaw)->Unit(benchmark::kMillisecond);

void BM_Outputs(benchmark::State &state)
{
    Module &m = module();
    Dunra::TTfukotForm form(m.dm);
    // The note and invoice dates run from 1 January 2024 to 26 October 2024 (n%300 is at most 299
    // days), so this range takes in all the documents.
    form.Tar1->setDate(QDate(2024, 1, 1));
    form.Tar2->setDate(QDate(2024, 12, 31));
    for (auto _ : state) {
        form.BuildQuery();
        benchmark::DoNotOptimize(form.Query->RecordCount());
    }
}
BENCHMARK(BM_Outputs)->Unit(benchmark::kMillisecond);

void BM_OutputsRaw(benchmark::State &state)
{
    Module &m = module();
    Dunra::TTfukotForm form(m.dm);
    form.Tar1->setDate(QDate(2024, 1, 1));
    form.Tar2->setDate(QDate(2024, 12, 31));
    // The dates are set before the capture, so the recorded SQL covers the same year as
    // BM_Outputs.
    const Statements statements = CaptureStatements([&] { form.BuildQuery(); });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_OutputsRaw)->Unit(benchmark::kMillisecond);

} // namespace

NUK_GUI_BENCHMARK_MAIN(g_db)

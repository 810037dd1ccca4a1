// The budget window's refresh of a project (RefreshProjectDizidu) over 300
// budget clauses and 60 contracts charged to them, against the statements
// it sends replayed bare on one connection. The window may take at most 1.3
// times as long.
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/support/QuietMain.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/planning/DM_tkz.h"
#include "dizidu/planning/DiziduMain.h"
#include "ui/controls/NukListBoxNoDb.h"

#include <QApplication>

namespace {

// Times RefreshProjectDizidu on a window that is already open. Both benchmarks go through setUp,
// which fills the tables, starts the main form, the data module and the window, and leaves them in
// globals for the next caller. One benchmark then calls the refresh itself. The other records the
// statements of a single refresh and times only their replay over the connection of DM->DB.
BenchDatabase *g_db = nullptr;
QuietMain *g_main = nullptr;
TDiziduMain *g_window = nullptr;

void setUp()
{
    // A second pass would insert the same rows again. g_window is set only after the data and the
    // other forms exist, so it doubles as the mark that setup has been done.
    if (g_window)
        return;
    TestDatabase &db = g_db->db();
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Project',1)"));
    db.exec(QStringLiteral("INSERT INTO nuk.bdgGrp (Pr,Grp,Teur) SELECT 'P1',CAST(100+5*g AS text),'group '||g "
                           "FROM generate_series(0,9) g"));
    // The group is always one of the ten inserted above: clause 7 gets group 135 and display
    // number 1350, clause 300 gets group 100 and 16000.
    db.exec(QStringLiteral("INSERT INTO nuk.bdgSa (Pr,Sa,SaDisp,Teur,Grp) SELECT 'P1',s,CAST(1000+50*s AS text),"
                           "'clause '||s,CAST(100+5*(s%10) AS text) FROM generate_series(1,300) s"));
    db.exec(QStringLiteral("INSERT INTO nuk.bdgTahshiv (Pr,Sa,Num,Teur,Kam,Prc,Tot) SELECT 'P1',s,n,'line '||n,n,10,"
                           "n*10 FROM generate_series(1,300) s, generate_series(1,10) n"));
    db.exec(QStringLiteral("INSERT INTO nuk.bdgShinuyim (Pr,Sa,Shinuy,Tar,Teur,Tot) SELECT 'P1',s,n,'2026-02-01',"
                           "'change '||n,n FROM generate_series(1,300) s, generate_series(1,3) n"));
    db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,Hoz_KblName,Mash) SELECT 'P1','T'||t,0,"
                           "'contract '||t,2,1,'builder',CAST(t*5 AS varchar(10)) FROM generate_series(1,60) t"));
    // Contract t is charged to clauses t*5-4 to t*5, so each of the 300 clauses is charged once:
    // T1 covers 1 to 5, T60 covers 296 to 300.
    db.exec(QStringLiteral("INSERT INTO nuk.Tpr_Mash (Pr,Tpr,Mash,Tkz,Notar) SELECT 'P1','T'||t,CAST(t*5-k AS "
                           "varchar(10)),1000*k,100*k FROM generate_series(1,60) t, generate_series(0,4) k"));
    db.exec(QStringLiteral("ANALYZE"));
    InstallBillsFacet();
    InstallPlanningFacet();
    // Static because g_main is given its address and outlives this call.
    static OfflineIndexService index;
    g_main = new QuietMain;
    g_main->RunsMessageLoop = false;
    g_main->SetIndexServiceClient(&index);
    DM = new TDM(*g_main);
    DM->DataModuleCreate();
    g_main->FormCreate();
    g_window = new TDiziduMain(*g_main);
    g_window->RunsMessageLoop = false;
    g_window->Run();
    QApplication::processEvents();
    // RefreshProjectDizidu takes no argument, so the project has to be current before anything is
    // timed.
    DM->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1"));
    g_window->NukListBoxNoDb1->RefreshText();
    QApplication::processEvents();
}

void BM_RefreshProjectDizidu(benchmark::State &state)
{
    setUp();
    for (auto _ : state) {
        g_window->RefreshProjectDizidu();
        // A refresh that leaves another number of clauses is reported as an error, not as a good
        // time.
        if (DM->Tb_bdgSa->RecordCount() != 300)
            state.SkipWithError("the clauses did not open");
    }
}
BENCHMARK(BM_RefreshProjectDizidu)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RefreshProjectDiziduStatementsBare(benchmark::State &state)
{
    setUp();
    const Statements statements = CaptureStatements([] { g_window->RefreshProjectDizidu(); });
    ReplayThroughLibpq(state, RequireConnection(DM->DB), statements);
}
BENCHMARK(BM_RefreshProjectDiziduStatementsBare)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

NUK_GUI_BENCHMARK_MAIN(g_db)

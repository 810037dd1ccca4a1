// The control transfer at scale: 200,000 invoice and delivery-note lines of
// 50 projects transferred for all projects (deletions, Rm, Rm_Sp merged in
// place, Rm2, under the transfer lock in one transaction), against the
// same statements replayed bare. Goal: at most 1.5 times the bare
// statements.
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "dunra/documents/DM.h"
#include "dunra/interfaces/MaavarBakara.h"
#include "ui/controls/NukMonth.h"

#include <QApplication>
#include <QButtonGroup>
#include <QRadioButton>

namespace {

// Times the whole transfer as the form runs it, and the statements of one such run replayed bare.
// Both benchmarks get their form from module(), which on the first call loads the rows, builds the
// data module and the form, and sets the form's choices once for every later run. g_db is null
// until the main at the end of the file sets it, so the fixture has to be built from inside a
// benchmark.
BenchDatabase *g_db = nullptr;

struct Module
{
    ScriptedDunraUi ui;
    Dunra::TDM dm{ui};
    // Created in the constructor body because DataModuleCreate must run before the form is built
    // on dm. Declared last, it is also destroyed before dm.
    std::unique_ptr<Dunra::TMaavarBakara> form;
    Module()
    {
        dm.DataModuleCreate();
        form = std::make_unique<Dunra::TMaavarBakara>(dm);
    }
};

Module &module()
{
    static Module *m = nullptr;
    if (!m) {
        // 50 projects; 100,000 invoice lines over 10,000 invoices and
        // 100,000 note lines over 10,000 notes, half of them billed.
        g_db->db().exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) SELECT 'P'||n,'Project '||n,1,0 FROM generate_series(1,50) n;"
            "INSERT INTO nuk.MashMasad (Mash,Teur,Adish) SELECT 'M'||n,'Res '||n,CASE WHEN n=40 THEN 1 ELSE 0 END "
            "FROM generate_series(1,40) n;"
            "INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom) SELECT 'P'||(1+n%50),1+n%30,'H'||n,"
            "TIMESTAMP '2025-01-01' + (n%300)*INTERVAL '1 day',"
            "date_trunc('month',TIMESTAMP '2025-01-01' + (n%300)*INTERVAL '1 day')+INTERVAL '14 days' "
            "FROM generate_series(1,10000) n;"
            "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Item,Mash,Sp,Kam,KamMugash,Prc,PrcMugash,Fac,Tm,TmLn) "
            "SELECT 'P'||(1+h%50),1+h%30,'H'||h,l,'I'||(l%200),'M'||(1+(h+l)%40),CASE WHEN l%3=0 THEN 'S1' END,"
            "l%7+1,l%7+1,10,10,1,CASE WHEN l<=5 THEN 'T'||h END,CASE WHEN l<=5 THEN l END "
            "FROM generate_series(1,10000) h, generate_series(1,10) l;"
            "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) SELECT 'P'||(1+n%50),1+n%30,'T'||n,"
            "TIMESTAMP '2025-01-01' + (n%300)*INTERVAL '1 day' FROM generate_series(1,10000) n;"
            "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Item,Mash,Sp,Kam,Prc,Fac) "
            "SELECT 'P'||(1+t%50),1+t%30,'T'||t,l,'I'||(l%200),'M'||(1+(t+l)%40),CASE WHEN l%2=0 THEN 'S1' END,"
            "l%9+1,10,1 FROM generate_series(1,10000) t, generate_series(1,10) l;"
            "ANALYZE;"));
        m = new Module;
        m->form->FormShow();
        m->form->SetProject(QString());
        // The latest document date is 1 January plus 299 days, 27 October 2025, so this month lies
        // after every row.
        m->form->NukMonth1->SetAsDateTime(QDate(2025, 12, 1));
        m->form->From->button(0)->setChecked(true);
        m->form->Kind->button(2)->setChecked(true);
    }
    return *m;
}

void BM_Transfer(benchmark::State &state)
{
    // Nothing is cleared between rounds, so a later round works on the tables as the earlier one
    // left them.
    Module &m = module();
    for (auto _ : state)
        m.form->RunTransfer();
}
BENCHMARK(BM_Transfer)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TransferStatementsBare(benchmark::State &state)
{
    Module &m = module();
    // Capturing runs one real transfer, untimed, so the replay meets rows that have already been
    // transferred at least once.
    const Statements statements = CaptureStatements([&] { m.form->RunTransfer(); });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_TransferStatementsBare)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

NUK_GUI_BENCHMARK_MAIN(g_db)

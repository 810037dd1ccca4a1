// The bulk update of item properties on a contract by spaces of 10,000
// items × 20 spaces: quantities multiplied (alternately by 2 and by 0.5)
// through the dialog's own statements and the over-100 step, in one
// transaction, against the statements they send replayed bare through libpq
// on the session (goal: at most 1.2 times as long).
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/SelectSaFrame.h"
#include "dizidu/subproject/tools/UpdateSaInfo.h"
#include "platform/db/DbConnection.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// Set before module() first runs, since the fixture loads its rows through it.
BenchDatabase *g_db = nullptr;

struct Module
{
    QuietContractsUi ui;
    TDM dm{ui};
};

// The fixture is built once and kept for the whole process; both benchmarks work on the same
// contract, each starting from the quantities the one before left.
Module &module()
{
    static Module *m = [] {
        auto *mod = new Module;
        mod->dm.DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Project')"));
        // The four key lengths, 2+2+2+3, add up to the nine digits of the item keys loaded below.
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,Rnd_Kam,Rnd_Prc,DivOver100Int,MivneLen,PrkLen,"
                               "TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa,Teur) VALUES "
                               "('P1','T1',0,2,1,2,2,0,2,2,2,3,1,1,1,1,'Works')"));
        db.exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur,Sug) SELECT 'P1','S'||lpad(CAST(s AS text),2,'0'),"
                               "'space '||s,1 FROM generate_series(1,20) s"));
        // The item's quantity is the sum over its 20 spaces: item 5 has 6 in each space below and
        // 20*6=120 here. Changing one formula without the other breaks that agreement.
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Kam,KamM,Sug,DoSikum) SELECT 'P1','T1',0,"
                               "lpad(CAST(i AS text),9,'0'),'item '||i,'M',i%997+0.37,20*(i%13+1),20*(i%13+1),1,1 "
                               "FROM generate_series(0,9999) i"));
        // The cross join yields 200,000 rows, one for each item in each space.
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam,KamM) SELECT 'P1','T1',0,"
                               "lpad(CAST(i AS text),9,'0'),'S'||lpad(CAST(s AS text),2,'0'),i%13+1,i%13+1 "
                               "FROM generate_series(0,9999) i,generate_series(1,20) s"));
        db.exec(QStringLiteral("ANALYZE"));
        // Opened once the rows exist; the single project and single contract leave no choice of
        // current row.
        mod->dm.Tb_Pr->Open();
        mod->dm.Tb_Tpr->Open();
        return mod;
    }();
    return *m;
}

void BM_BulkUpdateThroughDialog(benchmark::State &state)
{
    Module &m = module();
    TUpdateSaInfo form(m.dm);
    form.SaFrame->All->setChecked(true);
    // button(1) looks the button up by its id, not its position, and returns null for an unknown
    // id, so the dialog must keep that id.
    form.RadioGroup1Items->button(1)->setChecked(true);
    // Doubling and halving take turns so that quantities do not grow with the iteration count: 6
    // becomes 12, then 6 again.
    bool up = true;
    for (auto _ : state) {
        form.Edit1->setText(up ? QStringLiteral("2") : QStringLiteral("0.5"));
        DbTransaction t(RequireConnection(m.dm.DB));
        form.ApplyUpdate();
        // Runs after the update and in its transaction, so it works on the new quantities.
        m.dm.BuildOver100List();
        // Inside the loop, so the cost of committing is part of the measured time.
        t.commit();
        up = !up;
    }
}
BENCHMARK(BM_BulkUpdateThroughDialog)->Unit(benchmark::kMillisecond);

void BM_BulkUpdateBare(benchmark::State &state)
{
    Module &m = module();
    TUpdateSaInfo form(m.dm);
    form.SaFrame->All->setChecked(true);
    form.RadioGroup1Items->button(1)->setChecked(true);
    // Only the doubling is captured; the replay sends these same statements in every round.
    form.Edit1->setText(QStringLiteral("2"));
    // Captured in a transaction left uncommitted: the quantities stay.
    const Statements statements = CaptureStatements([&] {
        // Ends with the lambda, so the session is out of this transaction before the replay uses
        // it.
        DbTransaction t(RequireConnection(m.dm.DB));
        form.ApplyUpdate();
        m.dm.BuildOver100List();
    });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_BulkUpdateBare)->Unit(benchmark::kMillisecond);

} // namespace

NUK_GUI_BENCHMARK_MAIN(g_db)

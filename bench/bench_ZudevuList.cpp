// The site-order list Tb_Zudevu of 20,000 order lines and 50,000 delivery-
// note lines: the data module's list (every row's status and received
// quantity read once) against its own statements replayed bare through
// libpq, and the list as the window shows new lines, with the empty
// receipts slot.
// The list may take at most 1.3 times its bare SELECT; the new lines with
// the empty slot at most half the full list. The list's five look-up
// columns (material and its unit, supplier, project, requester) read from
// their lists as the window has them open: 5,000 materials, 300 users.
//
// The fixture is a site some time into its work: nine lines in ten are
// ordered, and the pending tenth is half new, half approved. Of the note
// lines 30,000 were received against ordered lines and 20,000 are the
// site's other deliveries, drawn from no site order (Ord empty), as a real
// TmDet holds them. The new lines are also read with the full slot, to
// show what the empty slot saves on the same rows.
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/zudevu/ScriptedZudevuUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "platform/db/Field.h"
#include "zudevu/DM.h"
#include "zudevu/SiteOrderFilter.h"
#include "zudevu/ZudevuQuery.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

BenchDatabase *g_db = nullptr;

struct Module
{
    ScriptedZudevuUi ui;
    Zudevu::TDM dm{ui};
};

Module &module()
{
    static Module *m = [] {
        auto *mod = new Module;
        mod->dm.DataModuleCreate();
        g_db->db().exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) SELECT 'P'||p,'Project '||p,1,0 FROM generate_series(1,20) p;"
            "INSERT INTO nuk.SpkZudevu (Pr,Spk,Num) SELECT 'P'||p,10+s,n FROM generate_series(1,20) p, "
            "generate_series(1,5) s, generate_series(1,40) n;"
            "INSERT INTO nuk.YmMasad (Ym,Teur) SELECT 'u'||u,'unit '||u FROM generate_series(0,9) u;"
            "INSERT INTO nuk.MashMasad (Mash,Teur,Ym) SELECT 'M'||m,'material '||m,'u'||(m%10) "
            "FROM generate_series(1,5000) m;"
            "INSERT INTO dbkbl.Users (UserName,Pass,FullName) SELECT 'user'||n,'x','User '||n "
            "FROM generate_series(1,300) n;"
            "INSERT INTO nuk.Zudevu (Ord,Pr,Spk,SpkOrder,ItemKblTeur,Kam,Fac,Prc,TarOrderAtar,Meushar,LeHafaka,Mash,"
            "NidrashBy) "
            "SELECT o,'P'||(1+o%20),10+o%5,CASE WHEN o%10=0 THEN NULL ELSE 1+o%40 END,'item '||o,o%17+1,1,12.5,"
            "TIMESTAMP '2025-01-01 00:00:00' + (o%400) * INTERVAL '1 day',CASE WHEN o%20=0 THEN 0 ELSE 1 END,1,"
            "'M'||(1+(o*7)%5000),'user'||(1+o%300) "
            "FROM generate_series(1,20000) o;"
            "UPDATE nuk.Zudevu SET MeusharZiud=1;"
            // Receipts against ordered lines (never a multiple of ten).
            "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Ord,Kam) SELECT 'P'||(1+o%20),10+o%5,'T'||(k%2000),k,o,1 "
            "FROM (SELECT k, 1+((k*7)%1800)*10+(k%9) AS o FROM generate_series(1,30000) k) x;"
            // The site's other deliveries, from no site order.
            "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Ord,Kam) SELECT 'P'||(1+k%20),10+k%5,'U'||(k%2000),30000+k,NULL,2 "
            "FROM generate_series(1,20000) k;"
            "ANALYZE;"));
        mod->dm.ReopenMashList(QString());
        mod->dm.OpenUsersList();
        for (TDataSet *list : {static_cast<TDataSet *>(mod->dm.Tb_Spk), static_cast<TDataSet *>(mod->dm.Tb_Pr2)})
            if (!list->Active())
                list->Open();
        return mod;
    }();
    return *m;
}

void readAll(Zudevu::TZudevuQuery &list, benchmark::State &state)
{
    const int status = list.FieldByName(QStringLiteral("Status")).Index();
    const int kamIn = list.FieldByName(QStringLiteral("KamIn")).Index();
    for (int row = 0; row < list.RecordCount(); ++row) {
        benchmark::DoNotOptimize(list.RowValue(row, status));
        benchmark::DoNotOptimize(list.RowValue(row, kamIn));
    }
    if (list.RecordCount() != 20000)
        state.SkipWithError("the list does not hold the 20,000 lines");
    // Every line's material found in the list of 5,000.
    if (list.RowValue(list.RecordCount() - 1, list.FieldByName(QStringLiteral("LookMash")).Index()).toString().isEmpty())
        state.SkipWithError("the material look-up is empty");
}

void BM_ZudevuList(benchmark::State &state)
{
    Module &m = module();
    Zudevu::TZudevuQuery &list = *m.dm.Tb_Zudevu;
    list.SetReceipts(Zudevu::TZudevuQuery::TReceipts::Full);
    for (auto _ : state) {
        list.Close();
        list.Open();
        readAll(list, state);
    }
}
BENCHMARK(BM_ZudevuList)->Unit(benchmark::kMillisecond);

// The window's timed refresh: the list opened again and put back on the
// line the user stood on, as the main window does it every half minute.
// Goal: within 1.15 times its bare SELECT.
void BM_ZudevuListRefresh(benchmark::State &state)
{
    Module &m = module();
    Zudevu::TZudevuQuery &list = *m.dm.Tb_Zudevu;
    list.SetReceipts(Zudevu::TZudevuQuery::TReceipts::Full);
    list.Close();
    list.Open();
    list.Locate(QStringLiteral("Ord"), 12345);
    for (auto _ : state) {
        const int ord = int(list.FieldByName(QStringLiteral("Ord")).AsInteger());
        list.Close();
        list.Open();
        if (!list.Locate(QStringLiteral("Ord"), ord))
            state.SkipWithError("the line is not found again");
    }
    if (list.RecordCount() != 20000)
        state.SkipWithError("the list does not hold the 20,000 lines");
}
BENCHMARK(BM_ZudevuListRefresh)->Unit(benchmark::kMillisecond);

// The window's "new lines" view: its condition and the empty receipts slot
// (or, for comparison, the full one).
void newLines(benchmark::State &state, Zudevu::TZudevuQuery::TReceipts receipts)
{
    Module &m = module();
    Zudevu::TZudevuQuery &list = *m.dm.Tb_Zudevu;
    Zudevu::TSiteOrderFilter filter;
    filter.Status = Zudevu::TSiteOrderFilter::New;
    filter.Month = Zudevu::TSiteOrderFilter::AllMonths();
    filter.Apply(m.dm, list);
    if (receipts != Zudevu::TZudevuQuery::TReceipts::Empty)
        list.SetReceipts(receipts);
    for (auto _ : state) {
        list.Close();
        list.Open();
        const int kamIn = list.FieldByName(QStringLiteral("KamIn")).Index();
        for (int row = 0; row < list.RecordCount(); ++row)
            benchmark::DoNotOptimize(list.RowValue(row, kamIn));
    }
    // 1,000 lines are new (not ordered, not approved).
    if (list.RecordCount() != 1000)
        state.SkipWithError(qPrintable(QStringLiteral("%1 new lines instead of 1,000").arg(list.RecordCount())));
    list.Close();
    list.SetCondition(QString());
    list.SetReceipts(Zudevu::TZudevuQuery::TReceipts::Full);
}

void BM_ZudevuListWithoutReceipts(benchmark::State &state)
{
    newLines(state, Zudevu::TZudevuQuery::TReceipts::Empty);
}
BENCHMARK(BM_ZudevuListWithoutReceipts)->Unit(benchmark::kMillisecond);

void BM_NewLinesWithReceipts(benchmark::State &state)
{
    newLines(state, Zudevu::TZudevuQuery::TReceipts::Full);
}
BENCHMARK(BM_NewLinesWithReceipts)->Unit(benchmark::kMillisecond);

// The list's own statements, captured as it opens and replayed bare
// through libpq on its session, every value read.
void BM_SameSelectBare(benchmark::State &state)
{
    Module &m = module();
    Zudevu::TZudevuQuery &list = *m.dm.Tb_Zudevu;
    list.SetReceipts(Zudevu::TZudevuQuery::TReceipts::Full);
    list.Close();
    const Statements statements = CaptureStatements([&] { list.Open(); });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_SameSelectBare)->Unit(benchmark::kMillisecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

// The reconciliation report over 200,000 invoice lines (20,000 invoices of
// 200 suppliers) and 20,000 bill rows (200 contracts × 10 bills × 10
// resources and spaces) with their advances, and the indexation summary of
// 200 expense contracts × 2,000 items linked to a price index with bills
// (every other item reported in three of them; some contracts with a
// discount or reductions, so the amounts are fractional): the calculation, the payment dates and the grouped result read whole,
// against the very statements they run, captured once and replayed bare
// through libpq on the module's own session, every value of every row
// touched. Each may take at most 1.3 times as long. Figures are the medians
// of three runs of one round each.
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "StatementProfile.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/tools/HatamotForm.h"
#include "dizidu/tools/HitForm.h"
#include "platform/db/DbConnection.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

BenchDatabase *g_db = nullptr;

struct Module
{
    QuietContractsUi ui;
    TDM dm{ui};
};

Module &module()
{
    static Module *m = [] {
        auto *mod = new Module;
        mod->dm.DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) SELECT 'P'||p,'project '||p FROM generate_series(1,5) p"));
        db.exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) SELECT s,'supplier '||s FROM generate_series(1,400) s "
                               "ON CONFLICT DO NOTHING"));
        db.exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) SELECT 'P'||p,'S'||s,'space '||s FROM "
                               "generate_series(1,5) p,generate_series(1,5) s"));
        // Invoices: 20,000 over 12 work months, 10 lines each.
        db.exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,WorkMom,MoedTash,WasMovedToHH) SELECT "
                               "'P'||(i%5+1),i%200+1,'H'||i,TIMESTAMP '2025-01-15'+(i%12)*INTERVAL '1 month',"
                               "TIMESTAMP '2025-02-01'+(i%300)*INTERVAL '1 day',i%2 FROM generate_series(1,20000) i"));
        db.exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Sp,Mash,Kam,KamMugash,Prc,PrcMugash) SELECT "
                               "h.Pr,h.Spk,h.Hm,l,'S'||(l%5+1),'M'||(l%20+1),l*2,l*2-1,10+l,11+l FROM nuk.Hm h,"
                               "generate_series(1,10) l"));
        // Project P1: 200 expense contracts, each with 10 bills of 10
        // resource and space rows; an advance each.
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,IsSp,Adish,Hoz_KblCode,Tkz,MivneLen,"
                               "WithMivne,PrkLen,WithPrk,TatPrkLen,WithTatPrk,SaLen,WithSa,Hoz_Hit,Hoz_Mdd,"
                               "Hoz_MddTarBasis,Hoz_MddValBasis,Hoz_AhuzHazmada,Hoz_HitShlilit,Hoz_AhuzSfiga,Hoz_Han) SELECT "
                               "'P1','C'||c,0,'contract '||c,'contractor '||c,2,0,0,200+c,1000000,2,1,2,1,2,1,3,1,"
                               "1,1+c%2,'2024-01-15',100,100,c%2,CASE WHEN c%3=0 THEN 1 END,CASE WHEN c%4=0 THEN 2.5 "
                               "END FROM generate_series(1,200) c"));
        // A fifth of the contracts reduce the items marked for it.
        db.exec(QStringLiteral("INSERT INTO nuk.ctHafhatot (Pr,Tpr,Num,Haf,Teur,Ahuz) SELECT Pr,Tpr,0,h,'reduction',"
                               "1.5*h FROM nuk.Tpr,generate_series(1,2) h WHERE CAST(substr(Tpr,2) AS int)%5=0"));
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr_Mash_Sp (Pr,Tpr,Mash,Sp,Tkz) SELECT t.Pr,t.Tpr,'M'||r,'S'||(r%5+1),"
                               "100000 FROM nuk.Tpr t,generate_series(1,10) r"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik,Tot,MoedTash,MovedToHH) SELECT Pr,Tpr,0,1,50000,"
                               "'2025-03-05',0 FROM nuk.Tpr"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,MoedTash,MoedTash2,TTS_Ahuz,TTS2_Ahuz,MovedToHH,"
                               "Sofi,TotMiztaber) SELECT t.Pr,t.Tpr,n,TIMESTAMP '2025-01-15'+(n-1)*INTERVAL '1 month',"
                               "TIMESTAMP '2025-02-10'+(n-1)*INTERVAL '1 month',CASE WHEN n%2=0 THEN TIMESTAMP "
                               "'2025-03-10'+(n-1)*INTERVAL '1 month' END,60,40,0,0,n*10000 FROM nuk.Tpr t,"
                               "generate_series(1,10) n"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH_Mash_Sp (Pr,Tpr,Num,Mash,Sp,TotTashVal) SELECT h.Pr,h.Tpr,h.Num,"
                               "'M'||r,'S'||(r%5+1),h.Num*1000+r FROM nuk.ctHH h,generate_series(1,10) r"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH_Mash (Pr,Tpr,Num,Mash,ForHit,Hit) SELECT h.Pr,h.Tpr,h.Num,'M'||r,"
                               "h.Num*5000,h.Num*50 FROM nuk.ctHH h,generate_series(1,10) r"));
        // 2,000 items each (400,000), 10 resources.
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Sug,Kam,Prc,DoSikum,DoHit,DoHaf,Mash) SELECT "
                               "t.Pr,t.Tpr,0,lpad(CAST(i/1000 AS text),2,'0')||lpad(CAST(i/100%10 AS text),2,'0')||"
                               "lpad(CAST(i/10%10 AS text),2,'0')||lpad(CAST(i%10 AS text),3,'0'),'item '||i,1,"
                               "i%7+1,i%97+1.25,1,CASE WHEN i%4=0 THEN 0 ELSE 1 END,CASE WHEN i%3=0 THEN 1 ELSE 0 END,"
                               "'M'||(i%10+1) FROM nuk.Tpr t,generate_series(0,1999) i"));
        // Every other item reported in bills 2, 5 and 8 (the last after the
        // month asked), mostly beyond its contract quantity.
        db.exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki) SELECT k.Pr,k.Tpr,n,k.Sa,"
                               "k.Kam*n/4.0,CASE WHEN n=5 THEN 80 END FROM nuk.ctKK k,(VALUES (2),(5),(8)) b(n) "
                               "WHERE k.Pr='P1' AND CAST(right(k.Sa,3) AS int)%2=0"));
        db.exec(QStringLiteral("INSERT INTO nuk.Mdd (Mdd,Teur,IsSal) VALUES (1,'index',0),(2,'basket',1),(3,'a',0),"
                               "(4,'b',0) ON CONFLICT DO NOTHING"));
        db.exec(QStringLiteral("INSERT INTO nuk.MddSalDet (Sal,Mdd,Ahuz) VALUES (2,3,60),(2,4,40)"));
        db.exec(QStringLiteral("INSERT INTO nuk.MddVal (Mdd,Tar,Val) SELECT m,TIMESTAMP '2024-01-15'+k*INTERVAL "
                               "'1 month',100+k*0.3*m FROM generate_series(1,4) m,generate_series(0,24) k "
                               "ON CONFLICT DO NOTHING"));
        db.exec(QStringLiteral("INSERT INTO nuk.MddAverage (Mdd,FromTar,Teur,Fac) VALUES (1,'2025-06-15','rebased',1.5)"));
        db.exec(QStringLiteral("ANALYZE"));
        mod->dm.Tb_Pr->Open();
        mod->dm.Tb_Tpr->Open();
        return mod;
    }();
    return *m;
}

THatamotFilter reconciliationFilter()
{
    THatamotFilter f;
    f.fromMonth = QDate(2025, 1, 15);
    f.toMonth = QDate(2025, 12, 15);
    f.kind = 2;
    return f;
}

// The report as the window runs it: staging, dates, the grouped rows and
// the totals row, read whole.
void runReconciliation(TDatabase *db)
{
    const THatamotFilter f = reconciliationFilter();
    THatamotForm::Stage(db, f);
    const QList<QDate> dates = THatamotForm::PaymentDates(db, f.byMonth);
    for (bool totals : {false, true}) {
        auto q = NewDbQuery(db);
        q->SQL.Assign(THatamotForm::ResultSql(f, dates, totals));
        q->Open();
        benchmark::DoNotOptimize(q->RecordCount());
    }
}

void runIndexation(TDatabase *db)
{
    THitForm::Calculate(db, QStringLiteral("P1"), QDate(2025, 6, 15), false);
    for (const QStringList &sql : {THitForm::GridSql(QStringLiteral("P1"), 0), THitForm::TotalsSql()}) {
        auto q = NewDbQuery(db);
        q->SQL.Assign(sql);
        q->Open();
        benchmark::DoNotOptimize(q->RecordCount());
    }
}

void BM_Reconciliation(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state)
        runReconciliation(m.dm.DB);
}
BENCHMARK(BM_Reconciliation)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_ReconciliationStatementsBare(benchmark::State &state)
{
    Module &m = module();
    const Statements statements = CaptureStatements([&] { runReconciliation(m.dm.DB); });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_ReconciliationStatementsBare)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// With NUK_BENCH_DUMP set to a folder, the summary's rows after a run as
// the window reads them (both groupings, in their order, and the totals),
// with the session's TempHit, floats shown exactly: two builds that must
// give the same figures are compared byte for byte.
void dumpIndexation(DbConnection &c)
{
    const QString folder = qEnvironmentVariable("NUK_BENCH_DUMP");
    if (folder.isEmpty())
        return;
    static int run = 0;
    QFile out(QStringLiteral("%1/indexation-%2.txt").arg(folder).arg(++run));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    c.exec(QStringLiteral("SET extra_float_digits=3"));
    const QStringList sql{THitForm::GridSql(QStringLiteral("P1"), 0).join(QLatin1Char(' ')),
                          THitForm::GridSql(QStringLiteral("P1"), 1).join(QLatin1Char(' ')),
                          THitForm::TotalsSql().join(QLatin1Char(' ')),
                          QStringLiteral("SELECT t::text FROM TempHit t ORDER BY t::text COLLATE \"C\"")};
    for (const QString &s : sql) {
        out.write("## " + s.toUtf8() + '\n');
        QSqlQuery q = c.exec(QStringLiteral("SELECT r::text FROM (%1) r").arg(s));
        while (q.next())
            out.write(q.value(0).toString().toUtf8() + '\n');
    }
    c.exec(QStringLiteral("RESET extra_float_digits"));
}

void BM_Indexation(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state) {
        // NUK_BENCH_PROFILE=<n>: the calculation's n slowest statements.
        StatementProfile profile(RequireConnection(m.dm.DB));
        runIndexation(m.dm.DB);
    }
    dumpIndexation(RequireConnection(m.dm.DB));
}
BENCHMARK(BM_Indexation)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_IndexationStatementsBare(benchmark::State &state)
{
    Module &m = module();
    const Statements statements = CaptureStatements([&] { runIndexation(m.dm.DB); });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_IndexationStatementsBare)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

// The bid comparison of a contract of 2,000 items (2 buildings × 10
// chapters × 10 sub-chapters × 10 items) with 10 bidders, each missing a
// price now and then: the data module's OpenPriceComparison (working
// tables, pivot, totals) against the same statements sent bare through one
// QSqlQuery, which it may take at most 1.5 times as long; and the call
// again with unchanged options, which runs no statement at all.
#include "BenchDatabase.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "dizidu/contracts/Analyses.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

#include <QSqlError>
#include <QSqlQuery>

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
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Project')"));
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                               "WithPrk,WithTatPrk,WithSa) VALUES ('P1','T1',0,2,0,2,2,2,3,1,1,1,1)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Teur) SELECT 'P1','T1',0,lpad(CAST(m AS "
                               "text),2,'0'),'building '||m FROM generate_series(0,1) m"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) SELECT 'P1','T1',0,"
                               "lpad(CAST(m AS text),2,'0'),lpad(CAST(p AS text),2,'0'),'chapter '||p FROM "
                               "generate_series(0,1) m,generate_series(0,9) p"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Prc,Kam,Sug,DoSikum,DoHan) SELECT 'P1','T1',0,"
                               "lpad(CAST(i/1000 AS text),2,'0')||lpad(CAST(i/100%10 AS text),2,'0')||"
                               "lpad(CAST(i/10%10 AS text),2,'0')||lpad(CAST(i%10 AS text),3,'0'),'item '||i,"
                               "i%997+0.37,i%13+1,1,CASE WHEN i%50=0 THEN 0 ELSE 1 END,1 FROM generate_series(0,1999) i"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHashvaaKblList (Pr,Tpr,Kbl,Name,HanKbl,Included,UpdateMinMax) SELECT "
                               "'P1','T1',k,'bidder '||k,k%3,1,CASE WHEN k=10 THEN 0 ELSE 1 END FROM generate_series(1,10) k"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) SELECT Pr,Tpr,k,Sa,Prc*(90+k) FROM "
                               "nuk.ctKK, generate_series(1,10) k WHERE (CAST(right(Sa,3) AS int)+k)%17<>0"));
        db.exec(QStringLiteral("ANALYZE"));
        mod->dm.Tb_Pr->Open();
        mod->dm.Tb_Tpr->Open();
        mod->dm.Analyses->OpenComparisonChoiceLists();
        mod->dm.Analyses->OpenPriceComparison(false);
        return mod;
    }();
    return *m;
}

double readAll(QSqlQuery &q)
{
    double n = 0;
    while (q.next())
        n += q.value(0).isNull() ? 0 : 1;
    return n;
}

void BM_ComparisonThroughModule(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state) {
        m.dm.Tb_pcHashvaa->Close();
        m.dm.Analyses->OpenPriceComparison(false);
        benchmark::DoNotOptimize(m.dm.Tb_pcHashvaa->RecordCount());
    }
}
BENCHMARK(BM_ComparisonThroughModule)->Unit(benchmark::kMillisecond);

void BM_ComparisonBare(benchmark::State &state)
{
    Module &m = module();
    TDM &dm = m.dm;
    QSqlDatabase db = RequireConnection(dm.DB).database();
    // The module's own statements as it last sent them.
    const QString where = QStringLiteral("a.Num=0 AND a.Pr='P1' AND a.Tpr='T1'");
    const QString p = QStringLiteral("CASE WHEN p.UpdateMinMax=1 THEN p.PrcKbl ELSE NULL END");
    QStringList alut{QStringLiteral("INSERT INTO BareAlut (Sa,MehirHaser,MehirMin,MehirMax,MehirAvg) SELECT a.Sa,MIN(%1),"
                                    "MIN(%1),MAX(%1),AVG(%1) FROM ctKK a LEFT OUTER JOIN (SELECT a.Pr,a.Tpr,a.Kbl,a.Sa,"
                                    "a.PrcKbl*(100-COALESCE(b.HanKbl,0))/100 as PrcKbl,b.UpdateMinMax FROM ctHashvaaPrc a "
                                    "INNER JOIN ctHashvaaKblList b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Kbl=b.Kbl) WHERE "
                                    "a.Pr='P1' AND a.Tpr='T1') p ON (a.Pr=p.Pr AND a.Tpr=p.Tpr AND a.Sa=p.Sa)")
                         .arg(p)};
    dm.AddLevelJoins(alut, QStringLiteral("a"));
    alut << QStringLiteral("WHERE ") + where + QStringLiteral(" GROUP BY a.Sa");
    QString pivot = InlineParameters(dm.Tb_pcHashvaa->SQL.Text(), dm.Tb_pcHashvaa->Params());
    pivot.replace(QStringLiteral("TmpHashvaaAlut"), QStringLiteral("BareAlut"));
    pivot.replace(QStringLiteral("TmpKkForHashvaa"), QStringLiteral("BareKk"));
    QString totals = InlineParameters(dm.Tb_pcTotHashvaa->SQL.Text(), dm.Tb_pcTotHashvaa->Params());
    totals.replace(QStringLiteral("TmpHashvaaAlut"), QStringLiteral("BareAlut"));
    totals.replace(QStringLiteral("TmpKkForHashvaa"), QStringLiteral("BareKk"));
    QStringList costs{QStringLiteral("SELECT SUM(mn.MehirMin*a.Kam*CAST(a.DoSikum as int)),SUM(mn.MehirAvg*a.Kam*"
                                     "CAST(a.DoSikum as int)) FROM BareKk a INNER JOIN BareAlut mn ON (a.Sa=mn.Sa)")};
    dm.AddLevelJoins(costs, QStringLiteral("a"));
    costs << QStringLiteral("WHERE ") + where;
    QStringList notSummed{QStringLiteral("SELECT SUM(1-CAST(a.DoSikum as int)) FROM ctKK a")};
    dm.AddLevelJoins(notSummed, QStringLiteral("a"));
    notSummed << QStringLiteral("WHERE ") + where;
    const QStringList statements{
        QStringLiteral("DROP TABLE IF EXISTS BareKk"),
        QStringLiteral("CREATE TEMP TABLE BareKk (LIKE ctKK, PRIMARY KEY (Pr,Tpr,Num,Sa))"),
        QStringLiteral("INSERT INTO BareKk SELECT * FROM ctKK WHERE Pr='P1' AND Tpr='T1' AND Num=0"),
        QStringLiteral("ANALYZE BareKk"),
        QStringLiteral("DROP TABLE IF EXISTS BareAlut"),
        QStringLiteral("CREATE TEMP TABLE BareAlut (Sa varchar(15) PRIMARY KEY, MehirHaser double precision, MehirMin "
                       "double precision, MehirMax double precision, MehirAvg double precision)"),
        alut.join(QLatin1Char('\n')),
        QStringLiteral("ANALYZE BareAlut"),
        totals,
        costs.join(QLatin1Char('\n')),
        notSummed.join(QLatin1Char('\n')),
        pivot};
    for (auto _ : state) {
        double n = 0;
        for (const QString &s : statements) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec(s))
                state.SkipWithError(qPrintable(q.lastError().text()));
            if (q.isSelect())
                n += readAll(q);
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ComparisonBare)->Unit(benchmark::kMillisecond);

void BM_ComparisonUnchangedOptions(benchmark::State &state)
{
    Module &m = module();
    m.dm.Analyses->OpenPriceComparison(false);
    for (auto _ : state) {
        m.dm.Analyses->OpenPriceComparison(false);
        benchmark::DoNotOptimize(m.dm.Tb_pcHashvaa->RecordCount());
    }
}
BENCHMARK(BM_ComparisonUnchangedOptions)->Unit(benchmark::kMicrosecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

// The cost analysis and the levels summary of a contract of 10,000 items
// (10 buildings × 10 chapters × 10 sub-chapters × 10 items) with 8
// resources each: the data module's OpenBpraz (items, resources, the items
// of the current resource and the current item's resources) and its BoQ
// summary (build and open), against the same aggregate statements sent bare
// through one QSqlQuery. The module may take at most 1.3 times as long.
#include "BenchDatabase.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/Analyses.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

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
                               "WithPrk,WithTatPrk,WithSa,Hoz_Han) VALUES ('P1','T1',0,2,0,2,2,2,3,1,1,1,1,10)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Teur) SELECT 'P1','T1',0,lpad(CAST(m AS "
                               "text),2,'0'),'building '||m FROM generate_series(0,9) m"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) SELECT 'P1','T1',0,"
                               "lpad(CAST(m AS text),2,'0'),lpad(CAST(p AS text),2,'0'),'chapter '||p FROM "
                               "generate_series(0,9) m,generate_series(0,9) p"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctTatPrk (Pr,Tpr,Num,Mivne,Prk,TatPrk,Teur) SELECT 'P1','T1',0,"
                               "lpad(CAST(m AS text),2,'0'),lpad(CAST(p AS text),2,'0'),lpad(CAST(t AS text),2,'0'),"
                               "'sub '||t FROM generate_series(0,9) m,generate_series(0,9) p,generate_series(0,9) t"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Prc,Kam,Sug,DoSikum,DoHan) SELECT 'P1','T1',0,"
                               "lpad(CAST(i/1000 AS text),2,'0')||lpad(CAST(i/100%10 AS text),2,'0')||"
                               "lpad(CAST(i/10%10 AS text),2,'0')||lpad(CAST(i%10 AS text),3,'0'),'item '||i,"
                               "i%997+0.37,i%13+1,1,1,1 FROM generate_series(0,9999) i"));
        db.exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) SELECT 'R'||r,'resource '||r FROM "
                               "generate_series(1,8) r"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc,Phat) SELECT Pr,Tpr,Sa,'R'||r,r*0.5,"
                               "r*3.1,CASE WHEN r%3=0 THEN 10 ELSE NULL END FROM nuk.ctKK, generate_series(1,8) r"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num) VALUES ('P1','T1',1),('P1','T1',2)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki) SELECT Pr,Tpr,n,Sa,Kam*n/3,100 "
                               "FROM nuk.ctKK, generate_series(1,2) n"));
        db.exec(QStringLiteral("ANALYZE"));
        mod->dm.Tb_Pr->Open();
        mod->dm.Tb_Tpr->Open();
        mod->dm.Analyses->OpenBpraz(false);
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

void BM_OpenBprazThroughModule(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state) {
        m.dm.Analyses->LastBprazFilter.clear();
        m.dm.Analyses->OpenBpraz(false);
        benchmark::DoNotOptimize(m.dm.Tb_Bpraz->RecordCount() + m.dm.Tb_Bp->RecordCount());
    }
}
BENCHMARK(BM_OpenBprazThroughModule)->Unit(benchmark::kMillisecond);

void BM_OpenBprazBare(benchmark::State &state)
{
    Module &m = module();
    QSqlDatabase db = RequireConnection(m.dm.DB).database();
    // The module's own statements, with the current resource and item
    // written in.
    m.dm.Tb_Bpraz->First();
    m.dm.Tb_Bp->First();
    const QString sa = m.dm.Tb_Bpraz->FieldByName(QStringLiteral("Sa")).AsString();
    const QString mash = m.dm.Tb_Bp->FieldByName(QStringLiteral("Mash")).AsString();
    const QStringList statements{
        m.dm.Tb_Bpraz->SQL.Text(), m.dm.Tb_Bp->SQL.Text(),
        QString(m.dm.Tb_BpSa->SQL.Text()).replace(QStringLiteral(":Mash"), QLatin1Char('\'') + mash + QLatin1Char('\'')),
        QStringLiteral("SELECT *, Kam*100/(100+COALESCE(CASE WHEN Phat=-100 THEN NULL ELSE Phat END,0)) as "
                       "KamBeforePhat FROM ctBpraz WHERE Pr='P1' AND Tpr='T1' AND Sa='%1' ORDER BY Pr,Tpr,Sa,Mash")
            .arg(sa)};
    for (auto _ : state) {
        double n = 0;
        for (const QString &s : statements) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.exec(s);
            n += readAll(q);
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_OpenBprazBare)->Unit(benchmark::kMillisecond);

void BM_SummaryThroughModule(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state) {
        m.dm.Analyses->BuildSikumKK(true);
        m.dm.Analyses->OpenSikumKK();
        benchmark::DoNotOptimize(m.dm.Tb_SikumKK->RecordCount());
    }
}
BENCHMARK(BM_SummaryThroughModule)->Unit(benchmark::kMillisecond);

void BM_SummaryBare(benchmark::State &state)
{
    Module &m = module();
    QSqlDatabase db = RequireConnection(m.dm.DB).database();
    TDM &dm = m.dm;
    const auto amount = [&dm](const QString &q) { return dm.SqlAmount(q, QStringLiteral("a.prc")); };
    const QString mivne = QStringLiteral("LEFT(a.Sa,2)"), prk = QStringLiteral("SUBSTRING(a.Sa,3,2)"),
                  tat = QStringLiteral("SUBSTRING(a.Sa,5,2)");
    const QString toDate = amount(QStringLiteral("CASE WHEN b3.Kam Is Null THEN b2.Kam*COALESCE(b2.BtzHelki,100) "
                                                 "ELSE b3.Kam*COALESCE(b3.BtzHelki,100) END/100"));
    QStringList aggregate{
        QStringLiteral("INSERT INTO BareSikum (Sug,Mivne,Prk,TatPrk,Tot,BtzTot,BtzMon,TotM) SELECT 3,%1,%2,%3")
            .arg(mivne, prk, tat),
        QStringLiteral(",SUM(") + amount(QStringLiteral("a.Kam")) + QStringLiteral("*CAST(a.DoSikum as int)),SUM(")
            + toDate + QStringLiteral("),SUM(COALESCE(") + toDate + QStringLiteral(",0))-SUM(COALESCE(")
            + amount(QStringLiteral("b2.Kam*COALESCE(b2.BtzHelki,100)/100")) + QStringLiteral(",0)),SUM(")
            + amount(QStringLiteral("COALESCE(a.KamM,a.Kam)")) + QStringLiteral("*CAST(a.DoSikum as int))"),
        QStringLiteral("FROM ctKK a LEFT OUTER JOIN (SELECT Pr,Tpr,Sa,MAX(Num) as Num FROM ctDiv WHERE Num<0 GROUP BY "
                       "Pr,Tpr,Sa) b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa)"),
        QStringLiteral("LEFT OUTER JOIN ctDiv b2 ON (a.Pr=b2.Pr AND a.Tpr=b2.Tpr AND a.Sa=b2.Sa AND b.Num=b2.Num)"),
        QStringLiteral("LEFT OUTER JOIN ctDiv b3 ON (a.Pr=b3.Pr AND a.Tpr=b3.Tpr AND a.Sa=b3.Sa AND b3.Num=0)")};
    dm.AddLevelJoins(aggregate, QStringLiteral("a"));
    aggregate << QStringLiteral("WHERE a.Num=0 AND a.Pr='P1' AND a.Tpr='T1' GROUP BY %1,%2,%3").arg(mivne, prk, tat);
    const QStringList statements{
        QStringLiteral("DROP TABLE IF EXISTS BareSikum"),
        QStringLiteral("CREATE TEMP TABLE BareSikum (Sug int,Mivne varchar(10),Prk varchar(10),TatPrk varchar(10),"
                       "Teur varchar(50),Meforat int,Tot float,BtzMon float,BtzTot float,TotM float,PRIMARY KEY "
                       "(Sug,Mivne,Prk,TatPrk))"),
        aggregate.join(QLatin1Char('\n')),
        QStringLiteral("INSERT INTO BareSikum (Sug,Mivne,Prk,TatPrk,Tot,BtzTot,BtzMon,TotM) SELECT 2,Mivne,Prk,'',"
                       "SUM(Tot),SUM(BtzTot),SUM(BtzMon),SUM(TotM) FROM BareSikum GROUP BY Mivne,Prk"),
        QStringLiteral("INSERT INTO BareSikum (Sug,Mivne,Prk,TatPrk,Tot,BtzTot,BtzMon,TotM) SELECT 1,Mivne,'','',"
                       "SUM(Tot),SUM(BtzTot),SUM(BtzMon),SUM(TotM) FROM BareSikum WHERE Sug=2 GROUP BY Mivne"),
        QStringLiteral("UPDATE BareSikum SET Teur=CASE WHEN Sug=1 THEN (SELECT a.Teur FROM ctMivnim a WHERE "
                       "a.Pr='P1' AND a.Tpr='T1' AND a.Num=0 AND a.Mivne=BareSikum.Mivne) WHEN Sug=2 THEN (SELECT "
                       "b.Teur FROM ctPrk b WHERE b.Pr='P1' AND b.Tpr='T1' AND b.Num=0 AND b.Mivne=BareSikum.Mivne AND "
                       "b.Prk=BareSikum.Prk) ELSE (SELECT c.Teur FROM ctTatPrk c WHERE c.Pr='P1' AND c.Tpr='T1' AND "
                       "c.Num=0 AND c.Mivne=BareSikum.Mivne AND c.Prk=BareSikum.Prk AND c.TatPrk=BareSikum.TatPrk) END"),
        QStringLiteral("SELECT SUM(Tot) FROM BareSikum WHERE Sug=1"),
        QStringLiteral("SELECT Meforat,Sug,Mivne,Prk,TatPrk,Mivne as Num,Teur,Tot,BtzMon as Prm1,BtzTot as Prm2 FROM "
                       "BareSikum WHERE Sug=1 ORDER BY Mivne,Prk,TatPrk")};
    for (auto _ : state) {
        double n = 0;
        for (const QString &s : statements) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.exec(s);
            if (q.isSelect())
                n += readAll(q);
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_SummaryBare)->Unit(benchmark::kMillisecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

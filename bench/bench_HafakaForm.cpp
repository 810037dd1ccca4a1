// Supplier-order production of 1,000 approved lines into 100 supplier
// orders (20 projects × 5 suppliers) in one run, against the same writes as
// bare statements in one transaction (lock, check, run row, orders with
// their numbers, line stamps). The run may take at most 1.5 times them.
#include "BenchDatabase.h"
#include "tests/zudevu/ScriptedZudevuUi.h"

#include "zudevu/DM.h"
#include "zudevu/HafakaForm.h"

#include <QApplication>
#include <QSqlQuery>

namespace {

BenchDatabase *g_db = nullptr;

struct Module
{
    ScriptedZudevuUi ui;
    Zudevu::TDM dm{ui};
    std::unique_ptr<Zudevu::THafakaForm> form;
};

Module &module()
{
    static Module *m = [] {
        auto *mod = new Module;
        mod->ui.user = QStringLiteral("dana");
        mod->dm.DataModuleCreate();
        mod->form = std::make_unique<Zudevu::THafakaForm>(mod->dm);
        g_db->db().exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) SELECT 'P'||p,'Project '||p,1,0 FROM generate_series(1,20) p;"
            "INSERT INTO nuk.Zudevu (Ord,Pr,Spk,Kam,Prc,Meushar,MeusharZiud,ItemSpkTeur) "
            "SELECT o,'P'||(1+o%20),10+(o/20)%5,1+o%7,2.5,1,1,'item' FROM generate_series(1,1000) o;"
            "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Ord,Kam) SELECT 'P1',99,'T'||k,k,5000+k,1 FROM generate_series(1,20000) k;"
            "ANALYZE;"));
        return mod;
    }();
    return *m;
}

QList<int> allLines()
{
    QList<int> ords;
    for (int o = 1; o <= 1000; ++o)
        ords << o;
    return ords;
}

void reset()
{
    g_db->db().exec(QStringLiteral("UPDATE nuk.Zudevu SET SpkOrder=NULL,TarOrder=NULL,HufakBy=NULL;"
                                   "DELETE FROM nuk.SpkZudevu; DELETE FROM nuk.SpkZudevuHafakot"));
}

void BM_HafakaRun(benchmark::State &state)
{
    Module &m = module();
    const QList<int> ords = allLines();
    for (auto _ : state) {
        state.PauseTiming();
        reset();
        state.ResumeTiming();
        if (m.form->Produce(ords) != 1)
            state.SkipWithError("the run failed");
    }
    if (g_db->db().value(QStringLiteral("SELECT count(*) FROM nuk.SpkZudevu")).toInt() != 100)
        state.SkipWithError("not 100 supplier orders");
}
BENCHMARK(BM_HafakaRun)->Unit(benchmark::kMillisecond);

void BM_HafakaBareStatements(benchmark::State &state)
{
    module();
    QSqlDatabase admin = g_db->db().admin();
    admin.exec(QStringLiteral("SET search_path TO nuk, dbkbl"));
    const QString ords = QStringLiteral("'{") + [] {
        QStringList l;
        for (int o = 1; o <= 1000; ++o)
            l << QString::number(o);
        return l.join(QLatin1Char(','));
    }() + QStringLiteral("}'");
    for (auto _ : state) {
        state.PauseTiming();
        reset();
        state.ResumeTiming();
        admin.transaction();
        QSqlQuery q(admin);
        q.exec(QStringLiteral("SELECT Ord FROM Zudevu a WHERE a.Ord = ANY(CAST(%1 AS integer[])) ORDER BY Ord FOR UPDATE")
                   .arg(ords));
        while (q.next()) {
        }
        q.exec(QStringLiteral("SELECT a.Ord,a.Pr,a.Spk,CASE WHEN COALESCE(c.KamIn,0)=0 AND s.Num IS NULL AND "
                              "a.Meushar=1 AND a.MeusharZiud=1 AND a.Prc IS NOT NULL THEN 1 ELSE 0 END FROM Zudevu a "
                              "LEFT OUTER JOIN (SELECT Pr,Spk,Ord,SUM(Kam) as KamIn FROM TmDet GROUP BY Pr,Spk,Ord) c "
                              "ON (a.Pr=c.Pr AND a.Spk=c.Spk AND a.Ord=c.Ord) LEFT OUTER JOIN SpkZudevu s ON "
                              "(a.Pr=s.Pr AND a.Spk=s.Spk AND a.SpkOrder=s.Num) WHERE a.Ord = ANY(CAST(%1 AS "
                              "integer[])) ORDER BY a.Spk DESC,a.Pr DESC,a.Ord DESC")
                   .arg(ords));
        QMap<QPair<QString, int>, QStringList> pairs;
        while (q.next())
            pairs[{q.value(1).toString(), q.value(2).toInt()}] << q.value(0).toString();
        q.exec(QStringLiteral("INSERT INTO SpkZudevuHafakot (Hafaka,DateTime) SELECT COALESCE(MAX(Hafaka),0)+1,"
                              "LOCALTIMESTAMP FROM SpkZudevuHafakot"));
        for (auto it = pairs.cbegin(); it != pairs.cend(); ++it) {
            const QString pr = it.key().first, spk = QString::number(it.key().second);
            q.exec(QStringLiteral("INSERT INTO SpkZudevu (Pr,Spk,Num,Tar,Hafaka,HufakBy) SELECT '%1',%2,"
                                  "COALESCE(MAX(Num),0)+1,LOCALTIMESTAMP,1,'dana' FROM SpkZudevu WHERE Pr='%1' AND "
                                  "Spk=%2")
                       .arg(pr, spk));
            q.exec(QStringLiteral("UPDATE Zudevu a SET SpkOrder=1,TarOrder=LOCALTIMESTAMP,HufakBy='dana' WHERE "
                                  "a.Ord = ANY(CAST('{%1}' AS integer[])) AND a.Pr='%2' AND a.Spk=%3")
                       .arg(it.value().join(QLatin1Char(',')), pr, spk));
        }
        admin.commit();
    }
}
BENCHMARK(BM_HafakaBareStatements)->Unit(benchmark::kMillisecond);

} // namespace

NUK_GUI_BENCHMARK_MAIN(g_db)

// The export of a project to the older cost-control system: contracts ×
// items × produced bills (each bill with its frozen items, a report of every
// item and ten resources), sent to a stand-in data source (psqlODBC under
// unixODBC over the benchmark's database, which holds the staging table)
// with an evaluator that answers at once. The time is split into the
// project-side reads and the peer's part (calls and staged-row writes).
#include "BenchDatabase.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/NukTable.h"
#include "dizidu/contracts/OldSystemLink.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/LocalServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

BenchDatabase *g_db = nullptr;

struct Module
{
    QuietContractsUi ui;
    TDM dm{ui};
};

void build(TestDatabase &db, int contracts, int items, int bills)
{
    // Children before their parents: the project's trigger refuses to lose a
    // project that still has sub-projects.
    db.exec(QStringLiteral("DELETE FROM nuk.ctMikdamot; DELETE FROM nuk.ctBpraz; DELETE FROM nuk.ctHH_Mash; "
                           "DELETE FROM nuk.ctHH; DELETE FROM nuk.ctDiv; DELETE FROM nuk.ctKK; DELETE FROM nuk.Tpr; "
                           "DELETE FROM nuk.Pr"));
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Project',1,0)"));
    db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,Mash,MoveTeurSaToNuk,Hoz_KblName) "
                           "SELECT 'P1','T'||lpad(CAST(t AS text),3,'0'),v,'חוזה '||t,2,0,'M1',1,'קבלן' "
                           "FROM generate_series(1,%1) t, generate_series(0,%2) v")
                .arg(contracts)
                .arg(bills));
    db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Kam,Prc,Sug,DoHit,DoHaf,Mash,MashFac) "
                           "SELECT Pr,Tpr,Num,lpad(CAST(i AS text),6,'0'),'סעיף '||i,'מ\"ר',i%50+1,i%997+0.37,"
                           "2,1,1,'R'||(i%10),1 FROM nuk.Tpr, generate_series(1,%1) i")
                .arg(items));
    db.exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki) SELECT Pr,Tpr,Num,Sa,Kam*Num/%1,50 "
                           "FROM nuk.ctKK WHERE Num>0")
                .arg(bills));
    db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak,WorkMon,TotMiztaber,Nuk_BtzBasis,Nuk_Hit) "
                           "SELECT Pr,Tpr,Num,1,TIMESTAMP '2025-01-15'+Num*INTERVAL '1 month',Num*1000,Num*900,Num*10 "
                           "FROM nuk.Tpr WHERE Num>0"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctHH_Mash (Pr,Tpr,Num,Mash,TotTashVal,Tot,Hit,KamBtz) "
                           "SELECT Pr,Tpr,Num,'R'||r,Num*r,Num*r*2,Num,Num FROM nuk.ctHH, generate_series(0,9) r"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc) SELECT Pr,Tpr,Sa,Mash,1,2 FROM nuk.ctKK "
                           "WHERE Num=0"));
    db.exec(QStringLiteral("ANALYZE"));
}

void BM_ExportProject(benchmark::State &state)
{
    static QTemporaryDir odbc;
    static Module *m = [] {
        TestDatabase &db = g_db->db();
        QFile::copy(QStringLiteral("/etc/odbcinst.ini"), odbc.filePath(QStringLiteral("odbcinst.ini")));
        QFile ini(odbc.filePath(QStringLiteral("odbc.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral("[OldNuk]\nDriver = PostgreSQL Unicode\nServername = %1\nPort = %2\nDatabase = %3\n"
                                 "Username = %4\n")
                      .arg(db.server().socketDir)
                      .arg(db.server().port)
                      .arg(db.name(), LocalServer::superUser())
                      .toUtf8());
        ini.close();
        qputenv("ODBCSYSINI", QFile::encodeName(odbc.path()));
        qputenv("ODBCINI", QFile::encodeName(ini.fileName()));
        db.exec(QStringLiteral("CREATE TABLE public.TMPROWSxxJxNUM (Num integer, J bigint, Str text)"));
        db.exec(QStringLiteral("UPDATE dbkbl.Setup SET NukDataBaseName='NUK', NukOdbcDsn='OldNuk', NukUserName='%1'")
                    .arg(LocalServer::superUser()));
        auto *mod = new Module;
        mod->dm.DataModuleCreate();
        TOldSystemLink::OldSystemEvaluator = [](QSqlDatabase &, const QString &call) {
            return call.startsWith(QLatin1String("$$DOLLARJ")) ? QStringLiteral("77") : QStringLiteral("1");
        };
        return mod;
    }();
    build(g_db->db(), int(state.range(0)), int(state.range(1)), int(state.range(2)));
    m->dm.Projects->OpenProjects();
    m->dm.Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1"));
    m->dm.Tb_Tpr->Close();
    m->dm.Tb_Tpr->Open();
    qint64 project = 0, peer = 0;
    for (auto _ : state) {
        m->dm.OldSystem->ExportContractsToOldSystem(QStringLiteral("P1"));
        project += m->dm.OldSystem->LastExportProjectMs;
        peer += m->dm.OldSystem->LastExportPeerMs;
    }
    state.counters["project_ms"] = benchmark::Counter(double(project), benchmark::Counter::kAvgIterations);
    state.counters["peer_ms"] = benchmark::Counter(double(peer), benchmark::Counter::kAvgIterations);
}
// The project of the issue, and a small one to try the benchmark quickly.
BENCHMARK(BM_ExportProject)->Args({20, 2000, 12})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ExportProject)->Args({2, 200, 3})->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

// Renumbering the base budget of 2,000 clauses in 100 groups:
// RenumberTahshiv (numbering, the writes and the work table read again)
// against the same statements sent bare through one QSqlQuery in one
// transaction. The facet may take at most 1.2 times as long, and under 0.2 s.
#include "BenchDatabase.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/planning/DM_tkz.h"
#include "platform/db/DbConnection.h"

#include <QSqlQuery>

namespace {

BenchDatabase *g_db = nullptr;

struct Module
{
    QuietContractsUi ui;
    std::unique_ptr<TDM> dm;
};

Module &module()
{
    static Module *m = [] {
        InstallPlanningFacet();
        auto *mod = new Module;
        mod->dm = std::make_unique<TDM>(mod->ui);
        mod->dm->DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Project',1),('P2','Other',1)"));
        db.exec(QStringLiteral("INSERT INTO nuk.bdgGrp (Pr,Grp,Teur) SELECT p,CAST(100*g AS text),'group '||g "
                               "FROM generate_series(1,100) g, (VALUES ('P1'),('P2')) v(p)"));
        db.exec(QStringLiteral("INSERT INTO nuk.bdgSa (Pr,Sa,SaDisp,Teur,Grp) SELECT p,s,CAST(7*s AS text),'clause '||s,"
                               "CAST(100*(1+(s-1)/20) AS text) FROM generate_series(1,2000) s, (VALUES ('P1'),('P2')) v(p)"));
        db.exec(QStringLiteral("INSERT INTO nuk.bdgTahshiv (Pr,Sa,Num,Teur,Kam,Prc,Tot) SELECT 'P1',s,1,'line',1,10,10 "
                               "FROM generate_series(1,2000) s"));
        db.exec(QStringLiteral("ANALYZE"));
        DM_tkz->BuildTahshivWorkTable(QStringLiteral("P1"));
        return mod;
    }();
    return *m;
}

void BM_RenumberTahshiv(benchmark::State &state)
{
    module();
    for (auto _ : state)
        DM_tkz->RenumberTahshiv(QStringLiteral("P1"));
}
BENCHMARK(BM_RenumberTahshiv)->Unit(benchmark::kMillisecond);

void BM_SameStatementsBare(benchmark::State &state)
{
    Module &m = module();
    QSqlDatabase db = RequireConnection(m.dm->DB).database();
    const QString grp = QStringLiteral("CASE WHEN %1 ~ '^ *-?[0-9]{1,9} *$' THEN CAST(%1 AS integer) END");
    const QStringList statements{
        QStringLiteral("BEGIN"),
        QStringLiteral("UPDATE TmpTahshivForm t SET NewGrp=CASE WHEN t.IsGrp=1 THEN 1000+10*n.r END,"
                       "NewSaDisp=CASE WHEN t.IsGrp=0 THEN 10000+10*n.r END FROM (SELECT Grp,Sa,row_number() OVER "
                       "(PARTITION BY IsGrp ORDER BY Grp,SaDisp NULLS FIRST,Sa) AS r FROM TmpTahshivForm) n "
                       "WHERE t.Grp=n.Grp AND t.Sa=n.Sa"),
        QStringLiteral("UPDATE bdgSa SET Grp=CAST(x.NewGrp AS varchar(10)) FROM TmpTahshivForm x WHERE bdgSa.Pr='P1' AND ")
            + grp.arg(QStringLiteral("bdgSa.Grp")) + QStringLiteral("=x.Grp AND x.IsGrp=1"),
        QStringLiteral("UPDATE bdgSa SET SaDisp=CAST(x.NewSaDisp AS varchar(10)) FROM TmpTahshivForm x "
                       "WHERE bdgSa.Pr='P1' AND bdgSa.Sa=x.Sa AND x.IsGrp=0"),
        QStringLiteral("UPDATE bdgGrp SET Grp='#'||CAST(x.NewGrp AS varchar(9)) FROM TmpTahshivForm x WHERE bdgGrp.Pr='P1' AND ")
            + grp.arg(QStringLiteral("bdgGrp.Grp")) + QStringLiteral("=x.Grp AND x.IsGrp=1"),
        QStringLiteral("UPDATE bdgGrp SET Grp=CAST(x.NewGrp AS varchar(10)) FROM TmpTahshivForm x WHERE bdgGrp.Pr='P1' "
                       "AND bdgGrp.Grp='#'||CAST(x.NewGrp AS varchar(9)) AND x.IsGrp=1"),
        QStringLiteral("DROP TABLE IF EXISTS TmpTahshivForm"),
        QStringLiteral("CREATE TEMP TABLE TmpTahshivForm (Grp integer,Sa integer,Teur varchar(150),Rem varchar(250),"
                       "Kam double precision,Prc double precision,Fac double precision,Alut double precision,Cnt integer,"
                       "IsGrp smallint,SaDisp integer,NewGrp integer,NewSaDisp integer,PRIMARY KEY (Grp,Sa))"),
        QStringLiteral("INSERT INTO TmpTahshivForm (Grp,Sa,Teur,Rem,Kam,Prc,Fac,Alut,Cnt,IsGrp,SaDisp) SELECT MAX(COALESCE(")
            + grp.arg(QStringLiteral("a.Grp")) + QStringLiteral(",-1)),a.Sa,MAX(a.Teur),MAX(b.Teur),MAX(b.Kam),MAX(b.Prc),"
                                                   "MAX(b.Fac),SUM(b.Tot),COUNT(b.Num),0,MAX(")
            + grp.arg(QStringLiteral("a.SaDisp"))
            + QStringLiteral(") FROM bdgSa a LEFT OUTER JOIN bdgTahshiv b ON (a.Pr=b.Pr AND a.Sa=b.Sa) WHERE a.Pr='P1' GROUP BY a.Sa"),
        QStringLiteral("UPDATE TmpTahshivForm SET Rem=Null,Kam=Null, Prc=Null, Fac=Null WHERE Cnt>1"),
        QStringLiteral("INSERT INTO TmpTahshivForm (Grp,Sa,Teur,Alut,IsGrp) SELECT a.Grp,-1,MAX(a.Teur),SUM(b.Alut),1 FROM "
                       "(SELECT ") + grp.arg(QStringLiteral("Grp"))
            + QStringLiteral(" AS Grp,Teur FROM bdgGrp WHERE Pr='P1') a LEFT OUTER JOIN TmpTahshivForm b ON (a.Grp=b.Grp) "
                             "WHERE a.Grp IS NOT NULL GROUP BY a.Grp"),
        QStringLiteral("ANALYZE TmpTahshivForm"),
        QStringLiteral("COMMIT"),
    };
    for (auto _ : state) {
        QSqlQuery q(db);
        for (const QString &s : statements)
            q.exec(s);
    }
}
BENCHMARK(BM_SameStatementsBare)->Unit(benchmark::kMillisecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

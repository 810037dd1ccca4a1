// A contract by spaces of 10,000 items in 20 spaces with 24 bills of
// reports: the report view of the open bill (OpenDiv) and the bill's staged
// item table (FillBillItemsTemp), each against its statements sent bare
// through one QSqlQuery. The data module may take at most 1.3 times as long.
#include "BenchDatabase.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/ReportInForce.h"
#include "platform/db/DbConnection.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

BenchDatabase *g_db = nullptr;

class BenchUi : public QuietContractsUi
{
public:
    int ReportBillNumber() override { return 24; }
};

struct Module
{
    BenchUi ui;
    TDM dm{ui};
};

Module &module()
{
    static Module *m = [] {
        auto *mod = new Module;
        mod->dm.DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Project')"));
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,Mash,MivneLen,PrkLen,TatPrkLen,SaLen,"
                               "WithMivne,WithPrk,WithTatPrk,WithSa,Hoz_Han) SELECT 'P1','T1',v,'Works',1,1,'M1',2,2,2,3,"
                               "1,1,1,1,5 FROM unnest(ARRAY[0,23]) v"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,DoSikum,DoHan,Mash) SELECT 'P1','T1',"
                               "v,lpad(CAST(i/1000 AS text),2,'0')||lpad(CAST(i/100%10 AS text),2,'0')||"
                               "lpad(CAST(i/10%10 AS text),2,'0')||lpad(CAST(i%10 AS text),3,'0'),'item '||i,'M',"
                               "i%997+0.37+v,1,1,1,'M1' FROM generate_series(0,9999) i,unnest(ARRAY[0,23]) v"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT Pr,Tpr,Num,Sa,'S'||s,s*1.5 "
                               "FROM nuk.ctKK, generate_series(1,20) s"));
        db.exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) SELECT 'P1','S'||s,'space '||s FROM "
                               "generate_series(1,20) s"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak) SELECT 'P1','T1',n,1 FROM "
                               "generate_series(1,23) n"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam,BtzHelki) SELECT Pr,Tpr,n,Sa,Sp,Kam*n/24,"
                               "CASE WHEN n%3=0 THEN 50 ELSE NULL END FROM nuk.ctKam, generate_series(1,24) n "
                               "WHERE Num=0"));
        // As autovacuum leaves a database in use: right after the bulk load
        // no page is marked all-visible yet, and the first reads would set
        // the new rows' hint bits and race the vacuum of the grown tables.
        db.exec(QStringLiteral("VACUUM ANALYZE"));
        mod->dm.Tb_Pr->Open();
        mod->dm.Tb_Tpr->Open();
        mod->dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1"));
        return mod;
    }();
    return *m;
}

// The text with its parameters as the dataset layer writes them.
QString bound(QString text)
{
    return text.replace(QStringLiteral(":PrevNum"), QStringLiteral("23"))
        .replace(QStringLiteral(":Pr"), QStringLiteral("'P1'"))
        .replace(QStringLiteral(":Tpr"), QStringLiteral("'T1'"))
        .replace(QStringLiteral(":Ver"), QStringLiteral("0"))
        .replace(QStringLiteral(":Sa"), QStringLiteral("'000000000'"))
        .replace(QStringLiteral(":B"), QStringLiteral("24"));
}

int readAll(QSqlQuery &q)
{
    // The record is built once: building it per value cost the baseline
    // seconds of its own for 10,000 rows of 60 columns.
    const int columns = q.record().count();
    int rows = 0;
    while (q.next()) {
        for (int i = 0; i < columns; ++i)
            benchmark::DoNotOptimize(q.value(i));
        ++rows;
    }
    return rows;
}

void BM_OpenDivThroughModule(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state) {
        m.dm.Tb_Div->Close();
        m.dm.OpenDiv();
        benchmark::DoNotOptimize(m.dm.Tb_Div->RecordCount());
    }
}
BENCHMARK(BM_OpenDivThroughModule)->Unit(benchmark::kMillisecond);

void BM_OpenDivBare(benchmark::State &state)
{
    Module &m = module();
    m.dm.Tb_Div->Close();
    m.dm.OpenDiv();
    const QString items = bound(m.dm.Tb_Div->SQL.Text());
    const QString lines = bound(m.dm.Tb_DivDet->SQL.Text());
    QSqlDatabase db = RequireConnection(m.dm.DB).database();
    for (auto _ : state) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.exec(items);
        benchmark::DoNotOptimize(readAll(q));
        q.exec(lines);
        benchmark::DoNotOptimize(readAll(q));
    }
}
BENCHMARK(BM_OpenDivBare)->Unit(benchmark::kMillisecond);

void BM_FillBillItemsTempThroughModule(benchmark::State &state)
{
    Module &m = module();
    for (auto _ : state)
        m.dm.FillBillItemsTemp(23, false);
}
BENCHMARK(BM_FillBillItemsTempThroughModule)->Unit(benchmark::kMillisecond);

// The grouped insert of the staged items written out once, the same joins.
void BM_FillBillItemsTempBare(benchmark::State &state)
{
    Module &m = module();
    TDM &dm = m.dm;
    const QString w3 = QStringLiteral("b3.Kam*COALESCE(b3.BtzHelki,100)/100");
    const QString w2 = QStringLiteral("b2.Kam*COALESCE(b2.BtzHelki,100)/100");
    const QString w30 = QStringLiteral("COALESCE(b3.Kam,0)*COALESCE(b3.BtzHelki,100)/100");
    const QString w20 = QStringLiteral("COALESCE(b2.Kam,0)*COALESCE(b2.BtzHelki,100)/100");
    QStringList sql{
        QStringLiteral("CREATE TEMP TABLE BareSaList AS SELECT a.Pr,a.Tpr,23 as Num,s.Teur as LookSug,a.Sa,a.Teur,a.Ym,"
                       "d.Teur as LookYm,a.Prc,a.Sug,NULLIF(btrim(a.Mash),'') as Mash,")
            + dm.SqlLookMash() + QStringLiteral(",a.Rem,MAX(a.DoSikum) as DoSikum,MAX(a.DoHit) as DoHit,MAX(a.DoHan) as "
                                                "DoHan,MAX(a.DoEikavon) as DoEikavon,MAX(a.DoHaf) as DoHaf,MAX(a.DoMik) as "
                                                "DoMik,SUM(k.Kam) as Kam,SUM(COALESCE(k.KamM,k.Kam)) as KamM,SUM(")
            + dm.SqlAmount(QStringLiteral("k.Kam"), QStringLiteral("a.prc")) + QStringLiteral("*a.DoSikum) as Shk,MAX(")
            + dm.SqlDiscountPct(QStringLiteral("a")) + QStringLiteral(") as AhuzHan,SUM(b3.Kam) as Miztaber,SUM(")
            + dm.SqlAmount(w3, QStringLiteral("a.prc")) + QStringLiteral(") as Alut,SUM(") + w3
            + QStringLiteral(")/NULLIF(SUM(b3.Kam),0)*100 as BtzHelki,SUM(") + w30 + QStringLiteral(")-SUM(") + w20
            + QStringLiteral(") as ThisMon,SUM(") + w3 + QStringLiteral(")/NULLIF(SUM(k.Kam),0)*100 as Ahuz,")
            + dm.SqlPrkPart(QStringLiteral("a.Sa")) + QStringLiteral(" as Prk,") + dm.SqlTatPrkPart(QStringLiteral("a.Sa"))
            + QStringLiteral(" as TatPrk,") + dm.SqlMivnePart(QStringLiteral("a.Sa")) + QStringLiteral(" as Mivne,SUM(")
            + dm.SqlAmount(w30, QStringLiteral("a.prc")) + QStringLiteral(")-SUM(")
            + dm.SqlAmount(w20, QStringLiteral("ap.prc"), QStringLiteral("hp")) + QStringLiteral(") as AlutThisMon,SUM(b2.Kam) as "
                                                                                        "MiztaberKodem,SUM(")
            + w2 + QStringLiteral(")/NULLIF(SUM(b2.Kam),0)*100 as BtzHelkiKodem,MAX(a.TprLeHiyuv) as TprLeHiyuv,MAX(")
            + dm.SqlContractCaption() + QStringLiteral(") as TeurTprLeHiyuv"),
        QStringLiteral("FROM ctKK a LEFT OUTER JOIN LATERAL (SELECT * FROM ctKK v WHERE v.Pr=a.Pr AND v.Tpr=a.Tpr AND "
                       "v.Num=a.Num-1 AND v.Sa=a.Sa OFFSET 0) ap ON (TRUE)")};
    // The item's spaces and the reports in force at the bill and before it,
    // as the module reads them.
    sql << SpacesWithReportsJoin(QStringLiteral("k"), QStringLiteral("a.Num"),
                                 {QStringLiteral("ctDivSp"), QStringLiteral("b3"), QStringLiteral("a.Pr"),
                                  QStringLiteral("a.Tpr"), QStringLiteral("a.Sa"), QString(), QStringLiteral("<=23")},
                                 QStringLiteral("b2"));
    sql << QStringLiteral("LEFT OUTER JOIN YmMasad d ON (a.Ym=d.Ym) LEFT OUTER JOIN ctSugSa s ON (a.Sug=s.Sug AND "
                          "s.LengCode=1) LEFT OUTER JOIN");
    dm.AddMashJoin(sql);
    AddDiscountJoins(sql, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
    AddDiscountJoins(sql, QStringLiteral("ap"), QStringLiteral("hp"), TLevelCodes::StoredInItem);
    sql << QStringLiteral("WHERE a.Pr='P1' AND a.Tpr='T1' AND a.Num=23")
        << QStringLiteral("GROUP BY a.Pr,a.Tpr,a.Sa,a.Teur,a.Ym,a.Prc,a.Sug,a.Mash,a.Rem,d.Teur,s.Teur,m.Teur")
               + dm.SqlMashExtra()
        << QStringLiteral("HAVING SUM(b3.Kam) Is Not NULL");
    const QString text = sql.join(QLatin1Char('\n'));
    QSqlDatabase db = RequireConnection(dm.DB).database();
    for (auto _ : state) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("DROP TABLE IF EXISTS BareSaList"));
        if (!q.exec(text))
            state.SkipWithError(q.lastError().text().toUtf8().constData());
    }
}
BENCHMARK(BM_FillBillItemsTempBare)->Unit(benchmark::kMillisecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

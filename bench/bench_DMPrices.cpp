// A contract by spaces of 10,000 items in 20 spaces: its items into a session
// table (FillContractItemsTempOf) and their prices and amounts after discount
// read back, against the same statements replayed bare through libpq on its
// session. The data module may take at most 1.2 times as long.
//
// A third run reads the priced select with the level codes precomputed in
// the items table, to tell whether stored building/chapter/sub-chapter
// columns would pay.
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DbConnection.h"

#include <QSqlQuery>

namespace {

// Prices the items of contract T1 on the one connection of a shared, lazily built data module.
// pricedSelect writes the query text; fillAndPrice stages the items in BenchItems and sums the
// amounts it reads back, and one captured call of it supplies the statements for the bare replay.
// BM_PricedSelect leaves the staging out and runs the select on its own temporary table,
// LevelItems. Session tables are visible only to the connection that made them, so filling and
// reading must both go through m.dm.DB.
BenchDatabase *g_db = nullptr;

struct Module
{
    // Has to stay ahead of dm, whose initialiser uses it.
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
                               "WithPrk,WithTatPrk,WithSa,Hoz_Han,Hoz_HanEigul,Hoz_AlutEigul) VALUES "
                               "('P1','T1',0,2,1,2,2,2,3,1,1,1,1,10,2,2)"));
        // 10 buildings × 10 chapters × 10 sub-chapters × 10 items.
        db.exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Han) SELECT 'P1','T1',0,lpad(CAST(m AS "
                               "text),2,'0'),m FROM generate_series(0,9) m"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Han) SELECT 'P1','T1',0,"
                               "lpad(CAST(m AS text),2,'0'),lpad(CAST(p AS text),2,'0'),p FROM generate_series(0,9) m,"
                               "generate_series(0,9) p"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctTatPrk (Pr,Tpr,Num,Mivne,Prk,TatPrk,Han) SELECT 'P1','T1',0,"
                               "lpad(CAST(m AS text),2,'0'),lpad(CAST(p AS text),2,'0'),lpad(CAST(t AS text),2,'0'),"
                               "1 FROM generate_series(0,9) m,generate_series(0,9) p,generate_series(0,9) t"));
        // Each item finds exactly one row in each level table: 010203004 (i = 1234) meets building
        // 01 with Han 1, chapter 02 with Han 2 and sub-chapter 03 with Han 1. The joins therefore
        // neither lose nor multiply items.
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Prc,Sug) SELECT 'P1','T1',0,"
                               "lpad(CAST(i/1000 AS text),2,'0')||lpad(CAST(i/100%10 AS text),2,'0')||"
                               "lpad(CAST(i/10%10 AS text),2,'0')||lpad(CAST(i%10 AS text),3,'0'),'item '||i,"
                               "i%997+0.37,1 FROM generate_series(0,9999) i"));
        // Gives each item 20 quantities, from 1.5 in S1 to 30 in S20, 315 in total.
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT Pr,Tpr,Num,Sa,'S'||s,s*1.5 "
                               "FROM nuk.ctKK, generate_series(1,20) s"));
        // Gives the planner statistics on the rows just loaded instead of leaving it to guess
        // their number, which could change the plans being timed.
        db.exec(QStringLiteral("ANALYZE"));
        return mod;
    }();
    return *m;
}

// Returns the query as separate lines, which the callers join with newlines. With
// precomputedLevels the table must have the columns Mivne, Prk and TatPrk; without it
// AddLevelJoins supplies the joins.
QStringList pricedSelect(TDM &dm, const QString &table, bool precomputedLevels)
{
    QStringList sql{QStringLiteral("SELECT k.Sa,") + dm.SqlPriceAfterDiscount(QStringLiteral("k.Prc"))
                    + QStringLiteral(" AS PrcAfterHan,") + dm.SqlAmount(QStringLiteral("k.Kam"), QStringLiteral("k.Prc"))
                    + QStringLiteral(" AS Amount FROM ") + table + QStringLiteral(" k")};
    if (!precomputedLevels) {
        dm.AddLevelJoins(sql, QStringLiteral("k"));
        return sql;
    }
    // The select list is the same in both forms, so these joins must offer the aliases its
    // expressions use. Being outer joins, they keep an item that has no matching level row, with
    // nulls in that level's columns.
    sql << QStringLiteral("LEFT OUTER JOIN Tpr h4 ON (k.Pr=h4.Pr AND k.Tpr=h4.Tpr AND k.Num=h4.Num)")
        << QStringLiteral("LEFT OUTER JOIN ctMivnim h1 ON (k.Pr=h1.Pr AND k.Tpr=h1.Tpr AND k.Num=h1.Num AND "
                          "k.Mivne=h1.Mivne)")
        << QStringLiteral("LEFT OUTER JOIN ctPrk h2 ON (k.Pr=h2.Pr AND k.Tpr=h2.Tpr AND k.Num=h2.Num AND "
                          "k.Mivne=h2.Mivne AND k.Prk=h2.Prk)")
        << QStringLiteral("LEFT OUTER JOIN ctTatPrk h3 ON (k.Pr=h3.Pr AND k.Tpr=h3.Tpr AND k.Num=h3.Num AND "
                          "k.Mivne=h3.Mivne AND k.Prk=h3.Prk AND k.TatPrk=h3.TatPrk)")
        << QStringLiteral("LEFT OUTER JOIN Tpr h5 ON (k.Pr=h5.Pr AND k.TprLeHiyuv=h5.Tpr AND h5.Num=0)");
    return sql;
}

// Sums column 2, which is Amount counting from 0 after Sa and PrcAfterHan, so the column order in
// pricedSelect matters here. A null amount adds 0.
double readAll(QSqlQuery &q)
{
    double total = 0;
    while (q.next())
        total += q.value(2).toDouble();
    return total;
}

double fillAndPrice(Module &m, const QString &select)
{
    // The fill is part of what is timed, and it runs again on every call. The select passed in has
    // to read from this same table name.
    m.dm.FillContractItemsTempOf(QStringLiteral("BenchItems"), false, QStringLiteral("T1"), QStringLiteral("P1"));
    auto q = NewSpeedQuery(m.dm.DB);
    q->SQL << select;
    q->Open();
    double total = 0;
    while (!q->Eof()) {
        total += q->FieldByName(QStringLiteral("Amount")).AsFloat();
        q->Next();
    }
    return total;
}

void BM_FillAndPriceThroughModule(benchmark::State &state)
{
    Module &m = module();
    // Built once outside the loop, so composing the text is not timed.
    const QString select = pricedSelect(m.dm, QStringLiteral("BenchItems"), false).join(QLatin1Char('\n'));
    for (auto _ : state)
        benchmark::DoNotOptimize(fillAndPrice(m, select));
}
BENCHMARK(BM_FillAndPriceThroughModule)->Unit(benchmark::kMillisecond);

void BM_SameStatementsBare(benchmark::State &state)
{
    Module &m = module();
    const QString select = pricedSelect(m.dm, QStringLiteral("BenchItems"), false).join(QLatin1Char('\n'));
    // The capture carries out the fill and the read once for real, before the timed replay starts.
    const Statements statements = CaptureStatements([&] { fillAndPrice(m, select); });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_SameStatementsBare)->Unit(benchmark::kMillisecond);

// The priced select alone, cutting the level codes in the joins as the
// module does, and with them stored beforehand.
void BM_PricedSelect(benchmark::State &state)
{
    Module &m = module();
    const bool stored = state.range(0) == 1;
    QSqlDatabase db = RequireConnection(m.dm.DB).database();
    QSqlQuery prep(db);
    // The function is entered more than once on the same session, at least once for each argument,
    // so a table left by the previous entry has to go first.
    prep.exec(QStringLiteral("DROP TABLE IF EXISTS LevelItems"));
    // Cuts the levels out of the code by position: 010203004 gives Mivne 01, Prk 02 and TatPrk 03.
    // Both arguments read this same table, so they differ only in how the joins get their level
    // codes.
    prep.exec(QStringLiteral("CREATE TEMP TABLE LevelItems AS SELECT k.*,LEFT(k.Sa,2) AS Mivne,SUBSTRING(k.Sa,3,2) AS "
                             "Prk,SUBSTRING(k.Sa,5,2) AS TatPrk FROM ctKK k WHERE Pr='P1' AND Tpr='T1' AND Num=0"));
    // Autovacuum cannot reach temporary tables, so without this the planner would have no column
    // statistics for it.
    prep.exec(QStringLiteral("ANALYZE LevelItems"));
    const QString select = pricedSelect(m.dm, QStringLiteral("LevelItems"), stored).join(QLatin1Char('\n'));
    for (auto _ : state) {
        QSqlQuery q(db);
        // Must be set before exec to take effect; readAll only ever steps forward.
        q.setForwardOnly(true);
        q.exec(select);
        benchmark::DoNotOptimize(readAll(q));
    }
}
// Argument 0 cuts the codes inside the joins, argument 1 uses the stored columns.
BENCHMARK(BM_PricedSelect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

// The copy of items between contracts at the size of a real bill of
// quantities: 10,000 items of a contract by spaces, each with 20 space
// quantities and 5 analysis lines, under 10 buildings, 100 chapters and
// 1,000 sub-chapters, copied with quantities, prices, analyses and structure
// into an empty contract by spaces of the same project. Beside it: the
// copy's own statements replayed bare through libpq on its session, and the
// floor, the same rows written by one INSERT…SELECT per table (items, space
// quantities, analysis lines, buildings, chapters, sub-chapters) with their
// triggers, as the result needs them. Every run is rolled back, so each
// starts from the same rows. The source's space rows and analysis lines are
// written in bulk, their kept figures made once. Goal: the copy within 1.5 times the floor, and
// the same number of statements for 10 items as for 10,000 (the
// "statements" counter of BM_CopyItems/10 and BM_CopyItems/10000). Compare
// interleaved:
//   --benchmark_enable_random_interleaving=true --benchmark_repetitions=5
#include "BenchDatabase.h"
#include "BulkLoad.h"
#include "LibpqReplay.h"
#include "StatementProfile.h"
#include "tests/support/QuietContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/tools/ContractCopy.h"
#include "platform/db/DbConnection.h"

namespace {

BenchDatabase *g_db = nullptr;

struct Module
{
    QuietContractsUi ui;
    TDM dm{ui};
};

// Source contract S holds 10,000 items, S10 the first 10 of them; the
// target T is empty. Codes building/chapter/sub-chapter/item 2/2/2/3. The
// space rows and analysis lines go to bulk, written with their triggers
// off (see LoadInBulk).
void seedContract(TestDatabase &db, QStringList &bulk, const QString &tpr, int items)
{
    const QString sa = QStringLiteral("lpad(CAST(1+i/1000 AS text),2,'0')||lpad(CAST(1+i/100%10 AS text),2,'0')||"
                                      "lpad(CAST(1+i/10%10 AS text),2,'0')||lpad(CAST(1+i%10 AS text),3,'0')");
    const QString range = QStringLiteral(" FROM generate_series(0,%1) i").arg(items - 1);
    db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Kam,KamM,Sug) SELECT 'P1','%1',0,").arg(tpr)
            + sa + QStringLiteral(",'בטון יצוק באתר לקירות, סעיף '||i,'3',i%997+0.37,20,18,1") + range);
    bulk << QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','%1',0,").arg(tpr) + sa
                + QStringLiteral(",'S'||s,1") + range + QStringLiteral(",generate_series(1,20) s");
    bulk << QStringLiteral("INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc,Rem) SELECT 'P1','%1',").arg(tpr) + sa
                + QStringLiteral(",'M'||k,k,10*k,'line '||k") + range + QStringLiteral(",generate_series(1,5) k");
    db.exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Teur) SELECT DISTINCT 'P1','%1',0,"
                           "lpad(CAST(1+i/1000 AS text),2,'0'),'building'")
                .arg(tpr)
            + range);
    db.exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) SELECT DISTINCT 'P1','%1',0,"
                           "lpad(CAST(1+i/1000 AS text),2,'0'),lpad(CAST(1+i/100%10 AS text),2,'0'),'chapter'")
                .arg(tpr)
            + range);
    db.exec(QStringLiteral("INSERT INTO nuk.ctTatPrk (Pr,Tpr,Num,Mivne,Prk,TatPrk,Teur) SELECT DISTINCT 'P1','%1',0,"
                           "lpad(CAST(1+i/1000 AS text),2,'0'),lpad(CAST(1+i/100%10 AS text),2,'0'),"
                           "lpad(CAST(1+i/10%10 AS text),2,'0'),'sub-chapter'")
                .arg(tpr)
            + range);
}

Module &module()
{
    static Module *m = [] {
        auto *mod = new Module;
        mod->dm.DataModuleCreate();
        TestDatabase &db = g_db->db();
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Project',1)"));
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,Status,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                               "WithPrk,WithTatPrk,WithSa,Teur) VALUES ('P1','S',0,2,1,1,2,2,2,3,1,1,1,1,'Source'),"
                               "('P1','S10',0,2,1,1,2,2,2,3,1,1,1,1,'Small source'),"
                               "('P1','T',0,2,1,1,2,2,2,3,1,1,1,1,'Target')"));
        db.exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) SELECT 'P1','S'||s,'space' FROM generate_series(1,20) s"));
        QStringList bulk;
        seedContract(db, bulk, QStringLiteral("S"), 10000);
        seedContract(db, bulk, QStringLiteral("S10"), 10);
        LoadInBulk(mod->dm.DB, bulk);
        mod->dm.Tb_Pr->Open();
        mod->dm.Tb_Tpr->Open();
        return mod;
    }();
    return *m;
}

TCopyItemsOptions copyOptions(int items)
{
    TCopyItemsOptions o;
    o.fromPr = QStringLiteral("P1");
    o.fromTpr = items == 10 ? QStringLiteral("S10") : QStringLiteral("S");
    o.toPr = QStringLiteral("P1");
    o.toTpr = QStringLiteral("T");
    o.allItems = true;
    TSpaceChoice all;
    all.pr = QStringLiteral("P1");
    o.spaces = all;
    o.quantities = o.prices = o.analyses = o.structure = true;
    return o;
}

// The rows the target holds, per table, read inside the copy's
// transaction: "items/space rows/lines/buildings/chapters/sub-chapters".
QString targetRows(Module &m)
{
    auto q = NewSpeedQuery(m.dm.DB);
    q->SQL << QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM ctKK WHERE Pr='P1' AND Tpr='T')||'/'||(SELECT COUNT(*) FROM ctKam WHERE "
        "Pr='P1' AND Tpr='T')||'/'||(SELECT COUNT(*) FROM ctBpraz WHERE Pr='P1' AND Tpr='T')||'/'||(SELECT COUNT(*) "
        "FROM ctMivnim WHERE Pr='P1' AND Tpr='T')||'/'||(SELECT COUNT(*) FROM ctPrk WHERE Pr='P1' AND Tpr='T')||'/'||"
        "(SELECT COUNT(*) FROM ctTatPrk WHERE Pr='P1' AND Tpr='T') AS n");
    q->Open();
    return q->FieldByName(QStringLiteral("n")).AsString();
}

void expectRows(benchmark::State &state, Module &m, const std::function<void()> &copy)
{
    QString rows;
    RolledBack(RequireConnection(m.dm.DB), [&] {
        copy();
        rows = targetRows(m);
    });
    if (rows != QLatin1String("10000/200000/50000/10/100/1000"))
        state.SkipWithError(qPrintable(QStringLiteral("target rows ") + rows));
}

void BM_CopyItems(benchmark::State &state)
{
    Module &m = module();
    const TCopyItemsOptions o = copyOptions(int(state.range(0)));
    if (state.range(0) == 10000) {
        // Where the copy's time goes, when NUK_BENCH_PROFILE asks.
        const StatementProfile profile(RequireConnection(m.dm.DB));
        expectRows(state, m, [&] { TContractCopy(m.dm).CopyItems(o); });
    }
    // Every statement the copy sends on its session, the transaction's own
    // included.
    int sent = 0;
    for (auto _ : state) {
        sent = 0;
        DbConnection::StatementObserver = [&](const QString &, const QVariantList &) { ++sent; };
        RolledBack(RequireConnection(m.dm.DB), [&] { TContractCopy(m.dm).CopyItems(o); });
        DbConnection::StatementObserver = nullptr;
    }
    state.counters["statements"] = sent;
    state.counters["items"] = double(state.range(0));
}
BENCHMARK(BM_CopyItems)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond);

// The copy's own statements, captured once and replayed through libpq.
void BM_CopyItemsReplayed(benchmark::State &state)
{
    Module &m = module();
    const TCopyItemsOptions o = copyOptions(10000);
    expectRows(state, m, [&] { TContractCopy(m.dm).CopyItems(o); });
    const Statements statements = CaptureStatements(
        [&] { RolledBack(RequireConnection(m.dm.DB), [&] { TContractCopy(m.dm).CopyItems(o); }); });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), statements);
}
BENCHMARK(BM_CopyItemsReplayed)->Unit(benchmark::kMillisecond);

// The floor: the same target rows by one INSERT…SELECT per table, through
// libpq on the copy's session. The items as the copy writes them (control
// quantities never copied); the item quantity is the sum of its spaces,
// which in this source it already is.
void BM_CopyItemsInsertSelect(benchmark::State &state)
{
    Module &m = module();
    // Returns a QString: an expression of the string builder would still
    // refer to the lambda's own lists after they are gone.
    const auto into = [&](const QString &table, const QString &where) -> QString {
        QStringList out;
        const QString list = TableColumnList(m.dm.DB, table);
        for (const QString &c : list.split(QLatin1Char(','))) {
            const QString l = c.toLower();
            out << (l == QLatin1String("pr")               ? QStringLiteral("'P1'")
                    : l == QLatin1String("tpr")            ? QStringLiteral("'T'")
                    : l == QLatin1String("kamm")           ? QStringLiteral("NULL")
                    : l == QLatin1String("kamm_issofi")    ? QStringLiteral("0")
                    : l == QLatin1String("tkz_lolekishur") ? QStringLiteral("0")
                                                           : c);
        }
        return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + list + QStringLiteral(") SELECT ")
               + out.join(QLatin1Char(',')) + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE Pr='P1' AND Tpr='S'")
               + where;
    };
    Statements floor;
    for (const auto &[table, where] : std::initializer_list<std::pair<const char *, const char *>>{
             {"ctKK", " AND Num=0"},
             {"ctKam", " AND Num=0"},
             {"ctBpraz", ""},
             {"ctMivnim", " AND Num=0"},
             {"ctPrk", " AND Num=0"},
             {"ctTatPrk", " AND Num=0"}})
        floor.append({into(QLatin1String(table), QLatin1String(where)), {}});
    expectRows(state, m, [&] {
        for (const auto &s : floor)
            ExecSql(m.dm.DB, s.first);
    });
    ReplayThroughLibpq(state, RequireConnection(m.dm.DB), floor);
}
BENCHMARK(BM_CopyItemsInsertSelect)->Unit(benchmark::kMillisecond);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

// The supplier-item search's rows over 10,000 price-list offers staged for
// the session and 5,000 company contracts with their prices, links,
// favourites and past orders: staging and opening the result, against the
// same statements replayed bare and against the main query alone read bare.
// The open (staging included) may take at most 1.5 times the main query
// alone, and runs the same number of statements at 100 offers as at 10,000
// (no statement per row).
#include "BenchDatabase.h"
#include "LibpqReplay.h"
#include "RowDump.h"
#include "StatementProfile.h"

#include "business/CustomerNumber.h"
#include "business/SupplierOffers.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/Query.h"

namespace {

BenchDatabase *g_db = nullptr;

void fill(int offers)
{
    static int filled = 0;
    if (filled == offers)
        return;
    filled = offers;
    g_db->db().exec(QStringLiteral(
        "TRUNCATE nuk.ItemsSpk, nuk.HozComp, nuk.HozCompPrc, nuk.Moadafim, nuk.ItemSpkToItemNuk, nuk.Zudevu;"
        "DELETE FROM dbkbl.Spk; DELETE FROM nuk.YmSpk;"
        "INSERT INTO dbkbl.Spk (Spk,Name) SELECT s,'supplier '||s FROM generate_series(1,50) s;"
        "INSERT INTO nuk.YmSpk (Spk,Ym,Teur) SELECT s,'1','unit' FROM generate_series(1,50) s;"
        "INSERT INTO nuk.ItemsSpk (Spk,Item,Teur,Ym,Prc,Fac,TimeUpdated) SELECT 1+i%50,'S'||i,'offer item '||i,'1',"
        "1+i%400,1,LOCALTIMESTAMP FROM generate_series(1,%1) i;"
        // Half the contracts are items of the price lists.
        "INSERT INTO nuk.HozComp (Spk,Item,Teur,TeurYm,Rem,Fac) SELECT 1+i%50,CASE WHEN i%2=0 THEN 'S'||i ELSE 'C'||i "
        "END,'contract item '||i,'unit','c',1 FROM generate_series(1,5000) i;"
        "INSERT INTO nuk.HozCompPrc (Spk,Item,Tar,Prc) SELECT Spk,Item,'2024-01-01',10 FROM nuk.HozComp;"
        "INSERT INTO nuk.HozCompPrc (Spk,Item,Tar,Prc) SELECT Spk,Item,'2025-01-01',11 FROM nuk.HozComp;"
        "INSERT INTO nuk.Moadafim (Spk,Item,Teur) SELECT 1+i%50,'S'||i,'fav' FROM generate_series(1,%1,20) i;"
        "INSERT INTO nuk.ItemSpkToItemNuk (Spk,ItemSpk,ItemNuk,Fac) SELECT 1+i%50,'S'||i,'N'||i,2 "
        "FROM generate_series(1,%1,10) i;"
        "INSERT INTO nuk.Zudevu (Ord,Pr,Spk,ItemSpk,Prc,SpkOrder,TarOrder) SELECT i,'P1',1+i%50,'S'||i,5,i,"
        "'2025-06-01' FROM generate_series(1,%1,5) i;"
        "ANALYZE;")
                        .arg(offers));
}

TSupplierOffers &offers()
{
    static TSupplierOffers *o = [] {
        auto *x = new TSupplierOffers(g_db->db().descriptor());
        // The maker's service stands aside: its page of 100 is not what is
        // measured here.
        x->Fetch = [](TDatabase *, const QString &, const QString &, int, int) { return QStringLiteral("0/x"); };
        return x;
    }();
    return *o;
}

TQuery &result()
{
    static TQuery *q = [] {
        auto *x = new TQuery;
        x->DatabaseName = g_db->db().descriptor()->DatabaseName;
        x->SetCachedUpdates(true);
        return x;
    }();
    return *q;
}

void open()
{
    offers().Forget();
    result().Close();
    offers().Refresh({}, result());
}

void BM_SupplierOffersOpen(benchmark::State &state)
{
    fill(int(state.range(0)));
    open();
    const Statements statements = CaptureStatements(open);
    // NUK_BENCH_PROFILE=<n>: the open's n slowest statements.
    const StatementProfile profile(RequireConnection(g_db->db().descriptor()));
    for (auto _ : state) {
        open();
        benchmark::DoNotOptimize(result().RecordCount());
    }
    state.counters["rows"] = result().RecordCount();
    state.counters["statements"] = double(statements.size());
    // NUK_BENCH_DUMP: the staged rows, to compare two builds.
    DumpRows(RequireConnection(g_db->db().descriptor()), QStringLiteral("SupplierOffers%1").arg(state.range(0)));
}
BENCHMARK(BM_SupplierOffersOpen)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SupplierOffersBare(benchmark::State &state)
{
    fill(int(state.range(0)));
    open();
    const Statements statements = CaptureStatements(open);
    ReplayThroughLibpq(state, RequireConnection(g_db->db().descriptor()), statements);
}
BENCHMARK(BM_SupplierOffersBare)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

// The main query alone over the staged session table, read bare: the open
// above may take at most 1.5 times this (the staging is the rest).
void BM_SupplierOffersMainQueryBare(benchmark::State &state)
{
    fill(int(state.range(0)));
    open();
    const Statements statements = CaptureStatements(open);
    QSqlDatabase db = QSqlDatabase::cloneDatabase(g_db->db().admin(), QStringLiteral("mainonly%1").arg(state.range(0)));
    if (!db.open()) {
        state.SkipWithError("no connection");
        return;
    }
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SET search_path TO nuk, dbkbl"));
        QString mainSql;
        // The staging runs once, untimed, on this connection's own session.
        for (const auto &[sql, values] : statements) {
            if (sql.contains(QLatin1String("FROM SpkItemsTableFromNukServer a FULL JOIN"))) {
                mainSql = sql;
                continue;
            }
            if (values.isEmpty()) {
                q.exec(sql);
            } else {
                q.prepare(sql);
                for (const QVariant &v : values)
                    q.addBindValue(v);
                q.exec();
            }
        }
        q.setForwardOnly(true);
        int rows = 0;
        for (auto _ : state) {
            q.exec(mainSql);
            const int columns = q.record().count();
            rows = 0;
            while (q.next()) {
                ++rows;
                for (int c = 0; c < columns; ++c)
                    benchmark::DoNotOptimize(q.value(c));
            }
        }
        state.counters["rows"] = rows;
    }
    db.close();
}
BENCHMARK(BM_SupplierOffersMainQueryBare)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

NUK_GUI_BENCHMARK_MAIN(g_db)

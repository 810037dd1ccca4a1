// The delivery-notes program's start on an up-to-date database holding
// 20,000 delivery notes and 20,000 invoices: the data module's creation
// (its first schema run and the settings), the second and the third schema
// runs, against the same statements replayed bare on a connection opened
// for them. The start may take at most 1.3 times its statements; none of
// them may read the documents.
#include "BenchDatabase.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukTable.h"
#include "dunra/documents/DM.h"
#include "platform/db/DbConnection.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

BenchDatabase *g_db = nullptr;

void fill()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // A first start makes what an older database lacks.
    ScriptedDunraUi ui;
    Dunra::TDM dm(ui);
    dm.DataModuleCreate();
    g_db->db().exec(QStringLiteral(
        "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) SELECT 'P'||(1+n%20),1+n%50,'T'||n,"
        "TIMESTAMP '2025-01-01 00:00:00' + (n%400) * INTERVAL '1 day' FROM generate_series(1,20000) n;"
        "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam) SELECT 'P'||(1+n%20),1+n%50,'T'||n,1,5 FROM generate_series(1,20000) n;"
        "INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash) SELECT 'P'||(1+n%20),1+n%50,'H'||n,"
        "TIMESTAMP '2025-01-01 00:00:00' + (n%400) * INTERVAL '1 day',TIMESTAMP '2025-01-15 00:00:00',"
        "TIMESTAMP '2025-03-01 00:00:00' FROM generate_series(1,20000) n;"
        "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn,Kam,KamMugash) SELECT 'P'||(1+n%20),1+n%50,'H'||n,1,'T'||n,1,5,5 "
        "FROM generate_series(1,20000) n;"
        "ANALYZE;"));
}

void start()
{
    ScriptedDunraUi ui;
    Dunra::TDM dm(ui);
    dm.DataModuleCreate();
    dm.UpgradeDunraSchema();
    dm.UpgradeDunraSchema();
}

void BM_DunraStart(benchmark::State &state)
{
    fill();
    for (auto _ : state)
        start();
}
BENCHMARK(BM_DunraStart)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DunraStartStatementsBare(benchmark::State &state)
{
    fill();
    QList<QPair<QString, QVariantList>> statements;
    DbConnection::StatementObserver = [&](const QString &sql, const QVariantList &values) {
        statements.append({sql, values});
    };
    start();
    DbConnection::StatementObserver = nullptr;
    // The start opens its connection: the bare run opens one too.
    const QSqlDatabase admin = g_db->db().admin();
    int round = 0;
    for (auto _ : state) {
        const QString name = QStringLiteral("bare%1").arg(++round);
        {
            QSqlDatabase db = QSqlDatabase::cloneDatabase(admin, name);
            if (!db.open()) {
                state.SkipWithError("no connection");
                break;
            }
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.exec(QStringLiteral("SET search_path TO nuk, dbkbl"));
            for (const auto &[sql, values] : statements) {
                bool ok;
                if (values.isEmpty()) {
                    ok = q.exec(sql);
                } else {
                    q.prepare(sql);
                    for (const QVariant &v : values)
                        q.addBindValue(v);
                    ok = q.exec();
                }
                if (!ok) {
                    state.SkipWithError(qPrintable(q.lastError().text()));
                    break;
                }
                while (q.next())
                    benchmark::DoNotOptimize(q.value(0));
            }
        }
        QSqlDatabase::removeDatabase(name);
    }
    state.counters["statements"] = double(statements.size());
}
BENCHMARK(BM_DunraStartStatementsBare)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

NUK_BENCHMARK_MAIN(g_db)

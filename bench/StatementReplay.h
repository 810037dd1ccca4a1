#pragma once

// The statements a module runs, captured once and replayed bare on their own
// connection: the baseline a module's time is compared with.
#include "platform/db/DbConnection.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariantList>
#include <benchmark/benchmark.h>
#include <functional>

using Statements = QList<QPair<QString, QVariantList>>;

inline Statements CaptureStatements(const std::function<void()> &run)
{
    Statements statements;
    DbConnection::StatementObserver = [&](const QString &sql, const QVariantList &values) {
        statements.append({sql, values});
    };
    run();
    DbConnection::StatementObserver = nullptr;
    return statements;
}

// Runs fn inside a transaction on c that is rolled back afterwards, so each
// run starts from the same rows.
template <typename Fn>
void RolledBack(DbConnection &c, Fn fn)
{
    c.beginTransaction();
    fn();
    c.rollback();
}

// The statements on one open connection cloned from admin, rows read as the
// dataset reads them, in a transaction rolled back after each round (the
// captured transaction statements are left out: the replay has its own).
inline void ReplayStatements(benchmark::State &state, const QSqlDatabase &admin, const Statements &statements)
{
    static int serial = 0;
    const QString name = QStringLiteral("bare%1").arg(++serial);
    QSqlDatabase db = QSqlDatabase::cloneDatabase(admin, name);
    if (!db.open()) {
        state.SkipWithError("no connection");
        return;
    }
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SET search_path TO nuk, dbkbl"));
        int failed = 0;
        for (auto _ : state) {
            db.transaction();
            for (const auto &[sql, values] : statements) {
                const QString head = sql.trimmed().left(8).toUpper();
                if (head.startsWith(QLatin1String("BEGIN")) || head.startsWith(QLatin1String("COMMIT")) ||
                    head.startsWith(QLatin1String("ROLLBACK")))
                    continue;
                bool ok;
                if (values.isEmpty()) {
                    ok = q.exec(sql);
                } else {
                    q.prepare(sql);
                    for (const QVariant &v : values)
                        q.addBindValue(v);
                    ok = q.exec();
                }
                if (!ok)
                    ++failed;
                const int columns = q.isSelect() ? q.record().count() : 0;
                while (q.next())
                    for (int c = 0; c < columns; ++c)
                        benchmark::DoNotOptimize(q.value(c));
            }
            db.rollback();
        }
        // A failed statement fails the rest of the round's transaction: a
        // baseline with failures is not one.
        state.counters["failed"] = double(failed);
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
    state.counters["statements"] = double(statements.size());
}

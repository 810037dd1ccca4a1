#pragma once

// The bare side of a module's benchmark: the module's own statements,
// captured as it runs them, replayed through libpq on the module's own
// session (so under the settings the module runs with, its planner settings
// included, as the captured statements set and reset them) and every value
// of every row touched. Each round runs in a transaction rolled back after
// it; the captured transaction statements are left out.
#include "StatementReplay.h"

#include "platform/db/DbConnection.h"
#include "platform/db/SqlText.h"

#include <QSqlDriver>
#include <libpq-fe.h>
#include <vector>

inline PGconn *LibpqSession(DbConnection &c)
{
    c.open();
    const QVariant handle = c.database().driver()->handle();
    return *static_cast<PGconn *const *>(handle.constData());
}

// One captured statement ready for libpq: '?' numbered, values as text, as
// the session sends them.
struct LibpqStatement
{
    QByteArray text;
    std::vector<QByteArray> values;
    std::vector<bool> nulls;

    explicit LibpqStatement(const QString &sql, const QVariantList &bound)
        : text(NumberedPlaceholders(sql))
    {
        for (const QVariant &v : bound) {
            nulls.push_back(!v.isValid() || v.isNull());
            values.push_back(ParameterText(v));
        }
    }
};

// Runs the statements once in the session's transaction as it stands;
// false (with the error given to state, when there is one) when one fails.
// Rows are read as they arrive, one at a time, as the datasets read them
// (Qt's driver, forward-only): a whole large result gathered first costs the
// client several times more (50,000 rows of 90 columns: 0.6 s gathered,
// 0.16 s streamed), which would slow the bare side, not the module.
inline bool RunThroughLibpq(benchmark::State *state, PGconn *conn, const std::vector<LibpqStatement> &run,
                            qint64 *rowsRead = nullptr)
{
    bool ok = true;
    for (const LibpqStatement &s : run) {
        std::vector<const char *> pointers;
        for (size_t i = 0; i < s.values.size(); ++i)
            pointers.push_back(s.nulls[i] ? nullptr : s.values[i].constData());
        // A text of several statements (sent as one, without values) goes
        // as the session sends it.
        const int sent = pointers.empty() ? PQsendQuery(conn, s.text.constData())
                                          : PQsendQueryParams(conn, s.text.constData(), int(pointers.size()),
                                                              nullptr, pointers.data(), nullptr, nullptr, 0);
        if (!sent) {
            if (state)
                state->SkipWithError(PQerrorMessage(conn));
            ok = false;
            break;
        }
        PQsetSingleRowMode(conn);
        // Every result is taken, a failed statement's too, so that the
        // session is ready for the next.
        while (PGresult *res = PQgetResult(conn)) {
            const ExecStatusType status = PQresultStatus(res);
            if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && status != PGRES_SINGLE_TUPLE
                && status != PGRES_EMPTY_QUERY) {
                if (ok && state)
                    state->SkipWithError(PQresultErrorMessage(res));
                ok = false;
            }
            const int rows = PQntuples(res);
            const int columns = PQnfields(res);
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c)
                    benchmark::DoNotOptimize(PQgetvalue(res, r, c));
            if (rowsRead)
                *rowsRead += rows;
            PQclear(res);
        }
        if (!ok)
            break;
    }
    return ok;
}

// The same in a transaction rolled back after.
inline bool ReplayOnceThroughLibpq(benchmark::State &state, PGconn *conn, const std::vector<LibpqStatement> &run,
                                   qint64 *rowsRead = nullptr)
{
    PQclear(PQexec(conn, "BEGIN"));
    const bool ok = RunThroughLibpq(&state, conn, run, rowsRead);
    PQclear(PQexec(conn, "ROLLBACK"));
    return ok;
}

inline std::vector<LibpqStatement> ForLibpq(const Statements &statements)
{
    std::vector<LibpqStatement> run;
    for (const auto &[sql, values] : statements) {
        if (!IsTransactionControl(sql))
            run.emplace_back(sql, values);
    }
    return run;
}

// The replay as a benchmark's loop.
inline void ReplayThroughLibpq(benchmark::State &state, DbConnection &session, const Statements &statements)
{
    const std::vector<LibpqStatement> run = ForLibpq(statements);
    PGconn *conn = LibpqSession(session);
    for (auto _ : state) {
        if (!ReplayOnceThroughLibpq(state, conn, run))
            break;
    }
    state.counters["statements"] = double(run.size());
}

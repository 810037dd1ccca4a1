#pragma once

// Where a module's time goes, statement by statement. Set NUK_BENCH_PROFILE
// to a number n: while a StatementProfile lives, the time from each
// statement's start to the next one's (its own run plus the client's work
// after it) is summed per statement text, and at its end the n slowest
// texts go to stderr with their count. Set NUK_BENCH_EXPLAIN to a number of
// milliseconds: the server logs the plan, with times and buffers, of every
// statement of the given connection that runs longer (nested ones too).
#include "platform/db/DbConnection.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <vector>

class StatementProfile
{
public:
    explicit StatementProfile(DbConnection &c)
    {
        const int explainMs = qEnvironmentVariableIntValue("NUK_BENCH_EXPLAIN");
        if (explainMs > 0) {
            c.exec(QStringLiteral("LOAD 'auto_explain'"));
            c.exec(QStringLiteral("SET auto_explain.log_min_duration=%1").arg(explainMs));
            c.exec(QStringLiteral("SET auto_explain.log_analyze=on"));
            c.exec(QStringLiteral("SET auto_explain.log_buffers=on"));
            c.exec(QStringLiteral("SET auto_explain.log_triggers=on"));
            c.exec(QStringLiteral("SET auto_explain.log_nested_statements=on"));
        }
        m_top = qEnvironmentVariableIntValue("NUK_BENCH_PROFILE");
        if (m_top <= 0)
            return;
        m_clock.start();
        DbConnection::StatementObserver = [this](const QString &sql, const QVariantList &) {
            close();
            m_open = QString(sql).replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")).left(220);
            m_since = m_clock.nsecsElapsed();
        };
    }
    ~StatementProfile()
    {
        if (m_top <= 0)
            return;
        DbConnection::StatementObserver = nullptr;
        close();
        std::vector<std::pair<QString, Entry>> rows;
        for (auto it = m_times.cbegin(); it != m_times.cend(); ++it)
            rows.emplace_back(it.key(), it.value());
        std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.second.ns > b.second.ns; });
        qint64 all = 0;
        for (const auto &r : rows)
            all += r.second.ns;
        std::fprintf(stderr, "-- statements: %lld ms in all\n", all / 1000000);
        for (int i = 0; i < int(rows.size()) && i < m_top; ++i)
            std::fprintf(stderr, "%8lld ms %6d x  %s\n", rows[i].second.ns / 1000000, rows[i].second.count,
                         qPrintable(rows[i].first));
    }
    StatementProfile(const StatementProfile &) = delete;
    StatementProfile &operator=(const StatementProfile &) = delete;

private:
    struct Entry
    {
        qint64 ns = 0;
        int count = 0;
    };
    void close()
    {
        if (m_open.isEmpty())
            return;
        Entry &e = m_times[m_open];
        e.ns += m_clock.nsecsElapsed() - m_since;
        ++e.count;
        m_open.clear();
    }

    int m_top = 0;
    QElapsedTimer m_clock;
    QString m_open;
    qint64 m_since = 0;
    QHash<QString, Entry> m_times;
};

#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class DbConnection;

// Planner settings for the statements of one scope on one connection: set
// on construction in one statement that also reads the session's own values,
// and those values written back on destruction, also when a statement of the
// scope failed. Inside a failed transaction the write-back is refused; the
// rollback undoes the change then.
class TPlanSettings
{
public:
    TPlanSettings(DbConnection &c, const QList<QPair<QString, QString>> &settings);
    ~TPlanSettings();
    TPlanSettings(const TPlanSettings &) = delete;
    TPlanSettings &operator=(const TPlanSettings &) = delete;

private:
    DbConnection &m_c;
    QStringList m_names;
    QStringList m_old;
};

// One contract's read without parallel workers: the plan starts from the
// contract's key either way, and among many contracts the planner would
// start a worker to share the item probes, which costs more than it saves
// (and more again on a busy server).
class SerialPlan : public TPlanSettings
{
public:
    explicit SerialPlan(DbConnection &c)
        : TPlanSettings(c, {{QStringLiteral("max_parallel_workers_per_gather"), QStringLiteral("0")}})
    {
    }
};

// The execution report's matrix by spaces: its grouping sorts every space
// row of the contract (some 30 MB for 200,000 rows), in memory rather than
// on disk, and one item's arrays at a time rather than all items' at once
// by hashing.
class SpaceReportPivotPlan : public TPlanSettings
{
public:
    explicit SpaceReportPivotPlan(DbConnection &c)
        : TPlanSettings(c, {{QStringLiteral("work_mem"), QStringLiteral("64MB")},
                            {QStringLiteral("enable_hashagg"), QStringLiteral("off")}})
    {
    }
};

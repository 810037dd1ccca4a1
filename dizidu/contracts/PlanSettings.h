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

// One contract's items with their space rows summed per item, read without
// parallel workers and with the joins done in the order the statement
// writes them, by hashing. The statement joins the item's discount levels
// to the item's own row before its space rows. Among many contracts the
// planner would start a worker to share the item probes, which costs more
// than it saves, and would join the levels to every space row instead
// (twenty times the rows, each such lookup costed far below what it takes);
// with the order held it would loop over the level tables once per item or
// merge the space rows through a sort spilled to disk. So the read is the
// same alone and among many: the contract's items with their levels, its
// space rows once, one hash aggregate.
class ItemsBySpacePlan : public TPlanSettings
{
public:
    explicit ItemsBySpacePlan(DbConnection &c)
        : TPlanSettings(c, {{QStringLiteral("max_parallel_workers_per_gather"), QStringLiteral("0")},
                            {QStringLiteral("join_collapse_limit"), QStringLiteral("1")},
                            {QStringLiteral("enable_mergejoin"), QStringLiteral("off")},
                            {QStringLiteral("enable_nestloop"), QStringLiteral("off")}})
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

// A bill's production on a contract by spaces: its per-space quantity table,
// its staged cells and its sums by space and resource each sort or hash
// every space row of the contract (200,000 on 10,000 items in 20 spaces,
// 10-20 MB a sort), in memory rather than spilled to disk in batches.
class BillProductionPlan : public TPlanSettings
{
public:
    explicit BillProductionPlan(DbConnection &c)
        : TPlanSettings(c, {{QStringLiteral("work_mem"), QStringLiteral("64MB")}})
    {
    }
};

// A bill's staged cells read from the newest reports kept per cell: the
// version's cells and the kept rows, each read by its key (in cell order),
// merged, so that neither is hashed nor the joined cells sorted, and never
// looked up per cell through a cache of every cell.
class KeptCellsPlan : public TPlanSettings
{
public:
    explicit KeptCellsPlan(DbConnection &c)
        : TPlanSettings(c, {{QStringLiteral("enable_hashjoin"), QStringLiteral("off")},
                            {QStringLiteral("enable_memoize"), QStringLiteral("off")}})
    {
    }
};

// A report copied into a bill of a contract by spaces: its upkeep sorts and
// groups every copied cell (200,000 on 10,000 items in 20 spaces) to lock
// and fold them in order, in memory rather than spilled to disk.
class ReportCopyPlan : public TPlanSettings
{
public:
    explicit ReportCopyPlan(DbConnection &c)
        : TPlanSettings(c, {{QStringLiteral("work_mem"), QStringLiteral("64MB")}})
    {
    }
};

// The indexation summary over a whole project: the items' terms (400,000 on
// 200 contracts of 2,000 items) are gathered per contract and resource by
// hashing, never brought together by a sort of every term by its three
// codes through the collation (a quarter of the statement's work). Held by
// this setting, not left to the estimate: the planner reckons each group's
// list of terms far larger than it is and would sort. Memory stays at the
// session's: the newest reports grouped per item and hashed again for the
// join were slower held whole in memory than spilled in batches.
class IndexationPlan : public TPlanSettings
{
public:
    explicit IndexationPlan(DbConnection &c) : TPlanSettings(c, {{QStringLiteral("enable_sort"), QStringLiteral("off")}})
    {
    }
};

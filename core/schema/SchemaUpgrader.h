#pragma once

#include "SchemaSnapshot.h"
#include "UpgradeBlockData.h"

#include <QSet>
#include <QStringList>
#include <functional>
#include <vector>

class DbConnection;

// The engine of the shared upgrade: the blocks of every step in their running
// order, each a test on the schema snapshot and its statements. A block that
// runs statements runs them in one transaction.
class TSchemaUpgrader
{
public:
    explicit TSchemaUpgrader(DbConnection &connection);

    // The blocks of one step (1..9) in order.
    void runStep(int step);
    // The tables that earlier blocks alter before the upgrade creates them.
    void createPrerequisiteTables();

    TSchemaSnapshot &snapshot() { return m_snapshot; }
    DbConnection &connection() { return m_connection; }

    // The table's name with the schema it is found in, when it has one.
    QString qualified(const QString &table);
    // True when the table lacks the column; "schema.table" asks that schema
    // itself, which may be a hosted database's own rather than the one the
    // name resolves to.
    bool lacksColumn(const QString &table, const QString &column);

    // Statement helpers for the blocks.
    void run(const QString &sql);
    int runCounted(const QString &sql);
    // Runs under a savepoint and ignores its failure.
    void tryRun(const QString &sql);
    // Runs the body in one transaction; the snapshot is read again after.
    void inBlock(const std::function<void()> &body);
    // Adds the columns (catalogue definitions) that a data fix reads when an
    // older database lacks them.
    void ensureColumns(const QString &table, const QStringList &columns);
    // ALTER TABLE … ADD COLUMN for one column the table lacks (as the block
    // began).
    void addColumn(const QString &table, const TColumnSpec &column);
    // True when the running block added a column to the table; a data fix
    // then fills only what it added.
    bool addedTo(const QString &table) const;
    void createTable(const TCreateTableBlock &block);

    struct Block
    {
        TBlockRef ref;
        std::function<void(TSchemaUpgrader &)> run;
    };

private:
    const std::vector<Block> &blocks();

    DbConnection &m_connection;
    TSchemaSnapshot m_snapshot;
    int m_savepoint = 0;
    QSet<QString> m_addedTo;
};

// The hand-written blocks (keys, widenings, restructures, triggers, indexes,
// constraints, conversions) and the data fixes that follow column additions.
std::vector<TSchemaUpgrader::Block> HandWrittenBlocks();
// The data fix of a column-addition block, run in its transaction after the
// columns; nullptr when the block has none.
std::function<void(TSchemaUpgrader &)> DataFixOf(TBlockRef ref);

/*
 * Brings an older PostgreSQL database up to the schema by running numbered blocks, one step at a
 * time. Blocks come from the data tables and from a hand-written list, merged and sorted by
 * reference. A data block asks the snapshot for its test column and works, in one transaction,
 * when the column is missing, so a repeated run passes over finished blocks. The snapshot is
 * dropped after each transaction so the next test sees the new columns. createPrerequisiteTables()
 * belongs before step 2.
 */
#include "SchemaUpgrader.h"

#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"

#include <algorithm>

namespace {

// Tables the upgrade creates with an invoice number: created as wide as the
// invoices' own number, since no later block would widen them.
TColumnSpec creationColumn(const TColumnSpec &c)
{
    // ExportHmData describes Hm as varchar(10) and so gets varchar(36); a width of 36 passes
    // through unchanged. The name is compared without case, the type exactly.
    TColumnSpec out = c;
    if (qstricmp(c.name, "Hm") == 0 && qstrcmp(c.type, "varchar(10)") == 0)
        out.type = "varchar(36)";
    return out;
}

bool columnMissing(TSchemaUpgrader &u, const char *table, const char *column)
{
    return !u.snapshot().hasColumn(QLatin1String(table), QLatin1String(column));
}

// The blocks given wholly by data: table creations and column additions.
std::vector<TSchemaUpgrader::Block> dataBlocks()
{
    std::vector<TSchemaUpgrader::Block> out;
    for (const TCreateTableBlock &b : CreateTableBlocks()) {
        // Setup_Ext1, Hm_Files and ctHH_UniqueMis carry more than the creation.
        if (qstrcmp(b.table, "Setup_Ext1") == 0 || qstrcmp(b.table, "ctHH_UniqueMis") == 0)
            continue;
        // The reference to b outlives this function; it stays valid because CreateTableBlocks()
        // returns a static vector.
        out.push_back({b.ref, [&b](TSchemaUpgrader &u) {
                           if (columnMissing(u, b.table, b.testColumn))
                               u.inBlock([&] { u.createTable(b); });
                       }});
    }
    for (const TAddColumnsBlock &b : AddColumnsBlocks()) {
        if (b.handWritten)
            continue;
        out.push_back({b.ref, [&b](TSchemaUpgrader &u) {
                           if (!columnMissing(u, b.testTable, b.testColumn))
                               return;
                           u.inBlock([&] {
                               for (const TColumnAdd &a : b.adds)
                                   u.addColumn(QLatin1String(a.table), a.column);
                               // The fix shares the transaction with its columns: if it fails, the
                               // test column is gone too and the whole block runs again next time.
                               if (auto fix = DataFixOf(b.ref))
                                   fix(u);
                           });
                       }});
    }
    return out;
}

} // namespace

TSchemaUpgrader::TSchemaUpgrader(DbConnection &connection)
    : m_connection(connection), m_snapshot(connection)
{
}

const std::vector<TSchemaUpgrader::Block> &TSchemaUpgrader::blocks()
{
    // Built on the first call. Creations go in before additions and those before hand-written
    // blocks, which settles the order under an equal reference.
    static const std::vector<Block> all = [] {
        std::vector<Block> v = dataBlocks();
        for (Block &b : HandWrittenBlocks())
            v.push_back(std::move(b));
        // Stable: blocks of one reference keep the order they were given in.
        std::stable_sort(v.begin(), v.end(), [](const Block &a, const Block &b) { return a.ref < b.ref; });
        return v;
    }();
    return all;
}

void TSchemaUpgrader::runStep(int step)
{
    for (const Block &b : blocks())
        if (b.ref.step == step)
            b.run(*this);
}

void TSchemaUpgrader::createPrerequisiteTables()
{
    // Steps 2, 3 and 9 alter these before the blocks that create them run; an
    // older database without them would stop there for good.
    static const TBlockRef early[] = {{9, 16}, {9, 175}, {9, 185}, {9, 159}, {9, 25}, {9, 178}, {9, 181}};
    // Runs in the listed order, not in reference order. The data blocks among these find their
    // tables when step 9 comes and do nothing.
    for (const TBlockRef &ref : early)
        for (const Block &b : blocks())
            if (b.ref == ref)
                b.run(*this);
}

QString TSchemaUpgrader::qualified(const QString &table)
{
    const QString schema = m_snapshot.schemaOf(table);
    return schema.isEmpty() ? table : schema + QLatin1Char('.') + table;
}

bool TSchemaUpgrader::lacksColumn(const QString &table, const QString &column)
{
    // "main.ctKK" splits into main and ctKK and is asked of the live catalogue, lowered as
    // PostgreSQL folds unquoted names. A missing table also counts as lacking the column.
    const int dot = table.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return !m_snapshot.hasColumn(table, column);
    QSqlQuery q = m_connection.execPrepared(
        QStringLiteral("SELECT 1 FROM information_schema.columns WHERE table_schema=lower(?) AND table_name=lower(?) "
                       "AND column_name=lower(?)"),
        {table.left(dot), table.mid(dot + 1), column});
    return !q.next();
}

void TSchemaUpgrader::run(const QString &sql)
{
    m_connection.exec(sql);
}

int TSchemaUpgrader::runCounted(const QString &sql)
{
    return m_connection.exec(sql).numRowsAffected();
}

void TSchemaUpgrader::tryRun(const QString &sql)
{
    // PostgreSQL rejects further statements after a failed one until a rollback, so the savepoint
    // confines the failure. It needs an open transaction, as inBlock() gives.
    const QString name = QStringLiteral("nuk_upgrade_%1").arg(++m_savepoint);
    m_connection.exec(QStringLiteral("SAVEPOINT ") + name);
    try {
        m_connection.exec(sql);
        m_connection.exec(QStringLiteral("RELEASE SAVEPOINT ") + name);
    } catch (const DbError &e) {
        if (e.kind() != DbError::Kind::Statement)
            throw;
        m_connection.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
    }
}

void TSchemaUpgrader::inBlock(const std::function<void()> &body)
{
    // Emptied first, so addedTo() speaks of the current block and not of an earlier one.
    m_addedTo.clear();
    DbTransaction tx(m_connection);
    try {
        body();
    } catch (...) {
        // The snapshot may have been read while the abandoned changes were visible.
        m_snapshot.invalidate();
        throw;
    }
    tx.commit();
    m_snapshot.invalidate();
}

void TSchemaUpgrader::addColumn(const QString &table, const TColumnSpec &column)
{
    // A block tests the first table it changes; another table of the block
    // may have the column already (a table created late because an older
    // database lacked it), and then keeps it as it is.
    if (m_snapshot.hasColumn(table, QLatin1String(column.name)))
        return;
    run(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
            .arg(table, QLatin1String(column.name), ColumnDefinition(column)));
    // Kept in lower case so addedTo() matches whatever the caller's spelling.
    m_addedTo.insert(table.toLower());
}

bool TSchemaUpgrader::addedTo(const QString &table) const
{
    return m_addedTo.contains(table.toLower());
}

void TSchemaUpgrader::ensureColumns(const QString &table, const QStringList &columns)
{
    const TTableSpec *spec = FindCatalogueTable(table);
    for (const QString &name : columns) {
        const TColumnSpec *c = spec ? FindCatalogueColumn(*spec, name) : nullptr;
        if (!c)
            throw NukError(QStringLiteral("No description of column %1.%2").arg(table, name));
        // IF NOT EXISTS asks the database itself, since the snapshot can lag inside a block.
        // Columns added here are not reported by addedTo().
        run(QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2 %3")
                .arg(table, QLatin1String(c->name), ColumnDefinition(*c)));
    }
}

void TSchemaUpgrader::createTable(const TCreateTableBlock &block)
{
    QStringList parts;
    for (const TColumnSpec &c : block.columns)
        parts << QLatin1String(c.name) + QLatin1Char(' ') + ColumnDefinition(creationColumn(c));
    // Unnamed, HakzaaTotal ends in PRIMARY KEY (Tar); ExportHmData ends in CONSTRAINT
    // PK_ExportHmData PRIMARY KEY (Pr,Spk,Hm).
    QString key;
    if (block.primaryKeyName)
        key = QStringLiteral("CONSTRAINT ") + QLatin1String(block.primaryKeyName) + QLatin1Char(' ');
    parts << key + QStringLiteral("PRIMARY KEY (") + QLatin1String(block.primaryKey) + QLatin1Char(')');
    run(QStringLiteral("CREATE TABLE %1 (%2)").arg(QLatin1String(block.table), parts.join(QStringLiteral(", "))));
}

/*
 * Decides whether a database needs the schema upgrade, runs the nine steps through a
 * TSchemaUpgrader and records the version reached. The version comes from Setup_Ext1 and is held
 * in a process-wide cache, which stamping overwrites. A current version does not end the matter: a
 * setting in the same table can still ask for a run. The stamp follows the last step, so an
 * exception on the way leaves the old version and the next start tries again.
 */
#include "UpgradeDatabaseSchema.h"

#include "SchemaUpgrader.h"

#include "core/data/AppNuk.h"
#include "core/data/ConnectionSetup.h"
#include "platform/db/DbConnection.h"

#include <QSqlQuery>

namespace {

// The version read from the database, once per process; -1 = not yet read.
int DbVerCache = -1;

// Returns 0 for a missing table, column or row as well as for null, and since 0 is below
// SchemaVersion, all of these lead to a full run.
int readVersion(DbConnection &c)
{
    // The snapshot tells whether the version column is there, so a missing
    // column costs no failed statement (and no aborted transaction).
    TSchemaSnapshot snapshot(c, {QStringLiteral("Setup_Ext1")});
    if (!snapshot.hasTable(QStringLiteral("Setup_Ext1")))
        return 0; // the upgrade creates it
    if (!snapshot.hasColumn(QStringLiteral("Setup_Ext1"), QStringLiteral("DB_VER"))) {
        c.exec(QStringLiteral("ALTER TABLE Setup_Ext1 ADD COLUMN DB_VER integer"));
        return 0;
    }
    QSqlQuery q = c.exec(QStringLiteral("SELECT COALESCE(DB_VER, 0) FROM Setup_Ext1"));
    return q.next() ? q.value(0).toInt() : 0;
}

// Without a row, or with a null Kbl, the number becomes -1 and the customer counts as neither of
// the two.
bool customerIs1000Or1070(DbConnection &c)
{
    TSchemaSnapshot snapshot(c, {QStringLiteral("Setup")});
    const QString table = snapshot.hasColumn(QStringLiteral("Setup"), QStringLiteral("Kbl"))
                              ? QStringLiteral("Setup") : QStringLiteral("dbkbl.Setup");
    QSqlQuery q = c.exec(QStringLiteral("SELECT Kbl FROM %1 LIMIT 1").arg(table));
    const int n = q.next() && !q.value(0).isNull() ? q.value(0).toInt() : -1;
    return n == 1000 || n == 1070;
}

void stamp(DbConnection &c)
{
    // A Setup_Ext1 that this run created has no version column yet. The
    // column is added only then: an ALTER at every start would take the
    // table's exclusive lock each time, waiting behind any open reader.
    TSchemaSnapshot snapshot(c, {QStringLiteral("Setup_Ext1")});
    if (!snapshot.hasColumn(QStringLiteral("Setup_Ext1"), QStringLiteral("DB_VER")))
        c.exec(QStringLiteral("ALTER TABLE Setup_Ext1 ADD COLUMN DB_VER integer"));
    c.exec(QStringLiteral("UPDATE Setup_Ext1 SET DB_VER=%1").arg(SchemaVersion));
    // Set after the UPDATE has succeeded, so a failed stamp does not make this process believe the
    // database is current.
    DbVerCache = SchemaVersion;
}

// Runs the step without the version gate, the prerequisite tables or the stamp.
template <int Step>
void runOneStep(TDatabase *database)
{
    TSchemaUpgrader upgrader(RequireConnection(database));
    upgrader.runStep(Step);
}

} // namespace

bool SchemaUpgradeNeeded(TDatabase *database)
{
    // The cache does not know which database it was read from; switching databases within a
    // process calls for ResetSchemaVersionCache first.
    if (DbVerCache < 0)
        DbVerCache = readVersion(RequireConnection(database));
    return DbVerCache < SchemaVersion;
}

bool GetAlwaysCheckNewFields(TDatabase *database)
{
    DbConnection &c = RequireConnection(database);
    TSchemaSnapshot snapshot(c, {QStringLiteral("Setup_Ext1")});
    // DEFAULT 1 also fills the existing rows, so a column added here reads as switched on straight
    // away.
    if (!snapshot.hasColumn(QStringLiteral("Setup_Ext1"), QStringLiteral("AlwaysCheckNewFields")))
        c.exec(QStringLiteral("ALTER TABLE Setup_Ext1 ADD COLUMN AlwaysCheckNewFields smallint NOT NULL DEFAULT 1"));
    QSqlQuery q = c.exec(QStringLiteral("SELECT AlwaysCheckNewFields FROM Setup_Ext1 LIMIT 1"));
    return q.next() && q.value(0).toInt() == 1;
}

void StampSchemaVersion(TDatabase *database)
{
    stamp(RequireConnection(database));
}

void UpgradeDatabaseSchema(TDatabase *database)
{
    bool run = SchemaUpgradeNeeded(database);
    if (!run) {
        const bool bootstrap = AppObjectExists() && AppObject()->ConnectionStringReady;
        // The order matters: for a bootstrap connection the short circuit skips
        // GetAlwaysCheckNewFields, which may alter the table.
        run = !bootstrap && GetAlwaysCheckNewFields(database)
              && !customerIs1000Or1070(RequireConnection(database));
    }
    if (run)
        RunSchemaUpgrade(RequireConnection(database));
}

int RunSchemaUpgrade(DbConnection &connection)
{
    TSchemaUpgrader upgrader(connection);
    upgrader.createPrerequisiteTables();
    for (int step = 1; step <= 9; ++step)
        upgrader.runStep(step);
    stamp(connection);
    return upgrader.snapshot().reads();
}

void ResetSchemaVersionCache()
{
    DbVerCache = -1;
}

void CreateProjectGuardTrigger(TDatabase *database) { runOneStep<1>(database); }
void AddApproverColumns(TDatabase *database) { runOneStep<2>(database); }
void WidenInvoiceKeyColumns(TDatabase *database) { runOneStep<3>(database); }
void CreateBillExportTables(TDatabase *database) { runOneStep<4>(database); }
void AddExportHHMainColumns(TDatabase *database) { runOneStep<5>(database); }
void UpgradeHakzaaColumns(TDatabase *database) { runOneStep<6>(database); }
void UpgradeRoundTypesAndGuarantees(TDatabase *database) { runOneStep<7>(database); }
void UpgradeSetupAndRightsColumns(TDatabase *database) { runOneStep<8>(database); }
void UpgradeGeneralSchema(TDatabase *database) { runOneStep<9>(database); }

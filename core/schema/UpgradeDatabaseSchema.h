#pragma once

#include <QString>

class DbConnection;
class TDatabase;

// The shared schema upgrade that every program runs at start-up: it brings a
// customer's project database to schema version 104. Each block tests for its
// column, table, index, trigger or constraint and creates or changes what is
// missing; a block that changes structure and data runs in one transaction,
// so a failure leaves it undone and the next start resumes there. Errors of
// statements propagate (NukError/DbError); the version is then not stamped.

constexpr int SchemaVersion = 104;

// Entry: runs the steps when the database is below version 104, or when it
// is current but the always-check setting is on (not for a bootstrap
// connection, nor for customers 1000 and 1070).
void UpgradeDatabaseSchema(TDatabase *database);
// True when DB_VER is below 104; reads it once per process (null reads 0; a
// missing column is added).
bool SchemaUpgradeNeeded(TDatabase *database);
// Adds Setup_Ext1.AlwaysCheckNewFields when missing and returns it.
bool GetAlwaysCheckNewFields(TDatabase *database);
// DB_VER = 104 in every Setup_Ext1 row.
void StampSchemaVersion(TDatabase *database);

// The nine steps, each alone (UpgradeDatabaseSchema runs them in order).
void CreateProjectGuardTrigger(TDatabase *database);
void AddApproverColumns(TDatabase *database);
void WidenInvoiceKeyColumns(TDatabase *database);
void CreateBillExportTables(TDatabase *database);
void AddExportHHMainColumns(TDatabase *database);
void UpgradeHakzaaColumns(TDatabase *database);
void UpgradeRoundTypesAndGuarantees(TDatabase *database);
void UpgradeSetupAndRightsColumns(TDatabase *database);
void UpgradeGeneralSchema(TDatabase *database);

// The steps on a connection, without the gate, then the stamp. Returns the
// number of catalogue reads it needed (for tests and benchmarks).
int RunSchemaUpgrade(DbConnection &connection);
// Forgets the cached version (a new process would read it again).
void ResetSchemaVersionCache();

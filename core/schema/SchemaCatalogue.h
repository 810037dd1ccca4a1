#pragma once

#include <QString>
#include <QStringList>
#include <span>
#include <vector>

// The declarative description of the customer database at schema version 104:
// every table of the project schema and of the central schemas, with its
// columns, key, indexes, triggers, check constraints and seed rows. The new
// database is created from it, and tests compare a database with it.
//
// Types are PostgreSQL's: bit is smallint 0/1, float double precision,
// smalldatetime timestamp(0), datetime timestamp(3).
//
// Where several descriptions give one column different widths the widest is
// kept:
//   | table            | column | narrower      | kept        | why                                   |
//   | Hm_Files, ExportHmData, WasMovedToHH_Log, Rm2, htmLog, ctHH_HiyuvKbl
//   |                  | Hm     | varchar(10)   | varchar(36) | an invoice number is 36 everywhere    |
//   | SpkToSpkHH       | HP     | varchar(20)   | varchar(50) | the link table's own description      |
//   | Setup            | RemOrder | varchar(250) | varchar(500) | widened by the upgrade               |
//   | SpkZudevu        | Rem    | varchar(50)   | varchar(300) | widened by the upgrade                |
//   | ctParam, ctHHFWDet | Teur | varchar(50)   | varchar(250) | widened by the upgrade                |
//   | htmLog, htmLogHH | Rem    | varchar(500)  | varchar(650) | the logs' final shape                 |
//   | htmLog, htmLogHH, WasMovedToHH_Log, SpkUpdates | Tar | smalldatetime | datetime | final shape |
//   | Hm_Hitkabel, HmLog, HmDeleted, HmDetLog, HmExportData, HmExportHiuvim, ExportHmDataLog
//   |                  | Hm, PrevHm | varchar(10/20) | varchar(36) | an invoice number               |
//   | Tm_LogEishur     | Tm     | varchar(10)   | varchar(20) | the delivery-note tables' width       |
//   | HmDetLog         | UserName | varchar(10) | varchar(50) | user names are 50 everywhere          |
//   | ctHozFiles       | Teur   | varchar(50)   | varchar(250) | the shared upgrade's width           |
//   | bdgSa            | Teur   | varchar(50)   | varchar(150) | widened by the contracts upgrade     |
//   | Setup            | RemHachnasot, RemHozaot | varchar(250) | varchar(500) | the shared upgrade's |
//   | ctKK             | Teur   | varchar(3500) | text        | the shared upgrade's type             |
//   | ItemsNuk and every ItemNuk | Item | varchar(10) | varchar(15) | the order lines' width         |
// Columns of base tables that no description types are typed from their use
// (codes of projects and contracts varchar(10), clause codes varchar(15),
// resources varchar(6), suppliers int, amounts float, months smalldatetime).
// Where only the use of a table is known:
//   - the key is the set of columns its statements pick one row by (ctHH_Tash Pr,Tpr,Num,Tash;
//     Bills Pr,Spk,Num; the budget tkz* tables Pr,Pakal,Num,...; SpkFiles Spk,Num); Rm and the
//     company tables that only a deletion check reads have none;
//   - ctHH_HiyuvKbl_2, ctHozFiles, Hm_Hitkabel, HozMisgeretDet, HmLog, HmDeleted, Tpr_Mash_Sp,
//     ctHH_Mash_Sp and the parametric item tables (ctParam, ctParamDesc, ctParamMash, by Sa)
//     take the keys that their creating statements or their readers give;
//   - texts without a width: remarks and journal texts varchar(250), descriptions varchar(50)
//     (clause descriptions 150), phone numbers varchar(20), e-mail and web addresses varchar(100);
//     flags smallint not null default 0; counts and codes integer;
//   - the expenses schema: expense projects and budget details integer; groups, clauses and
//     order numbers varchar(10), as the contract and invoice links hold them; BillNum varchar(36),
//     as it holds invoice numbers as well as bill numbers; employee codes varchar(20); firm codes
//     varchar(8);
//   - Setup.Num defaults to 1 because the default data writes the settings row without it.
// "DbKbl.dbo.Hm" in the statements of the expense link (finding an invoice by
// its expense project, group, clause and order number, and copying it to the
// actual expenses) names the project's own Hm: the same transaction writes
// the link into Hm and reads the row back under that name. There is no
// central invoices table; those statements read Hm of the project schema.

struct TColumnSpec
{
    const char *name;
    const char *type;        // PostgreSQL type text
    bool notNull;
    const char *defaultValue; // SQL expression, or nullptr
    bool identity;
};

struct TTableSpec
{
    const char *schema;  // "" = the project schema of the connection
    const char *name;
    std::span<const TColumnSpec> columns;
    const char *primaryKey;     // comma separated columns
    const char *primaryKeyName; // nullptr: the server names it
};

struct TIndexSpec
{
    const char *name;
    const char *table;
    const char *columns;
    bool unique;
};

struct TCheckSpec
{
    const char *name;
    const char *table;
    const char *column;
};

struct TForeignKeySpec
{
    const char *name;
    const char *table;
    const char *columns;
    const char *refTable;
    const char *refColumns;
};

// All tables, in creation order.
const std::vector<TTableSpec> &CatalogueTables();
// The table of that name (case ignored) in the project or the central
// schema; nullptr when not described.
const TTableSpec *FindCatalogueTable(const QString &name, const QString &schema = {});
const TColumnSpec *FindCatalogueColumn(const TTableSpec &table, const QString &column);

const std::vector<TIndexSpec> &CatalogueIndexes();
const std::vector<TCheckSpec> &CatalogueChecks();
const std::vector<TForeignKeySpec> &CatalogueForeignKeys();
// Names of the triggers the schema holds, with their tables.
const std::vector<std::pair<const char *, const char *>> &CatalogueTriggers();

// The column definition as it follows the column name in CREATE TABLE or
// ALTER TABLE … ADD COLUMN.
QString ColumnDefinition(const TColumnSpec &column);
// CREATE TABLE text of a table in the given schema.
QString CreateTableSql(const TTableSpec &table, const QString &schema);
// The central schemas that every customer database holds.
QStringList CentralSchemas();

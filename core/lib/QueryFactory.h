#pragma once

#include "core/data/SpeedQuery.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class TDatabase;
class TNukDatabase;

// Short-lived commands bound to a connection descriptor, one-value selects,
// schema look-ups and the builders of session temporary tables. Everything
// runs on the one connection that serves the descriptor, so temporary tables
// made here are seen by every later statement on that descriptor and on its
// clones, and vanish when that connection closes.

// A command on the descriptor's connection; the caller owns it.
std::unique_ptr<TSpeedQuery> NewSpeedQuery(TDatabase *database);

// A second descriptor named newName over the very connection (server session)
// that serves database: it shares its transactions and temporary tables and
// does not own the connection, so freeing it leaves that connection open.
// Parented to the descriptor's owner (the caller owns it when there is none).
TNukDatabase *CloneDatabase(TDatabase *database, const QString &newName);

// Runs one text (one or more statements).
void ExecSql(TDatabase *database, const QString &sql);

// The column "Result" (any case) of the first row; no row or Null gives the
// type's empty value ('', 0, 0.0, false, an invalid date-time).
QString SelectString(TDatabase *database, const QString &sql);
qint64 SelectInteger(TDatabase *database, const QString &sql);
double SelectFloat(TDatabase *database, const QString &sql);
bool SelectBoolean(TDatabase *database, const QString &sql);
QDateTime SelectDateTime(TDatabase *database, const QString &sql);
// The rows the server's planner expects a SELECT to return, from its
// statistics, without running it; -1 when it cannot be planned.
double PlannedRows(TDatabase *database, const QString &select);

// The server's clock, optionally cut to the minute.
QDateTime ServerNow(TDatabase *database, bool toMinute = false);
// True when a table (or view) of that name is visible: plain, schema-qualified
// or a three-part "Db.dbo.Table" name. A name that is not an identifier is
// never a table.
bool TableExists(TDatabase *database, const QString &tableName);
// False for the central expenses and company databases.
bool IsProjectDatabase(TDatabase *database);
// The value of a customer setting: the column of Setup_Ext1 when it has one,
// else of Setup; a string for text columns, a Boolean for flags, an integer
// or a double for numbers, else the value; Null stays Null except for texts
// (''). Throws "Field does not exist in setup or Setup_Ext1" when neither
// table has the column. The column is looked up in the catalogue before it
// reaches SQL.
QVariant GetSetupValue(TDatabase *database, const QString &column);
// A column of the project's row of Pr, typed like GetSetupValue.
QVariant GetPrValue(TDatabase *database, const QString &column, const QString &project);
// The Ym code of the shekel unit of YmMasad; '' when none.
QString ShekelUnitCode(TDatabase *database);

// Drops the session's temporary table of that name if it exists.
void DropTempTable(TDatabase *database, const QString &name);
// The session has a temporary table of that name (kept from an earlier build).
bool TempTableExists(TDatabase *database, const QString &name);
// Drops and creates a session temporary table; keys (';' or ',' list, may be
// empty) become its primary key. PostgreSQL keeps no clustered order: readers
// of a staged table order explicitly.
void CreateTempTable(TDatabase *database, const QString &name, const QString &definitions,
                     const QString &keys);
// Gathers the planner's statistics of a filled session table. The server's
// automatic analysis never visits temporary tables: without this a later
// join or aggregate over thousands of rows is planned as if the table were
// nearly empty and can run once per row. The builders below call it after
// filling; a caller that fills a table itself and then joins it calls it too.
// With columns (comma or semicolon separated), only those are sampled.
void AnalyzeTempTable(TDatabase *database, const QString &name, const QString &columns = QString());
// CreateTempTable with the column definitions of a source table.
void CreateTempTableLike(TDatabase *database, const QString &name, const QString &sourceTable,
                         const QString &keys);
// As CreateTempTableLike, with a further identity column IDN.
void CreateTempTableLikeIdn(TDatabase *database, const QString &name, const QString &sourceTable,
                            const QString &keys);
// Drops the permanent table if it exists and creates it; keys is a ',' list.
void RecreateTable(TDatabase *database, const QString &name, const QString &definitions, const QString &keys);

// Comma list of a table's column names (reserved words quoted); a name may be
// qualified ("DbKbl.dbo.Users").
QString TableColumnList(TDatabase *database, const QString &tableName);
// prefix + column name for every column, joined by ','.
QString TableFieldList(TDatabase *database, const QString &tableName, const QString &prefix);
// "name type" for every column, joined by ','; databaseName (may be empty)
// names the schema the table lives in.
QString TableColumnDefinitions(TDatabase *database, const QString &tableName, const QString &databaseName);

// Index of the first line that, upper-cased, begins with "WHERE "; -1 when none.
int FindWhereLine(const QStringList &lines);

// The PostgreSQL name of a table name of the system: "Db.dbo.T" becomes
// "db.t", a leading '#' (session table) is dropped. Empty when the name is
// not made of identifiers.
QString PgTableName(const QString &tableName);

// --- Datasets ---------------------------------------------------------------

class TField;
class TGetQuery;
class TNukTable;
class TQuery;
class TNukParams;

// A query with those names; it finds its connection through its database
// name. The caller owns it.
std::unique_ptr<TGetQuery> NewGetQuery(const QString &sessionName, const QString &databaseName);
// NewGetQuery with the descriptor's names, bound to the connection that
// serves the descriptor (its own one for a TNukDatabase).
std::unique_ptr<TGetQuery> NewDbQuery(TDatabase *database);
// A table dataset with the descriptor's names, owned by the descriptor's
// owner (the caller when there is none).
TNukTable *NewNukTable(TDatabase *database);
// ExecSQL of the query; a failure is raised again with the statement's
// message, '\r' and the query's SQL text.
void ExecQuery(TQuery &query);

// The next free number of field among the rows that share the current
// record's values of keyFields (comma list): max + 1, or 1. A Null date or
// number key counts the rows whose key is Null. A number handed
// out is reserved for this server session until it is written (another
// session asking meanwhile gets the next one), so two users never get the
// same number.
qint64 NextFieldNumber(TQuery &dataSet, const QString &fieldName, const QString &keyFields);
// Called by NextFieldNumber and NextFieldNumberText between their read of
// the stored maximum and the reservation (tests hold a second session's
// write there); unset in the programs.
extern std::function<void()> BeforeNumberReserved;
// NextFieldNumber over a table the caller names instead of the dataset's.
qint64 NextFieldNumberFor(const QString &tableName, const QString &fieldName, const QString &keyFields,
                          TQuery &dataSet);
// The next number of a text field, over the values that are whole numbers
// (a blank counts as 0; other texts do not count), as text; '' when no row
// counts. Reserved like NextFieldNumber.
QString NextFieldNumberText(TQuery &dataSet, const QString &fieldName, const QString &keyFields);
// The number of rows the dataset's SQL (without its ORDER BY lines) selects
// with its current parameter values.
int TableRecordCount(TQuery &dataSet);
// Adds to the destination table every column of the source table that it
// lacks (flags as smallint not null default 0, date-times to the minute);
// with dropExtra also drops the destination's columns that the source lacks
// (a column that cannot be dropped stays). Throws when a table is missing.
void AddMissingColumns(TDatabase *database, const QString &sourceTable, const QString &destinationTable,
                       bool dropExtra);

// The column type of a dataset field: varchar(size), integer, double
// precision, smallint not null default 0 (flags), timestamp(3), varchar(2500)
// (memo); other field types have none ('').
QString SqlTypeOfField(const TField &field);
// "name type" per field (data fields only when asked), joined by ','.
QString FieldDefinitions(const TQuery &dataSet, bool dataFieldsOnly);
// CreateTempTable with the definitions of the dataset's data fields.
void CreateTempTableFromFields(TDatabase *database, const QString &name, const TQuery &dataSet, const QString &keys);
// Stages the dataset's rows in the session temporary table named after the
// dataset and turns the dataset into a reader of that table, ordered by its
// index fields (the keys when it has none).
void QueryToTempTable(TDatabase *database, TNukTable &dataSet, const QString &keys);
// The dataset's select line becomes the comma list of its declared data
// fields.
void SelectDefinedFieldsOnly(TQuery &dataSet);
// The dataset's SQL lines that do not contain "ORDER BY" (any case).
QStringList SqlLinesWithoutOrderBy(const TQuery &dataSet);
// The dataset's parameter values into params, by name.
void AssignTableParamValues(TQuery &dataSet, TNukParams &params);
// Each parameter of the dataset onto the query's parameter of that name
// (made when missing): type and value.
void CopyTableParams(TQuery &dataSet, TQuery &query);

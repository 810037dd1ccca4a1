#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class DbConnection;
class TDatabase;

// Moving a project's (or sub-project's) rows as a whole: backup into a
// folder of text files, restore from such a folder or from another schema of
// the same database, deletion, repair of the project code and copy under
// another code. The tables come from the catalogue at run time.
//
// Scope: 0 project (every table with Pr), 1 sub-project (tables with Pr and
// Tpr named ct…, htm…, tpr…), 2 project contracts (ct… tables with Pr, tpr,
// tkzsp). "htmloghh" is always taken, "rm", "rm2" and "tmphahnasot" never.
//
// Writing operations run in one transaction with up to five passes over the
// tables (a child row may need its parent first); a table still failing in
// the fifth pass rolls everything back, shows the failure and abandons
// silently. Values from files are parsed as data, never run as SQL.
//
// Rows move between the server and the table files by COPY, streamed; the
// files keep the format older backups have (code page 1255, one SQL literal
// per value, header of column names). A character the code page lacks is
// written as '+CHAR(n)+' (UTF-16 units), a fraction of a second is kept, and
// a bytea value is written in the server's text form of it.

// Fills the session table tmptablesnamestable (TableName, IsOK=0).
void ListProjectTables(TDatabase *database, int scope);
// The tables of the scope, by name.
QStringList ProjectTables(TDatabase *database, int scope);

void BackupProject(TDatabase *database, int scope, const QString &project, const QString &folder,
                   const QString &subProject);
// Checks PrBackup.inf and every table file before anything is deleted; the
// converted files are held in memory until loaded.
void RestoreProjectFromBackup(TDatabase *database, int scope, const QString &project, const QString &folder,
                              const QString &subProject);
// The schemas a project can be restored from (other project schemas).
QStringList RestoreSourceSchemas(TDatabase *database);
// sourceSchema must be one of RestoreSourceSchemas.
void RestoreProjectFromDb(TDatabase *database, int scope, const QString &project, const QString &sourceSchema,
                          const QString &subProject);
// The project replaced by its rows in the source schema: refused (nothing
// deleted) unless the source holds the project; the delete and the copy run
// in one transaction, so a failed copy leaves the project as it was.
void ReplaceProjectFromDb(TDatabase *database, const QString &project, const QString &sourceSchema);
void DeleteProjectData(TDatabase *database, int scope, const QString &project, const QString &subProject);
// Every spelling of the code (letter case, trailing blanks) becomes project.
void RepairProjectCode(TDatabase *database, const QString &project);
// A table that cannot be copied is skipped; returns the skipped tables.
QStringList CopyProject(TDatabase *database, const QString &sourceProject, const QString &targetProject);

// The rows of a select with '?' values written as a table file (the values
// go into the COPY statement as quoted literals).
void DumpQueryToFile(TDatabase *database, const QString &file, const QString &sql, const QVariantList &values);
// Inserts the file's rows (columns the table lacks, or that the server
// computes, are skipped).
void LoadTableFromBackupFile(TDatabase *database, const QString &file, const QString &table, bool deleteFirst);

// The rows as multi-row INSERT statements with bound values (date-times as
// wall-clock text).
void InsertTableRows(DbConnection &c, const QString &table, const QStringList &columns, const QList<QVariantList> &rows);

// A value as the files write it: NULL, 1/0 for a flag, CONVERT(DATETIME,…,20)
// for a date-time, else quoted text with ' " ` LF CR as '+CHAR(n)+'.
QString FieldToSqlLiteral(const QVariant &value, bool isFlag);

// A parsed table file: its header and rows, values as texts, date-times or
// Null. Throws on a line that is not a list of such literals.
struct TBackupTable
{
    QStringList columns;
    QList<QVariantList> rows;
};
TBackupTable ReadBackupFile(const QString &file);
// A doubled apostrophe inside a quoted text stands for one.
QVariantList ParseBackupLine(const QString &line);

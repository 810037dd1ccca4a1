#pragma once

#include <QString>
#include <QStringList>

class TDatabase;
class TNukHttp;

// The maker's central catalogue (units, items, suppliers and the chapter /
// subject / group classification) taken from eight downloaded text files
// into the customer's tables in one transaction, and the process's HTTP
// client of the synchronisation and the price-index update.

// The process's synchronisation client (owned here); nullptr until
// CreateSyncHttp.
extern TNukHttp *SyncHttp;
void CreateSyncHttp();
// Frees the client and makes a new one.
void ResetSyncHttp();
void FreeSyncHttp();
// Called before each request of the synchronisation window; nothing to do.
void BeforeSyncRequest();

// The text with each double quote, back quote, line feed and carriage
// return written as '+CHAR(n)+' (the files' quoting inside a text).
QString SyncValuesText(const QString &text);

// The files are read as data: each line must be a list of values (numbers,
// NULL, quoted texts) for every column of the table in table order; the
// values are bound, never run as SQL. A line that is not such a list, or
// whose count differs from the table's columns, fails with its file and
// line number.

// Runs the first statement (one of the fixed clean-ups; may be empty), then
// inserts the file's rows. The file stays on disk.
void LoadTableFromTextFile(TDatabase *database, const QString &table, const QString &file,
                           const QString &firstStatement);
// Each line replaces the supplier of its first value. The file is deleted
// afterwards, also after an error.
void ReplaceSupplierRows(TDatabase *database, const QString &table, const QString &file);
// The eight files (units, items, suppliers, chapters, subjects, groups,
// their links, group items) in one transaction: on any error nothing of the
// catalogue changes and the error goes to the caller. The customer's own
// items (codes starting with "-") stay; suppliers missing from their file
// stay; skipSuppliers leaves the supplier table and its file alone.
void SyncCatalogTables(TDatabase *database, const QStringList &files, bool skipSuppliers);

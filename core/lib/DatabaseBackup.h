#pragma once

#include <QString>
#include <QStringList>

class DbConnection;
class TDatabase;

// Backup and restore of the whole database into a local file by the
// server's own dump tools (pg_dump / pg_restore of the server's version),
// run as child processes with their arguments as a list (no shell). The
// connection's password reaches the child only through its environment.
//
// A restore is refused while another session is connected to the database,
// and runs as one transaction: a file that cannot be restored whole changes
// nothing.
class TDatabaseBackup
{
public:
    // The file used last (settings "DMS", ContractsBackup), else
    // "DbKbl_FullBackup.bak".
    static QString LastFile();
    static void SetLastFile(const QString &file);
    // host, port, user and the database, as the child's arguments.
    static QStringList ConnectionArguments(DbConnection &connection);
    // Sessions on the same database other than this connection's.
    static int OtherSessions(TDatabase *database);
    // Throws NukError with the tool's message when it fails.
    static void Backup(TDatabase *database, const QString &file);
    static void Restore(TDatabase *database, const QString &file);
};

#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <memory>

class DbConnection;
class TDatabase;

// The server of a data source name: the "Server" of the settings group
// "ODBC.INI/<name>", else the configured database host. Empty means the
// built-in local database.
QString ServerOfDsn(const QString &dsn);

// An unopened connection to <server>, catalogue (schema) <catalog>, with the
// login given; the connection bootstrap sees it first. Square brackets are
// removed from server and catalogue.
std::unique_ptr<DbConnection> BuildAdoConnection(const QString &server, const QString &catalog,
                                                 const QString &user, const QString &password);

// Builds and opens a connection for the descriptor; a TNukDatabase owns it.
// With reg the connection is registered under the descriptor's name. Throws
// with the connection string (never a password) appended on failure.
bool ConnectDatabase(TDatabase *descriptor, bool reg);
// ConnectDatabase with registering.
void ConnectOrFail(TDatabase *descriptor);
// The descriptor's data source, login and registered connection, trying the
// configured built-in logins in turn.
void InitDatabaseParams(TDatabase *descriptor);

// The connection that serves a descriptor: a TNukDatabase's own, else the
// shared connection of its database name.
DbConnection *DatabaseConnection(TDatabase *descriptor);
// As DatabaseConnection, but throws when there is none.
DbConnection &RequireConnection(TDatabase *descriptor);

void BeginDbTransaction(TDatabase *descriptor);
void CommitDbTransaction(TDatabase *descriptor);
void RollbackDbTransaction(TDatabase *descriptor);

// Keeps the longest statement of the run (whole seconds) and its lines.
void LogSlowStatement(const QStringList &lines, const QElapsedTimer &start);

#pragma once

#include <QString>

class DbConnection;
class TDatabase;

// The one lock of every program's schema work at start-up (creating a new
// database's schema, seeding its default rows, the shared upgrade and each
// program's own steps), held on the descriptor's connection for the scope.
// Dizidu, Dunra and Zudevu starting together on one database take it in
// turn: the second one waits, then finds the first one's tables, columns and
// rows and adds nothing twice. It is one lock for the whole database, since
// the central schema is shared by every project schema.
class TSchemaStartLock
{
public:
    explicit TSchemaStartLock(TDatabase *database);
    ~TSchemaStartLock();
    TSchemaStartLock(const TSchemaStartLock &) = delete;
    TSchemaStartLock &operator=(const TSchemaStartLock &) = delete;

    // The lock's key as an SQL expression (tests hold the lock with it).
    static QString KeySql();

private:
    DbConnection &m_c;
};

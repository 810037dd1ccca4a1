#pragma once

#include "Database.h"

class DbConnection;

// A descriptor that holds its own connection. It owns the connection that
// ConnectDatabase gave it and frees it when destroyed; a descriptor lent a
// connection (CloneDatabase) does not own it.
class TNukDatabase : public TDatabase
{
    Q_OBJECT
public:
    explicit TNukDatabase(QObject *owner = nullptr) : TDatabase(owner) {}
    ~TNukDatabase() override;

    DbConnection *Connection = nullptr;
    bool OwnsConnection = false;

    // Gives the descriptor a connection; an owned previous one is freed.
    void SetConnection(DbConnection *connection, bool owns);
};

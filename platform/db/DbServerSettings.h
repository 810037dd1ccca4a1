#pragma once

#include <QString>

// Where the project database lives: the built-in local cluster (empty host)
// or a shared server. Read from the settings group "Database"; a password is
// never part of these settings (it comes from ~/.pgpass or the keyring).
struct DbServerSettings
{
    QString host;     // empty: the local cluster; a path: a socket folder
    int port = 5432;
    QString database; // the PostgreSQL database that holds every schema
    QString schema;   // the project schema
    QString user;
    QString sslMode;

    bool isLocal() const { return host.isEmpty(); }
    static DbServerSettings load();
};

#pragma once

#include <QHash>
#include <QString>

class DbConnection;

// The login-time schema additions: the rights columns of the users table, a
// few setup columns every program needs before its data module opens, the
// supplier-update table and the columns of the supplier link table. Each is
// tested by the columns the catalogue lists for its table and added when
// missing; a database that is up to date is only read.
//
// Central tables (users, supplier updates, supplier links) are those of the
// schema dbkbl; the others are the connection's project schema. A
// connection made by the connection bootstrap (a hosted database) is left
// alone, as is every table when the bootstrap built the connection string.
// Errors propagate; additions already made stay.
void AddRightsColumnsOn(DbConnection &connection);

// One column of the users table as the catalogue names and types it.
struct TUsersColumn
{
    QString name;     // as the catalogue spells it (lower case)
    QString dataType; // information_schema data_type
};

// The columns of dbkbl.users keyed by lower-cased name: the rights catalogue
// that every column name from a caller is checked against before it reaches
// SQL. Read afresh on each call.
QHash<QString, TUsersColumn> UsersColumns(DbConnection &connection);

// The schema of a central table: dbkbl, or the project schema itself when the
// bootstrap built the connection (a hosted database keeps its central tables
// in its own schema).
QString CentralSchema(DbConnection &connection);

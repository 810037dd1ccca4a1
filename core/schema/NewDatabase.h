#pragma once

#include <QString>

class DbConnection;
class TDatabase;

// Creates the customer database at the full version-104 shape on the
// connection: the central schemas and the project schema of its search path,
// every table of the catalogue that is missing, its keys, indexes,
// constraints, triggers and seed rows; then runs the shared upgrade (which
// finds everything present) and stamps the version. Safe to run on a
// database that already has some or all of it.
void CreateDatabaseSchema(DbConnection &connection);
// The same on the descriptor's connection.
void CreateDatabaseSchema(TDatabase *database);

// Start-up: an empty project schema (no table Pr) is created whole; an
// existing database goes through the shared upgrade with its gate.
void PrepareDatabaseSchema(TDatabase *database);

// The connection's project schema as SQL may name it: its name from the
// settings, lower-cased ("nuk" when none), checked to be a plain identifier
// (letters, digits, underscores); any other name throws before it reaches SQL.
QString ProjectSchemaName(DbConnection &connection);

/*
 * Replaces or releases a descriptor's connection; an owned one is unregistered, if the application
 * object still exists, before it is freed.
 */
#include "NukDatabase.h"

#include "AppNuk.h"
#include "platform/db/DbConnection.h"

TNukDatabase::~TNukDatabase()
{
    SetConnection(nullptr, false);
    // A borrowed connection stays registered under its own names only.
    if (AppObjectExists())
        AppObject()->UnregisterDescriptor(this);
}

void TNukDatabase::SetConnection(DbConnection *connection, bool owns)
{
    // Without this test, setting an owned connection again would free it and then store it.
    if (Connection == connection) {
        OwnsConnection = owns;
        return;
    }
    if (Connection && OwnsConnection) {
        if (AppObjectExists())
            AppObject()->UnregisterConnection(Connection);
        delete Connection;
    }
    Connection = connection;
    OwnsConnection = owns;
}

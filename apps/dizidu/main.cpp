// Dizidu: until its windows exist, the program prepares the built-in local
// database (creates the private cluster, starts it, creates or upgrades the
// customer database) and says so.
#include "core/data/AppNuk.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/SessionFolder.h"
#include "core/dms/DmsConnectionTextSource.h"
#include "core/dms/DmsLib.h"
#include "core/schema/NewDatabase.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Dizidu"));
    if (RunSetupIniLauncher())
        return 0;
    TDmsConnectionTextSource connectionTexts;
    SetConnectionTextSource(&connectionTexts);
    try {
        TNukDatabase db;
        db.setObjectName(QStringLiteral("Database1"));
        db.DatabaseName = QStringLiteral("DB");
        InitAppDatabase(&db, QStringLiteral("Dizidu"));
        PrepareDatabaseSchema(&db);
        std::printf("The local database is ready (schema version 104).\n");
    } catch (const NukError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    DestroyAppObject();
    return 0;
}

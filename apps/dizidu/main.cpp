// Dizidu: until its windows exist, the program prepares the built-in local
// database (creates the private cluster, starts it, creates the schemas) and
// says so.
#include "core/data/AppNuk.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/SessionFolder.h"
#include "core/data/SpeedQuery.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Dizidu"));
    try {
        TNukDatabase db;
        db.setObjectName(QStringLiteral("Database1"));
        db.DatabaseName = QStringLiteral("DB");
        InitAppDatabase(&db, QStringLiteral("Dizidu"));
        auto q = CreateSpeedQuery(&db);
        q->SQL << QStringLiteral("CREATE SCHEMA IF NOT EXISTS nuk; CREATE SCHEMA IF NOT EXISTS dbkbl;"
                                 " CREATE SCHEMA IF NOT EXISTS companydb; CREATE SCHEMA IF NOT EXISTS zoredavov;");
        q->ExecSQL();
        std::printf("The local database is ready (schemas nuk, dbkbl, companydb, zoredavov).\n");
    } catch (const NukError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    DestroyAppObject();
    return 0;
}

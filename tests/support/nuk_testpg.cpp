// Starts or stops the throw-away PostgreSQL cluster of a test run.
#include "TestServer.h"
#include "core/data/AppNuk.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "dizidu/contracts/ContractsUpgrade.h"
#include "platform/base/NukError.h"
#include "platform/base/SecretStore.h"
#include "platform/base/Settings.h"
#include "platform/db/LocalServer.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

namespace {

// A new database takes a few schema steps at the programs' first start (a
// column follows the width another one was given). The template takes them
// now, as that first start would, so that a test's start-up finds nothing to
// change: its database can then be reset and handed to the next test of the
// process instead of being dropped and cloned again.
void UpgradeTemplate(const TestServer &s, const QString &folder)
{
    const QString home = folder + QStringLiteral("/template-home");
    QDir().mkpath(home);
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toLocal8Bit());
    NukSettings::setValue(QStringLiteral("Database"), QStringLiteral("Host"), s.socketDir);
    NukSettings::setValue(QStringLiteral("Database"), QStringLiteral("Port"), s.port);
    NukSettings::setValue(QStringLiteral("Database"), QStringLiteral("Name"), TestServer::templateName());
    NukSettings::setValue(QStringLiteral("Database"), QStringLiteral("Schema"), QStringLiteral("nuk"));
    NukSettings::setValue(QStringLiteral("Database"), QStringLiteral("User"), LocalServer::superUser());
    SecretStore::install(std::make_unique<MemorySecretStore>());
    {
        TNukDatabase descriptor;
        descriptor.setObjectName(QStringLiteral("Database1"));
        descriptor.DatabaseName = QStringLiteral("DB");
        descriptor.Params << QStringLiteral("DATABASE NAME=nuk");
        InitDatabaseParams(&descriptor);
        UpgradeDatabaseSchema(&descriptor);
        TContractsUpgrade(&descriptor).Run(true);
    }
    DestroyAppObject();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || (args[1] != QLatin1String("start") && args[1] != QLatin1String("stop"))) {
        std::fprintf(stderr, "usage: nuk_testpg start|stop <folder>\n");
        return 2;
    }
    try {
        if (args[1] == QLatin1String("start")) {
            const TestServer s = TestServer::start(args[2]);
            UpgradeTemplate(s, args[2]);
            std::printf("test cluster running: %s (socket %s)\n", qPrintable(s.dataDir), qPrintable(s.socketDir));
        } else {
            TestServer::stop(args[2]);
            std::printf("test cluster stopped\n");
        }
    } catch (const NukError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

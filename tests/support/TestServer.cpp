/*
 * Creates and tears down a throw-away PostgreSQL cluster, using server.ini as the only link
 * between processes. Starting first stops whatever cluster the file records, then builds an empty
 * one, writes its location and fills the template database. Loading and stopping work purely from
 * that file.
 */
#include "TestServer.h"

#include "TemplateSchema.h"
#include "platform/base/NukError.h"
#include "platform/db/LocalServer.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

static QString infoFile(const QString &folder)
{
    return folder + QStringLiteral("/server.ini");
}

TestServer TestServer::load(const QString &folder)
{
    const QString dir = folder.isEmpty() ? QString::fromLocal8Bit(qgetenv("NUK_TEST_PG")) : folder;
    QSettings ini(infoFile(dir), QSettings::IniFormat);
    TestServer s;
    s.dataDir = ini.value(QStringLiteral("dataDir")).toString();
    s.socketDir = ini.value(QStringLiteral("socketDir")).toString();
    // A missing file yields an empty dataDir and port 5432; stop() takes the empty dataDir as
    // nothing to stop.
    s.port = ini.value(QStringLiteral("port"), 5432).toInt();
    return s;
}

static bool postgresCanReach(const QString &dir)
{
    if (!LocalServer::runningAsRoot())
        return true;
    // Asks as postgres itself; a runuser that fails to launch returns a negative code, so it
    // counts as unreachable.
    return QProcess::execute(QStringLiteral("runuser"),
                             {QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"),
                              QStringLiteral("test"), QStringLiteral("-x"), dir}) == 0;
}

TestServer TestServer::start(const QString &folder)
{
    // Must precede the rewrite of server.ini, which still names the old cluster.
    stop(folder);
    QDir().mkpath(folder);
    TestServer s;
    if (postgresCanReach(folder)) {
        s.dataDir = folder + QStringLiteral("/data");
    } else {
        QTemporaryDir tmp(QStringLiteral("/tmp/nuk-testpg-XXXXXX"));
        // The cluster must outlive this scope.
        tmp.setAutoRemove(false);
        s.dataDir = tmp.path() + QStringLiteral("/data");
        // Mode 0711 lets postgres pass through without listing the folder.
        QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                              | QFile::ExeGroup | QFile::ExeOther);
    }
    QDir(s.dataDir).removeRecursively();
    s.socketDir = LocalServer::defaultSocketDir(s.dataDir);
    LocalServer server(s.dataDir, s.socketDir, s.port);
    server.ensureCluster();
    // Trades crash durability for speed, since the data is disposable.
    server.start({QStringLiteral("fsync=off"), QStringLiteral("synchronous_commit=off"),
                  QStringLiteral("full_page_writes=off"), QStringLiteral("max_connections=300")});
    {
        // The scope's end flushes the file to disk before the template is built.
        QSettings ini(infoFile(folder), QSettings::IniFormat);
        ini.setValue(QStringLiteral("dataDir"), s.dataDir);
        ini.setValue(QStringLiteral("socketDir"), s.socketDir);
        ini.setValue(QStringLiteral("port"), s.port);
    }
    BuildTemplateDatabase(s);
    return s;
}

void TestServer::stop(const QString &folder)
{
    const TestServer s = load(folder);
    if (s.dataDir.isEmpty())
        return;
    LocalServer(s.dataDir, s.socketDir, s.port).stop();
}

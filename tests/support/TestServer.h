#pragma once

#include <QString>

// Where the test run's cluster lives. The folder named by NUK_TEST_PG (in
// the build tree) holds "server.ini" with the data folder, socket folder and
// port; the data folder is inside it unless the postgres user cannot reach
// the build tree (then it is a private folder under /tmp).
struct TestServer
{
    QString dataDir;
    QString socketDir;
    int port = 5432;

    static QString templateName() { return QStringLiteral("nuk_template"); }
    // Reads server.ini of the folder (default: $NUK_TEST_PG).
    static TestServer load(const QString &folder = {});
    // Starts a fresh cluster for the folder and builds the template database.
    static TestServer start(const QString &folder);
    static void stop(const QString &folder);
};

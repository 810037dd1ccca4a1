#pragma once

#include "TestServer.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <memory>

class TNukDatabase;

// A database of the test run's cluster in the template's state, for one
// test. It points the program's settings at itself (host = the socket
// folder), installs an in-memory secret store, and is given up at the end.
// Its own admin connection checks results apart from the code under test.
// The first one of a process is cloned from the template; a later one may
// reuse a database the process gave up, brought back to the template's rows
// and sequences (one whose definitions a test changed is dropped instead),
// so the name may repeat between tests of a process.
class TestDatabase
{
public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    const QString &name() const { return m_name; }
    const TestServer &server() const { return m_server; }

    // A connected project descriptor (database name "DB"), owned by the
    // fixture; created on first call.
    TNukDatabase *descriptor();

    // Runs SQL on the admin connection; fails the test with the driver's
    // text and the statement on error.
    QSqlQuery exec(const QString &sql);
    // The first column of the first row (invalid when no row).
    QVariant value(const QString &sql);
    QSqlDatabase admin() const;

private:
    TestServer m_server;
    QString m_name;
    QString m_adminName;
    std::unique_ptr<TNukDatabase> m_descriptor;
};

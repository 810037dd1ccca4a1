#pragma once

#include "TestServer.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <memory>

class TNukDatabase;

// A fresh database of the test run's cluster, cloned from the template, for
// one test. It points the program's settings at itself (host = the socket
// folder), installs an in-memory secret store, and drops itself at the end.
// Its own admin connection checks results apart from the code under test.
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

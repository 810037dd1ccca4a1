#include "TestDatabase.h"

#include "core/data/AppNuk.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "platform/base/SecretStore.h"
#include "platform/base/Settings.h"
#include "platform/db/LocalServer.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QSqlError>
#include <QRegularExpression>
#include <QTest>
#include <unistd.h>

namespace {

QAtomicInt g_counter;

QSqlDatabase openAdmin(const QString &connName, const TestServer &s, const QString &database)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connName);
    db.setHostName(s.socketDir);
    db.setPort(s.port);
    db.setUserName(LocalServer::superUser());
    db.setDatabaseName(database);
    if (!db.open())
        qFatal("test cluster not reachable: %s", qPrintable(db.lastError().text()));
    return db;
}

} // namespace

TestDatabase::TestDatabase()
{
    m_server = TestServer::load();
    if (m_server.socketDir.isEmpty())
        qFatal("NUK_TEST_PG names no running test cluster");
    QString label = QCoreApplication::applicationName().toLower();
    label.remove(QRegularExpression(QStringLiteral("[^a-z0-9_]")));
    m_name = QStringLiteral("t_%1_%2_%3").arg(label.left(30)).arg(getpid()).arg(g_counter.fetchAndAddRelaxed(1));
    {
        const QString boot = m_name + QStringLiteral("_boot");
        {
            QSqlDatabase db = openAdmin(boot, m_server, QStringLiteral("postgres"));
            QSqlQuery q(db);
            // A file copy of the template takes half the server's time of the
            // default, which writes the whole template through the log; the
            // cluster runs without fsync, so its checkpoints cost little.
            if (!q.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 STRATEGY FILE_COPY").arg(m_name, TestServer::templateName())))
                qFatal("cannot create test database: %s", qPrintable(q.lastError().text()));
            db.close();
        }
        QSqlDatabase::removeDatabase(boot);
    }
    m_adminName = m_name + QStringLiteral("_admin");
    openAdmin(m_adminName, m_server, m_name);

    NukSettings::setValue(QStringLiteral("Database"), QStringLiteral("Host"), m_server.socketDir);
    NukSettings::setValue(QStringLiteral("Database"), QStringLiteral("Port"), m_server.port);
    NukSettings::setValue(QStringLiteral("Database"), QStringLiteral("Name"), m_name);
    NukSettings::setValue(QStringLiteral("Database"), QStringLiteral("Schema"), QStringLiteral("nuk"));
    NukSettings::setValue(QStringLiteral("Database"), QStringLiteral("User"), LocalServer::superUser());
    SecretStore::install(std::make_unique<MemorySecretStore>());
}

TestDatabase::~TestDatabase()
{
    m_descriptor.reset();
    DestroyAppObject();
    {
        QSqlDatabase db = QSqlDatabase::database(m_adminName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_adminName);
    const QString drop = m_name + QStringLiteral("_drop");
    {
        QSqlDatabase db = openAdmin(drop, m_server, QStringLiteral("postgres"));
        QSqlQuery(db).exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
        db.close();
    }
    QSqlDatabase::removeDatabase(drop);
}

TNukDatabase *TestDatabase::descriptor()
{
    if (!m_descriptor) {
        m_descriptor = std::make_unique<TNukDatabase>();
        m_descriptor->setObjectName(QStringLiteral("Database1"));
        m_descriptor->DatabaseName = QStringLiteral("DB");
        m_descriptor->Params << QStringLiteral("DATABASE NAME=nuk");
        InitDatabaseParams(m_descriptor.get());
    }
    return m_descriptor.get();
}

QSqlDatabase TestDatabase::admin() const
{
    return QSqlDatabase::database(m_adminName, false);
}

QSqlQuery TestDatabase::exec(const QString &sql)
{
    QSqlQuery q(admin());
    if (!q.exec(sql))
        qFatal("admin SQL failed: %s\n%s", qPrintable(q.lastError().text()), qPrintable(sql));
    return q;
}

QVariant TestDatabase::value(const QString &sql)
{
    QSqlQuery q = exec(sql);
    return q.next() ? q.value(0) : QVariant();
}

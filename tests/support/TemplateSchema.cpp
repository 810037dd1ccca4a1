#include "TemplateSchema.h"

#include "TestServer.h"
#include "platform/base/NukError.h"
#include "platform/db/LocalServer.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

void run(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw NukError(q.lastError().text() + QStringLiteral("\n") + sql);
}

} // namespace

void BuildTemplateDatabase(const TestServer &server)
{
    const QString admin = QStringLiteral("nuk_template_admin");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), admin);
        db.setHostName(server.socketDir);
        db.setPort(server.port);
        db.setUserName(LocalServer::superUser());
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open())
            throw NukError(db.lastError().text());
        run(db, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(TestServer::templateName()));
        run(db, QStringLiteral("CREATE DATABASE %1").arg(TestServer::templateName()));
        db.close();
        db.setDatabaseName(TestServer::templateName());
        if (!db.open())
            throw NukError(db.lastError().text());
        // The schemas of every database of the customer.
        for (const char *schema : {"nuk", "dbkbl", "companydb", "zoredavov"})
            run(db, QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(QLatin1String(schema)));
        db.close();
    }
    QSqlDatabase::removeDatabase(admin);
}

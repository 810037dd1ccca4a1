/*
 * Builds the template in two stages. A plain Qt connection to the server's postgres database drops
 * any old template and creates an empty one, then a DbConnection opens that and
 * CreateDatabaseSchema fills it. An SQL or connection error in the first stage is thrown as
 * NukError.
 */
#include "TemplateSchema.h"

#include "TestServer.h"
#include "core/schema/NewDatabase.h"
#include "platform/db/DbConnection.h"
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
    // The inner block destroys the QSqlDatabase handle before removeDatabase, which Qt requires to
    // release the connection cleanly.
    const QString admin = QStringLiteral("nuk_template_admin");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), admin);
        db.setHostName(server.socketDir);
        db.setPort(server.port);
        db.setUserName(LocalServer::superUser());
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open())
            throw NukError(db.lastError().text());
        // Sent one by one, because PostgreSQL refuses to drop or create a database inside a
        // transaction.
        run(db, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(TestServer::templateName()));
        run(db, QStringLiteral("CREATE DATABASE %1").arg(TestServer::templateName()));
        db.close();
        db.setDatabaseName(TestServer::templateName());
        if (!db.open())
            throw NukError(db.lastError().text());
        db.close();
    }
    QSqlDatabase::removeDatabase(admin);
    // The customer database at the current schema version: every schema and
    // table, keys, indexes, triggers and seed rows.
    DbConnection connection(QStringLiteral("nuk_template"));
    connection.setConnectionString(
        QStringLiteral("Provider=QPSQL;Data Source=%1;Port=%2;Database=%3;initial catalog=nuk;User Id=%4")
            .arg(server.socketDir, QString::number(server.port), TestServer::templateName(), LocalServer::superUser()));
    connection.open();
    CreateDatabaseSchema(connection);
    // PostgreSQL will not clone a database while other sessions use it.
    connection.close();
}

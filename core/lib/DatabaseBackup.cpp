/*
 * Backs up and restores the connected database by running the PostgreSQL dump tools as child
 * processes. Backup and Restore both resolve the connection, have ConnectionArguments describe it
 * as an argument list and pass that to runTool, which blocks until the tool ends and turns a
 * failed run into a NukError. Restore first waits for other client sessions to go. Neither
 * operation reads or updates the remembered file name; that is left to the caller.
 */
#include "DatabaseBackup.h"

#include "MultiLanguage.h"
#include "core/data/ConnectionSetup.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"
#include "platform/db/DbConnection.h"
#include "platform/db/LocalServer.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

namespace {

// Runs the tool and waits for it; its error output is the failure's text.
void runTool(DbConnection &connection, const QString &tool, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString password = connection.settings().password;
    // The child inherits the program's whole environment. Without the removal, a PGPASSWORD set
    // outside the program would be used for a connection that has no password of its own.
    if (!password.isEmpty())
        environment.insert(QStringLiteral("PGPASSWORD"), password);
    else
        environment.remove(QStringLiteral("PGPASSWORD"));
    process.setProcessEnvironment(environment);
    // Keeps the tool's normal output out of the error text read below.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(LocalServer::binDir() + QLatin1Char('/') + tool, arguments);
    if (!process.waitForStarted(30000))
        throw NukError(LangText("Cannot run ", "לא ניתן להפעיל את ") + tool);
    // A large database takes its time: no limit once it runs.
    process.waitForFinished(-1);
    // The exit code means something only after a normal exit, so a crashed tool is caught by its
    // status first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        throw NukError(tool + QStringLiteral(": ") + error);
    }
}

} // namespace

QString TDatabaseBackup::LastFile()
{
    const QString file = NukSettings::value(QStringLiteral("DMS"), QStringLiteral("ContractsBackup")).toString();
    return file.isEmpty() ? QStringLiteral("DbKbl_FullBackup.bak") : file;
}

void TDatabaseBackup::SetLastFile(const QString &file)
{
    NukSettings::setValue(QStringLiteral("DMS"), QStringLiteral("ContractsBackup"), file);
}

QStringList TDatabaseBackup::ConnectionArguments(DbConnection &connection)
{
    const QSqlDatabase db = connection.database();
    QStringList arguments;
    // Parts the connection does not set are left out, and the tool then uses its own defaults for
    // them.
    if (!db.hostName().isEmpty())
        arguments << QStringLiteral("--host=") + db.hostName();
    if (db.port() > 0)
        arguments << QStringLiteral("--port=") + QString::number(db.port());
    if (!db.userName().isEmpty())
        arguments << QStringLiteral("--username=") + db.userName();
    // With --no-password the tool fails instead of prompting. A prompt would leave runTool waiting
    // without end.
    arguments << QStringLiteral("--no-password") << QStringLiteral("--dbname=") + db.databaseName();
    return arguments;
}

int TDatabaseBackup::OtherSessions(TDatabase *database)
{
    // Only this connection's own backend is excluded, so a second connection opened by the same
    // program counts as another session.
    QSqlQuery q = RequireConnection(database).exec(
        // Users' sessions only: the server's own workers (autovacuum) come
        // and go by themselves.
        QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname=current_database() AND pid<>pg_backend_pid() "
                       "AND backend_type='client backend'"));
    return q.next() ? q.value(0).toInt() : 0;
}

void TDatabaseBackup::Backup(TDatabase *database, const QString &file)
{
    DbConnection &connection = RequireConnection(database);
    // The custom format is one that pg_restore can read; a plain SQL dump is not.
    runTool(connection, QStringLiteral("pg_dump"),
            ConnectionArguments(connection) << QStringLiteral("--format=custom") << QStringLiteral("--file=") + file);
}

void TDatabaseBackup::Restore(TDatabase *database, const QString &file)
{
    DbConnection &connection = RequireConnection(database);
    // A session that has just disconnected is listed until its server
    // process ends: such ones get two seconds.
    for (int wait = 0; wait < 20 && OtherSessions(database) > 0; ++wait)
        QThread::msleep(100);
    // Counted afresh, because the loop ends either at zero sessions or after 20 rounds of 100 ms.
    if (OtherSessions(database) > 0)
        throw NukError(LangText("Other users are connected to the database. Disconnect them before restoring.",
                                "משתמשים אחרים מחוברים לבסיס הנתונים. יש לנתק אותם לפני השיחזור."));
    // One transaction: a damaged or partial file leaves the database as it
    // was.
    runTool(connection, QStringLiteral("pg_restore"),
            ConnectionArguments(connection) << QStringLiteral("--clean") << QStringLiteral("--if-exists")
                                            << QStringLiteral("--single-transaction") << QStringLiteral("--exit-on-error")
                                            << QStringLiteral("--no-owner") << file);
}

/*
 * Manages one PostgreSQL cluster by running the server's own tools, initdb and pg_ctl, as child
 * processes. They are launched through run, which switches to the postgres user when the caller is
 * root, while prepareFolder makes the folders accessible to that same user. ensureCluster has to
 * come before start on a new data folder, because pg_ctl can only start a folder that initdb has
 * filled. Success is read from exit codes, and the captured output goes into the exceptions.
 */
#include "LocalServer.h"

#include "platform/base/NukError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <unistd.h>

LocalServer::LocalServer(QString dataDir, QString socketDir, int port)
    : m_dataDir(std::move(dataDir)), m_socketDir(std::move(socketDir)), m_port(port)
{
}

bool LocalServer::runningAsRoot()
{
    return geteuid() == 0;
}

QString LocalServer::binDir()
{
    // A set, non-empty variable replaces the built-in folder; an empty one counts as not set.
    const QByteArray env = qgetenv("NUK_PG_BINDIR");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStringLiteral("/usr/lib/postgresql/15/bin");
}

QString LocalServer::defaultDataDir()
{
    if (runningAsRoot())
        return QStringLiteral("/var/lib/nuk-systems/localdb");
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base + QStringLiteral("/nuk-systems/localdb");
}

QString LocalServer::defaultSocketDir(const QString &dataDir)
{
    // The path is made absolute first, so a relative and an absolute spelling of one folder lead
    // to the same socket folder. Ten hex digits keep the result short: user 1000 gets
    // /tmp/nukpg-1000- and those digits.
    const QByteArray hash = QCryptographicHash::hash(QFileInfo(dataDir).absoluteFilePath().toUtf8(),
                                                     QCryptographicHash::Sha1).toHex().left(10);
    return QStringLiteral("/tmp/nukpg-%1-%2").arg(geteuid()).arg(QString::fromLatin1(hash));
}

// Returns the exit code, or -1 when the program crashed. It throws when the process can't be
// started; as root that process is runuser, so a missing tool then shows up as a non-zero code
// instead.
int LocalServer::run(const QString &program, const QStringList &args, QString *output) const
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QString exe = binDir() + QLatin1Char('/') + program;
    if (runningAsRoot()) {
        p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                                       QStringLiteral("--"), exe} + args);
    } else {
        p.start(exe, args);
    }
    if (!p.waitForStarted(10000))
        throw NukError(QStringLiteral("Can not start %1").arg(exe));
    // A tool that tries to read input meets the end of the stream instead of waiting for an
    // answer.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Creates a folder that the server's user owns and no one else can enter.
void LocalServer::prepareFolder(const QString &path) const
{
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The folder was created by root with owner-only rights, so without the change of owner the
    // postgres user could not enter it.
    if (runningAsRoot()) {
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("postgres:postgres"), path});
    }
}

void LocalServer::ensureCluster()
{
    // initdb writes this file, so its presence marks an existing cluster and later calls leave the
    // folder alone.
    if (QFile::exists(m_dataDir + QStringLiteral("/PG_VERSION")))
        return;
    QDir().mkpath(QFileInfo(m_dataDir).absolutePath());
    prepareFolder(m_dataDir);
    QString out;
    const int rc = run(QStringLiteral("initdb"),
                       {QStringLiteral("-D"), m_dataDir, QStringLiteral("-U"), superUser(),
                        QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"),
                        QStringLiteral("UTF8"), QStringLiteral("--locale-provider=icu"),
                        QStringLiteral("--icu-locale=he-IL"), QStringLiteral("--locale=C.UTF-8"),
                        QStringLiteral("--no-sync")},
                       &out);
    if (rc != 0)
        throw NukError(QStringLiteral("initdb failed:\n") + out);
}

// pg_ctl status exits with 0 only for a running server; a stopped one and a folder without a
// cluster both count as not running.
bool LocalServer::isRunning() const
{
    return run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_dataDir, QStringLiteral("status")}) == 0;
}

void LocalServer::start(const QStringList &serverOptions)
{
    if (isRunning())
        return;
    prepareFolder(m_socketDir);
    // pg_ctl passes these options through a shell, which is why the empty address list is quoted
    // and why an extra option containing spaces needs its own quoting. The port still matters
    // without TCP, as it is part of the socket's file name.
    QStringList opts{QStringLiteral("-k"), m_socketDir, QStringLiteral("-p"), QString::number(m_port),
                     QStringLiteral("-c"), QStringLiteral("listen_addresses=''"),
                     QStringLiteral("-c"), QStringLiteral("unix_socket_permissions=0700")};
    for (const QString &o : serverOptions)
        opts << QStringLiteral("-c") << o;
    const QString log = m_dataDir + QStringLiteral("/server.log");
    QString out;
    // -w makes pg_ctl wait until the server accepts connections, for at most 60 seconds, which
    // stays below the 120 seconds that run waits.
    const int rc = run(QStringLiteral("pg_ctl"),
                       {QStringLiteral("-D"), m_dataDir, QStringLiteral("-l"), log, QStringLiteral("-w"),
                        QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-o"),
                        opts.join(QLatin1Char(' ')), QStringLiteral("start")},
                       &out);
    if (rc != 0) {
        QFile f(log);
        QString tail;
        if (f.open(QIODevice::ReadOnly))
            tail = QString::fromLocal8Bit(f.readAll()).right(2000);
        throw NukError(QStringLiteral("The local database server did not start:\n") + out + tail);
    }
}

// Fast mode ends open sessions and rolls back their transactions instead of waiting for them. The
// exit code is ignored, so stopping a server that isn't running is no error.
void LocalServer::stop()
{
    run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_dataDir, QStringLiteral("-m"),
                                   QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")});
}

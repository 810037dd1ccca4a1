#pragma once

#include <QString>
#include <QStringList>

// A private PostgreSQL cluster of the current user: created with initdb on
// first use and started with pg_ctl on a Unix socket only, with no TCP port.
// initdb and the server refuse to run as root; then the cluster's folder
// belongs to the "postgres" system user and the server runs as that user.
// The same code starts the test suite's throw-away cluster.
class LocalServer
{
public:
    LocalServer(QString dataDir, QString socketDir, int port = 5432);

    // The user's own cluster folder (under the XDG data folder, or a system
    // folder that the postgres user can reach when running as root).
    static QString defaultDataDir();
    // A short socket folder for a data folder (socket paths are limited to
    // about 100 bytes).
    static QString defaultSocketDir(const QString &dataDir);
    static QString binDir();
    static bool runningAsRoot();

    // Creates the cluster when the folder holds none. Throws NukError.
    void ensureCluster();
    // Starts the server unless it runs already; extra "-c name=value"
    // options go to the server. Throws NukError with the server's log.
    void start(const QStringList &serverOptions = {});
    void stop();
    bool isRunning() const;

    const QString &dataDir() const { return m_dataDir; }
    const QString &socketDir() const { return m_socketDir; }
    int port() const { return m_port; }
    // The superuser that initdb created; local connections are trusted on
    // the private socket.
    static QString superUser() { return QStringLiteral("nuk"); }

private:
    int run(const QString &program, const QStringList &args, QString *output = nullptr) const;
    void prepareFolder(const QString &path) const;

    QString m_dataDir;
    QString m_socketDir;
    int m_port;
};

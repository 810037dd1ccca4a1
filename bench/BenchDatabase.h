#pragma once

#include "platform/db/LocalServer.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Benchmarks run outside CTest: each starts its own throw-away cluster in the
// build tree, works on one fresh database and stops the cluster at the end.
// The cluster is stopped on any other end too (a failed check's abort, a
// crash, a kill): a small watchdog process waits for the benchmark to go and
// stops it then. Construct it after benchmark::Initialize, so that --help
// and bad arguments start nothing.
class BenchDatabase
{
public:
    BenchDatabase()
    {
        m_folder = QCoreApplication::applicationDirPath() + QStringLiteral("/bench-pg-")
                   + QCoreApplication::applicationName();
        // The test database writes its connection into the settings; a
        // benchmark keeps them in a home of its own, never the user's.
        const QString home = m_folder + QStringLiteral("-home");
        QDir().mkpath(home + QStringLiteral("/run"));
        QFile::setPermissions(home + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", home.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", (home + QStringLiteral("/run")).toLocal8Bit());
        const TestServer server = TestServer::start(m_folder);
        startWatchdog(server.dataDir);
        qputenv("NUK_TEST_PG", m_folder.toLocal8Bit());
        m_db = std::make_unique<TestDatabase>();
    }
    ~BenchDatabase()
    {
        m_db.reset();
        TestServer::stop(m_folder);
        stopWatchdog();
    }
    BenchDatabase(const BenchDatabase &) = delete;
    BenchDatabase &operator=(const BenchDatabase &) = delete;
    TestDatabase &db() { return *m_db; }

private:
    // Forks the watchdog: it blocks on a pipe whose writing end only this
    // process holds. A normal end writes 'q' first (the cluster is already
    // stopped); any other end closes the pipe unwritten, and the watchdog
    // runs pg_ctl stop itself. Everything it needs is prepared before the
    // fork, so the child calls only async-signal-safe functions.
    void startWatchdog(const QString &dataDir)
    {
        std::vector<std::string> args;
        if (LocalServer::runningAsRoot())
            args = {"runuser", "-u", "postgres", "--"};
        args.push_back(QString(LocalServer::binDir() + QStringLiteral("/pg_ctl")).toStdString());
        for (const char *a : {"-D", "", "-m", "fast", "-w", "stop"})
            args.emplace_back(a);
        args[args.size() - 5] = dataDir.toStdString();
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const pid_t pid = fork();
        if (pid < 0) {
            close(fds[0]);
            close(fds[1]);
            return;
        }
        if (pid == 0) {
            // Out of the terminal's process group: a Ctrl-C ends the
            // benchmark, and then this stops its cluster.
            setpgid(0, 0);
            close(fds[1]);
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != fds[0])
                    close(fd);
            char c = 0;
            ssize_t n;
            while ((n = read(fds[0], &c, 1)) < 0 && errno == EINTR) {
            }
            if (n == 1 && c == 'q')
                _exit(0);
            const int devNull = open("/dev/null", O_RDWR);
            if (devNull >= 0) {
                dup2(devNull, 1);
                dup2(devNull, 2);
            }
            execvp(argv[0], argv.data());
            _exit(1);
        }
        close(fds[0]);
        // Programs the benchmark starts must not hold the pipe open.
        fcntl(fds[1], F_SETFD, FD_CLOEXEC);
        m_watchdogPipe = fds[1];
        m_watchdog = pid;
    }
    void stopWatchdog()
    {
        if (m_watchdog <= 0)
            return;
        const char quit = 'q';
        if (write(m_watchdogPipe, &quit, 1) != 1)
            kill(m_watchdog, SIGTERM);
        close(m_watchdogPipe);
        waitpid(m_watchdog, nullptr, 0);
        m_watchdog = 0;
    }

    QString m_folder;
    std::unique_ptr<TestDatabase> m_db;
    pid_t m_watchdog = 0;
    int m_watchdogPipe = -1;
};

// The baseline of a data-module read: its statement run bare, every value of
// every row fetched as a grid would. Returns the number of rows.
inline int ReadEveryValue(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.exec(sql);
    const int columns = q.record().count();
    int rows = 0;
    while (q.next()) {
        for (int c = 0; c < columns; ++c)
            benchmark::DoNotOptimize(q.value(c));
        ++rows;
    }
    return rows;
}

// main() of a benchmark that needs the database: NUK_BENCHMARK_MAIN(g)
// where g is a BenchDatabase* the benchmarks use. The arguments are read
// before the cluster starts.
#define NUK_BENCHMARK_MAIN(dbPointer)                                                                              \
    int main(int argc, char **argv)                                                                                \
    {                                                                                                              \
        QCoreApplication app(argc, argv);                                                                          \
        benchmark::Initialize(&argc, argv);                                                                        \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))                                                    \
            return 1;                                                                                              \
        BenchDatabase database;                                                                                    \
        dbPointer = &database;                                                                                     \
        benchmark::RunSpecifiedBenchmarks();                                                                       \
        benchmark::Shutdown();                                                                                     \
        return 0;                                                                                                  \
    }

// The same for a benchmark that builds windows: an offscreen QApplication.
// The including file includes <QApplication>.
#define NUK_GUI_BENCHMARK_MAIN(dbPointer)                                                                          \
    int main(int argc, char **argv)                                                                                \
    {                                                                                                              \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                                   \
        QApplication app(argc, argv);                                                                              \
        benchmark::Initialize(&argc, argv);                                                                        \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))                                                    \
            return 1;                                                                                              \
        BenchDatabase database;                                                                                    \
        dbPointer = &database;                                                                                     \
        benchmark::RunSpecifiedBenchmarks();                                                                       \
        benchmark::Shutdown();                                                                                     \
        return 0;                                                                                                  \
    }

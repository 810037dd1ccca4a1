#pragma once

#include "tests/support/TestDatabase.h"
#include "tests/support/TestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <memory>

// Benchmarks run outside CTest: each starts its own throw-away cluster in the
// build tree, works on one fresh database and stops the cluster at the end.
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
        TestServer::start(m_folder);
        qputenv("NUK_TEST_PG", m_folder.toLocal8Bit());
        m_db = std::make_unique<TestDatabase>();
    }
    ~BenchDatabase()
    {
        m_db.reset();
        TestServer::stop(m_folder);
    }
    TestDatabase &db() { return *m_db; }

private:
    QString m_folder;
    std::unique_ptr<TestDatabase> m_db;
};

// main() of a benchmark that needs the database: BENCH_MAIN_WITH_DATABASE(g)
// where g is a BenchDatabase* the benchmarks use.
#define NUK_BENCHMARK_MAIN(dbPointer)                                                                              \
    int main(int argc, char **argv)                                                                                \
    {                                                                                                              \
        QCoreApplication app(argc, argv);                                                                          \
        BenchDatabase database;                                                                                    \
        dbPointer = &database;                                                                                     \
        benchmark::Initialize(&argc, argv);                                                                        \
        benchmark::RunSpecifiedBenchmarks();                                                                       \
        benchmark::Shutdown();                                                                                     \
        return 0;                                                                                                  \
    }

// Backup of a project to a folder of table files and its restore from that
// folder, at 5,000, 50,000 and 200,000 bill-of-quantities rows, each beside
// the same work done bare through libpq: COPY … TO STDOUT of every table's
// rows into a file per table, and, in one transaction, the restore's
// deletes followed by COPY … FROM STDIN of the same rows. Goals: backup and
// restore of 50,000 rows within 2× of their bare COPY, and 200,000 rows
// within 4.5× of 50,000 (real time: most of the work is the server's).
#include "BenchDatabase.h"

#include "core/data/NukDatabase.h"
#include "core/lib/BackupAndRestore.h"
#include "core/lib/MessageBoxes.h"
#include "platform/db/LocalServer.h"
#include "tests/core/lib/MessageCatcher.h"

#include <QApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <libpq-fe.h>
#include <map>

namespace {

BenchDatabase *g_db = nullptr;

// The project's rows at one size: its backup folder and, per table, the
// rows as COPY gives them.
struct Size
{
    std::unique_ptr<QTemporaryDir> folder;
    std::vector<std::pair<std::string, std::string>> copyRows;
};
std::map<int, Size> g_sizes;
int g_current = 0;
QStringList g_tables;

struct Pg
{
    PGconn *conn = nullptr;
    Pg()
    {
        const TestDatabase &db = g_db->db();
        const std::string host = db.server().socketDir.toStdString();
        const std::string port = std::to_string(db.server().port);
        const std::string user = LocalServer::superUser().toStdString();
        const std::string name = db.name().toStdString();
        const char *keys[] = {"host", "port", "user", "dbname", nullptr};
        const char *values[] = {host.c_str(), port.c_str(), user.c_str(), name.c_str(), nullptr};
        conn = PQconnectdbParams(keys, values, 0);
        if (PQstatus(conn) != CONNECTION_OK)
            qFatal("no libpq session: %s", PQerrorMessage(conn));
    }
    ~Pg() { PQfinish(conn); }
    void run(const std::string &sql)
    {
        PGresult *r = PQexec(conn, sql.c_str());
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
            qFatal("%s\n%s", PQresultErrorMessage(r), sql.c_str());
        PQclear(r);
    }
    void finish()
    {
        while (PGresult *r = PQgetResult(conn)) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK)
                qFatal("%s", PQresultErrorMessage(r));
            PQclear(r);
        }
    }
};

// The project P1 with n rows of items over 50 contracts, texts that need
// escaping in the files (apostrophes, commas, Hebrew), Nulls, date-times.
void generateProject(int n)
{
    if (g_current == n)
        return;
    TestDatabase &db = g_db->db();
    db.exec(QStringLiteral("DELETE FROM nuk.ctKK; DELETE FROM nuk.Tpr; DELETE FROM nuk.Pr"));
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr) VALUES ('P1')"));
    db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num) SELECT 'P1','T'||n,0 FROM generate_series(1,50) n"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Kam,Prc,Mash,TimeInserted) "
                           "SELECT 'P1','T'||(n%50+1),0,lpad(n::text,8,'0'),'סעיף '||n||', בטון ''ב-30''',n*0.5,"
                           "n%997+0.25,'M'||(n%9),TIMESTAMP '2026-01-01'+n*interval '1 minute' "
                           "FROM generate_series(1,%1) n")
                .arg(n));
    db.exec(QStringLiteral("VACUUM ANALYZE nuk.ctKK"));
    g_current = n;
}

Size &prepare(int n)
{
    generateProject(n);
    Size &s = g_sizes[n];
    if (!s.folder) {
        s.folder = std::make_unique<QTemporaryDir>();
        MessageCatcher catcher;
        BackupProject(g_db->db().descriptor(), 0, QStringLiteral("P1"), s.folder->path(), QString());
        if (g_tables.isEmpty())
            g_tables = ProjectTables(g_db->db().descriptor(), 0);
        Pg pg;
        for (const QString &t : g_tables) {
            std::string rows;
            pg.run("SET search_path TO nuk, dbkbl");
            PGresult *r = PQexec(pg.conn, ("COPY (SELECT * FROM " + t.toStdString() + " WHERE Pr='P1') TO STDOUT").c_str());
            PQclear(r);
            char *buffer = nullptr;
            int size;
            while ((size = PQgetCopyData(pg.conn, &buffer, 0)) > 0) {
                rows.append(buffer, size_t(size));
                PQfreemem(buffer);
            }
            pg.finish();
            if (!rows.empty())
                s.copyRows.emplace_back(t.toStdString(), std::move(rows));
        }
    }
    return s;
}

void BM_BackupProject(benchmark::State &state)
{
    prepare(int(state.range(0)));
    QTemporaryDir folder;
    MessageCatcher catcher;
    for (auto _ : state)
        BackupProject(g_db->db().descriptor(), 0, QStringLiteral("P1"), folder.path(), QString());
}

// Every table's rows by COPY … TO STDOUT into a file of its own.
void BM_CopyToBaseline(benchmark::State &state)
{
    prepare(int(state.range(0)));
    QTemporaryDir folder;
    Pg pg;
    pg.run("SET search_path TO nuk, dbkbl");
    for (auto _ : state) {
        for (const QString &t : g_tables) {
            QFile f(folder.filePath(t + QStringLiteral(".copy")));
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            PGresult *r =
                PQexec(pg.conn, ("COPY (SELECT * FROM " + t.toStdString() + " WHERE Pr='P1') TO STDOUT").c_str());
            PQclear(r);
            char *buffer = nullptr;
            int size;
            while ((size = PQgetCopyData(pg.conn, &buffer, 0)) > 0) {
                f.write(buffer, size);
                PQfreemem(buffer);
            }
            pg.finish();
        }
    }
}

void BM_RestoreProject(benchmark::State &state)
{
    Size &s = prepare(int(state.range(0)));
    MessageCatcher catcher;
    for (auto _ : state)
        RestoreProjectFromBackup(g_db->db().descriptor(), 0, QStringLiteral("P1"), s.folder->path(), QString());
}

// In one transaction: the restore's deletes (children before the project's
// sub-projects and the project), then the same rows by COPY … FROM STDIN.
void BM_CopyFromBaseline(benchmark::State &state)
{
    Size &s = prepare(int(state.range(0)));
    Pg pg;
    pg.run("SET search_path TO nuk, dbkbl");
    for (auto _ : state) {
        pg.run("BEGIN");
        for (const QString &t : g_tables)
            if (t != QLatin1String("pr") && t != QLatin1String("tpr"))
                pg.run("DELETE FROM " + t.toStdString() + " WHERE Pr='P1'");
        pg.run("DELETE FROM tpr WHERE Pr='P1'");
        pg.run("DELETE FROM pr WHERE Pr='P1'");
        for (const auto &[table, rows] : s.copyRows) {
            PGresult *r = PQexec(pg.conn, ("COPY " + table + " FROM STDIN").c_str());
            PQclear(r);
            PQputCopyData(pg.conn, rows.data(), int(rows.size()));
            PQputCopyEnd(pg.conn, nullptr);
            pg.finish();
        }
        pg.run("COMMIT");
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    InstallMessageBoxes();
    BenchDatabase database;
    g_db = &database;
    // Each size's four cases side by side, on the same rows.
    for (int n : {5000, 50000, 200000}) {
        benchmark::RegisterBenchmark("BM_BackupProject", BM_BackupProject)->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark("BM_CopyToBaseline", BM_CopyToBaseline)->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark("BM_RestoreProject", BM_RestoreProject)->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark("BM_CopyFromBaseline", BM_CopyFromBaseline)->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_sizes.clear();
    return 0;
}

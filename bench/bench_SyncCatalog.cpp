// Reloading the maker's catalogue from its eight downloaded files: 50,000
// items and 100,000 group items (with their units, suppliers, chapters,
// subjects and groups) through SyncCatalogTables, against the same work done
// bare through libpq: in one transaction the reload's deletes followed by
// COPY … FROM STDIN of the same rows. The goal is at most twice the COPY
// (real time: most of the work is the server's).
#include "BenchDatabase.h"

#include "core/data/NukDatabase.h"
#include "core/lib/SyncLib.h"
#include "platform/db/LocalServer.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>
#include <libpq-fe.h>

namespace {

// Measures a catalogue reload from text files beside a hand-written delete and COPY of the same
// rows. prepare() fills the eight tables once and saves each in two forms, a file of SQL-style
// values for SyncCatalogTables and COPY text held in memory for BM_CopyBaseline. Both benchmarks
// replace the rows with identical ones, so they can run in either order on one database. kTables,
// the file list and copyRows share one index order, and changing one means changing what the
// others are matched with.
BenchDatabase *g_db = nullptr;

// The files in the order the reload takes them, with the delete each starts
// with (the same clean-ups as the reload's).
struct TTable
{
    const char *name;
    const char *clean;
};
// The position counts: BM_SyncCatalogTables takes the supplier file as entry 2, and
// BM_CopyBaseline pairs entry i with copyRows[i].
const TTable kTables[] = {
    {"YmNuk", "DELETE FROM YmNuk WHERE Ym>=0"},
    {"ItemsNuk", "DELETE FROM ItemsNuk WHERE Item NOT LIKE '-%'"},
    {"Spk", "DELETE FROM Spk WHERE Spk IN (SELECT Spk FROM Spk WHERE Spk BETWEEN 1 AND 200)"},
    {"Perek", "DELETE FROM Perek WHERE Perek>=0"},
    {"Nose", "DELETE FROM Nose WHERE Nose>=0"},
    {"Kvuza", "DELETE FROM Kvuza WHERE Kvuza>=0"},
    {"PerekNoseKvuza", "DELETE FROM PerekNoseKvuza WHERE Perek>=0 AND Nose>=0 AND Kvuza>=0"},
    {"KvuzaItems", "DELETE FROM KvuzaItems WHERE Kvuza>=0 AND (Item NOT LIKE '-%')"},
};

struct Prepared
{
    // Removes its files when destroyed, so it has to live as long as the paths in files are used.
    QTemporaryDir folder;
    QStringList files;
    std::vector<std::pair<std::string, std::string>> copyRows; // table, COPY text
};
Prepared *g_prepared = nullptr;

// One file line: the row's values as the maker's files write them.
QString fileLine(const QSqlQuery &q)
{
    const QSqlRecord rec = q.record();
    QStringList values;
    for (int i = 0; i < rec.count(); ++i) {
        const QVariant v = q.value(i);
        // Tested before the type, because a database NULL still carries its column's type and
        // would otherwise be written as an ordinary value.
        if (v.isNull()) {
            values << QStringLiteral("NULL");
            continue;
        }
        // Numbers go out bare, and booleans as 1 or 0. Other types fall to the default, which
        // quotes the text and doubles inner quotes: it's becomes 'it''s'.
        switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Double:
            values << v.toString();
            break;
        case QMetaType::Bool:
            values << (v.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
            break;
        case QMetaType::QDateTime:
            // Gives, for example, CONVERT(DATETIME,'2024-03-05 07:08:09',20), with the time cut to
            // whole seconds.
            values << QStringLiteral("CONVERT(DATETIME,'%1',20)")
                          .arg(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
            break;
        default:
            values << QLatin1Char('\'') + v.toString().replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        }
    }
    return values.join(QLatin1Char(','));
}

// A libpq session of its own on the benchmark database, closed by the destructor. Failures end the
// program through qFatal, so no timing is reported for work that did not succeed.
struct Pg
{
    PGconn *conn = nullptr;
    Pg()
    {
        const TestDatabase &db = g_db->db();
        // These strings are named locals because the arrays below keep only pointers into them,
        // which must stay valid until the connection call returns.
        const std::string host = db.server().socketDir.toStdString();
        const std::string port = std::to_string(db.server().port);
        const std::string user = LocalServer::superUser().toStdString();
        const std::string name = db.name().toStdString();
        // libpq reads the two arrays in step and stops at the null key.
        const char *keys[] = {"host", "port", "user", "dbname", nullptr};
        const char *values[] = {host.c_str(), port.c_str(), user.c_str(), name.c_str(), nullptr};
        conn = PQconnectdbParams(keys, values, 0);
        if (PQstatus(conn) != CONNECTION_OK)
            qFatal("no libpq session: %s", PQerrorMessage(conn));
    }
    ~Pg() { PQfinish(conn); }
    // For statements that end at once, with or without rows. Starting a COPY gives another status,
    // which would be fatal here, so the COPY statements call PQexec directly.
    void run(const std::string &sql)
    {
        PGresult *r = PQexec(conn, sql.c_str());
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
            qFatal("%s\n%s", PQresultErrorMessage(r), sql.c_str());
        PQclear(r);
    }
    // Reads results until libpq returns null, which it requires before the session can take
    // another command. After a COPY this is also where the server's verdict on the rows arrives.
    void finish()
    {
        while (PGresult *r = PQgetResult(conn)) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK)
                qFatal("%s", PQresultErrorMessage(r));
            PQclear(r);
        }
    }
};

Prepared &prepare()
{
    if (g_prepared)
        return *g_prepared;
    g_prepared = new Prepared;
    TestDatabase &db = g_db->db();
    // One statement at a time: the driver reports only the first one's
    // failure of a batch.
    const QStringList fill = QStringLiteral(
        "INSERT INTO nuk.YmNuk (Ym,Teur) SELECT u,'unit '||u FROM generate_series(1,40) u;"
        "INSERT INTO nuk.ItemsNuk (Item,Teur,Ym,Mash,Fac) SELECT LPAD(i::text,8,'0'),'catalogue item '||i,1+i%40,"
        "'M'||(i%500),1 FROM generate_series(1,50000) i;"
        "INSERT INTO dbkbl.Spk (Spk,Name) SELECT s,'supplier '||s FROM generate_series(1,200) s;"
        "INSERT INTO nuk.Perek (Perek,Teur) SELECT p,'chapter '||p FROM generate_series(1,20) p;"
        "INSERT INTO nuk.Nose (Nose,Teur) SELECT n,'subject '||n FROM generate_series(1,100) n;"
        "INSERT INTO nuk.Kvuza (Kvuza,Teur) SELECT k,'group '||k FROM generate_series(1,1000) k;"
        "INSERT INTO nuk.PerekNoseKvuza (Perek,Nose,Kvuza) SELECT 1+k%20,1+k%100,k FROM generate_series(1,1000) k;"
        "INSERT INTO nuk.KvuzaItems (Kvuza,Item) SELECT 1+(g/100)%1000,LPAD((1+g%50000)::text,8,'0') "
        "FROM generate_series(0,99999) g").split(QLatin1Char(';'));
    // Splitting at semicolons works because no literal in the batch holds one. In the last
    // statement g = 12345 gives group 1+123 = 124 and item 00012346; g and g+50000 share an item
    // but lie 500 groups apart, so no pair occurs twice.
    for (const QString &statement : fill)
        db.exec(statement);
    QSqlDatabase admin = db.admin();
    // The tables are named without a schema from here on, and Spk lies in dbkbl while the others
    // were filled in nuk. The path belongs to a session, so pg needs its own.
    QSqlQuery(admin).exec(QStringLiteral("SET search_path TO nuk, dbkbl"));
    Pg pg;
    pg.run("SET search_path TO nuk, dbkbl");
    for (const TTable &t : kTables) {
        // The file of the table's rows, in table order.
        const QString path = g_prepared->folder.path() + QLatin1Char('/') + QLatin1String(t.name) + QStringLiteral(".txt");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        QSqlQuery q(admin);
        q.setForwardOnly(true);
        // The same range as the supplier delete in kTables. A supplier outside it would survive
        // the delete and then be copied in a second time.
        const QString where = QLatin1String(t.name) == QLatin1String("Spk") ? QStringLiteral(" WHERE Spk BETWEEN 1 AND 200")
                                                                            : QString();
        if (!q.exec(QStringLiteral("SELECT * FROM ") + QLatin1String(t.name) + where))
            qFatal("%s", qPrintable(q.lastError().text()));
        QByteArray text;
        // One CRLF-ended line for each row, in Latin-1; the texts filled in above are plain ASCII
        // and pass through unchanged.
        while (q.next())
            text += fileLine(q).toLatin1() + "\r\n";
        file.write(text);
        file.close();
        g_prepared->files << path;
        // The supplier file is deleted by each reload: a copy restores it.
        QFile::copy(path, path + QStringLiteral(".keep"));
        // The same rows as COPY gives them.
        std::string rows;
        // Uses the same condition as the file's SELECT, so both sides of the comparison load the
        // same rows.
        PGresult *r = PQexec(pg.conn, ("COPY (SELECT * FROM " + std::string(t.name) + where.toStdString()
                                        + ") TO STDOUT")
                                           .c_str());
        PQclear(r);
        char *buffer = nullptr;
        int size = 0;
        // Blocks until a row is there and returns its length; zero or less ends the loop. libpq
        // allocates a buffer for each row, which is freed once its bytes are appended.
        while ((size = PQgetCopyData(pg.conn, &buffer, 0)) > 0) {
            rows.append(buffer, size_t(size));
            PQfreemem(buffer);
        }
        // The data has run out, but the command's final result must still be collected before the
        // next table's COPY.
        pg.finish();
        if (qEnvironmentVariableIsSet("NUK_BENCH_VERBOSE"))
            qInfo("%s: %d bytes of file, %d bytes of COPY", t.name, int(text.size()), int(rows.size()));
        g_prepared->copyRows.emplace_back(t.name, std::move(rows));
    }
    // Refreshes the planner's statistics after the fill, before either benchmark starts.
    db.exec(QStringLiteral("ANALYZE"));
    return *g_prepared;
}

void BM_SyncCatalogTables(benchmark::State &state)
{
    Prepared &p = prepare();
    // Entry 2 is Spk, by the order of kTables.
    const QString suppliers = p.files.at(2);
    for (auto _ : state) {
        state.PauseTiming();
        // QFile::copy does not overwrite an existing file, so any remainder is removed first. Both
        // steps run with the clock stopped.
        QFile::remove(suppliers);
        QFile::copy(suppliers + QStringLiteral(".keep"), suppliers);
        state.ResumeTiming();
        SyncCatalogTables(g_db->db().descriptor(), p.files, false);
    }
    // Counted once after the last round, outside the timing: a reload that lost or skipped rows
    // would look fast, so a wrong total marks the run as an error.
    const int groupItems = g_db->db().value(QStringLiteral("SELECT count(*) FROM nuk.KvuzaItems")).toInt();
    const int items = g_db->db().value(QStringLiteral("SELECT count(*) FROM nuk.ItemsNuk")).toInt();
    if (groupItems != 100000 || items != 50000)
        state.SkipWithError(qPrintable(QStringLiteral("%1 items and %2 group items after the reload").arg(items).arg(groupItems)));
}
BENCHMARK(BM_SyncCatalogTables)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyBaseline(benchmark::State &state)
{
    Prepared &p = prepare();
    // Opened before the loop, so connecting is not part of the measured time.
    Pg pg;
    pg.run("SET search_path TO nuk, dbkbl");
    for (auto _ : state) {
        // One transaction spans all eight tables, so the commit is paid once a round and the
        // deleted rows are never missing for other sessions.
        pg.run("BEGIN");
        for (size_t i = 0; i < std::size(kTables); ++i) {
            pg.run(kTables[i].clean);
            const auto &[table, rows] = p.copyRows[i];
            PGresult *r = PQexec(pg.conn, ("COPY " + table + " FROM STDIN").c_str());
            PQclear(r);
            // Hands over the table's whole text in one call; it is already in COPY's own format,
            // so nothing is converted here.
            PQputCopyData(pg.conn, rows.data(), int(rows.size()));
            // A null message ends the data normally; a text in its place would make the server
            // fail the COPY.
            PQputCopyEnd(pg.conn, nullptr);
            // Waits for the server to accept the rows before the next table's delete is sent.
            pg.finish();
        }
        pg.run("COMMIT");
    }
}
BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

NUK_BENCHMARK_MAIN(g_db)

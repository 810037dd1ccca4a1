#include "TestDatabase.h"

#include "core/data/AppNuk.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "platform/base/SecretStore.h"
#include "platform/base/Settings.h"
#include "platform/db/DbConnection.h"
#include "platform/db/LocalServer.h"
#include "platform/db/SqlText.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <cstdlib>
#include <libpq-fe.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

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

// --- Databases kept for the next test of the same process ------------------
//
// Cloning the template costs the server a tenth of a second and dropping the
// clone half as much, for every test row. A test's database is therefore
// kept when it ends and handed to the next test of the process, after it was
// brought back to the template's state: its other sessions ended, every
// table that holds rows emptied, the template's rows put back and the
// sequences set back. A database whose definitions changed (any object made,
// altered or dropped, settings of the database or of a role in it) is
// dropped as before, and the next test gets a fresh clone. Only plain libpq
// is used here: the last databases are dropped when the process exits, after
// Qt is gone.

struct PgSession
{
    PGconn *conn = nullptr;
    bool owned = true;
    // A session of a connection someone else owns and closes.
    explicit PgSession(PGconn *borrowed)
        : conn(borrowed), owned(false)
    {
    }
    PgSession(const std::string &socketDir, int port, const std::string &database)
    {
        const std::string portText = std::to_string(port);
        const std::string user = LocalServer::superUser().toStdString();
        const char *keys[] = {"host", "port", "user", "dbname", "application_name", nullptr};
        const char *values[] = {socketDir.c_str(), portText.c_str(), user.c_str(), database.c_str(), "nuk_test_reset",
                                nullptr};
        conn = PQconnectdbParams(keys, values, 0);
        if (PQstatus(conn) != CONNECTION_OK) {
            PQfinish(conn);
            conn = nullptr;
        }
    }
    ~PgSession()
    {
        if (conn && owned)
            PQfinish(conn);
    }
    PgSession(const PgSession &) = delete;
    PgSession &operator=(const PgSession &) = delete;
    explicit operator bool() const { return conn != nullptr; }

    bool run(const std::string &sql)
    {
        PGresult *r = PQexec(conn, sql.c_str());
        const ExecStatusType st = PQresultStatus(r);
        PQclear(r);
        return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
    }
    // The rows of a query as texts (Null as empty); false on error.
    bool rows(const std::string &sql, std::vector<std::vector<std::string>> &out)
    {
        out.clear();
        PGresult *r = PQexec(conn, sql.c_str());
        const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
        if (ok) {
            for (int i = 0; i < PQntuples(r); ++i) {
                std::vector<std::string> row;
                for (int c = 0; c < PQnfields(r); ++c)
                    row.emplace_back(PQgetvalue(r, i, c), size_t(PQgetlength(r, i, c)));
                out.push_back(std::move(row));
            }
        }
        PQclear(r);
        return ok;
    }
    bool copyOut(const std::string &sql, std::string &data)
    {
        data.clear();
        PGresult *r = PQexec(conn, sql.c_str());
        const bool started = PQresultStatus(r) == PGRES_COPY_OUT;
        PQclear(r);
        if (!started)
            return false;
        char *buffer = nullptr;
        int n;
        while ((n = PQgetCopyData(conn, &buffer, 0)) > 0) {
            data.append(buffer, size_t(n));
            PQfreemem(buffer);
        }
        return finish();
    }
    bool copyIn(const std::string &sql, const std::string &data)
    {
        PGresult *r = PQexec(conn, sql.c_str());
        const bool started = PQresultStatus(r) == PGRES_COPY_IN;
        PQclear(r);
        if (!started)
            return false;
        if (!data.empty())
            PQputCopyData(conn, data.data(), int(data.size()));
        PQputCopyEnd(conn, nullptr);
        return finish();
    }

private:
    bool finish()
    {
        bool ok = true;
        while (PGresult *r = PQgetResult(conn)) {
            ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
        }
        return ok;
    }
};

// Definitions changed by a test are noticed by two event triggers the
// harness adds to each kept database (in a schema of its own, which no test
// or program reads): any command that makes, alters or drops an object
// other than a temporary one moves a sequence on. Settings of the database
// (which no event trigger sees) are compared as well.
const char kWatchSql[] =
    "CREATE SCHEMA nuk_test_harness;"
    "CREATE SEQUENCE nuk_test_harness.ddl;"
    "CREATE FUNCTION nuk_test_harness.note_ddl() RETURNS event_trigger LANGUAGE plpgsql AS $f$BEGIN "
    "IF EXISTS (SELECT 1 FROM pg_event_trigger_ddl_commands() WHERE schema_name IS DISTINCT FROM 'pg_temp') THEN "
    "PERFORM nextval('nuk_test_harness.ddl'); END IF; END$f$;"
    "CREATE FUNCTION nuk_test_harness.note_drop() RETURNS event_trigger LANGUAGE plpgsql AS $f$BEGIN "
    "IF EXISTS (SELECT 1 FROM pg_event_trigger_dropped_objects() WHERE NOT is_temporary) THEN "
    "PERFORM nextval('nuk_test_harness.ddl'); END IF; END$f$;"
    "CREATE EVENT TRIGGER nuk_test_harness_ddl ON ddl_command_end EXECUTE FUNCTION nuk_test_harness.note_ddl();"
    "CREATE EVENT TRIGGER nuk_test_harness_drop ON sql_drop EXECUTE FUNCTION nuk_test_harness.note_drop();";

const char kSignatureQuery[] =
    "SELECT (SELECT CAST(is_called AS text) FROM nuk_test_harness.ddl)||':'||(SELECT count(*) FROM "
    "pg_catalog.pg_db_role_setting s JOIN pg_catalog.pg_database d ON d.oid=s.setdatabase WHERE "
    "d.datname=current_database())||':'||(SELECT CAST(xmin AS text) FROM pg_catalog.pg_database WHERE "
    "datname=current_database())||':'||(SELECT count(*) FROM pg_catalog.pg_event_trigger)";

std::string quoteLiteral(const std::string &text)
{
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

// The state a kept database is brought back to.
struct Baseline
{
    std::string signature;
    // Tables with pages in the template: emptied and refilled every time.
    std::vector<std::pair<std::string, std::string>> seeds; // qualified name, COPY data
    std::vector<std::string> sequences;                   // setval calls restoring each
    std::map<std::string, std::string> sequenceState;       // name -> "last_value|is_called"
};

const char kTablesQuery[] =
    "SELECT quote_ident(n.nspname)||'.'||quote_ident(c.relname), pg_relation_size(c.oid) FROM pg_class c "
    "JOIN pg_namespace n ON n.oid=c.relnamespace WHERE c.relkind='r' AND n.nspname<>'information_schema' "
    "AND n.nspname !~ '^pg_' ORDER BY 1";
const char kSequencesQuery[] =
    "SELECT quote_ident(schemaname)||'.'||quote_ident(sequencename), COALESCE(CAST(last_value AS text),''), "
    "CAST(start_value AS text) FROM pg_sequences WHERE schemaname<>'nuk_test_harness' ORDER BY 1";

bool readSignature(PgSession &s, std::string &out)
{
    std::vector<std::vector<std::string>> rows;
    if (!s.rows(kSignatureQuery, rows) || rows.empty())
        return false;
    out = rows[0][0];
    return !out.empty();
}

bool readSequences(PgSession &s, std::map<std::string, std::string> &state)
{
    std::vector<std::vector<std::string>> rows;
    if (!s.rows(kSequencesQuery, rows))
        return false;
    state.clear();
    for (const auto &r : rows)
        state[r[0]] = r[1] + '|' + r[2];
    return true;
}

bool takeBaseline(PgSession &s, Baseline &b)
{
    if (!s.run(kWatchSql))
        return false;
    std::vector<std::vector<std::string>> tables;
    if (!s.rows(kTablesQuery, tables))
        return false;
    for (const auto &t : tables) {
        if (t[1] == "0")
            continue;
        std::string data;
        if (!s.copyOut("COPY " + t[0] + " TO STDOUT", data))
            return false;
        b.seeds.emplace_back(t[0], std::move(data));
    }
    if (!readSequences(s, b.sequenceState))
        return false;
    for (const auto &[name, state] : b.sequenceState) {
        const std::string last = state.substr(0, state.find('|'));
        const std::string start = state.substr(state.find('|') + 1);
        b.sequences.push_back("SELECT setval(" + quoteLiteral(name) + "," + (last.empty() ? start : last) + ","
                              + (last.empty() ? "false" : "true") + ")");
    }
    return readSignature(s, b.signature);
}

// Ends every other session of the database (what DROP … WITH (FORCE) did)
// and waits until they are gone, so their temporary objects are too.
// The sessions the programs' connections left for reuse stay: they are
// idle and hold nothing (see DbConnection::SetSessionReuse).
bool endOtherSessions(PgSession &s)
{
    QElapsedTimer timer;
    timer.start();
    std::string kept;
    for (int pid : DbConnection::KeptSessionPids())
        kept += " AND pid<>" + std::to_string(pid);
    std::vector<std::vector<std::string>> rows;
    while (timer.elapsed() < 10000) {
        if (!s.rows("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname=current_database() "
                    "AND pid<>pg_backend_pid()"
                        + kept,
                    rows))
            return false;
        if (rows.at(0).at(0) == "0")
            return true;
        QThread::msleep(2);
    }
    return false;
}

// Brings the database back to the baseline; false when it cannot be (its
// definitions changed), and it is to be dropped.
bool resetDatabase(PgSession &s, Baseline &b)
{
    if (!endOtherSessions(s))
        return false;
    std::string signature;
    if (!readSignature(s, signature) || signature != b.signature)
        return false;
    std::vector<std::vector<std::string>> tables;
    if (!s.rows(kTablesQuery, tables))
        return false;
    std::string truncate;
    std::map<std::string, bool> isSeed;
    for (const auto &seed : b.seeds)
        isSeed[seed.first] = true;
    for (const auto &t : tables)
        if (t[1] != "0" || isSeed.count(t[0]))
            truncate += (truncate.empty() ? "" : ",") + t[0];
    std::map<std::string, std::string> sequences;
    if (!readSequences(s, sequences))
        return false;
    // Triggers and key checks are off for the reset: it empties and refills
    // whole tables, in any order.
    if (!s.run("BEGIN") || !s.run("SET LOCAL session_replication_role=replica"))
        return false;
    bool ok = truncate.empty() || s.run("TRUNCATE " + truncate + " CASCADE");
    for (const auto &[table, data] : b.seeds)
        ok = ok && (data.empty() || s.copyIn("COPY " + table + " FROM STDIN", data));
    size_t i = 0;
    for (const auto &[name, state] : b.sequenceState) {
        const auto now = sequences.find(name);
        if (now == sequences.end() || now->second != state)
            ok = ok && s.run(b.sequences.at(i));
        ++i;
    }
    ok = ok && s.run("COMMIT");
    if (!ok) {
        s.run("ROLLBACK");
        return false;
    }
    return true;
}

// The drop is sent and not waited for: the server finishes it after the
// session has gone, while the test goes on (a drop waits for a checkpoint
// of the whole cluster, seconds while other tests write). The name is never
// used again: every new database of a process takes the next number.
void dropDatabase(const std::string &socketDir, int port, const std::string &name)
{
    PgSession s(socketDir, port, "postgres");
    if (s)
        PQsendQuery(s.conn, ("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)").c_str());
}

struct Kept
{
    std::string socketDir;
    int port = 0;
    std::string name;
    bool busy = false;
    Baseline baseline;
};

struct Pool
{
    QMutex mutex;
    std::vector<std::unique_ptr<Kept>> databases;
};

Pool &pool()
{
    static Pool *p = [] {
        auto *created = new Pool;
        // The kept databases go when the process ends (libpq only).
        std::atexit([] {
            Pool &all = pool();
            for (const auto &k : all.databases)
                dropDatabase(k->socketDir, k->port, k->name);
            all.databases.clear();
        });
        return created;
    }();
    return *p;
}

} // namespace

TestDatabase::TestDatabase()
{
    DbConnection::SetSessionReuse(true);
    m_server = TestServer::load();
    if (m_server.socketDir.isEmpty())
        qFatal("NUK_TEST_PG names no running test cluster");
    const std::string socketDir = m_server.socketDir.toStdString();
    {
        Pool &p = pool();
        QMutexLocker lock(&p.mutex);
        for (const auto &k : p.databases) {
            if (!k->busy && k->socketDir == socketDir && k->port == m_server.port) {
                k->busy = true;
                m_name = QString::fromStdString(k->name);
                break;
            }
        }
    }
    if (m_name.isEmpty()) {
        QString label = QCoreApplication::applicationName().toLower();
        label.remove(QRegularExpression(QStringLiteral("[^a-z0-9_]")));
        m_name = QStringLiteral("t_%1_%2_%3").arg(label.left(30)).arg(getpid()).arg(g_counter.fetchAndAddRelaxed(1));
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
        auto kept = std::make_unique<Kept>();
        kept->socketDir = socketDir;
        kept->port = m_server.port;
        kept->name = m_name.toStdString();
        kept->busy = true;
        PgSession s(socketDir, m_server.port, kept->name);
        // A database whose state cannot be read is used once, as before.
        if (s && takeBaseline(s, kept->baseline)) {
            Pool &p = pool();
            QMutexLocker lock(&p.mutex);
            p.databases.push_back(std::move(kept));
        }
    }
    // A kept database comes with the admin connection its last test used,
    // already reset to a new session's state; opening one costs the server
    // a new process (some 50 ms here) for every test row.
    m_adminName = m_name + QStringLiteral("_admin");
    bool reused = false;
    if (QSqlDatabase::contains(m_adminName)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_adminName, false);
            reused = db.isOpen() && QSqlQuery(db).exec(QStringLiteral("SELECT 1"));
            if (!reused)
                db.close();
        }
        if (!reused)
            QSqlDatabase::removeDatabase(m_adminName);
    }
    if (!reused)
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
    const std::string name = m_name.toStdString();
    const std::string socketDir = m_server.socketDir.toStdString();
    Pool &p = pool();
    Kept *kept = nullptr;
    {
        QMutexLocker lock(&p.mutex);
        for (const auto &k : p.databases)
            if (k->name == name)
                kept = k.get();
    }
    bool reset = false, viaAdmin = false;
    if (kept) {
        // The reset runs on the admin connection, first brought back to a
        // new session's state (what a test left open, set, locked or made
        // in it is gone); the connection then serves the next test. A
        // closed or broken one is replaced by a session of its own.
        if (PGconn *conn = DbConnection::ResetSession(QSqlDatabase::database(m_adminName, false))) {
            PgSession s(conn);
            viaAdmin = true;
            reset = resetDatabase(s, kept->baseline);
        }
        if (!viaAdmin) {
            PgSession s(socketDir, m_server.port, name);
            reset = s && resetDatabase(s, kept->baseline);
        }
    }
    if (!reset || !viaAdmin) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_adminName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_adminName);
    }
    // NUK_TEST_POOL_TRACE names a file that learns what became of each
    // database (for measuring the harness; nothing reads it).
    if (const QByteArray trace = qgetenv("NUK_TEST_POOL_TRACE"); !trace.isEmpty()) {
        QFile f(QString::fromLocal8Bit(trace));
        if (f.open(QIODevice::Append))
            f.write(QByteArray(reset ? "reset " : kept ? "changed " : "unkept ") + QCoreApplication::applicationName().toUtf8()
                    + ' ' + QByteArray(QTest::currentTestFunction()) + '\n');
    }
    if (reset) {
        QMutexLocker lock(&p.mutex);
        kept->busy = false;
        return;
    }
    {
        QMutexLocker lock(&p.mutex);
        std::erase_if(p.databases, [&](const std::unique_ptr<Kept> &k) { return k->name == name; });
    }
    DbConnection::CloseKeptSessions(m_name);
    dropDatabase(socketDir, m_server.port, name);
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
    // The driver reports only the first statement of a text: an error in a
    // later one rolled the whole text back without a word, and a fixture
    // went missing silently. All but the last go through libpq, which stops
    // at and returns the first error; the last gives the rows.
    QStringList statements = SplitSqlStatements(sql);
    if (statements.size() > 1) {
        const QVariant handle = admin().driver()->handle();
        PGconn *conn = handle.isValid() ? *static_cast<PGconn *const *>(handle.constData()) : nullptr;
        if (!conn)
            qFatal("admin connection has no libpq handle");
        const QString last = statements.takeLast();
        PGresult *r = PQexec(conn, statements.join(QStringLiteral(";\n")).toUtf8().constData());
        const ExecStatusType st = PQresultStatus(r);
        const QByteArray err = PQresultErrorMessage(r);
        PQclear(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_EMPTY_QUERY)
            qFatal("admin SQL failed: %s\n%s", err.constData(), qPrintable(sql));
        if (!q.exec(last))
            qFatal("admin SQL failed: %s\n%s", qPrintable(q.lastError().text()), qPrintable(sql));
        return q;
    }
    if (!q.exec(sql))
        qFatal("admin SQL failed: %s\n%s", qPrintable(q.lastError().text()), qPrintable(sql));
    return q;
}

QVariant TestDatabase::value(const QString &sql)
{
    QSqlQuery q = exec(sql);
    return q.next() ? q.value(0) : QVariant();
}

#include "DbConnection.h"

#include "DbServerSettings.h"
#include "SqlText.h"
#include "LocalServer.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>
#include <QSqlDriver>
#include <QSqlRecord>
#include <cstring>
#include <libpq-fe.h>

namespace {

QAtomicInt g_serial;

// Server sessions kept for reuse (test runs only; see SetSessionReuse): the
// Qt connection that holds each, what it was opened with, its process id.
struct KeptSession
{
    QString qtName;
    QByteArray key;
    QString database;
    int pid = 0;
};

struct KeptSessions
{
    QMutex mutex;
    bool on = false;
    std::vector<KeptSession> sessions;
};

KeptSessions &keptSessions()
{
    static KeptSessions k;
    return k;
}

// A Qt connection is used by the thread that made it: only the program's
// main thread keeps sessions and takes them back.
bool sessionReuseOn()
{
    KeptSessions &k = keptSessions();
    QMutexLocker lock(&k.mutex);
    return k.on;
}

bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool runRaw(PGconn *conn, const char *sql)
{
    PGresult *r = PQexec(conn, sql);
    const ExecStatusType st = PQresultStatus(r);
    PQclear(r);
    return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
}

// libpq's session handle under a Qt connection, or nullptr (another
// driver, or closed).
PGconn *libpqOf(const QSqlDatabase &db)
{
    const QSqlDriver *driver = db.isOpen() ? db.driver() : nullptr;
    const QVariant handle = driver ? driver->handle() : QVariant();
    const char *type = handle.typeName();
    if (!type || (qstrcmp(type, "PGconn*") != 0 && qstrcmp(type, "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

// Texts that mark a lost or refused connection, searched lower-cased. The
// first six are the older server's; the rest are libpq's.
const char *const kLostTexts[] = {
    "tcp provider: an existing connection was forcibly closed by the remote host",
    "communication link failure",
    "כשל חיבור",
    "login failed",
    "connection failure",
    "could not open a connection to sql server",
    "server closed the connection unexpectedly",
    "no connection to the server",
    "terminating connection due to administrator command",
    "could not connect to server",
    "connection to server",
    "could not receive data from server",
    "could not send data to server",
    "connection not open",
    "driver not loaded",
};

bool isLostState(const QString &state)
{
    return state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01")
        || state == QLatin1String("57P02") || state == QLatin1String("57P03");
}

// Starts the local cluster when needed and makes sure the database exists.
// Returns the socket folder to connect to.
QString prepareLocalServer(const QString &database)
{
    const QString dataDir = LocalServer::defaultDataDir();
    LocalServer server(dataDir, LocalServer::defaultSocketDir(dataDir));
    server.ensureCluster();
    server.start();
    const QString probeName = QStringLiteral("nuk_local_probe_%1").arg(g_serial.fetchAndAddRelaxed(1));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), probeName);
        db.setHostName(server.socketDir());
        db.setPort(server.port());
        db.setUserName(LocalServer::superUser());
        db.setDatabaseName(QStringLiteral("postgres"));
        if (db.open()) {
            bool missing = false;
            {
                QSqlQuery q(db);
                q.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
                q.addBindValue(database);
                missing = q.exec() && !q.next();
            }
            if (missing) {
                QString quoted = database;
                quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
                QSqlQuery(db).exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(quoted));
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(probeName);
    return server.socketDir();
}

// A statement error without a SQLSTATE on a session libpq reports dead is a
// lost connection. libpq is asked rather than a probe statement run, which
// would also fail inside a transaction that a statement error has aborted.
DbError lostIfBroken(const DbError &e, bool sessionBroken)
{
    if (e.kind() == DbError::Kind::Statement && e.sqlState().isEmpty() && sessionBroken)
        return DbError(e.message(), e.sqlState(), DbError::Kind::ConnectionLost);
    return e;
}

} // namespace

bool ErrorTextContains(const QString &message, const QString &text)
{
    return message.toLower().contains(text.toLower());
}

bool IsConnectionLostError(const QString &message)
{
    for (const char *t : kLostTexts) {
        if (ErrorTextContains(message, QString::fromUtf8(t)))
            return true;
    }
    return false;
}

DbConnection::DbConnection(const QString &name)
    : m_name(name), m_qtName(QStringLiteral("nuk_%1_%2").arg(name).arg(g_serial.fetchAndAddRelaxed(1)))
{
    QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_qtName);
}

DbConnection::~DbConnection()
{
    if (keepSession())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_qtName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_qtName);
}

void DbConnection::SetSessionReuse(bool on)
{
    KeptSessions &k = keptSessions();
    QMutexLocker lock(&k.mutex);
    k.on = on;
}

QList<int> DbConnection::KeptSessionPids()
{
    KeptSessions &k = keptSessions();
    QMutexLocker lock(&k.mutex);
    QList<int> pids;
    for (const KeptSession &s : k.sessions)
        pids << s.pid;
    return pids;
}

void DbConnection::CloseKeptSessions(const QString &database)
{
    std::vector<KeptSession> closing;
    {
        KeptSessions &k = keptSessions();
        QMutexLocker lock(&k.mutex);
        std::erase_if(k.sessions, [&](const KeptSession &s) {
            if (s.database != database)
                return false;
            closing.push_back(s);
            return true;
        });
    }
    for (const KeptSession &s : closing) {
        {
            QSqlDatabase db = QSqlDatabase::database(s.qtName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(s.qtName);
    }
}

QByteArray DbConnection::sessionKey(const QString &host, int port, const QString &database, const QString &user,
                                    const QString &options) const
{
    // The password is part of what opened the session; only its digest is
    // kept.
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QString &part : {host, QString::number(port), database, user, options, m_password}) {
        h.addData(part.toUtf8());
        h.addData(QByteArrayView("\0", 1));
    }
    return h.result();
}

bool DbConnection::keepSession()
{
    if (m_sessionKey.isEmpty() || !sessionReuseOn() || !onMainThread())
        return false;
    KeptSessions &k = keptSessions();
    QSqlDatabase db = database();
    PGconn *conn = ResetSession(db);
    if (!conn)
        return false;
    QMutexLocker lock(&k.mutex);
    // One per kind: a second one would stay behind as another user's
    // session in the next test.
    for (const KeptSession &s : k.sessions)
        if (s.key == m_sessionKey)
            return false;
    k.sessions.push_back({m_qtName, m_sessionKey, db.databaseName(), PQbackendPID(conn)});
    return true;
}

PGconn *DbConnection::ResetSession(const QSqlDatabase &db)
{
    PGconn *conn = libpqOf(db);
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return nullptr;
    // No transaction, settings, prepared statements, temporary tables or
    // locks of the session remain; DISCARD ALL takes back the driver's own
    // settings too, so they are made again as the driver makes them when it
    // opens a session.
    if (PQtransactionStatus(conn) != PQTRANS_IDLE && !runRaw(conn, "ROLLBACK"))
        return nullptr;
    if (!runRaw(conn, "DISCARD ALL")
        || !runRaw(conn, "SET CLIENT_ENCODING TO 'UNICODE'; SET DATESTYLE TO 'ISO'; SET bytea_output TO escape"))
        return nullptr;
    return conn;
}

bool DbConnection::takeKeptSession(const QByteArray &key)
{
    if (!onMainThread())
        return false;
    KeptSession taken;
    {
        KeptSessions &k = keptSessions();
        QMutexLocker lock(&k.mutex);
        if (!k.on)
            return false;
        auto it = std::find_if(k.sessions.begin(), k.sessions.end(), [&](const KeptSession &s) { return s.key == key; });
        if (it == k.sessions.end())
            return false;
        taken = *it;
        k.sessions.erase(it);
    }
    bool alive;
    {
        QSqlDatabase kept = QSqlDatabase::database(taken.qtName, false);
        PGconn *conn = libpqOf(kept);
        alive = conn && PQstatus(conn) == CONNECTION_OK && runRaw(conn, "SELECT 1");
        if (!alive)
            kept.close();
    }
    if (!alive) {
        // Ended while kept (its database dropped, its process stopped).
        QSqlDatabase::removeDatabase(taken.qtName);
        return false;
    }
    QSqlDatabase::removeDatabase(m_qtName);
    m_qtName = taken.qtName;
    return true;
}

QSqlDatabase DbConnection::database() const
{
    return QSqlDatabase::database(m_qtName, false);
}

void DbConnection::setConnectionString(const QString &text)
{
    QStringList keys;
    QHash<QString, QString> parts;
    QString password = m_password;
    for (const QString &piece : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = piece.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = piece.left(eq).trimmed();
        const QString value = piece.mid(eq + 1).trimmed();
        if (key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0) {
            password = value;
            continue;
        }
        if (!parts.contains(key.toLower()))
            keys << key;
        parts.insert(key.toLower(), value);
    }
    if (keys == m_keys && parts == m_parts && password == m_password)
        return;
    close();
    m_keys = keys;
    m_parts = parts;
    m_password = password;
}

QString DbConnection::connectionString() const
{
    QStringList out;
    for (const QString &k : m_keys)
        out << k + QLatin1Char('=') + m_parts.value(k.toLower());
    return out.join(QLatin1Char(';'));
}

QString DbConnection::part(const QString &key) const
{
    return m_parts.value(key.toLower());
}

void DbConnection::setPart(const QString &key, const QString &value)
{
    if (!m_parts.contains(key.toLower()))
        m_keys << key;
    if (m_parts.value(key.toLower()) == value && m_parts.contains(key.toLower()))
        return;
    close();
    m_parts.insert(key.toLower(), value);
}

void DbConnection::applySettings(const TSettings &settings)
{
    setConnectionString(settings.connectionString);
    setPassword(settings.password);
    for (auto it = settings.session.begin(); it != settings.session.end(); ++it)
        setSessionValue(it.key(), it.value());
}

void DbConnection::setPassword(const QString &password)
{
    if (password == m_password)
        return;
    close();
    m_password = password;
}

bool DbConnection::isOpen() const
{
    return database().isOpen();
}

void DbConnection::open()
{
    if (isOpen())
        return;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        throw DbError(QStringLiteral("The PostgreSQL driver of Qt (libqt6sql6-psql) is not installed._"
                                     "רכיב הקישור לבסיס הנתונים (libqt6sql6-psql) אינו מותקן."),
                      QString(), DbError::Kind::CannotConnect);
    }
    QString host = part(QStringLiteral("Data Source"));
    QString pgDatabase = part(QStringLiteral("Database"));
    if (pgDatabase.isEmpty())
        pgDatabase = DbServerSettings::load().database;
    QString user = part(QStringLiteral("User Id")).toLower();
    int port = part(QStringLiteral("Port")).toInt();
    QStringList options;
    if (host.isEmpty()) {
        try {
            host = prepareLocalServer(pgDatabase);
        } catch (const NukError &e) {
            throw DbError(e.message(), QString(), DbError::Kind::CannotConnect);
        }
        port = 5432;
        if (user.isEmpty())
            user = LocalServer::superUser();
    } else if (!host.startsWith(QLatin1Char('/'))) {
        const QString ssl = part(QStringLiteral("SslMode"));
        if (!ssl.isEmpty())
            options << QStringLiteral("sslmode=") + ssl;
    }
    options << QStringLiteral("connect_timeout=5");
    // Notices ("already exists, skipping") are not errors and not for users.
    // Standard conforming strings whatever the server, database or role
    // say: with them off a backslash in a quoted value ends the literal.
    // No compiling of statements to machine code: the estimate of a
    // contract's reports passes the server's threshold, and compiling them
    // took longer than running them (seconds for the report view of a
    // contract by spaces), and it grew the items view of a contract among
    // many others by half.
    // Session tables kept in memory up to 64 MB (the server's default is
    // 8 MB, taken only as they grow): the report matrix of a contract by
    // spaces writes some 40 MB of wide rows into its session table at every
    // page, which otherwise went out to files and back. It can only be set
    // before a session's first session table, so it goes with the session.
    options << QStringLiteral(
        "options='-c client_min_messages=warning -c standard_conforming_strings=on -c jit=off -c temp_buffers=64MB'");
    const QString connectOptions = options.join(QLatin1Char(';'));
    m_sessionKey.clear();
    if (sessionReuseOn()) {
        m_sessionKey = sessionKey(host, port, pgDatabase, user, connectOptions);
        if (takeKeptSession(m_sessionKey)) {
            m_transactionDepth = 0;
            checkStandardStrings();
            applySession();
            return;
        }
    }
    QSqlDatabase db = database();
    db.setHostName(host);
    if (port > 0)
        db.setPort(port);
    db.setDatabaseName(pgDatabase);
    db.setUserName(user);
    db.setPassword(m_password);
    db.setConnectOptions(connectOptions);
    if (!db.open()) {
        const QSqlError err = db.lastError();
        db.setPassword(QString());
        throw DbError(err.text(), err.nativeErrorCode(), DbError::Kind::CannotConnect);
    }
    db.setPassword(QString());
    m_transactionDepth = 0;
    try {
        checkStandardStrings();
    } catch (const DbError &e) {
        db.close();
        throw DbError(e.message(), e.sqlState(), DbError::Kind::CannotConnect);
    }
    applySession();
}

PGconn *DbConnection::pgConnection() const
{
    return libpqOf(database());
}

void DbConnection::checkStandardStrings() const
{
    const PGconn *conn = pgConnection();
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return;
    // The server reports the setting to libpq whenever it changes, so this
    // asks nothing of the server.
    const char *value = PQparameterStatus(conn, "standard_conforming_strings");
    if (value && std::strcmp(value, "on") == 0)
        return;
    throw DbError(QStringLiteral("nuk_The database session does not use standard conforming strings, so a "
                                 "backslash in a text could change an SQL statement; the system does not work "
                                 "on such a session_החיבור לבסיס הנתונים אינו פועל לפי standard conforming strings, "
                                 "ולוכסן הפוך בטקסט עלול לשנות פקודת SQL; המערכת אינה עובדת בחיבור כזה"),
                  QString());
}

void DbConnection::applySession()
{
    QSqlDatabase db = database();
    QString schema = this->schema();
    if (schema.isEmpty())
        schema = DbServerSettings::load().schema;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT set_config('search_path', ?, false)"));
    QString path = schema.toLower();
    if (path != QLatin1String("dbkbl"))
        path += QStringLiteral(", dbkbl");
    q.addBindValue(path);
    if (!q.exec())
        throw errorOf(q.lastError(), QStringLiteral("search_path"));
    for (auto it = m_session.constBegin(); it != m_session.constEnd(); ++it) {
        QSqlQuery s(db);
        s.prepare(QStringLiteral("SELECT set_config(?, ?, false)"));
        s.addBindValue(it.key());
        s.addBindValue(it.value());
        if (!s.exec())
            throw errorOf(s.lastError(), it.key());
    }
}

void DbConnection::close()
{
    QSqlDatabase db = database();
    if (db.isOpen())
        db.close();
    m_prepared.clear(); // prepared statements die with the session
    // A transaction does not outlive its session.
    if (m_transactionDepth > 0) {
        m_transactionDepth = 0;
        transactionUndone(true);
    }
}

void DbConnection::onTransactionUndone(std::function<void()> handler)
{
    if (inTransaction())
        m_undoneHandlers.push_back(std::move(handler));
}

void DbConnection::transactionUndone(bool lost)
{
    if (lost)
        m_transactionLost = true;
    const std::vector<std::function<void()>> handlers = std::move(m_undoneHandlers);
    m_undoneHandlers.clear();
    for (const auto &handler : handlers) {
        try {
            handler();
        } catch (...) {
        }
    }
}

void DbConnection::reconnect()
{
    close();
    open();
}

void DbConnection::setSessionValue(const QString &name, const QString &value)
{
    m_session.insert(name, value);
    if (isOpen()) {
        QSqlQuery s(database());
        s.prepare(QStringLiteral("SELECT set_config(?, ?, false)"));
        s.addBindValue(name);
        s.addBindValue(value);
        if (!s.exec())
            throw errorOf(s.lastError(), name);
    }
}

// libpq's text is "ERROR:  <message>\nDETAIL: …\nCONTEXT: …" followed by
// "(<SQLSTATE>)"; keep the message and its detail, as the user's text must
// start with what the server (or a trigger) raised.
static QString cleanServerText(QString text, const QString &state)
{
    if (!state.isEmpty() && text.endsWith(QLatin1Char('(') + state + QLatin1Char(')')))
        text.chop(state.size() + 2);
    QStringList kept;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.startsWith(QLatin1String("CONTEXT:")) || line.startsWith(QLatin1String("HINT:")))
            break;
        for (const char *prefix : {"ERROR:", "FATAL:", "PANIC:"}) {
            if (line.startsWith(QLatin1String(prefix)))
                line = line.mid(int(qstrlen(prefix))).trimmed();
        }
        if (!line.trimmed().isEmpty())
            kept << line;
    }
    return kept.join(QLatin1Char('\n')).trimmed();
}

DbError DbConnection::errorOf(const QSqlError &error, const QString &context)
{
    const QString state = error.nativeErrorCode();
    QString text = cleanServerText(error.databaseText(), state);
    if (text.isEmpty())
        text = error.text();
    Q_UNUSED(context);
    const bool lost = isLostState(state) || IsConnectionLostError(text);
    return DbError(text.trimmed(), state, lost ? DbError::Kind::ConnectionLost : DbError::Kind::Statement);
}

bool DbConnection::sessionBroken() const
{
    const QSqlDriver *driver = database().driver();
    const QVariant handle = driver ? driver->handle() : QVariant();
    const char *type = handle.typeName();
    if (!type || (qstrcmp(type, "PGconn*") != 0 && qstrcmp(type, "pg_conn*") != 0))
        return false;
    const PGconn *conn = *static_cast<PGconn *const *>(handle.constData());
    return !conn || PQstatus(conn) == CONNECTION_BAD;
}

QSqlQuery DbConnection::runOnce(const QString &sql, const QVariantList *values, bool forwardOnly)
{
    open();
    checkStandardStrings();
    if (!values) {
        // Qt's driver reads only the first result of a text of several
        // statements: an error of a later one would pass for success while
        // the server rolled the whole text back.
        const QStringList statements = SplitSqlStatements(sql);
        PGconn *conn = statements.size() > 1 ? pgConnection() : nullptr;
        if (conn && PQtransactionStatus(conn) != PQTRANS_ACTIVE)
            return runStatementsOnce(conn, statements, forwardOnly);
    }
    QSqlQuery q(database());
    q.setForwardOnly(forwardOnly);
    bool ok;
    if (values) {
        ok = q.prepare(sql);
        if (ok) {
            for (const QVariant &v : *values)
                q.addBindValue(v);
            ok = q.exec();
        }
    } else {
        ok = q.exec(sql);
    }
    if (!ok)
        throw lostIfBroken(errorOf(q.lastError()), sessionBroken());
    return q;
}

static const char kLostTransactionText[] =
    "Connection failure: the connection to the database was lost and its transaction was rolled back. ";

template <typename Run>
auto DbConnection::withRecovery(Run run) -> decltype(run())
{
    try {
        return run();
    } catch (const DbError &e) {
        if (e.kind() != DbError::Kind::ConnectionLost)
            throw;
        const bool hadTransaction = inTransaction();
        reconnect();
        if (hadTransaction)
            throw DbError(QLatin1String(kLostTransactionText) + e.message(), e.sqlState(),
                          DbError::Kind::LostInTransaction);
        return run();
    }
}

std::function<void(const QString &, const QVariantList &)> DbConnection::StatementObserver;

QSqlQuery DbConnection::runWithRecovery(const QString &sql, const QVariantList *values, bool forwardOnly)
{
    if (StatementObserver)
        StatementObserver(sql, values ? *values : QVariantList());
    return withRecovery([&] { return runOnce(sql, values, forwardOnly); });
}

namespace {

// Throws the error of a failed libpq result (and frees it); returns a good
// one for the caller to read and free.
PGresult *checkResult(PGconn *conn, PGresult *res)
{
    const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY)
        return res;
    const QString state = res ? QString::fromLatin1(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QString();
    QString message = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(conn));
    if (res)
        PQclear(res);
    message = cleanServerText(message, state);
    if (message.isEmpty())
        message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    const bool lost = PQstatus(conn) == CONNECTION_BAD || isLostState(state) || IsConnectionLostError(message);
    throw DbError(message, state, lost ? DbError::Kind::ConnectionLost : DbError::Kind::Statement);
}

} // namespace

QSqlQuery DbConnection::runStatementsOnce(PGconn *conn, const QStringList &statements, bool forwardOnly)
{
    // All or nothing, as the server runs such a text: outside a transaction
    // the statements get one of their own, unless the text manages its own.
    bool wrap = PQtransactionStatus(conn) == PQTRANS_IDLE;
    for (const QString &s : statements)
        wrap = wrap && !IsTransactionControl(s);
    auto rollback = [&] {
        if (wrap && PQstatus(conn) == CONNECTION_OK)
            PQclear(PQexec(conn, "ROLLBACK"));
    };
    QString head = statements.mid(0, statements.size() - 1).join(QStringLiteral(";\n"));
    if (wrap)
        head.prepend(QStringLiteral("BEGIN;\n"));
    try {
        // libpq runs them in turn and stops at, and returns, the first error.
        PQclear(checkResult(conn, PQexec(conn, head.toUtf8().constData())));
    } catch (...) {
        rollback();
        throw;
    }
    QSqlQuery q(database());
    // Rows streamed a row at a time would keep the transaction open until
    // the caller has read them: read them at once when it must commit.
    q.setForwardOnly(forwardOnly && !wrap);
    if (!q.exec(statements.last())) {
        const DbError e = errorOf(q.lastError());
        rollback();
        throw lostIfBroken(e, sessionBroken());
    }
    if (wrap)
        PQclear(checkResult(conn, PQexec(conn, "COMMIT")));
    return q;
}

DbConnection::CommandResult DbConnection::runParamsOnce(const QString &sql, const QVariantList &values,
                                                        StatementUse use)
{
    if (StatementObserver)
        StatementObserver(sql, values);
    open();
    checkStandardStrings();
    PGconn *conn = pgConnection();
    // Another driver, or a result of Qt's still being read (libpq runs one
    // command at a time): go through Qt, which prepares the statement.
    if (!conn || PQtransactionStatus(conn) == PQTRANS_ACTIVE) {
        QSqlQuery q = runOnce(sql, &values, true);
        CommandResult r;
        r.rowsAffected = q.numRowsAffected();
        if (q.isSelect() && q.next()) {
            for (int i = 0; i < q.record().count(); ++i)
                r.firstRow << q.value(i);
        }
        return r;
    }
    constexpr Oid kByteaOid = 17;
    const int n = int(values.size());
    std::vector<QByteArray> texts(static_cast<size_t>(n));
    std::vector<const char *> pointers(size_t(n), nullptr);
    std::vector<int> lengths(size_t(n), 0);
    std::vector<int> formats(size_t(n), 0);
    std::vector<Oid> types(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        const QVariant &v = values[i];
        if (!v.isValid() || v.isNull())
            continue;
        if (v.typeId() == QMetaType::QByteArray) {
            texts[size_t(i)] = v.toByteArray();
            formats[size_t(i)] = 1;
            types[size_t(i)] = kByteaOid;
        } else {
            texts[size_t(i)] = ParameterText(v);
        }
        pointers[size_t(i)] = texts[size_t(i)].constData();
        lengths[size_t(i)] = int(texts[size_t(i)].size());
    }
    const QByteArray text = NumberedPlaceholders(sql);
    auto check = [conn](PGresult *res) { return PQresultStatus(checkResult(conn, res)); };
    PGresult *res = nullptr;
    // A statement that comes again (the update object's, for every post of
    // a table) is parsed and planned once per session: for a statement over
    // every column of a row that is most of what its run costs the server.
    // The first run prepares it (one round trip more); then each run is one.
    constexpr int kMaxKept = 256;
    QByteArray kept = use == StatementUse::Repeated ? m_prepared.value(text) : QByteArray();
    if (use == StatementUse::Repeated && kept.isEmpty() && m_prepared.size() < kMaxKept) {
        const QByteArray name = "nuk_stmt_" + QByteArray::number(++m_preparedSerial);
        check(PQprepare(conn, name.constData(), text.constData(), n, types.data()));
        m_prepared.insert(text, name);
        kept = name;
    }
    if (!kept.isEmpty()) {
        res = PQexecPrepared(conn, kept.constData(), n, pointers.data(), lengths.data(), formats.data(), 0);
        // A statement the session lost (DEALLOCATE ALL, DISCARD) is
        // prepared again next time.
        if (res && PQresultStatus(res) == PGRES_FATAL_ERROR
            && qstrcmp(PQresultErrorField(res, PG_DIAG_SQLSTATE), "26000") == 0)
            m_prepared.clear();
    } else {
        res = PQexecParams(conn, text.constData(), n, types.data(), pointers.data(), lengths.data(), formats.data(),
                           0);
    }
    const ExecStatusType status = check(res);
    CommandResult r;
    r.rowsAffected = std::atoi(PQcmdTuples(res));
    if (status == PGRES_TUPLES_OK && PQntuples(res) > 0) {
        for (int c = 0; c < PQnfields(res); ++c) {
            if (PQgetisnull(res, 0, c)) {
                r.firstRow << QVariant();
                continue;
            }
            const char *value = PQgetvalue(res, 0, c);
            const Oid type = PQftype(res, c);
            if (type == 20 || type == 21 || type == 23) // int8, int2, int4
                r.firstRow << QVariant(qlonglong(std::strtoll(value, nullptr, 10)));
            else
                r.firstRow << QVariant(QString::fromUtf8(value, PQgetlength(res, 0, c)));
        }
    }
    PQclear(res);
    return r;
}

DbConnection::CommandResult DbConnection::execParams(const QString &sql, const QVariantList &values,
                                                     StatementUse use)
{
    return withRecovery([&] { return runParamsOnce(sql, values, use); });
}

QStringList DbConnection::notNullColumns(const QString &table)
{
    static const QRegularExpression identifier(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
    const QString key = table.trimmed().toLower();
    if (!identifier.match(key).hasMatch())
        return {};
    if (const auto it = m_notNull.constFind(key); it != m_notNull.constEnd())
        return *it;
    CommandResult r;
    try {
        r = execParams(QStringLiteral("SELECT (SELECT string_agg(CAST(attname AS text), ',' ORDER BY attnum) FROM pg_attribute "
                                      "WHERE attrelid = x.r AND attnotnull AND attnum > 0 AND NOT attisdropped) "
                                      "FROM (SELECT to_regclass(?) AS r) x WHERE x.r IS NOT NULL"),
                       {key});
    } catch (const DbError &e) {
        // Asked only to choose an ordering: any failure (an aborted
        // transaction) just means "not known".
        if (e.kind() == DbError::Kind::LostInTransaction)
            throw;
        return {};
    }
    if (r.firstRow.isEmpty())
        return {}; // no such table (yet): ask again next time
    const QStringList columns = r.firstRow.first().toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    m_notNull.insert(key, columns);
    return columns;
}

QSqlQuery DbConnection::exec(const QString &sql, bool forwardOnly)
{
    return runWithRecovery(sql, nullptr, forwardOnly);
}

QSqlQuery DbConnection::execPrepared(const QString &sql, const QVariantList &values, bool forwardOnly)
{
    return runWithRecovery(sql, &values, forwardOnly);
}

void DbConnection::beginTransaction()
{
    if (m_transactionDepth == 0) {
        m_transactionLost = false;
        m_undoneHandlers.clear();
        exec(QStringLiteral("BEGIN"));
    }
    ++m_transactionDepth;
}

void DbConnection::commit()
{
    if (m_transactionDepth <= 0) {
        // The transaction died with a lost session: say so, not that there
        // is none.
        if (m_transactionLost) {
            m_transactionLost = false;
            throw DbError(QLatin1String(kLostTransactionText).trimmed(), QString(),
                          DbError::Kind::LostInTransaction);
        }
        throw DbError(QStringLiteral("No transaction is active"), QString());
    }
    if (m_transactionDepth == 1) {
        // The server answers COMMIT of a transaction that a failed statement
        // aborted with a silent rollback: report it as the failure it is.
        if (PGconn *conn = pgConnection(); conn && PQtransactionStatus(conn) == PQTRANS_INERROR) {
            m_transactionDepth = 0;
            try { runOnce(QStringLiteral("ROLLBACK"), nullptr, true); } catch (...) {}
            transactionUndone(false);
            throw DbError(QStringLiteral("The transaction was rolled back: one of its statements failed"), QString());
        }
        // A lost session cannot commit: report it, never retry a COMMIT.
        try {
            runOnce(QStringLiteral("COMMIT"), nullptr, true);
        } catch (const DbError &e) {
            m_transactionDepth = 0;
            const bool lost = e.kind() == DbError::Kind::ConnectionLost;
            transactionUndone(lost);
            if (lost) {
                m_transactionLost = false; // reported right here
                try { reconnect(); } catch (...) {}
                throw DbError(e.message(), e.sqlState(), DbError::Kind::LostInTransaction);
            }
            throw;
        }
        m_undoneHandlers.clear();
    }
    --m_transactionDepth;
}

void DbConnection::rollback()
{
    if (m_transactionDepth <= 0) {
        m_transactionLost = false;
        return;
    }
    m_transactionDepth = 0;
    transactionUndone(false);
    try {
        runOnce(QStringLiteral("ROLLBACK"), nullptr, true);
    } catch (const DbError &e) {
        if (e.kind() != DbError::Kind::ConnectionLost)
            throw;
        try { reconnect(); } catch (...) {}
    }
}

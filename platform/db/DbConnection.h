#pragma once

#include "platform/base/NukError.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// An error of the database: the driver's text, its SQLSTATE, and whether the
// connection itself was lost.
class DbError : public NukError
{
public:
    enum class Kind { Statement, ConnectionLost, LostInTransaction, CannotConnect };
    DbError(QString message, QString sqlState, Kind kind = Kind::Statement)
        : NukError(std::move(message), std::move(sqlState)), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// True when the lower-cased message contains the lower-cased text.
bool ErrorTextContains(const QString &message, const QString &text);
// True for the texts of a dropped or refused connection (PostgreSQL's and
// the older server's wordings).
bool IsConnectionLostError(const QString &message);

// The connection of one database name: every dataset and command of that
// name runs on it, in one server session.
//
// Its connection string is a text of "key=value" parts separated by ';':
//   Provider=QPSQL;Data Source=<host>;Port=<n>;Database=<pg database>;
//   initial catalog=<schema>;User Id=<user>;SslMode=<mode>
// An empty Data Source is the built-in local cluster, started on open.
// A "Password=" part may be assigned; it is kept in memory and never
// returned by connectionString(), so no password reaches a log or an error.
//
// Every session runs with standard_conforming_strings on (asked for in the
// connection's options, whatever the server, database or role say), so a
// backslash inside a quoted literal is an ordinary character. A session
// where it is off is refused: open fails, and no statement runs on it.
// Statements are never compiled to machine code (jit off): for the
// statements of this system, compiling costs more than it saves.
class DbConnection
{
public:
    explicit DbConnection(const QString &name);
    ~DbConnection();
    DbConnection(const DbConnection &) = delete;
    DbConnection &operator=(const DbConnection &) = delete;

    const QString &name() const { return m_name; }

    // Assigning the current text changes nothing; any other closes the
    // connection and keeps the new text for every later (re)open.
    void setConnectionString(const QString &text);
    QString connectionString() const;
    QString part(const QString &key) const;
    void setPart(const QString &key, const QString &value);
    void setPassword(const QString &password);
    QString schema() const { return part(QStringLiteral("initial catalog")); }

    // Opens the session: starts the local cluster when needed, then sets
    // search_path and the acting user for triggers. Throws DbError.
    void open();
    void close();
    bool isOpen() const;
    // Closes, opens again with the kept string, restores the session.
    void reconnect();

    // Session values that triggers read (nuk.user_name, nuk.do_trigger);
    // set now when open and again after every reconnect.
    void setSessionValue(const QString &name, const QString &value);
    QString sessionValue(const QString &name) const { return m_session.value(name); }

    // Transactions; nested begins join the outer one. A lost connection ends
    // the transaction (it died with the session); the commit that follows
    // reports the loss (DbError LostInTransaction) rather than that no
    // transaction is active.
    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return m_transactionDepth > 0; }
    // Runs handler once if the current transaction ends without its commit
    // (rolled back, or lost with the session); forgotten when it commits.
    // Work done in the transaction (a dataset's posted rows) uses it to show
    // that it was not saved. Nothing happens outside a transaction.
    void onTransactionUndone(std::function<void()> handler);

    // Runs a text of one or more statements. When the connection was lost, it
    // reconnects once and runs the text once more — but not inside a
    // transaction: then it reconnects and throws DbError LostInTransaction,
    // so nothing is written half. Other failures throw DbError.
    QSqlQuery exec(const QString &sql, bool forwardOnly = true);
    // Runs a prepared statement with bound values, with the same recovery.
    QSqlQuery execPrepared(const QString &sql, const QVariantList &values, bool forwardOnly = true);

    // What a statement run by execParams did.
    struct CommandResult {
        int rowsAffected = 0;
        QVariantList firstRow; // the first returned row (RETURNING), else empty
    };
    // How often a statement text is run: Once goes as libpq's unnamed
    // statement (no PREPARE, EXECUTE or DEALLOCATE); Repeated is prepared
    // on its first run and kept for the session, so later runs skip the
    // server's parsing and planning.
    enum class StatementUse { Once, Repeated };
    // Runs one statement with '?' placeholders and bound values in a single
    // round trip (a Repeated statement's first run costs one more), with the
    // same recovery as exec. Values go as text (byte arrays as binary
    // bytea); the server infers their types from the statement.
    CommandResult execParams(const QString &sql, const QVariantList &values,
                             StatementUse use = StatementUse::Once);

    // Lower-cased names of the NOT NULL columns of a table (found on the
    // search path), read from the catalogue once per table and kept; empty
    // when the table is unknown. The name must be an identifier, optionally
    // schema-qualified.
    QStringList notNullColumns(const QString &table);

    // What a second connection needs to open its own session on the same
    // database (the string, the password, the session values). Copy it in
    // the thread that owns this connection; apply it to a connection made in
    // the thread that will use it. Kept in memory only.
    struct TSettings
    {
        QString connectionString;
        QString password;
        QHash<QString, QString> session;
    };
    TSettings settings() const { return {connectionString(), m_password, m_session}; }
    void applySettings(const TSettings &settings);

    // Sees every statement text any connection runs, with its bound values
    // (none for plain texts), before it runs; unset by default. Benchmarks
    // record an operation's statements with it to replay them bare.
    static std::function<void(const QString &sql, const QVariantList &values)> StatementObserver;

    QSqlDatabase database() const;

    // For test runs only, off unless turned on: a connection destroyed
    // while open leaves its server session, brought back to a new
    // session's state (DISCARD ALL), to the next connection of the same
    // process's main thread that opens with the same server, database,
    // user, password and options. A new session costs the server a process
    // and a fresh catalogue cache, and a test run opens one for each case.
    static void SetSessionReuse(bool on);
    // The server process ids of the sessions kept for reuse.
    static QList<int> KeptSessionPids();
    // Ends the kept sessions of a database (before it is dropped).
    static void CloseKeptSessions(const QString &database);
    // Brings an open session of Qt's PostgreSQL driver back to a new
    // session's state (what kept sessions go through); its libpq handle, or
    // nullptr when it is closed, broken or refused.
    static struct pg_conn *ResetSession(const QSqlDatabase &db);
    // A driver error as a database error: the server's message and detail
    // (else the driver's text), its state, and whether the session was lost.
    static DbError errorOf(const QSqlError &error, const QString &context = {});

private:
    QSqlQuery runOnce(const QString &sql, const QVariantList *values, bool forwardOnly);
    QSqlQuery runStatementsOnce(struct pg_conn *conn, const QStringList &statements, bool forwardOnly);
    QSqlQuery runWithRecovery(const QString &sql, const QVariantList *values, bool forwardOnly);
    CommandResult runParamsOnce(const QString &sql, const QVariantList &values, StatementUse use);
    template <typename Run>
    auto withRecovery(Run run) -> decltype(run());
    void applySession();
    QByteArray sessionKey(const QString &host, int port, const QString &database, const QString &user,
                          const QString &options) const;
    bool keepSession();
    bool takeKeptSession(const QByteArray &key);
    // True when libpq says the session's socket is gone.
    bool sessionBroken() const;
    // libpq's session handle, or nullptr (another driver, or closed).
    struct pg_conn *pgConnection() const;
    // Throws unless standard_conforming_strings is on in the session.
    void checkStandardStrings() const;
    // The transaction ended without commit: run and forget the handlers.
    void transactionUndone(bool lost);

    QString m_name;
    QString m_qtName;
    QStringList m_keys;
    QHash<QString, QString> m_parts; // lower-cased key -> value
    QString m_password;
    QHash<QString, QString> m_session;
    int m_transactionDepth = 0;
    bool m_transactionLost = false;
    std::vector<std::function<void()>> m_undoneHandlers;
    QHash<QString, QStringList> m_notNull; // lower-cased table -> columns
    QHash<QByteArray, QByteArray> m_prepared; // statement text -> name in the session
    int m_preparedSerial = 0;
    QByteArray m_sessionKey; // what the session was opened with
};

// Begins a transaction on a connection and rolls it back when it leaves scope
// without commit(), also while an exception unwinds. Nested guards join.
class DbTransaction
{
public:
    explicit DbTransaction(DbConnection &c) : m_c(c) { m_c.beginTransaction(); }
    ~DbTransaction()
    {
        if (!m_done && m_c.inTransaction()) {
            try { m_c.rollback(); } catch (...) {}
        }
    }
    void commit() { m_done = true; m_c.commit(); }
    DbTransaction(const DbTransaction &) = delete;
    DbTransaction &operator=(const DbTransaction &) = delete;

private:
    DbConnection &m_c;
    bool m_done = false;
};

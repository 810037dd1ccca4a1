/*
 * Streams COPY data over the libpq connection that Qt's driver owns, and converts single fields to
 * and from COPY's text format. Out and In take the same path: freeSession checks the session and
 * lends its handle, start sends the statement, a loop moves the data, and finish reads the closing
 * results. Once start has succeeded, each way out has to pass through finish, or the session would
 * stay busy for later commands. The handle is borrowed and must not be closed here.
 */
#include "PgCopy.h"

#include "DbConnection.h"

#include <QSqlDriver>
#include <charconv>
#include <cstring>
#include <exception>
#include <libpq-fe.h>

namespace {

// A null res is allowed: the message then comes from the connection and the SQLSTATE stays empty.
// The loss of the session is recognised by the connection's status or by the message text.
DbError errorOf(PGconn *conn, PGresult *res)
{
    const QString state = res ? QString::fromLatin1(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QString();
    QString message = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(conn)).trimmed();
    if (message.isEmpty())
        message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    const bool lost = PQstatus(conn) == CONNECTION_BAD || IsConnectionLostError(message);
    return DbError(message, state, lost ? DbError::Kind::ConnectionLost : DbError::Kind::Statement);
}

// The session's libpq handle, free for a command of its own.
PGconn *freeSession(DbConnection &connection)
{
    connection.open();
    const QSqlDriver *driver = connection.database().driver();
    const QVariant handle = driver ? driver->handle() : QVariant();
    const char *type = handle.typeName();
    if (!type || (qstrcmp(type, "PGconn*") != 0 && qstrcmp(type, "pg_conn*") != 0))
        throw DbError(QStringLiteral("COPY needs a PostgreSQL session"), QString());
    // The variant holds the pointer itself, so constData gives the address of a PGconn pointer and
    // has to be dereferenced once.
    PGconn *conn = *static_cast<PGconn *const *>(handle.constData());
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        throw DbError(QStringLiteral("The database session is closed"), QString(), DbError::Kind::ConnectionLost);
    // Only a command in progress is refused. An open but idle transaction passes, and the copy
    // then becomes part of it.
    if (PQtransactionStatus(conn) == PQTRANS_ACTIVE)
        throw DbError(QStringLiteral("COPY cannot run while another result is being read"), QString());
    // Quoted literals in the statement (a row condition) are read as written.
    const char *strings = PQparameterStatus(conn, "standard_conforming_strings");
    if (!strings || std::strcmp(strings, "on") != 0)
        throw DbError(QStringLiteral("The database session does not use standard conforming strings"), QString());
    return conn;
}

// Reads the results that end a copy; throws the first error after all are
// read, so that the session is free again either way.
qint64 finish(PGconn *conn)
{
    qint64 rows = 0;
    std::exception_ptr error;
    // libpq accepts a new command only after PQgetResult has returned null, so the loop goes on
    // after an error. The error is built before PQclear because its texts live in the result.
    while (PGresult *res = PQgetResult(conn)) {
        const ExecStatusType status = PQresultStatus(res);
        if (!error && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            error = std::make_exception_ptr(errorOf(conn, res));
        else if (!error)
            rows += std::atoll(PQcmdTuples(res));
        PQclear(res);
    }
    if (error)
        std::rethrow_exception(error);
    return rows;
}

// Starts a COPY statement; throws unless the server entered the expected
// copy state.
void start(PGconn *conn, const QString &sql, ExecStatusType expected)
{
    // For a COPY statement PQexec returns as soon as the copy state is entered, before any data
    // moves. A null result is treated as a fatal error.
    PGresult *res = PQexec(conn, sql.toUtf8().constData());
    const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (status == expected) {
        PQclear(res);
        return;
    }
    const DbError error = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK
                              ? DbError(QStringLiteral("Not a COPY statement of the expected direction"), QString())
                              : errorOf(conn, res);
    PQclear(res);
    throw error;
}

} // namespace

namespace PgCopy {

void Out(DbConnection &connection, const QString &sql, const std::function<void(const char *, int)> &sink)
{
    PGconn *conn = freeSession(connection);
    start(conn, sql, PGRES_COPY_OUT);
    std::exception_ptr error;
    char *buffer = nullptr;
    int size;
    // Each call waits for one whole row. A negative size means the end or a failure; both leave
    // the loop, and finish turns a failure into an exception.
    while ((size = PQgetCopyData(conn, &buffer, 0)) > 0) {
        if (!error) {
            try {
                sink(buffer, size);
            } catch (...) {
                // The rest is still read, or the session would stay in the
                // copy state.
                error = std::current_exception();
            }
        }
        // libpq allocates a new buffer for each row, so sink has to copy whatever it wants to
        // keep.
        PQfreemem(buffer);
    }
    // Runs before the stored exception is rethrown, so a server error takes precedence over one
    // from sink.
    finish(conn);
    if (error)
        std::rethrow_exception(error);
}

qint64 In(DbConnection &connection, const QString &sql, const std::function<bool(QByteArray &)> &next)
{
    PGconn *conn = freeSession(connection);
    start(conn, sql, PGRES_COPY_IN);
    QByteArray piece;
    try {
        for (;;) {
            piece.clear();
            // The last piece may come together with false: it is sent first, and only then does
            // the loop end.
            const bool more = next(piece);
            if (!piece.isEmpty() && PQputCopyData(conn, piece.constData(), int(piece.size())) != 1)
                break; // the error comes with the copy's result
            if (!more)
                break;
        }
    } catch (...) {
        // The message makes the server fail the COPY, so none of its rows are kept. finish then
        // throws that expected failure, which is swallowed so that the caller receives the
        // exception from next.
        PQputCopyEnd(conn, "aborted by the client");
        try {
            finish(conn);
        } catch (...) {
        }
        throw;
    }
    // A null message ends the data normally. Errors the server finds in the rows come out of
    // finish.
    PQputCopyEnd(conn, nullptr);
    return finish(conn);
}

} // namespace PgCopy

// Working byte by byte is correct in UTF-8, because the bytes of a multi-byte character never
// equal an ASCII character. A text \N goes out as \\N and so isn't taken for a null. The caller
// adds the tabs between fields and the line end.
void PgCopy::AppendText(QByteArray &out, const QString &text)
{
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

QString PgCopy::FieldText(const QByteArray &field)
{
    // Has to be tested before unescaping, which would turn the null marker into a plain N. A
    // column that really holds \N arrives as \\N and comes out below as \N.
    if (field == "\\N")
        return QString();
    if (!field.contains('\\'))
        return QString::fromUtf8(field);
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        char ch = field.at(i);
        if (ch == '\\' && i + 1 < field.size()) {
            // The index moves past the backslash here, so in \\n the second backslash is used up
            // as a character and the n stays a letter.
            switch (field.at(++i)) {
            case 'n': ch = '\n'; break;
            case 'r': ch = '\r'; break;
            case 't': ch = '\t'; break;
            case 'b': ch = '\b'; break;
            case 'f': ch = '\f'; break;
            case 'v': ch = '\v'; break;
            default: ch = field.at(i); break;
            }
        }
        out += ch;
    }
    return QString::fromUtf8(out);
}

void PgCopy::AppendNumber(QByteArray &out, double value)
{
    // The longest shortest-form double has 24 characters, so the buffer suffices. to_chars writes
    // no terminating zero, hence the explicit length, and it uses a point whatever the locale.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end - text);
}

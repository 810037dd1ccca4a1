#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class DbConnection;

// COPY's streaming protocol on a connection's own PostgreSQL session (the
// libpq handle under Qt's driver), for moving many rows at once. Both open
// the connection when needed and refuse a session that is still reading a
// result of Qt's, or that does not use standard conforming strings. No
// recovery: a lost session throws DbError.
namespace PgCopy {

// COPY … TO STDOUT: sink gets the server's data a row at a time (the text
// format: the row with its line end), as it arrives. When sink throws, the
// rest is read and dropped, so the session stays usable, and the exception
// goes on.
void Out(DbConnection &connection, const QString &sql, const std::function<void(const char *data, int size)> &sink);

// COPY … FROM STDIN: next fills its buffer with the next piece of data (any
// cut; rows need not be whole) and returns false at the end. A server error
// (a bad value, a refusing trigger) throws DbError after the copy is ended;
// an exception of next aborts the copy and goes on. Returns the rows copied.
qint64 In(DbConnection &connection, const QString &sql, const std::function<bool(QByteArray &piece)> &next);

// Appends a text as one field of COPY's text format: UTF-8, with the
// format's own characters (backslash, tab, line ends) escaped, so the text
// reaches the column as it stands.
void AppendText(QByteArray &out, const QString &text);

// Appends a finite number as one field of COPY's text format: the shortest
// text that reads back as the same double.
void AppendNumber(QByteArray &out, double value);

// One field of a row Out gives (the row cut at its tabs, its line end
// left off): the text with the format's escapes undone; \N, a null, as ''.
QString FieldText(const QByteArray &field);

} // namespace PgCopy

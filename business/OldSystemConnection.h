#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/base/NukError.h"

// The link to the older cost-control system that both Dizidu (the contracts'
// export) and Dunra (the control transfer) use: the texts written into its
// server calls, where and how to log in (the password from the keyring,
// never from the setup row), its ODBC connection, and the seams through
// which its calls go.

// --- texts and codes in the older system's forms
// Windows Hebrew (logical) → DOS 862 (visual) → 7-bit Hebrew. A description
// then has every character outside 32..127 and every "_" as a space. Double
// quotes are doubled: the form of a staged row's field.
QString OldSystemText(const QString &text, bool description);
// The same text as an argument written into a call's expression, which
// cannot be bound: control characters and double quotes are removed, so a
// value can neither end its argument nor be rewritten as an empty one.
QString OldSystemCallArgument(const QString &text, bool description);
// A code (contract key, resource) written into a call's expression as it
// is stored, without control characters and double quotes.
QString OldSystemCallCode(const QString &code);
// The shortest general text of the value, up to 15 significant digits.
QString OldSystemNumber(double value);

// --- the connection
// Where and how to log in, read from the setup row and the keyring.
struct TOldSystemLogin
{
    QString driver;       // the data source's ODBC driver (OdbcDriverOfDsn)
    QString databaseName; // NukDataBaseName
    QString prefix;       // table prefix: NukPreTableName, else NukDataBaseName
    QString user;         // NukUserName
    QString dsn;          // NukOdbcDsn
    QString password;     // from the keyring; never shown or logged
    // The lines the failure window shows: driver, database name and the
    // parameters, the password left out.
    QStringList shownLines() const;
};

// A QODBC connection of its own name, used in the thread that made it and
// removed when destroyed.
class TOldSystemConnection
{
public:
    TOldSystemConnection();
    ~TOldSystemConnection();
    TOldSystemConnection(const TOldSystemConnection &) = delete;
    TOldSystemConnection &operator=(const TOldSystemConnection &) = delete;
    // Opens the data source; false with the driver's error (the password
    // removed from it) in error.
    bool open(const TOldSystemLogin &login, QString &error);
    QSqlDatabase database() const;

private:
    QString m_name;
};

// Evaluates one server-function call (the text "$$NAME^ROUTINE(…)") on the
// older system; EvalSqlExpr unless a test installs another.
using TOldSystemEvaluator = std::function<QString(QSqlDatabase &, const QString &call)>;

// A server call failed: the contract's calls so far, the failing one last,
// each preceded by ",".
class TOldSystemCallError : public NukError
{
public:
    TOldSystemCallError(const QString &log, const QString &error) : NukError(error), callLog(log) {}
    QString callLog;
};

// The function calls of one statement ("SELECT call , call … FROM …"),
// run on the older system and its rows left unread; a plain exec unless a
// test installs another. Throws on failure.
using TOldSystemStatementRunner = std::function<void(QSqlDatabase &, const QString &statement)>;
void RunOldSystemStatement(QSqlDatabase &database, const QString &statement);

// The older system's password, kept in the keyring ('' when none).
QString OldSystemPassword();
// Stores it ('' removes it); false when the keyring refused.
bool SetOldSystemPassword(const QString &password);
// The login of the setup values given: the driver of the data source and
// the password from the keyring. The prefix names the schema every call is
// read from: it must be a name, and becomes OldSystemSchema.
TOldSystemLogin OldSystemLoginOf(const QString &dsn, const QString &databaseName, const QString &prefix,
                                 const QString &user);

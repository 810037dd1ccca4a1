/*
 * Prepares text, numbers and login data for the older system and runs statements on it over ODBC.
 * OldSystemLoginOf gathers the login, with the password from the secret store, and sets the shared
 * OldSystemSchema; TOldSystemConnection::open then connects with it, and RunOldSystemStatement
 * works on the handle that database() gives. Each connection object owns one entry in Qt's
 * connection registry, under a unique name, and removes it when destroyed.
 */
#include "OldSystemConnection.h"

#include "core/lib/CodePages.h"
#include "core/lib/NukLib.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/SecretStore.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

const QString kPasswordKey = QStringLiteral("OldSystem/NukPassword");

// Characters that end or rewrite an argument of a call's text: control
// characters and the double quote.
QString stripCallDelimiters(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 32 || c.unicode() == 127 || c == QLatin1Char('"'))
            continue;
        out.append(c);
    }
    return out;
}

// Converts to the OEM code page first, because the 7-bit step works on those bytes in place. For a
// description, control bytes, bytes above 127 and underscores become spaces one for one, so the
// length stays: "AB_1" ends as "AB 1".
QByteArray sevenBit(const QString &text, bool description)
{
    QByteArray b = AnsiHebToOem(text);
    OemHebToHeb7Bit(b);
    if (description) {
        for (char &c : b) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 32 || u > 127 || c == '_')
                c = ' ';
        }
    }
    return b;
}

} // namespace

QString OldSystemText(const QString &text, bool description)
{
    return DoubleQuoteChars(QString::fromLatin1(sevenBit(text, description)));
}

QString OldSystemCallArgument(const QString &text, bool description)
{
    // Latin-1 maps each byte to the character of the same value, so the converted bytes survive
    // the way back to QString. The delimiters are removed last, on the final characters.
    return stripCallDelimiters(QString::fromLatin1(sevenBit(text, description)));
}

QString OldSystemCallCode(const QString &code)
{
    return stripCallDelimiters(code);
}

QString OldSystemNumber(double value)
{
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives "0.3". The decimal sign is
    // a point in every locale, and values from 1e15 up come out in exponent form.
    return QString::number(value, 'g', 15);
}

QStringList TOldSystemLogin::shownLines() const
{
    // The password is left out, as these lines are for display.
    return {driver, databaseName, QStringLiteral("DATABASE NAME=") + prefix, QStringLiteral("USER NAME=") + user,
            QStringLiteral("ODBC DSN=") + dsn};
}

// --- the connection

TOldSystemConnection::TOldSystemConnection()
    : m_name(QStringLiteral("NukOldSystem-") + QUuid::createUuid().toString(QUuid::Id128))
{
}

TOldSystemConnection::~TOldSystemConnection()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        // The handle lives in its own block because Qt requires that no copy of a connection is in
        // use when removeDatabase runs. Passing false keeps the look-up from opening a closed
        // connection.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase TOldSystemConnection::database() const
{
    // Before open has registered the name this gives an invalid handle; after a failed open, a
    // registered but closed one.
    return QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false) : QSqlDatabase();
}

bool TOldSystemConnection::open(const TOldSystemLogin &login, QString &error)
{
    // The data source's name goes into the driver's connection string: one
    // with the string's separators would change what it says.
    if (login.dsn.trimmed().isEmpty() || login.dsn.contains(QLatin1Char(';')) || login.dsn.contains(QLatin1Char('='))
        || login.dsn.contains(QLatin1Char('{')) || login.dsn.contains(QLatin1Char('}'))) {
        error = QStringLiteral("The older system's data source name is not valid");
        return false;
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC"))) {
        error = QStringLiteral("The ODBC driver of Qt (libqt6sql6-odbc) is not installed");
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
    db.setDatabaseName(login.dsn);
    db.setUserName(login.user);
    db.setPassword(login.password);
    const bool opened = db.open();
    // The handle need not keep the password once the attempt is over.
    db.setPassword(QString());
    if (!opened) {
        error = db.lastError().text();
        // A driver's message may repeat the password, so it is masked. The emptiness test matters:
        // replacing an empty text would put the stars between all characters.
        if (!login.password.isEmpty())
            error.replace(login.password, QStringLiteral("***"));
    }
    return opened;
}

void RunOldSystemStatement(QSqlDatabase &database, const QString &statement)
{
    // Run as plain text: no placeholder parsing, so a ':' inside an
    // argument stays what it is.
    QSqlQuery q(database);
    q.setForwardOnly(true);
    if (!q.exec(statement))
        throw NukError(q.lastError().text() + QStringLiteral("\n") + statement);
}

QString OldSystemPassword()
{
    return SecretStore::instance().read(kPasswordKey).value_or(QString());
}

bool SetOldSystemPassword(const QString &password)
{
    // An empty password means none: the stored entry is deleted and the result is true.
    if (!password.isEmpty())
        return SecretStore::instance().write(kPasswordKey, password);
    SecretStore::instance().remove(kPasswordKey);
    return true;
}

TOldSystemLogin OldSystemLoginOf(const QString &dsn, const QString &databaseName, const QString &prefix,
                                 const QString &user)
{
    TOldSystemLogin login;
    login.dsn = dsn;
    login.driver = OdbcDriverOfDsn(dsn);
    login.prefix = prefix;
    login.databaseName = databaseName;
    login.user = user;
    login.password = OldSystemPassword();
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_%][A-Za-z0-9_%.]*$"));
    // Checked before OldSystemSchema is set, so a refused prefix leaves the earlier schema in
    // place. "ABC.DE" passes; an empty prefix, ".AB" and "A B" throw.
    if (!name.match(login.prefix).hasMatch())
        throw NukError(QStringLiteral("The older system's table prefix is not a name: ") + login.prefix);
    OldSystemSchema = login.prefix;
    return login;
}

/*
 * Turns a descriptor's parameters into a live connection and hands it to whoever will own it. The
 * path runs from the data source name to a server, then to a connection string that the bootstrap
 * may replace, then to opening and registration. InitDatabaseParams wraps this with the fallback
 * logins and records the login that worked in the application object. The transaction helpers find
 * the connection again through the descriptor.
 */
#include "ConnectionSetup.h"

#include "AppNuk.h"
#include "ConnectionBootstrap.h"
#include "NukDatabase.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/SecretStore.h"
#include "platform/base/Settings.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbServerSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>
#include <optional>

namespace {

QString withoutBrackets(QString s)
{
    s.remove(QLatin1Char('['));
    s.remove(QLatin1Char(']'));
    return s;
}

QString connectionName(const QString &catalog)
{
    // Drops these characters and white space, so a catalogue "my-db 1" gives the name "mydb1".
    static const QString unfit = QStringLiteral("<>:\"/\\|?*-");
    QString name;
    for (QChar ch : catalog) {
        if (!unfit.contains(ch) && !ch.isSpace())
            name += ch;
    }
    return name;
}

// The password of a shared server kept in the keyring, if any; libpq reads
// ~/.pgpass by itself.
QString keptPassword(const QString &server, const QString &user)
{
    // An empty server or one starting with a slash (a socket directory to libpq) has no keyring
    // entry. Otherwise user "Anna" on "db1" is looked up as "database/db1/anna".
    if (server.isEmpty() || server.startsWith(QLatin1Char('/')))
        return QString();
    return SecretStore::instance()
        .read(QStringLiteral("database/%1/%2").arg(server, user.toLower()))
        .value_or(QString());
}

} // namespace

QString ServerOfDsn(const QString &dsn)
{
    QString server;
    if (!dsn.isEmpty())
        server = NukSettings::value(QStringLiteral("ODBC.INI/") + dsn, QStringLiteral("Server")).toString();
    // Also reached when the name has a settings group without a Server value. The result can still
    // be empty.
    if (server.isEmpty())
        server = DbServerSettings::load().host;
    return server;
}

std::unique_ptr<DbConnection> BuildAdoConnection(const QString &server, const QString &catalog,
                                                 const QString &user, const QString &password)
{
    const DbServerSettings settings = DbServerSettings::load();
    const QString cleanServer = withoutBrackets(server);
    QString cleanCatalog = withoutBrackets(catalog).trimmed();
    // Tested after brackets and blanks are removed, so "[ ]" also falls back to the configured
    // schema.
    if (cleanCatalog.isEmpty())
        cleanCatalog = settings.schema;
    auto c = std::make_unique<DbConnection>(connectionName(cleanCatalog));
    // Provider must stay the first part: the bootstrap keeps only the text before the first
    // semicolon when it replaces the string.
    QStringList parts{QStringLiteral("Provider=QPSQL"), QStringLiteral("Data Source=") + cleanServer};
    if (!cleanServer.isEmpty())
        parts << QStringLiteral("Port=") + QString::number(settings.port);
    parts << QStringLiteral("Database=") + settings.database
          << QStringLiteral("initial catalog=") + cleanCatalog
          << QStringLiteral("User Id=") + (user.isEmpty() ? settings.user : user);
    if (!cleanServer.isEmpty())
        parts << QStringLiteral("SslMode=") + settings.sslMode;
    c->setConnectionString(parts.join(QLatin1Char(';')));
    // The password is set apart from the string, because ConnectDatabase puts the connection
    // string into its error message.
    c->setPassword(password.isEmpty() ? keptPassword(cleanServer, user) : password);
    // Comes last, since it may replace the whole string built above.
    ConnectionBootstrap(*c, IsHostedServer(cleanServer));
    return c;
}

bool ConnectDatabase(TDatabase *d, bool reg)
{
    QString dsn = d->ParamValue(QStringLiteral("ODBC DSN"));
    if (dsn.isEmpty())
        dsn = d->AliasName;
    QString server = ServerOfDsn(dsn);
    std::unique_ptr<DbConnection> c =
        BuildAdoConnection(server, d->ParamValue(QStringLiteral("DATABASE NAME")),
                           d->ParamValue(QStringLiteral("USER NAME")), d->ParamValue(QStringLiteral("PASSWORD")));
    try {
        c->open();
    } catch (const NukError &e) {
        // TLS is never dropped to retry: the mode is a setting.
        throw DbError(e.message() + QStringLiteral("\r\n") + c->connectionString(), e.sqlState(),
                      DbError::Kind::CannotConnect);
    }
    // Taken before release() or a move empties c; the registration below needs the address.
    DbConnection *raw = c.get();
    if (auto *nuk = qobject_cast<TNukDatabase *>(d)) {
        nuk->SetConnection(c.release(), true);
    } else if (reg) {
        // A plain descriptor's connection belongs to the application object.
        AppObject()->RegisterConnection(d->DatabaseName, AppObject()->Adopt(std::move(c)), d);
        // Already registered above. Without reg, a plain descriptor's connection is destroyed on
        // return, so such a call only shows whether the login works.
        return true;
    }
    if (reg)
        AppObject()->RegisterConnection(d->DatabaseName, raw, d);
    return true;
}

void ConnectOrFail(TDatabase *d)
{
    if (!ConnectDatabase(d, true))
        throw NukError(QStringLiteral("Can not connect to server ") + d->Name());
}

void InitDatabaseParams(TDatabase *d)
{
    if (auto *nuk = qobject_cast<TNukDatabase *>(d))
        nuk->SetConnection(nullptr, false);
    if (d->AliasName.isEmpty())
        d->AliasName = d->ParamValue(QStringLiteral("ODBC DSN"));
    TAppNuk *app = AppObject();
    app->Dsn = d->AliasName;

    // Developer settings: extra parameter lines from a file of the user's.
    const QString devFile = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                            + QStringLiteral("/Nuk Systems/dev/db.ini");
    QFile dev(devFile);
    if (dev.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&dev);
        // ParamValue returns the first line of a name, so a line added here takes effect only
        // where the descriptor has no such parameter yet.
        while (!in.atEnd()) {
            const QString line = in.readLine();
            if (!line.trimmed().isEmpty())
                d->Params << line;
        }
    }

    const QStringList logins = NukSettings::systemValue(QStringLiteral("Database"), QStringLiteral("BuiltInLogins"))
                                   .toString()
                                   .split(QLatin1Char(';'), Qt::SkipEmptyParts);
    try {
        ConnectOrFail(d);
    } catch (const NukError &first) {
        bool connected = false;
        // Holds the error of the latest attempt. If every login fails, the caller sees the last
        // one's error; with no logins configured, the first error.
        std::optional<NukError> last = first;
        for (const QString &pair : logins) {
            // Splits at the first slash: "anna/x/y" gives user "anna" and password "x/y". Without
            // a slash the index is -1, for which left() returns the whole text, and the password
            // is empty. A semicolon cannot be part of a login, as it separates the pairs.
            const int slash = pair.indexOf(QLatin1Char('/'));
            d->SetParamValue(QStringLiteral("USER NAME"), pair.left(slash));
            d->SetParamValue(QStringLiteral("PASSWORD"), slash < 0 ? QString() : pair.mid(slash + 1));
            try {
                ConnectOrFail(d);
                connected = true;
                break;
            } catch (const NukError &e) {
                last = e;
            }
        }
        if (!connected)
            throw *last;
    }
    // The fallback loop writes each login into the descriptor, so these are the values that
    // connected. When all attempts fail, this is not reached.
    app->UserName = d->ParamValue(QStringLiteral("USER NAME"));
    app->Password = d->ParamValue(QStringLiteral("PASSWORD"));
}

DbConnection *DatabaseConnection(TDatabase *d)
{
    if (!d)
        return nullptr;
    if (auto *nuk = qobject_cast<TNukDatabase *>(d); nuk && nuk->Connection)
        return nuk->Connection;
    // The parent serves as owner, so the descriptor itself can be found among its children and
    // given a connection, which is not opened here.
    return AppObject()->GetConnection(d->DatabaseName, d->parent());
}

DbConnection &RequireConnection(TDatabase *d)
{
    DbConnection *c = DatabaseConnection(d);
    if (!c) {
        throw NukError(LangText(QStringLiteral("Can not connect to server ") + (d ? d->Name() : QString()),
                                QStringLiteral("לא ניתן להתחבר לשרת ") + (d ? d->Name() : QString())));
    }
    return *c;
}

void BeginDbTransaction(TDatabase *d)
{
    RequireConnection(d).beginTransaction();
}

void CommitDbTransaction(TDatabase *d)
{
    RequireConnection(d).commit();
}

void RollbackDbTransaction(TDatabase *d)
{
    RequireConnection(d).rollback();
}

void LogSlowStatement(const QStringList &lines, const QElapsedTimer &start)
{
    if (!AppObjectExists())
        return;
    // Rounds to the nearest second: 1499 ms gives 1 and 1500 ms gives 2. Anything under half a
    // second gives 0 and is not recorded; a tie keeps the earlier statement.
    const int seconds = int((start.elapsed() + 500) / 1000);
    TAppNuk *app = AppObject();
    if (seconds > app->SlowestSeconds) {
        app->SlowestSeconds = seconds;
        app->SlowestSql = lines;
    }
}

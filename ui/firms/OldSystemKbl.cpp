/*
 * Replaces or removes one supplier row in the older system's table over ODBC. Both public
 * functions lead to update(), which opens a connection of its own, deletes the row, inserts it
 * again when asked, and commits. A refused statement is raised by run() as a NukError, caught in
 * update() just long enough to roll back, and thrown on to the caller. Calls share no connection.
 */
#include "OldSystemKbl.h"

#include "platform/base/NukError.h"
#include "platform/base/Settings.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

// One temporary connection for one update; removed whatever happens.
class TOldSystemConnection
{
public:
    // The random part keeps the names apart: addDatabase under a name already in use would replace
    // that connection.
    TOldSystemConnection() : m_name(QStringLiteral("NukMasadDB-") + QUuid::createUuid().toString(QUuid::Id128))
    {
        const auto setting = [](const char *key, const char *fallback) {
            return NukSettings::systemValue(QStringLiteral("OldSystem"), QString::fromLatin1(key),
                                            QString::fromLatin1(fallback))
                .toString();
        };
        const QString dsn = setting("Dsn", "CacheNuk");
        // The data source's name goes into the connection string: a name
        // with the string's separators would change what it says.
        if (dsn.isEmpty() || dsn.contains(QLatin1Char(';')) || dsn.contains(QLatin1Char('=')) || dsn.contains(QLatin1Char('{')))
            throw NukError(QStringLiteral("The older system's data source name is not valid"));
        // Checked before addDatabase, so that a missing driver is named as the cause instead of
        // surfacing as a failed open.
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
            throw NukError(QStringLiteral("The ODBC driver of Qt (libqt6sql6-odbc) is not installed"));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
        // Qt writes "DSN=" before a plain name itself.
        db.setDatabaseName(dsn);
        db.setUserName(setting("User", ""));
        db.setPassword(setting("Password", ""));
        if (!db.open())
            throw NukError(QStringLiteral("Cannot connect to the older system (") + dsn + QStringLiteral("): ")
                           + db.lastError().text());
    }
    ~TOldSystemConnection()
    {
        {
            // This handle must go out of scope before removeDatabase, or Qt warns that the
            // connection is still in use; hence the inner block.
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase database() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

void run(QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw NukError(q.lastError().text() + QLatin1Char('\r') + sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw NukError(q.lastError().text() + QLatin1Char('\r') + sql);
}

void update(const QString &spkNuk, const QString &name, bool insert)
{
    TOldSystemConnection connection;
    // Declared after the connection, so this handle is destroyed before it, on return and on a
    // throw alike.
    QSqlDatabase db = connection.database();
    // False when no transaction could be started; commit and rollback are then both skipped.
    const bool transaction = db.transaction();
    try {
        // Deleting a code without a row is no error, so one path serves new, changed and dropped
        // suppliers.
        run(db, QStringLiteral("DELETE FROM KBLxxSPK WHERE Spk=?"), {spkNuk});
        if (insert)
            run(db, QStringLiteral("INSERT INTO KBLxxSPK (Spk,Name) VALUES (?,?)"), {spkNuk, name});
        if (transaction && !db.commit())
            throw NukError(db.lastError().text());
    } catch (...) {
        if (transaction)
            db.rollback();
        throw;
    }
}

} // namespace

void UpdateOldSystem(const QString &spkNuk, const QString &name, bool isSupplier)
{
    update(spkNuk, name, isSupplier);
}

void DeleteFromOldSystem(const QString &spkNuk)
{
    update(spkNuk, QString(), false);
}

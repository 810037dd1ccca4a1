/*
 * Writes, renames and deletes suppliers through the functions under test, then reads the table
 * back over a separate ODBC connection. initTestCase has to come first: it writes the data source
 * file, points the environment at it and creates the table, or skips all the tests when the driver
 * is absent. The environment is shared by the whole process, so the test of an unreachable source
 * changes it briefly and then puts it back.
 */
#include "platform/base/NukError.h"
#include "ui/firms/OldSystemKbl.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// The older system's supplier table over ODBC, against a stand-in data
// source (SQLite's ODBC driver under unixODBC) named as the real one.
class tst_OldSystemKbl : public QObject
{
    Q_OBJECT
private:
    // Holds odbc.ini and the database file, and removes both when the test object is destroyed.
    QTemporaryDir m_dir;

    // Returns each row as "code=name", sorted by code so that the comparison doesn't depend on
    // storage order.
    QStringList rows()
    {
        QStringList out;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("check"));
            db.setDatabaseName(QStringLiteral("CacheNuk"));
            // The marker text differs from every expected list, so a failed connection can't pass
            // for an empty table.
            if (!db.open())
                return {QStringLiteral("cannot open")};
            QSqlQuery q(QStringLiteral("SELECT Spk, Name FROM KBLxxSPK ORDER BY Spk"), db);
            while (q.next())
                out << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
        }
        // The inner block ends first because Qt requires that no QSqlDatabase or QSqlQuery still
        // uses a connection when it is removed.
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const char *driver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
        // A skip in initTestCase skips the test functions too, so a machine without the driver
        // reports no failures.
        if (!QFile::exists(QString::fromLatin1(driver)))
            QSKIP("SQLite's ODBC driver (libsqliteodbc) is not installed");
        QFile ini(m_dir.filePath(QStringLiteral("odbc.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[CacheNuk]\nDriver=" + QByteArray(driver) + "\nDatabase=" + m_dir.filePath(QStringLiteral("old.db")).toUtf8()
                  + "\n");
        // Closing flushes the text to disk before the driver manager reads it.
        ini.close();
        // unixODBC looks up data sources through these two variables, so they must be set before
        // the first connection is opened.
        qputenv("ODBCINI", ini.fileName().toUtf8());
        qputenv("ODBCSYSINI", m_dir.path().toUtf8());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("setup"));
            db.setDatabaseName(QStringLiteral("CacheNuk"));
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE KBLxxSPK (Spk varchar(20), Name varchar(50))")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("setup"));
    }

    void updateAndDelete()
    {
        UpdateOldSystem(QStringLiteral("5123"), QStringLiteral("בוני הצפון"), true);
        UpdateOldSystem(QStringLiteral("5200"), QStringLiteral("Tiles"), true);
        // Writing an existing code again replaces the name and adds no second row, as the two rows
        // expected below show.
        UpdateOldSystem(QStringLiteral("5123"), QStringLiteral("Renamed"), true);
        QCOMPARE(rows(), (QStringList{QStringLiteral("5123=Renamed"), QStringLiteral("5200=Tiles")}));
        // No longer a purchasing supplier: the row goes.
        UpdateOldSystem(QStringLiteral("5200"), QStringLiteral("Tiles"), false);
        QCOMPARE(rows(), QStringList{QStringLiteral("5123=Renamed")});
        DeleteFromOldSystem(QStringLiteral("5123"));
        QCOMPARE(rows(), QStringList());
        // A code written like SQL stays a value.
        UpdateOldSystem(QStringLiteral("1' OR '1'='1"), QStringLiteral("x"), true);
        DeleteFromOldSystem(QStringLiteral("1' OR '1'='1"));
        QCOMPARE(rows(), QStringList());
    }

    void unreachable()
    {
        // No data source of that name anywhere.
        QTemporaryDir empty;
        // The old values are kept because later connections in this process need them to find
        // CacheNuk.
        const QByteArray keptUser = qgetenv("ODBCINI");
        const QByteArray keptSystem = qgetenv("ODBCSYSINI");
        qputenv("ODBCINI", empty.filePath(QStringLiteral("odbc.ini")).toUtf8());
        qputenv("ODBCSYSINI", empty.path().toUtf8());
        // The directory is empty, so the ini file named above doesn't exist and the connection
        // fails. The caller must get a NukError, not a silent return.
        QVERIFY_THROWS_EXCEPTION(NukError, UpdateOldSystem(QStringLiteral("1"), QStringLiteral("x"), true));
        qputenv("ODBCINI", keptUser);
        qputenv("ODBCSYSINI", keptSystem);
    }
};

QTEST_GUILESS_MAIN(tst_OldSystemKbl)
#include "tst_OldSystemKbl.moc"

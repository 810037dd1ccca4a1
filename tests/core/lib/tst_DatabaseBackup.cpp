// The whole database backed up and restored by the server's dump tools: a
// round trip brings back what was changed, a damaged file changes nothing,
// another session connected refuses the restore, and a file name with a
// blank and a quote reaches the tools as it is.
#include "core/data/NukDatabase.h"
#include "core/lib/DatabaseBackup.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QSqlError>
#include <QTemporaryDir>
#include <QTest>

class tst_DatabaseBackup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("tst_DatabaseBackup")); }
    void roundTrip();
    void lastFileRemembered();
};

void tst_DatabaseBackup::roundTrip()
{
    TestDatabase db;
    TDatabase *d = db.descriptor();
    QTemporaryDir dir;
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','before')"));
    const QString file = dir.filePath(QStringLiteral("my backup 'full'.bak"));
    TDatabaseBackup::Backup(d, file);
    QVERIFY(QFile::exists(file));

    db.exec(QStringLiteral("UPDATE nuk.Pr SET Teur='after' WHERE Pr='P1'"));
    db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P2','new')"));
    const auto projects = [&] {
        return db.value(QStringLiteral("SELECT string_agg(Pr||':'||Teur,',' ORDER BY Pr) FROM nuk.Pr")).toString();
    };
    QCOMPARE(projects(), QStringLiteral("P1:after,P2:new"));

    // Another session (the test's own) is connected: refused, unchanged.
    QVERIFY(TDatabaseBackup::OtherSessions(d) > 0);
    QVERIFY_THROWS_EXCEPTION(NukError, TDatabaseBackup::Restore(d, file));
    QCOMPARE(projects(), QStringLiteral("P1:after,P2:new"));

    // A damaged file: the tool fails and nothing changes.
    const QString damaged = dir.filePath(QStringLiteral("damaged.bak"));
    {
        QFile in(file), out(damaged);
        QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        const QByteArray all = in.readAll();
        out.write(all.left(all.size() * 2 / 3));
    }
    db.admin().close();
    QTRY_COMPARE(TDatabaseBackup::OtherSessions(d), 0); // the closed session's process ends
    try {
        TDatabaseBackup::Restore(d, damaged);
        QFAIL("a damaged file was restored");
    } catch (const NukError &e) {
        // The tool's own words, not the refusal for other sessions.
        QVERIFY2(e.message().startsWith(QStringLiteral("pg_restore")), qPrintable(e.message()));
    }
    QVERIFY(db.admin().open());
    QCOMPARE(projects(), QStringLiteral("P1:after,P2:new"));

    // The good file brings the database back.
    db.admin().close();
    try {
        TDatabaseBackup::Restore(d, file);
    } catch (const NukError &e) {
        QFAIL(qPrintable(e.message()));
    }
    QVERIFY(db.admin().open());
    QCOMPARE(projects(), QStringLiteral("P1:before"));
}

void tst_DatabaseBackup::lastFileRemembered()
{
    NukSettings::setValue(QStringLiteral("DMS"), QStringLiteral("ContractsBackup"), QString());
    QCOMPARE(TDatabaseBackup::LastFile(), QStringLiteral("DbKbl_FullBackup.bak"));
    TDatabaseBackup::SetLastFile(QStringLiteral("/tmp/x y.bak"));
    QCOMPARE(TDatabaseBackup::LastFile(), QStringLiteral("/tmp/x y.bak"));
    NukSettings::setValue(QStringLiteral("DMS"), QStringLiteral("ContractsBackup"), QString());
}

QTEST_GUILESS_MAIN(tst_DatabaseBackup)
#include "tst_DatabaseBackup.moc"

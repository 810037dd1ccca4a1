#include "ui/login/PasswordHash.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

class tst_PasswordHash : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hashFitsTheColumnAndHidesThePassword();
    void matches_data();
    void matches();
    void adminScriptPrintsAHashTheLoginAccepts();
};

void tst_PasswordHash::hashFitsTheColumnAndHidesThePassword()
{
    const QString a = PasswordHash::Hash(QStringLiteral("secret"));
    const QString b = PasswordHash::Hash(QStringLiteral("secret"));
    QVERIFY(PasswordHash::IsHash(a));
    QVERIFY(a.size() <= 50); // Users.Pass is varchar(50)
    QVERIFY(!a.contains(QStringLiteral("secret")));
    QVERIFY2(a != b, "each hash has its own salt");
    QVERIFY(!PasswordHash::IsHash(QStringLiteral("secret")));
}

void tst_PasswordHash::matches_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<bool>("expected");
    const QString hebrew = QStringLiteral("סיסמה1");
    QTest::newRow("hash, same password") << PasswordHash::Hash(QStringLiteral("Abc123")) << "Abc123" << true;
    QTest::newRow("hash, other letter case") << PasswordHash::Hash(QStringLiteral("Abc123")) << "ABC123" << false;
    QTest::newRow("hash, empty entry") << PasswordHash::Hash(QStringLiteral("Abc123")) << "" << false;
    QTest::newRow("hash, Hebrew password") << PasswordHash::Hash(hebrew) << hebrew << true;
    QTest::newRow("clear row, same") << "Abc123" << "Abc123" << true;
    QTest::newRow("clear row, other case") << "Abc123" << "abc123" << false;
    QTest::newRow("clear empty row, empty entry") << "" << "" << true;
}

void tst_PasswordHash::matches()
{
    QFETCH(QString, stored);
    QFETCH(QString, entered);
    QFETCH(bool, expected);
    QCOMPARE(PasswordHash::Matches(entered, stored), expected);
}

void tst_PasswordHash::adminScriptPrintsAHashTheLoginAccepts()
{
    // The command the README gives administrators for the superuser's hash.
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QSKIP("python3 is not installed");
    QProcess script;
    script.start(QString::fromUtf8(NUK_SOURCE_DIR) + QStringLiteral("/scripts/password-hash"), {});
    QVERIFY(script.waitForStarted());
    script.write(QStringLiteral("Bo$$ פרויקט\n").toUtf8());
    script.closeWriteChannel();
    QVERIFY(script.waitForFinished());
    QCOMPARE(script.exitCode(), 0);
    const QString printed = QString::fromUtf8(script.readAllStandardOutput()).trimmed();
    QVERIFY2(PasswordHash::IsHash(printed), qPrintable(printed));
    QVERIFY(PasswordHash::Matches(QStringLiteral("Bo$$ פרויקט"), printed));
    QVERIFY(!PasswordHash::Matches(QStringLiteral("bo$$ פרויקט"), printed));
}

QTEST_GUILESS_MAIN(tst_PasswordHash)
#include "tst_PasswordHash.moc"

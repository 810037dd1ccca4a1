/*
 * Checks how a password is turned into its stored text and how a typed entry is compared with that
 * text. The cases hash a password, ask whether a text counts as a hash, and match entries against
 * hashed and clear rows. One case runs the external script and passes its output through the same
 * calls, so both sides must agree on the format. The iteration count outlives the case that lowers
 * it, and Qt Test runs slots in order of declaration, which is why the position of that case
 * matters.
 */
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
    // Last: it switches the process to quick hashes.
    void testIterationsKeepFullHashesChecked();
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
    // Each hash is made afresh with its own salt, so this row can match only if the comparison
    // reads the salt back from the stored text.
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
    // The line feed ends the entry but is no part of the password: the match below is made without
    // it.
    script.write(QStringLiteral("Bo$$ פרויקט\n").toUtf8());
    // Signals end of input; a script that reads to the end would otherwise keep waiting until
    // waitForFinished gives up.
    script.closeWriteChannel();
    QVERIFY(script.waitForFinished());
    QCOMPARE(script.exitCode(), 0);
    const QString printed = QString::fromUtf8(script.readAllStandardOutput()).trimmed();
    QVERIFY2(PasswordHash::IsHash(printed), qPrintable(printed));
    QVERIFY(PasswordHash::Matches(QStringLiteral("Bo$$ פרויקט"), printed));
    QVERIFY(!PasswordHash::Matches(QStringLiteral("bo$$ פרויקט"), printed));
}

void tst_PasswordHash::testIterationsKeepFullHashesChecked()
{
    const QString full = PasswordHash::Hash(QStringLiteral("pw"));
    QString quickForm = full;
    // Only the tag changes. The rest was worked out at the full count, so checking it at 1000
    // iterations gives another result and the last check must refuse it.
    quickForm[0] = QLatin1Char('T');
    // Before the harness asks, a quick-tagged text is no hash at all.
    QVERIFY(!PasswordHash::IsHash(quickForm));
    QVERIFY(!PasswordHash::Matches(QStringLiteral("pw"), quickForm));

    PasswordHash::SetTestIterations(1000);
    const QString quick = PasswordHash::Hash(QStringLiteral("pw"));
    QVERIFY2(quick.startsWith(QLatin1String("T1$")), qPrintable(quick));
    QVERIFY(PasswordHash::IsHash(quick));
    QVERIFY(quick.size() <= 50);
    QVERIFY(PasswordHash::Matches(QStringLiteral("pw"), quick));
    QVERIFY(!PasswordHash::Matches(QStringLiteral("PW"), quick));
    // A full hash keeps its own count: still accepted, and the quick count
    // does not stand in for it.
    QVERIFY(PasswordHash::Matches(QStringLiteral("pw"), full));
    QVERIFY(!PasswordHash::Matches(QStringLiteral("pw"), quickForm));
}

QTEST_GUILESS_MAIN(tst_PasswordHash)
#include "tst_PasswordHash.moc"

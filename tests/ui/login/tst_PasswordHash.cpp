#include "ui/login/PasswordHash.h"

#include <QTest>

class tst_PasswordHash : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hashFitsTheColumnAndHidesThePassword();
    void matches_data();
    void matches();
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

QTEST_GUILESS_MAIN(tst_PasswordHash)
#include "tst_PasswordHash.moc"

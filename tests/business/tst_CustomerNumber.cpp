/*
 * Checks how the customer number is looked up, when it is kept, and how the predicates built on it
 * answer. Each test first shapes the Setup tables of its own database, then asks through the
 * descriptor. The answer is held in a cache outside the database object, so it must be reset
 * between tests. Changing the table after the first question shows whether the next answer came
 * from the cache or from a new query.
 */
#include "business/CustomerNumber.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/lib/QueryFactory.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

namespace {

// The project's and the central Setup, as this test needs them (the
// template may or may not have them yet).
void prepareSetups(TestDatabase &db, bool projectSetup, const QString &projectKbl, bool withCloudFlag)
{
    db.exec(QStringLiteral("DROP TABLE IF EXISTS nuk.setup CASCADE; DROP TABLE IF EXISTS nuk.setup_ext1 CASCADE; "
                           "DROP TABLE IF EXISTS dbkbl.setup CASCADE"));
    // The central number, 1310, differs from the numbers the tests give the project's Setup, so
    // the result tells which table was read.
    db.exec(QStringLiteral("CREATE TABLE dbkbl.setup (kbl integer)"));
    db.exec(QStringLiteral("INSERT INTO dbkbl.setup VALUES (1310)"));
    if (projectSetup) {
        db.exec(QStringLiteral("CREATE TABLE nuk.setup (kbl integer)"));
        // The number goes in as SQL text, which lets a test pass "NULL" for a row that exists but
        // holds no number.
        db.exec(QStringLiteral("INSERT INTO nuk.setup VALUES (%1)").arg(projectKbl));
    }
    db.exec(QStringLiteral("CREATE TABLE nuk.setup_ext1 (num integer)"));
    db.exec(QStringLiteral("INSERT INTO nuk.setup_ext1 VALUES (1)"));
    // PostgreSQL fills the row already present with the default, so the flag reads 1 without an
    // UPDATE.
    if (withCloudFlag)
        db.exec(QStringLiteral("ALTER TABLE nuk.setup_ext1 ADD savefilesoncloud smallint NOT NULL DEFAULT 1"));
}

} // namespace

class tst_CustomerNumber : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init before each test function. Without the reset, a number kept by one test
    // would answer for the next test's database.
    void init() { ResetCustomerNumberCache(); }
    void readOnceAndKept();
    void centralWhenProjectSetupMissing();
    void nullNumberAsksEveryTime();
    void missingCloudFlagIsNotCached();
    void predicates();
};

void tst_CustomerNumber::readOnceAndKept()
{
    TestDatabase db;
    prepareSetups(db, true, QStringLiteral("1000"), true);
    TNukDatabase *d = db.descriptor();
    QCOMPARE(GetCustomerNumber(d), 1000);
    QVERIFY(SaveFilesOnCloud());
    db.exec(QStringLiteral("UPDATE nuk.setup SET kbl = 2000"));
    // The table now says 2000, so 1000 can only come from the cache.
    QCOMPARE(GetCustomerNumber(d), 1000);
}

void tst_CustomerNumber::centralWhenProjectSetupMissing()
{
    TestDatabase db;
    prepareSetups(db, false, QString(), true);
    TNukDatabase *d = db.descriptor();
    // Also inside a transaction, which the failed first query must not spoil.
    BeginDbTransaction(d);
    QCOMPARE(GetCustomerNumber(d), 1310);
    // PostgreSQL refuses further statements in a transaction after one has failed. This plain
    // query shows that the transaction is still usable after the fallback.
    QCOMPARE(SelectInteger(d, QStringLiteral("SELECT 5 AS Result")), 5);
    RollbackDbTransaction(d);
    QVERIFY(IsCustomer1310(d));
}

void tst_CustomerNumber::nullNumberAsksEveryTime()
{
    TestDatabase db;
    prepareSetups(db, true, QStringLiteral("NULL"), true);
    TNukDatabase *d = db.descriptor();
    // Null is reported as -1 and not kept, which is why the update below is seen without a reset.
    QCOMPARE(GetCustomerNumber(d), -1);
    QVERIFY(!IsCustomer1000Or1070(d));
    QVERIFY(!IsCode1000Or1070(GetCustomerNumber(d)));
    db.exec(QStringLiteral("UPDATE nuk.setup SET kbl = 1490"));
    QCOMPARE(GetCustomerNumber(d), 1490);
    QVERIFY(IsCustomer1490(d));
}

void tst_CustomerNumber::missingCloudFlagIsNotCached()
{
    TestDatabase db;
    prepareSetups(db, true, QStringLiteral("1380"), false);
    TNukDatabase *d = db.descriptor();
    QCOMPARE(GetCustomerNumber(d), 1380);
    QVERIFY(!SaveFilesOnCloud());
    db.exec(QStringLiteral("UPDATE nuk.setup SET kbl = 1110"));
    // The first answer, 1380, was right but was not kept because the flag could not be read with
    // it, so the new number appears at once.
    QCOMPARE(GetCustomerNumber(d), 1110);
}

void tst_CustomerNumber::predicates()
{
    TestDatabase db;
    prepareSetups(db, true, QStringLiteral("1750"), true);
    TNukDatabase *d = db.descriptor();
    QVERIFY(IsCustomer1140Or1750(d));
    QVERIFY(!IsCustomer1200Or2250(d));
    QVERIFY(!IsCustomer1170(d));
    QVERIFY(IsCode1000Or1070(1070));
    QVERIFY(!IsCode1000Or1070(-1));
}

QTEST_GUILESS_MAIN(tst_CustomerNumber)
#include "tst_CustomerNumber.moc"

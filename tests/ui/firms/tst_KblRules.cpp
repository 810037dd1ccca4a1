/*
 * Runs the rules for firm records against tables of inputs and expected results. Qt Test runs a
 * slot with a _data partner once per row of that table, so the column names and types declared
 * there must match the QFETCH lines. Most checks compare plain return values. nextKblCode and
 * nextWorkerNumber instead insert rows into a TestDatabase of their own and ask for the next
 * number through its descriptor.
 */
#include "core/data/NukDatabase.h"
#include "core/lib/QueryFactory.h"
#include "tests/support/TestDatabase.h"
#include "ui/firms/KblRules.h"

#include <QTest>

class tst_KblRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fax_data()
    {
        QTest::addColumn<QString>("fax");
        QTest::addColumn<bool>("valid");
        // An empty fax passes, so the field may be left out. Hyphens pass between digits but fail
        // at either end, and a blank or a letter fails anywhere.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("digits") << "036543210" << true;
        QTest::newRow("inner hyphens") << "03-654-3210" << true;
        QTest::newRow("leading hyphen") << "-036543210" << false;
        QTest::newRow("trailing hyphen") << "03-6543210-" << false;
        QTest::newRow("blank") << "03 6543210" << false;
        QTest::newRow("letter") << "03-65x" << false;
    }
    void fax()
    {
        QFETCH(QString, fax);
        QFETCH(bool, valid);
        QCOMPARE(IsValidFax(fax), valid);
    }

    void email_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("valid");
        // Each failing row breaks one part of the address: the user, the single at sign, the
        // domain name or a suffix that isn't empty.
        QTest::newRow("plain") << "dan@firm.co.il" << true;
        QTest::newRow("no suffix") << "dan@firm" << false;
        QTest::newRow("empty suffix") << "dan@firm." << false;
        QTest::newRow("no user") << "@firm.com" << false;
        QTest::newRow("empty domain name") << "dan@.com" << false;
        QTest::newRow("second at") << "dan@firm@x.com" << false;
        QTest::newRow("no at") << "dan.firm.com" << false;
    }
    void email()
    {
        QFETCH(QString, email);
        QFETCH(bool, valid);
        QCOMPARE(IsValidEmail(email), valid);
    }

    void mobile_data()
    {
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<bool>("valid");
        // Unlike the fax rule, this one accepts a blank inside the number. A leading plus is
        // refused, so the international form fails.
        QTest::newRow("digits, blank and hyphen") << "050-123 4567" << true;
        QTest::newRow("plus sign") << "+972501234567" << false;
    }
    void mobile()
    {
        QFETCH(QString, mobile);
        QFETCH(bool, valid);
        QCOMPARE(IsValidMobile(mobile), valid);
    }

    void paymentTerms_data()
    {
        // A QVariant column lets the last row pass a null value, which an int column couldn't
        // carry.
        QTest::addColumn<QVariant>("tts");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("vehicleCode");
        // The rows for 32, 62 and 122 fit (days - 2) / 30, giving 1, 2 and 4, while 2 has the code
        // 10 of its own. 47 and 77 are valid terms without a vehicle code.
        QTest::newRow("2") << QVariant(2) << true << 10;
        QTest::newRow("32") << QVariant(32) << true << 1;
        QTest::newRow("47") << QVariant(47) << true << 0;
        QTest::newRow("62") << QVariant(62) << true << 2;
        QTest::newRow("77") << QVariant(77) << true << 0;
        QTest::newRow("122") << QVariant(122) << true << 4;
        QTest::newRow("30") << QVariant(30) << false << 0;
        QTest::newRow("31") << QVariant(31) << false << 0;
        QTest::newRow("45") << QVariant(45) << false << 0;
        QTest::newRow("empty") << QVariant() << false << 0;
    }
    void paymentTerms()
    {
        QFETCH(QVariant, tts);
        QFETCH(bool, valid);
        QFETCH(int, vehicleCode);
        // Code 0 comes back both for invalid terms and for the valid 47 and 77, so validity has to
        // be asked separately.
        QCOMPARE(IsValidPaymentTerms(tts), valid);
        QCOMPARE(VehiclePaymentCode(tts), vehicleCode);
    }

    void codes()
    {
        // The number gets a 9 in front and a minus sign: 5123 becomes -95123. A code that isn't a
        // number, such as A1, yields 0.
        QCOMPARE(ProposedSpkCode(QStringLiteral("5123")), -95123);
        QCOMPARE(ProposedSpkCode(QStringLiteral("A1")), 0);
        // Both parts are padded with zeros behind the leading 12: 123 ends at the ninth character
        // and 7 fills the last four as 0007.
        QCOMPARE(L2SCode(QStringLiteral("123"), QStringLiteral("7")), QStringLiteral("1200001230007"));
        QCOMPARE(KenesStatusFromText(QStringLiteral("לא ידוע")), 3);
        QCOMPARE(KenesStatusFromText(QStringLiteral("אולי")), 0);
    }

    void nextKblCode_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("next");
        // Numbering starts at 5000, also when the highest existing code is lower, as with 17.
        QTest::newRow("empty table") << "" << "5000";
        QTest::newRow("after 5000-5003") << "5000,5001,5002,5003" << "5004";
        QTest::newRow("highest is 17") << "3,17" << "5000";
        // The blank before 6000 is deliberate: the code is stored with it and still counts as
        // 6000, whereas A9999 is ignored.
        QTest::newRow("texts do not count") << "5005,A9999, 6000" << "6001";
    }
    void nextKblCode()
    {
        QFETCH(QString, rows);
        QFETCH(QString, next);
        TestDatabase db;
        // Without SkipEmptyParts the empty list would split into one empty text and insert a row,
        // so the empty table case would not be tested.
        for (const QString &code : rows.split(QLatin1Char(','), Qt::SkipEmptyParts))
            db.exec(QStringLiteral("INSERT INTO companydb.Kbl (Kbl, Name) VALUES ('%1', 'x')").arg(code));
        QCOMPARE(NextKblCode(db.descriptor()), next);
    }

    void nextWorkerNumber()
    {
        TestDatabase db;
        QCOMPARE(NextWorkerNumber(db.descriptor(), QStringLiteral("123")), QStringLiteral("1"));
        // Deleting persons renumbers nobody: the next is the highest plus 1.
        db.exec(QStringLiteral("INSERT INTO companydb.KblWorkers (kbl, worker, name) VALUES ('123','1','a'),('123','4','b'),"
                               "('9','8','other firm')"));
        // Firm 123 holds 1 and 4, so the answer is 5: the gap at 2 and 3 isn't filled, and number
        // 8 of firm 9 doesn't count.
        QCOMPARE(NextWorkerNumber(db.descriptor(), QStringLiteral("123")), QStringLiteral("5"));
    }
};

QTEST_GUILESS_MAIN(tst_KblRules)
#include "tst_KblRules.moc"

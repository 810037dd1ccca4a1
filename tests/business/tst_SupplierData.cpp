/*
 * Checks supplier look-ups, VAT rates, account codes and payment due dates on one real database
 * that the cases share. The database is built and filled once, and before each data row the
 * customer number is set back to 999, because several of the tested rules branch on it. The data
 * functions pair each input with its expected value, and the functions beside them make the call
 * and compare. Cases that change Setup, Mam or other shared rows restore them at their end, since
 * later cases count on the first filling.
 */
#include "business/CustomerNumber.h"
#include "business/SupplierData.h"
#include "core/data/NukDatabase.h"
#include "core/lib/QueryFactory.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

// Supplier look-ups over the real schema: supplier 1 has every satellite
// row, supplier 2 only its master row, supplier 3 a SpkToSpkHH row with
// empty contact data.
class tst_SupplierData : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_db.reset(); }
    void init();
    void lookups_data();
    void lookups();
    void preferredList();
    void vatRate();
    void accountCodes_data();
    void accountCodes();
    void customer1270ReadsCentralIndex();
    void dueDates_data();
    void dueDates();
    void lateDueDateOfCustomer1000_data();
    void lateDueDateOfCustomer1000();

private:
    void setCustomer(int number);
    // Usable only between initTestCase and cleanupTestCase; outside them m_db is null.
    TNukDatabase *d() { return m_db->descriptor(); }
    std::unique_ptr<TestDatabase> m_db;
};

void tst_SupplierData::initTestCase()
{
    m_db = std::make_unique<TestDatabase>();
    // The gaps in these rows matter as much as the values. Setup.Mam is NULL so that the VAT
    // look-up can run out of sources, project 12345 has no company or codes, supplier 1's own VAT
    // rate is 0 and supplier 3's is NULL. Setup is emptied first so that it holds exactly one row,
    // which the later updates without a WHERE rely on.
    ExecSql(d(), QStringLiteral(
        "DELETE FROM Setup; DELETE FROM Pr; DELETE FROM Havarot;"
        "INSERT INTO Setup (Num, Kbl, DfltHevra, Mam, TTS_FL) VALUES (1, 999, 7, NULL, 0);"
        "INSERT INTO Havarot (Hevra, Name) VALUES (7, 'Seven');"
        "INSERT INTO Pr (Pr, Hevra, CodHH, PrGrpHH) VALUES ('25', 7, 'C25', '3'), ('12345', NULL, NULL, NULL);"
        "INSERT INTO Spk (Spk, Name, Email, Contact, ContactTel, ContactPele, ContactFax, Fax1) VALUES "
        " (1, 'One', 'spk1@x', 'c1', 't1', 'm1', 'sf1', 'f1'),"
        " (2, 'Two', 'spk2@x', 'c2', 't2', 'm2', '', 'f2'),"
        " (3, 'Three', 'spk3@x', 'c3', 't3', 'm3', NULL, 'f3');"
        "INSERT INTO SpkToSpkHH (Spk, SpkHH, SpkNuk, TTS, IsPortal, Sug_IsKbl, HP, Pnimi, AhuzMam, Email, Contact,"
        " ContactTel, ContactPele, ContactFax) VALUES"
        " (1, 'HH1', 'N1', 45, 1, 1, '511', 1, 0, 'own1@x', 'oc1', 'ot1', 'om1', 'of1'),"
        " (3, '', '', NULL, 0, 0, NULL, 0, NULL, '', '', '', '', '');"
        "INSERT INTO SpkHavarotInfo (Spk, Hevra, SpkHH) VALUES (1, 7, 'HV1');"));
}

void tst_SupplierData::init()
{
    setCustomer(999);
}

void tst_SupplierData::setCustomer(int number)
{
    // Without the reset the number read earlier could still be used, and the new value in Setup
    // would have no effect on the look-ups.
    ResetCustomerNumberCache();
    ExecSql(d(), QStringLiteral("UPDATE Setup SET Kbl = %1").arg(number));
}

void tst_SupplierData::lookups_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("spk");
    QTest::addColumn<QString>("expected");
    QTest::newRow("name") << "name" << 1 << "One";
    QTest::newRow("company number") << "hp" << 1 << "511";
    QTest::newRow("company number, no row") << "hp" << 2 << "";
    // Supplier 1 has two codes, HH1 in its general row and HV1 for company 7. Project 25 belongs
    // to company 7, so the company's own code wins.
    QTest::newRow("hh code of the project's company") << "hh" << 1 << "HV1";
    // An empty code and a missing row end alike: the supplier number itself is returned as text.
    QTest::newRow("hh code empty: the code") << "hh" << 3 << "3";
    QTest::newRow("hh code, no row: the code") << "hh" << 2 << "2";
    QTest::newRow("nuk code") << "nuk" << 1 << "N1";
    QTest::newRow("nuk code empty: the code") << "nuk" << 3 << "3";
    QTest::newRow("terms") << "terms" << 1 << "45";
    QTest::newRow("terms, no row") << "terms" << 2 << "0";
    QTest::newRow("portal") << "portal" << 1 << "true";
    QTest::newRow("contractor, no row") << "contractor" << 2 << "false";
    QTest::newRow("email of the own row") << "email" << 1 << "own1@x";
    // Once a supplier has its own row, its email counts even when empty, so 'spk3@x' from the
    // master row is not used. Fax behaves differently, as the last row of this table shows.
    QTest::newRow("email empty in the own row stays empty") << "email" << 3 << "";
    QTest::newRow("email without own row") << "email" << 2 << "spk2@x";
    QTest::newRow("contact") << "contact" << 2 << "c2";
    QTest::newRow("tel") << "tel" << 1 << "ot1";
    QTest::newRow("mobile") << "mobile" << 2 << "m2";
    QTest::newRow("fax of the own row") << "fax" << 1 << "of1";
    // Supplier 2 has no own row and an empty ContactFax in the master row, so the look-up goes on
    // to Fax1. Supplier 3 reaches Fax1 past an empty own fax and a NULL ContactFax.
    QTest::newRow("fax falls back to Fax1") << "fax" << 2 << "f2";
    QTest::newRow("fax empty in own row falls back") << "fax" << 3 << "f3";
}

void tst_SupplierData::lookups()
{
    QFETCH(QString, what);
    QFETCH(int, spk);
    QFETCH(QString, expected);
    // Maps the "what" column to a call, with each result turned into text so that one expected
    // column serves them all. Building the map runs nothing; only the chosen entry is called.
    const std::map<QString, std::function<QString()>> calls{
        {"name", [&] { return GetSpkName(d(), spk); }},
        {"hp", [&] { return GetSpkCompanyNumber(d(), spk); }},
        {"hh", [&] { return GetSpkHHCode(d(), spk, QStringLiteral("25")); }},
        {"nuk", [&] { return GetSpkNukCode(d(), spk); }},
        {"terms", [&] { return QString::number(GetSpkPaymentTerms(d(), spk)); }},
        {"portal", [&] { return QVariant(IsPortalSupplier(d(), spk)).toString(); }},
        {"contractor", [&] { return QVariant(IsSupplierContractor(d(), spk)).toString(); }},
        {"email", [&] { return GetSpkEmail(d(), spk); }},
        {"contact", [&] { return GetSpkContact(d(), spk); }},
        {"tel", [&] { return GetSpkContactTel(d(), spk); }},
        {"mobile", [&] { return GetSpkContactMobile(d(), spk); }},
        {"fax", [&] { return GetSpkContactFax(d(), spk); }},
    };
    // at() throws on a name that is not in the map, where operator[] would need a map that can
    // change and would add an empty function.
    QCOMPARE(calls.at(what)(), expected);
}

void tst_SupplierData::preferredList()
{
    ExecSql(d(), QStringLiteral("DELETE FROM SpkMoadaf"));
    // With no preferred suppliers the list is still valid after IN: "IN (Null)" parses and matches
    // no row, whereas "IN ()" would be a syntax error.
    QCOMPARE(GetPreferredSpkList(d()), QStringLiteral("(Null)"));
    ExecSql(d(), QStringLiteral("INSERT INTO SpkMoadaf (UserName, Spk) VALUES ('a', 1), ('a', 3)"));
    const QString list = GetPreferredSpkList(d());
    // Both orders are accepted since the rows come back in no promised order. The next check
    // pastes the list into a query to show that it works as SQL.
    QVERIFY2(list == QStringLiteral("(1,3)") || list == QStringLiteral("(3,1)"), qPrintable(list));
    QCOMPARE(SelectInteger(d(), QStringLiteral("SELECT count(*) AS Result FROM Spk WHERE Spk IN ") + list), 2);
    ExecSql(d(), QStringLiteral("DELETE FROM SpkMoadaf"));
}

void tst_SupplierData::vatRate()
{
    const QDateTime date(QDate(2024, 5, 1), QTime(10, 0));
    ExecSql(d(), QStringLiteral("DELETE FROM Mam"));
    // Supplier 1 has a row with rate 0, and that is taken as a real rate. Supplier 2 has no such
    // row, Mam is empty and Setup.Mam is NULL, so 17 is what remains.
    QCOMPARE(GetSpkMamRate(d(), 1, 1, date), 0.0); // the supplier's own rate, even 0
    QCOMPARE(GetSpkMamRate(d(), 2, 1, date), 17.0); // nothing anywhere
    ExecSql(d(), QStringLiteral("UPDATE Setup SET Mam = 16"));
    QCOMPARE(GetSpkMamRate(d(), 2, 1, date), 16.0);
    ExecSql(d(), QStringLiteral("INSERT INTO Mam (Sug, Tar, Ahuz) VALUES (1, '2020-01-01', 17), (1, '2024-05-01 10:00', 18),"
                                " (1, '2025-01-01', 19), (2, '2020-01-01', 0)"));
    // The newest rate that has begun counts: 18 starts at 10:00 on 1 May, the very moment asked
    // about, so equality is enough. A day earlier it is still 17, and the 2025 rate is not
    // reached.
    QCOMPARE(GetSpkMamRate(d(), 2, 1, date), 18.0);
    QCOMPARE(GetSpkMamRate(d(), 2, 1, date.addDays(-1)), 17.0);
    // Supplier 3 has its own row but a NULL rate, so the Mam table is read. The rate of kind 2 is
    // 0 there and is returned as it is, not passed over for the 16 in Setup.
    QCOMPARE(GetSpkMamRate(d(), 3, 2, date), 0.0);
    ExecSql(d(), QStringLiteral("DELETE FROM Mam; UPDATE Setup SET Mam = NULL"));
}

void tst_SupplierData::accountCodes_data()
{
    QTest::addColumn<int>("customer");
    QTest::addColumn<int>("spk");
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("expected");
    // Group 3 is followed by the project filled to four digits, 0025, then the account between its
    // separators, and 2 at the end for a supplier marked internal.
    QTest::newRow("1000, group and short project, internal") << 1000 << 1 << "25" << "30025-04-410110-2";
    // Project 12345 has no group, so the code starts with 5, and only the last four digits, 2345,
    // are kept. Supplier 2 is not marked internal, which gives the closing 1.
    QTest::newRow("1000, no group, long project keeps last four") << 1000 << 2 << "12345" << "52345-04-410110-1";
    QTest::newRow("1010") << 1010 << 1 << "25" << "C25/410110";
    // The project's accounting code is NULL, so the project number takes its place before the
    // slash.
    QTest::newRow("1010 without accounting code") << 1010 << 1 << "12345" << "12345/410110";
    QTest::newRow("1110") << 1110 << 1 << "25" << "3410110";
    QTest::newRow("1310") << 1310 << 1 << "25" << "25410110";
    QTest::newRow("other with group") << 999 << 1 << "25" << "3410110";
    QTest::newRow("other without group") << 999 << 1 << "12345" << "410110";
}

void tst_SupplierData::accountCodes()
{
    QFETCH(int, customer);
    QFETCH(int, spk);
    QFETCH(QString, project);
    QFETCH(QString, expected);
    setCustomer(customer);
    // The customer is passed as an argument and also stored in Setup by the line above, so the two
    // agree in each row.
    QCOMPARE(BuildSpkAccountCode(d(), spk, customer, QStringLiteral("410110"), project), expected);
}

void tst_SupplierData::customer1270ReadsCentralIndex()
{
    ExecSql(d(), QStringLiteral("INSERT INTO DbKbl.Ar_Index_Sapak (Spk, Hev, Name, HP) VALUES (1, 7, 'Central', '777'),"
                                " (1, 8, 'Other', '888')"));
    setCustomer(1270);
    // Customer 1270 is served from the central index, by supplier and default company: 7 gives
    // 'Central', and the row of company 8 is left alone.
    QCOMPARE(GetSpkName(d(), 1), QStringLiteral("Central"));
    QCOMPARE(GetSpkCompanyNumber(d(), 1), QStringLiteral("777"));
    // Supplier 2 is missing from the index and the name is empty, although the master row says
    // 'Two': there is no falling back for this customer.
    QCOMPARE(GetSpkName(d(), 2), QString());
    // No default company: read as company 0, not refused by the server.
    ExecSql(d(), QStringLiteral("UPDATE Setup SET DfltHevra=NULL"));
    QCOMPARE(GetSpkCompanyNumber(d(), 1), QString());
    QCOMPARE(GetSpkName(d(), 1), QString());
    ExecSql(d(), QStringLiteral("INSERT INTO DbKbl.Ar_Index_Sapak (Spk, Hev, Name, HP) VALUES (1, 0, 'None', '000')"));
    QCOMPARE(GetSpkCompanyNumber(d(), 1), QStringLiteral("000"));
    ExecSql(d(), QStringLiteral("UPDATE Setup SET DfltHevra=7"));
    setCustomer(999);
    // The index rows still exist at this point, so it is the customer number alone that sends the
    // look-up back to the master row.
    QCOMPARE(GetSpkName(d(), 1), QStringLiteral("One"));
    ExecSql(d(), QStringLiteral("DELETE FROM DbKbl.Ar_Index_Sapak"));
}

void tst_SupplierData::dueDates_data()
{
    QTest::addColumn<int>("terms");
    QTest::addColumn<bool>("firstDay");
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QDateTime>("expected");
    const QTime t(9, 30);
    // 20 January less 14 days is 6 January. One month is added in any case and the 30 days count
    // as another, giving 6 March, and a day less is 5 March. Adding 30 single days to 5 February
    // 2024 would end on 6 March instead. The time of day is kept.
    QTest::newRow("30 days") << 30 << false << QDateTime(QDate(2024, 1, 20), t) << QDateTime(QDate(2024, 3, 5), t);
    // With the first-day setting the final step back of one day is left out: 6 March instead of 5
    // March.
    QTest::newRow("30 days, first day") << 30 << true << QDateTime(QDate(2024, 1, 20), t) << QDateTime(QDate(2024, 3, 6), t);
    QTest::newRow("0 days") << 0 << false << QDateTime(QDate(2024, 1, 20), t) << QDateTime(QDate(2024, 2, 5), t);
    QTest::newRow("0 days, first day") << 0 << true << QDateTime(QDate(2024, 1, 20), t) << QDateTime(QDate(2024, 2, 6), t);
    // Terms of 45 days are one month and 15 days: 5 March, as for 30 days, and 15 days more.
    QTest::newRow("45 days") << 45 << false << QDateTime(QDate(2024, 1, 20), t) << QDateTime(QDate(2024, 3, 20), t);
    // 14 days before 13 March 2023 is 27 February; a month on, less a day.
    QTest::newRow("across February") << 0 << false << QDateTime(QDate(2023, 3, 13), t) << QDateTime(QDate(2023, 3, 26), t);
    // 14 days before 14 February 2024 is 31 January; a month on is 29 February.
    QTest::newRow("end of month clamps") << 0 << false << QDateTime(QDate(2024, 2, 14), t) << QDateTime(QDate(2024, 2, 28), t);
}

void tst_SupplierData::dueDates()
{
    QFETCH(int, terms);
    QFETCH(bool, firstDay);
    QFETCH(QDateTime, date);
    QFETCH(QDateTime, expected);
    ExecSql(d(), QStringLiteral("UPDATE Setup SET TTS_FL = %1").arg(firstDay ? 1 : 0));
    QCOMPARE(CalcPaymentDueDate(d(), terms, date), expected);
    // Back to 0, because the due dates in lateDueDateOfCustomer1000 are worked out without the
    // first-day setting.
    ExecSql(d(), QStringLiteral("UPDATE Setup SET TTS_FL = 0"));
}

void tst_SupplierData::lateDueDateOfCustomer1000_data()
{
    QTest::addColumn<QDate>("serverDate");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("1st") << QDate(2024, 3, 1) << QDate(2024, 3, 17);
    QTest::newRow("5th") << QDate(2024, 3, 5) << QDate(2024, 3, 17);
    // The rows stand on both sides of each boundary. Up to the 8th the payment day is the 17th of
    // the same month, from the 9th to the 23rd it is the 2nd of the next, and from the 24th it is
    // the 17th of the next.
    QTest::newRow("8th") << QDate(2024, 3, 8) << QDate(2024, 3, 17);
    QTest::newRow("9th") << QDate(2024, 3, 9) << QDate(2024, 4, 2);
    QTest::newRow("10th") << QDate(2024, 3, 10) << QDate(2024, 4, 2);
    QTest::newRow("23rd") << QDate(2024, 3, 23) << QDate(2024, 4, 2);
    QTest::newRow("24th") << QDate(2024, 3, 24) << QDate(2024, 4, 17);
    QTest::newRow("31st of December") << QDate(2024, 12, 31) << QDate(2025, 1, 17);
}

void tst_SupplierData::lateDueDateOfCustomer1000()
{
    QFETCH(QDate, serverDate);
    QFETCH(QDate, expected);
    QCOMPARE(NextPaymentDay(serverDate), expected);

    // On the real server's clock: an old document is late for 1000 and 1070
    // only; a future one is not.
    const QDateTime old(QDate(2020, 1, 20), QTime(9, 30));
    // Taken from the server's clock, so the document stays in the future whenever the test is run.
    const QDateTime future = ServerNow(d()).addYears(1);
    setCustomer(1070);
    // The regular due date of an old document has long passed, so the next payment day after the
    // server's today replaces it, at midnight and not at the document's time.
    QCOMPARE(CalcPaymentDueDate(d(), 30, old), QDateTime(NextPaymentDay(ServerNow(d()).date()), QTime(0, 0)));
    // A due date still ahead follows the ordinary rule, 14 days back, a month on and a day less,
    // and keeps the document's time.
    QCOMPARE(CalcPaymentDueDate(d(), 0, future), QDateTime(future.date().addDays(-14).addMonths(1).addDays(-1),
                                                           future.time()));
    setCustomer(999);
    // For 999 the passed date simply stands: 20 January 2020 leads to 6 January, 6 March and then
    // 5 March.
    QCOMPARE(CalcPaymentDueDate(d(), 30, old), QDateTime(QDate(2020, 3, 5), QTime(9, 30)));
}

// The guiless main creates only a QCoreApplication, so these cases need no display.
QTEST_GUILESS_MAIN(tst_SupplierData)
#include "tst_SupplierData.moc"

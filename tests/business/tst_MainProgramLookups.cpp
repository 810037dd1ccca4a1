/*
 * Runs supplier, project, VAT and resource-code lookups on a test database and compares the
 * results with fixed texts. The lookup cases are lambdas in a data table: lookups_data() builds
 * them without a database, then lookups() opens a fresh one for the row, fills it through
 * fixture() and runs the lambda. The payment date test has no fixed dates; it checks that a
 * generated SQL expression and its C++ counterpart agree. The remaining tests cover a date helper
 * and a document key that depends on a setup flag.
 */
#include "business/CustomerNumber.h"
#include "business/MainProgramLookups.h"
#include "business/SupplierData.h"
#include "core/data/NukDatabase.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <functional>

namespace {

// Mam is emptied first so that the rates here are the complete set; the case dated before any rate
// relies on it. The gaps in the rows matter too: supplier -1003 gets no SpkToSpkHH row, P2 names
// group 9, which is not added to PrGrps, and M2 has no MashHH. Filling one of them would take away
// the fallback its case checks.
void fixture(TNukDatabase *d)
{
    ExecSql(d, QStringLiteral(
        "DELETE FROM Mam;"
        "INSERT INTO Mam (Sug, Tar, Ahuz) VALUES (1, '2015-10-01', 17), (1, '2025-01-01', 18), (2, '2015-10-01', 0);"
        "INSERT INTO PrGrps (Grp, Teur) VALUES (4, 'North');"
        "INSERT INTO Pr (Pr, Teur, Grp, PrGrpHH, CodHH) VALUES ('P1', 'Tower', 4, '7', 'H1'), ('P2', 'Mall', 9, NULL, NULL);"
        "INSERT INTO tkzSp (Pr, Sp, Teur) VALUES ('P1', 'S1', 'Lobby');"
        "INSERT INTO MashHH (Cod, Teur) VALUES ('G1', 'Metals');"
        "INSERT INTO MashMasad (Mash, Teur, MashHH) VALUES ('M1', 'Iron', 'G1'), ('M2', 'Paint', NULL);"
        "INSERT INTO Spk (Spk, Name, Email) VALUES (-1001, 'A', 'a@spk'), (-1002, 'B', 'b@spk'), (-1003, 'C', 'c@spk');"
        "INSERT INTO SpkToSpkHH (Spk, SugTash, Mukpe, Email, EmailForMatrizaZudevu, Pnimi) VALUES "
        "(-1001, 3, 1, 'a@hh', 'orders@a', 0), (-1002, 0, 0, 'b@hh', NULL, 1);"
        "INSERT INTO CompanyDB.Kbl (Kbl, Name, Spk) VALUES ('K7', 'Contractor', -1001);"));
}

} // namespace

class tst_MainProgramLookups : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lookups_data();
    void lookups();
    void paymentDueDateSqlMatchesItsTwin_data();
    void paymentDueDateSqlMatchesItsTwin();
    void midOfNextMonth_data();
    void midOfNextMonth();
    void documentKey();
};

using Lookup = std::function<QString(TDatabase *)>;
// QTest keeps column values as variants, so the function type must be a known metatype for
// addColumn and QFETCH to accept it.
Q_DECLARE_METATYPE(Lookup)

void tst_MainProgramLookups::lookups_data()
{
    QTest::addColumn<Lookup>("lookup");
    QTest::addColumn<QString>("expected");
    // Turns numeric results into text so that numeric and text lookups share one expected column.
    // The lambdas below copy it, because they run after this function has returned.
    const auto n = [](auto v) { return QString::number(v); };
    QTest::newRow("payment kind") << Lookup([=](TDatabase *d) { return n(GetSpkSugTash(d, -1001)); }) << "3";
    // A stored 0 and a missing SpkToSpkHH row give the same answer, 1, so callers cannot tell them
    // apart.
    QTest::newRow("payment kind 0 counts as 1") << Lookup([=](TDatabase *d) { return n(GetSpkSugTash(d, -1002)); }) << "1";
    QTest::newRow("payment kind without SpkToSpkHH") << Lookup([=](TDatabase *d) { return n(GetSpkSugTash(d, -1003)); }) << "1";
    QTest::newRow("frozen") << Lookup([=](TDatabase *d) { return n(IsSupplierFrozen(d, -1001)); }) << "1";
    QTest::newRow("not frozen") << Lookup([=](TDatabase *d) { return n(IsSupplierFrozen(d, -1002)); }) << "0";
    QTest::newRow("order address") << Lookup([](TDatabase *d) { return GetSpkOrderEmail(d, -1001); }) << "orders@a";
    // Supplier -1002 has a NULL EmailForMatrizaZudevu, so the address comes from SpkToSpkHH (b@hh)
    // and not from Spk (b@spk). The Spk address appears in the next case, where there is no
    // SpkToSpkHH row.
    QTest::newRow("order address falls back to e-mail") << Lookup([](TDatabase *d) { return GetSpkOrderEmail(d, -1002); })
                                                        << "b@hh";
    QTest::newRow("order address without SpkToSpkHH") << Lookup([](TDatabase *d) { return GetSpkOrderEmail(d, -1003); })
                                                      << "c@spk";
    QTest::newRow("contractor code") << Lookup([](TDatabase *d) { return GetSpkKblCode(d, -1001); }) << "K7";
    // The rate in force is the latest one starting on or before the date: 23:00 on 31 December
    // 2024 still gives 17, and midnight on 1 January 2025 already gives 18. The 0 rate of kind 2
    // must not be picked up for kind 1.
    QTest::newRow("VAT at a date") << Lookup([=](TDatabase *d) {
        return n(GetMamRateAt(d, 1, QDateTime(QDate(2024, 12, 31), QTime(23, 0))));
    }) << "17";
    QTest::newRow("VAT on its first day") << Lookup([=](TDatabase *d) {
        return n(GetMamRateAt(d, 1, QDateTime(QDate(2025, 1, 1), QTime(0, 0))));
    }) << "18";
    QTest::newRow("VAT before any rate") << Lookup([=](TDatabase *d) {
        return n(GetMamRateAt(d, 1, QDateTime(QDate(2000, 1, 1), QTime(0, 0))));
    }) << "0";
    QTest::newRow("bill-system group text") << Lookup([](TDatabase *d) { return GetMashHHTeur(d, QStringLiteral("M1")); })
                                            << "Metals";
    QTest::newRow("expense item text without group")
        << Lookup([](TDatabase *d) { return GetMashHHTeur(d, QStringLiteral("M2")); }) << "Paint";
    QTest::newRow("project group") << Lookup([](TDatabase *d) { return GetPrGroupCode(d, QStringLiteral("P1")); }) << "4";
    QTest::newRow("project group text") << Lookup([](TDatabase *d) { return GetPrGroupTeur(d, QStringLiteral("P1")); })
                                        << "North";
    // P2 stores group 9, but without a PrGrps row the result is empty rather than 9.
    QTest::newRow("group missing from PrGrps") << Lookup([](TDatabase *d) { return GetPrGroupCode(d, QStringLiteral("P2")); })
                                               << "";
    // Captures by value because the Lookup outlives this call. The project stays a plain pointer,
    // which is fine for the string literals passed here but would dangle for a temporary buffer.
    const auto code = [](int customer, const char *project, int contractor = -1001) {
        return Lookup([=](TDatabase *d) {
            return FormatMashHHCode(d, contractor, customer, QStringLiteral("M1"), QLatin1String(project));
        });
    };
    // The customer number selects the layout. For 1000, P1 starts with its PrGrpHH, 7, while P2,
    // which has none, starts with 5. The ending is 1 for a contractor with Pnimi 0 or for
    // contractor 0, and 2 for -1002, whose Pnimi is 1.
    QTest::newRow("resource code 1000") << code(1000, "P1") << "700P1-0M-M1-1";
    QTest::newRow("resource code 1000, no group, internal") << code(1000, "P2", -1002) << "500P2-0M-M1-2";
    QTest::newRow("resource code 1000, contractor 0") << code(1000, "P1", 0) << "700P1-0M-M1-1";
    // Layout 1010 joins CodHH and the expense item with a slash: H1/M1 for P1. P2 has a NULL
    // CodHH, so its own project code takes that place.
    QTest::newRow("resource code 1010") << code(1010, "P1") << "H1/M1";
    QTest::newRow("resource code 1010 without its code") << code(1010, "P2") << "P2/M1";
    QTest::newRow("resource code 1110") << code(1110, "P1") << "7M1";
    QTest::newRow("resource code 1310") << code(1310, "P1") << "P1M1";
    // 1500 has the same result as 1110 for P1, the group followed by the item; with no PrGrpHH
    // just the item remains.
    QTest::newRow("resource code with a group") << code(1500, "P1") << "7M1";
    QTest::newRow("resource code without a group") << code(1500, "P2") << "M1";
    QTest::newRow("space text") << Lookup([](TDatabase *d) {
        return GetSpaceTeur(d, QStringLiteral("P1"), QStringLiteral("S1"));
    }) << "Lobby";
}

void tst_MainProgramLookups::lookups()
{
    QFETCH(Lookup, lookup);
    QFETCH(QString, expected);
    // A new database for each row keeps the fixture's inserts from meeting rows of an earlier
    // case.
    TestDatabase db;
    fixture(db.descriptor());
    QCOMPARE(lookup(db.descriptor()), expected);
}

void tst_MainProgramLookups::paymentDueDateSqlMatchesItsTwin_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<int>("terms");
    QTest::addColumn<bool>("firstDay");
    const QDateTime jan31(QDate(2024, 1, 31), QTime(10, 30));
    QTest::newRow("45 days") << jan31 << 45 << false;
    QTest::newRow("30 days") << jan31 << 30 << false;
    QTest::newRow("30 days, first-day rule") << jan31 << 30 << true;
    QTest::newRow("0 days") << QDateTime(QDate(2024, 3, 14), QTime(0, 0)) << 0 << false;
    QTest::newRow("end of a long month to February") << QDateTime(QDate(2024, 1, 14), QTime(0, 0)) << 31 << false;
    QTest::newRow("90 days over the year") << QDateTime(QDate(2024, 11, 20), QTime(8, 0)) << 90 << false;
}

void tst_MainProgramLookups::paymentDueDateSqlMatchesItsTwin()
{
    QFETCH(QDateTime, date);
    QFETCH(int, terms);
    QFETCH(bool, firstDay);
    TestDatabase db;
    TNukDatabase *d = db.descriptor();
    // The cached customer number has to be dropped after Setup changes and before the SQL is
    // built, or both calculations could work from the previous value.
    ExecSql(d, QStringLiteral("UPDATE Setup SET TTS_FL=%1, Kbl=1310").arg(firstDay ? 1 : 0));
    ResetCustomerNumberCache();
    // The names passed here must match the aliases Tar and TTS of the inner SELECT below, which
    // supplies one row with the test values.
    const QString sql = PaymentDueDateSql(d, QStringLiteral("Tar"), QStringLiteral("TTS"));
    const QDateTime onServer = SelectDateTime(
        d, QStringLiteral("SELECT ") + sql + QStringLiteral(" AS Result FROM (SELECT ") + SqlDateTime(date)
               + QStringLiteral(" AS Tar, ") + QString::number(terms) + QStringLiteral(" AS TTS) x"));
    // Both are wall-clock values; compare them as such.
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    QCOMPARE(onServer.toString(format), CalcPaymentDueDate(d, terms, date).toString(format));
    // Leaves no cached 1310 behind for later tests, which open databases of their own.
    ResetCustomerNumberCache();
}

void tst_MainProgramLookups::midOfNextMonth_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QDateTime>("expected");
    // The day becomes 15 whatever it was, so 31 January does not spill over into March, and the
    // time of day is kept. December moves on to January of the next year.
    QTest::newRow("31 January") << QDateTime(QDate(2024, 1, 31), QTime(9, 5)) << QDateTime(QDate(2024, 2, 15), QTime(9, 5));
    QTest::newRow("December") << QDateTime(QDate(2024, 12, 1), QTime(0, 0)) << QDateTime(QDate(2025, 1, 15), QTime(0, 0));
}

void tst_MainProgramLookups::midOfNextMonth()
{
    QFETCH(QDateTime, date);
    QFETCH(QDateTime, expected);
    QCOMPARE(MidOfNextMonth(date), expected);
}

void tst_MainProgramLookups::documentKey()
{
    TestDatabase db;
    TNukDatabase *d = db.descriptor();
    // The name has two dots on purpose of the check below: with the flag set, the folder and the
    // last suffix go, and "Bill 7.scan" stays. Before the update the whole path is the key.
    const QString path = QStringLiteral("/srv/docs/Bill 7.scan.pdf");
    QCOMPARE(GetDocumentKey(d, path), path);
    ExecSql(d, QStringLiteral("UPDATE Setup_Ext1 SET FilesDirOfficeLight=1"));
    QCOMPARE(GetDocumentKey(d, path), QStringLiteral("Bill 7.scan"));
}

QTEST_MAIN(tst_MainProgramLookups)
#include "tst_MainProgramLookups.moc"

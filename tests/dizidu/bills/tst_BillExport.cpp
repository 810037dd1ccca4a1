// The bill's way to accounting: the summary export row written by checked
// column, and the accounting entries of one bill per resource — numbers,
// negatives, rounding, history, a refused second export of a bill already
// taken, a missing code that writes nothing, and unique numbers that two
// connections never share.
#include "dizidu/bills/ExportHH.h"

#include "business/ExpHH.h"
#include "business/ExportLib.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "platform/base/NukError.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <functional>
#include <memory>

// Runs the accounting export against a real database and reads the result back by SQL. Before a
// test, init() fills one project, one contract and three bills with cumulative amounts per
// resource; cleanup() drops the database, so no row passes from one test to the next. A test
// exports through exportBill(), which turns a NukError into its message, and compares the exported
// rows through rows(). The expected amounts are differences between a bill and the one before it,
// so the three bills' figures have to be changed together.
class tst_BillExport : public QObject
{
    Q_OBJECT
private:
    // Created in init() and dropped in cleanup(); the helpers below reach it without a check, so
    // they work only between those two calls.
    std::unique_ptr<TestDatabase> m_db;
    void exec(const QString &sql) { m_db->exec(sql); }
    // The descriptor belongs to m_db, so the pointer must not be kept after cleanup().
    TDatabase *db() const { return m_db->descriptor(); }
    QVariant value(const QString &sql) { return m_db->value(sql); }
    // Bill n's payable amount to date per resource.
    void mash(int n, const QString &mash, double tot)
    {
        // The amount is cumulative, not the bill's own share. It is written as plain text with two
        // decimals, so 1502.5 goes in as 1502.50. The resource code is pasted between quotes and
        // must contain none.
        exec(QStringLiteral("INSERT INTO ctHH_Mash (Pr,Tpr,Num,Mash,TotTashVal) VALUES ('P1','W',%1,'%2',%3)")
                 .arg(n)
                 .arg(mash)
                 .arg(tot, 0, 'f', 2));
    }
    // Gives the message of a NukError, or an empty string when the call went through. Another kind
    // of exception is not caught here and fails the test.
    QString error(const std::function<void()> &run)
    {
        try {
            run();
        } catch (const NukError &e) {
            return e.message();
        }
        return {};
    }
    QString exportBill(int n)
    {
        // An empty result means the bill was exported; project and contract are fixed to those
        // that init() inserts.
        return error([&] { ExportBillToExportHmData(db(), QStringLiteral("P1"), QStringLiteral("W"), n); });
    }
    // Hm and amount of each exported row of bill n, in order.
    QStringList rows(int n)
    {
        // With no rows string_agg gives NULL, which becomes an empty list here. A NULL amount
        // makes its whole entry NULL and string_agg skips it, so a row without an amount shows up
        // as a missing entry. The space is the separator, so Hm must contain none.
        return value(QStringLiteral("SELECT string_agg(Hm||':'||TotalMugash||':'||TotWithMam, ' ' ORDER BY Hm) FROM "
                                    "ExportHmData WHERE NUM_HH=%1")
                         .arg(n))
            .toString()
            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,RamdorLevel1Code,RamdorLevel2Code,ExportDbName) VALUES "
                            "('P1','Tower','L1','L22','srv.[acc]')"));
        // One contract row per bill number, all with contractor 77, so the description and the
        // vendor come out the same for the three bills.
        exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Hoz_KblCode,Hoz_KblName,Sug) VALUES "
                            "('P1','W',1,'Works',77,'Builder',2),('P1','W',2,'Works',77,'Builder',2),"
                            "('P1','W',3,'Works',77,'Builder',2)"));
        // Bill n works in month n+1 and is payable in month n+2: bill 2 gets 2024-03-15 and
        // 2024-04-01, hence the 3/24 in its exported description. The zero before the month is
        // part of the text, so this holds only up to month 9.
        for (int n = 1; n <= 3; ++n)
            exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,Tar,UserName,Mam,MoedTash) VALUES "
                                "('P1','W',%1,'2024-0%2-15','2024-0%2-28','dana',17,'2024-0%3-01')")
                     .arg(n)
                     .arg(n + 1)
                     .arg(n + 2));
        // Code3 to Code5 become levels 3 to 5 of the exported entry; levels 1 and 2 come from the
        // project row above.
        exec(QStringLiteral("INSERT INTO MashMasad (Mash,Teur,Code3,Code4,Code5) VALUES ('M1','Concrete','C3','C4','C5'),"
                            "('M2','Steel','S3','S4','S5'),('M3','Glass','G3','G4','G5')"));
        exec(QStringLiteral("INSERT INTO ExportLevel1ToVendor (Level1Code,VendorTypeCode) VALUES ('L1','VT')"));
        // The vendor is found in steps: level 1 code L1 gives vendor type VT, contractor 77 gives
        // company number 512345678, and the two together give V0077 in tblVendor. Breaking one
        // link stops the export, as missingCodeWritesNothing() shows.
        exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,HP) VALUES (77,'512345678')"));
        exec(QStringLiteral("CREATE SCHEMA megabudgetsharedtables"));
        exec(QStringLiteral("CREATE TABLE megabudgetsharedtables.tblVendor (VendorTypeCode varchar(5),VendorNumber varchar(20),"
                            "VendorCode varchar(10))"));
        exec(QStringLiteral("INSERT INTO megabudgetsharedtables.tblVendor VALUES ('VT','512345678','V0077')"));
        // Bill 1: M1 1,000, M2 500, M3 250; bill 2: M1 1,500 and M2 down to
        // 300 (M3 gone); bill 3 adds 2.5 and 3.5.
        mash(1, QStringLiteral("M1"), 1000);
        mash(1, QStringLiteral("M2"), 500);
        mash(1, QStringLiteral("M3"), 250);
        mash(2, QStringLiteral("M1"), 1500);
        mash(2, QStringLiteral("M2"), 300);
        // Chosen for the halves: 1502.5 less 1500 is 2.5 and 303.5 less 300 is 3.5, which round in
        // different directions when halves go to even.
        mash(3, QStringLiteral("M1"), 1502.5);
        mash(3, QStringLiteral("M2"), 303.5);
    }
    void cleanup() { m_db.reset(); }

    void summaryRowByCheckedColumn();
    void exportedRows();
    void roundingHalfToEven_data();
    void roundingHalfToEven();
    void secondExportAfterSuccessRefused();
    void missingCodeWritesNothing_data();
    void missingCodeWritesNothing();
    void uniqueNumbersAcrossConnections();
    void exportDbName_data();
    void exportDbName();
};

void tst_BillExport::summaryRowByCheckedColumn()
{
    const QString p = QStringLiteral("P1"), w = QStringLiteral("W");
    // The first call finds no row for bill 2 and creates it; the next two must land in that same
    // row, which the count of 1 below proves. The third call passes a null value, which has to be
    // accepted like a real one.
    ExportHHSetValue(db(), p, w, 2, QStringLiteral("TotalForHH"), 137270.0);
    ExportHHSetValue(db(), p, w, 2, QStringLiteral("HP"), QStringLiteral("512345678"));
    ExportHHSetValue(db(), p, w, 2, QStringLiteral("Tash2Tar"), QVariant());
    QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM ExportHH_Main")).toInt(), 1);
    QCOMPARE(value(QStringLiteral("SELECT TotalForHh FROM ExportHH_Main WHERE Num=2")).toDouble(), 137270.0);
    // The test never sets DateCreate, so a value here shows that creating the row fills it.
    QVERIFY(!value(QStringLiteral("SELECT DateCreate FROM ExportHH_Main WHERE Num=2")).isNull());
    // Without insertion a missing row stays missing.
    ExportHHSetValueEx(db(), p, w, 3, QStringLiteral("Hit"), 5.0, false);
    // Bill 3 had no row and the last argument was false, so the count is still the one row of bill
    // 2.
    QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM ExportHH_Main")).toInt(), 1);
    // A name that is no column of the table never reaches SQL text.
    const QString refused = error([&] {
        // Pasted into an UPDATE as it stands, this name would set Hit to 0 and Pr to x in one
        // statement. The message must name the refused column, and Pr is read again afterwards to
        // show that it did not change.
        ExportHHSetValue(db(), p, w, 2, QStringLiteral("Hit=0,Pr"), QStringLiteral("x"));
    });
    QVERIFY2(refused.contains(QStringLiteral("Hit=0,Pr")), qPrintable(refused));
    QCOMPARE(value(QStringLiteral("SELECT Pr FROM ExportHH_Main WHERE Num=2")).toString(), p);
    // A database error propagates (a text into a float column).
    QVERIFY(!error([&] { ExportHHSetValue(db(), p, w, 2, QStringLiteral("Hit"), QStringLiteral("abc")); }).isEmpty());
    // The resource rows likewise.
    ExportHHMashSetValue(db(), p, w, 2, QStringLiteral("M1"), QStringLiteral("TotalMash"), 500.0);
    QCOMPARE(value(QStringLiteral("SELECT TotalMash FROM ExportHH_Mash WHERE Mash='M1'")).toDouble(), 500.0);
}

void tst_BillExport::exportedRows()
{
    QCOMPARE(exportBill(1), QString());
    const int mis = value(QStringLiteral("SELECT Mis FROM ctHH_UniqueMis WHERE Num=1")).toInt();
    // A missing row would read as 0, so a positive number also proves that the export stored one.
    QVERIFY(mis > 0);
    // 292.5 with VAT: the half goes to the even 292.
    QCOMPARE(rows(1), QStringList({ExportHmText(1, mis) + QStringLiteral(":1000:1170"),
                                   ExportHmText(2, mis) + QStringLiteral(":500:585"),
                                   ExportHmText(3, mis) + QStringLiteral(":250:292")}));
    // Bill 2: M1 up 500, M2 down 200, M3 only in bill 1.
    QCOMPARE(exportBill(2), QString());
    // The running number belongs to the bill, not to the contract, so bill 2 gets one of its own.
    const int mis2 = value(QStringLiteral("SELECT Mis FROM ctHH_UniqueMis WHERE Num=2")).toInt();
    QVERIFY(mis2 != mis);
    // M1 is 1500 less 1000, with 17 percent VAT 585. M2 is 300 less 500, so -200 and -234. M3 has
    // no row in bill 2 and is taken back in full: -250, with VAT -292.5, where the half goes to
    // the even -292.
    QCOMPARE(rows(2), QStringList({ExportHmText(1, mis2) + QStringLiteral(":500:585"),
                                   ExportHmText(2, mis2) + QStringLiteral(":-200:-234"),
                                   ExportHmText(3, mis2) + QStringLiteral(":-250:-292")}));
    // Hm starts with the two-digit position of the entry, so 01% picks the first resource, M1. One
    // NULL column would make the whole joined text NULL, so this comparison also proves that the
    // listed columns are filled.
    QCOMPARE(value(QStringLiteral("SELECT Description||'|'||VendorCode||'|'||VendorTypeCode||'|'||DbName||'|'||Spk||'|'||"
                                  "Level1Code||Level2Code||Level3Code||Level4Code||Level5Code||'|'||MisHesh FROM ExportHmData "
                                  "WHERE NUM_HH=2 AND Hm LIKE '01%'"))
                 .toString(),
             QStringLiteral("Builder חשבון 2 לחודש 3/24|V0077|VT|acc|77|L1L22C3C4C5|") + ExportHmText(1, mis2));
    // A second export replaces the rows, keeps the numbers and logs the old rows.
    QCOMPARE(exportBill(2), QString());
    QCOMPARE(rows(2).size(), 3);
    // Only the second export had old rows to log; the first found none, so the count is three and
    // not six.
    QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM ExportHmDataLog WHERE NUM_HH=2")).toInt(), 3);
    // Hm is built from this number, so keeping it lets a repeated export produce the same Hm
    // values.
    QCOMPARE(value(QStringLiteral("SELECT Mis FROM ctHH_UniqueMis WHERE Num=2")).toInt(), mis2);
}

void tst_BillExport::roundingHalfToEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("rounded");
    QTest::newRow("2.5 -> 2") << 2.5 << 2.0;
    QTest::newRow("3.5 -> 4") << 3.5 << 4.0;
    QTest::newRow("-2.5 -> -2") << -2.5 << -2.0;
    // Not a half, so it rounds to the nearest whole number, up to 3.
    QTest::newRow("2.51 -> 3") << 2.51 << 3.0;
}

void tst_BillExport::roundingHalfToEven()
{
    // This local hides the helper value(), so the database cannot be read by that name in this
    // test.
    QFETCH(double, value);
    QFETCH(double, rounded);
    QCOMPARE(RoundHalfEven(value), rounded);
    // The position is padded to two digits and the number follows as it is: 1 and 57 give 0157, 12
    // and 3 give 123.
    QCOMPARE(ExportHmText(1, 57), QStringLiteral("0157"));
    QCOMPARE(ExportHmText(12, 3), QStringLiteral("123"));
}

void tst_BillExport::secondExportAfterSuccessRefused()
{
    QCOMPARE(exportBill(3), QString());
    // Bill 3's amounts: 2.5 and 3.5, halves to even.
    QCOMPARE(value(QStringLiteral("SELECT string_agg(CAST(TotalMugash AS text),',' ORDER BY Hm) FROM ExportHmData "
                                  "WHERE NUM_HH=3"))
                 .toString(),
             QStringLiteral("2,4"));
    // The accounting side took the rows: a new export would pay them twice.
    exec(QStringLiteral("ALTER TABLE ExportHmData ADD ExportSuc smallint"));
    // ExportSuc is added only after the first export, so that export ran on a table without the
    // column and the next one has to notice it.
    exec(QStringLiteral("UPDATE ExportHmData SET ExportSuc=1 WHERE NUM_HH=3"));
    const QString refused = exportBill(3);
    QVERIFY2(refused.contains(QStringLiteral("לא ניתן לייצא אותו שוב")), qPrintable(refused));
    // Either mark is enough by itself: with ExportSuc back at 0, IsExported alone must still
    // refuse the bill.
    exec(QStringLiteral("UPDATE ExportHmData SET ExportSuc=0,IsExported=1 WHERE NUM_HH=3"));
    QVERIFY(!exportBill(3).isEmpty());
    // A repeated export normally logs the old rows first, so an empty log shows that both refusals
    // came before that step.
    QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM ExportHmDataLog")).toInt(), 0);
}

void tst_BillExport::missingCodeWritesNothing_data()
{
    // Each statement breaks one link of the data from init(), and the export must name the code it
    // could not find.
    QTest::addColumn<QString>("breakIt");
    QTest::addColumn<QString>("message");
    QTest::newRow("level 1") << "UPDATE Pr SET RamdorLevel1Code=NULL" << "Level1Code אינו מוגדר";
    QTest::newRow("vendor type") << "DELETE FROM ExportLevel1ToVendor" << "VendorTypeCode אינו מוגדר";
    // The message names the vendor code, the result of the lookup, and not the company number that
    // is missing.
    QTest::newRow("no company number") << "DELETE FROM dbkbl.SpkToSpkHH" << "VendorCode אינו מוגדר";
    // Only M2 is broken while M1 before it is complete, so the codes of all resources must be
    // known before the first row is replaced.
    QTest::newRow("resource code") << "UPDATE MashMasad SET Code4=NULL WHERE Mash='M2'" << "Level4Code אינו מוגדר";
}

void tst_BillExport::missingCodeWritesNothing()
{
    QFETCH(QString, breakIt);
    QFETCH(QString, message);
    // This export must succeed, so that there are rows the failing one could lose.
    QCOMPARE(exportBill(1), QString());
    exec(breakIt);
    QCOMPARE(exportBill(1), message);
    // The rows of the first export stand, no history written.
    QCOMPARE(rows(1).size(), 3);
    QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM ExportHmDataLog")).toInt(), 0);
}

void tst_BillExport::uniqueNumbersAcrossConnections()
{
    // A second connection of its own to the same database.
    auto second = std::make_unique<TNukDatabase>();
    second->setObjectName(QStringLiteral("Database2"));
    second->DatabaseName = QStringLiteral("DB2");
    second->Params << QStringLiteral("DATABASE NAME=nuk");
    InitDatabaseParams(second.get());
    // The calls switch between the connections, so a counter kept separately by each of them would
    // give the same number twice.
    const int a = GetUniqueBillNumber(db(), QStringLiteral("P1"), QStringLiteral("W"), 1);
    const int b = GetUniqueBillNumber(second.get(), QStringLiteral("P1"), QStringLiteral("W"), 2);
    const int c = GetUniqueBillNumber(db(), QStringLiteral("P1"), QStringLiteral("W"), 3);
    QVERIFY(a != b && b != c && a != c);
    // A bill keeps its number.
    QCOMPARE(GetUniqueBillNumber(second.get(), QStringLiteral("P1"), QStringLiteral("W"), 1), a);
    // Numbers given before the sequence existed are never given again.
    exec(QStringLiteral("INSERT INTO ctHH_UniqueMis (Pr,Tpr,Num,Mis) VALUES ('P2','X',1,900)"));
    // After setval with 900 the sequence goes on with 901, so the new bill cannot meet the 900
    // inserted by hand.
    exec(QStringLiteral("SELECT setval('cthh_uniquemis_seq', 900)"));
    QVERIFY(GetUniqueBillNumber(db(), QStringLiteral("P2"), QStringLiteral("X"), 2) > 900);
}

void tst_BillExport::exportDbName_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("stripped");
    QTest::newRow("server.[database]") << "srv.[acc]" << "acc";
    QTest::newRow("plain") << "acc" << "acc";
    // A project with no name stored falls back to tavin0.
    QTest::newRow("empty") << "" << "tavin0";
}

void tst_BillExport::exportDbName()
{
    QFETCH(QString, stored);
    QFETCH(QString, stripped);
    // No WHERE is needed, as init() inserts a single project; this replaces the name stored there.
    exec(QStringLiteral("UPDATE Pr SET ExportDbName='%1'").arg(stored));
    QCOMPARE(GetExportDbName(true, db(), QStringLiteral("P1")), stripped);
}

// The class with Q_OBJECT stands in this .cpp, so its moc file has to be included after it.
QTEST_MAIN(tst_BillExport)
#include "tst_BillExport.moc"

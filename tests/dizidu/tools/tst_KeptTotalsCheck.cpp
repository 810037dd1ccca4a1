// The repair menu's check of the kept item totals: it says so when they
// agree with a rebuild; otherwise it reports each differing item by project,
// contract and item in the interface language and, when the user agrees,
// rebuilds them.
#include "dizidu/tools/KeptTotalsCheck.h"

#include "core/data/NukDatabase.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

// Drives the check twice against a real test database, once per interface language. The first run
// follows ordinary inserts and finds nothing to report; the second follows quantities changed with
// the table's triggers switched off, so the kept rows lag behind. A ModalDriver alive during each
// run collects the message texts, which are compared word for word. The report's length limit is
// tested apart, on differences built in memory without a database.
class tst_KeptTotalsCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { InstallMessageBoxes(); }
    // The language switch is a global that the rows set. Restoring it after each one keeps an
    // English row from leaking into the next test, even when a comparison returned early.
    void cleanup() { HebrewInterface = true; }

    void reportsAndRebuilds_data()
    {
        QTest::addColumn<bool>("hebrew");
        QTest::addColumn<QStringList>("agree");
        QTest::addColumn<QStringList>("differ");
        // One list per run: agreement gives a single message, a difference gives the report, the
        // question and the closing message, in that order. Item 001 is kept at 1.5 × 10 = 15 but
        // computes to 4 × 10 = 40.
        QTest::newRow("English") << false << QStringList{QStringLiteral("The kept item totals agree with a rebuild.")}
                                 << QStringList{QStringLiteral(
                                                    "Kept item totals that differ from a rebuild: 2\n"
                                                    "Project / contract / item: quantity / measured quantity / amount, "
                                                    "kept and computed\n"
                                                    "P1 / T1 / 001: kept 1.5000 / 1.5000 / 15.0000, computed 4.0000 / "
                                                    "4.0000 / 40.0000\n"
                                                    "P1 / T1 / 002: kept none, computed 2.0000 / 2.0000 / 6.0000"),
                                                QStringLiteral("Rebuild the kept item totals?"), QStringLiteral("Done.")};
        QTest::newRow("Hebrew") << true << QStringList{QStringLiteral("סיכומי הסעיפים השמורים תואמים לחישוב מחדש.")}
                                << QStringList{QStringLiteral("סיכומי סעיפים שמורים השונים מחישוב מחדש: 2\n"
                                                              "פרויקט / תת פרויקט / סעיף: כמות / כמות מדודה / סכום, "
                                                              "שמור ומחושב\n"
                                                              "P1 / T1 / 001: שמור 1.5000 / 1.5000 / 15.0000, מחושב "
                                                              "4.0000 / 4.0000 / 40.0000\n"
                                                              "P1 / T1 / 002: שמור אין, מחושב 2.0000 / 2.0000 / 6.0000"),
                                               QStringLiteral("לחשב מחדש את סיכומי הסעיפים השמורים?"),
                                               QStringLiteral("בוצע.")};
    }
    void reportsAndRebuilds()
    {
        QFETCH(bool, hebrew);
        QFETCH(QStringList, agree);
        QFETCH(QStringList, differ);
        HebrewInterface = hebrew;
        TestDatabase db;
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Teur,IsSp) VALUES ('P1','T1',0,3,'t',1)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Prc,Sug) VALUES ('P1','T1',0,'001',10,1),"
                               "('P1','T1',0,'002',3,1)"));
        // Only item 001 gets a quantity. Item 002 therefore has no kept row yet, and its absence
        // must still count as agreement in the first run.
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',0,'001','S1',1.5)"));
        {
            ModalDriver driver;
            TKeptTotalsCheck::Run(db.descriptor());
            QCOMPARE(driver.messages, agree);
        }
        // Written behind the upkeep's back.
        db.exec(QStringLiteral("ALTER TABLE nuk.ctKam DISABLE TRIGGER USER"));
        // With the triggers off, the kept row of 001 stays at 1.5 and 002 gets none, which gives
        // both kinds of difference: other figures and "kept none".
        db.exec(QStringLiteral("UPDATE nuk.ctKam SET Kam=4"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',0,'002','S1',2)"));
        db.exec(QStringLiteral("ALTER TABLE nuk.ctKam ENABLE TRIGGER USER"));
        {
            // A fresh driver, so the list holds the second run's messages alone.
            ModalDriver driver;
            TKeptTotalsCheck::Run(db.descriptor());
            QCOMPARE(driver.messages, differ);
        }
        QVERIFY(KeptItemTotalDifferences(db.descriptor()).empty());
        // The rebuilt amounts are quantity times price: 4 × 10 = 40 and 2 × 3 = 6.
        QCOMPARE(db.value(QStringLiteral("SELECT string_agg(Sa||'='||Shk,',' ORDER BY Sa) FROM nuk.ctKKTot")).toString(),
                 QStringLiteral("001=40,002=6"));
    }

    void longReportCut()
    {
        std::vector<TKeptItemTotalDifference> many(5);
        for (int i = 0; i < 5; ++i) {
            many[size_t(i)].sa = QString::number(i);
            many[size_t(i)].keptMissing = true;
        }
        HebrewInterface = false;
        const QStringList lines = TKeptTotalsCheck::Report(many, 3).split(QLatin1Char('\n'));
        // Two heading lines, three items and the closing line make 6; the closing line counts the
        // rest, 5 - 3 = 2.
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines.last(), QStringLiteral("... and more: 2"));
    }
};

QTEST_MAIN(tst_KeptTotalsCheck)
#include "tst_KeptTotalsCheck.moc"

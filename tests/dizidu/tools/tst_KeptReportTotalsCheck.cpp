// The repair menu's check of the kept execution totals: it says so when they
// agree with a rebuild; otherwise it reports each differing item and space
// row by project, contract, item and space in the interface language and, when the user agrees,
// rebuilds them.
#include "dizidu/tools/KeptReportTotalsCheck.h"

#include "core/data/NukDatabase.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

class tst_KeptReportTotalsCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { InstallMessageBoxes(); }
    void cleanup() { HebrewInterface = true; }

    void reportsAndRebuilds_data()
    {
        QTest::addColumn<bool>("hebrew");
        QTest::addColumn<QStringList>("agree");
        QTest::addColumn<QStringList>("differ");
        QTest::newRow("English") << false
                                 << QStringList{QStringLiteral("The kept execution totals agree with a rebuild.")}
                                 << QStringList{QStringLiteral("Kept execution totals that differ from a rebuild: 4\n"
                                                               "Project / contract / item (/ space): bill / executed "
                                                               "amount / previous amount, kept and computed\n"
                                                               "P1 / T1 / 001: kept 1 / 20.0000 / -, computed 1 / "
                                                               "40.0000 / -\n"
                                                               "P1 / T1 / 001 / S1: kept 1 / 20.0000 / -, computed 1 / "
                                                               "40.0000 / -\n"
                                                               "P1 / T1 / 002: kept none, computed 1 / 3.0000 / -\n"
                                                               "P1 / T1 / 002 / S1: kept none, computed 1 / 3.0000 / -"),
                                                QStringLiteral("Rebuild the kept execution totals?"),
                                                QStringLiteral("Done.")};
        QTest::newRow("Hebrew") << true << QStringList{QStringLiteral("סיכומי הביצוע השמורים תואמים לחישוב מחדש.")}
                                << QStringList{QStringLiteral("סיכומי ביצוע שמורים השונים מחישוב מחדש: 4\n"
                                                              "פרויקט / תת פרויקט / סעיף (/ חלל): חשבון / סכום ביצוע / "
                                                              "סכום קודם, שמור ומחושב\n"
                                                              "P1 / T1 / 001: שמור 1 / 20.0000 / -, מחושב 1 / 40.0000 / -\n"
                                                              "P1 / T1 / 001 / S1: שמור 1 / 20.0000 / -, מחושב 1 / 40.0000 / -\n"
                                                              "P1 / T1 / 002: שמור אין, מחושב 1 / 3.0000 / -\n"
                                                              "P1 / T1 / 002 / S1: שמור אין, מחושב 1 / 3.0000 / -"),
                                               QStringLiteral("לחשב מחדש את סיכומי הביצוע השמורים?"),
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
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',0,'001','S1',5)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',1,'001','S1',2)"));
        {
            ModalDriver driver;
            TKeptReportTotalsCheck::Run(db.descriptor());
            QCOMPARE(driver.messages, agree);
        }
        // Written behind the upkeep's back.
        db.exec(QStringLiteral("ALTER TABLE nuk.ctDivSp DISABLE TRIGGER USER"));
        db.exec(QStringLiteral("ALTER TABLE nuk.ctKam DISABLE TRIGGER USER"));
        db.exec(QStringLiteral("UPDATE nuk.ctDivSp SET Kam=4"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',0,'002','S1',2)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',1,'002','S1',1)"));
        db.exec(QStringLiteral("ALTER TABLE nuk.ctKam ENABLE TRIGGER USER"));
        db.exec(QStringLiteral("ALTER TABLE nuk.ctDivSp ENABLE TRIGGER USER"));
        {
            ModalDriver driver;
            TKeptReportTotalsCheck::Run(db.descriptor());
            QCOMPARE(driver.messages, differ);
        }
        QVERIFY(KeptReportTotalDifferences(db.descriptor()).empty());
        QCOMPARE(db.value(QStringLiteral("SELECT string_agg(Sa||'='||AlutBtz,',' ORDER BY Sa) FROM nuk.ctDivTot")).toString(),
                 QStringLiteral("001=40,002=3"));
    }

    void longReportCut()
    {
        std::vector<TKeptReportTotalDifference> many(5);
        for (int i = 0; i < 5; ++i) {
            many[size_t(i)].sa = QString::number(i);
            many[size_t(i)].keptMissing = true;
        }
        HebrewInterface = false;
        const QStringList lines = TKeptReportTotalsCheck::Report(many, 3).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines.last(), QStringLiteral("... and more: 2"));
    }
};

QTEST_MAIN(tst_KeptReportTotalsCheck)
#include "tst_KeptReportTotalsCheck.moc"

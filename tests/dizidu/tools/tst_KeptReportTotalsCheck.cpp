// The repair menu's check of the kept execution totals: it says so when they
// agree with a rebuild; otherwise it reports each differing item and space
// row by project, contract, item and space in the interface language and, when the user agrees,
// rebuilds them, the newest reports kept per cell with them.
#include "dizidu/tools/KeptReportTotalsCheck.h"

#include "core/data/NukDatabase.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/Splash.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestDatabase.h"

#include <QLabel>
#include <QTest>

// Each database test fills the nuk tables by SQL while the triggers are on, so the kept rows start
// out right, then may damage them and calls TKeptReportTotalsCheck::Run under a ModalDriver. The
// driver's collected messages are compared word for word, and afterwards the kept tables are read
// back to see what the run left there. HebrewInterface is global state shared by the tests, so
// each sets it before calling the code.
class tst_KeptReportTotalsCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once, before the first test function, so the message boxes are in place
    // for every Run below.
    void initTestCase() { InstallMessageBoxes(); }
    // Called after each data row, also when a QCOMPARE has returned early, so an English row
    // cannot leak its language into the next test.
    void cleanup() { HebrewInterface = true; }

    void reportsAndRebuilds_data()
    {
        // The names and types here must match the QFETCH lines of the test. "agree" holds the
        // messages of the run on untouched data, "differ" those of the run after the damage.
        QTest::addColumn<bool>("hebrew");
        QTest::addColumn<QStringList>("agree");
        QTest::addColumn<QStringList>("differ");
        // The figures are price times reported quantity. Item 001 was kept as 10 * 2 = 20 and is
        // computed as 10 * 4 = 40; item 002 was never kept and is computed as 3 * 1 = 3. Each item
        // differs once as an item and once for its space S1, hence 4 totals, but the newest
        // reports are held per space only, hence 2. A dash stands where there is no value: with
        // bill 1 alone there is no previous amount.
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
                                                               "P1 / T1 / 002 / S1: kept none, computed 1 / 3.0000 / -\n\n"
                                                               "Kept newest reports that differ from a rebuild: 2\n"
                                                               "Project / contract / item / space: bill / quantity / "
                                                               "partial percent of the newest report that differs, kept "
                                                               "and computed\n"
                                                               "P1 / T1 / 001 / S1: kept 1 / 2.0000 / -, computed 1 / "
                                                               "4.0000 / -\n"
                                                               "P1 / T1 / 002 / S1: kept none, computed 1 / 1.0000 / -"),
                                                QStringLiteral("Rebuild the kept execution totals?"),
                                                QStringLiteral("Done.")};
        // Same data and figures as the English row; only the wording changes, while number format
        // and row order stay the same.
        QTest::newRow("Hebrew") << true << QStringList{QStringLiteral("סיכומי הביצוע השמורים תואמים לחישוב מחדש.")}
                                << QStringList{QStringLiteral("סיכומי ביצוע שמורים השונים מחישוב מחדש: 4\n"
                                                              "פרויקט / תת פרויקט / סעיף (/ חלל): חשבון / סכום ביצוע / "
                                                              "סכום קודם, שמור ומחושב\n"
                                                              "P1 / T1 / 001: שמור 1 / 20.0000 / -, מחושב 1 / 40.0000 / -\n"
                                                              "P1 / T1 / 001 / S1: שמור 1 / 20.0000 / -, מחושב 1 / 40.0000 / -\n"
                                                              "P1 / T1 / 002: שמור אין, מחושב 1 / 3.0000 / -\n"
                                                              "P1 / T1 / 002 / S1: שמור אין, מחושב 1 / 3.0000 / -\n\n"
                                                              "דיווחים אחרונים שמורים השונים מחישוב מחדש: 2\n"
                                                              "פרויקט / תת פרויקט / סעיף / חלל: חשבון / כמות / אחוז חלקי "
                                                              "של הדיווח האחרון השונה, שמור ומחושב\n"
                                                              "P1 / T1 / 001 / S1: שמור 1 / 2.0000 / -, מחושב 1 / 4.0000 / -\n"
                                                              "P1 / T1 / 002 / S1: שמור אין, מחושב 1 / 1.0000 / -"),
                                               QStringLiteral("לחשב מחדש את סיכומי הביצוע השמורים?"),
                                               QStringLiteral("בוצע.")};
    }
    // Runs the check twice on one database: first on rows kept by the triggers, then on rows
    // changed with the triggers off.
    void reportsAndRebuilds()
    {
        QFETCH(bool, hebrew);
        QFETCH(QStringList, agree);
        QFETCH(QStringList, differ);
        HebrewInterface = hebrew;
        TestDatabase db;
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Teur,IsSp) VALUES ('P1','T1',0,3,'t',1)"));
        // Both items are priced from the start, but only 001 gets a quantity and a report now.
        // Item 002 has to stay without kept rows for the later "kept none" case.
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Prc,Sug) VALUES ('P1','T1',0,'001',10,1),"
                               "('P1','T1',0,'002',3,1)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',0,'001','S1',5)"));
        // Written with the triggers on, so the kept total of 001 becomes 10 * 2 = 20.
        db.exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',1,'001','S1',2)"));
        {
            // The driver must live while Run shows its windows. Its own scope gives the second run
            // a new driver with an empty message list.
            ModalDriver driver;
            TKeptReportTotalsCheck::Run(db.descriptor());
            // A single message is expected: with nothing to repair, the question about rebuilding
            // must not appear.
            QCOMPARE(driver.messages, agree);
        }
        // Written behind the upkeep's back.
        db.exec(QStringLiteral("ALTER TABLE nuk.ctDivSp DISABLE TRIGGER USER"));
        // ctKam is silenced as well, because the quantity of item 002 is inserted there below.
        db.exec(QStringLiteral("ALTER TABLE nuk.ctKam DISABLE TRIGGER USER"));
        // There is no WHERE because bill 1 of item 001 is the only report so far. It has to come
        // before the insert for 002, which would otherwise get quantity 4 too and be computed as
        // 12 instead of 3.
        db.exec(QStringLiteral("UPDATE nuk.ctDivSp SET Kam=4"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',0,'002','S1',2)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',1,'002','S1',1)"));
        // Both tables get their triggers back before Run, so the check and the rebuild do not work
        // on a database with its upkeep switched off.
        db.exec(QStringLiteral("ALTER TABLE nuk.ctKam ENABLE TRIGGER USER"));
        db.exec(QStringLiteral("ALTER TABLE nuk.ctDivSp ENABLE TRIGGER USER"));
        {
            ModalDriver driver;
            TKeptReportTotalsCheck::Run(db.descriptor());
            // Three messages in order: the report, the question, and "Done.", which shows that the
            // driver agreed to the rebuild.
            QCOMPARE(driver.messages, differ);
        }
        // Compares the kept rows afresh, so the repair is proved by the data and not just by the
        // "Done." message.
        QVERIFY(KeptReportTotalDifferences(db.descriptor()).empty());
        QVERIFY(KeptLatestReportDifferences(db.descriptor()).empty());
        // Reads the item totals straight from the table, so this does not depend on the comparison
        // functions being right.
        QCOMPARE(db.value(QStringLiteral("SELECT string_agg(Sa||'='||AlutBtz,',' ORDER BY Sa) FROM nuk.ctDivTot")).toString(),
                 QStringLiteral("001=40,002=3"));
    }

    // The newest reports kept per cell damaged alone (a changed report
    // below the newest, a lost cell, a cell without reports): the check
    // finds each and the rebuild restores the rows the reports give.
    void newestReportsFoundAndRebuilt()
    {
        // One language is enough here, as the wording in both is covered by reportsAndRebuilds.
        HebrewInterface = false;
        TestDatabase db;
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Teur,IsSp) VALUES ('P1','T1',0,3,'t',1)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Prc,Sug) VALUES ('P1','T1',0,'001',10,1),"
                               "('P1','T1',0,'002',3,1)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',0,'001','S1',5),"
                               "('P1','T1',0,'002','S1',5)"));
        // Gives bills 1 to 4 with the quantity equal to the bill number. The CASE has no ELSE, so
        // only bill 3 has a percent (50) and the others are NULL.
        db.exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam,BtzHelki) SELECT 'P1','T1',n,'001','S1',n,"
                               "CASE WHEN n=3 THEN 50 END FROM generate_series(1,4) n"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',2,'002','S1',1.5)"));
        // concat_ws skips NULLs, so an empty percent or an unused slot leaves no gap in the text.
        const QString rows = QStringLiteral("SELECT string_agg(concat_ws(',',Sa,Sp,Num1,Kam1,BtzHelki1,Num2,Kam2,BtzHelki2,"
                                            "Num3,Kam3,BtzHelki3),' ' ORDER BY Sa,Sp) FROM nuk.ctDivSpLast");
        const QString kept = db.value(rows).toString();
        // Pins the starting rows before they are damaged. The three newest of four reports are
        // kept, newest first: bill 4 with 4, bill 3 with 3 and percent 50, bill 2 with 2; bill 1
        // has dropped out. Item 002 has one report and fills only the first slot.
        QCOMPARE(kept, QStringLiteral("001,S1,4,4,3,3,50,2,2 002,S1,2,1.5"));
        // Touches the second slot only. The newest report, bill 4, still agrees, so the message
        // has to name bill 3 with 60.00 against 50.00.
        db.exec(QStringLiteral("UPDATE nuk.ctDivSpLast SET BtzHelki2=60 WHERE Sa='001'"));
        db.exec(QStringLiteral("DELETE FROM nuk.ctDivSpLast WHERE Sa='002'"));
        // No report exists for 003 / S2, so the computed side is "none" and the rebuild has to
        // remove this row.
        db.exec(QStringLiteral("INSERT INTO nuk.ctDivSpLast (Pr,Tpr,Sa,Sp,Num1,Kam1) VALUES ('P1','T1','003','S2',1,7)"));
        {
            ModalDriver driver;
            TKeptReportTotalsCheck::Run(db.descriptor());
            // The totals themselves were not touched, so the report has no totals section, yet the
            // question is the same. The parentheses around the list keep the QCOMPARE macro from
            // splitting its arguments at the commas inside the braces.
            QCOMPARE(driver.messages,
                     (QStringList{QStringLiteral("Kept newest reports that differ from a rebuild: 3\n"
                                                 "Project / contract / item / space: bill / quantity / partial percent of "
                                                 "the newest report that differs, kept and computed\n"
                                                 "P1 / T1 / 001 / S1: kept 3 / 3.0000 / 60.00, computed 3 / 3.0000 / 50.00\n"
                                                 "P1 / T1 / 002 / S1: kept none, computed 2 / 1.5000 / -\n"
                                                 "P1 / T1 / 003 / S2: kept 1 / 7.0000 / -, computed none"),
                                  QStringLiteral("Rebuild the kept execution totals?"), QStringLiteral("Done.")}));
        }
        // Same text as before the damage: the percent is 50 again, 002 is back and 003 is gone.
        QCOMPARE(db.value(rows).toString(), kept);
        QVERIFY(KeptLatestReportDifferences(db.descriptor()).empty());
    }

    // Each statement of the check reads or writes every kept row and takes
    // seconds on a large contract: the progress window shows each step
    // while it runs (the kept rows as they were, the rebuild not yet
    // committed) and is gone before each message; the check's result
    // stays as it was.
    void progressWhileChecking_data()
    {
        QTest::addColumn<bool>("hebrew");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QStringList>("seen");
        // The kept total read from the database while a step is painted: 10 * 2 = 20. It stays 20
        // through the rebuild steps as well, since the new rows are not visible to the test before
        // the commit.
        const QString kept = QStringLiteral(" (kept 001=20)");
        // The bare "message" is the long report, whose text is left out. The order is part of the
        // test: totals are compared before newest reports, but newest reports are rebuilt before
        // totals.
        QTest::newRow("differ, English")
            << false << true
            << QStringList{QStringLiteral("progress: Comparing the kept execution totals with a rebuild") + kept,
                           QStringLiteral("progress: Comparing the kept newest reports with a rebuild") + kept,
                           QStringLiteral("message"),
                           QStringLiteral("message: Rebuild the kept execution totals?"),
                           QStringLiteral("progress: Rebuilding the kept newest reports") + kept,
                           QStringLiteral("progress: Rebuilding the kept execution totals") + kept,
                           QStringLiteral("message: Done.")};
        // Without damage the run ends after both comparisons and one message, with no rebuild
        // step.
        QTest::newRow("agree, Hebrew")
            << true << false
            << QStringList{QStringLiteral("progress: משווה את סיכומי הביצוע השמורים לחישוב מחדש (kept 001=20)"),
                           QStringLiteral("progress: משווה את הדיווחים האחרונים השמורים לחישוב מחדש (kept 001=20)"),
                           QStringLiteral("message: סיכומי הביצוע השמורים תואמים לחישוב מחדש.")};
    }
    void progressWhileChecking()
    {
        QFETCH(bool, hebrew);
        QFETCH(bool, damaged);
        QFETCH(QStringList, seen);
        HebrewInterface = hebrew;
        TestDatabase db;
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Teur,IsSp) VALUES ('P1','T1',0,3,'t',1)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Prc,Sug) VALUES ('P1','T1',0,'001',10,1)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',0,'001','S1',5)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',1,'001','S1',2)"));
        if (damaged) {
            db.exec(QStringLiteral("ALTER TABLE nuk.ctDivSp DISABLE TRIGGER USER"));
            // Makes the computed total 10 * 4 = 40 while the kept one stays 20.
            db.exec(QStringLiteral("UPDATE nuk.ctDivSp SET Kam=4"));
            db.exec(QStringLiteral("ALTER TABLE nuk.ctDivSp ENABLE TRIGGER USER"));
        }
        const QString keptRows =
            QStringLiteral("SELECT string_agg(Sa||'='||AlutBtz,',' ORDER BY Sa) FROM nuk.ctDivTot");
        // What the user sees, in order: each step of the progress with the
        // kept figures as committed at that moment, and each message with
        // whether the progress still covered it.
        struct Watch : QObject
        {
            // Borrowed from the test, which must set it before the filter is installed.
            TestDatabase *db = nullptr;
            QString keptRows;
            QStringList seen;
            // A step is painted more than once while it runs.
            void step(const QString &line)
            {
                // Only repeats in a row are dropped, so a step that came back after another one
                // would be listed again. The kept figure is part of the line, so a commit in the
                // middle of a step would also show up as an extra line.
                if (seen.isEmpty() || seen.last() != line)
                    seen << line;
            }
            // Installed on the application, this sees the events of all its windows before they
            // do, so Run needs no hook for the test.
            bool eventFilter(QObject *o, QEvent *e) override
            {
                // Only a paint of the window itself counts, not those of its child widgets. The
                // database is queried right here, inside the paint, to catch the figures of that
                // very moment.
                if (e->type() == QEvent::Paint && o == SplashWindow() && SplashWindow()->isVisible())
                    step(QStringLiteral("progress: ") + SplashWindow()->Label1()->text() + QStringLiteral(" (kept ")
                        + db->value(keptRows).toString() + QLatin1Char(')'));
                else if (e->type() == QEvent::Show && qobject_cast<TMsg *>(o))
                    seen << (QStringLiteral("message")
                        + (SplashWindow() && SplashWindow()->isVisible() ? QStringLiteral(" under the progress")
                                                                         : QString()));
                // Nothing is swallowed: the windows must still paint and show as usual, or the run
                // itself would change.
                return false;
            }
        } watch;
        // Set before the filter goes in, because the first painted step already reads through this
        // pointer.
        watch.db = &db;
        watch.keptRows = keptRows;
        qApp->installEventFilter(&watch);
        QStringList messages;
        {
            ModalDriver driver;
            TKeptReportTotalsCheck::Run(db.descriptor());
            // Copied out because the driver ends with this scope, while the texts are needed
            // below.
            messages = driver.messages;
        }
        qApp->removeEventFilter(&watch);
        // The messages' texts as the driver read them, the long report's
        // left as it is (reportsAndRebuilds checks it).
        for (QString &line : watch.seen)
            if (line == QStringLiteral("message") && !messages.isEmpty()) {
                // Texts are taken in the order the messages were shown, one for each plain
                // "message" entry. A text with a line break is used up too but not added, so the
                // following texts stay matched to their entries.
                const QString text = messages.takeFirst();
                if (!text.contains(QLatin1Char('\n')))
                    line += QStringLiteral(": ") + text;
            }
        QCOMPARE(watch.seen, seen);
        // The list records paints and shows only, so a window left open after the last message has
        // to be looked for separately.
        QVERIFY(!SplashWindow()->isVisible());
        // 40 shows that the rebuild was committed after the last step; 20 shows that an agreeing
        // run changed nothing.
        QCOMPARE(db.value(keptRows).toString(), damaged ? QStringLiteral("001=40") : QStringLiteral("001=20"));
        QVERIFY(KeptReportTotalDifferences(db.descriptor()).empty());
    }

    // Calls Report directly, without a database. With 5 differences and a limit of 3 it gives a
    // heading, a line naming the columns, 3 rows and the closing line, 6 in all, and the closing
    // line counts the 5 - 3 = 2 left out.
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

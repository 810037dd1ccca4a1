/*
 * Tests the firm card from loading to OK against a fresh database filled by fixture(). A test
 * opens the card as a given employee with PrepareEdit or PrepareNew, changes datasets or widgets,
 * and presses OK through pressOk(), which answers the message boxes. It then reads the tables to
 * see what was written, since edits stay in the card until OK. One test also goes through an ODBC
 * data source, and another saves pictures of the card in both languages. The interface language,
 * the ShowHelpList hook and the ODBC environment variables are shared by the whole process.
 */
#include "core/data/NukDatabase.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "core/data/Query.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "tests/core/lib/MessageCatcher.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/NukNavigator.h"
#include "ui/firms/KblMgrForm.h"
#include "ui/grid/NukGrid.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Firm 5123 with two assignments and two signatories (one with an approval
// file), the subjects 1 and 2 with their clauses, the employee "dana" with
// every right and "noshiyuh" without the assignments right.
void fixture(TestDatabase &db)
{
    // The tests count on these rows: subject 1 has two clauses and subject 2 has three, clause
    // codes repeat between subjects, and 5123 is the only firm. The texts hold Hebrew, so each
    // statement is decoded as UTF-8.
    for (const char *statement : {
             "INSERT INTO companydb.SugKbl (Sug, Teur) VALUES (0, 'כללי')",
             "INSERT INTO companydb.Ovdim (Oved, Name, UserName, EditTabSorvek, EditCodHH, EditBaayati,"
             " EditTabHitkashrut, EditTabShiyuh) VALUES ('1', 'Dana', 'dana', 1, 1, 1, 1, 1),"
             " ('2', 'Rina', 'noshiyuh', 1, 1, 1, 1, 0)",
             "INSERT INTO companydb.Klali (Num, UpdateKblInOutlook, UpdateKblInNuk) VALUES (1, 0, 0)",
             "INSERT INTO companydb.Melahot (Melaha, Miyun, Teur) VALUES (1, 2, 'שלד'), (2, 1, 'גמר')",
             "INSERT INTO companydb.SaHitkashrut (Nose, Sa, Teur) VALUES (1, '01', 'יציקות'), (1, '02', 'טפסנות'),"
             " (2, '01', 'ריצוף'), (2, '02', 'צבע'), (2, '03', 'אלומיניום')",
             "INSERT INTO companydb.Kbl (Kbl, Name, Tel, Sug, MaxCount, MaxMoney) VALUES"
             " ('5123', 'בוני הצפון', '04-8000000', 0, 12, 1234567.4)",
             "INSERT INTO companydb.KblSa (Kbl, Nose, Sa) VALUES ('5123', 1, '02'), ('5123', 2, '03')",
             "INSERT INTO companydb.Kbl_Hotmim (Kbl, Hotem, Name, Tar, EishurFile) VALUES"
             " ('5123', 1, 'Newest', '2024-05-01', '/srv/approvals/newest.pdf'), ('5123', 2, 'Old', '2020-01-01', NULL)",
         })
        db.exec(QString::fromUtf8(statement));
}

// The user must be a UserName from fixture(), because the rights come from that employee's row. It
// is set before PrepareEdit or PrepareNew is called. The fixed size keeps the pictures comparable.
std::unique_ptr<TKblMgrForm> card(const QString &user = QStringLiteral("dana"))
{
    auto form = std::make_unique<TKblMgrForm>();
    form->CardUser = user;
    form->resize(760, 560);
    return form;
}

// Pictures go under NUK_TEST_OUT when it is set, otherwise under the temp directory. The folder is
// created on demand, because saving a picture does not create it.
QString outDir()
{
    const QString out = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/firms");
    QDir().mkpath(out);
    return out;
}

// Reads the text as painted, so the lookup names are compared and not the stored codes: the row
// (1, '02') comes out as "שלד/טפסנות".
QStringList gridTexts(TNukGrid &grid)
{
    QStringList out;
    for (int row = 0; row < grid.model()->rowCount(); ++row)
        out << grid.PaintedText(row, 0) + QLatin1Char('/') + grid.PaintedText(row, 1);
    return out;
}

// Presses OK; questions are confirmed. Returns the messages shown.
QStringList pressOk(TKblMgrForm &form)
{
    // A visible second button marks a question and is clicked to confirm it. A plain message has
    // no such button and is closed with result 1.
    MessageCatcher catcher([](TMsg *m) {
        if (m->BitBtn2()->isVisible())
            m->BitBtn2()->click();
        else
            m->done(1);
    });
    try {
        // OK may stop by throwing NukAbort. It is swallowed here so that the caller still gets the
        // messages shown up to then; any other exception passes through.
        form.BitBtn2Click();
    } catch (const NukAbort &) {
    }
    return catcher.texts;
}

// Alt+Down on the grid's current cell, as the keyboard sends it.
void altDown(TNukGrid &grid)
{
    // Alt is pressed and released as a key of its own, and Down also carries the Alt modifier, so
    // the grid gets the whole sequence a keyboard produces.
    QTest::keyPress(&grid, Qt::Key_Alt);
    QTest::keyClick(&grid, Qt::Key_Down, Qt::AltModifier);
    QTest::keyRelease(&grid, Qt::Key_Alt);
}

} // namespace

// The card's assignments tab, the signatories' file column, the money
// formats, and OK when the older system cannot be updated.
class tst_KblMgrAssignments : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Set before each test because screenshots() switches the language to English, and the
    // expected texts elsewhere are Hebrew.
    void init() { HebrewInterface = true; }
    // The hook is static and the lambda put there captures a test's locals by reference. cleanup()
    // also runs after a failed check, so the hook cannot outlive them into the next test.
    void cleanup() { TNukGrid::ShowHelpList = nullptr; }

    void assignmentsShownPickedAndSaved()
    {
        TestDatabase db;
        fixture(db);
        auto form = card();
        QVERIFY(form->PrepareEdit(db.descriptor(), QStringLiteral("5123"), nullptr, nullptr));
        form->show();
        // The key presses below go to the grid, so the window has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->PageControl1->setCurrentWidget(form->TabShiyuh);
        QCOMPARE(form->PageControl1->tabText(form->PageControl1->currentIndex()), QStringLiteral("שיוך"));
        TNukGrid &grid = *form->GridKblSa;
        QCOMPARE(gridTexts(grid), (QStringList{QStringLiteral("שלד/טפסנות"), QStringLiteral("גמר/אלומיניום")}));
        // Dana has EditTabShiyuh 1, so grid and navigator are open to her; assignmentsRight()
        // covers the opposite case.
        QVERIFY(!grid.ReadOnly);
        QVERIFY(form->NavKblSa->isEnabled());

        // The lists the pick list is asked to show, and how many rows each had.
        QStringList asked;
        // Takes the place of the pick list window. It notes what it was asked to show, then moves
        // the list's cursor to a row and returns whether that row was found, which stands for the
        // user's choice.
        TNukGrid::ShowHelpList = [&](TNukGrid &, TDataSet &list, const QString &shown, const QString &widths, QPoint,
                                     bool) {
            asked << list.objectName() + QLatin1Char(':') + shown + QLatin1Char(':') + widths + QLatin1Char(':')
                    + QString::number(list.RecordCount());
            // The lists are told apart by address: subject 2 is picked from the first, clause '02'
            // from the other.
            if (&list == form->tb_NoseHitkashrut)
                return list.Locate(QStringLiteral("Melaha"), 2);
            return list.Locate(QStringLiteral("Sa"), QStringLiteral("02"));
        };

        // A new row: the clause first is refused until a subject is chosen.
        grid.setFocus();
        // Starts a new row that stays unposted while both cells are filled from the lists.
        form->tb_KblSa->Append();
        grid.SetSelectedIndex(1);
        MessageCatcher catcher;
        altDown(grid);
        // Retried, since the message may come up only after the key event has been handled. The
        // hook must not have been called, so "asked" stays empty.
        QTRY_COMPARE(catcher.texts, QStringList{QStringLiteral("בחר תחילה נושא")});
        QVERIFY(asked.isEmpty());

        // The subject goes first, because it decides which clauses the second list offers.
        grid.SetSelectedIndex(0);
        altDown(grid);
        grid.SetSelectedIndex(1);
        altDown(grid);
        // The clause list held only the chosen subject's three clauses.
        QCOMPARE(asked, (QStringList{QStringLiteral("tb_NoseHitkashrut:Melaha;Teur::2"),
                                     QStringLiteral("tb_SaHitkashrut:Sa;Teur:50;200:3")}));
        // Both picks must have landed in the row being edited before it is posted.
        QCOMPARE(form->tb_KblSa->FieldByName(QStringLiteral("Nose")).AsInteger(), 2);
        QCOMPARE(form->tb_KblSa->FieldByName(QStringLiteral("Sa")).AsString(), QStringLiteral("02"));
        form->tb_KblSa->Post();
        // Back in browse state the clause list is whole again.
        QVERIFY(!form->tb_SaHitkashrut->Filtered());
        // Five is the two clauses of subject 1 plus the three of subject 2. A filter left on would
        // hide clauses that other rows need for their names.
        QCOMPARE(form->tb_SaHitkashrut->RecordCount(), 5);
        // The first assignment goes.
        form->tb_KblSa->First();
        form->tb_KblSa->Delete();
        // With 1/02 deleted, the loaded 2/03 and the new 2/02 remain.
        QCOMPARE(gridTexts(grid), (QStringList{QStringLiteral("גמר/אלומיניום"), QStringLiteral("גמר/צבע")}));

        // Nothing is written before OK.
        QCOMPARE(db.value(QStringLiteral("SELECT string_agg(Nose || ':' || Sa, ',' ORDER BY Nose, Sa)"
                                         " FROM companydb.KblSa WHERE Kbl='5123'")).toString(),
                 QStringLiteral("1:02,2:03"));
        QVERIFY(pressOk(*form).isEmpty());
        QCOMPARE(form->result(), 1);
        // The insert and the deletion arrive together: "1:02,2:03" has become "2:02,2:03".
        QCOMPARE(db.value(QStringLiteral("SELECT string_agg(Nose || ':' || Sa, ',' ORDER BY Nose, Sa)"
                                         " FROM companydb.KblSa WHERE Kbl='5123'")).toString(),
                 QStringLiteral("2:02,2:03"));
    }

    void assignmentsOfANewFirmAndCancel()
    {
        TestDatabase db;
        fixture(db);
        auto form = card();
        // Cancel writes nothing.
        QVERIFY(form->PrepareEdit(db.descriptor(), QStringLiteral("5123"), nullptr, nullptr));
        // Deletes one of the two loaded rows in the card only; after Cancel the table must still
        // count two.
        form->tb_KblSa->First();
        form->tb_KblSa->Delete();
        form->BitBtn1->click();
        QCOMPARE(form->result(), 2);
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM companydb.KblSa WHERE Kbl='5123'")).toInt(), 2);

        // A new firm's rows carry its new code.
        form->PrepareNew(db.descriptor(), nullptr, nullptr);
        // The same form was just showing 5123 with a row deleted, so this also checks that nothing
        // of it carries over to the new firm.
        QCOMPARE(form->tb_KblSa->RecordCount(), 0);
        form->EditName->setText(QStringLiteral("Steel Works"));
        form->EditTel->setText(QStringLiteral("09-1111111"));
        form->tb_KblSa->Append();
        form->tb_KblSa->FieldByName(QStringLiteral("Nose")).SetAsInteger(1);
        form->tb_KblSa->FieldByName(QStringLiteral("Sa")).SetAsString(QStringLiteral("01"));
        form->tb_KblSa->Post();
        // The name depends on subject and clause together: '01' is "יציקות" under subject 1 but
        // "ריצוף" under subject 2.
        QCOMPARE(form->tb_KblSa->FieldByName(QStringLiteral("looksa")).AsString(), QStringLiteral("יציקות"));
        QVERIFY(pressOk(*form).isEmpty());
        QCOMPARE(form->result(), 1);
        // Leaving out 5123 leaves just the new firm's row. Its code is 5124, one above the only
        // existing firm, and was not typed anywhere.
        QCOMPARE(db.value(QStringLiteral("SELECT Kbl || ':' || Nose || ':' || Sa FROM companydb.KblSa WHERE Kbl<>'5123'"))
                     .toString(),
                 QStringLiteral("5124:1:01"));
    }

    void assignmentsRight()
    {
        TestDatabase db;
        fixture(db);
        auto form = card(QStringLiteral("noshiyuh"));
        QVERIFY(form->PrepareEdit(db.descriptor(), QStringLiteral("5123"), nullptr, nullptr));
        // The employee "noshiyuh" differs from Dana only in EditTabShiyuh 0. The card still opens,
        // but its assignments can only be looked at.
        QVERIFY(form->GridKblSa->ReadOnly);
        QVERIFY(!form->NavKblSa->isEnabled());
    }

    void signatoryFilesAndMoneyFormats()
    {
        TestDatabase db;
        fixture(db);
        auto form = card();
        QVERIFY(form->PrepareEdit(db.descriptor(), QStringLiteral("5123"), nullptr, nullptr));
        // The stored 1234567.4 is shown without its fraction and with thousands separators.
        QCOMPARE(form->EditMaxMoney->text(), QStringLiteral("1,234,567"));
        QCOMPARE(form->EditMaxCount->text(), QStringLiteral("12"));
        QTableWidget &grid = *form->GridHotmim;
        QCOMPARE(grid.columnCount(), 4);
        QCOMPARE(grid.item(0, 0)->text(), QStringLiteral("Newest"));
        // Column 3 is ticked when the signatory has a file: the first row has a path, the second
        // has NULL.
        QCOMPARE(grid.item(0, 3)->checkState(), Qt::Checked);
        QCOMPARE(grid.item(1, 3)->checkState(), Qt::Unchecked);
        // Unticking the file box drops the file.
        grid.item(0, 3)->setCheckState(Qt::Unchecked);
        // Column 2 must be empty as soon as the box changes, before OK is pressed.
        QCOMPARE(grid.item(0, 2)->text(), QString());
        QVERIFY(pressOk(*form).isEmpty());
        // One signatory had no file from the start and the other lost it by unticking, which makes
        // two.
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM companydb.Kbl_Hotmim WHERE Kbl='5123' AND EishurFile IS NULL"))
                     .toInt(),
                 2);
        // The shown volume is rounded; the stored one is kept when untouched.
        QCOMPARE(db.value(QStringLiteral("SELECT MaxMoney FROM companydb.Kbl WHERE Kbl='5123'")).toDouble(), 1234567.4);

        // A zero volume shows nothing, as "#,###" writes it.
        db.exec(QStringLiteral("UPDATE companydb.Kbl SET MaxMoney=0 WHERE Kbl='5123'"));
        // Loads the firm again into the same form, as the zero was written straight to the table.
        QVERIFY(form->PrepareEdit(db.descriptor(), QStringLiteral("5123"), nullptr, nullptr));
        QCOMPARE(form->EditMaxMoney->text(), QString());
    }

    // Presses OK twice with the older system's update switched on, first with a working data
    // source and then with none. The first part talks to an SQLite file through ODBC, so the test
    // is skipped when that driver is not installed.
    void olderSystemOnOk()
    {
        const char *driver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
        if (!QFile::exists(QString::fromLatin1(driver)))
            QSKIP("SQLite's ODBC driver (libsqliteodbc) is not installed");
        TestDatabase db;
        fixture(db);
        // fixture() leaves this switch at 0, which keeps the other tests away from ODBC.
        db.exec(QStringLiteral("UPDATE companydb.Klali SET UpdateKblInNuk=1"));
        db.exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk, Name) VALUES (-95123, 'בוני הצפון')"));
        db.exec(QStringLiteral("UPDATE companydb.Kbl SET Spk=-95123 WHERE Kbl='5123'"));
        // Ties supplier -95123 to firm 5123; the row checked later must carry 5123 and not the
        // negative number.
        db.exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk, SpkNuk, TTS) VALUES (-95123, '5123', 32)"));

        // The stand-in data source: the row is written and nothing is shown.
        QTemporaryDir dir;
        QFile ini(dir.filePath(QStringLiteral("odbc.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[CacheNuk]\nDriver=" + QByteArray(driver) + "\nDatabase=" + dir.filePath(QStringLiteral("old.db")).toUtf8()
                  + "\n");
        // Closing flushes the text to disk, so the ODBC layer finds a complete file when it reads
        // it.
        ini.close();
        // Both variables are set before the first connection, so that CacheNuk is looked up in the
        // temporary directory and not in the machine's own configuration.
        qputenv("ODBCINI", ini.fileName().toUtf8());
        qputenv("ODBCSYSINI", dir.path().toUtf8());
        {
            // The inner block ends the life of the connection object and its query before
            // removeDatabase is called. Qt warns that the connection is still in use if either is
            // alive at that point.
            QSqlDatabase odbc = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("setup"));
            odbc.setDatabaseName(QStringLiteral("CacheNuk"));
            QVERIFY2(odbc.open(), qPrintable(odbc.lastError().text()));
            QSqlQuery q(odbc);
            // Creates the empty table that the card's OK will write to.
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE KBLxxSPK (Spk varchar(20), Name varchar(50))")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("setup"));
        auto form = card();
        QVERIFY(form->PrepareEdit(db.descriptor(), QStringLiteral("5123"), nullptr, nullptr));
        form->EditName->setText(QStringLiteral("Renamed again"));
        QVERIFY(pressOk(*form).isEmpty());
        QCOMPARE(form->result(), 1);
        {
            // Opens a second connection of its own, again inside a block so that it can be
            // removed, and reads back what OK wrote.
            QSqlDatabase odbc = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("check"));
            odbc.setDatabaseName(QStringLiteral("CacheNuk"));
            QVERIFY(odbc.open());
            QSqlQuery q(QStringLiteral("SELECT Spk, Name FROM KBLxxSPK"), odbc);
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString() + QLatin1Char('=') + q.value(1).toString(), QStringLiteral("5123=Renamed again"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));

        // No data source anywhere: the firm is saved and the user is told
        // that the older system was not updated.
        QTemporaryDir empty;
        // This directory is empty, so the named ini file does not exist and the name CacheNuk
        // leads nowhere.
        qputenv("ODBCINI", empty.filePath(QStringLiteral("odbc.ini")).toUtf8());
        qputenv("ODBCSYSINI", empty.path().toUtf8());
        // The first OK left the result at 1. Without this reset the check for 1 below would pass
        // even if the second OK never closed the card.
        form->setResult(0);
        QVERIFY(form->PrepareEdit(db.descriptor(), QStringLiteral("5123"), nullptr, nullptr));
        form->EditName->setText(QStringLiteral("Renamed"));
        // Exactly one message is expected. The result is still 1 and the new name is stored, so a
        // failing older system does not hold back the save.
        QCOMPARE(pressOk(*form), QStringList{QStringLiteral("לא ניתן היה לעדכן את הפרטים במערת הנוק הישנה")});
        QCOMPARE(form->result(), 1);
        QCOMPARE(db.value(QStringLiteral("SELECT Name FROM companydb.Kbl WHERE Kbl='5123'")).toString(),
                 QStringLiteral("Renamed"));
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("hebrew");
        QTest::newRow("hebrew") << true;
        QTest::newRow("english") << false;
    }
    void screenshots()
    {
        QFETCH(bool, hebrew);
        // Chosen before the card is built, so that captions and column order follow the language
        // of this run. init() turns it back to Hebrew for the next one.
        HebrewInterface = hebrew;
        TestDatabase db;
        fixture(db);
        auto form = card();
        QVERIFY(form->PrepareEdit(db.descriptor(), QStringLiteral("5123"), nullptr, nullptr));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->PageControl1->setCurrentWidget(form->TabShiyuh);
        QCOMPARE(form->PageControl1->tabText(form->PageControl1->currentIndex()),
                 hebrew ? QStringLiteral("שיוך") : QStringLiteral("Assignments"));
        // The subject column stands on the reading side.
        const int subjectX = form->GridKblSa->columnViewportPosition(0);
        const int clauseX = form->GridKblSa->columnViewportPosition(1);
        QVERIFY(hebrew ? subjectX > clauseX : subjectX < clauseX);
        const QString lang = hebrew ? QStringLiteral("he") : QStringLiteral("en");
        // Saves one picture per tab and language, with "he" or "en" in the name so that the two
        // runs do not overwrite each other. A failed save fails the test; how the picture looks is
        // not checked.
        QVERIFY(form->grab().save(outDir() + QStringLiteral("/KblMgrForm-assignments-%1.png").arg(lang)));
        form->PageControl1->setCurrentWidget(form->TabHitkashrut);
        QVERIFY(form->grab().save(outDir() + QStringLiteral("/KblMgrForm-signatories-%1.png").arg(lang)));
    }
};

QTEST_MAIN(tst_KblMgrAssignments)
#include "tst_KblMgrAssignments.moc"

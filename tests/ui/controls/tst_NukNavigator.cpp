/*
 * Drives the navigator and the master-detail form by mouse clicks and focus changes over tables in
 * a test database, then checks the record, the dataset state and the buttons that result. One
 * database serves all the tests, so rows written by one test are still there for the next unless
 * it deletes them. The tests that need data build their tables through table(), tie them to a data
 * source and give that to the control. What the controls report back is collected in local lists
 * and compared afterwards.
 */
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/GeneralMasterDetailForm.h"
#include "ui/controls/NukNavigator.h"
#include "ui/grid/NukGrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

// The data navigator and the master-detail base form over real tables.
class tst_NukNavigator : public QObject
{
    Q_OBJECT
private:
    // Created in initTestCase and dropped in cleanupTestCase. The tables belong to forms local to
    // each test, so they are gone before the database is.
    std::unique_ptr<TestDatabase> m_db;

    // Returns a table that is still closed and belongs to owner; the caller opens it, or the form
    // does when shown. The update key can be fixed to id because that is the primary key of both
    // test tables.
    static TNukTable *table(QObject *owner, const QString &name, const QString &order)
    {
        auto *t = new TNukTable(owner);
        t->SetName(name);
        t->DatabaseName = QStringLiteral("DB");
        t->SetTableName(name);
        t->SetIndexFieldNames(order);
        t->UpdateKeyFields = QStringLiteral("id");
        t->SetManualUpdateObj(false);
        return t;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->descriptor();
        m_db->exec("CREATE TABLE nuk.nv_row (id integer PRIMARY KEY, name varchar(20))");
        // Ids run from 1 to 80 without gaps, so in id order the record number equals the id. The
        // refresh test depends on this when it expects record 57 to hold id 57.
        m_db->exec("INSERT INTO nuk.nv_row SELECT g, 'row ' || g FROM generate_series(1, 80) g");
        m_db->exec("CREATE TABLE nuk.nv_detail (id integer PRIMARY KEY, row_id integer, note varchar(20))");
        m_db->exec("INSERT INTO nuk.nv_detail VALUES (1, 1, 'a'), (2, 1, 'b')");
    }
    void cleanupTestCase() { m_db.reset(); }

    void newNavigatorShowsEditButtonsWithHebrewHints()
    {
        TNukNavigator nav;
        QCOMPARE(nav.width(), 140);
        QCOMPARE(nav.Button(TNukNavigator::nbRefresh)->toolTip(), QStringLiteral("רענן נתונים"));
        QCOMPARE(nav.Button(TNukNavigator::nbFirst)->toolTip(), QStringLiteral("ראשון"));
        // isVisible() is false for a child of a window that is not shown, so without this the
        // checks for visible buttons could not pass and those for hidden ones would prove nothing.
        nav.show();
        QVERIFY(!nav.Button(TNukNavigator::nbFirst)->isVisible());
        QVERIFY(nav.Button(TNukNavigator::nbInsert)->isVisible());
        QVERIFY(nav.Button(TNukNavigator::nbCancel)->isVisible());
        QVERIFY(!nav.Button(TNukNavigator::nbRefresh)->isVisible());
    }

    void refreshKeepsTheRecord()
    {
        QWidget form;
        TNukTable *rows = table(&form, QStringLiteral("nv_row"), QStringLiteral("id"));
        rows->Open();
        TDataSource source(&form, rows);
        auto *nav = new TNukNavigator(&form);
        nav->SetDataSource(&source);
        // A new navigator hides the refresh button, as the test above shows, so the set is changed
        // to make it clickable.
        nav->SetVisibleButtons({TNukNavigator::nbPrior, TNukNavigator::nbNext, TNukNavigator::nbRefresh});
        QStringList events;
        // Both handlers write to one list, so the comparison below covers their order as well as
        // their number: one "before", then one "click". nbRefresh is written as its enum value, 9.
        nav->BeforeAction = [&](TNukNavigator &, TNukNavigator::TNavigateBtn b) { events << QStringLiteral("before %1").arg(b); };
        nav->OnClick = [&](TNukNavigator &, TNukNavigator::TNavigateBtn b) { events << QStringLiteral("click %1").arg(b); };
        form.show();
        // A row far from the start, so a refresh that fell back to the first record would show up
        // as 1 instead of 57.
        rows->SetRecNo(57);
        // Another user changes the row meanwhile: the refresh shows it.
        m_db->exec("UPDATE nuk.nv_row SET name = 'changed' WHERE id = 57");
        QTest::mouseClick(nav->Button(TNukNavigator::nbRefresh), Qt::LeftButton);
        QCOMPARE(rows->RecNo(), 57);
        QCOMPARE(rows->FieldByName("id").AsInteger(), 57);
        QCOMPARE(rows->FieldByName("name").AsString(), QStringLiteral("changed"));
        QCOMPARE(events, QStringList({QStringLiteral("before 9"), QStringLiteral("click 9")}));
        // Stepping on from 57 to 58 shows that the refreshed rows stand on the reported record,
        // and that it is not just a number carried over.
        QTest::mouseClick(nav->Button(TNukNavigator::nbNext), Qt::LeftButton);
        QCOMPARE(rows->RecNo(), 58);
    }

    // Save on a new row nobody typed into drops it, as the windows' own
    // Save does; a row with values is written.
    void saveDropsAnUntouchedNewRow()
    {
        QWidget form;
        TNukTable *rows = table(&form, QStringLiteral("nv_row"), QStringLiteral("id"));
        rows->Open();
        TDataSource source(&form, rows);
        auto *nav = new TNukNavigator(&form);
        nav->SetDataSource(&source);
        QStringList errors;
        // Gathers the exceptions that reach the hook during the clicks, so the last check can
        // print their messages.
        SetExceptionHook([&](const QString &, const std::exception &e) { errors << QString::fromUtf8(e.what()); });
        form.show();
        const int before = rows->RecordCount();
        QTest::mouseClick(nav->Button(TNukNavigator::nbInsert), Qt::LeftButton);
        QVERIFY(rows->State() == TDataSetState::dsInsert);
        QTest::mouseClick(nav->Button(TNukNavigator::nbPost), Qt::LeftButton);
        QVERIFY(rows->State() == TDataSetState::dsBrowse);
        // The count is back at its value before Insert, so the untouched row was dropped and not
        // kept as an empty record.
        QCOMPARE(rows->RecordCount(), before);
        QTest::mouseClick(nav->Button(TNukNavigator::nbInsert), Qt::LeftButton);
        rows->FieldByName("id").SetAsInteger(900);
        rows->FieldByName("name").SetAsString(QStringLiteral("new"));
        QTest::mouseClick(nav->Button(TNukNavigator::nbPost), Qt::LeftButton);
        QVERIFY(rows->State() == TDataSetState::dsBrowse);
        // Read by a separate SQL query and not through the dataset, which proves that the row
        // reached the database.
        QCOMPARE(m_db->value("SELECT name FROM nuk.nv_row WHERE id = 900").toString(), QStringLiteral("new"));
        // Brings the shared table back to its 80 rows.
        m_db->exec("DELETE FROM nuk.nv_row WHERE id = 900");
        SetExceptionHook(nullptr);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    }

    void masterDetailButtonsFollowTheFocusedGrid_data()
    {
        QTest::addColumn<bool>("hebrew");
        QTest::newRow("Hebrew") << true;
        QTest::newRow("English") << false;
    }
    void masterDetailButtonsFollowTheFocusedGrid()
    {
        QFETCH(bool, hebrew);
        // Set before the form is built, because the captions compared below depend on the
        // language.
        HebrewInterface = hebrew;
        TGeneralMasterDetailForm form;
        TNukTable *rows = table(&form, QStringLiteral("nv_row"), QStringLiteral("id"));
        TNukTable *details = table(&form, QStringLiteral("nv_detail"), QStringLiteral("id"));
        form.DS->SetDataSet(rows);
        form.DS2->SetDataSet(details);
        // A control that can take the focus and is neither of the grids, used to leave them.
        auto *other = new QLineEdit(form.Panel1);
        form.show();
        // Focus moves between widgets take effect only in an active window, so all the setFocus()
        // steps below depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Showing opened both datasets.
        QVERIFY(rows->Active());
        QVERIFY(details->Active());
        if (!hebrew) {
            QCOMPARE(form.SpeedButton1->text(), QStringLiteral("New"));
            QCOMPARE(form.SpeedButton3->text(), QStringLiteral("Edit"));
            QCOMPARE(form.SpeedButton4->text(), QStringLiteral("Delete"));
            QCOMPARE(form.SpeedButton5->text(), QStringLiteral("OK"));
            QCOMPARE(form.SpeedButton2->text(), QStringLiteral("Cancel"));
            QCOMPARE(form.SpeedButton6->text(), QStringLiteral("Close"));
        } else {
            QCOMPARE(form.SpeedButton6->text(), QStringLiteral("סגור"));
        }
        other->setFocus();
        QApplication::processEvents();
        // With neither grid focused there is no dataset to act on: New is disabled and OK is
        // hidden.
        QVERIFY(!form.ActiveDataSource());
        QVERIFY(!form.SpeedButton1->isEnabled());
        QVERIFY(!form.SpeedButton5->isVisible());
        // Entering the detail grid: the buttons act on the details.
        form.Grid2->setFocus();
        QApplication::processEvents();
        QCOMPARE(form.ActiveDataSource(), form.DS2);
        QVERIFY(form.SpeedButton1->isEnabled());
        QTest::mouseClick(form.SpeedButton3, Qt::LeftButton);
        // Editing swaps the buttons: OK appears for the open edit, and New is disabled until that
        // edit is posted.
        QCOMPARE(details->State(), TDataSetState::dsEdit);
        QVERIFY(form.SpeedButton5->isVisible());
        QVERIFY(!form.SpeedButton1->isEnabled());
        details->FieldByName("note").SetAsString(QStringLiteral("edited"));
        QTest::mouseClick(form.SpeedButton5, Qt::LeftButton);
        QCOMPARE(details->State(), TDataSetState::dsBrowse);
        QCOMPARE(m_db->value("SELECT note FROM nuk.nv_detail WHERE id = 1").toString(), QStringLiteral("edited"));
        // Leaving it detaches its handler: its state no longer moves the buttons.
        other->setFocus();
        QApplication::processEvents();
        QVERIFY(!form.ActiveDataSource());
        // Called on the dataset directly while the focus is elsewhere. A handler still attached to
        // the details would make OK visible here.
        details->Edit();
        QVERIFY(!form.SpeedButton5->isVisible());
        // Takes the details back to browsing, so no open edit is carried into the master part.
        details->Cancel();
        // The master grid: New inserts into the master.
        form.Grid->setFocus();
        QApplication::processEvents();
        QCOMPARE(form.ActiveDataSource(), form.DS);
        QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
        QCOMPARE(rows->State(), TDataSetState::dsInsert);
        // Cancels the insert, so the master table is unchanged when the next language runs over
        // the same database.
        QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
        QCOMPARE(rows->State(), TDataSetState::dsBrowse);
        // The language is a global, so it is put back for whatever runs next.
        HebrewInterface = true;
    }
};

QTEST_MAIN(tst_NukNavigator)
#include "tst_NukNavigator.moc"

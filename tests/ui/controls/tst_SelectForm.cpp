// The generic picker: what comes back after nothing, some rows (picked with
// Ctrl and a click, as a user does) or all rows were picked, with multi-
// selection and without; keys holding quotes; closing without confirming
// chooses nothing; the English form.
#include "ui/controls/SelectForm.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "tests/support/TestDatabase.h"
#include "ui/grid/NukGrid.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

// Execute() blocks while the picker is open, so each test queues its clicks on a timer first and
// reads the results after Execute() returns. Each test and each data row starts with a new
// database and a new form, but several runs inside one test share the form, and with it the last
// confirmed choice.
class tst_SelectForm : public QObject
{
    Q_OBJECT
private:
    // Declared before the form and reset after it, because the form works on this database's
    // descriptor.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TSelectForm> m_form;

    // Runs the picker; inside it, act, then confirm with "אישור" as the user
    // clicks it.
    void run(bool multi, const std::function<void()> &act)
    {
        // A zero timer fires once Execute() enters its event loop, when the form is already up.
        // Passing the form as context drops the call if the form is destroyed first.
        QTimer::singleShot(0, m_form.get(), [this, act] {
            QVERIFY(m_form->isVisible());
            act();
            QTest::mouseClick(m_form->OkBtn, Qt::LeftButton);
        });
        // Prk is the column whose values come back as the keys.
        QVERIFY(m_form->Execute(QStringLiteral("Prk"), multi));
    }
    // Clicks the middle of the row's first cell with real mouse events, so the grid's own
    // selection handling decides what is picked.
    void clickRow(int row, Qt::KeyboardModifiers modifiers)
    {
        TNukGrid *g = m_form->NukGrid1;
        // visualRect() gives viewport coordinates, which is why the click goes to the viewport and
        // not to the grid. A row that does not exist gives an invalid rectangle and is caught by
        // the next check.
        const QRect r = g->visualRect(g->model()->index(row, 0));
        QVERIFY(r.isValid());
        // The key is pressed and released around the click as well, so the grid sees Ctrl held as
        // it would from a user.
        if (modifiers & Qt::ControlModifier)
            QTest::keyPress(g, Qt::Key_Control);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, modifiers, r.center());
        if (modifiers & Qt::ControlModifier)
            QTest::keyRelease(g, Qt::Key_Control, modifiers);
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        // The third key is 0'3, its quote doubled for SQL. Sorted by Teur, grid rows 0, 1 and 2
        // hold the keys 01, 02 and 0'3 with the descriptions a, b and c.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) VALUES ('P1','T1',0,'00','01','a'),"
                                  "('P1','T1',0,'00','02','b'),('P1','T1',0,'00','0''3','c')"));
        m_form = std::make_unique<TSelectForm>(m_db->descriptor());
        m_form->resize(500, 300);
        // The column that DescResult is taken from.
        m_form->DescField = QStringLiteral("Teur");
        m_form->Tb->SQL.Assign({QStringLiteral("SELECT Prk,Teur FROM ctPrk WHERE Pr='P1' ORDER BY Teur")});
    }
    void cleanup()
    {
        // The form goes first, while the database it refers to still exists.
        m_form.reset();
        m_db.reset();
        HebrewInterface = true;
    }

    void multiSelection()
    {
        run(true, [this] { QVERIFY(m_form->SelectAllBtn->isVisible()); });
        // With nothing picked the list is still valid after SQL's IN: it holds one empty string,
        // not empty brackets, which would be a syntax error.
        QCOMPARE(m_form->ResultList, QStringLiteral("('')"));
        QVERIFY(m_form->Result.isEmpty());
        QVERIFY(!m_form->SingleSelected);

        run(true, [this] { QTest::mouseClick(m_form->SelectAllBtn, Qt::LeftButton); });
        QCOMPARE(m_form->Result, (QStringList{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("0'3")}));
        // The quote inside the third key is doubled again, so the list can go straight into a
        // statement, while Result above holds the plain value.
        QCOMPARE(m_form->ResultList, QStringLiteral("('01','02','0''3')"));

        // A click picks its row alone; Ctrl and a click adds one, or drops
        // one already picked.
        run(true, [this] {
            clickRow(0, Qt::NoModifier);
            clickRow(2, Qt::ControlModifier);
            clickRow(1, Qt::ControlModifier);
            clickRow(0, Qt::ControlModifier);
        });
        // Row 0 was picked and then dropped, row 2 was added before row 1. The keys come back in
        // the order of picking, 0'3 before 02, not in grid order.
        QCOMPARE(m_form->Result, (QStringList{QStringLiteral("0'3"), QStringLiteral("02")}));
        QVERIFY(!m_form->SingleSelected);
        run(true, [this] { clickRow(1, Qt::NoModifier); });
        // One picked row sets the flag; the runs above with none and with two left it false.
        QVERIFY(m_form->SingleSelected);
        QCOMPARE(m_form->DescResult, QStringLiteral("b"));
        QCOMPARE(m_form->ResultList, QStringLiteral("('02')"));
    }

    void singleSelection()
    {
        run(false, [this] {
            QVERIFY(!m_form->SelectAllBtn->isVisible());
            clickRow(1, Qt::NoModifier);
        });
        // Without multi-selection the result is the bare key, with no quotes or brackets.
        QCOMPARE(m_form->ResultList, QStringLiteral("02"));
        QCOMPARE(m_form->DescResult, QStringLiteral("b"));
    }

    // Enter and a double click choose the highlighted row and close the
    // picker at once.
    void enterAndDoubleClickChoose_data()
    {
        QTest::addColumn<bool>("enter");
        QTest::newRow("Enter") << true;
        QTest::newRow("double click") << false;
    }
    void enterAndDoubleClickChoose()
    {
        QFETCH(bool, enter);
        bool closedByTheRow = false;
        QTimer::singleShot(0, m_form.get(), [&] {
            TNukGrid *g = m_form->NukGrid1;
            const QRect r = g->visualRect(g->model()->index(1, 0));
            // Makes row 1 the current row, so that Enter has a row to choose.
            QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
            if (enter)
                QTest::keyClick(g, Qt::Key_Return);
            else
                QTest::mouseDClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
            // Noted right after the key or double click, to show that the row itself closed the
            // picker and not the fallback below.
            closedByTheRow = !m_form->isVisible();
            // Without this a picker that stayed open would block Execute() for good; rejected, it
            // makes the test fail instead.
            if (!closedByTheRow)
                m_form->reject();
        });
        QVERIFY(m_form->Execute(QStringLiteral("Prk"), false));
        QVERIFY(closedByTheRow);
        QCOMPARE(m_form->ResultList, QStringLiteral("02"));
    }

    // Rows marked (or the row highlighted) and then left with "סגור",
    // Escape or the window's close button are no choice: Execute says so and
    // the last confirmed choice stands.
    void closingChoosesNothing_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<QString>("how");
        // Two modes by three ways of closing give six rows.
        for (bool multi : {true, false})
            for (const char *how : {"סגור", "Escape", "window close"})
                QTest::addRow("%s, %s", multi ? "multi" : "single", how) << multi << QString::fromUtf8(how);
    }
    void closingChoosesNothing()
    {
        QFETCH(bool, multi);
        QFETCH(QString, how);
        // Confirms row 0 first, so there is an earlier choice, key 01, that must survive the
        // closing below.
        run(multi, [this] { clickRow(0, Qt::NoModifier); });
        const QString before = m_form->ResultList;
        QCOMPARE(before, multi ? QStringLiteral("('01')") : QStringLiteral("01"));
        QTimer::singleShot(0, m_form.get(), [&] {
            // Picks something other than row 0, all rows or row 2, so a choice taken over by
            // mistake would differ from the earlier one.
            if (multi) {
                QTest::mouseClick(m_form->SelectAllBtn, Qt::LeftButton);
            } else {
                clickRow(2, Qt::NoModifier);
            }
            if (how == QLatin1String("סגור"))
                QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
            else if (how == QLatin1String("Escape"))
                QTest::keyClick(m_form->NukGrid1, Qt::Key_Escape);
            else
                m_form->close();
            // Reached only if the chosen way left the picker open. Accepting makes Execute()
            // return true, so the test fails and does not hang.
            if (m_form->isVisible())
                m_form->accept();
        });
        QVERIFY(!m_form->Execute(QStringLiteral("Prk"), multi));
        QCOMPARE(m_form->ResultList, before);
        QCOMPARE(m_form->Result, QStringList{QStringLiteral("01")});
        QCOMPARE(m_form->DescResult, QStringLiteral("a"));
    }

    void english()
    {
        HebrewInterface = false;
        // A second form, because the one from init() was built while the language was still
        // Hebrew. cleanup() switches the language back.
        TSelectForm form(m_db->descriptor());
        QCOMPARE(form.layoutDirection(), Qt::LeftToRight);
        QCOMPARE(form.BitBtn1->text(), QStringLiteral("Close"));
        QCOMPARE(form.OkBtn->text(), QStringLiteral("OK"));
        QCOMPARE(form.SelectAllBtn->text(), QStringLiteral("Sel All"));
    }
};

QTEST_MAIN(tst_SelectForm)
#include "tst_SelectForm.moc"

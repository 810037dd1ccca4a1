// The supplier-item search window as a user meets it on a real database:
// a fixed supplier locks the supplier choice for one call only, a user of
// list kind 2 cannot choose all suppliers, customers 1000 and 1070 start
// with their periods yet the user's settings are saved on close, Delete
// takes a row out of the list only, and the chosen row reaches the caller.
#include "ui/orders/FindItemSpk.h"
#include "ui/orders/PrcHistory.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/lib/QueryFactory.h"
#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/NukGridHeader.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QGlyphRun>
#include <QTextLayout>
#include <QTimer>

using OrdersProgram::TFindItemSpk;
using OrdersProgram::TSupplierItemQuery;
using OrdersProgram::TSupplierItemRow;

// All tests share one database, while init() gives each a new form. Whatever a test writes to the
// database stays for the later ones, so a test must undo changes that would alter their counts, or
// add only rows they do not list.
class tst_FindItemSpk : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Three supplier items are the whole stock; the counts of 3 and 2 in the tests below rest on
    // them.
    void initTestCase()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Setup (Kbl) SELECT 500 WHERE NOT EXISTS (SELECT 1 FROM nuk.Setup);"
            "UPDATE nuk.Setup SET Kbl=500;"
            "INSERT INTO dbkbl.Spk (Spk,Name) VALUES (10,'Sands'),(12,'Bricks');"
            "INSERT INTO nuk.ItemsSpk (Spk,Item,Teur,Prc) VALUES (10,'A1','Sand',5),(12,'B1','Brick',2.5),"
            "(12,'B2','Red brick',3)"));
        // The customer number is cached, so each change of Setup.Kbl must be followed by this
        // reset or the old number stays in use.
        ResetCustomerNumberCache();
    }
    void cleanupTestCase() { m_db.reset(); }
    void init()
    {
        m_form = std::make_unique<TFindItemSpk>();
        m_form->BindDatabase(m_db->descriptor());
        // Stands in for the download of web offers. An answer of 0 brings none, so the lists hold
        // only the database's own items unless a test sets its own Fetch.
        m_form->Offers()->Fetch = [](TDatabase *, const QString &, const QString &, int, int) {
            return QStringLiteral("0/x");
        };
        m_saved.clear();
        // A user whose period columns hold 6 and whose other settings are 0, that is, unticked.
        m_form->ReadUserValue = [](const QString &column) -> QVariant {
            return column.contains(QLatin1String("Tkufa")) ? QVariant(6) : QVariant(0);
        };
        // Writes are noted as "column=value" in the order they come, and nothing reaches the
        // database.
        m_form->WriteUserValue = [this](const QString &column, const QVariant &value) {
            m_saved << column + QLatin1Char('=') + value.toString();
        };
        m_form->SpkListKind = [] { return 0; };
    }
    void cleanup() { m_form.reset(); }

    void fixedSupplierForOneCall()
    {
        TSupplierItemQuery query;
        query.Spk = 12;
        query.LockSupplier = true;
        bool locked = false;
        int listed = 0, rows = 0;
        // The window is modal, so the state is read inside the callback and checked after run()
        // has returned: a failed check inside a lambda would leave only the lambda.
        run(query, [&] {
            locked = m_form->Spk[2]->isChecked() && !m_form->Spk[0]->isEnabled() && !m_form->SpkListBox->isEnabled();
            listed = m_form->SpkListBox->count();
            rows = m_form->Tb_Items->RecordCount();
            QTest::mouseClick(m_form->BitBtn2, Qt::LeftButton);
        });
        QVERIFY(locked);
        // The box offers nothing but the fixed supplier, so there is no other one to pick even by
        // code.
        QCOMPARE(listed, 1);
        QCOMPARE(rows, 2); // supplier 12's items only
        // The form is reused for later calls, so the lock must be gone once this call ends.
        QVERIFY(m_form->Spk[0]->isEnabled());
        QVERIFY(!m_form->FixedSpk);
    }

    // A local supplier's code keeps its minus in front in the right-to-left
    // list (it read "7-", the code of another supplier).
    void localSupplierCodeReadsAsTyped()
    {
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (-7,'Cement Ltd') ON CONFLICT DO NOTHING"));
        TSupplierItemQuery query;
        query.Spk = -7;
        query.LockSupplier = true;
        QString shown;
        run(query, [&] {
            shown = m_form->SpkListBox->currentText();
            QTest::mouseClick(m_form->BitBtn2, Qt::LeftButton);
        });
        // Lays the shown text out again in the box's font with right-to-left direction, because
        // the order of characters in the string does not tell where they are drawn.
        QTextLayout layout(shown, m_form->SpkListBox->font());
        QTextOption option;
        option.setTextDirection(Qt::RightToLeft);
        layout.setTextOption(option);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const int minus = shown.indexOf(QLatin1Char('-'));
        QVERIFY2(minus >= 0, qPrintable(shown));
        QVERIFY2(shown.contains(QLatin1String("Cement Ltd")), qPrintable(shown));
        // Where a character is drawn: its glyph's left edge.
        const auto drawnAt = [&layout](int at) {
            const QList<QGlyphRun> runs = layout.glyphRuns(at, 1);
            return runs.isEmpty() || runs.first().positions().isEmpty() ? -1.0 : runs.first().positions().first().x();
        };
        // The minus is drawn to the left of its digit, as typed.
        QVERIFY2(drawnAt(minus) >= 0 && drawnAt(minus) < drawnAt(minus + 1), qPrintable(shown));
    }

    void listKindTwoCannotChooseAll()
    {
        m_form->SpkListKind = [] { return 2; };
        // The starting values are the opposite of what is expected, so the test fails if the
        // callback never runs.
        bool all = true, favourites = false, one = false;
        run({}, [&] {
            // Goes to a single supplier first, so that the click on "all" is a real change; it
            // must then land on favourites, Spk[1].
            QTest::mouseClick(m_form->Spk[2], Qt::LeftButton);
            one = m_form->Spk[2]->isChecked() && m_form->SpkListBox->isEnabled();
            QTest::mouseClick(m_form->Spk[0], Qt::LeftButton);
            all = m_form->Spk[0]->isChecked();
            favourites = m_form->Spk[1]->isChecked();
            QTest::mouseClick(m_form->BitBtn2, Qt::LeftButton);
        });
        QVERIFY(one);
        QVERIFY(!all);
        QVERIFY(favourites);
    }

    // The two texts are the months for web offers and for local prices. The second row expects the
    // 6 that ReadUserValue supplies for both.
    void customerPeriodsAndSavedSettings_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<QString>("web");
        QTest::addColumn<QString>("local");
        QTest::newRow("customer 1000: 12 and 24") << 1000 << "12" << "24";
        QTest::newRow("others: the user's") << 500 << "6" << "6";
    }
    void customerPeriodsAndSavedSettings()
    {
        QFETCH(int, customer);
        QFETCH(QString, web);
        QFETCH(QString, local);
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=%1").arg(customer));
        ResetCustomerNumberCache();
        QString shown;
        run({}, [&] {
            shown = m_form->Edit5->text() + QLatin1Char('/') + m_form->Edit5B->text();
            QTest::mouseClick(m_form->BitBtn2, Qt::LeftButton);
        });
        // Put back before the checks: a failing QCOMPARE returns at once and would leave customer
        // 1000 to the tests that follow.
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=500"));
        ResetCustomerNumberCache();
        QCOMPARE(shown, web + QLatin1Char('/') + local);
        const bool on = customer == 1000;
        // What is saved is what the window showed. For customer 1000 both boxes are ticked and 12
        // and 24 are written; for 500 the user's own 0 and 6 go back unchanged. The order of the
        // four writes is part of the check.
        QCOMPARE(m_saved, (QStringList{QStringLiteral("OnlyUpdated=%1").arg(on ? 1 : 0),
                                       QStringLiteral("OnlyUpdatedTkufa=") + web,
                                       QStringLiteral("OnlyUpdatedLocal=%1").arg(on ? 1 : 0),
                                       QStringLiteral("OnlyUpdatedTkufaLocal=") + local}));
    }

    void deleteLeavesTheListOnly()
    {
        int before = 0, after = 0, afterInsert = 0;
        run({}, [&] {
            before = m_form->Tb_Items->RecordCount();
            m_form->Grid->setFocus();
            QTest::keyClick(m_form->Grid, Qt::Key_Delete);
            after = m_form->Tb_Items->RecordCount();
            // Insert neither brings the deleted row back nor adds an empty one, so the count stays
            // at 2.
            QTest::keyClick(m_form->Grid, Qt::Key_Insert);
            afterInsert = m_form->Tb_Items->RecordCount();
            QTest::mouseClick(m_form->BitBtn2, Qt::LeftButton);
        });
        QCOMPARE(before, 3);
        QCOMPARE(after, 2);
        QCOMPARE(afterInsert, 2);
        // The table still has all three items: Delete changed the window's list and not the stored
        // data.
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.ItemsSpk")).toInt(), 3);
    }

    // The description searches; Enter in the grid chooses the row.
    void chooseFoundRow()
    {
        TSupplierItemQuery query;
        // The words are joined by a plus in the search field and must all occur, so "Brick" (B1)
        // is not found and "Red brick" (B2) is the row chosen.
        query.Teur = QStringLiteral("red brick");
        TSupplierItemRow row;
        QString search;
        const bool chosen = run(query, [&] {
            search = m_form->FilterText->text();
            m_form->Grid->setFocus();
            QTest::keyClick(m_form->Grid, Qt::Key_Return);
        }, &row);
        QCOMPARE(search, QStringLiteral("red+brick"));
        QVERIFY(chosen);
        QCOMPARE(row.Item, QStringLiteral("B2"));
        QCOMPARE(row.Spk, 12);
        // The price of B2 in the table, 3, reaches the caller unchanged.
        QCOMPARE(row.PrcAfterHan, 3.0);
    }

    // Past the last row while more offers wait: the next page is asked for
    // records 101 to 200 and the cursor moves on to the first new row.
    void downloadMoreAtTheEnd()
    {
        QList<int> asked;
        QString secondSql;
        // Answers each page with one row, W1 for the first and W2 for the next. It refers to local
        // variables of this test, which is sound because no download is asked for after run()
        // returns.
        m_form->Offers()->Fetch = [&](TDatabase *db, const QString &table, const QString &sql, int from, int to) {
            asked << from << to;
            const bool first = from == 1;
            if (!first)
                secondSql = sql;
            ExecSql(db, QStringLiteral("INSERT INTO %1 (Spk,Item,Teur,SpkName,PrcAfterHan) VALUES (10,'%2','web','Sands',%3)")
                            .arg(table, first ? QStringLiteral("W1") : QStringLiteral("W2"), first ? "9000" : "9500"));
            // 100 in answer to records 1 to 100 leaves more to ask for; 150 in answer to 101 to
            // 200 ends it, and SpeedButton2 is then disabled.
            return first ? QStringLiteral("100/x") : QStringLiteral("150/x");
        };
        QString current;
        bool moreAfter = true;
        run({}, [&] {
            m_form->Grid->setFocus();
            // Down asks for another page only from the last row, so the cursor has to be there
            // first.
            m_form->Tb_Items->Last();
            QTest::keyClick(m_form->Grid, Qt::Key_Down);
            current = m_form->Tb_Items->FieldByName(QStringLiteral("Item")).AsString();
            moreAfter = m_form->SpeedButton2->isEnabled();
            m_form->reject();
        });
        QCOMPARE(asked, (QList<int>{1, 100, 101, 200}));
        // The statement for the second page asks for the top 200, although only records 101 to 200
        // of them are new.
        QVERIFY2(secondSql.startsWith(QStringLiteral("SELECT TOP 200 a.Spk")), qPrintable(secondSql));
        QCOMPARE(current, QStringLiteral("W2"));
        QVERIFY(!moreAfter);
    }

    // The price history: the company/project choice only with a project;
    // the project's choice narrows the prices to that project's.
    void priceHistoryChoice()
    {
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Zudevu (Ord,Pr,Spk,ItemSpk,Prc,TarOrder) VALUES (9301,'P1',12,'B1',2,'2024-01-01'),"
            "(9302,'P2',12,'B1',3,'2024-02-01')"));
        OrdersProgram::TPrcHistory &history = m_form->PrcHistory();
        bool choiceShown = true;
        int companyRows = 0, projectRows = 0;
        // Set before Execute(), which returns only when the window closes; the timer fires in the
        // window's own event loop and closes it by its button.
        QTimer::singleShot(0, &history, [&] {
            choiceShown = history.RadioGroup1->isVisible();
            companyRows = history.Tb_History->RecordCount();
            history.CloseBtn->click();
        });
        history.Execute(QString(), 12, QStringLiteral("B1"));
        QVERIFY(!choiceShown);
        // Without a project both orders of B1 count, the one of P1 and the one of P2.
        QCOMPARE(companyRows, 2);
        QTimer::singleShot(0, &history, [&] {
            choiceShown = history.RadioGroup1->isVisible();
            // Narrows the open history to P1, which leaves one of the two orders.
            QTest::mouseClick(history.ProjectOnly, Qt::LeftButton);
            projectRows = history.Tb_History->RecordCount();
            history.CloseBtn->click();
        });
        history.Execute(QStringLiteral("P1"), 12, QStringLiteral("B1"));
        m_db->exec(QStringLiteral("DELETE FROM nuk.Zudevu WHERE Ord IN (9301,9302)"));
        QVERIFY(choiceShown);
        QCOMPARE(projectRows, 1);
    }

    // Every shown title reads whole beside its filter mark, also the
    // price-per-unit title of a chosen catalogue item.
    void titlesWhole()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.ItemsNuk (Item,Teur) VALUES ('N7','Cement') ON CONFLICT DO NOTHING"));
        TSupplierItemQuery query;
        // A chosen catalogue item brings in the price-per-unit column, whose title is checked with
        // the rest.
        query.ItemNuk = QStringLiteral("N7");
        QStringList cut;
        int shown = 0;
        run(query, [&] {
            auto *header = qobject_cast<TNukGridHeader *>(m_form->Grid->horizontalHeader());
            // A failure here leaves only the lambda, but then shown stays 0 and the count check
            // below fails.
            QVERIFY(header);
            for (int i = 0; i < m_form->Grid->ColumnCount(); ++i) {
                if (header->isSectionHidden(i))
                    continue;
                ++shown;
                // The header gives the title as it fits the column; a difference from the full
                // caption means it was cut.
                if (header->ShownTitle(i) != m_form->Grid->Columns(i).Caption())
                    cut << header->ShownTitle(i);
            }
        });
        QCOMPARE(shown, 14);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
    }

private:
    // Runs whileShown while the modal window is open and gives back what Execute() returned. The
    // zero timer is set first, because Execute() blocks until the window closes; the references
    // stay valid for the same reason.
    bool run(const TSupplierItemQuery &query, const std::function<void()> &whileShown, TSupplierItemRow *chosen = nullptr)
    {
        QTimer::singleShot(0, m_form.get(), [&] {
            QTest::qWaitForWindowExposed(m_form.get());
            whileShown();
            // Closes a window the callback left open, as otherwise Execute() would never return.
            if (m_form->isVisible())
                m_form->reject();
        });
        TSupplierItemRow row;
        const bool ok = m_form->Execute(query, row);
        // Handed over even when nothing was chosen, so the caller must look at the returned value
        // first.
        if (chosen)
            *chosen = row;
        return ok;
    }

    std::unique_ptr<TestDatabase> m_db;
    // Destroyed by cleanup() after each test, and so before cleanupTestCase() drops the database
    // it is bound to.
    std::unique_ptr<TFindItemSpk> m_form;
    QStringList m_saved;
};

QTEST_MAIN(tst_FindItemSpk)
#include "tst_FindItemSpk.moc"

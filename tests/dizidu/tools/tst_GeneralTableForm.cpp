// The one-grid table editor as its disciplines window shows it: the buttons
// by the dataset's state (New shows only Save and Cancel; Cancel brings the
// browse buttons back and writes nothing), a discipline and a chapter's
// discipline saved for the current contract, the English captions; and the
// structure window's three grids on the contract's buildings, chapters and
// sub-chapters.
#include "ToolsTestModule.h"

#include "core/data/ErrorTranslation.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/tools/ChaptersForm.h"
#include "dizidu/tools/SpForm.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "dizidu/tools/ThumimForm.h"
#include "platform/db/DataSource.h"
#include "platform/forms/ExceptionGuard.h"
#include "tests/support/ModalDriver.h"
#include "ui/grid/NukGrid.h"

#include <QApplication>
#include <QFrame>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

// Drives three editor windows with real clicks and keys, then checks the dataset's state, the
// buttons and what was stored in the database. Each test makes its own module and fixture and then
// the form, so the form is destroyed before the data module it refers to. Exceptions reaching the
// application's hook are gathered in one list, which the editing tests expect to be empty at their
// end. Key presses go to whichever widget has the focus, so the grid must be focused before
// typing.
class tst_GeneralTableForm : public QObject
{
    Q_OBJECT
private:
    // Two contracts share the project, and the tests stand on contract 1. Contract 2 owns
    // discipline number 1, which shows whether listing and numbering stay within the current
    // contract.
    static void fixture(ToolsTestModule &m)
    {
        m.db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0)"));
        m.db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,"
            "WithSa) VALUES ('P1','1',0,'Main',3,0,2,2,2,3,1,1,1,1),('P1','2',0,'Other',3,0,2,2,2,3,1,1,1,1)"));
        m.db->exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Teur) VALUES ('P1','1',0,'01','בניין א')"));
        m.db->exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) VALUES ('P1','1',0,'01','01','בטון'),"
                                  "('P1','1',0,'01','02','טיח')"));
        m.db->exec(QStringLiteral("INSERT INTO nuk.ctTatPrk (Pr,Tpr,Num,Mivne,Prk,TatPrk,Teur) VALUES "
                                  "('P1','1',0,'01','01','01','יסודות'),('P1','1',0,'01','01','02','קירות')"));
        m.db->exec(QStringLiteral("INSERT INTO nuk.ctThumim (Pr,Tpr,Thum,Teur) VALUES ('P1','2',1,'של אחר')"));
        m.stand(QStringLiteral("P1"), QStringLiteral("1"));
    }
    // Filled by the hook and not cleared between tests, so an exception in an earlier test also
    // appears in the later checks.
    QStringList m_errors;
    // Asks whether the button would show when its window does, and whether it can be pressed.
    static bool shown(QToolButton *b) { return b->isVisibleTo(b->window()) && b->isEnabled(); }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Dizidu"));
        SetExceptionHook([this](const QString &, const std::exception &e) { m_errors << QString::fromUtf8(e.what()); });
    }
    void init() { HebrewInterface = true; }

    void newShowsSaveAndCancelOnly()
    {
        ToolsTestModule m;
        fixture(m);
        TThumimForm form(*m.dm);
        form.resize(1366, 768);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.Tb_Thumim->RecordCount(), 0); // the other contract's discipline is not listed
        // The buttons act on the grid that has the focus, and the pending events must be handled
        // before their state is read.
        form.Grid->setFocus();
        QApplication::processEvents();
        QVERIFY(shown(form.SpeedButton1) && shown(form.SpeedButton3) && shown(form.SpeedButton4));
        QVERIFY(!form.SpeedButton5->isVisibleTo(&form) && !form.SpeedButton2->isVisibleTo(&form));
        // The buttons stand in the bar at the top of the window.
        QVERIFY(form.SpeedButton1->mapTo(&form, QPoint(0, 0)).y() < form.Grid->mapTo(&form, QPoint(0, 0)).y());

        QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
        QVERIFY(!form.SpeedButton1->isVisibleTo(&form) && !form.SpeedButton3->isVisibleTo(&form)
                && !form.SpeedButton4->isVisibleTo(&form));
        QVERIFY(shown(form.SpeedButton5) && shown(form.SpeedButton2));
        // The new row already carries a number. It is 1 although contract 2 has a discipline 1, so
        // numbering starts anew in each contract.
        QCOMPARE(form.Tb_Thumim->FieldByName(QStringLiteral("Thum")).AsInteger(), 1);
        QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
        QVERIFY(shown(form.SpeedButton1) && !form.SpeedButton5->isVisibleTo(&form));
        // Counts contract 1 alone, as the other contract's row is still in the table.
        QSqlQuery count = m.db->exec(QStringLiteral("SELECT COUNT(*) FROM nuk.ctThumim WHERE Tpr='1'"));
        QVERIFY(count.next());
        QCOMPARE(count.value(0).toInt(), 0);

        // As a user: New, the description typed into its cell, Save with
        // the cell still open.
        QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
        // The number in the first column is filled in by New, so the selection waits on the second
        // one, the description.
        QCOMPARE(form.Grid->SelectedIndex(), 1);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Frame"));
        // The typed text is still in the cell editor, so Save has to move it into the field before
        // the row is posted.
        QTest::mouseClick(form.SpeedButton5, Qt::LeftButton);
        QCOMPARE(form.Tb_Thumim->FieldByName(QStringLiteral("Teur")).AsString(), QStringLiteral("Frame"));
        QVERIFY(shown(form.SpeedButton1));
        // The chapters' grid: its own row, the buttons follow its focus.
        form.Grid2->setFocus();
        QApplication::processEvents();
        // The same New button now opens a row in the chapters' dataset, and the disciplines'
        // dataset must stay in browse state.
        QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
        QVERIFY(form.Tb_ThumPrk->IsEditing());
        QVERIFY(form.Tb_Thumim->State() == TDataSetState::dsBrowse);
        // Chapter 01 comes from the fixture, and discipline 1 is the row saved just above.
        form.Tb_ThumPrk->FieldByName(QStringLiteral("Prk")).SetAsString(QStringLiteral("01"));
        form.Tb_ThumPrk->FieldByName(QStringLiteral("Thum")).SetAsInteger(1);
        QTest::mouseClick(form.SpeedButton5, Qt::LeftButton);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
        // The join finds a row just when both records carry the current project and contract and
        // the same discipline number, none of which the test set for the first record.
        QSqlQuery q = m.db->exec(QStringLiteral("SELECT t.Teur,p.Prk FROM nuk.ctThumim t JOIN nuk.ctThumPrk p ON "
                                                "(p.Pr=t.Pr AND p.Tpr=t.Tpr AND p.Thum=t.Thum) WHERE t.Pr='P1' AND t.Tpr='1'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("Frame"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("01"));
        form.close();
    }

    // New starts the row at its first cell, whichever column the user
    // stood on: the space's code typed at once goes into the code.
    void newStartsAtTheFirstCell()
    {
        ToolsTestModule m;
        fixture(m);
        m.db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur,Sug) VALUES ('P1','A1','דירה 1',1)"));
        m.dm->Projects->OpenProjectSpaceTables();
        TSpForm form(*m.dm);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Without an active window no widget holds the keyboard focus, and the key presses below
        // would have no target.
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.Grid->setFocus();
        QTRY_VERIFY(form.Grid->hasFocus());
        // The user last stood on the description.
        form.Grid->SetSelectedIndex(form.Grid->ColumnByField(QStringLiteral("Teur"))->Index());
        QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
        QVERIFY(m.dm->Tb_Sp->State() == TDataSetState::dsInsert);
        QCOMPARE(form.Grid->GetGridColumnFieldName(form.Grid->SelectedIndex()), QStringLiteral("Sp"));
        // The keys go to the grid, or to its cell editor when it opened.
        QTRY_VERIFY(form.Grid->hasFocus() || form.Grid->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("A2"));
        // Tab leaves the cell, which passes the typed code to the field before it is read.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(m.dm->Tb_Sp->FieldByName(QStringLiteral("Sp")).AsString(), QStringLiteral("A2"));
        // Cancel drops the unfinished row, and the error list must still be empty afterwards.
        QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
    }

    // A space typed row after row: Tab past the last column saves the row
    // and opens the next; Save then keeps what was typed and drops the
    // blank row; Cancel of a blank row leaves the saved one to be changed
    // (an UPDATE, not a second INSERT of its key).
    void tabPastTheLastColumnThenSave_data()
    {
        QTest::addColumn<bool>("cancelFirst");
        QTest::newRow("Save") << false;
        QTest::newRow("Cancel, then Update") << true;
    }
    void tabPastTheLastColumnThenSave()
    {
        QFETCH(bool, cancelFirst);
        ToolsTestModule m;
        fixture(m);
        m.db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur,Sug) VALUES ('P1','A1','דירה 1',1)"));
        m.dm->Projects->OpenProjectSpaceTables();
        QStringList messages;
        // Collects the messages in a local list instead of showing message boxes, which would wait
        // for an answer. The list is captured by reference, so both showers are reset before the
        // test ends.
        SetErrorShower([&messages](const QString &t, const QString &) { messages << t; });
        SetInputErrorShower([&messages](const QString &t, const QString &) { messages << t; });
        TSpForm form(*m.dm);
        form.resize(1366, 768);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.Grid->setFocus();
        QTRY_VERIFY(form.Grid->hasFocus());
        TDataSet &sp = *m.dm->Tb_Sp;
        const auto key = [&](Qt::Key k) {
            QTest::keyClick(QApplication::focusWidget(), k);
            QApplication::processEvents();
        };
        QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
        QCOMPARE(form.Grid->GetGridColumnFieldName(form.Grid->SelectedIndex()), QStringLiteral("Sp"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("A2"));
        key(Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Two"));
        // On to the end of the row and past it.
        for (int i = 0; i < 20 && sp.RecordCount() < 3; ++i)
            key(Qt::Key_Tab);
        QCOMPARE(sp.RecordCount(), 3);
        QCOMPARE(sp.State(), TDataSetState::dsInsert);
        // Read from the database and not from the dataset, to prove that A2 was stored while the
        // next row is still being inserted.
        QCOMPARE(m.db->value(QStringLiteral("SELECT Teur FROM nuk.tkzSp WHERE Pr='P1' AND Sp='A2'")).toString(),
                 QStringLiteral("Two"));
        if (cancelFirst) {
            QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
            QCOMPARE(sp.State(), TDataSetState::dsBrowse);
            // Cancel removes the blank row, so the test goes back to A2 before changing it.
            QVERIFY(sp.Locate(QStringLiteral("Sp"), QStringLiteral("A2")));
            QTest::mouseClick(form.SpeedButton3, Qt::LeftButton);
            form.Grid->SetSelectedIndex(form.Grid->ColumnByField(QStringLiteral("Teur"))->Index());
            // F2 opens the editor on the existing text with the cursor after it, so the typed mark
            // makes "Two!" instead of replacing "Two".
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("!"));
        }
        QTest::mouseClick(form.SpeedButton5, Qt::LeftButton);
        SetErrorShower({});
        SetInputErrorShower({});
        QVERIFY2(messages.isEmpty() && m_errors.isEmpty(), qPrintable((messages + m_errors).join(QLatin1Char('\n'))));
        QCOMPARE(sp.State(), TDataSetState::dsBrowse);
        // A1 and A2 remain. In the plain Save case the blank row was still open, and it has to
        // vanish without a message about its missing key.
        QCOMPARE(sp.RecordCount(), 2);
        QVERIFY(shown(form.SpeedButton1));
        QCOMPARE(m.db->value(QStringLiteral("SELECT string_agg(Sp || ':' || Teur, ',' ORDER BY Sp) FROM nuk.tkzSp "
                                            "WHERE Pr='P1'")).toString(),
                 cancelFirst ? QStringLiteral("A1:דירה 1,A2:Two!") : QStringLiteral("A1:דירה 1,A2:Two"));
        form.close();
    }

    void englishCaptions()
    {
        // Set before the form is built, since the captions are checked straight after
        // construction. The init slot sets Hebrew again before the next test.
        HebrewInterface = false;
        ToolsTestModule m;
        fixture(m);
        TThumimForm form(*m.dm);
        QCOMPARE(form.SpeedButton6->text(), QStringLiteral("Close"));
        QCOMPARE(form.SpeedButton5->toolTip(), QStringLiteral("OK"));
        QCOMPARE(form.SpeedButton1->toolTip(), QStringLiteral("New"));
        QCOMPARE(form.layoutDirection(), Qt::LeftToRight);
    }

    void chaptersFormShowsTheTree()
    {
        ToolsTestModule m;
        fixture(m);
        TChaptersForm form(*m.dm);
        form.resize(1366, 768);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Both sub-chapters in the fixture belong to chapter 01 of building 01, the first of the
        // two chapters, so they are listed while the datasets stand on their first rows.
        QCOMPARE(m.dm->Tb_Mivnim2->RecordCount(), 1);
        QCOMPARE(m.dm->Tb_Prk2->RecordCount(), 2);
        QCOMPARE(column(*m.dm->Tb_TatPrk2, "TatPrk"), QStringLiteral("01,02"));
        // The positions are mapped to the form's coordinates, so they can be compared even if the
        // grids have different parents. The order from the top is NukGrid12, Grid, Grid2.
        QVERIFY(form.NukGrid12->mapTo(&form, QPoint(0, 0)).y() < form.Grid->mapTo(&form, QPoint(0, 0)).y());
        QVERIFY(form.Grid->mapTo(&form, QPoint(0, 0)).y() < form.Grid2->mapTo(&form, QPoint(0, 0)).y());
        QCOMPARE(form.windowTitle(), QStringLiteral("מבנים, פרקים ותתי פרק"));
        form.close();
    }
};

QTEST_MAIN(tst_GeneralTableForm)
#include "tst_GeneralTableForm.moc"

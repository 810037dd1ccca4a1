// The delivery-notes program's small dialogs and deal calculations as a
// user meets them: the supplier check typed at the keyboard, the use of a
// framework deal closing it.
#include "dunra/documents/CheckOsek.h"
#include "dunra/documents/DunraUpgrade.h"
#include "dunra/documents/SelectMash.h"
#include "dunra/documents/StatusEiskaot.h"
#include "dunra/documents/DM.h"
#include "dunra/documents/TashForm.h"
#include "dunra/documents/UpdateHatimotForm.h"
#include "dunra/documents/UpdateMainInfo.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "ui/controls/NukListBox.h"
#include "ui/controls/NukListBoxNoDb.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "ui/grid/NukGrid.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QRadioButton>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

// Plays the user against modal dialogs and checks deal sums straight on a test database. The
// dialog tests first insert their rows, then queue a zero-delay timer, then make the blocking call
// (exec, Execute or Verify). The timer fires inside the dialog's own event loop, presses keys and
// copies what it sees into locals of the test. Comparisons are made mostly after the call returns,
// on those locals, the form's public fields and the data module's record. A script has to end by
// closing its dialog, or the blocking call would go on waiting. The deal tests open no window:
// they call the calculation and read the Closed column back.
class tst_DunraDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before every data row as well, so a customer number cached under one
    // row's database is not carried into the next.
    void init() { ResetCustomerNumberCache(); }

    // The user types the last three digits and presses Enter.
    void checkOsek_data()
    {
        QTest::addColumn<QString>("companyNumber");
        QTest::addColumn<QString>("typed");
        // The value expected from Verify, which answers true when the check fails: "789" against
        // 513456789 gives false, "78" gives true.
        QTest::addColumn<bool>("mismatch");
        QTest::newRow("the last three: passes") << "513456789" << "789" << false;
        QTest::newRow("two of them: fails") << "513456789" << "78" << true;
        QTest::newRow("other digits: fails") << "513456789" << "123" << true;
        // A supplier with no company number has nothing to compare, so Enter on the empty box
        // passes.
        QTest::newRow("no number, nothing typed") << "" << "" << false;
    }
    void checkOsek()
    {
        QFETCH(QString, companyNumber);
        QFETCH(QString, typed);
        QFETCH(bool, mismatch);
        TestDatabase db;
        db.exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Concrete Ltd')"));
        // For the empty number no row is inserted at all, so Verify meets a supplier without a
        // SpkToSpkHH record rather than one with an empty HP.
        if (!companyNumber.isEmpty())
            db.exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,HP) VALUES (7,'%1')").arg(companyNumber));

        Dunra::TCheckOsek form;
        form.resize(420, 160);
        QString caption, label;
        QRect labelRect, editRect, formRect;
        bool typedIntoEdit = false;
        // Has to be queued before Verify, which blocks until the form closes. The locals are
        // captured by reference and outlive the call, so they can be compared afterwards.
        QTimer::singleShot(0, &form, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(form.isVisible(), 5000);
            QTest::qWaitForWindowActive(&form);
            caption = form.windowTitle();
            label = form.Label1->text();
            formRect = form.rect();
            // Both rectangles are mapped to the form's coordinates, so they can be compared with
            // each other and with the form's own rectangle whatever parent the controls have.
            labelRect = QRect(form.Label1->mapTo(&form, QPoint()), form.Label1->size());
            editRect = QRect(form.Edit1->mapTo(&form, QPoint()), form.Edit1->size());
            // The keys go where the keyboard sends them: to the focused box.
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
            typedIntoEdit = target == form.Edit1;
            QTest::keyClicks(target, typed);
            QTest::keyClick(target, Qt::Key_Return);
            // Keys that went to the wrong widget may leave the form open. Rejecting it here lets
            // Verify return, and the test then fails on its comparisons instead of hanging.
            if (form.isVisible())
                form.reject();
        });
        QCOMPARE(form.Verify(db.descriptor(), 7), mismatch);
        QVERIFY(typedIntoEdit);
        QCOMPARE(caption, QStringLiteral("אימות בחירת ספק"));
        QCOMPARE(label, QStringLiteral("ספק: Concrete Ltd"));
        QVERIFY(formRect.contains(labelRect));
        QVERIFY(formRect.contains(editRect));
        // QRect::bottom() is the last pixel row inside the rectangle, so strictly greater means
        // that the label and the box share no row.
        QVERIFY(editRect.top() > labelRect.bottom());
    }

    // The resource picker: the groups of every project and of the given
    // one, a group chosen with the keyboard, the search run by Enter and
    // released by Escape without closing the picker.
    void selectMash()
    {
        HebrewInterface = true;
        TestDatabase db;
        // A group with a NULL project belongs to every project. For project P the picker must
        // therefore offer G1 and G2 but not G3, which is Q's.
        db.exec(QStringLiteral("INSERT INTO nuk.MashAl (Num,MashAl,Teur,Pr) VALUES (1,'G1','Concrete',NULL),"
                               "(2,'G2','Steel','P'),(3,'G3','Other project','Q')"));
        db.exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('M1','Ready mix'),('M2','Pump'),"
                               "('M3','Rebar')"));
        db.exec(QStringLiteral("INSERT INTO nuk.MashToMashAl (Num,Mash) VALUES (1,'M1'),(1,'M2'),(2,'M3')"));

        Dunra::TSelectMash picker(db.descriptor());
        picker.resize(520, 420);
        QStringList groups;
        QList<int> rows;
        bool stillOpen = false;
        QRect gridRect, boxRect;
        QTimer::singleShot(0, &picker, [&] {
            QTest::qWaitForWindowExposed(&picker);
            for (int i = 0; i < picker.GroupBox->count(); ++i)
                groups << picker.GroupBox->itemText(i);
            // First of four counts: 3 resources under "all", 2 in Concrete (M1 and M2), 1 after
            // the search for "pump" (M2), and 2 again after Escape, which drops the search but
            // keeps the group.
            rows << picker.Tb->RecordCount();
            // The first group, chosen with the keyboard.
            picker.GroupBox->setFocus();
            // Down moves the box from "all" at index 0 to Concrete at index 1, and the table is
            // expected to be narrowed by the time the key call returns.
            QTest::keyClick(picker.GroupBox, Qt::Key_Down);
            rows << picker.Tb->RecordCount();
            // A search within the group: Enter runs it, Escape releases it.
            picker.FilterText->setFocus();
            QTest::keyClicks(picker.FilterText, QStringLiteral("pump"));
            QTest::keyClick(picker.FilterText, Qt::Key_Return);
            rows << picker.Tb->RecordCount();
            QTest::keyClick(picker.FilterText, Qt::Key_Escape);
            rows << picker.Tb->RecordCount();
            // Read before OK is pressed. Escape would normally reject a dialog, so the filter box
            // has to use the key up itself; the filter button must also have come back up.
            stillOpen = picker.isVisible() && !picker.FilterBtn->isChecked();
            gridRect = QRect(picker.NukGrid1->mapTo(&picker, QPoint()), picker.NukGrid1->size());
            boxRect = QRect(picker.GroupBox->mapTo(&picker, QPoint()), picker.GroupBox->size());
            // Stands the table on M2 explicitly, so that the result does not depend on which row
            // was current after the filter was released.
            picker.Tb->Locate(QStringLiteral("Mash"), QStringLiteral("M2"));
            QTest::mouseClick(picker.OkBtn, Qt::LeftButton);
        });
        // Returns only after the script has pressed OK; Result and DescResult are then read from
        // the picker.
        picker.Execute(QStringLiteral("Mash"), false, QStringLiteral("P"));
        QCOMPARE(picker.windowTitle(), QStringLiteral("בחירת משאב"));
        QCOMPARE(groups, (QStringList{QStringLiteral("<כולם>"), QStringLiteral("Concrete"), QStringLiteral("Steel")}));
        QCOMPARE(rows, (QList<int>{3, 2, 1, 2}));
        QVERIFY(stillOpen);
        QVERIFY(boxRect.bottom() < gridRect.top());
        QCOMPARE(picker.Result, QStringList{QStringLiteral("M2")});
        QCOMPARE(picker.DescResult, QStringLiteral("Pump"));
    }

    // The bulk signature starts on its first action with no date, whatever
    // the last use left; the action is chosen with the keyboard.
    void updateHatimot()
    {
        Dunra::TUpdateHatimotForm form;
        // Leaves traces of an earlier use, the third action and a date. The script reads 0 and an
        // empty text once the form is up, which shows that opening it clears them.
        form.RadioGroup1->button(2)->setChecked(true);
        form.DateEdit->setText(QStringLiteral("01/01/2026"));
        int firstAction = -1;
        QString firstDate = QStringLiteral("?");
        QTimer::singleShot(0, &form, [&] {
            QTest::qWaitForWindowExposed(&form);
            firstAction = form.ActionIndex();
            firstDate = form.DateText();
            // The focused widget is asked for again before the second key, because an arrow key in
            // a radio group moves the focus along with the choice: 0 to 1, then 1 to 2.
            QWidget *focused = QApplication::focusWidget();
            QTest::keyClick(focused, Qt::Key_Down);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        });
        QCOMPARE(form.exec(), int(QDialog::Accepted));
        QCOMPARE(firstAction, 0);
        QCOMPARE(firstDate, QString());
        // The chosen action must still be readable after the form has closed, as the caller takes
        // it from there.
        QCOMPARE(form.ActionIndex(), 2);
    }

    // The base data of a document: the boxes stand on the given project and
    // supplier, the user types a new number; OK and Cancel both hand back
    // what the boxes show, and the date is asked only when the caller says.
    void updateMainInfo_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void updateMainInfo()
    {
        QFETCH(bool, ok);
        HebrewInterface = true;
        TestDatabase db;
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1),('P2','Bridge',1)"));
        db.exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (5,'Five'),(7,'Concrete Ltd')"));
        // Declared before the data module and the form, so that it is destroyed after both of
        // them; the database, declared earlier still, goes last.
        ScriptedDunraUi ui;
        Dunra::TDM dm(ui);
        // Called explicitly, after the constructor and before the module's tables are handed to
        // the form.
        dm.DataModuleCreate();
        Dunra::TUpdateMainInfo form(dm.Tb_Pr2, dm.Tb_Spk2);
        // These fields carry values both ways: keys go in, the boxes show the matching names (P2
        // as Bridge, 7 as Concrete Ltd), and the same fields hold the outcome after exec.
        form.Pr = QStringLiteral("P2");
        form.Spk = 7;
        form.Num = QStringLiteral("T-1");
        form.ShowDate = true;
        form.Date = QDateTime(QDate(2026, 3, 4), QTime(0, 0));
        QString prText, spkText, dateText;
        bool dateShown = false, typedIntoNumber = false;
        QTimer::singleShot(0, &form, [&] {
            QTest::qWaitForWindowExposed(&form);
            prText = form.PrBox->text();
            spkText = form.SpkBox->text();
            dateShown = form.DatePanel->isVisible();
            dateText = form.DateEdit->text();
            QWidget *target = QApplication::focusWidget();
            typedIntoNumber = target == form.NumEdit;
            // Selects the old number first, so that the typed T-2 replaces T-1 instead of being
            // added to it.
            QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(target, QStringLiteral("T-2"));
            if (ok)
                QTest::keyClick(target, Qt::Key_Return);
            else
                QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        });
        // Since the fields come back the same either way, the return value is what tells OK from
        // Cancel.
        QCOMPARE(form.exec(), ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QVERIFY(typedIntoNumber);
        QCOMPARE(prText, QStringLiteral("Bridge"));
        QCOMPARE(spkText, QStringLiteral("Concrete Ltd"));
        QVERIFY(dateShown);
        QCOMPARE(dateText, QStringLiteral("04/03/2026"));
        QCOMPARE(form.Pr, QStringLiteral("P2"));
        QCOMPARE(form.Spk, 7);
        QCOMPARE(form.Num, QStringLiteral("T-2"));
        // The request for the date lasts for one run: it was true before exec and is false after
        // both OK and Cancel, so a caller that wants the date again must set it again.
        QVERIFY(!form.ShowDate);
    }

    // The payment data of an invoice typed at the keyboard into the
    // invoice's record; the kind and status boxes show their descriptions.
    void tashForm_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void tashForm()
    {
        QFETCH(bool, ok);
        HebrewInterface = true;
        TestDatabase db;
        db.exec(QStringLiteral("INSERT INTO nuk.Tash_Statusim (Status,Teur) VALUES (1,'Paid'),(2,'Held')"));
        // Kind 2 and status 1 are stored as codes. The status text comes from the row inserted
        // above, while no kind is inserted here, so its text comes from what the kinds table
        // already holds.
        db.exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash,Tash_Sug,Tash_Status) VALUES "
                               "('P',7,'H-1','2026-03-01','2026-03-15','2026-04-01',2,1)"));
        // The invoice's save checks that its project is open.
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P','Tower',1)"));
        ScriptedDunraUi ui;
        Dunra::TDM dm(ui);
        dm.DataModuleCreate();
        // Both description tables are opened before the form is made, so that its boxes can turn
        // the codes into texts.
        dm.Tb_Tash_Sugim->Open();
        dm.Tb_Tash_Statusim->Open();
        dm.Tb_Hm2->Open();
        // The test, not the form, puts the record into edit state and later posts or cancels it;
        // the form only writes into the open edit.
        dm.Tb_Hm2->Edit();
        Dunra::TTashForm form(dm.DataSource(QStringLiteral("Ds_Hm2")));
        QString kind, status;
        bool startsOnCheque = false;
        QTimer::singleShot(0, &form, [&] {
            QTest::qWaitForWindowExposed(&form);
            kind = form.KindBox->text();
            status = form.StatusBox->text();
            startsOnCheque = QApplication::focusWidget() == form.CheckBox;
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("C-77"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1500"));
            // Takes the focus out of the sum box before the button is clicked, so the sum is
            // entered by leaving the box, as the cheque number was.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::mouseClick(ok ? form.BitBtn1 : form.BitBtn2, Qt::LeftButton);
        });
        QCOMPARE(form.exec(), ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QVERIFY(startsOnCheque);
        QCOMPARE(kind, QStringLiteral("מע\"מ"));
        QCOMPARE(status, QStringLiteral("Paid"));
        // The record holds what was typed; the invoices list posts it after
        // OK and cancels it after Cancel.
        QCOMPARE(dm.Tb_Hm2->FieldByName(QStringLiteral("Tash_Check")).AsString(), QStringLiteral("C-77"));
        QCOMPARE(dm.Tb_Hm2->FieldByName(QStringLiteral("Tash_Tot")).AsFloat(), 1500.0);
        if (ok) {
            dm.Tb_Hm2->Post();
            // Joins both columns to check them in one query. In SQL a NULL on either side makes
            // the whole text NULL, so a missing value fails the comparison too.
            QCOMPARE(db.value(QStringLiteral("SELECT Tash_Check || '/' || Tash_Tot FROM nuk.Hm")).toString(),
                     QStringLiteral("C-77/1500"));
        } else {
            dm.Tb_Hm2->Cancel();
            // The invoice was inserted without a cheque number, so NULL shows that nothing typed
            // reached the database.
            QVERIFY(db.value(QStringLiteral("SELECT Tash_Check FROM nuk.Hm")).isNull());
        }
    }

    // A deal of 1000 closes when its lines have used 999 or more (the
    // billed quantity times the billed price of each line).
    void deals_data()
    {
        QTest::addColumn<QString>("lines"); // (Ln,Kam,KamMugash,ForcedKam,Prc,PrcMugash,ForcedPrc)
        QTest::addColumn<double>("remaining");
        QTest::addColumn<int>("closed");
        // 10 × 99.95 = 999.5 leaves 0.5 of 1000. Taking PrcMugash instead would give 10 × 100 and
        // leave nothing, so the row also shows which price counts.
        QTest::newRow("used 999.5: closed") << "(1,10,10,NULL,99.95,100,NULL)" << 0.5 << 1;
        QTest::newRow("used 998.9: open") << "(1,10,10,NULL,99.89,100,NULL)" << 1.1 << 0;
        // The forced pair gives 10 × 99.95 = 999.5. The plain values would give 50 × 1 = 50 and
        // leave the deal open with 950.
        QTest::newRow("forced values win") << "(1,50,50,10,1,1,99.95)" << 0.5 << 1;
        QTest::newRow("no lines: its total") << "" << 1000.0 << 0;
    }
    void deals()
    {
        QFETCH(QString, lines);
        QFETCH(double, remaining);
        QFETCH(int, closed);
        TestDatabase db;
        // The program's start makes the billed-quantity function.
        Dunra::TDunraUpgrade(db.descriptor()).EnsureBilledQuantityFunction();
        // Closing depends on this setting, so it is switched on here; the next test switches it
        // off.
        db.exec(QStringLiteral("UPDATE nuk.Setup SET EsikaotForceClose=1"));
        db.exec(QStringLiteral("INSERT INTO nuk.HozMisgeret (Spk,Num,Total,Closed) VALUES (7,12,1000,0),(8,12,1000,0)"));
        db.exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm) VALUES ('P',7,'H')"));
        // With no lines the VALUES list would be empty, which is not valid SQL, so the insert is
        // skipped. The casts are needed because a VALUES column holding just NULL is typed as
        // text, which does not go into a float column.
        if (!lines.isEmpty())
            db.exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,MisEiska,Ln,Kam,KamMugash,ForcedKam,Prc,PrcMugash,ForcedPrc) "
                                   "SELECT 'P',7,'H','12',v.a,v.b,v.c,CAST(v.d AS float),v.e,v.f,CAST(v.g AS float) FROM (VALUES %1) v(a,b,c,d,e,f,g)")
                        .arg(lines));
        Dunra::TStatusEiskaot deals(db.descriptor());
        // Compared with a tolerance, because 99.95 has no exact binary form and the difference
        // from 1000 need not be exactly 0.5. It is read before the closing call, while the deal is
        // still open.
        QVERIFY(qAbs(deals.DealRemaining(7, QStringLiteral("12")) - remaining) < 1e-9);
        deals.CloseUsedDeals(false, 7, QStringLiteral("12"));
        QCOMPARE(db.value(QStringLiteral("SELECT Closed FROM nuk.HozMisgeret WHERE Spk=7")).toInt(), closed);
        // Another supplier's deal of the same number is not touched.
        QCOMPARE(db.value(QStringLiteral("SELECT Closed FROM nuk.HozMisgeret WHERE Spk=8")).toInt(), 0);
    }

    // With the setting off no deal is closed.
    void dealsKeptOpenWithoutSetting()
    {
        TestDatabase db;
        db.exec(QStringLiteral("UPDATE nuk.Setup SET EsikaotForceClose=0"));
        db.exec(QStringLiteral("INSERT INTO nuk.HozMisgeret (Spk,Num,Total,Closed) VALUES (7,12,1000,0)"));
        db.exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm) VALUES ('P',7,'H')"));
        // The line uses 10 × 100 = 1000, the whole deal, so it is the setting alone that keeps the
        // deal open.
        db.exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,MisEiska,Kam,KamMugash,Prc,PrcMugash) "
                               "VALUES ('P',7,'H',1,'12',10,10,100,100)"));
        Dunra::TStatusEiskaot(db.descriptor()).CloseUsedDeals(true, 0, QString());
        QCOMPARE(db.value(QStringLiteral("SELECT Closed FROM nuk.HozMisgeret")).toInt(), 0);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(tst_DunraDialogs)
#include "tst_DunraDialogs.moc"

// The payments follow-up window as a user meets it on a 1366×768 screen: the
// bills with their totals under the right columns, invoices and receipts
// entered in their grids and carried into the bill row, a moved document
// refused, the edit buttons following the grid, the status filter, the
// listing heading, the difference e-mail and the English captions.
#include "tests/support/Screen1366.h"

#include "dizidu/planning/MaakavHahnasot.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/PaymentsFollowUp.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "platform/base/NukError.h"
#include "tests/support/KeptPrintouts.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/NukMonth.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/NukInplaceEdit.h"
#include "ui/office/MailCompose.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <memory>

class tst_MaakavHahnasot : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    ScriptedContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TMaakavHahnasot> m_form;
    QString m_month; // the month before today, where the window starts

    TMaakavHahnasot &form() { return *m_form; }
    double bill(const char *field) { return form().Tb_HH->FieldByName(QLatin1String(field)).AsFloat(); }
    void open(int bills = 1)
    {
        m_form = std::make_unique<TMaakavHahnasot>(*m_dm);
        m_form->resize(1366, 700);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QCOMPARE(form().Tb_HH->RecordCount(), bills);
    }

private Q_SLOTS:
    void initTestCase()
    {
        InstallBillsFacet();
        InstallPlanningFacet();
        InstallErrorMsg();
    }
    void init()
    {
        HebrewInterface = true;
        m_ui = ScriptedContractsUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_month = MidMonth(QDate::currentDate().addMonths(-1)).toString(Qt::ISODate);
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug,Sivug,Adish,NoMaakavPay) VALUES "
                                  "('P1','T1',0,'Frame',1,1,0,0)"));
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,TotMiztaber,Mam) VALUES ('P1','T1',1,'%1',10000,17)")
                       .arg(m_month));
        m_db->exec(QStringLiteral("DELETE FROM Mam"));
        m_db->exec(QStringLiteral("INSERT INTO Mam (Sug,Tar,Ahuz) VALUES (1,'2000-01-01',17)"));
    }
    void cleanup()
    {
        m_form.reset();
        m_dm.reset();
        m_db.reset();
        HebrewInterface = true;
    }

    // The bill's submitted amount in its column, the totals strip's box
    // right under that column, and the window on the small screen.
    void billsAndTotalsUnderTheirColumns()
    {
        open();
        TNukGrid *grid = form().NukGrid1;
        TnukColumn *mugash = grid->ColumnByField(QStringLiteral("Mugash"));
        QVERIFY(mugash);
        QCOMPARE(grid->PaintedText(0, mugash->Index()), QStringLiteral("10,000"));
        auto *total = form().TotalsPanel->findChild<QLineEdit *>(QStringLiteral("TotalDBEdit_Mugash"));
        QVERIFY(total);
        QTRY_VERIFY(total->isVisible());
        QCOMPARE(total->text(), QStringLiteral("10,000"));
        QHeaderView *header = grid->horizontalHeader();
        const int columnX = header->mapToGlobal(QPoint(header->sectionViewportPosition(mugash->Index()), 0)).x();
        QCOMPARE(total->mapToGlobal(QPoint(0, 0)).x(), columnX);
        QCOMPARE(total->width(), header->sectionSize(mugash->Index()));
        // Everything fits the small screen without overlapping.
        const QSize least = form().minimumSizeHint();
        QVERIFY2(least.width() <= 1366 && least.height() <= 768,
                 qPrintable(QStringLiteral("%1x%2").arg(least.width()).arg(least.height())));
        QVERIFY(!form().SpeedButton6->isVisible()); // not customer 1000 or 1070
    }

    // An invoice of 11,700 gives 10,000 before VAT, the document number 1,
    // and the bill row's invoiced columns; a moved document is refused.
    void invoicesEnteredAndMovedOnesRefused()
    {
        open();
        ModalDriver modals;
        TNukTable &inv = *form().Tb_Meushar;
        inv.Append();
        inv.FieldByName(QStringLiteral("Tar")).SetAsDateTime(QDateTime(QDate(2024, 5, 2), QTime(0, 0)));
        inv.FieldByName(QStringLiteral("Total")).SetAsFloat(11700);
        QVERIFY(qAbs(inv.FieldByName(QStringLiteral("TotalBeforeMam")).AsFloat() - 10000) < 1e-6);
        QCOMPARE(inv.FieldByName(QStringLiteral("TarMas")).AsDateTime().date(), QDate(2024, 5, 2));
        inv.Post();
        QCOMPARE(inv.FieldByName(QStringLiteral("Hm")).AsString(), QStringLiteral("1"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT Total FROM ctMeusharNew WHERE Hm='1'")).toDouble(), 11700.0);
        QVERIFY(qAbs(bill("Meushar") - 10000) < 1e-6);
        QVERIFY(qAbs(bill("MeusharVAT") - 1700) < 1e-6);
        QCOMPARE(bill("Meushar2"), 11700.0);
        QVERIFY(qAbs(bill("Hefresh")) < 1e-6);
        inv.Edit();
        inv.FieldByName(QStringLiteral("Rem")).SetAsString(QStringLiteral("again"));
        inv.Post();
        QCOMPARE(m_db->value(QStringLiteral("SELECT Rem||MoveToHH||MovedToHH FROM ctMeusharNew")).toString(),
                 QStringLiteral("again00"));

        m_db->exec(QStringLiteral("UPDATE ctMeusharNew SET MovedToHH=1"));
        form().Refresh();
        QVERIFY(!form().Tb_Meushar->IsEmpty());
        QVERIFY_THROWS_EXCEPTION(NukAbort, form().Tb_Meushar->Edit());
        QVERIFY(!form().Tb_Meushar->IsEditing());
        QVERIFY_THROWS_EXCEPTION(NukAbort, form().Tb_Meushar->Delete());
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM ctMeusharNew")).toInt(), 1);
        QTRY_COMPARE(modals.messages, (QStringList{QStringLiteral("הועבר להנהח\"ש"), QStringLiteral("הועבר להנהח\"ש")}));
    }

    // Two users on one bill's follow-up columns: the other user's change of
    // the reduction is held inside this user's save of the expected payment
    // date; this user is told, the row keeps the other change, and the edit
    // started again shows it and saves both.
    void twoUsersOnBill()
    {
        open();
        TQuery &hh = *form().Tb_HH;
        const QDateTime zefi(QDate(2024, 7, 1), QTime(0, 0));
        hh.Edit();
        hh.FieldByName(QStringLiteral("TashZefi")).SetAsDateTime(zefi);
        OtherUserTransaction other(*m_db, {QStringLiteral("UPDATE nuk.ctHH SET AmountToReduce=500 WHERE Pr='P1' AND "
                                                          "Tpr='T1' AND Num=1")});
        const QString error = ErrorShownBy([&] { hh.Post(); });
        const QString otherError = other.Finish();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        QVERIFY(other.Waited());
        QCOMPARE(error, QStringLiteral("הרשומה עודכנה ע\"י משתמש אחר. רענן נתונים ונסה שנית."));
        const QString stored = QStringLiteral("SELECT concat_ws('/',AmountToReduce,to_char(TashZefi,'YYYY-MM-DD')) "
                                              "FROM ctHH WHERE Pr='P1' AND Tpr='T1' AND Num=1");
        QCOMPARE(m_db->value(stored).toString(), QStringLiteral("500"));
        QVERIFY(hh.IsEditing());
        hh.Cancel();
        hh.Edit();
        QCOMPARE(bill("AmountToReduce"), 500.0);
        hh.FieldByName(QStringLiteral("TashZefi")).SetAsDateTime(zefi);
        hh.Post();
        QCOMPARE(m_db->value(stored).toString(), QStringLiteral("500/2024-07-01"));
    }

    // Two users on one receipt (or invoice document) of a bill: the other
    // user's change of its amount is held inside this user's save of its
    // remark; this user is told, the row keeps the other amount, and the
    // edit started again shows it and saves both.
    void twoUsersOnPayments_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("receipt") << QStringLiteral("ctHitkabel");
        QTest::newRow("invoice document") << QStringLiteral("ctMeusharNew");
    }
    void twoUsersOnPayments()
    {
        QFETCH(QString, table);
        const bool receipt = table == QLatin1String("ctHitkabel");
        m_db->exec(receipt ? QStringLiteral("INSERT INTO ctHitkabel (Pr,Tpr,Num,TashNum,TarKabala,TarPiraon,Total,Sug,"
                                            "OfenTash,Atidi) VALUES ('P1','T1',1,'c1','2024-06-01','2024-06-01',1000,1,1,0)")
                           : QStringLiteral("INSERT INTO ctMeusharNew (Pr,Tpr,Num,Hm,Tar,Total) VALUES "
                                            "('P1','T1',1,'1','2024-05-02',1170)"));
        open();
        TNukTable &rows = receipt ? *form().Tb_Hitkabel : *form().Tb_Meushar;
        QCOMPARE(rows.RecordCount(), 1);
        const QString stored = QStringLiteral("SELECT concat_ws('/',Total,Rem) FROM ") + table;
        rows.Edit();
        rows.FieldByName(QStringLiteral("Rem")).SetAsString(QStringLiteral("mine"));
        {
            OtherUserTransaction other(*m_db, {QStringLiteral("UPDATE nuk.") + table + QStringLiteral(" SET Total=2340")});
            const QString error = ErrorShownBy([&] { rows.Post(); });
            const QString otherError = other.Finish();
            QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
            QVERIFY(other.Waited());
            QCOMPARE(error, QStringLiteral("הרשומה עודכנה ע\"י משתמש אחר. רענן נתונים ונסה שנית."));
        }
        QCOMPARE(m_db->value(stored).toString(), QStringLiteral("2340"));
        rows.Cancel();
        rows.Edit();
        QCOMPARE(rows.FieldByName(QStringLiteral("Total")).AsFloat(), 2340.0);
        rows.FieldByName(QStringLiteral("Rem")).SetAsString(QStringLiteral("mine"));
        rows.Post();
        QCOMPARE(m_db->value(stored).toString(), QStringLiteral("2340/mine"));
    }

    // One user's successive saves of the bill's columns, with invoices and
    // receipts entered between them (and one while the bill row is in edit):
    // every save goes through and the row keeps all of them.
    void ownSavesFollow()
    {
        open();
        TQuery &hh = *form().Tb_HH;
        const auto save = [&](const char *field, const QVariant &value) {
            hh.Edit();
            hh.FieldByName(QLatin1String(field)).SetValue(value);
            hh.Post();
        };
        const auto invoice = [&](double total) {
            TNukTable &inv = *form().Tb_Meushar;
            inv.Append();
            inv.FieldByName(QStringLiteral("Tar")).SetAsDateTime(QDateTime(QDate(2024, 5, 2), QTime(0, 0)));
            inv.FieldByName(QStringLiteral("Total")).SetAsFloat(total);
            inv.Post();
        };
        const QString stored = QStringLiteral("SELECT concat_ws('/',AmountToReduce,to_char(TashZefi,'YYYY-MM-DD'),Rem) "
                                              "FROM ctHH WHERE Pr='P1' AND Tpr='T1' AND Num=1");
        save("AmountToReduce", 100.0);
        save("TashZefi", QDateTime(QDate(2024, 7, 1), QTime(0, 0)));
        invoice(1170);
        QVERIFY(qAbs(bill("Meushar") - 1000) < 1e-6);
        save("AmountToReduce", 200.0);
        // An invoice entered while the user's change waits in the bill row:
        // the change stays for the user's save.
        hh.Edit();
        hh.FieldByName(QStringLiteral("AmountToReduce")).SetAsFloat(300);
        invoice(2340);
        QVERIFY(qAbs(bill("Meushar") - 3000) < 1e-6);
        if (hh.IsEditing())
            hh.Post();
        QCOMPARE(m_db->value(stored).toString(), QStringLiteral("300/2024-07-01"));
        save("Rem", QStringLiteral("first"));
        // Sorted by a column of the list (a title click), then saved again.
        hh.SetIndexFieldNames(QStringLiteral("TeurTpr"));
        QCOMPARE(hh.IndexFieldNames(), QStringLiteral("TeurTpr"));
        QCOMPARE(hh.RecordCount(), 1);
        save("Rem", QStringLiteral("second"));
        QCOMPARE(m_db->value(stored).toString(), QStringLiteral("300/2024-07-01/second"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT SUM(Total) FROM ctMeusharNew")).toDouble(), 3510.0);
    }

    // The contract's bills list stands on the same bill, in the middle of an
    // edit, while this window saves the bill's reduction: the list's save is
    // not refused as another user's and keeps both.
    void billsListFollowsThisWindow()
    {
        m_db->exec(QStringLiteral("UPDATE ctHH SET TTS_Ahuz=100")); // the bill's payment terms add up
        m_dm->Tb_Pr->Open();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
        m_dm->Bills->OpenBillsDataset(m_dm->Ds_Tpr);
        TDataSet &list = *m_dm->Tb_HH;
        QVERIFY(list.Locate(QStringLiteral("Num"), 1));
        list.Edit();
        list.FieldByName(QStringLiteral("RemForPrint")).SetAsString(QStringLiteral("list"));
        open();
        TQuery &hh = *form().Tb_HH;
        hh.Edit();
        hh.FieldByName(QStringLiteral("AmountToReduce")).SetAsFloat(100);
        hh.Post();
        QVERIFY(list.IsEditing());
        QCOMPARE(list.FieldByName(QStringLiteral("AmountToReduce")).AsFloat(), 100.0);
        QCOMPARE(list.FieldByName(QStringLiteral("RemForPrint")).AsString(), QStringLiteral("list"));
        QCOMPARE(ErrorShownBy([&] { list.Post(); }), QString());
        QVERIFY(!list.IsEditing());
        QCOMPARE(m_db->value(QStringLiteral("SELECT concat_ws('/',AmountToReduce,RemForPrint) FROM ctHH")).toString(),
                 QStringLiteral("100/list"));
    }

    // A receipt of principal with VAT: the received principal of the bill in
    // this window and the bill's received total read the same.
    void receiptsCarriedIntoTheBill()
    {
        open();
        TNukTable &rec = *form().Tb_Hitkabel;
        rec.Append();
        rec.FieldByName(QStringLiteral("TashNum")).SetAsString(QStringLiteral("c1"));
        rec.FieldByName(QStringLiteral("Sug")).SetText(QStringLiteral("קרן+מע\"מ"));
        rec.FieldByName(QStringLiteral("TarKabala")).SetAsDateTime(QDateTime(QDate(2024, 6, 1), QTime(0, 0)));
        rec.FieldByName(QStringLiteral("Total")).SetAsFloat(1170);
        rec.FieldByName(QStringLiteral("OfenTash")).SetText(QStringLiteral("צ'ק"));
        QCOMPARE(rec.FieldByName(QStringLiteral("TarPiraon")).AsDateTime().date(), QDate(2024, 6, 1));
        rec.Post();
        QCOMPARE(m_db->value(QStringLiteral("SELECT Sug*10+OfenTash FROM ctHitkabel")).toInt(), 32);
        // Saved again after its insert, the row keeps its flags.
        rec.Edit();
        rec.FieldByName(QStringLiteral("Rem")).SetAsString(QStringLiteral("second save"));
        rec.Post();
        QCOMPARE(m_db->value(QStringLiteral("SELECT Rem||Atidi FROM ctHitkabel")).toString(), QStringLiteral("second save0"));
        QVERIFY(qAbs(bill("Hitkabel") - 1000) < 1e-6);
        QVERIFY(qAbs(bill("HitkabelVAT") - 170) < 1e-6);
        QVERIFY(qAbs(bill("Hefresh") - 9000) < 1e-6);
        QCOMPARE(bill("Hitkabel"), DM_tkz->HitkabelTotal(QStringLiteral("P1"), QStringLiteral("T1"), 1));
        // A text that is not a payment method clears it.
        rec.Edit();
        rec.FieldByName(QStringLiteral("OfenTash")).SetText(QStringLiteral("barter"));
        QVERIFY(rec.FieldByName(QStringLiteral("OfenTash")).IsNull());
        rec.Cancel();
    }

    // A receipt of millions reads whole in its cell, its first digit clear
    // of the cell's edge.
    void receiptAmountReadsWhole()
    {
        m_db->exec(QStringLiteral("INSERT INTO ctHitkabel (Pr,Tpr,Num,TashNum,Sug,Total) VALUES ('P1','T1',1,'R7',1,1234567.89)"));
        open();
        TNukGrid *grid = form().NukGrid2;
        const TnukColumn *c = grid->ColumnByField(QStringLiteral("Total"));
        QVERIFY(c);
        const QString text = grid->model()->index(0, c->Index()).data(Qt::DisplayRole).toString();
        QCOMPARE(text, QStringLiteral("1,234,567.89"));
        QVERIFY2(grid->horizontalHeader()->sectionSize(c->Index()) >= grid->fontMetrics().horizontalAdvance(text) + 8,
                 qPrintable(QString::number(grid->horizontalHeader()->sectionSize(c->Index()))));
    }

    // The receipts grid as a user types into it: an amount typed over a
    // receipt's cell and left with Tab is kept and saved; a new receipt
    // without its payment type is refused naming the type; the blank row
    // that Tab past the last column appends is dropped by Save, not saved.
    void receiptsTypedIntoTheGrid()
    {
        m_db->exec(QStringLiteral("INSERT INTO ctHitkabel (Pr,Tpr,Num,TashNum,Sug,Total) VALUES ('P1','T1',1,'R7',1,1000)"));
        open();
        ModalDriver modals;
        TNukGrid *grid = form().NukGrid2;
        TDataSet *ds = form().Tb_Hitkabel;
        QCOMPARE(ds->RecordCount(), 1);
        QApplication::setActiveWindow(m_form.get());
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        const auto to = [grid] {
            QWidget *w = QApplication::focusWidget();
            return w && grid->isAncestorOf(w) ? w : static_cast<QWidget *>(grid);
        };
        // Keys as the keyboard sends them, to where the focus is.
        const auto type = [&](const QString &text) {
            for (const QChar c : text) {
                const int key = c.unicode() < 0x80 ? int(c.toUpper().unicode()) : int(c.unicode());
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
                QApplication::sendEvent(to(), &press);
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
                QApplication::sendEvent(to(), &release);
            }
        };
        const auto column = [grid](const char *field) { return grid->ColumnByField(QLatin1String(field))->Index(); };
        const auto db = [this](const char *sql) { return m_db->value(QLatin1String(sql)).toString(); };

        grid->SetSelectedIndex(column("Total"));
        type(QStringLiteral("1500"));
        QTest::keyClick(to(), Qt::Key_Tab);
        QCOMPARE(grid->SelectedIndex(), column("Sug"));
        QTest::mouseClick(form().SpeedButton5, Qt::LeftButton);
        QVERIFY2(modals.errors.isEmpty(), qPrintable(modals.errors.join(QLatin1Char('\n'))));
        QCOMPARE(db("SELECT Total FROM ctHitkabel WHERE TashNum='R7'"), QStringLiteral("1500"));

        // A new receipt: its number and amount, no type; Tab from cell to
        // cell and past the last one.
        QTest::keyClick(to(), Qt::Key_Insert);
        QCOMPARE(ds->State(), TDataSetState::dsInsert);
        QTest::keyClick(to(), Qt::Key_Home);
        QCOMPARE(grid->SelectedIndex(), column("TashNum"));
        type(QStringLiteral("R8"));
        for (int c = column("TashNum"); c < column("Total"); ++c)
            QTest::keyClick(to(), Qt::Key_Tab);
        type(QStringLiteral("2000"));
        while (grid->SelectedIndex() < column("Rem"))
            QTest::keyClick(to(), Qt::Key_Tab);
        QTest::keyClick(to(), Qt::Key_Tab);
        QTRY_VERIFY(modals.messages.size() + modals.errors.size() >= 1);
        QTest::qWait(100);
        QCOMPARE(modals.messages.size() + modals.errors.size(), 1);
        const QString refusal = (modals.messages + modals.errors).first();
        QVERIFY2(refusal.contains(QStringLiteral("סוג תשלום")), qPrintable(refusal));
        QCOMPARE(db("SELECT count(*) FROM ctHitkabel WHERE TashNum='R8'"), QStringLiteral("0"));
        modals.messages.clear();
        modals.errors.clear();
        // Back in the window once the message is closed.
        QApplication::setActiveWindow(m_form.get());
        QTRY_VERIFY(grid->hasFocus());
        // The type chosen by its name; Tab past the last column writes the
        // receipt and opens a blank one, which Save drops.
        while (grid->SelectedIndex() > column("Sug"))
            QTest::keyClick(to(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(grid->SelectedIndex(), column("Sug"));
        type(QStringLiteral("קרן"));
        while (grid->SelectedIndex() < column("Rem"))
            QTest::keyClick(to(), Qt::Key_Tab);
        QTest::keyClick(to(), Qt::Key_Tab);
        QVERIFY2(modals.errors.isEmpty(), qPrintable(modals.errors.join(QLatin1Char('\n'))));
        QCOMPARE(db("SELECT Sug||'/'||Total FROM ctHitkabel WHERE TashNum='R8'"), QStringLiteral("1/2000"));
        QCOMPARE(ds->State(), TDataSetState::dsInsert);
        QTest::mouseClick(form().SpeedButton5, Qt::LeftButton);
        QTest::qWait(50);
        QVERIFY2(modals.errors.isEmpty() && modals.messages.isEmpty(),
                 qPrintable((modals.errors + modals.messages).join(QLatin1Char('\n'))));
        QVERIFY(!ds->IsEditing());
        QCOMPARE(db("SELECT count(*) FROM ctHitkabel"), QStringLiteral("2"));
        QCOMPARE(grid->model()->rowCount(), 2);
    }

    // Entering the bills grid allows editing only; the invoices grid all
    // three; while a row is in edit only save and cancel show.
    void editButtonsFollowTheGrid()
    {
        open();
        form().NukGrid1->setFocus();
        QTRY_COMPARE(form().Target(), form().Ds_HH);
        QVERIFY(!form().SpeedButton1->isEnabled());
        QVERIFY(!form().SpeedButton4->isEnabled());
        QVERIFY(form().SpeedButton3->isEnabled());
        form().NukGrid3->setFocus();
        QTRY_COMPARE(form().Target(), form().Ds_Meushar);
        QVERIFY(form().SpeedButton1->isEnabled());
        QTest::mouseClick(form().SpeedButton1, Qt::LeftButton);
        QVERIFY(form().Tb_Meushar->IsEditing());
        QVERIFY(form().SpeedButton5->isVisible() && form().SpeedButton2->isVisible());
        QVERIFY(!form().SpeedButton1->isVisible() && !form().SpeedButton3->isVisible());
        QTest::mouseClick(form().SpeedButton2, Qt::LeftButton);
        QVERIFY(!form().Tb_Meushar->IsEditing());
        QVERIFY(form().SpeedButton1->isVisible());
    }

    // "הוספת שורה" adds to the grid the user stands in (the receipts here),
    // "בטל" cancels that row whatever grid was entered before, and a save
    // brings back the edit buttons.
    void rowButtonsFollowTheFocusedGrid()
    {
        open();
        form().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        form().NukGrid2->setFocus();
        QTRY_COMPARE(form().Target(), form().Ds_Hitkabel);
        // The user last stood on the remarks: the new receipt starts at its
        // number all the same.
        form().NukGrid2->SetSelectedIndex(form().NukGrid2->ColumnByField(QStringLiteral("Rem"))->Index());
        QTest::mouseClick(form().SpeedButton8, Qt::LeftButton);
        QVERIFY(form().Tb_Hitkabel->IsEditing());
        QVERIFY(!form().Tb_Meushar->IsEditing());
        QCOMPARE(form().NukGrid2->SelectedField()->FieldName().toLower(), QStringLiteral("tashnum"));
        QTest::mouseClick(form().SpeedButton2, Qt::LeftButton);
        QVERIFY(!form().Tb_Hitkabel->IsEditing());
        QVERIFY(form().SpeedButton1->isVisible() && !form().SpeedButton2->isVisible());
        // From the bills grid: the invoices get the row, and "בטל" cancels
        // it there although the bills grid was entered last.
        form().NukGrid1->setFocus();
        QTRY_COMPARE(form().Target(), form().Ds_HH);
        QTest::mouseClick(form().SpeedButton8, Qt::LeftButton);
        QVERIFY(form().Tb_Meushar->IsEditing());
        QVERIFY(form().SpeedButton2->isVisible());
        QTest::mouseClick(form().SpeedButton2, Qt::LeftButton);
        QVERIFY(!form().Tb_Meushar->IsEditing());
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM ctMeusharNew")).toInt(), 0);
        // An invoice typed and saved: the edit buttons come back.
        QTest::mouseClick(form().SpeedButton8, Qt::LeftButton);
        QVERIFY(form().Tb_Meushar->IsEditing());
        form().Tb_Meushar->FieldByName(QStringLiteral("Tar")).SetAsDateTime(QDateTime(QDate(2024, 5, 2), QTime(0, 0)));
        form().Tb_Meushar->FieldByName(QStringLiteral("Total")).SetAsFloat(11700);
        QTest::mouseClick(form().SpeedButton5, Qt::LeftButton);
        QVERIFY(!form().Tb_Meushar->IsEditing());
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM ctMeusharNew")).toInt(), 1);
        // The totals strip follows the invoice.
        const auto total = [this](const char *field) {
            auto *edit = form().TotalsPanel->findChild<QLineEdit *>(QStringLiteral("TotalDBEdit_") + QLatin1String(field));
            return edit ? edit->text() : QStringLiteral("<none>");
        };
        QCOMPARE(total("Meushar"), QStringLiteral("10,000"));
        QCOMPARE(total("Meushar2"), QStringLiteral("11,700"));
        QVERIFY(form().SpeedButton1->isVisible() && form().SpeedButton3->isVisible());
        QVERIFY(!form().SpeedButton5->isVisible() && !form().SpeedButton2->isVisible());
        // A receipt saved from its grid (Enter on the last cell posts the
        // row): the same.
        form().NukGrid2->setFocus();
        QTRY_COMPARE(form().Target(), form().Ds_Hitkabel);
        QTest::mouseClick(form().SpeedButton8, Qt::LeftButton);
        TNukTable &rec = *form().Tb_Hitkabel;
        QVERIFY(rec.IsEditing());
        rec.FieldByName(QStringLiteral("TashNum")).SetAsString(QStringLiteral("c1"));
        rec.FieldByName(QStringLiteral("Sug")).SetText(QStringLiteral("קרן"));
        rec.FieldByName(QStringLiteral("TarKabala")).SetAsDateTime(QDateTime(QDate(2024, 6, 1), QTime(0, 0)));
        rec.FieldByName(QStringLiteral("Total")).SetAsFloat(1000);
        rec.Post();
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM ctHitkabel")).toInt(), 1);
        QVERIFY(form().SpeedButton1->isVisible() && !form().SpeedButton5->isVisible());
        // Received and the difference against it in the strip too.
        QCOMPARE(total("Hitkabel"), QStringLiteral("1,000"));
        QCOMPARE(total("Hefresh"), QStringLiteral("9,000"));
    }

    // A receipt typed into its grid cell by cell, Tab after each, as in
    // the program's other grids: Tab moves on within the row, which stays
    // in edit until "שמור" writes it (then the bill row and strip follow).
    // On the saved row a typed key starts editing its cell; Esc drops the
    // typing, Esc again the edit, and Esc on a saved row closes the window.
    void receiptTypedWithTabs()
    {
        open();
        form().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        TNukGrid *grid = form().NukGrid2;
        grid->setFocus();
        QTRY_COMPARE(form().Target(), form().Ds_Hitkabel);
        QTest::mouseClick(form().SpeedButton8, Qt::LeftButton);
        QVERIFY(form().Tb_Hitkabel->IsEditing());
        const auto focused = [grid] { return QApplication::focusWidget() ? QApplication::focusWidget() : grid; };
        const auto typeInto = [&](const char *field, const QString &text) {
            TnukColumn *column = grid->ColumnByField(QLatin1String(field));
            QVERIFY(column);
            grid->SetSelectedIndex(column->Index());
            // Each key to where the focus is: the first opens the cell's editor.
            for (const QChar c : text)
                QTest::keyClick(focused(), c.toLatin1());
            QTest::keyClick(focused(), Qt::Key_Tab);
            QApplication::processEvents();
            QApplication::processEvents();
            QVERIFY2(form().Tb_Hitkabel->IsEditing(), field);
            QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM ctHitkabel")).toInt(), 0);
        };
        typeInto("TashNum", QStringLiteral("c7"));
        typeInto("TarKabala", QStringLiteral("05/12/2026"));
        typeInto("Total", QStringLiteral("1000"));
        // The payment type is required; its pick list is not what this
        // test is about.
        form().Tb_Hitkabel->FieldByName(QStringLiteral("Sug")).SetAsInteger(1);
        QVERIFY(form().SpeedButton5->isVisible());
        QTest::mouseClick(form().SpeedButton5, Qt::LeftButton);
        QVERIFY(!form().Tb_Hitkabel->IsEditing());
        QCOMPARE(m_db->value(QStringLiteral("SELECT TashNum||':'||Total||':'||TarKabala FROM ctHitkabel")).toString(),
                 QStringLiteral("c7:1000:2026-12-05 00:00:00"));
        QVERIFY(form().SpeedButton1->isVisible());
        // Typing on the saved row edits its cell.
        grid->setFocus();
        grid->SetSelectedIndex(grid->ColumnByField(QStringLiteral("Rem"))->Index());
        QTest::keyClick(focused(), Qt::Key_X);
        QVERIFY(form().Tb_Hitkabel->IsEditing());
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("x"));
        QTest::keyClick(focused(), Qt::Key_Escape);
        QTest::keyClick(focused(), Qt::Key_Escape);
        QVERIFY(!form().Tb_Hitkabel->IsEditing());
        grid->SetSelectedIndex(grid->ColumnByField(QStringLiteral("Total"))->Index());
        QTest::keyClick(focused(), '2');
        QTest::keyClick(focused(), '5');
        editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("25"));
        QTest::keyClick(focused(), Qt::Key_Escape);
        QTest::keyClick(focused(), Qt::Key_Escape);
        QVERIFY(form().isVisible());
        QTest::keyClick(focused(), Qt::Key_Escape);
        QTRY_VERIFY(!form().isVisible());
        QCOMPARE(m_db->value(QStringLiteral("SELECT COALESCE(Rem,'')||Total FROM ctHitkabel")).toString(), QStringLiteral("1000"));
    }

    // The window's own close button, on the screen; a row left in edit is
    // saved on closing.
    void closeButton()
    {
        open();
        QPushButton *close = form().BitBtnClose;
        QVERIFY(close && close->isVisible());
        QCOMPARE(close->text(), QStringLiteral("סגור"));
        QVERIFY(form().rect().contains(QRect(close->mapTo(m_form.get(), QPoint(0, 0)), close->size())));
        form().NukGrid3->setFocus();
        QTest::mouseClick(form().SpeedButton8, Qt::LeftButton);
        TNukTable &invoice = *form().Tb_Meushar;
        QVERIFY(invoice.IsEditing());
        invoice.FieldByName(QStringLiteral("Tar")).SetAsDateTime(QDateTime(QDate(2024, 5, 2), QTime(0, 0)));
        invoice.FieldByName(QStringLiteral("Total")).SetAsFloat(11700);
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(!form().isVisible());
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM ctMeusharNew")).toInt(), 1);
    }

    // "Open": a bill invoiced in full leaves the grid; "All" brings it back.
    void statusFilter()
    {
        m_db->exec(QStringLiteral("INSERT INTO ctMeusharNew (Pr,Tpr,Num,Hm,Tar,Total) VALUES ('P1','T1',1,'1','%1',11700)")
                       .arg(m_month));
        open();
        QTest::mouseClick(form().RadioButton5, Qt::LeftButton);
        QTRY_COMPARE(form().Tb_HH->RecordCount(), 0);
        QTest::mouseClick(form().RadioButton4, Qt::LeftButton);
        QTRY_COMPARE(form().Tb_HH->RecordCount(), 1);
    }

    // The listing's heading line by line, and the difference e-mail of the
    // current bill in a compose window for the user to send.
    void listingHeadingAndMail()
    {
        open();
        const QStringList heading = form().ListingHeading().split(QLatin1Char('\r'));
        QCOMPARE(heading.size(), 5);
        QCOMPARE(heading[0], QStringLiteral("פרויקט- <כולם>"));
        QCOMPARE(heading[3], QStringLiteral("הפרשים גדולים מ- 0"));
        TMailCompose *mail = form().SendDifferenceMail();
        QVERIFY(mail && mail->isVisible());
        QVERIFY(mail->ToEdit->text().isEmpty());
        QCOMPARE(mail->SubjectEdit->text(),
                 QStringLiteral("הפרשים בין חשבון מוגש לתשלום בפועל בחוזה Frame, פרויקט-Tower חודש ביצוע ")
                     + MonthYearShortStr(QDate::fromString(m_month, Qt::ISODate)));
        QVERIFY2(mail->Body->toPlainText().contains(QStringLiteral("ישנו הפרש של 10,000")), qPrintable(mail->Body->toPlainText()));
        mail->close();
    }

    // The listing's payment-date line says what the user chose: all, the
    // month, or the chosen date (none chosen is all); it prints so.
    void listingDueDateLine_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("value");
        QTest::newRow("all") << 1 << QStringLiteral("הכל");
        QTest::newRow("month") << 2 << QStringLiteral("3/26");
        QTest::newRow("chosen date") << 3 << QStringLiteral("15/04/2026");
        QTest::newRow("no date to choose") << 4 << QStringLiteral("הכל");
    }
    void listingDueDateLine()
    {
        QFETCH(int, choice);
        QFETCH(QString, value);
        if (choice == 3)
            m_db->exec(QStringLiteral("INSERT INTO ctHitkabel (Pr,Tpr,Num,TashNum,TarKabala,TarPiraon,Total,Sug,OfenTash,Atidi) "
                                      "VALUES ('P1','T1',1,'c1','2026-04-15','2026-04-15',5,1,1,0)"));
        open();
        form().NukMonth3->SetAsDateTime(QDate(2026, 3, 1));
        QRadioButton *radio = choice == 1 ? form().RadioButton1 : choice == 2 ? form().RadioButton2 : form().RadioButton3;
        QTest::mouseClick(radio, Qt::LeftButton);
        QVERIFY(radio->isChecked());
        const QString caption = QStringLiteral("מועד תשלום");
        QCOMPARE(form().ListingHeading().split(QLatin1Char('\r')).value(4), caption + QStringLiteral("- ") + value);
        PrintEntryWalk walk;
        walk.Run(QStringLiteral("listing"), [this] { QTest::mouseClick(form().SpeedButton9, Qt::LeftButton); },
                 form().SpeedButton9);
        QCOMPARE(walk.Printouts(), size_t(1));
        // The window's only print entry.
        const QStringList unwalked = walk.Unwalked(&form(), {});
        QVERIFY2(unwalked.isEmpty(), qPrintable(unwalked.join(QStringLiteral(", "))));
        // The line as read back (the dash may stand on either side).
        const QString printed = PdfTextOf(walk.Kept().front().pages);
        const QString key = QString(caption).remove(QLatin1Char(' '));
        QVERIFY2(printed.contains(key), qPrintable(printed));
        QVERIFY2(printed.mid(printed.indexOf(key) + key.size(), value.size() + 1).contains(value), qPrintable(printed));
    }

    // The printed listing totals every column the window's totals row
    // sums, each equal to its rows (two bills, so no total is a row).
    void listingTotalsTheScreensColumns()
    {
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,TotMiztaber,Mam) VALUES ('P1','T1',2,'%1',25000,17)")
                       .arg(m_month));
        m_db->exec(QStringLiteral("UPDATE ctHH SET AmountToReduce=1500 WHERE Pr='P1' AND Tpr='T1'"));
        open(2);
        QStringList onScreen;
        for (QLineEdit *edit : form().TotalsPanel->findChildren<QLineEdit *>())
            if (!edit->isHidden())
                onScreen << edit->objectName().mid(int(qstrlen("TotalDBEdit_"))).toLower();
        QVERIFY(onScreen.contains(QStringLiteral("totexpected")));
        PrintEntryWalk walk;
        walk.Run(QStringLiteral("listing"), [this] { QTest::mouseClick(form().SpeedButton9, Qt::LeftButton); },
                 form().SpeedButton9);
        QCOMPARE(walk.Printouts(), size_t(1));
        QStringList printed;
        for (const KeptTotal &t : walk.Kept().front().totals)
            printed << t.field.toLower();
        for (const QString &field : onScreen)
            QVERIFY2(printed.contains(field), qPrintable(field + QStringLiteral(" has no printed total; printed: ")
                                                         + printed.join(QLatin1Char(','))));
        const QStringList faults = walk.cut + walk.missing + walk.totals;
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QVERIFY(walk.totalsChecked >= onScreen.size());
    }

    void englishCaptions()
    {
        HebrewInterface = false;
        open();
        QCOMPARE(form().windowTitle(), QStringLiteral("Income follow-up"));
        QCOMPARE(form().layoutDirection(), Qt::LeftToRight);
        QCOMPARE(form().BitBtn4->toolTip(), QStringLiteral("Send Email"));
        QVERIFY(form().NukGrid1->ColumnGroupCaptions().contains(QStringLiteral("Invoices generated")));
        QCOMPARE(form().ListingHeading().split(QLatin1Char('\r')).first(), QStringLiteral("Project- <All>"));
    }

    // The sub-project window's menu item asks the module, whose planning
    // facet answers with this window, on the module.
    void openedThroughTheModule()
    {
        HebrewInterface = false;
        QCOMPARE(m_dm->PaymentsFollowUp, static_cast<TPaymentsFollowUp *>(DM_tkz));
        QString shown;
        bool modal = false, maximised = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *form = qobject_cast<TMaakavHahnasot *>(w); form && form->isVisible()) {
                    shown = form->windowTitle();
                    // The window behind waits while it is open: it is not
                    // opened a second time from there.
                    modal = QApplication::activeModalWidget() == form;
                    maximised = form->isMaximized();
                    form->reject();
                }
        });
        watch.start(10);
        m_dm->PaymentsFollowUpService().ShowPaymentsFollowUp(nullptr);
        QCOMPARE(shown, QStringLiteral("Income follow-up"));
        QVERIFY(modal);
        QVERIFY(maximised);
    }
};

QTEST_MAIN(tst_MaakavHahnasot)
#include "tst_MaakavHahnasot.moc"

// Supplier bills on a real database, through the main window's bills view
// and the bill form offscreen: numbering, pulling and releasing invoices,
// deletion, the closing rules, the work month and the refusals.
#include "dunra/documents/BillForm.h"
#include "dunra/documents/BillFrame.h"
#include "dunra/documents/BillRules.h"
#include "dunra/documents/CopyHm.h"
#include "dunra/documents/DM.h"
#include "dunra/documents/HmFrame.h"
#include "dunra/documents/Main.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "platform/db/LocalServer.h"
#include "tests/dunra/documents/ScriptedClock.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/dunra/documents/ScriptedInvoiceFormServices.h"
#include "tests/dunra/documents/ScriptedMainServices.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/NukListBox.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/NukGrid.h"

#include <QTest>
#include <memory>

using Dunra::TBillForm;

class tst_Bills : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    ScriptedClock m_clock;
    ScriptedMainServices m_services;
    ScriptedInvoiceFormServices m_formServices;
    std::unique_ptr<Dunra::TDM> m_dm;
    std::unique_ptr<Dunra::TMain> m_main;

    Dunra::TBillFrame &frame() { return *m_main->Bills; }
    TBillForm &form() { return *frame().BillForm; }
    QVariant value(const QString &sql) { return m_db->value(sql); }
    void makeWindow()
    {
        m_main = std::make_unique<Dunra::TMain>(*m_dm, m_services, m_formServices);
        m_main->resize(1366, 700);
        m_main->FormShow();
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
        QTest::mouseClick(m_main->SpeedButton8, Qt::LeftButton);
        QCOMPARE(m_main->View(), Dunra::TMain::TView::Bills);
    }
    // A new bill of P1 and supplier 7 saved in the bill form, which then
    // runs the script and closes as the user closes it.
    void newBill(const std::function<void()> &script)
    {
        frame().RunBillForm = [&](TBillForm &f) {
            f.show();
            m_dm->Tb_Bills->FieldByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
            m_dm->Tb_Bills->FieldByName(QStringLiteral("Spk")).SetAsInteger(7);
            QTest::mouseClick(f.SpeedButton3, Qt::LeftButton); // save
            script();
            QTest::mouseClick(f.SpeedButton6, Qt::LeftButton); // close
            return f.result();
        };
        QTest::mouseClick(m_main->SpeedButton5, Qt::LeftButton);
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedDunraUi();
        m_clock = ScriptedClock();
        m_dm = std::make_unique<Dunra::TDM>(m_ui, m_clock);
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET DunraDfltTkufa=0"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0),('P2','Mall',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Cement'),(8,'Steel')"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName,FullName) VALUES ('dana','Dana Levi')"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar) VALUES ('P1',7,'H1','2026-01-05'),('P1',7,'H2','2026-01-06'),"
            "('P1',7,'H3','2026-01-07'),('P2',7,'H1','2026-01-07')"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Kam,Failed) VALUES ('P1',7,'H1',1,1,0),('P1',7,'H2',1,1,0),"
            "('P1',7,'H2',2,1,2),('P1',7,'H3',1,1,0)"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Hm")).toInt(), 4);
    }
    void cleanup()
    {
        m_main.reset();
        m_dm.reset();
        m_db.reset();
    }

    // The bill as the user reopens it: its invoices' submitted total with
    // VAT (typed, else from the lines), the work month as "mm/yy" after the
    // bills were opened again; a bill without a supplier is refused naming
    // the field, before the server.
    void billShownAndRefused()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.Bills (Pr,Spk,Num,Tar,Mon) VALUES ('P1',7,3,'2026-12-01','2026-11-15');"
                                  "UPDATE nuk.Hm SET Bill=3,AhuzMam=17 WHERE Pr='P1' AND Hm IN ('H1','H3');"
                                  "UPDATE nuk.Hm SET TotMugashWithMam=999 WHERE Pr='P1' AND Hm='H3';"
                                  "UPDATE nuk.HmDet SET KamMugash=10,PrcMugash=100 WHERE Pr='P1' AND Hm='H1'"));
        TNukTable &bills = *m_dm->Tb_Bills;
        for (int round = 0; round < 2; ++round) {
            bills.Close();
            bills.Open();
            m_dm->Tb_BillsDet->Close();
            m_dm->Tb_BillsDet->Open();
            QVERIFY(bills.Locate(QStringLiteral("Num"), 3));
            QCOMPARE(bills.FieldByName(QStringLiteral("Mon")).DisplayText(), QStringLiteral("11/26"));
        }
        TNukTable &det = *m_dm->Tb_BillsDet;
        QCOMPARE(det.RecordCount(), 2);
        QVERIFY(det.Locate(QStringLiteral("Hm"), QStringLiteral("H1")));
        QCOMPARE(det.FieldByName(QStringLiteral("TotMugashShown")).DisplayText(), QStringLiteral("1,170.00"));
        QVERIFY(det.Locate(QStringLiteral("Hm"), QStringLiteral("H3")));
        QCOMPARE(det.FieldByName(QStringLiteral("TotMugashShown")).AsFloat(), 999.0);
        // No supplier: named, nothing reaches the database.
        bills.Insert();
        bills.FieldByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
        bills.FieldByName(QStringLiteral("Spk")).Clear();
        QVERIFY_THROWS_EXCEPTION(NukAbort, bills.Post());
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("חלה חובת הזנה על שדה \"ספק\"")});
        bills.Cancel();
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Bills")).toInt(), 1);
    }

    // The first bill of a project and supplier is 1, the next the highest
    // + 1; a second user numbering at the same time gets another number.
    void numbering()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.Bills (Pr,Spk,Num,Tar,Mon) VALUES ('P2',7,5,'2026-01-01','2025-12-15')"));
        makeWindow();
        newBill([] {});
        QCOMPARE(value(QStringLiteral("SELECT string_agg(Pr||'/'||Num,',' ORDER BY Pr,Num) FROM nuk.Bills")).toString(),
                 QStringLiteral("P2/5"));
        // Saved without invoices: gone at close. Now one with an invoice.
        m_ui.answers = {};
        newBill([&] {
            form().RunPick = [](Dunra::TCopyHm &pick) {
                pick.Hm->Locate(QStringLiteral("Hm"), QStringLiteral("H1"));
                return true;
            };
            QCOMPARE(form().PullInvoices(), 1);
        });
        QCOMPARE(value(QStringLiteral("SELECT Bill FROM nuk.Hm WHERE Pr='P1' AND Hm='H1'")).toInt(), 1);
        // Another project's numbers do not count; the next of P1/7 is 2.
        m_db->exec(QStringLiteral("UPDATE nuk.Bills SET Num=4 WHERE Pr='P1'; UPDATE nuk.Hm SET Bill=4 WHERE Pr='P1' AND Hm='H1'"));
        frame().RefreshList();
        m_dm->Tb_Bills->Insert();
        m_dm->Tb_Bills->FieldByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
        m_dm->Tb_Bills->FieldByName(QStringLiteral("Spk")).SetAsInteger(7);
        QCOMPARE(m_dm->Tb_Bills->FieldByName(QStringLiteral("Num")).AsInteger(), qint64(5));

        // The other user: a session of its own asks while ours is unsaved.
        DbConnection other(QStringLiteral("OtherUser"));
        other.setConnectionString(
            QStringLiteral("Provider=QPSQL;Data Source=%1;Port=%2;Database=%3;initial catalog=nuk;User Id=%4")
                .arg(m_db->server().socketDir)
                .arg(m_db->server().port)
                .arg(m_db->name(), LocalServer::superUser()));
        other.open();
        std::unique_ptr<TNukTable> theirs(NewNukTable(m_dm->DB));
        theirs->SetTableName(QStringLiteral("Bills"));
        theirs->CachedConnection = &other;
        theirs->Open();
        theirs->Insert();
        theirs->FieldByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
        theirs->FieldByName(QStringLiteral("Spk")).SetAsInteger(7);
        QCOMPARE(NextFieldNumber(*theirs, QStringLiteral("Num"), QStringLiteral("Pr,Spk")), qint64(6));
        theirs->Cancel();
        m_dm->Tb_Bills->Cancel();
    }

    // Three marked invoices, one with an exceptional line: two are added;
    // an invoice of another project with the same number stays free.
    // Deleting the bill frees them for other bills.
    void pullAndDelete()
    {
        makeWindow();
        newBill([&] {
            form().RunPick = [](Dunra::TCopyHm &pick) {
                // The list shows each invoice's payment state as the user
                // reads it.
                pick.Hm->Locate(QStringLiteral("Hm"), QStringLiteral("H2"));
                if (pick.Hm->FieldByName(QStringLiteral("FailedCount")).DisplayText() != QStringLiteral("לא"))
                    return false;
                QTest::keyClick(&pick, Qt::Key_A, Qt::ControlModifier);
                return pick.NukGrid1->SelectedRows().size() == 3;
            };
            QCOMPARE(form().PullInvoices(), 2);
            QCOMPARE(m_dm->Tb_BillsDet->RecordCount(), 2);
            // With invoices the key boxes are locked.
            QVERIFY(!form().PrBox->isEnabled() && !form().NumEdit->isEnabled());
        });
        QCOMPARE(value(QStringLiteral("SELECT string_agg(Pr||Hm||':'||COALESCE(CAST(Bill AS text),'-'),',' ORDER BY Pr,Hm) "
                                      "FROM nuk.Hm")).toString(),
                 QStringLiteral("P1H1:1,P1H2:-,P1H3:1,P2H1:-"));
        // Delete from the main window, refused once, then agreed.
        frame().RefreshList();
        QVERIFY(m_dm->Tb_Bills->Locate(QStringLiteral("Pr;Num"), QVariantList{QStringLiteral("P1"), 1}));
        m_ui.answers = {false};
        QTest::mouseClick(m_main->SpeedButton10, Qt::LeftButton);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Bills")).toInt(), 1);
        QCOMPARE(m_ui.questions.last(), QStringLiteral("האם ברצונך למחוק את חשבון הספק?"));
        QTest::mouseClick(m_main->SpeedButton10, Qt::LeftButton);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Bills")).toInt(), 0);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Hm WHERE Bill IS NOT NULL")).toInt(), 0);
    }

    // Releasing the last invoice and closing deletes the bill; another
    // user's empty bill (being filled right now) is kept.
    void closingKeepsOtherBills()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.Bills (Pr,Spk,Num,Tar,Mon) VALUES ('P1',8,1,'2026-01-01','2025-12-15')"));
        makeWindow();
        newBill([&] {
            // The form covers the main window.
            QCOMPARE(form().geometry(), m_main->geometry());
            form().RunPick = [](Dunra::TCopyHm &pick) {
                pick.Hm->Locate(QStringLiteral("Hm"), QStringLiteral("H3"));
                return true;
            };
            QCOMPARE(form().PullInvoices(), 1);
            QVERIFY(form().SpeedButton8->isEnabled());
            QTest::mouseClick(form().SpeedButton8, Qt::LeftButton); // release
            QCOMPARE(m_dm->Tb_BillsDet->RecordCount(), 0);
            QVERIFY(form().PrBox->isEnabled());
        });
        QCOMPARE(value(QStringLiteral("SELECT string_agg(Pr||'/'||Spk||'/'||Num,',') FROM nuk.Bills")).toString(),
                 QStringLiteral("P1/8/1"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Hm WHERE Bill IS NOT NULL")).toInt(), 0);
    }

    // A new bill's work month is the 15th of the month before its date;
    // the spinner on an empty month does the same, then steps a month.
    void workMonth()
    {
        m_clock.day = QDate(2026, 3, 2);
        makeWindow();
        frame().RunBillForm = [&](TBillForm &f) {
            f.show();
            TNukTable &b = *m_dm->Tb_Bills;
            if (b.FieldByName(QStringLiteral("Mon")).AsDateTime().date() != QDate(2026, 2, 15))
                return -1;
            b.FieldByName(QStringLiteral("Tar")).SetAsDateTime(QDateTime(QDate(2026, 1, 10), QTime(0, 0)));
            b.FieldByName(QStringLiteral("Mon")).Clear();
            QTest::mouseClick(f.MonthUp, Qt::LeftButton);
            if (b.FieldByName(QStringLiteral("Mon")).AsDateTime().date() != QDate(2025, 12, 15))
                return -2;
            QTest::mouseClick(f.MonthUp, Qt::LeftButton);
            if (f.MonEdit->text() != QStringLiteral("1/26"))
                return -3;
            QTest::mouseClick(f.MonthDown, Qt::LeftButton);
            QTest::mouseClick(f.MonthDown, Qt::LeftButton);
            if (b.FieldByName(QStringLiteral("Mon")).AsDateTime().date() != QDate(2025, 11, 15))
                return -4;
            QTest::mouseClick(f.SpeedButton4, Qt::LeftButton); // cancel
            QTest::mouseClick(f.SpeedButton6, Qt::LeftButton);
            return 0;
        };
        QCOMPARE(frame().OpenBill(true), false);
        QCOMPARE(form().result(), 0);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Bills")).toInt(), 0);
    }

    // A frozen supplier and an inactive project are refused.
    void refusals()
    {
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,Sug_IsSpk,Mukpe,IsPortal) VALUES (8,1,1,0); UPDATE nuk.Pr SET Active=0 WHERE Pr='P2'"));
        makeWindow();
        m_dm->Tb_Bills->Insert();
        m_dm->Tb_Bills->FieldByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
        QVERIFY_THROWS_EXCEPTION(NukAbort,
                                 m_dm->Tb_Bills->FieldByName(QStringLiteral("Spk")).SetAsInteger(8));
        QCOMPARE(m_ui.messages.last(), QStringLiteral("ספק מוקפא. לא ניתן להזין חשבון."));
        m_dm->Tb_Bills->FieldByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P2"));
        m_dm->Tb_Bills->FieldByName(QStringLiteral("Spk")).SetAsInteger(7);
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_Bills->Post());
        QCOMPARE(m_ui.messages.last(), QStringLiteral("פרויקט לא פעיל"));
        m_dm->Tb_Bills->Cancel();
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Bills")).toInt(), 0);
    }

    // The list follows the window's project, supplier and months; with the
    // months on all, bills of every month are listed.
    // Above level 1 the bills are read only; at level 3 their frame is
    // not shown.
    void accessLevels()
    {
        for (int level : {1, 2, 3}) {
            m_ui.levels[QStringLiteral("DunraSugBill")] = level;
            makeWindow();
            QCOMPARE(frame().isVisible(), level < 3);
            QCOMPARE(m_dm->Tb_Bills->ReadOnlySet(), level > 1);
            m_main.reset();
        }
    }

    void listing()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.Bills (Pr,Spk,Num,Tar,Mon) VALUES ('P1',7,1,'2026-01-01','2025-12-15'),"
                                  "('P1',7,2,'2026-02-01','2026-01-15'),('P1',8,1,'2026-02-01','2026-01-15'),"
                                  "('P2',7,1,'2026-02-01','2026-01-15')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Bill) VALUES ('P1',7,'X1',1),('P1',7,'X2',2),('P1',8,'X3',1),"
                                  "('P2',7,'X4',1)"));
        makeWindow();
        auto listed = [&] {
            m_main->RefreshView();
            QStringList out;
            for (m_dm->Tb_Bills->First(); !m_dm->Tb_Bills->Eof(); m_dm->Tb_Bills->Next())
                out << m_dm->Tb_Bills->FieldByName(QStringLiteral("Pr")).AsString() + QLatin1Char('/') +
                           m_dm->Tb_Bills->FieldByName(QStringLiteral("Spk")).AsString() + QLatin1Char('/') +
                           m_dm->Tb_Bills->FieldByName(QStringLiteral("Num")).AsString();
            out.sort();
            return out;
        };
        m_main->FromMonth = m_main->ToMonth = MaxDate();
        QCOMPARE(listed(), (QStringList{"P1/7/1", "P1/7/2", "P1/8/1", "P2/7/1"}));
        m_main->FromMonth = m_main->ToMonth = QDate(2026, 1, 1);
        QCOMPARE(listed(), (QStringList{"P1/7/2", "P1/8/1", "P2/7/1"}));
        // The grid shows the month as the user reads it, and the bill's
        // invoices below it.
        m_dm->Tb_Bills->Locate(QStringLiteral("Pr;Spk;Num"), QVariantList{QStringLiteral("P1"), 7, 2});
        QCOMPARE(m_dm->Tb_Bills->FieldByName(QStringLiteral("Mon")).DisplayText(), QStringLiteral("1/26"));
        QCOMPARE(m_dm->Tb_BillsDet->FieldByName(QStringLiteral("Hm")).AsString(), QStringLiteral("X2"));
        // A refresh stands on the same bill.
        m_main->RefreshView();
        QCOMPARE(m_dm->Tb_Bills->FieldByName(QStringLiteral("Pr")).AsString() + QLatin1Char('/') +
                     m_dm->Tb_Bills->FieldByName(QStringLiteral("Spk")).AsString() + QLatin1Char('/') +
                     m_dm->Tb_Bills->FieldByName(QStringLiteral("Num")).AsString(),
                 QStringLiteral("P1/7/2"));
        QCOMPARE(m_dm->Tb_BillsDet->FieldByName(QStringLiteral("Hm")).AsString(), QStringLiteral("X2"));
        QVERIFY(frame().NukGrid2->isVisible());
        QVERIFY(frame().NukGrid2->geometry().bottom() < frame().NukGrid1->geometry().top());
    }

    // "הצג חשבון" in the invoices view shows the invoice's own bill in the
    // bill form; the bills view then lists all its bills again. An invoice
    // in no bill shows nothing.
    void invoiceShowsItsBill()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.Bills (Pr,Spk,Num,Tar,Mon) VALUES ('P1',7,1,'2026-01-01','2025-12-15'),"
                                  "('P1',7,2,'2026-02-01','2026-01-15')"));
        m_db->exec(QStringLiteral("UPDATE nuk.Hm SET Bill=2 WHERE Pr='P1' AND Spk=7 AND Hm='H2'"));
        makeWindow();
        QTest::mouseClick(m_main->SpeedButton2, Qt::LeftButton);
        QCOMPARE(m_main->View(), Dunra::TMain::TView::Invoices);
        QVERIFY(m_main->HmFrame->SpeedButton9->isVisible());
        QVERIFY(m_main->HmFrame->SpeedButton9->isEnabled());
        QVariantList shown;
        frame().RunBillForm = [&](TBillForm &) {
            const TNukTable &b = *m_dm->Tb_Bills;
            shown = {b.FieldByName(QStringLiteral("Pr")).Value(), b.FieldByName(QStringLiteral("Spk")).Value(),
                     b.FieldByName(QStringLiteral("Num")).Value()};
            return int(QDialog::Rejected);
        };
        QVERIFY(m_dm->Tb_Hm2->Locate(QStringLiteral("Pr;Spk;Hm"), QVariantList{QStringLiteral("P1"), 7, QStringLiteral("H2")}));
        QTest::mouseClick(m_main->HmFrame->SpeedButton9, Qt::LeftButton);
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown[0].toString(), QStringLiteral("P1"));
        QCOMPARE(shown[1].toInt(), 7);
        QCOMPARE(shown[2].toInt(), 2);
        QCOMPARE(m_dm->Tb_Bills->RecordCount(), 2);
        shown.clear();
        QVERIFY(m_dm->Tb_Hm2->Locate(QStringLiteral("Pr;Spk;Hm"), QVariantList{QStringLiteral("P1"), 7, QStringLiteral("H1")}));
        QTest::mouseClick(m_main->HmFrame->SpeedButton9, Qt::LeftButton);
        QVERIFY(shown.isEmpty());
        QVERIFY(m_ui.messages.isEmpty());
    }
};

QTEST_MAIN(tst_Bills)
#include "tst_Bills.moc"

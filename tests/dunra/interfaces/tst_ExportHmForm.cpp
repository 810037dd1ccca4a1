// The coding window and the contractor charges window of an invoice,
// reached from the invoice window as a user reaches them, on a real
// database with stand-in schemas for the outside budget tables.
#include "dunra/interfaces/ExportHiuvimForm.h"
#include "dunra/interfaces/ExportHmForm.h"
#include "dunra/interfaces/InvoiceWindowServices.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/HmForm.h"
#include "dunra/documents/InvoiceRules.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/dunra/documents/ScriptedMainServices.h"
#include "tests/support/ScriptedSupplierItemSearch.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/SpeedButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <memory>

// Drives the coding and charges windows through the invoice window's own buttons and checks what
// ends up in the database tables and on the screen. A fresh database, data module and invoice are
// built before each test. A test then sets the customer number, calls showInvoice and installs a
// handler in m_services, which receives the opened dialog and plays the user inside the button
// click. Refusals and questions pass through m_ui, where the test reads the messages and supplies
// the answers. The customer number and any change to the project's defaults are set before
// showInvoice, so that the window opens with them.
class tst_ExportHmForm : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    // Collects the messages the program shows and holds the answers to its questions, so no test
    // waits for a real message box.
    ScriptedDunraUi m_ui;
    ScriptedMainServices m_mainServices;
    std::unique_ptr<Dunra::TDM> m_dm;
    std::unique_ptr<Dunra::THmForm> m_form;
    // The tests assign handlers here after the window has been built and expect them to run, so
    // the window has to refer to this object and not keep a copy of it.
    Dunra::TInvoiceWindowServices m_services;
    ScriptedSupplierItemSearch m_search;

    void exec(const QString &sql) { m_db->exec(sql); }
    QVariant value(const QString &sql) { return m_db->value(sql); }
    // The number is cached, so writing it to Setup is not enough: without the reset a number read
    // earlier could still be in force.
    void customer(int number)
    {
        exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=%1").arg(number));
        ResetCustomerNumberCache();
    }
    // Closing and opening Tb_HmDet2 reads the lines again for the invoice just chosen. The window
    // is registered as the View before it is shown. A failed QVERIFY here returns from this helper
    // alone; the calling test still goes on.
    void showInvoice()
    {
        m_dm->Invoices->OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("H1"));
        m_dm->Tb_HmDet2->Close();
        m_dm->Tb_HmDet2->Open();
        m_form = std::make_unique<Dunra::THmForm>(*m_dm, m_mainServices, m_services, m_search);
        m_form->resize(1366, 740);
        m_dm->Invoices->View = m_form.get();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    static QString code(QComboBox *box) { return box->currentData().toString(); }
    // Selects by the stored code, not by the visible text. findData gives -1 when the code is not
    // in the list, so a choice missing from a filtered list fails here instead of silently
    // clearing the box.
    static void choose(QComboBox *box, const QVariant &data)
    {
        const int at = box->findData(data);
        QVERIFY(at >= 0);
        box->setCurrentIndex(at);
    }
    // Lists the codes in display order. An entry without a code, such as the blank first one,
    // comes out as an empty string.
    static QStringList codes(QComboBox *box)
    {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemData(i).toString();
        return list;
    }

private Q_SLOTS:
    // Maps the two outside schema names to the schemas that init creates. This runs once, before
    // the first test, and the values are written out at the latest when the QSettings object is
    // destroyed.
    void initTestCase()
    {
        QSettings settings;
        settings.beginGroup(QStringLiteral("ExportBudgetSchemas"));
        settings.setValue(QStringLiteral("tavin0"), QStringLiteral("tavin0"));
        settings.setValue(QStringLiteral("megabudgetsharedtables"), QStringLiteral("shared"));
    }
    void init()
    {
        // The expected messages and box texts below are compared with Hebrew literals.
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedDunraUi();
        m_dm = std::make_unique<Dunra::TDM>(m_ui);
        m_dm->DataModuleCreate();
        // The handlers capture locals of the test that set them by reference, so one left over
        // from a finished test would point at variables that no longer exist.
        m_services.ShowCodingForm = nullptr;
        m_services.ShowChargesForm = nullptr;
        // The rows are chosen to expose a missing filter: S1 and S2 have different children, A and
        // Z, so a fourth list showing Z under S1 would be wrong. Company C1 is tied to vendor type
        // T1, which has V1 and V2, while V3 belongs to T2.
        exec(QStringLiteral(
            "CREATE SCHEMA tavin0; CREATE SCHEMA shared;"
            "CREATE TABLE tavin0.tblLevel1 (Level1Code varchar(3), Level1Description varchar(50));"
            "CREATE TABLE tavin0.tblLevel2 (Level1Code varchar(3), Level2Code varchar(5), Level2Description varchar(50));"
            "CREATE TABLE tavin0.tblLevel3 (Level1Code varchar(3), Level2Code varchar(5), Level3Code varchar(10), "
            "Level3Description varchar(50));"
            "CREATE TABLE tavin0.tblLevel4 (Level1Code varchar(3), Level2Code varchar(5), Level3Code varchar(10), "
            "Level4Code varchar(5), Level4Description varchar(50));"
            "CREATE TABLE tavin0.tblLevel5 (Level1Code varchar(3), Level2Code varchar(5), Level3Code varchar(10), "
            "Level4Code varchar(5), Level5Code varchar(10), Level5Description varchar(50));"
            "CREATE TABLE shared.tblVendor (VendorTypeCode varchar(5), VendorCode varchar(10), VendorName varchar(50));"
            "INSERT INTO tavin0.tblLevel1 VALUES ('C1','Company');"
            "INSERT INTO tavin0.tblLevel2 VALUES ('C1','P01','Project');"
            "INSERT INTO tavin0.tblLevel3 VALUES ('C1','P01','S1','First'),('C1','P01','S2','Second');"
            "INSERT INTO tavin0.tblLevel4 VALUES ('C1','P01','S1','A','Works'),('C1','P01','S2','Z','Other');"
            "INSERT INTO tavin0.tblLevel5 VALUES ('C1','P01','S1','A','B','Concrete');"
            "INSERT INTO shared.tblVendor VALUES ('T1','V1','Cement Ltd'),('T1','V2','Pumps'),('T2','V3','Steel');"
            "INSERT INTO nuk.ExportLevel1ToVendor (Level1Code,VendorTypeCode) VALUES ('C1','T1')"));
        // C1 and P01 are the project's defaults, which the coding window fills in and locks.
        exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,RamdorLevel1Code,RamdorLevel2Code) VALUES "
                            "('P1','Tower',1,'C1','P01')"));
        exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Cement')"));
        exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,Sug_IsSpk,Mukpe,IsPortal) VALUES (7,1,0,0)"));
        exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash,SugSevev,AhuzMam,UserMazin) VALUES "
                            "('P1',7,'H1','2026-03-01','2026-03-15','2026-04-01',1,17,'dana')"));
        // One line of 22 at 100 gives the submitted total of 2,200 that the export row and the
        // charge percentage are checked against.
        exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Kam,Prc,KamMugash,PrcMugash) VALUES "
                            "('P1',7,'H1',1,22,100,22,100)"));
    }
    void cleanup()
    {
        // The window was built on a reference to the data module, and the data module works on the
        // database, so they are released in the reverse order of their creation.
        m_form.reset();
        m_dm.reset();
        m_db.reset();
    }

    // "..." of the control data opens the coding: the project's defaults
    // fill and lock company, project and the first clause; the lists below
    // follow the level above; OK writes the coding, the export row and the
    // block, and the invoice box turns "מעודכן". The tax-invoice box left as
    // it was does not touch the invoice.
    void codingFromTheWindow()
    {
        customer(1140);
        showInvoice();
        QVERIFY(m_form->Panel2->isVisible());
        QCOMPARE(m_form->DBEdit11->text(), QStringLiteral("חסר"));
        QVERIFY(!m_form->SpeedButton15->isEnabled());
        // The checks in the handler prove nothing if it is not called, so the flag is tested after
        // the click.
        bool shown = false;
        // Runs inside the click on NukListBtn7. A failed check leaves the lambda alone, and the
        // test continues after the click.
        m_services.ShowCodingForm = [&](Dunra::TExportHmForm &w) {
            shown = true;
            QCOMPARE(code(w.NukListBox[0]), QStringLiteral("C1"));
            QCOMPARE(code(w.NukListBox[1]), QStringLiteral("P01"));
            QCOMPARE(code(w.NukListBox[2]), QStringLiteral("S1"));
            QVERIFY(!w.NukListBox[0]->isEnabled() && !w.NukListBox[1]->isEnabled() && !w.NukListBox[2]->isEnabled());
            QVERIFY(w.NukListBox[3]->isEnabled());
            QCOMPARE(codes(w.NukListBox[3]), (QStringList{QString(), QStringLiteral("A")}));
            // Customers 1140/1750 take the vendor only from the defaults.
            QVERIFY(!w.NukListBox6->isEnabled());
            QVERIFY(w.CheckBox2->isChecked());
            choose(w.NukListBox[3], QStringLiteral("A"));
            QCOMPARE(codes(w.NukListBox[4]), (QStringList{QString(), QStringLiteral("B")}));
            choose(w.NukListBox[4], QStringLiteral("B"));
            // The box is locked for the user, but setCurrentIndex also works on a disabled box.
            // Its data is a pair, vendor type and then vendor code.
            choose(w.NukListBox6, QStringList{QStringLiteral("T1"), QStringLiteral("V1")});
            // Without a description the OK is refused, naming the box.
            QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
            QCOMPARE(m_ui.messages, QStringList{QStringLiteral("חובה להזין ערך: תאור חשבונית")});
            QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.HmExportData")).toInt(), 0);
            // The tab is deliberate: the description is expected in the export row with a space in
            // its place.
            w.DBMemo1->setPlainText(QStringLiteral("cement\tfor March"));
            // The tick and the text of Memo1 are read back below as HasumLeEishur and
            // HasumLeEishurRem, joined as "1/price to check".
            w.CheckBox1->setChecked(true);
            w.Memo1->setPlainText(QStringLiteral("price to check"));
            QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
            QCOMPARE(w.result(), int(QDialog::Accepted));
        };
        QTest::mouseClick(m_form->NukListBtn7, Qt::LeftButton);
        QVERIFY(shown);
        // The codes are joined in level order with the vendor last: C1, P01, S1, A, B, V1. A NULL
        // in one of them would make the whole result NULL and fail the comparison.
        QCOMPARE(value(QStringLiteral("SELECT Level1Code||Level2Code||Level3Code||Level4Code||Level5Code||VendorCode "
                                      "FROM nuk.HmExportData"))
                     .toString(),
                 QStringLiteral("C1P01S1ABV1"));
        QCOMPARE(value(QStringLiteral("SELECT Description FROM nuk.ExportHmData")).toString(),
                 QStringLiteral("cement for March"));
        // 22 × 100 = 2,200, so the invoice's 17 % is not part of this total.
        QCOMPARE(value(QStringLiteral("SELECT TotalMugash FROM nuk.ExportHmData")).toDouble(), 2200.0);
        QCOMPARE(value(QStringLiteral("SELECT HasumLeEishur||'/'||HasumLeEishurRem FROM nuk.Hm")).toString(),
                 QStringLiteral("1/price to check"));
        // CheckBox2 was left ticked, so both marks must still be unset; COALESCE lets an untouched
        // NULL count as 0.
        QCOMPARE(value(QStringLiteral("SELECT COALESCE(HeshEiska,0) FROM nuk.Hm")).toInt(), 0);
        QCOMPARE(value(QStringLiteral("SELECT COALESCE(WasMovedToHH,0) FROM nuk.Hm")).toInt(), 0);
        QCOMPARE(m_form->DBEdit11->text(), QStringLiteral("מעודכן"));
        QVERIFY(m_form->SpeedButton15->isEnabled());
    }

    // At customer 1310 the vendor is free among every vendor; unticking
    // "חשבונית מס" makes the invoice a deal invoice, and OK marks it moved to
    // accounting.
    void coding1310()
    {
        customer(1310);
        // Removes the defaults seeded by init, so the company box opens unlocked and empty.
        exec(QStringLiteral("UPDATE nuk.Pr SET RamdorLevel1Code=NULL,RamdorLevel2Code=NULL"));
        showInvoice();
        m_services.ShowCodingForm = [&](Dunra::TExportHmForm &w) {
            QVERIFY(w.NukListBox[0]->isEnabled() && w.NukListBox6->isEnabled());
            QCOMPARE(w.NukListBox6->count(), 4); // none + three vendors
            QCOMPARE(w.NukListBox[1]->count(), 1); // nothing under no company
            // The order matters: a list gets its codes from the choice above it, so choosing a
            // lower level first would not find its code.
            choose(w.NukListBox[0], QStringLiteral("C1"));
            choose(w.NukListBox[1], QStringLiteral("P01"));
            choose(w.NukListBox[2], QStringLiteral("S1"));
            choose(w.NukListBox[3], QStringLiteral("A"));
            choose(w.NukListBox[4], QStringLiteral("B"));
            // T2 is not tied to company C1, so accepting V3 shows that the vendor is not limited
            // by the company here.
            choose(w.NukListBox6, QStringList{QStringLiteral("T2"), QStringLiteral("V3")});
            w.DBMemo1->setPlainText(QStringLiteral("steel"));
            w.CheckBox2->setChecked(false);
            QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
        };
        QTest::mouseClick(m_form->NukListBtn7, Qt::LeftButton);
        QCOMPARE(value(QStringLiteral("SELECT VendorTypeCode||VendorCode FROM nuk.ExportHmData")).toString(),
                 QStringLiteral("T2V3"));
        QCOMPARE(value(QStringLiteral("SELECT HeshEiska FROM nuk.Hm")).toInt(), 1);
        QCOMPARE(value(QStringLiteral("SELECT WasMovedToHH FROM nuk.Hm")).toInt(), 1);
        QCOMPARE(value(QStringLiteral("SELECT IsMass FROM nuk.ExportHmData")).toInt(), 0);
    }

    // The charges window of a coded invoice: 1,000 + 10 % → 1,100, of
    // 2,200 → 50 %; the same vendor twice is refused; a change computes
    // again; a delete asks. An uncoded invoice is refused before any window.
    void charges()
    {
        customer(1140);
        showInvoice();
        // Must not run. QFAIL records the failure even though it returns from the lambda alone.
        m_services.ShowChargesForm = [&](Dunra::TExportHiuvimForm &) { QFAIL("shown for an uncoded invoice"); };
        // The window itself refuses, not only its disabled button.
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_form->ShowContractorCharges());
        QCOMPARE(m_ui.messages.size(), 1);
        QVERIFY(m_ui.messages.first().startsWith(QStringLiteral("חשבונית זו לא קודדה")));
        // Cleared so that the later count of one message covers just the refused duplicate vendor.
        m_ui.messages.clear();

        // Codes the invoice directly in the table, without going through the coding window.
        exec(QStringLiteral("INSERT INTO nuk.HmExportData (Pr,Spk,Hm,Level1Code,Level2Code,Level3Code,Level4Code,"
                            "Level5Code,VendorTypeCode,VendorCode,Description) VALUES "
                            "('P1',7,'H1','C1','P01','S1','A','B','T1','V1','cement')"));
        // No field is changed; the Post alone is expected to write the export row and enable the
        // charges button.
        m_dm->Tb_HmDet2->Edit();
        m_dm->Tb_HmDet2->Post(); // the save in the window writes the export row
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.ExportHmData")).toInt(), 1);
        QVERIFY(m_form->SpeedButton15->isEnabled());
        bool shown = false;
        m_services.ShowChargesForm = [&](Dunra::TExportHiuvimForm &w) {
            shown = true;
            // The window has to be really shown, because the click on a grid row below needs the
            // cell's laid-out position.
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QCOMPARE(w.LookToVendor->count(), 2); // the invoice's vendor type only
            choose(w.LookToVendor, QStringLiteral("V2"));
            // 1,000 plus 10 % is 1,100, and 1,100 of the invoice's 2,200 is 50 %.
            w.HiuvShikly->setText(QStringLiteral("1000"));
            w.TosefetAhuzim->setText(QStringLiteral("10"));
            w.Description->setText(QStringLiteral("pump hire"));
            QTest::mouseClick(w.AddButton, Qt::LeftButton);
            QCOMPARE(w.NukGrid1->rowCount(), 1);
            QCOMPARE(w.NukGrid1->item(0, 3)->text(), QStringLiteral("1,100"));
            QCOMPARE(value(QStringLiteral("SELECT Ahuz FROM nuk.HmExportHiuvim")).toDouble(), 50.0);
            // The boxes still hold vendor V2, so the second click tries the same vendor again: one
            // message, and still one row.
            QTest::mouseClick(w.AddButton, Qt::LeftButton);
            QCOMPARE(m_ui.messages.size(), 1);
            QCOMPARE(w.NukGrid1->rowCount(), 1);
            // A table takes its mouse events on the viewport. Clicking one cell selects the whole
            // row of five and loads the charge back into the boxes for editing.
            QTest::mouseClick(w.NukGrid1->viewport(), Qt::LeftButton, {},
                              w.NukGrid1->visualItemRect(w.NukGrid1->item(0, 1)).center());
            QCOMPARE(w.NukGrid1->selectedItems().size(), 5);
            QCOMPARE(w.HiuvShikly->text(), QStringLiteral("1000.00"));
            // With no addition the total falls back from 1,100 to the bare 1,000.
            w.TosefetAhuzim->setText(QStringLiteral("0"));
            QTest::mouseClick(w.UpdateButton, Qt::LeftButton);
            QCOMPARE(w.NukGrid1->item(0, 3)->text(), QStringLiteral("1,000"));
            // The answer has to be in place before the click, as the question is asked during it.
            // A no keeps the row, a yes removes it.
            m_ui.answers = {false};
            QTest::mouseClick(w.DeleteButton, Qt::LeftButton);
            QCOMPARE(w.NukGrid1->rowCount(), 1);
            m_ui.answers = {true};
            QTest::mouseClick(w.DeleteButton, Qt::LeftButton);
            QCOMPARE(w.NukGrid1->rowCount(), 0);
        };
        QTest::mouseClick(m_form->SpeedButton15, Qt::LeftButton);
        QVERIFY(shown);
        // The deletion must have reached the table, not just the grid.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.HmExportHiuvim")).toInt(), 0);
    }
};

// Supplies main with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_ExportHmForm)
#include "tst_ExportHmForm.moc"

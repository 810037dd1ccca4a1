// The bill details dialog: the payment dates the bill has, what is fixed
// once the bill went to accounting, the allocation number checked on OK
// only (a stored bad number never traps the user: Cancel closes with the
// record as it was).
#include "dizidu/bills/Bills.h"
#include "dizidu/bills/PaymenyInfo.h"
#include "dizidu/contracts/DM.h"

#include "BillsTestUi.h"

#include "business/CustomerNumber.h"
#include "business/MainProgramLookups.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "tests/support/ScriptedBillDialogs.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/NukListBox.h"
#include "ui/login/SecurityForm.h"

#include <QPushButton>
#include <QTest>
#include <memory>

// These tests open the real dialog on a bill stored by a helper and check its controls, its
// messages and the record behind it. Most build the form directly on the data module; the last one
// goes through EditBillDetails, so that the caller's handling of a cancelled dialog is covered
// too. Each test has its own database and data module, while the security form is created once for
// the whole class. A test has to call bill() before it builds the form, because the dialog works
// on the current bill row.
class tst_PaymenyInfo : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    BillsTestUi m_ui;
    std::unique_ptr<TDM> m_dm;

    // Stores bill 1 as issued and not final, then makes it the current row. The set argument is a
    // raw SQL assignment list applied before the tables are opened, so the dataset loads the final
    // values; an empty one keeps the defaults. A failed QVERIFY here leaves only this helper, and
    // the calling test goes on.
    void bill(const QString &set)
    {
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,MonHazmada,WasHufak,Sofi,Mam,TotMiztaber,"
                                  "HeshbonitTar) VALUES ('P1','W',1,'2024-02-15','2024-02-15',1,0,17,1000,'2024-03-01')"));
        if (!set.isEmpty())
            m_db->exec(QStringLiteral("UPDATE ctHH SET %1 WHERE Num=1").arg(set));
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("W")));
        m_dm->Bills->OpenBillsDataset(m_dm->Ds_Tpr);
        QVERIFY(m_dm->Tb_HH->Locate(QStringLiteral("Num"), 1));
    }
    // Reads the database and not the dataset, so unposted edits do not show. NULL comes back as an
    // empty string, which compares equal to QString(). The column name goes into the SQL as it is.
    QString stored(const char *column)
    {
        return m_db->value(QStringLiteral("SELECT COALESCE(CAST(%1 AS text),'') FROM ctHH WHERE Num=1").arg(QLatin1String(column)))
            .toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        InstallBillsFacet();
        CreateSecurityForm();
    }
    void cleanupTestCase() { DestroySecurityForm(); }
    void init()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,Status,Mash) "
                                  "VALUES ('P1','W',0,'Works','Builder',2,1,'M1')"));
        // The threshold is 500 from 2020. The helper's bill is for 1000 and dated 2024-03-01, so
        // it is above it, and the "missing" case depends on that.
        m_db->exec(QStringLiteral("INSERT INTO HakzaaTotal (Tar,Total) VALUES ('2020-01-01',500)"));
        if (!m_dm->Tb_Pr->Active())
            m_dm->Tb_Pr->Open();
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    void shownAndFixed_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<bool>("second");
        QTest::addColumn<bool>("third");
        QTest::addColumn<bool>("moved");
        QTest::newRow("one date") << QString() << false << false << false;
        QTest::newRow("two dates") << QStringLiteral("MoedTash2='2024-05-01'") << true << false << false;
        // Both later dates are set here, so this row also covers the third date field.
        QTest::newRow("moved to accounting") << QStringLiteral("MoedTash2='2024-05-01',MoedTash3='2024-06-01',MovedToHH=1")
                                             << true << true << true;
    }
    void shownAndFixed()
    {
        QFETCH(QString, set);
        QFETCH(bool, second);
        QFETCH(bool, third);
        QFETCH(bool, moved);
        bill(set);
        TPaymenyInfo form(*m_dm);
        form.show();
        // A child widget reports isVisible() as false until its window is shown, so the checks
        // below need the form on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.DBEdit5->isVisible(), second);
        QCOMPARE(form.DBEdit6->isVisible(), third);
        for (TNukListBox *box : {form.DBEdit3, form.DBEdit4})
            QCOMPARE(box->isReadOnly(), moved);
        // The invoice number, remarks and letters stay editable.
        QVERIFY(!form.DBEdit1->isReadOnly() && !form.DBEdit8->isReadOnly());
        // No approval stations: no approval-round type.
        QVERIFY(!form.NukListBox1->isVisible());
        // Closes without OK, so the allocation number check does not come into it.
        form.reject();
    }

    // OK checks the allocation number (with an invoice number): 8
    // characters, or none above the threshold, keep the dialog open with
    // the message; 9 characters pass.
    void allocationOnOk_data()
    {
        QTest::addColumn<QString>("invoice");
        QTest::addColumn<QString>("hakzaa");
        QTest::addColumn<QString>("message");
        // The lengths 8 and 9 sit on either side of the limit. An empty message column means that
        // OK must accept the bill.
        QTest::newRow("8 characters") << "INV-1" << "12345678" << "מספר הקצאה חייב להכיל לפחות 9 תווים.";
        QTest::newRow("missing above the threshold") << "INV-1" << "" << "חובה להזין מספר הקצאה";
        QTest::newRow("9 characters") << "INV-1" << "123456789" << "";
        QTest::newRow("no invoice: not checked") << "" << "12" << "";
    }
    void allocationOnOk()
    {
        QFETCH(QString, invoice);
        QFETCH(QString, hakzaa);
        QFETCH(QString, message);
        bill(QString());
        // The form is built directly here, so the test itself puts the record into edit mode. The
        // values stay unposted, which makes the dialog check the pending record and not the stored
        // one.
        m_dm->Tb_HH->Edit();
        m_dm->Tb_HH->FieldByName(QStringLiteral("Heshbonit")).SetAsString(invoice);
        m_dm->Tb_HH->FieldByName(QStringLiteral("Hakzaa")).SetAsString(hakzaa);
        TPaymenyInfo form(*m_dm);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Has to exist before the click, since it collects the text of the message box that OK may
        // raise.
        ModalDriver driver;
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        if (message.isEmpty()) {
            QCOMPARE(form.result(), 1);
            QVERIFY(driver.messages.isEmpty());
        } else {
            // Retries for a while, as the message may be recorded only after the click has
            // returned.
            QTRY_COMPARE(driver.messages, QStringList{message});
            QVERIFY(form.isVisible());
            // The record is still being edited, so the user can correct the number and press OK
            // again.
            QVERIFY(m_dm->Tb_HH->IsEditing());
        }
        form.reject();
        // Drops the unposted invoice and allocation numbers, whichever way the dialog ended.
        m_dm->Tb_HH->Cancel();
    }

    // A bad number already stored: Cancel closes and keeps the record.
    void cancelWithBadStoredNumber()
    {
        // Three characters together with an invoice number would be refused on OK, so closing here
        // proves that Cancel skips the check.
        bill(QStringLiteral("Heshbonit='INV-9',Hakzaa='123'"));
        ModalDriver driver;
        bool closed = false;
        ScriptedBillDialogs dialogs(*m_dm);
        // Runs in place of the dialog that EditBillDetails would open, and returns true only for
        // OK, as the caller expects.
        dialogs.detailsForm = [&] {
            TPaymenyInfo form(*m_dm);
            form.show();
            // Gives Cancel something to discard: Rem must still be empty in the database
            // afterwards.
            m_dm->Tb_HH->FieldByName(QStringLiteral("Rem")).SetAsString(QStringLiteral("changed"));
            QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
            // Read inside the lambda because the form is destroyed when it returns.
            closed = !form.isVisible();
            return form.result() == 1;
        };
        m_dm->Bills->EditBillDetails();
        QVERIFY(closed);
        QVERIFY(driver.messages.isEmpty());
        QVERIFY(!m_dm->Tb_HH->IsEditing());
        QCOMPARE(stored("Rem"), QString());
        QCOMPARE(stored("Hakzaa"), QStringLiteral("123"));
    }
};

QTEST_MAIN(tst_PaymenyInfo)
#include "tst_PaymenyInfo.moc"

// The advance payment order as printed: one page with the advance, its VAT
// and the total with VAT; the VAT rate fixed on the advance by the first
// print; the not-for-payment title of an unapproved expense advance.
#include "dizidu/bills/Bills.h"
#include "dizidu/bills/MikdamaRep.h"
#include "dizidu/contracts/ContractTerms.h"
#include "dizidu/contracts/DM.h"

#include "BillsTestUi.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/report/QRPrinter.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

// These tests lay the order out in memory and look for its texts, so nothing goes to a printer.
// Each test starts with a new database and data module, with contract W of project P1 and its
// advance 2 as the current rows. The report is given only the data module, so those current rows
// decide what is printed. Tests that change stored settings or rows do it with direct SQL, and
// reopen the tables where the loaded rows would be out of date.
class tst_MikdamaRep : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    BillsTestUi m_ui;
    // Declared after the database and the UI object, so it is destroyed before both even if
    // cleanup does not run.
    std::unique_ptr<TDM> m_dm;

    // Builds a new report on each call, so a second call in the same test is a real reprint. Texts
    // come from the first page only; pages receives the full page count.
    QStringList printed(int &pages)
    {
        TMikdamaRep report(*m_dm);
        report.Prepare();
        const TReportDocument &doc = report.QRPrinter()->Document();
        pages = doc.PageCount();
        // With no pages there is no pages[0] to read, so the caller gets an empty list.
        return pages ? doc.pages[0].Texts() : QStringList();
    }

private Q_SLOTS:
    void initTestCase() { InstallBillsFacet(); }
    void init()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // The cached number outlives a test's database: expenseLineDebited sets customer 1000,
        // which must not carry over into the next test.
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active,IsMihraz,PrGrpHH) VALUES ('P1','Tower',1,0,'3')"));
        // The contract's Hoz_MamSug of 91 selects this rate: 17% of the 10,000 advance is 1,700,
        // which makes 11,700 with VAT.
        m_db->exec(QStringLiteral("INSERT INTO Mam (Sug,Tar,Ahuz) VALUES (91,'2000-01-01',17)"));
        m_db->exec(QStringLiteral("INSERT INTO MashMasad (Mash,Teur,MashHH) VALUES ('M1','Iron','G1')"));
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug,Hoz_KblName,Hoz_MamSug,Hoz_Mik,Rnd_Alut,Tkz,Mash) VALUES "
                                  "('P1','W',0,'Works',2,'Builder',91,10,0,400000,'M1')"));
        // Mam is left out, so the advance has no rate of its own until an order is prepared.
        m_db->exec(QStringLiteral("INSERT INTO ctMikdamot (Pr,Tpr,Num,Mik,Tot,TotBasis,Rem) VALUES "
                                  "('P1','W',0,2,10000,10000,'first advance')"));
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
        // A failed check in init makes Qt Test skip the test function, so no test runs on the
        // wrong contract or advance.
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("W")));
        m_dm->Terms->OpenMikdamot();
        QVERIFY(m_dm->Tb_Mikdamot->Locate(QStringLiteral("Mik"), 2));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    void paymentOrder()
    {
        // The advance is not marked approved here; with this flag at 0 it still gets the ordinary
        // title.
        m_db->exec(QStringLiteral("UPDATE Setup SET ctForceEishurHH=0"));
        int pages = 0;
        QStringList texts = printed(pages);
        QCOMPARE(pages, 1);
        // QStringList::contains compares whole texts, so "1,700" is not satisfied by "11,700".
        for (const QString &t : {QStringLiteral("הוראת תשלום למקדמה מס' P1/W-2"), QStringLiteral("10,000"),
                                 QStringLiteral("1,700"), QStringLiteral("11,700"), QStringLiteral("מע\"מ 17%"),
                                 QStringLiteral("first advance"), QStringLiteral("Builder"),
                                 // the resource's accounting group under the project's group
                                 QStringLiteral("3G1")})
            QVERIFY2(texts.contains(t), qPrintable(t + QStringLiteral(" missing from ") + texts.join(QLatin1Char('|'))));
        QCOMPARE(m_db->value(QStringLiteral("SELECT Mam FROM ctMikdamot WHERE Mik=2")).toDouble(), 17.0);

        // The contract's VAT changes: the reprint keeps the advance's rate.
        m_db->exec(QStringLiteral("UPDATE Mam SET Ahuz=18"));
        // At the new 18% the total would be 11,800, so finding 11,700 shows that the stored rate
        // was used.
        texts = printed(pages);
        QVERIFY(texts.contains(QStringLiteral("11,700")));
        QCOMPARE(m_db->value(QStringLiteral("SELECT Mam FROM ctMikdamot WHERE Mik=2")).toDouble(), 17.0);
    }

    // Customers 1000 and 1070: a contract linked to the expense system is
    // debited on its expense group and clause.
    void expenseLineDebited()
    {
        m_db->exec(QStringLiteral("UPDATE Setup SET Kbl=1000,ctForceEishurHH=0;"
                                  "UPDATE Tpr SET ExpensePr=7,ExpenseGrp='G1',ExpenseSaif='S4';"
                                  "INSERT INTO zoredavov.ExpenseGrpInPr (Pr,ExpenseGrp,Teur) VALUES (7,'G1','Shell');"
                                  "INSERT INTO zoredavov.ExpenseSaifInPr (Pr,ExpenseGrp,ExpenseSaif,Teur) VALUES "
                                  "(7,'G1','S4','Concrete works')"));
        ResetCustomerNumberCache();
        // The contract was loaded by init before the UPDATE, so it is reopened, and then the
        // advances under it, to bring in the expense columns.
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("W")));
        m_dm->Terms->OpenMikdamot();
        QVERIFY(m_dm->Tb_Mikdamot->Locate(QStringLiteral("Mik"), 2));
        int pages = 0;
        const QStringList texts = printed(pages);
        QVERIFY2(texts.contains(QStringLiteral("קבוצה: G1 - Shell\nסעיף: S4 - Concrete works")),
                 qPrintable(texts.join(QLatin1Char('|'))));
    }

    // An advance moved to accounting gets no order.
    void movedAdvanceRefused()
    {
        m_db->exec(QStringLiteral("UPDATE ctMikdamot SET MovedToHH=1"));
        m_dm->Terms->OpenMikdamot();
        QVERIFY(m_dm->Tb_Mikdamot->Locate(QStringLiteral("Mik"), 2));
        QVERIFY(m_dm->BillPrints);
        // The refusal reaches the caller as NukAbort and the user as a message. The UI object is
        // shared by all tests of the class, so only its last message is compared.
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->BillPrintService().PrintAdvancePaymentOrder());
        QCOMPARE(m_ui.messages.last(), QStringLiteral("הועבר להנהח\"ש לא ניתן להפיק הוראת תשלום."));
    }

    // With the flag at 1 the title depends on Meushar: the warning while it is unset, the ordinary
    // title once it is 1. The advances table is not reopened between the two prints, so the report
    // has to pick up the approval from the database by itself.
    void unapprovedExpenseAdvance()
    {
        m_db->exec(QStringLiteral("UPDATE Setup SET ctForceEishurHH=1"));
        int pages = 0;
        const QStringList texts = printed(pages);
        QVERIFY(texts.contains(QStringLiteral("*** מקדמה לא מאושרת - לא לתשלום ***")));
        m_db->exec(QStringLiteral("UPDATE ctMikdamot SET Meushar=1"));
        QVERIFY(printed(pages).contains(QStringLiteral("הוראת תשלום למקדמה מס' P1/W-2")));
    }
};

QTEST_MAIN(tst_MikdamaRep)
#include "tst_MikdamaRep.moc"

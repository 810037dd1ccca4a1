// The small getters and texts of a bill: this month's amount rounded as the
// bill pages round it, the amount in the payment currency, the contractor
// of a bill, item-kind captions, the bills list's display formats and what
// a missing bill reads as.
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/DM.h"

#include "BillsTestUi.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

// Checks the values and texts that the bills object and the data module give for a contract
// prepared by SQL. init() builds a contract priced in one currency and paid in another, with a
// second version for bill 1. A test then adds its own bills, items or resources and calls
// openContract() before it asks for a value, since the getters work on the open contract. Results
// are compared as shown to the user, so they depend on the contract's rounding settings and on the
// Hebrew interface.
class tst_BillLookups : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    BillsTestUi m_ui;
    std::unique_ptr<TDM> m_dm;

    TBills &bills() { return *m_dm->Bills; }
    // The rounding is written to the contract before the tables are opened, so that the loaded row
    // already has it. Called without an argument it sets the amount decimals to 0, whatever the
    // test stored before.
    void openContract(int rndAlut = 0)
    {
        m_db->exec(QStringLiteral("UPDATE Tpr SET Rnd_Alut=%1 WHERE Tpr='T1'").arg(rndAlut));
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
    }

private Q_SLOTS:
    void initTestCase() { InstallBillsFacet(); }
    void init()
    {
        // The expected captions and payment texts are in Hebrew, and this switch is global.
        HebrewInterface = true;
        m_ui = BillsTestUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // Must come after the new database and before DataModuleCreate(), or a number cached by an
        // earlier test could be used.
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','p',1,0)"));
        // Priced in dollars, paid in shekels; version 1 is frozen with bill 1.
        m_db->exec(QStringLiteral("DELETE FROM Matbeot"));
        m_db->exec(QStringLiteral("INSERT INTO Matbeot (Matbea,Teur) VALUES (1,'דולר'),(2,'ש\"ח')"));
        // Version 0 is the current contract. Both versions have contractor -7, currency 1 for
        // prices and currency 2 for payment.
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug,Status,Hoz_Matbea,Hoz_Matbea_Tashlum,Hoz_KblCode,"
                                  "Hoz_KblName) VALUES ('P1','T1',0,'c',2,1,1,2,-7,'Builder'),"
                                  "('P1','T1',1,'c',2,1,1,2,-7,'Builder')"));
    }
    void cleanup()
    {
        // The data module has to let go of its tables before the database disappears.
        m_dm.reset();
        m_db.reset();
    }

    // This month's amount: the difference from the bill before, rounded to
    // the contract's amount decimals with halves away from zero.
    void amountThisMonth_data()
    {
        QTest::addColumn<int>("rnd");
        QTest::addColumn<double>("previous"); // bill 1; the bill asked is 2
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("amount");
        // Halves go away from zero here, so 1000.5 gives 1001; rounding to even, as the accounting
        // export does, would give 1000.
        QTest::newRow("half up") << 0 << 0.0 << 1000.5 << 1001.0;
        QTest::newRow("negative half away from zero") << 0 << 0.0 << -1000.5 << -1001.0;
        QTest::newRow("two decimals") << 2 << 0.0 << 85490.8549 << 85490.85;
        // 185490.5 less 100000 is 85490.5, which rounds up to 85491.
        QTest::newRow("difference from the bill before") << 0 << 100000.0 << 185490.5 << 85491.0;
    }
    void amountThisMonth()
    {
        QFETCH(int, rnd);
        QFETCH(double, previous);
        QFETCH(double, current);
        QFETCH(double, amount);
        // Six fixed decimals are needed: the default number format keeps six significant digits
        // and would turn 85490.8549 into 85490.9, spoiling the two-decimals row.
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,TotMiztaber) VALUES ('P1','T1',1,%1),('P1','T1',2,%2)")
                       .arg(previous, 0, 'f', 6)
                       .arg(current, 0, 'f', 6));
        openContract(rnd);
        QCOMPARE(bills().BillAmountThisMonth(2), amount);
    }

    // With a rate: the amount, the contract currency, the rate and the
    // amount to pay in the payment currency; no rate or a rate of 0: the
    // amount alone.
    void paymentTexts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("rate"); // SQL literal
        QTest::addColumn<QString>("text");
        // 7,000 in the contract currency divided by the rate 3.5 gives 2,000 to pay.
        const QString converted = QStringLiteral("7,000 דולר, לפי שער של 3.5 סה\"כ לתשלום - 2,000 ש\"ח");
        QTest::newRow("bill at 3.5") << "bill" << "3.5" << converted;
        QTest::newRow("bill without rate") << "bill" << "NULL" << "7,000";
        // A rate of 0 counts as no rate; dividing by it would give no usable amount.
        QTest::newRow("bill at rate 0") << "bill" << "0" << "7,000";
        QTest::newRow("framework bill at 3.5") << "framework" << "3.5" << converted;
        QTest::newRow("framework bill at rate 0") << "framework" << "0" << "7,000";
        QTest::newRow("advance at 3.5") << "advance" << "3.5" << converted;
        QTest::newRow("advance without rate") << "advance" << "NULL" << "7,000";
    }
    void paymentTexts()
    {
        QFETCH(QString, kind);
        QFETCH(QString, rate);
        QFETCH(QString, text);
        // The same rate goes into the bill, the framework bill and the advance; the kind then
        // decides which of them is read.
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,TashlumRate) VALUES ('P1','T1',1,%1)").arg(rate));
        m_db->exec(QStringLiteral("INSERT INTO ctHHFW (Pr,Tpr,Num,HoraatTash,TashlumRate) VALUES ('P1','T1',1,0,%1)").arg(rate));
        m_db->exec(QStringLiteral("INSERT INTO ctMikdamot (Pr,Tpr,Num,Mik,TashlumRate) VALUES ('P1','T1',0,1,%1)").arg(rate));
        openContract();
        // A kind that is neither bill nor framework is taken as an advance, here advance 1.
        const QString got = kind == QLatin1String("bill")        ? bills().PaymentAmountText(1, 7000)
                            : kind == QLatin1String("framework") ? bills().FWPaymentAmountText(1, 7000)
                                                                 : bills().AdvancePaymentAmountText(1, 7000);
        QCOMPARE(got, text);
    }

    // The bills list shows its amounts in the contract's amount format,
    // rates with four decimals.
    void listFormats_data()
    {
        QTest::addColumn<int>("rnd");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Zero is shown as blank when the contract has no decimals, but as 0.00 when it has two.
        QTest::newRow("no decimals, zero") << 0 << 0.0 << "";
        QTest::newRow("no decimals, rounded") << 0 << 1234.6 << "1,235";
        QTest::newRow("two decimals, zero") << 2 << 0.0 << "0.00";
    }
    void listFormats()
    {
        QFETCH(int, rnd);
        QFETCH(double, value);
        QFETCH(QString, text);
        // The default number format is enough here, since 1234.6 has only five digits.
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,TotMiztaber,TashlumRate) VALUES ('P1','T1',1,%1,3.5)")
                       .arg(value));
        openContract(rnd);
        bills().OpenBillsDataset(m_dm->Ds_Tpr);
        QCOMPARE(m_dm->Tb_HH->FieldByName(QStringLiteral("TotMiztaber")).DisplayText(), text);
        // The rate keeps its four decimals in every row, whatever the contract's amount rounding.
        QCOMPARE(m_dm->Tb_HH->FieldByName(QStringLiteral("TashlumRate")).DisplayText(), QStringLiteral("3.5000"));
    }

    // The bill of quantities in the contract's digits: a "%" item's
    // quantities shown and typed in percent, prices and amounts formatted.
    void itemDisplay()
    {
        m_db->exec(QStringLiteral("UPDATE Tpr SET SaLen=3,WithSa=1,Rnd_Kam=0,Rnd_Prc=2 WHERE Tpr='T1'"));
        // Item 001 is stored as fractions, 0.25 and 0.5, but must be shown as 25 and 50. Item 002
        // has an ordinary unit and no KamM.
        m_db->exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Kam,KamM,Sug,DoSikum,DoHan) VALUES "
                                  "('P1','T1',0,'001','Share','%',4938.4,0.25,0.5,1,1,1),"
                                  "('P1','T1',0,'002','Walls','m',12.5,3,NULL,1,1,1)"));
        openContract();
        m_dm->OpenKK(false);
        TNukTable &kk = *m_dm->Tb_KK;
        // Reads a field as the grid would show it, from whichever row is current at the time of
        // the call.
        const auto text = [&](const char *name) { return kk.FieldByName(QLatin1String(name)).DisplayText(); };
        QVERIFY(kk.Locate(QStringLiteral("Sa"), QStringLiteral("001")));
        QCOMPARE(text("Kam"), QStringLiteral("25"));
        QCOMPARE(text("KamM"), QStringLiteral("50"));
        QCOMPARE(text("Prc"), QStringLiteral("4,938.40"));
        // 4938.4 times 0.25 is 1234.6, shown as 1,235. The amount follows Kam with its stored
        // fraction; the shown 25 would make it a hundred times too large, and KamM would double
        // it.
        QCOMPARE(text("Shk"), QStringLiteral("1,235"));
        kk.Edit();
        // Typing goes the other way: 40 entered as percent must be stored as 0.4.
        kk.FieldByName(QStringLiteral("KamM")).SetText(QStringLiteral("40"));
        QCOMPARE(kk.FieldByName(QStringLiteral("KamM")).AsFloat(), 0.4);
        // Gives up the edit before moving on, so that the typed value is not saved with the row.
        kk.Cancel();
        QVERIFY(kk.Locate(QStringLiteral("Sa"), QStringLiteral("002")));
        // A missing quantity stays blank and is not shown as 0.
        QCOMPARE(text("KamM"), QString());
        QCOMPARE(text("Prc"), QStringLiteral("12.50"));
    }

    // A money resource counts no quantity; clearing the resource keeps the
    // factor.
    void resourceFactor_data()
    {
        QTest::addColumn<QString>("mash");
        QTest::addColumn<bool>("budgetClauses");
        QTest::addColumn<double>("factor");
        QTest::newRow("shekels") << "R1" << false << 0.0;
        // The unit here is a longer text that only contains the shekel sign, and it still counts
        // as money.
        QTest::newRow("shekel sign") << "R2" << false << 0.0;
        QTest::newRow("square metres") << "R3" << false << 1.0;
        // The same square-metre resource that gives 1 above gives 0 when budget clauses serve as
        // resources.
        QTest::newRow("budget clauses as resources") << "R3" << true << 0.0;
        // 7 is the factor the row starts with, so it must come through untouched.
        QTest::newRow("cleared") << "" << false << 7.0;
    }
    void resourceFactor()
    {
        QFETCH(QString, mash);
        QFETCH(bool, budgetClauses);
        QFETCH(double, factor);
        m_db->exec(QStringLiteral("INSERT INTO YmMasad (Ym,Teur) VALUES ('91','ש\"ח'),('92','אלף ₪'),('93','מ\"ר')"));
        m_db->exec(QStringLiteral("INSERT INTO MashMasad (Mash,Teur,Ym) VALUES ('R1','a','91'),('R2','b','92'),('R3','c','93')"));
        // A small dataset in memory stands for the item row; it has just the resource and its
        // factor, so the handler can be tested without opening a contract.
        TDataSet item;
        item.AddField(QStringLiteral("Mash"), TFieldType::ftString, 10);
        item.AddField(QStringLiteral("MashFac"), TFieldType::ftFloat);
        item.Open();
        item.Append();
        // Different from both 0 and 1, so the result shows whether the handler wrote a factor or
        // left it alone.
        item.FieldByName(QStringLiteral("MashFac")).SetAsFloat(7);
        item.FieldByName(QStringLiteral("Mash")).SetAsString(mash);
        // A global switch that init() does not reset, so it is put back right after the call and
        // before the comparison, which may leave the function early.
        YazamSysMode = budgetClauses;
        // Called directly, with the new resource already in the row, as the handler expects to
        // find it there.
        m_dm->Tb_KKMashChange(item.FieldByName(QStringLiteral("Mash")));
        YazamSysMode = false;
        QCOMPARE(item.FieldByName(QStringLiteral("MashFac")).AsFloat(), factor);
    }

    void itemKindCaption_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::newRow("actual payment") << 100 << "תש' בפועל";
        QTest::newRow("supplier charges") << 200 << "חיובי ספקים";
        QTest::newRow("contractor charges") << 300 << "חיובי קבלנים";
        QTest::newRow("from the kinds table") << 57 << "בדיקה";
        // Kind 58 has a row only for language 2, and the Hebrew interface does not fall back to
        // it.
        QTest::newRow("only in English there") << 58 << "";
        QTest::newRow("none") << 7 << "";
    }
    void itemKindCaption()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        // Clears the kinds used here, so that 7 surely has no caption and the two inserts below
        // cannot meet existing rows.
        m_db->exec(QStringLiteral("DELETE FROM ctSugSa WHERE Sug IN (7,57,58)"));
        m_db->exec(QStringLiteral("INSERT INTO ctSugSa (Sug,LengCode,Teur) VALUES (57,1,'בדיקה'),(58,2,'test')"));
        QCOMPARE(m_dm->ItemKindCaption(kind), caption);
    }

    // The contractor of a bill: the framework bill's, else the contract's
    // at the bill's version.
    void billContractor()
    {
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (-8,'Framework firm')"));
        // Bill 2 gets a payment row naming contractor -8, which must win over the contract's -7.
        // Bill 1 has no such row and falls back to the contract. Neither bill has a ctHH row, so
        // the contractor does not depend on one.
        m_db->exec(QStringLiteral("INSERT INTO ctHH_Tash (Pr,Tpr,Num,Tash,HHFW_Kbl) VALUES ('P1','T1',2,1,-8)"));
        openContract();
        QCOMPARE(bills().BillKblCode(1), -7);
        QCOMPARE(bills().CurrentBillKblName(1), QStringLiteral("Builder"));
        QCOMPARE(bills().BillKblCode(2), -8);
        QCOMPARE(bills().CurrentBillKblName(2), QStringLiteral("Framework firm"));
    }

    // A missing bill or value reads as 0, false, empty or no date.
    void missingReadsEmpty()
    {
        // Bill 1 exists with little more than its user name, while bill 9 does not exist, so both
        // an unset value and a missing row are tried.
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,UserName) VALUES ('P1','T1',1,'dana')"));
        openContract();
        QCOMPARE(bills().BillMam(9), 0.0);
        QCOMPARE(bills().BillMam(1), 0.0);
        QVERIFY(!bills().BillWorkMon(9).isValid());
        QVERIFY(!bills().BillIsFinal(9));
        // Bill 1 has no payment rows, so it counts as having no actual payment.
        QVERIFY(bills().BillHasNoTashBafoal(1));
        QCOMPARE(bills().ContractTeur(9), QString());
        // An unknown contract gives 0 instead of an error.
        QCOMPARE(bills().LastBillNukHit(QStringLiteral("P1"), QStringLiteral("T9")), 0.0);
        // No full name is stored for this user by the test, so the user name itself is returned.
        QCOMPARE(bills().BillProducerFullName(1), QStringLiteral("dana"));
        QVERIFY(!bills().HasSupplierInvoices(-7, QStringLiteral("P1")));
    }
};

// Field texts are read without showing a window, so a plain core application is enough.
QTEST_GUILESS_MAIN(tst_BillLookups)
#include "tst_BillLookups.moc"

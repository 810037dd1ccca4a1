// The budget checks of bills over the real schemas: the budget execution of
// a clause month by month (the month's last bill, increases, whole units
// halves away from zero, all or nothing also inside the bill production's
// transaction), the items reported without a link, and the expense row of a
// bill replaced in one transaction.
#include "dizidu/planning/DM_tkz.h"

#include "business/CustomerNumber.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/lib/QueryFactory.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/OverDivError.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QSqlQuery>
#include <QTest>
#include <memory>

// Runs the budget and expense calls of the planning module against a real database and compares
// the rows, messages and exceptions they leave. Before each test, init builds a new TestDatabase
// with project P1 and contract A, then a TDM over the scripted UI; cleanup takes both down again.
// A test adds its own rows by plain SQL, positions the data module with openContract and, where
// the current bill matters, opens the bills dataset, and only then calls the module through tkz().
// Seeding has to come before opening, since the datasets are positioned on the rows that the SQL
// wrote.
class tst_BillBudgetChecks : public QObject
{
    Q_OBJECT
private:
    // Declared before m_dm, so that even without cleanup the data module would be destroyed first
    // and the database after it.
    std::unique_ptr<TestDatabase> m_db;
    ScriptedContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;

    TDM_tkz &tkz() { return *DM_tkz; }
    // Moves the project table to P1, then closes and reopens the contract table so that columns
    // changed by plain SQL are read again. A failed QVERIFY returns from this helper only: the
    // test is marked failed, but its caller still runs on.
    void openContract(const QString &tpr)
    {
        m_dm->Tb_Pr->Open();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
    }
    // Flattens the execution rows of P1 into one line such as "2026-01=24.00 2026-03=16.00", so
    // that one comparison covers months, amounts and row count. Two rows for one month would show
    // as two entries. With no rows string_agg gives NULL, which becomes an empty string. The cast
    // is needed because PostgreSQL rounds to a given number of decimals only for numeric.
    QString execution()
    {
        return m_db
            ->value(QStringLiteral("SELECT string_agg(to_char(Mon,'YYYY-MM')||'='||round(CAST(Kam AS numeric),2), ' ' "
                                   "ORDER BY Mon) FROM tkzBtz WHERE Pr='P1'"))
            .toString();
    }
    // Clause 1 (budget 40 units in S1; one unit costs 100 of M1) and
    // contract A's item 0001 at 40, linked to it; January bills 1 and 2
    // report 50 and 60, March bill 3 reports the given quantity.
    void seedExecution(double march)
    {
        m_db->exec(QStringLiteral("INSERT INTO tkzSa (Pr,Num,Prk,TatPrk,Sa,Teur) VALUES ('P1',1,'01','02','003','בטון')"));
        m_db->exec(QStringLiteral("INSERT INTO tkzSp (Pr,Sp,Teur) VALUES ('P1','S1','קומה 1')"));
        // The budget row and the resource row below share the key Pakal 0, Num 1 with the clause;
        // the link row further down uses the same key to tie item 0001 to it.
        m_db->exec(QStringLiteral("INSERT INTO tkzKK (Pr,Pakal,Num,Sp,Kam) VALUES ('P1',0,1,'S1',40)"));
        m_db->exec(QStringLiteral("INSERT INTO tkzBpraz (Pr,Pakal,Num,Mash,Kam,Prc) VALUES ('P1',0,1,'M1',1,100)"));
        m_db->exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Kam,Prc,DoSikum,tkz_LoLekishur) VALUES "
                                  "('P1','A',0,'0001','יציקה',200,40,1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO tkzLinkToContracts (Pr,Tpr,Sa,Pakal,Num) VALUES ('P1','A','0001',0,1)"));
        // Bills 1 and 2 fall in the same month on purpose, so the calculation has to choose
        // between them; February has no bill at all.
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon) VALUES ('P1','A',1,'2026-01-15'),"
                                  "('P1','A',2,'2026-01-15'),('P1','A',3,'2026-03-15')"));
        // Quantities are running totals, not additions: March's 100 includes the 60 of January,
        // which is why only the difference is booked in March.
        m_db->exec(QStringLiteral("INSERT INTO ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','A',1,'0001',50),"
                                  "('P1','A',2,'0001',60),('P1','A',3,'0001',%1)")
                       .arg(march));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Installed once per run, before init creates the first data module.
        InstallBillsFacet();
        InstallPlanningFacet();
    }
    void init()
    {
        // The expected messages are compared as Hebrew text, so the interface language is set for
        // each test and not left to a default.
        HebrewInterface = true;
        // Empties the recorded messages, so that messages.value(0) in a test is the first message
        // of that test and not one left by an earlier data row.
        m_ui = ScriptedContractsUi();
        m_db = std::make_unique<TestDatabase>();
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','בניין',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug,Status,Mash,IsSp) VALUES "
                                  "('P1','A',0,'שלד',2,1,'M1',0)"));
        // The cache is state outside the data module and the database, so replacing those two does
        // not clear it; it is emptied before the new module starts.
        ResetCustomerNumberCache();
        m_dm = std::make_unique<TDM>(m_ui);
        m_dm->DataModuleCreate();
    }
    void cleanup()
    {
        // The data module goes first because it works on the database that is dropped next.
        m_dm.reset();
        m_db.reset();
    }

    // 60 · 40 / 100 = 24 in January (bill 2, the month's higher one), then
    // 100 · 40 / 100 = 40: 16 more in March; 40 against a budget of 40.
    void executionByMonth()
    {
        seedExecution(100);
        openContract(QStringLiteral("A"));
        tkz().UpdateDiziduExecution(QStringLiteral("P1"), QStringLiteral("A"));
        // The figures tell the possible mistakes apart: taking bill 1 for January would give 50 ·
        // 40 / 100 = 20, and adding both January bills would give 110 · 40 / 100 = 44.
        QCOMPARE(execution(), QStringLiteral("2026-01=24.00 2026-03=16.00"));
    }

    // 101.25 · 40 / 100 = 40.5: 41 whole units against 40 (halves to even
    // would pass); a zero-cost clause stops before anything is written.
    // Either way the former rows stay.
    void refusedExecutionKeepsFormerRows_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("error");
        QTest::newRow("over the budget")
            << "UPDATE ctDiv SET Kam=101.25 WHERE Num=3"
            << QStringLiteral("סעיף תקציבי- 01.02.003 בטון\rחלל- S1 קומה 1 (ביצוע:41.00 תקציב:40.00)");
        // The resource cost is the divisor in quantity · price / cost, so a zero has to be refused
        // before the division.
        QTest::newRow("resource cost 0")
            << "UPDATE tkzBpraz SET Prc=0"
            << QStringLiteral("NUK_תת פרויקט A סעיף- 0001 מקושר לסעיף תקציבי עם עלות משאב אפס.");
    }
    void refusedExecutionKeepsFormerRows()
    {
        QFETCH(QString, change);
        QFETCH(QString, error);
        seedExecution(100);
        openContract(QStringLiteral("A"));
        // This first run succeeds and writes the 24 and 16 that the refused second run must leave
        // untouched.
        tkz().UpdateDiziduExecution(QStringLiteral("P1"), QStringLiteral("A"));
        m_db->exec(change);
        QString raised;
        bool over = false;
        // The two refusals arrive as different exception types, and the flag records which one was
        // caught. If nothing is thrown, raised stays empty and the comparison below fails.
        try {
            tkz().UpdateDiziduExecution(QStringLiteral("P1"), QStringLiteral("A"));
        } catch (const TOverDivError &e) {
            over = true;
            raised = e.message();
        } catch (const NukError &e) {
            raised = e.message();
        }
        QCOMPARE(raised, error);
        // Only the over-budget text starts with this word; the zero-cost text starts with NUK_, so
        // that row expects a plain NukError.
        QCOMPARE(over, error.startsWith(QStringLiteral("סעיף")));
        QCOMPARE(execution(), QStringLiteral("2026-01=24.00 2026-03=16.00"));
    }

    // Inside the bill production's transaction an over-budget clause undoes
    // only its own rows: the bill's other writes and its flag stay.
    void overBudgetInsideTheProductionMarksTheBill()
    {
        seedExecution(100);
        openContract(QStringLiteral("A"));
        tkz().UpdateDiziduExecution(QStringLiteral("P1"), QStringLiteral("A"));
        m_db->exec(QStringLiteral("UPDATE ctDiv SET Kam=101.25 WHERE Num=3"));
        m_dm->Bills->OpenBillsDataset(m_dm->Ds_Tpr);
        // UpdateDiziduExecutionForBill takes no bill number, so bill 3 has to be the current row
        // of Tb_HH before it is called.
        QVERIFY(m_dm->Tb_HH->Locate(QStringLiteral("Num"), 3));
        {
            DbTransaction t(RequireConnection(m_dm->DB));
            // Stands for the other writes of a bill production. It is made before the budget check
            // in the same transaction, so undoing too much would lose it.
            ExecSql(m_dm->DB, QStringLiteral("UPDATE ctHH SET Rem='produced' WHERE Pr='P1' AND Tpr='A' AND Num=3"));
            // Unlike the direct call in the test above, this one must not throw when the clause is
            // over budget: an exception here would skip the commit and fail the test. The refusal
            // is reported through the UI instead.
            m_dm->UpdateDiziduExecutionForBill();
            t.commit();
        }
        // Both halves must survive the commit: the remark written before the check and the flag
        // set by it. A NULL in either column would make the whole concatenation NULL and fail the
        // comparison.
        QCOMPARE(m_db->value(QStringLiteral("SELECT Rem||'/'||OverKisui FROM ctHH WHERE Num=3")).toString(),
                 QStringLiteral("produced/1"));
        QCOMPARE(execution(), QStringLiteral("2026-01=24.00 2026-03=16.00"));
        QVERIFY(m_ui.messages.value(0).startsWith(QStringLiteral("סעיף תקציבי- 01.02.003")));
        QVERIFY(tkz().IsBillOverKisuiOf(QStringLiteral("P1"), QStringLiteral("A"), 3));
        // Bill 2 belongs to the same contract, so this shows that the flag is kept per bill.
        QVERIFY(!tkz().IsBillOverKisuiOf(QStringLiteral("P1"), QStringLiteral("A"), 2));
    }

    // Item 0001 at 10 × 5, reported 2 in bill 1; not linked unless said.
    void unlinkedReportedItems_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("reported");
        QTest::newRow("unlinked") << "" << true;
        // Each change from here on alters one condition of the reported case, so a failing row
        // names the condition that is not respected.
        QTest::newRow("linked") << "INSERT INTO tkzLinkToContracts (Pr,Tpr,Sa,Pakal,Num) VALUES ('P1','A','0001',0,1)"
                                << false;
        // The updates carry no WHERE, so they change the Num 0 and the Num 1 copy of the item or
        // contract alike.
        QTest::newRow("item not for linking") << "UPDATE ctKK SET tkz_LoLekishur=1" << false;
        QTest::newRow("price 0") << "UPDATE ctKK SET Prc=0" << false;
        QTest::newRow("contract quantity 0") << "UPDATE ctKK SET Kam=0" << false;
        QTest::newRow("nothing executed") << "UPDATE ctDiv SET Kam=0" << false;
        QTest::newRow("income contract") << "UPDATE Tpr SET Sug=1" << false;
        QTest::newRow("contract not for linking") << "UPDATE Tpr SET tkz_LoLekishur=1" << false;
    }
    void unlinkedReportedItems()
    {
        QFETCH(QString, change);
        QFETCH(bool, reported);
        // Contract and item are stored under Num 0 and again under Num 1 with the same terms, so
        // the result does not depend on which copy the check reads.
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug,Status,Mash,IsSp) VALUES "
                                  "('P1','A',1,'שלד',2,1,'M1',0)"));
        m_db->exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Kam,Prc,DoSikum,tkz_LoLekishur) VALUES "
                                  "('P1','A',0,'0001','יציקה',5,10,1,0),('P1','A',1,'0001','יציקה',5,10,1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon) VALUES ('P1','A',1,'2026-01-15')"));
        m_db->exec(QStringLiteral("INSERT INTO ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','A',1,'0001',2)"));
        if (!change.isEmpty())
            m_db->exec(change);
        // Opened after the change, so that the contract row already carries an altered Sug or
        // tkz_LoLekishur.
        openContract(QStringLiteral("A"));
        QCOMPARE(tkz().HasUnlinkedReportedItems(QStringLiteral("P1"), QStringLiteral("A"), 1), reported);
    }

    // Contract A tied to expense order (5, G, S, O) with bill 1 of items
    // 10 × 100 and 5 × 20: its updated value against the free balance of
    // the order's budget line, equal or 0.01 short.
    void expenseBudgetLimit_data()
    {
        QTest::addColumn<double>("shortBy");
        QTest::addColumn<bool>("refused");
        QTest::newRow("balance equal to the updated value") << 0.0 << false;
        QTest::newRow("balance 0.01 short") << 0.01 << true;
    }
    void expenseBudgetLimit()
    {
        QFETCH(double, shortBy);
        QFETCH(bool, refused);
        // Runs while only the Num 0 row exists; the Num 1 row inserted next brings the same order
        // key itself.
        m_db->exec(QStringLiteral("UPDATE Tpr SET ExpensePr=5,ExpenseGrp='G',ExpenseSaif='S',ExpenseOrderNum='O'"));
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug,Status,Mash,IsSp,ExpensePr,ExpenseGrp,ExpenseSaif,"
                                  "ExpenseOrderNum) VALUES ('P1','A',1,'שלד',2,1,'M1',0,5,'G','S','O')"));
        m_db->exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Kam,Prc,DoSikum,tkz_LoLekishur) VALUES "
                                  "('P1','A',0,'0001','a',10,100,1,0),('P1','A',0,'0002','b',5,20,1,0),"
                                  "('P1','A',1,'0001','a',10,100,1,0),('P1','A',1,'0002','b',5,20,1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon) VALUES ('P1','A',1,'2026-01-15')"));
        openContract(QStringLiteral("A"));
        m_dm->Bills->OpenBillsDataset(m_dm->Ds_Tpr);
        const double value = tkz().UpdatedContractValue(QStringLiteral("P1"), QStringLiteral("A"));
        // Pins the value at 10 · 100 + 5 · 20 = 1,100 before the balance is derived from it;
        // otherwise a wrong value would shift the balance along with it and go unnoticed.
        QCOMPARE(value, 1100.0);
        m_db->exec(QStringLiteral("INSERT INTO zoredavov.ExpenseZudevu (Pr,ExpenseGrp,ExpenseSaif,OrderNum,DetailNum,Amount) "
                                  "VALUES (5,'G','S','O',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO zoredavov.ExpenseSaifDetail (Pr,ExpenseGrp,ExpenseSaif,DetailNum,"
                                  "UpdatedQuantity,UpdatedPrice) VALUES (5,'G','S',1,1,%1)")
                       .arg(value - shortBy, 0, 'f', 2));
        bool aborted = false;
        // Only NukAbort counts as a refusal; another exception would leave the test as an error.
        // The reason is not in the exception but in the message recorded by the UI, checked below.
        try {
            tkz().CheckContractWithinExpenseDizidu();
        } catch (const NukAbort &) {
            aborted = true;
        }
        QCOMPARE(aborted, refused);
        // value(0) on an empty list gives an empty string, so the accepted case also proves that
        // no message was shown.
        QCOMPARE(m_ui.messages.value(0),
                 refused ? QStringLiteral("סכום החוזה המעודכן (כולל התיקרויות): 1,100 חורג מהתקציב.נא עדכן את גובה התקציב "
                                          "כדי לאשר את החשבון.")
                         : QString());
    }

    // The updated value with escalation: the last bill's escalation H 2,490,
    // the items T 800 × 500 = 400,000, and the rate P 3 % of the remainder
    // still to escalate R (400,000 less the 100,000 escalated already):
    // 2,490 + 400,000 + 3 · 300,000 / 100 = 411,490, against a balance equal
    // to it and 0.01 short.
    void updatedValueWithEscalation_data()
    {
        QTest::addColumn<double>("shortBy");
        QTest::addColumn<bool>("refused");
        QTest::newRow("balance equal to the updated value") << 0.0 << false;
        QTest::newRow("balance 0.01 short") << 0.01 << true;
    }
    void updatedValueWithEscalation()
    {
        QFETCH(double, shortBy);
        QFETCH(bool, refused);
        m_db->exec(QStringLiteral("UPDATE Tpr SET ExpensePr=5,ExpenseGrp='G',ExpenseSaif='S',ExpenseOrderNum='O'"));
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug,Status,Mash,IsSp,ExpensePr,ExpenseGrp,ExpenseSaif,"
                                  "ExpenseOrderNum) VALUES ('P1','A',1,'שלד',2,1,'M1',0,5,'G','S','O')"));
        m_db->exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Kam,Prc,DoSikum,DoHit,DoMik,DoHaf,tkz_LoLekishur) "
                                  "VALUES ('P1','A',0,'0001','a',800,500,1,1,0,0,0),('P1','A',1,'0001','a',800,500,1,1,0,0,0)"));
        // Nuk_Hit holds the 2,490 of escalation, Nuk_AhuzHit the rate of 3 and ForHit the 100,000
        // already escalated.
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,Nuk_Hit,Nuk_AhuzHit,ForHit) VALUES "
                                  "('P1','A',1,'2026-01-15',2490,3,100000)"));
        openContract(QStringLiteral("A"));
        m_dm->Bills->OpenBillsDataset(m_dm->Ds_Tpr);
        const double value = tkz().UpdatedContractValue(QStringLiteral("P1"), QStringLiteral("A"));
        // Escalating the full 400,000 instead of the remainder would give 2,490 + 400,000 + 12,000
        // = 414,490, so this figure proves that ForHit is deducted.
        QCOMPARE(value, 411490.0);
        m_db->exec(QStringLiteral("INSERT INTO zoredavov.ExpenseZudevu (Pr,ExpenseGrp,ExpenseSaif,OrderNum,DetailNum,Amount) "
                                  "VALUES (5,'G','S','O',1,0)"));
        // The fixed format with two decimals matters here: the default of six significant digits
        // would write 411489.99 as 411490, and the short balance would become an equal one.
        m_db->exec(QStringLiteral("INSERT INTO zoredavov.ExpenseSaifDetail (Pr,ExpenseGrp,ExpenseSaif,DetailNum,"
                                  "UpdatedQuantity,UpdatedPrice) VALUES (5,'G','S',1,1,%1)")
                       .arg(value - shortBy, 0, 'f', 2));
        bool aborted = false;
        try {
            tkz().CheckContractWithinExpenseDizidu();
        } catch (const NukAbort &) {
            aborted = true;
        }
        QCOMPARE(aborted, refused);
        QCOMPARE(m_ui.messages.value(0),
                 refused ? QStringLiteral("סכום החוזה המעודכן (כולל התיקרויות): 411,490 חורג מהתקציב.נא עדכן את גובה "
                                          "התקציב כדי לאשר את החשבון.")
                         : QString());
    }

    // Contract A tied to expense order (5, G, S, O): bill 4's row is
    // replaced, never doubled; a refused insert keeps the former row; an
    // unlinked contract writes nothing.
    void expenseRowOfABill()
    {
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon) VALUES ('P1','A',4,'2026-02-15')"));
        openContract(QStringLiteral("A"));
        m_dm->Bills->OpenBillsDataset(m_dm->Ds_Tpr);
        QVERIFY(m_dm->Tb_HH->Locate(QStringLiteral("Num"), 4));
        // Contract A has no expense order yet, so the call must return quietly and write no row.
        tkz().ExportBillToExpenses(4);
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM zoredavov.ExpenseActual")).toInt(), 0);

        m_db->exec(QStringLiteral("UPDATE Tpr SET ExpensePr=5,ExpenseGrp='G',ExpenseSaif='S',ExpenseOrderNum='O'"));
        // The order key was written by plain SQL, so contract and bills are opened again and bill
        // 4 is located anew before the export.
        openContract(QStringLiteral("A"));
        m_dm->Bills->OpenBillsDataset(m_dm->Ds_Tpr);
        QVERIFY(m_dm->Tb_HH->Locate(QStringLiteral("Num"), 4));
        tkz().ExportBillToExpenses(4);
        // The second export is the real check: a row added instead of replaced would appear as a
        // second entry after a comma in the string below.
        tkz().ExportBillToExpenses(4);
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Pr||'/'||ExpenseGrp||'/'||ExpenseSaif||'/'||OrderNum||'/'||"
                                            "BillNum||'/'||IsHesh||'/'||Paid||'/'||to_char(ActualDate,'YYYY-MM'),',') "
                                            "FROM zoredavov.ExpenseActual"))
                     .toString(),
                 QStringLiteral("5/G/S/O/4/1/0/2026-02"));

        // Marks the existing row with an amount the export did not write, so the former row can be
        // told from a newly written one.
        m_db->exec(QStringLiteral("UPDATE zoredavov.ExpenseActual SET Amount=123"));
        // The trigger blocks inserts only, so removing the former row still works. That row can
        // therefore outlast the failed export only if its removal is undone together with the
        // insert.
        m_db->exec(QStringLiteral(
            "CREATE FUNCTION zoredavov.refuse() RETURNS trigger LANGUAGE plpgsql AS "
            "$$BEGIN RAISE EXCEPTION 'expense system closed'; END$$;"
            "CREATE TRIGGER refuse BEFORE INSERT ON zoredavov.ExpenseActual FOR EACH ROW EXECUTE FUNCTION "
            "zoredavov.refuse()"));
        // The database error has to reach the caller as a NukError and must not be swallowed, or
        // the bill would seem to be exported.
        QVERIFY_THROWS_EXCEPTION(NukError, tkz().ExportBillToExpenses(4));
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(BillNum||'='||Amount,',') FROM zoredavov.ExpenseActual"))
                     .toString(),
                 QStringLiteral("4=123"));
        m_db->exec(QStringLiteral("DROP TRIGGER refuse ON zoredavov.ExpenseActual"));

        // With the marked row still in place, deleting by bill number must leave the table empty.
        tkz().DeleteBillFromExpenses(4);
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM zoredavov.ExpenseActual")).toInt(), 0);
    }
};

// Generates a main function with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(tst_BillBudgetChecks)
#include "tst_BillBudgetChecks.moc"

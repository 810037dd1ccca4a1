// The contract rules of the planning facet on the module's own datasets:
// who may raise or lower a contract's status, the price lock of reported
// items, the final-bill notice, the retention expression, the accounting
// transfer flag and the small contract services and texts.
#include "dizidu/planning/DM_tkz.h"

#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

// Checks the planning facet's contract rules by changing real fields and calling the module's
// services over a freshly seeded database. Before each test row a new database, a new data module
// and a scripted user interface are set up, and they are torn down after it. A test writes its
// case with direct SQL, reopens the contract table so the module sees those rows, then sets a
// field or calls a service. Refusals come back as a NukAbort together with a message kept by the
// scripted interface, which also supplies the user's rights.
class tst_DM_tkzRules : public QObject
{
    Q_OBJECT
private:
    // The database is declared before the data module that works on it, so even implicit
    // destruction, which runs in reverse order, takes the module down first.
    std::unique_ptr<TestDatabase> m_db;
    ScriptedContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;

    // The customer number is cached outside the database, so the cache is dropped after the
    // update. Without that, the rules could go on answering for the number read earlier.
    void setCustomer(int customer)
    {
        m_db->exec(QStringLiteral("UPDATE Setup SET Kbl=%1").arg(customer));
        ResetCustomerNumberCache();
    }
    // Closing and reopening makes the table read rows that a test has just changed by direct SQL,
    // so call this after those statements and before Edit. A missing contract ends the whole run
    // through qFatal, since it means the seeding is wrong and not the rule under test.
    void useContract(const char *tpr)
    {
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        if (!m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QLatin1String(tpr)))
            qFatal("contract %s missing", tpr);
    }
    TField &contract(const char *name) { return m_dm->Tb_Tpr->FieldByName(QLatin1String(name)); }
    // Replaces the whole list and doesn't add to the rights given before. The editing right is
    // kept in every case, so a refusal comes from the rule being tested. An empty string leaves
    // just that one right, because blank parts are skipped; "A,B" gives three entries.
    void setRights(const QString &names)
    {
        m_ui.rights = {QStringLiteral("Contracts_EditHoz")};
        for (const QString &r : names.split(QLatin1Char(','), Qt::SkipEmptyParts))
            m_ui.rights << r;
    }

private Q_SLOTS:
    // Runs once, before the first init builds a data module, so both facets are already installed
    // when the module is created.
    void initTestCase()
    {
        InstallBillsFacet();
        InstallPlanningFacet();
    }
    // P1: T1 an expense contract of plain items, T2 an income contract, T3 an
    // expense contract by spaces; each with item 0101 at price 10.
    void init()
    {
        // The expected messages are Hebrew, and kindAndApprovalTexts switches this global to
        // English, so it is set again for every test.
        HebrewInterface = true;
        // A new object drops the messages, rights and finished flag left by the previous row. It
        // has to come before setRights, which writes into it.
        m_ui = ScriptedContractsUi();
        setRights({});
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // The number cached from the previous test's database must be gone before DataModuleCreate
        // runs against the new one.
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        // The three contracts start at status 1 with no bill and no execution report, so a test
        // adds just the rows that its case is about. P2 stays without contracts for the negative
        // check of ProjectHasContracts.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1),('P2','Empty',1);"
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,"
            "WithTatPrk,WithSa,Hoz_TTS_Ahuz) VALUES "
            "('P1','T1',0,'walls',2,1,0,2,2,0,0,1,1,0,0,100),('P1','T2',0,'sales',1,1,0,2,2,0,0,1,1,0,0,100),"
            "('P1','T3',0,'flats',2,1,1,2,2,0,0,1,1,0,0,100);"
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum) VALUES "
            "('P1','T1',0,'0101','Walls','m',1,12,10,1),('P1','T2',0,'0101','Walls','m',1,12,10,1),"
            "('P1','T3',0,'0101','Walls','m',1,12,10,1);"));
        m_dm->Projects->OpenProjects();
        // The tests look contracts up by their code alone, so the project table must stand on P1
        // first.
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
    }
    // The module goes before the database it uses. The language is restored here as well because a
    // failed check returns from the test at once, skipping any line that would have set it back.
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
        ResetCustomerNumberCache();
        HebrewInterface = true;
    }

    // Raising and lowering need different rights, and so do statuses 2 and 3. Customers 1140 and
    // 1270 may lower a status without the right, but only in the rows where bill 1 does not exist
    // yet; with a bill, the rows for 1270 and 1750 are refused.
    void statusRights_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("rights");
        QTest::addColumn<int>("customer");
        QTest::addColumn<bool>("bill");
        QTest::addColumn<QString>("refusal"); // empty: the change passes
        const QString toApproved = QStringLiteral("אין לך הרשאה לעדכן חוזה לסטטוס מאושר");
        const QString toSigned = QStringLiteral("אין לך הרשאה לעדכן חוזה לסטטוס חתום");
        const QString fromApproved = QStringLiteral("אין לך הרשאה לבטל סטטוס מאושר");
        const QString fromSigned = QStringLiteral("אין לך הרשאה לבטל סטטוס חתום");
        QTest::newRow("1→2 without the right") << 1 << 2 << "" << 0 << false << toApproved;
        QTest::newRow("1→2 with it") << 1 << 2 << "UpdateStatus_Meushar" << 0 << false << "";
        // The right that allows status 2 does not cover status 3, so the refusal names the signed
        // status.
        QTest::newRow("1→3 without the right") << 1 << 3 << "UpdateStatus_Meushar" << 0 << false << toSigned;
        QTest::newRow("1→3 with it") << 1 << 3 << "Contracts_UpdateStatus" << 0 << false << "";
        QTest::newRow("2→1 before any bill") << 2 << 1 << "" << 0 << false << fromApproved;
        QTest::newRow("2→1 at 1140 without bill") << 2 << 1 << "" << 1140 << false << "";
        QTest::newRow("2→1 at 1750 with bill 1") << 2 << 1 << "" << 1750 << true << fromApproved;
        QTest::newRow("2→1 with the right and a bill") << 2 << 1 << "UpdateStatus_Down_Meushar" << 0 << true << "";
        QTest::newRow("3→1 ordinary customer") << 3 << 1 << "" << 0 << false << fromSigned;
        QTest::newRow("3→1 at 1270 without bill") << 3 << 1 << "" << 1270 << false << "";
        QTest::newRow("3→1 at 1270 with bill 1") << 3 << 1 << "" << 1270 << true << fromSigned;
        QTest::newRow("3→1 at 1140 without bill") << 3 << 1 << "" << 1140 << false << "";
        QTest::newRow("3→1 with the right and a bill") << 3 << 1 << "Contracts_UpdateStatus_Down" << 0 << true << "";
        // Setting the value the field already has is not a lowering: it passes with a bill present
        // and without the lowering right.
        QTest::newRow("3→3 unchanged") << 3 << 3 << "Contracts_UpdateStatus" << 0 << true << "";
    }
    void statusRights()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, rights);
        QFETCH(int, customer);
        QFETCH(bool, bill);
        QFETCH(QString, refusal);
        // Zero leaves the number the new database came with, which stands for an ordinary
        // customer.
        if (customer)
            setCustomer(customer);
        // The starting status is written by SQL so that it does not pass through the rule itself.
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Status=%1 WHERE Tpr='T1'").arg(from));
        if (bill)
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num) VALUES ('P1','T1',1)"));
        useContract("T1");
        m_dm->Tb_Tpr->Edit();
        // The row goes into edit under the base right alone; the case's rights are put in
        // afterwards, so they bear on the status change only.
        setRights(rights);
        TField &status = contract("Status");
        if (refusal.isEmpty()) {
            status.SetAsInteger(to);
            QCOMPARE(status.AsInteger(), to);
            QVERIFY(m_ui.messages.isEmpty());
        } else {
            QVERIFY_THROWS_EXCEPTION(NukAbort, status.SetAsInteger(to));
            // A refusal must leave the old status in the field as well as throw. Comparing the
            // whole message list also proves that the user is told exactly once.
            QCOMPARE(status.AsInteger(), from);
            QCOMPARE(m_ui.messages, QStringList{refusal});
        }
        m_dm->Tb_Tpr->Cancel();
    }

    // The price locks only when a report row and the bill it belongs to both exist. Contracts by
    // spaces are judged by ctDivSp and the others by ctDiv, so a plain row does not lock T3. The
    // overriding right depends on the contract's kind: the name without a digit serves kind 1, the
    // one ending in 1 serves kind 2, and neither works for the other.
    void priceLock_data()
    {
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<QString>("report"); // "": none; the table of the execution report
        QTest::addColumn<bool>("billMade");
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("refused");
        QTest::newRow("in the bill of quantities only") << "T1" << "" << false << "" << false;
        QTest::newRow("a report of a bill not made") << "T1" << "ctDiv" << false << "" << false;
        QTest::newRow("reported in bill 1") << "T1" << "ctDiv" << true << "" << true;
        QTest::newRow("space contract reported in bill 1") << "T3" << "ctDivSp" << true << "" << true;
        QTest::newRow("space contract, plain report only") << "T3" << "ctDiv" << true << "" << false;
        QTest::newRow("kind 1 with its right") << "T2" << "ctDiv" << true << "ctHH_UpdatePrcWithBtz" << false;
        QTest::newRow("kind 1 with the other kinds' right") << "T2" << "ctDiv" << true << "ctHH_UpdatePrcWithBtz1"
                                                           << true;
        QTest::newRow("kind 2 with kind 1's right") << "T1" << "ctDiv" << true << "ctHH_UpdatePrcWithBtz" << true;
        QTest::newRow("kind 2 with its right") << "T1" << "ctDiv" << true << "ctHH_UpdatePrcWithBtz1" << false;
    }
    void priceLock()
    {
        QFETCH(QString, tpr);
        QFETCH(QString, report);
        QFETCH(bool, billMade);
        QFETCH(QString, rights);
        QFETCH(bool, refused);
        // The report row carries bill number 1, the same number the ctHH row below gets when the
        // case says the bill was made.
        if (report == QLatin1String("ctDivSp"))
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','%1',1,'0101','S1',2)")
                           .arg(tpr));
        else if (!report.isEmpty())
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','%1',1,'0101',2)").arg(tpr));
        if (billMade)
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num) VALUES ('P1','%1',1)").arg(tpr));
        setRights(rights);
        useContract(tpr.toLatin1().constData());
        // The items opened are those of the contract just located, so this must follow
        // useContract.
        m_dm->OpenKK(false);
        QVERIFY(m_dm->Tb_KK->Locate(QStringLiteral("Sa"), QStringLiteral("0101")));
        m_dm->Tb_KK->Edit();
        TField &prc = m_dm->Tb_KK->FieldByName(QStringLiteral("Prc"));
        if (refused) {
            QVERIFY_THROWS_EXCEPTION(NukAbort, prc.SetAsFloat(20));
            QCOMPARE(prc.AsFloat(), 10.0);
            // value(0) gives an empty string when no message was kept, so a missing message fails
            // the comparison instead of reading past the list.
            QCOMPARE(m_ui.messages.value(0),
                     QStringLiteral("לא ניתן לשנות מחיר בסעיף שדווח בעבר. יש לפתוח סעיף חדש עם המחיר החדש"));
        } else {
            prc.SetAsFloat(20);
            QCOMPARE(prc.AsFloat(), 20.0);
        }
        m_dm->Tb_KK->Cancel();
    }

    // Through the module's own entry, which the execution reports call.
    void finalBillNotice_data()
    {
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<bool>("finalBill");
        QTest::addColumn<QString>("reportOfBill3"); // the table holding a row of bill 3, or ""
        QTest::addColumn<bool>("notice");
        QTest::newRow("no final bill") << "T1" << false << "" << false;
        QTest::newRow("final bill, bill 3 unreported") << "T1" << true << "" << true;
        QTest::newRow("final bill, bill 3 reported") << "T1" << true << "ctDiv" << false;
        QTest::newRow("space contract, bill 3 reported by space") << "T3" << true << "ctDivSp" << false;
        // For a contract by spaces the plain row does not count as a report of bill 3, so the
        // notice still appears.
        QTest::newRow("space contract, only a plain row of bill 3") << "T3" << true << "ctDiv" << true;
    }
    void finalBillNotice()
    {
        QFETCH(QString, tpr);
        QFETCH(bool, finalBill);
        QFETCH(QString, reportOfBill3);
        QFETCH(bool, notice);
        // Bill 2 exists in every case and only its final mark varies. Bill 3 gets no ctHH row; at
        // most it has a report row, which is what silences the notice.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,Sofi) VALUES ('P1','%1',2,%2)").arg(tpr).arg(finalBill ? 1 : 0));
        if (reportOfBill3 == QLatin1String("ctDivSp"))
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','%1',3,'0101','S1',1)")
                           .arg(tpr));
        else if (!reportOfBill3.isEmpty())
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','%1',3,'0101',1)").arg(tpr));
        useContract(tpr.toLatin1().constData());
        m_dm->WarnFinalBillIssued(3);
        QCOMPARE(m_ui.messages, notice ? QStringList{QStringLiteral("שים לב לחוזה זה יצא כבר חשבון סופי.")} : QStringList{});
    }

    // The flags are given as SQL text so that a case can pass a real NULL. An amount is held when
    // its own flag is 1, or when the bill is final and the final-hold flag is 1; the final-hold
    // flag does nothing on an ordinary bill.
    void retentionExpression_data()
    {
        QTest::addColumn<QString>("eikuv");
        QTest::addColumn<QString>("sofi");
        QTest::addColumn<QString>("eikuvFinal");
        QTest::addColumn<int>("held");
        QTest::newRow("held") << "1" << "0" << "NULL" << 1;
        QTest::newRow("final with final hold") << "0" << "1" << "1" << 1;
        QTest::newRow("final without final hold") << "0" << "1" << "0" << 0;
        QTest::newRow("final, final hold unset") << "NULL" << "1" << "NULL" << 0;
        QTest::newRow("ordinary with final hold") << "0" << "0" << "1" << 0;
    }
    void retentionExpression()
    {
        QFETCH(QString, eikuv);
        QFETCH(QString, sofi);
        QFETCH(QString, eikuvFinal);
        QFETCH(int, held);
        // A one-row subquery named a stands in for the bills table, so the expression is tested
        // without storing bills. The inner casts give a bare NULL the type of a flag column. For
        // "final with final hold" the row is 0, 1, 1 and the result is 1.
        const QString sql = QStringLiteral("SELECT CAST(%1 AS integer) FROM (SELECT CAST(%2 AS smallint) AS eikuv,"
                                           "CAST(%3 AS smallint) AS Sofi,CAST(%4 AS smallint) AS eikuvFinal) a")
                                .arg(TBills::EikuvSqlExpr(QStringLiteral("a")), eikuv, sofi, eikuvFinal);
        QCOMPARE(m_db->value(sql).toInt(), held);
    }

    // The bill and its transfer rows take the flag together; a failure of the
    // second leaves the first as it was.
    void billTransferFlag()
    {
        // Bill 2 is there to show that the update stays within the bill it was given.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,MoveToHH) VALUES ('P1','T1',1,0),('P1','T1',2,0);"
                                  "INSERT INTO nuk.ctHH_Tash (Pr,Tpr,Num,Tash,MoveToHH) VALUES ('P1','T1',1,1,0),('P1','T1',2,1,0)"));
        TQuery row;
        row.DatabaseName = m_dm->DB->DatabaseName;
        row.SQL.Add(QStringLiteral("SELECT Pr,Tpr,Num FROM ctHH WHERE Pr='P1' AND Tpr='T1' AND Num=1"));
        row.Open();
        DM_tkz->SetBillMoveToHH(row, true);
        // Gives two digits per bill, the bill's own flag and then its transfer row's, in bill
        // order: "11,00" means bill 1 is set in both tables and bill 2 in neither.
        const auto flags = [this] {
            return m_db->value(QStringLiteral(
                                   "SELECT string_agg(CAST(h.MoveToHH AS text)||CAST(t.MoveToHH AS text),',' ORDER BY h.Num) "
                                   "FROM nuk.ctHH h JOIN nuk.ctHH_Tash t ON (t.Pr=h.Pr AND t.Tpr=h.Tpr AND t.Num=h.Num)"))
                .toString();
        };
        QCOMPARE(flags(), QStringLiteral("11,00"));
        // NOT VALID leaves existing rows unchecked, so bill 2's 0 does not stop the constraint
        // from being added, while any later write of 0 to the transfer table fails.
        m_db->exec(QStringLiteral("ALTER TABLE nuk.ctHH_Tash ADD CONSTRAINT never_set CHECK (MoveToHH=1)"
                                  " NOT VALID"));
        QVERIFY_THROWS_EXCEPTION(std::exception, DM_tkz->SetBillMoveToHH(row, false));
        // Had the bill's own update survived the failure, this would read "01,00".
        QCOMPARE(flags(), QStringLiteral("11,00"));
    }

    void kindAndApprovalTexts()
    {
        useContract("T1");
        TField &sug = contract("Sug");
        QCOMPARE(sug.DisplayText(), QStringLiteral("הוצאות"));
        m_dm->Tb_Tpr->Edit();
        // Text that matches no known kind is stored as 3. The list ends on 2, so the "General"
        // typed next has to change the value to be shown.
        for (const auto &[typed, stored] : std::initializer_list<std::pair<const char *, int>>{
                 {"הכנסות", 1}, {"Outcome", 1}, {"כללי", 3}, {"anything", 3}, {"הוצאות", 2}}) {
            sug.SetText(QString::fromUtf8(typed));
            QCOMPARE(sug.AsInteger(), stored);
        }
        HebrewInterface = false;
        sug.SetText(QStringLiteral("General"));
        QCOMPARE(sug.DisplayText(), QStringLiteral("General"));
        // A code outside the known kinds shows as empty text and raises no error.
        sug.SetAsInteger(7);
        QCOMPARE(sug.DisplayText(), QString());
        m_dm->Tb_Tpr->Cancel();

        TField &approved = contract("KamMeusharot");
        m_dm->Tb_Tpr->Edit();
        approved.SetText(QStringLiteral("approved"));
        QCOMPARE(approved.AsBoolean(), true);
        QCOMPARE(approved.DisplayText(), QStringLiteral("approved"));
        // Any text other than the approving word counts as not approved.
        approved.SetText(QStringLiteral("yes"));
        QCOMPARE(approved.AsBoolean(), false);
        QCOMPARE(approved.DisplayText(), QStringLiteral("unapproved"));
        HebrewInterface = true;
        // The same stored value now reads in Hebrew: the text is worked out when it is asked for,
        // not when the value is set.
        QCOMPARE(approved.DisplayText(), QStringLiteral("מוגש"));
        m_dm->Tb_Tpr->Cancel();
    }

    void contractServices()
    {
        // T4 has a status and an item only under Num 2, while its Num 0 row has a NULL status.
        // That separates services that look at the contract's main row from those that look at all
        // its rows.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,Hoz_TTS_Ahuz) VALUES "
                                  "('P1','T4',0,'no status',2,NULL,100),('P1','T4',2,'frozen',2,3,100);"
                                  "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Kam,Prc) VALUES "
                                  "('P1','T4',2,'0101','only frozen','m',1,1)"));
        useContract("T4");
        QVERIFY(DM_tkz->ContractHasKKRows());
        // The NULL status of row 0 is reported as 0, and the 3 of row 2 is not picked up. An
        // unknown contract gives 0 too.
        QCOMPARE(DM_tkz->ContractStatusOf(QStringLiteral("P1"), QStringLiteral("T4")), 0);
        QCOMPARE(DM_tkz->ContractStatusOf(QStringLiteral("P1"), QStringLiteral("T1")), 1);
        QCOMPARE(DM_tkz->ContractStatusOf(QStringLiteral("P1"), QStringLiteral("missing")), 0);
        QVERIFY(DM_tkz->ProjectHasContracts());
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET DigitsOnlyInSa=CASE WHEN Tpr='T1' THEN 1 ELSE 0 END"));
        useContract("T1");
        // An empty code passes, a space fails, and so do Arabic-Indic digits: only 0 to 9 count,
        // which a general Unicode digit test would not ensure.
        for (const auto &[code, fine] : std::initializer_list<std::pair<const char *, bool>>{
                 {"0101", true}, {"", true}, {"01A1", false}, {"01 1", false}, {"٠١", false}})
            QCOMPARE(DM_tkz->CheckDigitsOnlyInSa(QString::fromUtf8(code)), fine);
        // The setting is off for T2, so the code refused for T1 is accepted here.
        useContract("T2");
        QVERIFY(DM_tkz->CheckDigitsOnlyInSa(QStringLiteral("01A1")));
        QCOMPARE(DM_tkz->ActiveProjectsFilter(), QStringLiteral("Active=1"));
        m_ui.finished = true;
        QCOMPARE(DM_tkz->ActiveProjectsFilter(), QStringLiteral("1=1"));
        // This moves the current project away from P1, so it stays at the end, after the checks
        // that need P1's contracts.
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P2")));
        QVERIFY(!DM_tkz->ProjectHasContracts());
    }

    // The type is required when four conditions hold together: customer 1000 or 1070, kind 2,
    // Adish 0 and no type stored. Each row expecting false breaks exactly one of them.
    void engagementTypeNeeded_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("adish");
        QTest::addColumn<QString>("engagement");
        QTest::addColumn<bool>("needed");
        QTest::newRow("1000, expenses, none") << 1000 << 2 << 0 << "NULL" << true;
        QTest::newRow("1070, expenses, none") << 1070 << 2 << 0 << "NULL" << true;
        QTest::newRow("1000, has one") << 1000 << 2 << 0 << "4" << false;
        QTest::newRow("1000, indifferent") << 1000 << 2 << 1 << "NULL" << false;
        QTest::newRow("1000, income") << 1000 << 1 << 0 << "NULL" << false;
        QTest::newRow("other customer") << 1140 << 2 << 0 << "NULL" << false;
    }
    void engagementTypeNeeded()
    {
        QFETCH(int, customer);
        QFETCH(int, kind);
        QFETCH(int, adish);
        QFETCH(QString, engagement);
        QFETCH(bool, needed);
        setCustomer(customer);
        // The engagement value goes in unquoted, so "NULL" becomes a database null and "4" a
        // number.
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Sug=%1,Adish=%2,Pelgar_Hitkashrut=%3 WHERE Tpr='T1'")
                       .arg(kind)
                       .arg(adish)
                       .arg(engagement));
        useContract("T1");
        QCOMPARE(DM_tkz->NeedsPelgarHitkashrut(), needed);
    }
};

// Runs with a core application only, without a display, so nothing reached from these tests may
// create a widget.
QTEST_GUILESS_MAIN(tst_DM_tkzRules)
#include "tst_DM_tkzRules.moc"

// A produced bill carried to the linked sub-projects (execution share of the
// source item x the linked item's quantity x the link's percent, the linked
// bills of the month and later replaced, all or nothing), and the monthly
// actual costs of bills and advances.
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/KeptReportTotals.h"

#include "BillsTestUi.h"

#include "business/CustomerNumber.h"
#include "core/data/BugsLog.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/ExecutionTables.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "platform/db/WallClock.h"
#include "tests/support/TestDatabase.h"

#include <QPlainTextEdit>
#include <QTest>
#include <functional>
#include <memory>

// Each test runs on a fresh database holding a source contract S with one produced bill, and two
// linked contracts, L1 and L2. The helpers write contracts, links and bills by SQL; select then
// opens projects, contracts and bills in that order, because distribution starts from the contract
// the window stands on. DistributeToLinkedContracts is run through error, which turns a NukError
// into text, and linkedBills condenses the resulting bills and reports into one comparable string.
// The last test leaves distribution aside and checks the monthly table built from bill totals and
// advances.
class tst_BillDistribution : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    BillsTestUi m_ui;
    std::unique_ptr<TDM> m_dm;

    // Fetched from the data module on every call, because init builds a new one for each test and
    // a kept reference would dangle.
    TBills &bills() { return *m_dm->Bills; }

    // A contract without index or terms, one item per (code, quantity).
    void contract(const QString &tpr, const QList<QPair<QString, double>> &items, bool bySpaces = false)
    {
        // Only the item part of the code is in use, three characters long, which is why the codes
        // look like 001 or 301. Row number 0 is the contract's current version; a bill's frozen
        // version carries the bill's number.
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,Mash,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                                  "WithPrk,WithTatPrk,WithSa,Hoz_Hit,Hoz_AhuzHazmada,Hoz_AhuzSfiga,Status,Hoz_MamSug,Hoz_TTS_Ahuz) VALUES "
                                  "('P1','%1',0,'Works %1',2,%2,'M1',0,0,0,3,0,0,0,1,0,100,0,1,91,100)")
                       .arg(tpr)
                       .arg(bySpaces ? 1 : 0));
        // Every item has price 10 and number 0. Code and contract are filled in by one arg call,
        // so a percent sign inside one of them is not taken for a placeholder.
        for (const auto &[sa, kam] : items)
            m_db->exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit,DoEikavon,"
                                      "DoMik,DoHaf) VALUES ('P1','%1',0,'%2','Item %2','M',1,%3,10,1,1,1,1,1,1)")
                           .arg(tpr, sa)
                           .arg(kam));
    }
    // Links an item of S, always with '*' as the space on both sides; a link into a real space has
    // to be inserted by hand. The percent is a whole number, so 50 means half.
    void link(const QString &sa, const QString &tprTkz, const QString &saTkz, double ahuz)
    {
        m_db->exec(QStringLiteral("INSERT INTO ctTprToTpr (Pr,Tpr,Sa,Sp,TprTkz,SaTkz,SpTkz,Ahuz) VALUES "
                                  "('P1','S','%1','*','%2','%3','*',%4)")
                       .arg(sa, tprTkz, saTkz)
                       .arg(ahuz));
    }
    // A produced bill of the contract in month (1-12 of 2024).
    void producedBill(const QString &tpr, int num, int month)
    {
        // The month is padded to two digits, so 5 gives 2024-05-15 and the text is a valid date.
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,MonHazmada,WasHufak,Mam) VALUES "
                                  "('P1','%1',%2,'2024-%3-15','2024-%3-15',1,17)")
                       .arg(tpr)
                       .arg(num)
                       .arg(month, 2, 10, QLatin1Char('0')));
    }
    // Each step relies on the one before: the project must be current before its contracts are
    // opened, and the contract before its bills.
    void select(const QString &tpr)
    {
        m_dm->Projects->OpenProjects();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        // S also has a frozen row with number 1, so the filter keeps to current versions and
        // Locate can't stop on the frozen one.
        m_dm->Contracts->OpenContracts(QStringLiteral("a.Num=0"));
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
        bills().OpenBillsDataset(m_dm->Ds_Tpr);
    }
    // "num:month=reported" of each bill of the contract, with its report of
    // the item.
    QString linkedBills(const QString &tpr, const QString &sa)
    {
        // The left join keeps bills without a report of the item and shows them as '-'. A bill not
        // marked as produced gets a '?' at the end. For example, bill 2 of May with 12.5 reported
        // reads "2:5=12.50". A contract without bills gives an empty string.
        return m_db
            ->value(QStringLiteral("SELECT string_agg(h.Num||':'||EXTRACT(MONTH FROM h.WorkMon)||'='||"
                                   "COALESCE(CAST(round(CAST(d.Kam AS numeric),2) AS text),'-')||"
                                   "CASE WHEN h.WasHufak=1 THEN '' ELSE '?' END,',' ORDER BY h.Num) FROM ctHH h "
                                   "LEFT JOIN ctDiv d ON (d.Pr=h.Pr AND d.Tpr=h.Tpr AND d.Num=h.Num AND d.Sa='%2') "
                                   "WHERE h.Pr='P1' AND h.Tpr='%1'")
                        .arg(tpr, sa))
            .toString();
    }
    // An empty result means the call went through. Only NukError is caught; any other exception
    // leaves the helper and fails the test.
    QString error(const std::function<void()> &run)
    {
        try {
            run();
        } catch (const NukError &e) {
            return e.message();
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase() { InstallBillsFacet(); }
    // Builds the source so that its execution share is a plain quarter. The frozen version of bill
    // 1 is made by copying whole rows through temporary tables and changing only Num, so no column
    // has to be listed.
    void init()
    {
        HebrewInterface = true;
        m_ui = BillsTestUi();
        // The rights are given before the data module is built on this window.
        m_ui.rights << QStringLiteral("Tpr_Hozaot");
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // A number cached from the previous test's database must not be used with the new one.
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO Mam (Sug,Tar,Ahuz) VALUES (91,'2000-01-01',17)"));
        m_db->exec(QStringLiteral("INSERT INTO MashMasad (Mash,Teur) VALUES ('M1','Concrete')"));
        // Source S: item 001 of 800 reported 200 by May (a quarter), item
        // 002 expected 0.
        contract(QStringLiteral("S"), {{QStringLiteral("001"), 800}, {QStringLiteral("002"), 0}});
        contract(QStringLiteral("L1"), {{QStringLiteral("101"), 100}, {QStringLiteral("102"), 40}});
        contract(QStringLiteral("L2"), {{QStringLiteral("201"), 60}});
        producedBill(QStringLiteral("S"), 1, 5);
        // 200 of 800 gives the share 0.25 that the expected figures of the tests below start from.
        m_db->exec(QStringLiteral("INSERT INTO ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','S',1,'001',200),('P1','S',1,'002',0)"));
        // Bill 1's frozen version of the source.
        m_db->exec(QStringLiteral("CREATE TEMP TABLE v AS SELECT * FROM Tpr WHERE Tpr='S' AND Num=0; UPDATE v SET Num=1; "
                                  "INSERT INTO Tpr SELECT * FROM v; CREATE TEMP TABLE k AS SELECT * FROM ctKK WHERE "
                                  "Tpr='S' AND Num=0; UPDATE k SET Num=1; INSERT INTO ctKK SELECT * FROM k"));
    }
    // The data module works on the database, so it goes first.
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // Share of the source x the linked quantity x the percent; several
    // links to one item add up; a source expected 0 carries nothing.
    void reportsOfLinkedBills()
    {
        // Half of the share goes to item 101: 0.25 x 100 x 50 % = 12.5.
        link(QStringLiteral("001"), QStringLiteral("L1"), QStringLiteral("101"), 50);
        link(QStringLiteral("001"), QStringLiteral("L1"), QStringLiteral("102"), 100);
        // A second link into item 102, from the item expected 0. It must neither fail on the
        // division nor change the 10 that the first link brings.
        link(QStringLiteral("002"), QStringLiteral("L1"), QStringLiteral("102"), 100);
        link(QStringLiteral("001"), QStringLiteral("L2"), QStringLiteral("201"), 100);
        // L1 was billed in April (kept), May and June (both replaced).
        producedBill(QStringLiteral("L1"), 1, 4);
        // The source bill is for May, so this bill and the June one are removed and a single new
        // May bill takes number 2; the April bill before them stays.
        producedBill(QStringLiteral("L1"), 2, 5);
        producedBill(QStringLiteral("L1"), 3, 6);
        select(QStringLiteral("S"));
        QVERIFY(bills().HasLinkedContracts());
        // The call reports failure partly by exception and partly by window messages, so both go
        // into the text shown when the test fails.
        const QString failure = error([&] { bills().DistributeToLinkedContracts(QStringLiteral("P1"), QStringLiteral("S"), 1); });
        QVERIFY2(failure.isEmpty(), qPrintable(failure + m_ui.messages.join(QLatin1Char('|'))));
        // 0.25 x 100 x 50 % = 12.5; 0.25 x 40 = 10 (item 002 adds 0).
        QCOMPARE(linkedBills(QStringLiteral("L1"), QStringLiteral("101")), QStringLiteral("1:4=-,2:5=12.50"));
        // The '-' shows that the April bill was left without a report, and the missing number 3
        // shows that the June bill is gone.
        QCOMPARE(linkedBills(QStringLiteral("L1"), QStringLiteral("102")), QStringLiteral("1:4=-,2:5=10.00"));
        // No bill before: its report and bill are number 1.
        QCOMPARE(linkedBills(QStringLiteral("L2"), QStringLiteral("201")), QStringLiteral("1:5=15.00"));
        // For L2 the figure was 0.25 x 60 x 100 % = 15. The success message has to be the last
        // one, after anything shown on the way.
        QCOMPARE(m_ui.messages.last(), QStringLiteral("הופקו חשבונות לתתי הפרויקט המקושרים"));
        // The window is back on the source contract.
        QCOMPARE(m_dm->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString(), QStringLiteral("S"));
        // The new bill has its own frozen version of the contract, stored under the bill's number,
        // and exactly one of it.
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM Tpr WHERE Tpr='L1' AND Num=2")).toInt(), 1);
        // The error-tracking window holds the linked items' report statement.
        const QString logged = BugsLog()->Memo2()->toPlainText();
        QVERIFY2(logged.startsWith(QStringLiteral("INSERT INTO Tmp_ctDiv (Pr,Tpr,Num,Sa,Kam)")), qPrintable(logged));
        // Both linked contracts here work without spaces, so the statement must match '*' and must
        // not touch the table of reports by space.
        QVERIFY2(logged.contains(QStringLiteral("a.SpTkz='*'")) && !logged.contains(QStringLiteral("ctDivSp")),
                 qPrintable(logged));
    }

    // A linked contract by spaces gets its report in the linked space; its
    // earlier report of that bill goes, and the kept totals follow both.
    void linkedContractBySpaces()
    {
        // The last argument marks the contract as one by spaces.
        contract(QStringLiteral("L3"), {{QStringLiteral("301"), 40}, {QStringLiteral("302"), 10}}, true);
        // Quantities are kept per space here. The old report of 3 for item 302 sits under number
        // 1, although L3 has no bill yet; the new bill takes that number, so the old row has to go
        // or it would count as part of it. The link is written out because link only handles '*'.
        m_db->exec(QStringLiteral("INSERT INTO ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','L3',0,'301','A',40),"
                                  "('P1','L3',0,'302','A',10);"
                                  "INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','L3',1,'302','A',3);"
                                  "INSERT INTO ctTprToTpr (Pr,Tpr,Sa,Sp,TprTkz,SaTkz,SpTkz,Ahuz) VALUES "
                                  "('P1','S','001','*','L3','301','A',100)"));
        select(QStringLiteral("S"));
        const QString failure = error([&] { bills().DistributeToLinkedContracts(QStringLiteral("P1"), QStringLiteral("S"), 1); });
        QVERIFY2(failure.isEmpty(), qPrintable(failure + m_ui.messages.join(QLatin1Char('|'))));
        // 0.25 x 40 x 100 %.
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Num||':'||Sa||':'||Sp||':'||Kam,',' ORDER BY Sa) FROM ctDivSp "
                                            "WHERE Tpr='L3'"))
                     .toString(),
                 QStringLiteral("1:301:A:10"));
        // The kept totals are compared after one report was removed and another written; an empty
        // list means they agree with the reports.
        QVERIFY(KeptReportTotalDifferences(m_dm->DB).empty());
    }

    // A failure in the second linked sub-project leaves both as they were.
    void failureChangesNoLinkedContract()
    {
        link(QStringLiteral("001"), QStringLiteral("L1"), QStringLiteral("101"), 100);
        link(QStringLiteral("001"), QStringLiteral("L2"), QStringLiteral("201"), 100);
        // A June bill lies after the source's May, so a distribution that went through would
        // replace it. That makes it show whether the work on L1 was undone.
        producedBill(QStringLiteral("L1"), 1, 6);
        m_db->exec(QStringLiteral("INSERT INTO ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','L1',1,'101',7)"));
        // The trigger refuses the bill of L2 inside the database, so the failure comes in the
        // middle of the work and not from a check made beforehand.
        m_db->exec(QStringLiteral("CREATE FUNCTION nuk.refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                  "$$BEGIN IF NEW.Tpr='L2' THEN RAISE EXCEPTION 'L2 closed'; END IF; RETURN NEW; END$$;"
                                  "CREATE TRIGGER refuse BEFORE INSERT ON nuk.ctHH FOR EACH ROW EXECUTE FUNCTION "
                                  "nuk.refuse()"));
        select(QStringLiteral("S"));
        // The text raised by the trigger has to reach the caller inside the NukError.
        QVERIFY(error([&] { bills().DistributeToLinkedContracts(QStringLiteral("P1"), QStringLiteral("S"), 1); })
                    .contains(QStringLiteral("L2 closed")));
        // Bill 1 is still the June one with its 7 reported, not a May bill with 0.25 x 100 = 25.
        QCOMPARE(linkedBills(QStringLiteral("L1"), QStringLiteral("101")), QStringLiteral("1:6=7.00"));
        QCOMPARE(linkedBills(QStringLiteral("L2"), QStringLiteral("201")), QString());
        // The one remaining row is the 7 of L1, so no half-written report is left in either
        // contract.
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM ctDiv WHERE Tpr IN ('L1','L2')")).toInt(), 1);
        // The window returns to the source contract after a failure too, not only after success.
        QCOMPARE(m_dm->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString(), QStringLiteral("S"));
    }

    // A March bill and an advance paid on 20 March share one March row; the
    // April bill adds only its difference.
    void monthlyActuals_data()
    {
        QTest::addColumn<QString>("space");
        QTest::addColumn<bool>("limit");
        QTest::addColumn<QString>("rows");
        // March is 600 + 400 from the bill plus the advance of 300, so 1300. The April bill holds
        // running totals, 700 + 800 = 1500, and adds only what exceeds the 1000 of March: 500.
        QTest::newRow("whole project") << QString() << false << QStringLiteral("M1 3=1300,M1 4=500");
        // The limit is 15 March, yet the advance of the 20th is still in the sum: the limit works
        // by whole months.
        QTest::newRow("up to March") << QString() << true << QStringLiteral("M1 3=1300");
        // Space A alone has 600 in March and 700 - 600 = 100 in April. Advances belong to no
        // single space, so the 300 is left out.
        QTest::newRow("space A: no advances") << QStringLiteral("A") << false << QStringLiteral("M1 3=600,M1 4=100");
        // The space can also be a bracketed list. Adding '*' brings the advance in, 600 + 300 =
        // 900, while the figures of space B stay out.
        QTest::newRow("spaces A and *") << QStringLiteral("('A','*')") << false << QStringLiteral("M1 3=900,M1 4=100");
    }
    void monthlyActuals()
    {
        QFETCH(QString, space);
        QFETCH(bool, limit);
        QFETCH(QString, rows);
        producedBill(QStringLiteral("L1"), 1, 3);
        producedBill(QStringLiteral("L1"), 2, 4);
        // The totals of bill 2 include those of bill 1, as each bill reports from the start of the
        // contract.
        m_db->exec(QStringLiteral("INSERT INTO ctHH_Mash_Sp (Pr,Tpr,Num,Sp,Mash,Tot) VALUES ('P1','L1',1,'A','M1',600),"
                                  "('P1','L1',1,'B','M1',400),('P1','L1',2,'A','M1',700),('P1','L1',2,'B','M1',800)"));
        m_db->exec(QStringLiteral("INSERT INTO ctMikdamot (Pr,Tpr,Num,Mik,Tot,MoedTash) VALUES "
                                  "('P1','L1',0,1,300,'2024-03-20')"));
        TExecutionScope scope;
        scope.projects = {QStringLiteral("P1")};
        scope.space = space;
        // An empty space means the whole project, so filtering is switched on only when a space is
        // given.
        scope.filterBySpace = !space.isEmpty();
        bills().BuildMonthlyActualsTable(scope, QStringLiteral("bdgTmpBtzLefiMon"), limit, WallClock(QDate(2024, 3, 15)));
        // The resource code is read from the column Sa of the result table. Rows are joined in
        // month order, one piece for each month, so a second March row for the advance would show
        // up here.
        QCOMPARE(SelectString(m_dm->DB, QStringLiteral("SELECT string_agg(Sa||' '||EXTRACT(MONTH FROM Mon)||'='||ThisMon,"
                                                       "',' ORDER BY Mon) AS Result FROM bdgTmpBtzLefiMon")),
                 rows);
        // The table name becomes part of the SQL text, so a name that is not a plain identifier
        // has to be refused with a NukError. No limit is asked for, so the date can stay null.
        QVERIFY_THROWS_EXCEPTION(NukError, bills().BuildMonthlyActualsTable(scope, QStringLiteral("x; DROP TABLE Tpr"),
                                                                              false, QDateTime()));
    }
};

// The log window's text box is a widget and needs the application object that this macro creates
// before the tests run.
QTEST_MAIN(tst_BillDistribution)
#include "tst_BillDistribution.moc"

// Execution reports: the automatic series, the report views' columns, the
// edit guard, and a read-only user opening the reports of any bill.
#include "dizidu/contracts/BillBudgetChecks.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/OverDivError.h"

#include "business/CustomerNumber.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QSqlQuery>
#include <QTest>
#include <memory>
#include <unistd.h>

namespace {

// The window as the data module sees it: the bill box, and what it was told.
class ReportUi : public QuietContractsUi
{
public:
    // The bill number the data module asks for when it opens the reports; openAt sets it before
    // each opening.
    int bill = 1;
    bool ofControl = false;
    // Messages pile up for the whole run, because the window is shared by all tests. A test clears
    // them just before the step it checks.
    QStringList messages;
    bool gridReadOnly = false;
    // Only ever switched on by the data module, so a test has to reset it first.
    bool linesFocused = false;
    int ReportBillNumber() override { return bill; }
    bool ReportPercentOfControlQuantity() override { return ofControl; }
    void SetReportGridReadOnly(bool readOnly) override { gridReadOnly = readOnly; }
    void FocusReportLines() override { linesFocused = true; }
    void ShowMessage(const QString &text) override { messages << text; }
};

// An empty text becomes a null QVariant, which sqlNum writes as NULL. That keeps "not defined"
// apart from a defined 0.
QVariant num(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text.toDouble());
}

QString sqlNum(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("NULL") : QString::number(v.toDouble());
}

} // namespace

// The database is filled once. Contracts R and S are shared by the view and guard tests, while the
// automatic series create contracts of their own, so their reports do not mix with the expected
// columns.
class tst_DMReports : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    ReportUi m_ui;
    std::unique_ptr<TDM> m_dm;

    // Writes one contract row per version. Version 0 is the live contract, and a version n holds
    // the contract as it belongs to bill n. The codes follow the pattern 01, 01, 001.
    void contract(const QString &tpr, int isSp, const QList<int> &versions)
    {
        for (int v : versions)
            m_db->exec(QStringLiteral(
                           "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,IsSp,Mash,MivneLen,PrkLen,TatPrkLen,"
                           "SaLen,WithMivne,WithPrk,WithTatPrk,WithSa,Hoz_TTS_Ahuz) VALUES ('P1','%1',%2,'Works %1','Builder %1',1,"
                           "%3,'M1',2,2,2,3,1,1,0,1,100)")
                           .arg(tpr)
                           .arg(v)
                           .arg(isSp));
    }
    // The optional columns and their values are two matching lists: each gets a leading comma only
    // when it is given, so both must be passed together and in the same order.
    void item(const QString &tpr, int version, const QString &sa, double kam, double prc, const QString &extra = {},
              const QString &values = {})
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit%1) "
                                  "VALUES ('P1','%2',%3,'%4','Item %4','M',1,%5,%6,1,1,1%7)")
                       .arg(extra.isEmpty() ? QString() : QLatin1Char(',') + extra, tpr)
                       .arg(version)
                       .arg(sa)
                       .arg(kam)
                       .arg(prc)
                       .arg(values.isEmpty() ? QString() : QLatin1Char(',') + values));
    }
    // The bill number also serves as the month, with a fixed 0 in front, so n must lie between 1
    // and 9. Bill 2 gets 2026-02-15.
    void bill(const QString &tpr, int n, int produced, int sofi = 0)
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak,Sofi,WorkMon) VALUES "
                                  "('P1','%1',%2,%3,%4,TIMESTAMP '2026-0%2-15 00:00:00')")
                       .arg(tpr)
                       .arg(n)
                       .arg(produced)
                       .arg(sofi));
    }
    // Kam is the cumulative quantity up to this bill, not the work of the month. The partial
    // percentage is passed as SQL text, with NULL when there is none.
    void report(const QString &tpr, int n, const QString &sa, double kam, const QString &btzHelki = QStringLiteral("NULL"))
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki) VALUES ('P1','%1',%2,'%3',%4,%5)")
                       .arg(tpr)
                       .arg(n)
                       .arg(sa)
                       .arg(kam)
                       .arg(btzHelki));
    }
    void select(const QString &tpr)
    {
        // Closed and reopened so that contracts inserted through the other connection are seen
        // before the row is looked up.
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
    }
    // "bill=quantity" of an item's reports in the order of the bills.
    QString series(const QString &table, const QString &tpr, const QString &where = QStringLiteral("1=1"))
    {
        // Without matching rows string_agg gives Null, which comes back as an empty string. In
        // ctDivSp the caller must narrow the rows to one space, or the series of several spaces
        // would run into each other.
        return m_db
            ->value(QStringLiteral("SELECT string_agg(Num||'='||Kam,',' ORDER BY Num) FROM nuk.%1 WHERE Pr='P1' AND "
                                   "Tpr='%2' AND %3")
                        .arg(table, tpr, where))
            .toString();
    }
    void openAt(int b)
    {
        // The bill is set first because OpenDiv asks the window for it, and the table is closed
        // first so that it is really read again.
        m_ui.bill = b;
        m_dm->Tb_Div->Close();
        m_dm->OpenDiv();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));

        // R: an item contract with bill 1 produced and bill 2 open; prices
        // 8, 9 and 10 in versions 1, 2 and the live contract.
        contract(QStringLiteral("R"), 0, {0, 1, 2});
        for (int v : {0, 1, 2}) {
            // Gives 10 for the live contract, 7 + 1 = 8 for version 1 and 7 + 2 = 9 for version 2,
            // so a price in a view shows which version it was taken from.
            const double prc = v == 0 ? 10 : 7 + v;
            item(QStringLiteral("R"), v, QStringLiteral("0101001"), 20, prc);
            // A quantity of 0 makes any percentage of it undefined, which the views have to mark.
            item(QStringLiteral("R"), v, QStringLiteral("0101002"), 0, prc);
            item(QStringLiteral("R"), v, QStringLiteral("0101003"), 10, prc);
            // A Div_First of 5 makes this an item with an automatic series, which may not be
            // edited by hand.
            item(QStringLiteral("R"), v, QStringLiteral("0101004"), 10, prc, QStringLiteral("Div_First"), QStringLiteral("5"));
            // Approved in the live contract only. The versions of the bills say 0, so the guard
            // test can tell which of them is asked.
            item(QStringLiteral("R"), v, QStringLiteral("0101005"), 10, prc, QStringLiteral("IsMeushar"),
                 v == 0 ? QStringLiteral("1") : QStringLiteral("0"));
            item(QStringLiteral("R"), v, QStringLiteral("0101006"), 10, prc, QStringLiteral("IsMeushar"), QStringLiteral("0"));
        }
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET DoSikum=0 WHERE Tpr='R' AND Sa='0101003'"));
        bill(QStringLiteral("R"), 1, 1);
        bill(QStringLiteral("R"), 2, 0);
        report(QStringLiteral("R"), 1, QStringLiteral("0101001"), 6);
        // 10 units at 50 % count as 5 when they are weighted.
        report(QStringLiteral("R"), 2, QStringLiteral("0101001"), 10, QStringLiteral("50"));
        report(QStringLiteral("R"), 1, QStringLiteral("0101002"), 5);

        // S: a space contract, spaces A and B; live A is 5, version 1's A is 4.
        contract(QStringLiteral("S"), 1, {0, 1});
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) VALUES ('P1','A','Hall'),('P1','B','Roof')"));
        for (int v : {0, 1}) {
            // The item says 12 in both versions, but the spaces of version 1 add up to 4 + 7 = 11.
            // The difference shows whether a view reads the item or sums its spaces.
            item(QStringLiteral("S"), v, QStringLiteral("0101001"), 12, 10);
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                      "('P1','S',%1,'0101001','A',%2),('P1','S',%1,'0101001','B',7)")
                           .arg(v)
                           .arg(v == 0 ? 5 : 4));
        }
        bill(QStringLiteral("S"), 1, 1);
        // Space A rises from 2 to 4 while B has no report for bill 2. Contract S has no row for
        // bill 2 among its bills, only reports.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                  "('P1','S',1,'0101001','A',2),('P1','S',1,'0101001','B',3),"
                                  "('P1','S',2,'0101001','A',4)"));
        m_dm->Tb_Pr->Open();
    }
    void cleanupTestCase()
    {
        // The data module has its own connection to the database and is released before it.
        m_dm.reset();
        m_db.reset();
    }

    void autoDiv_data();
    void autoDiv();
    void autoDivBySpace();
    void itemViewColumns_data();
    void itemViewColumns();
    void previousPercentText();
    void spaceViews();
    void spaceViewReadWithoutItemCacheOrWorkers();
    void guard_data();
    void guard();
    void spaceContractReportsBySpace();
    void overBudgetBillStaysProduced();
    void readOnlyUserOpensAnyBill();
};

// The quantities are cumulative: a series begins with the first value, adds the step for each
// further bill and stops at the last value.
void tst_DMReports::autoDiv_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("last");
    QTest::addColumn<int>("producedBills");
    QTest::addColumn<QString>("manual"); // "bill=qty,..." reports before
    QTest::addColumn<int>("upTo");
    QTest::addColumn<bool>("final");
    QTest::addColumn<QString>("expected");
    // 10, 20, then 30 is cut to 25, and the bills after it repeat 25.
    QTest::newRow("rising series stops at the last") << "10" << "10" << "25" << 0 << "" << 4 << false
                                                     << "1=10,2=20,3=25,4=25";
    // Bill 2 would get 20 by the steps, but a final bill goes straight to the last value, 25.
    QTest::newRow("final bill takes the last") << "10" << "10" << "25" << 0 << "" << 2 << true << "1=10,2=25";
    // The last value is a lower limit when the step is negative: 30, 20, 10, then 0 is raised to
    // 5.
    QTest::newRow("decreasing series stops from above") << "30" << "-10" << "5" << 0 << "" << 5 << false
                                                        << "1=30,2=20,3=10,4=5,5=5";
    // Continues from the reported 15 and not from the first value: 15 + 10 = 25, then 35. The
    // manual reports of bills 1 and 2 stay as they were.
    QTest::newRow("continues from a manual report") << "10" << "10" << "50" << 2 << "1=10,2=15" << 4 << false
                                                   << "1=10,2=15,3=25,4=35";
    // Without a first value the step itself opens the series, and without a last value nothing
    // stops it.
    QTest::newRow("no last: adds for ever") << "" << "3" << "" << 0 << "" << 3 << false << "1=3,2=6,3=9";
}

// Each data row builds its own contract, fills the series and runs it a second time to show that
// the result does not change.
void tst_DMReports::autoDiv()
{
    QFETCH(QString, first);
    QFETCH(QString, other);
    QFETCH(QString, last);
    QFETCH(int, producedBills);
    QFETCH(QString, manual);
    QFETCH(int, upTo);
    QFETCH(bool, final);
    QFETCH(QString, expected);
    // Numbers the contracts A1, A2 and so on, since the rows of earlier runs stay in the shared
    // database.
    static int serial = 0;
    const QString tpr = QStringLiteral("A%1").arg(++serial);
    contract(tpr, 0, {0});
    item(tpr, 0, QStringLiteral("0101001"), 100, 1, QStringLiteral("Div_First,Div_Other,Div_Last"),
         QStringLiteral("%1,%2,%3").arg(sqlNum(num(first)), sqlNum(num(other)), sqlNum(num(last))));
    item(tpr, 0, QStringLiteral("0101002"), 100, 1); // reported by hand: never touched
    for (int b = 1; b <= producedBills; ++b)
        bill(tpr, b, 1);
    for (const QString &r : manual.split(QLatin1Char(','), Qt::SkipEmptyParts))
        report(tpr, r.section(QLatin1Char('='), 0, 0).toInt(), QStringLiteral("0101001"),
               r.section(QLatin1Char('='), 1).toDouble());
    // The item without a definition gets a report on the very bill the series ends with, so it
    // would show if AutoDiv wrote to it.
    report(tpr, upTo, QStringLiteral("0101002"), 7);
    // AutoDiv takes no contract and works on the current one.
    select(tpr);

    m_dm->AutoDiv(upTo, final, false);
    QCOMPARE(series(QStringLiteral("ctDiv"), tpr, QStringLiteral("Sa='0101001'")), expected);
    // Run again (a second bill action): the same series, nothing doubled.
    m_dm->AutoDiv(upTo, final, false);
    QCOMPARE(series(QStringLiteral("ctDiv"), tpr, QStringLiteral("Sa='0101001'")), expected);
    QCOMPARE(series(QStringLiteral("ctDiv"), tpr, QStringLiteral("Sa='0101002'")), QStringLiteral("%1=7").arg(upTo));
}

// The series belongs to the item, but in a space contract it is kept per space in ctDivSp. Space B
// starts from a report of its own and A from nothing, so the two run differently.
void tst_DMReports::autoDivBySpace()
{
    contract(QStringLiteral("AS"), 1, {0});
    item(QStringLiteral("AS"), 0, QStringLiteral("0101001"), 12, 1, QStringLiteral("Div_First,Div_Other,Div_Last"),
         QStringLiteral("4,4,10"));
    m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                              "('P1','AS',0,'0101001','A',5),('P1','AS',0,'0101001','B',7)"));
    bill(QStringLiteral("AS"), 1, 1);
    m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','AS',1,'0101001','B',8)"));
    select(QStringLiteral("AS"));
    // A has no report for bill 1, which is already produced; that bill is not filled in
    // afterwards, and A starts with 4 at bill 2.
    m_dm->AutoDiv(3, false, false);
    // Each space follows the item's definitions from its own last report.
    QCOMPARE(series(QStringLiteral("ctDivSp"), QStringLiteral("AS"), QStringLiteral("Sp='A'")), QStringLiteral("2=4,3=8"));
    // 8 + 4 = 12 is cut to the last value, 10, and bill 3 stays there.
    QCOMPARE(series(QStringLiteral("ctDivSp"), QStringLiteral("AS"), QStringLiteral("Sp='B'")),
             QStringLiteral("1=8,2=10,3=10"));
    // The single-bill form writes the one bill, from the one before it.
    m_dm->AutoDiv(3, true, true);
    // Bill 3 changes from 8 to the last value 10 because it is now final; bill 2 is not touched.
    QCOMPARE(series(QStringLiteral("ctDivSp"), QStringLiteral("AS"), QStringLiteral("Sp='A'")), QStringLiteral("2=4,3=10"));
    // Nothing is written to the reports by item for a space contract.
    QCOMPARE(series(QStringLiteral("ctDiv"), QStringLiteral("AS")), QString());
}

// The expected numbers come from item 0101001 of R: 20 units, 6 reported at bill 1, 10 at 50 % at
// bill 2, and prices 8, 9 and 10 in versions 1, 2 and live.
void tst_DMReports::itemViewColumns_data()
{
    QTest::addColumn<int>("bill");
    QTest::addColumn<QString>("sa");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected"); // "" for Null
    // 10 at 50 % after 6 at 100 %: this bill is 5 - 6.
    QTest::newRow("weighted this month") << 2 << "0101001" << "ThisMon" << "-1";
    QTest::newRow("previous cumulative") << 2 << "0101001" << "MiztaberKodem" << "6";
    QTest::newRow("current partial") << 2 << "0101001" << "BtzHelkiNohehi" << "50";
    // 6 of 20 units.
    QTest::newRow("previous percent") << 2 << "0101001" << "AhuzKodem" << "30";
    // 10 of 20 units: this percentage ignores the 50 % partial, with which it would be 25.
    QTest::newRow("current percent") << 2 << "0101001" << "AhuzNohehi" << "50";
    // 10 × 50 % = 5 units at 9.
    QTest::newRow("executed amount at bill 2's price") << 2 << "0101001" << "AlutBtz" << "45";
    // The difference of two amounts, each at its own bill's price: 5 × 9 = 45 minus 6 × 8 = 48.
    // Pricing the monthly quantity of -1 would give -9 or -8 instead.
    QTest::newRow("this bill's amount at bill 1's price") << 2 << "0101001" << "AlutBtzThisMon" << "-3";
    QTest::newRow("previous price from bill 1") << 2 << "0101001" << "PrevPrcWithHan" << "8";
    QTest::newRow("next bill: previous price from bill 2") << 3 << "0101001" << "PrevPrcWithHan" << "9";
    // Bill 4 has no version to take a price from, so the live contract's 10 stands in.
    QTest::newRow("beyond the next bill: the live price") << 5 << "0101001" << "PrevPrcWithHan" << "10";
    QTest::newRow("beyond: live price now") << 5 << "0101001" << "PrcWithHan" << "10";
    // 5 units were reported against a quantity of 0; the marker value takes the place of a
    // division by zero.
    QTest::newRow("zero basis marks 99999") << 2 << "0101002" << "AhuzKodem" << "99999";
    // Nothing is reported for bill 3, and that must show as Null and not as 0.
    QTest::newRow("earlier report only: no current") << 3 << "0101001" << "MiztaberNohehi" << "";
    // The latest earlier report counts, which is bill 2's 10 and not bill 1's 6.
    QTest::newRow("earlier report only: previous") << 3 << "0101001" << "MiztaberKodem" << "10";
    QTest::newRow("earlier report only: partial carried") << 3 << "0101001" << "BtzHelkiKodem" << "50";
    QTest::newRow("the bill number") << 3 << "0101001" << "Num" << "3";
}

void tst_DMReports::itemViewColumns()
{
    QFETCH(int, bill);
    QFETCH(QString, sa);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    select(QStringLiteral("R"));
    openAt(bill);
    QVERIFY(!m_ui.gridReadOnly);
    QVERIFY(m_dm->Tb_Div->Locate(QStringLiteral("Sa"), sa));
    const TField &f = m_dm->Tb_Div->FieldByName(field);
    // Null becomes an empty text, so a field that holds 0 would not pass where Null is expected.
    QCOMPARE(f.IsNull() ? QString() : QString::number(f.AsFloat()), expected);
}

void tst_DMReports::previousPercentText()
{
    select(QStringLiteral("R"));
    openAt(2);
    // A row that is not found gives "missing", so it cannot be mistaken for the empty text that is
    // expected for an item without reports.
    const auto shown = [&](const char *sa) {
        if (!m_dm->Tb_Div->Locate(QStringLiteral("Sa"), QLatin1String(sa)))
            return QStringLiteral("missing");
        QString text;
        m_dm->Tb_DivCal_AhuzBtzKodemGetText(m_dm->Tb_Div->FieldByName(QStringLiteral("AhuzKodem")), text, true);
        return text;
    };
    // Reported against a zero quantity: a mark, not a number.
    QCOMPARE(shown("0101002"), QStringLiteral("*"));
    QCOMPARE(shown("0101001"), QStringLiteral("30"));
    QCOMPARE(shown("0101004"), QString());
}

void tst_DMReports::spaceViews()
{
    select(QStringLiteral("S"));
    openAt(2);
    // Quantities of a space contract are entered in the lines by space, so the grid of the items
    // is closed to editing.
    QVERIFY(m_ui.gridReadOnly);
    // One row for the item, however many spaces it has.
    QCOMPARE(m_dm->Tb_Div->RecordCount(), 1);
    const auto div = [&](const char *name) { return m_dm->Tb_Div->FieldByName(QLatin1String(name)).AsFloat(); };
    QCOMPARE(div("Kam"), 12.0);
    // The reports of bill 1 in both spaces: 2 + 3.
    QCOMPARE(div("MiztaberKodem"), 5.0);
    // A's new report, B's previous one.
    QCOMPARE(div("MiztaberNohehi"), 7.0);
    QCOMPARE(div("ThisMon"), 2.0);
    QCOMPARE(m_dm->Tb_DivDet->RecordCount(), 2);
    QVERIFY(m_dm->Tb_DivDet->Locate(QStringLiteral("Sp"), QStringLiteral("A")));
    QCOMPARE(m_dm->Tb_DivDet->FieldByName(QStringLiteral("ThisMon")).AsFloat(), 2.0);
    QCOMPARE(m_dm->Tb_DivDet->FieldByName(QStringLiteral("TeurSp")).AsString(), QStringLiteral("Hall"));
    QVERIFY(m_dm->Tb_DivDet->FieldByName(QStringLiteral("Kam")).ReadOnly);

    // A later bill without reports of its own: the earlier reports stay in
    // force, and nothing is executed this bill.
    openAt(3);
    // The latest reports before bill 3 are A's 4 from bill 2 and B's 3 from bill 1.
    QCOMPARE(div("MiztaberKodem"), 7.0);
    QCOMPARE(div("MiztaberNohehi"), 7.0);
    QVERIFY(m_dm->Tb_Div->FieldByName(QStringLiteral("ThisMon")).IsNull());

    // An older bill: the items of its version, the lines of the live contract.
    openAt(1);
    // 4 + 7 from the spaces of version 1, although the item itself says 12.
    QCOMPARE(div("Kam"), 11.0);
    QVERIFY(m_dm->Tb_DivDet->Locate(QStringLiteral("Sp"), QStringLiteral("A")));
    // The live quantity of A; version 1 has 4.
    QCOMPARE(m_dm->Tb_DivDet->FieldByName(QStringLiteral("Kam")).AsFloat(), 5.0);
}

// The items of the report view by space are read without a per-item
// cache and without parallel workers, for that one statement: the session's
// own values are back after the read, and after a read the server refused
// inside a transaction.
void tst_DMReports::spaceViewReadWithoutItemCacheOrWorkers()
{
    DbConnection &c = RequireConnection(m_dm->DB);
    // Not the server's default of 2, so a read that restored the default instead of the session's
    // own value would be noticed.
    c.exec(QStringLiteral("SET max_parallel_workers_per_gather=3"));
    c.exec(QStringLiteral("SET enable_memoize=on"));
    const auto settings = [&c] {
        QSqlQuery q = c.exec(QStringLiteral("SELECT current_setting('max_parallel_workers_per_gather')||'/'||"
                                            "current_setting('enable_memoize')"));
        return q.next() ? q.value(0).toString() : QString();
    };
    QStringList sent;
    // The order of the tests matters: the statement that switches the cache off also names
    // enable_memoize and must be recognised before the general case. The lines are told by TeurSp
    // before the column of the items is looked for.
    DbConnection::StatementObserver = [&](const QString &sql, const QVariantList &) {
        if (sql.contains(QLatin1String("set_config('enable_memoize','off'")))
            sent << QStringLiteral("off");
        else if (sql.contains(QLatin1String("enable_memoize")))
            sent << QStringLiteral("back");
        else if (sql.contains(QLatin1String("TeurSp")))
            sent << QStringLiteral("lines");
        else if (sql.contains(QLatin1String("MiztaberNohehi")))
            sent << QStringLiteral("items");
    };
    // The observer is static and refers to the local list, so it must be removed on every way out,
    // including an early return from a failed check. Declared after the list, this guard is
    // destroyed before it.
    struct Unobserve {
        ~Unobserve() { DbConnection::StatementObserver = nullptr; }
    } unobserve;
    select(QStringLiteral("S"));
    openAt(2);
    // Checked before settings() is called, whose own text names enable_memoize and would match the
    // "back" case.
    QCOMPARE(sent.join(QLatin1Char(',')), QStringLiteral("off,items,back,lines"));
    QCOMPARE(m_dm->Tb_Div->FieldByName(QStringLiteral("MiztaberNohehi")).AsFloat(), 7.0);
    QCOMPARE(settings(), QStringLiteral("3/on"));

    // Starts a new record for the failing read and drops whatever the check of the settings may
    // have added.
    sent.clear();
    c.beginTransaction();
    // Takes the table away inside the transaction, so that the server refuses the read; the
    // rollback brings it back.
    c.exec(QStringLiteral("ALTER TABLE nuk.ctDivSp RENAME TO ctDivSp_away"));
    QVERIFY_THROWS_EXCEPTION(std::exception, openAt(3));
    c.rollback();
    QVERIFY(sent.join(QLatin1Char(',')).startsWith(QStringLiteral("off,items")));
    QCOMPARE(sent.last(), QStringLiteral("back"));
    // Asked only after the rollback, because PostgreSQL accepts no further query in a failed
    // transaction.
    QCOMPARE(settings(), QStringLiteral("3/on"));
    c.exec(QStringLiteral("RESET max_parallel_workers_per_gather"));
    c.exec(QStringLiteral("RESET enable_memoize"));
    // The view opens again with the right sum, so neither the failed read nor the rename left
    // anything behind.
    openAt(2);
    QCOMPARE(m_dm->Tb_Div->FieldByName(QStringLiteral("MiztaberNohehi")).AsFloat(), 7.0);
}

void tst_DMReports::guard_data()
{
    QTest::addColumn<int>("bill");
    QTest::addColumn<QString>("sa");
    QTest::addColumn<bool>("approvedOnly"); // the project's AllowDivIfMeushar
    QTest::addColumn<QString>("refusal");   // "" when editable
    QTest::newRow("produced bill") << 1 << "0101001" << false << LangText("This Bill Was Calculated. Can Not Edit.", "חשבון הופק לא ניתן לעדכן.");
    QTest::newRow("open bill") << 2 << "0101001" << false << "";
    QTest::newRow("automatic item") << 2 << "0101004" << false
                                    << LangText("Please Notice. This Item Has Automatic Completion Report.",
                                                "שים לב, לסעיף מוגדר דיווח התקדמות אוטומטי.");
    QTest::newRow("not for summing") << 2 << "0101003" << false
                                     << LangText("This Item Is Not For Summing. Completion Report Is Forbidden.",
                                                 "סעיף לא לסיכום. לא ניתן לדווח.");
    // Version 2 of the item says not approved and the live one says approved: the live contract
    // decides.
    QTest::newRow("approved in the live items") << 2 << "0101005" << true << "";
    QTest::newRow("approved nowhere") << 2 << "0101006" << true
                                      << LangText("This Item Is Not Approved. Completion Report Is Forbidden.",
                                                  "סעיף לא מאושר. לא ניתן לדווח.");
    // The same unapproved item may be edited when the project does not ask for approval.
    QTest::newRow("approval not asked") << 2 << "0101006" << false << "";
}

void tst_DMReports::guard()
{
    QFETCH(int, bill);
    QFETCH(QString, sa);
    QFETCH(bool, approvedOnly);
    QFETCH(QString, refusal);
    // Written for each row, because the flag stays in the shared project and would otherwise carry
    // over.
    m_db->exec(QStringLiteral("UPDATE nuk.Pr SET AllowDivIfMeushar=%1 WHERE Pr='P1'").arg(approvedOnly ? 1 : 0));
    select(QStringLiteral("R"));
    openAt(bill);
    QVERIFY(m_dm->Tb_Div->Locate(QStringLiteral("Sa"), sa));
    m_ui.messages.clear();
    try {
        m_dm->Tb_Div->Edit();
        // Reached only when Edit did not throw, so an expected refusal that fails to come is
        // reported here.
        QVERIFY2(refusal.isEmpty(), "the edit was let through");
        QCOMPARE(m_dm->Tb_Div->State(), TDataSetState::dsEdit);
        m_dm->Tb_Div->Cancel();
        QVERIFY(m_ui.messages.isEmpty());
    } catch (const NukAbort &) {
        // Exactly one message must have been shown. An abort on a row that should be editable
        // fails here too, since the list then expects one empty message.
        QCOMPARE(m_ui.messages, QStringList{refusal});
        QCOMPARE(m_dm->Tb_Div->State(), TDataSetState::dsBrowse);
    }
}

void tst_DMReports::spaceContractReportsBySpace()
{
    // Switches the approval check off, so the refusal below can only be due to the spaces.
    m_db->exec(QStringLiteral("UPDATE nuk.Pr SET AllowDivIfMeushar=0 WHERE Pr='P1'"));
    select(QStringLiteral("S"));
    openAt(2);
    m_ui.messages.clear();
    m_ui.linesFocused = false;
    // The edit is refused on the item but passed on: the lines get the focus and go into edit
    // state, while the item stays in browse.
    QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_Div->Edit());
    QCOMPARE(m_ui.messages, QStringList{QStringLiteral("תת פרויקט חללי. ניתן לדווח רק לפי חללים.")});
    QVERIFY(m_ui.linesFocused);
    QCOMPARE(m_dm->Tb_Div->State(), TDataSetState::dsBrowse);
    QCOMPARE(m_dm->Tb_DivDet->State(), TDataSetState::dsEdit);
    // Leaves no open edit behind when the reports are closed for the next bill.
    m_dm->Tb_DivDet->Cancel();
    // A produced bill's lines are refused through their item.
    openAt(1);
    m_ui.messages.clear();
    QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_DivDet->Edit());
    QCOMPARE(m_ui.messages,
             QStringList{LangText("This Bill Was Calculated. Can Not Edit.", "חשבון הופק לא ניתן לעדכן.")});
}

void tst_DMReports::overBudgetBillStaysProduced()
{
    select(QStringLiteral("R"));
    // Closed before its SQL is replaced.
    m_dm->Tb_HH->Close();
    // The bills list as its screen selects it: the bill's own columns and
    // the list's derived ones (constants here).
    QString list = QStringLiteral("SELECT a.*");
    // Only the names of these columns matter here; a zero stands for each so that the list has the
    // fields it expects.
    for (const char *f : {"MddVal", "TotMiztaber_Mon", "Hit_Mon", "BtzBasis_Mon", "BtzBasisHarigWithHit_Mon",
                          "BtzBasisHarigSofi_Mon", "BtzBasisHiyuvim_Mon", "Mik_Mon", "Eikavon_Mon", "Haf_Mon",
                          "ForHit_Mon", "AhuzHit_Mon", "NotHarig", "NotHarig_Mon", "HitkabelTotal", "Hefresh",
                          "ThisMonTash"})
        list += QStringLiteral(", CAST(0 AS double precision) AS ") + QLatin1String(f);
    list += QStringLiteral(", a.Tar AS LastHatima, 3 AS HatimaDays, p.Teur AS TeurPr, b.Teur AS TeurTpr,"
                           " b.Hoz_KblName AS Hoz_KblName FROM ctHH a INNER JOIN Pr p ON (a.Pr=p.Pr)"
                           " LEFT OUTER JOIN Tpr b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num)"
                           " WHERE a.Pr='P1' AND a.Tpr='R'");
    m_dm->Tb_HH->SQL.Assign({list, QString(), QStringLiteral("ORDER BY Num")});
    m_dm->Tb_HH->Open();
    QVERIFY(m_dm->Tb_HH->Locate(QStringLiteral("Num"), 2));
    // Reads the flag from the database, not from the open list, so it shows what was really
    // stored.
    const auto overKisui = [&] {
        return m_db->value(QStringLiteral("SELECT OverKisui FROM nuk.ctHH WHERE Tpr='R' AND Num=2")).toInt();
    };
    m_ui.messages.clear();
    // Stands in for the budget check. Its function is exchanged between the steps, so a single
    // object plays overrun, success and failure.
    struct Checks : TBillBudgetChecks
    {
        std::function<void(const QString &, const QString &)> update;
        void UpdateDiziduExecution(const QString &pr, const QString &tpr) override { update(pr, tpr); }
    } checks;
    // The data module keeps a pointer to a local object, which must be taken back before the test
    // returns.
    m_dm->BillBudgetChecks = &checks;
    checks.update = [](const QString &, const QString &) { throw TOverDivError(QStringLiteral("Clause 7")); };
    m_dm->UpdateDiziduExecutionForBill();
    // An overrun is not passed on as an exception: the bill is flagged and the text of the error
    // is shown to the user.
    QCOMPARE(overKisui(), 1);
    QCOMPARE(m_ui.messages, QStringList{QStringLiteral("Clause 7")});
    // Bill 2 was set up as not produced, and flagging the overrun leaves WasHufak as it was.
    QCOMPARE(m_db->value(QStringLiteral("SELECT WasHufak FROM nuk.ctHH WHERE Tpr='R' AND Num=2")).toInt(), 0);

    checks.update = [](const QString &pr, const QString &tpr) {
        // The check is called with the project and contract of the current bill.
        QCOMPARE(pr + tpr, QStringLiteral("P1R"));
    };
    m_dm->UpdateDiziduExecutionForBill();
    // A later run without an overrun takes the flag off again.
    QCOMPARE(overKisui(), 0);
    // Any other failure is the production's.
    checks.update = [](const QString &, const QString &) { throw NukError(QStringLiteral("cost 0")); };
    // Only the overrun error is absorbed; another NukError reaches the caller.
    QVERIFY_THROWS_EXCEPTION(NukError, m_dm->UpdateDiziduExecutionForBill());
    m_dm->BillBudgetChecks = nullptr;

    // The bills list comes back to the same bill.
    m_dm->RefreshBillsKeepRow();
    QCOMPARE(m_dm->Tb_HH->FieldByName(QStringLiteral("Num")).AsInteger(), 2);
}

void tst_DMReports::readOnlyUserOpensAnyBill()
{
    // A login that may only read the project's tables.
    const QString role = QStringLiteral("t_reader_%1").arg(getpid());
    // Roles belong to the whole server and not to one database, so the process number keeps
    // parallel runs apart.
    m_db->exec(QStringLiteral("CREATE ROLE %1").arg(role));
    // SELECT on a table is not enough in PostgreSQL; the role also needs USAGE on the schema that
    // holds it.
    m_db->exec(QStringLiteral("GRANT USAGE ON SCHEMA nuk, dbkbl TO %1").arg(role));
    m_db->exec(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA nuk, dbkbl TO %1").arg(role));
    const QString before = series(QStringLiteral("ctDiv"), QStringLiteral("R"));
    // Only the data module's connection changes its role. The test's own connection keeps its
    // rights for the checks and the clean-up.
    ExecSql(m_dm->DB, QStringLiteral("SET ROLE ") + role);
    // Failures are collected and checked at the very end, because an early return would leave the
    // connection in the restricted role and the role on the server.
    bool failed = false;
    for (const QString &tpr : {QStringLiteral("R"), QStringLiteral("S")}) {
        select(tpr);
        // Covers a produced bill, an open one, the next one and one far beyond.
        for (int b : {1, 2, 3, 7}) {
            try {
                openAt(b);
                if (!m_dm->Tb_Div->Active())
                    failed = true;
            } catch (const std::exception &e) {
                qWarning("bill %d of %s: %s", b, qPrintable(tpr), e.what());
                failed = true;
            }
        }
    }
    ExecSql(m_dm->DB, QStringLiteral("RESET ROLE"));
    // A role cannot be dropped while it owns objects or holds grants. What it owns is handed over
    // first, then DROP OWNED removes its grants, and only then can the role go.
    m_db->exec(QStringLiteral("REASSIGN OWNED BY %1 TO CURRENT_USER").arg(role));
    m_db->exec(QStringLiteral("DROP OWNED BY %1").arg(role));
    m_db->exec(QStringLiteral("DROP ROLE %1").arg(role));
    QVERIFY(!failed);
    // Opening the reports has left those of R unchanged.
    QCOMPARE(series(QStringLiteral("ctDiv"), QStringLiteral("R")), before);
}

QTEST_GUILESS_MAIN(tst_DMReports)
#include "tst_DMReports.moc"

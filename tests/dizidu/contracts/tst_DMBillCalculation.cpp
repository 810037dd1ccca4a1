// The bill calculation and its orders: a worked contract over three bills,
// the escalation rules, the recovery of advances, the actual payment, the
// contractor charges and their split by space, a contract whose link was
// removed, and the print order that recomputes an earlier bill from its
// stored rows only.
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/KeptItemTotals.h"
#include "dizidu/contracts/KeptReportTotals.h"

#include "business/CustomerNumber.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/ErrorTranslation.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MddLib.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QSqlQuery>
#include <QTest>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// Rounds to four decimals before a comparison. The checks below often use == on doubles, or
// QCOMPARE against 0, which a tiny residue of floating-point arithmetic would fail.
double r4(double v)
{
    // Example: 130,000 / 1.06 - 129,500 is -6858.490566..., which becomes -6858.4906, the figure
    // actualPayment() expects.
    return std::round(v * 10000) / 10000;
}

// Answers the missing-value dialog, noting whether the calculation had
// already opened its transaction when it asked.
class IndexPrompt : public TIndexValuePrompt
{
public:
    // Must be set before the prompt is installed, since ask() looks up this database's connection
    // to see whether a transaction is open.
    TDatabase *db = nullptr;
    QString answer;
    bool store = true;
    // One entry for each question, so its size shows whether the user was asked once or several
    // times for the same value.
    QStringList asked;
    bool askedInTransaction = false;
    // Answers at once with what the test set up. The same answer goes to every question, so a test
    // with two absent values would give both the same number.
    TIndexValueAnswer ask(const QString &text) override
    {
        asked << text;
        // Once true it stays true: a later question asked outside a transaction does not hide an
        // earlier one asked inside it.
        askedInTransaction = askedInTransaction || RequireConnection(db).inTransaction();
        return {true, answer, store};
    }
};

// Every question answered as the test says (yes unless told), and kept.
class AnsweringUi : public QuietContractsUi
{
public:
    // Keeps the question even when the answer is no, so a test can tell "asked and declined" from
    // "not asked".
    bool AskYesNo(const QString &question) override
    {
        asked << question;
        return answer;
    }
    QStringList asked;
    // Shared by the whole class, as m_ui is not made anew for each test. A test that sets it to
    // false has to set it back.
    bool answer = true;
};

} // namespace

// The tests share one pattern: helpers write contract, item and bill rows straight into the
// tables, select() places the data module on the contract, the module calculates, and the stored
// figures are read back by SQL. Expected figures are worked out by hand from the percentages in
// the helpers, so changing a helper's default shifts the numbers of many tests.
class tst_DMBillCalculation : public QObject
{
    Q_OBJECT
private:
    // The database the data module works on. It has to exist before m_dm is made and to outlive
    // it; init() and cleanup() keep that order.
    std::unique_ptr<TestDatabase> m_db;
    // Handed to the data module when that is made and changed by tests afterwards, so it has to
    // live as long as m_dm. Being declared before m_dm, it is also destroyed after it.
    AnsweringUi m_ui;
    std::unique_ptr<TDM> m_dm;

    // A contract of project P1 (version 0) with one item code layout; terms
    // is a SET list applied after.
    void contract(const QString &tpr, const QString &terms)
    {
        // The layout 2+2+3 digits, with the third level switched off, is why item codes look like
        // 0101001: 01, 01, 001. The defaults give no escalation (Hoz_Hit 0), a full share (100)
        // and no absorption (0), so a test names only the terms it is about.
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,IsSp,Mash,MivneLen,PrkLen,TatPrkLen,"
                                  "SaLen,WithMivne,WithPrk,WithTatPrk,WithSa,Hoz_Hit,Hoz_AhuzHazmada,Hoz_AhuzSfiga) "
                                  "VALUES ('P1','%1',0,'Works %1','Builder',2,0,'M1',2,2,2,3,1,1,0,1,0,100,0)")
                       .arg(tpr));
        // A separate UPDATE, so terms may also replace a value the INSERT has just given, such as
        // Hoz_AhuzHazmada=100. The text goes into the statement as it is: strings and dates need
        // their own quotes.
        if (!terms.isEmpty())
            m_db->exec(QStringLiteral("UPDATE Tpr SET %1 WHERE Pr='P1' AND Tpr='%2'").arg(terms, tpr));
    }
    // Adds an item to the live version (Num 0). All the Do... flags start at 1, so the item counts
    // for the total, discount, escalation, retention, recovery and deductions; extra switches off
    // what a test does not want, for example DoMik=0.
    void item(const QString &tpr, const QString &sa, double kam, double prc, const QString &extra = {})
    {
        m_db->exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit,DoEikavon,DoMik,"
                                  "DoHaf) VALUES ('P1','%1',0,'%2','Item %2','M',1,%3,%4,1,1,1,1,1,1)")
                       .arg(tpr, sa)
                       .arg(kam)
                       .arg(prc));
        // Limited to version 0 and this item code, so rows frozen by an earlier calculation keep
        // their values.
        if (!extra.isEmpty())
            m_db->exec(QStringLiteral("UPDATE ctKK SET %1 WHERE Pr='P1' AND Tpr='%2' AND Sa='%3' AND Num=0").arg(extra, tpr, sa));
    }
    // The worked contract: one linked item 800 x 500, index 1 based 100 at
    // January 2024; retention 5%, recovery 10%, deduction 2%, advances
    // 20,000.
    void worked(const QString &tpr, const QString &terms = {})
    {
        // The terms are joined to this same SET list. PostgreSQL refuses a column assigned twice
        // in one UPDATE, so the caller may add columns such as Hoz_AhuzHazmada but may not repeat
        // Hoz_Mdd or Hoz_Eikavon here. To override one of those, a second UPDATE is needed, as
        // escalation() does.
        contract(tpr, QStringLiteral("Hoz_Hit=1,Hoz_Mdd=1,Hoz_MddValBasis=100,Hoz_MddTarBasis='2024-01-15',"
                                     "Hoz_Eikavon=5,Hoz_Mik=10")
                          + (terms.isEmpty() ? QString() : QLatin1Char(',') + terms));
        // 800 x 500 makes the contract worth 400,000, the figure workedContract() finds in
        // Nuk_HozBasis after the last bill.
        item(tpr, QStringLiteral("0101001"), 800, 500);
        m_db->exec(QStringLiteral("INSERT INTO ctHafhatot (Pr,Tpr,Num,Haf,Teur,Ahuz) VALUES ('P1','%1',0,1,'Deduction',2)")
                       .arg(tpr));
        // The 20,000 is the ceiling of the recovery: at 10% it is reached once 200,000 of work is
        // billed, which happens in bill 2 of the worked contract.
        m_db->exec(QStringLiteral("INSERT INTO ctMikdamot (Pr,Tpr,Num,Mik,Tot,TotBasis) VALUES ('P1','%1',0,1,20000,20000)")
                       .arg(tpr));
    }
    // Bill n in the month n+1 of 2024, its index month the month before;
    // its report of item 0101001 when given.
    void bill(const QString &tpr, int n, double reported = -1, const QString &btzHelki = QStringLiteral("NULL"),
              bool final = false, const QString &tashBafoal = QStringLiteral("NULL"))
    {
        // For n = 1 the work month is 2024-03-15 and the index month 2024-02-15, so bill 1 finds
        // the value 103, and bills 2 and 3 find 106. The 15th matches the dates of the MddVal rows
        // written in init().
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,MonHazmada,WasHufak,Sofi,TashBafoal) VALUES "
                                  "('P1','%1',%2,'%3','%4',0,%5,%6)")
                       .arg(tpr)
                       .arg(n)
                       .arg(QDate(2024, 1, 15).addMonths(n + 1).toString(Qt::ISODate),
                            QDate(2024, 1, 15).addMonths(n).toString(Qt::ISODate))
                       .arg(final ? 1 : 0)
                       .arg(tashBafoal));
        // The default of -1 means no report row at all, which the contracts by spaces need because
        // they report in ctDivSp. A reported quantity of 0 still writes a row. The quantity is
        // cumulative: 200, 625 and 800 are the states after each bill.
        if (reported >= 0)
            m_db->exec(QStringLiteral("INSERT INTO ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki) VALUES ('P1','%1',%2,'0101001',%3,%4)")
                           .arg(tpr)
                           .arg(n)
                           .arg(reported)
                           .arg(btzHelki));
    }
    // Places the data module on a contract, as the calculation takes its contract from the current
    // row of Tb_Tpr. QVERIFY leaves only this helper when it fails, so the test goes on and fails
    // again later; the first message is the one to read.
    void select(const QString &tpr)
    {
        // The project table stays open between calls; only the contract table is read again.
        if (!m_dm->Tb_Pr->Active())
            m_dm->Tb_Pr->Open();
        // Closed and opened again so that rows written by plain SQL since the last call are seen
        // by the table.
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
    }
    // Reads one figure of a stored bill over the test's own connection, so it shows what the
    // calculation has committed. A Null comes back as 0; tests that need to tell the two apart ask
    // for isNull() themselves.
    double hh(const QString &tpr, int n, const QString &column)
    {
        return m_db->value(QStringLiteral("SELECT %1 FROM ctHH WHERE Pr='P1' AND Tpr='%2' AND Num=%3").arg(column, tpr).arg(n))
            .toDouble();
    }
    // Reads over the data module's connection instead, for the Contracts_Tmp_ working tables that
    // the calculation leaves behind there.
    double session(const QString &sql) { return SelectFloat(m_dm->DB, QStringLiteral("SELECT ") + sql + QStringLiteral(" AS Result")); }
    // Every stored row of the bill, one text.
    QString billRows(const QString &tpr, int n)
    {
        // Each row is turned into text and the rows are sorted by that text, so two snapshots are
        // equal exactly when the stored values are, whatever the physical order. A table without
        // rows adds an empty line, which keeps the tables apart. The contract and item rows taken
        // are those frozen for bill n, not the live ones.
        QString all;
        for (const char *table : {"ctHH", "ctHH_Hit", "ctHH_Mdd_Rikuz", "ctHH_Mash", "ctHH_Mash_Sp", "ctHH_MashHH",
                                  "ctHH_HiyuvKbl", "ctHH_HiyuvKbl_2", "Tpr", "ctKK"})
            all += m_db->value(QStringLiteral("SELECT string_agg(CAST(t AS text),'|' ORDER BY CAST(t AS text)) FROM %1 t "
                                              "WHERE Pr='P1' AND Tpr='%2' AND Num=%3")
                                   .arg(QLatin1String(table), tpr)
                                   .arg(n))
                       .toString()
                   + QLatin1Char('\n');
        return all;
    }
    // A float column as text, to four decimals.
    static QString rounded(const char *column)
    {
        // The detour over numeric is needed because PostgreSQL's round with a number of decimals
        // takes only numeric. Casting back to float drops trailing zeros, so the expected text can
        // say 258 and 12.9 instead of 258.0000 and 12.9000. Null counts as 0.
        return QStringLiteral("CAST(round(CAST(COALESCE(%1,0) AS numeric),4) AS float)").arg(QLatin1String(column));
    }
    // Bill n of the selected contract calculated, its refusal shown on failure.
    void calculate(int n)
    {
        // error() turns a refusal into text, so the test fails with the program's own message
        // rather than with an uncaught exception.
        const QString failure = error([&] { m_dm->CalculateBill(n, false); });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    // Runs a step and gives the message of its NukError, or an empty text when it went through.
    // Other exceptions are not caught and end the test function.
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
    // The bill's payment terms are the bills facet's, which the program
    // always installs.
    void initTestCase() { InstallBillsFacet(); }
    void init()
    {
        // A fresh database for each test, made before the data module that works on it. The
        // customer number cache is reset because it would otherwise carry over from the test
        // before, and this is done before DataModuleCreate().
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur) VALUES ('P1','Tower')"));
        m_db->exec(QStringLiteral("INSERT INTO Mdd (Mdd,Teur,IsHodshi,IsSal) VALUES (1,'Building costs',1,0)"));
        // Against the base of 100 these are +3% in February and +6% from March on. With bill()'s
        // dates, bill 1 therefore escalates at 3% and the bills after it at 6%; the equal values
        // let a test change the amounts without also changing the percent.
        m_db->exec(QStringLiteral("INSERT INTO MddVal (Mdd,Tar,Val) VALUES (1,'2024-01-15',100),(1,'2024-02-15',103),"
                                  "(1,'2024-03-15',106),(1,'2024-04-15',106),(1,'2024-05-15',106)"));
        // M1 is the resource contract() assigns, M2 is given to single items, and M9 is the one
        // that tests switch to later.
        m_db->exec(QStringLiteral("INSERT INTO MashMasad (Mash,Teur) VALUES ('M1','Concrete'),('M2','Steel'),('M9','Glass')"));
    }
    void cleanup()
    {
        // The prompt a test installs is a local variable of that test and is gone by now, so the
        // global pointer has to be cleared before the next test. cleanup() runs after a failed
        // test as well.
        SetIndexValuePrompt(nullptr);
        // The data module goes first, while its database still exists.
        m_dm.reset();
        m_db.reset();
    }
    void workedContract();
    void workedContractShareAndAbsorption();
    void escalation_data();
    void escalation();
    void recovery_data();
    void recovery();
    void actualPayment();
    void actualPaymentUnlinked();
    void missingIndexValueAskedBeforeTransaction_data();
    void missingIndexValueAskedBeforeTransaction();
    void chargesAndSpaces();
    void linkRemovedAfterFirstBill();
    void unlinkedBillAddsNothingLater();
    void minusHundredPercentRefused();
    void billZeroRefused();
    void printOrderReproducesEarlierBill();
    void failedCalculationLeavesBillAsItWas();
    void withoutPaymentTermsRuleRefused();
    void resourceChangeRecalculatesOpenBills_data();
    void resourceChangeRecalculatesOpenBills();
    void frozenVersionPlannedFromItsRows();
    void refreezeWritesOnlyWhatChanged();
    void quantitiesReadAgainFollowChanges_data();
    void quantitiesReadAgainFollowChanges();
};

// Bills three times on one contract and follows each figure from the work done to the total.
// Amounts are cumulative, and each bill escalates only what it adds to the bill before, at its own
// index, so the bills have to be calculated in order.
void tst_DMBillCalculation::workedContract()
{
    worked(QStringLiteral("W"));
    select(QStringLiteral("W"));
    struct Expected
    {
        // Cumulative quantity of the 800, not the quantity of this bill alone.
        double reported;
        // SQL text, so that "NULL" can stand for no partial percent. 80 means that 80% of the
        // reported work is paid: 625 x 500 x 0.8 = 250,000.
        const char *btzHelki;
        bool final;
        // thisMonHit is the escalation this bill adds, nukHit the sum up to it, and totMiztaber is
        // forHit plus nukHit. The others are cumulative.
        double eikavon, mik, haf, forHit, thisMonHit, nukHit, totMiztaber;
    };
    // Bill 1: 200 x 500 = 100,000, less 5,000, 10,000 and 2,000 leaves 83,000; 3% of it is 2,490.
    // Bill 2: 250,000 less 12,500, 20,000 and 5,000 leaves 212,500; the 129,500 added take 6%,
    // 7,770. Bill 3: 400,000 less 20,000 and 8,000 leaves 372,000; the 159,500 added take 6%,
    // 9,570, and the three escalations make 19,830.
    const Expected bills[] = {
        {200, "NULL", false, 5000, 10000, 2000, 83000, 2490, 2490, 85490},
        // recovery 25,000 capped at the advances (x0.8)
        {625, "80", false, 12500, 20000, 5000, 212500, 7770, 10260, 222760},
        // final: retention released, recovery 40,000 settled to 20,000 (x0.5)
        {800, "NULL", true, 0, 20000, 8000, 372000, 9570, 19830, 391830},
    };
    for (int n = 1; n <= 3; ++n) {
        const Expected &e = bills[n - 1];
        // Each bill is inserted just before its calculation, so no later bill exists while an
        // earlier one is calculated.
        bill(QStringLiteral("W"), n, e.reported, QLatin1String(e.btzHelki), e.final);
        m_dm->CalculateBill(n, false);
        // Kept in a variable because at points into it; a temporary would be gone before the
        // checks use the text.
        const QByteArray label = "bill " + QByteArray::number(n);
        const char *at = label.constData();
        QVERIFY2(r4(hh(QStringLiteral("W"), n, QStringLiteral("Eikavon"))) == e.eikavon, at);
        QVERIFY2(r4(hh(QStringLiteral("W"), n, QStringLiteral("Mik"))) == e.mik, at);
        QVERIFY2(r4(hh(QStringLiteral("W"), n, QStringLiteral("Haf"))) == e.haf, at);
        QVERIFY2(r4(hh(QStringLiteral("W"), n, QStringLiteral("ForHit"))) == e.forHit, at);
        // The escalation of the single bill is read from the calculation's working table, which
        // holds a row for each bill and index; ctHH keeps the sum only.
        QVERIFY2(r4(session(QStringLiteral("(SELECT ThisMonHit FROM Contracts_Tmp_HH_Hit_Hishuv WHERE Num=%1 AND Mdd=1)")
                                .arg(n)))
                     == e.thisMonHit,
                 at);
        QVERIFY2(r4(hh(QStringLiteral("W"), n, QStringLiteral("Nuk_Hit"))) == e.nukHit, at);
        QVERIFY2(r4(hh(QStringLiteral("W"), n, QStringLiteral("TotMiztaber"))) == e.totMiztaber, at);
        // The resource rows carry the whole bill, escalation included.
        QVERIFY2(r4(hh(QStringLiteral("W"), n, QStringLiteral("TotTashVal"))) == e.totMiztaber, at);
        // Checks that splitting the bill by resource loses nothing: the rows of ctHH_Mash have to
        // add up to the bill's total.
        QCOMPARE(r4(m_db->value(QStringLiteral("SELECT SUM(TotTashVal) FROM ctHH_Mash WHERE Tpr='W' AND Num=%1").arg(n))
                        .toDouble()),
                 e.totMiztaber);
    }
    // The accounting codes hold this bill's own amount.
    QCOMPARE(r4(m_db->value(QStringLiteral("SELECT SUM(Tot) FROM ctHH_MashHH WHERE Tpr='W' AND Num=3")).toDouble()),
             391830.0 - 222760.0);
    // Bill 2 has to take March's 106, its own index month, not the April value of its work month
    // or bill 1's 103.
    QCOMPARE(m_db->value(QStringLiteral("SELECT MddVal FROM ctHH_Hit WHERE Tpr='W' AND Num=2")).toDouble(), 106.0);
    QCOMPARE(r4(hh(QStringLiteral("W"), 3, QStringLiteral("Nuk_HozBasis"))), 400000.0);
}

// The share is applied before the absorption is taken off. Bill 1: 3% x 50% - 1 = 0.5% of 83,000
// is 415. Taking the absorption off first would give 1% and 830.
void tst_DMBillCalculation::workedContractShareAndAbsorption()
{
    worked(QStringLiteral("W"), QStringLiteral("Hoz_AhuzHazmada=50,Hoz_AhuzSfiga=1"));
    select(QStringLiteral("W"));
    bill(QStringLiteral("W"), 1, 200);
    m_dm->CalculateBill(1, false);
    QCOMPARE(r4(hh(QStringLiteral("W"), 1, QStringLiteral("Nuk_Hit"))), 415.0);
    bill(QStringLiteral("W"), 2, 625, QStringLiteral("80"));
    m_dm->CalculateBill(2, false);
    // Bill 2 alone: 6% x 50% - 1 = 2% of the 129,500 added is 2,590. The absorption counts against
    // each bill's percent measured from the base, not once for the contract.
    QCOMPARE(r4(hh(QStringLiteral("W"), 2, QStringLiteral("Nuk_Hit")) - hh(QStringLiteral("W"), 1, QStringLiteral("Nuk_Hit"))),
             2590.0);
    // 212,500 + 415 + 2,590.
    QCOMPARE(r4(hh(QStringLiteral("W"), 2, QStringLiteral("TotMiztaber"))), 215505.0);
}

// Each row gives the contract terms, the February index value, extra SQL and the expected percent.
// A value of 0 leaves the index table as init() filled it.
void tst_DMBillCalculation::escalation_data()
{
    // A SET list that is applied over the base terms of escalation(), so a row may replace any of
    // them, including the index and its base value.
    QTest::addColumn<QString>("terms");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<double>("expected");
    // Repeats the default base value, for the row that has no term of its own but still needs a
    // valid SET list.
    const QString base = QStringLiteral("Hoz_MddValBasis=100");
    QTest::newRow("+3%, share 50, absorption 1") << QStringLiteral("Hoz_AhuzHazmada=50,Hoz_AhuzSfiga=1") << 103.0 << QString()
                                                << 0.5;
    // The absorption is a threshold the change has to exceed: 1% less 1 leaves 0.
    QTest::newRow("rise equal to the absorption") << QStringLiteral("Hoz_AhuzSfiga=1") << 101.0 << QString() << 0.0;
    // A fall smaller than the absorption gives 0 and does not turn into a rise: -0.5 + 1 would be
    // +0.5.
    QTest::newRow("-0.5%, negatives on, absorption 1") << QStringLiteral("Hoz_HitShlilit=1,Hoz_AhuzSfiga=1") << 99.5
                                                       << QString() << 0.0;
    // For a decrease the absorption works towards zero: -2 + 1 = -1.
    QTest::newRow("-2%, negatives on, absorption 1") << QStringLiteral("Hoz_HitShlilit=1,Hoz_AhuzSfiga=1") << 98.0 << QString()
                                                     << -1.0;
    QTest::newRow("-2%, absorption ignored for decreases")
        << QStringLiteral("Hoz_HitShlilit=1,Hoz_AhuzSfiga=1,Hoz_IgnoreAhuzSfigaInHitShlilit=1") << 98.0 << QString() << -2.0;
    QTest::newRow("-2%, negatives off") << QStringLiteral("Hoz_HitShlilit=0") << 98.0 << QString() << 0.0;
    // Without a base value no percent can be formed; the calculation is expected to go through
    // with 0 rather than fail on a division by zero.
    QTest::newRow("base 0") << QStringLiteral("Hoz_MddValBasis=0") << 103.0 << QString() << 0.0;
    // (The column keeps no Null share; a share of 0 escalates nothing.)
    QTest::newRow("share 0") << QStringLiteral("Hoz_AhuzHazmada=0") << 103.0 << QString() << 0.0;
    // 90 stored after the base changed with factor 1.2: 108 in the
    // contract's base.
    QTest::newRow("base change factor 1.2") << base << 90.0
                                            << QStringLiteral("INSERT INTO MddAverage (Mdd,Teur,FromTar,Fac) VALUES "
                                                              "(1,'2024','2024-02-01',1.2)")
                                            << 8.0;
    // A basket of 60% at +5% and 40% at -2%.
    QTest::newRow("basket 60/40")
        << QStringLiteral("Hoz_Mdd=3") << 0.0
        << QStringLiteral("INSERT INTO Mdd (Mdd,Teur,IsHodshi,IsSal) VALUES (3,'Basket',1,1),(4,'A',1,0),(5,'B',1,0);"
                          "INSERT INTO MddSalDet (Sal,Mdd,Ahuz) VALUES (3,4,60),(3,5,40);"
                          "INSERT INTO MddVal (Mdd,Tar,Val) VALUES (4,'2024-01-15',200),(4,'2024-02-15',210),"
                          "(5,'2024-01-15',50),(5,'2024-02-15',49)")
        << 2.2;
}

// One item of 10 x 100 with no retention, recovery or deduction, so the escalated amount is
// exactly 1,000 and the percent can be read straight from the money: 2.2% gives 22. The basket row
// works out as 210/200 = +5% at 60%, which is 3, and 49/50 = -2% at 40%, which is -0.8.
void tst_DMBillCalculation::escalation()
{
    QFETCH(QString, terms);
    QFETCH(double, value);
    QFETCH(QString, setup);
    QFETCH(double, expected);
    contract(QStringLiteral("E"), QStringLiteral("Hoz_Hit=1,Hoz_Mdd=1,Hoz_MddValBasis=100,Hoz_MddTarBasis='2024-01-15'"));
    // A second UPDATE rather than a longer list in contract(), because the rows may set a column
    // that the base terms have already set.
    m_db->exec(QStringLiteral("UPDATE Tpr SET %1 WHERE Tpr='E'").arg(terms));
    item(QStringLiteral("E"), QStringLiteral("0101001"), 10, 100);
    // Bill 1's index month is February, so this is the only value that has to change.
    if (value > 0)
        m_db->exec(QStringLiteral("UPDATE MddVal SET Val=%1 WHERE Mdd=1 AND Tar='2024-02-15'").arg(value));
    // A row's setup may hold several statements; they are run one by one, which means that none of
    // them may contain a semicolon inside a string.
    for (const QString &statement : setup.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        m_db->exec(statement);
    select(QStringLiteral("E"));
    bill(QStringLiteral("E"), 1, 10);
    m_dm->CalculateBill(1, false);
    QCOMPARE(r4(hh(QStringLiteral("E"), 1, QStringLiteral("Nuk_AhuzHit"))), expected);
    // The amount is checked beside the percent, so a right percent applied to a wrong amount is
    // noticed too.
    QCOMPARE(r4(hh(QStringLiteral("E"), 1, QStringLiteral("Nuk_Hit"))), r4(1000 * expected / 100));
}

// Recovery against advances of 100,000. 120 x 10,000 = 1,200,000 would give back 120,000 and is
// held at 100,000, with 5% retention of 60,000. As a final bill, 60 x 10,000 = 600,000 would give
// back only 60,000 and is raised to the full 100,000, while the retention falls to 0.
void tst_DMBillCalculation::recovery_data()
{
    QTest::addColumn<double>("reported"); // of 100 at 10,000, recovery 10%
    QTest::addColumn<bool>("doMik");
    QTest::addColumn<bool>("final");
    QTest::addColumn<double>("mik");
    QTest::addColumn<double>("eikavon");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("capped at the advances") << 120.0 << true << false << 100000.0 << 60000.0 << QString();
    QTest::newRow("final: 60,000 settled to 100,000, retention released") << 60.0 << true << true << 100000.0 << 0.0
                                                                        << QString();
    // The final bill has 100,000 to recover but no reported item to recover it from, so the
    // calculation is refused. The two zero amounts in this row are not compared.
    QTest::newRow("final without an item subject to recovery")
        << 60.0 << false << true << 0.0 << 0.0 << QStringLiteral("Items With Advanced Reduction Where Not Reported");
}

void tst_DMBillCalculation::recovery()
{
    QFETCH(double, reported);
    QFETCH(bool, doMik);
    QFETCH(bool, final);
    QFETCH(double, mik);
    QFETCH(double, eikavon);
    QFETCH(QString, refusal);
    contract(QStringLiteral("R"), QStringLiteral("Hoz_Eikavon=5,Hoz_Mik=10"));
    // A contract of 200 x 10,000, so even the 120 reported stay below the contracted quantity and
    // only the advances limit the recovery.
    item(QStringLiteral("R"), QStringLiteral("0101001"), 200, 10000, doMik ? QString() : QStringLiteral("DoMik=0"));
    m_db->exec(QStringLiteral("INSERT INTO ctMikdamot (Pr,Tpr,Num,Mik,Tot,TotBasis) VALUES ('P1','R',0,1,100000,100000)"));
    select(QStringLiteral("R"));
    bill(QStringLiteral("R"), 1, reported, QStringLiteral("NULL"), final);
    const QString failure = error([&] { m_dm->CalculateBill(1, false); });
    // With a refusal expected, an empty failure text fails here as well, because it does not
    // contain the refusal.
    QVERIFY2(refusal.isEmpty() ? failure.isEmpty() : failure.contains(refusal), qPrintable(failure));
    // The refusal comes after the calculation has begun its work. Neither the frozen contract
    // version nor a total may remain, and the total has to be Null, not 0.
    if (!refusal.isEmpty()) {
        // Nothing of the calculation stays: no version, no figures.
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM Tpr WHERE Tpr='R' AND Num=1")).toInt(), 0);
        QVERIFY(m_db->value(QStringLiteral("SELECT TotMiztaber FROM ctHH WHERE Tpr='R' AND Num=1")).isNull());
        return;
    }
    QCOMPARE(r4(hh(QStringLiteral("R"), 1, QStringLiteral("Mik"))), mik);
    QCOMPARE(r4(hh(QStringLiteral("R"), 1, QStringLiteral("Eikavon"))), eikavon);
}

// The amount actually paid replaces the calculated amount of a linked bill. The 130,000 include
// escalation, so 130,000 / 1.06 = 122,641.5094 is the part before it. The bill had added 129,500,
// which leaves a correction of -6,858.4906.
void tst_DMBillCalculation::actualPayment()
{
    worked(QStringLiteral("W"));
    select(QStringLiteral("W"));
    bill(QStringLiteral("W"), 1, 200);
    // CalculateBillPasses() is used instead of CalculateBill() because a bill with an actual
    // payment needs its correction worked out from a calculated result. Bill 1 must be finished
    // first, as bill 2's payment is added to its 85,490.
    m_dm->CalculateBillPasses(1);
    bill(QStringLiteral("W"), 2, 625, QStringLiteral("80"), false, QStringLiteral("130000"));
    m_dm->CalculateBillPasses(2);
    QCOMPARE(r4(hh(QStringLiteral("W"), 2, QStringLiteral("TashBafoal_CAL"))), -6858.4906);
    // Bill 1's 2,490 plus 6% of 122,641.5094, which is 7,358.4906.
    QCOMPARE(r4(hh(QStringLiteral("W"), 2, QStringLiteral("Nuk_Hit"))), 9848.4906);
    // 85,490 + 130,000: the correction and the smaller escalation together have to land exactly on
    // the amount paid.
    QCOMPARE(r4(hh(QStringLiteral("W"), 2, QStringLiteral("TotMiztaber"))), 215490.0);
    // The correction is expected as a single summary row of Sug 100 under the bill's index; two
    // rows would show that the passes added it twice.
    QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM ctHH_Mdd_Rikuz WHERE Tpr='W' AND Num=2 AND Sug=100 AND "
                                        "Mdd='1'"))
                 .toInt(),
             1);
}

// Without a link nothing has to be divided out. Bill 2 would add 100,000 and 50,000 were paid, so
// the total is 200,000 + 50,000 and the escalation stays 0.
void tst_DMBillCalculation::actualPaymentUnlinked()
{
    contract(QStringLiteral("U"), QString());
    item(QStringLiteral("U"), QStringLiteral("0101001"), 1000, 1000);
    select(QStringLiteral("U"));
    bill(QStringLiteral("U"), 1, 200);
    m_dm->CalculateBillPasses(1);
    QCOMPARE(r4(hh(QStringLiteral("U"), 1, QStringLiteral("TotMiztaber"))), 200000.0);
    bill(QStringLiteral("U"), 2, 300, QStringLiteral("NULL"), false, QStringLiteral("50000"));
    m_dm->CalculateBillPasses(2);
    QCOMPARE(r4(hh(QStringLiteral("U"), 2, QStringLiteral("TotMiztaber"))), 250000.0);
    QCOMPARE(r4(hh(QStringLiteral("U"), 2, QStringLiteral("Nuk_Hit"))), 0.0);
}

// The typed value has to give the same bill in both cases; only whether it is written to the index
// table differs.
void tst_DMBillCalculation::missingIndexValueAskedBeforeTransaction_data()
{
    QTest::addColumn<bool>("store");
    QTest::newRow("kept in the index table") << true;
    QTest::newRow("for this calculation only") << false;
}

// A question to the user must not be asked inside the calculation's transaction, which would stay
// open, with its locks, for as long as the user takes to answer.
void tst_DMBillCalculation::missingIndexValueAskedBeforeTransaction()
{
    QFETCH(bool, store);
    worked(QStringLiteral("W"));
    // February is the index month of bill 1, so its value is needed and cannot be found.
    m_db->exec(QStringLiteral("DELETE FROM MddVal WHERE Mdd=1 AND Tar='2024-02-15'"));
    select(QStringLiteral("W"));
    IndexPrompt prompt;
    prompt.db = m_dm->DB;
    prompt.answer = QStringLiteral("103");
    prompt.store = store;
    // The prompt is a local variable; cleanup() removes the pointer, also when a check below
    // fails.
    SetIndexValuePrompt(&prompt);
    bill(QStringLiteral("W"), 1, 200);
    m_dm->CalculateBill(1, false);
    // One question is enough: the answer has to serve the whole calculation, even when it is not
    // stored.
    QCOMPARE(prompt.asked.size(), 1);
    QVERIFY(!prompt.askedInTransaction);
    QCOMPARE(m_db->value(QStringLiteral("SELECT MddVal FROM ctHH_Hit WHERE Tpr='W' AND Num=1")).toDouble(), 103.0);
    QCOMPARE(r4(hh(QStringLiteral("W"), 1, QStringLiteral("Nuk_Hit"))), 2490.0);
    // With store off the value is used for the bill but the index table stays without a row for
    // that month.
    QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM MddVal WHERE Mdd=1 AND Tar='2024-02-15'")).toInt(), store ? 1 : 0);
}

// Follows a bill by spaces from the reported quantities through discount, retention and charges to
// the split by space and resource. The total is 520 of work less 26 retention, 214 supplier
// charges and 30 charged by the other contract, 250 in all.
void tst_DMBillCalculation::chargesAndSpaces()
{
    // S: by spaces A and B, 14.5% discount rounded to whole prices.
    contract(QStringLiteral("S"), QStringLiteral("IsSp=1,Hoz_Han=14.5,Hoz_HanEigul=0,Hoz_Eikavon=5"));
    item(QStringLiteral("S"), QStringLiteral("0101001"), 10, 100);
    // The second item has its own resource, so the split has to keep M1 and M2 apart within the
    // same space.
    item(QStringLiteral("S"), QStringLiteral("0101002"), 10, 10, QStringLiteral("Mash='M2'"));
    m_db->exec(QStringLiteral("INSERT INTO tkzSp (Pr,Sp,Teur) VALUES ('P1','A','Flat A'),('P1','B','Flat B')"));
    m_db->exec(QStringLiteral("INSERT INTO ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','S',0,'0101001','A',5),"
                              "('P1','S',0,'0101001','B',5),('P1','S',0,'0101002','A',10)"));
    // Reported by space: 5 of the first item and 10 of the second, at 86 and 9 (10 less 14.5% is
    // 8.55, rounded to a whole price). That makes 430 + 90 = 520.
    m_db->exec(QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','S',1,'0101001','A',3),"
                              "('P1','S',1,'0101001','B',2),('P1','S',1,'0101002','A',10)"));
    // Invoice and delivery-note lines charged to S, priced x2.
    m_db->exec(QStringLiteral("UPDATE Setup SET HiyuvKblFac=2"));
    m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Supplier')"));
    m_db->exec(QStringLiteral("INSERT INTO Hm (Pr,Spk,Hm,Tar) VALUES ('P1',7,'H1','2024-02-01')"));
    m_db->exec(QStringLiteral(
        "INSERT INTO HmDet (Pr,Spk,Hm,Ln,Teur,Kam,KamMugash,Prc,PrcMugash,ForcedKam,ForcedPrc,TprLeHiyuv,Tm,TmLn) VALUES "
        "('P1',7,'H1',1,'smaller of each',10,8,5,6,NULL,NULL,'S',NULL,NULL),"
        "('P1',7,'H1',2,'forced',10,8,5,6,3,7,'S',NULL,NULL),"
        "('P1',7,'H1',3,'bills a delivery line',4,4,10,10,NULL,NULL,'S','T1',1)"));
    m_db->exec(QStringLiteral("INSERT INTO Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'T1','2024-01-20')"));
    m_db->exec(QStringLiteral("INSERT INTO TmDet (Pr,Spk,Tm,Ln,Teur,Kam,Prc,TprLeHiyuv) VALUES "
                              "('P1',7,'T1',1,'invoiced',4,10,'S'),('P1',7,'T1',2,'not invoiced',2,3,'S')"));
    // O charges one of its items to S: 2 reported at 15.
    contract(QStringLiteral("O"), QString());
    item(QStringLiteral("O"), QStringLiteral("0101009"), 5, 15, QStringLiteral("TprLeHiyuv='S',DoHan=0"));
    // contract() and item() write version 0. The rows are moved to version 1 so that they belong
    // to O's bill 1, whose report follows.
    m_db->exec(QStringLiteral("UPDATE Tpr SET Num=1 WHERE Tpr='O'"));
    m_db->exec(QStringLiteral("UPDATE ctKK SET Num=1 WHERE Tpr='O'"));
    m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,WasHufak) VALUES ('P1','O',1,'2024-02-15',1)"));
    m_db->exec(QStringLiteral("INSERT INTO ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','O',1,'0101009',2)"));

    select(QStringLiteral("S"));
    // No reported quantity is given: a contract by spaces reports in ctDivSp, filled above, not in
    // ctDiv.
    bill(QStringLiteral("S"), 1);
    m_dm->CalculateBill(1, false);
    // 8 x 5x2 + 3 x 7x2 + 4 x 10x2, and the delivery line without an
    // invoice 2 x 3x2.
    QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(IsTm||':'||Ln||'='||Tot,',' ORDER BY IsTm,Ln) FROM ctHH_HiyuvKbl "
                                        "WHERE Tpr='S' AND Num=1"))
                 .toString(),
             QStringLiteral("0:1=80,0:2=42,0:3=80,1:2=12"));
    // 520 is the work, -214 the invoice and delivery charges (80 + 42 + 80 + 12), and -30 the
    // other contract's 2 x 15. That item has its discount switched off, and the factor of 2 is not
    // applied to it.
    QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Sug||'='||%1,',' ORDER BY Sug) FROM ctHH_Mdd_Rikuz WHERE "
                                        "Tpr='S' AND Num=1")
                             .arg(rounded("BtzBasis")))
                 .toString(),
             QStringLiteral("1=520,200=-214,300=-30"));
    // 100 less 14.5% is 85.5, kept as 86: 3 in A make 258.
    QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Sp||'/'||Mash||'='||%1||'/'||%2,',' ORDER BY "
                                        "Sp,Mash) FROM ctHH_Mash_Sp WHERE Tpr='S' AND Num=1")
                             .arg(rounded("Tot"), rounded("Eikavon")))
                 .toString(),
             QStringLiteral("*/M1=-244/0,A/M1=258/12.9,A/M2=90/4.5,B/M1=172/8.6"));
    // Every split sums back to its resource and to the bill.
    QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM ctHH_Mash m WHERE Tpr='S' AND Num=1 AND (SELECT "
                                        "round(CAST(SUM(TotTashVal)-m.TotTashVal AS numeric),6) FROM ctHH_Mash_Sp s "
                                        "WHERE s.Tpr='S' AND s.Num=1 AND s.Mash=m.Mash)<>0"))
                 .toInt(),
             0);
    // Also counts the rows themselves: a resource that appears only in the split would pass the
    // check above, but not this sum.
    QCOMPARE(r4(m_db->value(QStringLiteral("SELECT SUM(TotTashVal) FROM ctHH_Mash_Sp WHERE Tpr='S' AND Num=1")).toDouble()),
             r4(hh(QStringLiteral("S"), 1, QStringLiteral("TotMiztaber"))));
    // A second run writes the very same rows.
    const QString rows = billRows(QStringLiteral("S"), 1);
    // Rows have to be replaced, not added, when a bill is calculated again. The snapshot covers
    // every bill table and the frozen contract rows.
    m_dm->CalculateBill(1, false);
    QCOMPARE(billRows(QStringLiteral("S"), 1), rows);
    // The BoQ page's kept item figures went through the freezes unchanged:
    // the live items' only, equal to a rebuild (the discounted price 86
    // times each space).
    QVERIFY(KeptItemTotalDifferences(m_dm->DB).empty());
    QVERIFY(KeptReportTotalDifferences(m_dm->DB).empty());
    // 10 x 86 and 10 x 9. The frozen version holds the same items, so counting it too would double
    // these figures.
    QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Sa||'='||Shk,',' ORDER BY Sa) FROM ctKKTot WHERE Tpr='S'"))
                 .toString(),
             QStringLiteral("0101001=860,0101002=90"));
}

// Removing the link stops further escalation but does not take back what bill 1 was given.
void tst_DMBillCalculation::linkRemovedAfterFirstBill()
{
    worked(QStringLiteral("W"));
    select(QStringLiteral("W"));
    bill(QStringLiteral("W"), 1, 200);
    m_dm->CalculateBill(1, false);
    // Only the live version changes; the version frozen for bill 1 still says that it was linked.
    m_db->exec(QStringLiteral("UPDATE Tpr SET Hoz_Hit=0 WHERE Tpr='W' AND Num=0"));
    bill(QStringLiteral("W"), 2, 625, QStringLiteral("80"));
    m_dm->CalculateBill(2, false);
    // Bill 1's escalation stays in the totals and in the resource rows.
    QCOMPARE(r4(hh(QStringLiteral("W"), 2, QStringLiteral("Nuk_Hit"))), 2490.0);
    QCOMPARE(r4(hh(QStringLiteral("W"), 2, QStringLiteral("TotMiztaber"))), 212500.0 + 2490);
    QCOMPARE(r4(hh(QStringLiteral("W"), 2, QStringLiteral("TotTashVal"))), 212500.0 + 2490);
    QCOMPARE(r4(m_db->value(QStringLiteral("SELECT Hit FROM ctHH_Mash WHERE Tpr='W' AND Num=2 AND Mash='M1'")).toDouble()),
             2490.0);
    // Bill 2's own amount: 214,990 less bill 1's 85,490 is 129,500, exactly the work it adds, with
    // no escalation in it.
    QCOMPARE(r4(m_db->value(QStringLiteral("SELECT SUM(Tot) FROM ctHH_MashHH WHERE Tpr='W' AND Num=2")).toDouble()),
             212500.0 + 2490 - 85490);
    // The placeholder row keeps the index in the summary.
    QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM ctHH_Mdd_Rikuz WHERE Tpr='W' AND Num=2 AND Sug=110 AND Mdd='1'"))
                 .toInt(),
             1);
}

// Links the contract, unlinks it for bill 2 and links it again for bill 3. Each bill has to be
// judged by the terms frozen with it, not by the live ones.
void tst_DMBillCalculation::unlinkedBillAddsNothingLater()
{
    worked(QStringLiteral("W"), QStringLiteral("Hoz_HitShlilit=1"));
    select(QStringLiteral("W"));
    bill(QStringLiteral("W"), 1, 200);
    m_dm->CalculateBill(1, false);
    m_db->exec(QStringLiteral("UPDATE Tpr SET Hoz_Hit=0 WHERE Tpr='W' AND Num=0"));
    bill(QStringLiteral("W"), 2, 625, QStringLiteral("80"));
    calculate(2);
    // Bill 3 is linked again. Its calculation goes through the earlier bills as well, and that is
    // where bill 2 could wrongly pick up a percent.
    m_db->exec(QStringLiteral("UPDATE Tpr SET Hoz_Hit=1 WHERE Tpr='W' AND Num=0"));
    // Not a final bill, so retention still applies: 400,000 less 20,000, 20,000 and 8,000 is
    // 352,000. The whole of it is escalated at 6%, giving 21,120, since the unlinked bill 2 left
    // no amount behind to subtract.
    bill(QStringLiteral("W"), 3, 800);
    calculate(3);
    // Bill 2 (not linked) escalates nothing, also when bill 3 recomputes
    // the history: 352,000 new at 6% on top of bill 1's 2,490.
    QCOMPARE(session(QStringLiteral("(SELECT AhuzHit FROM Contracts_Tmp_HH_Hit_Hishuv WHERE Num=2)")), 0.0);
    QCOMPARE(r4(hh(QStringLiteral("W"), 3, QStringLiteral("Nuk_Hit"))), 2490.0 + 21120);
}

// An index value of 0 means a fall of 100%. Negative escalation has to be on for this test,
// because with it off a fall counts as 0 and nothing would be refused.
void tst_DMBillCalculation::minusHundredPercentRefused()
{
    worked(QStringLiteral("W"), QStringLiteral("Hoz_HitShlilit=1"));
    m_db->exec(QStringLiteral("UPDATE MddVal SET Val=0 WHERE Mdd=1 AND Tar='2024-02-15'"));
    select(QStringLiteral("W"));
    bill(QStringLiteral("W"), 1, 200);
    const QString failure = error([&] { m_dm->CalculateBill(1, false); });
    QVERIFY2(failure.startsWith(QLatin1String("Nuk_")) && failure.contains(QLatin1String("-100%")), qPrintable(failure));
    // Null, not 0: the refused bill has to look like one that was never calculated.
    QVERIFY(m_db->value(QStringLiteral("SELECT TotMiztaber FROM ctHH WHERE Tpr='W' AND Num=1")).isNull());
}

// Number 0 is the live contract itself, and a bill's calculation freezes the contract under the
// bill's number, so 0 cannot be a bill.
void tst_DMBillCalculation::billZeroRefused()
{
    worked(QStringLiteral("W"));
    select(QStringLiteral("W"));
    QCOMPARE(error([&] { m_dm->CalculateBill(0, false); }), QStringLiteral("חשבון מספר אפס"));
}

// Recomputes bill 2 after a later bill exists and nearly everything it was based on has changed.
// The result can match only if the print order reads the frozen version and the index values
// stored with the bill.
void tst_DMBillCalculation::printOrderReproducesEarlierBill()
{
    worked(QStringLiteral("W"));
    select(QStringLiteral("W"));
    bill(QStringLiteral("W"), 1, 200);
    m_dm->CalculateBill(1, false);
    bill(QStringLiteral("W"), 2, 625, QStringLiteral("80"), false, QStringLiteral("130000"));
    // Bill 2 carries an actual payment, so the reprint also has to reproduce the correction of
    // -6,858.4906.
    m_dm->CalculateBillPasses(2);
    bill(QStringLiteral("W"), 3, 800, QStringLiteral("NULL"), true);
    m_dm->CalculateBill(3, false);
    // The live contract and the index change after the bills.
    m_db->exec(QStringLiteral("UPDATE ctKK SET Prc=650 WHERE Tpr='W' AND Num=0"));
    m_db->exec(QStringLiteral("UPDATE Tpr SET Hoz_Eikavon=7,Hoz_Mik=15,Hoz_AhuzHazmada=50,Hoz_MddValBasis=90 WHERE "
                              "Tpr='W' AND Num=0"));
    m_db->exec(QStringLiteral("UPDATE ctHafhatot SET Ahuz=4 WHERE Tpr='W' AND Num=0"));
    m_db->exec(QStringLiteral("UPDATE MddVal SET Val=Val+20 WHERE Mdd=1"));
    m_dm->CalculateBillForPrint(2, false);
    // The summary holds the work and what is taken off it, without escalation; the escalation is
    // read separately and added. Here 205,641.5094 + 9,848.4906 = 215,490.
    const double net = session(QStringLiteral("(SELECT SUM(BtzBasis)-SUM(Eikavon)-SUM(Mik)-SUM(Haf) FROM "
                                              "Contracts_Tmp_HH_Mdd_Rikuz)"));
    const double hit = session(QStringLiteral("(SELECT SUM(ThisMonHit) FROM Contracts_Tmp_HH_Hit_Hishuv)"));
    QCOMPARE(r4(hit), r4(hh(QStringLiteral("W"), 2, QStringLiteral("Nuk_Hit"))));
    QCOMPARE(r4(net + hit), r4(hh(QStringLiteral("W"), 2, QStringLiteral("TotMiztaber"))));
    QCOMPARE(r4(net + hit), 215490.0);
    QCOMPARE(r4(session(QStringLiteral("(SELECT SUM(Mik) FROM Contracts_Tmp_HH_Mdd_Rikuz)"))),
             r4(hh(QStringLiteral("W"), 2, QStringLiteral("Mik"))));
}

// Checks that a calculation which fails late leaves every row of the bill as it was, and that the
// resource recalculation removes the cause.
void tst_DMBillCalculation::failedCalculationLeavesBillAsItWas()
{
    worked(QStringLiteral("W"));
    select(QStringLiteral("W"));
    bill(QStringLiteral("W"), 1, 200);
    m_dm->CalculateBill(1, false);
    bill(QStringLiteral("W"), 2, 625, QStringLiteral("80"));
    m_dm->CalculateBill(2, false);
    // Taken before the contract and the report change, so it holds the figures for 625 reported
    // and the resource M1.
    const QString before = billRows(QStringLiteral("W"), 2);
    // A new resource whose earlier bills were not recalculated: bill 1's
    // resource has no row in bill 2, so its accounting code is missing.
    m_db->exec(QStringLiteral("UPDATE Tpr SET Mash='M9' WHERE Tpr='W' AND Num=0"));
    m_db->exec(QStringLiteral("UPDATE ctDiv SET Kam=650 WHERE Tpr='W' AND Num=2"));
    const QString failure = error([&] { m_dm->CalculateBill(2, false); });
    QVERIFY2(failure.contains(QLatin1String("Please Update The Resorce For This Contract")), qPrintable(failure));
    // The snapshot also covers the frozen contract row and items, which the failed run had to
    // write again before it got as far as the accounting codes.
    QCOMPARE(billRows(QStringLiteral("W"), 2), before);
    // The resource recalculation moves every bill to the new resource; the
    // bill then calculates.
    m_dm->RecalcAllExpensesByResources();
    QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Num||'='||Mash,',' ORDER BY Num) FROM ctHH_Mash WHERE "
                                        "Tpr='W'"))
                 .toString(),
             QStringLiteral("1=M9,2=M9"));
    // The move to another resource keeps the amount: still bill 1's 200 x 500.
    QCOMPARE(r4(m_db->value(QStringLiteral("SELECT Tot FROM ctHH_Mash WHERE Tpr='W' AND Num=1")).toDouble()), 100000.0);
    m_dm->CalculateBill(2, false);
    // 650 x 500 x 80%: the report changed before the failed run is now taken up.
    QCOMPARE(r4(hh(QStringLiteral("W"), 2, QStringLiteral("Nuk_BtzBasis"))), 260000.0);
}

// Without the bills' rule for the payment terms the calculation is refused,
// naming the missing part, and the bill stays as it was; never calculated
// without its payment terms.
void tst_DMBillCalculation::withoutPaymentTermsRuleRefused()
{
    worked(QStringLiteral("W"));
    select(QStringLiteral("W"));
    bill(QStringLiteral("W"), 1, 200);
    const QString before = billRows(QStringLiteral("W"), 1);
    // Takes away the rules that initTestCase() had installed. The next init() makes a new data
    // module, so the other tests are not affected.
    m_dm->ContractBillRules = nullptr;
    const QString failure = TranslateErrorText(error([&] { m_dm->CalculateBill(1, false); }));
    QCOMPARE(failure, QStringLiteral("לא ניתן לבצע את הפעולה: התוכנה הופעלה ללא כללי החוזה של חלק החשבונות."));
    QCOMPARE(billRows(QStringLiteral("W"), 1), before);
    // The refusal must not leave a transaction open on the connection, or the user's next step
    // would run inside it.
    QVERIFY(!RequireConnection(m_dm->DB).inTransaction());
}

void tst_DMBillCalculation::resourceChangeRecalculatesOpenBills_data()
{
    // The last column is the expected resource of each bill as "number=resource", in bill order.
    QTest::addColumn<QString>("mash");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("resources");
    // Bill 3 was moved to accounting: it keeps its resource whatever the answer.
    QTest::newRow("changed, yes") << QStringLiteral("M9") << true << true << QStringLiteral("1=M9,2=M9,3=M1");
    QTest::newRow("changed, no") << QStringLiteral("M9") << false << true << QStringLiteral("1=M1,2=M1,3=M1");
    QTest::newRow("same resource") << QStringLiteral("M1") << true << false << QStringLiteral("1=M1,2=M1,3=M1");
}

// A new main resource of a contract with bills asks whether the bills not
// moved to accounting take it; yes rewrites their expenses by resource.
void tst_DMBillCalculation::resourceChangeRecalculatesOpenBills()
{
    QFETCH(QString, mash);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(QString, resources);
    worked(QStringLiteral("W"));
    select(QStringLiteral("W"));
    for (int n = 1; n <= 3; ++n) {
        // Reports of 100, 200 and 300, so each bill adds work and has expense rows of its own to
        // move.
        bill(QStringLiteral("W"), n, 100.0 * n);
        m_dm->CalculateBill(n, false);
    }
    m_db->exec(QStringLiteral("UPDATE ctHH SET MovedToHH=1 WHERE Tpr='W' AND Num=3"));
    // Selected again because the rows were changed by SQL behind the open table.
    select(QStringLiteral("W"));
    m_ui.asked.clear();
    m_ui.answer = answer;
    // In the program this is noted when the contract's edit begins. The test changes the row by
    // SQL, so it sets the old resource itself; the question depends on comparing the two.
    m_dm->MashBeforeEdit = QStringLiteral("M1");
    m_db->exec(QStringLiteral("UPDATE Tpr SET Mash='%1' WHERE Tpr='W' AND Num=0").arg(mash));
    m_dm->AskRecalcAfterMashChange(mash);
    QCOMPARE(m_ui.asked.size(), asked ? 1 : 0);
    if (asked)
        QCOMPARE(m_ui.asked.first(), QStringLiteral("האם לבצע חישוב חוזר להוצאות עפ\"י משאבים לחשבונות שלא עברו להנהח\"ש?"));
    QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Num||'='||Mash,',' ORDER BY Num) FROM ctHH_Mash WHERE "
                                        "Tpr='W'"))
                 .toString(),
             resources);
    // m_ui is shared by all tests and init() does not reset the answer. A check that fails earlier
    // leaves the function before this line.
    m_ui.answer = true;
}

// The calculation reads the version it has just frozen in the same
// transaction. Planned from statistics that know only the earlier
// versions, the new version looks like one row, and the staging joins every
// space quantity of it to every item: the calculation counts the version's
// rows, and the counts stay with its commit. Calculated again, statistics
// that already see the version are not sampled anew, and a version grown
// since is still planned from its rows.
void tst_DMBillCalculation::frozenVersionPlannedFromItsRows()
{
    // By spaces, so that the calculation freezes ctKam as well as ctKK.
    contract(QStringLiteral("W"), QStringLiteral("IsSp=1"));
    // Only the calculation samples these tables here.
    m_db->exec(QStringLiteral("ALTER TABLE ctKK SET (autovacuum_enabled=false); "
                              "ALTER TABLE ctKam SET (autovacuum_enabled=false)"));
    m_db->exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc) SELECT 'P1','W',0,"
                              "lpad(CAST(i AS text),7,'0'),'Item','M',1,10,5 FROM generate_series(1,300) i"));
    m_db->exec(QStringLiteral("INSERT INTO ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','W',0,lpad(CAST(i AS text),7,'0'),"
                              "'S'||s,1 FROM generate_series(1,300) i, generate_series(1,4) s"));
    // Statistics that know version 0 only, the state in which a newly frozen version looks almost
    // empty to the planner.
    m_db->exec(QStringLiteral("ANALYZE ctKK; ANALYZE ctKam"));
    select(QStringLiteral("W"));
    // The number of rows the planner expects for version 1, which is what decides the join order,
    // not the number really there.
    const auto estimate = [&](const char *table) {
        return PlannedRows(m_dm->DB, QStringLiteral("SELECT * FROM %1 WHERE Pr='P1' AND Tpr='W' AND Num=1")
                                         .arg(QLatin1String(table)));
    };
    // ANALYZE writes new rows in pg_statistic, and xmin is the transaction that wrote a row. An
    // unchanged list therefore means that no sampling took place in between.
    const auto sampled = [&] {
        return m_db->value(QStringLiteral("SELECT string_agg(CAST(xmin AS text),',' ORDER BY starelid,staattnum) FROM "
                                          "pg_statistic WHERE starelid IN ('ctkk'::regclass,'ctkam'::regclass)"))
            .toString();
    };
    // Allows one sixth either way, as an estimate is not exact: for 300 items anything from 250 to
    // 350 passes. The one row of a wrong plan is far outside.
    const auto planned = [&](int items, int quantities) {
        const double k = estimate("ctKK"), kam = estimate("ctKam");
        QVERIFY2(k >= items * 5 / 6.0 && k <= items * 7 / 6.0, qPrintable(QString::number(k)));
        QVERIFY2(kam >= quantities * 5 / 6.0 && kam <= quantities * 7 / 6.0, qPrintable(QString::number(kam)));
    };
    bill(QStringLiteral("W"), 1);
    const QString before = sampled();
    calculate(1);
    planned(300, 1200);
    const QString first = sampled();
    // The first calculation has to sample, because the statistics did not yet know version 1.
    QVERIFY(first != before);
    calculate(1);
    planned(300, 1200);
    // The statistics now know the version, and sampling again would only cost time.
    QCOMPARE(sampled(), first);
    // The live contract grows from 300 to 1,000 items, and its quantities from 1,200 to 4,000.
    // Statistics from the first run would still say 300, below the lower limit of 833.
    m_db->exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc) SELECT 'P1','W',0,"
                              "lpad(CAST(i AS text),7,'0'),'Item','M',1,10,5 FROM generate_series(301,1000) i"));
    m_db->exec(QStringLiteral("INSERT INTO ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','W',0,lpad(CAST(i AS text),7,'0'),"
                              "'S'||s,1 FROM generate_series(301,1000) i, generate_series(1,4) s"));
    calculate(1);
    planned(1000, 4000);
}

// A bill calculated again freezes its version again: the frozen space rows
// end equal to the live ones (a row gone, a row changed, a row new), the
// rows that did not change are not written again, and the bill's figures
// are those a version frozen from nothing gives.
void tst_DMBillCalculation::refreezeWritesOnlyWhatChanged()
{
    contract(QStringLiteral("S"), QStringLiteral("IsSp=1,Hoz_Eikavon=5"));
    for (const char *sa : {"0101001", "0101002", "0101003"})
        item(QStringLiteral("S"), QLatin1String(sa), 10, 100);
    m_db->exec(QStringLiteral("INSERT INTO tkzSp (Pr,Sp,Teur) VALUES ('P1','A','Flat A'),('P1','B','Flat B')"));
    m_db->exec(QStringLiteral("INSERT INTO ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','S',0,'0101001','A',5),"
                              "('P1','S',0,'0101001','B',5),('P1','S',0,'0101002','A',10),('P1','S',0,'0101003','A',4)"));
    m_db->exec(QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','S',1,'0101001','A',3),"
                              "('P1','S',1,'0101001','B',2),('P1','S',1,'0101002','A',10),('P1','S',1,'0101002','B',1),"
                              "('P1','S',1,'0101003','A',4)"));
    // A stored 0, so that it can be made -0 below; the two are equal in SQL but differ as text.
    m_db->exec(QStringLiteral("UPDATE ctKam SET KamM=0 WHERE Tpr='S' AND Num=0 AND Sa='0101003'"));
    select(QStringLiteral("S"));
    bill(QStringLiteral("S"), 1);
    calculate(1);
    // The transaction that last wrote a frozen row. A row deleted and inserted again, or updated
    // to the same values, gets a new one.
    const auto written = [&](const QString &sa, const QString &sp) {
        return m_db->value(QStringLiteral("SELECT CAST(xmin AS text) FROM ctKam WHERE Pr='P1' AND Tpr='S' AND Num=1 AND "
                                          "Sa='%1' AND Sp='%2'")
                               .arg(sa, sp))
            .toString();
    };
    const QString untouched = written(QStringLiteral("0101001"), QStringLiteral("A"));
    QVERIFY(!untouched.isEmpty());
    // One row gone, one changed (a Null given a value), one new, one
    // equal but stored otherwise (0 made -0).
    m_db->exec(QStringLiteral("UPDATE ctKam SET KamM=CAST('-0' AS float8) WHERE Tpr='S' AND Num=0 AND Sa='0101003'"));
    m_db->exec(QStringLiteral("DELETE FROM ctKam WHERE Tpr='S' AND Num=0 AND Sa='0101001' AND Sp='B'"));
    m_db->exec(QStringLiteral("UPDATE ctKam SET Kam=8,KamM=7 WHERE Tpr='S' AND Num=0 AND Sa='0101002' AND Sp='A'"));
    m_db->exec(QStringLiteral("INSERT INTO ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','S',0,'0101002','B',2)"));
    calculate(1);
    // The version number is left out of the columns, so the live and the frozen rows can be
    // compared directly.
    const auto rows = [&](int num) {
        return m_db->value(QStringLiteral("SELECT string_agg(CAST(t AS text),'|' ORDER BY Sa,Sp) FROM (SELECT Pr,Tpr,Sa,Sp,"
                                          "Kam,KamM FROM ctKam WHERE Pr='P1' AND Tpr='S' AND Num=%1) t")
                               .arg(num))
            .toString();
    };
    QCOMPARE(rows(1), rows(0));
    // Four rows before, one deleted and one added: the deleted space row must not survive in the
    // frozen version.
    QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM ctKam WHERE Tpr='S' AND Num=1")).toInt(), 4);
    QCOMPARE(written(QStringLiteral("0101001"), QStringLiteral("A")), untouched);
    // The same figures as a version frozen from nothing.
    const QString figures = billRows(QStringLiteral("S"), 1);
    // Empties the frozen quantities, so that the next run has to write all of them; its figures
    // are the measure for the partial freeze above.
    m_db->exec(QStringLiteral("DELETE FROM ctKam WHERE Tpr='S' AND Num=1"));
    calculate(1);
    QCOMPARE(billRows(QStringLiteral("S"), 1), figures);
    QCOMPARE(rows(1), rows(0));
    QVERIFY(KeptItemTotalDifferences(m_dm->DB).empty());
    QVERIFY(KeptReportTotalDifferences(m_dm->DB).empty());
}

// A production reads the contract's per-space quantities before and after
// its calculation, and its per-space amounts read the same rows: whatever
// is written in between (in the same transaction, or committed by another
// user) shows in the figures, as a run that builds everything afresh gives
// them.
void tst_DMBillCalculation::quantitiesReadAgainFollowChanges_data()
{
    // The first three columns hold SQL, and an empty text means that nothing is written at that
    // point. They differ in which connection writes and when, which decides how the run gets to
    // see the change.
    QTest::addColumn<QString>("before"); // committed before the run
    QTest::addColumn<QString>("between"); // in the run's transaction, after its first calculation
    QTest::addColumn<QString>("other"); // committed by another user at the same point
    // The totals alone read after the write, their rows built by the
    // calculation from the version it froze (the totals were not due
    // before it).
    QTest::addColumn<bool>("totalsAfter");
    // Written by another user before the run and held open over its first
    // calculation (uncommitted, unseen), committed at the same point.
    QTest::addColumn<QString>("held");
    struct Row
    {
        // Fields left out at the end of an initializer are empty texts, so most rows do not
        // mention held.
        const char *name;
        QString before, between, other, held;
    };
    std::vector<Row> rows;
    // The control case: with nothing written, the second reading has to use what the first one
    // built.
    rows.push_back({"nothing", QString(), QString(), QString()});
    rows.push_back({"report added",
                    QStringLiteral("DELETE FROM ctDivSp WHERE Tpr='S' AND Sa='0101002'"),
                    QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','S',1,'0101002','A',4)"),
                    QString()});
    rows.push_back({"report changed",
                    QString(),
                    QStringLiteral("UPDATE ctDivSp SET Kam=4 WHERE Tpr='S' AND Num=1 AND Sa='0101001' AND Sp='A'"),
                    QString()});
    rows.push_back({"space quantity",
                    QString(),
                    QStringLiteral("UPDATE ctKam SET Kam=9 WHERE Tpr='S' AND Num=0 AND Sa='0101001' AND Sp='B'"),
                    QString()});
    rows.push_back({"price",
                    QString(),
                    QStringLiteral("UPDATE ctKK SET Prc=120 WHERE Tpr='S' AND Num=0 AND Sa='0101001'"),
                    QString()});
    rows.push_back({"contract discount",
                    QString(),
                    QStringLiteral("UPDATE Tpr SET Hoz_Han=10 WHERE Tpr='S' AND Num=0"),
                    QString()});
    // The building '01' is the first two digits of the item codes, so this discount reaches both
    // items.
    rows.push_back({"building discount",
                    QString(),
                    QStringLiteral("INSERT INTO ctMivnim (Pr,Tpr,Num,Mivne,Teur,Han) VALUES ('P1','S',0,'01','b',20)"),
                    QString()});
    rows.push_back({"item's resource",
                    QString(),
                    QStringLiteral("UPDATE ctKK SET Mash='M9' WHERE Tpr='S' AND Num=0 AND Sa='0101001'"),
                    QString()});
    // Bill 2's report of 5 counts in the contract's totals while the bill exists. Deleting its
    // ctHH row has to change them, although bill 1 itself stays the same.
    rows.push_back({"bill removed",
                    QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon) VALUES ('P1','S',2,'2024-04-15');"
                                   "INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','S',2,'0101001','A',5)"),
                    QStringLiteral("DELETE FROM ctHH WHERE Tpr='S' AND Num=2"),
                    QString()});
    // The bill is an earlier one: the later bill's reports are in the
    // contract's totals, not in this bill's amounts.
    rows.push_back({"later bill reported",
                    QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon) VALUES ('P1','S',2,'2024-04-15');"
                                   "INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','S',2,'0101001','A',5),"
                                   "('P1','S',2,'0101002','A',10)"),
                    QString(),
                    QString()});
    rows.push_back({"another user's price",
                    QString(),
                    QString(),
                    QStringLiteral("UPDATE ctKK SET Prc=130 WHERE Tpr='S' AND Num=0 AND Sa='0101001'")});
    rows.push_back({"another user's report",
                    QString(),
                    QString(),
                    QStringLiteral("UPDATE ctDivSp SET Kam=1 WHERE Tpr='S' AND Num=1 AND Sa='0101001' AND Sp='B'")});
    rows.push_back({"another user's space quantity",
                    QString(),
                    QString(),
                    QStringLiteral("INSERT INTO ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','S',0,'0101002','B',6)")});
    // The same changes as above, but written before the run and committed during it. At the first
    // calculation the row exists but cannot be seen, so a check made only once at the start would
    // miss it.
    rows.push_back({"another user's report, held over the first calculation",
                    QString(),
                    QString(),
                    QString(),
                    QStringLiteral("UPDATE ctDivSp SET Kam=1 WHERE Tpr='S' AND Num=1 AND Sa='0101001' AND Sp='B'")});
    rows.push_back({"another user's space quantity, held over the first calculation",
                    QString(),
                    QString(),
                    QString(),
                    QStringLiteral("INSERT INTO ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','S',0,'0101002','B',6)")});
    // Each change is tried in both orders of calculation and totals, as the two paths keep
    // different working tables.
    for (const Row &r : rows) {
        QTest::newRow(r.name) << r.before << r.between << r.other << false << r.held;
        QTest::newRow(QByteArray(QByteArray(r.name) + ", totals after").constData())
            << r.before << r.between << r.other << true << r.held;
    }
}

void tst_DMBillCalculation::quantitiesReadAgainFollowChanges()
{
    QFETCH(QString, before);
    QFETCH(QString, between);
    QFETCH(QString, other);
    QFETCH(bool, totalsAfter);
    QFETCH(QString, held);
    contract(QStringLiteral("S"), QStringLiteral("IsSp=1,Hoz_Han=14.5,Hoz_Eikavon=5"));
    // Escalation is off for both items; this test is about quantities, prices and discounts by
    // space.
    item(QStringLiteral("S"), QStringLiteral("0101001"), 10, 100, QStringLiteral("DoHit=0"));
    item(QStringLiteral("S"), QStringLiteral("0101002"), 10, 10, QStringLiteral("Mash='M2',DoHit=0"));
    m_db->exec(QStringLiteral("INSERT INTO tkzSp (Pr,Sp,Teur) VALUES ('P1','A','Flat A'),('P1','B','Flat B')"));
    m_db->exec(QStringLiteral("INSERT INTO ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','S',0,'0101001','A',5),"
                              "('P1','S',0,'0101001','B',5),('P1','S',0,'0101002','A',10)"));
    bill(QStringLiteral("S"), 1);
    m_db->exec(QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','S',1,'0101001','A',3),"
                              "('P1','S',1,'0101001','B',2),('P1','S',1,'0101002','A',10)"));
    if (!before.isEmpty())
        m_db->exec(before);
    select(QStringLiteral("S"));
    // Gathers into one text the bill's amounts by space, the live contract's totals and the totals
    // by space and resource. It reads over the data module's connection, so it also sees what the
    // open transaction has written.
    const auto figures = [this] {
        return SelectString(m_dm->DB,
                            QStringLiteral("SELECT concat_ws(';',(SELECT string_agg(Sp||'/'||Mash||'='||%1||'/'||%2||'/'||%3,"
                                           "',' ORDER BY Sp,Mash) FROM ctHH_Mash_Sp WHERE Tpr='S' AND Num=1),"
                                           "(SELECT %4||'/'||%5||'/'||%6 FROM Tpr WHERE Tpr='S' AND Num=0),"
                                           "(SELECT string_agg(Sp||'/'||Mash||'='||%4||'/'||%7,',' ORDER BY Sp,Mash) "
                                           "FROM Tpr_Mash_Sp WHERE Tpr='S')) AS Result")
                                .arg(rounded("Tot"), rounded("Eikavon"), rounded("KamBtz"), rounded("Tkz"),
                                     rounded("TkzNotar"), rounded("ForHit2"), rounded("Notar")));
    };

    // The run, as one transaction: the totals and the calculation, the
    // write, then the calculation again and the totals after it; or the
    // calculation and the totals, the write, and the totals again.
    const auto session = [this](const QString &table) {
        return SelectString(m_dm->DB, QStringLiteral("SELECT CAST(to_regclass('pg_temp.%1') AS text) AS Result").arg(table));
    };
    QString first, run;
    std::unique_ptr<OtherUserTransaction> holding;
    // Started before the run, so the other user's change and its locks are in place during the
    // first calculation.
    if (!held.isEmpty())
        holding = std::make_unique<OtherUserTransaction>(*m_db, QStringList{held});
    {
        // Holds both calculations in one transaction, as a production does; the writes in between
        // fall inside it.
        DbTransaction t(RequireConnection(m_dm->DB));
        // Marking the totals as stale has the run bring them up to date along with its first
        // calculation; otherwise they are asked for separately below.
        m_dm->TotalsStale = !totalsAfter;
        calculate(1);
        if (totalsAfter)
            m_dm->UpdateTotHozMeudkan();
        first = figures();
        // Over the data module's connection, so the change is part of the run's own transaction.
        if (!between.isEmpty())
            ExecSql(m_dm->DB, between);
        // Over the test's connection, so it is committed at once, as another user's would be,
        // while the run's transaction is still open.
        if (!other.isEmpty())
            m_db->exec(other);
        // The other user commits only now, after the first calculation. Had the run waited for
        // that user's lock, it would have stood still until this point.
        if (holding) {
            // Nothing of the run waited for the other user's rows.
            QVERIFY(!holding->Waited());
            const QString failed = holding->Finish();
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        }
        // With totalsAfter the bill is not calculated again, so only the totals have the chance to
        // pick up the change.
        if (!totalsAfter)
            calculate(1);
        m_dm->UpdateTotHozMeudkan();
        run = figures();
        // Nothing written: read again, not built again.
        if (between.isEmpty() && other.isEmpty() && before.isEmpty() && held.isEmpty())
            QVERIFY(session(totalsAfter ? QStringLiteral("tmpupdatetothozmeudkan") : QStringLiteral("cthh_allkam_table"))
                        .isEmpty());
        t.commit();
    }
    QVERIFY(!first.isEmpty());
    // The change has to show in the figures; otherwise the comparison at the end could pass with
    // both sides out of date. Rows that write only beforehand are left out, since they are already
    // in the first figures.
    if (!between.isEmpty() || !other.isEmpty() || !held.isEmpty())
        QVERIFY2(run != first, qPrintable(run));

    // Every step built afresh, each in its own transaction.
    m_dm->TotalsStale = false;
    m_dm->UpdateTotHozMeudkan();
    if (!totalsAfter) {
        calculate(1);
        m_dm->UpdateTotHozMeudkan();
    }
    QCOMPARE(run, figures());
}

// Runs with a QCoreApplication, without a display, so nothing here may create a widget; the user's
// answers come from AnsweringUi and IndexPrompt.
QTEST_GUILESS_MAIN(tst_DMBillCalculation)
#include "tst_DMBillCalculation.moc"

// The rules of the cost analysis: loading and forced price of an item, the
// contract totals, a line's write-backs and default price, the spread and
// delete of a resource row, and the typed updated quantity.
#include "dizidu/contracts/Analyses.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/ParamItemPull.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

namespace {

// Plays the user and records what the user would see. The lists only grow, so a test that checks
// their whole content clears them just before the step it looks at.
class RulesUi : public QuietContractsUi
{
public:
    // Given as the answer to every question about rights, whichever right is asked for.
    bool right = true;
    // The one answer to all yes/no questions. What No means depends on the question: it can leave
    // everything as it was, or choose merging instead of replacing.
    bool answer = true;
    // Empty means that no factor is applied to a typed updated quantity.
    QString factor;
    // Without a value no summary filter is active and the whole contract is shown.
    std::optional<TSummaryLevels> summary;
    QStringList messages, questions;
    // One entry for each time the totals are shown. Its size tells whether they were computed
    // again or left alone.
    QList<TCostAnalysisTotals> totals;
    bool HasRight(TDatabase *, const QString &) override { return right; }
    void ShowMessage(const QString &text) override { messages << text; }
    bool AskYesNo(const QString &text) override
    {
        questions << text;
        return answer;
    }
    std::optional<TSummaryLevels> SummaryFilterLevels() override { return summary; }
    QString CostAnalysisFactorText() override { return factor; }
    void ShowCostAnalysisTotals(const TCostAnalysisTotals &t) override { totals << t; }
};

} // namespace

// All slots share one database and run in the order declared. Changes to T1 are put back at the
// end of the test that makes them, because several tests count on its numbers. T4 is handed from
// the spread test to the delete test, while T6 and T7 each serve a single test.
class tst_DMCostAnalysisRules : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    RulesUi m_ui;
    std::unique_ptr<TDM> m_dm;

    // Makes a contract current and opens its analysis from nothing. The totals have a key of their
    // own besides the filter of the items; unless both are cleared, a contract opened before would
    // show no new totals. Closing the items first also drops an edit or a cursor left by an
    // earlier test.
    void open(const QString &tpr)
    {
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
        m_dm->BprazStale = true;
        m_dm->Analyses->LastBprazFilter.clear();
        m_dm->BprazTotalsKey.clear();
        m_dm->Tb_Bpraz->Close();
        m_dm->Analyses->OpenBpraz(true);
    }
    // Reads a column of one stored line from the database itself, to prove that a value was
    // written and is not merely shown in a table. The column name is put into the statement as
    // text because a name cannot be passed as a value.
    QVariant line(const QString &tpr, const QString &sa, const QString &mash, const char *column)
    {
        return m_db->value(QStringLiteral("SELECT %1 FROM nuk.ctBpraz WHERE Pr='P1' AND Tpr='%2' AND Sa='%3' AND Mash='%4'")
                               .arg(QLatin1String(column), tpr, sa, mash));
    }
    // For results of a division or a percentage, which may miss the round number by the last
    // binary digits.
    static bool near(double a, double b) { return qAbs(a - b) < 1e-9; }

private Q_SLOTS:
    // T1 items: 0001001 q 20 at 60 with three resources (30+10+10 = 50 per
    // unit, forced 70); 0001002 q 10 at 20 with one (15 per unit, loading
    // 10 %); 0002001 q 5 at 10 without lines, forced 4; 0003001 q 0 without
    // lines, forced 3. Its overheads sub-project T9 totals 100. T2: one item
    // priced 0 without lines. T4: a resource R over three items, two of
    // chapter 01.
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        // The country decides which price list applies when a resource needs a default price.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Country) VALUES ('P1','Tower',1)"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,"
            "WithSa,Rnd_Alut) VALUES ('P1','T1',0,2,0,2,2,2,3,0,1,0,1,2),('P1','T2',0,2,0,2,2,2,3,0,1,0,1,2),"
            "('P1','T3',0,2,0,2,2,2,3,0,1,0,1,2),('P1','T4',0,2,0,2,2,2,3,0,1,0,1,2),"
            "('P1','T9',0,2,0,2,2,2,3,0,1,0,1,2),('P1','T6',0,2,0,2,2,2,3,0,1,0,1,2)"));
        // 0001001 of T1 is there twice, as Num 0 and Num 1, to show that an edit reaches version 0
        // only. In T3 the insertion times put the item 'new' after 'old', which decides whose
        // price counts as the latest.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,DoHan,DoSikum,Teur,BprazFac,BprazForcedPrc,TimeInserted) VALUES "
            "('P1','T1',0,'0001001',1,20,60,0,1,'a',NULL,70,NULL),('P1','T1',0,'0001002',1,10,20,0,1,'b',10,NULL,NULL),"
            "('P1','T1',0,'0002001',1,5,10,0,1,'c',NULL,4,NULL),('P1','T1',0,'0003001',1,0,10,0,1,'d',NULL,3,NULL),"
            "('P1','T1',1,'0001001',1,20,60,0,1,'a',NULL,70,NULL),"
            "('P1','T2',0,'0001001',1,1,0,0,1,'e',NULL,NULL,NULL),"
            "('P1','T3',0,'0001001',1,1,1,0,1,'old',NULL,NULL,TIMESTAMP '2020-01-01 00:00:00'),"
            "('P1','T3',0,'0001002',1,1,1,0,1,'new',NULL,NULL,TIMESTAMP '2024-01-01 00:00:00'),"
            "('P1','T4',0,'0001001',1,1,1,0,1,'x',NULL,NULL,NULL),('P1','T4',0,'0001002',1,1,1,0,1,'y',NULL,NULL,NULL),"
            "('P1','T4',0,'0002001',1,1,1,0,1,'z',NULL,NULL,NULL),"
            "('P1','T9',0,'0001001',1,1,100,0,1,'o',NULL,NULL,NULL),"
            "('P1','T6',0,'0001001',1,1,1,0,1,'source',NULL,NULL,NULL),('P1','T6',0,'0001002',1,1,1,0,1,'target',NULL,NULL,NULL),"
            "('P1','T6',0,'0001003',1,1,1,0,1,'empty',NULL,NULL,NULL)"));
        // Item codes start with building and chapter: 0001001 is building 00, chapter 01, item
        // 001. Two of the three T4 items therefore fall under 'walls'.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) VALUES "
                                  "('P1','T4',0,'00','01','walls'),('P1','T4',0,'00','02','roof')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.YmMasad (Ym,Teur) VALUES ('1','ש\"ח'),('2','₪'),('3','מ\"ר')"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.MashMasad (Mash,Teur,Ym) VALUES ('M1','a','3'),('M2','b','3'),('M3','c','3'),"
            "('M5','price list','3'),('M6','elsewhere','3'),('M7','shekel','1'),('M8','sign','2'),('M9','none','3'),"
            "('R','r','3')"));
        // P1 is in country 1, so it finds M5 at 7 here but must not find M9, which is listed for
        // country 2 alone.
        m_db->exec(QStringLiteral("INSERT INTO nuk.MehironMash (Country,Mash,Prc) VALUES (1,'M5',7),(2,'M9',8)"));
        // The T4 line of 105 with 5 % waste and those of 100 without waste all stand for 100
        // before waste, so one common waste makes them equal. The T6 line of -1 is there to cancel
        // the 1 of the target when the two are merged.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc,Phat) VALUES "
            "('P1','T1','0001001','M1',1,30,NULL),('P1','T1','0001001','M2',1,10,NULL),('P1','T1','0001001','M3',1,10,NULL),"
            "('P1','T1','0001002','M1',0.5,30,NULL),"
            "('P1','T3','0001001','M6',1,4,NULL),('P1','T3','0001002','M6',1,6,NULL),"
            "('P1','T6','0001001','M1',3,20,NULL),('P1','T6','0001001','M2',-1,5,NULL),"
            "('P1','T6','0001002','M1',2,10,NULL),('P1','T6','0001002','M2',1,9,NULL),"
            "('P1','T4','0001001','R',105,10,5),('P1','T4','0001002','R',100,10,NULL),('P1','T4','0002001','R',100,10,NULL)"));
        // 0001003 of T6 has a log record but no lines. Copying into it shows whether recipe A,
        // which is there already, is recorded twice.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctBprazLog (Pr,Tpr,Sa,SaParam) VALUES "
                                  "('P1','T1','0001002','A'),('P1','T1','0001001','A'),"
                                  "('P1','T6','0001001','A'),('P1','T6','0001001','B'),('P1','T6','0001003','A')"));
        // The only updated quantity in the data: 4 where the analysis has 3. The other line of
        // this item has none and must fall back to its ordinary quantity.
        m_db->exec(QStringLiteral("UPDATE nuk.ctBpraz SET UpdatedKam=4 WHERE Tpr='T6' AND Sa='0001001' AND Mash='M1'"));
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
    }
    void cleanupTestCase()
    {
        // Ends in the reverse order of the set-up, so the tables are gone before their database.
        m_dm.reset();
        m_db.reset();
    }
    void loadingAndForcedPrice_data();
    void loadingAndForcedPrice();
    void itemPostWritesVersionZero();
    void totals();
    void lineWriteBacks();
    void defaultPrice_data();
    void defaultPrice();
    void updatedQuantityFactor_data();
    void updatedQuantityFactor();
    void rightsAndRefusals();
    void resourceSpread();
    void resourceDeleteUnderFilter();
    void copyAnalysis();
    void parametricPull();
};

// An expected value left empty means that the derived field must be NULL, and -1 in the last
// column means that the loaded unit price is not checked.
void tst_DMCostAnalysisRules::loadingAndForcedPrice_data()
{
    QTest::addColumn<QString>("sa");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("derived");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<double>("prcWithFac");
    // AlutBp 1,000 and PrcBp 50.
    QTest::newRow("loading 10") << "0001001" << "BprazFac" << 10.0 << "AlutWithFac" << QVariant(1100.0) << 55.0;
    // 1,250 / 1,000 is a loading of 25 %, and 50 × 1.25 = 62.5.
    QTest::newRow("loaded cost back") << "0001001" << "AlutWithFac" << 1250.0 << "BprazFac" << QVariant(25.0) << 62.5;
    // 70.125 × 20 = 1,402.5. The third decimal of the unit price has to survive; rounded to 70.13
    // it would give 1,402.6.
    QTest::newRow("forced price") << "0001001" << "BprazForcedPrc" << 70.125 << "ForcedAlut" << QVariant(1402.5) << -1.0;
    // 1,000 / 20 units = 50.
    QTest::newRow("forced cost") << "0001001" << "ForcedAlut" << 1000.0 << "BprazForcedPrc" << QVariant(50.0) << -1.0;
    // With quantity 0 there is no unit price to divide out. The price becomes NULL without an
    // error, and the typed cost stays.
    QTest::newRow("forced cost, quantity 0") << "0003001" << "ForcedAlut" << 40.0 << "BprazForcedPrc" << QVariant() << -1.0;
}

void tst_DMCostAnalysisRules::loadingAndForcedPrice()
{
    QFETCH(QString, sa);
    QFETCH(QString, typed);
    QFETCH(double, value);
    QFETCH(QString, derived);
    QFETCH(QVariant, expected);
    QFETCH(double, prcWithFac);
    open(QStringLiteral("T1"));
    TNukTable *items = m_dm->Tb_Bpraz;
    QVERIFY(items->Locate(QStringLiteral("Sa"), sa));
    items->Edit();
    // Setting the field works out its partner at once, before any Post. Each pair works both ways,
    // so the field set last must not be worked out again from its partner.
    items->FieldByName(typed).SetAsFloat(value);
    const TField &d = items->FieldByName(derived);
    if (expected.isValid())
        QVERIFY2(near(d.AsFloat(), expected.toDouble()), qPrintable(d.AsString()));
    else
        QVERIFY(d.IsNull());
    if (prcWithFac >= 0)
        QVERIFY(near(items->FieldByName(QStringLiteral("PrcWithFac")).AsFloat(), prcWithFac));
    // The typed value itself is kept as typed.
    QCOMPARE(items->FieldByName(typed).AsFloat(), value);
    // The row was only edited in memory, so the next data row starts from the stored values again.
    items->Cancel();
}

// The loading and the forced price belong to version 0 of the item. Posting them must leave the
// copy in version 1 with its forced 70 and no loading.
void tst_DMCostAnalysisRules::itemPostWritesVersionZero()
{
    open(QStringLiteral("T1"));
    TNukTable *items = m_dm->Tb_Bpraz;
    QVERIFY(items->Locate(QStringLiteral("Sa"), QStringLiteral("0001001")));
    items->Edit();
    items->FieldByName(QStringLiteral("BprazFac")).SetAsFloat(12.5);
    // Clearing has to reach the database as NULL; a stored 0 would be a forced price of nothing.
    items->FieldByName(QStringLiteral("BprazForcedPrc")).Clear();
    items->Post();
    // Gives version=loading/forced price for each version. COALESCE is needed because joining text
    // with NULL gives NULL, and string_agg would then leave the version out.
    QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Num||'='||COALESCE(CAST(BprazFac AS text),'-')||'/'||"
                                        "COALESCE(CAST(BprazForcedPrc AS text),'-'),',' ORDER BY Num) FROM nuk.ctKK "
                                        "WHERE Tpr='T1' AND Sa='0001001'"))
                 .toString(),
             QStringLiteral("0=12.5/-,1=-/70"));
    // Both versions had these values at the start, so one statement puts both back.
    m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET BprazFac=NULL,BprazForcedPrc=70 WHERE Tpr='T1' AND Sa='0001001'"));
}

// The totals arrive as finished texts through the window, so the tests compare the text with its
// separators and decimals. Only BprazTotalShk is checked as a number.
void tst_DMCostAnalysisRules::totals()
{
    // Gives empty totals when none were shown, so that a missing call fails a comparison instead
    // of reading from an empty list.
    const auto last = [this] { return m_ui.totals.isEmpty() ? TContractsUi::TCostAnalysisTotals{} : m_ui.totals.last(); };
    // Analysed 1,000 + 150; loaded 1,000 + 165; forced 70 × 20 once for
    // three resources, the loaded 165 for the item without, 4 × 5 and 3 × 0
    // for items without lines; the BoQ 1,200 + 200 + 50.
    m_ui.totals.clear();
    open(QStringLiteral("T1"));
    QCOMPARE(m_ui.totals.size(), 1);
    QCOMPARE(last().total, QStringLiteral("1,150.00"));
    QCOMPARE(last().updated, QStringLiteral("1,150.00"));
    QCOMPARE(last().withFac, QStringLiteral("1,165.00"));
    QCOMPARE(last().forced, QStringLiteral("1,585.00"));
    QCOMPARE(last().boq, QStringLiteral("1,450.00"));
    // The forced total is compared with the bill: (1,450 - 1,585) / 1,450 = -9.310 %. It is
    // negative because the forced prices come to more than the bill.
    QCOMPARE(last().differencePct, QStringLiteral("-9.310"));
    // (1,165 - 1,150) / 1,150 = 1.304 %.
    QCOMPARE(last().loadingPct, QStringLiteral("1.304"));
    QCOMPARE(m_dm->Analyses->BprazTotalShk, 1150.0);

    // The same filter computes nothing again.
    m_dm->Analyses->RefreshBprazTotals();
    // This open leaves the key of the totals as it is, unlike the open() helper, so the totals
    // already shown still hold.
    m_dm->Analyses->OpenBpraz(true);
    QCOMPARE(m_ui.totals.size(), 1);

    // The overheads sub-project's total adds to the loaded and forced totals.
    m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET TprLeTkorot='T9' WHERE Tpr='T1'"));
    // The contract row in memory does not know of the change made straight in the database;
    // reading the table again brings in the sub-project.
    m_dm->Tb_Tpr->Close();
    m_dm->Tb_Tpr->Open();
    open(QStringLiteral("T1"));
    // T9 adds 1 × 100: 1,165 + 100 = 1,265 and 1,585 + 100 = 1,685. The loading then becomes
    // (1,265 - 1,150) / 1,150 = 10 %.
    QCOMPARE(last().withFac, QStringLiteral("1,265.00"));
    QCOMPARE(last().forced, QStringLiteral("1,685.00"));
    QCOMPARE(last().loadingPct, QStringLiteral("10.000"));
    m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET TprLeTkorot=NULL WHERE Tpr='T1'"));
    m_dm->Tb_Tpr->Close();
    m_dm->Tb_Tpr->Open();

    // Nothing to divide by: both percentages empty.
    open(QStringLiteral("T2"));
    QCOMPARE(last().total, QStringLiteral("0.00"));
    // The bill amount and the analysed cost are both 0 here, and each is the divisor of one
    // percentage. The text stays empty, which tells "cannot be given" from a real 0.
    QVERIFY(last().differencePct.isEmpty());
    QVERIFY(last().loadingPct.isEmpty());
}

// Follows one line of 0001002 through change, delete and insert. After each step the item row, the
// totals and the log have to agree with the stored lines without a new OpenBpraz.
void tst_DMCostAnalysisRules::lineWriteBacks()
{
    // The item's control quantity differs from its costing quantity: the
    // cost read back follows the costing one, as the view does.
    m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET KamM=7 WHERE Tpr='T1' AND Sa='0001002'"));
    open(QStringLiteral("T1"));
    QVERIFY(m_dm->Tb_Bpraz->Locate(QStringLiteral("Sa"), QStringLiteral("0001002")));
    TNukTable *lines = m_dm->Tb_BprazDet;
    QCOMPARE(lines->RecordCount(), 1);
    // 0.5 × 30 × 10 units = 150. With the control quantity 7 it would be 105.
    QCOMPARE(lines->FieldByName(QStringLiteral("Cal_AlutSa")).AsFloat(), 150.0);
    // Kept because open() has shown totals already; the Post must add exactly one more.
    const int shown = m_ui.totals.size();
    lines->Edit();
    lines->FieldByName(QStringLiteral("Kam")).SetAsFloat(1);
    lines->Post();
    QCOMPARE(line(QStringLiteral("T1"), QStringLiteral("0001002"), QStringLiteral("M1"), "Kam").toDouble(), 1.0);
    // Reading the item back must not move the cursor, or the user would go on editing the lines of
    // another item.
    QCOMPARE(m_dm->Tb_Bpraz->FieldByName(QStringLiteral("Sa")).AsString(), QStringLiteral("0001002"));
    // 1 × 30 per unit over 10 units is 300, and with the 1,000 of 0001001 the contract comes to
    // 1,300.
    QCOMPARE(m_dm->Tb_Bpraz->FieldByName(QStringLiteral("PrcBp")).AsFloat(), 30.0);
    QCOMPARE(m_dm->Tb_Bpraz->FieldByName(QStringLiteral("AlutBp")).AsFloat(), 300.0);
    QCOMPARE(m_ui.totals.size(), shown + 1);
    QCOMPARE(m_ui.totals.last().total, QStringLiteral("1,300.00"));
    // The sums by resource are out of date after a change of a line, so that table is closed
    // rather than left showing old figures.
    QVERIFY(!m_dm->Tb_Bp->Active());

    // The last line goes: the item's parameters log goes with it, the other
    // item's stays; the item reads 0.
    lines->Delete();
    QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Sa,',') FROM nuk.ctBprazLog WHERE Tpr='T1'")).toString(),
             QStringLiteral("0001001"));
    QCOMPARE(m_dm->Tb_Bpraz->FieldByName(QStringLiteral("PrcBp")).AsFloat(), 0.0);
    // Only 0001001 still has lines: 50 × 20 = 1,000.
    QCOMPARE(m_ui.totals.last().total, QStringLiteral("1,000.00"));

    // A new line of a resource takes its default price.
    lines->Append();
    lines->FieldByName(QStringLiteral("Mash")).SetAsString(QStringLiteral("M1"));
    // The new line gets the keys of its item on Append; only the resource and the quantity are
    // typed.
    QCOMPARE(lines->FieldByName(QStringLiteral("Pr")).AsString(), QStringLiteral("P1"));
    // 0001001 uses M1 at 30 in the same contract. The price comes in as soon as the resource is
    // set, before the Post.
    QCOMPARE(lines->FieldByName(QStringLiteral("Prc")).AsFloat(), 30.0);
    // With 0.5 at 30 the line is again as initTestCase made it, which the later tests need.
    lines->FieldByName(QStringLiteral("Kam")).SetAsFloat(0.5);
    lines->Post();
    QCOMPARE(line(QStringLiteral("T1"), QStringLiteral("0001002"), QStringLiteral("M1"), "Prc").toDouble(), 30.0);
    QCOMPARE(m_dm->Tb_Bpraz->FieldByName(QStringLiteral("AlutBp")).AsFloat(), 150.0);
    m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET KamM=NULL WHERE Tpr='T1' AND Sa='0001002'"));
    m_db->exec(QStringLiteral("INSERT INTO nuk.ctBprazLog (Pr,Tpr,Sa,SaParam) VALUES ('P1','T1','0001002','A')"));

    // The clean-up of the log keeps only items with lines.
    m_db->exec(QStringLiteral("INSERT INTO nuk.ctBprazLog (Pr,Tpr,Sa,SaParam) VALUES ('P1','T1','0002001','A')"));
    // 0002001 has no lines, so its record goes. The other two items have lines and keep theirs.
    m_dm->Analyses->CleanBprazLog();
    QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Sa,',' ORDER BY Sa) FROM nuk.ctBprazLog WHERE Tpr='T1'")).toString(),
             QStringLiteral("0001001,0001002"));
}

// M1 is also used in T6 at 10 and 20, so the 30 shows that the current contract comes before
// others. M6 is priced 4 in the item of 2020 and 6 in that of 2024, and the later one counts. M7
// and M8 have no line and no list price; a unit of money is worth 1.
void tst_DMCostAnalysisRules::defaultPrice_data()
{
    QTest::addColumn<QString>("mash");
    QTest::addColumn<QVariant>("price");
    QTest::newRow("used in the contract") << "M1" << QVariant(30.0);
    QTest::newRow("country's price list") << "M5" << QVariant(7.0);
    QTest::newRow("latest item elsewhere") << "M6" << QVariant(6.0);
    QTest::newRow("measured in shekels") << "M7" << QVariant(1.0);
    QTest::newRow("shekel sign") << "M8" << QVariant(1.0);
    QTest::newRow("another country's list only") << "M9" << QVariant();
}

void tst_DMCostAnalysisRules::defaultPrice()
{
    QFETCH(QString, mash);
    QFETCH(QVariant, price);
    // Only the current contract matters for the search; its analysis need not be open.
    QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
    // An empty result means that no source has a price. This is kept apart from a price of 0, so
    // it is tested before the value is read.
    const std::optional<double> found = m_dm->Analyses->DefaultMashPrice(mash);
    QCOMPARE(found.has_value(), price.isValid());
    if (found)
        QCOMPARE(*found, price.toDouble());
}

void tst_DMCostAnalysisRules::updatedQuantityFactor_data()
{
    QTest::addColumn<QString>("factor");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("stored");
    // 1.5 × 2 = 3 is stored: the user types the quantity without the factor and the field keeps
    // the product.
    QTest::newRow("factor 1.5") << "1.5" << "2" << QVariant(3.0);
    QTest::newRow("factor 1") << "1" << "2" << QVariant(2.0);
    QTest::newRow("no factor") << "" << "2.5" << QVariant(2.5);
    QTest::newRow("cleared") << "1.5" << "" << QVariant();
}

void tst_DMCostAnalysisRules::updatedQuantityFactor()
{
    QFETCH(QString, factor);
    QFETCH(QString, typed);
    QFETCH(QVariant, stored);
    open(QStringLiteral("T1"));
    QVERIFY(m_dm->Tb_Bpraz->Locate(QStringLiteral("Sa"), QStringLiteral("0001001")));
    m_ui.factor = factor;
    // The same line can be edited under its item and under its resource, and both tables must
    // treat a typed updated quantity alike.
    for (TNukTable *lines : {m_dm->Tb_BprazDet, m_dm->Tb_BpSa}) {
        lines->Edit();
        TField &f = lines->FieldByName(QStringLiteral("UpdatedKam"));
        // A value is put in first, so that the empty text has something to clear; a field that was
        // NULL all along would pass without doing anything.
        f.SetAsFloat(9);
        // Goes in as text, the way typing does, and it is on this way that the factor is expected.
        f.SetText(typed);
        if (stored.isValid())
            QCOMPARE(f.AsFloat(), stored.toDouble());
        else
            QVERIFY(f.IsNull());
        lines->Cancel();
    }
    // A factor left over would multiply the updated quantities of later tests.
    m_ui.factor.clear();
}

// A refusal is a message to the user followed by NukAbort, and it leaves data and fields as they
// were. Both halves are checked, since an abort without a message would look to the user as if
// nothing had happened.
void tst_DMCostAnalysisRules::rightsAndRefusals()
{
    open(QStringLiteral("T1"));
    // Hebrew for "Wrong value."
    const QString wrong = QStringLiteral("ערך שגוי.");
    TNukTable *items = m_dm->Tb_Bpraz;

    // No analysed cost: a loaded cost cannot give a loading.
    QVERIFY(items->Locate(QStringLiteral("Sa"), QStringLiteral("0002001")));
    items->Edit();
    m_ui.messages.clear();
    // The loading would be 10 divided by an analysed cost that does not exist. Both fields must be
    // NULL afterwards, so the typed 10 has been taken back as well.
    QVERIFY_THROWS_EXCEPTION(NukAbort, items->FieldByName(QStringLiteral("AlutWithFac")).SetAsFloat(10));
    QCOMPARE(m_ui.messages, QStringList{wrong});
    QVERIFY(items->FieldByName(QStringLiteral("AlutWithFac")).IsNull());
    QVERIFY(items->FieldByName(QStringLiteral("BprazFac")).IsNull());
    items->Cancel();
    // Items come from the BoQ.
    QVERIFY_THROWS_EXCEPTION(NukAbort, items->Append());
    // This abort comes from the item table itself and does not depend on the right, which is still
    // granted here.
    QVERIFY_THROWS_EXCEPTION(NukAbort, items->Delete());

    // A line with waste -100 has no quantity before waste to derive.
    QVERIFY(items->Locate(QStringLiteral("Sa"), QStringLiteral("0001001")));
    TNukTable *lines = m_dm->Tb_BprazDet;
    lines->Edit();
    // The waste -100 is accepted by itself. Typed before waste a quantity still works, as it
    // counts as no waste, but going back from Kam would divide by 1 - 1 = 0.
    lines->FieldByName(QStringLiteral("Phat")).SetAsFloat(-100);
    m_ui.messages.clear();
    QVERIFY_THROWS_EXCEPTION(NukAbort, lines->FieldByName(QStringLiteral("Kam")).SetAsFloat(4));
    QCOMPARE(m_ui.messages, QStringList{wrong});
    // The refused 4 is gone and the quantity is the stored 1 again.
    QCOMPARE(lines->FieldByName(QStringLiteral("Kam")).AsFloat(), 1.0);
    lines->Cancel();

    // Without the right nothing of the analysis changes.
    m_ui.right = false;
    m_ui.messages.clear();
    // Each of the three tables that can change lines asks for the right by itself, so all of them
    // are tried.
    QVERIFY_THROWS_EXCEPTION(NukAbort, lines->Edit());
    QVERIFY_THROWS_EXCEPTION(NukAbort, lines->Append());
    QVERIFY_THROWS_EXCEPTION(NukAbort, lines->Delete());
    QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_BpSa->Edit());
    QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_Bp->Edit());
    QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_Bp->Delete());
    // One message for each of the six refused steps: none is silent and none asks twice.
    QCOMPARE(m_ui.messages.size(), 6);
    // Tells the user to ask the system manager for the permission to update the costing.
    QCOMPARE(m_ui.messages.first(), QStringLiteral("פנה למנהל המערכת לקבלת הרשאה מתאימה (עדכון תחשיב)"));
    // Three lines of 0001001 and one of 0001002 are all still there.
    QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctBpraz WHERE Tpr='T1'")).toInt(), 4);
    m_ui.right = true;
    // The loading needs no right.
    items->Edit();
    items->Cancel();
}

// A row of Tb_Bp is a sum over many lines and is not stored itself. Posting it means writing the
// changed price or waste to the lines of all shown items, after a question.
void tst_DMCostAnalysisRules::resourceSpread()
{
    open(QStringLiteral("T4"));
    TNukTable *resources = m_dm->Tb_Bp;
    QVERIFY(resources->Locate(QStringLiteral("Mash"), QStringLiteral("R")));
    QCOMPARE(m_dm->Tb_BpSa->RecordCount(), 3);
    // Writes each line as item=quantity/waste@price with '-' for no waste, so one comparison
    // covers all three lines and shows any that was left out.
    const auto kams = [this] {
        return m_db->value(QStringLiteral("SELECT string_agg(Sa||'='||Kam||'/'||COALESCE(CAST(Phat AS text),'-')||'@'||Prc,"
                                          "',' ORDER BY Sa) FROM nuk.ctBpraz WHERE Tpr='T4'"))
            .toString();
    };

    // A price changed and answered No: nothing written, the average shows
    // again.
    m_ui.answer = false;
    m_ui.questions.clear();
    resources->Edit();
    resources->FieldByName(QStringLiteral("Prc")).SetAsFloat(12);
    // Answering No does not abort the Post. It ends normally, the typed 12 is dropped, and the row
    // is read again from its lines.
    resources->Post();
    // Asks whether to update the resource price in all the linked items.
    QCOMPARE(m_ui.questions, QStringList{QStringLiteral("האם לעדכן מחיר משאב לכל הסעיפים המקושרים?")});
    QCOMPARE(kams(), QStringLiteral("0001001=105/5@10,0001002=100/-@10,0002001=100/-@10"));
    QCOMPARE(m_dm->Tb_Bp->FieldByName(QStringLiteral("Mash")).AsString(), QStringLiteral("R"));
    QCOMPARE(m_dm->Tb_Bp->FieldByName(QStringLiteral("Prc")).AsFloat(), 10.0);

    // Waste to 10 % for every shown line: 105 at 5 % and 100 without both
    // become 110.
    m_ui.answer = true;
    resources->Edit();
    resources->FieldByName(QStringLiteral("AhuzPhat")).SetAsFloat(10);
    resources->Post();
    // The quantity before waste is what stays: 105 / 1.05 = 100, and 100 × 1.1 = 110. The prices
    // are untouched because only the waste was changed.
    QCOMPARE(kams(), QStringLiteral("0001001=110/10@10,0001002=110/10@10,0002001=110/10@10"));
    QVERIFY(near(m_dm->Tb_Bp->FieldByName(QStringLiteral("AhuzPhat")).AsFloat(), 10));

    // A shown line with waste -100: the spread is refused, nothing written
    // (not even the price asked for with it).
    m_db->exec(QStringLiteral("UPDATE nuk.ctBpraz SET Phat=-100 WHERE Tpr='T4' AND Sa='0002001'"));
    // The line was changed straight in the database, so the views are built again to start from
    // it.
    open(QStringLiteral("T4"));
    QVERIFY(resources->Locate(QStringLiteral("Mash"), QStringLiteral("R")));
    m_ui.messages.clear();
    resources->Edit();
    // Price and waste are changed together on purpose. The price alone could be written to all
    // three lines, but it must not be when the waste cannot.
    resources->FieldByName(QStringLiteral("Prc")).SetAsFloat(12);
    resources->FieldByName(QStringLiteral("AhuzPhat")).SetAsFloat(20);
    resources->Post();
    QCOMPARE(m_ui.messages, QStringList{QStringLiteral("ערך שגוי.")});
    // The first two lines could have taken 20 %. They stay at 10 % because the spread goes to all
    // lines or to none.
    QCOMPARE(kams(), QStringLiteral("0001001=110/10@10,0001002=110/10@10,0002001=110/-100@10"));
    // -100 typed as the waste % is refused at once.
    resources->Edit();
    // Refused while the field is being set, with no Post needed. The row is still in edit after
    // that, hence the Cancel.
    QVERIFY_THROWS_EXCEPTION(NukAbort, resources->FieldByName(QStringLiteral("AhuzPhat")).SetAsFloat(-100.2));
    resources->Cancel();
    // Gives the three lines one plain state, 100 without waste at price 10, for the delete test
    // that uses T4 next.
    m_db->exec(QStringLiteral("UPDATE nuk.ctBpraz SET Kam=100,Phat=NULL WHERE Tpr='T4'"));
}

void tst_DMCostAnalysisRules::resourceDeleteUnderFilter()
{
    // Chapter 01 shown: the resource goes from its two items only.
    m_ui.summary = TContractsUi::TSummaryLevels{QString(), QStringLiteral("01"), QString()};
    // The filter is read while the analysis opens, so it has to be set before this call.
    open(QStringLiteral("T4"));
    QVERIFY(m_dm->Tb_Bp->Locate(QStringLiteral("Mash"), QStringLiteral("R")));
    QCOMPARE(m_dm->Tb_BpSa->RecordCount(), 2);
    m_ui.answer = false;
    // The refused question ends in an abort, and all three lines are still stored.
    QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_Bp->Delete());
    QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctBpraz WHERE Tpr='T4'")).toInt(), 3);
    m_ui.answer = true;
    // Aborts after Yes as well: the stored lines are already deleted by then, and the abort only
    // keeps the table from deleting its own summed row. A caller cannot tell Yes from No by the
    // exception.
    QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_Bp->Delete());
    // 0002001 belongs to chapter 02, is hidden by the filter and so keeps its line.
    QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Sa,',') FROM nuk.ctBpraz WHERE Tpr='T4'")).toString(),
             QStringLiteral("0002001"));
    // The row stays until the views are rebuilt.
    QCOMPARE(m_dm->Tb_Bp->RecordCount(), 1);
    // Later tests open whole contracts and would lose items under this filter.
    m_ui.summary.reset();
}

// The copy goes into the current item. An empty target is filled without a question; for one with
// lines, Yes replaces them and No merges the two analyses.
void tst_DMCostAnalysisRules::copyAnalysis()
{
    const auto lines = [this](const char *sa) {
        return m_db->value(QStringLiteral("SELECT string_agg(Mash||'='||Kam||'@'||Prc,',' ORDER BY Mash) FROM nuk.ctBpraz "
                                          "WHERE Tpr='T6' AND Sa='%1'")
                               .arg(QLatin1String(sa)))
            .toString();
    };
    const auto log = [this](const char *sa) {
        return m_db->value(QStringLiteral("SELECT string_agg(SaParam,',' ORDER BY SaParam) FROM nuk.ctBprazLog "
                                          "WHERE Tpr='T6' AND Sa='%1'")
                               .arg(QLatin1String(sa)))
            .toString();
    };
    // The target is chosen by the cursor alone; only the source is passed by its keys. The last
    // argument selects the updated quantities in place of the ordinary ones.
    const auto copyInto = [this](const char *target, bool updated) {
        QVERIFY(m_dm->Tb_Bpraz->Locate(QStringLiteral("Sa"), QLatin1String(target)));
        m_dm->Analyses->CopyBprazFromItem(QStringLiteral("P1"), QStringLiteral("T6"), QStringLiteral("0001001"), updated);
    };
    open(QStringLiteral("T6"));
    // Kept to show at the end that none of the copies changed the source.
    const QString source = lines("0001001");

    // An item onto itself: refused, nothing touched.
    m_ui.messages.clear();
    QVERIFY(m_dm->Tb_Bpraz->Locate(QStringLiteral("Sa"), QStringLiteral("0001001")));
    QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Analyses->CopyBprazFromItem(QStringLiteral("P1"), QStringLiteral("T6"),
                                                               QStringLiteral("0001001"), false));
    // Refused with a message before any line is deleted; replacing an item by itself would
    // otherwise delete the very lines to be copied.
    QCOMPARE(m_ui.messages.size(), 1);
    QCOMPARE(lines("0001001"), source);

    // An empty target takes the lines without a question, and the source's
    // log without repeating the recipe it records already.
    m_ui.questions.clear();
    copyInto("0001003", false);
    QVERIFY(m_ui.questions.isEmpty());
    QCOMPARE(lines("0001003"), QStringLiteral("M1=3@20,M2=-1@5"));
    QCOMPARE(log("0001003"), QStringLiteral("A,B"));
    // 3 × 20 - 1 × 5 = 55. The item row and its lines are read again without a new open.
    QCOMPARE(m_dm->Tb_Bpraz->FieldByName(QStringLiteral("PrcBp")).AsFloat(), 55.0);
    QCOMPARE(m_dm->Tb_BprazDet->RecordCount(), 2);
    // Replaced by the updated analysis: the updated quantity where set.
    m_ui.answer = true;
    copyInto("0001003", true);
    // Asks whether to delete the analysis of the target before copying. The list was cleared
    // before the first copy, so this is the only question of both.
    QCOMPARE(m_ui.questions, QStringList{QStringLiteral("קיים ניתוח עלויות לסעיף היעד. האם למחוק לפני ביצוע ההעתקה?")});
    // M1 takes its updated 4 instead of 3; M2 has no updated quantity and keeps -1.
    QCOMPARE(lines("0001003"), QStringLiteral("M1=4@20,M2=-1@5"));

    // A failure after the delete leaves the target as it was.
    m_db->exec(QStringLiteral(
        "CREATE FUNCTION nuk.refuse_log() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$ LANGUAGE plpgsql;"
        "CREATE TRIGGER refuse_log BEFORE INSERT ON nuk.ctBprazLog FOR EACH ROW EXECUTE FUNCTION nuk.refuse_log()"));
    // The answer is still Yes, so the old lines are deleted and the new ones written before the
    // log insert fails in the trigger. Only a transaction around all of it can bring the old lines
    // back.
    QVERIFY_THROWS_EXCEPTION(std::exception, copyInto("0001002", false));
    // Without this every later insert into the log would fail too, also in the next test.
    m_db->exec(QStringLiteral("DROP TRIGGER refuse_log ON nuk.ctBprazLog; DROP FUNCTION nuk.refuse_log()"));
    QCOMPARE(lines("0001002"), QStringLiteral("M1=2@10,M2=1@9"));

    // Merged: 2 at 10 and 3 at 20 make 5 at 16; quantities adding up to 0
    // keep the higher price.
    m_ui.answer = false;
    copyInto("0001002", false);
    // M1 is (2 × 10 + 3 × 20) / 5 = 16, which keeps the total cost. M2 is 1 - 1 = 0, where no
    // average can be formed, so of 9 and 5 the 9 stays. The line itself is kept with quantity 0.
    QCOMPARE(lines("0001002"), QStringLiteral("M1=5@16,M2=0@9"));
    // A merge does not take over the log of the source, unlike a copy into an empty item.
    QCOMPARE(log("0001002"), QString());
    QCOMPARE(lines("0001001"), source);
    m_ui.answer = true;
}

// T7: items 0001001 (the target) with one line M5 at 2 and 0001002. The
// recipes: PA asks H then L (L checked "> 0") and adds M5 = L*H/2, M7 = 2
// (shekels), M9 = -(L+1) (no price anywhere); PC takes back M5 = -L*H/2;
// PQ adds M2 = A; PN and PF have no parameters; PX, PZ and PD are broken.
void tst_DMCostAnalysisRules::parametricPull()
{
    // Formulas name their parameters with a colon. PX uses one that it does not declare, PZ
    // divides by zero and PD puts a second statement after its number. The line of the other item
    // supplies the contract's price 3 for M5.
    m_db->exec(QStringLiteral(
        "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa,Rnd_Alut) "
        "VALUES ('P1','T7',0,2,0,2,2,2,3,0,1,0,1,2);"
        "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,DoHan,DoSikum,Teur) VALUES "
        "('P1','T7',0,'0001001',1,1,1,0,1,'target'),('P1','T7',0,'0001002',1,1,1,0,1,'other');"
        "INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc) VALUES ('P1','T7','0001002','M5',1,3);"
        "INSERT INTO nuk.ctParam (Sa,Teur) VALUES ('PA','wall'),('PC','back'),('PQ','q'),('PN','n'),('PX','x'),"
        "('PZ','z'),('PD','d'),('PF','f');"
        "INSERT INTO nuk.ctParamDesc (Sa,Par,Teur,CheckVal,CheckValMsg) VALUES "
        "('PA','L','length','> 0','L>0'),('PA','H','height',NULL,NULL),('PC','L','length',NULL,NULL),"
        "('PC','H','height',NULL,NULL),('PQ','A','a',NULL,NULL),('PX','L','length',NULL,NULL);"
        "INSERT INTO nuk.ctParamMash (Sa,Mash,Kam,Rem) VALUES "
        "('PA','M5',':L*:H/2','r1'),('PA','M7','2',NULL),('PA','M9','-(:L+1)',NULL),('PC','M5','-:L*:H/2',NULL),"
        "('PQ','M2',':A',NULL),('PN','M7','3',NULL),('PX','M5',':X',NULL),('PZ','M5','1/0',NULL),"
        "('PD','M5','2; DELETE FROM nuk.ctBpraz',NULL),('PF','M7','1',NULL)"));
    // Writes each line as resource=quantity@price and its remark, with '-' where there is no
    // price. An item without lines gives an empty text.
    const auto lines = [this] {
        return m_db->value(QStringLiteral("SELECT string_agg(Mash||'='||Kam||'@'||COALESCE(CAST(Prc AS text),'-')"
                                          "||COALESCE(' '||Rem,''),',' ORDER BY Mash) FROM nuk.ctBpraz "
                                          "WHERE Tpr='T7' AND Sa='0001001'"))
            .toString();
    };
    const auto log = [this] {
        return m_db->value(QStringLiteral("SELECT string_agg(SaParam,',' ORDER BY SaParam) FROM nuk.ctBprazLog "
                                          "WHERE Tpr='T7' AND Sa='0001001'"))
            .toString();
    };
    QStringList asked;
    QHash<QString, double> answers;
    // Takes the place of the question window. It notes parameter, text and check for each question
    // and answers 0 for a parameter without a prepared value. The check is only noted here, not
    // applied.
    const TParamItemPull::TAsker ask = [&](const TParamItemPull::TQuestion &p) {
        asked << p.par + QLatin1Char('|') + p.question + QLatin1Char('|') + p.check;
        return answers.value(p.par);
    };
    // T7 was inserted after the contracts had been read, so they are read again before open()
    // looks for it.
    m_dm->Tb_Tpr->Close();
    m_dm->Tb_Tpr->Open();
    open(QStringLiteral("T7"));
    QVERIFY(m_dm->Tb_Bpraz->Locate(QStringLiteral("Sa"), QStringLiteral("0001001")));

    // Broken recipes: refused with a message, nothing asked where nothing
    // could help, nothing written.
    const struct
    {
        const char *item;
        int asks;
    } broken[] = {{"PX", 0}, {"PZ", 0}, {"PD", 0}};
    for (const auto &b : broken) {
        asked.clear();
        m_ui.messages.clear();
        // PX declares L, yet nothing is asked: the faulty formula is found before the user is
        // troubled with questions.
        QVERIFY_THROWS_EXCEPTION(NukAbort, TParamItemPull::Pull(*m_dm, QLatin1String(b.item), ask));
        QCOMPARE(asked.size(), b.asks);
        QCOMPARE(m_ui.messages.size(), 1);
        QCOMPARE(lines(), QString());
        QCOMPARE(log(), QString());
    }
    // The loop clears the messages each time, so this is the one for PD. It names the resource
    // whose formula is wrong.
    QVERIFY(m_ui.messages.last().contains(QStringLiteral("M5")));
    // The line of 0001002 still exists, so the second statement in the formula of PD was never
    // carried out.
    QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.ctBpraz WHERE Tpr='T7'")).toInt(), 1);

    // A Cancel while asking writes nothing.
    QVERIFY_THROWS_EXCEPTION(NukAbort, TParamItemPull::Pull(*m_dm, QStringLiteral("PA"), [](const TParamItemPull::TQuestion &) -> double {
        // The way a window reports Cancel. The pull has to let it through, and it may not have
        // written any line before all the answers are in.
        throw NukAbort();
    }));
    QCOMPARE(lines(), QString());

    // L 4, H 3: 6 at the contract's price, 2 shekels at 1, -5 without a price;
    // each parameter asked once, in order, with its check.
    answers = {{QStringLiteral("L"), 4}, {QStringLiteral("H"), 3}};
    asked.clear();
    TParamItemPull::Pull(*m_dm, QStringLiteral("PA"), ask);
    // H comes first although the recipe was inserted with L first and its formulas name L first. L
    // is used in two formulas but asked only once.
    QCOMPARE(asked, (QStringList{QStringLiteral("H|height|"), QStringLiteral("L|length|> 0")}));
    // M5 is 4 × 3 / 2 = 6, M7 is fixed at 2, and M9 is -(4 + 1) = -5. A resource with no price
    // anywhere still gets its line, with the price left NULL.
    QCOMPARE(lines(), QStringLiteral("M5=6@3 r1,M7=2@1,M9=-5@-"));
    QCOMPARE(log(), QStringLiteral("PA"));
    QCOMPARE(m_dm->Tb_BprazDet->RecordCount(), 3);
    // Twice: doubled, the record kept once.
    TParamItemPull::Pull(*m_dm, QStringLiteral("PA"), ask);
    // A pull adds to the lines that are there: quantities are summed, while price and remark stay
    // as they were.
    QCOMPARE(lines(), QStringLiteral("M5=12@3 r1,M7=4@1,M9=-10@-"));
    QCOMPARE(log(), QStringLiteral("PA"));
    // An exact cancel removes the line.
    answers = {{QStringLiteral("L"), 8}, {QStringLiteral("H"), 3}};
    TParamItemPull::Pull(*m_dm, QStringLiteral("PC"), ask);
    // -8 × 3 / 2 = -12 takes back the 12 of M5, and the line goes instead of staying at 0. A merge
    // in CopyBprazFromItem differs here, as it keeps such a line.
    QCOMPARE(lines(), QStringLiteral("M7=4@1,M9=-10@-"));
    // The record of PA stays although its M5 line is gone; the log tells which recipes were
    // pulled, not what is left of them.
    QCOMPARE(log(), QStringLiteral("PA,PC"));
    // Sums that come to zero only within rounding remove theirs as well.
    for (double a : {0.1, 0.2, -0.3}) {
        // In binary 0.1 + 0.2 - 0.3 leaves about 5.6e-17. A comparison with exactly 0 would keep
        // an M2 line with that quantity.
        answers = {{QStringLiteral("A"), a}};
        TParamItemPull::Pull(*m_dm, QStringLiteral("PQ"), ask);
    }
    QCOMPARE(lines(), QStringLiteral("M7=4@1,M9=-10@-"));
    // No parameters: nothing asked, the recipe as it stands.
    asked.clear();
    TParamItemPull::Pull(*m_dm, QStringLiteral("PN"), ask);
    QVERIFY(asked.isEmpty());
    // 4 + 3 = 7; the fixed recipe is added in the same way as one with parameters.
    QCOMPARE(lines(), QStringLiteral("M7=7@1,M9=-10@-"));

    // A failure on the record leaves the lines as they were.
    m_db->exec(QStringLiteral(
        "CREATE FUNCTION nuk.refuse_pull() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$ LANGUAGE plpgsql;"
        "CREATE TRIGGER refuse_pull BEFORE INSERT ON nuk.ctBprazLog FOR EACH ROW EXECUTE FUNCTION nuk.refuse_pull()"));
    // PF is not in the log yet, so its record has to be inserted and meets the trigger. The line
    // would have become 8; that it stays 7 shows that lines and record are written together or not
    // at all.
    QVERIFY_THROWS_EXCEPTION(std::exception, TParamItemPull::Pull(*m_dm, QStringLiteral("PF"), ask));
    m_db->exec(QStringLiteral("DROP TRIGGER refuse_pull ON nuk.ctBprazLog; DROP FUNCTION nuk.refuse_pull()"));
    QCOMPARE(lines(), QStringLiteral("M7=7@1,M9=-10@-"));

    // Without the right: refused before anything is asked.
    m_ui.right = false;
    asked.clear();
    // PN is used because it succeeded before: apart from the right there is nothing left that
    // could refuse it.
    QVERIFY_THROWS_EXCEPTION(NukAbort, TParamItemPull::Pull(*m_dm, QStringLiteral("PN"), ask));
    m_ui.right = true;
    QVERIFY(asked.isEmpty());
    QCOMPARE(lines(), QStringLiteral("M7=7@1,M9=-10@-"));
}

// A core application is enough, because RulesUi takes the place of every window and question.
QTEST_GUILESS_MAIN(tst_DMCostAnalysisRules)
#include "tst_DMCostAnalysisRules.moc"

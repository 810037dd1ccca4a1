// The bid comparison table: the pivot's lowest, highest and average, the
// substitute for a missing price, each bidder's total and count of missing
// prices, the cheapest and dearest among the bidders who take part, the
// summary by chapter, the grid's columns and the display of a bidder cell.
#include "dizidu/contracts/Analyses.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/ContractsUi.h"
#include "platform/db/Field.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

namespace {

// Stands in for the comparison window. The tests set its plain fields as the user's options before
// calling OpenPriceComparison, then read what the module sent back from the end of the two lists.
// One object serves the whole run, so an option changed by a test stays changed until that test
// puts it back.
class PivotUi : public QuietContractsUi
{
public:
    // In the cases below, view 0 shows prices, 1 costs and 2 both. Order 1 goes by total and 0 by
    // bidder number. With items and chapters at 0 nothing is filtered out.
    int view = 0, order = 1, items = 0, chapters = 0;
    // Takes effect with chapters at 1. An empty list then means no item at all, not every chapter.
    QStringList chosen;
    // Empty gives one row per item; 1 gives one row per chapter.
    std::optional<int> summary;
    // One entry is appended for each build of the pivot, so the size also serves as a build
    // counter in unchangedOptionsRunNothing.
    QList<TComparisonTotals> totals;
    QList<TComparisonGridLayout> layouts;
    int ComparisonView() override { return view; }
    int ComparisonColumnOrder() override { return order; }
    int ComparisonItemsChoice() override { return items; }
    int ComparisonChaptersChoice() override { return chapters; }
    QStringList ComparisonChapters() override { return chosen; }
    std::optional<int> ComparisonSummaryLevel() override { return summary; }
    void ShowComparisonTotals(const TComparisonTotals &t) override { totals << t; }
    void SetUpComparisonGrid(const TComparisonGridLayout &l) override { layouts << l; }
};

// Lower case and a single string, so that a comparison depends on the columns and their order but
// not on how the field names are capitalised.
QString lower(const QStringList &l)
{
    return l.join(QLatin1Char(',')).toLower();
}

} // namespace

class tst_DMComparisonTable : public QObject
{
    Q_OBJECT
private:
    // The order of these members matters: they are destroyed in reverse, so the module goes before
    // the window and the database it was working with.
    std::unique_ptr<TestDatabase> m_db;
    PivotUi m_ui;
    std::unique_ptr<TDM> m_dm;

    // Puts the module on a contract and closes the pivot, so the next OpenPriceComparison must
    // build instead of keeping what is open. The choice lists are reopened after the move because
    // they belong to the current contract.
    void useContract(const QString &tpr)
    {
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
        m_dm->Analyses->OpenComparisonChoiceLists();
        m_dm->Tb_pcHashvaa->Close();
    }
    TNukTable *pivot() { return m_dm->Tb_pcHashvaa; }
    // The pivot's value on an item's row (or level's); Null as "null".
    QString cell(const QString &sa, const QString &field)
    {
        // "no row" is kept apart from "null", so a failed comparison tells a missing item from an
        // empty price. A successful Locate also leaves the pivot on that row.
        if (!pivot()->Locate(QStringLiteral("Sa"), sa))
            return QStringLiteral("no row");
        const TField &f = pivot()->FieldByName(field);
        return f.IsNull() ? QStringLiteral("null") : QString::number(f.AsFloat());
    }
    // Writes each bidder as number:total/missing prices, in the order reported. Gamma with a total
    // of 430 and one missing price becomes "3:430/1".
    QString bidderRows(const TContractsUi::TComparisonTotals &t)
    {
        QStringList r;
        for (const auto &b : t.bidders)
            r << QStringLiteral("%1:%2/%3").arg(b.kbl).arg(b.tot).arg(b.countHaserim);
        return r.join(QLatin1Char(' '));
    }

private Q_SLOTS:
    // C1: items 0001001 (quantity 2) and 0001002 (1) in chapter 01, and
    // 0002001 (10, not summed) in chapter 02. Bidders: 1 Alpha (120, 50,
    // 10), 2 Beta (100, missing, 30), 3 Gamma, out of the minimum, 5 % off
    // (200, missing, 20). C2: an item and no bidder.
    void initTestCase()
    {
        // Set up once for the whole class, so the tests share this data and each one that changes
        // a row must restore it.
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        // The lengths split an item's code: 0001001 is 00 (MivneLen 2), 01 (PrkLen 2) and 001
        // (SaLen 3). The level switched off by WithTatPrk 0 takes no digits here.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,"
            "WithSa,Teur) VALUES ('P1','C1',0,1,0,2,2,2,3,0,1,0,1,'tender'),('P1','C2',0,1,0,2,2,2,3,0,1,0,1,'none')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) VALUES ('P1','C1',0,'00','01','walls'),"
                                  "('P1','C1',0,'00','02','roof')"));
        // DoSikum 0 on the tiles is what keeps them out of the sums. The Prc of 50 is the same
        // everywhere and must not be confused with the bidders' prices.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,DoHan,DoSikum,Teur) VALUES "
            "('P1','C1',0,'0001001',1,2,50,0,1,'wall'),('P1','C1',0,'0001002',1,1,50,0,1,'door'),"
            "('P1','C1',0,'0002001',1,10,50,0,0,'tiles'),('P1','C2',0,'0001001',1,1,50,0,1,'alone')"));
        // HanKbl is the percent taken off: Null for Alpha and 0 for Beta both leave the prices as
        // they are, while 5 turns Gamma's 200 into 190. Included decides whether a bidder's
        // columns are shown, UpdateMinMax whether he takes part in the lowest, highest and
        // average.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaKblList (Pr,Tpr,Kbl,Name,HanKbl,Included,UpdateMinMax) VALUES "
                                  "('P1','C1',1,'Alpha',NULL,1,1),('P1','C1',2,'Beta',0,1,1),('P1','C1',3,'Gamma',5,1,0)"));
        // The door lacks a price in both possible ways: Beta has a row holding Null, Gamma has no
        // row. Both must count as missing.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) VALUES "
                                  "('P1','C1',1,'0001001',120),('P1','C1',1,'0001002',50),('P1','C1',1,'0002001',10),"
                                  "('P1','C1',2,'0001001',100),('P1','C1',2,'0001002',NULL),('P1','C1',2,'0002001',30),"
                                  "('P1','C1',3,'0001001',200),('P1','C1',3,'0002001',20)"));
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
        useContract(QStringLiteral("C1"));
    }
    void cleanupTestCase()
    {
        // The module is released first because its tables still use the database.
        m_dm.reset();
        m_db.reset();
    }
    void lowestHighestAndSubstitute();
    void totalsAndCheapest();
    void layoutAndDisplay();
    void summaryByChapter();
    void filters();
    void unchangedOptionsRunNothing();
    void noBidders();
};

void tst_DMComparisonTable::lowestHighestAndSubstitute()
{
    useContract(QStringLiteral("C1"));
    m_dm->Analyses->OpenPriceComparison(true);
    // 120 and 100 take part; Gamma (190 after 5 %) does not.
    QCOMPARE(cell(QStringLiteral("0001001"), QStringLiteral("MinPrc")), QStringLiteral("100"));
    QCOMPARE(cell(QStringLiteral("0001001"), QStringLiteral("MaxPrc")), QStringLiteral("120"));
    // (120 + 100) / 2 = 110. With Gamma's 190 it would be about 136.67.
    QCOMPARE(cell(QStringLiteral("0001001"), QStringLiteral("AvgPrc")), QStringLiteral("110"));
    // Costs are the price times the item's quantity of 2: 100 x 2 = 200 here, and 110 x 2 = 220
    // for the average below.
    QCOMPARE(cell(QStringLiteral("0001001"), QStringLiteral("MinCost")), QStringLiteral("200"));
    QCOMPARE(cell(QStringLiteral("0001001"), QStringLiteral("AvgCost")), QStringLiteral("220"));
    // The pivot holds the price after the discount: 200 less 5 % is 190, and the row cost is 190 x
    // 2 = 380.
    QCOMPARE(cell(QStringLiteral("0001001"), QStringLiteral("Kbl_3")), QStringLiteral("190"));
    QCOMPARE(cell(QStringLiteral("0001001"), QStringLiteral("Alut_3")), QStringLiteral("380"));
    // A cleared price is as missing as one never given; the substitute is
    // the item's lowest.
    QCOMPARE(cell(QStringLiteral("0001002"), QStringLiteral("Kbl_2")), QStringLiteral("null"));
    QCOMPARE(cell(QStringLiteral("0001002"), QStringLiteral("MehirHaser")), QStringLiteral("50"));
    // Not summed: its prices and row costs stay.
    QCOMPARE(cell(QStringLiteral("0002001"), QStringLiteral("MinCost")), QStringLiteral("100"));
    // This 10 is also the lower of the two prices that take part (10 and 30), which with a
    // quantity of 10 gives the MinCost of 100 above.
    QCOMPARE(cell(QStringLiteral("0002001"), QStringLiteral("Kbl_1")), QStringLiteral("10"));

    // Each substitute in turn, on the item Beta left blank (Alpha 50 alone
    // takes part there; Gamma has none).
    const struct
    {
        // Kinds 1 and 2 give the same 50 because the item has a single price taking part. Kind 3
        // gives 0. Kind 4 uses the price of the bidder in kbl, so bidder 3, who gave none for the
        // door, leaves the substitute itself Null.
        int sug, kbl;
        const char *expected;
    } cases[] = {{1, 0, "50"}, {2, 0, "50"}, {3, 0, "0"}, {4, 1, "50"}, {4, 3, "null"}};
    for (const auto &c : cases) {
        // The current row of Tb_MehirHaser is the chosen substitute. Kind 4 is looked up by bidder
        // number, since the kind alone would not tell bidder 1 from bidder 3.
        QVERIFY(c.sug < 4 ? m_dm->Tb_MehirHaser->Locate(QStringLiteral("Sug"), c.sug)
                          : m_dm->Tb_MehirHaser->Locate(QStringLiteral("Kbl"), c.kbl));
        // The pivot is left open on purpose: a different substitute must be enough to make it
        // build again.
        m_dm->Analyses->OpenPriceComparison(true);
        QCOMPARE(cell(QStringLiteral("0001002"), QStringLiteral("MehirHaser")), QLatin1String(c.expected));
    }
    // A named bidder's price counts whether or not he takes part.
    QVERIFY(m_dm->Tb_MehirHaser->Locate(QStringLiteral("Kbl"), 3));
    m_dm->Analyses->OpenPriceComparison(true);
    QCOMPARE(cell(QStringLiteral("0001001"), QStringLiteral("MehirHaser")), QStringLiteral("190"));
    // Back to the first substitute, so that Gamma's prices are not used for the builds that
    // follow.
    m_dm->Tb_MehirHaser->First();

    // Alpha out of the minimum: Beta's 100 alone.
    m_db->exec(QStringLiteral("UPDATE nuk.ctHashvaaKblList SET UpdateMinMax=0 WHERE Tpr='C1' AND Kbl=1"));
    // Needed because the options are unchanged: an open pivot would not notice an update made
    // directly in the database.
    pivot()->Close();
    m_dm->Analyses->OpenPriceComparison(true);
    QCOMPARE(cell(QStringLiteral("0001001"), QStringLiteral("MinPrc")) + QLatin1Char('/')
                 + cell(QStringLiteral("0001001"), QStringLiteral("MaxPrc")) + QLatin1Char('/')
                 + cell(QStringLiteral("0001001"), QStringLiteral("AvgPrc")),
             QStringLiteral("100/100/100"));
    // The later tests count on Alpha taking part again.
    m_db->exec(QStringLiteral("UPDATE nuk.ctHashvaaKblList SET UpdateMinMax=1 WHERE Tpr='C1' AND Kbl=1"));
    pivot()->Close();
}

// Totals: a missing price costs the substitute and is counted; the item not
// summed counts nowhere. Gamma, the dearest, does not take part and is
// neither cheapest nor dearest although his row comes first.
void tst_DMComparisonTable::totalsAndCheapest()
{
    useContract(QStringLiteral("C1"));
    m_ui.order = 1;
    // Cleared so that the size below counts this build alone.
    m_ui.totals.clear();
    m_dm->Analyses->OpenPriceComparison(true);
    QCOMPARE(m_ui.totals.size(), 1);
    // A reference into the list, good until the next build appends to it. Hence the second half of
    // the test calls last() again instead of using t.
    const auto &t = m_ui.totals.last();
    // Wall plus door, after discount: Gamma 190 x 2 + 50 = 430, Alpha 120 x 2 + 50 = 290, Beta 100
    // x 2 + 50 = 250. The 50 is a substitute for Gamma and Beta, so each has one missing price.
    QCOMPARE(bidderRows(t), QStringLiteral("3:430/1 1:290/0 2:250/1"));
    QCOMPARE(t.minKbl, 2);
    QCOMPARE(t.maxKbl, 1);
    QCOMPARE(t.minTot, 250.0);
    QCOMPARE(t.maxTot, 290.0);
    // The sum of each item's lowest cost, 200 + 50, which here happens to equal Beta's total. The
    // average is summed the same way: 220 + 50 = 270.
    QCOMPARE(t.minCost, 250.0);
    QCOMPARE(t.avgCost, 270.0);
    // Counts items: the tiles.
    QCOMPARE(t.notSummed, 1);
    QCOMPARE(m_dm->Analyses->ComparisonMinTot, 250.0);
    // By bidder number the rows come highest number first.
    m_ui.order = 0;
    // Only the order has changed. The rows move, but the cheapest and dearest must stay the same
    // bidders, so they cannot depend on a row's position.
    m_dm->Analyses->OpenPriceComparison(true);
    QCOMPARE(bidderRows(m_ui.totals.last()), QStringLiteral("3:430/1 2:250/1 1:290/0"));
    QCOMPARE(m_ui.totals.last().minKbl, 2);
    QCOMPARE(m_ui.totals.last().maxKbl, 1);
    m_ui.order = 1;
}

// Checks first which columns the grid gets and how they are grouped, then the text of single
// bidder cells. Both loops close the pivot before each build, and the options and the Included
// flags are put back for the tests that follow.
void tst_DMComparisonTable::layoutAndDisplay()
{
    useContract(QStringLiteral("C1"));
    const struct
    {
        const char *name;
        int view, order;
        // Written to Included, so it hides Gamma's columns without touching his part in the
        // minimum, which is off anyway.
        bool gammaShown;
        // Each boundary is the index of the column where a caption's group begins, and the last is
        // the column count. In "0;4;5;6;7;8;9" the item spans columns 0 to 3, the lowest is 4, the
        // average 5, the bidders 6 to 8, and 9 ends the list. Bidder columns run opposite to the
        // reported totals: by total the cheapest comes first.
        const char *columns, *boundaries;
    } cases[] = {
        {"price, by total", 0, 1, true, "sa,teur,lookym,kam,mincost,avgcost,kbl_2,kbl_1,kbl_3", "0;4;5;6;7;8;9"},
        {"price, by number", 0, 0, true, "sa,teur,lookym,kam,mincost,avgcost,kbl_1,kbl_2,kbl_3", "0;4;5;6;7;8;9"},
        {"both, Gamma hidden", 2, 1, false,
         "sa,teur,lookym,kam,mincost,mehirmin,avgcost,mehiravg,kbl_2,mehir_2,kbl_1,mehir_1", "0;4;6;8;10;12"},
    };
    for (const auto &c : cases) {
        m_db->exec(QStringLiteral("UPDATE nuk.ctHashvaaKblList SET Included=%1 WHERE Tpr='C1' AND Kbl=3").arg(c.gammaShown));
        m_ui.view = c.view;
        m_ui.order = c.order;
        // Included was changed in the database, which an open pivot would not pick up when view
        // and order stay the same.
        pivot()->Close();
        m_dm->Analyses->OpenPriceComparison(true);
        const auto &l = m_ui.layouts.last();
        QVERIFY2(lower(l.columns) == QLatin1String(c.columns), qPrintable(QLatin1String(c.name) + QStringLiteral(": ") + lower(l.columns)));
        QCOMPARE(l.boundaries, QLatin1String(c.boundaries));
        QVERIFY(l.captions.startsWith(LangText("Item;Min;Avg;", "סעיף;מינימום;ממוצע;")));
        // A hidden bidder's field stays in the pivot and is merely made invisible, so looking it
        // up still works.
        QCOMPARE(pivot()->FieldByName(QStringLiteral("Kbl_3")).Visible, c.gammaShown);
        QCOMPARE(pivot()->FieldByName(QStringLiteral("Kbl_1")).DisplayLabel, QStringLiteral("Alpha"));
        // Only the quantity can be typed.
        QVERIFY(pivot()->FieldByName(QStringLiteral("MinCost")).ReadOnly);
        QVERIFY(!pivot()->FieldByName(QStringLiteral("Kam")).ReadOnly);
    }
    // Left from the last case: Gamma is hidden, so he has no caption, and Beta comes before Alpha
    // as the cheaper one.
    QCOMPARE(m_ui.layouts.last().captions, LangText("Item;Min;Avg;Beta;Alpha", "סעיף;מינימום;ממוצע;Beta;Alpha"));
    // The cells below include Gamma's, so he must be shown again.
    m_db->exec(QStringLiteral("UPDATE nuk.ctHashvaaKblList SET Included=1 WHERE Tpr='C1'"));

    // A bidder's cell: his price, or the substitute marked "*"; costs are
    // by the item's quantity (prices in two decimals, amounts in none).
    const struct
    {
        // Worked out: 120 x 2 = 240 and 190 x 2 = 380 for the wall, 50 x 1 for the door, and
        // Gamma's tiles at 20 less 5 % = 19.00.
        int view;
        const char *sa, *field, *text;
    } cells[] = {{0, "0001001", "Kbl_1", "120.00"}, {0, "0001002", "Kbl_2", "50.00*"},
                 {1, "0001001", "Kbl_1", "240"}, {1, "0001002", "Kbl_2", "50*"},
                 {1, "0001001", "Kbl_3", "380"}, {0, "0002001", "Kbl_3", "19.00"}};
    for (const auto &c : cells) {
        m_ui.view = c.view;
        pivot()->Close();
        m_dm->Analyses->OpenPriceComparison(true);
        // DisplayText is made from the current row, so the pivot must stand on the item first. The
        // field under "50.00*" is itself Null; the substitute and its star exist only in the text.
        QVERIFY(pivot()->Locate(QStringLiteral("Sa"), QLatin1String(c.sa)));
        QCOMPARE(pivot()->FieldByName(QLatin1String(c.field)).DisplayText(), QLatin1String(c.text));
    }
    m_ui.view = 0;
    m_ui.order = 1;
}

// By chapter: each bidder's cost of the chapter's summed items (missing
// prices at the substitute); the lowest counts each item once.
void tst_DMComparisonTable::summaryByChapter()
{
    useContract(QStringLiteral("C1"));
    // Sorted by a bidder's cost, which a summary has not: back to the code.
    m_dm->Analyses->OpenPriceComparison(true);
    // The pivot stays open with this sort order when the summary is asked for, so the build itself
    // has to drop both the index and the direction.
    pivot()->Descending = true;
    pivot()->SetIndexFieldNames(QStringLiteral("Alut_1"));
    m_ui.summary = 1;
    m_dm->Analyses->OpenPriceComparison(true);
    QCOMPARE(pivot()->IndexFieldNames(), QStringLiteral("Sa"));
    QVERIFY(!pivot()->Descending);
    // One row for each chapter. The roof keeps its row although its only item is not summed, and
    // shows 0 below.
    QCOMPARE(pivot()->RecordCount(), 2);
    // Lowest costs of wall and door: 100 x 2 + 50 x 1 = 250. The average is 220 + 50 = 270, and
    // the bidders' figures equal their totals because the other chapter adds nothing.
    QCOMPARE(cell(QStringLiteral("0001"), QStringLiteral("MinCost")), QStringLiteral("250"));
    QCOMPARE(cell(QStringLiteral("0001"), QStringLiteral("AvgCost")), QStringLiteral("270"));
    QCOMPARE(cell(QStringLiteral("0001"), QStringLiteral("Kbl_1")), QStringLiteral("290"));
    QCOMPARE(cell(QStringLiteral("0001"), QStringLiteral("Kbl_2")), QStringLiteral("250"));
    QCOMPARE(cell(QStringLiteral("0001"), QStringLiteral("Kbl_3")), QStringLiteral("430"));
    QCOMPARE(cell(QStringLiteral("0002"), QStringLiteral("Kbl_1")), QStringLiteral("0"));
    QVERIFY(pivot()->Locate(QStringLiteral("Sa"), QStringLiteral("0001")));
    // The description comes from the chapter's row in ctPrk, not from an item.
    QCOMPARE(pivot()->FieldByName(QStringLiteral("Teur")).AsString(), QStringLiteral("walls"));
    // A summary cell is an amount, so it has no decimals even in the price view, and no star
    // although a substitute is part of the 430.
    QCOMPARE(pivot()->FieldByName(QStringLiteral("Kbl_3")).DisplayText(), QStringLiteral("430"));
    // Quantity and LookYM have no place in a summary, so the item's group shrinks to two columns
    // and the first boundary after 0 is 2.
    QCOMPARE(lower(m_ui.layouts.last().columns), QStringLiteral("sa,teur,mincost,avgcost,kbl_2,kbl_1,kbl_3"));
    QCOMPARE(m_ui.layouts.last().boundaries, QStringLiteral("0;2;3;4;5;6;7"));
    // Without this the tests that follow would get chapters instead of items.
    m_ui.summary.reset();
}

// Runs each filter over the same three items and compares the codes left in the pivot. The pivot
// is not closed between cases, so the changed choice or the newly selected list must lead to a new
// build.
void tst_DMComparisonTable::filters()
{
    useContract(QStringLiteral("C1"));
    // Reads the rows in the pivot's own order, so the expected strings check the sorting by code
    // too.
    const auto items = [this] {
        QStringList r;
        for (pivot()->First(); !pivot()->Eof(); pivot()->Next())
            r << pivot()->FieldByName(QStringLiteral("Sa")).AsString();
        return r.join(QLatin1Char(','));
    };
    m_db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaSaList (Pr,Tpr,List,Teur) VALUES ('P1','C1',1,'one'),('P1','C1',2,'empty')"));
    m_db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaSaListDet (Pr,Tpr,List,Sa) VALUES ('P1','C1',1,'0001002')"));
    // The lists were inserted directly in the database; the table has to be read again before
    // Locate can find them.
    m_dm->Analyses->OpenComparisonItemLists();
    const struct
    {
        const char *name;
        // Choice 1 restricts the pivot to the chapters named next. The entry with quotes must be
        // compared as an ordinary code, which matches nothing; as part of the statement's text it
        // would let items through.
        int chaptersChoice;
        QStringList chapters;
        // Items choice 1 takes the items of the current list and 2 those not summed. A list of 0
        // leaves the list table where it stands.
        int itemsChoice, list;
        const char *expected;
    } cases[] = {
        {"all", 0, {}, 0, 0, "0001001,0001002,0002001"},
        {"chapter 02", 1, {QStringLiteral("02")}, 0, 0, "0002001"},
        {"no chapter chosen", 1, {}, 0, 0, ""},
        {"a chapter holding SQL", 1, {QStringLiteral("01') OR ('1'='1")}, 0, 0, ""},
        {"list 1", 0, {}, 1, 1, "0001002"},
        {"not summed", 0, {}, 2, 0, "0002001"},
        {"an empty list", 0, {}, 1, 2, ""},
    };
    for (const auto &c : cases) {
        m_ui.chapters = c.chaptersChoice;
        m_ui.chosen = c.chapters;
        m_ui.items = c.itemsChoice;
        if (c.list)
            QVERIFY(m_dm->Tb_ctHashvaaSaList->Locate(QStringLiteral("List"), c.list));
        m_dm->Analyses->OpenPriceComparison(true);
        QVERIFY2(items() == QLatin1String(c.expected), c.name);
    }
    // An empty pivot shows no bidder column.
    QVERIFY(!pivot()->FieldByName(QStringLiteral("Kbl_1")).Visible);
    // Both filters are switched off again, and the full list below shows that nothing of the last
    // case remains.
    m_ui.chapters = 0;
    m_ui.items = 0;
    m_dm->Analyses->OpenPriceComparison(true);
    QCOMPARE(items(), QStringLiteral("0001001,0001002,0002001"));
}

// The same options over an open pivot: nothing is read again (a price
// changed meanwhile shows only after the pivot was closed).
void tst_DMComparisonTable::unchangedOptionsRunNothing()
{
    useContract(QStringLiteral("C1"));
    m_dm->Analyses->OpenPriceComparison(true);
    // Every build reports its totals once, so an unchanged count means that no build took place.
    const int builds = int(m_ui.totals.size());
    m_db->exec(QStringLiteral("UPDATE nuk.ctHashvaaPrc SET PrcKbl=99 WHERE Tpr='C1' AND Kbl=1 AND Sa='0001001'"));
    m_dm->Analyses->OpenPriceComparison(true);
    QCOMPARE(int(m_ui.totals.size()), builds);
    QCOMPARE(cell(QStringLiteral("0001001"), QStringLiteral("Kbl_1")), QStringLiteral("120"));
    // Any changed option brings a full build, which is why the new price of 99 appears together
    // with the new order.
    m_ui.order = 0;
    m_dm->Analyses->OpenPriceComparison(true);
    QCOMPARE(int(m_ui.totals.size()), builds + 1);
    QCOMPARE(cell(QStringLiteral("0001001"), QStringLiteral("Kbl_1")), QStringLiteral("99"));
    m_ui.order = 1;
    m_db->exec(QStringLiteral("UPDATE nuk.ctHashvaaPrc SET PrcKbl=120 WHERE Tpr='C1' AND Kbl=1 AND Sa='0001001'"));
    // The open pivot still holds 99; closing it makes the next build read the restored 120.
    pivot()->Close();
}

// A contract without bidders must still give its item, the lowest and average captions, and empty
// totals. It runs after pivots with bidders have been built, so it also shows that none of their
// columns are left over.
void tst_DMComparisonTable::noBidders()
{
    useContract(QStringLiteral("C2"));
    m_dm->Analyses->OpenPriceComparison(true);
    QCOMPARE(pivot()->RecordCount(), 1);
    for (int i = 0; i < pivot()->FieldCount(); ++i)
        QVERIFY(!pivot()->Fields(i).FieldName().startsWith(QLatin1String("kbl_"), Qt::CaseInsensitive));
    QVERIFY(m_ui.totals.last().bidders.isEmpty());
    // 0 stands for no cheapest bidder.
    QCOMPARE(m_ui.totals.last().minKbl, 0);
    // No separator follows the last fixed caption when there are no bidder names to add.
    QCOMPARE(m_ui.layouts.last().captions, LangText("Item;Min;Avg", "סעיף;מינימום;ממוצע"));
    // Summarised, too.
    m_ui.summary = 1;
    m_dm->Analyses->OpenPriceComparison(true);
    // The same contract gives one row by item but none by chapter.
    QCOMPARE(pivot()->RecordCount(), 0);
    m_ui.summary.reset();
    useContract(QStringLiteral("C1"));
}

// No GUI application is needed, as PivotUi takes the window's place. The .moc is included below
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(tst_DMComparisonTable)
#include "tst_DMComparisonTable.moc"

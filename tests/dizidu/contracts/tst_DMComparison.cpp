// The bid comparison: the selected bid's total, contractor numbers held by
// their prices, the comparison quantity written from the grid, named item
// lists, and the back-to-back links of a contract.
#include "dizidu/contracts/Analyses.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

namespace {

// Stands in for the user: questions are answered from fields a test sets beforehand, and whatever
// would be displayed is recorded instead. One instance serves the whole run and its records are
// not cleared between tests, so checks on messages look at the last entry rather than the whole
// list.
class ComparisonUi : public QuietContractsUi
{
public:
    // With 0 the comparison grid refuses edits, with 1 it takes them; comparisonQuantity() sets it
    // back to 0 at its end.
    int quantitiesChoice = 0;
    // Unset means no search text, so the total covers the bidder's whole offer. A text narrows the
    // total to the matching items.
    std::optional<QString> search;
    QStringList messages;
    QStringList totals;
    int posted = 0;
    int ComparisonQuantitiesChoice() override { return quantitiesChoice; }
    std::optional<QString> ItemSearchText() override { return search; }
    void ShowMessage(const QString &text) override { messages << text; }
    void ShowProposalTotal(const QString &caption, const QString &amount) override
    {
        // Caption and amount are joined so that one string comparison covers both. An amount
        // formatted as empty text leaves the equals sign at the end.
        totals << caption + QLatin1Char('=') + amount;
    }
    void ComparisonQuantityPosted() override { ++posted; }
    QList<bool> answers; // AskYesNo's answers in turn (Yes when none left)
    QStringList questions;
    bool AskYesNo(const QString &text) override
    {
        questions << text;
        return answers.isEmpty() ? true : answers.takeFirst();
    }
};

} // namespace

// The tests share one database, one data module and one scripted user. Most position Tb_Tpr on a
// contract, call into Analyses or edit a dataset, then check the dataset, the recorded user
// interface and the stored rows. A test that moves to another contract goes back to T1 before it
// ends, because the next one may rely on that.
class tst_DMComparison : public QObject
{
    Q_OBJECT
private:
    // Members are destroyed in reverse order, so the data module goes before the user interface it
    // was constructed with and before the database. Keep m_dm last.
    std::unique_ptr<TestDatabase> m_db;
    ComparisonUi m_ui;
    std::unique_ptr<TDM> m_dm;

    // Makes the contract current in Tb_Tpr, which is where the Analyses calls take their contract
    // from. A failed QVERIFY here leaves only this helper: the test is marked as failed but its
    // remaining lines still run.
    void useContract(const QString &tpr) { QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr)); }
    // Opens the bidder list for P1/T1. The query is closed first so that the new parameter values
    // take effect and the rows are read afresh.
    void openContractors()
    {
        m_dm->Tb_pcKblList->Close();
        m_dm->Tb_pcKblList->ParamByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
        m_dm->Tb_pcKblList->ParamByName(QStringLiteral("Tpr")).SetAsString(QStringLiteral("T1"));
        m_dm->Tb_pcKblList->Open();
    }

private Q_SLOTS:
    // T1 (frozen at bill 1): items 0001001 quantity 2 and 0001002 quantity
    // 3 (not summed); contractor 7 (10 % discount) has prices, 8 has none.
    // K1 and K2: expense contracts of the project.
    void initTestCase()
    {
        // The test database has to exist before the data module is set up against it, and the rows
        // are inserted before any table is opened.
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        // Only T5 has IsSp set, which makes its quantities come from ctKam. T5 also has Sug 2 like
        // K1 and K2, so backToBack() needs its name condition to keep T5 out of the list.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,"
            "WithSa,Teur) VALUES ('P1','T1',0,1,0,2,2,2,3,0,1,0,1,'main'),('P1','T2',0,1,0,2,2,2,3,0,1,0,1,'other'),"
            "('P1','K1',0,2,0,2,2,2,3,0,1,0,1,'walls'),('P1','K2',0,2,0,2,2,2,3,0,1,0,1,'roof'),"
            "('P1','T5',0,2,1,2,2,2,3,0,1,0,1,'spaces')"));
        // T1's items exist twice, as Num 0 and Num 1, with different texts. That lets the tests
        // see which version was read or written, and whether a join doubled its rows. The T5 item
        // has no quantity of its own.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,DoHan,DoSikum,Teur) VALUES "
            "('P1','T1',0,'0001001',1,2,50,0,1,'wall'),('P1','T1',0,'0001002',1,3,50,0,0,'door'),"
            "('P1','T1',1,'0001001',1,2,50,0,1,'wall (bill 1)'),('P1','T1',1,'0001002',1,3,50,0,0,'door (bill 1)'),"
            "('P1','T5',0,'0001001',1,NULL,50,0,1,'floor')"));
        // Two spaces of one item: 1 + 2 gives the quantity 3 used for T5's total.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                  "('P1','T5',0,'0001001','A',1),('P1','T5',0,'0001001','B',2)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaKblList (Pr,Tpr,Kbl,Name,HanKbl) VALUES "
                                  "('P1','T5',7,'Levi',50)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) VALUES "
                                  "('P1','T5',7,'0001001',10)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaKblList (Pr,Tpr,Kbl,Name,HanKbl) VALUES "
                                  "('P1','T1',7,'Levi',10),('P1','T1',8,'Cohen',NULL)"));
        // The door has a price too, so the total shows whether DoSikum is respected: counting it
        // would add 3 * 100 less 10 % = 270 and give 450 instead of 180.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) VALUES "
                                  "('P1','T1',7,'0001001',100),('P1','T1',7,'0001002',100)"));
        // T2's list has the higher number 5 on purpose. If numbering ran over all contracts, the
        // next list of T1 would be 6 and not 2.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaSaList (Pr,Tpr,List,Teur) VALUES "
                                  "('P1','T1',1,'walls'),('P1','T2',5,'other contract')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaSaListDet (Pr,Tpr,List,Sa) VALUES "
                                  "('P1','T1',1,'0001001'),('P1','T1',1,'0001002')"));
        m_dm->Tb_Pr->Open();
        // The contracts are read here. Tests that insert a contract later close and reopen this
        // table before they locate it.
        m_dm->Tb_Tpr->Open();
        useContract(QStringLiteral("T1"));
    }
    void cleanupTestCase()
    {
        // The data module is released while the database it works on still exists.
        m_dm.reset();
        m_db.reset();
    }
    // Qt Test runs the slots in the order of declaration, and changes to the rows carry over from
    // one to the next. A new test has to put back what the later ones count on, such as T1's two
    // listed items and its prices of 100.
    void proposalTotal();
    void contractorNumberHeldByPrices();
    void comparisonQuantity();
    void itemLists();
    void backToBack();
    void bidderNumbers();
    void bidderDeletedWithHisPrices();
    void priceEntry();
    void choiceLists();
    void listItemsAdded();
};

// Follows ShowComparisonTotal() from the current bidder and search text to the amount handed to
// ShowProposalTotal(), including the case where it does nothing because the selection is
// unchanged.
void tst_DMComparison::proposalTotal()
{
    // Contractor 7 selected: 100 less 10 % on quantity 2; the door is not
    // summed.
    openContractors();
    // The discount is taken from the bidder the list stands on: 2 * 100 less 10 % = 180.
    QVERIFY(m_dm->Tb_pcKblList->Locate(QStringLiteral("Kbl"), 7));
    m_dm->Analyses->ShowComparisonTotal();
    // The contract rounds amounts to whole numbers (no Rnd_Alut).
    QCOMPARE(m_ui.totals, QStringList{QString(LangText("Total Proposal", "סה\"כ הצעה") + QStringLiteral("=180"))});
    // The same selection again: not recomputed, even when a price changed.
    m_db->exec(QStringLiteral("UPDATE nuk.ctHashvaaPrc SET PrcKbl=200 WHERE Kbl=7 AND Tpr='T1' AND Sa='0001001'"));
    m_dm->Analyses->ShowComparisonTotal();
    // The count shows that the user interface was not called at all; comparing the last text alone
    // could not tell a skipped call from a repeated one.
    QCOMPARE(m_ui.totals.size(), 1);
    // A search text changes the selection; its words are bound, not written
    // into the statement.
    m_ui.search = QStringLiteral("door' OR '1'='1");
    m_dm->Analyses->ShowComparisonTotal();
    // An empty result is still reported, so the previous amount does not stay on display.
    QCOMPARE(m_ui.totals.size(), 2);
    // Nothing matches: a zero total in "#,###" shows as an empty text.
    QCOMPARE(m_ui.totals.last(), LangText("Total Proposal", "סה\"כ הצעה") + QStringLiteral("="));
    // Matches the wall only. This selection differs from the last one, so the price changed above
    // is now read: 2 * 200 less 10 % = 360.
    m_ui.search = QStringLiteral("wall");
    m_dm->Analyses->ShowComparisonTotal();
    QCOMPARE(m_ui.totals.last(), LangText("Total Proposal", "סה\"כ הצעה") + QStringLiteral("=360"));
    m_ui.search.reset();
    // Puts the price back to 100 for the tests that follow.
    m_db->exec(QStringLiteral("UPDATE nuk.ctHashvaaPrc SET PrcKbl=100 WHERE Kbl=7 AND Tpr='T1'"));
    // By spaces: the spaces' quantities, 3 at 10 less 50 %.
    m_dm->Tb_pcKblList->Close();
    // The bidder list was closed and is not reopened by the test, so the call has to reach T5's
    // bidder itself. The price of 10 less 50 % is 5, times 1 + 2 from ctKam gives 15.
    useContract(QStringLiteral("T5"));
    m_dm->Analyses->ShowComparisonTotal();
    QCOMPARE(m_ui.totals.last(), LangText("Total Proposal", "סה\"כ הצעה") + QStringLiteral("=15"));
    useContract(QStringLiteral("T1"));
    // Forgets the remembered selection, so that a later total is not taken for a repetition of
    // this one.
    m_dm->Analyses->LastComparisonFilter.clear();
}

// Prices are stored under the bidder's number, so changing the number of a bidder who has prices
// would part him from them. The field's ReadOnly flag is therefore set anew whenever a row enters
// edit or insert.
void tst_DMComparison::contractorNumberHeldByPrices()
{
    openContractors();
    // The reference is used for all the steps below, which works as long as the list stays open
    // and keeps its fields.
    TField &kbl = m_dm->Tb_pcKblList->FieldByName(QStringLiteral("Kbl"));
    QVERIFY(m_dm->Tb_pcKblList->Locate(QStringLiteral("Kbl"), 7));
    m_dm->Tb_pcKblList->Edit();
    QVERIFY(kbl.ReadOnly);
    m_dm->Tb_pcKblList->Cancel();
    QVERIFY(m_dm->Tb_pcKblList->Locate(QStringLiteral("Kbl"), 8));
    m_dm->Tb_pcKblList->Edit();
    QVERIFY(!kbl.ReadOnly);
    m_dm->Tb_pcKblList->Cancel();
    // Returns to bidder 7 to leave the flag set once more. Append must then clear it, or the
    // number of a new bidder could not be typed.
    QVERIFY(m_dm->Tb_pcKblList->Locate(QStringLiteral("Kbl"), 7));
    m_dm->Tb_pcKblList->Edit();
    m_dm->Tb_pcKblList->Cancel();
    m_dm->Tb_pcKblList->Append();
    QVERIFY(!kbl.ReadOnly);
    m_dm->Tb_pcKblList->Cancel();
}

// Covers both sides of an edit in the comparison grid: refusal while the choice is 0, and with
// choice 1 a Post that writes the quantity to the contract item and to the working table the grid
// reads.
void tst_DMComparison::comparisonQuantity()
{
    // Fills the working table from P1/T1. It has to be done before the grid opens, since the grid
    // selects from that table.
    m_dm->FillContractItemsTempOf(QStringLiteral("TmpKkForHashvaa"), false, QStringLiteral("T1"), QStringLiteral("P1"));
    TNukTable *grid = m_dm->Tb_pcHashvaa;
    grid->Close();
    grid->ConstSQL = true;
    // KamPC is shown under the name Kam, so the grid's Kam field is the comparison quantity and
    // not the contract quantity. Pr, Tpr, Num and Sa identify the item that a Post writes to.
    grid->SQL.Assign({QStringLiteral("SELECT Pr,Tpr,Num,Sa,KamPC as Kam FROM TmpKkForHashvaa"), QString()});
    grid->OrederByLineNum = 1;
    grid->SetIndexFieldNames(QStringLiteral("Sa"));
    grid->Open();
    QVERIFY(grid->Locate(QStringLiteral("Sa"), QStringLiteral("0001001")));

    // On "כתב כמויות" the grid is not edited.
    m_ui.quantitiesChoice = 0;
    QVERIFY_THROWS_EXCEPTION(NukAbort, grid->Edit());
    QCOMPARE(m_ui.messages.last(), QStringLiteral("ניתן לעדכן כמויות השוואה בלבד"));
    // Rows of the grid stand for contract items, so adding and deleting are refused as well as
    // editing.
    QVERIFY_THROWS_EXCEPTION(NukAbort, grid->Append());
    QVERIFY_THROWS_EXCEPTION(NukAbort, grid->Delete());

    // Reads the stored quantity of item 0001001 in a given version, past the grid, so the checks
    // do not depend on what the dataset holds in memory.
    const auto kamPC = [this](const QString &table, int num) {
        return m_db->value(QStringLiteral("SELECT KamPC FROM %1 WHERE Pr='P1' AND Tpr='T1' AND Sa='0001001' AND Num=%2")
                               .arg(table)
                               .arg(num));
    };
    m_ui.quantitiesChoice = 1;
    grid->Edit();
    grid->FieldByName(QStringLiteral("Kam")).SetAsFloat(4.5);
    grid->Post();
    QCOMPARE(kamPC(QStringLiteral("nuk.ctKK"), 0).toDouble(), 4.5);
    QVERIFY(kamPC(QStringLiteral("nuk.ctKK"), 1).isNull()); // the frozen version stays
    // The working table must follow the contract item; otherwise reopening the grid would bring
    // back the old quantity.
    QCOMPARE(SelectFloat(m_dm->DB, QStringLiteral("SELECT KamPC AS Result FROM TmpKkForHashvaa WHERE Sa='0001001'")),
             4.5);
    // One Post gives one notification; the refused edits above gave none.
    QCOMPARE(m_ui.posted, 1);
    // Cleared: no comparison quantity.
    grid->Edit();
    // Clearing must store NULL, not 0: zero would be a comparison quantity of its own.
    grid->FieldByName(QStringLiteral("Kam")).Clear();
    grid->Post();
    QVERIFY(kamPC(QStringLiteral("nuk.ctKK"), 0).isNull());
    m_ui.quantitiesChoice = 0;
}

// Opens the named lists of the current contract together with their items, and checks the
// numbering of a new list and the refusal to add an item when there is no list to hold it.
void tst_DMComparison::itemLists()
{
    useContract(QStringLiteral("T1"));
    m_dm->Analyses->OpenComparisonItemLists();
    TNukTable *lists = m_dm->Tb_ctHashvaaSaList;
    QCOMPARE(lists->RecordCount(), 1); // the other contract's list is not shown
    // One row per listed item, although the contract was frozen once.
    TNukTable *items = m_dm->Tb_ctHashvaaSaListDet;
    // Two listed items in two versions would give four rows if the join to ctKK were not limited
    // to one version.
    QCOMPARE(items->RecordCount(), 2);
    QVERIFY(items->Locate(QStringLiteral("Sa"), QStringLiteral("0001001")));
    // The text comes from Num 0; the frozen version would show "wall (bill 1)".
    QCOMPARE(items->FieldByName(QStringLiteral("TeurSa")).AsString(), QStringLiteral("wall"));
    // A new list takes the next number of the contract.
    lists->Append();
    // The highest number in T1 is 1, so 2 is next; list 5 of T2 does not count. Number and
    // contract are filled in on Append, before anything is typed.
    QCOMPARE(lists->FieldByName(QStringLiteral("List")).AsInteger(), 2);
    QCOMPARE(lists->FieldByName(QStringLiteral("Tpr")).AsString(), QStringLiteral("T1"));
    // Nothing is posted, so T1 still has a single list for listItemsAdded().
    lists->Cancel();

    // Without a list nothing is added.
    useContract(QStringLiteral("K1"));
    m_dm->Analyses->OpenComparisonItemLists();
    QCOMPARE(lists->RecordCount(), 0);
    // An item row belongs to a list, and K1 has none to be current, so Append stops with a message
    // instead of making a row without a list.
    QVERIFY_THROWS_EXCEPTION(NukAbort, items->Append());
    QCOMPARE(m_ui.messages.last(), QStringLiteral("חובה לבחור רשימה"));
    useContract(QStringLiteral("T1"));
}

// The rows come from an outer join, so each contract is listed whether or not it has a link. A
// Post therefore has to decide between inserting, updating and deleting in ctB2B.
void tst_DMComparison::backToBack()
{
    useContract(QStringLiteral("T1"));
    // The list of the project's expense contracts, as the contract list
    // builds it.
    TNukTable *b2b = m_dm->Tb_B2B;
    b2b->Close();
    b2b->ConstSQL = true;
    // Tpr is the fixed T1, the owner of the links, while the listed contract appears as TprKbl.
    // Both are needed to address a ctB2B row, even where the join found none. The conditions on
    // Sug, name and Num leave exactly K1 and K2.
    b2b->SQL.Assign({QStringLiteral("SELECT t.Pr,CAST('T1' AS varchar(10)) as Tpr,t.Tpr as TprKbl,b.Teur,b.AhuzTosefet,"
                                    "b.Mikum,t.Teur as TeurTprKbl,t.Hoz_KblName FROM Tpr t LEFT OUTER JOIN ctB2B b ON "
                                    "(b.Pr=t.Pr AND b.Tpr='T1' AND b.TprKbl=t.Tpr) WHERE t.Pr='P1' AND t.Sug=2 AND t.Tpr LIKE 'K%' AND "
                                    "t.Num=0"),
                     QString()});
    b2b->OrederByLineNum = 1;
    b2b->SetTableNameForOrderBy(QStringLiteral("-1"));
    b2b->SetIndexFieldNames(QStringLiteral("TprKbl"));
    b2b->Open();
    QCOMPARE(b2b->RecordCount(), 2);
    // Gives the text and the percentage as "text/percent", with "-" for NULL. When there is no row
    // the result is invalid, which keeps a deleted link apart from an emptied one, "-/-".
    const auto link = [this] {
        return m_db->value(QStringLiteral("SELECT COALESCE(Teur,'-')||'/'||COALESCE(CAST(AhuzTosefet AS text),'-') FROM "
                                          "nuk.ctB2B WHERE Pr='P1' AND Tpr='T1' AND TprKbl='K1'"));
    };
    QVERIFY(b2b->Locate(QStringLiteral("TprKbl"), QStringLiteral("K1")));
    // K1 has no link yet, so this Post must insert one: the text is still empty and the result is
    // "-/5".
    b2b->Edit();
    b2b->FieldByName(QStringLiteral("AhuzTosefet")).SetAsFloat(5);
    b2b->Post();
    QCOMPARE(link().toString(), QStringLiteral("-/5"));
    // Now the row exists and must be updated, keeping the 5 from before.
    b2b->Edit();
    b2b->FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("walls"));
    b2b->Post();
    QCOMPARE(link().toString(), QStringLiteral("walls/5"));
    // Both cleared: the link is removed, the contract stays listed.
    b2b->Edit();
    b2b->FieldByName(QStringLiteral("Teur")).Clear();
    b2b->FieldByName(QStringLiteral("AhuzTosefet")).Clear();
    b2b->Post();
    QVERIFY(!link().isValid());
    QCOMPARE(b2b->RecordCount(), 2);
    // The list follows from the project's contracts, so rows can be neither added nor removed
    // here; a link goes away only by clearing its fields.
    QVERIFY_THROWS_EXCEPTION(NukAbort, b2b->Append());
    QVERIFY_THROWS_EXCEPTION(NukAbort, b2b->Delete());
}

// T3 of P1: bidders 1, 2 and 5; a new one is 6. K2 has none: 1.
void tst_DMComparison::bidderNumbers()
{
    m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,"
                              "WithTatPrk,WithSa,Teur) VALUES ('P1','T3',0,1,0,2,2,2,3,0,1,0,1,'gaps')"));
    // The gap after 2 tells the possible rules apart: the first free number would be 3 and the
    // count plus one would be 4, while the highest plus one is 6.
    m_db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaKblList (Pr,Tpr,Kbl,Name) VALUES ('P1','T3',1,'a'),('P1','T3',2,'b'),"
                              "('P1','T3',5,'c')"));
    // Reads the contracts again so that T3 can be located.
    m_dm->Tb_Tpr->Close();
    m_dm->Tb_Tpr->Open();
    TNukTable *list = m_dm->Tb_pcKblList;
    const struct
    {
        const char *tpr;
        int next;
    } cases[] = {{"T3", 6}, {"K2", 1}};
    for (const auto &c : cases) {
        useContract(QLatin1String(c.tpr));
        list->Close();
        list->ParamByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
        list->ParamByName(QStringLiteral("Tpr")).SetAsString(QLatin1String(c.tpr));
        list->Open();
        // Append alone fills in the number, the contract and both flags, so they are checked
        // before a name is typed.
        list->Append();
        QCOMPARE(list->FieldByName(QStringLiteral("Kbl")).AsInteger(), c.next);
        QCOMPARE(list->FieldByName(QStringLiteral("Tpr")).AsString(), QLatin1String(c.tpr));
        QVERIFY(list->FieldByName(QStringLiteral("Included")).AsBoolean());
        QVERIFY(list->FieldByName(QStringLiteral("UpdateMinMax")).AsBoolean());
        list->FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("new"));
        list->Post();
    }
    // Checked in the table as well: the proposed number is the one stored, and the existing
    // bidders keep theirs.
    QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(CAST(Kbl AS text),',' ORDER BY Kbl) FROM nuk.ctHashvaaKblList "
                                        "WHERE Tpr='T3'"))
                 .toString(),
             QStringLiteral("1,2,5,6"));
    useContract(QStringLiteral("T1"));
}

// A bidder goes with his prices, or not at all: No keeps both; a failing
// delete of his row keeps his prices; Yes removes both and closes the
// choice list and the pivot.
void tst_DMComparison::bidderDeletedWithHisPrices()
{
    // A bidder of T2 made for this test, so that deleting him leaves the data of T1 alone.
    m_db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaKblList (Pr,Tpr,Kbl,Name) VALUES ('P1','T2',3,'gone')"));
    m_db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) VALUES ('P1','T2',3,'0001001',10),"
                              "('P1','T2',3,'0001002',20)"));
    // This count and the one below ask the database directly, as the dataset could still show rows
    // that are gone or miss ones that were restored.
    const auto prices = [this] {
        return m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctHashvaaPrc WHERE Tpr='T2' AND Kbl=3")).toInt();
    };
    const auto rows = [this] {
        return m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctHashvaaKblList WHERE Tpr='T2' AND Kbl=3")).toInt();
    };
    useContract(QStringLiteral("T2"));
    TNukTable *list = m_dm->Tb_pcKblList;
    // Reads the list again and stands on bidder 3. It is repeated before each attempt, so that
    // none starts from what the previous one left in the dataset.
    const auto openList = [&] {
        list->Close();
        list->ParamByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
        list->ParamByName(QStringLiteral("Tpr")).SetAsString(QStringLiteral("T2"));
        list->Open();
        QVERIFY(list->Locate(QStringLiteral("Kbl"), 3));
    };
    openList();
    // Answers the first question with No. Once this entry is used up, the later deletes get the
    // default Yes.
    m_ui.answers = {false};
    QVERIFY_THROWS_EXCEPTION(NukAbort, list->Delete());
    QCOMPARE(m_ui.questions.last(), LangText("Delete The Contractor And His Prices?", "האם למחוק את הקבלן ואת המחירים שלו?"));
    QCOMPARE(prices(), 2);
    QCOMPARE(rows(), 1);

    // The trigger makes PostgreSQL fail on the bidder's own row after the user has agreed. Both
    // prices must still be there afterwards, which holds only if prices and bidder are deleted as
    // one unit.
    m_db->exec(QStringLiteral("CREATE FUNCTION nuk.refuse_delete() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                              "RAISE EXCEPTION 'refused'; END $$"));
    m_db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON nuk.ctHashvaaKblList FOR EACH ROW EXECUTE "
                              "FUNCTION nuk.refuse_delete()"));
    openList();
    QVERIFY_THROWS_EXCEPTION(std::exception, list->Delete());
    QCOMPARE(prices(), 2);
    QCOMPARE(rows(), 1);
    // Without the trigger the same delete can succeed; the function left behind is not called by
    // anything.
    m_db->exec(QStringLiteral("DROP TRIGGER refuse ON nuk.ctHashvaaKblList"));

    openList();
    // The choice list is opened and seen to be active first, or finding it closed after the delete
    // would prove nothing.
    m_dm->Analyses->OpenComparisonChoiceLists();
    QVERIFY(m_dm->Tb_MehirHaser->Active());
    list->Delete();
    QCOMPARE(prices(), 0);
    QCOMPARE(rows(), 0);
    QVERIFY(!m_dm->Tb_MehirHaser->Active());
    QVERIFY(!m_dm->Tb_pcHashvaa->Active());
    useContract(QStringLiteral("T1"));
}

// T4: one item of quantity 3 at 50 (summed), one of quantity 1 (not
// summed); bidder 1 with 10 % discount, bidder 2 without.
void tst_DMComparison::priceEntry()
{
    m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,"
                              "WithTatPrk,WithSa,Teur) VALUES ('P1','T4',0,1,0,2,2,2,3,0,1,0,1,'prices')"));
    m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,DoHan,DoSikum,Teur) VALUES "
                              "('P1','T4',0,'0001001',1,3,50,0,1,'wall'),('P1','T4',0,'0001002',1,1,50,0,0,'door')"));
    m_db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaKblList (Pr,Tpr,Kbl,Name,HanKbl) VALUES ('P1','T4',1,'Levi',10),"
                              "('P1','T4',2,'Cohen',NULL)"));
    m_dm->Tb_Tpr->Close();
    m_dm->Tb_Tpr->Open();
    useContract(QStringLiteral("T4"));
    TNukTable *list = m_dm->Tb_pcKblList;
    list->Close();
    list->ParamByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
    list->ParamByName(QStringLiteral("Tpr")).SetAsString(QStringLiteral("T4"));
    list->Open();
    TQuery *prc = m_dm->Tb_pcPrc;

    // No bidder selected: the view opens, a price cannot be typed.
    list->SetFilter(QStringLiteral("Kbl=99"));
    list->SetFiltered(true);
    m_dm->Analyses->OpenPriceEntry(false);
    QCOMPARE(prc->RecordCount(), 2);
    QVERIFY_THROWS_EXCEPTION(NukAbort, prc->Edit());
    QCOMPARE(m_ui.messages.last(), LangText("Select Contractor", "בחר קבלן"));
    list->SetFiltered(false);

    QVERIFY(list->Locate(QStringLiteral("Kbl"), 1));
    m_dm->Analyses->OpenPriceEntry(false);
    QVERIFY(prc->Locate(QStringLiteral("Sa"), QStringLiteral("0001001")));
    // An item without a price row is still listed, with an empty price; that is what lets the
    // first price be typed.
    QVERIFY(prc->FieldByName(QStringLiteral("PrcKbl")).IsNull());
    // Only the price is typed; the BoQ's own columns are read-only.
    QVERIFY(!prc->FieldByName(QStringLiteral("PrcKbl")).ReadOnly);
    QVERIFY(prc->FieldByName(QStringLiteral("Kam")).ReadOnly);
    QVERIFY_THROWS_EXCEPTION(NukAbort, prc->Append());
    QVERIFY_THROWS_EXCEPTION(NukAbort, prc->Delete());

    // The first price makes the row; the cost is the price less 10 % by 3.
    prc->Edit();
    // 200 less 10 % is 180, times quantity 3 gives 540. The Post also reports a new total, which
    // is the same 540 because the door is not summed.
    prc->FieldByName(QStringLiteral("PrcKbl")).SetAsFloat(200);
    prc->Post();
    // Gives the price as text, "null" for a row without a price, and an invalid value when there
    // is no row. The checks below need to tell those two apart.
    const auto stored = [this](int kbl, const char *sa) {
        return m_db->value(QStringLiteral("SELECT COALESCE(CAST(PrcKbl AS text),'null') FROM nuk.ctHashvaaPrc WHERE "
                                          "Tpr='T4' AND Kbl=%1 AND Sa='%2'")
                               .arg(kbl)
                               .arg(QLatin1String(sa)));
    };
    QCOMPARE(stored(1, "0001001").toString(), QStringLiteral("200"));
    QCOMPARE(prc->FieldByName(QStringLiteral("ShkAlutKbl")).AsFloat(), 540.0);
    QVERIFY(m_ui.totals.last().endsWith(QStringLiteral("=540")));
    QVERIFY(!stored(2, "0001001").isValid()); // the other bidder's price is his own
    // Not summed: no cost whatever the price.
    QVERIFY(prc->Locate(QStringLiteral("Sa"), QStringLiteral("0001002")));
    // If the item were summed, its cost would be 200 less 10 % by 1 = 180.
    prc->Edit();
    prc->FieldByName(QStringLiteral("PrcKbl")).SetAsFloat(200);
    prc->Post();
    QCOMPARE(prc->FieldByName(QStringLiteral("ShkAlutKbl")).AsFloat(), 0.0);
    // Cleared: the row stays with no price.
    prc->Edit();
    prc->FieldByName(QStringLiteral("PrcKbl")).Clear();
    prc->Post();
    QCOMPARE(stored(1, "0001002").toString(), QStringLiteral("null"));

    // The same filter and bidder: not read again; another bidder: read.
    m_db->exec(QStringLiteral("UPDATE nuk.ctHashvaaPrc SET PrcKbl=300 WHERE Tpr='T4' AND Kbl=1 AND Sa='0001001'"));
    m_dm->Analyses->OpenPriceEntry(false);
    QVERIFY(prc->Locate(QStringLiteral("Sa"), QStringLiteral("0001001")));
    QCOMPARE(prc->FieldByName(QStringLiteral("PrcKbl")).AsFloat(), 200.0);
    // Bidder 2 has no prices in T4, so an empty price proves that the rows of bidder 1 were
    // replaced.
    QVERIFY(list->Locate(QStringLiteral("Kbl"), 2));
    m_dm->Analyses->OpenPriceEntry(false);
    QVERIFY(prc->Locate(QStringLiteral("Sa"), QStringLiteral("0001001")));
    QVERIFY(prc->FieldByName(QStringLiteral("PrcKbl")).IsNull());
    QCOMPARE(prc->FieldByName(QStringLiteral("Kbl")).AsInteger(), 2);
    // Only the last bidder is remembered: coming back to bidder 1 counts as a change and reads his
    // prices again.
    QVERIFY(list->Locate(QStringLiteral("Kbl"), 1));
    m_dm->Analyses->OpenPriceEntry(false);
    QVERIFY(prc->Locate(QStringLiteral("Sa"), QStringLiteral("0001001")));
    QCOMPARE(prc->FieldByName(QStringLiteral("PrcKbl")).AsFloat(), 300.0);
    useContract(QStringLiteral("T1"));
}

// Compares the two choice lists row by row: the first offers fixed choices and every bidder of the
// contract, the second only the minimum and the bidders who are included.
void tst_DMComparison::choiceLists()
{
    useContract(QStringLiteral("T1"));
    // Makes the bidders differ: Levi is included and Cohen is not, so Cohen may appear in the
    // first list only.
    m_db->exec(QStringLiteral("UPDATE nuk.ctHashvaaKblList SET Included=CASE WHEN Kbl=7 THEN 1 ELSE 0 END WHERE Tpr='T1'"));
    m_dm->Analyses->OpenComparisonChoiceLists();
    // Writes each row as "Sug/Kbl/Teur" in the order of the query, so order is checked along with
    // content. The fixed choices have no Kbl, hence "0//"; bidders have Sug 4. It ends on the
    // first row, since walking the query moves it.
    const auto rows = [](TQuery *q) {
        QStringList r;
        for (q->First(); !q->Eof(); q->Next())
            r << q->FieldByName(QStringLiteral("Sug")).AsString() + QLatin1Char('/')
                     + q->FieldByName(QStringLiteral("Kbl")).AsString() + QLatin1Char('/')
                     + q->FieldByName(QStringLiteral("Teur")).AsString();
        q->First();
        return r;
    };
    QCOMPARE(rows(m_dm->Tb_MehirHaser),
             (QStringList{QStringLiteral("0//") + LangText("<Minimum>", "<מינימום>"),
                          QStringLiteral("1//") + LangText("<Maximum>", "<מקסימום>"),
                          QStringLiteral("2//") + LangText("<Average>", "<ממוצע>"),
                          QStringLiteral("3//") + LangText("<Zero>", "<אפס>"), QStringLiteral("4/7/Levi"),
                          QStringLiteral("4/8/Cohen")}));
    // The 100 % basis: the minimum or a bidder who is shown.
    QCOMPARE(rows(m_dm->Tb_100Ahuz),
             (QStringList{QStringLiteral("0//") + LangText("<Minimum>", "<מינימום>"), QStringLiteral("4/7/Levi")}));
    // The user's choice stays when the lists are opened again.
    QVERIFY(m_dm->Tb_MehirHaser->Locate(QStringLiteral("Kbl"), 8));
    m_dm->Analyses->OpenComparisonChoiceLists();
    QCOMPARE(m_dm->Tb_MehirHaser->FieldByName(QStringLiteral("Kbl")).AsInteger(), 8);
    // Includes both bidders again for whatever runs next.
    m_db->exec(QStringLiteral("UPDATE nuk.ctHashvaaKblList SET Included=1 WHERE Tpr='T1'"));
}

// Chosen items join the current list once each; a code that is not an item
// of the contract, or that holds SQL, adds nothing.
void tst_DMComparison::listItemsAdded()
{
    useContract(QStringLiteral("T1"));
    // Leaves 0001001 in the list and takes 0001002 out, so the call below meets one code that is
    // already there and one that is really new.
    m_db->exec(QStringLiteral("DELETE FROM nuk.ctHashvaaSaListDet WHERE Tpr='T1' AND List=1 AND Sa='0001002'"));
    m_dm->Analyses->OpenComparisonItemLists();
    // The items go to the list that is current, so it has to be selected first.
    QVERIFY(m_dm->Tb_ctHashvaaSaList->Locate(QStringLiteral("List"), 1));
    // In turn: a code already listed, a new one, one that is no item of T1, one with a quote that
    // would end an SQL string, and one with characters that have a meaning inside a PostgreSQL
    // array. Only the second may add a row.
    m_dm->Analyses->AddComparisonListItems({QStringLiteral("0001001"), QStringLiteral("0001002"), QStringLiteral("9999999"),
                                  QStringLiteral("x') OR 1=1 --"), QStringLiteral("a\"b\\c,{}")});
    QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Sa,',' ORDER BY Sa) FROM nuk.ctHashvaaSaListDet WHERE "
                                        "Tpr='T1' AND List=1"))
                 .toString(),
             QStringLiteral("0001001,0001002"));
    // Counts over all lists of T1, so a row that landed under another list number would show up
    // here.
    QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctHashvaaSaListDet WHERE Tpr='T1'")).toInt(), 2);
}

// Runs on a QCoreApplication without a display, which is enough because every dialog goes through
// ComparisonUi.
QTEST_GUILESS_MAIN(tst_DMComparison)
#include "tst_DMComparison.moc"

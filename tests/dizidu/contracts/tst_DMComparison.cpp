// The bid comparison: the selected bid's total, contractor numbers held by
// their prices, the comparison quantity written from the grid, named item
// lists, and the back-to-back links of a contract.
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

class ComparisonUi : public QuietContractsUi
{
public:
    int quantitiesChoice = 0;
    std::optional<QString> search;
    QStringList messages;
    QStringList totals;
    int posted = 0;
    int ComparisonQuantitiesChoice() override { return quantitiesChoice; }
    std::optional<QString> ItemSearchText() override { return search; }
    void ShowMessage(const QString &text) override { messages << text; }
    void ShowProposalTotal(const QString &caption, const QString &amount) override
    {
        totals << caption + QLatin1Char('=') + amount;
    }
    void ComparisonQuantityPosted() override { ++posted; }
};

} // namespace

class tst_DMComparison : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    ComparisonUi m_ui;
    std::unique_ptr<TDM> m_dm;

    void useContract(const QString &tpr) { QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr)); }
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
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,"
            "WithSa,Teur) VALUES ('P1','T1',0,1,0,2,2,2,3,0,1,0,1,'main'),('P1','T2',0,1,0,2,2,2,3,0,1,0,1,'other'),"
            "('P1','K1',0,2,0,2,2,2,3,0,1,0,1,'walls'),('P1','K2',0,2,0,2,2,2,3,0,1,0,1,'roof'),"
            "('P1','T5',0,2,1,2,2,2,3,0,1,0,1,'spaces')"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,DoHan,DoSikum,Teur) VALUES "
            "('P1','T1',0,'0001001',1,2,50,0,1,'wall'),('P1','T1',0,'0001002',1,3,50,0,0,'door'),"
            "('P1','T1',1,'0001001',1,2,50,0,1,'wall (bill 1)'),('P1','T1',1,'0001002',1,3,50,0,0,'door (bill 1)'),"
            "('P1','T5',0,'0001001',1,NULL,50,0,1,'floor')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                  "('P1','T5',0,'0001001','A',1),('P1','T5',0,'0001001','B',2)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaKblList (Pr,Tpr,Kbl,Name,HanKbl) VALUES "
                                  "('P1','T5',7,'Levi',50)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) VALUES "
                                  "('P1','T5',7,'0001001',10)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaKblList (Pr,Tpr,Kbl,Name,HanKbl) VALUES "
                                  "('P1','T1',7,'Levi',10),('P1','T1',8,'Cohen',NULL)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) VALUES "
                                  "('P1','T1',7,'0001001',100),('P1','T1',7,'0001002',100)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaSaList (Pr,Tpr,List,Teur) VALUES "
                                  "('P1','T1',1,'walls'),('P1','T2',5,'other contract')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaSaListDet (Pr,Tpr,List,Sa) VALUES "
                                  "('P1','T1',1,'0001001'),('P1','T1',1,'0001002')"));
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
        useContract(QStringLiteral("T1"));
    }
    void cleanupTestCase()
    {
        m_dm.reset();
        m_db.reset();
    }
    void proposalTotal();
    void contractorNumberHeldByPrices();
    void comparisonQuantity();
    void itemLists();
    void backToBack();
};

void tst_DMComparison::proposalTotal()
{
    // Contractor 7 selected: 100 less 10 % on quantity 2; the door is not
    // summed.
    openContractors();
    QVERIFY(m_dm->Tb_pcKblList->Locate(QStringLiteral("Kbl"), 7));
    m_dm->ShowComparisonTotal();
    // The contract rounds amounts to whole numbers (no Rnd_Alut).
    QCOMPARE(m_ui.totals, QStringList{QString(LangText("Total Proposal", "סה\"כ הצעה") + QStringLiteral("=180"))});
    // The same selection again: not recomputed, even when a price changed.
    m_db->exec(QStringLiteral("UPDATE nuk.ctHashvaaPrc SET PrcKbl=200 WHERE Kbl=7 AND Tpr='T1' AND Sa='0001001'"));
    m_dm->ShowComparisonTotal();
    QCOMPARE(m_ui.totals.size(), 1);
    // A search text changes the selection; its words are bound, not written
    // into the statement.
    m_ui.search = QStringLiteral("door' OR '1'='1");
    m_dm->ShowComparisonTotal();
    QCOMPARE(m_ui.totals.size(), 2);
    // Nothing matches: a zero total in "#,###" shows as an empty text.
    QCOMPARE(m_ui.totals.last(), LangText("Total Proposal", "סה\"כ הצעה") + QStringLiteral("="));
    m_ui.search = QStringLiteral("wall");
    m_dm->ShowComparisonTotal();
    QCOMPARE(m_ui.totals.last(), LangText("Total Proposal", "סה\"כ הצעה") + QStringLiteral("=360"));
    m_ui.search.reset();
    m_db->exec(QStringLiteral("UPDATE nuk.ctHashvaaPrc SET PrcKbl=100 WHERE Kbl=7 AND Tpr='T1'"));
    // By spaces: the spaces' quantities, 3 at 10 less 50 %.
    m_dm->Tb_pcKblList->Close();
    useContract(QStringLiteral("T5"));
    m_dm->ShowComparisonTotal();
    QCOMPARE(m_ui.totals.last(), LangText("Total Proposal", "סה\"כ הצעה") + QStringLiteral("=15"));
    useContract(QStringLiteral("T1"));
    m_dm->LastComparisonFilter.clear();
}

void tst_DMComparison::contractorNumberHeldByPrices()
{
    openContractors();
    TField &kbl = m_dm->Tb_pcKblList->FieldByName(QStringLiteral("Kbl"));
    QVERIFY(m_dm->Tb_pcKblList->Locate(QStringLiteral("Kbl"), 7));
    m_dm->Tb_pcKblList->Edit();
    QVERIFY(kbl.ReadOnly);
    m_dm->Tb_pcKblList->Cancel();
    QVERIFY(m_dm->Tb_pcKblList->Locate(QStringLiteral("Kbl"), 8));
    m_dm->Tb_pcKblList->Edit();
    QVERIFY(!kbl.ReadOnly);
    m_dm->Tb_pcKblList->Cancel();
    QVERIFY(m_dm->Tb_pcKblList->Locate(QStringLiteral("Kbl"), 7));
    m_dm->Tb_pcKblList->Edit();
    m_dm->Tb_pcKblList->Cancel();
    m_dm->Tb_pcKblList->Append();
    QVERIFY(!kbl.ReadOnly);
    m_dm->Tb_pcKblList->Cancel();
}

void tst_DMComparison::comparisonQuantity()
{
    m_dm->FillContractItemsTempOf(QStringLiteral("TmpKkForHashvaa"), false, QStringLiteral("T1"), QStringLiteral("P1"));
    TNukTable *grid = m_dm->Tb_pcHashvaa;
    grid->Close();
    grid->ConstSQL = true;
    grid->SQL.Assign({QStringLiteral("SELECT Pr,Tpr,Num,Sa,KamPC as Kam FROM TmpKkForHashvaa"), QString()});
    grid->OrederByLineNum = 1;
    grid->SetIndexFieldNames(QStringLiteral("Sa"));
    grid->Open();
    QVERIFY(grid->Locate(QStringLiteral("Sa"), QStringLiteral("0001001")));

    // On "כתב כמויות" the grid is not edited.
    m_ui.quantitiesChoice = 0;
    QVERIFY_THROWS_EXCEPTION(NukAbort, grid->Edit());
    QCOMPARE(m_ui.messages.last(), QStringLiteral("ניתן לעדכן כמויות השוואה בלבד"));
    QVERIFY_THROWS_EXCEPTION(NukAbort, grid->Append());
    QVERIFY_THROWS_EXCEPTION(NukAbort, grid->Delete());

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
    QCOMPARE(SelectFloat(m_dm->DB, QStringLiteral("SELECT KamPC AS Result FROM TmpKkForHashvaa WHERE Sa='0001001'")),
             4.5);
    QCOMPARE(m_ui.posted, 1);
    // Cleared: no comparison quantity.
    grid->Edit();
    grid->FieldByName(QStringLiteral("Kam")).Clear();
    grid->Post();
    QVERIFY(kamPC(QStringLiteral("nuk.ctKK"), 0).isNull());
    m_ui.quantitiesChoice = 0;
}

void tst_DMComparison::itemLists()
{
    useContract(QStringLiteral("T1"));
    m_dm->OpenComparisonItemLists();
    TNukTable *lists = m_dm->Tb_ctHashvaaSaList;
    QCOMPARE(lists->RecordCount(), 1); // the other contract's list is not shown
    // One row per listed item, although the contract was frozen once.
    TNukTable *items = m_dm->Tb_ctHashvaaSaListDet;
    QCOMPARE(items->RecordCount(), 2);
    QVERIFY(items->Locate(QStringLiteral("Sa"), QStringLiteral("0001001")));
    QCOMPARE(items->FieldByName(QStringLiteral("TeurSa")).AsString(), QStringLiteral("wall"));
    // A new list takes the next number of the contract.
    lists->Append();
    QCOMPARE(lists->FieldByName(QStringLiteral("List")).AsInteger(), 2);
    QCOMPARE(lists->FieldByName(QStringLiteral("Tpr")).AsString(), QStringLiteral("T1"));
    lists->Cancel();

    // Without a list nothing is added.
    useContract(QStringLiteral("K1"));
    m_dm->OpenComparisonItemLists();
    QCOMPARE(lists->RecordCount(), 0);
    QVERIFY_THROWS_EXCEPTION(NukAbort, items->Append());
    QCOMPARE(m_ui.messages.last(), QStringLiteral("חובה לבחור רשימה"));
    useContract(QStringLiteral("T1"));
}

void tst_DMComparison::backToBack()
{
    useContract(QStringLiteral("T1"));
    // The list of the project's expense contracts, as the contract list
    // builds it.
    TNukTable *b2b = m_dm->Tb_B2B;
    b2b->Close();
    b2b->ConstSQL = true;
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
    const auto link = [this] {
        return m_db->value(QStringLiteral("SELECT COALESCE(Teur,'-')||'/'||COALESCE(CAST(AhuzTosefet AS text),'-') FROM "
                                          "nuk.ctB2B WHERE Pr='P1' AND Tpr='T1' AND TprKbl='K1'"));
    };
    QVERIFY(b2b->Locate(QStringLiteral("TprKbl"), QStringLiteral("K1")));
    b2b->Edit();
    b2b->FieldByName(QStringLiteral("AhuzTosefet")).SetAsFloat(5);
    b2b->Post();
    QCOMPARE(link().toString(), QStringLiteral("-/5"));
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
    QVERIFY_THROWS_EXCEPTION(NukAbort, b2b->Append());
    QVERIFY_THROWS_EXCEPTION(NukAbort, b2b->Delete());
}

QTEST_GUILESS_MAIN(tst_DMComparison)
#include "tst_DMComparison.moc"

// The levels summary: the tree of buildings, chapters and sub-chapters with
// contract and executed amounts, its open and closed rows, its cache, and
// the cost-analysis variant whose loading percent is written to the items.
#include "dizidu/contracts/Analyses.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

namespace {

// Answers the module's questions from plain fields that a test sets beforehand, and keeps what the
// module reports back. The module works on this same object, so a changed bill or tab takes effect
// at its next call.
class SummaryUi : public QuietContractsUi
{
public:
    int bill = 0;
    bool boqTab = true;
    bool costTab = false;
    QString total;
    QStringList columns;
    int SelectedBillNumber() override { return bill; }
    bool BoQTabActive() override { return boqTab; }
    bool CostAnalysisTabActive() override { return costTab; }
    // Keeps just the latest text. A test that clears it and finds it still empty after a build
    // call knows that no summary was built.
    void ShowSummaryTotal(const QString &text) override { total = text; }
    void SetSummaryColumn(const QString &field, bool visible, const QString &title) override
    {
        // Entries pile up in call order, as "Prm1:title" or "Prm3:hidden", so a test clears the
        // list before the opening it wants to compare.
        columns << field + (visible ? QStringLiteral(":") + title : QStringLiteral(":hidden"));
    }
};

} // namespace

// One database and one data module serve every test here, and the slots run in declaration order.
// Each test picks its contract, forces a build where it needs fresh figures, and puts back the
// bill, tab and items that later tests count on. The amounts expected below all follow from the
// rows inserted in initTestCase.
class tst_DMSummary : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    // Declared before the data module, which refers to it, so that it is destroyed after the
    // module.
    SummaryUi m_ui;
    std::unique_ptr<TDM> m_dm;

    // The summaries are built for the contract the cursor of Tb_Tpr stands on. A failed QVERIFY
    // leaves this helper only: the test is marked as failed, but its next line still runs.
    void useContract(const QString &tpr) { QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr)); }
    // The shown rows as "level code description marker".
    QStringList shownRows()
    {
        QStringList rows;
        TNukTable *s = m_dm->Tb_SikumKK;
        // Walks the dataset to its end, so a test must locate a row again before reading fields
        // from it.
        for (s->First(); !s->Eof(); s->Next()) {
            const int sug = int(s->FieldByName(QStringLiteral("Sug")).AsInteger());
            // Chapters carry their open or closed sign in M2, buildings in M1. A sub-chapter also
            // reads M1, which is blank for it. DisplayText gives the sign as a grid would show it.
            const QString marker = s->FieldByName(sug == 2 ? QStringLiteral("M2") : QStringLiteral("M1")).DisplayText();
            // The three texts go in with one arg call, so a percent sign within a description is
            // not taken for a place marker. Trimming removes the blank left by an empty marker, as
            // in "3 01 Blocks".
            rows << QStringLiteral("%1 %2 %3 %4")
                        .arg(sug)
                        .arg(s->FieldByName(QStringLiteral("Num")).AsString(),
                             s->FieldByName(QStringLiteral("Teur")).AsString(), marker)
                        .trimmed();
        }
        return rows;
    }
    bool locateRow(int sug, const QString &code)
    {
        // Codes repeat between parents: sub-chapter 01 exists under chapters 01 and 02 of T1.
        // Where that matters, check Prk as well or locate by the full key.
        return m_dm->Tb_SikumKK->Locate(QStringLiteral("Sug;Num"), QVariantList{sug, code});
    }
    void openAll(const QString &table, const QString &condition = QStringLiteral("TRUE"))
    {
        // Writes the open flag behind the dataset's back, so the shown rows change only at the
        // next OpenSikumKK or OpenSikumBpraz.
        ExecSql(m_dm->DB, QStringLiteral("UPDATE %1 SET Meforat=1 WHERE %2").arg(table, condition));
    }

private Q_SLOTS:
    // T1 and T3 have no building level (pseudo buildings "00" and "000");
    // T4 has buildings 01 and 02. T1 is frozen at bill 1; its reports:
    // 01/01 at bills 1 and 2, 01/02 at bill 1 only (50 %).
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,"
            "WithSa) VALUES ('P1','T1',0,1,0,2,2,2,3,0,1,1,1),('P1','T3',0,1,0,3,2,2,3,0,1,1,1),"
            "('P1','T4',0,1,0,2,2,2,3,1,1,1,1),('P1','T5',0,2,1,2,2,2,3,0,1,1,1)"));
        // Item codes join building, chapter, sub-chapter and item by the contract's widths:
        // 000101001 is 00, 01, 01, 001 in T1, while T3 needs one more zero. T1 comes to 10 × 10 +
        // 5 × 10 + 3 × 0 = 150 and T4 to 10 + 20 = 30. T5 has no quantity on the item itself.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,DoHan,DoSikum,BprazFac) VALUES "
            "('P1','T1',0,'000101001',1,10,10,0,1,NULL),('P1','T1',0,'000102001',1,5,10,0,1,NULL),"
            "('P1','T1',0,'000201001',1,3,0,0,1,NULL),('P1','T1',1,'000101001',1,10,10,0,1,NULL),"
            "('P1','T3',0,'0000101001',1,1,10,0,1,NULL),"
            "('P1','T4',0,'010101001',1,1,10,0,1,NULL),('P1','T4',0,'020101001',1,1,20,0,1,NULL),"
            "('P1','T5',0,'000101001',1,NULL,10,0,1,NULL)"));
        // T5 keeps its quantities by space: 1 + 2 = 3, at a price of 10.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                  "('P1','T5',0,'000101001','A',1),('P1','T5',0,'000101001','B',2)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam,BtzHelki) VALUES "
                                  "('P1','T5',1,'000101001','A',1,NULL),('P1','T5',1,'000101001','B',1,50)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Teur) VALUES "
                                  "('P1','T4',0,'01','North'),('P1','T4',0,'02','South')"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) VALUES ('P1','T1',0,'00','01','Earthworks'),"
            "('P1','T1',0,'00','02','Concrete'),('P1','T3',0,'000','01','Earthworks'),('P1','T4',0,'01','01','Walls'),"
            "('P1','T4',0,'02','01','Walls')"));
        // T1 gets no description for 01/02 and 02/01. Their rows still appear in the tree, because
        // items carry those codes.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctTatPrk (Pr,Tpr,Num,Mivne,Prk,TatPrk,Teur) VALUES "
                                  "('P1','T1',0,'00','01','01','Digging'),('P1','T4',0,'01','01','01','Blocks')"));
        // Reported quantities are cumulative: 6 at bill 2 includes the 4 of bill 1.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki) VALUES "
                                  "('P1','T1',1,'000101001',4,NULL),('P1','T1',2,'000101001',6,NULL),"
                                  "('P1','T1',1,'000102001',2,50)"));
        // Unit costs for the cost analysis: 1 × 2 for the first item and 1 × 4 for the second. The
        // item of chapter 02 has none and adds nothing there.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc) VALUES "
                                  "('P1','T1','000101001','M1',1,2),('P1','T1','000102001','M1',1,4)"));
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
    }
    void cleanupTestCase()
    {
        // The module goes first, while the database it is connected to still exists.
        m_dm.reset();
        m_db.reset();
    }
    void withoutBuildingLevel_data();
    void withoutBuildingLevel();
    void closedLevelsHideTheirRows();
    void executedColumns();
    void builtOnceUnlessForced();
    void costAnalysisAndLoading();
    void bySpace();
};

// Both contracts lack a building level and differ in the width of the building part. The chapters
// are expected closed, hence the plus sign.
void tst_DMSummary::withoutBuildingLevel_data()
{
    QTest::addColumn<QString>("tpr");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("building width 2") << "T1"
                                      << QStringList{QStringLiteral("2 01 Earthworks +"), QStringLiteral("2 02 Concrete +")};
    // A building part of three zeros still finds its chapters' descriptions.
    QTest::newRow("building width 3") << "T3"
                                      << QStringList{QStringLiteral("2 01 Earthworks +")};
}

void tst_DMSummary::withoutBuildingLevel()
{
    QFETCH(QString, tpr);
    QFETCH(QStringList, rows);
    useContract(tpr);
    m_dm->Analyses->BuildSikumKK(true);
    // The one pseudo building is open but not listed itself: its chapters
    // are.
    m_dm->Analyses->OpenSikumKK();
    QCOMPARE(shownRows(), rows);
    // Counted in the table itself, to show that the pseudo building is stored as an open row and
    // merely left out of the listing.
    const int rowCount = SelectInteger(m_dm->DB, QStringLiteral("SELECT COUNT(*) AS Result FROM TmpSikumKK WHERE Sug=1 "
                                                                "AND Meforat=1"));
    QCOMPARE(rowCount, 1);
}

void tst_DMSummary::closedLevelsHideTheirRows()
{
    useContract(QStringLiteral("T4"));
    m_dm->Analyses->BuildSikumKK(true);
    m_dm->Analyses->OpenSikumKK();
    QCOMPARE(shownRows(), (QStringList{QStringLiteral("1 01 North +"), QStringLiteral("1 02 South +")}));
    // Open chapters of closed buildings stay hidden.
    openAll(QStringLiteral("TmpSikumKK"), QStringLiteral("Sug=2"));
    m_dm->Analyses->OpenSikumKK();
    QCOMPARE(shownRows().size(), 2);
    // The chapters are still open from the step before, so opening building 01 reveals its
    // sub-chapter at once. Building 02 stays closed and keeps its open chapter hidden.
    openAll(QStringLiteral("TmpSikumKK"), QStringLiteral("Sug=1 AND Mivne='01'"));
    m_dm->Analyses->OpenSikumKK();
    QCOMPARE(shownRows(), (QStringList{QStringLiteral("1 01 North -"), QStringLiteral("2 01 Walls -"),
                                       QStringLiteral("3 01 Blocks"), QStringLiteral("1 02 South +")}));
    // The total covers the whole contract, 10 + 20, whatever rows are open.
    QCOMPARE(m_ui.total, QStringLiteral("30"));
}

void tst_DMSummary::executedColumns()
{
    useContract(QStringLiteral("T1"));
    m_ui.bill = 2;
    // Off the bill of quantities tab, the three Prm columns carry executed amounts.
    m_ui.boqTab = false;
    m_ui.columns.clear();
    m_dm->Analyses->BuildSikumKK(true);
    openAll(QStringLiteral("TmpSikumKK"));
    m_dm->Analyses->OpenSikumKK();
    QCOMPARE(m_ui.columns, (QStringList{QStringLiteral("Prm1:החודש"), QStringLiteral("Prm2:מצטבר"),
                                        QStringLiteral("Prm3:%מצטבר")}));
    TNukTable *s = m_dm->Tb_SikumKK;
    // Reads the row the cursor is on at the moment of the call, so each Locate below changes what
    // it returns.
    const auto prm = [s](const char *f) { return s->FieldByName(QLatin1String(f)).Value(); };
    // 01/01: 6 to date at bill 2, 4 before it.
    QVERIFY(locateRow(3, QStringLiteral("01")) && prm("Prk").toString() == QStringLiteral("01"));
    // 6 × 10 = 60 to date. This month is 60 − 4 × 10 = 20, and the percent is 60 of the contract's
    // 100.
    QCOMPARE(prm("Prm2").toDouble(), 60.0);
    QCOMPARE(prm("Prm1").toDouble(), 20.0);
    QCOMPARE(prm("Prm3").toDouble(), 60.0);
    // 01/02 has no report at bill 2: the previous cumulative, nothing this month.
    QVERIFY(s->Locate(QStringLiteral("Sug;Prk;TatPrk"), QVariantList{3, QStringLiteral("01"), QStringLiteral("02")}));
    QCOMPARE(prm("Prm2").toDouble(), 10.0); // 2 at 50 % × 10
    QCOMPARE(prm("Prm1").toDouble(), 0.0);
    // 10 executed of 5 × 10 = 50.
    QCOMPARE(prm("Prm3").toDouble(), 20.0);
    // A zero basis has no percent.
    QVERIFY(s->Locate(QStringLiteral("Sug;Prk;TatPrk"), QVariantList{3, QStringLiteral("02"), QStringLiteral("01")}));
    QCOMPARE(prm("Tot").toDouble(), 0.0);
    QVERIFY(s->FieldByName(QStringLiteral("Prm3")).IsNull());
    // Read only off the cost-analysis tab.
    QVERIFY_THROWS_EXCEPTION(NukAbort, s->Edit());
    QVERIFY_THROWS_EXCEPTION(NukAbort, s->Append());
    // The answers are shared with the tests that follow.
    m_ui.bill = 0;
    m_ui.boqTab = true;
}

void tst_DMSummary::builtOnceUnlessForced()
{
    useContract(QStringLiteral("T1"));
    m_ui.bill = 0;
    m_dm->Analyses->BuildSikumKK(true);
    QCOMPARE(m_ui.total, QStringLiteral("150"));
    // Raises the live total to 160, while the table already built still says 150.
    m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,DoHan,DoSikum) VALUES "
                              "('P1','T1',0,'000101002',1,1,10,0,1)"));
    m_ui.total.clear();
    // Same contract and same bill, so the built table is kept and no total is reported.
    m_dm->Analyses->BuildSikumKK(false);
    QVERIFY(m_ui.total.isEmpty());
    QCOMPARE(SelectFloat(m_dm->DB, QStringLiteral("SELECT Tot AS Result FROM TmpSikumKK WHERE Sug=1")), 150.0);
    // Another bill is another summary; a forced build sees the new item.
    m_ui.bill = 1;
    m_dm->Analyses->BuildSikumKK(false);
    // 160 is the sum of the live items. The version frozen at bill 1 holds a single item, worth
    // 100.
    QCOMPARE(m_ui.total, QStringLiteral("160"));
    // Also restores the items for the cost-analysis test, which lists them one by one.
    m_db->exec(QStringLiteral("DELETE FROM nuk.ctKK WHERE Sa='000101002'"));
    m_dm->Analyses->BuildSikumKK(true);
    QCOMPARE(m_ui.total, QStringLiteral("150"));
    m_ui.bill = 0;
}

void tst_DMSummary::costAnalysisAndLoading()
{
    useContract(QStringLiteral("T1"));
    m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET BprazFac=10 WHERE Tpr='T1' AND Sa='000101001' AND Num=0"));
    m_dm->Analyses->BuildSikumBpraz(true);
    openAll(QStringLiteral("TmpSikumBpraz"));
    m_ui.columns.clear();
    m_dm->Analyses->OpenSikumBpraz();
    QCOMPARE(m_ui.columns, (QStringList{QStringLiteral("Prm1:% העמסה"), QStringLiteral("Prm2:לאחר העמסה"),
                                        QStringLiteral("Prm3:hidden")}));
    // The same dataset now shows the cost-analysis table.
    TNukTable *s = m_dm->Tb_SikumKK;
    // Chapter 01: 2 × 10 loaded by 10 % and 4 × 5 unloaded.
    QVERIFY(locateRow(2, QStringLiteral("01")));
    QCOMPARE(s->FieldByName(QStringLiteral("Tot")).AsFloat(), 40.0);
    // 20 × 1.1 + 20 = 42, and the loading of the chapter is the added 2 over 40, or 5 %.
    QCOMPARE(s->FieldByName(QStringLiteral("Prm2")).AsFloat(), 42.0);
    QCOMPARE(s->FieldByName(QStringLiteral("Prm1")).AsFloat(), 5.0);
    QVERIFY(s->FieldByName(QStringLiteral("Prm3")).IsNull());
    // Built once per session unless forced.
    m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET BprazFac=NULL WHERE Tpr='T1'"));
    m_dm->Analyses->BuildSikumBpraz(false);
    // With the factor removed a new build would give 40, so 42 shows that the old table was kept.
    QCOMPARE(SelectFloat(m_dm->DB, QStringLiteral("SELECT Prm2 AS Result FROM TmpSikumBpraz WHERE Sug=1")), 42.0);

    // A loading typed on the chapter goes to its live items only.
    QVERIFY_THROWS_EXCEPTION(NukAbort, s->Edit());
    // Opened only so that its closing by the post below can be seen.
    m_dm->Analyses->OpenBpraz(false);
    QVERIFY(m_dm->Tb_Bpraz->Active());
    // Editing the summary is allowed only while this tab is active.
    m_ui.costTab = true;
    QVERIFY(locateRow(2, QStringLiteral("01")));
    s->Edit();
    s->FieldByName(QStringLiteral("Prm1")).SetAsFloat(10);
    // Posting carries the percent from the chapter row to BprazFac of its items.
    s->Post();
    // The dash stands for a null factor, which string_agg would otherwise skip together with its
    // item. The frozen version 000101001/1 and the item of chapter 02 stay without a loading.
    QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Sa||'/'||Num||'='||COALESCE(CAST(BprazFac AS text),'-'),',' "
                                        "ORDER BY Sa,Num) FROM nuk.ctKK WHERE Tpr='T1'"))
                 .toString(),
             QStringLiteral("000101001/0=10,000101001/1=-,000102001/0=10,000201001/0=-"));
    QVERIFY(!m_dm->Tb_Bpraz->Active());
    QCOMPARE(m_dm->Projects->SummaryPrk, QStringLiteral("01"));
    m_dm->Analyses->BuildSikumBpraz(true);
    // Both items now carry 10 %, so 40 becomes 44 and the chapter's percent is the one typed.
    QCOMPARE(SelectFloat(m_dm->DB, QStringLiteral("SELECT Prm1 AS Result FROM TmpSikumBpraz WHERE Sug=2 AND Prk='01'")),
             10.0);
    m_ui.costTab = false;
}

void tst_DMSummary::bySpace()
{
    // Spaces A (1, all executed at bill 1) and B (2, 1 executed at 50 %).
    useContract(QStringLiteral("T5"));
    m_ui.bill = 2;
    m_dm->Analyses->BuildSikumKK(true);
    QCOMPARE(m_ui.total, QStringLiteral("30"));
    // Space A gives 1 × 10 and space B 1 × 10 at 50 %, together 15. The reports belong to bill 1,
    // so bill 2 adds nothing for its own month.
    QCOMPARE(SelectFloat(m_dm->DB, QStringLiteral("SELECT BtzTot AS Result FROM TmpSikumKK WHERE Sug=1")), 15.0);
    QCOMPARE(SelectFloat(m_dm->DB, QStringLiteral("SELECT BtzMon AS Result FROM TmpSikumKK WHERE Sug=1")), 0.0);
    // No figure is compared here. The build has to get through a contract kept by spaces without
    // throwing.
    m_dm->Analyses->BuildSikumBpraz(true);
    m_ui.bill = 0;
}

QTEST_GUILESS_MAIN(tst_DMSummary)
#include "tst_DMSummary.moc"

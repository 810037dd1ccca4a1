// The execution report matrix of a space contract: pages of spaces, what a
// cell shows, what typing into a cell stores for the bill, a failing or
// contested row write, and the percent box's fill of one cell.
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/CellValues.h"
#include "dizidu/contracts/WholeExecutionMatrix.h"
#include "dizidu/contracts/ExecutionMatrixPages.h"
#include "dizidu/contracts/KeptReportTotals.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <tuple>

namespace {

class MatrixUi : public QuietContractsUi
{
public:
    int bill = 2;
    int mode = 0;
    bool ofControl = false;
    int page = 0;
    bool pagesShown = false;
    int pagesMaximum = -1;
    QString percentText;
    QStringList messages;
    int itemPageSize = 0, itemPage = 0, itemCount = -1, itemPageShown = -1;
    std::optional<QString> search;
    int MatrixBillNumber() override { return bill; }
    int MatrixEntryMode() override { return mode; }
    bool MatrixPercentOfControl() override { return ofControl; }
    QString MatrixPercentText() override { return percentText; }
    void ShowMatrixSpacePages(bool visible, int maximum) override
    {
        pagesShown = visible;
        pagesMaximum = maximum;
    }
    int MatrixSpacePagePosition() override { return page; }
    void SetMatrixSpacePagePosition(int position) override { page = position; }
    void ShowMessage(const QString &text) override { messages << text; }
    int MatrixItemPageSize(TItemMatrix m) override { return m == TItemMatrix::Execution ? itemPageSize : 0; }
    int MatrixItemPagePosition(TItemMatrix) override { return itemPage; }
    void SetMatrixItemPagePosition(int position, TItemMatrix) override { itemPage = position; }
    void ShowMatrixItemPages(int count, int position, TItemMatrix) override
    {
        itemCount = count;
        itemPageShown = position;
    }
    std::optional<QString> ItemSearchText() override { return search; }
    bool ReportTotalsShowing() override { return true; }
    void ShowReportTotals(const QString &thisMonth, const QString &cumulative) override
    {
        totals = {QString(thisMonth).remove(QLatin1Char(',')).toDouble(),
                  QString(cumulative).remove(QLatin1Char(',')).toDouble()};
    }
    std::pair<double, double> totals;
};

} // namespace

class tst_DMExecutionReportsSpace : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    MatrixUi m_ui;
    std::unique_ptr<TDM> m_dm;

    void contract(const QString &tpr)
    {
        for (int v : {0, 1, 2})
            m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,"
                                      "WithMivne,WithPrk,WithTatPrk,WithSa) VALUES ('P1','%1',%2,'Spaces',1,1,2,2,2,3,1,"
                                      "1,0,1)")
                           .arg(tpr)
                           .arg(v));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak,Sofi,WorkMon) VALUES "
                                  "('P1','%1',1,1,0,TIMESTAMP '2026-01-15 00:00:00'),"
                                  "('P1','%1',2,0,0,TIMESTAMP '2026-02-15 00:00:00')")
                       .arg(tpr));
    }
    void item(const QString &tpr, const QString &sa, double kam)
    {
        for (int v : {0, 1, 2})
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit) "
                                      "VALUES ('P1','%1',%2,'%3','Item','M',1,%4,10,1,1,1)")
                           .arg(tpr)
                           .arg(v)
                           .arg(sa)
                           .arg(kam));
    }
    // Contract tpr made anew: items 0101001 up to count, "Item i" of
    // quantity i, in versions 0 to 2, with space rows in the spaces (a
    // VALUES list of x.Sp) where the condition on i and x.Sp holds.
    void itemsInSpaces(const QString &tpr, int count, const QString &spaces, const QString &where)
    {
        for (const char *table : {"ctDivSp", "ctKam", "ctKK", "ctHH", "Tpr"})
            m_db->exec(QStringLiteral("DELETE FROM nuk.%1 WHERE Tpr='%2'").arg(QLatin1String(table), tpr));
        contract(tpr);
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit) SELECT "
                                  "'P1','%1',v,'0101'||lpad(i::text,3,'0'),'Item '||i,'M',1,i,2,1,1,1 FROM "
                                  "generate_series(1,%2) i, generate_series(0,2) v")
                       .arg(tpr)
                       .arg(count));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','%1',v,'0101'||"
                                  "lpad(i::text,3,'0'),x.Sp,i FROM generate_series(1,%2) i, generate_series(0,2) v, "
                                  "(VALUES %3) x(Sp) WHERE %4")
                       .arg(tpr)
                       .arg(count)
                       .arg(spaces, where));
    }
    void select(const QString &tpr)
    {
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
    }
    void openMatrix(const QString &tpr)
    {
        select(tpr);
        m_dm->Tb_DivSp->Close();
        m_dm->Tb_DivSp->Open();
        QVERIFY(m_dm->Tb_DivSp->Active());
    }
    // The column n of space sp on the page.
    int columnOf(const QString &sp)
    {
        for (int n = 1; n <= m_dm->DivSpSpaces.size(); ++n) {
            if (m_dm->DivSpSpaces[n - 1].section(QLatin1Char('\t'), 1) == sp)
                return n;
        }
        return 0;
    }
    TField &cell(const QString &sp)
    {
        return m_dm->Tb_DivSp->FieldByName(QStringLiteral("Sp_%1").arg(columnOf(sp)));
    }
    // Kam of the S contract's bill 2 report of a space ("" when none).
    QString bill2(const QString &sp)
    {
        return m_db
            ->value(QStringLiteral("SELECT Kam FROM nuk.ctDivSp WHERE Tpr='S' AND Sa='0101001' AND Sp='%1' AND Num=2")
                        .arg(sp))
            .toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        // S: one item in spaces A (5), B (7), C (4, control 8) and Z (0).
        contract(QStringLiteral("S"));
        item(QStringLiteral("S"), QStringLiteral("0101001"), 16);
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) VALUES ('P1','A','Hall'),('P1','B','Roof'),"
                                  "('P1','C','Stairs'),('P1','Z','Shaft')"));
        for (int v : {0, 1, 2})
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam,KamM) VALUES "
                                      "('P1','S',%1,'0101001','A',5,NULL),('P1','S',%1,'0101001','B',7,NULL),"
                                      "('P1','S',%1,'0101001','C',4,8),('P1','S',%1,'0101001','Z',0,NULL)")
                           .arg(v));
        // M100 and M101: one item in 100 and in 101 spaces.
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) SELECT 'P1','S'||lpad(g::text,3,'0'),'Room '||g "
                                  "FROM generate_series(1,101) g"));
        for (int count : {100, 101}) {
            const QString tpr = QStringLiteral("M%1").arg(count);
            contract(tpr);
            item(tpr, QStringLiteral("0101001"), count);
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','%1',v,'0101001',"
                                      "'S'||lpad(g::text,3,'0'),1 FROM generate_series(1,%2) g, generate_series(0,2) v")
                           .arg(tpr)
                           .arg(count));
        }
        // A second item of M101 lies in S001 only.
        item(QStringLiteral("M101"), QStringLiteral("0101002"), 3);
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','M101',v,'0101002','S001',3 "
                                  "FROM generate_series(0,2) v"));
        m_dm->Tb_Pr->Open();
    }
    // A had 2 (40 %) and Z 1 with bill 1; bill 2 has no report yet.
    void init()
    {
        for (const char *sql : {"DELETE FROM nuk.ctDivSp", "UPDATE nuk.Tpr SET DivOver100Int=0",
                                "INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','S',1,'0101001','A',2),"
                                "('P1','S',1,'0101001','Z',1)"})
            m_db->exec(QString::fromUtf8(sql));
        m_ui.messages.clear();
        m_ui.mode = 0;
        m_ui.ofControl = false;
        m_ui.page = 0;
        m_ui.bill = 2;
        m_dm->Tb_DivSp->Close();
        m_ui.itemPageSize = 0;
        m_ui.itemPage = 0;
        m_ui.search.reset();
    }
    // Whatever the case wrote, the report tab's kept figures are what a
    // rebuild gives.
    void cleanup() { QVERIFY(KeptReportTotalDifferences(m_dm->DB).empty()); }
    // G: 23 items in spaces A, B and C (each item in two or three of them),
    // "Wall" and "Floor" items, reports of bills 1 and 2 on some cells.
    void pagedContract()
    {
        if (m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tpr WHERE Tpr='G'")).toInt() > 0)
            return;
        contract(QStringLiteral("G"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit) SELECT "
                                  "'P1','G',v,'0101'||lpad(i::text,3,'0'),CASE WHEN i%2=0 THEN 'Wall ' ELSE 'Floor ' "
                                  "END||i,'M',1,10+i,5+i,1,1,1 FROM generate_series(1,23) i, generate_series(0,2) v"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','G',v,'0101'||"
                                  "lpad(i::text,3,'0'),x.Sp,i+x.n FROM generate_series(1,23) i, generate_series(0,2) v, "
                                  "(VALUES ('A',1),('B',2),('C',3)) x(Sp,n) WHERE (i+x.n)%4<>0"));
    }
    void pagedReports()
    {
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctDivSp WHERE Tpr='G'"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT Pr,Tpr,b,Sa,Sp,Kam*b/4 FROM "
                                  "nuk.ctKam, generate_series(1,2) b WHERE Tpr='G' AND Num=0 AND "
                                  "(CAST(right(Sa,2) AS int)+b+length(Sp))%3=0"));
    }
    // Every row of the matrix as built: all its fields.
    QStringList matrixRows()
    {
        QStringList rows;
        TDataSet &t = *m_dm->Tb_DivSp;
        for (t.First(); !t.Eof(); t.Next()) {
            QStringList values;
            for (int i = 0; i < t.FieldCount(); ++i)
                values << t.Fields(i).FieldName() + QLatin1Char('=') + t.Fields(i).AsString();
            rows << values.join(QLatin1Char('|'));
        }
        return rows;
    }
    // The whole matrix as one build of all the items gives it.
    QStringList wholeMatrix()
    {
        const int size = m_ui.itemPageSize;
        m_ui.itemPageSize = 0;
        m_dm->Tb_DivSp->Close();
        m_dm->RefreshDivSp();
        const QStringList rows = matrixRows();
        m_ui.itemPageSize = size;
        return rows;
    }
    QStringList matrixPage(int page)
    {
        m_dm->Tb_DivSp->Close();
        m_ui.itemPage = page;
        m_dm->RefreshDivSp();
        return matrixRows();
    }
    void cleanupTestCase()
    {
        m_dm.reset();
        m_db.reset();
    }

    void pages_data();
    void pages();
    void cellsOfALaterPage();
    void spaceDescriptions();
    void shownCells();
    void itemColumns_data();
    void itemColumns();
    void oneSelectedSpace();
    void inForceAcrossBills_data();
    void inForceAcrossBills();
    void typedCell_data();
    void typedCell();
    void emptyingKeepsTheEarlierReport();
    void failedRowWritesNothing();
    void otherUsersCells();
    void cellLimit();
    void percentBoxFill();
    void percentBoxColumnFill();
    void rebuildsShowTheirOwnRows();
    void pagesOfItems_data();
    void pagesOfItems();
    void pageFiguresWithDiscounts_data();
    void pageFiguresWithDiscounts();
    void pageAfterWrites_data();
    void pageAfterWrites();
    void wholeWhileAsked();
    void listsOfTheOpen_data();
    void listsOfTheOpen();
    void pageMovesFollowWrites_data();
    void pageMovesFollowWrites();
    void totalsOfTheBill_data();
    void totalsOfTheBill();
};

void tst_DMExecutionReportsSpace::pages_data()
{
    QTest::addColumn<QString>("tpr");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("spaces"); // first and last space of the page
    QTest::newRow("100 spaces: one page") << "M100" << 0 << false << "S001..S100";
    QTest::newRow("101 spaces: first page") << "M101" << 0 << true << "S001..S100";
    QTest::newRow("101 spaces: second page repeats the boundary") << "M101" << 1 << true << "S100..S101";
}

void tst_DMExecutionReportsSpace::pages()
{
    QFETCH(QString, tpr);
    QFETCH(int, page);
    QFETCH(bool, shown);
    QFETCH(QString, spaces);
    m_ui.page = page;
    select(tpr);
    m_dm->RefreshDivSp();
    QCOMPARE(m_ui.pagesShown, shown);
    if (shown)
        QCOMPARE(m_ui.pagesMaximum, 1);
    const QStringList &list = m_dm->DivSpSpaces;
    QVERIFY(!list.isEmpty());
    QCOMPARE(list.first().section(QLatin1Char('\t'), 1) + QStringLiteral("..") + list.last().section(QLatin1Char('\t'), 1),
             spaces);
    QCOMPARE(m_dm->Tb_DivSp->FieldByName(QStringLiteral("kt_%1").arg(list.size())).AsString(),
             list.last().section(QLatin1Char('\t'), 1));
    QCOMPARE(m_dm->Tb_DivSp->FieldByName(QStringLiteral("Sp_1")).DisplayLabel,
             list.first().section(QLatin1Char('='), 1).section(QLatin1Char('\t'), 0, 0));
}

// Each cell is its own item's and space's, on the second page as on the
// first; a space the item is not in counts nothing and shows nothing.
void tst_DMExecutionReportsSpace::cellsOfALaterPage()
{
    m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','M101',1,'0101001','S100',"
                              "0.25),('P1','M101',1,'0101001','S101',0.5),('P1','M101',2,'0101001','S101',0.75)"));
    m_ui.page = 1;
    select(QStringLiteral("M101"));
    m_dm->RefreshDivSp();
    QCOMPARE(m_dm->DivSpSpaces.size(), 2);
    TNukTable &t = *m_dm->Tb_DivSp;
    const auto value = [&](const char *name) { return t.FieldByName(QLatin1String(name)).Value(); };
    QVERIFY(t.Locate(QStringLiteral("Sa"), QStringLiteral("0101001")));
    QCOMPARE(value("Sp_1").toDouble(), 25.0); // S100: the earlier bill's report
    QCOMPARE(value("zz_1").toDouble(), 25.0);
    QCOMPARE(value("xx_1").toDouble(), 0.0);
    QCOMPARE(value("Sp_2").toDouble(), 75.0); // S101: this bill's report wins
    QCOMPARE(value("zz_2").toDouble(), 50.0);
    QCOMPARE(value("xx_2").toDouble(), 1.0);
    QCOMPARE(value("xy_2").toDouble(), 1.0);
    QCOMPARE(value("xz_2").toDouble(), 1.0);
    QVERIFY(t.Locate(QStringLiteral("Sa"), QStringLiteral("0101002")));
    for (const char *name : {"Sp_1", "zz_1", "Sp_2", "zz_2"})
        QVERIFY2(IsNullValue(value(name)), name);
    for (const char *name : {"xx_1", "xy_1", "xz_1", "xx_2", "xy_2", "xz_2"})
        QCOMPARE(value(name).toDouble(), 0.0);
    // On the first page the second item's own space holds its quantity.
    m_ui.page = 0;
    m_dm->Tb_DivSp->Close();
    m_dm->RefreshDivSp();
    QVERIFY(t.Locate(QStringLiteral("Sa"), QStringLiteral("0101002")));
    QCOMPARE(value("xy_1").toDouble(), 1.0);
    QCOMPARE(value("xz_1").toDouble(), 3.0);
    QCOMPARE(value("xy_2").toDouble(), 0.0);
}

void tst_DMExecutionReportsSpace::shownCells()
{
    openMatrix(QStringLiteral("S"));
    QCOMPARE(m_dm->Tb_DivSp->RecordCount(), 1);
    QCOMPARE(cell(QStringLiteral("A")).AsFloat(), 40.0);
    // A report against a space without quantity: marked, not divided.
    QCOMPARE(cell(QStringLiteral("Z")).AsFloat(), 99999.0);
    QVERIFY(cell(QStringLiteral("B")).IsNull());
    QCOMPARE(cell(QStringLiteral("A")).DisplayText(), QStringLiteral("40.00"));
    // In the quantity mode the same cell shows 40 % of 5.
    m_ui.mode = 1;
    QCOMPARE(cell(QStringLiteral("A")).DisplayText(), QStringLiteral("2.00"));
}

void tst_DMExecutionReportsSpace::itemColumns_data()
{
    QTest::addColumn<QStringList>("setUp");
    QTest::addColumn<double>("shk");
    QTest::addColumn<double>("alutBtz");
    QTest::addColumn<double>("ahuzHan");
    QTest::addColumn<QString>("flags"); // DoSikum, DoHan, TprLeHiyuv, TeurTprLeHiyuv, Div_First
    // The item's 16 (A 5, B 7, C 4, Z 0) at 10; in force A 2 and Z 1.
    QTest::newRow("plain") << QStringList() << 160.0 << 30.0 << 0.0 << "1|1|||";
    // 9.5 × 5, 7, 4 rounds to 48, 67, 38 (153, not 152); 9.5 × 2 and × 1 to
    // 19 and 10 (29, not 28.5).
    QTest::newRow("amounts rounded on each space row")
        << QStringList{QStringLiteral("UPDATE nuk.ctKK SET Prc=9.5 WHERE Tpr='S'"),
                       QStringLiteral("UPDATE nuk.Tpr SET Hoz_AlutEigul=0 WHERE Tpr='S'")}
        << 153.0 << 29.0 << 0.0 << "1|1|||";
    QTest::newRow("the contract's discount")
        << QStringList{QStringLiteral("UPDATE nuk.Tpr SET Hoz_Han=20 WHERE Tpr='S'")} << 128.0 << 24.0 << 20.0 << "1|1|||";
    QTest::newRow("an item without discount")
        << QStringList{QStringLiteral("UPDATE nuk.Tpr SET Hoz_Han=20 WHERE Tpr='S'"),
                       QStringLiteral("UPDATE nuk.ctKK SET DoHan=0 WHERE Tpr='S'")}
        << 160.0 << 30.0 << 0.0 << "1|0|||";
    QTest::newRow("an item not summed") << QStringList{QStringLiteral("UPDATE nuk.ctKK SET DoSikum=0 WHERE Tpr='S'")}
                                        << 0.0 << 30.0 << 0.0 << "0|1|||";
    QTest::newRow("charged to another contract")
        << QStringList{QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName) VALUES ('P1','T2',0,'Plumbing',"
                                      "'Cohen')"),
                       QStringLiteral("UPDATE nuk.ctKK SET TprLeHiyuv='T2',Div_First=30 WHERE Tpr='S'")}
        << 160.0 << 30.0 << 0.0 << "1|1|T2|Plumbing- Cohen|30";
}

// The item's own columns and sums beside its cells: the amounts at the price
// after discount, rounded on each space row as a single row's amount is.
void tst_DMExecutionReportsSpace::itemColumns()
{
    QFETCH(QStringList, setUp);
    QFETCH(double, shk);
    QFETCH(double, alutBtz);
    QFETCH(double, ahuzHan);
    QFETCH(QString, flags);
    struct Restore {
        TestDatabase &db;
        ~Restore()
        {
            db.exec(QStringLiteral("UPDATE nuk.ctKK SET Prc=10,DoSikum=1,DoHan=1,TprLeHiyuv=NULL,Div_First=NULL WHERE "
                                   "Tpr='S'"));
            db.exec(QStringLiteral("UPDATE nuk.Tpr SET Hoz_Han=NULL,Hoz_AlutEigul=NULL WHERE Tpr='S'"));
            db.exec(QStringLiteral("DELETE FROM nuk.Tpr WHERE Tpr='T2'"));
        }
    } restore{*m_db};
    for (const QString &sql : setUp)
        m_db->exec(sql);
    openMatrix(QStringLiteral("S"));
    TNukTable &t = *m_dm->Tb_DivSp;
    QCOMPARE(t.RecordCount(), 1);
    const auto value = [&](const char *name) { return t.FieldByName(QLatin1String(name)).AsFloat(); };
    QCOMPARE(value("Kam"), 16.0);
    QCOMPARE(value("KamM"), 20.0);
    QCOMPARE(value("Shk"), shk);
    QCOMPARE(value("AlutBtz"), alutBtz);
    QCOMPARE(value("AhuzHan") + 1, ahuzHan + 1);
    QStringList shown;
    for (const char *name : {"DoSikum", "DoHan", "TprLeHiyuv", "TeurTprLeHiyuv", "Div_First"})
        shown << t.FieldByName(QLatin1String(name)).AsString();
    QCOMPARE(shown.join(QLatin1Char('|')), flags);
}

// With one space chosen in the space list, the page has that space's column
// only, with the same cells as the whole page.
void tst_DMExecutionReportsSpace::oneSelectedSpace()
{
    m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','S',2,'0101001','B',3.5)"));
    select(QStringLiteral("S"));
    m_dm->Tb_SpWA->Close();
    m_dm->Tb_SpWA->ParamByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
    m_dm->Tb_SpWA->ParamByName(QStringLiteral("Tpr")).SetAsString(QStringLiteral("S"));
    m_dm->Tb_SpWA->Open();
    struct Closed
    {
        TDataSet *list;
        ~Closed() { list->Close(); }
    } closed{m_dm->Tb_SpWA};
    for (const char *sp : {"A", "B"}) {
        QVERIFY(m_dm->Tb_SpWA->Locate(QStringLiteral("Sp"), QLatin1String(sp)));
        openMatrix(QStringLiteral("S"));
        QCOMPARE(m_dm->DivSpSpaces.size(), 1);
        QCOMPARE(columnOf(QLatin1String(sp)), 1);
        QCOMPARE(m_dm->Tb_DivSp->RecordCount(), 1);
        const auto value = [&](const char *prefix) {
            return m_dm->Tb_DivSp->FieldByName(QLatin1String(prefix) + QStringLiteral("1")).AsFloat();
        };
        // A: 2 of 5 from bill 1; B: its own 3.5 of 7 in bill 2.
        QCOMPARE(value("Sp_"), QLatin1String(sp) == QLatin1String("A") ? 40.0 : 50.0);
        QCOMPARE(value("xx_"), QLatin1String(sp) == QLatin1String("A") ? 0.0 : 1.0);
        QCOMPARE(value("xz_"), QLatin1String(sp) == QLatin1String("A") ? 5.0 : 7.0);
    }
}

// The report in force before the bill is read in one pass for early bills
// and looked up per cell after many: both give the newest report below the
// bill, and the bill's own report beside it.
void tst_DMExecutionReportsSpace::inForceAcrossBills_data()
{
    QTest::addColumn<int>("bill");
    QTest::addColumn<double>("shown");
    QTest::addColumn<double>("inherited");
    QTest::addColumn<double>("own");
    QTest::newRow("2: bill 1") << 2 << 40.0 << 40.0 << 0.0;
    QTest::newRow("3: its own beside bill 1") << 3 << 60.0 << 40.0 << 1.0;
    QTest::newRow("5: bill 3") << 5 << 60.0 << 60.0 << 0.0;
    QTest::newRow("7: bill 6") << 7 << 80.0 << 80.0 << 0.0;
    QTest::newRow("8: its own beside bill 6") << 8 << 100.0 << 80.0 << 1.0;
    QTest::newRow("12: bill 8") << 12 << 100.0 << 100.0 << 0.0;
}

void tst_DMExecutionReportsSpace::inForceAcrossBills()
{
    QFETCH(int, bill);
    QFETCH(double, shown);
    QFETCH(double, inherited);
    QFETCH(double, own);
    // A (5): 2 with bill 1 (from init), 3 with bill 3, 4 with bill 6, 5 with
    // bill 8; B (7): half of 7 with bill 6 at a partial 50 %.
    m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam,BtzHelki) VALUES "
                              "('P1','S',3,'0101001','A',3,NULL),('P1','S',6,'0101001','A',4,NULL),"
                              "('P1','S',8,'0101001','A',5,NULL),('P1','S',6,'0101001','B',3.5,50)"));
    m_ui.bill = bill;
    openMatrix(QStringLiteral("S"));
    const int a = columnOf(QStringLiteral("A")), b = columnOf(QStringLiteral("B"));
    const auto value = [&](const char *prefix, int n) {
        return m_dm->Tb_DivSp->FieldByName(QLatin1String(prefix) + QString::number(n)).AsFloat();
    };
    QCOMPARE(value("Sp_", a), shown);
    QCOMPARE(value("zz_", a), inherited);
    QCOMPARE(value("xx_", a), own);
    // Z's report of bill 1 stays in force against its zero quantity.
    QCOMPARE(cell(QStringLiteral("Z")).AsFloat(), 99999.0);
    if (bill > 6)
        QCOMPARE(value("Sp_", b), 25.0);
    else
        QVERIFY(cell(QStringLiteral("B")).IsNull());
}

void tst_DMExecutionReportsSpace::typedCell_data()
{
    QTest::addColumn<bool>("ofControl");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("sp");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // bill 2's Kam, "" for no row
    QTest::newRow("a new percent") << false << 0 << "A" << "60" << "3";
    QTest::newRow("the earlier percent: nothing of its own") << false << 0 << "A" << "40" << "";
    QTest::newRow("0 where nothing was reported: nothing") << false << 0 << "B" << "0" << "";
    QTest::newRow("0 after an earlier report is a report") << false << 0 << "A" << "0" << "0";
    QTest::newRow("of the control quantity") << true << 0 << "C" << "50" << "4";
    QTest::newRow("a quantity") << false << 1 << "A" << "3" << "3";
    QTest::newRow("a quantity where the space has none") << false << 1 << "Z" << "3" << "";
}

void tst_DMExecutionReportsSpace::typedCell()
{
    QFETCH(bool, ofControl);
    QFETCH(int, mode);
    QFETCH(QString, sp);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    m_ui.ofControl = ofControl;
    m_ui.mode = mode;
    openMatrix(QStringLiteral("S"));
    m_dm->Tb_DivSp->Edit();
    cell(sp).SetText(typed);
    m_dm->Tb_DivSp->Post();
    QCOMPARE(m_dm->Tb_DivSp->State(), TDataSetState::dsBrowse);
    QCOMPARE(bill2(sp), stored);
    QCOMPARE(m_db->value(QStringLiteral("SELECT Kam FROM nuk.ctDivSp WHERE Tpr='S' AND Sp='A' AND Num=1")).toDouble(), 2.0);
}

void tst_DMExecutionReportsSpace::emptyingKeepsTheEarlierReport()
{
    m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','S',2,'0101001','A',4)"));
    openMatrix(QStringLiteral("S"));
    QCOMPARE(cell(QStringLiteral("A")).AsFloat(), 80.0);
    m_dm->Tb_DivSp->Edit();
    cell(QStringLiteral("A")).SetText(QString());
    // The inherited percent shows again.
    QCOMPARE(cell(QStringLiteral("A")).AsFloat(), 40.0);
    m_dm->Tb_DivSp->Post();
    QCOMPARE(bill2(QStringLiteral("A")), QString());
    QCOMPARE(m_db->value(QStringLiteral("SELECT Kam FROM nuk.ctDivSp WHERE Tpr='S' AND Sp='A' AND Num=1")).toDouble(), 2.0);
    openMatrix(QStringLiteral("S"));
    QCOMPARE(cell(QStringLiteral("A")).AsFloat(), 40.0);
}

void tst_DMExecutionReportsSpace::failedRowWritesNothing()
{
    m_db->exec(QStringLiteral("CREATE OR REPLACE FUNCTION nuk.t_refuse_777() RETURNS trigger LANGUAGE plpgsql AS "
                              "$$BEGIN IF NEW.Kam=777 THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END$$"));
    m_db->exec(QStringLiteral("CREATE TRIGGER t_refuse_777 BEFORE INSERT ON nuk.ctDivSp FOR EACH ROW EXECUTE FUNCTION "
                              "nuk.t_refuse_777()"));
    openMatrix(QStringLiteral("S"));
    m_dm->Tb_DivSp->Edit();
    cell(QStringLiteral("A")).SetAsFloat(60);
    cell(QStringLiteral("B")).SetAsFloat(11100); // 777 of 7
    bool failed = false;
    try {
        m_dm->Tb_DivSp->Post();
    } catch (const NukError &) {
        failed = true;
    }
    m_db->exec(QStringLiteral("DROP TRIGGER t_refuse_777 ON nuk.ctDivSp"));
    QVERIFY(failed);
    QCOMPARE(bill2(QStringLiteral("A")), QString());
    QCOMPARE(m_dm->Tb_DivSp->State(), TDataSetState::dsEdit);
    QCOMPARE(cell(QStringLiteral("A")).AsFloat(), 60.0);
    m_dm->Tb_DivSp->Post();
    QCOMPARE(bill2(QStringLiteral("A")), QStringLiteral("3"));
    QCOMPARE(bill2(QStringLiteral("B")), QStringLiteral("777"));
}

void tst_DMExecutionReportsSpace::otherUsersCells()
{
    openMatrix(QStringLiteral("S"));
    // Another user reports B of the same row meanwhile: this user's A
    // goes in beside it.
    m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','S',2,'0101001','B',7)"));
    m_dm->Tb_DivSp->Edit();
    cell(QStringLiteral("A")).SetAsFloat(60);
    m_dm->Tb_DivSp->Post();
    QCOMPARE(bill2(QStringLiteral("A")), QStringLiteral("3"));
    QCOMPARE(bill2(QStringLiteral("B")), QStringLiteral("7"));
    // And when the other user reported the very cell, this user's value
    // does not overwrite it.
    m_db->exec(QStringLiteral("UPDATE nuk.ctDivSp SET Kam=4 WHERE Tpr='S' AND Sp='A' AND Num=2"));
    m_dm->Tb_DivSp->Edit();
    cell(QStringLiteral("A")).SetAsFloat(20);
    QVERIFY_THROWS_EXCEPTION(DbError, m_dm->Tb_DivSp->Post());
    QCOMPARE(m_dm->Tb_DivSp->State(), TDataSetState::dsEdit);
    QCOMPARE(bill2(QStringLiteral("A")), QStringLiteral("4"));
    m_dm->Tb_DivSp->Cancel();
}

void tst_DMExecutionReportsSpace::cellLimit()
{
    m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET DivOver100Int=1 WHERE Tpr='S'"));
    openMatrix(QStringLiteral("S"));
    m_dm->Tb_DivSp->Edit();
    cell(QStringLiteral("A")).SetAsFloat(120);
    QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_DivSp->Post());
    QCOMPARE(m_ui.messages, QStringList{LangText(QStringLiteral("Reported Qty Is Bigger Than Contract Qty"),
                                                 QStringLiteral("כמות דיווח גדולה מכמות חוזה"))
                                        + QStringLiteral(". חלל A כמות-6")});
    QCOMPARE(bill2(QStringLiteral("A")), QString());
    cell(QStringLiteral("A")).SetAsFloat(100);
    m_dm->Tb_DivSp->Post();
    QCOMPARE(bill2(QStringLiteral("A")), QStringLiteral("5"));
}

void tst_DMExecutionReportsSpace::percentBoxFill()
{
    openMatrix(QStringLiteral("S"));
    m_ui.percentText = QStringLiteral("50");
    m_dm->SetSpaceCompletionCell(QStringLiteral("Sp_%1").arg(columnOf(QStringLiteral("B"))), false);
    QCOMPARE(bill2(QStringLiteral("B")), QStringLiteral("3.5"));
    QCOMPARE(cell(QStringLiteral("B")).AsFloat(), 50.0);
    QCOMPARE(m_dm->Tb_DivSp->State(), TDataSetState::dsBrowse);
    // The percent of the earlier report is no report of the bill's own.
    m_ui.percentText = QStringLiteral("40");
    m_dm->SetSpaceCompletionCell(QStringLiteral("Sp_%1").arg(columnOf(QStringLiteral("A"))), false);
    QCOMPARE(bill2(QStringLiteral("A")), QString());
    // Clearing takes the bill's own report away again.
    m_dm->SetSpaceCompletionCell(QStringLiteral("Sp_%1").arg(columnOf(QStringLiteral("B"))), true);
    QCOMPARE(bill2(QStringLiteral("B")), QString());
    QVERIFY(cell(QStringLiteral("B")).IsNull());
    // Not a space column: nothing.
    m_dm->SetSpaceCompletionCell(QStringLiteral("AlutBtz"), false);
    QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctDivSp WHERE Num=2")).toInt(), 0);
}

// A whole column set from the percent box in one write gives what setting
// each row's cell in turn gives: the same reports, refusals, messages and
// shown cells. In space A: item 1 is written; item 2 is not summed; item 3
// lies over its control quantity; item 4's report was written by another
// user after the matrix was read; item 6's earlier report already holds the
// percent; item 5 is not in A and counts for nothing.
// Each column is titled with its space's description; a space gone from
// the project's spaces reads "<Deleted>".
void tst_DMExecutionReportsSpace::spaceDescriptions()
{
    m_db->exec(QStringLiteral("DELETE FROM nuk.tkzSp WHERE Pr='P1' AND Sp='Z'"));
    openMatrix(QStringLiteral("S"));
    m_db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) VALUES ('P1','Z','Shaft')"));
    QCOMPARE(m_dm->DivSpSpaces, (QStringList{QStringLiteral("1=Hall\tA"), QStringLiteral("2=Roof\tB"),
                                             QStringLiteral("3=Stairs\tC"),
                                             QStringLiteral("4=") + LangText("<Deleted>", "<מחוק>") + QStringLiteral("\tZ")}));
}

void tst_DMExecutionReportsSpace::percentBoxColumnFill()
{
    {
        contract(QStringLiteral("F"));
        const double quantities[] = {5, 4, 4, 6, 3, 8};
        for (int i = 1; i <= 6; ++i)
            item(QStringLiteral("F"), QStringLiteral("010100%1").arg(i), quantities[i - 1]);
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET DoSikum=0 WHERE Tpr='F' AND Sa='0101002'"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam,KamM) SELECT 'P1','F',v,x.Sa,x.Sp,x.Kam,x.KamM "
                                  "FROM (VALUES ('0101001','A',5,NULL),('0101002','A',4,NULL),('0101003','A',4,1),"
                                  "('0101004','A',6,NULL),('0101005','B',3,NULL),('0101006','A',8,NULL)) "
                                  "x(Sa,Sp,Kam,KamM), generate_series(0,2) v"));
    }
    m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET DivOver100Int=2 WHERE Tpr='F'"));
    m_ui.percentText = QStringLiteral("50");
    struct Outcome
    {
        int refused = 0;
        QStringList messages, reasons, reports, cells;
    };
    const auto run = [&](bool wholeColumn) {
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctDivSp WHERE Tpr='F'"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','F',1,'0101006','A',4)"));
        m_ui.messages.clear();
        m_dm->Tb_DivSp->Close();
        openMatrix(QStringLiteral("F"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','F',2,'0101004','A',1)"));
        const QString column = QStringLiteral("Sp_%1").arg(columnOf(QStringLiteral("A")));
        Outcome o;
        TDataSet *rows = m_dm->Tb_DivSp;
        if (wholeColumn) {
            o.refused = m_dm->SetSpaceCompletionColumn(column, false, o.reasons);
        } else {
            for (rows->First(); !rows->Eof(); rows->Next()) {
                if (rows->FieldByName(QStringLiteral("xy_%1").arg(columnOf(QStringLiteral("A")))).AsFloat() == 0)
                    continue;
                try {
                    m_dm->SetSpaceCompletionCell(column, false);
                } catch (const NukAbort &) {
                    ++o.refused;
                } catch (const std::exception &e) {
                    ++o.refused;
                    o.reasons << QString::fromUtf8(e.what());
                }
            }
        }
        o.messages = m_ui.messages;
        o.messages.removeDuplicates();
        o.reports = m_db->value(QStringLiteral("SELECT string_agg(Sa||':'||Kam, ',' ORDER BY Sa) FROM nuk.ctDivSp "
                                               "WHERE Tpr='F' AND Num=2")).toString().split(QLatin1Char(','));
        for (rows->First(); !rows->Eof(); rows->Next())
            o.cells << rows->FieldByName(QStringLiteral("Sa")).AsString() + QLatin1Char('=')
                           + rows->FieldByName(column).AsString() + QLatin1Char('/')
                           + rows->FieldByName(QStringLiteral("AlutBtz")).AsString();
        return o;
    };
    const Outcome byCell = run(false);
    const Outcome byColumn = run(true);
    QCOMPARE(byColumn.refused, 3);
    QCOMPARE(byColumn.reports, (QStringList{QStringLiteral("0101001:2.5"), QStringLiteral("0101004:1")}));
    QCOMPARE(byColumn.reasons.size(), 1);
    QVERIFY2(byColumn.reasons.first().contains(QStringLiteral("Sa=0101004 Sp=A")), qPrintable(byColumn.reasons.first()));
    QCOMPARE(byColumn.messages,
             (QStringList{LangText(QStringLiteral("This Item Is Not For Summing. Completion Report Is Forbidden."),
                                   QStringLiteral("סעיף לא לסיכום. לא ניתן לדווח.")),
                          LangText(QStringLiteral("Bigger Than dizidu Qty."), QStringLiteral("גדול מכמות בקרה"))
                              + QStringLiteral(". חלל A כמות-2")}));
    QCOMPARE(byColumn.refused, byCell.refused);
    QCOMPARE(byColumn.reports, byCell.reports);
    QCOMPARE(byColumn.reasons, byCell.reasons);
    QCOMPARE(byColumn.messages, byCell.messages);
    QCOMPARE(byColumn.cells, byCell.cells);
}

// Every open shows exactly its own build, in item order however the items
// lie in the database: after items come and go, for a bill after the last,
// after the page's columns change and after the matrix's table was lost
// with its session; another sort order than the item's still holds.
void tst_DMExecutionReportsSpace::rebuildsShowTheirOwnRows()
{
    // Items written in the reverse of their code order, their descriptions
    // in the reverse of that.
    contract(QStringLiteral("R"));
    const auto addItem = [&](const QString &sa, const QString &teur) {
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit) SELECT "
                                  "'P1','R',v,'%1','%2','M',1,2,10,1,1,1 FROM generate_series(0,2) v")
                       .arg(sa, teur));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','R',v,'%1',x.Sp,1 FROM "
                                  "generate_series(0,2) v, (VALUES ('A'),('B')) x(Sp)")
                       .arg(sa));
    };
    addItem(QStringLiteral("0101003"), QStringLiteral("Alpha"));
    addItem(QStringLiteral("0101001"), QStringLiteral("Gamma"));
    addItem(QStringLiteral("0101002"), QStringLiteral("Beta"));
    TNukTable &t = *m_dm->Tb_DivSp;
    const auto shown = [&](const char *field) {
        QStringList list;
        for (t.First(); !t.Eof(); t.Next())
            list << t.FieldByName(QLatin1String(field)).AsString();
        return list.join(QLatin1Char(','));
    };
    const auto inTable = [&] {
        return SelectInteger(m_dm->DB, QStringLiteral("SELECT COUNT(*) AS Result FROM pg_temp.divspnew"));
    };
    const auto reopen = [&] {
        t.Close();
        m_dm->RefreshDivSp();
    };
    openMatrix(QStringLiteral("R"));
    QCOMPARE(shown("Sa"), QStringLiteral("0101001,0101002,0101003"));
    QCOMPARE(inTable(), 3);

    // The same columns again: a new item shows, a removed one is gone.
    addItem(QStringLiteral("0101000"), QStringLiteral("Delta"));
    m_db->exec(QStringLiteral("DELETE FROM nuk.ctKam WHERE Tpr='R' AND Sa='0101002'"));
    m_db->exec(QStringLiteral("DELETE FROM nuk.ctKK WHERE Tpr='R' AND Sa='0101002'"));
    reopen();
    QCOMPARE(shown("Sa"), QStringLiteral("0101000,0101001,0101003"));
    QCOMPARE(inTable(), 3);
    QCOMPARE(t.FieldByName(QStringLiteral("kt_2")).AsString(), QStringLiteral("B"));

    // A bill after the last shows the live contract under its own number.
    m_ui.bill = 3;
    reopen();
    QCOMPARE(shown("Sa"), QStringLiteral("0101000,0101001,0101003"));
    QCOMPARE(shown("Num"), QStringLiteral("3,3,3"));
    m_ui.bill = 2;

    // Another order than the item's.
    t.SetIndexFieldNames(QStringLiteral("Teur"));
    QCOMPARE(shown("Teur"), QStringLiteral("Alpha,Delta,Gamma"));
    t.SetIndexFieldNames(QStringLiteral("Sa"));
    QCOMPARE(shown("Sa"), QStringLiteral("0101000,0101001,0101003"));

    // Other columns (four spaces), then the table lost behind the view.
    openMatrix(QStringLiteral("S"));
    QCOMPARE(t.FieldByName(QStringLiteral("kt_4")).AsString(), QStringLiteral("Z"));
    QVERIFY(!t.FindField(QStringLiteral("kt_5")));
    QCOMPARE(inTable(), 1);
    ExecSql(m_dm->DB, QStringLiteral("DROP TABLE pg_temp.divspnew"));
    openMatrix(QStringLiteral("R"));
    QCOMPARE(shown("Sa"), QStringLiteral("0101000,0101001,0101003"));
    QVERIFY(!t.FindField(QStringLiteral("kt_3")));
    QCOMPARE(inTable(), 3);
}

void tst_DMExecutionReportsSpace::pagesOfItems_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("bill");
    QTest::addColumn<int>("shownPage"); // the page built
    QTest::newRow("first page") << 0 << QString() << 2 << 0;
    QTest::newRow("middle page") << 1 << QString() << 2 << 1;
    QTest::newRow("last page, three items") << 2 << QString() << 2 << 2;
    QTest::newRow("past the last: the last") << 7 << QString() << 2 << 2;
    QTest::newRow("typed filter, first page") << 0 << QStringLiteral("Wall") << 2 << 0;
    QTest::newRow("typed filter, last page") << 1 << QStringLiteral("Wall") << 2 << 1;
    QTest::newRow("bill after the last") << 1 << QString() << 3 << 1;
    QTest::newRow("earlier bill") << 2 << QString() << 1 << 2;
}

// A page of items holds exactly the rows of the whole matrix at its place:
// every cell, sum and column alike, and the count of all the items.
void tst_DMExecutionReportsSpace::pagesOfItems()
{
    QFETCH(int, page);
    QFETCH(QString, search);
    QFETCH(int, bill);
    QFETCH(int, shownPage);
    pagedContract();
    pagedReports();
    if (!search.isEmpty())
        m_ui.search = search;
    m_ui.bill = bill;
    select(QStringLiteral("G"));
    m_ui.itemPageSize = 10;
    const QStringList whole = wholeMatrix();
    QCOMPARE(whole.size(), search.isEmpty() ? 23 : 11);
    const QStringList spaces = m_dm->DivSpSpaces;
    const QStringList rows = matrixPage(page);
    QCOMPARE(m_ui.itemCount, int(whole.size()));
    QCOMPARE(m_ui.itemPageShown, shownPage);
    QCOMPARE(m_dm->DivSpSpaces, spaces);
    QCOMPARE(rows, whole.mid(shownPage * 10, 10));
    // Another page is built when the pager moves, without a close.
    m_ui.itemPage = 0;
    m_dm->RefreshDivSp();
    QCOMPARE(matrixRows(), whole.mid(0, 10));
    QCOMPARE(m_ui.itemPageShown, 0);
    // A new build returns to the page of the item the view was on.
    m_dm->ReturnToSa = whole.last()
                           .section(QLatin1String("|Sa="), 1, 1, QString::SectionCaseInsensitiveSeps)
                           .section(QLatin1Char('|'), 0, 0);
    QVERIFY(!m_dm->ReturnToSa.isEmpty());
    QCOMPARE(matrixPage(0), whole.mid((whole.size() - 1) / 10 * 10, 10));
    QCOMPARE(m_ui.itemPageShown, (int(whole.size()) - 1) / 10);
    QCOMPARE(m_dm->Tb_DivSp->FieldByName(QStringLiteral("Sa")).AsString(), m_dm->ReturnToSa);
    m_dm->ReturnToSa.clear();
}

void tst_DMExecutionReportsSpace::pageFiguresWithDiscounts_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("first page") << 0;
    QTest::newRow("middle page") << 1;
    QTest::newRow("last page") << 2;
}

// A page's items carry the figures of their price lookups (the contract's
// discount, a discount of the item's building, an item charged to another
// contract) as a build of every item gives them.
void tst_DMExecutionReportsSpace::pageFiguresWithDiscounts()
{
    QFETCH(int, page);
    pagedContract();
    pagedReports();
    auto back = qScopeGuard([&] {
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Hoz_Han=NULL WHERE Tpr='G';"
                                  "DELETE FROM nuk.ctMivnim WHERE Tpr='G';"
                                  "UPDATE nuk.ctKK SET TprLeHiyuv=NULL WHERE Tpr='G';"
                                  "UPDATE nuk.Tpr SET Hoz_KblName=NULL WHERE Tpr='S'"));
    });
    m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Hoz_Han=12.5 WHERE Tpr='G';"
                              "INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Han) SELECT 'P1','G',v,'01',7 FROM "
                              "generate_series(0,2) v;"
                              "UPDATE nuk.ctKK SET TprLeHiyuv='S' WHERE Tpr='G' AND right(Sa,1) IN ('2','5');"
                              "UPDATE nuk.Tpr SET Hoz_KblName='Builder' WHERE Tpr='S'"));
    m_ui.bill = 3;
    select(QStringLiteral("G"));
    m_ui.itemPageSize = 10;
    const QStringList whole = wholeMatrix();
    QCOMPARE(whole.size(), 23);
    // The contract's 12.5 % and the building's 7 %, one after the other.
    QVERIFY(whole.at(1).contains(QStringLiteral("|ahuzhan=18.625|")));
    QVERIFY(whole.at(1).contains(QStringLiteral("|teurtprlehiyuv=Spaces- Builder|")));
    const QStringList rows = matrixPage(page);
    QVERIFY(m_dm->DivSpItemsByKey);
    QCOMPARE(m_ui.itemPageShown, page);
    QCOMPARE(rows, whole.mid(page * 10, 10));
}

void tst_DMExecutionReportsSpace::pageAfterWrites_data()
{
    QTest::addColumn<bool>("bySpace");
    QTest::addColumn<bool>("otherUser");
    QTest::newRow("by item") << false << false;
    QTest::newRow("by space") << true << false;
    QTest::newRow("by item, another user writing") << false << true;
    QTest::newRow("by space, another user writing") << true << true;
}

// A write on the middle page: the row (rows) shown after it equal a new
// build, the page and the whole matrix agree; another user's write held
// open meanwhile on the same page is kept beside it.
void tst_DMExecutionReportsSpace::pageAfterWrites()
{
    QFETCH(bool, bySpace);
    QFETCH(bool, otherUser);
    pagedContract();
    pagedReports();
    select(QStringLiteral("G"));
    m_ui.itemPageSize = 10;
    matrixPage(1);
    const int a = columnOf(QStringLiteral("A")), b = columnOf(QStringLiteral("B"));
    QVERIFY(a > 0 && b > 0);
    TNukTable &t = *m_dm->Tb_DivSp;
    QVERIFY(t.Locate(QStringLiteral("Sa"), QStringLiteral("0101014")));
    std::unique_ptr<OtherUserTransaction> other;
    if (otherUser)
        other = std::make_unique<OtherUserTransaction>(
            *m_db, QStringList{QStringLiteral("DELETE FROM nuk.ctDivSp WHERE Tpr='G' AND Sa='0101012' AND Sp='B' AND Num=2"),
                               QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                              "('P1','G',2,'0101012','B',7)")});
    if (bySpace) {
        m_ui.percentText = QStringLiteral("30");
        QStringList reasons;
        QCOMPARE(m_dm->SetSpaceCompletionColumn(QStringLiteral("Sp_%1").arg(a), false, reasons), 0);
    } else {
        t.Edit();
        t.FieldByName(QStringLiteral("Sp_%1").arg(a)).SetAsFloat(30);
        t.Post();
    }
    if (other)
        QCOMPARE(other->Finish(), QString());
    const QStringList shown = matrixRows();
    QCOMPARE(m_db->value(QStringLiteral("SELECT Kam FROM nuk.ctDivSp WHERE Tpr='G' AND Sa='0101014' AND Sp='A' AND "
                                        "Num=2")).toDouble(),
             0.3 * 15);
    // The other user's cell shows after the next build; this user's row as
    // it was shown.
    const QStringList page = matrixPage(1);
    const QStringList whole = wholeMatrix();
    QCOMPARE(page, whole.mid(10, 10));
    QCOMPARE(shown.at(3), page.at(3)); // 0101014
    if (!otherUser)
        QCOMPARE(shown, page);
    else
        QVERIFY2(page.at(1).contains(QStringLiteral("|xx_%1=1|").arg(b)), qPrintable(page.at(1)));
}

void tst_DMExecutionReportsSpace::listsOfTheOpen_data()
{
    QTest::addColumn<QString>("write");
    QTest::newRow("as made") << QString();
    QTest::newRow("item added in a new space")
        << "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit) VALUES "
           "('P1','K',0,'0101030','Added','M',1,1,1,1,1,1);"
           "INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','K',0,'0101030','A',1),('P1','K',0,'0101030','Q',2)";
    QTest::newRow("item deleted") << "DELETE FROM nuk.ctKam WHERE Tpr='K' AND Num=0 AND Sa='0101004';"
                                     "DELETE FROM nuk.ctKK WHERE Tpr='K' AND Num=0 AND Sa='0101004'";
    QTest::newRow("item left without space rows") << "DELETE FROM nuk.ctKam WHERE Tpr='K' AND Num=0 AND Sa='0101007'";
    QTest::newRow("space emptied") << "DELETE FROM nuk.ctKam WHERE Tpr='K' AND Num=0 AND Sp='B'";
    QTest::newRow("space rows of a version only") << "DELETE FROM nuk.ctKam WHERE Tpr='K' AND Num=0 AND Sp='C'";
}

// The open of a matrix of the next bill without a condition lists the
// spaces (numbered, described) and the items (numbered) the contract's live
// space rows give, whatever was written to them since they were made.
void tst_DMExecutionReportsSpace::listsOfTheOpen()
{
    QFETCH(QString, write);
    // K: 12 items, in spaces A, B, C of versions 0 to 2.
    itemsInSpaces(QStringLiteral("K"), 12, QStringLiteral("('A'),('B'),('C')"), QStringLiteral("i%3<>0 OR x.Sp<>'C'"));
    if (!write.isEmpty())
        m_db->exec(write);
    select(QStringLiteral("K"));
    // The bill after the last: the live rows.
    m_ui.bill = 3;
    m_ui.itemPageSize = 5;
    matrixPage(0);
    // As the space rows of the live version give them.
    const QString deleted = QStringLiteral("<מחוק>");
    const QString spaces = m_db->value(QStringLiteral(
        "SELECT string_agg(n||':'||x.Sp||':'||COALESCE(c.Teur,'%1'),',' ORDER BY n) FROM (SELECT row_number() OVER"
        " (ORDER BY Sp) AS n,Sp FROM (SELECT DISTINCT k.Sp FROM nuk.ctKK a JOIN nuk.ctKam k ON (a.Pr=k.Pr AND"
        " a.Tpr=k.Tpr AND a.Num=k.Num AND a.Sa=k.Sa) WHERE a.Pr='P1' AND a.Tpr='K' AND a.Num=0) d) x"
        " LEFT JOIN nuk.tkzSp c ON (c.Pr='P1' AND c.Sp=x.Sp)").arg(deleted)).toString();
    const QString items = m_db->value(QStringLiteral(
        "SELECT string_agg(n||':'||Sa,',' ORDER BY n) FROM (SELECT row_number() OVER (ORDER BY a.Sa) AS n,a.Sa FROM"
        " nuk.ctKK a WHERE a.Pr='P1' AND a.Tpr='K' AND a.Num=0 AND EXISTS (SELECT 1 FROM nuk.ctKam k WHERE k.Pr=a.Pr"
        " AND k.Tpr=a.Tpr AND k.Num=a.Num AND k.Sa=a.Sa)) x")).toString();
    QVERIFY(!spaces.isEmpty() && !items.isEmpty());
    QCOMPARE(SelectString(m_dm->DB, QStringLiteral("SELECT string_agg(Num||':'||Sp||':'||Teur,',' ORDER BY Num) AS Result"
                                                   " FROM TmpSpDivList")),
             spaces);
    QCOMPARE(m_ui.itemCount, int(items.count(QLatin1Char(',')) + 1));
    // Each page lists its own items, numbered by their place: the pages
    // together are the items' list, and each page is the whole matrix's
    // rows at its place.
    const int count = m_ui.itemCount;
    const QStringList whole = wholeMatrix();
    QStringList listed;
    for (int p = 0; p * 5 < count; ++p) {
        const QStringList page = matrixPage(p);
        QCOMPARE(m_ui.itemPageShown, p);
        QCOMPARE(page, whole.mid(p * 5, 5));
        listed << SelectString(m_dm->DB, QStringLiteral("SELECT string_agg(Num||':'||Sa,',' ORDER BY Num) AS Result"
                                                        " FROM TmpDivSpItems"));
    }
    QCOMPARE(listed.join(QLatin1Char(',')), items);
}

void tst_DMExecutionReportsSpace::pageMovesFollowWrites_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("write");
    const QString add = QStringLiteral(
        "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit) VALUES ('P1','N',0,'%1','Added','M',1,"
        "1,1,1,1,1);INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','N',0,'%1','A',1)");
    const QString remove = QStringLiteral("DELETE FROM nuk.ctKam WHERE Tpr='N' AND Num=0 AND Sa='%1'");
    // N: 23 items 0101001 to 0101023 on pages of 5 (the last of 3).
    for (const auto &[name, from, to] : {std::tuple{"next", 1, 2}, {"back", 2, 1}, {"last", 0, 4}, {"first", 3, 0},
                                         {"two on", 0, 2}, {"two back", 4, 2}}) {
        QTest::addRow("%s, nothing written", name) << from << to << QString();
        QTest::addRow("%s, an item added before", name) << from << to << add.arg(QStringLiteral("0101000"));
        QTest::addRow("%s, an item deleted before", name) << from << to << remove.arg(QStringLiteral("0101001"));
    }
    QTest::newRow("next, an item added on the page shown") << 1 << 2 << add.arg(QStringLiteral("0101007a"));
    QTest::newRow("back, the page's first item deleted") << 2 << 1 << remove.arg(QStringLiteral("0101011"));
    QTest::newRow("next, the page's last item deleted") << 1 << 2 << remove.arg(QStringLiteral("0101010"));
    QTest::newRow("last, items deleted after the page")
        << 0 << 4 << QString(remove.arg(QStringLiteral("0101021")) + QLatin1Char(';') + remove.arg(QStringLiteral("0101022")));
    QTest::newRow("to the last, which is gone: the new last") << 2 << 4
                                                              << QStringLiteral("DELETE FROM nuk.ctKam WHERE Tpr='N' AND "
                                                                                "Num=0 AND Sa>'0101019'");
    QTest::newRow("next, another contract's item added") << 1 << 2
                                                         << QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) "
                                                                           "VALUES ('P1','S',0,'0101001','Q',1)");
}

// A move to another page of items, without a close, shows the items at
// that place of the list as it is now: what a new open shows, whatever was
// added or deleted since the page shown was built. The item found on
// another page is found in the list as it is now as well.
void tst_DMExecutionReportsSpace::pageMovesFollowWrites()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, write);
    itemsInSpaces(QStringLiteral("N"), 23, QStringLiteral("('A'),('B')"), QStringLiteral("i%2<>0 OR x.Sp<>'B'"));
    m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT Pr,Tpr,3,Sa,Sp,1 FROM nuk.ctKam "
                              "WHERE Tpr='N' AND Num=0 AND right(Sa,1) IN ('3','8')"));
    auto back = qScopeGuard([&] { m_db->exec(QStringLiteral("DELETE FROM nuk.ctKam WHERE Tpr='S' AND Sp='Q'")); });
    select(QStringLiteral("N"));
    m_ui.bill = 3;
    m_ui.itemPageSize = 5;
    matrixPage(from);
    QCOMPARE(m_ui.itemPageShown, from);
    if (!write.isEmpty())
        m_db->exec(write);
    m_ui.itemPage = to;
    m_dm->RefreshDivSp();
    const QStringList moved = matrixRows();
    const int shown = m_ui.itemPageShown, count = m_ui.itemCount;
    const QStringList spaces = m_dm->DivSpSpaces;
    const QStringList whole = wholeMatrix();
    QCOMPARE(count, int(whole.size()));
    QCOMPARE(shown, std::min(to, (count - 1) / 5));
    QCOMPARE(spaces, m_dm->DivSpSpaces);
    QCOMPARE(moved, whole.mid(shown * 5, 5));
    // Found on another page: the page of the first item from the list now.
    matrixPage(0);
    const auto saOf = [](const QString &row) {
        return row.section(QLatin1String("|Sa="), 1, 1, QString::SectionCaseInsensitiveSeps).section(QLatin1Char('|'), 0, 0);
    };
    const int at = int(whole.size()) - 2;
    // The page of the first row that holds the text; -1 for none.
    const auto pageWith = [&](const QString &text) {
        for (int r = 0; r < whole.size(); ++r)
            if (whole.at(r).contains(text, Qt::CaseInsensitive))
                return r / 5;
        return -1;
    };
    QCOMPARE(TExecutionMatrixPages::PageOf(*m_dm, QStringLiteral("Sa"), saOf(whole.at(at)), true), at / 5);
    QCOMPARE(TExecutionMatrixPages::PageOf(*m_dm, QStringLiteral("Sa"), QStringLiteral("010102")),
             pageWith(QStringLiteral("|Sa=010102")));
    QCOMPARE(TExecutionMatrixPages::PageOf(*m_dm, QStringLiteral("Teur"), QStringLiteral("item 2")),
             pageWith(QStringLiteral("|Teur=Item 2")));
    QCOMPARE(TExecutionMatrixPages::PageOf(*m_dm, QStringLiteral("Sa"), QStringLiteral("9")), -1);
    // Back from another view: the page of that item.
    m_dm->ReturnToSa = saOf(whole.at(at));
    QCOMPARE(matrixPage(0), whole.mid(at / 5 * 5, 5));
    m_dm->ReturnToSa.clear();
}

// What must reach every item (a printed form, a fill of a column) builds
// the matrix whole while it asks, from a page and back to one.
void tst_DMExecutionReportsSpace::wholeWhileAsked()
{
    pagedContract();
    pagedReports();
    select(QStringLiteral("G"));
    m_ui.itemPageSize = 10;
    const QStringList whole = wholeMatrix();
    QCOMPARE(matrixPage(1), whole.mid(10, 10));
    {
        const TWholeExecutionMatrix all(*m_dm);
        const TWholeExecutionMatrix nested(*m_dm);
        m_dm->RefreshDivSp();
        QCOMPARE(matrixRows(), whole);
        QCOMPARE(m_dm->DivSpItemPage, -1);
    }
    m_dm->RefreshDivSp();
    QCOMPARE(matrixRows(), whole.mid(10, 10));
    QCOMPARE(m_dm->DivSpItemPage, 1);
}

void tst_DMExecutionReportsSpace::totalsOfTheBill_data()
{
    QTest::addColumn<int>("bill");
    QTest::addColumn<QStringList>("pricing");
    // Discounts of the building, the chapter and the contract, an item that
    // takes none, and a price of the previous version (bill 2's previous
    // amounts are priced by version 1): the figures of every space row.
    const QStringList discounts{
        QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Teur,Han) SELECT 'P1','G',v,'01','North',10+v FROM "
                       "generate_series(0,2) v"),
        QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur,Han) SELECT 'P1','G',v,'01','01','Walls',5 FROM "
                       "generate_series(0,2) v"),
        QStringLiteral("UPDATE nuk.Tpr SET Hoz_Han=3 WHERE Tpr='G'"),
        QStringLiteral("UPDATE nuk.ctKK SET DoHan=0 WHERE Tpr='G' AND right(Sa,1) IN ('5','0')"),
        QStringLiteral("UPDATE nuk.ctKK SET Prc=Prc+0.37 WHERE Tpr='G' AND Num=1")};
    // Prices rounded to one decimal and each space row's amount to whole
    // shekels: rounding per item or per bill gives other totals.
    const QStringList rounded
        = discounts + QStringList{QStringLiteral("UPDATE nuk.Tpr SET Hoz_HanEigul=1,Hoz_AlutEigul=0 WHERE Tpr='G'")};
    for (int bill : {2, 7}) {
        const char *reads = bill == 2 ? "reports read in one pass" : "reports read per cell";
        QTest::addRow("%s", reads) << bill << QStringList();
        QTest::addRow("%s, discounts", reads) << bill << discounts;
        QTest::addRow("%s, discounts and roundings", reads) << bill << rounded;
    }
    // The next bill, 3, read from the figures kept per item: its previous
    // amounts are priced by version 2, as the live contract, or otherwise
    // for some items (a price, a building's discount), or not at all for
    // items missing from it; some cells have reports of bill 3 itself.
    const QString ownReports = QStringLiteral(
        "INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam,BtzHelki) SELECT Pr,Tpr,3,Sa,Sp,Kam*3/4,NULL FROM nuk.ctKam WHERE "
        "Tpr='G' AND Num=0 AND (CAST(right(Sa,2) AS int)+length(Sp))%2=0");
    QTest::addRow("next bill") << 3 << QStringList{ownReports};
    QTest::addRow("next bill, discounts and roundings") << 3 << rounded + QStringList{ownReports};
    QTest::addRow("next bill, previous version priced otherwise")
        << 3
        << rounded
               + QStringList{ownReports,
                             QStringLiteral("UPDATE nuk.ctKK SET Prc=Prc+0.37 WHERE Tpr='G' AND Num=2 AND right(Sa,1) IN "
                                            "('1','2')"),
                             QStringLiteral("UPDATE nuk.ctMivnim SET Han=30 WHERE Tpr='G' AND Num=2")};
    QTest::addRow("next bill, items missing from the previous version")
        << 3 << QStringList{QStringLiteral("DELETE FROM nuk.ctKK WHERE Tpr='G' AND Num=2 AND right(Sa,1)='3'")};
}

// The bill's totals over every item and space: the reports in force at the
// bill and before it, priced, however the reports are read.
void tst_DMExecutionReportsSpace::totalsOfTheBill()
{
    QFETCH(int, bill);
    QFETCH(QStringList, pricing);
    pagedContract();
    pagedReports();
    // The contract is shared by the other cases: its prices as they were.
    const auto plain = [&] {
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctDivSp WHERE Tpr='G' AND Num=3"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit) SELECT "
                                  "Pr,Tpr,2,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit FROM nuk.ctKK a WHERE Tpr='G' AND "
                                  "Num=0 AND NOT EXISTS (SELECT 1 FROM nuk.ctKK b WHERE b.Tpr='G' AND b.Num=2 AND "
                                  "b.Sa=a.Sa)"));
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctMivnim WHERE Tpr='G'"));
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctPrk WHERE Tpr='G'"));
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Hoz_Han=Null,Hoz_HanEigul=Null,Hoz_AlutEigul=Null WHERE Tpr='G'"));
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET DoHan=1,Prc=5+CAST(right(Sa,3) AS int) WHERE Tpr='G'"));
    };
    plain();
    const auto restore = qScopeGuard(plain);
    for (const QString &statement : pricing)
        m_db->exec(statement);
    select(QStringLiteral("G"));
    m_ui.bill = bill;
    m_ui.itemPageSize = 10;
    matrixPage(1);
    m_dm->ExecutionTotalsKey.clear();
    m_dm->ShowDivTotals(m_dm->DivSpFilterKey, bill);
    // Each cell's newest report up to the bill and below it, each space
    // row priced on its own at the version's price after the building's,
    // chapter's and contract's discounts (the levels cut from the code),
    // the price and then the amount rounded where the contract says. Bill
    // 2 (the last bill) is priced by its own version and the amounts before
    // it by version 1; a bill beyond the last by the live contract.
    const auto sum = [&](const QString &bound, int version) {
        return m_db
            ->value(QStringLiteral(
                        "SELECT COALESCE(SUM(CASE WHEN t.Hoz_AlutEigul IS NULL THEN x.Amount ELSE "
                        "round(CAST(x.Amount AS numeric),t.Hoz_AlutEigul) END),0) FROM (SELECT r.Kam*CASE WHEN "
                        "t.Hoz_HanEigul IS NULL THEN x.Net ELSE round(CAST(x.Net AS numeric),t.Hoz_HanEigul) END AS Amount "
                        "FROM (SELECT DISTINCT ON (Sa,Sp) Sa,Sp,Kam FROM nuk.ctDivSp WHERE Tpr='G' AND Num%1 ORDER BY "
                        "Sa,Sp,Num DESC) r JOIN nuk.ctKK a ON (a.Tpr='G' AND a.Num=%2 AND a.Sa=r.Sa) JOIN nuk.ctKam k ON "
                        "(k.Tpr='G' AND k.Num=0 AND k.Sa=r.Sa AND k.Sp=r.Sp) JOIN nuk.Tpr t ON (t.Tpr='G' AND t.Num=a.Num) "
                        "LEFT JOIN nuk.ctMivnim m ON (m.Tpr='G' AND m.Num=a.Num AND m.Mivne=left(a.Sa,2)) LEFT JOIN "
                        "nuk.ctPrk p ON (p.Tpr='G' AND p.Num=a.Num AND p.Mivne=left(a.Sa,2) AND p.Prk=substr(a.Sa,3,2)) "
                        "CROSS JOIN LATERAL (SELECT a.Prc*CASE WHEN a.DoHan=0 THEN 1 ELSE (1-COALESCE(m.Han,0)/100)*"
                        "(1-COALESCE(p.Han,0)/100)*(1-COALESCE(t.Hoz_Han,0)/100) END AS Net) x) x JOIN nuk.Tpr t ON "
                        "(t.Tpr='G' AND t.Num=%2)")
                        .arg(bound)
                        .arg(version))
            .toDouble();
    };
    const int last = 2;
    const double cumulative = sum(QStringLiteral("<=%1").arg(bill), bill <= last ? bill : 0),
                 before = sum(QStringLiteral("<%1").arg(bill), bill <= last + 1 ? bill - 1 : 0);
    QVERIFY(cumulative > 0);
    // As shown: whole shekels (the contract's amount digits).
    QCOMPARE(m_ui.totals.second, std::round(cumulative));
    QCOMPARE(m_ui.totals.first, std::round(cumulative - before));
}

QTEST_GUILESS_MAIN(tst_DMExecutionReportsSpace)
#include "tst_DMExecutionReportsSpace.moc"

// The item × space matrix: its columns and pages of spaces, and the
// write-back of its rows to the items and their space quantities.
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/ExecutionMatrixPages.h"
#include "dizidu/contracts/WholeExecutionMatrix.h"
#include "dizidu/planning/DM_tkz.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/TestDatabase.h"

#include <QHash>
#include <QSet>
#include <QTest>
#include <memory>

namespace {

// Stands in for the contract windows. Its fields work both ways: a test sets the answers the data
// module will ask for (page positions, page size, denied rights) and afterwards reads what the
// module reported (messages, captions, totals, pager state). Answers have to be set before the
// matrix is opened, because they are asked for while it is built.
class MatrixUi : public QuietContractsUi
{
public:
    QStringList messages;
    bool pagesShown = false;
    // The highest page position, counted from 0, so 101 spaces on two pages give 1. The initial -1
    // cannot be mistaken for a reported value.
    int pagesMaximum = -1;
    int position = 0;
    QStringList captions;
    // HasRight lowers the asked name before the lookup, so an entry written here with a capital
    // letter would match nothing and the right would be granted.
    QSet<QString> denied; // rights the user lacks (lower case)
    void ShowMessage(const QString &text) override { messages << text; }
    bool HasRight(TDatabase *, const QString &column) override { return !denied.contains(column.toLower()); }
    void ShowSpacePages(bool visible, int maximum) override
    {
        pagesShown = visible;
        pagesMaximum = maximum;
    }
    int SpacePagePosition() override { return position; }
    // The data module writes to the same field the test sets, so after an opening the position may
    // differ from the one asked for.
    void SetSpacePagePosition(int p) override { position = p; }
    void BuildMatrixHeader(const QStringList &c, const QString &) override { captions = c; }
    QStringList totals; // the BoQ totals shown
    void ShowBoqTotal(const QString &text) override { totals << text; }
    // The matrix's pages of items (none unless a test sets their size).
    int itemPageSize = 0, itemPage = 0, itemCount = -1, itemPageShown = -1;
    // The item pager is answered for the BoQ matrix alone; another matrix gets size 0, which means
    // no paging, and page 0. Without this split, a page set for the BoQ would also cut the rows of
    // other matrices.
    int MatrixItemPageSize(TItemMatrix m) override { return m == TItemMatrix::Boq ? itemPageSize : 0; }
    int MatrixItemPagePosition(TItemMatrix m) override { return m == TItemMatrix::Boq ? itemPage : 0; }
    void SetMatrixItemPagePosition(int p, TItemMatrix m) override
    {
        if (m == TItemMatrix::Boq)
            itemPage = p;
    }
    void ShowMatrixItemPages(int count, int p, TItemMatrix m) override
    {
        // A report about another matrix is dropped, so that itemCount and itemPageShown still
        // describe the BoQ matrix when the test reads them.
        if (m != TItemMatrix::Boq)
            return;
        itemCount = count;
        itemPageShown = p;
    }
};

} // namespace

// Most tests follow one path: init() stores contract T1, openMatrix() builds Tb_KamInSp from it,
// the test edits and posts through that dataset, and the outcome is read back in three places.
// These are the open row, the space rows in ctKam (stored()) and the item's own quantity in ctKK
// (itemKam()). Comparing them shows whether the write-back kept the item's quantity equal to the
// sum of its spaces.
class tst_DMSpaceMatrix : public QObject
{
    Q_OBJECT
private:
    // Members are destroyed in reverse order, so the data module goes before the interface object
    // and the database it was working with. Keep m_dm declared last.
    std::unique_ptr<TestDatabase> m_db;
    MatrixUi m_ui;
    std::unique_ptr<TDM> m_dm;

    QVariant value(const QString &sql) { return m_db->value(sql); }
    TNukTable *matrix() { return m_dm->Tb_KamInSp; }
    // The column of space sp in the open matrix.
    TField &cell(const QString &sp)
    {
        // Matrix columns are named by position, Sp_1, Sp_2 and so on in the order of Tb_SpList,
        // and not by space code. The position counts within the page shown: with X097 and X098 as
        // the page's spaces, X098 is Sp_2. The search moves the current record of Tb_SpList.
        int k = 0;
        for (m_dm->Tb_SpList->First(); !m_dm->Tb_SpList->Eof(); m_dm->Tb_SpList->Next()) {
            ++k;
            if (m_dm->Tb_SpList->FieldByName(QStringLiteral("Sp")).AsString() == sp)
                return matrix()->FieldByName(QStringLiteral("Sp_") + QString::number(k));
        }
        // Throwing makes a missing column fail the test at once, where a fallback column would let
        // it read or write the wrong space.
        throw NukError(QStringLiteral("no column for ") + sp);
    }
    // Reads item 0101 straight from the table, past the open matrix. A null result is how the
    // tests recognise that the space row is gone; a stored 0 comes back as a value that is not
    // null.
    QVariant stored(const QString &sp)
    {
        return value(QStringLiteral("SELECT Kam FROM nuk.ctKam WHERE Tpr='T1' AND Sa='0101' AND Num=0 AND Sp='%1'")
                         .arg(sp));
    }
    // A null quantity also reads as 0 here, so this helper cannot tell an empty quantity from a
    // zero one.
    double itemKam() { return value(QStringLiteral("SELECT Kam FROM nuk.ctKK WHERE Tpr='T1' AND Sa='0101'")).toDouble(); }
    void addSpaces(int count)
    {
        // The zero padding makes code order equal number order (X009 before X010), and the X puts
        // these after S1 to S3. With the three spaces of init(), X097 is therefore the 100th space
        // and X098 the 101st.
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur,Sug) SELECT 'P1','X'||lpad(CAST(g AS text),3,'0'),"
                                  "'Space '||CAST(g AS text),3 FROM generate_series(1,%1) g")
                       .arg(count));
    }
    // 250 more items, 1000 to 1249, each with its number as its quantity
    // in S1 (and in S3 for the odd ones): 252 items in code order, the
    // first two 0101 and 0102.
    void addItems()
    {
        // The price is 2 and the quantity equals the last three digits: item 1150 has 150. Item
        // 1000 gets the quantity 0 and still has a space row in S1, holding 0.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum) SELECT 'P1','T1',0,"
                                  "CAST(1000+i AS text),'Item '||CAST(i AS text),'m',2,i,2,1 FROM generate_series(0,249) i"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','T1',0,CAST(1000+i AS text),"
                                  "'S1',i FROM generate_series(0,249) i"));
        // The S3 rows hold 1 each and exist for the 125 odd items only, which gives the space
        // filter a set it can be counted against. The quantity in ctKK is not raised by them, so
        // tests that check a stored sum use an even item such as 1150.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','T1',0,CAST(1000+i AS text),"
                                  "'S3',1 FROM generate_series(0,249) i WHERE i%2=1"));
        // Setting the size is what turns item paging on, so tests that do not call addItems() work
        // with a matrix in one piece.
        m_ui.itemPageSize = 100;
    }
    // Walks the whole dataset and leaves it at its end; a test that goes on to edit has to locate
    // its row again.
    QStringList codes()
    {
        QStringList list;
        for (matrix()->First(); !matrix()->Eof(); matrix()->Next())
            list << matrix()->FieldByName(QStringLiteral("Sa")).AsString();
        return list;
    }
    // Opens the matrix of T1 and stands on item 0101, the row most tests edit. That item is on the
    // first item page, so a test that starts on a later page calls OpenKamInSp itself: the Locate
    // below would fail there. A failed check returns from this helper only, and the calling test
    // runs on.
    void openMatrix(bool paged = true)
    {
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
        m_dm->OpenKamInSp(paged);
        QVERIFY(matrix()->Locate(QStringLiteral("Sa"), QStringLiteral("0101")));
    }

private Q_SLOTS:
    // The price lock of reported items is the planning facet's rule.
    void initTestCase() { InstallPlanningFacet(); }
    // Runs before every test function and again for each data row, so no row sees what an earlier
    // one stored.
    void init()
    {
        HebrewInterface = true;
        // The interface is reset in place and not replaced, since the data module made below is
        // given this same object and the tests read their results from it.
        m_ui = MatrixUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // The customer number is cached outside the database and would survive from one test to
        // the next. kindChangeNeedsTheRight works under number 1070, which must not leak into the
        // tests after it.
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        // Codes of this contract are split by the lengths 2, 2, 0, 0, so 0101 is building 01 and
        // chapter 01 with nothing below. A test that needs deeper codes changes the lengths and
        // reopens Tb_Tpr.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,Status,DivOver100Int,MivneLen,PrkLen,"
                                  "TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa) VALUES "
                                  "('P1','T1',0,2,1,1,1,2,2,0,0,1,1,0,0)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur,Sug) VALUES ('P1','S1','Flat 1',1),"
                                  "('P1','S2','Flat 2',1),('P1','S3','Shop',2)"));
        // Item 0101 opens with 12 at price 10, a cost of 120, and its 12 matches the 5 + 7 of the
        // space rows below. Item 0102 has no quantity, so it adds nothing to a total until a test
        // gives it some.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum) VALUES "
                                  "('P1','T1',0,'0101','Walls','m',2,12,10,1),('P1','T1',0,'0102','Floors','m',2,0,5,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                  "('P1','T1',0,'0101','S1',5),('P1','T1',0,'0101','S2',7)"));
        m_dm->Projects->OpenProjects();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        // The contracts are opened once P1 is the current project; openMatrix() then finds T1
        // among them.
        m_dm->Tb_Tpr->Open();
    }
    void cleanup()
    {
        // The data module is dropped first, while the database its datasets were opened on still
        // exists.
        m_dm.reset();
        m_db.reset();
        HebrewInterface = true;
    }

    void columnsAreTheSpaces()
    {
        openMatrix();
        QCOMPARE(m_dm->Tb_SpList->RecordCount(), 3);
        QCOMPARE(cell(QStringLiteral("S1")).AsFloat(), 5.0);
        QCOMPARE(cell(QStringLiteral("S2")).AsFloat(), 7.0);
        // S3 has no row for this item, so its cell is empty and not 0. The difference matters on
        // saving, where an empty cell and a 0 are stored differently.
        QVERIFY(cell(QStringLiteral("S3")).IsNull());
        QCOMPARE(cell(QStringLiteral("S3")).DisplayLabel, QStringLiteral("Shop"));
        QCOMPARE(matrix()->FieldByName(QStringLiteral("Kam")).AsFloat(), 12.0);
        // The header is given the space codes, while the column's own label, checked above, is the
        // space's description. The first three captions are the item, the price and the total.
        QCOMPARE(m_ui.captions, (QStringList{"סעיף", "מחיר", "סה\"כ", "S1", "S2", "S3"}));
    }

    // A space that holds quantities but left the project's list is a column
    // titled "<Deleted>" while no space filter is set.
    void deletedSpaceStillShows()
    {
        // Only the project's list loses S2; the row of 7 in ctKam stays. The columns therefore
        // cannot come from the project's list alone, or this quantity would count in the item's
        // total with no cell to show it.
        m_db->exec(QStringLiteral("DELETE FROM nuk.tkzSp WHERE Sp='S2'"));
        openMatrix();
        QCOMPARE(cell(QStringLiteral("S2")).DisplayLabel, QStringLiteral("<מחוק>"));
        QCOMPARE(cell(QStringLiteral("S2")).AsFloat(), 7.0);
    }

    // 100 spaces in the list (3 + 97) need no pages; with one more, page 1
    // holds the spaces numbered 100 and 101.
    void pagesOfOneHundredSpaces_data()
    {
        QTest::addColumn<int>("more");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("columns");
        QTest::newRow("100 spaces") << 97 << false << 100;
        // Spaces are numbered from 1 and the second page starts at number 100, so 101 spaces leave
        // 99 for page 0 and put numbers 100 and 101 on page 1.
        QTest::newRow("101 spaces") << 98 << true << 2;
    }
    void pagesOfOneHundredSpaces()
    {
        QFETCH(int, more);
        QFETCH(bool, shown);
        QFETCH(int, columns);
        addSpaces(more);
        // Page 1 is asked for in both rows. With 100 spaces there is no such page, and the request
        // must be ignored: all 100 columns are built.
        m_ui.position = 1;
        openMatrix();
        QCOMPARE(m_ui.pagesShown, shown);
        if (shown)
            QCOMPARE(m_ui.pagesMaximum, 1);
        QCOMPARE(m_dm->Tb_SpList->RecordCount(), columns);
        if (shown) {
            // The list's current record is wherever the opening left it, so it is put on the
            // page's first space before its number is read.
            m_dm->Tb_SpList->First();
            QCOMPARE(m_dm->Tb_SpList->FieldByName(QStringLiteral("Num")).AsInteger(), 100);
        }
        // The item's quantity and total count every space, those of the
        // other page too.
        QVERIFY(matrix()->Locate(QStringLiteral("Sa"), QStringLiteral("0101")));
        // S1 and S2 are on page 0 and have no column here, so 12 cannot come from the visible
        // cells. The cost follows from it: 12 × 10 = 120.
        QCOMPARE(matrix()->FieldByName(QStringLiteral("Kam")).AsFloat(), 12.0);
        QCOMPARE(matrix()->FieldByName(QStringLiteral("Shk")).AsFloat(), 120.0);
    }

    // Clearing a cell deletes its row, 0 keeps a row of 0; the item's total
    // counts the spaces the page or the filter does not show.
    void cellWriteBack_data()
    {
        // An empty text stands for clearing the cell. The hidden S2 holds 7, so the totals are 7
        // with S1 gone, 0 + 7 = 7 with S1 at zero, and 8 + 7 = 15.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("rowKept");
        QTest::addColumn<double>("total");
        QTest::newRow("cleared") << QString() << false << 7.0;
        QTest::newRow("zero") << QStringLiteral("0") << true << 7.0;
        QTest::newRow("changed") << QStringLiteral("8") << true << 15.0;
    }
    void cellWriteBack()
    {
        QFETCH(QString, typed);
        QFETCH(bool, rowKept);
        QFETCH(double, total);
        // Only S1 is a column: S2 is left out by the space filter.
        m_dm->Tb_SpWA->ParamByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
        m_dm->Tb_SpWA->ParamByName(QStringLiteral("Tpr")).SetAsString(QStringLiteral("T1"));
        m_dm->Tb_SpWA->Open();
        // The record Tb_SpWA stands on when the matrix is opened is the filter; nothing is passed
        // to OpenKamInSp. Its parameters, its opening and this Locate must therefore all come
        // before openMatrix().
        QVERIFY(m_dm->Tb_SpWA->Locate(QStringLiteral("Sp"), QStringLiteral("S1")));
        openMatrix();
        QCOMPARE(m_dm->Tb_SpList->RecordCount(), 1);
        matrix()->Edit();
        if (typed.isEmpty())
            cell(QStringLiteral("S1")).Clear();
        else
            cell(QStringLiteral("S1")).SetAsFloat(typed.toDouble());
        matrix()->Post();
        QCOMPARE(!stored(QStringLiteral("S1")).isNull(), rowKept);
        if (rowKept)
            QCOMPARE(stored(QStringLiteral("S1")).toDouble(), typed.toDouble());
        QCOMPARE(itemKam(), total);
        // The write-back must leave the rows of spaces without a column alone. Treating a missing
        // column as an empty cell would delete this one.
        QCOMPARE(stored(QStringLiteral("S2")).toDouble(), 7.0);
    }

    // The BoQ total shown after a row's write-back is the contract's total
    // with the new quantities, whether the total shown before was current
    // (carried by the row's difference) or not (summed again).
    void totalAfterWriteBack_data()
    {
        QTest::addColumn<bool>("totalShownBefore");
        QTest::newRow("total current") << true;
        QTest::newRow("no total yet") << false;
    }
    void totalAfterWriteBack()
    {
        QFETCH(bool, totalShownBefore);
        // Item 0102 now has 4 in S3 at price 5, which is 20 beside the 120 of item 0101. Its own
        // quantity in ctKK is still 0, so the 140 expected below can come only from the space
        // rows.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',0,'0102','S3',4)"));
        openMatrix();
        if (totalShownBefore) {
            m_dm->ShowKKTotal();
            QCOMPARE(m_dm->KKTotal, 140.0);
        }
        matrix()->Edit();
        cell(QStringLiteral("S1")).SetAsFloat(8);
        cell(QStringLiteral("S3")).SetAsFloat(9);
        matrix()->Post();
        // Item 0101 now has 8 + 7 + 9 = 24 and costs 240; with the 20 of item 0102 this is 260.
        // Carried by the difference it is 140 + (24 - 12) × 10, the same figure.
        QCOMPARE(m_dm->KKTotal, 260.0);
        const QString shown = m_ui.totals.last();
        // Clearing the key makes the next call sum the total afresh, which checks the figure from
        // the write-back against the stored rows, both as a number and as the text shown.
        m_dm->KKTotalsKey.clear();
        m_dm->ShowKKTotal();
        QCOMPARE(m_ui.totals.last(), shown);
        QCOMPARE(m_dm->KKTotal, 260.0);
    }

    // Two users edit different cells of one row: both changes stay. The
    // same cell changed meanwhile is refused, and the row stays in edit.
    void otherUsersCellsSurvive()
    {
        openMatrix();
        // The matrix was opened before this change and still holds 7 for S2. Writing back every
        // cell of the row would put the 7 over the other user's 70.
        m_db->exec(QStringLiteral("UPDATE nuk.ctKam SET Kam=70 WHERE Tpr='T1' AND Sa='0101' AND Sp='S2'"));
        matrix()->Edit();
        cell(QStringLiteral("S1")).SetAsFloat(6);
        matrix()->Post();
        QCOMPARE(stored(QStringLiteral("S1")).toDouble(), 6.0);
        QCOMPARE(stored(QStringLiteral("S2")).toDouble(), 70.0);
        // 6 + 70: the item's quantity is summed from the stored rows. Summing the cells of the
        // open row would have given 13.
        QCOMPARE(itemKam(), 76.0);

        // The open row remembers 6 as the old value of S1 while the table now has 60. The update
        // looks for the old value, finds no row and fails.
        m_db->exec(QStringLiteral("UPDATE nuk.ctKam SET Kam=60 WHERE Tpr='T1' AND Sa='0101' AND Sp='S1'"));
        matrix()->Edit();
        cell(QStringLiteral("S1")).SetAsFloat(1);
        try {
            matrix()->Post();
            QFAIL("the other user's change was overwritten");
        } catch (const NukError &e) {
            QVERIFY(e.message().startsWith(QStringLiteral("Update failed, Rows Affected: 0")));
        }
        // After the refusal the typed 1 is still in the row, so the user's entry is not lost. The
        // item's quantity is still 76: the direct update touched the space row alone, and the
        // refused save wrote nothing.
        QCOMPARE(matrix()->State(), TDataSetState::dsEdit);
        QCOMPARE(cell(QStringLiteral("S1")).AsFloat(), 1.0);
        QCOMPARE(stored(QStringLiteral("S1")).toDouble(), 60.0);
        QCOMPARE(itemKam(), 76.0);
    }

    void duplicateCodeIsRefused()
    {
        openMatrix();
        matrix()->Append();
        matrix()->FieldByName(QStringLiteral("Sa")).SetAsString(QStringLiteral("0102"));
        matrix()->FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("again"));
        matrix()->FieldByName(QStringLiteral("Ym")).SetAsString(QStringLiteral("m"));
        // A quantity is typed along with the duplicate code so that the test can see that no space
        // row is written for the existing item 0102.
        cell(QStringLiteral("S3")).SetAsFloat(4);
        QVERIFY_THROWS_EXCEPTION(NukAbort, matrix()->Post());
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("קיים סעיף עם קוד זהה."));
        QCOMPARE(matrix()->State(), TDataSetState::dsInsert);
        QCOMPARE(value(QStringLiteral("SELECT Teur FROM nuk.ctKK WHERE Sa='0102'")).toString(), QStringLiteral("Floors"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKam WHERE Sa='0102'")).toInt(), 0);

        // The same row is saved after its code alone is corrected; the texts and the 4 in S3 were
        // kept through the refusal.
        matrix()->FieldByName(QStringLiteral("Sa")).SetAsString(QStringLiteral("0103"));
        matrix()->Post();
        QCOMPARE(value(QStringLiteral("SELECT Kam FROM nuk.ctKK WHERE Sa='0103'")).toDouble(), 4.0);
        QCOMPARE(value(QStringLiteral("SELECT Kam FROM nuk.ctKam WHERE Sa='0103' AND Sp='S3'")).toDouble(), 4.0);
    }

    // A code the contract holds in another letter case is the same item to
    // whoever reads the bill: told when typed, refused at save when another
    // user stored it after the typing or saves it at the same moment (held
    // inside this write); the row stays as typed, no space row is written.
    void codeInOtherCaseIsRefused_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("stored before typing") << "before";
        QTest::newRow("stored after typing") << "after";
        QTest::newRow("saved at once") << "at once";
    }
    void codeInOtherCaseIsRefused()
    {
        QFETCH(QString, when);
        // Letters in item codes have to be allowed for this contract, and Tb_Tpr is reopened so
        // that the data module works with the changed setting.
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET DigitsOnlyInSa=0 WHERE Tpr='T1'"));
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        const QString otherRow = QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum) VALUES "
                                                "('P1','T1',0,'01AB','Other user','m',2,0,5,1)");
        if (when == QLatin1String("before"))
            m_db->exec(otherRow);
        openMatrix();
        matrix()->Append();
        // The code reads left to right inside the Hebrew text.
        const QString message = QStringLiteral("קיים סעיף עם קוד זהה: ") + QChar(0x2066) + QStringLiteral("01.AB")
                                + QChar(0x2069) + QStringLiteral(" (אותו קוד באותיות גדולות או קטנות אחרות).");
        if (when == QLatin1String("before")) {
            // Typing the code is already refused here: the message is shown, the assignment aborts
            // and the field returns to the value it had. The message names the stored spelling,
            // AB, and not the typed one, split by the contract's level lengths into 01.AB.
            const QVariant before = matrix()->FieldByName(QStringLiteral("Sa")).Value();
            QVERIFY_THROWS_EXCEPTION(NukAbort, matrix()->FieldByName(QStringLiteral("Sa")).SetAsString(QStringLiteral("01ab")));
            QCOMPARE(m_ui.messages, QStringList{message});
            QCOMPARE(matrix()->FieldByName(QStringLiteral("Sa")).Value(), before);
            return;
        }
        // In the two remaining cases no such code is visible yet, so typing it passes and the
        // clash has to be caught by Post.
        matrix()->FieldByName(QStringLiteral("Sa")).SetAsString(QStringLiteral("01ab"));
        matrix()->FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("Mine"));
        matrix()->FieldByName(QStringLiteral("Ym")).SetAsString(QStringLiteral("m"));
        cell(QStringLiteral("S3")).SetAsFloat(4);
        if (when == QLatin1String("after"))
            m_db->exec(otherRow);
        std::unique_ptr<OtherUserTransaction> other;
        // The other user's transaction inserts 01AB and holds the lock on that code, so this save
        // has to wait for it to end. Without the lock the save could look for a clash before the
        // other row is visible and then store a second spelling. The wait needs 01AB and 01ab to
        // meet on one lock.
        if (when == QLatin1String("at once"))
            other = std::make_unique<OtherUserTransaction>(
                *m_db, QStringList{otherRow, TDM::ItemCodeLockSql(QStringLiteral("P1"), QStringLiteral("T1"),
                                                                   QStringLiteral("01AB"))});
        QString error;
        try {
            matrix()->Post();
        } catch (const NukError &e) {
            error = e.message();
        }
        if (other) {
            // The other transaction is finished before anything is compared. Waited() confirms
            // that the two saves really overlapped; otherwise this case would prove no more than
            // the one before it.
            const QString otherError = other->Finish();
            QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
            QVERIFY(other->Waited());
        }
        // At save the text arrives in the exception, behind the prefix NukExc_, whereas at typing
        // it went through ShowMessage. If Post succeeds, error stays empty and this comparison
        // fails.
        QCOMPARE(error, QStringLiteral("NukExc_") + message);
        QCOMPARE(matrix()->State(), TDataSetState::dsInsert);
        QCOMPARE(value(QStringLiteral("SELECT string_agg(Sa||':'||Teur, ',' ORDER BY Sa) FROM nuk.ctKK WHERE "
                                      "lower(Sa)='01ab'"))
                     .toString(),
                 QStringLiteral("01AB:Other user"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKam WHERE lower(Sa)='01ab'")).toInt(), 0);
    }

    // An item typed in the matrix gets its building, chapter and
    // sub-chapter rows, as one typed in the item list does.
    void typedItemGetsItsLevels()
    {
        // With the lengths 2, 2, 1, 2 the code 0305207 splits into building 03, chapter 05,
        // sub-chapter 2 and item 07. The general lists are cleared of these two codes first, so
        // that the names found later are the ones inserted here.
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET TatPrkLen=1,SaLen=2,WithTatPrk=1,WithSa=1 WHERE Tpr='T1';"
                                  "DELETE FROM nuk.tkzPakalPrk WHERE Prk='05';"
                                  "INSERT INTO nuk.tkzPakalPrk (Prk,Teur) VALUES ('05','Concrete');"
                                  "DELETE FROM nuk.tkzPakalTatPrk WHERE Prk='05' AND TatPrk='2';"
                                  "INSERT INTO nuk.tkzPakalTatPrk (Prk,TatPrk,Teur) VALUES ('05','2','Columns')"));
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        openMatrix();
        matrix()->Append();
        matrix()->FieldByName(QStringLiteral("Sa")).SetAsString(QStringLiteral("0305207"));
        matrix()->FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("Column C1"));
        matrix()->FieldByName(QStringLiteral("Ym")).SetAsString(QStringLiteral("m3"));
        cell(QStringLiteral("S1")).SetAsFloat(2);
        matrix()->Post();
        QCOMPARE(value(QStringLiteral("SELECT Kam FROM nuk.ctKK WHERE Sa='0305207'")).toDouble(), 2.0);
        // No name was given for the building, so its row gets the word for building followed by
        // the code. The chapter and sub-chapter below take their names from the general lists.
        QCOMPARE(value(QStringLiteral("SELECT string_agg(Mivne||':'||Teur, ',') FROM nuk.ctMivnim WHERE Tpr='T1' "
                                      "AND Num=0"))
                     .toString(),
                 QStringLiteral("03:מבנה 03"));
        QCOMPARE(value(QStringLiteral("SELECT string_agg(Mivne||Prk||':'||Teur, ',') FROM nuk.ctPrk WHERE Tpr='T1' "
                                      "AND Num=0"))
                     .toString(),
                 QStringLiteral("0305:Concrete"));
        QCOMPARE(value(QStringLiteral("SELECT string_agg(Mivne||Prk||TatPrk||':'||Teur, ',') FROM nuk.ctTatPrk WHERE "
                                      "Tpr='T1' AND Num=0"))
                     .toString(),
                 QStringLiteral("03052:Columns"));
    }

    void cellBelowAReportIsRefused()
    {
        // The report of 6 belongs to bill 1 and the contract quantity of 7 to version 0. The limit
        // for the cell is the reported quantity itself: 5 is refused, 6 is accepted.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',1,'0101','S2',6)"));
        openMatrix();
        matrix()->Edit();
        cell(QStringLiteral("S2")).SetAsFloat(5);
        QVERIFY_THROWS_EXCEPTION(NukAbort, matrix()->Post());
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("קיים דיווח הגדול מהכמות חוזה בחלל Flat 2"));
        QCOMPARE(stored(QStringLiteral("S2")).toDouble(), 7.0);
        // No second Edit() is needed, because the refused Post left the row in edit.
        cell(QStringLiteral("S2")).SetAsFloat(6);
        matrix()->Post();
        QCOMPARE(stored(QStringLiteral("S2")).toDouble(), 6.0);
    }

    // A cell of a page other than the first: the item's total still counts
    // the spaces of the pages not shown.
    void hiddenPagesStillCount()
    {
        addSpaces(98); // S1..S3 and X001..X098: X097 and X098 are page 1
        m_ui.position = 1;
        openMatrix();
        matrix()->Edit();
        cell(QStringLiteral("X098")).SetAsFloat(3);
        matrix()->Post();
        // Once saved, the open row's quantity is the sum of the cells on this page, 3. The stored
        // quantity is 5 + 7 + 3 = 15, so code that needs the item's full quantity after a save on
        // another page has to read the stored one.
        QCOMPARE(matrix()->FieldByName(QStringLiteral("Kam")).AsFloat(), 3.0);
        QCOMPARE(itemKam(), 15.0);
        QCOMPARE(stored(QStringLiteral("X098")).toDouble(), 3.0);
    }

    // Typing into an item field of the matrix runs the item's own rule; the
    // row opens with the texts those rules write.
    void itemFieldsFollowTheItemRules_data()
    {
        // Each row types one field and looks at another that the rule should have changed. The
        // starting values are chosen to differ from the expected ones: the factor opens at 5, so
        // both 0 and 1 show that the rule ran.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("notice");
        // The contract gives 10 % off: the row opens at 12 × 9.
        QTest::newRow("price: the cost follows") << "Prc" << "20" << "Shk" << "216" << QString();
        QTest::newRow("no discount flag: the cost at the full price")
            << "DoHan" << "0" << "Shk" << "120" << QString();
        QTest::newRow("resource in shekels: no quantity factor") << "Mash" << "M2" << "MashFac" << "0" << QString();
        QTest::newRow("resource by length: factor 1") << "Mash" << "M1" << "MashFac" << "1" << QString();
        QTest::newRow("resource: description and unit") << "Mash" << "M1" << "LookMash" << "Steel (meter)" << QString();
        QTest::newRow("resource cleared") << "Mash" << QString() << "LookMash" << QString() << QString();
        // T2 is already the charged contract, and typing it again still runs the rule. The caption
        // shows this: it opens with the contractor's name and becomes the description alone. The
        // notice comes from the final bill stored for T2.
        QTest::newRow("charged contract with a final bill")
            << "TprLeHiyuv" << "T2" << "TeurTprLeHiyuv" << "Plumbing" << QStringLiteral("שים לב, יצא לקבלן חשבון סופי.");
        QTest::newRow("charged contract cleared") << "TprLeHiyuv" << QString() << "TeurTprLeHiyuv" << QString()
                                                  << QString();
    }
    void itemFieldsFollowTheItemRules()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, result);
        QFETCH(QString, expected);
        QFETCH(QString, notice);
        m_db->exec(QStringLiteral("INSERT INTO nuk.YmMasad (Ym,Teur) VALUES ('mx','meter'),('nis','ש\"ח')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur,Ym) VALUES ('M1','Steel','mx'),('M2','Fee','nis')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Teur,Hoz_KblName) VALUES "
                                  "('P1','T2',0,2,'Plumbing','Cohen')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,Sofi) VALUES ('P1','T2',1,1)"));
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET Mash='M2',MashFac=5,TprLeHiyuv='T2',DoHan=1 WHERE Sa='0101'"));
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Hoz_Han=10 WHERE Tpr='T1'"));
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        openMatrix();
        // As opened: the resource with its unit, the charged contract's caption.
        QCOMPARE(matrix()->FieldByName(QStringLiteral("LookMash")).AsString(), QStringLiteral("Fee (ש\"ח)"));
        QCOMPARE(matrix()->FieldByName(QStringLiteral("TeurTprLeHiyuv")).AsString(), QStringLiteral("Plumbing- Cohen"));
        // 12 × 10 less 10 % is 108. From here a price of 20 gives 12 × 20 × 0.9 = 216, and taking
        // the discount flag off gives 12 × 10 = 120.
        QCOMPARE(matrix()->FieldByName(QStringLiteral("Shk")).AsFloat(), 108.0);

        matrix()->Edit();
        // SetText enters the value as typed text, the way a user's entry in the grid arrives, and
        // Clear stands for an emptied field.
        TField &f = matrix()->FieldByName(field);
        if (typed.isEmpty())
            f.Clear();
        else
            f.SetText(typed);
        QCOMPARE(matrix()->FieldByName(result).AsString(), expected);
        // With no message shown, value(0) gives an empty string, which equals the empty notice of
        // the rows that expect none.
        QCOMPARE(m_ui.messages.value(0), notice);
        matrix()->Cancel();
    }

    // The price of an item reported in a produced bill is kept, unless the
    // user may change prices with reports.
    void priceOfAReportedItem_data()
    {
        // The expected price also tells which path the test takes: 10 means that the change is
        // refused. The third row lacks the right too, but its report belongs to a bill with no row
        // in ctHH, so the price may change.
        QTest::addColumn<bool>("billProduced");
        QTest::addColumn<bool>("right");
        QTest::addColumn<double>("price");
        QTest::newRow("reported, no right: kept") << true << false << 10.0;
        QTest::newRow("reported, with the right") << true << true << 20.0;
        QTest::newRow("report of a bill not made") << false << false << 20.0;
    }
    void priceOfAReportedItem()
    {
        QFETCH(bool, billProduced);
        QFETCH(bool, right);
        QFETCH(double, price);
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',1,'0101','S1',2)"));
        if (billProduced)
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num) VALUES ('P1','T1',1)"));
        if (!right)
            m_ui.denied = {QStringLiteral("cthh_updateprcwithbtz1")};
        openMatrix();
        matrix()->Edit();
        TField &prc = matrix()->FieldByName(QStringLiteral("Prc"));
        if (price == 10.0) {
            // The refusal comes when the price is set, before any save. The field is back at 10
            // afterwards, and the Post below must still go through with the old price.
            QVERIFY_THROWS_EXCEPTION(NukAbort, prc.SetAsFloat(20));
            QCOMPARE(m_ui.messages.value(0),
                     QStringLiteral("לא ניתן לשנות מחיר בסעיף שדווח בעבר. יש לפתוח סעיף חדש עם המחיר החדש"));
        } else {
            prc.SetAsFloat(20);
        }
        QCOMPARE(prc.AsFloat(), price);
        matrix()->Post();
        QCOMPARE(value(QStringLiteral("SELECT Prc FROM nuk.ctKK WHERE Tpr='T1' AND Sa='0101'")).toDouble(), price);
    }

    // A settled contract of customer 1070: the kind of an item is kept for a
    // user without the right to edit contracts.
    void kindChangeNeedsTheRight()
    {
        // The rule depends on the customer number, which may already be cached from init(), so the
        // cache is cleared after the number is changed.
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=1070"));
        ResetCustomerNumberCache();
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Hithashbenot=2,Status=2 WHERE Tpr='T1'"));
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        m_ui.denied = {QStringLiteral("contracts_edithoz")};
        openMatrix();
        matrix()->Edit();
        TField &sug = matrix()->FieldByName(QStringLiteral("Sug"));
        QVERIFY_THROWS_EXCEPTION(NukAbort, sug.SetAsInteger(5));
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("אין לך הרשאה לשנות את סוג הסעיף"));
        QCOMPARE(sug.AsInteger(), 2);
        matrix()->Cancel();
        // The setting and the cache are put back here. If a check above fails, these lines are not
        // reached, and the cache is then cleared by the next init().
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=0"));
        ResetCustomerNumberCache();
    }

    // In a project with one item list, a code another contract has fills
    // the new row's description and unit and locks them.
    void projectItemListFillsANewRow()
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Pr SET UniformItems=1"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug) VALUES ('P1','T2',0,2)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug) VALUES ('P1','T2',0,'0105','Doors','m2',2)"));
        openMatrix();
        matrix()->Append();
        // The new row opens with no code, so the description and unit found below can only come
        // from the code typed next.
        QVERIFY(matrix()->FieldByName(QStringLiteral("Sa")).AsString().isEmpty());
        matrix()->FieldByName(QStringLiteral("Sa")).SetAsString(QStringLiteral("0105"));
        QCOMPARE(matrix()->FieldByName(QStringLiteral("Teur")).AsString(), QStringLiteral("Doors"));
        QCOMPARE(matrix()->FieldByName(QStringLiteral("Ym")).AsString(), QStringLiteral("m2"));
        // The texts belong to the project's shared list, so they are locked: editing them here
        // would give one code two descriptions within the project.
        QVERIFY(matrix()->FieldByName(QStringLiteral("Teur")).ReadOnly);
        QVERIFY(matrix()->FieldByName(QStringLiteral("Ym")).ReadOnly);
        matrix()->Cancel();
    }

    // Prices and costs in the contract's formats; a "%" item's cells show
    // and are typed in percent and hold the fraction, as its space rows do.
    void quantitiesAndAmountsAsTheContractShowsThem()
    {
        // These settings are numbers of decimals: 3 shows the price as 10.000 and 1 shows the cost
        // as 120.0.
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Rnd_Prc=3,Rnd_Alut=1 WHERE Tpr='T1'"));
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET Ym='%',Prc=1000 WHERE Sa='0102'"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',0,'0102','S3',0.25)"));
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        openMatrix();
        QCOMPARE(matrix()->FieldByName(QStringLiteral("Prc")).DisplayText(), QStringLiteral("10.000"));
        QCOMPARE(matrix()->FieldByName(QStringLiteral("Shk")).DisplayText(), QStringLiteral("120.0"));
        QVERIFY(matrix()->Locate(QStringLiteral("Sa"), QStringLiteral("0102")));
        QCOMPARE(cell(QStringLiteral("S3")).DisplayText(), QStringLiteral("25.00"));
        // The quantity in ctKK is still 0 for this item; the 25.00 is the 0.25 of its space row,
        // shown in percent.
        QCOMPARE(matrix()->FieldByName(QStringLiteral("Kam")).DisplayText(), QStringLiteral("25.00"));
        matrix()->Edit();
        // The typed 30 is read as a percentage and stored as 0.3, in the space row as well as in
        // the item. Storing 30 would make the item cost a hundred times too much.
        cell(QStringLiteral("S3")).SetText(QStringLiteral("30"));
        matrix()->Post();
        QCOMPARE(value(QStringLiteral("SELECT Kam FROM nuk.ctKam WHERE Sa='0102' AND Sp='S3'")).toDouble(), 0.3);
        QCOMPARE(value(QStringLiteral("SELECT Kam FROM nuk.ctKK WHERE Sa='0102'")).toDouble(), 0.3);
        QCOMPARE(matrix()->FieldByName(QStringLiteral("Kam")).DisplayText(), QStringLiteral("30.00"));
    }

    void deleteRemovesTheItemAndItsSpaces()
    {
        openMatrix();
        matrix()->Delete();
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKK WHERE Sa='0101'")).toInt(), 0);
        // Both space rows, S1 and S2, have to go with the item; left behind, they would attach
        // themselves to a new item given the same code.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKam WHERE Sa='0101'")).toInt(), 0);
    }
    // Pages of 100 items: only the page's items are built, with the count
    // of all for the pager; a page's rows are those of the whole matrix.
    void pagesOfOneHundredItems_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        // Items 0101 and 0102 sort first, so the first page takes 98 of the added ones, 1000 to
        // 1097. The next hundred ends at 1197 and 52 remain. Page 7 does not exist and falls back
        // to the last page, number 2.
        QTest::newRow("first") << 0 << 100 << "0101" << "1097";
        QTest::newRow("second") << 1 << 100 << "1098" << "1197";
        QTest::newRow("last, short") << 2 << 52 << "1198" << "1249";
        QTest::newRow("past the last") << 7 << 52 << "1198" << "1249";
    }
    void pagesOfOneHundredItems()
    {
        QFETCH(int, page);
        QFETCH(int, rows);
        QFETCH(QString, first);
        QFETCH(QString, last);
        addItems();
        m_ui.itemPage = page;
        // openMatrix() is not used here, because item 0101, which it looks for, is missing from
        // the later pages.
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
        m_dm->OpenKamInSp(true);
        QCOMPARE(m_ui.itemCount, 252);
        QCOMPARE(m_ui.itemPageShown, qMin(page, 2));
        const QStringList shown = codes();
        QCOMPARE(shown.size(), rows);
        QCOMPARE(shown.first(), first);
        QCOMPARE(shown.last(), last);
        // Every item's cells and sums as the whole matrix has them.
        QHash<QString, QList<QVariant>> paged;
        for (matrix()->First(); !matrix()->Eof(); matrix()->Next())
            paged.insert(matrix()->FieldByName(QStringLiteral("Sa")).AsString(),
                         {cell(QStringLiteral("S1")).Value(), cell(QStringLiteral("S3")).Value(),
                          matrix()->FieldByName(QStringLiteral("Kam")).Value(),
                          matrix()->FieldByName(QStringLiteral("Shk")).Value()});
        // The unpaged build replaces the rows of the same dataset, which is why the page's values
        // were copied out first. They are compared as variants, so an empty cell that turned into
        // 0 would be noticed.
        m_dm->OpenKamInSp(false);
        QCOMPARE(matrix()->RecordCount(), 252);
        for (auto it = paged.cbegin(); it != paged.cend(); ++it) {
            QVERIFY(matrix()->Locate(QStringLiteral("Sa"), it.key()));
            QCOMPARE(cell(QStringLiteral("S1")).Value(), it.value().at(0));
            QCOMPARE(cell(QStringLiteral("S3")).Value(), it.value().at(1));
            QCOMPARE(matrix()->FieldByName(QStringLiteral("Kam")).Value(), it.value().at(2));
            QCOMPARE(matrix()->FieldByName(QStringLiteral("Shk")).Value(), it.value().at(3));
        }
    }

    // Moving between pages keeps the count; a space filter counts the
    // items with a quantity in the space only; the whole-matrix guard and
    // the unpaged build take every item.
    void movingPagesAndFilters()
    {
        addItems();
        openMatrix();
        QCOMPARE(codes().size(), 100);
        m_ui.itemPage = 2;
        m_dm->OpenKamInSp(true);
        QCOMPARE(m_dm->KamInSpItemPage, 2);
        QCOMPARE(codes().size(), 52);
        QCOMPARE(m_ui.itemCount, 252);
        {
            // While this object lives, even a paged opening builds all 252 items, yet the pager
            // keeps its position. The block ends its life, and the next opening is back on page 2
            // with 1198 as its first item.
            const TWholeExecutionMatrix whole(*m_dm, TItemMatrix::Boq);
            m_dm->OpenKamInSp(true);
            QCOMPARE(matrix()->RecordCount(), 252);
            QCOMPARE(m_ui.itemPage, 2); // the pager stays
        }
        m_dm->OpenKamInSp(true);
        QCOMPARE(m_dm->KamInSpItemPage, 2);
        QCOMPARE(codes().first(), QStringLiteral("1198"));
        // Only S3: the odd items (125) hold a quantity there.
        m_dm->Tb_SpWA->ParamByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
        m_dm->Tb_SpWA->ParamByName(QStringLiteral("Tpr")).SetAsString(QStringLiteral("T1"));
        m_dm->Tb_SpWA->Open();
        QVERIFY(m_dm->Tb_SpWA->Locate(QStringLiteral("Sp"), QStringLiteral("S3")));
        m_ui.itemPage = 1;
        m_dm->OpenKamInSp(true);
        // Items 0101 and 0102 have nothing in S3 and drop out with the even ones. Of the 125 left,
        // page 0 takes 1001 to 1199 and page 1 the last 25, from 1201 to 1249.
        QCOMPARE(m_ui.itemCount, 125);
        const QStringList odd = codes();
        QCOMPARE(odd.size(), 25);
        QCOMPARE(odd.first(), QStringLiteral("1201"));
        QCOMPARE(odd.last(), QStringLiteral("1249"));
        // A close of its own takes the matrix back to its first page.
        matrix()->Close();
        // Reopening through OpenKamInSp kept the page in the steps above; only this separate Close
        // returns the pager to 0.
        QCOMPARE(m_ui.itemPage, 0);
    }

    // A cell typed on the second page is written to its own item, and the
    // item's quantity counts all its spaces.
    void writeOnAnotherPage()
    {
        addItems();
        m_ui.itemPage = 1;
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
        m_dm->OpenKamInSp(true);
        QVERIFY(matrix()->Locate(QStringLiteral("Sa"), QStringLiteral("1150")));
        matrix()->Edit();
        cell(QStringLiteral("S2")).SetAsFloat(4);
        matrix()->Post();
        QCOMPARE(value(QStringLiteral("SELECT Kam FROM nuk.ctKam WHERE Sa='1150' AND Sp='S2'")).toDouble(), 4.0);
        // Item 1150 is even, so it had 150 in S1 and nothing in S3; with the 4 typed here it comes
        // to 154.
        QCOMPARE(value(QStringLiteral("SELECT Kam FROM nuk.ctKK WHERE Sa='1150'")).toDouble(), 154.0);
        // One row is the new one and the other is the 7 that item 0101 had from the start, so no
        // other item received the typed quantity.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKam WHERE Sp='S2'")).toInt(), 2);
        QCOMPARE(m_dm->KamInSpItemPage, 1);
    }

    // A search or a locate finds the item on any page, and the page of the
    // item another view stood on is the one built when the matrix opens.
    void findingAnItemOnAnotherPage_data()
    {
        // A page of -1 means that no move is expected. Code 1123 is the 126th item and so on page
        // 1; the start 124 is first met at 1240, the 243rd, on page 2. The description is found
        // although its letter case differs.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("found");
        QTest::newRow("code") << "Sa" << "1123" << 1 << "1123";
        QTest::newRow("code's start") << "Sa" << "124" << 2 << "1240";
        QTest::newRow("description") << "Teur" << "item 230" << 2 << "1230";
        QTest::newRow("on the page shown") << "Sa" << "0102" << -1 << "0102";
        QTest::newRow("none") << "Sa" << "9" << -1 << "";
    }
    void findingAnItemOnAnotherPage()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(int, page);
        QFETCH(QString, found);
        addItems();
        openMatrix();
        // The call returns true when it moved to another page. False covers both an item already
        // on the page shown and one that does not exist, so a caller still has to locate the row
        // to tell them apart.
        QCOMPARE(TExecutionMatrixPages::GoToPageOf(*m_dm, field, text, false, TItemMatrix::Boq), page >= 0);
        QCOMPARE(m_dm->KamInSpItemPage, qMax(page, 0));
        QCOMPARE(m_ui.itemPage, qMax(page, 0));
        if (!found.isEmpty())
            QVERIFY(matrix()->Locate(QStringLiteral("Sa"), found));
    }
    void backToThePageOfTheItemOfAnotherView()
    {
        addItems();
        openMatrix();
        // The code is handed over before the Close, which by itself would send the matrix back to
        // its first page. Item 1210 is the 213th, so the opening builds page 2 and stands on it.
        m_dm->ReturnToSa = QStringLiteral("1210");
        matrix()->Close();
        m_dm->OpenKamInSp(true);
        QCOMPARE(m_dm->KamInSpItemPage, 2);
        QCOMPARE(matrix()->FieldByName(QStringLiteral("Sa")).AsString(), QStringLiteral("1210"));
        // Once: a move to another page stays there.
        m_ui.itemPage = 0;
        // The remembered code is used up by the first opening. If it stayed, each later opening
        // would pull the user back to the page of item 1210.
        m_dm->OpenKamInSp(true);
        QCOMPARE(m_dm->KamInSpItemPage, 0);
    }
};

// The test runs without a graphical application, which is enough because MatrixUi answers for the
// windows. The .moc file is included below because the class with Q_OBJECT is defined in this
// source file.
QTEST_GUILESS_MAIN(tst_DMSpaceMatrix)
#include "tst_DMSpaceMatrix.moc"

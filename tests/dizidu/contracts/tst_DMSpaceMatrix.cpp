// The item × space matrix: its columns and pages of spaces, and the
// write-back of its rows to the items and their space quantities.
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

namespace {

class MatrixUi : public QuietContractsUi
{
public:
    QStringList messages;
    bool pagesShown = false;
    int pagesMaximum = -1;
    int position = 0;
    QStringList captions;
    void ShowMessage(const QString &text) override { messages << text; }
    void ShowSpacePages(bool visible, int maximum) override
    {
        pagesShown = visible;
        pagesMaximum = maximum;
    }
    int SpacePagePosition() override { return position; }
    void SetSpacePagePosition(int p) override { position = p; }
    void BuildMatrixHeader(const QStringList &c, const QString &) override { captions = c; }
};

} // namespace

class tst_DMSpaceMatrix : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    MatrixUi m_ui;
    std::unique_ptr<TDM> m_dm;

    QVariant value(const QString &sql) { return m_db->value(sql); }
    TNukTable *matrix() { return m_dm->Tb_KamInSp; }
    // The column of space sp in the open matrix.
    TField &cell(const QString &sp)
    {
        int k = 0;
        for (m_dm->Tb_SpList->First(); !m_dm->Tb_SpList->Eof(); m_dm->Tb_SpList->Next()) {
            ++k;
            if (m_dm->Tb_SpList->FieldByName(QStringLiteral("Sp")).AsString() == sp)
                return matrix()->FieldByName(QStringLiteral("Sp_") + QString::number(k));
        }
        throw NukError(QStringLiteral("no column for ") + sp);
    }
    QVariant stored(const QString &sp)
    {
        return value(QStringLiteral("SELECT Kam FROM nuk.ctKam WHERE Tpr='T1' AND Sa='0101' AND Num=0 AND Sp='%1'")
                         .arg(sp));
    }
    double itemKam() { return value(QStringLiteral("SELECT Kam FROM nuk.ctKK WHERE Tpr='T1' AND Sa='0101'")).toDouble(); }
    void addSpaces(int count)
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur,Sug) SELECT 'P1','X'||lpad(CAST(g AS text),3,'0'),"
                                  "'Space '||CAST(g AS text),3 FROM generate_series(1,%1) g")
                       .arg(count));
    }
    void openMatrix(bool paged = true)
    {
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
        m_dm->OpenKamInSp(paged);
        QVERIFY(matrix()->Locate(QStringLiteral("Sa"), QStringLiteral("0101")));
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_ui = MatrixUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,Status,DivOver100Int,MivneLen,PrkLen,"
                                  "TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa) VALUES "
                                  "('P1','T1',0,2,1,1,1,2,2,0,0,1,1,0,0)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur,Sug) VALUES ('P1','S1','Flat 1',1),"
                                  "('P1','S2','Flat 2',1),('P1','S3','Shop',2)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum) VALUES "
                                  "('P1','T1',0,'0101','Walls','m',2,12,10,1),('P1','T1',0,'0102','Floors','m',2,0,5,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                  "('P1','T1',0,'0101','S1',5),('P1','T1',0,'0101','S2',7)"));
        m_dm->OpenProjects();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        m_dm->Tb_Tpr->Open();
    }
    void cleanup()
    {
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
        QVERIFY(cell(QStringLiteral("S3")).IsNull());
        QCOMPARE(cell(QStringLiteral("S3")).DisplayLabel, QStringLiteral("Shop"));
        QCOMPARE(matrix()->FieldByName(QStringLiteral("Kam")).AsFloat(), 12.0);
        QCOMPARE(m_ui.captions, (QStringList{"סעיף", "מחיר", "סה\"כ", "S1", "S2", "S3"}));
    }

    // A space that holds quantities but left the project's list is a column
    // titled "<Deleted>" while no space filter is set.
    void deletedSpaceStillShows()
    {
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
        QTest::newRow("101 spaces") << 98 << true << 2;
    }
    void pagesOfOneHundredSpaces()
    {
        QFETCH(int, more);
        QFETCH(bool, shown);
        QFETCH(int, columns);
        addSpaces(more);
        m_ui.position = 1;
        openMatrix();
        QCOMPARE(m_ui.pagesShown, shown);
        if (shown)
            QCOMPARE(m_ui.pagesMaximum, 1);
        QCOMPARE(m_dm->Tb_SpList->RecordCount(), columns);
        if (shown) {
            m_dm->Tb_SpList->First();
            QCOMPARE(m_dm->Tb_SpList->FieldByName(QStringLiteral("Num")).AsInteger(), 100);
        }
    }

    // Clearing a cell deletes its row, 0 keeps a row of 0; the item's total
    // counts the spaces the page or the filter does not show.
    void cellWriteBack_data()
    {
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
        QCOMPARE(stored(QStringLiteral("S2")).toDouble(), 7.0);
    }

    // Two users edit different cells of one row: both changes stay. The
    // same cell changed meanwhile is refused, and the row stays in edit.
    void otherUsersCellsSurvive()
    {
        openMatrix();
        m_db->exec(QStringLiteral("UPDATE nuk.ctKam SET Kam=70 WHERE Tpr='T1' AND Sa='0101' AND Sp='S2'"));
        matrix()->Edit();
        cell(QStringLiteral("S1")).SetAsFloat(6);
        matrix()->Post();
        QCOMPARE(stored(QStringLiteral("S1")).toDouble(), 6.0);
        QCOMPARE(stored(QStringLiteral("S2")).toDouble(), 70.0);
        QCOMPARE(itemKam(), 76.0);

        m_db->exec(QStringLiteral("UPDATE nuk.ctKam SET Kam=60 WHERE Tpr='T1' AND Sa='0101' AND Sp='S1'"));
        matrix()->Edit();
        cell(QStringLiteral("S1")).SetAsFloat(1);
        try {
            matrix()->Post();
            QFAIL("the other user's change was overwritten");
        } catch (const NukError &e) {
            QVERIFY(e.message().startsWith(QStringLiteral("Update failed, Rows Affected: 0")));
        }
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
        cell(QStringLiteral("S3")).SetAsFloat(4);
        QVERIFY_THROWS_EXCEPTION(NukAbort, matrix()->Post());
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("קיים סעיף עם קוד זהה."));
        QCOMPARE(matrix()->State(), TDataSetState::dsInsert);
        QCOMPARE(value(QStringLiteral("SELECT Teur FROM nuk.ctKK WHERE Sa='0102'")).toString(), QStringLiteral("Floors"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKam WHERE Sa='0102'")).toInt(), 0);

        matrix()->FieldByName(QStringLiteral("Sa")).SetAsString(QStringLiteral("0103"));
        matrix()->Post();
        QCOMPARE(value(QStringLiteral("SELECT Kam FROM nuk.ctKK WHERE Sa='0103'")).toDouble(), 4.0);
        QCOMPARE(value(QStringLiteral("SELECT Kam FROM nuk.ctKam WHERE Sa='0103' AND Sp='S3'")).toDouble(), 4.0);
    }

    void cellBelowAReportIsRefused()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',1,'0101','S2',6)"));
        openMatrix();
        matrix()->Edit();
        cell(QStringLiteral("S2")).SetAsFloat(5);
        QVERIFY_THROWS_EXCEPTION(NukAbort, matrix()->Post());
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("קיים דיווח הגדול מהכמות חוזה בחלל Flat 2"));
        QCOMPARE(stored(QStringLiteral("S2")).toDouble(), 7.0);
        cell(QStringLiteral("S2")).SetAsFloat(6);
        matrix()->Post();
        QCOMPARE(stored(QStringLiteral("S2")).toDouble(), 6.0);
    }

    void deleteRemovesTheItemAndItsSpaces()
    {
        openMatrix();
        matrix()->Delete();
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKK WHERE Sa='0101'")).toInt(), 0);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKam WHERE Sa='0101'")).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_DMSpaceMatrix)
#include "tst_DMSpaceMatrix.moc"

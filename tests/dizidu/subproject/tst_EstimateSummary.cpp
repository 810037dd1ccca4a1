// The two workbooks of the cost analysis read back from their files: the
// estimate summary (groups by discipline and chapter, per-area columns,
// percentages, merges and borders, the shown items only) and the
// cost-analysis workbook (one row per analysed item, resource slots).
#include "dizidu/subproject/CostAnalysisWorkbook.h"
#include "dizidu/subproject/EstimateSummary.h"

#include "business/CustomerNumber.h"
#include "core/data/GetQuery.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "platform/office/OfficeFiles.h"
#include "platform/office/XlsxReader.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/reports/ExportedFiles.h"
#include "ui/reports/GridToExcel.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class tst_EstimateSummary : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    QuietContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;
    QTemporaryDir m_dir;
    int m_files = 0;

    void select(const QString &tpr)
    {
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
    }
    QString summary(const QString &tpr, const std::optional<QStringList> &items = std::nullopt)
    {
        select(tpr);
        const QString path = m_dir.filePath(QStringLiteral("s%1.xlsx").arg(++m_files));
        TEstimateSummary::Write(*m_dm, items, QStringLiteral("ברוטו"), QStringLiteral("נטו"), path);
        return path;
    }
    static double num(const TXlsxReader &r, int row, int column) { return r.Value(row, column).toDouble(); }

private Q_SLOTS:
    void initTestCase()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        // 1: areas SqM 0, SqF 250; 2: analysis without quantities (total 0);
        // 3: no analysis at all.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,"
            "WithSa,SqM,SqF) VALUES ('P1','1',0,'Main',3,0,2,2,2,3,1,1,1,1,0,250),"
            "('P1','2',0,'Zero',3,0,2,2,2,3,1,1,1,1,100,100),('P1','3',0,'None',3,0,2,2,2,3,1,1,1,1,NULL,NULL)"));
        // Chapter 01 (discipline 1): sub-chapters 01 (2,000 + 500) and 02
        // (1,000); chapter 02 (discipline 2): one sub-chapter, 500; chapter
        // 03 (no discipline): 500; chapter 04 has no analysis.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum) VALUES "
            "('P1','1',0,'010101001','a','M',1,10,1,1),('P1','1',0,'010101002','b','M',1,5,1,1),"
            "('P1','1',0,'010102001','c','M',1,5,1,1),('P1','1',0,'010201001','d','M',1,1,1,1),"
            "('P1','1',0,'010301001','e','M',1,2,1,1),('P1','1',0,'010401001','f','M',1,3,1,1),"
            "('P1','2',0,'010101001','a','M',1,0,1,1)"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc) VALUES "
            "('P1','1','010101001','R1',2,50),('P1','1','010101001','R2',1,100),('P1','1','010101001','R3',1,0),"
            "('P1','1','010101001','R4',1,0),('P1','1','010101001','R5',1,0),"
            "('P1','1','010101002','R2',1,100),"
            "('P1','1','010102001','R1',4,50),('P1','1','010201001','R1',1,500),('P1','1','010301001','R3',1,250),"
            "('P1','2','010101001','R1',1,10)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctThumim (Pr,Tpr,Thum,Teur) VALUES ('P1','1',1,'שלד'),('P1','1',2,'גמר')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctThumPrk (Pr,Tpr,Prk,Thum) VALUES ('P1','1','01',1),('P1','1','02',2)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) VALUES ('P1','1',0,'01','01','בטון'),"
                                  "('P1','1',0,'01','02','טיח'),('P1','1',0,'01','03','שונות')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctTatPrk (Pr,Tpr,Num,Mivne,Prk,TatPrk,Teur) VALUES "
                                  "('P1','1',0,'01','01','01','יסודות'),('P1','1',0,'01','01','02','קירות')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.YmMasad (Ym,Teur) VALUES ('M','מטר')"));
        m_dm->Tb_Pr->Open();
        SetDocumentOpener([](const QString &) {});
        SetExportPathChooser([this](const QString &proposed) { return m_dir.filePath(QFileInfo(proposed).fileName()); });
    }

    // Rows 6.. in order: no discipline (chapter 03), discipline 1 (chapter
    // 01: two sub-chapters), discipline 2; the group cells and the total.
    void groupsAndAmounts()
    {
        TXlsxReader r(summary(QStringLiteral("1")));
        QCOMPARE(r.Value(2, 1), QStringLiteral("רכוז תחשיב"));
        QCOMPARE(r.Value(5, 7), QStringLiteral("ברוטו"));
        QCOMPARE(r.Value(5, 10), QStringLiteral("נטו"));
        QCOMPARE(r.CellAt(QStringLiteral("A4")).Fill, QColor(255, 128, 128));
        // null discipline first: an empty discipline cell
        QCOMPARE(r.Value(6, 1), QString());
        QCOMPARE(r.Value(6, 2), QStringLiteral("03-שונות"));
        QCOMPARE(num(r, 6, 4), 500.0);
        QCOMPARE(r.Value(7, 1), QStringLiteral("שלד"));
        QCOMPARE(r.Value(7, 3), QStringLiteral("01-יסודות"));
        QCOMPARE(num(r, 7, 4), 2500.0);
        QCOMPARE(r.Value(8, 3), QStringLiteral("02-קירות"));
        QCOMPARE(num(r, 8, 4), 1000.0);
        QCOMPARE(num(r, 7, 5), 3500.0); // chapter
        QCOMPARE(num(r, 7, 6), 3500.0); // discipline
        QCOMPARE(r.Value(9, 1), QStringLiteral("גמר"));
        QCOMPARE(num(r, 9, 6), 500.0);
        QCOMPARE(r.Value(10, 1), QStringLiteral("סה\"כ"));
        for (int c : {4, 5, 6})
            QCOMPARE(num(r, 10, c), 4500.0);
        QCOMPARE(r.MaxRow(), 10);
    }

    // SqF 250 divides columns 7–9; SqM 0 counts as 1,000 (10–12);
    // percentages of 4,500 in 13–15 with two decimals.
    void perAreaAndPercent_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<double>("expected");
        QTest::newRow("sub-chapter per SqF") << 7 << 7 << 2500.0 / 250;
        QTest::newRow("chapter per SqF") << 7 << 8 << 3500.0 / 250;
        QTest::newRow("discipline per SqF") << 7 << 9 << 3500.0 / 250;
        QTest::newRow("sub-chapter per SqM 0") << 7 << 10 << 2500.0 / 1000;
        QTest::newRow("discipline per SqM 0") << 7 << 12 << 3500.0 / 1000;
        QTest::newRow("sub-chapter percent") << 8 << 13 << 1000.0 / 4500 * 100;
        QTest::newRow("discipline percent") << 7 << 15 << 3500.0 / 4500 * 100;
        QTest::newRow("total per SqF") << 10 << 9 << 4500.0 / 250;
        QTest::newRow("total percent") << 10 << 14 << 100.0;
    }
    void perAreaAndPercent()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(double, expected);
        TXlsxReader r(summary(QStringLiteral("1")));
        QVERIFY(qAbs(num(r, row, column) - expected) < 1e-9);
        QCOMPARE(r.CellAt(TXlsxReader::Ref(row, column)).Type, QStringLiteral("n"));
        if (column >= 13)
            QCOMPARE(r.CellAt(TXlsxReader::Ref(row, column)).NumberFormat, QStringLiteral("0.00"));
        else
            QCOMPARE(r.CellAt(TXlsxReader::Ref(row, column)).NumberFormat, QStringLiteral("#,###"));
    }

    // Discipline 1 spans rows 7–8: its cells merge over two rows, its
    // chapter's too; the single-row groups merge nothing, but their look
    // reaches the row after them (the last group's the total row).
    void mergesAndBorders()
    {
        TXlsxReader r(summary(QStringLiteral("1")));
        const QStringList merges = r.Merges();
        for (const char *range : {"A7:A8", "F7:F8", "I7:I8", "L7:L8", "O7:O8", "B7:B8", "E7:E8", "N7:N8", "A2:O2",
                                  "D4:F5", "G4:L4", "G5:I5", "J5:L5", "M4:O5"})
            QVERIFY2(merges.contains(QLatin1String(range)), range);
        for (const QString &m : merges)
            QVERIFY2(!m.startsWith(QLatin1String("A9")) && !m.startsWith(QLatin1String("A6")), qPrintable(m));
        QVERIFY(r.CellAt(QStringLiteral("C9")).Border);
        QVERIFY(r.CellAt(QStringLiteral("C10")).Border); // one row past the one-row group
        QVERIFY(r.CellAt(QStringLiteral("A4")).Border);
        QVERIFY(!r.CellAt(QStringLiteral("C11")).Border);
    }

    // A total of 0: the percentage cells stay empty (no division by it).
    void zeroTotalLeavesPercentEmpty()
    {
        TXlsxReader r(summary(QStringLiteral("2")));
        QCOMPARE(num(r, 6, 4), 0.0);
        for (int c : {13, 14, 15}) {
            QCOMPARE(r.Value(6, c), QString());
            QCOMPARE(r.Value(7, c), QString());
        }
        QCOMPARE(num(r, 7, 10), 0.0);
    }

    // The shown items only (the cost-analysis view's filter); no list: all.
    void shownItemsOnly()
    {
        TXlsxReader all(summary(QStringLiteral("1"), std::nullopt));
        QCOMPARE(num(all, 10, 4), 4500.0);
        TXlsxReader shown(summary(QStringLiteral("1"), QStringList{QStringLiteral("010101001"), QStringLiteral("010201001")}));
        QCOMPARE(num(shown, 8, 4), 2500.0);
        QCOMPARE(shown.Value(8, 1), QStringLiteral("סה\"כ"));
        QCOMPARE(num(shown, 6, 4), 2000.0);
        // A code that would break out of a list is only a value.
        TXlsxReader hostile(summary(QStringLiteral("1"), QStringList{QStringLiteral("x') OR ('1'='1")}));
        QCOMPARE(hostile.Value(6, 1), QStringLiteral("סה\"כ"));
    }

    // Item 010101001 has five resources: five slots of three columns after
    // the five item columns; 010102001 (one) leaves slots 2–5 empty; item
    // 010401001 without lines is absent.
    void costWorkbookSlots()
    {
        select(QStringLiteral("1"));
        std::unique_ptr<TGetQuery> q = TCostAnalysisWorkbook::Query(*m_dm);
        QCOMPARE(q->FieldCount(), 5 + 15);
        QCOMPARE(q->Fields(5).FieldName().toUpper(), QStringLiteral("MS1"));
        QCOMPARE(q->Fields(19).FieldName().toUpper(), QStringLiteral("PRC5"));
        QCOMPARE(q->RecordCount(), 5);
        const QString path = QueryToExcel(q.get());
        TXlsxReader r(path);
        QCOMPARE(r.Value(1, 1), QStringLiteral("01.01.01.001"));
        QCOMPARE(r.Value(1, 3), QStringLiteral("מטר"));
        QCOMPARE(num(r, 1, 4), 10.0);
        QCOMPARE(num(r, 1, 5), 200.0);
        QCOMPARE(r.Value(1, 6), QStringLiteral("R1"));
        QCOMPARE(num(r, 1, 7), 2.0);
        QCOMPARE(num(r, 1, 8), 50.0);
        QCOMPARE(r.Value(1, 18), QStringLiteral("R5"));
        QCOMPARE(r.Value(3, 1), QStringLiteral("01.01.02.001"));
        QCOMPARE(r.Value(3, 6), QStringLiteral("R1"));
        for (int c = 9; c <= 20; ++c)
            QCOMPARE(r.Value(3, c), QString());
        for (int row = 1; row <= 5; ++row)
            QVERIFY(r.Value(row, 1) != QStringLiteral("01.04.01.001"));
        QCOMPARE(r.MaxRow(), 5);
        // Written row by row, the columns are still fitted to their texts.
        QVERIFY(r.ColumnWidth(1) >= 12);
    }

    void costWorkbookWithoutAnalysisIsEmpty()
    {
        select(QStringLiteral("3"));
        std::unique_ptr<TGetQuery> q = TCostAnalysisWorkbook::Query(*m_dm);
        QCOMPARE(q->FieldCount(), 5);
        QCOMPARE(q->RecordCount(), 0);
        TXlsxReader r(QueryToExcel(q.get()));
        QCOMPARE(r.MaxRow(), 0);
    }
};

QTEST_MAIN(tst_EstimateSummary)
#include "tst_EstimateSummary.moc"

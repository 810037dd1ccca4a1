// The tender workbook read back as a bidder's program would see it: title,
// header merges, item rows, the one open price cell, formulas, protection;
// the item view keeps the user's selection after either export, also when
// the export fails.
#include "dizidu/subproject/TenderWorkbook.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "platform/office/XlsxReader.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Exports one small contract with TTenderWorkbook::Export into a temporary folder and checks the
// cells that TXlsxReader finds there. The database and the data module are built once and shared
// by all tests, so each test first moves the item table to a known place with chooseChapter02()
// and at the end calls viewKept() to see that the export left it there. The tests differ in the
// flag for all items or the current view, and in whether the path can be written.
class tst_TenderWorkbook : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    QuietContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;
    QTemporaryDir m_dir;

    // The view on chapter 02 (two of the three items), on its second item.
    void chooseChapter02()
    {
        m_dm->Projects->OpenMivnim(true);
        m_dm->Projects->OpenPrakim(true);
        QVERIFY(m_dm->Tb_Prk->Locate(QStringLiteral("Prk"), QStringLiteral("02")));
        m_dm->OpenKK(true);
        // A failed check in a helper returns from the helper only; the calling test runs on,
        // although it is reported as failed.
        QCOMPARE(m_dm->Tb_KK->RecordCount(), 2);
        // The second item is chosen because an export that left the table on its first row would
        // otherwise go unnoticed.
        QVERIFY(m_dm->Tb_KK->Locate(QStringLiteral("Sa"), QStringLiteral("0102004")));
    }
    QStringList codes(const TXlsxReader &r)
    {
        QStringList out;
        // The first empty cell in column 1 ends the list, so a gap between item rows would hide
        // whatever follows it.
        for (int row = TTenderWorkbook::FirstItemRow; !r.Value(row, 1).isEmpty(); ++row)
            out << r.Value(row, 1);
        return out;
    }
    void viewKept()
    {
        QCOMPARE(m_dm->Tb_KK->RecordCount(), 2);
        QCOMPARE(m_dm->Tb_KK->FieldByName(QStringLiteral("Sa")).AsString(), QStringLiteral("0102004"));
        // An export that left the controls disabled, for instance by leaving early on an error,
        // would fail here.
        QVERIFY(!m_dm->Tb_KK->ControlsDisabled());
    }

private Q_SLOTS:
    void initTestCase()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P','P')"));
        // The lengths 2, 2, 0 and 3 split an item code into its printed parts: 0102003 becomes
        // 01.02.003.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,"
            "WithSa,Teur) VALUES ('P','T',0,1,0,2,2,0,3,1,1,0,1,'C')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Teur) VALUES ('P','T',0,'01','b')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) VALUES ('P','T',0,'01','02','walls'),"
                                  "('P','T',0,'01','03','roof')"));
        // Each item has a part in the checks: 0102004 has a text starting with an equals sign and
        // no unit, and 0103001 lies outside chapter 02.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Teur,Ym,DoSikum) VALUES "
                                  "('P','T',0,'0102003',1,12,5,'wall','M',1),('P','T',0,'0102004',1,3,7,'=x',NULL,1),"
                                  "('P','T',0,'0103001',1,4,9,'tile','M',1)"));
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T")));
    }
    void cleanupTestCase()
    {
        // The data module was built on top of the test database, so it goes first.
        m_dm.reset();
        m_db.reset();
    }

    void readBack()
    {
        chooseChapter02();
        const QString path = m_dir.filePath(QStringLiteral("all.xlsx"));
        TTenderWorkbook::Export(*m_dm, true, path);
        TXlsxReader r(path);
        QCOMPARE(r.Value(1, 2), QStringLiteral("P- C"));
        for (const char *range : {"A4:C4", "D4:D5", "E4:E5", "F4:F5", "G4:G5"})
            QVERIFY2(r.Merges().contains(QLatin1String(range)), range);
        QCOMPARE(r.Value(4, 1), QStringLiteral("סעיף"));
        QCOMPARE(r.Value(5, 3), QStringLiteral("י\"מ"));
        QCOMPARE(codes(r), (QStringList{QStringLiteral("01.02.003"), QStringLiteral("01.02.004"),
                                        QStringLiteral("01.03.001")}));
        // The stored text is "=x"; it must arrive as plain text and not as a formula.
        QCOMPARE(r.Value(7, 2), QStringLiteral("x"));
        QVERIFY(!r.CellAt(QStringLiteral("B7")).HasFormula);
        QCOMPARE(r.Value(7, 3), QStringLiteral(" "));
        QCOMPARE(r.Value(6, 4).toDouble(), 12.0);
        const auto price = r.CellAt(QStringLiteral("E6"));
        // The item's stored price is 5, yet the bidder gets 0 in an unlocked cell.
        QCOMPARE(price.Value.toDouble(), 0.0);
        QVERIFY(!price.Locked);
        QVERIFY(r.CellAt(QStringLiteral("D6")).Locked);
        QCOMPARE(r.CellAt(QStringLiteral("F6")).Formula, QStringLiteral("D6*E6"));
        // Column G is a running total: each row adds its own F to the G above. The first one
        // starts from G5, which lies under the header merge G4:G5.
        QCOMPARE(r.CellAt(QStringLiteral("G6")).Formula, QStringLiteral("G5+F6"));
        QCOMPARE(r.CellAt(QStringLiteral("G7")).Formula, QStringLiteral("G6+F7"));
        QCOMPARE(r.CellAt(QStringLiteral("F6")).NumberFormat, QStringLiteral("#,###"));
        // The cast drops the fraction, so a stored width of 50.7 would still pass as 50.
        QCOMPARE(int(r.ColumnWidth(2)), 50);
        QCOMPARE(int(r.ColumnWidth(3)), 8);
        QCOMPARE(int(r.ColumnWidth(4)), 15);
        QVERIFY(r.Protection().Protected);
        QVERIFY(r.ProtectedWith(TTenderWorkbook::Password));
        // A second, wrong password shows that the check does not simply accept anything.
        QVERIFY(!r.ProtectedWith(QStringLiteral("other12")));
        viewKept();
    }

    void currentViewOnly()
    {
        chooseChapter02();
        const QString path = m_dir.filePath(QStringLiteral("view.xlsx"));
        TTenderWorkbook::Export(*m_dm, false, path);
        TXlsxReader r(path);
        QCOMPARE(codes(r), (QStringList{QStringLiteral("01.02.003"), QStringLiteral("01.02.004")}));
        viewKept();
    }

    void failureKeepsTheView()
    {
        chooseChapter02();
        // The folder no/such does not exist under the temporary one, so the file cannot be
        // created.
        QVERIFY_THROWS_EXCEPTION(NukError, TTenderWorkbook::Export(*m_dm, true, m_dir.filePath(QStringLiteral("no/such/dir.xlsx"))));
        viewKept();
    }
};

QTEST_MAIN(tst_TenderWorkbook)
#include "tst_TenderWorkbook.moc"

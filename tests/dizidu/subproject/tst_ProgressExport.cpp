// A bill's progress in the defence ministry's workbook layout, read back
// from the written file: the bill row's texts and dates, each item's code,
// building and approved quantity up to the bill.
#include "dizidu/subproject/ProgressExport.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "platform/office/XlsxReader.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Exports a bill of a contract to a workbook through TProgressExport::Write, then checks single
// cells read back with TXlsxReader. One database and data module, filled before the first case,
// serve the whole run. Write is given no contract, only the data module, so each case first puts
// Tb_Tpr on the contract it wants. Dates are compared as spreadsheet serials, quantities as
// numbers and codes as text.
class tst_ProgressExport : public QObject
{
    Q_OBJECT
private:
    // Declared before m_dm, so destroyed after it: the data module goes while its database still
    // exists.
    std::unique_ptr<TestDatabase> m_db;
    QuietContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;
    QTemporaryDir m_dir;

    // Returns an empty path when the contract is not found. The file is named after the contract,
    // so later cases of contract 7 hand Write a path where a file already lies.
    QString exported(const QString &tpr, int bill)
    {
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        if (!m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr))
            return {};
        const QString path = m_dir.filePath(tpr + QStringLiteral(".xlsx"));
        TProgressExport::Write(*m_dm, bill, path);
        return path;
    }
    // Day number as a spreadsheet stores it, right for dates from March 1900 on: 1 March 2026 is
    // 46082.
    static double serial(const QDate &d) { return double(QDate(1899, 12, 30).daysTo(d)); }

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        // 7: items of five digits; 8: of three. Bills 2 to 4, bill 3 in
        // March 2026.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,"
            "WithSa) VALUES ('P1','7',0,'Five',1,0,2,2,2,5,1,1,1,1),('P1','8',0,'Three',1,0,2,2,2,3,1,1,1,1)"));
        // Bill 3 falls on 15 March, mid-month, so the first and last day expected in its row have
        // to be worked out from WorkMon.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak,Sofi,WorkMon) SELECT 'P1',t,n,1,0,"
                                  "TIMESTAMP '2026-01-15 00:00:00' + (n-1)*INTERVAL '1 month' FROM generate_series(1,4) n, "
                                  "(VALUES ('7'),('8')) c(t)"));
        // Item 12345 is inserted before 00123, yet expected after it: the rows follow the codes,
        // not the order of insertion.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum) VALUES "
                                  "('P1','7',0,'01020312345','a','M',1,20,5,1),('P1','7',0,'01020300123','b','M',1,20,5,1),"
                                  "('P1','8',0,'010203123','c','M',1,20,5,1)"));
        // Item 00123 gets no report at all, which must come out as 0.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Sa,Num,Kam,BtzHelki) VALUES "
                                  "('P1','7','01020312345',2,10,50),('P1','7','01020312345',4,99,NULL),"
                                  "('P1','8','010203123',3,6,NULL)"));
        m_dm->Tb_Pr->Open();
    }

    // Row 1: 1, the contract padded to 5, the bill as the text "03", the
    // first and last day of March.
    void billRow()
    {
        const QString path = exported(QStringLiteral("7"), 3);
        QVERIFY(!path.isEmpty());
        TXlsxReader r(path);
        QCOMPARE(r.Value(1, 1), QStringLiteral("1"));
        QCOMPARE(r.Value(1, 2), QStringLiteral("00007"));
        QCOMPARE(r.CellAt(QStringLiteral("C1")).Value, QStringLiteral("03"));
        // "@" is the text format; as a number, "03" would lose its zero.
        QCOMPARE(r.CellAt(QStringLiteral("C1")).NumberFormat, QStringLiteral("@"));
        QCOMPARE(r.Value(1, 4).toDouble(), serial(QDate(2026, 3, 1)));
        QCOMPARE(r.Value(1, 5).toDouble(), serial(QDate(2026, 3, 31)));
        // Without a date format the cell would show the bare serial.
        QVERIFY(!r.CellAt(QStringLiteral("D1")).NumberFormat.isEmpty());
    }

    // The building, the code's first two digits, is left out of the code: 01020312345 gives
    // 02.03.1.2345. Five item digits are split after the first, three stay whole.
    void itemRows_data()
    {
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("code");
        QTest::addColumn<double>("quantity");
        QTest::newRow("item part 00123") << "7" << 2 << "02.03.0.0123" << 0.0;
        // 10 at 50 %; bill 4's report comes after the bill.
        QTest::newRow("item part 12345") << "7" << 3 << "02.03.1.2345" << 5.0;
        // Reported in bill 3 itself and without a percentage, so the 6 counts in full.
        QTest::newRow("item part 123") << "8" << 2 << "02.03.123" << 6.0;
    }
    void itemRows()
    {
        QFETCH(QString, tpr);
        QFETCH(int, row);
        QFETCH(QString, code);
        QFETCH(double, quantity);
        TXlsxReader r(exported(tpr, 3));
        QCOMPARE(r.Value(row, 1), QStringLiteral("2"));
        QCOMPARE(r.Value(row, 2), code);
        // The building 01 taken from the code, padded to five digits.
        QCOMPARE(r.CellAt(TXlsxReader::Ref(row, 3)).Value, QStringLiteral("00001"));
        QCOMPARE(r.CellAt(TXlsxReader::Ref(row, 3)).NumberFormat, QStringLiteral("@"));
        QCOMPARE(r.Value(row, 4).toDouble(), quantity);
    }

    // Only bills 1 to 4 exist. The contract is located first, so that bill 9 is the reason for the
    // refusal.
    void missingBillRefused()
    {
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("7")));
        QVERIFY_THROWS_EXCEPTION(NukError, TProgressExport::Write(*m_dm, 9, m_dir.filePath(QStringLiteral("none.xlsx"))));
        // No other case uses this name, so a file here could only come from the refused export.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("none.xlsx"))));
    }
};

QTEST_MAIN(tst_ProgressExport)
#include "tst_ProgressExport.moc"

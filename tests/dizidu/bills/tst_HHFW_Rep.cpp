// The payment order of a framework bill: its summary amounts rounded as
// the accounts department pays them, the line without VAT, the title of an
// unapproved order, the cumulative figures that a reprint keeps, and the
// one-page PDF.
#include "dizidu/bills/Bills.h"
#include "dizidu/bills/HHFW_Rep.h"
#include "dizidu/contracts/DM.h"

#include "BillsTestUi.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "platform/report/QRPrinter.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportRender.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <memory>

namespace {

QString pdfText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput())
        .remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}]")));
}

} // namespace

class tst_HHFW_Rep : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    BillsTestUi m_ui;
    std::unique_ptr<TDM> m_dm;

    void addBill(int num, double vat, const QList<QPair<double, double>> &lines, const QString &kblName = "Builder")
    {
        m_db->exec(QStringLiteral("INSERT INTO ctHHFW (Pr,Tpr,Num,WorkMon,Tar,MoedTash,AhuzMam,KblName,HoraatTash,"
                                  "EikuvHatima) VALUES ('P1','T1',%1,'2026-03-15','2026-04-01','2026-05-10',%2,'%3',0,0)")
                       .arg(num)
                       .arg(vat)
                       .arg(kblName));
        int ln = 0;
        for (const auto &[kam, prc] : lines)
            m_db->exec(QStringLiteral("INSERT INTO ctHHFWDet (Pr,Tpr,Num,Ln,Teur,Ym,Kam,Prc) VALUES "
                                      "('P1','T1',%1,%2,'Cleaning floor %2','M2',%3,%4)")
                           .arg(num)
                           .arg(++ln)
                           .arg(kam, 0, 'f', 6)
                           .arg(prc, 0, 'f', 6));
    }
    void open(int num)
    {
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
        m_dm->Bills->RebuildFrameworkBills();
        m_dm->Bills->OpenFrameworkBills();
        QVERIFY(m_dm->Tb_HHFW->Locate(QStringLiteral("Num"), num));
    }
    // The texts of the order's pages.
    QStringList printed(int &pages)
    {
        THHFW_Rep report(*m_dm);
        report.Prepare();
        const TReportDocument &doc = report.QRPrinter()->Document();
        pages = doc.PageCount();
        QStringList texts;
        for (int i = 0; i < pages; ++i)
            texts << doc.pages[size_t(i)].Texts();
        return texts;
    }

private Q_SLOTS:
    void initTestCase() { InstallBillsFacet(); }
    void init()
    {
        HebrewInterface = true;
        m_ui = BillsTestUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec("INSERT INTO Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0)");
        m_db->exec("INSERT INTO YmMasad (Ym,Teur) VALUES ('M2','m2')");
        m_db->exec("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug,Status,Misgeret,TotalMisgeret,Mash,Hoz_KblName) "
                   "VALUES ('P1','T1',0,'Cleaning',2,1,1,50000,'M1','Builder')");
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // r(S), r(p·r(S)/100) and their sum; 2 decimals, halves away from zero.
    void amounts_data()
    {
        QTest::addColumn<double>("sum");
        QTest::addColumn<double>("vat");
        QTest::addColumn<double>("a1");
        QTest::addColumn<double>("a2");
        QTest::addColumn<double>("a3");
        QTest::newRow("two lines at 17 %") << 6087.249 << 17.0 << 6087.25 << 1034.83 << 7122.08;
        QTest::newRow("VAT half a cent up") << 100.05 << 10.0 << 100.05 << 10.01 << 110.06;
        QTest::newRow("negative half away from zero") << -100.05 << 10.0 << -100.05 << -10.01 << -110.06;
        QTest::newRow("no VAT") << 10.0 << 0.0 << 10.0 << 0.0 << 10.0;
    }
    void amounts()
    {
        QFETCH(double, sum);
        QFETCH(double, vat);
        QFETCH(double, a1);
        QFETCH(double, a2);
        QFETCH(double, a3);
        double r1 = 0, r2 = 0, r3 = 0;
        THHFW_Rep::Amounts(sum, vat, r1, r2, r3);
        QCOMPARE(r1, a1);
        QCOMPARE(r2, a2);
        QCOMPARE(r3, a3);
    }

    // The printed order: lines, the three amounts, the payment date and the
    // amount to pay; one page. The PDF holds the same amounts.
    void printedOrder()
    {
        m_db->exec("UPDATE Setup SET ctForceEishurHH=0");
        addBill(1, 17, {{2.5, 1234.50}, {3, 1000.333}});
        open(1);
        int pages = 0;
        const QStringList texts = printed(pages);
        QCOMPARE(pages, 1);
        for (const char *t : {"הוראת תשלום מס' 1", "6,087.25", "1,034.83", "7,122.08", "מע\"מ 17%", "10/05/2026",
                              "Cleaning floor 2", "ספק- Builder", "חודש ביצוע 3/26"})
            QVERIFY2(texts.contains(QString::fromUtf8(t)), qPrintable(QString::fromUtf8(t) + " in " + texts.join('|')));

        THHFW_Rep report(*m_dm);
        report.Prepare();
        const QString file = QDir::temp().filePath(QStringLiteral("hhfw-rep-%1.pdf").arg(QCoreApplication::applicationPid()));
        QVERIFY(WriteReportPdf(report.QRPrinter()->Document(), file));
        const QString text = pdfText(file);
        QFile::remove(file);
        QCOMPARE(text.count(QLatin1Char('\f')), 1);
        for (const char *t : {"6,087.25", "1,034.83", "7,122.08"})
            QVERIFY2(text.contains(QLatin1String(t)), qPrintable(text));
    }

    // A description that takes several lines: every cell of its row is
    // ruled down to the row's bottom, the other row keeps one line.
    void longDescriptionRuledToItsBottom()
    {
        addBill(1, 17, {{1, 10}, {1, 20}});
        // 240 characters: several lines in the description's cell.
        m_db->exec(QStringLiteral("UPDATE ctHHFWDet SET Teur='%1' WHERE Ln=2")
                       .arg(QStringLiteral("Weekly cleaning of staircases, parking floors and roofs; ").repeated(4).left(240)));
        open(1);
        THHFW_Rep report(*m_dm);
        report.Prepare();
        const TReportPage &page = report.QRPrinter()->Document().pages[0];
        // The ruling of each row: six cells with one top and one bottom.
        QMap<QPair<double, double>, int> rows;
        for (const TReportPrimitive &p : page.primitives)
            if (p.kind == TReportPrimitive::Polyline && p.points.size() == 4)
                ++rows[qMakePair(p.points[0].y(), p.points[2].y())];
        QList<double> heights;
        for (auto it = rows.cbegin(); it != rows.cend(); ++it)
            if (it.value() == 6)
                heights << it.key().second - it.key().first;
        QCOMPARE(heights.size(), 2);
        std::sort(heights.begin(), heights.end());
        // One line, and the long row's several lines.
        QVERIFY2(heights[0] < 25 && heights[1] > 2 * 16, qPrintable(QString::number(heights[0]) + " " + QString::number(heights[1])));
    }

    // Without VAT only the total line of the summary prints.
    void noVatPrintsTheTotalOnly()
    {
        addBill(1, 0, {{1, 500}});
        open(1);
        int pages = 0;
        const QStringList texts = printed(pages);
        QVERIFY(texts.contains(QStringLiteral("500.00")));
        QVERIFY(!texts.contains(QStringLiteral("סה\"כ כולל מע\"מ")));
        QVERIFY(!texts.contains(QStringLiteral("0.00")));
    }

    // With approved bills required, an unapproved order of an expense
    // contract outside customer 1270 is titled not for payment.
    void unapprovedTitle_data()
    {
        QTest::addColumn<int>("force");
        QTest::addColumn<int>("meushar");
        QTest::addColumn<QString>("title");
        QTest::newRow("unapproved") << 1 << 0 << "*** חשבון לא מאושר - לא לתשלום *** 1";
        QTest::newRow("approved") << 1 << 1 << "הוראת תשלום מס' 1";
        QTest::newRow("not required") << 0 << 0 << "הוראת תשלום מס' 1";
    }
    void unapprovedTitle()
    {
        QFETCH(int, force);
        QFETCH(int, meushar);
        QFETCH(QString, title);
        m_db->exec(QStringLiteral("UPDATE Setup SET ctForceEishurHH=%1").arg(force));
        addBill(1, 17, {{1, 100}});
        open(1);
        m_db->exec(QStringLiteral("UPDATE ctHH SET Meushar=%1").arg(meushar));
        int pages = 0;
        QVERIFY2(printed(pages).contains(title), qPrintable(printed(pages).join('|')));
    }

    // The cumulative figures count bills up to the printed one: reprinting
    // bill 1 after bill 3 shows what its first print showed.
    void reprintKeepsCumulativeFigures()
    {
        addBill(1, 17, {{1, 1000}});
        open(1);
        int pages = 0;
        const QString first = printed(pages).filter(QStringLiteral("50,000")).join('|');
        QCOMPARE(first, QStringLiteral("50,000\n1,000\n1,000\n0"));
        addBill(2, 17, {{1, 2000}}, "Other");
        addBill(3, 17, {{1, 3000}});
        open(3);
        QCOMPARE(printed(pages).filter(QStringLiteral("50,000")).join('|'), QStringLiteral("50,000\n4,000\n6,000\n3,000"));
        open(1);
        QCOMPARE(printed(pages).filter(QStringLiteral("50,000")).join('|'), first);
    }
};

QTEST_MAIN(tst_HHFW_Rep)
#include "tst_HHFW_Rep.moc"

// The over-reported quantities list as printed: one line per listed clause
// of the live contract, codes formatted, quantities as they are.
#include "dizidu/contracts/DivOver100Rep.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "platform/report/QRPrinter.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

// The slots run in declaration order and share one database, data module and temporary table.
// listedClauses creates TmpOver100 and printedWhenEmpty empties it, so the second cannot run
// without the first.
class tst_DivOver100Rep : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    QuietContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;

private Q_SLOTS:
    void initTestCase()
    {
        // The database has to exist before the data module is created on it, and cleanupTestCase
        // releases them in the opposite order.
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) VALUES ('P1','A','Hall')"));
        // The contract gets two versions, 0 and 2, with the sub-chapter level off. A code is
        // therefore 2+2+3 = 7 characters: 0101001 is building 01, chapter 01, item 001.
        for (int v : {0, 2})
            m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,"
                                      "WithMivne,WithPrk,WithTatPrk,WithSa) VALUES ('P1','O',%1,'W',1,1,2,2,2,3,1,1,0,1)")
                           .arg(v));
        // Each clause belongs to one version only, 0101001 to version 0 and 0101009 to version 2,
        // which is what lets the report's choice of version be seen.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc) VALUES "
                                  "('P1','O',0,'0101001','Plaster walls','M',1,45,10),"
                                  "('P1','O',2,'0101009','Gone since','M',1,5,10)"));
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
        // A report is constructed from the data module alone, so the contract row is positioned
        // here, before a test builds one.
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("O")));
    }
    void cleanupTestCase()
    {
        m_dm.reset();
        m_db.reset();
    }

    void listedClauses()
    {
        CreateTempTable(m_dm->DB, QStringLiteral("TmpOver100"),
                        QStringLiteral("Sa varchar(15),Sp varchar(10),KamKK float,KamDiv float"), QString());
        // Both clauses are put in the list, but only 0101001 also has a row in version 0 of the
        // contract.
        ExecSql(m_dm->DB, QStringLiteral("INSERT INTO TmpOver100 VALUES ('0101001','A',30,45.5),('0101009','A',1,2)"));
        TDivOver100Rep report(*m_dm);
        report.Prepare();
        const TReportDocument &doc = report.QRPrinter()->Document();
        QCOMPARE(doc.PageCount(), 1);
        const TReportPage &page = doc.pages[0];
        const QStringList texts = page.Texts();
        // contains() compares whole texts, so 30 must be printed as exactly that, without added
        // decimals.
        for (const QString &t : {QStringLiteral("Plaster walls"), QStringLiteral("Hall"), QStringLiteral("30"),
                                 QStringLiteral("45.5"), m_dm->FormatItemCode(QStringLiteral("0101001"))})
            QVERIFY2(texts.contains(t), qPrintable(t + QStringLiteral(" missing from ") + texts.join(QLatin1Char('|'))));
        // A clause the live contract no longer has is not listed.
        QVERIFY(!texts.contains(QStringLiteral("Gone since")));
        // Hebrew: the item code stands rightmost, the reported quantity leftmost.
        const TReportPrimitive *sa = page.FindByName(QStringLiteral("Sa"));
        const TReportPrimitive *reported = page.FindByName(QStringLiteral("KamDiv"));
        // FindByName returns a pointer, so both are checked before their rectangles are read.
        QVERIFY(sa && reported);
        QVERIFY(sa->rect.left() > reported->rect.right());
    }
    void printedWhenEmpty()
    {
        // Only the rows go. The table must stay, because the report is still prepared from it, and
        // an empty list has to give one page with its heading text.
        ExecSql(m_dm->DB, QStringLiteral("DELETE FROM TmpOver100"));
        TDivOver100Rep report(*m_dm);
        report.Prepare();
        QCOMPARE(report.QRPrinter()->Document().PageCount(), 1);
        QVERIFY(report.QRPrinter()->Document().pages[0].Texts().contains(QStringLiteral("דיווח")));
    }
};

QTEST_MAIN(tst_DivOver100Rep)
#include "tst_DivOver100Rep.moc"

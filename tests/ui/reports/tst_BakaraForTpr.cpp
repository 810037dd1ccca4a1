// The resource control grid over the real schemas, as a user reads it: the
// invoice line's quantity and price (smaller of approved and submitted, or
// forced) in the usage columns, a resource used only by invoices still
// listed, an empty percentage where nothing was allotted, the contract
// columns only in contract mode, and the saved month's figures once a month
// was saved. Hostile codes stay data.
#include "ui/reports/BakaraForTpr.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"

#include <QApplication>
#include <QTest>
#include <memory>

namespace {

// Item 0001 of income contract I: 12 budgeted, 10 original, 5 executed;
// one unit uses 2 of M1 at 10.
void fixedItems(TDatabase *db, const QString &, const QDateTime &)
{
    ExecSql(db, QStringLiteral("DROP TABLE IF EXISTS BakaraForTprKam;"
                               "CREATE TEMP TABLE BakaraForTprKam (Pr varchar(10), Tpr varchar(10), Sa varchar(15), "
                               "KamMekori double precision, KamTkz double precision, KamBtz double precision, "
                               "PrcAfterHan double precision, Tot1 double precision, PRIMARY KEY (Pr,Tpr,Sa));"
                               "INSERT INTO BakaraForTprKam VALUES ('P1','I','0001',10,12,5,30,NULL)"));
}

} // namespace

class tst_BakaraForTpr : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TBakaraForTpr> m_form;
    const QDateTime m_jan{QDate(2026, 1, 15), QTime(0, 0)};

    QString cell(const QString &mash, const char *field)
    {
        TNukTable &q = *m_form->Query;
        if (!q.Locate(QStringLiteral("Mash"), mash))
            return QStringLiteral("<no row>");
        TField *f = q.FindField(QLatin1String(field));
        return f ? f->DisplayText() : QStringLiteral("<no column>");
    }
    QString title(const char *field)
    {
        TnukColumn *c = m_form->NukGrid1->ColumnByField(QLatin1String(field));
        return c ? c->TitleCaption : QString();
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','בניין',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Sug,Status,Adish) VALUES "
                                  "('P1','I',0,'הכנסות',1,1,0),('P1','E',0,'שלד',2,1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc) VALUES ('P1','I','0001','M1',2,10)"));
        m_db->exec(QStringLiteral("INSERT INTO Tpr_Mash (Pr,Tpr,Mash,Tkz) VALUES ('P1','E','M1',1000)"));
        m_db->exec(QStringLiteral("INSERT INTO Hm (Pr,Spk,Hm,WorkMom) VALUES ('P1',7,'H1','2026-01-15')"));
        m_db->exec(QStringLiteral("INSERT INTO HmDet (Pr,Spk,Hm,Ln,Mash,Kam,KamMugash,Prc,PrcMugash,Fac) VALUES "
                                  "('P1',7,'H1',1,'M2',10,8,5,6,2)"));
        m_form = std::make_unique<TBakaraForTpr>(m_db->descriptor());
        m_form->QuantityTableBuilder = fixedItems;
        m_form->resize(1300, 400);
    }
    void cleanup()
    {
        m_form.reset();
        m_db.reset();
    }

    // Quantity q = 8 (smaller of 10 and 8) × Fac 2 = 16, cost 8 × 5 = 40;
    // forced 12 gives 24 and 60.
    void invoiceLines_data()
    {
        QTest::addColumn<QString>("forced");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("cost");
        QTest::newRow("smaller of approved and submitted") << "NULL" << "16" << "40";
        QTest::newRow("forced quantity") << "12" << "24" << "60";
    }
    void invoiceLines()
    {
        QFETCH(QString, forced);
        QFETCH(QString, quantity);
        QFETCH(QString, cost);
        m_db->exec(QStringLiteral("UPDATE HmDet SET ForcedKam=%1").arg(forced));
        m_form->LoadControlData(QStringLiteral("P1"), QStringLiteral("E"), QString(), 7, m_jan, 1);
        // M2 is used by the supplier's invoice only, and still has its row.
        QCOMPARE(m_form->Query->RecordCount(), 2);
        QCOMPARE(cell(QStringLiteral("M2"), "K_Nizul_Adko_All"), quantity);
        QCOMPARE(cell(QStringLiteral("M2"), "K_Nizul_Adko_CurrHoz"), quantity);
        QCOMPARE(cell(QStringLiteral("M2"), "Nizul_Adko_All"), cost);
        QCOMPARE(cell(QStringLiteral("M2"), "Nizul_ThisMon_CurrHoz"), cost);
        // Nothing allotted to M2: its percentages stay empty.
        QCOMPARE(cell(QStringLiteral("M2"), "NizulVsTkz"), QString());
        QCOMPARE(cell(QStringLiteral("M2"), "Tkz_All"), QString());
    }

    void contractAndInvoiceModes()
    {
        m_form->LoadControlData(QStringLiteral("P1"), QStringLiteral("E"), QString(), 7, m_jan, 1);
        // Budget 12 × 2 × 10, allotted to the executed 5: 10 units, 100.
        QCOMPARE(cell(QStringLiteral("M1"), "Tkz_All"), QStringLiteral("240"));
        QCOMPARE(cell(QStringLiteral("M1"), "TkzMekori_All"), QStringLiteral("200"));
        QCOMPARE(cell(QStringLiteral("M1"), "K_UpdatedTkz_Adko"), QStringLiteral("10"));
        QCOMPARE(cell(QStringLiteral("M1"), "UpdatedTkz_Adko"), QStringLiteral("100"));
        QCOMPARE(cell(QStringLiteral("M1"), "Income_AdKo"), QStringLiteral("150"));
        QCOMPARE(cell(QStringLiteral("M1"), "TotHoz"), QStringLiteral("1,000"));
        QCOMPARE(cell(QStringLiteral("M1"), "CurrHoz"), QStringLiteral("1,000"));
        QCOMPARE(title("TotHoz"), QStringLiteral("סה\"כ"));
        QCOMPARE(title("Bafoal_All"), QStringLiteral("בפועל"));

        m_form->LoadControlData(QStringLiteral("P1"), QString(), QStringLiteral("H1"), 7, m_jan, 0);
        QVERIFY(m_form->InvoiceMode());
        QCOMPARE(cell(QStringLiteral("M2"), "CurrHoz"), QStringLiteral("<no column>"));
        QCOMPARE(cell(QStringLiteral("M2"), "Stia"), QStringLiteral("<no column>"));
        QCOMPARE(cell(QStringLiteral("M2"), "K_Nizul_Adko_CurrHoz"), QStringLiteral("16"));
        QVERIFY(!m_form->NukGrid1->ColumnByField(QStringLiteral("TotHoz")));
    }

    void savedMonthShowsSavedFigures()
    {
        m_db->exec(QStringLiteral("INSERT INTO ControlRep_SavedInfo (Pr,Mon,Mash,Sp,TkzMekori_All_Alut,Tkz_All_Alut,"
                                  "Total_Alut) VALUES ('P1','2025-12-15','M1','S1',100,200,300),"
                                  "('P1','2025-12-15','M1','S2',11,22,33),('P1','2025-11-15','M1','S1',9,9,9)"));
        m_form->LoadControlData(QStringLiteral("P1"), QStringLiteral("E"), QString(), 7, m_jan, 1);
        QCOMPARE(cell(QStringLiteral("M1"), "TkzMekori_All"), QStringLiteral("111"));
        QCOMPARE(cell(QStringLiteral("M1"), "Tkz_All"), QStringLiteral("222"));
        QCOMPARE(cell(QStringLiteral("M1"), "Bafoal_All"), QStringLiteral("333"));
        QCOMPARE(cell(QStringLiteral("M1"), "Stia"), QStringLiteral("667"));
        QCOMPARE(title("Bafoal_All"), QStringLiteral("בפועל 12/2025"));
    }

    // A contract, invoice or supplier code with quotes and statements stays
    // a value: nothing is found and nothing is run.
    void hostileCodesAreData()
    {
        const QString hostile = QStringLiteral("x'; DROP TABLE Tpr_Mash; --");
        m_form->LoadControlData(QStringLiteral("P1"), hostile, QString(), 7, m_jan, 1);
        m_form->LoadControlData(QStringLiteral("P1"), QString(), hostile, 7, m_jan, 0);
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM Tpr_Mash")).toInt(), 1);
        QCOMPARE(m_form->Query->RecordCount(), 0);
    }
};

QTEST_MAIN(tst_BakaraForTpr)
#include "tst_BakaraForTpr.moc"

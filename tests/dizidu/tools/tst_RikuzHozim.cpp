// The project's bills summary over the real schemas, as its lines read: the
// contract's values by item kind, the last produced bill within the limits,
// cumulative (with the advances) or the difference from the last bill
// before the from-limits, contracts without bills, a zero contract value,
// idle contracts, the kind, the final mark and long amounts; and its
// parameter dialog's lists.
#include "ReportTexts.h"
#include "ToolsTestModule.h"

#include "core/data/Query.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/tools/RikuzHozim.h"
#include "dizidu/tools/RikuzHozimPreRep.h"
#include "platform/base/NukError.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/NukQuickRep.h"

#include <QComboBox>
#include <QCheckBox>
#include <QRadioButton>
#include <QTest>

class tst_RikuzHozim : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ToolsTestModule> m_m;

    // The shown text of field on contract tpr's line ("<no line>" when the
    // contract is not listed).
    QString text(const QString &tpr, const char *field)
    {
        TQuery &q = *m_m->dm->GeneralQuery;
        for (q.First(); !q.Eof(); q.Next())
            if (q.FieldByName(QStringLiteral("Tpr")).AsString() == tpr)
                return q.FieldByName(QLatin1String(field)).DisplayText();
        return QStringLiteral("<no line>");
    }
    QString listed()
    {
        QStringList out;
        TQuery &q = *m_m->dm->GeneralQuery;
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName(QStringLiteral("Tpr")).DisplayText();
        return out.join(QLatin1Char(','));
    }
    void open(const TRikuzHozimFilter &filter)
    {
        try {
            TRikuzHozim::Open(*m_m->dm, filter);
        } catch (const NukError &e) {
            QFAIL(qPrintable(e.message()));
        }
        TNukGrid grid;
        TRikuzHozim::Prepare(*m_m->dm, grid);
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_m = std::make_unique<ToolsTestModule>();
        TestDatabase &db = *m_m->db;
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0)"));
        // A: outcome, items 100 × 10 regular and 5 × 20 exceptional, an
        // advance of 500, bills 1 and 2 (final) produced, 3 not.
        // B: outcome without items or bills. C: income. D: idle outcome.
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,IsSp,Adish,Hoz_TTS) VALUES "
                               "('P1','A',0,'Frame','Builder',2,0,0,30),('P1','B',0,'Paint','Painter',2,0,0,30),"
                               "('P1','C',0,'Sales','Buyer',1,0,0,30),('P1','D',0,'Old','Idle',2,0,1,30)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Sug,Kam,Prc,DoSikum) VALUES "
                               "('P1','A',0,'01','Concrete',1,100,10,1),('P1','A',0,'02','Extra',2,5,20,1),"
                               "('P1','A',0,'03','Not summed',1,7,7,0),('P1','C',0,'01','Flat',1,1,5000,1)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik,Tot,TotBasis) VALUES ('P1','A',0,1,500,500)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,Tar,WasHufak,Sofi,Nuk_BtzBasis,Nuk_Hit,TotMiztaber) "
                               "VALUES ('P1','A',1,'2024-01-15','2024-02-01',1,0,300,10,250),"
                               "('P1','A',2,'2024-02-15','2024-03-01',1,1,700,30,600),"
                               "('P1','A',3,'2024-03-15','2024-04-01',0,0,900,40,800)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH_Mdd_Rikuz (Pr,Tpr,Num,Mdd,Sug,Eikavon) VALUES ('P1','A',2,1,1,20),"
                               "('P1','A',2,2,1,15)"));
        m_m->stand(QStringLiteral("P1"), QStringLiteral("A"));
    }
    void cleanup() { m_m.reset(); }

    // Cumulative: bill 2 is the last produced; the actual payment with the
    // advance; the used share 700 of 1,100; B prints its (zero) values with
    // empty bill columns and no percent.
    void cumulative()
    {
        // Bill 2's version of A names another contractor.
        m_m->db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,IsSp,Adish) VALUES "
                                     "('P1','A',2,'Frame','Second builder',2,0,0)"));
        open(TRikuzHozimFilter());
        QCOMPARE(listed(), QStringLiteral("A,B"));
        QCOMPARE(text("A", "TotRagil"), QStringLiteral("1,000"));
        QCOMPARE(text("A", "TotHarig"), QStringLiteral("100"));
        QCOMPARE(text("A", "Num"), QStringLiteral("2"));
        QCOMPARE(text("A", "WorkMon"), QStringLiteral("2/24"));
        QCOMPARE(text("A", "Sofi"), QStringLiteral("+"));
        QCOMPARE(text("A", "Shk"), QStringLiteral("730"));
        QCOMPARE(text("A", "TotMiztaber"), QStringLiteral("1,100"));
        QCOMPARE(text("A", "TotEikavon"), QStringLiteral("35"));
        QCOMPARE(text("A", "TotMikdamot"), QStringLiteral("500"));
        QCOMPARE(text("A", "AhuzNizul"), QStringLiteral("63.6"));
        QCOMPARE(text("B", "Num"), QString());
        QCOMPARE(text("B", "AhuzNizul"), QString());
        QCOMPARE(text("B", "Sofi"), QString());
        QCOMPARE(text("A", "Hoz_KblName"), QStringLiteral("Second builder"));
        QCOMPARE(text("B", "Hoz_KblName"), QStringLiteral("Painter"));
        // Up to bill 1, whose version is not stored: the contract's own.
        TRikuzHozimFilter january;
        january.toMonth = QDate(2024, 1, 15);
        open(january);
        QCOMPARE(text("A", "Hoz_KblName"), QStringLiteral("Builder"));
    }

    // A from-month: what was paid since the last bill before it (bill 1),
    // without the advances; a to-month: the last bill up to it.
    void limits_data()
    {
        QTest::addColumn<QDate>("fromMonth");
        QTest::addColumn<QDate>("toMonth");
        QTest::addColumn<QString>("num");
        QTest::addColumn<QString>("shk");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("advances");
        QTest::addColumn<QString>("share");
        QTest::newRow("from February") << QDate(2024, 2, 15) << QDate() << "2" << "420" << "350" << "" << "36.4";
        QTest::newRow("to January") << QDate() << QDate(2024, 1, 15) << "1" << "310" << "750" << "500" << "27.3";
        // The amounts' format leaves a zero blank.
        QTest::newRow("from March: nothing since") << QDate(2024, 3, 15) << QDate() << "2" << "" << "" << "" << "0.0";
    }
    void limits()
    {
        QFETCH(QDate, fromMonth);
        QFETCH(QDate, toMonth);
        TRikuzHozimFilter f;
        f.fromMonth = fromMonth;
        f.toMonth = toMonth;
        open(f);
        QTEST(text("A", "Num"), "num");
        QTEST(text("A", "Shk"), "shk");
        QTEST(text("A", "TotMiztaber"), "paid");
        QTEST(text("A", "TotMikdamot"), "advances");
        QTEST(text("A", "AhuzNizul"), "share");
    }

    // The kind and the idle contracts.
    void contractsListed_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("idle");
        QTest::addColumn<QString>("lines");
        QTest::newRow("outcome") << 2 << false << "A,B";
        QTest::newRow("all") << 0 << false << "A,B,C";
        QTest::newRow("income") << 1 << false << "C";
        QTest::newRow("general") << 3 << false << "";
        QTest::newRow("outcome with idle ones") << 2 << true << "A,B,*D";
    }
    void contractsListed()
    {
        QFETCH(int, kind);
        QFETCH(bool, idle);
        TRikuzHozimFilter f;
        f.kind = kind;
        f.showIdle = idle;
        open(f);
        QTEST(listed(), "lines");
    }

    void marksAndAmounts()
    {
        QCOMPARE(TRikuzHozim::FinalBillMark(0, 3), QString());
        QCOMPARE(TRikuzHozim::FinalBillMark(3, 3), QStringLiteral("+"));
        QCOMPARE(TRikuzHozim::FinalBillMark(3, 2), QStringLiteral("+"));
        QCOMPARE(TRikuzHozim::FinalBillMark(3, 5), QStringLiteral("+2"));
        QCOMPARE(TRikuzHozim::AmountText(QStringLiteral("12,345,678")), QStringLiteral("12345678"));
        QCOMPARE(TRikuzHozim::AmountText(QStringLiteral("1,234,567")), QStringLiteral("1,234,567"));
        m_m->db->exec(QStringLiteral("UPDATE nuk.ctKK SET Kam=1234567.8,Prc=10 WHERE Tpr='A' AND Sa='01'"));
        open(TRikuzHozimFilter());
        QCOMPARE(text("A", "TotRagil"), QStringLiteral("12345678"));
        // The printed total follows the same rule.
        TNukGrid grid;
        std::unique_ptr<TNukQuickRep> rep = TRikuzHozim::BuildReport(*m_m->dm, grid);
        rep->Prepare();
        QCOMPARE(texts(rep->QRPrinter(), QStringLiteral("SummaryBand_TotRagil")), QStringList{"12345678"});
        QCOMPARE(texts(rep->QRPrinter(), QStringLiteral("SummaryBand_TotHarig")), QStringList{"100"});
    }

    // The report: landscape, the columns in the reading order with their
    // titles, the project in the title.
    void report()
    {
        TRikuzHozim::Open(*m_m->dm, TRikuzHozimFilter());
        TNukGrid grid;
        std::unique_ptr<TNukQuickRep> rep = TRikuzHozim::BuildReport(*m_m->dm, grid);
        QVERIFY(rep);
        QCOMPARE(grid.Columns(0).FieldName, QStringLiteral("Tpr"));
        QCOMPARE(grid.Columns(3).TitleCaption, QStringLiteral("מס'"));
        QCOMPARE(grid.Columns(grid.ColumnCount() - 1).FieldName, QStringLiteral("AhuzNizul"));
        QCOMPARE(TRikuzHozim::Title(*m_m->dm), QStringLiteral("רכוז חשבונות לפרויקט - Tower"));
    }

    // The dialog: the kind "הוצאות" first, kept for the next opening; the
    // lists from "<ראשון>" through the project's values to "<אחרון>", the
    // from-lists on the first, the to-lists on the last.
    void dialog()
    {
        {
            TRikuzHozimPreRep d(*m_m->dm);
            d.show();
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            QVERIFY(d.RadioItems[2]->isChecked());
            QCOMPARE(d.RadioItems[2]->text(), QStringLiteral("הוצאות"));
            QCOMPARE(d.NukListBoxNoDb1->count(), 5);
            QCOMPARE(d.NukListBoxNoDb1->itemText(0), QStringLiteral("<ראשון>"));
            QCOMPARE(d.NukListBoxNoDb1->itemText(1), QStringLiteral("1/24"));
            QCOMPARE(d.NukListBoxNoDb2->currentText(), QStringLiteral("<אחרון>"));
            QCOMPARE(d.NukListBoxNoDb4->currentText(), QStringLiteral("<ראשון>"));
            const TRikuzHozimFilter all = d.Filter();
            QVERIFY(TRikuzHozim::IsCumulative(all));
            QCOMPARE(all.kind, 2);
            d.NukListBoxNoDb1->setCurrentIndex(2);
            QTest::mouseClick(d.RadioItems[0], Qt::LeftButton);
            const TRikuzHozimFilter chosen = d.Filter();
            QCOMPARE(chosen.fromMonth, QDate(2024, 2, 15));
            QCOMPARE(chosen.kind, 0);
            QVERIFY(!TRikuzHozim::IsCumulative(chosen));
        }
        TRikuzHozimPreRep again(*m_m->dm);
        again.show();
        QVERIFY(again.RadioItems[0]->isChecked());
        QCOMPARE(again.NukListBoxNoDb1->currentText(), QStringLiteral("<ראשון>"));
    }
};

QTEST_MAIN(tst_RikuzHozim)
#include "tst_RikuzHozim.moc"

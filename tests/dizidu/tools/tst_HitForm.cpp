// The indexation summary over the real schemas: the expected escalation by
// simple indices and baskets, factors, linkage, absorption, negative
// escalation, bills up to the month, the check box, the groupings and a
// basis value of 0.
#include "ToolsTestModule.h"

#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/tools/HitForm.h"
#include "platform/base/NukError.h"
#include "core/data/NukTable.h"
#include "ui/controls/NukMonth.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/TotalsStrip.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <QTest>

class tst_HitForm : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ToolsTestModule> m_m;

    void exec(const QString &fixture)
    {
        for (const QString &s : fixture.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            m_m->db->exec(s);
    }
    // Per grid row "Tpr:Mash BasisAll/BasisNotar/AhuzHit/HitBtz/HitNotar/HitAll".
    QString grid(int grouping)
    {
        auto q = NewSpeedQuery(m_m->dm->DB);
        q->SQL = THitForm::GridSql(QStringLiteral("P1"), grouping);
        QStringList rows;
        const auto num = [&](const char *f) {
            const TNukVariant &v = q->FieldByName(QLatin1String(f));
            return v.IsNull() ? QStringLiteral("-") : QString::number(qRound64(v.AsFloat() * 10000) / 10000.0);
        };
        for (q->Open(); !q->Eof(); q->Next())
            rows << q->FieldByName(QStringLiteral("Tpr")).AsString() + QLatin1Char(':')
                        + q->FieldByName(QStringLiteral("Mash")).AsString() + QLatin1Char(' ') + num("BasisAll")
                        + QLatin1Char('/') + num("BasisNotar") + QLatin1Char('/') + num("AhuzHit") + QLatin1Char('/')
                        + num("HitBtz") + QLatin1Char('/') + num("HitNotar") + QLatin1Char('/') + num("HitAll");
        return rows.join(QStringLiteral("; "));
    }
    QString totals()
    {
        auto q = NewSpeedQuery(m_m->dm->DB);
        q->SQL = THitForm::TotalsSql();
        q->Open();
        return QString::number(q->FieldByName(QStringLiteral("HitBtz")).AsFloat()) + QLatin1Char('/')
               + QString::number(q->FieldByName(QStringLiteral("HitNotar")).AsFloat()) + QLatin1Char('/')
               + QString::number(q->FieldByName(QStringLiteral("HitAll")).AsFloat());
    }
    QStringList calculate(bool onlyHit = true)
    {
        try {
            return THitForm::Calculate(m_m->dm->DB, QStringLiteral("P1"), QDate(2025, 3, 15), onlyHit);
        } catch (const NukError &e) {
            return {QStringLiteral("<error> ") + e.message()};
        }
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_m = std::make_unique<ToolsTestModule>();
        // E: an expense contract linked to index 1 at 100 (January 2024),
        // fully linked; 500 × 100 of resource M1.
        exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0);"
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,IsSp,Adish,Hoz_Hit,Hoz_Mdd,Hoz_MddTarBasis,"
            "Hoz_MddValBasis,Hoz_AhuzHazmada,Hoz_HitShlilit) VALUES "
            "('P1','E',0,'Frame','Builder',2,0,0,1,1,'2024-01-15',100,100,1);"
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Sug,Kam,Prc,DoSikum,DoHit,Mash) VALUES "
            "('P1','E',0,'01','Concrete',1,500,100,1,1,'M1');"
            "INSERT INTO nuk.Mdd (Mdd,Teur,IsSal) VALUES (1,'Building',0),(2,'Basket',1),(3,'Steel',0),(4,'Wage',0);"
            "INSERT INTO nuk.MddVal (Mdd,Tar,Val) VALUES (1,'2024-01-15',100)"));
    }
    void cleanup() { m_m.reset(); }

    void escalation_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("expected");
        QTest::newRow("10 %, nothing billed: on the whole basis")
            << "INSERT INTO nuk.MddVal (Mdd,Tar,Val) VALUES (1,'2025-01-15',110)" << "E:M1 50000/50000/10/-/5000/5000";
        QTest::newRow("factor 2 since the basis: 55 counts as 110")
            << "INSERT INTO nuk.MddVal (Mdd,Tar,Val) VALUES (1,'2025-01-15',55);"
               "INSERT INTO nuk.MddAverage (Mdd,FromTar,Teur,Fac) VALUES (1,'2024-12-15','new base',2)"
            << "E:M1 50000/50000/10/-/5000/5000";
        const QString absorb = QStringLiteral("UPDATE nuk.Tpr SET Hoz_AhuzSfiga=2;INSERT INTO nuk.MddVal (Mdd,Tar,Val) VALUES ");
        QTest::newRow("absorption 2: 1.5 becomes 0") << absorb + "(1,'2025-01-15',101.5)" << "E:M1 50000/50000/0/-/0/0";
        QTest::newRow("absorption 2: 3.5 becomes 1.5") << absorb + "(1,'2025-01-15',103.5)"
                                                       << "E:M1 50000/50000/1.5/-/750/750";
        QTest::newRow("absorption 2: -3 becomes -1") << absorb + "(1,'2025-01-15',97)"
                                                     << "E:M1 50000/50000/-1/-/-500/-500";
        QTest::newRow("negative not allowed: 0")
            << absorb + "(1,'2025-01-15',97);UPDATE nuk.Tpr SET Hoz_HitShlilit=0" << "E:M1 50000/50000/0/-/0/0";
        QTest::newRow("basket 60 % + 40 %, linkage 50 %")
            << "UPDATE nuk.Tpr SET Hoz_Mdd=2,Hoz_AhuzHazmada=50;"
               "INSERT INTO nuk.MddSalDet (Sal,Mdd,Ahuz) VALUES (2,3,60),(2,4,40);"
               "INSERT INTO nuk.MddVal (Mdd,Tar,Val) VALUES (3,'2024-01-15',100),(3,'2025-01-15',110),"
               "(4,'2024-01-15',200),(4,'2025-01-15',190)"
            << "E:M1 50000/50000/2/-/1000/1000";
        const QString billed = QStringLiteral(
            "INSERT INTO nuk.MddVal (Mdd,Tar,Val) VALUES (1,'2025-01-15',110);"
            "INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,Sofi) VALUES ('P1','E',1,'2024-06-15',%1);"
            "INSERT INTO nuk.ctHH_Mash (Pr,Tpr,Num,Mash,ForHit,Hit) VALUES ('P1','E',1,'M1',20000,500)");
        QTest::newRow("billed 20,000: the rest") << billed.arg(0) << "E:M1 50000/30000/10/500/3000/3500";
        QTest::newRow("final bill: nothing left") << billed.arg(1) << "E:M1 50000/0/10/500/0/500";
    }
    void escalation()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, expected);
        exec(fixture);
        QCOMPARE(calculate(), QStringList());
        QCOMPARE(grid(0), expected);
    }

    // The check box cleared counts every item of every expense contract;
    // the grouping by sub-project sums the resources and keeps the totals.
    void itemsAndGroupings()
    {
        exec(QStringLiteral("INSERT INTO nuk.MddVal (Mdd,Tar,Val) VALUES (1,'2025-01-15',110);"
                            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Sug,Kam,Prc,DoSikum,DoHit,Mash) VALUES "
                            "('P1','E',0,'02','Fixed',1,100,10,1,0,'M1'),('P1','E',0,'03','Steel',1,10,100,1,1,'M2')"));
        calculate(true);
        QCOMPARE(grid(0), QStringLiteral("E:M1 50000/50000/10/-/5000/5000; E:M2 1000/1000/10/-/100/100"));
        calculate(false);
        QCOMPARE(grid(0), QStringLiteral("E:M1 51000/51000/10/-/5100/5100; E:M2 1000/1000/10/-/100/100"));
        QCOMPARE(totals(), QStringLiteral("0/5200/5200"));
        QCOMPARE(grid(1), QStringLiteral("E: 52000/52000/10/-/5200/5200"));
        QCOMPARE(totals(), QStringLiteral("0/5200/5200"));
    }

    // A basis value of 0 used to abort the whole calculation on the
    // division: that sub-project's expected escalation stays empty and it
    // is named; the others are computed.
    void zeroBasisValue()
    {
        exec(QStringLiteral(
            "INSERT INTO nuk.MddVal (Mdd,Tar,Val) VALUES (1,'2025-01-15',110);"
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,IsSp,Adish,Hoz_Hit,Hoz_Mdd,Hoz_MddTarBasis,"
            "Hoz_MddValBasis,Hoz_AhuzHazmada,Hoz_HitShlilit) VALUES "
            "('P1','Z',0,'Zero','Other',2,0,0,1,1,'2024-01-15',0,100,1);"
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Sug,Kam,Prc,DoSikum,DoHit,Mash) VALUES "
            "('P1','Z',0,'01','Wall',1,10,10,1,1,'M1')"));
        QCOMPARE(calculate(), QStringList{QStringLiteral("P1/Z")});
        QCOMPARE(grid(0), QStringLiteral("E:M1 50000/50000/10/-/5000/5000; Z:M1 100/100/-/-/-/0"));
    }

    // The window: the zero basis named under the grid, the totals under
    // their columns kept when the grouping changes, the resource columns
    // hidden by sub-project.
    void window()
    {
        exec(QStringLiteral(
            "INSERT INTO nuk.MddVal (Mdd,Tar,Val) VALUES (1,'2025-01-15',110);"
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,IsSp,Adish,Hoz_Hit,Hoz_Mdd,Hoz_MddTarBasis,"
            "Hoz_MddValBasis,Hoz_AhuzHazmada,Hoz_HitShlilit) VALUES "
            "('P1','Z',0,'Zero','Other',2,0,0,1,1,'2024-01-15',0,100,1);"
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Sug,Kam,Prc,DoSikum,DoHit,Mash) VALUES "
            "('P1','Z',0,'01','Wall',1,10,10,1,1,'M1'),('P1','E',0,'02','Steel',1,10,100,1,1,'M2')"));
        m_m->stand(QStringLiteral("P1"), QStringLiteral("E"));
        THitForm w(*m_m->dm);
        w.NukMonth1->SetAsDateTime(QDate(2025, 3, 15));
        w.RecalculateAndOpen();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.MarkedLabel->isVisible());
        QVERIFY(w.MarkedLabel->text().contains(QStringLiteral("P1/Z")));
        QCOMPARE(w.TotalsPanel->Text(QStringLiteral("HitNotar")), QStringLiteral("5,100"));
        QCOMPARE(w.TotalsPanel->Text(QStringLiteral("HitAll")), QStringLiteral("5,100"));
        QCOMPARE(w.Query->RecordCount(), 3);
        QTest::mouseClick(w.RadioGroup1[1], Qt::LeftButton);
        QCOMPARE(w.Query->RecordCount(), 2);
        QCOMPARE(w.TotalsPanel->Text(QStringLiteral("HitNotar")), QStringLiteral("5,100"));
        QCOMPARE(w.TotalsPanel->Text(QStringLiteral("HitAll")), QStringLiteral("5,100"));
        for (int i = 0; i < w.NukGrid1->ColumnCount(); ++i)
            if (w.NukGrid1->Columns(i).FieldName.compare(QStringLiteral("TeurMash"), Qt::CaseInsensitive) == 0)
                QVERIFY(!w.NukGrid1->Columns(i).Visible);
    }
};

QTEST_MAIN(tst_HitForm)
#include "tst_HitForm.moc"

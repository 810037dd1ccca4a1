// The bookkeeping report by resources, read from what the band layer
// printed: each bill's increase per resource over the bill before it, the
// bookkeeping resource a resource maps to, the month range by the framework
// bill's month, the contractor's name with or without his bill-system code,
// and the month dialog's results.
#include "ReportTexts.h"
#include "ToolsTestModule.h"

#include "dizidu/tools/GetFromMonToMon.h"
#include "dizidu/tools/RikuzMashHHRep.h"

#include "core/lib/MultiLanguage.h"
#include "ui/controls/NukMonth.h"

#include <QRadioButton>
#include <QTest>

class tst_RikuzMashHHRep : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ToolsTestModule> m;

private Q_SLOTS:
    void initTestCase()
    {
        m = std::make_unique<ToolsTestModule>();
        auto &db = *m->db;
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0),('P2','Old',0,0)"));
        // E: an expense contract with two bills; F: its bill under a
        // framework bill of another month and contractor; I: income.
        for (const char *tpr : {"E", "F", "I"})
            for (int num = 0; num <= 2; ++num)
                db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Adish,Hoz_KblCode) "
                                       "VALUES ('P1','%1',%2,'Works %1',%3,0,7)")
                            .arg(QLatin1String(tpr))
                            .arg(num)
                            .arg(QLatin1String(tpr) == QLatin1String("I") ? 1 : 2));
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Adish,Hoz_KblCode) VALUES ('P2','E',1,'Old',2,0,7)"));
        db.exec(QStringLiteral(
            "INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak,Tar,WorkMon) VALUES "
            "('P1','E',1,1,'2026-01-20','2026-01-15'),('P1','E',2,1,'2026-03-20','2026-03-15'),"
            "('P1','F',1,1,'2026-02-20','2026-02-15'),('P1','I',1,1,'2026-01-20','2026-01-15'),"
            "('P2','E',1,1,'2026-01-20','2026-01-15')"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHHFW (Pr,Tpr,Num,Kbl,WorkMon,HoraatTash) VALUES ('P1','F',1,8,'2025-12-15',1)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH_Mash (Pr,Tpr,Num,Mash,TotTashVal) VALUES "
                               "('P1','E',1,'M1',100),('P1','E',2,'M1',250),('P1','E',2,'M2',40),"
                               "('P1','F',1,'M2',30),('P1','I',1,'M1',999),('P2','E',1,'M1',5)"));
        db.exec(QStringLiteral("INSERT INTO nuk.YmMasad (Ym,Teur) VALUES ('u','unit')"));
        db.exec(QStringLiteral("INSERT INTO nuk.MashHH (Cod,Teur,Ym) VALUES ('H1','Concrete','u')"));
        db.exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur,MashHH) VALUES ('M1','Ready mix','H1'),"
                               "('M2','Steel',NULL)"));
        db.exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Builder'),(8,'Framer')"));
        db.exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,SpkHH) VALUES (8,'K8')"));
        m->stand(QStringLiteral("P1"), QStringLiteral("E"));
    }
    void cleanupTestCase() { m.reset(); }

    // The month range by the framework bill's month when there is one; a
    // first bill counts whole, a later one its increase; a mapped resource
    // under its bookkeeping resource.
    void rows_data()
    {
        QTest::addColumn<bool>("allProjects");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("resources");
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<QString>("filter");
        QTest::newRow("all months") << false << "" << ""
                                    << QStringList{"H1 Concrete unit", "M2 Steel "}
                                    << QStringList{"100.00", "150.00", "40.00", "30.00"} << "פרויקט: P1 Tower";
        QTest::newRow("Feb to Mar") << false << "2026-02-15" << "2026-03-15"
                                    << QStringList{"H1 Concrete unit", "M2 Steel "}
                                    << QStringList{"150.00", "40.00"} << "פרויקט: P1 Tower\nמחודש: 02/26 עד חודש: 03/26";
        QTest::newRow("framework month") << false << "2025-12-15" << "2025-12-15" << QStringList{"M2 Steel "}
                                         << QStringList{"30.00"}
                                         << "פרויקט: P1 Tower\nמחודש: 12/25 עד חודש: 12/25";
        QTest::newRow("active projects") << true << "" << "" << QStringList{"H1 Concrete unit", "M2 Steel "}
                                         << QStringList{"100.00", "150.00", "40.00", "30.00"} << "";
    }
    void rows()
    {
        QFETCH(bool, allProjects);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, resources);
        QFETCH(QStringList, amounts);
        QFETCH(QString, filter);
        TRikuzMashHHRep rep(*m->dm);
        rep.AllProjects = allProjects;
        rep.AllMonths = from.isEmpty();
        rep.FromMonth = QDate::fromString(from, Qt::ISODate);
        rep.ToMonth = QDate::fromString(to, Qt::ISODate);
        rep.Prepare();
        auto *p = rep.QRPrinter();
        QCOMPARE(texts(p, QStringLiteral("MashHeader")), resources);
        QCOMPARE(texts(p, QStringLiteral("Alut")), amounts);
        QCOMPARE(texts(p, QStringLiteral("FilterDesc")).value(0), filter);
        // The months and the project reach the statement bound.
        const QString sql = rep.Sql().join(QLatin1Char(' '));
        QVERIFY(!sql.contains(QLatin1String("2026")) && !sql.contains(QLatin1String("'P1'")));
        double total = 0;
        for (const QString &a : amounts)
            total += QString(a).remove(QLatin1Char(',')).toDouble();
        QCOMPARE(texts(p, QStringLiteral("SumTotal")), QStringList{FormatFloatPattern(QStringLiteral("#,##0"), total)});
        QCOMPARE(texts(p, QStringLiteral("PrFooter")), QStringList{"סה\"כ לפרויקט : P1-Tower"});
        const QString pdf = pdfText(p);
        for (const QString &words : {QStringLiteral("דו\"ח הנהח\"ש לפי משאבים"), QStringLiteral("Steel"), amounts.first(),
                                     amounts.last(), FormatFloatPattern(QStringLiteral("#,##0"), total)})
            QVERIFY2(pdfHas(pdf, words), qPrintable(words));
    }

    // The contractor: the framework bill's when there is one; his name
    // alone when his bill-system code is his number.
    void contractor()
    {
        TRikuzMashHHRep rep(*m->dm);
        rep.Prepare();
        QCOMPARE(texts(rep.QRPrinter(), QStringLiteral("SpkName")),
                 (QStringList{"Builder", "Builder", "Builder", "K8-Framer"}));
        QCOMPARE(TRikuzMashHHRep::ContractorText(QStringLiteral("7"), 7, QStringLiteral("Builder")),
                 QStringLiteral("Builder"));
    }

    // A resource without a code is grouped under its own caption.
    void withoutResource()
    {
        m->db->exec(QStringLiteral("UPDATE nuk.ctHH_Mash SET Mash='' WHERE Tpr='F'"));
        TRikuzMashHHRep rep(*m->dm);
        rep.Prepare();
        QCOMPARE(texts(rep.QRPrinter(), QStringLiteral("MashHeader")).value(0), QStringLiteral("פריטים ללא שיוך למשאב!"));
        QCOMPARE(texts(rep.QRPrinter(), QStringLiteral("MashFooter")).value(0),
                 QStringLiteral("סה\"כ פריטים ללא שיוך למשאב!"));
        m->db->exec(QStringLiteral("UPDATE nuk.ctHH_Mash SET Mash='M2' WHERE Tpr='F'"));
    }

    // The dialog: "all" by default, the range three months back to this
    // month, cancel leaves it cancelled.
    void monthDialog()
    {
        GetFromMonToMonRunner = [](TGetFromMonToMon &) { return false; };
        QVERIFY(ExecuteGetFromMonToMon().Cancelled);
        GetFromMonToMonRunner = [](TGetFromMonToMon &d) {
            d.RadioButton2->setChecked(true);
            return true;
        };
        TGetFromMonToMon &d = ExecuteGetFromMonToMon();
        QVERIFY(!d.Cancelled);
        QVERIFY(!d.AllMonths);
        const QDate today = QDate::currentDate();
        QCOMPARE(d.ToMonthDate, QDate(today.year(), today.month(), 15));
        QCOMPARE(d.FromMonthDate, QDate(today.year(), today.month(), 15).addMonths(-3));
        GetFromMonToMonRunner = nullptr;
    }
};

QTEST_MAIN(tst_RikuzMashHHRep)
#include "tst_RikuzMashHHRep.moc"

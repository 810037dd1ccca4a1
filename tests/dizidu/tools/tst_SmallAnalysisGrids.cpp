// The small analysis grids over the real schemas: prices by keywords (the
// search applies only with its button down; contracts signed before the
// month are out), differences between buildings and the payments due in a
// month.
#include "ToolsTestModule.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/tools/HevdelimForm.h"
#include "dizidu/tools/RikuzSaForPr.h"
#include "dizidu/tools/RikuzTash.h"
#include "ui/controls/NukMonth.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

// Runs three analysis forms against a freshly filled database and compares what their queries
// return. Before each test, and each of its data rows, init builds a new module with one project
// and three contracts; the test adds its own rows through exec, builds a form on the module's dm,
// sets the form's inputs and calls OpenQuery. The rows helper then flattens the form's Query into
// one string, so an expected value fixes the order of the rows as well as their content.
class tst_SmallAnalysisGrids : public QObject
{
    Q_OBJECT
private:
    // Owned here and passed to the forms by reference. Each form is a local of its test, so it is
    // gone before cleanup destroys the module.
    std::unique_ptr<ToolsTestModule> m_m;

    // Cuts at every semicolon, so a fixture may hold several statements but no semicolon inside a
    // quoted value.
    void exec(const QString &fixture)
    {
        for (const QString &s : fixture.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            m_m->db->exec(s);
    }
    // Walks the dataset from its first row and leaves it at the end. Fields are joined by a slash
    // and rows by "; ", so an empty result gives an empty string.
    static QString rows(TDataSet &q, const QStringList &fields)
    {
        QStringList out;
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList row;
            for (const QString &f : fields)
                row << q.FieldByName(f).AsString();
            out << row.join(QLatin1Char('/'));
        }
        return out.join(QStringLiteral("; "));
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_m = std::make_unique<ToolsTestModule>();
        // Codes: building 1, chapter 2, sub-chapter 2, item 3.
        exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0);"
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,IsSp,Adish,MivneLen,WithPrk,PrkLen,WithTatPrk,"
            "TatPrkLen,SaLen,Hoz_TarHatima) VALUES "
            "('P1','E1',0,'Frame','Builder',2,0,0,1,1,2,1,2,3,'2025-02-01'),"
            "('P1','E2',0,'Old frame','Builder',2,0,0,1,1,2,1,2,3,'2023-01-01'),"
            "('P1','I',0,'Sales','Buyer',1,0,0,1,1,2,1,2,3,'2025-02-01')"));
        m_m->stand(QStringLiteral("P1"), QStringLiteral("E1"));
    }
    void cleanup() { m_m.reset(); }

    // Text typed with the button up changes nothing until Enter; Escape
    // lifts the button; contracts signed before the month are out.
    void pricesByKeywords()
    {
        exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Sug,Kam,Prc,DoSikum) VALUES "
                            "('P1','E1',0,'10101001','Concrete pump',1,5,100,1),"
                            "('P1','E1',0,'10101002','Steel bars',1,5,200,1),"
                            "('P1','E2',0,'10101001','Concrete old',1,5,90,1),"
                            "('P1','I',0,'10101001','Concrete sale',1,5,90,1)"));
        TRikuzSaForPr w(*m_m->dm);
        // March 2024 lies between the two signing dates: E1 stays in and E2 drops out.
        w.NukMonth1->SetAsDateTime(QDate(2024, 3, 15));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.OpenQuery();
        const QStringList fields{QStringLiteral("Tpr"), QStringLiteral("TeurSa"), QStringLiteral("Prc")};
        const QString both = QStringLiteral("E1/Concrete pump/100; E1/Steel bars/200");
        QCOMPARE(rows(*w.Query, fields), both);
        QTest::keyClicks(w.FilterText, QStringLiteral("concrete"));
        w.NukMonth1->SetAsDateTime(QDate(2024, 4, 15));
        // April 2024 still lies between the signing dates, so a missing row here could only come
        // from the typed text being applied too early.
        w.OpenQuery();
        QCOMPARE(rows(*w.Query, fields), both);
        // Enter has to press the button and refresh the rows by itself, as OpenQuery is not called
        // again. The lower-case keyword must match "Concrete".
        QTest::keyClick(w.FilterText, Qt::Key_Return);
        QVERIFY(w.FilterBtn->isChecked());
        QCOMPARE(rows(*w.Query, fields), QStringLiteral("E1/Concrete pump/100"));
        // Escape must bring both rows back without another OpenQuery, and must not close the form.
        QTest::keyClick(w.FilterText, Qt::Key_Escape);
        QVERIFY(!w.FilterBtn->isChecked());
        QVERIFY(w.isVisible());
        QCOMPARE(rows(*w.Query, fields), both);
        // From January 2023 the older contract counts too.
        w.NukMonth1->SetAsDateTime(QDate(2023, 1, 15));
        // E2 was signed on the 1st and the date set is the 15th, yet it counts: whole months are
        // compared, not days.
        w.OpenQuery();
        QCOMPARE(rows(*w.Query, fields), both + QStringLiteral("; E2/Concrete old/90"));
    }

    void buildingDifferences_data()
    {
        QTest::addColumn<bool>("ignorePrices");
        QTest::addColumn<QString>("expected");
        // Each differing pair is listed twice, once from either building, with the higher codes
        // first. Item 002 differs only in price, 50 against 60, so it leaves the list when prices
        // are ignored.
        QTest::newRow("prices count") << false
                                      << "20101003/10101003; 20101002/10101002; 10101003/20101003; 10101002/20101002";
        QTest::newRow("price differences ignored") << true << "20101003/10101003; 10101003/20101003";
    }
    void buildingDifferences()
    {
        QFETCH(bool, ignorePrices);
        QFETCH(QString, expected);
        // Item 001 alike in both buildings, 002 differs in price, 003 in
        // description; 004 only in building 1.
        exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Sug,Kam,Prc,DoSikum) VALUES "
                            "('P1','E1',0,'10101001','Door',1,1,100,1),('P1','E1',0,'20101001','Door',1,1,100,1),"
                            "('P1','E1',0,'10101002','Tile',1,1,50,1),('P1','E1',0,'20101002','Tile',1,1,60,1),"
                            "('P1','E1',0,'10101003','Wall',1,1,70,1),('P1','E1',0,'20101003','Wall 2',1,1,70,1),"
                            "('P1','E1',0,'10101004','Roof',1,1,70,1)"));
        THevdelimForm w(*m_m->dm);
        w.CheckBox1->setChecked(ignorePrices);
        w.OpenQuery();
        // Sa and Sa2 are the same item in the two buildings, so they differ only in the first
        // digit.
        QCOMPARE(rows(*w.Query, {QStringLiteral("Sa"), QStringLiteral("Sa2")}), expected);
    }

    void paymentsDue_data()
    {
        QTest::addColumn<QString>("bills");
        QTest::addColumn<QDate>("month");
        QTest::addColumn<QString>("expected");
        const QString first = QStringLiteral(
            "INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,TotMiztaber,MoedTash,TTS_Ahuz,MoedTash2,TTS2_Ahuz) VALUES "
            "('P1','E1',1,'2025-02-15',10000,'2025-03-10',60,'2025-04-10',40)");
        // 60 % of 10000 is 6000. Contracts with nothing due are still listed, with 0.
        QTest::newRow("first bill, March") << first << QDate(2025, 3, 15) << "E1/6000; E2/0; I/0";
        QTest::newRow("first bill, April: only its second share") << first << QDate(2025, 4, 15) << "E1/4000; E2/0; I/0";
        // TotMiztaber is cumulative, so the second bill adds 15000 - 10000 = 5000. With the first
        // bill's 40 % share, 4000, April comes to 9000.
        QTest::newRow("second bill's increment in April")
            << first + QStringLiteral(";INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,TotMiztaber,MoedTash,TTS_Ahuz) VALUES "
                                      "('P1','E1',2,'2025-03-15',15000,'2025-04-20',100)")
            << QDate(2025, 4, 15) << "E1/9000; E2/0; I/0";
        QTest::newRow("nothing due") << first << QDate(2025, 6, 15) << "E1/0; E2/0; I/0";
        QTest::newRow("a date without its share pays the whole increment")
            << QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,TotMiztaber,MoedTash) VALUES "
                              "('P1','I',1,'2025-02-15',3000,'2025-03-01')")
            << QDate(2025, 3, 15) << "E1/0; E2/0; I/3000";
        // 60 % on the first date and no share on the second: the second
        // pays the 40 % left, never 100 % more.
        const QString noSecondShare = QStringLiteral(
            "INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,TotMiztaber,MoedTash,TTS_Ahuz,MoedTash2) VALUES "
            "('P1','I',1,'2025-02-15',10000,'2025-03-10',60,'2025-04-10')");
        QTest::newRow("a date without its share: what is left, March") << noSecondShare << QDate(2025, 3, 15) << "E1/0; E2/0; I/6000";
        QTest::newRow("a date without its share: what is left, April") << noSecondShare << QDate(2025, 4, 15) << "E1/0; E2/0; I/4000";
        // The first date takes the full 10000 and leaves nothing for the second; counting both in
        // full would give 20000.
        QTest::newRow("two dates without shares in one month: 100 % in all")
            << QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,TotMiztaber,MoedTash,MoedTash2) VALUES "
                              "('P1','I',1,'2025-02-15',10000,'2025-03-10','2025-03-20')")
            << QDate(2025, 3, 15) << "E1/0; E2/0; I/10000";
    }
    void paymentsDue()
    {
        QFETCH(QString, bills);
        QFETCH(QDate, month);
        QFETCH(QString, expected);
        // One data row appends a second INSERT after a semicolon, which exec splits off and runs
        // separately.
        exec(bills);
        TRikuzTash w(*m_m->dm);
        w.NukMonth1->SetAsDateTime(month);
        w.OpenQuery();
        QCOMPARE(rows(*w.Query, {QStringLiteral("Tpr"), QStringLiteral("Tot")}), expected);
    }
};

// The forms are widgets, so this test needs the full application object that QTEST_MAIN creates.
QTEST_MAIN(tst_SmallAnalysisGrids)
#include "tst_SmallAnalysisGrids.moc"

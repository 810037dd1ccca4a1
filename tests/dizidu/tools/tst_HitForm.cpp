// The indexation summary over the real schemas: the expected escalation by
// simple indices and baskets, factors, linkage, absorption, negative
// escalation, bills up to the month, the check box, the groupings and a
// basis value of 0.
#include "ToolsTestModule.h"

#include "core/lib/MultiLanguage.h"
#include "core/lib/QuantityTables.h"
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

// Checks the expected escalation of expense contracts by running the calculation on small fixtures
// and reading its results back as text. init() sets up one linked contract, and the tests add
// index values, bills, items or further contracts before calling the calculation for March 2025.
// The calculation leaves its rows in the session table TempHit and returns the names of the
// sub-projects it couldn't compute. The grid and totals helpers query what the latest calculation
// left, so they only make sense after it. One test compares the basis with an independently built
// quantity table, and the last one drives the form itself.
class tst_HitForm : public QObject
{
    Q_OBJECT
private:
    // Built anew for every test and data row; the session, with TempHit in it, is reached through
    // this object.
    std::unique_ptr<ToolsTestModule> m_m;

    // Runs the statements one at a time, cut at semicolons, so no text value may contain one. An
    // empty string runs nothing, which the rows without discount levels rely on.
    void exec(const QString &fixture)
    {
        for (const QString &s : fixture.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            m_m->db->exec(s);
    }
    // Per grid row "Tpr:Mash BasisAll/BasisNotar/AhuzHit/HitBtz/HitNotar/HitAll".
    QString grid(int grouping)
    {
        auto q = NewSpeedQuery(m_m->dm->DB);
        // Takes no month and no choice of items, because both were settled by the calculation that
        // ran before.
        q->SQL = THitForm::GridSql(QStringLiteral("P1"), grouping);
        QStringList rows;
        const auto num = [&](const char *f) {
            const TNukVariant &v = q->FieldByName(QLatin1String(f));
            // Rounds to four decimals to drop binary noise from percentages such as 103.5 against
            // 100, and prints a null as "-" so that it differs from 0.
            return v.IsNull() ? QStringLiteral("-") : QString::number(qRound64(v.AsFloat() * 10000) / 10000.0);
        };
        // When grouped by sub-project the resource is blank, which gives rows like "E: 52000/...".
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
        // The totals query gets neither project nor grouping, so changing the grouping can't
        // change its result.
        q->SQL = THitForm::TotalsSql();
        q->Open();
        // There is no null check here, unlike in grid(): with nothing billed the first figure
        // reads 0 where the grid shows "-".
        return QString::number(q->FieldByName(QStringLiteral("HitBtz")).AsFloat()) + QLatin1Char('/')
               + QString::number(q->FieldByName(QStringLiteral("HitNotar")).AsFloat()) + QLatin1Char('/')
               + QString::number(q->FieldByName(QStringLiteral("HitAll")).AsFloat());
    }
    // Returns the sub-projects that were left without a result. An error becomes a list of one
    // text, so a comparison with the empty list fails and shows the message.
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
        // The starting contract has a basis of 500 × 100 = 50,000 on M1 and an index value for the
        // basis month only. Each test adds the later value that produces a change.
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
        // The index goes from 100 to 110, so 10 % of 50,000 is 5,000. Billed escalation is null,
        // yet the last column still adds up.
        QTest::newRow("10 %, nothing billed: on the whole basis")
            << "INSERT INTO nuk.MddVal (Mdd,Tar,Val) VALUES (1,'2025-01-15',110)" << "E:M1 50000/50000/10/-/5000/5000";
        // The factor's date lies between the basis month and the new value, so it applies to the
        // new value alone: 55 × 2 = 110, again 10 %.
        QTest::newRow("factor 2 since the basis: 55 counts as 110")
            << "INSERT INTO nuk.MddVal (Mdd,Tar,Val) VALUES (1,'2025-01-15',55);"
               "INSERT INTO nuk.MddAverage (Mdd,FromTar,Teur,Fac) VALUES (1,'2024-12-15','new base',2)"
            << "E:M1 50000/50000/10/-/5000/5000";
        // Ends right after VALUES, so every use has to append at least one row of values.
        const QString absorb = QStringLiteral("UPDATE nuk.Tpr SET Hoz_AhuzSfiga=2;INSERT INTO nuk.MddVal (Mdd,Tar,Val) VALUES ");
        // The change of 1.5 lies within the absorbed 2 points, so nothing is left of it; the
        // result is a computed 0 and not a null.
        QTest::newRow("absorption 2: 1.5 becomes 0") << absorb + "(1,'2025-01-15',101.5)" << "E:M1 50000/50000/0/-/0/0";
        // Only the part above the threshold counts: 3.5 - 2 = 1.5 %, which is 750 on 50,000.
        QTest::newRow("absorption 2: 3.5 becomes 1.5") << absorb + "(1,'2025-01-15',103.5)"
                                                       << "E:M1 50000/50000/1.5/-/750/750";
        // The threshold works the same way downwards: -3 + 2 = -1 %, or -500. This needs
        // Hoz_HitShlilit, which init() sets to 1.
        QTest::newRow("absorption 2: -3 becomes -1") << absorb + "(1,'2025-01-15',97)"
                                                     << "E:M1 50000/50000/-1/-/-500/-500";
        // The same index value as in the row before, with only Hoz_HitShlilit switched off, so the
        // -1 % becomes 0.
        QTest::newRow("negative not allowed: 0")
            << absorb + "(1,'2025-01-15',97);UPDATE nuk.Tpr SET Hoz_HitShlilit=0" << "E:M1 50000/50000/0/-/0/0";
        // Each component is measured against its own basis value: +10 % × 0.6 = 6 and -5 % × 0.4 =
        // -2, together 4 %. Half of that is linked, so 2 % of 50,000 gives 1,000.
        QTest::newRow("basket 60 % + 40 %, linkage 50 %")
            << "UPDATE nuk.Tpr SET Hoz_Mdd=2,Hoz_AhuzHazmada=50;"
               "INSERT INTO nuk.MddSalDet (Sal,Mdd,Ahuz) VALUES (2,3,60),(2,4,40);"
               "INSERT INTO nuk.MddVal (Mdd,Tar,Val) VALUES (3,'2024-01-15',100),(3,'2025-01-15',110),"
               "(4,'2024-01-15',200),(4,'2025-01-15',190)"
            << "E:M1 50000/50000/2/-/1000/1000";
        // The %1 stands for the Sofi flag, so both rows below share the same bill and differ only
        // in whether it is final.
        const QString billed = QStringLiteral(
            "INSERT INTO nuk.MddVal (Mdd,Tar,Val) VALUES (1,'2025-01-15',110);"
            "INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon,Sofi) VALUES ('P1','E',1,'2024-06-15',%1);"
            "INSERT INTO nuk.ctHH_Mash (Pr,Tpr,Num,Mash,ForHit,Hit) VALUES ('P1','E',1,'M1',20000,500)");
        // 50,000 - 20,000 leaves 30,000, and 10 % of it is 3,000. The 500 already billed is added
        // for 3,500 in all.
        QTest::newRow("billed 20,000: the rest") << billed.arg(0) << "E:M1 50000/30000/10/500/3000/3500";
        // A final bill brings the remaining basis to 0 although 30,000 was never billed, so only
        // the billed 500 remains.
        QTest::newRow("final bill: nothing left") << billed.arg(1) << "E:M1 50000/0/10/500/0/500";
    }
    void escalation()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, expected);
        exec(fixture);
        // An empty list means that no sub-project was left without a result, so the grid below
        // holds computed figures.
        QCOMPARE(calculate(), QStringList());
        QCOMPARE(grid(0), expected);
    }

    // The check box cleared counts every item of every expense contract;
    // the grouping by sub-project sums the resources and keeps the totals.
    void itemsAndGroupings()
    {
        // Item 02 adds 100 × 10 = 1,000 to M1 but has DoHit 0; item 03 adds 10 × 100 = 1,000 to a
        // new resource, M2, with DoHit 1.
        exec(QStringLiteral("INSERT INTO nuk.MddVal (Mdd,Tar,Val) VALUES (1,'2025-01-15',110);"
                            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Sug,Kam,Prc,DoSikum,DoHit,Mash) VALUES "
                            "('P1','E',0,'02','Fixed',1,100,10,1,0,'M1'),('P1','E',0,'03','Steel',1,10,100,1,1,'M2')"));
        calculate(true);
        QCOMPARE(grid(0), QStringLiteral("E:M1 50000/50000/10/-/5000/5000; E:M2 1000/1000/10/-/100/100"));
        // The second run has to replace the rows of the first. If it added to them, M1 would show
        // 101,000 instead of 51,000.
        calculate(false);
        QCOMPARE(grid(0), QStringLiteral("E:M1 51000/51000/10/-/5100/5100; E:M2 1000/1000/10/-/100/100"));
        QCOMPARE(totals(), QStringLiteral("0/5200/5200"));
        // One row for both resources: 51,000 + 1,000 = 52,000, with escalation 5,100 + 100 =
        // 5,200.
        QCOMPARE(grid(1), QStringLiteral("E: 52000/52000/10/-/5200/5200"));
        QCOMPARE(totals(), QStringLiteral("0/5200/5200"));
    }

    // A resource's terms are added smallest first whatever way the rows are
    // gathered: in the order the items were written the two units would be
    // added together first and survive beside 1e16 (2, not 0). The
    // session's planner setting is back after the calculation.
    void termsSummedInFixedOrder()
    {
        // Doubles near 1e16 are 2 apart. In ascending order -1e16 + 1 rounds back to -1e16, twice,
        // and adding 1e16 gives 0. In written order 1 + 1 = 2 survives as 1e16 + 2, and taking
        // 1e16 away leaves 2.
        exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Sug,Kam,Prc,DoSikum,DoHit,Mash) VALUES "
                            "('P1','E',0,'11','One',1,1,1,1,1,'M3'),('P1','E',0,'12','One more',1,1,1,1,1,'M3'),"
                            "('P1','E',0,'13','Large',1,1,1e16,1,1,'M3'),('P1','E',0,'14','Credit',1,1,-1e16,1,1,'M3')"));
        QCOMPARE(calculate(), QStringList());
        // Read straight from TempHit and cast to text, so neither the rounding in grid() nor
        // number formatting can hide a small remainder.
        QCOMPARE(SelectString(m_m->dm->DB, QStringLiteral("SELECT CAST(BasisAll AS text) AS Result FROM TempHit "
                                                          "WHERE Tpr='E' AND Mash='M3'")),
                 QStringLiteral("0"));
        // enable_sort is a PostgreSQL session setting; a changed value left behind would steer the
        // plans of later queries on this connection.
        QCOMPARE(SelectString(m_m->dm->DB, QStringLiteral("SELECT current_setting('enable_sort') AS Result")),
                 QStringLiteral("on"));
    }

    // A basis value of 0 used to abort the whole calculation on the
    // division: that sub-project's expected escalation stays empty and it
    // is named; the others are computed.
    void zeroBasisValue()
    {
        // Z differs from E in its basis index value of 0, and its single item of 10 × 10 gives it
        // a basis of 100 that can be recognised in the grid.
        exec(QStringLiteral(
            "INSERT INTO nuk.MddVal (Mdd,Tar,Val) VALUES (1,'2025-01-15',110);"
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,IsSp,Adish,Hoz_Hit,Hoz_Mdd,Hoz_MddTarBasis,"
            "Hoz_MddValBasis,Hoz_AhuzHazmada,Hoz_HitShlilit) VALUES "
            "('P1','Z',0,'Zero','Other',2,0,0,1,1,'2024-01-15',0,100,1);"
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Sug,Kam,Prc,DoSikum,DoHit,Mash) VALUES "
            "('P1','Z',0,'01','Wall',1,10,10,1,1,'M1')"));
        QCOMPARE(calculate(), QStringList{QStringLiteral("P1/Z")});
        // Z keeps its basis of 100, but percentage and expected escalation are null and its sum is
        // 0. E's row is the same as it would be without Z.
        QCOMPARE(grid(0), QStringLiteral("E:M1 50000/50000/10/-/5000/5000; Z:M1 100/100/-/-/-/0"));
    }

    // The contract basis per sub-project and resource against the grouped
    // sum of the project's quantity table (every item row with its executed
    // quantity up to the month, price after discount and resource, joined
    // to its item and contract) over a project of every kind: a contract
    // by spaces, reports before and after the month, a report above the
    // contract quantity, an item left out of the sum, an item charged to
    // another contract, a contract discount and reductions, an item
    // without a resource, an addition, an income contract and an expense
    // contract not linked to an index. Discount levels: none, building,
    // chapter and sub-chapter discounts with the price rounded, only one
    // level, or levels of another project only (this project's clauses
    // take none of them).
    void basisAsTheItemRows_data()
    {
        QTest::addColumn<bool>("onlyHit");
        QTest::addColumn<QString>("levels");
        // Gives building and chapter one character each of the item number, so item 02 falls in
        // building 0, chapter 2. There is no sub-chapter part, which is why the sub-chapter
        // discounts below carry an empty code. Item 05 is excluded from these discounts.
        const QString discounted = QStringLiteral(
            "UPDATE nuk.Tpr SET MivneLen=1,WithPrk=1,PrkLen=1,WithTatPrk=0,TatPrkLen=0,Hoz_HanEigul=1 "
            "WHERE Pr='P1' AND Tpr IN ('E','X');"
            "UPDATE nuk.ctKK SET DoHan=1 WHERE Pr='P1' AND Sa<>'05';");
        // Uneven percentages on several levels at once, so that a level skipped, applied twice or
        // combined differently changes the sum.
        const QString every = QStringLiteral(
            "INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Han) VALUES ('P1','E',0,'0',3.3),('P1','X',0,'0',7);"
            "INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Han) VALUES ('P1','E',0,'0','2',4.1),('P1','E',0,'0','4',1.7);"
            "INSERT INTO nuk.ctTatPrk (Pr,Tpr,Num,Mivne,Prk,TatPrk,Han) VALUES ('P1','E',0,'0','2','',2.9),"
            "('P1','X',0,'0','1','',5)");
        // Two choices of items times four sets of levels make eight data rows.
        for (bool onlyHit : {true, false}) {
            const char *kind = onlyHit ? "linked items of linked contracts" : "every item of every expense contract";
            QTest::addRow("%s, no discount levels", kind) << onlyHit << QString();
            QTest::addRow("%s, building, chapter and sub-chapter discounts", kind) << onlyHit << discounted + every;
            QTest::addRow("%s, chapter discounts only", kind)
                << onlyHit
                << discounted + "INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Han) VALUES ('P1','E',0,'0','2',4.1)";
            // Works on a copy because replace() changes the string in place. The UPDATE statements
            // still address P1, so its contracts do look for levels but find only those of P2.
            QTest::addRow("%s, levels of another project only", kind)
                << onlyHit << discounted + QString(every).replace(QStringLiteral("'P1'"), QStringLiteral("'P2'"));
        }
    }
    void basisAsTheItemRows()
    {
        QFETCH(bool, onlyHit);
        QFETCH(QString, levels);
        // Quantities are chosen around the month and the contract: item 01 has 600 reported
        // against 500 contracted, and bill 3 of E and the bill of X are dated after March 2025. S
        // takes its quantities from ctKam by space, so its item has none of its own.
        exec(QStringLiteral(
            "INSERT INTO nuk.MddVal (Mdd,Tar,Val) VALUES (1,'2025-01-15',110);"
            "UPDATE nuk.Tpr SET Hoz_Han=2.5 WHERE Tpr='E';"
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,IsSp,Adish,Hoz_Hit,Hoz_Mdd,Hoz_MddTarBasis,"
            "Hoz_MddValBasis,Hoz_AhuzHazmada,Hoz_HitShlilit,Mash) VALUES "
            "('P1','S',0,'Spaces','Builder',2,1,0,1,1,'2024-01-15',100,100,1,'MS'),"
            "('P1','X',0,'Unlinked','Other',2,0,0,0,1,'2024-01-15',100,100,1,'MX'),"
            "('P1','A',0,'Addition','Other',2,0,1,1,1,'2024-01-15',100,100,1,'MA'),"
            "('P1','I',0,'Income','Client',1,0,0,1,1,'2024-01-15',100,100,1,'MI');"
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Sug,Kam,Prc,DoSikum,DoHit,DoHaf,Mash,TprLeHiyuv) VALUES "
            "('P1','E',0,'02','Reduced',1,7,33.3,1,1,1,'M2',NULL),('P1','E',0,'03','Unsummed',1,9,10.1,0,1,0,'M2',NULL),"
            "('P1','E',0,'04','Charged',1,3,20.7,1,1,0,'M1','X'),('P1','E',0,'05','No resource',1,3,5,1,1,0,NULL,NULL),"
            "('P1','E',0,'06','Unlinked item',1,4,12.3,1,0,0,'M1',NULL),"
            "('P1','S',0,'01','Floor',1,NULL,41.9,1,1,0,NULL,NULL),('P1','X',0,'01','Pipe',1,6,7.7,1,1,0,NULL,NULL),"
            "('P1','A',0,'01','Extra',1,6,7,1,1,0,NULL,NULL),('P1','I',0,'01','Sold',1,6,7,1,1,0,NULL,NULL);"
            "INSERT INTO nuk.ctHafhatot (Pr,Tpr,Num,Haf,Teur,Ahuz) VALUES ('P1','E',0,1,'r',1.5),('P1','E',0,2,'r',0.7);"
            "INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','S',0,'01','A',10),('P1','S',0,'01','B',4);"
            "INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon) VALUES ('P1','E',1,'2024-06-15'),('P1','E',2,'2025-02-15'),"
            "('P1','E',3,'2025-05-15'),('P1','S',1,'2024-08-15'),('P1','S',2,'2025-01-15'),('P1','X',1,'2025-04-15');"
            "INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','E',1,'01',600),('P1','E',3,'02',100),"
            "('P1','E',2,'03',5),('P1','E',2,'04',2.5),('P1','E',4,'06',40),('P1','X',1,'01',60);"
            "INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','S',1,'01','A',12),('P1','S',2,'01','B',2),"
            "('P1','S',2,'01','A',11.5)"));
        // Has to follow the main fixture, since its UPDATE statements change contracts and items
        // inserted just above.
        exec(levels);
        QCOMPARE(THitForm::Calculate(m_m->dm->DB, QStringLiteral("P1"), QDate(2025, 3, 15), onlyHit), QStringList());
        // The reference: the project's whole quantity table, grouped.
        TDatabase *db = m_m->dm->DB;
        // The reference is asked for the same month and the same discounted prices as the
        // calculation. It also includes additions, which the Adish=0 condition in the query below
        // removes again.
        TSpQuantityOptions o;
        o.pr = QStringLiteral("P1");
        o.withResource = true;
        o.withDiscountedPrice = true;
        o.workMonth = QDateTime(QDate(2025, 3, 15), QTime(0, 0), Qt::UTC);
        o.withAdditions = true;
        BuildSpQuantityTableForPr(db, QStringLiteral("RefRows"), o);
        // Used both in the sum and in the WHERE clause, so the reference follows the same choice
        // of items as the calculation.
        const QString c = onlyHit ? QStringLiteral("k.DoHit=1") : QStringLiteral("1=1");
        auto q = NewSpeedQuery(db);
        // The reductions of a contract are summed first, 1.5 + 0.7 = 2.2 % for E, and lower the
        // price only where DoHaf is 1. Joining TempHit puts the calculated basis beside the
        // expected one in each row.
        q->SQL << QStringLiteral("SELECT a.Tpr||':'||a.Mash AS Row,SUM(CASE WHEN ") + c
                      + QStringLiteral(" THEN (CASE WHEN k.DoHaf=1 THEN a.PrcAfterHan*(100-COALESCE(h.Haf,0))/100 "
                                       "ELSE a.PrcAfterHan END)*a.KamTkz ELSE 0 END) AS BasisAll,r.BasisAll AS Kept "
                                       "FROM RefRows a INNER JOIN nuk.ctKK k ON (a.Pr=k.Pr AND a.Tpr=k.Tpr AND a.Sa=k.Sa) "
                                       "INNER JOIN nuk.Tpr t ON (a.Pr=t.Pr AND a.Tpr=t.Tpr) LEFT OUTER JOIN (SELECT Pr,"
                                       "Tpr,SUM(Ahuz) AS Haf FROM nuk.ctHafhatot WHERE Pr='P1' AND Num=0 GROUP BY Pr,Tpr) "
                                       "h ON (a.Pr=h.Pr AND a.Tpr=h.Tpr) FULL OUTER JOIN TempHit r ON (r.Pr=a.Pr AND "
                                       "r.Tpr=a.Tpr AND r.Mash=a.Mash) WHERE a.Mash IS NOT NULL")
                      + (onlyHit ? QStringLiteral(" AND t.Hoz_Hit=1") : QString()) + QStringLiteral(" AND ") + c
                      + QStringLiteral(" AND t.Num=0 AND k.Num=0 AND t.Adish=0 AND t.Sug IN (2) "
                                       "GROUP BY a.Tpr,a.Mash,r.BasisAll ORDER BY 1");
        QStringList rows;
        for (q->Open(); !q->Eof(); q->Next()) {
            const double expected = q->FieldByName(QStringLiteral("BasisAll")).AsFloat();
            const double kept = q->FieldByName(QStringLiteral("Kept")).AsFloat();
            rows << q->FieldByName(QStringLiteral("Row")).AsString();
            // The tolerance is relative, with a floor of 1 so that sums near 0 still allow 1e-9.
            // The message prints 17 digits, enough to tell any two doubles apart.
            QVERIFY2(qAbs(expected - kept) <= 1e-9 * qMax(1.0, qAbs(expected)),
                     qPrintable(rows.last() + QStringLiteral(": %1 against %2").arg(kept, 0, 'g', 17).arg(expected, 0, 'g', 17)));
        }
        // The a.Mash condition in the query drops rows that exist only in TempHit, despite the
        // full join. Comparing the counts is what catches such extra rows.
        const int summed = SelectInteger(db, QStringLiteral("SELECT COUNT(*) AS Result FROM TempHit"));
        QCOMPARE(summed, int(rows.size()));
        const QStringList shown = onlyHit ? QStringList{"E:M1", "E:M2", "E:MX", "S:MS"}
                                          : QStringList{"E:M1", "E:M2", "E:MX", "S:MS", "X:MX"};
        QCOMPARE(rows, shown);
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
        // Set before the calculation is started, which here happens by a direct call and before
        // the window is shown.
        w.NukMonth1->SetAsDateTime(QDate(2025, 3, 15));
        w.RecalculateAndOpen();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Checked only once the window is exposed, because a label in a hidden window is never
        // visible.
        QVERIFY(w.MarkedLabel->isVisible());
        QVERIFY(w.MarkedLabel->text().contains(QStringLiteral("P1/Z")));
        // 10 % of E's 50,000 on M1 and of its 1,000 on M2 gives 5,000 + 100. Z has no result and
        // adds nothing.
        QCOMPARE(w.TotalsPanel->Text(QStringLiteral("HitNotar")), QStringLiteral("5,100"));
        QCOMPARE(w.TotalsPanel->Text(QStringLiteral("HitAll")), QStringLiteral("5,100"));
        // E with M1, E with M2 and Z with M1; Z keeps its row although it has no result.
        QCOMPARE(w.Query->RecordCount(), 3);
        QTest::mouseClick(w.RadioGroup1[1], Qt::LeftButton);
        // One row for each sub-project, E and Z.
        QCOMPARE(w.Query->RecordCount(), 2);
        QCOMPARE(w.TotalsPanel->Text(QStringLiteral("HitNotar")), QStringLiteral("5,100"));
        QCOMPARE(w.TotalsPanel->Text(QStringLiteral("HitAll")), QStringLiteral("5,100"));
        // The column is looked up by field name, ignoring case, so the check doesn't depend on the
        // column order.
        for (int i = 0; i < w.NukGrid1->ColumnCount(); ++i)
            if (w.NukGrid1->Columns(i).FieldName.compare(QStringLiteral("TeurMash"), Qt::CaseInsensitive) == 0)
                QVERIFY(!w.NukGrid1->Columns(i).Visible);
    }
};

// The .moc include below belongs to the class declared in this .cpp file and must come after it.
QTEST_MAIN(tst_HitForm)
#include "tst_HitForm.moc"

// The per-item figures of the bill-of-quantities page that the database keeps
// (ctKKTot): after every kind of write they equal a rebuild from scratch,
// also when two users write one item's quantities at once; an older
// database gets them filled by the upgrade.
#include "dizidu/contracts/ContractsUpgrade.h"
#include "dizidu/contracts/KeptItemTotals.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "platform/db/DbConnection.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/TestDatabase.h"

#include <QMap>
#include <QTest>
#include <memory>

// The figures are kept by database triggers, so the tests write with plain SQL and then read
// ctKKTot. Most make two checks: kept() against literal figures, and differences() against a fresh
// computation. The second alone would not notice a wrong rule that both sides share.
class tst_KeptItemTotals : public QObject
{
    Q_OBJECT
private:
    // Replaced before each test function and each data row by init(), so every case starts from
    // the same figures and may damage them freely.
    std::unique_ptr<TestDatabase> m_db;

    // A contract by spaces with three items in two buildings, a discount on
    // building 01 and on chapter 01/01, and space rows of each.
    void fill()
    {
        TestDatabase &db = *m_db;
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Project',1,0)"));
        // Version 0 is the live one, IsSp=1 makes it a contract by spaces, and Hoz_Han=2 is the
        // contract's own discount in percent. The widths 2/2/2/3 decide which building, chapter
        // and sub-chapter an item code belongs to.
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Misgeret,IsSp,Status,Hoz_TTS_Ahuz,Hoz_Han,"
                               "MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa) VALUES "
                               "('P1','T1',0,'Works',3,0,1,1,100,2,2,2,2,3,1,1,1,1)"));
        // Building 02 has Null for its discount, which must work out the same as 0.
        db.exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Han) VALUES ('P1','T1',0,'01',10),"
                               "('P1','T1',0,'02',NULL)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Han) VALUES ('P1','T1',0,'01','01',5)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctTatPrk (Pr,Tpr,Num,Mivne,Prk,TatPrk,Han) VALUES "
                               "('P1','T1',0,'01','01','01',1)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,DoSikum,DoHan) VALUES "
                               "('P1','T1',0,'010101001','first','m',10.37,1,1,1),"
                               "('P1','T1',0,'010102002','second','m',3.333,2,1,1),"
                               "('P1','T1',0,'020101003','third','m',7,1,1,1)"));
        // Where KamM is Null the measured total takes Kam instead: the first item has 1.5+3 = 4.5
        // measured against 1.5+2.25 = 3.75. The amounts are computed from Kam.
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam,KamM) VALUES "
                               "('P1','T1',0,'010101001','S1',1.5,NULL),('P1','T1',0,'010101001','S2',2.25,3),"
                               "('P1','T1',0,'010102002','S1',4,NULL),('P1','T1',0,'020101003','S2',0.1,NULL)"));
    }

    // "Sa=Kam/KamM/Shk" of every kept row of the contract, amounts to six
    // decimals.
    QString kept(const QString &tpr = QStringLiteral("T1"))
    {
        // Rounding in numeric removes the last-digit noise of floating point sums, so that the
        // amounts can be compared as text.
        QSqlQuery q = m_db->exec(QStringLiteral("SELECT Sa,Kam,KamM,round(CAST(Shk AS numeric),6) FROM nuk.ctKKTot "
                                                "WHERE Pr='P1' AND Tpr='%1' AND Num=0 ORDER BY Sa")
                                     .arg(tpr));
        QStringList rows;
        // Null is written as a dash, so a missing figure cannot pass for a figure of 0.
        const auto text = [&q](int i) { return q.value(i).isNull() ? QStringLiteral("-") : q.value(i).toString(); };
        while (q.next())
            rows << q.value(0).toString() + QLatin1Char('=') + text(1) + QLatin1Char('/') + text(2) + QLatin1Char('/')
                        + text(3);
        return rows.join(QLatin1Char(','));
    }

    // Empty when the kept rows equal a fresh computation; otherwise it names the contract and item
    // of each difference, which then shows in the failure message.
    QString differences()
    {
        QStringList rows;
        for (const TKeptItemTotalDifference &d : KeptItemTotalDifferences(m_db->descriptor()))
            rows << d.pr + QLatin1Char('/') + d.tpr + QLatin1Char('/') + d.sa;
        return rows.join(QLatin1Char(','));
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        fill();
    }
    void cleanup() { m_db.reset(); }

    void filledAsBuilt()
    {
        // 10.37 less 10%, 5%, 1% and the contract's 2%: 8.60213... per unit,
        // each space's amount summed; the second item has no sub-chapter
        // discount.
        QCOMPARE(kept(), QStringLiteral("010101001=3.75/4.5/32.257998,010102002=4/4/11.170883,020101003=0.1/0.1/0.686"));
        QCOMPARE(differences(), QString());
    }

    // Each row is a list of statements and the kept rows of contract T1 afterwards. The two
    // constants are items that most of the writes must leave alone, so a change that spreads too
    // far also fails.
    void keptAfterWrite_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("expected");
        const QString second = QStringLiteral("010102002=4/4/11.170883"), third = QStringLiteral("020101003=0.1/0.1/0.686");
        // 2.5+2.25 = 4.75 and, measured, 2.5+3 = 5.5. At 8.60213277 per unit the amount is
        // 40.860131.
        QTest::newRow("space quantity") << QStringList{QStringLiteral(
            "UPDATE nuk.ctKam SET Kam=2.5 WHERE Sa='010101001' AND Sp='S1'")}
                                        << QStringLiteral("010101001=4.75/5.5/40.860131,") + second + QLatin1Char(',') + third;
        QTest::newRow("space added") << QStringList{QStringLiteral(
            "INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',0,'020101003','S1',1)")}
                                     << QStringLiteral("010101001=3.75/4.5/32.257998,") + second
                                            + QStringLiteral(",020101003=1.1/1.1/7.546");
        // Only the measured total moves, from 4 to 9; the amount follows Kam and stays.
        QTest::newRow("measured quantity") << QStringList{QStringLiteral(
            "UPDATE nuk.ctKam SET KamM=9 WHERE Sa='010102002'")}
                                           << QStringLiteral("010101001=3.75/4.5/32.257998,010102002=4/9/11.170883,")
                                                  + third;
        // An item without space rows has no kept row at all, rather than a row of zeros.
        QTest::newRow("last space row deleted") << QStringList{QStringLiteral(
            "DELETE FROM nuk.ctKam WHERE Sa='020101003'")}
                                                << QStringLiteral("010101001=3.75/4.5/32.257998,") + second;
        QTest::newRow("every space row deleted") << QStringList{QStringLiteral("DELETE FROM nuk.ctKam")} << QString();
        // A price change must not create kept rows for items that have no quantities by space.
        QTest::newRow("price without space rows")
            << QStringList{QStringLiteral("DELETE FROM nuk.ctKam"), QStringLiteral("UPDATE nuk.ctKK SET Prc=8")} << QString();
        QTest::newRow("price") << QStringList{QStringLiteral("UPDATE nuk.ctKK SET Prc=8 WHERE Sa='020101003'")}
                               << QStringLiteral("010101001=3.75/4.5/32.257998,") + second
                                      + QStringLiteral(",020101003=0.1/0.1/0.784");
        // An update that sets no column the figures read is skipped by the
        // upkeep; one that does is kept, in whatever company it comes.
        const QString priced = QStringLiteral("010101001=3.75/4.5/32.257998,") + second
                               + QStringLiteral(",020101003=0.1/0.1/0.784");
        // Both updates share one transaction, so skipping the first, which touches no watched
        // column, must not cause the second to be skipped too.
        QTest::newRow("price after an approval")
            << QStringList{QStringLiteral("BEGIN"), QStringLiteral("UPDATE nuk.ctKK SET IsMeushar=1,Teur='approved'"),
                           QStringLiteral("UPDATE nuk.ctKK SET Prc=8 WHERE Sa='020101003'"), QStringLiteral("COMMIT")}
            << priced;
        QTest::newRow("price beside an unwatched column")
            << QStringList{QStringLiteral("UPDATE nuk.ctKK SET IsMeushar=1,Prc=8,Teur='x' WHERE Sa='020101003'")}
            << priced;
        // The item exists, so the insert ends as an update of its price. That path has to reach
        // the upkeep as well, again after a skipped update in the same transaction.
        QTest::newRow("price on conflict after an approval")
            << QStringList{QStringLiteral("BEGIN"), QStringLiteral("UPDATE nuk.ctKK SET IsMeushar=1"),
                           QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Prc,Sug) VALUES ('P1','T1',0,'020101003',"
                                          "8,1) ON CONFLICT (Pr,Tpr,Num,Sa) DO UPDATE SET Prc=EXCLUDED.Prc"),
                           QStringLiteral("COMMIT")}
            << priced;
        QTest::newRow("approval alone") << QStringList{QStringLiteral("UPDATE nuk.ctKK SET IsMeushar=1,Teur='x'")}
                                        << QStringLiteral("010101001=3.75/4.5/32.257998,") + second + QLatin1Char(',')
                                               + third;
        // The item stays in the list with its quantities, but its amount becomes 0.
        QTest::newRow("item not summed") << QStringList{QStringLiteral(
            "UPDATE nuk.ctKK SET DoSikum=0 WHERE Sa='010102002'")}
                                         << QStringLiteral("010101001=3.75/4.5/32.257998,010102002=4/4/0,") + third;
        // DoHan=0 switches off the contract's 2% along with the discounts of the levels: 4 × 3.333
        // = 13.332.
        QTest::newRow("item without discount") << QStringList{QStringLiteral(
            "UPDATE nuk.ctKK SET DoHan=0 WHERE Sa='010102002'")}
                                               << QStringLiteral("010101001=3.75/4.5/32.257998,010102002=4/4/13.332,")
                                                      + third;
        // Both items of building 01 change, each losing the 10%; the other levels' discounts
        // remain, so the first becomes 10.37 × 0.95 × 0.99 × 0.98 × 3.75 = 35.84222.
        QTest::newRow("building discount") << QStringList{QStringLiteral(
            "UPDATE nuk.ctMivnim SET Han=0 WHERE Mivne='01'")}
                                           << QStringLiteral("010101001=3.75/4.5/35.84222,010102002=4/4/12.412092,")
                                                  + third;
        // The discount lands on an item that had none at this level, so the insert must find the
        // items under the new chapter: 0.686 × 0.5 = 0.343.
        QTest::newRow("chapter discount added") << QStringList{QStringLiteral(
            "INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Han) VALUES ('P1','T1',0,'02','01',50)")}
                                                << QStringLiteral("010101001=3.75/4.5/32.257998,") + second
                                                       + QStringLiteral(",020101003=0.1/0.1/0.343");
        QTest::newRow("sub-chapter discount removed") << QStringList{QStringLiteral("DELETE FROM nuk.ctTatPrk")}
                                                      << QStringLiteral("010101001=3.75/4.5/32.583836,") + second
                                                             + QLatin1Char(',') + third;
        // Unit prices are rounded to one decimal and each space's amount to a whole number. The
        // first item costs 4.38884, rounded to 4.4; its spaces give 6.6 and 9.9, rounded to 7 and
        // 10, together 17. The third gives 0.35, which rounds to 0.
        QTest::newRow("contract discount and roundings")
            << QStringList{QStringLiteral("UPDATE nuk.Tpr SET Hoz_Han=50,Hoz_HanEigul=1,Hoz_AlutEigul=0")}
            << QStringLiteral("010101001=3.75/4.5/17,010102002=4/4/6,020101003=0.1/0.1/0");
        // With a width of 4 the building part of the first item is 0101, which matches no
        // building, so only the contract's 2% is left: 10.37 × 0.98 × 3.75 = 38.10975.
        QTest::newRow("contract's code widths") << QStringList{QStringLiteral("UPDATE nuk.Tpr SET MivneLen=4")}
                                                << QStringLiteral("010101001=3.75/4.5/38.10975,010102002=4/4/13.06536,")
                                                       + third;
        // The item and its space rows are recoded by separate statements. The kept row must leave
        // the old code and appear under the new one, in building 02, where only the contract's
        // discount applies: 4 × 3.333 × 0.98 = 13.06536.
        QTest::newRow("item code changed")
            << QStringList{QStringLiteral("UPDATE nuk.ctKK SET Sa='020101009' WHERE Sa='010102002'"),
                           QStringLiteral("UPDATE nuk.ctKam SET Sa='020101009' WHERE Sa='010102002'")}
            << QStringLiteral("010101001=3.75/4.5/32.257998,") + third + QStringLiteral(",020101009=4/4/13.06536");
        QTest::newRow("item code changed after an approval")
            << QStringList{QStringLiteral("BEGIN"), QStringLiteral("UPDATE nuk.ctKK SET IsMeushar=1"),
                           QStringLiteral("UPDATE nuk.ctKK SET Sa='020101009' WHERE Sa='010102002'"),
                           QStringLiteral("UPDATE nuk.ctKam SET Sa='020101009' WHERE Sa='010102002'"),
                           QStringLiteral("COMMIT")}
            << QStringLiteral("010101001=3.75/4.5/32.257998,") + third + QStringLiteral(",020101009=4/4/13.06536");
        // A kept row needs its item, so it goes when the item is deleted.
        QTest::newRow("item deleted") << QStringList{QStringLiteral("DELETE FROM nuk.ctKK WHERE Sa='010101001'")}
                                      << second + QLatin1Char(',') + third;
        // The quantities arrive while the item does not exist yet. The kept row can only be made
        // by the second statement, which brings the price: 2 × 1.5 × 0.98 = 2.94.
        QTest::newRow("space rows before their item")
            << QStringList{QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                          "('P1','T1',0,'020101004','S1',2)"),
                           QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Prc,Sug) VALUES "
                                          "('P1','T1',0,'020101004',1.5,1)")}
            << QStringLiteral("010101001=3.75/4.5/32.257998,") + second + QLatin1Char(',') + third
                   + QStringLiteral(",020101004=2/2/2.94");
        // One statement over a contract by spaces and one without: the
        // upkeep skips only a statement none of whose contracts has them.
        QTest::newRow("items of two contracts, one by spaces")
            << QStringList{QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                          "('P1','T1',0,'020101004','S1',2)"),
                           QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Prc,Sug) VALUES "
                                          "('P1','T9',0,'020101004',1,1),('P1','T1',0,'020101004',1.5,1)"),
                           QStringLiteral("DELETE FROM nuk.ctKK WHERE Tpr='T9' OR Sa='010101001'")}
            << second + QLatin1Char(',') + third + QStringLiteral(",020101004=2/2/2.94");
        // Three hundred items priced 100 to 399 get three spaces each, with 1, 2 and 3 units. The
        // last statement leaves only the one priced 100: 6 × 100 × 0.98 = 588. The items of fill()
        // cost less than 100 and are not touched.
        QTest::newRow("import of many items")
            << QStringList{QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Prc,Sug) SELECT 'P1','T1',0,"
                                          "'0201'||lpad(CAST(i AS text),5,'0'),i,1 FROM generate_series(100,399) i"),
                           QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT k.Pr,k.Tpr,0,k.Sa,"
                                          "'S'||s,s FROM nuk.ctKK k, generate_series(1,3) s WHERE k.Prc>=100"),
                           QStringLiteral("DELETE FROM nuk.ctKK WHERE Prc>=101")}
            << QStringLiteral("010101001=3.75/4.5/32.257998,") + second + QStringLiteral(",020100100=6/6/588,")
                   + third;
        // Rows of version 1 hold doubled quantities, so they would show at once if they were added
        // to the live figures.
        QTest::newRow("frozen version") << QStringList{QStringLiteral(
            "INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT Pr,Tpr,1,Sa,Sp,Kam*2 FROM nuk.ctKam"),
                                                       QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Prc,Sug) "
                                                                      "SELECT Pr,Tpr,1,Sa,Prc,Sug FROM nuk.ctKK")}
                                        << QStringLiteral("010101001=3.75/4.5/32.257998,") + second + QLatin1Char(',')
                                               + third;
        // The live rows are deleted first to free their keys, then version 1 is renumbered to 0.
        // KamM was not copied, so the measured total equals the doubled quantity, 7.5.
        QTest::newRow("live version brought back from a frozen one")
            << QStringList{QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT Pr,Tpr,1,Sa,Sp,Kam*2 "
                                          "FROM nuk.ctKam"),
                           QStringLiteral("DELETE FROM nuk.ctKam WHERE Num=0"),
                           QStringLiteral("UPDATE nuk.ctKam SET Num=0 WHERE Num=1")}
            << QStringLiteral("010101001=7.5/7.5/64.515996,010102002=8/8/22.341766,020101003=0.2/0.2/1.372");
        // The kept rows are written in the same transaction as the change, so a rollback has to
        // restore both together.
        QTest::newRow("rolled back") << QStringList{QStringLiteral("BEGIN"),
                                                    QStringLiteral("UPDATE nuk.ctKam SET Kam=100"),
                                                    QStringLiteral("DELETE FROM nuk.ctMivnim"),
                                                    QStringLiteral("ROLLBACK")}
                                     << QStringLiteral("010101001=3.75/4.5/32.257998,") + second + QLatin1Char(',')
                                            + third;
        // The new contract has the same item codes, so rows must be told apart by contract. The
        // last update multiplies Kam in T1 only: the measured total is 15+3 = 18, because the
        // space with its own KamM keeps it. T2 is covered by differences().
        QTest::newRow("copy to another contract")
            << QStringList{QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Misgeret,IsSp,Status,MivneLen,"
                                          "PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa) SELECT Pr,'T2',"
                                          "Num,Teur,Sug,Misgeret,IsSp,Status,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                                          "WithPrk,WithTatPrk,WithSa FROM nuk.Tpr WHERE Tpr='T1'"),
                           QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam,KamM) SELECT Pr,'T2',Num,Sa,"
                                          "Sp,Kam,KamM FROM nuk.ctKam WHERE Tpr='T1'"),
                           QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Prc,Sug,DoSikum,DoHan) SELECT Pr,'T2',"
                                          "Num,Sa,Prc,Sug,DoSikum,DoHan FROM nuk.ctKK WHERE Tpr='T1'"),
                           QStringLiteral("UPDATE nuk.ctKam SET Kam=Kam*10 WHERE Tpr='T1'")}
            << QStringLiteral("010101001=37.5/18/322.579979,010102002=40/40/111.708828,020101003=1/1/6.86");
    }

    void keptAfterWrite()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, expected);
        // Statements run one by one on the same connection, which is what lets a row bring its own
        // BEGIN and COMMIT.
        for (const QString &sql : statements)
            m_db->exec(sql);
        QCOMPARE(kept(), expected);
        QCOMPARE(differences(), QString());
        // Kept rows exist for the live version only, in whichever contract.
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.ctKKTot WHERE Num<>0")).toInt(), 0);
    }

    // Each kept row's transaction id, to tell which ones a statement wrote.
    QMap<QString, QString> writtenBy()
    {
        // PostgreSQL gives a row a new xmin on each update, even one that stores the same values.
        // An item computed again for nothing therefore shows here, though its figures look
        // unchanged.
        QSqlQuery q = m_db->exec(QStringLiteral("SELECT Sa,CAST(xmin AS text) FROM nuk.ctKKTot ORDER BY Sa"));
        QMap<QString, QString> rows;
        while (q.next())
            rows.insert(q.value(0).toString(), q.value(1).toString());
        return rows;
    }

    // Writes of buildings, chapters and sub-chapters: only the items whose
    // discount changes are computed again; a level without a discount (Null
    // or 0) coming, going or recoded touches no item.
    void levelWrites_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("expected");
        // Codes of the items whose kept row is written again; empty when the statement must not
        // touch any.
        QTest::addColumn<QString>("written");
        const QString asBuilt =
            QStringLiteral("010101001=3.75/4.5/32.257998,010102002=4/4/11.170883,020101003=0.1/0.1/0.686");
        QTest::newRow("building without discount added")
            << QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne) VALUES ('P1','T1',0,'03')") << asBuilt
            << QString();
        QTest::newRow("chapter of discount 0 added")
            << QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Han) VALUES ('P1','T1',0,'02','01',0)")
            << asBuilt << QString();
        // Null and 0 both mean no discount, so going from one to the other is no change.
        QTest::newRow("building without discount given 0")
            << QStringLiteral("UPDATE nuk.ctMivnim SET Han=0 WHERE Mivne='02'") << asBuilt << QString();
        QTest::newRow("building without discount recoded")
            << QStringLiteral("UPDATE nuk.ctMivnim SET Mivne='05' WHERE Mivne='02'") << asBuilt << QString();
        QTest::newRow("building without discount deleted")
            << QStringLiteral("DELETE FROM nuk.ctMivnim WHERE Mivne='02'") << asBuilt << QString();
        // Building 01 does have a discount and is updated too, but its name is not part of the
        // figures.
        QTest::newRow("buildings renamed") << QStringLiteral("UPDATE nuk.ctMivnim SET Teur='renamed'") << asBuilt
                                           << QString();
        QTest::newRow("building given a discount")
            << QStringLiteral("UPDATE nuk.ctMivnim SET Han=50 WHERE Mivne='02'")
            << QStringLiteral("010101001=3.75/4.5/32.257998,010102002=4/4/11.170883,020101003=0.1/0.1/0.343")
            << QStringLiteral("020101003");
        // Both items of chapter 01/01 lose its 5%, and no item is in chapter 02 to gain it. The
        // first keeps the 1% of its sub-chapter, whose row still carries chapter 01: 32.257998 /
        // 0.95 = 33.955787.
        QTest::newRow("discounted chapter recoded")
            << QStringLiteral("UPDATE nuk.ctPrk SET Prk='02' WHERE Mivne='01' AND Prk='01'")
            << QStringLiteral("010101001=3.75/4.5/33.955787,010102002=4/4/11.758824,020101003=0.1/0.1/0.686")
            << QStringLiteral("010101001,010102002");
        // Only the first item lies in sub-chapter 01, so the second, in 02 of the same chapter,
        // must not be written.
        QTest::newRow("discounted sub-chapter deleted")
            << QStringLiteral("DELETE FROM nuk.ctTatPrk")
            << QStringLiteral("010101001=3.75/4.5/32.583836,010102002=4/4/11.170883,020101003=0.1/0.1/0.686")
            << QStringLiteral("010101001");
    }

    void levelWrites()
    {
        QFETCH(QString, statement);
        QFETCH(QString, expected);
        QFETCH(QString, written);
        const QMap<QString, QString> before = writtenBy();
        m_db->exec(statement);
        QCOMPARE(kept(), expected);
        QCOMPARE(differences(), QString());
        QStringList rewritten;
        const QMap<QString, QString> after = writtenBy();
        // Compares the rows present afterwards, so a new row counts as written. A row that
        // disappeared is not seen here but by the comparison of kept() above.
        for (auto i = after.cbegin(); i != after.cend(); ++i)
            if (before.value(i.key()) != i.value())
                rewritten << i.key();
        QCOMPARE(rewritten.join(QLatin1Char(',')), written);
    }

    // Two users write quantities of one item in different spaces at once:
    // the second one's figures are summed after the first one committed.
    void twoUsersOneItem()
    {
        // Connected first: the other user sees the sessions there were when
        // its transaction began.
        DbConnection &c = RequireConnection(m_db->descriptor());
        // The two users change different rows of ctKam, S1 and S2, so those rows do not block each
        // other. They meet only on the item's single kept row, where one has to wait.
        OtherUserTransaction other(*m_db, {QStringLiteral("UPDATE ctKam SET Kam=10 WHERE Sa='010101001' AND Sp='S1'")});
        c.exec(QStringLiteral("UPDATE ctKam SET Kam=20 WHERE Sa='010101001' AND Sp='S2'"));
        QCOMPARE(other.Finish(), QString());
        // Without a wait the two writes did not overlap, and the sum below would prove nothing.
        QVERIFY(other.Waited());
        // S1 is 10 and S2 is 20, so the total is 30, and measured 10+3 = 13. Had the sum been
        // taken before the other user's commit, S1 would still count as 1.5 and the total would be
        // 21.5.
        QCOMPARE(kept().section(QLatin1Char(','), 0, 0), QStringLiteral("010101001=30/13/258.063983"));
        QCOMPARE(differences(), QString());
    }

    // A difference is reported by contract and item, and the rebuild mends it.
    void checkAndRebuild()
    {
        // With the table's triggers off, the quantities can change without the kept figures
        // following, which makes differences on purpose.
        m_db->exec(QStringLiteral("ALTER TABLE nuk.ctKam DISABLE TRIGGER USER"));
        m_db->exec(QStringLiteral("UPDATE nuk.ctKam SET Kam=5 WHERE Sa='020101003'"));
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctKam WHERE Sa='010102002'"));
        m_db->exec(QStringLiteral("ALTER TABLE nuk.ctKam ENABLE TRIGGER USER"));
        // Removed from the kept table directly, so here the figure is missing while its space rows
        // exist.
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctKKTot WHERE Sa='010101001'"));
        // The differences come ordered by item code, which the indexes below rely on. There is one
        // of each kind: no kept row, a kept row with nothing to compute it from, and two rows with
        // unequal figures.
        const auto found = KeptItemTotalDifferences(m_db->descriptor());
        QCOMPARE(int(found.size()), 3);
        QCOMPARE(found[0].sa, QStringLiteral("010101001"));
        QVERIFY(found[0].keptMissing);
        QCOMPARE(found[1].sa, QStringLiteral("010102002"));
        QVERIFY(found[1].computedMissing);
        QCOMPARE(found[2].tpr, QStringLiteral("T1"));
        // Element 0 is the quantity: 0.1 was kept, while the space rows now give 5.
        QCOMPARE(found[2].kept[0].toDouble(), 0.1);
        QCOMPARE(found[2].computed[0].toDouble(), 5.0);
        // The rebuild adds the missing row, removes the one without space rows and corrects the
        // third to 5 × 6.86 = 34.3.
        RebuildKeptItemTotals(m_db->descriptor());
        QCOMPARE(differences(), QString());
        QCOMPARE(kept(), QStringLiteral("010101001=3.75/4.5/32.257998,020101003=5/5/34.3"));
    }

    // A database whose upkeep an older program made gets this program's,
    // and the figures that upkeep left are computed again; an upkeep as
    // this program makes it is left as it is.
    void upkeepRefreshed()
    {
        // Replacing a function gives its catalogue row a new xmin even when the body is the same,
        // so equal texts prove that nothing was written.
        const QString stored = QStringLiteral(
            "SELECT string_agg(p.proname || ':' || CAST(p.xmin AS text), ',' ORDER BY p.proname) FROM pg_proc p"
            " JOIN pg_namespace n ON (n.oid=p.pronamespace) WHERE n.nspname='nuk' AND (p.proname LIKE '%keep%'"
            " OR p.proname LIKE 'ctdivtot%' OR p.proname='ctkk_levelcodes')");
        // A trigger that is dropped and created again gets a new oid, so this shows a needless
        // re-creation.
        const QString triggers = QStringLiteral(
            "SELECT string_agg(tgname || ':' || CAST(oid AS text), ',' ORDER BY tgname) FROM pg_trigger"
            " WHERE tgname LIKE '%keep%' OR tgname LIKE 'ctkk_levelcodes%'");
        const QString rows = QStringLiteral("SELECT string_agg(CAST(xmin AS text), ',' ORDER BY Sa) FROM nuk.%1");
        const QString functionsBefore = m_db->value(stored).toString(), triggersBefore = m_db->value(triggers).toString();
        const QString keptBefore = m_db->value(rows.arg(QStringLiteral("ctKKTot"))).toString();
        // The first run finds the upkeep current and must leave functions, triggers and kept rows
        // exactly as they were.
        TContractsUpgrade(m_db->descriptor()).RefreshKeptUpkeep();
        QCOMPARE(m_db->value(stored).toString(), functionsBefore);
        QCOMPARE(m_db->value(triggers).toString(), triggersBefore);
        QCOMPARE(m_db->value(rows.arg(QStringLiteral("ctKKTot"))).toString(), keptBefore);

        // An older program: a building's upkeep that missed changes, figures
        // it left behind, and the level codes cut row by row.
        m_db->exec(QStringLiteral("CREATE OR REPLACE FUNCTION nuk.ctmivnim_keeptotals() RETURNS trigger LANGUAGE plpgsql"
                                  " AS $body$ BEGIN RETURN NULL; END $body$"));
        // The emptied function ignores this change, so the kept figures stay at the 10% discount
        // and are now out of date.
        m_db->exec(QStringLiteral("UPDATE nuk.ctMivnim SET Han=50 WHERE Mivne='01'"));
        m_db->exec(QStringLiteral("DROP TRIGGER ctKK_LevelCodes ON nuk.ctKK"));
        m_db->exec(QStringLiteral("DROP TRIGGER ctKK_LevelCodes_Update ON nuk.ctKK"));
        // This function fills only the building code and leaves chapter and sub-chapter Null, so
        // codes cut by it can be told from those of the current upkeep.
        m_db->exec(QStringLiteral(
            "CREATE OR REPLACE FUNCTION nuk.ctkk_levelcodes() RETURNS trigger LANGUAGE plpgsql"
            " SET search_path = nuk, dbkbl AS $body$ BEGIN SELECT LEFT(NEW.Sa,t.MivneLen),NULL,NULL"
            " INTO NEW.SaMivne,NEW.SaPrk,NEW.SaTatPrk FROM Tpr t WHERE t.Pr=NEW.Pr AND t.Tpr=NEW.Tpr AND t.Num=NEW.Num;"
            " RETURN NEW; END $body$"));
        m_db->exec(QStringLiteral("CREATE TRIGGER ctKK_LevelCodes BEFORE INSERT OR UPDATE OF Pr,Tpr,Num,Sa,SaMivne,SaPrk,"
                                  "SaTatPrk ON nuk.ctKK FOR EACH ROW EXECUTE FUNCTION nuk.ctkk_levelcodes()"));
        // Makes sure the figures really are wrong before the refresh, as otherwise the check after
        // it would mean nothing.
        QVERIFY(!differences().isEmpty());
        const QString reportsBefore = m_db->value(rows.arg(QStringLiteral("ctDivTot"))).toString();

        TContractsUpgrade(m_db->descriptor()).RefreshKeptUpkeep();
        QCOMPARE(differences(), QString());
        // Building 01 now has 50% instead of 10%: 32.257998 × 0.5 / 0.9 = 17.92111. The item of
        // building 02 keeps its amount.
        QCOMPARE(kept(), QStringLiteral("010101001=3.75/4.5/17.92111,010102002=4/4/6.206046,020101003=0.1/0.1/0.686"));
        // The execution figures' upkeep was current: neither it nor its rows
        // were written.
        QCOMPARE(m_db->value(rows.arg(QStringLiteral("ctDivTot"))).toString(), reportsBefore);
        const QString functionsAfter = m_db->value(stored).toString(), triggersAfter = m_db->value(triggers).toString();
        // The contents may differ after the refresh but the number of functions and triggers may
        // not: none is lost and none is left over beside its replacement.
        QCOMPARE(functionsAfter.split(QLatin1Char(',')).size(), functionsBefore.split(QLatin1Char(',')).size());
        QCOMPARE(triggersAfter.split(QLatin1Char(',')).size(), triggersBefore.split(QLatin1Char(',')).size());
        // Current now: a second run changes nothing.
        TContractsUpgrade(m_db->descriptor()).RefreshKeptUpkeep();
        QCOMPARE(m_db->value(stored).toString(), functionsAfter);
        QCOMPARE(m_db->value(triggers).toString(), triggersAfter);
        // The new upkeep keeps the figures and the codes.
        m_db->exec(QStringLiteral("UPDATE nuk.ctMivnim SET Han=10 WHERE Mivne='01'"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Prc,Sug) VALUES ('P1','T1',0,'010102005',1,1)"));
        // Joining with || gives Null as soon as one part is Null, so this also fails if chapter or
        // sub-chapter was not filled.
        QCOMPARE(m_db->value(QStringLiteral("SELECT SaMivne||'/'||SaPrk||'/'||SaTatPrk FROM nuk.ctKK"
                                            " WHERE Sa='010102005'")).toString(),
                 QStringLiteral("01/01/02"));
        // The new item has no space rows and therefore does not appear.
        QCOMPARE(kept(), QStringLiteral("010101001=3.75/4.5/32.257998,010102002=4/4/11.170883,020101003=0.1/0.1/0.686"));
        QCOMPARE(differences(), QString());
    }

    // A database made before the figures were kept gets them, filled.
    void upgradeFills()
    {
        // CASCADE removes the triggers along with their functions. They must go before the table,
        // or the update of ctKam below would still run upkeep for a table that is gone.
        for (const char *f : {"ctkam_keeptotals", "ctkk_keeptotals", "tpr_keeptotals", "ctmivnim_keeptotals",
                              "ctprk_keeptotals", "cttatprk_keeptotals", "ctkktot_keep"})
            m_db->exec(QStringLiteral("DROP FUNCTION nuk.%1 CASCADE").arg(QLatin1String(f)));
        m_db->exec(QStringLiteral("DROP TABLE nuk.ctKKTot"));
        // Changed while nothing keeps the figures, so the 2 can only reach ctKKTot if the upgrade
        // computes it from the space rows: 2 × 6.86 = 13.72.
        m_db->exec(QStringLiteral("UPDATE nuk.ctKam SET Kam=2 WHERE Sa='020101003'"));
        TContractsUpgrade(m_db->descriptor()).AddKeptItemTotals();
        QCOMPARE(kept(), QStringLiteral("010101001=3.75/4.5/32.257998,010102002=4/4/11.170883,020101003=2/2/13.72"));
        // A write after the upgrade shows that the triggers are back as well as the table: 3 ×
        // 6.86 = 20.58.
        m_db->exec(QStringLiteral("UPDATE nuk.ctKam SET Kam=3 WHERE Sa='020101003'"));
        QCOMPARE(kept().section(QLatin1Char(','), 2), QStringLiteral("020101003=3/3/20.58"));
        QCOMPARE(differences(), QString());
    }
};

QTEST_GUILESS_MAIN(tst_KeptItemTotals)
#include "tst_KeptItemTotals.moc"

// The per-item execution figures of the next bill that the database keeps
// for the report tab's totals (ctDivTot): after every kind of write they
// equal a rebuild from scratch, also when two users report one item at
// once; an older database gets them filled by the upgrade.
#include "dizidu/contracts/ContractsUpgrade.h"
#include "dizidu/contracts/KeptReportTotals.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "platform/db/DbConnection.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/TestDatabase.h"

#include <QMap>
#include <QTest>
#include <memory>
#include <utility>

class tst_KeptReportTotals : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;

    // A contract by spaces with bill 1 produced (its version frozen): the
    // first item in building 01 (discounts of 10% and of chapter 01/01 5%:
    // 8.55 a unit) in spaces S1 and S2, the second in building 02 (none: 4
    // a unit) in S1. Reports: the first item's S1 1 at bill 1 and 4 at 50%
    // at bill 2, its S2 3 at bill 1; the second item's S1 1 at bill 3.
    void fill()
    {
        TestDatabase &db = *m_db;
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Project',1,0)"));
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Misgeret,IsSp,Status,MivneLen,PrkLen,TatPrkLen,"
                               "SaLen,WithMivne,WithPrk,WithTatPrk,WithSa) SELECT 'P1','T1',v,'Works',3,0,1,1,2,2,2,3,1,1,1,1"
                               " FROM generate_series(0,1) v"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Han) SELECT 'P1','T1',v,'01',10"
                               " FROM generate_series(0,1) v"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Han) SELECT 'P1','T1',v,'01','01',5"
                               " FROM generate_series(0,1) v"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,DoSikum,DoHan) SELECT 'P1','T1',v,"
                               "x.Sa,'item','m',x.Prc,1,1,1 FROM generate_series(0,1) v,"
                               " (VALUES ('010101001',10),('020101002',4)) x(Sa,Prc)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','T1',v,x.Sa,x.Sp,x.Kam"
                               " FROM generate_series(0,1) v,"
                               " (VALUES ('010101001','S1',5),('010101001','S2',6),('020101002','S1',3)) x(Sa,Sp,Kam)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak) VALUES ('P1','T1',1,1)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam,BtzHelki) VALUES "
                               "('P1','T1',1,'010101001','S1',1,NULL),('P1','T1',2,'010101001','S1',4,50),"
                               "('P1','T1',1,'010101001','S2',3,NULL),('P1','T1',3,'020101002','S1',1,NULL)"));
    }

    // "Sa=bill/amount/previous amount" of every kept row of a contract,
    // amounts to six decimals.
    QString kept(const QString &tpr = QStringLiteral("T1"))
    {
        QSqlQuery q = m_db->exec(QStringLiteral("SELECT Sa,Num,round(CAST(AlutBtz AS numeric),6),"
                                                "round(CAST(AlutBtzPrev AS numeric),6) FROM nuk.ctDivTot"
                                                " WHERE Pr='P1' AND Tpr='%1' ORDER BY Sa")
                                     .arg(tpr));
        QStringList rows;
        const auto text = [&q](int i) { return q.value(i).isNull() ? QStringLiteral("-") : q.value(i).toString(); };
        while (q.next())
            rows << q.value(0).toString() + QLatin1Char('=') + text(1) + QLatin1Char('/') + text(2) + QLatin1Char('/')
                        + text(3);
        return rows.join(QLatin1Char(','));
    }

    QString differences()
    {
        QStringList rows;
        for (const TKeptReportTotalDifference &d : KeptReportTotalDifferences(m_db->descriptor()))
            rows << d.pr + QLatin1Char('/') + d.tpr + QLatin1Char('/') + d.sa
                        + (d.sp.isEmpty() ? QString() : QLatin1Char('/') + d.sp);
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
        // Bill 2: S1's own report, 2 of 4, and S2's of bill 1, 3, at 8.55;
        // before it 1 and 3. The second item's report is of bill 3.
        QCOMPARE(kept(), QStringLiteral("010101001=2/42.75/34.2,020101002=2/-/-"));
        QCOMPARE(differences(), QString());
    }

    void keptAfterWrite_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("expected");
        const QString first = QStringLiteral("010101001=2/42.75/34.2"), second = QStringLiteral("020101002=2/-/-");
        const QString asBuilt = first + QLatin1Char(',') + second;
        QTest::newRow("report of the next bill") << QStringList{QStringLiteral(
            "INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',2,'020101002','S1',2)")}
                                                 << first + QStringLiteral(",020101002=2/8/-");
        QTest::newRow("report of an earlier bill changed") << QStringList{QStringLiteral(
            "UPDATE nuk.ctDivSp SET Kam=2 WHERE Num=1 AND Sp='S1'")}
                                                           << QStringLiteral("010101001=2/42.75/42.75,") + second;
        QTest::newRow("report of a later bill") << QStringList{QStringLiteral(
            "INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',5,'010101001','S2',6)")}
                                                << asBuilt;
        // The cell's three newest reports all at or after the next bill: the
        // report at the bill, or the one before it, is older than all three.
        QTest::newRow("reports of two later bills")
            << QStringList{QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                          "('P1','T1',3,'010101001','S1',7),('P1','T1',4,'010101001','S1',8)"),
                           QStringLiteral("UPDATE nuk.ctDivSp SET Kam=2 WHERE Num=1 AND Sp='S1'")}
            << QStringLiteral("010101001=2/42.75/42.75,") + second;
        QTest::newRow("reports of three later bills")
            << QStringList{QStringLiteral("DELETE FROM nuk.ctDivSp WHERE Num=2"),
                           QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',3,'010101001',"
                                          "'S1',7),('P1','T1',4,'010101001','S1',8),('P1','T1',5,'010101001','S1',9)"),
                           QStringLiteral("UPDATE nuk.ctDivSp SET Kam=2 WHERE Num=1 AND Sp='S1'")}
            << QStringLiteral("010101001=2/42.75/42.75,") + second;
        QTest::newRow("report deleted") << QStringList{QStringLiteral("DELETE FROM nuk.ctDivSp WHERE Num=2")}
                                        << QStringLiteral("010101001=2/34.2/34.2,") + second;
        QTest::newRow("report moved to another bill") << QStringList{QStringLiteral(
            "UPDATE nuk.ctDivSp SET Num=4 WHERE Num=2")}
                                                      << QStringLiteral("010101001=2/34.2/34.2,") + second;
        QTest::newRow("column filled on every space")
            << QStringList{QStringLiteral("DELETE FROM nuk.ctDivSp WHERE Num=2"),
                           QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam,BtzHelki) SELECT Pr,Tpr,2,Sa,Sp,"
                                          "Kam/2,NULL FROM nuk.ctKam WHERE Num=0")}
            << QStringLiteral("010101001=2/47.025/34.2,020101002=2/6/-");
        QTest::newRow("space row added") << QStringList{QStringLiteral(
            "INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',0,'020101002','S2',1)"),
                                                        QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) "
                                                                       "VALUES ('P1','T1',1,'020101002','S2',1)")}
                                         << first + QStringLiteral(",020101002=2/4/4");
        QTest::newRow("space row deleted") << QStringList{QStringLiteral(
            "DELETE FROM nuk.ctKam WHERE Num=0 AND Sa='010101001' AND Sp='S2'")}
                                           << QStringLiteral("010101001=2/17.1/8.55,") + second;
        QTest::newRow("space quantity") << QStringList{QStringLiteral("UPDATE nuk.ctKam SET Kam=100")} << asBuilt;
        QTest::newRow("every space row deleted") << QStringList{QStringLiteral("DELETE FROM nuk.ctKam")} << QString();
        QTest::newRow("reports without space rows")
            << QStringList{QStringLiteral("DELETE FROM nuk.ctKam"), QStringLiteral("UPDATE nuk.ctDivSp SET Kam=Kam+1"),
                           QStringLiteral("UPDATE nuk.ctKK SET Prc=Prc+1")}
            << QString();
        QTest::newRow("price") << QStringList{QStringLiteral("UPDATE nuk.ctKK SET Prc=20 WHERE Num=0 AND Sa='010101001'")}
                               << QStringLiteral("010101001=2/85.5/68.4,") + second;
        QTest::newRow("price after an approval")
            << QStringList{QStringLiteral("BEGIN"), QStringLiteral("UPDATE nuk.ctKK SET IsMeushar=1,Teur='approved'"),
                           QStringLiteral("UPDATE nuk.ctKK SET Prc=20 WHERE Num=0 AND Sa='010101001'"),
                           QStringLiteral("COMMIT")}
            << QStringLiteral("010101001=2/85.5/68.4,") + second;
        QTest::newRow("price beside an unwatched column")
            << QStringList{QStringLiteral("UPDATE nuk.ctKK SET IsMeushar=1,Prc=20 WHERE Num=0 AND Sa='010101001'")}
            << QStringLiteral("010101001=2/85.5/68.4,") + second;
        QTest::newRow("item without discount") << QStringList{QStringLiteral(
            "UPDATE nuk.ctKK SET DoHan=0 WHERE Num=0 AND Sa='010101001'")}
                                               << QStringLiteral("010101001=2/50/40,") + second;
        QTest::newRow("building discount") << QStringList{QStringLiteral(
            "UPDATE nuk.ctMivnim SET Han=0 WHERE Num=0")}
                                           << QStringLiteral("010101001=2/47.5/38,") + second;
        QTest::newRow("chapter discount removed") << QStringList{QStringLiteral("DELETE FROM nuk.ctPrk WHERE Num=0")}
                                                  << QStringLiteral("010101001=2/45/36,") + second;
        QTest::newRow("sub-chapter discount added") << QStringList{QStringLiteral(
            "INSERT INTO nuk.ctTatPrk (Pr,Tpr,Num,Mivne,Prk,TatPrk,Han) VALUES ('P1','T1',0,'01','01','01',50)")}
                                                    << QStringLiteral("010101001=2/21.375/17.1,") + second;
        QTest::newRow("contract discount and roundings")
            << QStringList{QStringLiteral("UPDATE nuk.Tpr SET Hoz_Han=50,Hoz_HanEigul=1,Hoz_AlutEigul=0 WHERE Num=0")}
            << QStringLiteral("010101001=2/22/17,") + second;
        QTest::newRow("item code changed")
            << QStringList{QStringLiteral("UPDATE nuk.ctKK SET Sa='020101009' WHERE Num=0 AND Sa='010101001'"),
                           QStringLiteral("UPDATE nuk.ctKam SET Sa='020101009' WHERE Num=0 AND Sa='010101001'")}
            << second + QStringLiteral(",020101009=2/-/-");
        QTest::newRow("item deleted") << QStringList{QStringLiteral("DELETE FROM nuk.ctKK WHERE Sa='010101001'")}
                                      << second;
        QTest::newRow("frozen version") << QStringList{QStringLiteral("UPDATE nuk.ctKK SET Prc=1 WHERE Num=1"),
                                                       QStringLiteral("DELETE FROM nuk.ctKam WHERE Num=1"),
                                                       QStringLiteral("UPDATE nuk.ctMivnim SET Han=50 WHERE Num=1")}
                                        << asBuilt;
        QTest::newRow("bill produced") << QStringList{QStringLiteral(
            "INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak) VALUES ('P1','T1',2,0)"),
                                                      QStringLiteral("UPDATE nuk.ctHH SET WasHufak=1 WHERE Num=2")}
                                       << QStringLiteral("010101001=3/42.75/42.75,020101002=3/4/-");
        QTest::newRow("bill after a report without quantity")
            << QStringList{QStringLiteral("UPDATE nuk.ctDivSp SET Kam=NULL WHERE Num=2"),
                           QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak) VALUES ('P1','T1',2,0)")}
            << QStringLiteral("010101001=3/25.65/25.65,020101002=3/4/-");
        // Cells reported before their bill is opened: those rows are
        // computed at the new bill, the others moved to it, and an item is
        // folded from both.
        QTest::newRow("bill with every cell reported at it")
            << QStringList{QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                          "('P1','T1',3,'010101001','S1',6),('P1','T1',3,'010101001','S2',5)"),
                           QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak) VALUES ('P1','T1',2,0)")}
            << QStringLiteral("010101001=3/94.05/42.75,020101002=3/4/-");
        QTest::newRow("bill with one of an item's spaces reported at it")
            << QStringList{QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                          "('P1','T1',3,'010101001','S2',5)"),
                           QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak) VALUES ('P1','T1',2,0)")}
            << QStringLiteral("010101001=3/59.85/42.75,020101002=3/4/-");
        // As many spaces of an item as are computed with the whole item.
        QTest::newRow("bill with five of an item's seven spaces reported at it")
            << QStringList{QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','T1',0,'010101001','S'||i,i"
                                          " FROM generate_series(3,7) i"),
                           QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','T1',3,'010101001','S'||i,1"
                                          " FROM generate_series(3,7) i"),
                           QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak) VALUES ('P1','T1',2,0)")}
            << QStringLiteral("010101001=3/85.5/42.75,020101002=3/4/-");
        QTest::newRow("bill with a cell reported at it and another without quantity before it")
            << QStringList{QStringLiteral("UPDATE nuk.ctDivSp SET Kam=NULL WHERE Num=2"),
                           QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                          "('P1','T1',3,'010101001','S2',5)"),
                           QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak) VALUES ('P1','T1',2,0)")}
            << QStringLiteral("010101001=3/42.75/25.65,020101002=3/4/-");
        // A cell whose three newest reports all lie at or after the bill
        // kept: its reports looked up.
        QTest::newRow("bill with three later reports of a cell")
            << QStringList{QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                          "('P1','T1',3,'010101001','S2',5),('P1','T1',4,'010101001','S2',6),"
                                          "('P1','T1',5,'010101001','S2',7)"),
                           QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak) VALUES ('P1','T1',2,0)")}
            << QStringLiteral("010101001=3/59.85/42.75,020101002=3/4/-");
        // One statement writes the bills of two contracts: the first has a
        // report of its next bill, the second none at or after it (its
        // rows only move).
        QTest::newRow("bills of two contracts at once, a report of one's next bill")
            << QStringList{QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Misgeret,IsSp,Status,MivneLen,"
                                          "PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa) SELECT Pr,'T2',"
                                          "Num,Teur,Sug,Misgeret,IsSp,Status,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                                          "WithPrk,WithTatPrk,WithSa FROM nuk.Tpr"),
                           QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,DoSikum,DoHan) SELECT"
                                          " Pr,'T2',Num,Sa,Teur,Ym,Prc,Sug,DoSikum,DoHan FROM nuk.ctKK"),
                           QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT Pr,'T2',Num,Sa,Sp,Kam"
                                          " FROM nuk.ctKam"),
                           QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak) VALUES ('P1','T2',1,1)"),
                           QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak) VALUES ('P1','T1',2,0),"
                                          "('P1','T2',2,0)")}
            << QStringLiteral("010101001=3/42.75/42.75,020101002=3/4/-");
        QTest::newRow("bill deleted") << QStringList{QStringLiteral("DELETE FROM nuk.ctHH")}
                                      << QStringLiteral("010101001=1/34.2/-,") + QStringLiteral("020101002=1/-/-");
        // The last bill taken away: the kept rows move back to it; the
        // cells reported at it are computed again, the others take their
        // previous amounts as the amounts in force.
        const QString billTwo = QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak) VALUES ('P1','T1',2,0)");
        const QString billTwoAway = QStringLiteral("DELETE FROM nuk.ctHH WHERE Num=2");
        QTest::newRow("last bill taken away") << QStringList{billTwo, billTwoAway} << asBuilt;
        QTest::newRow("last bill taken away with every cell reported at it")
            << QStringList{billTwo,
                           QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                          "('P1','T1',2,'010101001','S2',5),('P1','T1',2,'020101002','S1',2)"),
                           billTwoAway}
            << QStringLiteral("010101001=2/59.85/34.2,020101002=2/8/-");
        QTest::newRow("last bill taken away with a report without quantity at it")
            << QStringList{QStringLiteral("UPDATE nuk.ctDivSp SET Kam=NULL WHERE Num=2"), billTwo, billTwoAway}
            << QStringLiteral("010101001=2/34.2/34.2,") + second;
        QTest::newRow("last bill taken away with a report without quantity before it")
            << QStringList{QStringLiteral("UPDATE nuk.ctDivSp SET Kam=NULL WHERE Num=1 AND Sp='S2'"), billTwo, billTwoAway}
            << QStringLiteral("010101001=2/17.1/8.55,") + second;
        QTest::newRow("last bill taken away with three reports of a cell from it on")
            << QStringList{billTwo,
                           QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                          "('P1','T1',2,'010101001','S2',5),('P1','T1',3,'010101001','S2',6),"
                                          "('P1','T1',4,'010101001','S2',7)"),
                           billTwoAway}
            << QStringLiteral("010101001=2/59.85/34.2,") + second;
        QTest::newRow("a bill before the last taken away")
            << QStringList{QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak) VALUES ('P1','T1',2,1),('P1','T1',3,0)"),
                           billTwoAway}
            << QStringLiteral("010101001=4/42.75/42.75,020101002=4/4/4");
        QTest::newRow("two bills taken away at once")
            << QStringList{QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak) VALUES ('P1','T1',2,1),('P1','T1',3,0)"),
                           QStringLiteral("DELETE FROM nuk.ctHH WHERE Num>=2")}
            << asBuilt;
        QTest::newRow("bill taken away and written again")
            << QStringList{billTwo, QStringLiteral("BEGIN"), billTwoAway,
                           QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',3,'010101001','S2',5)"),
                           billTwo, QStringLiteral("COMMIT")}
            << QStringLiteral("010101001=3/59.85/42.75,020101002=3/4/-");
        QTest::newRow("two bills at once") << QStringList{QStringLiteral(
            "INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak) VALUES ('P1','T1',2,1),('P1','T1',3,1)")}
                                           << QStringLiteral("010101001=4/42.75/42.75,020101002=4/4/4");
        QTest::newRow("rolled back") << QStringList{QStringLiteral("BEGIN"), QStringLiteral("DELETE FROM nuk.ctDivSp"),
                                                    QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num) VALUES ('P1','T1',2)"),
                                                    QStringLiteral("UPDATE nuk.ctKK SET Prc=1"), QStringLiteral("ROLLBACK")}
                                     << asBuilt;
        QTest::newRow("import replacing the bill's reports")
            << QStringList{QStringLiteral("BEGIN"), QStringLiteral("DELETE FROM nuk.ctDivSp WHERE Num=2"),
                           QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam,BtzHelki) VALUES "
                                          "('P1','T1',2,'010101001','S2',6,NULL),('P1','T1',2,'020101002','S1',3,50)"),
                           QStringLiteral("COMMIT")}
            << QStringLiteral("010101001=2/59.85/34.2,020101002=2/6/-");
    }

    void keptAfterWrite()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, expected);
        for (const QString &sql : statements)
            m_db->exec(sql);
        QCOMPARE(kept(), expected);
        QCOMPARE(differences(), QString());
    }

    // Each kept row's transaction id, to tell which ones a statement wrote.
    QMap<QString, QString> writtenBy()
    {
        QSqlQuery q = m_db->exec(QStringLiteral("SELECT Sa,CAST(xmin AS text) FROM nuk.ctDivTot ORDER BY Sa"));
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
        QTest::addColumn<QString>("written");
        const QString asBuilt = QStringLiteral("010101001=2/42.75/34.2,020101002=2/-/-");
        QTest::newRow("building without discount added")
            << QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne) VALUES ('P1','T1',0,'02')") << asBuilt
            << QString();
        QTest::newRow("sub-chapter of discount 0 added")
            << QStringLiteral("INSERT INTO nuk.ctTatPrk (Pr,Tpr,Num,Mivne,Prk,TatPrk,Han) VALUES ('P1','T1',0,'01','01','01',0)")
            << asBuilt << QString();
        QTest::newRow("discounted building recoded")
            << QStringLiteral("UPDATE nuk.ctMivnim SET Mivne='02' WHERE Num=0")
            << QStringLiteral("010101001=2/47.5/38,020101002=2/-/-") << QStringLiteral("010101001,020101002");
        QTest::newRow("frozen version's discount") << QStringLiteral("UPDATE nuk.ctMivnim SET Han=50 WHERE Num=1")
                                                   << asBuilt << QString();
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
        for (auto i = after.cbegin(); i != after.cend(); ++i)
            if (before.value(i.key()) != i.value())
                rewritten << i.key();
        QCOMPARE(rewritten.join(QLatin1Char(',')), written);
    }

    // A report's write computes its own space row again, not the item's
    // others, and the item's sums follow.
    void reportWritesItsSpaceRow()
    {
        const QString cells = QStringLiteral("SELECT string_agg(Sa||'/'||Sp||':'||CAST(xmin AS text),',' ORDER BY Sa,Sp)"
                                             " FROM nuk.ctDivTotSp");
        const QStringList before = m_db->value(cells).toString().split(QLatin1Char(','));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',2,'010101001','S2',1)"));
        const QStringList after = m_db->value(cells).toString().split(QLatin1Char(','));
        QCOMPARE(after.size(), before.size());
        QStringList rewritten;
        for (int i = 0; i < after.size(); ++i)
            if (after[i] != before[i])
                rewritten << after[i].section(QLatin1Char(':'), 0, 0);
        QCOMPARE(rewritten.join(QLatin1Char(',')), QStringLiteral("010101001/S2"));
        // S1 2 and S2 1 at 8.55.
        QCOMPARE(kept().section(QLatin1Char(','), 0, 0), QStringLiteral("010101001=2/25.65/34.2"));
        QCOMPARE(differences(), QString());
    }

    // A write of a thousand items' space rows and reports at once is
    // planned for its own rows: the same figures as a rebuild.
    void thousandsAtOnce()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,DoSikum,DoHan) SELECT 'P1','T1',0,"
                                  "'03'||lpad(CAST(i AS text),7,'0'),'item','m',i%7+1,1,1,1 FROM generate_series(1,1200) i"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','T1',0,Sa,x.Sp,2 FROM nuk.ctKK,"
                                  " (VALUES ('S1'),('S2')) x(Sp) WHERE Num=0 AND Sa LIKE '03%'"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam,BtzHelki) SELECT Pr,Tpr,2,Sa,'S2',1.5,30"
                                  " FROM nuk.ctKam WHERE Num=0 AND Sp='S2'"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctDivTotSp WHERE AlutBtz IS NOT NULL")).toInt(), 1202);
        QCOMPARE(differences(), QString());
    }

    // A copy of the contract with its bills and reports keeps its own rows.
    void copiedContract()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Misgeret,IsSp,Status,MivneLen,PrkLen,TatPrkLen,"
                                  "SaLen,WithMivne,WithPrk,WithTatPrk,WithSa) SELECT Pr,'T2',Num,Teur,Sug,Misgeret,IsSp,"
                                  "Status,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa FROM nuk.Tpr"));
        for (const char *table : {"ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,DoSikum,DoHan)", "ctKam (Pr,Tpr,Num,Sa,Sp,Kam)",
                                  "ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam,BtzHelki)", "ctHH (Pr,Tpr,Num,WasHufak)"}) {
            const QString t = QLatin1String(table);
            const QString columns = t.section(QLatin1Char('('), 1).chopped(1);
            m_db->exec(QStringLiteral("INSERT INTO nuk.%1 SELECT %2 FROM nuk.%3")
                           .arg(t, QString(columns).replace(QStringLiteral("Tpr,"), QStringLiteral("'T2',")),
                                t.section(QLatin1Char(' '), 0, 0)));
        }
        QCOMPARE(kept(QStringLiteral("T2")), QStringLiteral("010101001=2/50/40,020101002=2/-/-"));
        QCOMPARE(differences(), QString());
    }

    // Two users report one item in different spaces at once: the second
    // one's figures are summed after the first one committed.
    void twoUsersOneItem()
    {
        DbConnection &c = RequireConnection(m_db->descriptor());
        OtherUserTransaction other(*m_db, {QStringLiteral(
                                               "INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                               "('P1','T1',2,'010101001','S2',6)")});
        c.exec(QStringLiteral("UPDATE ctDivSp SET BtzHelki=NULL WHERE Num=2 AND Sa='010101001' AND Sp='S1'"));
        QCOMPARE(other.Finish(), QString());
        QVERIFY(other.Waited());
        // S1 4 and S2 6 at 8.55.
        QCOMPARE(kept().section(QLatin1Char(','), 0, 0), QStringLiteral("010101001=2/85.5/34.2"));
        QCOMPARE(differences(), QString());
    }

    // A bulk write that keeps the figures itself, once at its end: the same
    // figures as a rebuild, and a later write of its transaction is kept by
    // its own statement again.
    void bulkWriteKeptAtItsEnd()
    {
        DbConnection &c = RequireConnection(m_db->descriptor());
        DbTransaction t(c);
        KeepReportTotalsLater(c);
        c.exec(QStringLiteral("DELETE FROM ctDivSp WHERE Num=2"));
        c.exec(QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT Pr,Tpr,2,Sa,Sp,Kam/2 FROM ctKam WHERE Num=0"));
        KeepReportTotalsNow(c, QStringLiteral("SELECT Pr,Tpr,Sa,Sp,2 FROM ctKam WHERE Num=0"));
        c.exec(QStringLiteral("UPDATE ctDivSp SET Kam=3 WHERE Num=2 AND Sa='020101002'"));
        t.commit();
        QCOMPARE(kept(), QStringLiteral("010101001=2/47.025/34.2,020101002=2/12/-"));
        QCOMPARE(differences(), QString());
    }

    // A bulk write naming many space rows of one item, of the next bill or
    // a later one, some named twice or by the item alone: the same figures
    // as a rebuild. The first item has seven spaces here.
    void bulkWriteOfManySpaces_data()
    {
        QTest::addColumn<QString>("reports");
        QTest::addColumn<QString>("cells");
        const QString item = QStringLiteral("SELECT Pr,Tpr,%1,Sa,Sp,Kam/4 FROM ctKam WHERE Num=0 AND Sa='010101001' AND Sp%2");
        const QString written = QStringLiteral("SELECT Pr,Tpr,Sa,Sp,Num FROM ctDivSp WHERE Sa='010101001' AND Num IN (2,5)"
                                               " AND Sp<>'S1'");
        QTest::newRow("every space at the next bill") << item.arg(QStringLiteral("2"), QStringLiteral("<>'S1'"))
                                                      << QStringLiteral("SELECT Pr,Tpr,Sa,Sp,2 FROM ctKam WHERE Num=0");
        QTest::newRow("a later bill in five spaces, the next bill in one")
            << item.arg(QStringLiteral("CASE WHEN Sp='S2' THEN 2 ELSE 5 END"), QStringLiteral("<>'S1'")) << written;
        QTest::newRow("a later bill only") << item.arg(QStringLiteral("5"), QStringLiteral(">'S2'")) << written;
        QTest::newRow("the item without its spaces") << item.arg(QStringLiteral("2"), QStringLiteral("<>'S1'"))
                                                     << QStringLiteral("SELECT 'P1','T1','010101001',NULL,2");
        QTest::newRow("four spaces named twice") << item.arg(QStringLiteral("2"), QStringLiteral(" IN ('S2','S3','S4','S5')"))
                                                 << written + QStringLiteral(" UNION ALL ") + written;
        QTest::newRow("a bill not named") << item.arg(QStringLiteral("2"), QStringLiteral("<>'S1'"))
                                          << QStringLiteral("SELECT Pr,Tpr,Sa,Sp,NULL FROM ctDivSp WHERE Num=2");
    }

    void bulkWriteOfManySpaces()
    {
        QFETCH(QString, reports);
        QFETCH(QString, cells);
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','T1',0,'010101001','S'||i,i"
                                  " FROM generate_series(3,7) i"));
        DbConnection &c = RequireConnection(m_db->descriptor());
        DbTransaction t(c);
        KeepReportTotalsLater(c);
        c.exec(QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) ") + reports);
        KeepReportTotalsNow(c, cells);
        t.commit();
        QCOMPARE(differences(), QString());
    }

    // Another user reports the item in another space while a bulk write of
    // it waits to keep it: that one sums both.
    void twoUsersOneItemInBulk()
    {
        DbConnection &c = RequireConnection(m_db->descriptor());
        OtherUserTransaction other(*m_db, {QStringLiteral(
                                               "INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                               "('P1','T1',2,'010101001','S2',6)")});
        {
            DbTransaction t(c);
            KeepReportTotalsLater(c);
            c.exec(QStringLiteral("DELETE FROM ctDivSp WHERE Num=2 AND Sa='010101001' AND Sp='S1'"));
            c.exec(QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',2,'010101001','S1',4)"));
            KeepReportTotalsNow(c, QStringLiteral("SELECT 'P1','T1','010101001','S1',2"));
            t.commit();
        }
        QCOMPARE(other.Finish(), QString());
        QVERIFY(other.Waited());
        // S1 4 and S2 6 at 8.55.
        QCOMPARE(kept().section(QLatin1Char(','), 0, 0), QStringLiteral("010101001=2/85.5/34.2"));
        QCOMPARE(differences(), QString());
    }

    // A report written while the bill before it is produced: whichever
    // comes first, the other sums it.
    void reportWhileBillProduced()
    {
        DbConnection &c = RequireConnection(m_db->descriptor());
        OtherUserTransaction other(*m_db, {QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WasHufak) VALUES ('P1','T1',2,1)")});
        c.exec(QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',3,'010101001','S2',2)"));
        QCOMPARE(other.Finish(), QString());
        QVERIFY(other.Waited());
        // Bill 3: S1 2 (bill 2's) and S2 2; before it S1 2 and S2 3.
        QCOMPARE(kept().section(QLatin1Char(','), 0, 0), QStringLiteral("010101001=3/34.2/42.75"));
        QCOMPARE(differences(), QString());
    }

    // The bill written while another user reports a cell of the bill after
    // it: the bill waits, and then computes that cell at its next bill
    // rather than moving it, and moves the item's other cell. Likewise for a
    // report of the bill itself emptied of its quantity (the next bill reads
    // it where the bill read an earlier one), and for another user's bill
    // before it (this bill's rows move on from that one's).
    void billWhileReportWritten_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("mine");
        QTest::addColumn<QString>("expected");
        const QString billTwo = QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WasHufak) VALUES ('P1','T1',2,1)");
        QTest::newRow("a report of the bill after it")
            << QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',3,'010101001','S2',2)") << billTwo
            << QStringLiteral("010101001=3/34.2/42.75,020101002=3/4/-");
        QTest::newRow("its own report without quantity")
            << QStringLiteral("UPDATE ctDivSp SET Kam=NULL WHERE Num=2") << billTwo
            << QStringLiteral("010101001=3/25.65/25.65,020101002=3/4/-");
        QTest::newRow("another user's bill before it")
            << billTwo << QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WasHufak) VALUES ('P1','T1',3,0)")
            << QStringLiteral("010101001=4/42.75/42.75,020101002=4/4/4");
    }

    void billWhileReportWritten()
    {
        QFETCH(QString, other);
        QFETCH(QString, mine);
        QFETCH(QString, expected);
        DbConnection &c = RequireConnection(m_db->descriptor());
        OtherUserTransaction user(*m_db, {other});
        c.exec(mine);
        QCOMPARE(user.Finish(), QString());
        QVERIFY(user.Waited());
        QCOMPARE(kept(), expected);
        QCOMPARE(differences(), QString());
    }

    // A new bill's row and the last bill's row taken away write each kept
    // row once: the rows computed again are not moved first.
    void billWritesEachRowOnce_data()
    {
        QTest::addColumn<QStringList>("earlier");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("expected");
        const QString billTwo = QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WasHufak) VALUES ('P1','T1',2,0)");
        // Bill 3: the first item's S2 and the second item's S1 computed,
        // the first item's S1 moved.
        QTest::newRow("new bill") << QStringList{QStringLiteral(
            "INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',3,'010101001','S2',5)")}
                                  << billTwo << QStringLiteral("3 space rows, 2 items");
        // Bill 3: five of the first item's seven spaces computed with the
        // item, its S1 and S2 moved and not written again.
        QTest::newRow("new bill, an item computed whole")
            << QStringList{QStringLiteral("INSERT INTO ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','T1',0,'010101001','S'||i,i"
                                          " FROM generate_series(3,7) i"),
                           QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','T1',3,'010101001','S'||i,1"
                                          " FROM generate_series(3,7) i")}
            << billTwo << QStringLiteral("8 space rows, 2 items");
        // Back at bill 2: the first item's S1 computed, the others moved.
        QTest::newRow("last bill taken away") << QStringList{billTwo} << QStringLiteral("DELETE FROM ctHH WHERE Num=2")
                                              << QStringLiteral("3 space rows, 2 items");
    }

    void billWritesEachRowOnce()
    {
        QFETCH(QStringList, earlier);
        QFETCH(QString, statement);
        QFETCH(QString, expected);
        DbConnection &c = RequireConnection(m_db->descriptor());
        for (const QString &sql : earlier)
            c.exec(sql);
        // The session's counts of rows written (those not yet sent to the
        // statistics, earlier transactions' among them) before and after.
        const auto written = [&c] {
            QSqlQuery q = c.exec(QStringLiteral("SELECT pg_stat_get_xact_tuples_updated('ctDivTotSp'::regclass)"
                                                "+pg_stat_get_xact_tuples_inserted('ctDivTotSp'::regclass),"
                                                "pg_stat_get_xact_tuples_updated('ctDivTot'::regclass)"
                                                "+pg_stat_get_xact_tuples_inserted('ctDivTot'::regclass)"));
            return q.next() ? std::pair{q.value(0).toLongLong(), q.value(1).toLongLong()} : std::pair{-1LL, -1LL};
        };
        DbTransaction t(c);
        const auto before = written();
        c.exec(statement);
        const auto after = written();
        QCOMPARE(QStringLiteral("%1 space rows, %2 items").arg(after.first - before.first).arg(after.second - before.second),
                 expected);
        t.commit();
        QCOMPARE(differences(), QString());
    }

    // The bill written while another user gives an item its first space
    // row (the item has no kept rows yet): the bill waits for it, and the
    // item's rows are moved to the bill after, not left at the one before.
    void billWhileFirstSpaceRowWritten()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,DoSikum,DoHan) VALUES "
                                  "('P1','T1',0,'020101003','item','m',2,1,1,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',2,'020101003','S1',3)"));
        DbConnection &c = RequireConnection(m_db->descriptor());
        OtherUserTransaction other(*m_db, {QStringLiteral(
                                               "INSERT INTO ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                               "('P1','T1',0,'020101003','S1',5)")});
        c.exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WasHufak) VALUES ('P1','T1',2,1)"));
        QCOMPARE(other.Finish(), QString());
        QVERIFY(other.Waited());
        QCOMPARE(kept(), QStringLiteral("010101001=3/42.75/42.75,020101002=3/4/-,020101003=3/6/6"));
        QCOMPARE(differences(), QString());
    }

    // The last bill taken away while another user reports a cell of it:
    // whichever comes first, the other waits, and the figures are those of
    // both (the report in force at bill 2 again, S2 2 beside S1 2).
    void billTakenAwayWhileReportWritten_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("mine");
        const QString report = QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',2,'010101001','S2',2)");
        const QString billAway = QStringLiteral("DELETE FROM ctHH WHERE Num=2");
        QTest::newRow("the report first") << report << billAway;
        QTest::newRow("the bill first") << billAway << report;
    }

    void billTakenAwayWhileReportWritten()
    {
        QFETCH(QString, other);
        QFETCH(QString, mine);
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak) VALUES ('P1','T1',2,0)"));
        DbConnection &c = RequireConnection(m_db->descriptor());
        OtherUserTransaction user(*m_db, {other});
        c.exec(mine);
        QCOMPARE(user.Finish(), QString());
        QVERIFY(user.Waited());
        QCOMPARE(kept(), QStringLiteral("010101001=2/34.2/34.2,020101002=2/-/-"));
        QCOMPARE(differences(), QString());
    }

    // A difference is reported by contract, item and space row, and the
    // rebuild mends it.
    void checkAndRebuild()
    {
        m_db->exec(QStringLiteral("ALTER TABLE nuk.ctDivSp DISABLE TRIGGER USER"));
        m_db->exec(QStringLiteral("UPDATE nuk.ctDivSp SET Kam=10 WHERE Num=2"));
        m_db->exec(QStringLiteral("ALTER TABLE nuk.ctDivSp ENABLE TRIGGER USER"));
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctDivTot WHERE Sa='020101002'"));
        // A space row wrong where its item's sums agree.
        m_db->exec(QStringLiteral("UPDATE nuk.ctDivTotSp SET AlutBtzPrev=1 WHERE Sa='020101002'"));
        const auto found = KeptReportTotalDifferences(m_db->descriptor());
        QCOMPARE(int(found.size()), 4);
        QCOMPARE(found[0].sa + found[0].sp, QStringLiteral("010101001"));
        QCOMPARE(found[0].kept[1].toDouble(), 42.75);
        QCOMPARE(found[0].computed[1].toDouble(), 68.4);
        // S1 4 at 50% and then 10 at 50%, at 8.55.
        QCOMPARE(found[1].sa + QLatin1Char('/') + found[1].sp, QStringLiteral("010101001/S1"));
        QCOMPARE(found[1].kept[1].toDouble(), 17.1);
        QCOMPARE(found[1].computed[1].toDouble(), 42.75);
        QCOMPARE(found[2].sa + found[2].sp, QStringLiteral("020101002"));
        QVERIFY(found[2].keptMissing);
        QCOMPARE(found[3].sa + QLatin1Char('/') + found[3].sp, QStringLiteral("020101002/S1"));
        QCOMPARE(found[3].kept[2].toDouble(), 1.0);
        QVERIFY(found[3].computed[2].isNull());
        RebuildKeptReportTotals(m_db->descriptor());
        QCOMPARE(differences(), QString());
        QCOMPARE(kept(), QStringLiteral("010101001=2/68.4/34.2,020101002=2/-/-"));
    }

    // A database made before the figures were kept gets them, filled.
    void upgradeFills()
    {
        for (const char *f : {"ctkam_keepreporttotals", "ctkk_keepreporttotals", "tpr_keepreporttotals",
                              "ctmivnim_keepreporttotals", "ctprk_keepreporttotals", "cttatprk_keepreporttotals",
                              "ctdivsp_keepreporttotals", "cthh_keepreporttotals", "ctdivtot_keep", "ctdivtot_keepcells",
                              "ctdivtot_move"})
            m_db->exec(QStringLiteral("DROP FUNCTION nuk.%1 CASCADE").arg(QLatin1String(f)));
        m_db->exec(QStringLiteral("DROP TABLE nuk.ctDivTot"));
        m_db->exec(QStringLiteral("DROP TABLE nuk.ctDivTotSp"));
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctDivSp WHERE Num=2"));
        TContractsUpgrade(m_db->descriptor()).AddKeptReportTotals();
        QCOMPARE(kept(), QStringLiteral("010101001=2/34.2/34.2,020101002=2/-/-"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',2,'020101002','S1',1)"));
        QCOMPARE(kept().section(QLatin1Char(','), 1), QStringLiteral("020101002=2/4/-"));
        QCOMPARE(differences(), QString());
    }

    // A database whose items' figures were kept before their space rows
    // were: the upkeep's refresh makes the space rows' table, fills both,
    // and the new upkeep keeps them.
    void upgradeAddsSpaceRows()
    {
        m_db->exec(QStringLiteral("DROP FUNCTION nuk.ctdivtot_keepcells CASCADE"));
        m_db->exec(QStringLiteral("DROP TABLE nuk.ctDivTotSp"));
        // What the older upkeep had left: a figure since gone stale.
        m_db->exec(QStringLiteral("ALTER TABLE nuk.ctDivSp DISABLE TRIGGER USER"));
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctDivSp WHERE Num=2"));
        m_db->exec(QStringLiteral("ALTER TABLE nuk.ctDivSp ENABLE TRIGGER USER"));
        TContractsUpgrade(m_db->descriptor()).RefreshKeptUpkeep();
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Sa||'/'||Sp||'='||COALESCE(CAST(round(CAST(AlutBtz AS numeric),6) AS text),'-'),','"
                                            " ORDER BY Sa,Sp)"
                                            " FROM nuk.ctDivTotSp")).toString(),
                 QStringLiteral("010101001/S1=8.550000,010101001/S2=25.650000,020101002/S1=-"));
        QCOMPARE(kept(), QStringLiteral("010101001=2/34.2/34.2,020101002=2/-/-"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',2,'010101001','S2',1)"));
        QCOMPARE(kept().section(QLatin1Char(','), 0, 0), QStringLiteral("010101001=2/17.1/34.2"));
        QCOMPARE(differences(), QString());
    }

    // The space rows' table of a database made before their pages left
    // room for rows written over: the upgrade gives it the room and writes
    // its rows again, the same figures; a table that has it is left alone.
    void upgradeLeavesRoomOnSpaceRows()
    {
        const QString options = QStringLiteral("SELECT COALESCE(array_to_string(reloptions,','),'-') FROM pg_class"
                                               " WHERE oid='nuk.ctdivtotsp'::regclass");
        QCOMPARE(m_db->value(options).toString(), QStringLiteral("fillfactor=50"));
        m_db->exec(QStringLiteral("ALTER TABLE nuk.ctDivTotSp RESET (fillfactor)"));
        const QString before = kept();
        const QString spaceRows = QStringLiteral("SELECT string_agg(Sa||'/'||Sp||'='||Num||'/'||COALESCE(CAST(AlutBtz AS text),'-')"
                                                 "||'/'||COALESCE(CAST(AlutBtzPrev AS text),'-'),',' ORDER BY Sa,Sp)"
                                                 " FROM nuk.ctDivTotSp");
        const QString rowsBefore = m_db->value(spaceRows).toString();
        TContractsUpgrade(m_db->descriptor()).RoomOnKeptReportCells();
        QCOMPARE(m_db->value(options).toString(), QStringLiteral("fillfactor=50"));
        QCOMPARE(m_db->value(spaceRows).toString(), rowsBefore);
        QCOMPARE(kept(), before);
        QCOMPARE(differences(), QString());
        // Left alone: its rows keep their places.
        const QString places = QStringLiteral("SELECT string_agg(CAST(ctid AS text),',' ORDER BY Sa,Sp) FROM nuk.ctDivTotSp");
        const QString placesBefore = m_db->value(places).toString();
        TContractsUpgrade(m_db->descriptor()).RoomOnKeptReportCells();
        QCOMPARE(m_db->value(places).toString(), placesBefore);
    }
};

QTEST_GUILESS_MAIN(tst_KeptReportTotals)
#include "tst_KeptReportTotals.moc"

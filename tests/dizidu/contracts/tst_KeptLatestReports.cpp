// The newest reports of each cell that the database keeps (ctDivSpLast):
// after every kind of write of reports they equal a rebuild from the
// reports, also when two users report one cell at once; an older database
// gets them filled by the upgrade.
#include "dizidu/contracts/ContractsUpgrade.h"
#include "dizidu/contracts/KeptLatestReports.h"
#include "dizidu/contracts/KeptReportTotals.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "platform/db/DbConnection.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/TestDatabase.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>
#include <memory>

class tst_KeptLatestReports : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;

    // A contract by spaces: item A reported in S1 at bills 1 to 4 (1, 2,
    // 3 at 50%, 4) and in S2 at bill 1 (5); item B in S1 at bills 2 and 3
    // (7, 8).
    void fill()
    {
        TestDatabase &db = *m_db;
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Project',1,0)"));
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Misgeret,IsSp,Status,MivneLen,PrkLen,TatPrkLen,"
                               "SaLen,WithMivne,WithPrk,WithTatPrk,WithSa) VALUES ('P1','T1',0,'Works',3,0,1,1,2,2,2,3,1,1,1,1)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Sug,DoSikum,DoHan) VALUES "
                               "('P1','T1',0,'A','item','m',10,1,1,1),('P1','T1',0,'B','item','m',4,1,1,1)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',0,'A','S1',9),"
                               "('P1','T1',0,'A','S2',9),('P1','T1',0,'B','S1',9)"));
        db.exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam,BtzHelki) VALUES "
                               "('P1','T1',1,'A','S1',1,NULL),('P1','T1',2,'A','S1',2,NULL),('P1','T1',3,'A','S1',3,50),"
                               "('P1','T1',4,'A','S1',4,NULL),('P1','T1',1,'A','S2',5,NULL),('P1','T1',2,'B','S1',7,NULL),"
                               "('P1','T1',3,'B','S1',8,NULL)"));
    }

    // The first value of a query on the test's own connection (its
    // transaction's rows seen).
    QVariant first(const QString &sql)
    {
        QSqlQuery q = RequireConnection(m_db->descriptor()).exec(sql);
        return q.next() ? q.value(0) : QVariant();
    }

    // "Sa/Sp=bill:quantity:percent ..." of every kept cell, newest first;
    // "-" for a Null.
    QString kept()
    {
        const auto text = [](const QString &column) {
            return QStringLiteral("COALESCE(CAST(%1 AS text),'-')").arg(column);
        };
        QString reports;
        for (const char *n : {"1", "2", "3"})
            reports += (reports.isEmpty() ? QString() : QStringLiteral("||' '||")) + text(QStringLiteral("Num") + QLatin1String(n))
                       + QStringLiteral("||':'||") + text(QStringLiteral("Kam") + QLatin1String(n)) + QStringLiteral("||':'||")
                       + text(QStringLiteral("BtzHelki") + QLatin1String(n));
        return first(QStringLiteral("SELECT string_agg(Sa||'/'||Sp||'='||%1,',' ORDER BY Sa,Sp) FROM ctDivSpLast").arg(reports))
            .toString();
    }

    // The kept rows that differ from a rebuild (either way).
    int differences()
    {
        const QString rebuilt = KeptLatestReportsComputeSql();
        const QString keptRows = QStringLiteral("SELECT Pr,Tpr,Sa,Sp,Num1,Kam1,BtzHelki1,Num2,Kam2,BtzHelki2,Num3,Kam3,"
                                                "BtzHelki3 FROM ctDivSpLast");
        return first(QStringLiteral("SELECT COUNT(*) FROM ((%1 EXCEPT ALL %2) UNION ALL (%2 EXCEPT ALL %1)) x")
                         .arg(rebuilt, keptRows))
            .toInt();
    }

    // The other user's write ends after this one waited for it; the cell of
    // expected ("Sa/Sp=...") is kept as expected, and every row as a
    // rebuild.
    void keptBoth(OtherUserTransaction &other, const QString &expected)
    {
        QCOMPARE(other.Finish(), QString());
        QVERIFY(other.Waited());
        const QString cell = expected.section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
        QString row;
        for (const QString &r : kept().split(QLatin1Char(',')))
            if (r.startsWith(cell))
                row = r;
        QCOMPARE(row, expected);
        QCOMPARE(differences(), 0);
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        fill();
    }
    void cleanup() { m_db.reset(); }

    void keptAfterWrite_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("expected");
        const QString a1 = QStringLiteral("A/S1=4:4:- 3:3:50 2:2:-"), a2 = QStringLiteral("A/S2=1:5:- -:-:- -:-:-"),
                      b1 = QStringLiteral("B/S1=3:8:- 2:7:- -:-:-");
        const auto rows = [](const QStringList &r) { return r.join(QLatin1Char(',')); };
        QTest::newRow("as written") << QStringList{} << rows({a1, a2, b1});
        QTest::newRow("newer report") << QStringList{QStringLiteral(
            "INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',5,'A','S2',6),('P1','T1',5,'A','S1',4.5)")}
                                      << rows({QStringLiteral("A/S1=5:4.5:- 4:4:- 3:3:50"),
                                               QStringLiteral("A/S2=5:6:- 1:5:- -:-:-"), b1});
        QTest::newRow("older report, below the three")
            << QStringList{QStringLiteral("DELETE FROM nuk.ctDivSp WHERE Sa='A' AND Sp='S1' AND Num=1"),
                           QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',1,'A','S1',1)")}
            << rows({a1, a2, b1});
        QTest::newRow("report of a new cell")
            << QStringList{QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',2,'B','S2',1)")}
            << rows({a1, a2, b1, QStringLiteral("B/S2=2:1:- -:-:- -:-:-")});
        QTest::newRow("quantity and percent changed")
            << QStringList{QStringLiteral("UPDATE nuk.ctDivSp SET Kam=Kam+0.25,BtzHelki=30 WHERE Sp='S1' AND Num=3")}
            << rows({QStringLiteral("A/S1=4:4:- 3:3.25:30 2:2:-"), a2, QStringLiteral("B/S1=3:8.25:30 2:7:- -:-:-")});
        QTest::newRow("update that changes nothing")
            << QStringList{QStringLiteral("UPDATE nuk.ctDivSp SET Kam=Kam WHERE Sa='A'")} << rows({a1, a2, b1});
        QTest::newRow("moved to another bill")
            << QStringList{QStringLiteral("UPDATE nuk.ctDivSp SET Num=6 WHERE Sa='A' AND Sp='S1' AND Num=2")}
            << rows({QStringLiteral("A/S1=6:2:- 4:4:- 3:3:50"), a2, b1});
        QTest::newRow("moved to another cell")
            << QStringList{QStringLiteral("UPDATE nuk.ctDivSp SET Sp='S3' WHERE Sa='B'")}
            << rows({a1, a2, QStringLiteral("B/S3=3:8:- 2:7:- -:-:-")});
        QTest::newRow("latest deleted: the one before comes back")
            << QStringList{QStringLiteral("DELETE FROM nuk.ctDivSp WHERE Sa='A' AND Sp='S1' AND Num=4")}
            << rows({QStringLiteral("A/S1=3:3:50 2:2:- 1:1:-"), a2, b1});
        QTest::newRow("two latest deleted at once")
            << QStringList{QStringLiteral("DELETE FROM nuk.ctDivSp WHERE Sa='A' AND Sp='S1' AND Num>=3")}
            << rows({QStringLiteral("A/S1=2:2:- 1:1:- -:-:-"), a2, b1});
        QTest::newRow("every report of a cell deleted")
            << QStringList{QStringLiteral("DELETE FROM nuk.ctDivSp WHERE Sa='B'")} << rows({a1, a2});
        QTest::newRow("in a transaction rolled back")
            << QStringList{QStringLiteral("BEGIN"), QStringLiteral("DELETE FROM nuk.ctDivSp WHERE Sa='A'"),
                           QStringLiteral("ROLLBACK")}
            << rows({a1, a2, b1});
    }

    void keptAfterWrite()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, expected);
        for (const QString &sql : statements)
            m_db->exec(sql);
        QCOMPARE(kept(), expected);
        QCOMPARE(differences(), 0);
    }

    // A bulk write of reports that keeps what it changed at its end: the
    // statements in between leave the kept rows as they were; the end
    // keeps them as a rebuild would, by cell or by whole item.
    void bulkWriteKeptAtItsEnd_data()
    {
        QTest::addColumn<QString>("items");
        QTest::newRow("by cell") << QStringLiteral("SELECT Pr,Tpr,Sa,Sp,4 FROM nuk.ctKam WHERE Num=0");
        QTest::newRow("by item") << QStringLiteral("SELECT DISTINCT Pr,Tpr,Sa,CAST(NULL AS varchar),4 FROM nuk.ctKam");
    }

    void bulkWriteKeptAtItsEnd()
    {
        QFETCH(QString, items);
        DbConnection &c = RequireConnection(m_db->descriptor());
        const QString before = kept();
        {
            DbTransaction t(c);
            KeepReportTotalsLater(c);
            c.exec(QStringLiteral("DELETE FROM ctDivSp WHERE Num>=3"));
            c.exec(QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT Pr,Tpr,4,Sa,Sp,Kam/2 FROM ctKam"
                                  " WHERE Num=0"));
            QCOMPARE(kept(), before);
            KeepReportTotalsNow(c, items);
            // A later write of the transaction is kept by its own statement.
            c.exec(QStringLiteral("UPDATE ctDivSp SET Kam=3 WHERE Num=4 AND Sa='B'"));
            t.commit();
        }
        QCOMPARE(kept(), QStringLiteral("A/S1=4:4.5:- 2:2:- 1:1:-,A/S2=4:4.5:- 1:5:- -:-:-,B/S1=4:3:- 2:7:- -:-:-"));
        QCOMPARE(differences(), 0);
    }

    // A bill's reports replaced whole (deleted, the items noted, new ones
    // written, then kept): the cell whose report is gone falls back.
    void billReportsReplaced()
    {
        DbConnection &c = RequireConnection(m_db->descriptor());
        {
            DbTransaction t(c);
            DeleteReportsOfBills(c, QStringLiteral("SELECT 'P1','T1',3"));
            c.exec(QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',3,'A','S2',6)"));
            KeepReportTotalsOfBillsNow(c);
            t.commit();
        }
        QCOMPARE(kept(), QStringLiteral("A/S1=4:4:- 2:2:- 1:1:-,A/S2=3:6:- 1:5:- -:-:-,B/S1=2:7:- -:-:- -:-:-"));
        QCOMPARE(differences(), 0);
    }

    // A write of thousands of cells at once (an import), planned for its
    // own rows: kept as a rebuild would, and gone with its reports.
    void thousandsAtOnce()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','T1',n,'Z'||i,'S1',n*i"
                                  " FROM generate_series(1,1500) i, generate_series(1,4) n"));
        QCOMPARE(first(QStringLiteral("SELECT COUNT(*) FROM ctDivSpLast WHERE Sa LIKE 'Z%' AND Num1=4 AND Num3=2")).toInt(), 1500);
        QCOMPARE(differences(), 0);
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctDivSp WHERE Sa LIKE 'Z%' AND Num>=3"));
        QCOMPARE(first(QStringLiteral("SELECT COUNT(*) FROM ctDivSpLast WHERE Sa LIKE 'Z%' AND Num1=2 AND Num3 IS NULL")).toInt(), 1500);
        QCOMPARE(differences(), 0);
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctDivSp WHERE Sa LIKE 'Z%'"));
        QCOMPARE(first(QStringLiteral("SELECT COUNT(*) FROM ctDivSpLast")).toInt(), 3);
    }

    // A bulk write that replaced in each cell its report of one bill (a
    // report copied into a bill), written as "Sa/Sp/bill/quantity", the
    // quantity "-" for a report deleted only ("NULL": one without a
    // quantity): the kept rows shifted, and the figures kept, with
    // the written cells' rows or among that many other cells, equal a
    // rebuild.
    void replacedReportsShifted_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("others");
        const QString a1 = QStringLiteral("A/S1=4:4:- 3:3:50 2:2:-"), a2 = QStringLiteral("A/S2=1:5:- -:-:- -:-:-"),
                      b1 = QStringLiteral("B/S1=3:8:- 2:7:- -:-:-");
        const auto rows = [](const QStringList &r) { return r.join(QLatin1Char(',')); };
        for (const int others : {0, 1500}) {
            const auto tag = [others](const char *name) -> QByteArray {
                return QByteArray(name) + (others ? QByteArrayLiteral(", among thousands") : QByteArray());
            };
            QTest::newRow(tag("newer than the three").constData())
                << QStringLiteral("A/S1/5/9,B/S1/5/9") << rows({QStringLiteral("A/S1=5:9:- 4:4:- 3:3:50"), a2,
                                                            QStringLiteral("B/S1=5:9:- 3:8:- 2:7:-")})
                << others;
            QTest::newRow(tag("the newest replaced").constData())
                << QStringLiteral("A/S1/4/9,B/S1/3/9")
                << rows({QStringLiteral("A/S1=4:9:- 3:3:50 2:2:-"), a2, QStringLiteral("B/S1=3:9:- 2:7:- -:-:-")}) << others;
            QTest::newRow(tag("the second replaced").constData())
                << QStringLiteral("A/S1/3/9,B/S1/2/9")
                << rows({QStringLiteral("A/S1=4:4:- 3:9:- 2:2:-"), a2, QStringLiteral("B/S1=3:8:- 2:9:- -:-:-")}) << others;
            QTest::newRow(tag("the third replaced, older than the rest").constData())
                << QStringLiteral("A/S1/2/9,B/S1/1/9")
                << rows({QStringLiteral("A/S1=4:4:- 3:3:50 2:9:-"), a2, QStringLiteral("B/S1=3:8:- 2:7:- 1:9:-")}) << others;
            QTest::newRow(tag("older than the three").constData()) << QStringLiteral("A/S1/1/9") << rows({a1, a2, b1}) << others;
            QTest::newRow(tag("between the first and the second").constData())
                << QStringLiteral("A/S2/2/9") << rows({a1, QStringLiteral("A/S2=2:9:- 1:5:- -:-:-"), b1}) << others;
            QTest::newRow(tag("a cell without reports").constData())
                << QStringLiteral("B/S2/4/9") << rows({a1, a2, b1, QStringLiteral("B/S2=4:9:- -:-:- -:-:-")}) << others;
            QTest::newRow(tag("deleted only").constData())
                << QStringLiteral("A/S1/4/-,A/S2/1/-,B/S1/3/-,B/S2/3/-")
                << rows({QStringLiteral("A/S1=3:3:50 2:2:- 1:1:-"), QStringLiteral("B/S1=2:7:- -:-:- -:-:-")}) << others;
            QTest::newRow(tag("without a quantity at the next bill").constData())
                << QStringLiteral("A/S1/1/NULL") << rows({a1, a2, b1}) << others;
            QTest::newRow(tag("deleted only, below the three").constData())
                << QStringLiteral("A/S1/1/-,B/S1/2/-")
                << rows({a1, a2, QStringLiteral("B/S1=3:8:- -:-:- -:-:-")}) << others;
        }
    }

    void replacedReportsShifted()
    {
        QFETCH(QString, written);
        QFETCH(QString, expected);
        QFETCH(int, others);
        DbConnection &c = RequireConnection(m_db->descriptor());
        // The other cells: half with a report of bill 1 kept, each written
        // at bill 2.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','T1',1,'Z'||i,'S1',i"
                                  " FROM generate_series(1,%1) i WHERE mod(i,2)=0").arg(others));
        c.exec(QStringLiteral("CREATE TEMP TABLE TmpWritten (Pr varchar, Tpr varchar, Num int, Sa varchar, Sp varchar,"
                                  " Kam float, Written boolean)"));
        c.exec(QStringLiteral("INSERT INTO TmpWritten SELECT 'P1','T1',2,'Z'||i,'S1',i+0.5,true FROM generate_series(1,%1) i")
                       .arg(others));
        for (const QString &cell : written.split(QLatin1Char(','))) {
            const QStringList f = cell.split(QLatin1Char('/'));
            const bool deleted = f[3] == QLatin1String("-");
            c.exec(QStringLiteral("INSERT INTO TmpWritten VALUES ('P1','T1',%1,'%2','%3',%4,%5)")
                           .arg(f[2], f[0], f[1], deleted ? QStringLiteral("NULL") : f[3],
                                deleted ? QStringLiteral("false") : QStringLiteral("true")));
        }
        {
            DbTransaction t(c);
            KeepReportTotalsLater(c);
            c.exec(QStringLiteral("DELETE FROM ctDivSp USING TmpWritten x WHERE ctDivSp.Pr=x.Pr AND ctDivSp.Tpr=x.Tpr"
                                  " AND ctDivSp.Num=x.Num AND ctDivSp.Sa=x.Sa AND ctDivSp.Sp=x.Sp"));
            c.exec(QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT Pr,Tpr,Num,Sa,Sp,Kam FROM TmpWritten"
                                  " WHERE Written"));
            KeepReplacedReportTotalsNow(c, QStringLiteral("SELECT Pr,Tpr,Sa,Sp,Num FROM TmpWritten"), {},
                                        QStringLiteral("SELECT Pr,Tpr,Sa,Sp,Num,Kam,NULL,Written FROM TmpWritten"), {});
            t.commit();
        }
        QCOMPARE(kept().section(QStringLiteral(",Z"), 0, 0), expected);
        QCOMPARE(differences(), 0);
        // The execution figures at the next bill (1) too.
        QVERIFY(KeptReportTotalDifferences(m_db->descriptor()).empty());
        QCOMPARE(first(QStringLiteral("SELECT COUNT(*) FROM ctDivSpLast WHERE Sa LIKE 'Z%' AND Num1=2 AND Num2=1 AND Kam1=Kam2+0.5"
                                      " AND Num3 IS NULL"))
                     .toInt(),
                 others / 2);
    }

    // Two users report one cell at once, each of another bill: whichever
    // writes first, the one who commits last keeps both. Each case also
    // with this user's write among that many other cells (others).
    void twoUsersRows(std::initializer_list<int> othersList)
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("others");
        const QString report = QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',%1,'A','S2',%2)");
        for (const int others : othersList) {
            const auto tag = [others](const char *name) -> QByteArray {
                return QByteArray(name) + (others ? QByteArrayLiteral(", among thousands") : QByteArray());
            };
            QTest::newRow(tag("older bill first").constData()) << report.arg(2).arg(6) << report.arg(5).arg(7)
                                                      << QStringLiteral("A/S2=5:7:- 2:6:- 1:5:-") << others;
            QTest::newRow(tag("newer bill first").constData()) << report.arg(5).arg(7) << report.arg(2).arg(6)
                                                      << QStringLiteral("A/S2=5:7:- 2:6:- 1:5:-") << others;
            QTest::newRow(tag("new cell, both").constData())
                << report.arg(2).arg(6).replace(QStringLiteral("'S2'"), QStringLiteral("'S3'"))
                << report.arg(5).arg(7).replace(QStringLiteral("'S2'"), QStringLiteral("'S3'"))
                << QStringLiteral("A/S3=5:7:- 2:6:- -:-:-") << others;
            QTest::newRow(tag("one deletes the latest, the other writes the next").constData())
                << QStringLiteral("DELETE FROM ctDivSp WHERE Sa='A' AND Sp='S1' AND Num=4")
                << report.arg(5).arg(7).replace(QStringLiteral("'S2'"), QStringLiteral("'S1'"))
                << QStringLiteral("A/S1=5:7:- 3:3:50 2:2:-") << others;
        }
    }

    void twoUsersOneCell_data() { twoUsersRows({0}); }

    void twoUsersOneCell()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, expected);
        DbConnection &c = RequireConnection(m_db->descriptor());
        OtherUserTransaction other(*m_db, {first});
        c.exec(second);
        keptBoth(other, expected);
    }

    // The same with this user's write a bulk one, kept at its end (a copy
    // of reports): it waits for the other user's cell and keeps both; also
    // within a write of thousands of cells, half of them with a row
    // already, kept by the statements planned for their own rows.
    void twoUsersOneCellBulk_data() { twoUsersRows({0, 1500}); }

    void twoUsersOneCellBulk()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, expected);
        QFETCH(int, others);
        DbConnection &c = RequireConnection(m_db->descriptor());
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','T1',1,'Z'||i,'S1',i"
                                  " FROM generate_series(1,%1) i WHERE mod(i,2)=0").arg(others));
        OtherUserTransaction other(*m_db, {first});
        {
            DbTransaction t(c);
            KeepReportTotalsLater(c);
            c.exec(second);
            c.exec(QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','T1',5,'Z'||i,'S1',i"
                                  " FROM generate_series(1,%1) i").arg(others));
            KeepReportTotalsNow(c, QStringLiteral("SELECT Pr,Tpr,Sa,Sp,Num FROM ctDivSp WHERE Sa='A' OR Sa LIKE 'Z%'"
                                                  " UNION SELECT 'P1','T1','A','S1',4 UNION SELECT 'P1','T1','A','S3',5"));
            t.commit();
        }
        keptBoth(other, expected);
        QCOMPARE(this->first(QStringLiteral("SELECT COUNT(*) FROM ctDivSpLast WHERE Sa LIKE 'Z%' AND Num1=5")).toInt(), others);
    }

    // The same with this user's write a copy of reports into a bill, its
    // cells shifted: it waits for the other user's cell and keeps both.
    void twoUsersOneCellShifted_data() { twoUsersRows({0, 1500}); }

    void twoUsersOneCellShifted()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, expected);
        QFETCH(int, others);
        DbConnection &c = RequireConnection(m_db->descriptor());
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','T1',1,'Z'||i,'S1',i"
                                  " FROM generate_series(1,%1) i WHERE mod(i,2)=0").arg(others));
        OtherUserTransaction other(*m_db, {first});
        {
            DbTransaction t(c);
            KeepReportTotalsLater(c);
            c.exec(second);
            c.exec(QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','T1',5,'Z'||i,'S1',i"
                                  " FROM generate_series(1,%1) i").arg(others));
            // This user's report, as its statement wrote it.
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("VALUES \\('P1','T1',(\\d+),'A','(S\\d)',(\\d+)\\)")).match(second);
            QVERIFY(m.hasMatch());
            const QString written = QStringLiteral("SELECT Pr,Tpr,Sa,Sp,Num,Kam,BtzHelki,true FROM ctDivSp WHERE Num=5 AND"
                                                   " Sa LIKE 'Z%' UNION ALL SELECT 'P1','T1','A','%2',%1,%3,NULL,true")
                                        .arg(m.captured(1), m.captured(2), m.captured(3));
            KeepReplacedReportTotalsNow(c, QStringLiteral("SELECT Pr,Tpr,Sa,Sp,Num FROM (%1) w").arg(written), {}, written, {});
            t.commit();
        }
        keptBoth(other, expected);
        QCOMPARE(this->first(QStringLiteral("SELECT COUNT(*) FROM ctDivSpLast WHERE Sa LIKE 'Z%' AND Num1=5")).toInt(), others);
    }

    // A database made before the newest reports were kept gets them,
    // filled from its reports; an older upkeep is replaced and its rows
    // rebuilt.
    void upgradeFills()
    {
        m_db->exec(QStringLiteral("DROP FUNCTION nuk.ctdivsplast_keepreports CASCADE"));
        m_db->exec(QStringLiteral("DROP FUNCTION nuk.ctdivsplast_keep CASCADE"));
        m_db->exec(QStringLiteral("DROP TABLE nuk.ctDivSpLast"));
        TContractsUpgrade(m_db->descriptor()).AddKeptLatestReports();
        QCOMPARE(differences(), 0);
        QCOMPARE(kept().section(QLatin1Char(','), 0, 0), QStringLiteral("A/S1=4:4:- 3:3:50 2:2:-"));
        // An upkeep that kept nothing, and rows since gone stale.
        m_db->exec(QStringLiteral("CREATE OR REPLACE FUNCTION nuk.ctdivsplast_keepreports() RETURNS trigger LANGUAGE plpgsql"
                                  " AS $body$ BEGIN RETURN NULL; END $body$"));
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctDivSp WHERE Num=4"));
        QCOMPARE(differences(), 2);
        TContractsUpgrade(m_db->descriptor()).AddKeptLatestReports();
        QCOMPARE(differences(), 0);
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctDivSp WHERE Num=3"));
        QCOMPARE(kept().section(QLatin1Char(','), 0, 0), QStringLiteral("A/S1=2:2:- 1:1:- -:-:-"));
        QCOMPARE(differences(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_KeptLatestReports)
#include "tst_KeptLatestReports.moc"

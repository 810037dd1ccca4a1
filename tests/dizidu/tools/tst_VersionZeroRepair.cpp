// The repair of version 0: a contract that lost version-0 rows gets them
// back from its highest version, Num written as 0 wherever the column
// stands; complete contracts and contracts with version 0 only are left.
#include "dizidu/tools/VersionZeroRepair.h"

#include "core/data/NukDatabase.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

class tst_VersionZeroRepair : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void missingRowsComeBack();
    void numAsFirstColumn();
};

void tst_VersionZeroRepair::missingRowsComeBack()
{
    TestDatabase db;
    // A: versions 0..2, its version-0 advances row and one item lost.
    // B: complete (a different advance in version 0 stays alone).
    // C: version 0 only.
    db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Teur) VALUES ('P','A',0,1,'a0'),('P','A',1,1,'a1'),"
                           "('P','A',2,1,'a2'),('P','B',0,1,'b0'),('P','B',1,1,'b1'),('P','C',0,1,'c0')"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik,TotBasis) VALUES "
                           "('P','A',1,1,100),('P','A',2,1,250),('P','B',0,1,10),('P','B',1,1,11),('P','B',1,2,12),"
                           "('P','C',0,1,7)"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P','A',0,'01','S1',1),"
                           "('P','A',2,'01','S1',5),('P','A',2,'02','S1',6)"));
    TVersionZeroRepair::Run(db.descriptor());
    const auto rows = [&](const QString &sql) { return db.value(sql).toString(); };
    // A's advance from version 2 with its amount; B keeps its own row only
    // (its version-1-only advance 2 comes back too: B lacks it in version 0).
    QCOMPARE(rows(QStringLiteral("SELECT string_agg(Tpr||':'||Mik||':'||TotBasis,',' ORDER BY Tpr,Mik) FROM nuk.ctMikdamot "
                                 "WHERE Num=0")),
             QStringLiteral("A:1:250,B:1:10,B:2:12,C:1:7"));
    // The item that existed in version 0 keeps its quantity; the lost one
    // comes from version 2.
    QCOMPARE(rows(QStringLiteral("SELECT string_agg(Sa||':'||Kam,',' ORDER BY Sa) FROM nuk.ctKam WHERE Tpr='A' AND Num=0")),
             QStringLiteral("01:1,02:6"));
    // The contract rows were all there: nothing added.
    QCOMPARE(db.value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tpr")).toInt(), 6);
    // A second run finds nothing to add.
    const int before = db.value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctMikdamot")).toInt();
    TVersionZeroRepair::Run(db.descriptor());
    QCOMPARE(db.value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctMikdamot")).toInt(), before);
}

void tst_VersionZeroRepair::numAsFirstColumn()
{
    TestDatabase db;
    // A layout whose first column is Num: a text replace of ",a.Num," would
    // miss it and copy the highest version's number.
    db.exec(QStringLiteral("DROP TABLE nuk.ctMivnim CASCADE"));
    db.exec(QStringLiteral("CREATE TABLE nuk.ctMivnim (Num integer NOT NULL, Pr varchar(10) NOT NULL, Tpr varchar(10) NOT "
                           "NULL, Mivne varchar(10) NOT NULL, Teur varchar(50), PRIMARY KEY (Pr,Tpr,Num,Mivne))"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Num,Pr,Tpr,Mivne,Teur) VALUES (3,'P','A','01','tower')"));
    const QString sql = TVersionZeroRepair::Statement(db.descriptor(), QStringLiteral("ctMivnim"));
    QVERIFY2(sql.contains(QStringLiteral("SELECT 0,a.pr,a.tpr,a.mivne,a.teur")), qPrintable(sql));
    TVersionZeroRepair::Run(db.descriptor());
    QCOMPARE(db.value(QStringLiteral("SELECT string_agg(Num||':'||Teur,',' ORDER BY Num) FROM nuk.ctMivnim")).toString(),
             QStringLiteral("0:tower,3:tower"));
}

QTEST_GUILESS_MAIN(tst_VersionZeroRepair)
#include "tst_VersionZeroRepair.moc"

#include "core/data/NukDatabase.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "tests/support/TestDatabase.h"

#include <QRegularExpression>
#include <QTest>

// Contract T1 (no spaces, bills 1..3 in January..March 2026, frozen versions
// 1..3, building 01 discounted 10%, chapter 01/01 20%, the contract 5% with
// prices rounded to 2 decimals), T2 (kept by space A/B, one bill in March),
// T3 (an addition with its own resource, charged by a clause of T1).
static void fillFixture(TestDatabase &db)
{
    db.exec(QStringLiteral(
        "INSERT INTO nuk.Tpr (Pr,Tpr,Num,IsSp,Adish,Sug,Sivug,Mash,MivneLen,WithPrk,PrkLen,WithTatPrk,TatPrkLen,"
        "Hoz_Han,Hoz_HanEigul) VALUES "
        "('P1','T1',0,0,0,1,1,'M1',2,1,2,0,0,5,2),"
        "('P1','T2',0,1,0,1,2,'M2',2,1,2,0,0,NULL,NULL),"
        "('P1','T3',0,0,1,1,1,'M3',2,1,2,0,0,NULL,NULL),"
        "('P2','T1',0,0,0,1,1,'X1',2,1,2,0,0,NULL,NULL)"));
    db.exec(QStringLiteral(
        "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,KamM,Prc,Mash,DoHan,DoSikum,TprLeHiyuv) VALUES "
        "('P1','T1',0,'0101001',1,20,NULL,100,NULL,1,1,NULL),"
        "('P1','T1',0,'0102001',1,50,40,10,NULL,0,0,NULL),"
        "('P1','T1',0,'0201001',1,5,NULL,200,NULL,1,1,'T3'),"
        "('P1','T2',0,'0101001',1,12,NULL,50,NULL,1,1,NULL),"
        "('P1','T3',0,'01',1,1,NULL,1,NULL,1,1,NULL),"
        "('P2','T1',0,'0101001',1,99,NULL,1,NULL,1,1,NULL)"));
    for (int n = 1; n <= 3; ++n) {
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,IsSp,Adish,Sug,Sivug,Mash,MivneLen,WithPrk,PrkLen,"
                               "WithTatPrk,TatPrkLen,Hoz_Han,Hoz_HanEigul) SELECT Pr,Tpr,%1,IsSp,Adish,Sug,Sivug,"
                               "Mash,MivneLen,WithPrk,PrkLen,WithTatPrk,TatPrkLen,Hoz_Han,Hoz_HanEigul "
                               "FROM nuk.Tpr WHERE Pr='P1' AND Tpr='T1' AND Num=0")
                    .arg(n));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,KamM,Prc,Mash,DoHan,DoSikum,TprLeHiyuv) "
                               "SELECT Pr,Tpr,%1,Sa,Sug,Kam,KamM,Prc,Mash,DoHan,DoSikum,TprLeHiyuv "
                               "FROM nuk.ctKK WHERE Pr='P1' AND Tpr='T1' AND Num=0")
                    .arg(n));
    }
    db.exec(QStringLiteral("UPDATE nuk.ctKK SET Prc=120 WHERE Tpr='T1' AND Num=3 AND Sa='0101001'"));
    for (int n = 0; n <= 3; ++n) {
        db.exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Han) VALUES ('P1','T1',%1,'01',10)").arg(n));
        db.exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Han) VALUES ('P1','T1',%1,'01','01',20)")
                    .arg(n));
    }
    db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam,KamM) VALUES "
                           "('P1','T2',0,'0101001','A',5,NULL),('P1','T2',0,'0101001','B',7,9)"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon) VALUES "
                           "('P1','T1',1,'2026-01-15'),('P1','T1',2,'2026-02-15'),('P1','T1',3,'2026-03-15'),"
                           "('P1','T2',1,'2026-03-15')"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki) VALUES "
                           "('P1','T1',1,'0101001',10,NULL),('P1','T1',3,'0101001',30,50),"
                           "('P1','T1',2,'0102001',45,NULL)"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T2',1,'0101001','A',6)"));
}

static QString num(TNukVariant &v)
{
    return v.IsNull() ? QStringLiteral("-") : QString::number(v.AsFloat(), 'g', 10);
}

// "Tpr/Sa/Sp KamHoz KamBtz KamTkz PrcAfterHan Mash LastNum BtzHelki" per row.
static QStringList spRows(TDatabase *d, const QString &table)
{
    auto q = NewSpeedQuery(d);
    q->SQL << QStringLiteral("SELECT * FROM %1 ORDER BY Pr,Tpr,Sa,Sp").arg(table);
    q->Open();
    QStringList rows;
    while (!q->Eof()) {
        auto f = [&](const char *n) -> TNukVariant & { return q->FieldByName(QLatin1String(n)); };
        QString row = f("Tpr").AsString() + QLatin1Char('/') + f("Sa").AsString() + QLatin1Char('/') + f("Sp").AsString();
        for (const char *c : {"KamHoz", "KamBtz", "KamTkz", "PrcAfterHan"})
            row += QLatin1Char(' ') + num(f(c));
        row += QLatin1Char(' ') + (f("Mash").IsNull() ? QStringLiteral("-") : f("Mash").AsString());
        row += QLatin1Char(' ') + num(f("LastNum")) + QLatin1Char(' ') + num(f("BtzHelki"));
        rows << row;
        q->Next();
    }
    return rows;
}

class tst_QuantityTables : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void spaceCondition_data();
    void spaceCondition();
    void workMonthAsBill();
    void spQuantities_data();
    void spQuantities();
    void executedPriceScalesDivided();
    void budgetAndOriginalQuantities_data();
    void budgetAndOriginalQuantities();
    void saQuantitiesAndJoinFilter();
    void filteredRowsInOneStatement_data();
    void filteredRowsInOneStatement();
    void filledTablesAreAnalysed();
    void sumInFixedOrder_data();
    void sumInFixedOrder();
    void oneContractAsInAllContracts_data();
    void oneContractAsInAllContracts();
    void reportsPastTheNewestBills_data();
    void reportsPastTheNewestBills();
};

void tst_QuantityTables::spaceCondition_data()
{
    QTest::addColumn<bool>("first");
    QTest::addColumn<QString>("space");
    QTest::addColumn<bool>("filter");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no filter") << true << "A" << false << "";
    QTest::newRow("single code quoted") << true << "O'B" << true << "WHERE COALESCE(Sp,'*')='O''B'";
    QTest::newRow("list as is") << false << "('A','B')" << true << "AND COALESCE(Sp,'*') IN ('A','B')";
    QTest::newRow("list with quote") << false << "( 'A' , 'O''B')" << true << "AND COALESCE(Sp,'*') IN ('A','O''B')";
    // Not one parenthesised list: the whole text is a code, quoted.
    QTest::newRow("two lists are a code") << true << "('A') OR ('1')" << true
                                          << "WHERE COALESCE(Sp,'*')='(''A'') OR (''1'')'";
    QTest::newRow("list of no codes") << true << "(1 OR 1=1)" << true << "!";
    QTest::newRow("code with expression") << true << "('A'||current_user)" << true << "!";
    QTest::newRow("empty list") << true << "()" << true << "!";
}

void tst_QuantityTables::spaceCondition()
{
    QFETCH(bool, first);
    QFETCH(QString, space);
    QFETCH(bool, filter);
    QFETCH(QString, expected);
    if (expected == QLatin1String("!")) {
        QVERIFY_THROWS_EXCEPTION(NukError, SpaceCondition(first, space, filter));
        return;
    }
    QCOMPARE(SpaceCondition(first, space, filter), expected);
    QVERIFY(IsParenthesized(QStringLiteral("('A')")));
    QVERIFY(!IsParenthesized(QStringLiteral("('A') OR (1)")));
    QVERIFY(!IsParenthesized(QStringLiteral("A")));
}

void tst_QuantityTables::workMonthAsBill()
{
    QCOMPARE(BillNumberOfWorkMonth(BillNumberAsWorkMonth(3)), 3);
    QCOMPARE(BillNumberAsWorkMonth(3).date(), QDate(1900, 1, 2));
    QCOMPARE(BillNumberOfWorkMonth(QDateTime(QDate(2026, 2, 15), QTime(0, 0))), -1);
    QCOMPARE(BillNumberOfWorkMonth(QDateTime()), -1);
}

void tst_QuantityTables::spQuantities_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QDateTime>("workMonth");
    QTest::addColumn<bool>("noMonthLimit");
    QTest::addColumn<QStringList>("rows");
    const QDateTime feb(QDate(2026, 2, 28), QTime(0, 0));
    // 0101001: 100 less 10% (building), 20% (chapter), 5% (contract) = 68.4;
    // 0102001 has no discount and DoSikum=0 (KamHoz 0, divided kept);
    // 0201001 is charged to T3: KamTkz is its divided quantity (none) and
    // its resource is T3's.
    QTest::newRow("february, version 0")
        << 0 << feb << false
        << QStringList{"T1/0101001/* 20 10 20 68.4 M1 0 100", "T1/0102001/* 0 45 45 10 M1 0 100",
                       "T1/0201001/* 5 - - 190 M3 0 100", "T2/0101001/A 5 - 5 50 M2 0 100",
                       "T2/0101001/B 7 - 9 50 M2 0 100"};
    QTest::newRow("bill number 3")
        << 0 << BillNumberAsWorkMonth(3) << false
        << QStringList{"T1/0101001/* 20 30 30 68.4 M1 0 50", "T1/0102001/* 0 45 45 10 M1 0 100",
                       "T1/0201001/* 5 - - 190 M3 0 100", "T2/0101001/A 5 6 6 50 M2 0 100",
                       "T2/0101001/B 7 - 9 50 M2 0 100"};
    QTest::newRow("no month limit")
        << 0 << feb << true
        << QStringList{"T1/0101001/* 20 30 30 68.4 M1 0 50", "T1/0102001/* 0 45 45 10 M1 0 100",
                       "T1/0201001/* 5 - - 190 M3 0 100", "T2/0101001/A 5 6 6 50 M2 0 100",
                       "T2/0101001/B 7 - 9 50 M2 0 100"};
    // T1 at its last bill in February (version 2); T2 has no bill by then.
    QTest::newRow("last version in the limit")
        << -9 << feb << false
        << QStringList{"T1/0101001/* 20 10 20 68.4 M1 2 100", "T1/0102001/* 0 45 45 10 M1 2 100",
                       "T1/0201001/* 5 - - 190 M3 2 100", "T2/0101001/A 5 - 5 50 M2 0 100",
                       "T2/0101001/B 7 - 9 50 M2 0 100"};
    // Bill 3 froze a price of 120: 120 * 0.9 * 0.8 * 0.95 = 82.08.
    QTest::newRow("last version, bill 3")
        << -9 << BillNumberAsWorkMonth(3) << false
        << QStringList{"T1/0101001/* 20 30 30 82.08 M1 3 50", "T1/0102001/* 0 45 45 10 M1 3 100",
                       "T1/0201001/* 5 - - 190 M3 3 100", "T2/0101001/A 5 6 6 50 M2 1 100",
                       "T2/0101001/B 7 - 9 50 M2 1 100"};
}

void tst_QuantityTables::spQuantities()
{
    QFETCH(int, version);
    QFETCH(QDateTime, workMonth);
    QFETCH(bool, noMonthLimit);
    QFETCH(QStringList, rows);
    TestDatabase db;
    fillFixture(db);
    // T2's frozen version at its bill 1.
    db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,IsSp,Adish,Sug,Sivug,Mash,MivneLen,WithPrk,PrkLen,"
                           "WithTatPrk,TatPrkLen) SELECT Pr,Tpr,1,IsSp,Adish,Sug,Sivug,Mash,MivneLen,WithPrk,PrkLen,"
                           "WithTatPrk,TatPrkLen FROM nuk.Tpr WHERE Tpr='T2'"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc) SELECT Pr,Tpr,1,Sa,Sug,Kam,Prc "
                           "FROM nuk.ctKK WHERE Tpr='T2'"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam,KamM) SELECT Pr,Tpr,1,Sa,Sp,Kam,KamM "
                           "FROM nuk.ctKam WHERE Tpr='T2'"));
    TSpQuantityOptions o;
    o.pr = QStringLiteral("P1");
    o.version = version;
    o.workMonth = workMonth;
    o.noMonthLimit = noMonthLimit;
    o.withDiscountedPrice = true;
    o.withResource = true;
    BuildSpQuantityTableForPr(db.descriptor(), QStringLiteral("SpKam"), o);
    QCOMPARE(spRows(db.descriptor(), QStringLiteral("SpKam")), rows);

    // Built again from scratch: the earlier table is replaced.
    BuildSpQuantityTableForPr(db.descriptor(), QStringLiteral("SpKam"), o);
    QCOMPARE(spRows(db.descriptor(), QStringLiteral("SpKam")), rows);
}

void tst_QuantityTables::executedPriceScalesDivided()
{
    TestDatabase db;
    fillFixture(db);
    TSpQuantityOptions o;
    o.pr = QStringLiteral("P1");
    o.workMonth = BillNumberAsWorkMonth(3);
    o.withDiscountedPrice = true;
    o.fillExecutedPrice = true;
    o.scaleExecutedByPrice = true;
    o.withBuildingSplit = true;
    o.sugList = {1};
    o.sivugList = {1};
    BuildSpQuantityTable(db.descriptor(), QStringLiteral("SpKam"), o);
    TDatabase *d = db.descriptor();
    // Divided 30 at 68.4, executed at 82.08: scaled to 36; KamTkz follows.
    QCOMPARE(SelectFloat(d, QStringLiteral("SELECT BtzPrc AS Result FROM spkam WHERE Sa='0101001'")), 82.08);
    QCOMPARE(SelectFloat(d, QStringLiteral("SELECT KamBtz AS Result FROM spkam WHERE Sa='0101001'")), 36.0);
    QCOMPARE(SelectFloat(d, QStringLiteral("SELECT KamTkz AS Result FROM spkam WHERE Sa='0101001'")), 36.0);
    // Same price: not scaled.
    QCOMPARE(SelectFloat(d, QStringLiteral("SELECT KamBtz AS Result FROM spkam WHERE Sa='0102001'")), 45.0);
    QCOMPARE(SelectString(d, QStringLiteral("SELECT Mivne||'/'||Prk||'/'||TatPrk AS Result FROM spkam "
                                            "WHERE Sa='0102001'")),
             QStringLiteral("01/02/"));
    // The Sivug list leaves T2 (Sivug 2) out; without resource no Mash.
    QCOMPARE(SelectInteger(d, QStringLiteral("SELECT COUNT(*) AS Result FROM spkam WHERE Tpr='T2'")), 0);
    QCOMPARE(SelectInteger(d, QStringLiteral("SELECT COUNT(Mash) AS Result FROM spkam")), 0);
}

void tst_QuantityTables::budgetAndOriginalQuantities_data()
{
    QTest::addColumn<bool>("scaled");
    // The same rows whether the quantities are written with the row or
    // after the executed quantity was scaled (no price changed here).
    QTest::newRow("written with the row") << false;
    QTest::newRow("after the price scaling") << true;
}

// "Sa KamHoz KamBtz KamTkz KamMekori": a final control quantity wins over a
// larger executed one; a larger executed one wins over the control one; a
// clause of another kind has no original quantity; a clause left out of the
// sum has neither contract nor original quantity; a charged clause takes its
// executed quantity even below the contract's.
void tst_QuantityTables::budgetAndOriginalQuantities()
{
    QFETCH(bool, scaled);
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,IsSp,Adish,Sug,Sivug) VALUES ('P1','T4',0,0,0,1,1)"));
    db.exec(QStringLiteral(
        "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,KamM,KamM_IsSofi,Prc,DoSikum,TprLeHiyuv) VALUES "
        "('P1','T4',0,'01',1,10,8,1,1,1,NULL),('P1','T4',0,'02',1,10,8,0,1,1,NULL),"
        "('P1','T4',0,'03',2,10,NULL,0,1,1,NULL),('P1','T4',0,'04',1,10,NULL,0,1,0,NULL),"
        "('P1','T4',0,'05',1,10,NULL,0,1,1,'T9')"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon) VALUES ('P1','T4',1,'2026-01-15')"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','T4',1,'01',12),"
                           "('P1','T4',1,'02',9),('P1','T4',1,'03',4),('P1','T4',1,'05',3)"));
    TSpQuantityOptions o;
    o.pr = QStringLiteral("P1");
    o.noMonthLimit = true;
    o.fillExecutedPrice = scaled;
    o.scaleExecutedByPrice = scaled;
    BuildSpQuantityTable(db.descriptor(), QStringLiteral("SpKam"), o);
    auto q = NewSpeedQuery(db.descriptor());
    q->SQL << QStringLiteral("SELECT Sa,KamHoz,KamBtz,KamTkz,KamMekori FROM spkam ORDER BY Sa");
    q->Open();
    QStringList rows;
    for (; !q->Eof(); q->Next()) {
        QString row = q->FieldByName(QStringLiteral("Sa")).AsString();
        for (const char *c : {"KamHoz", "KamBtz", "KamTkz", "KamMekori"})
            row += QLatin1Char(' ') + num(q->FieldByName(QLatin1String(c)));
        rows << row;
    }
    QCOMPARE(rows, (QStringList{"01 10 12 8 10", "02 10 9 9 10", "03 10 4 10 0", "04 0 - 0 0", "05 10 3 3 10"}));
}

void tst_QuantityTables::saQuantitiesAndJoinFilter()
{
    TestDatabase db;
    fillFixture(db);
    TDatabase *d = db.descriptor();
    CreateTempTable(d, QStringLiteral("#SelSa"), QStringLiteral("Pr varchar(10),Tpr varchar(10),Sa varchar(15)"),
                    QString());
    ExecSql(d, QStringLiteral("INSERT INTO selsa VALUES ('P1','T2','0101001'),('P1','T1','0101001')"));
    TSpQuantityOptions o;
    o.pr = QStringLiteral("P1");
    o.workMonth = BillNumberAsWorkMonth(3);
    o.joinFilter = QStringLiteral("#SelSa fl");
    BuildSaQuantityTableDefault(d, QStringLiteral("SaKam"), QStringLiteral("SpKam"), o);
    QCOMPARE(SelectInteger(d, QStringLiteral("SELECT COUNT(*) AS Result FROM sakam")), 2);
    QCOMPARE(SelectString(d, QStringLiteral(
                                 "SELECT KamHoz||' '||KamM||' '||KamBtz||' '||KamTkz||' '||KamM_WasSet||' '||Mash"
                                 "||' '||COALESCE(Tot1,-1) AS Result FROM sakam WHERE Tpr='T2'")),
             QStringLiteral("12 14 6 15 1 M2 -1"));
    // 30 divided at 50%.
    QCOMPARE(SelectFloat(d, QStringLiteral("SELECT KamBtz AS Result FROM sakam WHERE Tpr='T1'")), 15.0);

    // Another project's rows stay out; all projects bring them in.
    o.onePr = false;
    o.joinFilter.clear();
    BuildSaQuantityTable(d, QStringLiteral("SaKam"), QStringLiteral("SpKam"), o);
    QCOMPARE(SelectInteger(d, QStringLiteral("SELECT COUNT(*) AS Result FROM sakam WHERE Pr='P2'")), 1);

    o.joinFilter = QStringLiteral("selsa fl ON 1=1; DROP TABLE nuk.ctKK; --");
    QVERIFY_THROWS_EXCEPTION(NukError, BuildSaQuantityTable(d, QStringLiteral("SaKam"), QStringLiteral("SpKam"), o));
    QVERIFY(TableExists(d, QStringLiteral("ctKK")));
}

// A build filtered to some items finds each space's report in force in one
// read of those items' reports: the latest bill within the limit that
// exists in ctHH, the same as the per-cell look-up of an unfiltered build.
// The rows computed inside a caller's statement are the table's rows.
void tst_QuantityTables::filteredRowsInOneStatement_data()
{
    QTest::addColumn<QDateTime>("workMonth");
    QTest::addColumn<bool>("noMonthLimit");
    QTest::addColumn<QString>("reportA");
    const QDateTime feb(QDate(2026, 2, 28), QTime(0, 0));
    QTest::newRow("february: no bill yet") << feb << false << "-";
    QTest::newRow("bill 3: bill 1's, not bill 4's") << BillNumberAsWorkMonth(3) << false << "6";
    QTest::newRow("bill 4: the latest") << BillNumberAsWorkMonth(4) << false << "8";
    QTest::newRow("no limit: bill 5 has no bill row") << feb << true << "8";
}

void tst_QuantityTables::filteredRowsInOneStatement()
{
    QFETCH(QDateTime, workMonth);
    QFETCH(bool, noMonthLimit);
    QFETCH(QString, reportA);
    TestDatabase db;
    fillFixture(db);
    TDatabase *d = db.descriptor();
    // T2's space A reported at bills 1 and 4 (and 5, which is no bill); B at
    // bill 4 only; another project's item of the same code at bill 4.
    db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon) VALUES ('P1','T2',4,'2026-04-15'),"
                           "('P2','T1',4,'2026-04-15')"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam,BtzHelki) VALUES "
                           "('P1','T2',4,'0101001','A',8,NULL),('P1','T2',5,'0101001','A',9,NULL),"
                           "('P1','T2',4,'0101001','B',3,40),('P2','T1',4,'0101001','A',1,NULL)"));
    CreateTempTable(d, QStringLiteral("#SelSa"), QStringLiteral("Pr varchar(10),Tpr varchar(10),Sa varchar(15)"),
                    QString());
    ExecSql(d, QStringLiteral("INSERT INTO selsa VALUES ('P1','T2','0101001'),('P1','T1','0102001')"));
    TSpQuantityOptions o;
    o.pr = QStringLiteral("P1");
    o.workMonth = workMonth;
    o.noMonthLimit = noMonthLimit;
    o.withAdditions = true;
    BuildSpQuantityTableForPr(d, QStringLiteral("SpAll"), o);
    o.joinFilter = QStringLiteral("#SelSa fl");
    BuildSpQuantityTableForPr(d, QStringLiteral("SpSel"), o);
    QStringList expected;
    for (const QString &row : spRows(d, QStringLiteral("spall")))
        if (row.startsWith(QLatin1String("T2/0101001/")) || row.startsWith(QLatin1String("T1/0102001/")))
            expected << row;
    const QStringList filtered = spRows(d, QStringLiteral("spsel"));
    QCOMPARE(filtered, expected);
    QCOMPARE(filtered.size(), 3);
    QCOMPARE(filtered.at(1).section(QLatin1Char(' '), 2, 2), reportA);

    // The same rows computed inside one statement.
    const QString columns = QStringLiteral("Pr,Tpr,Sa,Sug,Sp,KamHoz,KamBtz,KamM,KamM_IsSofi,BtzHelki,PrcAfterHan,Mash,"
                                           "DoMik,DoEikavon,DoHit,DoHaf,DoSikum,LastNum,TprLeHiyuv,KamTkz,KamMekori");
    ExecSql(d, QStringLiteral("DELETE FROM spsel"));
    RunWithSpQuantities(d, QStringLiteral("Q"), o,
                        QStringLiteral("INSERT INTO spsel (%1) SELECT %1 FROM Q").arg(columns));
    QCOMPARE(spRows(d, QStringLiteral("spsel")), expected);

    const int items = SelectInteger(d, QStringLiteral("SELECT COUNT(*) AS Result FROM nuk.ctKK"));
    QVERIFY_THROWS_EXCEPTION(NukError, RunWithSpQuantities(d, QStringLiteral("Q (x) AS (SELECT 1) DELETE FROM ctKK; --"),
                                                           o, QStringLiteral("SELECT 1")));
    o.fillExecutedPrice = true;
    QVERIFY_THROWS_EXCEPTION(NukError, RunWithSpQuantities(d, QStringLiteral("Q"), o, QStringLiteral("SELECT 1 FROM Q")));
    QCOMPARE(SelectInteger(d, QStringLiteral("SELECT COUNT(*) AS Result FROM nuk.ctKK")), items);

    // With the resource and the discounted price, every item of the
    // project: the clause charged to T3 takes T3's resource in its row as
    // the table's pass gives it.
    // A clause charged to a contract without a resource takes none; one
    // charged to a contract that is not there keeps its own.
    o.fillExecutedPrice = false;
    o.joinFilter.clear();
    o.withResource = true;
    o.withDiscountedPrice = true;
    db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,IsSp,Adish,Sug,Sivug,Mash,MivneLen,WithPrk,PrkLen,WithTatPrk,"
                           "TatPrkLen) VALUES ('P1','T4',0,0,0,1,1,NULL,2,1,2,0,0)"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Mash,DoHan,DoSikum,TprLeHiyuv) VALUES "
                           "('P1','T1',0,'0301001',1,3,7,'M7',1,1,'T4'),('P1','T1',0,'0302001',1,3,7,'M7',1,1,'T9')"));
    BuildSpQuantityTableForPr(d, QStringLiteral("SpAll"), o);
    const QStringList all = spRows(d, QStringLiteral("spall"));
    QVERIFY(all.filter(QRegularExpression(QStringLiteral("^T1/0201001/\\S* .* M3 "))).size() == 1);
    QVERIFY(all.filter(QRegularExpression(QStringLiteral("^T1/0301001/\\S* .* - "))).size() == 1);
    QVERIFY(all.filter(QRegularExpression(QStringLiteral("^T1/0302001/\\S* .* M7 "))).size() == 1);
    ExecSql(d, QStringLiteral("DELETE FROM spsel"));
    RunWithSpQuantities(d, QStringLiteral("Q"), o,
                        QStringLiteral("INSERT INTO spsel (%1) SELECT %1 FROM Q").arg(columns));
    QCOMPARE(spRows(d, QStringLiteral("spsel")), all);

    // Only the columns read kept: those columns' values the same, row for
    // row; a name that is not one of the columns is refused before anything
    // runs.
    const QString kept = QStringLiteral("Pr,Tpr,Sa,Sp,Mash,DoMik,DoEikavon,DoHit,DoHaf,DoSikum,PrcAfterHan,KamTkz");
    ExecSql(d, QStringLiteral("DELETE FROM spsel"));
    RunWithSpQuantities(d, QStringLiteral("Q"), o, QStringLiteral("INSERT INTO spsel (%1) SELECT %1 FROM Q").arg(kept),
                        kept.split(QLatin1Char(',')));
    QCOMPARE(SelectInteger(d, QStringLiteral("SELECT COUNT(*) AS Result FROM spsel")), qint64(all.size()));
    QCOMPARE(SelectInteger(d, QStringLiteral("SELECT COUNT(*) AS Result FROM ((SELECT %1 FROM spall EXCEPT ALL SELECT %1 "
                                             "FROM spsel) UNION ALL (SELECT %1 FROM spsel EXCEPT ALL SELECT %1 FROM "
                                             "spall)) x")
                                  .arg(kept)),
             qint64(0));
    // Named twice by the statement, the same rows.
    ExecSql(d, QStringLiteral("DELETE FROM spsel"));
    RunWithSpQuantities(d, QStringLiteral("Q"), o,
                        QStringLiteral("INSERT INTO spsel (%1) SELECT %1 FROM Q WHERE (SELECT COUNT(*) FROM Q)>0").arg(kept),
                        kept.split(QLatin1Char(',')));
    QCOMPARE(SelectInteger(d, QStringLiteral("SELECT COUNT(*) AS Result FROM ((SELECT %1 FROM spall EXCEPT ALL SELECT %1 "
                                             "FROM spsel) UNION ALL (SELECT %1 FROM spsel EXCEPT ALL SELECT %1 FROM "
                                             "spall)) x")
                                  .arg(kept)),
             qint64(0));
    for (const char *bad : {"Pr,Tpr FROM ctKK; DELETE FROM ctKK; --", "Teur"})
        QVERIFY_THROWS_EXCEPTION(NukError, RunWithSpQuantities(d, QStringLiteral("Q"), o, QStringLiteral("SELECT 1 FROM Q"),
                                                               {QStringLiteral("Pr"), QLatin1String(bad)}));
    // The two charged clauses added above, nothing else.
    QCOMPARE(SelectInteger(d, QStringLiteral("SELECT COUNT(*) AS Result FROM nuk.ctKK")), items + 2);
}

// The server never analyses session tables by itself: the builders do, so
// the statements that join and sum them are planned on their true size.
void tst_QuantityTables::filledTablesAreAnalysed()
{
    TestDatabase db;
    fillFixture(db);
    TDatabase *d = db.descriptor();
    TSpQuantityOptions o;
    o.pr = QStringLiteral("P1");
    o.workMonth = BillNumberAsWorkMonth(3);
    BuildSaQuantityTableDefault(d, QStringLiteral("SaKam"), QStringLiteral("SpKam"), o);
    for (const char *table : {"spkam", "sakam"}) {
        const QString t = QLatin1String(table);
        const qint64 rows = SelectInteger(d, QStringLiteral("SELECT COUNT(*) AS Result FROM ") + t);
        QVERIFY2(rows > 0, table);
        QCOMPARE(SelectInteger(d, QStringLiteral("SELECT CAST(reltuples AS bigint) AS Result FROM pg_class WHERE "
                                                 "oid=to_regclass('pg_temp.")
                                      + t + QStringLiteral("')")),
                 rows);
    }
}

void tst_QuantityTables::sumInFixedOrder_data()
{
    QTest::addColumn<QString>("terms");
    QTest::newRow("ascending") << QStringLiteral("0.1,0.2,0.3");
    QTest::newRow("descending") << QStringLiteral("0.3,0.2,0.1");
    QTest::newRow("mixed, with a null") << QStringLiteral("0.2,NULL,0.3,0.1");
}

// The terms written in any order sum to the same float: 0.1+0.2+0.3 is
// 0.6000000000000001 added upwards and 0.6 added downwards.
void tst_QuantityTables::sumInFixedOrder()
{
    QFETCH(QString, terms);
    TestDatabase db;
    TDatabase *d = db.descriptor();
    ExecSql(d, QStringLiteral("CREATE TEMP TABLE Terms (Grp int,Val float)"));
    for (const QString &term : terms.split(QLatin1Char(',')))
        ExecSql(d, QStringLiteral("INSERT INTO Terms VALUES (1,%1)").arg(term));
    auto q = NewSpeedQuery(d);
    q->SQL << QStringLiteral("SELECT CAST(") + SqlSumInFixedOrder(QStringLiteral("Val*1"))
                  + QStringLiteral(" AS text) AS Result FROM Terms GROUP BY Grp");
    ExecSql(d, QStringLiteral("SET extra_float_digits=1"));
    q->Open();
    QCOMPARE(q->FieldByName(QStringLiteral("Result")).AsString(), QStringLiteral("0.6000000000000001"));
}

void tst_QuantityTables::oneContractAsInAllContracts_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QDateTime>("workMonth");
    QTest::addColumn<bool>("noMonthLimit");
    const QDateTime feb(QDate(2026, 2, 28), QTime(0, 0));
    QTest::newRow("february: no bill yet") << 0 << feb << false;
    QTest::newRow("bill 3") << 0 << BillNumberAsWorkMonth(3) << false;
    QTest::newRow("bill 4") << 0 << BillNumberAsWorkMonth(4) << false;
    QTest::newRow("no limit") << 0 << feb << true;
    QTest::newRow("frozen version 4") << 4 << BillNumberAsWorkMonth(4) << false;
    QTest::newRow("last version, bill 4") << -9 << BillNumberAsWorkMonth(4) << false;
    QTest::newRow("last version, no limit") << -9 << feb << true;
    // After many bills, with most cells reported at bill 5, one contract's
    // cells look their reports up one by one as well.
    QTest::newRow("bill 6") << 0 << BillNumberAsWorkMonth(6) << false;
    QTest::newRow("bill 7") << 0 << BillNumberAsWorkMonth(7) << false;
    // By work month the bills in the limit are counted: four by April,
    // five by June and without a limit.
    QTest::newRow("april: four bills") << 0 << QDateTime(QDate(2026, 4, 30), QTime(0, 0)) << false;
    QTest::newRow("june: five bills") << 0 << QDateTime(QDate(2026, 6, 30), QTime(0, 0)) << false;
}

// The rows of one contract read its reports from the newest kept of each
// cell; they equal the same contract's rows among all contracts, read cell
// by cell: reports of several bills, a later report that is no bill, a
// report of another project's item of the same code, a partial share, a
// space without reports, and a cell with four reports (A: 1, 4, 5, 6),
// whose report in force at bill 3 lies below the newest three.
void tst_QuantityTables::oneContractAsInAllContracts()
{
    QFETCH(int, version);
    QFETCH(QDateTime, workMonth);
    QFETCH(bool, noMonthLimit);
    TestDatabase db;
    fillFixture(db);
    TDatabase *d = db.descriptor();
    db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam,KamM) VALUES ('P1','T2',0,'0101001','C',2,NULL)"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon) VALUES ('P1','T2',4,'2026-04-15'),"
                           "('P2','T1',4,'2026-04-15'),('P1','T2',6,'2026-06-15'),('P1','T2',2,'2026-03-20'),"
                           "('P1','T2',3,'2026-03-25')"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam,BtzHelki) VALUES "
                           "('P1','T2',4,'0101001','A',8,NULL),('P1','T2',5,'0101001','A',9,NULL),"
                           "('P1','T2',4,'0101001','B',3,40),('P2','T1',4,'0101001','A',1,NULL),"
                           "('P1','T2',6,'0101001','C',1.5,NULL),('P1','T2',7,'0101001','B',5,NULL),"
                           "('P1','T2',5,'0101001','B',4,NULL),('P1','T2',6,'0101001','A',10,NULL)"));
    for (int n : {1, 4, 6}) {
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,IsSp,Adish,Sug,Sivug,Mash,MivneLen,WithPrk,PrkLen,"
                               "WithTatPrk,TatPrkLen) SELECT Pr,Tpr,%1,IsSp,Adish,Sug,Sivug,Mash,MivneLen,WithPrk,"
                               "PrkLen,WithTatPrk,TatPrkLen FROM nuk.Tpr WHERE Tpr='T2' AND Num=0")
                    .arg(n));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc) SELECT Pr,Tpr,%1,Sa,Sug,Kam,Prc "
                               "FROM nuk.ctKK WHERE Tpr='T2' AND Num=0")
                    .arg(n));
        db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam,KamM) SELECT Pr,Tpr,%1,Sa,Sp,Kam,KamM "
                               "FROM nuk.ctKam WHERE Tpr='T2' AND Num=0")
                    .arg(n));
    }
    TSpQuantityOptions o;
    o.pr = QStringLiteral("P1");
    o.tpr = QStringLiteral("T2");
    o.version = version;
    o.workMonth = workMonth;
    o.noMonthLimit = noMonthLimit;
    o.withDiscountedPrice = true;
    o.withResource = true;
    o.withAdditions = true;
    BuildSpQuantityTableForPr(d, QStringLiteral("SpAll"), o);
    o.filterTpr = true;
    BuildSpQuantityTableForPr(d, QStringLiteral("SpOne"), o);
    QStringList expected;
    for (const QString &row : spRows(d, QStringLiteral("spall")))
        if (row.startsWith(QLatin1String("T2/")))
            expected << row;
    QCOMPARE(expected.size(), 3);
    QCOMPARE(spRows(d, QStringLiteral("spone")), expected);
}

// Over all contracts each item's report in force is first sought among its
// contract's newest bills in the limit, then further back: contract A (no
// spaces) and B (by spaces S1, S2), each with three bills more than are
// read in one pass. "Tpr/Sa/Sp KamBtz BtzHelki" per row.
void tst_QuantityTables::reportsPastTheNewestBills_data()
{
    QTest::addColumn<QDateTime>("workMonth");
    QTest::addColumn<bool>("noMonthLimit");
    QTest::addColumn<QStringList>("rows");
    const int last = kNewestBillsReadInOnePass + 3;
    // 01: bills 1 and last; 02: bill 2 only (40%); 03: bill 1 and a report
    // of a bill that does not exist; 04: never. The same per space of B,
    // S2 of 01 reported at the last bill only.
    QTest::newRow("last bill: 02 and 03 from their old bills")
        << BillNumberAsWorkMonth(last) << false
        << QStringList{"A/01/* 11 100", "A/02/* 2 40", "A/03/* 1 100", "A/04/* - 100",
                       "B/01/S1 11 100", "B/01/S2 21 100", "B/02/S1 2 40", "B/02/S2 - 100",
                       "B/03/S1 1 100", "B/03/S2 - 100", "B/04/0 - 100"};
    QTest::newRow("bill before the last: 01 from bill 1")
        << BillNumberAsWorkMonth(last - 1) << false
        << QStringList{"A/01/* 1 100", "A/02/* 2 40", "A/03/* 1 100", "A/04/* - 100",
                       "B/01/S1 1 100", "B/01/S2 - 100", "B/02/S1 2 40", "B/02/S2 - 100",
                       "B/03/S1 1 100", "B/03/S2 - 100", "B/04/0 - 100"};
    QTest::newRow("every bill in one pass")
        << BillNumberAsWorkMonth(kNewestBillsReadInOnePass) << false
        << QStringList{"A/01/* 1 100", "A/02/* 2 40", "A/03/* 1 100", "A/04/* - 100",
                       "B/01/S1 1 100", "B/01/S2 - 100", "B/02/S1 2 40", "B/02/S2 - 100",
                       "B/03/S1 1 100", "B/03/S2 - 100", "B/04/0 - 100"};
    QTest::newRow("by work month, the last bill's")
        << QDateTime(QDate(2025, last, 28), QTime(0, 0)) << false
        << QStringList{"A/01/* 11 100", "A/02/* 2 40", "A/03/* 1 100", "A/04/* - 100",
                       "B/01/S1 11 100", "B/01/S2 21 100", "B/02/S1 2 40", "B/02/S2 - 100",
                       "B/03/S1 1 100", "B/03/S2 - 100", "B/04/0 - 100"};
    QTest::newRow("no limit: the report of no bill left out")
        << QDateTime(QDate(2025, 1, 28), QTime(0, 0)) << true
        << QStringList{"A/01/* 11 100", "A/02/* 2 40", "A/03/* 1 100", "A/04/* - 100",
                       "B/01/S1 11 100", "B/01/S2 21 100", "B/02/S1 2 40", "B/02/S2 - 100",
                       "B/03/S1 1 100", "B/03/S2 - 100", "B/04/0 - 100"};
}

void tst_QuantityTables::reportsPastTheNewestBills()
{
    QFETCH(QDateTime, workMonth);
    QFETCH(bool, noMonthLimit);
    QFETCH(QStringList, rows);
    QCOMPARE(kNewestBillsReadInOnePass + 3, 11); // the months of the rows above
    TestDatabase db;
    TDatabase *d = db.descriptor();
    const int last = kNewestBillsReadInOnePass + 3;
    db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,IsSp,Adish,Sug,Sivug,Mash,MivneLen,WithPrk,PrkLen,"
                           "WithTatPrk,TatPrkLen) VALUES ('P1','A',0,0,0,1,1,'M1',2,0,0,0,0),"
                           "('P1','B',0,1,0,1,1,'M1',2,0,0,0,0)"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,DoSikum) SELECT t,t,0,s,1,10,1,1 "
                           "FROM (VALUES ('A'),('B')) x(t),(VALUES ('01'),('02'),('03'),('04')) y(s)"));
    db.exec(QStringLiteral("UPDATE nuk.ctKK SET Pr='P1'"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','B',0,s,p,5 "
                           "FROM (VALUES ('01'),('02'),('03')) y(s),(VALUES ('S1'),('S2')) z(p)"));
    db.exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WorkMon) SELECT 'P1',t,n,make_date(2025,n,15) "
                           "FROM (VALUES ('A'),('B')) x(t),generate_series(1,%1) n")
                .arg(last));
    db.exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki) VALUES "
                           "('P1','A',1,'01',1,NULL),('P1','A',%1,'01',11,NULL),('P1','A',2,'02',2,40),"
                           "('P1','A',1,'03',1,NULL),('P1','A',%2,'03',99,NULL)")
                .arg(last)
                .arg(last + 1));
    db.exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam,BtzHelki) VALUES "
                           "('P1','B',1,'01','S1',1,NULL),('P1','B',%1,'01','S1',11,NULL),"
                           "('P1','B',%1,'01','S2',21,NULL),('P1','B',2,'02','S1',2,40),"
                           "('P1','B',1,'03','S1',1,NULL),('P1','B',%2,'03','S1',99,NULL)")
                .arg(last)
                .arg(last + 1));
    TSpQuantityOptions o;
    o.pr = QStringLiteral("P1");
    o.workMonth = workMonth;
    o.noMonthLimit = noMonthLimit;
    const auto read = [&](const QString &table) {
        auto q = NewSpeedQuery(d);
        q->SQL << QStringLiteral("SELECT Tpr,Sa,Sp,KamBtz,BtzHelki FROM %1 ORDER BY Tpr,Sa,Sp").arg(table);
        QStringList got;
        for (q->Open(); !q->Eof(); q->Next())
            got << q->FieldByName(QStringLiteral("Tpr")).AsString() + QLatin1Char('/')
                       + q->FieldByName(QStringLiteral("Sa")).AsString() + QLatin1Char('/')
                       + q->FieldByName(QStringLiteral("Sp")).AsString() + QLatin1Char(' ')
                       + num(q->FieldByName(QStringLiteral("KamBtz"))) + QLatin1Char(' ')
                       + num(q->FieldByName(QStringLiteral("BtzHelki")));
        return got;
    };
    BuildSpQuantityTableForPr(d, QStringLiteral("SpAll"), o);
    QCOMPARE(read(QStringLiteral("spall")), rows);
    // The same rows computed inside one statement, the contracts by spaces
    // and the others read apart.
    const QString columns = QStringLiteral("Tpr,Sa,Sp,KamBtz,BtzHelki");
    CreateTempTable(d, QStringLiteral("#SpRun"),
                    QStringLiteral("Tpr varchar(10),Sa varchar(15),Sp varchar(10),KamBtz float,BtzHelki float"), QString());
    RunWithSpQuantities(d, QStringLiteral("Q"), o, QStringLiteral("INSERT INTO sprun (%1) SELECT %1 FROM Q").arg(columns),
                        columns.split(QLatin1Char(',')));
    QCOMPARE(read(QStringLiteral("sprun")), rows);
    // Each contract alone, looked up cell by cell, gives the same.
    QStringList alone;
    for (const char *tpr : {"A", "B"}) {
        o.tpr = QLatin1String(tpr);
        o.filterTpr = true;
        BuildSpQuantityTableForPr(d, QStringLiteral("SpOne"), o);
        alone += read(QStringLiteral("spone"));
    }
    QCOMPARE(alone, rows);
}

QTEST_GUILESS_MAIN(tst_QuantityTables)
#include "tst_QuantityTables.moc"

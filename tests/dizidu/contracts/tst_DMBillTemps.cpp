// The staged tables of the bill calculation, the charges to other
// contractors, the escalation remainder and the final-bill mark.
#include "dizidu/contracts/DM.h"
#include "dizidu/bills/Bills.h"

#include "business/CustomerNumber.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>
#include <unistd.h>

class tst_DMBillTemps : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    QuietContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;

    void contract(const QString &tpr, const QString &mash, const QList<int> &versions)
    {
        for (int v : versions)
            m_db->exec(QStringLiteral(
                           "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,IsSp,Mash,MivneLen,PrkLen,TatPrkLen,"
                           "SaLen,WithMivne,WithPrk,WithTatPrk,WithSa) VALUES ('P1','%1',%2,'Works %1','Builder %1',1,0,"
                           "'%3',2,2,2,3,1,1,0,1)")
                           .arg(tpr)
                           .arg(v)
                           .arg(mash));
    }
    void select(const QString &tpr)
    {
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
    }
    // A column of the staged item rows: "Sa=value" (value "-" for Null).
    QString staged(const QString &table, const QString &column)
    {
        return SelectString(m_dm->DB,
                            QStringLiteral("SELECT string_agg(Sa||'='||COALESCE(CAST(%2 AS text),'-'),',' ORDER BY Sa) "
                                           "AS Result FROM %1")
                                .arg(table, column));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The bill's calculation (readingByTheBillBefore) runs the bills' rules.
        InstallBillsFacet();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        // B: bill 1 produced, bill 2 being calculated; C: the contract B
        // charges item 0101004 to.
        contract(QStringLiteral("B"), QStringLiteral("MB"), {0, 1, 2});
        contract(QStringLiteral("C"), QStringLiteral("MC"), {0});
        for (int v : {0, 1, 2})
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,Mash,"
                                      "TprLeHiyuv) VALUES "
                                      "('P1','B',%1,'0101001','Walls','M',1,10,10,1,1,'MB',NULL),"
                                      "('P1','B',%1,'0101002','Floors','M',1,10,10,1,1,'MB',NULL),"
                                      "('P1','B',%1,'0101003','Doors','M',1,10,10,1,1,'  ',NULL),"
                                      "('P1','B',%1,'0101004','Rubble','M',1,10,10,1,1,'M9','C')")
                           .arg(v));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak,WorkMon) VALUES "
                                  "('P1','B',1,1,TIMESTAMP '2026-01-15 00:00:00'),"
                                  "('P1','B',2,0,TIMESTAMP '2026-02-15 00:00:00')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki) VALUES "
                                  "('P1','B',1,'0101001',4,NULL),('P1','B',2,'0101003',6,50),"
                                  "('P1','B',2,'0101004',2,NULL)"));
        m_dm->Tb_Pr->Open();
        select(QStringLiteral("B"));
    }
    void cleanupTestCase()
    {
        m_dm.reset();
        m_db.reset();
    }
    void billItems_data();
    void billItems();
    void billItemsWriteNothing();
    void billSpaces();
    void reportsBeforeAndAtTheBill_data();
    void reportsBeforeAndAtTheBill();
    void spaceReportsBeforeAndAtTheBill_data();
    void spaceReportsBeforeAndAtTheBill();
    void stagedItemsAsTheirSpaces_data();
    void stagedItemsAsTheirSpaces();
    void readingByTheBillBefore_data();
    void readingByTheBillBefore();
    void charges();
    void finalBillSuffix_data();
    void finalBillSuffix();
    void notarForHit_data();
    void notarForHit();
};

void tst_DMBillTemps::billItems_data()
{
    QTest::addColumn<bool>("allItems");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("expected");
    // 0101001 reported at bill 1 only: its cumulative, nothing this bill.
    QTest::newRow("reported items only") << false << "Miztaber" << "0101001=4,0101003=6,0101004=2";
    QTest::newRow("this bill, weighted") << false << "ThisMon" << "0101001=0,0101003=3,0101004=2";
    QTest::newRow("all items: never reported is Null") << true << "Miztaber"
                                                       << "0101001=4,0101002=-,0101003=6,0101004=2";
    QTest::newRow("all items: never reported is 0 this bill") << true << "ThisMon"
                                                              << "0101001=0,0101002=0,0101003=3,0101004=2";
    // A blank resource reads as none; a charged item takes the charged
    // contract's resource over its own.
    QTest::newRow("resources") << true << "Mash" << "0101001=MB,0101002=MB,0101003=-,0101004=MC";
    QTest::newRow("previous cumulative") << false << "MiztaberKodem" << "0101001=4,0101003=-,0101004=-";
    QTest::newRow("executed amount") << false << "Alut" << "0101001=40,0101003=30,0101004=20";
    QTest::newRow("partial percent") << false << "BtzHelki" << "0101001=-,0101003=50,0101004=-";
}

void tst_DMBillTemps::billItems()
{
    QFETCH(bool, allItems);
    QFETCH(QString, column);
    QFETCH(QString, expected);
    m_dm->FillBillItemsTemp(2, allItems);
    QCOMPARE(staged(QStringLiteral("Contracts_Tmp_HH_SaList"), column), expected);
}

void tst_DMBillTemps::billItemsWriteNothing()
{
    // A user who may only read calculates and prints a bill; the blank
    // resource and the item's stamp stay as they were.
    const QVariant stamp = m_db->value(QStringLiteral("SELECT CAST(xmin AS text) FROM nuk.ctKK WHERE Tpr='B' AND Sa='0101003' AND Num=2"));
    const QString role = QStringLiteral("t_billreader_%1").arg(getpid());
    m_db->exec(QStringLiteral("CREATE ROLE %1").arg(role));
    m_db->exec(QStringLiteral("GRANT USAGE ON SCHEMA nuk, dbkbl TO %1").arg(role));
    m_db->exec(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA nuk, dbkbl TO %1").arg(role));
    // The reader's session makes its own session tables.
    ExecSql(m_dm->DB, QStringLiteral("DROP TABLE IF EXISTS Contracts_Tmp_HH_SaList"));
    ExecSql(m_dm->DB, QStringLiteral("SET ROLE ") + role);
    QString failure, mash;
    try {
        m_dm->FillBillItemsTemp(2, false);
        mash = staged(QStringLiteral("Contracts_Tmp_HH_SaList"), QStringLiteral("Mash"));
        ExecSql(m_dm->DB, QStringLiteral("DROP TABLE Contracts_Tmp_HH_SaList"));
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    ExecSql(m_dm->DB, QStringLiteral("RESET ROLE"));
    m_db->exec(QStringLiteral("DROP OWNED BY %1").arg(role));
    m_db->exec(QStringLiteral("DROP ROLE %1").arg(role));
    QCOMPARE(failure, QString());
    QCOMPARE(mash, QStringLiteral("0101001=MB,0101003=-,0101004=MC"));
    QCOMPARE(m_db->value(QStringLiteral("SELECT Mash FROM nuk.ctKK WHERE Tpr='B' AND Sa='0101003' AND Num=2")).toString(),
             QStringLiteral("  "));
    QCOMPARE(m_db->value(QStringLiteral("SELECT CAST(xmin AS text) FROM nuk.ctKK WHERE Tpr='B' AND Sa='0101003' AND Num=2")),
             stamp);
}

void tst_DMBillTemps::billSpaces()
{
    contract(QStringLiteral("S"), QStringLiteral("MS"), {0, 1});
    for (int v : {0, 1}) {
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan) VALUES "
                                  "('P1','S',%1,'0101001','Walls','M',1,12,10,1,1)")
                       .arg(v));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                  "('P1','S',%1,'0101001','A',5),('P1','S',%1,'0101001','B',7)")
                       .arg(v));
    }
    m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET IsSp=1 WHERE Tpr='S'"));
    m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak) VALUES ('P1','S',1,0)"));
    m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam,BtzHelki) VALUES "
                              "('P1','S',1,'0101001','A',4,50)"));
    select(QStringLiteral("S"));
    m_dm->FillBillSpacesTemp(1);
    QCOMPARE(SelectString(m_dm->DB, QStringLiteral("SELECT string_agg(Sp||'='||COALESCE(CAST(ThisMon AS text),'-')||'/'"
                                                   "||COALESCE(CAST(Alut AS text),'-'),',' ORDER BY Sp) AS Result "
                                                   "FROM Contracts_Tmp_HH_Sp")),
             QStringLiteral("A=2/20,B=0/-"));
    // The item table of a space contract: one row per item over its spaces.
    m_dm->FillBillItemsTemp(1, false);
    QCOMPARE(staged(QStringLiteral("Contracts_Tmp_HH_SaList"), QStringLiteral("Kam||'/'||Miztaber||'/'||Ahuz")),
             QStringLiteral("0101001=12/4/16.666666666666664"));
    select(QStringLiteral("B"));
}

void tst_DMBillTemps::reportsBeforeAndAtTheBill_data()
{
    QTest::addColumn<int>("bill");
    QTest::addColumn<QString>("expected"); // cumulative/previous cumulative/this bill
    // Reported at bills 1 and 3 (half done at 3).
    QTest::newRow("first report") << 1 << "4/-/4";
    QTest::newRow("a bill without a report keeps the one before") << 2 << "4/4/0";
    QTest::newRow("a report at the bill and one before it") << 3 << "9/4/0.5";
    QTest::newRow("after the last report") << 4 << "9/9/0";
    // Neither the bill nor the one before has a report: the older one.
    QTest::newRow("two bills after the last report") << 5 << "9/9/0";
}

void tst_DMBillTemps::reportsBeforeAndAtTheBill()
{
    QFETCH(int, bill);
    QFETCH(QString, expected);
    if (m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tpr WHERE Tpr='G'")).toInt() == 0) {
        contract(QStringLiteral("G"), QStringLiteral("MG"), {0, 1, 2, 3, 4, 5});
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,Mash) SELECT "
                                  "'P1','G',v,'0101001','Walls','M',1,10,10,1,1,'MG' FROM generate_series(0,5) v"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki) VALUES "
                                  "('P1','G',1,'0101001',4,NULL),('P1','G',3,'0101001',9,50)"));
    }
    select(QStringLiteral("G"));
    m_dm->FillBillItemsTemp(bill, false);
    QCOMPARE(staged(QStringLiteral("Contracts_Tmp_HH_SaList"),
                    QStringLiteral("COALESCE(CAST(Miztaber AS text),'-')||'/'||COALESCE(CAST(MiztaberKodem AS text),'-')||'/'"
                                   "||COALESCE(CAST(ThisMon AS text),'-')")),
             QStringLiteral("0101001=") + expected);
    select(QStringLiteral("B"));
}

void tst_DMBillTemps::spaceReportsBeforeAndAtTheBill_data()
{
    QTest::addColumn<int>("bill");
    QTest::addColumn<QString>("spaces"); // per space: cumulative/previous cumulative/this bill
    QTest::addColumn<QString>("item");   // the same over the item's spaces
    // A reported at bills 1 and 3 (half done at 3), B at bill 2, C never; a
    // report of space D, which the item does not have, is not counted.
    QTest::newRow("first report") << 1 << "A=4/-/4,B=-/-/0,C=-/-/0" << "4/-/4";
    QTest::newRow("one space reported, another keeps its report") << 2 << "A=4/4/0,B=6/-/6,C=-/-/0" << "10/4/6";
    QTest::newRow("a report at the bill and one before it") << 3 << "A=9/4/0.5,B=6/6/0,C=-/-/0" << "15/10/0.5";
    QTest::newRow("after the last report") << 4 << "A=9/9/0,B=6/6/0,C=-/-/0" << "15/15/0";
    // Neither the bill nor the one before has a report: the older one.
    QTest::newRow("two bills after the last report") << 5 << "A=9/9/0,B=6/6/0,C=-/-/0" << "15/15/0";
}

void tst_DMBillTemps::spaceReportsBeforeAndAtTheBill()
{
    QFETCH(int, bill);
    QFETCH(QString, spaces);
    QFETCH(QString, item);
    if (m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tpr WHERE Tpr='H'")).toInt() == 0) {
        contract(QStringLiteral("H"), QStringLiteral("MH"), {0, 1, 2, 3, 4, 5});
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET IsSp=1 WHERE Tpr='H'"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,Mash) SELECT "
                                  "'P1','H',v,'0101001','Walls','M',1,30,10,1,1,'MH' FROM generate_series(0,5) v"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','H',v,'0101001',s,10 FROM "
                                  "generate_series(0,5) v, unnest(ARRAY['A','B','C']) s"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam,BtzHelki) VALUES "
                                  "('P1','H',1,'0101001','A',4,NULL),('P1','H',3,'0101001','A',9,50),"
                                  "('P1','H',2,'0101001','B',6,NULL),('P1','H',3,'0101001','D',100,NULL)"));
    }
    select(QStringLiteral("H"));
    const QString reports = QStringLiteral("COALESCE(CAST(Miztaber AS text),'-')||'/'||COALESCE(CAST(MiztaberKodem AS text),"
                                           "'-')||'/'||COALESCE(CAST(ThisMon AS text),'-')");
    m_dm->FillBillSpacesTemp(bill);
    QCOMPARE(SelectString(m_dm->DB, QStringLiteral("SELECT string_agg(Sp||'='||%1,',' ORDER BY Sp) AS Result "
                                                   "FROM Contracts_Tmp_HH_Sp")
                                        .arg(reports)),
             spaces);
    m_dm->FillBillItemsTemp(bill, false);
    QCOMPARE(staged(QStringLiteral("Contracts_Tmp_HH_SaList"), reports), QStringLiteral("0101001=") + item);
    select(QStringLiteral("B"));
}

void tst_DMBillTemps::stagedItemsAsTheirSpaces_data()
{
    QTest::addColumn<int>("bill");
    QTest::addColumn<bool>("allItems");
    // Bill 6 reports most cells: bill 7 takes the earlier reports of each
    // cell from the newest ones kept of it.
    for (int bill = 1; bill <= 7; ++bill)
        for (bool all : {false, true})
            QTest::addRow("bill %d%s", bill, all ? ", all items" : "") << bill << all;
}

// The staged items of a contract by spaces, read for the whole contract at
// once, equal their space rows summed, which are read space by space: every
// figure of every item, at each bill. Items in several spaces, one without
// spaces, a space reported that the item lacks, reports at several bills
// (partly done, one at a bill that was never produced), discounts by
// building and chapter and the contract's, a price changed in a later
// version, and another contract with the same codes.
void tst_DMBillTemps::stagedItemsAsTheirSpaces()
{
    QFETCH(int, bill);
    QFETCH(bool, allItems);
    if (m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tpr WHERE Tpr='Q'")).toInt() == 0) {
        for (const char *tpr : {"Q", "R"}) {
            contract(QLatin1String(tpr), QStringLiteral("MQ"), {0, 1, 2, 3, 4, 5, 6, 7});
            m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET IsSp=1,Hoz_Han=5 WHERE Tpr='%1'").arg(QLatin1String(tpr)));
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,Mash) SELECT "
                                      "'P1','%1',v,x.Sa,'Item','M',1,30,CASE WHEN v>=3 AND x.Sa='0102001' THEN 14 "
                                      "ELSE x.Prc END,1,1,NULL FROM generate_series(0,7) v,(VALUES ('0101001',10),"
                                      "('0102001',12),('0201001',7.5),('0301001',3)) x(Sa,Prc)")
                           .arg(QLatin1String(tpr)));
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam,KamM) SELECT 'P1','%1',v,x.Sa,x.Sp,"
                                      "x.Kam,x.KamM FROM generate_series(0,7) v,(VALUES ('0101001','A',10,NULL),"
                                      "('0101001','B',12,15),('0101001','C',8,NULL),('0102001','A',5,NULL),"
                                      "('0102001','B',6,NULL),('0201001','A',20,NULL)) x(Sa,Sp,Kam,KamM)")
                           .arg(QLatin1String(tpr)));
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Han) SELECT 'P1','%1',v,'01',10 FROM "
                                      "generate_series(0,7) v")
                           .arg(QLatin1String(tpr)));
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Han) SELECT 'P1','%1',v,'01','02',20 "
                                      "FROM generate_series(0,7) v")
                           .arg(QLatin1String(tpr)));
        }
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam,BtzHelki) VALUES "
                                  "('P1','Q',1,'0101001','A',4,NULL),('P1','Q',3,'0101001','A',9,50),"
                                  "('P1','Q',2,'0101001','B',6,NULL),('P1','Q',4,'0101001','B',7,80),"
                                  "('P1','Q',1,'0101001','D',100,NULL),('P1','Q',2,'0102001','A',5,NULL),"
                                  "('P1','Q',4,'0102001','B',2,NULL),('P1','Q',3,'0201001','A',11,30),"
                                  "('P1','Q',5,'0201001','A',15,NULL),('P1','Q',2,'0301001','A',1,NULL),"
                                  "('P1','R',2,'0101001','A',50,NULL),('P1','R',4,'0102001','B',60,NULL),"
                                  "('P1','Q',6,'0101001','C',3,NULL),('P1','Q',6,'0101001','A',9.5,60),"
                                  "('P1','Q',6,'0101001','B',7.25,NULL),('P1','Q',6,'0102001','A',4,NULL),"
                                  "('P1','Q',7,'0201001','A',18,40),"
                                  "('P1','R',7,'0101001','C',70,NULL),"
                                  // Reported at bill 7 and at two later
                                  // bills: the newest reports kept of the
                                  // cell lie at bill 7 and after it, and
                                  // bill 7 looks the cell's reports up.
                                  "('P1','Q',7,'0102001','B',3,NULL),('P1','Q',8,'0102001','B',4,NULL),"
                                  "('P1','Q',9,'0102001','B',5,NULL)"));
    }
    select(QStringLiteral("Q"));
    m_dm->FillBillSpacesTemp(bill);
    m_dm->FillBillItemsTemp(bill, allItems);
    // Rounded: the sums are the same terms added in another order.
    const auto figures = [](const QString &sum) -> QString {
        QString columns;
        for (const char *c : {"Kam", "KamM", "Shk", "Miztaber", "Alut", "ThisMon", "AlutThisMon", "MiztaberKodem"})
            columns += QStringLiteral("||'/'||COALESCE(CAST(round(CAST(%1(%2) AS numeric),6) AS text),'-')")
                           .arg(sum, QLatin1String(c));
        return QStringLiteral("Sa") + columns;
    };
    const QString items = SelectString(
        m_dm->DB, QStringLiteral("SELECT string_agg(x,',' ORDER BY x) AS Result FROM (SELECT %1 AS x FROM "
                                 "Contracts_Tmp_HH_SaList GROUP BY Sa) y")
                      .arg(figures(QStringLiteral("MAX"))));
    // A space contract stages an item reported in none of its spaces only
    // when all items are asked for.
    const QString spaces = SelectString(
        m_dm->DB, QStringLiteral("SELECT string_agg(x,',' ORDER BY x) AS Result FROM (SELECT %1 AS x FROM "
                                 "Contracts_Tmp_HH_Sp GROUP BY Sa%2) y")
                      .arg(figures(QStringLiteral("SUM")),
                           allItems ? QString() : QStringLiteral(" HAVING SUM(Miztaber) IS NOT NULL")));
    QCOMPARE(items, spaces);
    QVERIFY(!items.isEmpty());
    // The item's shares done (of what was reported, at the bill and before
    // it, and of its quantity) from its spaces' quantities and shares.
    const auto shares = [](const QString &done, const QString &of, const QString &doneBefore, const QString &before,
                           const QString &quantity) -> QString {
        const auto share = [](const QString &part, const QString &whole) -> QString {
            return QStringLiteral("COALESCE(CAST(NULLIF(round(CAST(%1/NULLIF(%2,0)*100 AS numeric),6),100) AS text),'-')")
                .arg(part, whole);
        };
        return QStringLiteral("Sa||'/'||") + share(done, of) + QStringLiteral("||'/'||") + share(doneBefore, before)
               + QStringLiteral("||'/'||COALESCE(CAST(round(CAST(%1/NULLIF(%2,0)*100 AS numeric),6) AS text),'-')")
                     .arg(done, quantity);
    };
    const QString itemShares = SelectString(
        m_dm->DB,
        QStringLiteral("SELECT string_agg(x,',' ORDER BY x) AS Result FROM (SELECT %1 AS x FROM Contracts_Tmp_HH_SaList) y")
            .arg(shares(QStringLiteral("Miztaber*COALESCE(BtzHelki,100)/100"), QStringLiteral("Miztaber"),
                        QStringLiteral("MiztaberKodem*COALESCE(BtzHelkiKodem,100)/100"), QStringLiteral("MiztaberKodem"),
                        QStringLiteral("Kam"))));
    const QString spaceShares = SelectString(
        m_dm->DB, QStringLiteral("SELECT string_agg(x,',' ORDER BY x) AS Result FROM (SELECT %1 AS x FROM "
                                 "Contracts_Tmp_HH_Sp GROUP BY Sa%2) y")
                      .arg(shares(QStringLiteral("SUM(Miztaber*COALESCE(BtzHelki,100)/100)"), QStringLiteral("SUM(Miztaber)"),
                                  QStringLiteral("SUM(MiztaberKodem*COALESCE(BtzHelkiKodem,100)/100)"),
                                  QStringLiteral("SUM(MiztaberKodem)"), QStringLiteral("SUM(Kam)")),
                           allItems ? QString() : QStringLiteral(" HAVING SUM(Miztaber) IS NOT NULL")));
    QCOMPARE(itemShares, spaceShares);
    // At bill 3, space A's 9 half done and B's 6 whole: 10.5 of 15 reported
    // (70 %), of the item's 30 (35 %); before it, all that was reported.
    if (bill == 3)
        QVERIFY2(itemShares.contains(QStringLiteral("0101001/70.000000/-/35.000000")), qPrintable(itemShares));
    select(QStringLiteral("B"));
}

void tst_DMBillTemps::readingByTheBillBefore_data()
{
    QTest::addColumn<QString>("reported");
    QTest::addColumn<bool>("kept");
    // Six cells in the version; the spaces reported at the bill before.
    QTest::newRow("two of six") << "A,B" << false;
    QTest::newRow("three of six") << "A,B,C" << true;
    QTest::newRow("every cell") << "A,B,C,D,E,F" << true;
    QTest::newRow("two, and a space the version lacks") << "A,B,Z" << true;
    QTest::newRow("none") << "" << false;
}

// After several bills, the staged items of a contract by spaces read the
// earlier reports from the newest ones kept of each cell when the bill
// before reported at least half as many cells as the version has, else
// in one pass over every earlier report.
void tst_DMBillTemps::readingByTheBillBefore()
{
    QFETCH(QString, reported);
    QFETCH(bool, kept);
    if (m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tpr WHERE Tpr='V'")).toInt() == 0) {
        contract(QStringLiteral("V"), QStringLiteral("MV"), {0, 1, 2, 3, 4, 5, 6});
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET IsSp=1 WHERE Tpr='V'"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan) VALUES "
                                  "('P1','V',6,'0101001','Item','M',1,50,10,1,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','V',6,'0101001',s,10 FROM "
                                  "unnest(ARRAY['A','B','C','D','E','F']) s"));
        // The live rows the bill's calculation freezes into version 6.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan) VALUES "
                                  "('P1','V',0,'0101001','Item','M',1,50,10,1,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) SELECT 'P1','V',0,'0101001',s,10 FROM "
                                  "unnest(ARRAY['A','B','C','D','E','F']) s"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,WasHufak,WorkMon) SELECT 'P1','V',n,CASE WHEN n<6 "
                                  "THEN 1 ELSE 0 END,TIMESTAMP '2026-01-15 00:00:00'+n*INTERVAL '1 month' FROM "
                                  "generate_series(1,6) n"));
    }
    m_db->exec(QStringLiteral("DELETE FROM nuk.ctDivSp WHERE Tpr='V'"));
    for (const QString &sp : reported.split(QLatin1Char(','), Qt::SkipEmptyParts))
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','V',5,'0101001','%1',4)")
                       .arg(sp));
    select(QStringLiteral("V"));
    bool readKept = false;
    // The version's cells counted to choose the reading (the calculation
    // knows them from its freeze, whether written afresh or over).
    int cellsCounted = 0;
    DbConnection::StatementObserver = [&](const QString &sql, const QVariantList &) {
        if (sql.contains(QLatin1String("INSERT INTO Contracts_Tmp_HH_SaList")))
            readKept = sql.contains(QLatin1String("ctDivSpLast"));
        if (sql.contains(QLatin1String("COUNT(*)*2 AS Twice")))
            ++cellsCounted;
    };
    struct Unobserve {
        ~Unobserve() { DbConnection::StatementObserver = nullptr; }
    } unobserve;
    m_dm->FillBillItemsTemp(6, true);
    QCOMPARE(readKept, kept);
    // Either way, the cells reported at bill 5 are what the item has done.
    QCOMPARE(staged(QStringLiteral("Contracts_Tmp_HH_SaList"), QStringLiteral("Miztaber")),
             QStringLiteral("0101001=")
                 + (reported.isEmpty() ? QStringLiteral("-")
                                       : QString::number(4 * (reported.count(QLatin1Char(',')) + 1
                                                              - (reported.contains(QLatin1Char('Z')) ? 1 : 0)))));
    // The same choice where the bill's calculation has just written the
    // version afresh and knows its cells from the copy, and where it wrote
    // the version over in place.
    for (const bool afresh : {true, false}) {
        if (afresh)
            m_db->exec(QStringLiteral("DELETE FROM nuk.ctKam WHERE Tpr='V' AND Num=6;"
                                      "DELETE FROM nuk.ctKK WHERE Tpr='V' AND Num=6"));
        readKept = !kept;
        cellsCounted = 0;
        m_dm->CalculateBill(6, false);
        QVERIFY2(readKept == kept, afresh ? "written afresh" : "written over");
        QVERIFY2(cellsCounted == 0, afresh ? "written afresh" : "written over");
    }
    // The version's writes leave the kept-figure setting of the
    // transaction they run in as they found it.
    {
        DbConnection &c = RequireConnection(m_dm->DB);
        DbTransaction t(c);
        c.exec(QStringLiteral("SELECT set_config('nuk.kept_contract_later','1',true)"));
        m_dm->FreezeContractVersion(6);
        QCOMPARE(SelectString(m_dm->DB, QStringLiteral("SELECT current_setting('nuk.kept_contract_later') AS Result")),
                 QStringLiteral("1"));
    }
}

void tst_DMBillTemps::charges()
{
    m_db->exec(QStringLiteral("UPDATE nuk.Setup SET HiyuvKblFac2=1.5"));
    m_dm->FillHiyuvKablanimTemps(QStringLiteral("P1"), QStringLiteral("C"));
    QCOMPARE(SelectString(m_dm->DB,
                          QStringLiteral("SELECT string_agg(Tpr||':'||Num||':'||Sa||' '||Kam||'x'||Prc||'='||Tot||' '||"
                                         "Mash||' '||KblName||' '||to_char(WorkMon,'MM/YY'),',') AS Result "
                                         "FROM HiyuvKablanim_0")),
             QStringLiteral("B:2:0101004 2x15=30 M9 Builder B 02/26"));
    // Without a factor the charge is at the item's price; every project's
    // charged items when no contract is named.
    m_db->exec(QStringLiteral("UPDATE nuk.Setup SET HiyuvKblFac2=NULL"));
    m_dm->FillHiyuvKablanimTemps(QString(), QString());
    QCOMPARE(SelectString(m_dm->DB, QStringLiteral("SELECT string_agg(Sa||'='||Tot,',') AS Result FROM HiyuvKablanim_0")),
             QStringLiteral("0101004=20"));
}

void tst_DMBillTemps::finalBillSuffix_data()
{
    QTest::addColumn<QString>("tpr");
    QTest::addColumn<int>("bill");
    QTest::addColumn<QString>("expected");
    QTest::newRow("before the final") << "F" << 1 << "+";
    QTest::newRow("just before") << "F" << 2 << "+";
    QTest::newRow("the first final") << "F" << 3 << "+";
    QTest::newRow("a second final") << "F" << 4 << "+1";
    QTest::newRow("two after") << "F" << 5 << "+2";
    QTest::newRow("no final bill") << "B" << 2 << "";
}

void tst_DMBillTemps::finalBillSuffix()
{
    QFETCH(QString, tpr);
    QFETCH(int, bill);
    QFETCH(QString, expected);
    if (!m_db->value(QStringLiteral("SELECT 1 FROM nuk.ctHH WHERE Tpr='F'")).isValid())
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,Sofi) VALUES ('P1','F',1,0),('P1','F',2,0),"
                                  "('P1','F',3,1),('P1','F',4,1),('P1','F',5,0)"));
    QString text = QStringLiteral("x");
    m_dm->FinalBillSuffix(QStringLiteral("P1"), tpr, bill, text);
    QCOMPARE(text, expected);
}

void tst_DMBillTemps::notarForHit_data()
{
    QTest::addColumn<double>("deductionPct"); // on the linked item
    QTest::addColumn<double>("advances");
    QTest::addColumn<bool>("net");
    QTest::addColumn<double>("notar");
    QTest::addColumn<double>("total");
    // Linked 10 x 100, not linked 5 x 20; bill 1 escalated 300 already.
    QTest::newRow("no advances, no deductions") << 0.0 << 0.0 << true << 700.0 << 1100.0;
    QTest::newRow("deductions on the linked item") << 10.0 << 0.0 << true << 600.0 << 1000.0;
    QTest::newRow("total not net") << 10.0 << 0.0 << false << 600.0 << 1100.0;
    // Advances of 550 over the items carrying them (both: 1100): the linked
    // item's share is 500.
    QTest::newRow("advances") << 0.0 << 550.0 << true << 200.0 << 1100.0;
}

void tst_DMBillTemps::notarForHit()
{
    QFETCH(double, deductionPct);
    QFETCH(double, advances);
    QFETCH(bool, net);
    QFETCH(double, notar);
    QFETCH(double, total);
    if (!m_db->value(QStringLiteral("SELECT 1 FROM nuk.Tpr WHERE Tpr='N'")).isValid()) {
        contract(QStringLiteral("N"), QStringLiteral("MN"), {0, 1});
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,DoSikum,DoHan,DoHit,DoHaf,"
                                  "DoMik) VALUES ('P1','N',1,'0101001','Linked','M',1,10,100,1,1,1,1,1),"
                                  "('P1','N',1,'0101002','Fixed','M',1,5,20,1,1,0,0,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,ForHit) VALUES ('P1','N',1,300)"));
    }
    m_db->exec(QStringLiteral("DELETE FROM nuk.ctHafhatot WHERE Tpr='N'"));
    m_db->exec(QStringLiteral("DELETE FROM nuk.ctMikdamot WHERE Tpr='N'"));
    if (deductionPct > 0)
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHafhatot (Pr,Tpr,Num,Haf,Ahuz) VALUES ('P1','N',1,1,%1)")
                       .arg(deductionPct));
    if (advances > 0)
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik,TotBasis) VALUES ('P1','N',1,1,%1)")
                       .arg(advances));
    double n = -1, t = -1;
    m_dm->GetNotarForHit(QStringLiteral("P1"), QStringLiteral("N"), n, t, net, true, false, 1);
    QCOMPARE(n, notar);
    QCOMPARE(t, total);
}

QTEST_GUILESS_MAIN(tst_DMBillTemps)
#include "tst_DMBillTemps.moc"

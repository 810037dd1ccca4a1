// Prices after discount on the server, checked against the client's
// recompute, and the session tables of a contract's items.
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/DiscountPrices.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/Field.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

namespace {

// Turns the data table's -1 into an absent rounding, while 0 stays a real setting: round to whole
// units. optionalInt(0) therefore holds 0, and optionalInt(-1) holds nothing.
std::optional<int> optionalInt(int v)
{
    return v < 0 ? std::nullopt : std::optional<int>(v);
}

// The SQL side of the same convention: -1 is written as NULL and 2 as 2. It has to agree with
// optionalInt, because the server and the client functions are compared on the same setting.
QString sqlInt(int v)
{
    return v < 0 ? QStringLiteral("NULL") : QString::number(v);
}

} // namespace

// All tests share one database and one data module, and they run in the order of their
// declaration. A test that depends on the rounding columns sets them itself, since the previous
// test leaves its own values behind.
class tst_DMPrices : public QObject
{
    Q_OBJECT
private:
    // Members are destroyed in reverse order, so the data module, declared last, goes before the
    // window and the database it works with.
    std::unique_ptr<TestDatabase> m_db;
    QuietContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;

    // One text from the data module's own connection, where its session
    // tables live.
    QString dmText(const QString &sql) { return SelectString(m_dm->DB, sql); }
    // Lists a table as "Sa=value" pairs ordered by contract and item, with "-" for Null. The
    // COALESCE matters: a Null joined to text is Null, and string_agg would drop that item without
    // a trace.
    QString itemsOf(const QString &table, const QString &column)
    {
        return dmText(QStringLiteral("SELECT string_agg(Sa||'='||COALESCE(CAST(%2 AS text),'-'),',' ORDER BY Tpr,Sa) "
                                     "AS Result FROM %1")
                          .arg(table, column));
    }

private Q_SLOTS:
    // P1: T1 (2/2/-/3 with chapters, 10 % off, building 01 5 % off, chapter
    // 01/02 50 % off), T2 (no chapter level: the chapter row of an empty
    // code, 20 %, applies, not the one of 01), T3 (by spaces A and B).
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        // The lengths and the With flags shape the item codes. T1 has building 2, chapter 2 and
        // item 3, so 0101001 reads 01, 01, 001; T2 has no chapter, so its 01001 reads 01, 001.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,IsSp,Mash,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,"
            "WithTatPrk,WithSa,Hoz_Han) VALUES "
            "('P1','T1',0,1,0,'M1',2,2,2,3,1,1,0,1,10),('P1','T2',0,1,0,'M2',2,2,2,3,1,0,0,1,10),"
            "('P1','T3',0,1,1,'M3',2,2,2,3,1,1,0,1,NULL)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Han) VALUES "
                                  "('P1','T1',0,'01',5),('P1','T2',0,'01',5)"));
        // T2's row for chapter 01 is there to be ignored. If it matched instead of the empty code,
        // the factor would be 0.9 × 0.95 × 0.5 = 0.4275 and not 0.684.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Han) VALUES "
                                  "('P1','T1',0,'01','02',50),('P1','T2',0,'01','',20),('P1','T2',0,'01','01',50)"));
        // Each T1 item covers one case: 0101002 takes no discount (DoHan 0), 0101003 has a price
        // that is awkward to round, and 0102001 is not summed (DoSikum 0). The quantity 99 on T3's
        // items must not show up in a result, because the spaces supply it.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,DoHan,DoSikum,Mash) VALUES "
            "('P1','T1',0,'0101001',1,3,100,1,1,NULL),('P1','T1',0,'0101002',1,3,100,0,1,NULL),"
            "('P1','T1',0,'0101003',1,1,1.005,0,1,NULL),('P1','T1',0,'0102001',1,1,40,1,0,NULL),"
            "('P1','T2',0,'01001',1,3,100,1,1,NULL),"
            "('P1','T3',0,'0101001',1,99,10,1,1,NULL),('P1','T3',0,'0101002',1,99,10,1,1,NULL)"));
        // Only 0101001 has quantities by space, 5 and 7. Item 0101002 has none, which gives the
        // Null case.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES "
                                  "('P1','T3',0,'0101001','A',5),('P1','T3',0,'0101001','B',7)"));
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
    }
    void cleanupTestCase()
    {
        // The data module works on its own connection to the test database, so it is released
        // before the database.
        m_dm.reset();
        m_db.reset();
    }
    void pricesAfterDiscount_data();
    void pricesAfterDiscount();
    void contractItemsTables();
    void netPricesTable();
    void quantityTables();
    void itemDiscountOfARow();
};

// The factor is the part of the price that remains, and pct is 100 × (1 − factor). The price is
// rounded first and the amount is built from that rounded price: 85.5 becomes 86 and 86 × 3 is
// 258, whereas rounding only at the end would give 257. For T2 the factor is 0.9 × 0.95 × 0.8 =
// 0.684, so 68.4 × 3 = 205.2.
void tst_DMPrices::pricesAfterDiscount_data()
{
    QTest::addColumn<QString>("tpr");
    QTest::addColumn<QString>("sa");
    QTest::addColumn<int>("hanEigul"); // -1: Null
    QTest::addColumn<int>("alutEigul");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("pct");
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("amount");
    // 0.9 × 0.95 = 0.855: 14.5 %.
    QTest::newRow("contract and building, unrounded") << "T1" << "0101001" << -1 << -1 << 0.855 << 14.5 << 85.5
                                                      << 256.5;
    // 85.5 rounds away from zero.
    QTest::newRow("rounded price, then amount") << "T1" << "0101001" << 0 << 0 << 0.855 << 14.5 << 86.0 << 258.0;
    // 1.005 is 1.00499999999999989… as a double: rounded as written too.
    QTest::newRow("price as written") << "T1" << "0101003" << 2 << 2 << 1.0 << 0.0 << 1.01 << 1.01;
    // DoHan is 0, so neither the contract's 10 % nor the building's 5 % counts, and 100 × 3 stays
    // 300.
    QTest::newRow("no discount on the item") << "T1" << "0101002" << 0 << 0 << 1.0 << 0.0 << 100.0 << 300.0;
    // All three levels multiply: 0.9 × 0.95 × 0.5 = 0.4275, and 40 × 0.4275 = 17.1 for a quantity
    // of 1.
    QTest::newRow("chapter discount too") << "T1" << "0102001" << 2 << 2 << 0.4275 << 57.25 << 17.1 << 17.1;
    // Without a chapter level only the chapter row of an empty code matches.
    QTest::newRow("no chapter level") << "T2" << "01001" << 2 << 2 << 0.684 << 31.6 << 68.4 << 205.2;
}

// Builds one query from the data module's SQL fragments and checks it twice: first against the
// expected numbers, then against the client functions fed with the raw columns of the same row.
void tst_DMPrices::pricesAfterDiscount()
{
    QFETCH(QString, tpr);
    QFETCH(QString, sa);
    QFETCH(int, hanEigul);
    QFETCH(int, alutEigul);
    QFETCH(double, factor);
    QFETCH(double, pct);
    QFETCH(double, price);
    QFETCH(double, amount);
    // Both settings are written for every row of the data table, so nothing carries over from the
    // row before.
    m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Hoz_HanEigul=%1,Hoz_AlutEigul=%2 WHERE Pr='P1'")
                   .arg(sqlInt(hanEigul), sqlInt(alutEigul)));
    // The discounts h1 to h4 are selected next to the computed columns so that the client can
    // start from the same inputs. Their aliases come from the joins added next, which is why this
    // text ends with FROM and the WHERE is appended only after them.
    QStringList sql{QStringLiteral("SELECT ") + m_dm->SqlDiscountFactor(QStringLiteral("h"), QStringLiteral("a"))
                    + QStringLiteral(" AS factor,") + m_dm->SqlDiscountPct(QStringLiteral("a"))
                    + QStringLiteral(" AS pct,") + m_dm->SqlPriceAfterDiscount(QStringLiteral("a.Prc"))
                    + QStringLiteral(" AS price,") + m_dm->SqlAmount(QStringLiteral("a.Kam"), QStringLiteral("a.Prc"))
                    + QStringLiteral(" AS amount,h1.Han AS han1,h2.Han AS han2,h3.Han AS han3,h4.Hoz_Han AS han4,"
                                     "a.DoHan AS dohan,a.Prc AS prc,a.Kam AS kam FROM ctKK a")};
    m_dm->AddLevelJoins(sql, QStringLiteral("a"));
    sql << QStringLiteral("WHERE a.Pr='P1' AND a.Tpr='%1' AND a.Num=0 AND a.Sa='%2'").arg(tpr, sa);
    auto q = NewSpeedQuery(m_dm->DB);
    q->SQL = sql;
    q->Open();
    QVERIFY(!q->Eof());
    const auto v = [&](const char *name) -> TNukVariant & { return q->FieldByName(QLatin1String(name)); };
    // Keeps a level without a discount row as "no value" instead of turning it into a number.
    const auto opt = [&](const char *name) {
        return v(name).IsNull() ? std::nullopt : std::optional<double>(v(name).AsFloat());
    };
    // The expected values are typed decimals while the server multiplies doubles, so a small
    // tolerance absorbs the difference in the last bits.
    QVERIFY(qAbs(v("factor").AsFloat() - factor) < 1e-12);
    QVERIFY(qAbs(v("pct").AsFloat() - pct) < 1e-9);
    QVERIFY(qAbs(v("price").AsFloat() - price) < 1e-9);
    QVERIFY(qAbs(v("amount").AsFloat() - amount) < 1e-9);

    // The client's recompute gives the very same doubles.
    const double f = ItemDiscountFactor(v("dohan").AsInteger() == 1, opt("han1"), opt("han2"), opt("han3"), opt("han4"));
    // Uses the factor the client has just computed, not the server's, so the whole client chain is
    // tested: factor, then price, then amount.
    const double p = PriceAfterDiscount(v("prc").AsFloat(), f, optionalInt(hanEigul));
    QCOMPARE(f, v("factor").AsFloat());
    QCOMPARE(p, v("price").AsFloat());
    QCOMPARE(AmountAfterDiscount(v("kam").AsFloat(), p, optionalInt(alutEigul)), v("amount").AsFloat());
}

void tst_DMPrices::contractItemsTables()
{
    // One contract: its own quantities.
    m_dm->FillContractItemsTempOf(QStringLiteral("Items1"), false, QStringLiteral("T1"), QStringLiteral("P1"));
    QCOMPARE(itemsOf(QStringLiteral("Items1"), QStringLiteral("Kam")), QStringLiteral("0101001=3,0101002=3,0101003=1,0102001=1"));
    // A contract by spaces: the sum over its spaces, Null without any.
    m_dm->FillContractItemsTempOf(QStringLiteral("Items3"), false, QStringLiteral("T3"), QStringLiteral("P1"));
    // 5 + 7 = 12 replaces the item's own 99.
    QCOMPARE(itemsOf(QStringLiteral("Items3"), QStringLiteral("Kam")), QStringLiteral("0101001=12,0101002=-"));
    // The whole project: every contract, the space sums for T3 only.
    m_dm->FillContractItemsTempOf(QStringLiteral("ItemsAll"), true, QString(), QStringLiteral("P1"));
    // The order is by contract first: four items of T1, one of T2, then two of T3. That is why
    // 0101001 and 0101002 appear twice.
    QCOMPARE(itemsOf(QStringLiteral("ItemsAll"), QStringLiteral("Kam")),
             QStringLiteral("0101001=3,0101002=3,0101003=1,0102001=1,01001=3,0101001=12,0101002=-"));

    // One space of the current contract; a space without quantities is empty.
    QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T3")));
    // No contract is passed here; the call works on the one where Tb_Tpr stands.
    m_dm->FillSpaceItemsTemp(QStringLiteral("SpA"), QStringLiteral("A"));
    // Item 0101002 has no quantity in space A and gets no row at all, unlike the contract's table
    // above, where it is listed with Null.
    QCOMPARE(itemsOf(QStringLiteral("SpA"), QStringLiteral("Kam")), QStringLiteral("0101001=5"));
    m_dm->FillSpaceItemsTemp(QStringLiteral("SpZ"), QStringLiteral("Z"));
    QCOMPARE(dmText(QStringLiteral("SELECT COUNT(*) AS Result FROM SpZ")), QStringLiteral("0"));
    // The next two tests name no contract either and expect to find T1 current.
    QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
}

void tst_DMPrices::netPricesTable()
{
    m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Hoz_HanEigul=0,Hoz_AlutEigul=NULL WHERE Pr='P1'"));
    // The three calls build on each other: the first makes the table, the second puts the
    // discounted prices into it, the third clears the items that are not summed. The later calls
    // name it with a leading #, yet it is read back as plain Net.
    m_dm->SetPricesAfterDiscount(QStringLiteral("Net"), false);
    m_dm->UpdatePrcAfterDiscount(QStringLiteral("#Net"));
    m_dm->ZeroPrcNotSummed(QStringLiteral("#Net"));
    // 85.5 rounds to 86 and 1.005 to 1. Item 0102001 would be 17.1, rounded to 17, but its DoSikum
    // is 0 and so it ends at 0.
    QCOMPARE(itemsOf(QStringLiteral("Net"), QStringLiteral("Prc")), QStringLiteral("0101001=86,0101002=100,0101003=1,0102001=0"));
}

void tst_DMPrices::quantityTables()
{
    m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Hoz_HanEigul=0 WHERE Pr='P1'"));
    // The current contract, with its resource and the price after discount.
    m_dm->FillItemQuantitiesTemp(QStringLiteral("QtySp"), true, QString(), false, false, true, true, true,
                                 QDateTime(), false);
    // Here 0102001 keeps its 17: this table does not clear the items that are left out of the sum.
    QCOMPARE(itemsOf(QStringLiteral("QtySp"), QStringLiteral("PrcAfterHan")),
             QStringLiteral("0101001=86,0101002=100,0101003=1,0102001=17"));
    // The items have no Mash of their own, so M1 can only come from the contract's row.
    QCOMPARE(dmText(QStringLiteral("SELECT string_agg(DISTINCT Mash,',') AS Result FROM QtySp")), QStringLiteral("M1"));
    // Per item the resource is always there; every contract of the project.
    m_dm->FillItemQuantitiesTempOf(QStringLiteral("QtyItems"), QStringLiteral("QtySp2"), QString(), false, false,
                                   false, true, QDateTime(), false, false);
    QCOMPARE(dmText(QStringLiteral("SELECT string_agg(DISTINCT Tpr||':'||Mash,',') AS Result FROM QtyItems")),
             QStringLiteral("T1:M1,T2:M2,T3:M3"));
    // With these arguments the price column exists but stays Null in all seven rows.
    QCOMPARE(itemsOf(QStringLiteral("QtyItems"), QStringLiteral("PrcAfterHan")), QStringLiteral(
             "0101001=-,0101002=-,0101003=-,0102001=-,01001=-,0101001=-,0101002=-"));
}

// The discount is looked up from the key columns of whatever row is passed, so a hand-built data
// set with nothing but the key is enough.
void tst_DMPrices::itemDiscountOfARow()
{
    m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET Hoz_HanEigul=NULL WHERE Pr='P1'"));
    TDataSet row;
    row.AddField(QStringLiteral("Pr"), TFieldType::ftString, 10);
    row.AddField(QStringLiteral("Tpr"), TFieldType::ftString, 10);
    row.AddField(QStringLiteral("Num"), TFieldType::ftInteger);
    row.AddField(QStringLiteral("Sa"), TFieldType::ftString, 15);
    row.Open();
    row.Append();
    row.FieldByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
    row.FieldByName(QStringLiteral("Tpr")).SetAsString(QStringLiteral("T1"));
    row.FieldByName(QStringLiteral("Num")).SetAsInteger(0);
    row.FieldByName(QStringLiteral("Sa")).SetAsString(QStringLiteral("0101001"));
    row.Post();
    // 1 − 0.9 × 0.95 = 0.145. With the flag off, the same row gives 0.
    QVERIFY(qAbs(m_dm->GetItemDiscountPct(row, true) - 14.5) < 1e-9);
    QCOMPARE(m_dm->GetItemDiscountPct(row, false), 0.0);
    row.Edit();
    // An item that does not exist yields 0 and no error.
    row.FieldByName(QStringLiteral("Sa")).SetAsString(QStringLiteral("9999999"));
    row.Post();
    QCOMPARE(m_dm->GetItemDiscountPct(row, true), 0.0);

    // A view of the live items without a version column.
    TDataSet view;
    for (const char *name : {"Pr", "Tpr", "Sa"})
        view.AddField(QLatin1String(name), TFieldType::ftString, 15);
    view.Open();
    view.Append();
    view.FieldByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
    view.FieldByName(QStringLiteral("Tpr")).SetAsString(QStringLiteral("T1"));
    view.FieldByName(QStringLiteral("Sa")).SetAsString(QStringLiteral("0102001"));
    view.Post();
    // With no Num in the row the live version is used: 1 − 0.4275 = 57.25 %, chapter 02's 50 %
    // included.
    QVERIFY(qAbs(m_dm->GetItemDiscountPct(view, true) - 57.25) < 1e-9);
}

// Runs on a QCoreApplication without a GUI, so nothing here may create a window.
QTEST_GUILESS_MAIN(tst_DMPrices)
#include "tst_DMPrices.moc"

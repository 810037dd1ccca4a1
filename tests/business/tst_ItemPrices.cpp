#include "business/ItemPrices.h"
#include "core/data/NukDatabase.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

// Supplier 5's price list, the customer's terms, links, contracts and
// document lines over the real schema; catalogue items come from a stand-in
// of the maker's server that records what it was asked.
class tst_ItemPrices : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_db.reset(); }
    void localItems_data();
    void localItems();
    void catalogueItemAsksTheServer();
    void overridesInOrder();
    void expenseItem();
    void contractPrices();
    void linkUpdates();
    void nextItemCode_data();
    void nextItemCode();
    void expenseLookups();
    void manyKeysAsOne_data();
    void manyKeysAsOne();

private:
    TNukDatabase *d() { return m_db->descriptor(); }
    std::unique_ptr<TestDatabase> m_db;
};

void tst_ItemPrices::initTestCase()
{
    m_db = std::make_unique<TestDatabase>();
    ExecSql(d(), QStringLiteral(
        "INSERT INTO YmSpk (Spk, Ym, Teur) VALUES (5, '1', 'unit');"
        "INSERT INTO ItemsSpk (Spk, Item, Teur, Ym, ItemNuk, Fac, Prc, NextPrc, FromDate) VALUES"
        " (5, '-1', 'plain', '1', 'N1', 2, 100, 120, NULL),"
        " (5, '-2', 'discounted', '1', 'N2', 1, 100, 120, NULL),"
        " (5, '-3', 'constant', '1', 'N3', 1, 100, 120, NULL),"
        " (5, '-4', 'switched', '1', 'N4', 1, 100, 120, '2001-01-01'),"
        " (5, '-5', 'not yet', '1', 'N5', 1, 100, 120, '2999-01-01'),"
        " (5, '-6''x', 'quote', '1', 'N6', 1, 10, 10, NULL);"
        "INSERT INTO PrcList (Spk, Item, Kbl, Const, Prc, NextPrc, Han, NextHan, FromDate) VALUES"
        " (5, '-2', 1000, 0, NULL, NULL, 10, 20, NULL),"
        " (5, '-2', 2000, 0, NULL, NULL, 50, 50, NULL),"
        " (5, '-3', 1000, 1, 70, 80, 10, 10, NULL),"
        " (5, '-4', 1000, 0, NULL, NULL, 10, 20, '2001-01-01');"));
}

void tst_ItemPrices::localItems_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("teur");
    QTest::addColumn<double>("prc");
    QTest::addColumn<double>("fac");
    QTest::newRow("no terms: the item's price") << "-1" << "plain" << 100.0 << 2.0;
    QTest::newRow("discount") << "-2" << "discounted" << 90.0 << 1.0;
    QTest::newRow("constant price, no discount") << "-3" << "constant" << 70.0 << 1.0;
    QTest::newRow("switch date passed: next price and discount") << "-4" << "switched" << 96.0 << 1.0;
    QTest::newRow("switch date to come") << "-5" << "not yet" << 100.0 << 1.0;
    QTest::newRow("apostrophe in the code") << "-6'x" << "quote" << 10.0 << 1.0;
    QTest::newRow("missing item") << "-99" << "" << 0.0 << 0.0;
}

void tst_ItemPrices::localItems()
{
    QFETCH(QString, item);
    QFETCH(QString, teur);
    QFETCH(double, prc);
    QFETCH(double, fac);
    bool asked = false;
    TItemSpkData data;
    GetItemSpkData(d(), [&](const QString &) { asked = true; return QString(); }, item, 5, 1000, QStringLiteral("P1"),
                   QDateTime::currentDateTime(), data);
    QVERIFY(!asked);
    QCOMPARE(data.Teur, teur);
    QCOMPARE(data.Prc, prc);
    QCOMPARE(data.Fac, fac);
    if (!teur.isEmpty())
        QCOMPARE(data.TeurYm, QStringLiteral("unit"));
}

void tst_ItemPrices::catalogueItemAsksTheServer()
{
    QString sent;
    TItemSpkData data;
    GetItemSpkData(d(), [&](const QString &sql) { sent = sql; return QStringLiteral("Cement\tbag\tN77\t2.5\t99.5"); },
                   QStringLiteral("77'7"), 5, 1000, QStringLiteral("P1"), QDateTime::currentDateTime(), data);
    QCOMPARE(data.Teur, QStringLiteral("Cement"));
    QCOMPARE(data.TeurYm, QStringLiteral("bag"));
    QCOMPARE(data.ItemNuk, QStringLiteral("N77"));
    QCOMPARE(data.Fac, 2.5);
    QCOMPARE(data.Prc, 99.5);
    QVERIFY2(sent.startsWith(QStringLiteral(" SELECT (IsNull(a.Teur,'')+CHAR(9)")), qPrintable(sent));
    QVERIFY2(sent.contains(QStringLiteral("a.Item='77''7'")) && sent.contains(QStringLiteral("g.Kbl=1000")),
             qPrintable(sent));
    TItemSpkData empty;
    GetItemSpkData(d(), [&](const QString &) { return QStringLiteral("x"); }, QStringLiteral("78"), 5, 1000,
                   QString(), QDateTime::currentDateTime(), empty);
    QCOMPARE(empty.Teur, QStringLiteral("x"));
    QCOMPARE(empty.Prc, 0.0);
    // A caller without its own query (the site-orders line entry) asks the
    // program's installed one; with none installed the item answers empty
    // instead of failing.
    TItemSpkData none;
    GetItemSpkData(d(), {}, QStringLiteral("79"), 5, 1000, QString(), QDateTime::currentDateTime(), none);
    QCOMPARE(none.Teur, QString());
    InstallMakerServerQuery([&](const QString &sql) { sent = sql; return QStringLiteral("Sand\tton"); });
    TItemSpkData installed;
    GetItemSpkData(d(), {}, QStringLiteral("80"), 5, 1000, QString(), QDateTime::currentDateTime(), installed);
    InstallMakerServerQuery({});
    QCOMPARE(installed.Teur, QStringLiteral("Sand"));
    QCOMPARE(installed.TeurYm, QStringLiteral("ton"));
    QVERIFY2(sent.contains(QStringLiteral("a.Item='80'")), qPrintable(sent));
    // A server that does not answer leaves the catalogue's data empty; the
    // local link of the supplier's item still applies.
    ExecSql(d(), QStringLiteral("INSERT INTO ItemSpkToItemNuk (Spk, ItemSpk, ItemNuk, Fac) VALUES (5, '81', 'L81', 2)"));
    // It is asked once in a while, not for each item (each would wait its
    // time-out), and the user is told once.
    ResetMakerServerState();
    int asked = 0;
    const TRemoteSqlQuery silent = [&asked](const QString &) -> QString {
        ++asked;
        throw NukError(QStringLiteral("Timeout 30000"));
    };
    TItemSpkData unreachable;
    GetItemSpkData(d(), silent, QStringLiteral("81"), 5, 1000, QString(), QDateTime::currentDateTime(), unreachable);
    QCOMPARE(unreachable.Teur, QString());
    QCOMPARE(unreachable.ItemNuk, QStringLiteral("L81"));
    QVERIFY(unreachable.CatalogueUnanswered);
    TItemSpkData next;
    GetItemSpkData(d(), silent, QStringLiteral("82"), 5, 1000, QString(), QDateTime::currentDateTime(), next);
    QVERIFY(next.CatalogueUnanswered);
    QCOMPARE(asked, 1);
    HebrewInterface = false;
    QVERIFY(TakeMakerServerNotice().startsWith(QStringLiteral("The maker's document server did not answer")));
    HebrewInterface = true;
    QCOMPARE(TakeMakerServerNotice(), QString());
    // A server that answers again is asked again once the quiet time is
    // over (here: forgotten).
    ResetMakerServerState();
    TItemSpkData answered;
    GetItemSpkData(d(), [](const QString &) { return QStringLiteral("Gravel\tton"); }, QStringLiteral("83"), 5, 1000,
                   QString(), QDateTime::currentDateTime(), answered);
    QCOMPARE(answered.Teur, QStringLiteral("Gravel"));
    QVERIFY(!answered.CatalogueUnanswered);
}

void tst_ItemPrices::overridesInOrder()
{
    const QDateTime date(QDate(2024, 6, 1), QTime(0, 0));
    TItemSpkData data;
    const auto fetch = [&] {
        data = TItemSpkData();
        GetItemSpkData(d(), {}, QStringLiteral("-1"), 5, 1000, QStringLiteral("P1"), date, data);
    };
    ExecSql(d(), QStringLiteral("INSERT INTO ItemSpkToItemNuk (Spk, ItemSpk, ItemNuk, Fac) VALUES (5, '-1', 'L1', 3)"));
    fetch();
    QCOMPARE(data.ItemNuk, QStringLiteral("L1"));
    QCOMPARE(data.Fac, 3.0);
    QCOMPARE(data.Prc, 100.0);
    ExecSql(d(), QStringLiteral("INSERT INTO Moadafim (Spk, Item, ItemNuk, Fac) VALUES (5, '-1', 'M1', NULL)"));
    fetch();
    QCOMPARE(data.ItemNuk, QStringLiteral("M1"));
    QCOMPARE(data.Fac, 0.0); // a Null column overrides with 0
    ExecSql(d(), QStringLiteral(
        "INSERT INTO MddVal (Mdd, Tar, Val) VALUES (9, '2024-01-01', 110);"
        "INSERT INTO HozComp (Spk, Item, ItemNuk, Fac, Mdd, MddVal) VALUES (5, '-1', 'C1', 4, 9, 100);"
        "INSERT INTO HozCompPrc (Spk, Item, Tar, Prc) VALUES (5, '-1', '2024-01-01', 50), (5, '-1', '2024-07-01', 60)"));
    fetch();
    QCOMPARE(data.ItemNuk, QStringLiteral("C1"));
    QCOMPARE(data.Prc, 55.0); // 50 raised by 110/100
    ExecSql(d(), QStringLiteral(
        "INSERT INTO HozPr (Spk, Item, Pr, ItemNuk, Fac) VALUES (5, '-1', 'P1', 'R1', 5), (5, '-1', 'P2', 'R2', 6);"
        "INSERT INTO HozPrPrc (Spk, Item, Pr, Tar, Prc) VALUES (5, '-1', 'P1', '2024-01-01', 40), (5, '-1', 'P2', '2024-01-01', 30)"));
    fetch();
    QCOMPARE(data.ItemNuk, QStringLiteral("R1"));
    QCOMPARE(data.Fac, 5.0);
    QCOMPARE(data.Prc, 40.0);
    QCOMPARE(GetContractItemPrice(d(), 5, QStringLiteral("-1"), QStringLiteral("P1"), date, date), 40.0);
    QCOMPARE(GetContractItemPrice(d(), 5, QStringLiteral("-1"), QStringLiteral("P9"), date, date), 55.0);
    // The index up to the index date only: none before 2024 means no value.
    QCOMPARE(GetContractItemPrice(d(), 5, QStringLiteral("-1"), QStringLiteral("P9"), date,
                                  QDateTime(QDate(2023, 1, 1), QTime(0, 0))),
             0.0);
    ExecSql(d(), QStringLiteral("DELETE FROM ItemSpkToItemNuk; DELETE FROM Moadafim; DELETE FROM HozComp; "
                                "DELETE FROM HozCompPrc; DELETE FROM HozPr; DELETE FROM HozPrPrc; DELETE FROM MddVal"));
}

void tst_ItemPrices::expenseItem()
{
    TMashData m;
    ExecSql(d(), QStringLiteral("INSERT INTO ItemsNukToMash (Item, Mash, Fac) VALUES ('N1', '301010', 6)"));
    GetItemMashData(d(), QStringLiteral("N1"), QStringLiteral("-1"), 2, 5, m);
    QCOMPARE(m.Mash, QStringLiteral("301010"));
    QCOMPARE(m.Fac, 3.0);
    m = TMashData();
    GetItemMashData(d(), QStringLiteral("N1"), QStringLiteral("-1"), 0, 5, m);
    QCOMPARE(m.Fac, 1.0);
    // Without a main-item link: the latest invoice line, then the latest
    // delivery-note line.
    m = TMashData();
    GetItemMashData(d(), QStringLiteral("NX"), QStringLiteral("-1"), 1, 5, m);
    QCOMPARE(m.Mash, QString());
    QCOMPARE(m.Fac, 1.0);
    ExecSql(d(), QStringLiteral(
        "INSERT INTO Tm (Pr, Spk, Tm, Tar) VALUES ('P1', 5, 'T1', '2024-01-01');"
        "INSERT INTO TmDet (Pr, Spk, Tm, Ln, Item, Mash, Fac) VALUES ('P1', 5, 'T1', 1, '-1', '302010', 7);"));
    GetItemMashData(d(), QStringLiteral("NX"), QStringLiteral("-1"), 1, 5, m);
    QCOMPARE(m.Mash, QStringLiteral("302010"));
    QCOMPARE(m.Fac, 7.0);
    m = TMashData();
    ExecSql(d(), QStringLiteral(
        "INSERT INTO Hm (Pr, Spk, Hm, Tar) VALUES ('P1', 5, 'H1', '2024-01-01'), ('P1', 5, 'H2', '2024-03-01');"
        "INSERT INTO HmDet (Pr, Spk, Hm, Ln, Item, Mash, Fac) VALUES ('P1', 5, 'H1', 1, '-1', '303010', 8),"
        " ('P1', 5, 'H2', 1, '-1', '304010', NULL);"));
    GetItemMashData(d(), QStringLiteral("NX"), QStringLiteral("-1"), 1, 5, m);
    QCOMPARE(m.Mash, QStringLiteral("304010"));
    QCOMPARE(m.Fac, 1.0);
}

void tst_ItemPrices::contractPrices()
{
    ExecSql(d(), QStringLiteral("INSERT INTO HozMisgeretDet (Spk, Num, Item, Prc) VALUES (5, 11, '-1', 12.5)"));
    QCOMPARE(GetFrameContractItemPrice(d(), 5, QStringLiteral("-1"), QStringLiteral("11")), 12.5);
    QCOMPARE(GetFrameContractItemPrice(d(), 5, QStringLiteral("-1"), QStringLiteral("12")), 0.0);
}

void tst_ItemPrices::linkUpdates()
{
    // A local supplier whose item is nowhere: nothing is written.
    SaveItemSpkToItemNuk(d(), -7, QStringLiteral("A"), QStringLiteral("N"), QStringLiteral("t"), QStringLiteral("u"), 1,
                         false);
    QCOMPARE(SelectInteger(d(), QStringLiteral("SELECT count(*) AS Result FROM ItemSpkToItemNuk")), 0);
    // A catalogue supplier: the link is added, then updated.
    SaveItemSpkToItemNuk(d(), 7, QStringLiteral("A"), QStringLiteral("N"), QStringLiteral("t"), QStringLiteral("u"), 2,
                         false);
    QCOMPARE(SelectString(d(), QStringLiteral("SELECT ItemNuk||'/'||Teur||'/'||Fac AS Result FROM ItemSpkToItemNuk")),
             QStringLiteral("N/t/2"));
    QCOMPARE(UpdateItemNukAndFac(d(), 7, QStringLiteral("A"), QStringLiteral("N2"), 0, true), 1);
    QVERIFY(SelectString(d(), QStringLiteral("SELECT CAST(Fac AS text) AS Result FROM ItemSpkToItemNuk")).isEmpty());
    // The link update reaches the price list and frame contracts too.
    UpdateItemNukLink(d(), QStringLiteral("5"), QStringLiteral("-1"), QStringLiteral("Z1"), QString(), 4, false);
    QCOMPARE(SelectString(d(), QStringLiteral("SELECT ItemNuk||'/'||Fac||'/'||COALESCE(Rem,'null') AS Result FROM ItemsSpk "
                                              "WHERE Spk=5 AND Item='-1'")),
             QStringLiteral("Z1/4/null"));
    QCOMPARE(SelectString(d(), QStringLiteral("SELECT ItemNuk AS Result FROM HozMisgeretDet WHERE Num=11")),
             QStringLiteral("Z1"));
    // A table refusing its update (the last one written) raises, and none
    // of the tables changes.
    ExecSql(d(), QStringLiteral("ALTER TABLE HozMisgeretDet ADD CONSTRAINT no_bad CHECK (ItemNuk <> 'BAD')"));
    QVERIFY_THROWS_EXCEPTION(NukError, UpdateItemNukLink(d(), QStringLiteral("5"), QStringLiteral("-1"),
                                                         QStringLiteral("BAD"), QString(), 4, false));
    QCOMPARE(SelectString(d(), QStringLiteral("SELECT ItemNuk AS Result FROM ItemsSpk WHERE Spk=5 AND Item='-1'")),
             QStringLiteral("Z1"));
    ExecSql(d(), QStringLiteral("ALTER TABLE HozMisgeretDet DROP CONSTRAINT no_bad"));
    ExecSql(d(), QStringLiteral("DELETE FROM ItemSpkToItemNuk"));
}

void tst_ItemPrices::nextItemCode_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << "" << "-000000001";
    QTest::newRow("positive only") << "'12','abc'" << "-000000001";
    QTest::newRow("lowest -41") << "'-000000041','-3','500','x-9'" << "-000000042";
}

void tst_ItemPrices::nextItemCode()
{
    QFETCH(QString, items);
    QFETCH(QString, expected);
    ExecSql(d(), QStringLiteral("DELETE FROM ItemsNuk"));
    for (const QString &item : items.split(QLatin1Char(','), Qt::SkipEmptyParts))
        ExecSql(d(), QStringLiteral("INSERT INTO ItemsNuk (Item) VALUES (%1)").arg(item));
    QCOMPARE(NextNumericItemCode(d()), expected);
}

void tst_ItemPrices::expenseLookups()
{
    ExecSql(d(), QStringLiteral("DELETE FROM MashMasad; DELETE FROM YmMasad;"
                                "INSERT INTO YmMasad (Ym, Teur) VALUES ('3', 'm3');"
                                "INSERT INTO MashMasad (Mash, Teur, Ym, MashHH) VALUES ('302115', 'concrete', '3', '31'),"
                                " ('999999', 'other', NULL, NULL)"));
    QCOMPARE(GetMashTeur(d(), QStringLiteral("302115")), QStringLiteral("concrete"));
    QCOMPARE(GetMashUnitTeur(d(), QStringLiteral("302115")), QStringLiteral("m3"));
    QCOMPARE(GetMashHH(d(), QStringLiteral("302115")), QStringLiteral("31"));
    QCOMPARE(GetMashHH(d(), QStringLiteral("999999")), QStringLiteral("999999"));
    QCOMPARE(GetMashHH(d(), QStringLiteral("123")), QStringLiteral("123"));
}

// Supplier 6: local items with terms, a link and contracts of both kinds
// with dated prices and an index, catalogue items (one server answer each,
// one server down), expense items by main item and by the latest lines.
// Every key of the table is looked up in one set call, and each must get
// what the one-key look-up gives it; the price column says which price the
// case is about.
namespace {

struct PriceCase {
    const char *name;
    QString item, project;
    QDate date;
    double prc;
};

QList<PriceCase> priceCases()
{
    const QDate d(2024, 3, 5);
    return {{"local, no terms", "-1", "P1", d, 100},
            {"local, discount and link", "-2", "P1", d, 90},
            {"project contract on its price's date", "-3", "P1", d, 40},
            {"project contract the day before its price", "-3", "P1", d.addDays(-1), 0},
            {"company contract, other project", "-3", "P2", d, 60},
            {"company contract on its second price's date", "-3", "P2", QDate(2024, 3, 10), 72},
            {"company contract the day before its second price", "-3", "P2", QDate(2024, 3, 9), 60},
            {"company contract before any price", "-3", "P2", QDate(2024, 2, 29), 0},
            {"company contract, no date", "-3", "P2", QDate(), 0},
            {"catalogue item", "C1", "P1", d, 99.5},
            {"catalogue item, other project and date", "C1", "P2", d.addDays(300), 99.5},
            {"catalogue item, preferred item, expense from a note line", "C9", "P1", d, 10},
            {"catalogue server down", "C0", "P1", d, 0},
            {"local item without a price list row", "-99", "P1", d, 0},
            {"no item code", "", "P1", d, 0}};
}

} // namespace

// Supplier 6: local items with terms, a link and contracts of both kinds
// with dated prices and an index, catalogue items (one server answer each,
// one server down), expense items by main item and by the latest lines.
// Every key of the table is looked up in one set call (each twice), and
// each must get what the one-key look-up gives it; the price column says
// which price the case is about.
void tst_ItemPrices::manyKeysAsOne_data()
{
    QTest::addColumn<int>("at");
    QTest::addColumn<double>("prc");
    const QList<PriceCase> cases = priceCases();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases.at(i).name) << i << cases.at(i).prc;
}

void tst_ItemPrices::manyKeysAsOne()
{
    QFETCH(int, at);
    QFETCH(double, prc);
    static bool filled = false;
    if (!filled) {
        filled = true;
        ExecSql(d(), QStringLiteral(
            "INSERT INTO YmSpk (Spk, Ym, Teur) VALUES (6, '1', 'unit');"
            "INSERT INTO ItemsSpk (Spk, Item, Teur, Ym, ItemNuk, Fac, Prc, NextPrc, FromDate) VALUES"
            " (6, '-1', 'plain', '1', 'A1', 2, 100, 120, NULL), (6, '-2', 'discounted', '1', 'A2', 1, 100, 120, NULL),"
            " (6, '-3', 'contract', '1', 'A3', 4, 50, 50, NULL);"
            "INSERT INTO PrcList (Spk, Item, Kbl, Const, Han, NextHan) VALUES (6, '-2', 1000, 0, 10, 20);"
            "INSERT INTO ItemSpkToItemNuk (Spk, ItemSpk, ItemNuk, Fac) VALUES (6, '-2', 'L2', 3);"
            "INSERT INTO Moadafim (Spk, Item, ItemNuk, Fac) VALUES (6, 'C9', 'M9', NULL);"
            "INSERT INTO MddVal (Mdd, Tar, Val) VALUES (17, '2024-01-01', 110), (17, '2024-06-01', 120);"
            "INSERT INTO HozComp (Spk, Item, ItemNuk, Fac, Mdd, MddVal) VALUES (6, '-3', 'K3', 5, 17, 100);"
            "INSERT INTO HozCompPrc (Spk, Item, Tar, Prc) VALUES (6, '-3', '2024-03-01', 50), (6, '-3', '2024-03-10', 60);"
            "INSERT INTO HozPr (Spk, Item, Pr, ItemNuk, Fac) VALUES (6, '-3', 'P1', 'R3', 6);"
            "INSERT INTO HozPrPrc (Spk, Item, Pr, Tar, Prc) VALUES (6, '-3', 'P1', '2024-03-05', 40);"
            "INSERT INTO ItemsNukToMash (Item, Mash, Fac) VALUES ('A1', '401', 6), ('N77', '402', NULL), ('R3', '403', 12),"
            " ('L2', NULL, 5);"
            "INSERT INTO Hm (Pr, Spk, Hm, Tar) VALUES ('P1', 6, 'H1', '2024-01-01'), ('P1', 6, 'H2', '2024-02-01');"
            "INSERT INTO HmDet (Pr, Spk, Hm, Ln, Item, Mash, Fac) VALUES ('P1', 6, 'H1', 1, '-2', '501', 8),"
            " ('P1', 6, 'H2', 1, '-2', '502', NULL);"
            "INSERT INTO Tm (Pr, Spk, Tm, Tar) VALUES ('P1', 6, 'T1', '2024-01-01');"
            "INSERT INTO TmDet (Pr, Spk, Tm, Ln, Item, Mash, Fac) VALUES ('P1', 6, 'T1', 1, 'C9', '601', 7);"));
    }
    int asked = 0;
    const TRemoteSqlQuery server = [&asked](const QString &sql) -> QString {
        ++asked;
        if (sql.contains(QStringLiteral("a.Item='C1'")))
            return QStringLiteral("Cement\tbag\tN77\t2.5\t99.5");
        if (sql.contains(QStringLiteral("a.Item='C9'")))
            return QStringLiteral("Sand\tton\tN9\t1\t10");
        throw NukError(QStringLiteral("Timeout 30000"));
    };
    // Every key of the table, each twice, in one call.
    const QList<PriceCase> cases = priceCases();
    QList<TItemSpkKey> keys;
    for (int pass = 0; pass < 2; ++pass)
        for (const PriceCase &c : cases)
            keys << TItemSpkKey{c.item, c.project, c.date.isValid() ? QDateTime(c.date, QTime(0, 0)) : QDateTime()};
    // A server found silent earlier keeps quiet for a while: each look-up
    // here starts as if it had answered.
    ResetMakerServerState();
    const QList<TItemSpkData> many = GetItemSpkDataOfKeys(d(), server, 6, 1000, keys);
    // The server once per distinct catalogue item.
    QCOMPARE(asked, 3);
    QCOMPARE(many.size(), keys.size());
    TItemSpkData one;
    ResetMakerServerState();
    GetItemSpkData(d(), server, keys.at(at).Item, 6, 1000, keys.at(at).Project, keys.at(at).Date, one);
    for (const TItemSpkData &set : {many.at(at), many.at(at + int(cases.size()))}) {
        QCOMPARE(set.Teur, one.Teur);
        QCOMPARE(set.TeurYm, one.TeurYm);
        QCOMPARE(set.ItemNuk, one.ItemNuk);
        QCOMPARE(set.Fac, one.Fac);
        QCOMPARE(set.Prc, one.Prc);
        QCOMPARE(set.Mash, one.Mash);
        QCOMPARE(set.MashFac, one.MashFac);
    }
    QCOMPARE(one.Prc, prc);
}

QTEST_GUILESS_MAIN(tst_ItemPrices)
#include "tst_ItemPrices.moc"

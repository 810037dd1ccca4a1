/*
 * Runs the supplier-item search, and the link, alias, favourite and price look-ups around it, on
 * one real database filled for customer 500. Each case gets a new TSupplierOffers whose Fetch hook
 * is replaced: the hook notes the SQL it was handed and loads the rows the case has set. A search
 * case calls rows(), which refreshes and copies the open result into maps, and then row() to pick
 * out one supplier's item. The seed rows last for the whole run and the slots run in the order
 * declared, so a case either removes what it adds or is followed only by cases that allow for it.
 */
#include "business/CustomerNumber.h"
#include "business/SupplierOffers.h"
#include "core/data/NukDatabase.h"
#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/TestDatabase.h"

#include <QRegularExpression>
#include <QTest>

// The supplier-item search's rows over the real schema: customer 500's
// price lists and terms, contracts with index revaluation, links,
// favourites, past orders and invoices; the maker's service is a stand-in
// that records what it was asked and loads what the test gives it.
class tst_SupplierOffers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_db.reset(); }
    void init();
    void prices_data();
    void prices();
    void merge();
    void blockedSupplier_data();
    void blockedSupplier();
    void contractsStageNothing();
    void serviceDown();
    void offlineFromOrders();
    void directCatalogue();
    void choices_data();
    void choices();
    void cache();
    void searchWordsAreLiterals();
    void linkActions();
    void linkInOneTransaction();
    void aliases();
    void aliasNumberedTwiceAtOnce();
    void favourites();
    void lastPrice_data();
    void lastPrice();
    void priceHistory();
    void dataSheetDocuments_data();
    void dataSheetDocuments();

private:
    TNukDatabase *d() { return m_db->descriptor(); }
    // A result open over the options; the service answers with no offers
    // unless a test gives its own.
    QList<QVariantMap> rows(TSupplierOfferOptions options);
    // Returns an empty map when nothing matches and the last match when several do. The optional
    // count tells those cases apart; pass null when it does not matter.
    QVariantMap row(const QList<QVariantMap> &all, int spk, const QString &item, int *count = nullptr);
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TQuery> m_result;
    std::unique_ptr<TSupplierOffers> m_offers;
    // One entry for each call of the hook since init, so an empty list means that the catalogue
    // service was not asked.
    QStringList m_asked;
    QString m_serviceRows; // VALUES of what the service loads
};

void tst_SupplierOffers::initTestCase()
{
    // The messages compared in these cases are the Hebrew ones.
    HebrewInterface = true;
    m_db = std::make_unique<TestDatabase>();
    // The insert runs only if Setup has no row and the update follows in any case, so exactly this
    // customer is set either way. Some rows are there to be passed over: the 50% agreement of
    // customer 999 for D1, the zero price of Z1 and the contract price of F1 that begins in 2999.
    ExecSql(d(), QStringLiteral(
        "INSERT INTO Setup (Kbl) SELECT 500 WHERE NOT EXISTS (SELECT 1 FROM Setup); UPDATE Setup SET Kbl=500;"
        "INSERT INTO Spk (Spk, Name) VALUES (5, 'Five'), (6, 'Six'), (7, 'Blocked');"
        "INSERT INTO YmSpk (Spk, Ym, Teur) VALUES (5, '1', 'unit');"
        "INSERT INTO ItemsSpk (Spk, Item, Teur, Ym, ItemNuk, Fac, Prc, Rem) VALUES"
        " (5, 'C1', 'constant', '1', NULL, 2, 100, NULL),"
        " (5, 'D1', 'discounted', '1', NULL, NULL, 200, NULL),"
        " (5, 'Z1', 'zero', '1', NULL, 1, 0, NULL),"
        " (5, 'H1', 'in contract', '1', NULL, 1, 300, 'list remark'),"
        " (6, 'S1', 'six item', '1', NULL, 1, 10, NULL),"
        " (7, 'B1', 'blocked item', '1', NULL, 1, 10, NULL);"
        "INSERT INTO PrcList (Spk, Item, Kbl, Const, Prc, Han) VALUES"
        " (5, 'C1', 500, 1, 70, 10), (5, 'D1', 500, 0, NULL, 10), (5, 'D1', 999, 0, NULL, 50);"
        "INSERT INTO KblBlocked (Spk, Kbl, Blocked) VALUES (7, 500, 1);"
        "INSERT INTO MddVal (Mdd, Tar, Val) VALUES (3, '2020-01-01', 105), (3, '2021-01-01', 110);"
        "INSERT INTO HozComp (Spk, Item, Teur, TeurYm, Rem, Fac, Mdd, MddVal) VALUES"
        " (5, 'H1', 'in contract', 'unit', '', 1, NULL, NULL),"
        " (5, 'X1', 'indexed', 'unit', 'x', NULL, 3, 100),"
        " (5, 'F1', 'future only', 'unit', 'f', 1, NULL, NULL);"
        "INSERT INTO HozCompPrc (Spk, Item, Tar, Prc) VALUES"
        " (5, 'H1', '2020-01-01', 250), (5, 'H1', '2020-06-01', 260), (5, 'X1', '2020-01-01', 50),"
        " (5, 'F1', '2999-01-01', 1);"));
    ResetCustomerNumberCache();
}

void tst_SupplierOffers::init()
{
    // A new object for each case, because it remembers the options of its last refresh. A
    // remembered search would let Refresh skip work that the next case counts on.
    m_offers = std::make_unique<TSupplierOffers>(d());
    m_result = std::make_unique<TQuery>();
    m_result->DatabaseName = QStringLiteral("DB");
    m_result->SetReadOnlySet(true);
    m_asked.clear();
    m_serviceRows.clear();
    // Takes the place of the catalogue service. The rows go into the table whose name the caller
    // passes, and the page limits are ignored, so all rows arrive at once.
    m_offers->Fetch = [this](TDatabase *, const QString &table, const QString &sql, int from, int to) {
        m_asked << sql;
        if (!m_serviceRows.isEmpty())
            ExecSql(d(), QStringLiteral("INSERT INTO %1 VALUES %2").arg(table, m_serviceRows));
        Q_UNUSED(from);
        Q_UNUSED(to);
        // The number before the slash is how many rows were loaded, found by counting opening
        // parentheses. This holds as long as no value in m_serviceRows contains one; with no rows
        // the answer is "0/x".
        return QStringLiteral("%1/x").arg(m_serviceRows.isEmpty() ? 0 : m_serviceRows.count(QLatin1Char('(')));
    };
}

QList<QVariantMap> tst_SupplierOffers::rows(TSupplierOfferOptions options)
{
    // Refresh leaves m_result open on the rows. They are copied out here, so a case can clean up
    // the database or refresh again and still check what it saw.
    m_offers->Refresh(options, *m_result);
    QList<QVariantMap> all;
    for (m_result->First(); !m_result->Eof(); m_result->Next()) {
        QVariantMap r;
        for (const char *f : {"Spk", "Item", "PrcAfterHan", "Fac", "PrcNukAfterHan", "Rem", "IsHoz", "IsMoadaf",
                              "Huzman", "ItemNuk"})
            r[QLatin1String(f)] = m_result->FieldByName(QLatin1String(f)).Value();
        all << r;
    }
    return all;
}

QVariantMap tst_SupplierOffers::row(const QList<QVariantMap> &all, int spk, const QString &item, int *count)
{
    QVariantMap found;
    int n = 0;
    for (const QVariantMap &r : all)
        if (r.value(QStringLiteral("Spk")).toInt() == spk && r.value(QStringLiteral("Item")).toString() == item) {
            found = r;
            ++n;
        }
    // Written even when nothing was found, so a count left from an earlier call is never read by
    // mistake.
    if (count)
        *count = n;
    return found;
}

void tst_SupplierOffers::prices_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QVariant>("prc");
    QTest::addColumn<double>("fac");
    // The agreement is marked constant, so its price of 70 stands as it is: neither the list's 100
    // nor the agreement's own 10% comes into it. With factor 2 the derived price is 140.
    QTest::newRow("constant: the agreement's price, factor kept") << "C1" << QVariant(70.0) << 2.0;
    // Only customer 500's agreement may count. With the 50% of customer 999 the price would be
    // 100.
    QTest::newRow("200 less 10%, Null factor counts as 1") << "D1" << QVariant(180.0) << 1.0;
    // The contract's base value is 100 and the index has the values 105 and 110. The newest, 110,
    // is used, so 50 becomes 55.
    QTest::newRow("indexed contract: 50 x 110/100") << "X1" << QVariant(55.0) << 1.0;
    QTest::newRow("zero price left out") << "Z1" << QVariant() << 0.0;
    QTest::newRow("contract without a price up to today left out") << "F1" << QVariant() << 0.0;
}

void tst_SupplierOffers::prices()
{
    QFETCH(QString, item);
    QFETCH(QVariant, prc);
    QFETCH(double, fac);
    int count = 0;
    const QVariantMap r = row(rows({}), 5, item, &count);
    // An invalid QVariant in the data means that the item must not be shown at all, so the count
    // is compared first and the price checks are left out for those rows.
    QCOMPARE(count, prc.isValid() ? 1 : 0);
    if (!prc.isValid())
        return;
    QCOMPARE(r.value(QStringLiteral("PrcAfterHan")).toDouble(), prc.toDouble());
    QCOMPARE(r.value(QStringLiteral("Fac")).toDouble(), fac);
    // The second price is the first one times the factor, with the missing factor already counted
    // as 1.
    QCOMPARE(r.value(QStringLiteral("PrcNukAfterHan")).toDouble(), prc.toDouble() * fac);
}

void tst_SupplierOffers::merge()
{
    // The catalogue offers the same item as the local list.
    m_serviceRows = QStringLiteral("(6,'S1','six item','Six','unit',9,NULL,NULL,1,9,NULL,NULL,NULL)");
    const QList<QVariantMap> all = rows({});
    int count = 0;
    const QVariantMap h = row(all, 5, QStringLiteral("H1"), &count);
    // H1 stands in the price list at 300 and in a contract at 250, then 260, yet appears once. The
    // row takes the contract's newest price, while the remark comes from the list because the
    // contract's is empty.
    QCOMPARE(count, 1);
    QCOMPARE(h.value(QStringLiteral("PrcAfterHan")).toDouble(), 260.0);
    QCOMPARE(h.value(QStringLiteral("Rem")).toString(), QStringLiteral("list remark"));
    QCOMPARE(h.value(QStringLiteral("IsHoz")).toString(), QStringLiteral("H1"));
    row(all, 6, QStringLiteral("S1"), &count);
    // A catalogue offer does not replace the local row of the same item: S1 is shown twice, once
    // from each source.
    QCOMPARE(count, 2);
    // The hook answered "1/x": the count is the part before the slash, and local rows are not in
    // it.
    QCOMPARE(m_offers->OfferCount, 1);
    QVERIFY(!m_offers->MoreOffers);
}

void tst_SupplierOffers::blockedSupplier_data()
{
    QTest::addColumn<int>("suppliers");
    QTest::addColumn<int>("shown");
    QTest::newRow("all: hidden") << int(TSupplierOfferOptions::AllSuppliers) << 0;
    QTest::newRow("one supplier: shown") << int(TSupplierOfferOptions::OneSupplier) << 1;
}

void tst_SupplierOffers::blockedSupplier()
{
    QFETCH(int, suppliers);
    QFETCH(int, shown);
    TSupplierOfferOptions o;
    o.Suppliers = suppliers;
    // KblBlocked holds supplier 7 for customer 500. Its items drop out of a search over all
    // suppliers but appear when that supplier is asked for by number.
    o.Spk = 7;
    int count = 0;
    row(rows(o), 7, QStringLiteral("B1"), &count);
    QCOMPARE(count, shown);
}

void tst_SupplierOffers::contractsStageNothing()
{
    TSupplierOfferOptions o;
    o.Items = TSupplierOfferOptions::ContractItems;
    const QList<QVariantMap> all = rows(o);
    // A search for contract items is answered from the local tables alone, so the hook must not
    // have been called.
    QVERIFY(m_asked.isEmpty());
    QCOMPARE(m_db->value(QStringLiteral("SELECT 1")).toInt(), 1);
    for (const QVariantMap &r : all)
        QVERIFY2(!r.value(QStringLiteral("IsHoz")).isNull(), qPrintable(r.value(QStringLiteral("Item")).toString()));
    // The third contract, F1, has no price up to today and is left out.
    QCOMPARE(all.size(), 2); // H1, X1
}

void tst_SupplierOffers::serviceDown()
{
    // The hook fails the way a lost connection would. Refresh must keep the error to itself, so
    // nothing is caught here and an escaping one would fail the case.
    m_offers->Fetch = [](TDatabase *, const QString &, const QString &, int, int) -> QString {
        throw NukError(QStringLiteral("connection refused"));
    };
    const QList<QVariantMap> all = rows({});
    QCOMPARE(m_offers->OfferCount, 0);
    // The text opens with the notice for the user and ends with the cause raised by the hook, so
    // both have to survive in the one string.
    QVERIFY(m_offers->CatalogueError.startsWith(QStringLiteral("לא קיים חיבור לשרת נוק.")));
    QVERIFY(m_offers->CatalogueError.endsWith(QStringLiteral("connection refused")));
    int count = 0;
    // The local price list is still shown when the catalogue cannot be read.
    row(all, 5, QStringLiteral("D1"), &count);
    QCOMPARE(count, 1);
}

void tst_SupplierOffers::offlineFromOrders()
{
    ExecSql(d(), QStringLiteral(
        "INSERT INTO Zudevu (Ord, Pr, Spk, ItemSpk, ItemSpkTeur, Prc, FacSpkToNuk, SpkOrder, TarOrder) VALUES"
        " (9001, 'P1', 6, 'O1', 'old', 11, 2, 1, '2020-01-01'), (9002, 'P1', 6, 'O1', 'new', 12, 2, 2, '2020-02-01')"));
    TSupplierOfferOptions o;
    o.Offline = true;
    const QList<QVariantMap> all = rows(o);
    // The orders are removed before the first check, since a failing check returns at once and
    // would leave them for the cases that follow.
    ExecSql(d(), QStringLiteral("DELETE FROM Zudevu WHERE Ord IN (9001,9002)"));
    QVERIFY(m_asked.isEmpty());
    int count = 0;
    const QVariantMap r = row(all, 6, QStringLiteral("O1"), &count);
    QCOMPARE(count, 1);
    // O1 is in no price list; its two orders make one row. The later order wins with 12, and its
    // factor 2 gives 24.
    QCOMPARE(r.value(QStringLiteral("PrcAfterHan")).toDouble(), 12.0);
    QCOMPARE(r.value(QStringLiteral("PrcNukAfterHan")).toDouble(), 24.0);
    QVERIFY(r.value(QStringLiteral("Huzman")).toBool());
}

// Direct mode reads the maker's catalogue from the dbnuk schema with the
// customer's terms there, no service asked; the count is of all its rows.
void tst_SupplierOffers::directCatalogue()
{
    // The tables copy the columns of the local ones, so the same kind of search can run on them.
    // W2 has price 0 and is there to be left out, of the count as well.
    m_db->exec(QStringLiteral(
        "CREATE SCHEMA dbnuk;"
        "CREATE TABLE dbnuk.ItemsSpk (LIKE nuk.ItemsSpk); CREATE TABLE dbnuk.Spk (LIKE dbkbl.Spk);"
        "CREATE TABLE dbnuk.YmSpk (LIKE nuk.YmSpk); CREATE TABLE dbnuk.PrcList (LIKE nuk.PrcList);"
        "INSERT INTO dbnuk.Spk (Spk, Name, TarUpdated) VALUES (6, 'Six', LOCALTIMESTAMP);"
        "INSERT INTO dbnuk.ItemsSpk (Spk, Item, Teur, Prc, IsEmpty) VALUES (6, 'W1', 'web one', 50, 0), (6, 'W2', 'web two', 0, 0);"
        "INSERT INTO dbnuk.PrcList (Spk, Item, Kbl, Const, Han) VALUES (6, 'W1', 500, 0, 20)"));
    TSupplierOfferOptions o;
    o.DirectCatalogue = true;
    const QList<QVariantMap> all = rows(o);
    // Dropped before the checks, so that a failing one cannot leave the schema behind.
    m_db->exec(QStringLiteral("DROP SCHEMA dbnuk CASCADE"));
    QVERIFY(m_asked.isEmpty());
    QCOMPARE(m_offers->OfferCount, 1);
    // The agreement in the dbnuk schema applies: 50 less 20% is 40.
    QCOMPARE(row(all, 6, QStringLiteral("W1")).value(QStringLiteral("PrcAfterHan")).toDouble(), 40.0);
}

void tst_SupplierOffers::choices_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("suppliers");
    QTest::addColumn<QString>("nukItem");
    QTest::addColumn<QStringList>("shown");
    // Only D1 has an order. The whole list is compared, so the contracts H1 and X1 of the same
    // supplier must disappear too.
    QTest::newRow("ordered items") << int(TSupplierOfferOptions::OrderedItems) << 0 << QString()
                                   << QStringList{QStringLiteral("5/D1")};
    QTest::newRow("favourite suppliers") << 0 << int(TSupplierOfferOptions::PreferredSuppliers) << QString()
                                         << QStringList{QStringLiteral("6/S1")};
    // The two items reach NC by different ways: C1 names it in its own price-list row, and S1
    // through a row of the link table.
    QTest::newRow("catalogue item and its linked supplier item")
        << 0 << 0 << QStringLiteral("NC") << QStringList{QStringLiteral("5/C1"), QStringLiteral("6/S1")};
}

// The item, supplier and catalogue-item choices narrow the price lists and
// the contracts alike.
void tst_SupplierOffers::choices()
{
    QFETCH(int, items);
    QFETCH(int, suppliers);
    QFETCH(QString, nukItem);
    QFETCH(QStringList, shown);
    m_db->exec(QStringLiteral(
        "INSERT INTO nuk.Zudevu (Ord, Pr, Spk, ItemSpk, Prc, SpkOrder) VALUES (9400, 'P1', 5, 'D1', 1, 7);"
        "INSERT INTO dbkbl.SpkMoadaf (UserName, Spk) VALUES ('u', 6);"
        "UPDATE nuk.ItemsSpk SET ItemNuk='NC' WHERE Spk=5 AND Item='C1';"
        "INSERT INTO nuk.ItemSpkToItemNuk (Spk, ItemSpk, ItemNuk, Fac) VALUES (6, 'S1', 'NC', 1)"));
    TSupplierOfferOptions o;
    o.Items = items;
    o.Suppliers = suppliers;
    o.NukItem = nukItem;
    QStringList seen;
    for (const QVariantMap &r : rows(o))
        seen << r.value(QStringLiteral("Spk")).toString() + QLatin1Char('/') + r.value(QStringLiteral("Item")).toString();
    m_db->exec(QStringLiteral(
        "DELETE FROM nuk.Zudevu WHERE Ord=9400; DELETE FROM dbkbl.SpkMoadaf WHERE UserName='u';"
        "UPDATE nuk.ItemsSpk SET ItemNuk=NULL WHERE Spk=5 AND Item='C1';"
        "DELETE FROM nuk.ItemSpkToItemNuk WHERE Spk=6 AND ItemSpk='S1'"));
    // The search's own order is not what is tested here, so the rows are sorted before the
    // comparison.
    seen.sort();
    QCOMPARE(seen, shown);
}

void tst_SupplierOffers::cache()
{
    TSupplierOfferOptions o;
    o.SearchText = QStringLiteral("item");
    // Refresh returns true when it built the rows again and false when the options equal the last
    // ones. The second call must also leave the number of requests at 1.
    QVERIFY(m_offers->Refresh(o, *m_result));
    QCOMPARE(m_asked.size(), 1);
    QVERIFY(!m_offers->Refresh(o, *m_result));
    QCOMPARE(m_asked.size(), 1);
    struct Change { const char *name; std::function<void(TSupplierOfferOptions &)> apply; };
    // The changes add up in the same options object, so each step differs from the one before it
    // by a single choice, and each alone must be enough to rebuild.
    const Change changes[] = {
        {"description", [](TSupplierOfferOptions &x) { x.SearchText = QStringLiteral("six"); }},
        {"catalogue period", [](TSupplierOfferOptions &x) { x.WebPeriod = true; x.WebMonths = 12; }},
        {"price date", [](TSupplierOfferOptions &x) { x.PriceDate = QDate(2020, 3, 1); }},
        {"contracts only", [](TSupplierOfferOptions &x) { x.Items = TSupplierOfferOptions::ContractItems; }},
    };
    for (const Change &c : changes) {
        c.apply(o);
        QVERIFY2(m_offers->Refresh(o, *m_result), c.name);
    }
    // The price date reaches the contracts laid over the offers.
    o.Items = TSupplierOfferOptions::AllItems;
    o.SearchText.clear();
    o.WebPeriod = false;
    // The price date of 1 March 2020 is still set from the steps above. On that day H1's price of
    // January, 250, was valid and the 260 of June was not.
    m_offers->Refresh(o, *m_result);
    QCOMPARE(m_db->value(QStringLiteral("SELECT 1")).toInt(), 1);
    const double staged = SelectFloat(
        d(), QStringLiteral("SELECT PrcAfterHan as Result FROM SpkItemsTableFromNukServer WHERE Spk=5 AND Item='H1'"));
    QCOMPARE(staged, 250.0);
}

void tst_SupplierOffers::searchWordsAreLiterals()
{
    TSupplierOfferOptions o;
    o.SearchText = QStringLiteral("'; DROP TABLE Spk; --");
    rows(o);
    QCOMPARE(m_asked.size(), 1);
    // Take every quoted literal out: what is left holds none of the words.
    QString rest = m_asked.first();
    // The pattern takes a quote, then plain characters or doubled quotes, then the closing quote.
    // A quote left over afterwards would mean that some literal ended too early, so it is checked
    // along with the word itself.
    rest.remove(QRegularExpression(QStringLiteral("'(?:[^']|'')*'")));
    QVERIFY2(!rest.contains(QStringLiteral("DROP")) && !rest.contains(QLatin1Char('\'')), qPrintable(m_asked.first()));
    QVERIFY(m_asked.first().startsWith(QStringLiteral("SELECT TOP 100 a.Spk as Spk")));
    // The statement has to go out as a single line.
    QVERIFY(!m_asked.first().contains(QLatin1Char('\n')));
    // The three suppliers of the seed are still there after the search.
    QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM dbkbl.Spk")).toInt(), 3);
}

void tst_SupplierOffers::linkActions()
{
    ExecSql(d(), QStringLiteral("INSERT INTO ItemsNuk (Item, Teur) VALUES ('N9', 'nine')"));
    // The factor is stored the other way round: 4 becomes 1/4, the 0.25 read back below.
    LinkSiteItemToSupplierItem(d(), QStringLiteral("N9"), 6, QStringLiteral("S1"), QStringLiteral("six item"),
                               QStringLiteral("unit"), QStringLiteral("4"));
    // The price list holds the item: its row carries the link.
    QCOMPARE(m_db->value(QStringLiteral("SELECT ItemNuk||'/'||Fac FROM ItemsSpk WHERE Spk=6 AND Item='S1'")).toString(),
             QStringLiteral("N9/0.25"));
    struct Refusal { const char *factor; const char *site; };
    // Three refusals: a factor of zero, which has no inverse, a factor that is not a number, and a
    // site item that does not exist.
    for (const Refusal &r : {Refusal{"0", "N9"}, Refusal{"abc", "N9"}, Refusal{"2", "NOPE"}}) {
        QVERIFY_THROWS_EXCEPTION(NukError, LinkSiteItemToSupplierItem(d(), QLatin1String(r.site), 6, QStringLiteral("S1"),
                                                                      QString(), QString(), QLatin1String(r.factor)));
    }
    // Still 0.25, so the refused calls left the earlier link as it was.
    QCOMPARE(m_db->value(QStringLiteral("SELECT Fac FROM ItemsSpk WHERE Spk=6 AND Item='S1'")).toDouble(), 0.25);
}

void tst_SupplierOffers::linkInOneTransaction()
{
    // T1 gets a row in five tables but none in ItemSpkToItemNuk, so saving the link has to update
    // the five and insert the sixth.
    ExecSql(d(), QStringLiteral(
        "INSERT INTO Moadafim (Spk, Item, Teur) VALUES (6, 'T1', 't');"
        "INSERT INTO HozPr (Spk, Item, Pr, Teur) VALUES (6, 'T1', 'P1', 't');"
        "INSERT INTO HozComp (Spk, Item, Teur) VALUES (6, 'T1', 't');"
        "INSERT INTO ItemsSpk (Spk, Item, Teur) VALUES (6, 'T1', 't');"
        "INSERT INTO HozMisgeretDet (Spk, Item, Num) VALUES (6, 'T1', 1);"));
    // One number for the state of all the tables: 1 for each that carries the new remark, and 10
    // for each link row. A full save gives 6 + 10 = 16, and a save undone completely gives 0; any
    // other value is a partial one.
    const QString sixTables = QStringLiteral(
        "SELECT (SELECT count(*) FROM ItemSpkToItemNuk WHERE Spk=6 AND ItemSpk='T1' AND Rem='new')"
        "+(SELECT count(*) FROM Moadafim WHERE Spk=6 AND Item='T1' AND Rem='new')"
        "+(SELECT count(*) FROM HozPr WHERE Spk=6 AND Item='T1' AND Rem='new')"
        "+(SELECT count(*) FROM HozComp WHERE Spk=6 AND Item='T1' AND Rem='new')"
        "+(SELECT count(*) FROM ItemsSpk WHERE Spk=6 AND Item='T1' AND Rem='new')"
        "+(SELECT count(*) FROM HozMisgeretDet WHERE Spk=6 AND Item='T1' AND Rem='new')"
        "+(SELECT count(*) FROM ItemSpkToItemNuk WHERE Spk=6 AND ItemSpk='T1')*10");
    // The sixth table refuses: nothing of the link stays.
    m_db->exec(QStringLiteral(
        "CREATE FUNCTION nuk.refuse_t1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$;"
        "CREATE TRIGGER refuse_t1 BEFORE UPDATE ON nuk.HozMisgeretDet FOR EACH ROW EXECUTE FUNCTION nuk.refuse_t1()"));
    QVERIFY_THROWS_EXCEPTION(std::exception, SaveSupplierItemLink(d(), 6, QStringLiteral("T1"), QStringLiteral("t"),
                                                                  QStringLiteral("u"), QStringLiteral("N9"),
                                                                  QStringLiteral("new")));
    // The link row is covered as well: had only the failing update been lost, the sum would not be
    // 0.
    QCOMPARE(m_db->value(sixTables).toInt(), 0);
    m_db->exec(QStringLiteral("DROP TRIGGER refuse_t1 ON nuk.HozMisgeretDet; DROP FUNCTION nuk.refuse_t1()"));
    // The same call with the trigger gone, which shows that the trigger alone caused the failure
    // above.
    SaveSupplierItemLink(d(), 6, QStringLiteral("T1"), QStringLiteral("t"), QStringLiteral("u"), QStringLiteral("N9"),
                         QStringLiteral("new"));
    QCOMPARE(m_db->value(sixTables).toInt(), 16);
}

void tst_SupplierOffers::aliases()
{
    AddItemAlias(d(), QStringLiteral("N9"), QStringLiteral("cement"));
    try {
        // The item already has this alias, so the call must raise; if it returns, QFAIL ends the
        // case.
        AddItemAlias(d(), QStringLiteral("N9"), QStringLiteral("cement"));
        QFAIL("a second alias was taken");
    } catch (const NukError &e) {
        QCOMPARE(e.message(), QStringLiteral("מוגדר כבר כינוי"));
    }
    AddItemAlias(d(), QStringLiteral("N9"), QStringLiteral("sand"));
    // The refused attempt used up no number: the next alias is 2.
    QCOMPARE(m_db->value(QStringLiteral("SELECT Kinuy FROM Kinuyim WHERE Item='N9' AND Teur='sand'")).toString(),
             QStringLiteral("2"));
    RemoveItemAlias(d(), QStringLiteral("N9"), QStringLiteral("sand"));
    RemoveItemAlias(d(), QStringLiteral("N9"), QStringLiteral("cement"));
    QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM Kinuyim WHERE Item='N9'")).toInt(), 0);
}

void tst_SupplierOffers::aliasNumberedTwiceAtOnce()
{
    // Another user numbers the item's first alias and holds it while this
    // user numbers the same: this one waits, then takes the next number.
    OtherUserTransaction other(*m_db, {QStringLiteral("INSERT INTO Kinuyim (Kinuy, Item, Teur) VALUES ('1', 'N8', 'a')")});
    AddItemAlias(d(), QStringLiteral("N8"), QStringLiteral("b"));
    // An empty text means that the other transaction ended without an error.
    QCOMPARE(other.Finish(), QString());
    // Proves that the two really overlapped. Had this user come after the commit, the numbers
    // would be the same without any waiting.
    QVERIFY(other.Waited());
    QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Kinuy||Teur, ',' ORDER BY Kinuy) FROM Kinuyim WHERE "
                                        "Item='N8'"))
                 .toString(),
             QStringLiteral("1a,2b"));
}

void tst_SupplierOffers::favourites()
{
    AddFavouriteItem(d(), 5, QStringLiteral("D1"), QStringLiteral("discounted"), QStringLiteral("unit"), QString(),
                     QVariant(), QString());
    // The flag is read from the search result, so this also checks that the search joins in the
    // favourites.
    QVERIFY(row(rows({}), 5, QStringLiteral("D1")).value(QStringLiteral("IsMoadaf")).toBool());
    // Adding an item twice and removing one that is not there both raise; neither is passed over
    // in silence.
    QVERIFY_THROWS_EXCEPTION(NukError, AddFavouriteItem(d(), 5, QStringLiteral("D1"), QString(), QString(), QString(),
                                                        QVariant(), QString()));
    RemoveFavouriteItem(d(), 5, QStringLiteral("D1"));
    QVERIFY_THROWS_EXCEPTION(NukError, RemoveFavouriteItem(d(), 5, QStringLiteral("D1")));
    QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM Moadafim WHERE Spk=5")).toInt(), 0);
}

void tst_SupplierOffers::lastPrice_data()
{
    QTest::addColumn<QString>("invoiceDate");
    QTest::addColumn<QString>("orderDate");
    QTest::addColumn<bool>("fromInvoice");
    QTest::addColumn<double>("prc");
    QTest::newRow("neither: nothing") << "" << "" << false << 0.0;
    // The invoice has to be strictly later to win; on equal dates the order's 40 is taken.
    QTest::newRow("equal dates: the order's") << "2024-05-01" << "2024-05-01" << false << 40.0;
    QTest::newRow("order only") << "" << "2024-05-01" << false << 40.0;
    // The invoice line holds a price of 35 and a claimed 33, and the smaller counts.
    QTest::newRow("invoice later: the smaller of price and claimed") << "2024-06-01" << "2024-05-01" << true << 33.0;
}

void tst_SupplierOffers::lastPrice()
{
    QFETCH(QString, invoiceDate);
    QFETCH(QString, orderDate);
    QFETCH(bool, fromInvoice);
    QFETCH(double, prc);
    // The data rows share the database, so the invoice and order of the row before are cleared
    // first. Otherwise the "order only" row could find an invoice.
    m_db->exec(QStringLiteral("DELETE FROM nuk.HmDet WHERE Spk=5; DELETE FROM nuk.Hm WHERE Spk=5; "
                              "DELETE FROM nuk.Zudevu WHERE Ord=9100"));
    if (!invoiceDate.isEmpty())
        ExecSql(d(), QStringLiteral("INSERT INTO Hm (Pr, Spk, Hm, Tar) VALUES ('P1', 5, 'H-7', '%1');"
                                    "INSERT INTO HmDet (Pr, Spk, Hm, Ln, Item, Prc, PrcMugash) VALUES "
                                    "('P1', 5, 'H-7', 1, 'L1', 35, 33)")
                         .arg(invoiceDate));
    if (!orderDate.isEmpty())
        ExecSql(d(), QStringLiteral("INSERT INTO Zudevu (Ord, Pr, Spk, ItemSpk, Prc, SpkOrder, TarOrder) VALUES "
                                    "(9100, 'P1', 5, 'L1', 40, 77, '%1')")
                         .arg(orderDate));
    const TLastSupplierPrice last = GetLastSupplierPrice(d(), 5, QStringLiteral("L1"));
    QCOMPARE(last.Found, !invoiceDate.isEmpty() || !orderDate.isEmpty());
    QCOMPARE(last.FromInvoice, fromInvoice);
    QCOMPARE(last.Prc, prc);
    // An order is identified by its SpkOrder, 77, and not by the internal Ord 9100.
    if (last.Found)
        QCOMPARE(last.Number, fromInvoice ? QStringLiteral("H-7") : QStringLiteral("77"));
}

void tst_SupplierOffers::priceHistory()
{
    // The invoices cover two ways to a price: line A has 20 and a claimed 25, line B has a forced
    // price beside 99. Of the orders, one repeats the invoiced 20 and one has a price that no
    // invoice has.
    ExecSql(d(), QStringLiteral(
        "DELETE FROM HmDet WHERE Spk=5; DELETE FROM Hm WHERE Spk=5; DELETE FROM Zudevu WHERE Spk=5;"
        "INSERT INTO Hm (Pr, Spk, Hm, Tar) VALUES ('P1', 5, 'A', '2024-03-01'), ('P2', 5, 'B', '2024-02-01');"
        "INSERT INTO HmDet (Pr, Spk, Hm, Ln, Item, Prc, PrcMugash, ForcedPrc) VALUES"
        " ('P1', 5, 'A', 1, 'L1', 20, 25, NULL), ('P2', 5, 'B', 1, 'L1', 99, 99, 30);"
        "INSERT INTO Zudevu (Ord, Pr, Spk, ItemSpk, Prc, TarOrder) VALUES"
        " (9201, 'P1', 5, 'L1', 20, '2024-01-01'), (9202, 'P1', 5, 'L1', 15, '2023-12-01')"));
    // Runs the history query and writes each row as price/invoice price/date, with "-" where the
    // invoice price is NULL. The Pr parameter is set only for the project form of the query.
    auto history = [&](bool project) {
        auto q = CreateSpeedQuery(d());
        q->SQL << PriceHistorySql(project);
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(5);
        q->ParamByName(QStringLiteral("Item")).SetAsString(QStringLiteral("L1"));
        if (project)
            q->ParamByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
        q->Open();
        QStringList seen;
        while (!q->Eof()) {
            seen << QStringLiteral("%1/%2/%3")
                        .arg(q->FieldByName(QStringLiteral("Prc")).AsFloat())
                        .arg(q->FieldByName(QStringLiteral("PrcHm")).IsNull()
                                 ? QStringLiteral("-")
                                 : QString::number(q->FieldByName(QStringLiteral("PrcHm")).AsFloat()))
                        .arg(q->FieldByName(QStringLiteral("Tar")).AsDateTime().date().toString(Qt::ISODate));
            if (!q->Next())
                break;
        }
        return seen;
    };
    // 20 invoiced and ordered: once, at the invoice's date; 30 forced; 15
    // ordered only.
    QCOMPARE(history(false), (QStringList{QStringLiteral("20/20/2024-03-01"), QStringLiteral("30/30/2024-02-01"),
                                          QStringLiteral("15/-/2023-12-01")}));
    // Limited to project P1, the forced 30 goes away because invoice B belongs to P2.
    QCOMPARE(history(true), (QStringList{QStringLiteral("20/20/2024-03-01"), QStringLiteral("15/-/2023-12-01")}));
}

void tst_SupplierOffers::dataSheetDocuments_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("opened");
    // The ending is compared without regard to case, and the blank in the name does no harm.
    QTest::newRow("pdf") << "/files/spec 12.PDF" << true;
    QTest::newRow("drawing in a Windows folder") << "X:\\specs\\beam.dwg" << true;
    QTest::newRow("shell script") << "/files/spec.sh" << false;
    // Only the last ending counts, so a ".pdf" in the middle of the name does not make it a
    // document.
    QTest::newRow("desktop entry") << "/files/spec.pdf.desktop" << false;
    QTest::newRow("no type") << "/files/spec" << false;
    QTest::newRow("Windows program") << "spec.exe" << false;
}

void tst_SupplierOffers::dataSheetDocuments()
{
    QFETCH(QString, path);
    QFETCH(bool, opened);
    QCOMPARE(IsDataSheetDocument(path), opened);
}

QTEST_MAIN(tst_SupplierOffers)
#include "tst_SupplierOffers.moc"

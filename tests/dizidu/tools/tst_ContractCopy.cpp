// The copies between contracts as the dialogs run them: items with their
// codes widened or forced, quantities and prices kept or replaced, a
// bidder's prices; the space quantities, analyses, bids and structure that
// follow them; values onto existing items; a whole structure. Every refusal
// writes nothing, and a failure at any step leaves both contracts as they
// were.
#include "ToolsTestModule.h"

#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/KeptItemTotals.h"
#include "dizidu/tools/exchange/BoqImport.h"
#include "tests/support/OtherUserTransaction.h"
#include "dizidu/contracts/KeptReportTotals.h"
#include "dizidu/tools/ContractCopy.h"
#include "platform/base/NukError.h"

#include <QTest>

namespace {

// Project P1: S (2/2/1/3, not by spaces) with three items, a bidder and a
// structure; SS by spaces (spaces A and B); targets T (same format, two
// items), T2 and T5 (longer), TS (shorter), TA (approved), ST by spaces.
// Project P2 (spaces A and C only): TT by spaces.
void seed(TestDatabase &db)
{
    // Codes are stored without separators and are cut by the lengths in Tpr: with 2/2/1/3,
    // '01021001' is building 01, chapter 02, sub-chapter 1, item 001. The expected strings in the
    // data functions below are worked out from these rows, so a changed quantity, price or
    // discount has to be carried into them.
    db.exec(QStringLiteral(
        "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0),('P2','Mall',1,0);"
        "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,Status,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,"
        "WithTatPrk,WithSa) VALUES "
        "('P1','S',0,'Source',2,0,1,2,2,1,3,0,1,1,1),('P1','T',0,'Target',2,0,1,2,2,1,3,0,1,1,1),"
        "('P1','T2',0,'Wide',2,0,1,2,2,2,4,0,1,1,1),('P1','T5',0,'Wider',2,0,1,2,2,2,7,0,1,1,1),"
        "('P1','TS',0,'Short',2,0,1,2,2,1,2,0,1,1,1),('P1','TA',0,'Approved',2,0,2,2,2,1,3,0,1,1,1),"
        "('P1','SS',0,'Spaces',2,1,1,2,2,1,3,0,1,1,1),('P1','ST',0,'Spaces target',2,1,1,2,2,1,3,0,1,1,1),"
        "('P1','TW',0,'Other layout',2,0,1,2,3,1,3,0,1,1,1),"
        "('P2','TT',0,'Other project',2,1,1,2,2,1,3,0,1,1,1);"
        "INSERT INTO nuk.tkzSp (Pr,Sp,Teur) VALUES ('P1','A','a'),('P1','B','b'),('P2','A','a'),('P2','C','c');"
        "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Kam,KamM,Prc,Sug) VALUES "
        "('P1','S',0,'01021001','Wall',10,9,200,1),('P1','S',0,'01021002','Floor',5,Null,50,1),"
        "('P1','S',0,'01031001','Door',1,Null,1,1),"
        "('P1','T',0,'01021001','Old wall',3,4,70,1),('P1','T',0,'01021009','Extra',1,Null,1,1),"
        "('P1','SS',0,'01021001','Wall',5,Null,200,1),('P1','ST',0,'01021001','Wall',2,Null,5,1),"
        "('P2','TT',0,'01021009','Kept',7,Null,1,1);"
        "INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam,KamM) VALUES ('P1','SS',0,'01021001','A',2,1),"
        "('P1','SS',0,'01021001','B',3,Null),('P1','ST',0,'01021001','A',1,Null),('P1','ST',0,'01021001','B',1,Null),"
        "('P2','TT',0,'01021009','A',7,Null);"
        "INSERT INTO nuk.ctHashvaaKblList (Pr,Tpr,Kbl,Name,HanKbl) VALUES ('P1','S',1,'Bidder',10);"
        "INSERT INTO nuk.ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) VALUES ('P1','S',1,'01021001',200),('P1','S',1,'01021002',40);"
        "INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('M1','Concrete');"
        "INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc) VALUES ('P1','S','01021001','M1',2,30);"
        "INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Teur) VALUES ('P1','S',0,'01','Tower'),('P1','T',0,'01','Old'),"
        "('P1','T',0,'09','Target only');"
        "INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) VALUES ('P1','S',0,'01','02','Concrete'),"
        "('P1','S',0,'01','03','Doors');"
        "INSERT INTO nuk.ctTatPrk (Pr,Tpr,Num,Mivne,Prk,TatPrk,Teur) VALUES ('P1','S',0,'01','02','1','Walls')"));
}

// Builds SQL text, not a value. Rounding to 4 places and trimming zeros makes 200.0000 read as 200
// whatever the column's scale. The '-' for NULL is needed because || with a NULL gives NULL, and
// string_agg would then drop the whole item from the list without a sign.
QString num(const char *column)
{
    return QStringLiteral("COALESCE(CAST(trim_scale(round(CAST(%1 AS numeric),4)) AS text),'-')").arg(QLatin1String(column));
}

// The contract's items as "code:description:quantity:control:price;...".
QString items(TestDatabase &db, const QString &pr, const QString &tpr)
{
    // The five-argument arg() fills all markers in one pass, so text already inserted is not
    // searched for further markers. A contract without items aggregates to NULL, which reads back
    // as an empty string; that is why rows for empty targets expect QString().
    return db.value(QStringLiteral("SELECT string_agg(Sa||':'||Teur||':'||%1||':'||%2||':'||%3,';' ORDER BY Sa) FROM "
                                   "nuk.ctKK WHERE Pr='%4' AND Tpr='%5' AND Num=0")
                        .arg(num("Kam"), num("KamM"), num("Prc"), pr, tpr))
        .toString();
}

// Space rows as "code:space:quantity;...", sorted by both keys so that the order in which the copy
// wrote them cannot change the result. A contract without space rows gives an empty string.
QString spaces(TestDatabase &db, const QString &pr, const QString &tpr)
{
    return db.value(QStringLiteral("SELECT string_agg(Sa||':'||Sp||':'||%1,';' ORDER BY Sa,Sp) FROM nuk.ctKam WHERE "
                                   "Pr='%2' AND Tpr='%3' AND Num=0")
                        .arg(num("Kam"), pr, tpr))
        .toString();
}

// Everything the copies may touch, of every contract.
QString snapshot(TestDatabase &db)
{
    // Whole rows are cast to text, so a change in a column that items() does not list is caught as
    // well. Sorting by that text keeps the comparison independent of the physical row order, which
    // an UPDATE may change.
    QStringList out;
    for (const char *table : {"ctKK", "ctKam", "ctBpraz", "ctHashvaaKblList", "ctHashvaaPrc", "ctMivnim", "ctPrk", "ctTatPrk"})
        out << db.value(QStringLiteral("SELECT string_agg(CAST(t AS text),';' ORDER BY CAST(t AS text)) FROM nuk.%1 t")
                            .arg(QLatin1String(table)))
                   .toString();
    return out.join(QLatin1Char('|'));
}

// The base request of most tests: all items of S in P1 into another contract of P1, with the
// structure left out. The tests then set just the fields they are about; what they don't set keeps
// the defaults of TCopyItemsOptions.
TCopyItemsOptions itemsInto(const QString &tpr)
{
    TCopyItemsOptions o;
    o.fromPr = QStringLiteral("P1");
    o.fromTpr = QStringLiteral("S");
    o.toPr = QStringLiteral("P1");
    o.toTpr = tpr;
    o.allItems = true;
    o.structure = false;
    return o;
}

// Runs the copy; a refusal's message is returned ("" when it ran).
template <typename Run>
QString outcome(ToolsTestModule &m, Run run)
{
    // One module can run several copies, as in following(), so messages of an earlier run are
    // dropped first; otherwise an old text could be returned for a later abort.
    m.ui.messages.clear();
    try {
        run();
    } catch (const NukAbort &) {
        // A refusal shows its text and then unwinds with NukAbort, so the text is taken from the
        // first message the test UI recorded. "aborted" marks an abort that showed nothing, which
        // keeps it distinct from the empty string of a copy that ran.
        return m.ui.messages.value(0, QStringLiteral("aborted"));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

} // namespace

// QTest keeps data columns through QMetaType, so addColumn and QFETCH need the option structs
// declared to it. The macro specialises a template at global scope and therefore has to stay
// outside the unnamed namespace above.
Q_DECLARE_METATYPE(TCopyItemsOptions)
Q_DECLARE_METATYPE(TCopyValuesOptions)
Q_DECLARE_METATYPE(TCopyStructureOptions)

class tst_ContractCopy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The expected refusals are the Hebrew texts, so the language has to be set before the first
    // copy runs.
    void initTestCase() { HebrewInterface = true; }

    void copyItems_data()
    {
        QTest::addColumn<TCopyItemsOptions>("options");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected"); // the target's items afterwards
        // The seeded items of T. Rows that are refused, or that neither add nor overwrite, must
        // give exactly this back.
        const QString untouchedT = QStringLiteral("01021001:Old wall:3:4:70;01021009:Extra:1:-:1");
        // One options object is changed from row to row, and << stores a copy of its current
        // state. A row without a fresh itemsInto() inherits what the row before it set, so moving
        // or inserting rows can change what later ones test.
        TCopyItemsOptions o = itemsInto(QStringLiteral("T2"));
        // From 2/2/1/3 to 2/2/2/4 one zero goes before the sub-chapter and one before the item: 01
        // 02 1 001 becomes 01 02 01 0001. The control quantity 9 of the source is not carried
        // over, hence '-' after the 10.
        QTest::newRow("two digits wider") << o << QString()
                                          << "0102010001:Wall:10:-:200;0102010002:Floor:5:-:50;0103010001:Door:1:-:1";
        o = itemsInto(QStringLiteral("T5"));
        o.allItems = false;
        o.items = QStringList{QStringLiteral("01021001")};
        // The target is 2/2/2/7. The first two extra digits are placed as in the row above, giving
        // 0102010001, and the remaining three are zeros at the end: 0102010001000.
        QTest::newRow("five digits wider") << o << QString() << "0102010001000:Wall:10:-:200";
        QTest::newRow("shorter target") << itemsInto(QStringLiteral("TS"))
                                        << "מספר הספרות של קוד הסעיף ביעד קטן מבמקור. לא ניתן להעתיק." << QString();
        // Default options leave fromTpr empty, and copyItems() takes that as the sign to change
        // the source's format and to fill in both the options and the message itself.
        QTest::newRow("wider, other layout") << TCopyItemsOptions() << QString() << QString();
        o = itemsInto(QStringLiteral("T"));
        o.quantities = false;
        o.overwrite = true;
        // With quantities off an overwritten item keeps its own quantity 3 and control quantity 4
        // while taking the description and price 200. Added items have no earlier quantity to keep
        // and come in with none.
        QTest::newRow("quantities off, overwrite")
            << o << QString() << "01021001:Wall:3:4:200;01021002:Floor:-:-:50;01021009:Extra:1:-:1;01031001:Door:-:-:1";
        o = itemsInto(QStringLiteral("T"));
        o.prices = false;
        o.overwrite = true;
        // Replacing the quantity also clears the target's control quantity: 3 and 4 become 10 and
        // none. The old price 70 stays, and the added items arrive without a price.
        QTest::newRow("prices off") << o << QString()
                                    << "01021001:Wall:10:-:70;01021002:Floor:5:-:-;01021009:Extra:1:-:1;01031001:Door:1:-:-";
        o = itemsInto(QStringLiteral("T"));
        o.bidder = 1;
        o.overwrite = true;
        // Bidder 1 gives a 10 percent discount (HanKbl), so 200 becomes 180 and 40 becomes 36. The
        // bidder has no price for the door, which is therefore added without one instead of
        // falling back on the contract's price 1.
        QTest::newRow("bidder less 10%") << o << QString()
                                         << "01021001:Wall:10:-:180;01021002:Floor:5:-:36;01021009:Extra:1:-:1;01031001:Door:1:-:-";
        o.prices = false;
        // Turning prices off protects the price of an item the target already has (70 stays), but
        // an added item still takes the bidder's price, as the 36 of the floor shows.
        QTest::newRow("bidder, prices off") << o << QString()
                                            << "01021001:Wall:10:-:70;01021002:Floor:5:-:36;01021009:Extra:1:-:1;01031001:Door:1:-:-";
        o = itemsInto(QStringLiteral("T"));
        o.add = false;
        QTest::newRow("neither add nor overwrite") << o << QString() << untouchedT;
        o = itemsInto(QStringLiteral("T"));
        o.deleteMissing = true;
        // Deleting and overwriting are separate choices: Extra is not in the source and goes,
        // while the old wall exists on both sides and keeps its own description, quantities and
        // price.
        QTest::newRow("delete missing") << o << QString()
                                        << "01021001:Old wall:3:4:70;01021002:Floor:5:-:50;01031001:Door:1:-:1";
        o = itemsInto(QStringLiteral("S"));
        o.overwrite = true;
        o.qtyFactor = QStringLiteral("1.1");
        // Source and target are the same rows, so this also shows that each quantity is multiplied
        // once: 10 becomes 11, 5 becomes 5.5 and 1 becomes 1.1. The control quantity 9 is cleared
        // here too.
        QTest::newRow("onto itself x1.1") << o << QString() << "01021001:Wall:11:-:200;01021002:Floor:5.5:-:50;01031001:Door:1.1:-:1";
        o.qtyFactor = QStringLiteral("1");
        o.prcFactor = QStringLiteral("1.005");
        o.prcRounding = QStringLiteral("1");
        // Rounded to one digit after the factor: 200 × 1.005 = 201, 50 × 1.005 = 50.25 which goes
        // up to 50.3, and 1 × 1.005 = 1.005 which goes back to 1.
        QTest::newRow("price factor rounded") << o << QString()
                                              << "01021001:Wall:10:-:201;01021002:Floor:5:-:50.3;01031001:Door:1:-:1";
        o = itemsInto(QStringLiteral("T2"));
        o.allItems = false;
        o.items = QStringList{QStringLiteral("01021001"), QStringLiteral("01021002")};
        o.forcePrk = QStringLiteral("07");
        o.forceMivne = QStringLiteral("05");
        // The forced parts replace the source's building and chapter while the rest is still
        // widened: 01 02 1 001 becomes 05 07 01 0001. Both picked items share a chapter, so their
        // item numbers keep them apart.
        QTest::newRow("forced building and chapter") << o << QString() << "0507010001:Wall:10:-:200;0507010002:Floor:5:-:50";
        o.forcePrk = QStringLiteral("7");
        QTest::newRow("forced chapter too short") << o << "מספר התוים באילוץ פרק חייב להיות - 2" << QString();
        o = itemsInto(QStringLiteral("T"));
        o.forcePrk = QStringLiteral("02");
        // 01021001 and 01031001 differ just in the chapter, so forcing chapter 02 makes both
        // 01021001. The message shows 02.1.001 because T has WithMivne 0 and its codes are
        // displayed without the building.
        QTest::newRow("forced onto one code") << o << "האילוץ נותן לשני סעיפים את אותו הקוד 02.1.001." << untouchedT;
        o = itemsInto(QStringLiteral("TA"));
        QTest::newRow("approved target") << o << "קיים חוזה בסטטוס מאושר או חתום לא ניתן לעדכן או למחוק." << QString();
        o = itemsInto(QStringLiteral("T"));
        o.qtyFactor = QStringLiteral("abc");
        QTest::newRow("factor not a number") << o << "כמויות: המקדם \"abc\" אינו מספר." << untouchedT;
        o = itemsInto(QStringLiteral("T"));
        o.prcRounding = QStringLiteral("2; DELETE FROM ctKK");
        // The rounding is passed as text, so anything but a whole number from -10 to 10 has to be
        // refused before the copy runs. The snapshot in copyItems() shows that ctKK kept its rows.
        QTest::newRow("rounding with a statement")
            << o << "מחירים: העיגול \"2; DELETE FROM ctKK\" חייב להיות מספר ספרות שלם בין 10- ל-10." << untouchedT;
    }
    void copyItems()
    {
        QFETCH(TCopyItemsOptions, options);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        // Each data row seeds a module of its own, since the rows expect the seeded quantities and
        // prices and not what an earlier row has copied.
        ToolsTestModule m;
        seed(*m.db);
        if (options.fromTpr.isEmpty()) {
            // A longer target whose source is not building 2, chapter 2,
            // sub-chapter 1: the zeros would land inside a level.
            m.db->exec(QStringLiteral("UPDATE nuk.Tpr SET TatPrkLen=2,SaLen=2 WHERE Tpr='S'"));
            // The fields are set here because this row also needs the UPDATE above, which a data
            // row cannot carry. The code length of S stays 8 digits, so its items are still valid
            // codes and just their division into levels differs.
            options = itemsInto(QStringLiteral("T2"));
            message = QStringLiteral("לא ניתן להרחיב את קוד הסעיף ממבנה המקור (2/2/2/2) למבנה היעד (2/2/2/4).");
        }
        const QString before = snapshot(*m.db);
        TContractCopy copy(*m.dm);
        QCOMPARE(outcome(m, [&] { copy.CopyItems(options); }), message);
        // Comparing the full snapshot covers the other contracts and tables as well, which the
        // item list of the target checked next would not show.
        if (!message.isEmpty())
            QCOMPARE(snapshot(*m.db), before);
        QCOMPARE(items(*m.db, options.toPr, options.toTpr), expected);
        // The BoQ page's kept item figures followed the copy.
        QVERIFY(KeptItemTotalDifferences(m.dm->DB).empty());
        QVERIFY(KeptReportTotalDifferences(m.dm->DB).empty());
    }

    // Two users copy into one contract at once: the other user's copy holds
    // the contract and writes item 01021002; this copy waits for it, keeps
    // the other's item (adding, not overwriting), adds the rest, and fails
    // nowhere.
    void twoCopiesIntoOneContract()
    {
        ToolsTestModule m;
        seed(*m.db);
        TContractCopy copy(*m.dm);
        // The other user takes the same contract lock as the copy and then inserts an item whose
        // code the copy also brings. The lock has to come first in the list; with the insert alone
        // the two would not be queued on the contract.
        OtherUserTransaction other(*m.db, {TBoqImport::ContractLockSql(QStringLiteral("P1"), QStringLiteral("T")),
                                           QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Kam,Prc,Sug) VALUES "
                                                          "('P1','T',0,'01021002','Theirs',8,8,1)")});
        const QString shown = ErrorShownBy([&] { copy.CopyItems(itemsInto(QStringLiteral("T"))); });
        const QString otherError = other.Finish();
        // The other side is checked first, because a failure there would make the later comparison
        // of the items misleading.
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        // Without this the test could pass with the two copies simply running one after the other,
        // which would say nothing about the waiting.
        QVERIFY(other.Waited());
        QCOMPARE(shown, QString());
        // The floor keeps their 8 and 8 and not the source's 5 and 50: the copy has to look for
        // existing items after it got the lock, or it would try to insert a code that is already
        // there.
        QCOMPARE(items(*m.db, QStringLiteral("P1"), QStringLiteral("T")),
                 QStringLiteral("01021001:Old wall:3:4:70;01021002:Theirs:8:-:8;01021009:Extra:1:-:1;01031001:Door:1:-:1"));
    }

    // The space quantities, analyses, bids and structure that follow the
    // copied items, driven by their source codes.
    void following()
    {
        // The parts below run on one database and build on each other: the rows the first copies
        // leave in TT are expected again in the third. A part that is moved or removed changes the
        // expected strings after it.
        ToolsTestModule m;
        seed(*m.db);
        m.ui.rights << QStringLiteral("UpdateBpraz");
        TContractCopy copy(*m.dm);
        // Spaces "all", × 1.25 rounded to 0: A 2 → 3 (2.5 rounds up); B is
        // not a space of P2 and is dropped; the item holds its spaces' sum.
        TCopyItemsOptions o = itemsInto(QStringLiteral("TT"));
        o.fromTpr = QStringLiteral("SS");
        o.toPr = QStringLiteral("P2");
        // Space C is set as the target space but gets no row in this first copy, since with all
        // spaces chosen the rows keep their own space codes. The second copy, with one space
        // picked, does use it.
        o.toSp = QStringLiteral("C");
        o.spaces = TSpaceChoice{TSpaceChoice::All, QStringLiteral("P1"), {}, {}, false};
        o.qtyFactor = QStringLiteral("1.25");
        o.qtyRounding = QStringLiteral("0");
        QCOMPARE(outcome(m, [&] { copy.CopyItems(o); }), QString());
        QCOMPARE(spaces(*m.db, QStringLiteral("P2"), QStringLiteral("TT")), QStringLiteral("01021001:A:3;01021009:A:7"));
        QCOMPARE(items(*m.db, QStringLiteral("P2"), QStringLiteral("TT")),
                 QStringLiteral("01021001:Wall:3:-:200;01021009:Kept:7:-:1"));
        // One space picked: its rows go to the target space.
        o.overwrite = true;
        // Factor and rounding go back to neutral, so B's 3 arrives as 3 and can't be mistaken for
        // the 3 that A got from rounding 2.5.
        o.qtyFactor = QStringLiteral("1");
        o.qtyRounding.clear();
        o.spaces = TSpaceChoice{TSpaceChoice::Picked, QStringLiteral("P1"), {}, {QStringLiteral("B")}, true};
        QCOMPARE(outcome(m, [&] { copy.CopyItems(o); }), QString());
        // The A row of the first copy stays beside the new C row: overwriting an item replaces the
        // quantity in the space copied to and leaves its other spaces alone.
        QCOMPARE(spaces(*m.db, QStringLiteral("P2"), QStringLiteral("TT")),
                 QStringLiteral("01021001:A:3;01021001:C:3;01021009:A:7"));
        // Source not by spaces: the whole quantity into the target space;
        // an item that exists (overwrite off) takes nothing.
        o = itemsInto(QStringLiteral("TT"));
        o.toPr = QStringLiteral("P2");
        o.toSp = QStringLiteral("A");
        QCOMPARE(outcome(m, [&] { copy.CopyItems(o); }), QString());
        // The whole quantities 5 and 1 of the added floor and door land in space A. For 01021001
        // the A row stays 3 and does not become the source's 10, because overwrite is off again in
        // the fresh options.
        QCOMPARE(spaces(*m.db, QStringLiteral("P2"), QStringLiteral("TT")),
                 QStringLiteral("01021001:A:3;01021001:C:3;01021002:A:5;01021009:A:7;01031001:A:1"));
        // Bids within the contract: the bidders stay, the prices are
        // rewritten; analyses follow the recoded items.
        o = itemsInto(QStringLiteral("S"));
        o.overwrite = true;
        o.bids = true;
        o.analyses = true;
        o.quantities = false;
        QCOMPARE(outcome(m, [&] { copy.CopyItems(o); }), QString());
        // The query has no contract filter on purpose of the count: one bidder in the whole table
        // shows that a copy onto the same contract neither doubled nor removed it, and its
        // discount 10 is intact.
        QCOMPARE(m.db->value(QStringLiteral("SELECT string_agg(Kbl||':'||Name||':'||HanKbl,';') FROM nuk.ctHashvaaKblList")),
                 QVariant(QStringLiteral("1:Bidder:10")));
        QCOMPARE(m.db->value(QStringLiteral("SELECT string_agg(Tpr||Sa||':'||PrcKbl,';' ORDER BY Sa) FROM nuk.ctHashvaaPrc")),
                 QVariant(QStringLiteral("S01021001:200;S01021002:40")));
        o = itemsInto(QStringLiteral("T2"));
        o.bids = true;
        o.analyses = true;
        QCOMPARE(outcome(m, [&] { copy.CopyItems(o); }), QString());
        // Analyses and bid prices are keyed by item code, so they have to be written under the
        // widened code 0102010001; under the source's 01021001 they would belong to no item of T2.
        QCOMPARE(m.db->value(QStringLiteral("SELECT string_agg(Sa||':'||Mash||':'||Kam,';') FROM nuk.ctBpraz WHERE Tpr='T2'")),
                 QVariant(QStringLiteral("0102010001:M1:2")));
        QCOMPARE(m.db->value(QStringLiteral("SELECT string_agg(Kbl||':'||Name,';') FROM nuk.ctHashvaaKblList WHERE Tpr='T2'")),
                 QVariant(QStringLiteral("1:Bidder")));
        QCOMPARE(m.db->value(QStringLiteral("SELECT string_agg(Sa||':'||PrcKbl,';' ORDER BY Sa) FROM nuk.ctHashvaaPrc WHERE Tpr='T2'")),
                 QVariant(QStringLiteral("0102010001:200;0102010002:40")));
        // Structure with a forced building: every row gets it; without
        // overwrite the target's own descriptions stay.
        o = itemsInto(QStringLiteral("T"));
        o.structure = true;
        o.forceMivne = QStringLiteral("01");
        QCOMPARE(outcome(m, [&] { copy.CopyItems(o); }), QString());
        // The same source is copied a second time under building 02, so the rows from the first
        // run must stay and a full second set must appear beside them.
        o.forceMivne = QStringLiteral("02");
        QCOMPARE(outcome(m, [&] { copy.CopyItems(o); }), QString());
        // The three parts are joined with ||, so a level without rows would make the whole result
        // NULL. That can't happen here, because the copies above have filled all three levels of
        // T.
        const QString structure = QStringLiteral(
            "SELECT (SELECT string_agg(Mivne||':'||Teur,';' ORDER BY Mivne) FROM nuk.ctMivnim WHERE Tpr='T')||'|'||"
            "(SELECT string_agg(Mivne||Prk||':'||Teur,';' ORDER BY Mivne,Prk) FROM nuk.ctPrk WHERE Tpr='T')||'|'||"
            "(SELECT string_agg(Mivne||Prk||TatPrk||':'||Teur,';' ORDER BY Mivne,Prk) FROM nuk.ctTatPrk WHERE Tpr='T')");
        // Building 01 keeps "Old" because it existed, and 02 takes "Tower" from source building
        // 01. Chapters 02 and 03 and sub-chapter 1 appear under both buildings, and 09, which the
        // source lacks, is untouched.
        QCOMPARE(m.db->value(structure).toString(),
                 QStringLiteral("01:Old;02:Tower;09:Target only|0102:Concrete;0103:Doors;0202:Concrete;0203:Doors|"
                                "01021:Walls;02021:Walls"));
        // Space quantities follow their item to its forced code; the
        // target's own item under the old code keeps its rows.
        o = itemsInto(QStringLiteral("ST"));
        o.fromTpr = QStringLiteral("SS");
        o.spaces = TSpaceChoice{TSpaceChoice::All, QStringLiteral("P1"), {}, {}, false};
        o.forceMivne = QStringLiteral("05");
        QCOMPARE(outcome(m, [&] { copy.CopyItems(o); }), QString());
        QCOMPARE(spaces(*m.db, QStringLiteral("P1"), QStringLiteral("ST")),
                 QStringLiteral("01021001:A:1;01021001:B:1;05021001:A:2;05021001:B:3"));
    }

    // The lines of a target item that the copy deletes go with it; those
    // of the items kept and copied stay.
    void linesOfDeletedItemsGo()
    {
        ToolsTestModule m;
        seed(*m.db);
        m.ui.rights << QStringLiteral("UpdateBpraz");
        // Extra, which the copy will delete, gets an analysis and a price from a bidder the source
        // doesn't have, so leftovers can be told from copied lines.
        m.db->exec(QStringLiteral("INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc) VALUES ('P1','T','01021009','M1',1,5);"
                                  "INSERT INTO nuk.ctHashvaaKblList (Pr,Tpr,Kbl,Name) VALUES ('P1','T',2,'Other');"
                                  "INSERT INTO nuk.ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) VALUES ('P1','T',2,'01021009',9)"));
        TCopyItemsOptions o = itemsInto(QStringLiteral("T"));
        o.overwrite = o.deleteMissing = o.analyses = o.bids = true;
        QCOMPARE(outcome(m, [&] { TContractCopy(*m.dm).CopyItems(o); }), QString());
        // Just the copied analysis of 01021001 may remain. A row for 01021009 would be a line
        // whose item no longer exists.
        QCOMPARE(m.db->value(QStringLiteral("SELECT string_agg(Sa||':'||Mash||':'||Kam,';' ORDER BY Sa) FROM nuk.ctBpraz "
                                            "WHERE Tpr='T'")),
                 QVariant(QStringLiteral("01021001:M1:2")));
        QCOMPARE(m.db->value(QStringLiteral("SELECT string_agg(Kbl||':'||Sa||':'||PrcKbl,';' ORDER BY Kbl,Sa) FROM "
                                            "nuk.ctHashvaaPrc WHERE Tpr='T'")),
                 QVariant(QStringLiteral("1:01021001:200;1:01021002:40")));
    }

    // Two source buildings forced onto one: refused naming it, nothing
    // written (the items themselves stay apart).
    void structureForcedOntoOne()
    {
        ToolsTestModule m;
        seed(*m.db);
        // The second building gets an item numbered 002, so that under the forced building 05 it
        // stays apart from 001: the codes would be 0502010001 and 0502010002.
        m.db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Kam,Prc,Sug) VALUES ('P1','S',0,'03021002','Far',1,1,1);"
                                  "INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Teur) VALUES ('P1','S',0,'03','Far')"));
        TCopyItemsOptions o = itemsInto(QStringLiteral("T2"));
        o.allItems = false;
        // Two items are picked instead of all, because 01021002 would also become 0502010002. The
        // copy would then be refused for two equal item codes before the clash between the
        // buildings could be tested.
        o.items = QStringList{QStringLiteral("01021001"), QStringLiteral("03021002")};
        o.structure = true;
        o.forceMivne = QStringLiteral("05");
        const QString before = snapshot(*m.db);
        TContractCopy copy(*m.dm);
        QCOMPARE(outcome(m, [&] { copy.CopyItems(o); }), QStringLiteral("האילוץ הופך שתי שורות מבנה לשורה אחת (05)."));
        QCOMPARE(snapshot(*m.db), before);
    }

    // A failure at any step of a copy leaves every contract as it was.
    void failureAtEachStep_data()
    {
        QTest::addColumn<QString>("step");
        // These must be the names the copy reports to AfterStep. A name it never reports injects
        // nothing, and the test then fails because no exception came.
        for (const char *s : {"staged", "recoded", "items", "spaces", "analyses", "bids", "structure", "checks"})
            QTest::newRow(s) << s;
    }
    void failureAtEachStep()
    {
        QFETCH(QString, step);
        ToolsTestModule m;
        seed(*m.db);
        m.ui.rights << QStringLiteral("UpdateBpraz");
        TCopyItemsOptions o = itemsInto(QStringLiteral("TT"));
        o.toPr = QStringLiteral("P2");
        o.toSp = QStringLiteral("A");
        // All parts of the copy are switched on, so that each named step has work to do and the
        // later steps have the writes of the earlier ones to undo.
        o.overwrite = o.deleteMissing = o.analyses = o.bids = o.structure = o.overwriteStructure = true;
        o.qtyFactor = QStringLiteral("2");
        const QString before = snapshot(*m.db);
        TContractCopy copy(*m.dm);
        copy.AfterStep = [&](const QString &name) {
            if (name == step)
                throw NukError(QStringLiteral("injected"));
        };
        QVERIFY_THROWS_EXCEPTION(NukError, copy.CopyItems(o));
        QCOMPARE(snapshot(*m.db), before);
        QVERIFY(KeptItemTotalDifferences(m.dm->DB).empty());
        QVERIFY(KeptReportTotalDifferences(m.dm->DB).empty());
        // The same copy object runs again without the hook, which shows that the failure left
        // nothing behind that blocks the next copy. The changed snapshot also proves that this
        // request does write, so the equality above was not trivial.
        copy.AfterStep = nullptr;
        copy.CopyItems(o);
        QVERIFY(snapshot(*m.db) != before);
        QVERIFY(KeptItemTotalDifferences(m.dm->DB).empty());
        QVERIFY(KeptReportTotalDifferences(m.dm->DB).empty());
    }

    // Values onto existing items only, per space where both sides are by
    // spaces; refusals write nothing.
    void copyValues_data()
    {
        QTest::addColumn<TCopyValuesOptions>("options");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected"); // target items | target spaces
        TCopyValuesOptions o;
        o.fromPr = o.toPr = QStringLiteral("P1");
        o.fromTpr = QStringLiteral("S");
        o.toTpr = QStringLiteral("T");
        o.allItems = true;
        // The floor and the door are not added and the description stays "Old wall". Unlike
        // CopyItems, this copy can bring the control quantity, so 4 becomes 9. The trailing | is
        // the empty list of space quantities.
        QTest::newRow("codes on both sides only") << o << QString()
                                                  << "01021001:Old wall:10:9:200;01021009:Extra:1:-:1|";
        o.fromTpr = QStringLiteral("SS");
        o.toTpr = QStringLiteral("ST");
        // Each space takes its own quantity and the item holds their sum, 2 + 3 = 5, while the
        // price 200 is taken once for the item.
        QTest::newRow("per space, prices per item") << o << QString() << "01021001:Wall:5:-:200|01021001:A:2;01021001:B:3";
        o.quantities = o.controlQuantities = false;
        QTest::newRow("prices only by spaces") << o << QString() << "01021001:Wall:2:-:200|01021001:A:1;01021001:B:1";
        o.quantities = true;
        o.prices = false;
        o.qtyFactor = QStringLiteral("1");
        o.qtyRounding = QStringLiteral("2");
        // copyValues() sets space A of the source to 2.004, which rounds to 2; with B's 3 the item
        // becomes 5. Its price stays 5 since prices are off.
        QTest::newRow("factor rounded") << o << QString() << "01021001:Wall:5:-:5|01021001:A:2;01021001:B:3";
        o.qtyFactor = QStringLiteral("1");
        o.toTpr = QStringLiteral("T");
        QTest::newRow("spaces into not spaces") << o << "לא ניתן להעתיק בין תת פרויקט חללי לתת פרויקט לא חללי"
                                                << "01021001:Old wall:3:4:70;01021009:Extra:1:-:1|";
        o.quantities = false;
        o.fromTpr = QStringLiteral("S");
        // controlQuantities is still off from the earlier rows, so together with quantities and
        // prices nothing is left to copy.
        QTest::newRow("nothing to copy") << o << "לא נבחר מה להעתיק: יש לסמן כמויות, כמויות לבקרה או מחירים."
                                         << "01021001:Old wall:3:4:70;01021009:Extra:1:-:1|";
        o.prices = true;
        o.toTpr = QStringLiteral("TA");
        QTest::newRow("approved target") << o << "קיים חוזה בסטטוס מאושר או חתום לא ניתן לעדכן או למחוק." << "|";
    }
    void copyValues()
    {
        QFETCH(TCopyValuesOptions, options);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        ToolsTestModule m;
        seed(*m.db);
        // Uneven quantities are set for all rows, so that a missing rounding shows: without it
        // "factor rounded" would give 2.004 for space A.
        m.db->exec(QStringLiteral("UPDATE nuk.ctKK SET Kam=10.456 WHERE Tpr='S' AND Sa='01021001';"
                                  "UPDATE nuk.ctKam SET Kam=2.004 WHERE Tpr='SS' AND Sp='A'"));
        // Two rows expect the seeded round figures and don't round, so their source is set back.
        // They are found by their names: after renaming one of them its expected 10 would meet
        // 10.456. QByteArray makes this a comparison of text, not of pointers.
        if (QByteArray(QTest::currentDataTag()) == "codes on both sides only")
            m.db->exec(QStringLiteral("UPDATE nuk.ctKK SET Kam=10 WHERE Tpr='S' AND Sa='01021001'"));
        if (QByteArray(QTest::currentDataTag()) == "per space, prices per item")
            m.db->exec(QStringLiteral("UPDATE nuk.ctKam SET Kam=2 WHERE Tpr='SS' AND Sp='A'"));
        const QString before = snapshot(*m.db);
        TContractCopy copy(*m.dm);
        QCOMPARE(outcome(m, [&] { copy.CopyValues(options); }), message);
        if (!message.isEmpty())
            QCOMPARE(snapshot(*m.db), before);
        QCOMPARE(items(*m.db, options.toPr, options.toTpr) + QLatin1Char('|') + spaces(*m.db, options.toPr, options.toTpr),
                 expected);
        QVERIFY(KeptItemTotalDifferences(m.dm->DB).empty());
        QVERIFY(KeptReportTotalDifferences(m.dm->DB).empty());
    }

    void copyStructure_data()
    {
        QTest::addColumn<TCopyStructureOptions>("options");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        TCopyStructureOptions o;
        o.fromPr = o.toPr = QStringLiteral("P1");
        o.fromTpr = QStringLiteral("S");
        o.toTpr = QStringLiteral("T");
        QTest::newRow("replaced, target-only rows stay")
            << o << QString() << "01:Tower;09:Target only|0102:Concrete;0103:Doors|01021:Walls";
        o.buildings = o.subChapters = false;
        // With one level chosen the other two stay as they are: building 01 keeps its old name and
        // no sub-chapter appears, although the copied chapter 02 has one in the source.
        QTest::newRow("chapters alone") << o << QString() << "01:Old;09:Target only|0102:Concrete;0103:Doors|";
        o.buildings = o.subChapters = true;
        o.toTpr = QStringLiteral("S");
        // The source rows are the rows being replaced, so this would come out empty if the target
        // were cleared before the source was read.
        QTest::newRow("onto itself") << o << QString() << "01:Tower|0102:Concrete;0103:Doors|01021:Walls";
        o.toTpr = QStringLiteral("TA");
        QTest::newRow("approved target") << o << "קיים חוזה בסטטוס מאושר או חתום לא ניתן לעדכן או למחוק." << "||";
        o.toTpr = QStringLiteral("TW");
        QTest::newRow("other format") << o << "מבנה קוד הסעיף ביעד (2/3/1/3) שונה ממבנה המקור (2/2/1/3)." << "||";
        o.chapters = o.subChapters = false;
        // TW differs from S in the chapter length (3 against 2), but both have two-digit
        // buildings. With the buildings alone chosen, the codes fit and the copy is allowed.
        QTest::newRow("buildings into other chapters") << o << QString() << "01:Tower||";
    }
    void copyStructure()
    {
        QFETCH(TCopyStructureOptions, options);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        ToolsTestModule m;
        seed(*m.db);
        const QString before = snapshot(*m.db);
        TContractCopy copy(*m.dm);
        QCOMPARE(outcome(m, [&] { copy.CopyStructure(options); }), message);
        if (!message.isEmpty())
            QCOMPARE(snapshot(*m.db), before);
        const QString t = options.toTpr;
        // Unlike the query in following(), levels may be empty here, and COALESCE keeps one empty
        // level from turning the whole text into NULL. The contract code alone is enough as a
        // filter, since the seed uses each code in one project.
        QCOMPARE(m.db->value(QStringLiteral(
                                 "SELECT COALESCE((SELECT string_agg(Mivne||':'||Teur,';' ORDER BY Mivne) FROM nuk.ctMivnim "
                                 "WHERE Tpr='%1'),'')||'|'||COALESCE((SELECT string_agg(Mivne||Prk||':'||Teur,';' ORDER BY "
                                 "Mivne,Prk) FROM nuk.ctPrk WHERE Tpr='%1'),'')||'|'||COALESCE((SELECT string_agg(Mivne||Prk||"
                                 "TatPrk||':'||Teur,';') FROM nuk.ctTatPrk WHERE Tpr='%1'),'')")
                                 .arg(t))
                     .toString(),
                 expected);
    }
};

// The test class is declared with Q_OBJECT in a source file, so its moc code has to be included at
// the end of this same file; without it the program does not link.
QTEST_MAIN(tst_ContractCopy)
#include "tst_ContractCopy.moc"

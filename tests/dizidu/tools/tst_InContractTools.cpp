// The tools inside one contract as the dialogs run them: quantities between
// items and between spaces, a report copied into a bill, items deleted,
// prices carried between the bill and an analysis resource, resources
// replaced, analysed prices, remarks and loadings. Every refusal writes
// nothing.
#include "ToolsTestModule.h"
#include "tests/support/OtherUserTransaction.h"

#include "core/data/ConnectionSetup.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/KeptLatestReports.h"
#include "dizidu/contracts/KeptReportTotals.h"
#include "dizidu/tools/InContractTools.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"

#include <QSqlQuery>
#include <QTest>

namespace {

// Project P1 with spaces A, B, C. S (current, not by spaces), SS (by
// spaces), targets T (not by spaces, bills 1 to 4 and a report of bill 5
// being entered) and TS (by spaces). Codes 2/2/1/3: "01021001" is 02.1.001.
void seed(TestDatabase &db)
{
    // The figures are chosen so that each result can be told from its source. In SS the items hold
    // their spaces' sums: 3+4 = 7 for Wall and 1+9 = 10 for Floor. T has four bills, and reports
    // for a bill 5 that has no bill row yet. Item 01021004 is missing from T and 01021009 from S,
    // which shows what a copy does with items on one side only. Bidder First of S has a 10 percent
    // discount.
    db.exec(QStringLiteral(
        "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0);"
        "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,IsSp,Status,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,"
        "WithTatPrk,WithSa) VALUES "
        "('P1','S',0,'Source',2,0,1,2,2,1,3,0,1,1,1),('P1','SS',0,'Spaces',2,1,1,2,2,1,3,0,1,1,1),"
        "('P1','T',0,'Target',2,0,1,2,2,1,3,0,1,1,1),('P1','TS',0,'Spaces target',2,1,1,2,2,1,3,0,1,1,1);"
        "INSERT INTO nuk.tkzSp (Pr,Sp,Teur) VALUES ('P1','A','a'),('P1','B','b'),('P1','C','c');"
        "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Kam,KamM,Prc,Sug) VALUES "
        "('P1','S',0,'01021001','Wall',9,Null,100,1),('P1','S',0,'01021002','Floor',5,Null,1234.5,1),"
        "('P1','S',0,'01021003','Door',Null,Null,0,1),('P1','S',0,'01021004','Roof',2,Null,10,1),"
        "('P1','SS',0,'01021001','Wall',7,Null,1,1),('P1','SS',0,'01021002','Floor',10,Null,1,1),"
        "('P1','SS',0,'01021003','Door',Null,Null,1,1),"
        "('P1','T',0,'01021001','Wall',10,8,100,1),('P1','T',0,'01021002','Floor',3,Null,100,1),"
        "('P1','T',0,'01021009','Extra',1,Null,1,1),"
        "('P1','TS',0,'01021001','Wall',10,Null,1,1);"
        "INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','SS',0,'01021001','A',3),('P1','SS',0,'01021001','B',4),"
        "('P1','SS',0,'01021002','A',1),('P1','SS',0,'01021002','C',9),"
        "('P1','TS',0,'01021001','A',5),('P1','TS',0,'01021001','B',3);"
        "INSERT INTO nuk.ctHH (Pr,Tpr,Num) VALUES ('P1','S',1),('P1','T',1),('P1','T',2),('P1','T',3),('P1','T',4);"
        "INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki) VALUES ('P1','S',1,'01021001',6,50),"
        "('P1','T',5,'01021001',1,Null),('P1','T',5,'01021009',1,Null);"
        "INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('M1','Money'),('M2','Concrete'),('M3','Steel');"
        "INSERT INTO nuk.ctHashvaaKblList (Pr,Tpr,Kbl,Name,HanKbl) VALUES ('P1','T',1,'Bidder',10),('P1','S',1,'First',10),"
        "('P1','S',2,'Second',0);"
        "INSERT INTO nuk.ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) VALUES ('P1','T',1,'01021001',100),"
        "('P1','S',1,'01021001',200),('P1','S',1,'01021002',40)"));
}

QString num(const char *column)
{
    // Builds an SQL expression, not a value. The number is rounded to 4 places and loses its
    // trailing zeros, so 1357.9500 reads 1357.95. NULL becomes '-': joined with || a NULL would
    // make the whole row's text NULL, and string_agg would drop the row from the result.
    return QStringLiteral("COALESCE(CAST(trim_scale(round(CAST(%1 AS numeric),4)) AS text),'-')").arg(QLatin1String(column));
}

QString rows(TestDatabase &db, const QString &select, const QString &from)
{
    // Joins the rows into one sorted text, so a single comparison covers missing, extra and
    // changed rows. The C collation orders by bytes, which keeps the order the same under any
    // database locale. No rows give an empty string.
    return db.value(QStringLiteral("SELECT string_agg(v,';' ORDER BY v COLLATE \"C\") FROM (SELECT %1 AS v FROM %2) q")
                        .arg(select, from))
        .toString();
}

// "code:space:quantity" of the contract's space quantities.
QString spaces(TestDatabase &db, const QString &tpr)
{
    // Num=0 holds the contract's own quantities, as opposed to those of a numbered bill.
    return rows(db, QStringLiteral("Sa||':'||Sp||':'||") + num("Kam"),
                QStringLiteral("nuk.ctKam WHERE Pr='P1' AND Tpr='%1' AND Num=0").arg(tpr));
}

// "code:quantity:price" of the contract's items.
QString items(TestDatabase &db, const QString &tpr)
{
    // Quantity and price stand side by side, so a tool that should change one of them is also seen
    // to leave the other.
    return rows(db, QStringLiteral("Sa||':'||") + num("Kam") + QStringLiteral("||':'||") + num("Prc"),
                QStringLiteral("nuk.ctKK WHERE Pr='P1' AND Tpr='%1' AND Num=0").arg(tpr));
}

// "code:resource:quantity:price:updated quantity" of the contract's analysis.
QString analysis(TestDatabase &db, const QString &tpr)
{
    // The last figure is the updated quantity, '-' while the line has none, so a write to the
    // basic figures can be told from one to the updated ones.
    return rows(db,
                QStringLiteral("Sa||':'||Mash||':'||") + num("Kam") + QStringLiteral("||':'||") + num("Prc")
                    + QStringLiteral("||':'||") + num("UpdatedKam"),
                QStringLiteral("nuk.ctBpraz WHERE Pr='P1' AND Tpr='%1'").arg(tpr));
}

QString snapshot(TestDatabase &db)
{
    // Turns whole rows of seven tables into text, sorted so that physical row order plays no part.
    // Two equal snapshots mean that no column of these tables changed. Take the first one after a
    // test's own inserts, or they will count as a change.
    QStringList out;
    for (const char *table : {"ctKK", "ctKam", "ctDiv", "ctDivSp", "ctBpraz", "ctBprazLog", "ctHashvaaPrc"})
        out << db.value(QStringLiteral("SELECT string_agg(CAST(t AS text),';' ORDER BY CAST(t AS text)) FROM nuk.%1 t")
                            .arg(QLatin1String(table)))
                   .toString();
    return out.join(QLatin1Char('|'));
}

template <typename Run>
QString outcome(ToolsTestModule &m, Run run)
{
    // Runs one tool and reduces its ending to a text, empty when it finished without an exception.
    // Messages are cleared first, so the one returned belongs to this run.
    m.ui.messages.clear();
    try {
        run();
    } catch (const NukAbort &) {
        // An abort carries no text for the user; its reason was shown through the scripted
        // dialogs, so the first message there is returned.
        return m.ui.messages.value(0, QStringLiteral("aborted"));
    } catch (const TDivOver100Error &e) {
        // The refusal over a reported quantity brings its own wording, read through Message()
        // before the general handler could take it.
        return e.Message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

TSpaceChoice allSpaces()
{
    // Names the project and leaves the way of choosing at its default.
    TSpaceChoice c;
    c.pr = QStringLiteral("P1");
    return c;
}

TSpaceChoice picked(const QStringList &codes)
{
    // Sets the codes and also marks the picker as having been run, as it would be after a user had
    // used it.
    TSpaceChoice c = allSpaces();
    c.way = TSpaceChoice::Picked;
    c.picked = codes;
    c.pickerRun = true;
    return c;
}

TItemChoice chosen(const QStringList &codes)
{
    // A list of codes without the all flag. A TItemChoice left empty is what the tests pass to get
    // the refusal for no items chosen.
    TItemChoice c;
    c.items = codes;
    return c;
}

TItemChoice everything()
{
    TItemChoice c;
    c.all = true;
    return c;
}

const QString w1 = QStringLiteral("01021001"), w2 = QStringLiteral("01021002"), w3 = QStringLiteral("01021003"),
              w4 = QStringLiteral("01021004");

} // namespace

// Lets the options travel through a test table column and QFETCH. It stands outside the unnamed
// namespace because it specialises a Qt template.
Q_DECLARE_METATYPE(TCopyReportOptions)

class tst_InContractTools : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The expected refusals below are the Hebrew texts.
    void initTestCase() { HebrewInterface = true; }

    // Quantities of one item onto others, per space or per item.
    void quantitiesBetweenItems_data()
    {
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QStringList>("to");
        QTest::addColumn<bool>("add");
        QTest::addColumn<QString>("factor"); // empty: no multiplying
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected"); // spaces (by spaces) or items
        const QStringList two{w2, w3};
        // Wall's spaces are A:3 and B:4. Floor had A:1 and C:9: A is overwritten, B is created,
        // and C stays because the source has no C. Replacing therefore works cell by cell and does
        // not empty the target first.
        QTest::newRow("spaces replaced") << "SS" << w1 << two << false << QString() << QString() << QString()
                                         << "01021001:A:3;01021001:B:4;01021002:A:3;01021002:B:4;01021002:C:9;"
                                            "01021003:A:3;01021003:B:4";
        // The same copy with adding: Floor's A becomes 1+3 = 4, while cells that did not exist
        // take the source's quantity as it is.
        QTest::newRow("spaces added") << "SS" << w1 << two << true << QString() << QString() << QString()
                                      << "01021001:A:3;01021001:B:4;01021002:A:4;01021002:B:4;01021002:C:9;"
                                         "01021003:A:3;01021003:B:4";
        // The factor here is 1.7 and each space is rounded by itself: 3 x 1.7 = 5.1 gives 5 and 4
        // x 1.7 = 6.8 gives 7. Floor is not a target and keeps its cells.
        QTest::newRow("x2, 0 digits") << "SS" << w1 << QStringList{w3} << false << "1.7" << "0" << QString()
                                      << "01021001:A:3;01021001:B:4;01021002:A:1;01021002:C:9;01021003:A:5;01021003:B:7";
        // Not by spaces, so the quantity 9 goes straight to the items. Their prices stay, and
        // Door, not chosen, keeps its empty quantity.
        QTest::newRow("item quantities") << "S" << w1 << QStringList{w2, w4} << false << QString() << QString() << QString()
                                         << "01021001:9:100;01021002:9:1234.5;01021003:-:0;01021004:9:10";
        // Roof's 2 is added to an empty quantity, which counts as 0 and gives 2, and to Wall's 9,
        // which gives 11.
        QTest::newRow("add onto empty") << "S" << w4 << QStringList{w3, w1} << true << QString() << QString() << QString()
                                        << "01021001:11:100;01021002:5:1234.5;01021003:2:0;01021004:2:10";
        // 2 x 1.7 = 3.4, rounded to 3 at 0 digits.
        QTest::newRow("item x2, 0 digits") << "S" << w4 << QStringList{w3} << false << "1.7" << "0" << QString()
                                           << "01021001:9:100;01021002:5:1234.5;01021003:3:0;01021004:2:10";
        QTest::newRow("no source") << "S" << QString() << two << false << QString() << QString()
                                   << "נא לבחור את סעיף המקור." << QString();
        QTest::newRow("no targets") << "S" << w1 << QStringList() << false << QString() << QString()
                                    << "נא לבחור את סעיפי היעד." << QString();
        // A factor that is not a number is refused, and the message quotes it whole; the snapshot
        // check then shows all the quantities still in place.
        QTest::newRow("factor a statement") << "SS" << w1 << two << false << "2) ; DELETE FROM ctKam; --" << QString()
                                            << "הכפל כמות: המקדם \"2) ; DELETE FROM ctKam; --\" אינו מספר." << QString();
    }
    void quantitiesBetweenItems()
    {
        QFETCH(QString, tpr);
        QFETCH(QString, from);
        QFETCH(QStringList, to);
        QFETCH(bool, add);
        QFETCH(QString, factor);
        QFETCH(QString, digits);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        ToolsTestModule m;
        seed(*m.db);
        m.stand(QStringLiteral("P1"), tpr);
        const QString before = snapshot(*m.db);
        TInContractTools tools(*m.dm);
        // An empty factor in the table means that the multiply option is off, so one column feeds
        // both arguments.
        QCOMPARE(outcome(m, [&] { tools.CopyQuantitiesBetweenItems(from, to, allSpaces(), add, !factor.isEmpty(), factor, digits); }),
                 message);
        // A refused row ends here: the seven tables must read exactly as before the call.
        if (!message.isEmpty()) {
            QCOMPARE(snapshot(*m.db), before);
            return;
        }
        QCOMPARE(tpr == QLatin1String("SS") ? spaces(*m.db, tpr) : items(*m.db, tpr), expected);
        // Door began without a quantity. After the copy its item must hold the sum of its new
        // spaces, such as 3+4 = 7, or 5+7 = 12 in the multiplied row.
        if (tpr == QLatin1String("SS")) // the items hold their spaces' sums
            QCOMPARE(m.db->value(QStringLiteral("SELECT Kam FROM nuk.ctKK WHERE Tpr='SS' AND Sa='01021003'")).toDouble(),
                     m.db->value(QStringLiteral("SELECT SUM(Kam) FROM nuk.ctKam WHERE Tpr='SS' AND Sa='01021003'")).toDouble());
    }

    void quantitiesBetweenSpaces()
    {
        ToolsTestModule m;
        seed(*m.db);
        m.stand(QStringLiteral("P1"), QStringLiteral("SS"));
        TInContractTools tools(*m.dm);
        // Delete with no source space only deletes.
        tools.CopyQuantitiesBetweenSpaces(QString(), picked({QStringLiteral("B"), QStringLiteral("C")}), chosen({w1, w2}),
                                          true, false, QString(), QString());
        QCOMPARE(spaces(*m.db, QStringLiteral("SS")), QStringLiteral("01021001:A:3;01021002:A:1"));
        // The item totals follow the deleted spaces: Wall falls from 7 to 3 and Floor from 10 to
        // 1. Door was not chosen and stays empty.
        QCOMPARE(items(*m.db, QStringLiteral("SS")), QStringLiteral("01021001:3:1;01021002:1:1;01021003:-:1"));
        // The source space among the targets, multiplied: rewritten from itself.
        tools.CopyQuantitiesBetweenSpaces(QStringLiteral("A"), picked({QStringLiteral("A"), QStringLiteral("B")}),
                                          chosen({w1}), false, true, QStringLiteral("2"), QString());
        // Both targets get 3 x 2 = 6. Had A been rewritten first and then read again for B, B
        // would hold 12. Floor's A:1 is outside the chosen items.
        QCOMPARE(spaces(*m.db, QStringLiteral("SS")), QStringLiteral("01021001:A:6;01021001:B:6;01021002:A:1"));
        // A choice with no codes and no all flag is refused; it is not taken to mean every item.
        QCOMPARE(outcome(m, [&] { tools.CopyQuantitiesBetweenSpaces(QStringLiteral("A"), allSpaces(), TItemChoice(), false,
                                                                    false, QString(), QString()); }),
                 QStringLiteral("סעיפים לא נבחרו."));
    }

    // A report into a bill of a target contract.
    void copyReport_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<TCopyReportOptions>("options");
        QTest::addColumn<int>("mode"); // the target's check
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected"); // the target bill: code:space:quantity:percent
        // What the seed already holds in bill 5 of T. Rows that are refused at that bill must
        // still show it, with 01021009 present as well.
        const QString untouched = QStringLiteral("01021001::1:-;01021009::1:-");
        // One options object is changed step by step, and each row stores a copy of it as it
        // stands. A row therefore inherits the settings made above it, so moving a row changes
        // what it tests.
        TCopyReportOptions o;
        o.toPr = QStringLiteral("P1");
        o.toTpr = QStringLiteral("T");
        o.toNum = 5;
        o.items = chosen({w1, w2});
        o.source = TCopyReportOptions::FromContract;
        // The contract quantities 9 and 5 are written. Wall's earlier report of 1 is replaced,
        // while 01021009, not chosen, keeps its own.
        QTest::newRow("contract quantity") << "S" << o << 0 << QString() << "01021001::9:-;01021002::5:-;01021009::1:-";
        o.toNum = 4;
        // The last bill of T is 4 and the target must lie above it. Bill 4 has no reports in the
        // seed, hence the empty result.
        QTest::newRow("bill below the minimum") << "S" << o << 0 << "מספר החשבון ביעד חייב להיות 5 לפחות." << QString();
        o.toNum = 5;
        o.forcedPercent = QStringLiteral("80");
        // The forced percent goes onto each copied report and leaves the one that was not copied
        // without a percent.
        QTest::newRow("forced percent") << "S" << o << 0 << QString() << "01021001::9:80;01021002::5:80;01021009::1:-";
        // The second character is the letter O, so the text looks like a number but is none.
        o.forcedPercent = QStringLiteral("8O");
        QTest::newRow("forced not a number") << "S" << o << 0 << "חובה להזין מספר באחוז מאושר." << untouched;
        // Taken off again, so that the rows below show the percent that comes with the source's
        // own reports.
        o.forcedPercent.reset();
        o.items = everything();
        o.source = TCopyReportOptions::ReportedToDate;
        // In S only Wall has been reported, 6 at 50 percent. With every item chosen, the items
        // without a report add nothing to the target bill.
        QTest::newRow("reported to date") << "S" << o << 0 << QString() << "01021001::6:50;01021009::1:-";
        o.source = TCopyReportOptions::FromBill;
        o.fromNum = 1;
        // S has one reported bill, so reading bill 1 gives the same figures as the total to date.
        QTest::newRow("from bill 1") << "S" << o << 0 << QString() << "01021001::6:50;01021009::1:-";
        o.items = chosen({w1});
        o.source = TCopyReportOptions::FromContract;
        // Check 1 compares with the target's contract quantity: 9 is within 10.
        QTest::newRow("9 within contract 10") << "S" << o << 1 << QString() << "01021001::9:-;01021009::1:-";
        // Check 2 compares with the control quantity instead. The same 9 is above 8, and the whole
        // copy is refused.
        QTest::newRow("9 above control 8") << "S" << o << 2 << "כמות דיווח גדולה מכמות בקרה בסעיף 02.1.001" << untouched;
        o.spaces = allSpaces();
        // The source is by spaces and the target is not, so A and B are added into one report: 3+4
        // = 7.
        QTest::newRow("spaces summed") << "SS" << o << 0 << QString() << "01021001::7:-;01021009::1:-";
        o.toTpr = QStringLiteral("TS");
        o.toNum = 1;
        // Between two contracts by spaces the check is made per space. A:3 fits within 5, but B:4
        // is above the 3 that TS has there, although both together would fit the item's 10.
        QTest::newRow("by spaces, B above 3") << "SS" << o << 1 << "כמות דיווח גדולה מכמות חוזה בסעיף 02.1.001 בחלל- B"
                                              << QString();
        // With the check off the same quantities are written, each to its own space.
        QTest::newRow("by spaces") << "SS" << o << 0 << QString() << "01021001:A:3:-;01021001:B:4:-";
        o.spaces.reset();
        o.toSp = QStringLiteral("B");
        // A source without spaces needs one named in the target, and B takes the whole 9. The test
        // raises B's contract quantity to 9 for this row, so the check passes exactly at its
        // limit.
        QTest::newRow("into one space") << "S" << o << 1 << QString() << "01021001:B:9:-";
    }
    void copyReport()
    {
        QFETCH(QString, current);
        QFETCH(TCopyReportOptions, options);
        QFETCH(int, mode);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        ToolsTestModule m;
        seed(*m.db);
        // The check belongs to the target contract, so it is set there and not on the contract the
        // tool stands on.
        m.db->exec(QStringLiteral("UPDATE nuk.Tpr SET DivOver100Int=%1 WHERE Tpr='%2'").arg(mode).arg(options.toTpr));
        if (options.toTpr == QLatin1String("TS") && mode == 1 && current == QLatin1String("S"))
            m.db->exec(QStringLiteral("UPDATE nuk.ctKam SET Kam=9 WHERE Tpr='TS' AND Sp='B'"));
        m.stand(QStringLiteral("P1"), current);
        // Taken after the set-up above, so that a refused copy is measured against the state it
        // really started from.
        const QString before = snapshot(*m.db);
        TInContractTools tools(*m.dm);
        // Bill 5 of T already has reports but no row among the bills, and it does not count: the
        // last bill is 4.
        QCOMPARE(tools.TargetLastBillNum(QStringLiteral("P1"), QStringLiteral("T")), 4);
        // The copy's own planner settings go with it.
        DbConnection &c = RequireConnection(m.dm->DB);
        // A value set for the session on the tool's own connection. Reading 5MB back after the
        // call proves that any setting the copy makes for itself ends with it, on refusal as well
        // as on success.
        c.exec(QStringLiteral("SET work_mem='5MB'"));
        QCOMPARE(outcome(m, [&] { tools.CopyReport(options); }), message);
        QSqlQuery memory = c.exec(QStringLiteral("SELECT current_setting('work_mem')"));
        QVERIFY(memory.next());
        QCOMPARE(memory.value(0).toString(), QStringLiteral("5MB"));
        if (!message.isEmpty())
            QCOMPARE(snapshot(*m.db), before);
        // Reports of a contract by spaces are kept in another table, with a space column; for the
        // others an empty text takes its place, so one format serves both.
        const QString table = options.toTpr == QLatin1String("TS") ? QStringLiteral("ctDivSp") : QStringLiteral("ctDiv");
        const QString sp = table == QLatin1String("ctDivSp") ? QStringLiteral("Sp") : QStringLiteral("''");
        QCOMPARE(rows(*m.db, QStringLiteral("Sa||':'||%1||':'||%2||':'||%3").arg(sp, num("Kam"), num("BtzHelki")),
                      QStringLiteral("nuk.%1 WHERE Tpr='%2' AND Num=%3").arg(table, options.toTpr).arg(options.toNum)),
                 expected);
        // The stored totals are compared with totals worked out anew. This runs for refused copies
        // too, where neither side may have moved.
        QVERIFY(KeptReportTotalDifferences(m.dm->DB).empty());
        // The newest reports kept per cell, against a rebuild (either way).
        const QString kept = QStringLiteral("SELECT Pr,Tpr,Sa,Sp,Num1,Kam1,BtzHelki1,Num2,Kam2,BtzHelki2,Num3,Kam3,BtzHelki3"
                                            " FROM nuk.ctDivSpLast");
        // Names without a schema in the statements that follow are looked up in nuk and then in
        // dbkbl.
        m.db->exec(QStringLiteral("SET search_path TO nuk, dbkbl"));
        // The difference is taken in both directions, because one direction alone would miss rows
        // that exist only on the other side. ALL keeps duplicates, so a doubled row counts as a
        // difference too. Zero means that both sets are the same.
        QCOMPARE(m.db->value(QStringLiteral("SELECT COUNT(*) FROM ((%1 EXCEPT ALL %2) UNION ALL (%2 EXCEPT ALL %1)) x")
                                 .arg(KeptLatestReportsComputeSql(), kept))
                     .toInt(),
                 0);
    }

    // A copied cell of a space the target contract has in no version loses
    // the report it had at the bill and gets none; the target's spaces keep
    // theirs, replaced, and the figures kept of both agree with a rebuild.
    void copyReportIntoSpacesTheTargetLacks()
    {
        ToolsTestModule m;
        seed(*m.db);
        // SS gets a quantity in C, a space TS does not have. TS gets reports in C at bill 1, the
        // bill copied into, and at bill 2, which the copy must not touch.
        m.db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','SS',0,'01021001','C',2);"
                                  "INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','TS',1,'01021001','A',1),"
                                  "('P1','TS',1,'01021001','C',7),('P1','TS',2,'01021001','C',8)"));
        m.stand(QStringLiteral("P1"), QStringLiteral("SS"));
        TCopyReportOptions o;
        o.toPr = QStringLiteral("P1");
        o.toTpr = QStringLiteral("TS");
        o.toNum = 1;
        o.items = chosen({w1});
        o.source = TCopyReportOptions::FromContract;
        o.spaces = allSpaces();
        TInContractTools tools(*m.dm);
        QCOMPARE(outcome(m, [&] { tools.CopyReport(o); }), QString());
        // A's 1 is replaced by 3 and B's 4 is new. C's 7 at bill 1 is gone and the source's 2 has
        // not taken its place, while its 8 at bill 2 remains.
        QCOMPARE(rows(*m.db, QStringLiteral("Num||':'||Sp||':'||%1").arg(num("Kam")), QStringLiteral("nuk.ctDivSp WHERE Tpr='TS'")),
                 QStringLiteral("1:A:3;1:B:4;2:C:8"));
        QVERIFY(KeptReportTotalDifferences(m.dm->DB).empty());
        // The cell that lost its report is the hard case for the kept newest reports: they must
        // forget bill 1 of C and still hold bill 2.
        QVERIFY(KeptLatestReportDifferences(m.dm->DB).empty());
    }

    // Another user writes the target contract while a report is copied
    // into its next bill (2): a report of the bill before of a copied cell
    // with one kept (A) or of one without (B), or a new bill (the copy's
    // bill then produced). The copy waits for that user and then keeps
    // both: the figures kept and the newest reports agree with a rebuild.
    void copyReportWhileAnotherUserWrites_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("expected"); // the target's reports: bill:space:quantity
        // The other user changes A at bill 1 from 1 to 2. The copy into bill 2 must leave that 2
        // standing beside its own A:3 and B:4.
        QTest::newRow("report of the bill before, a cell with one")
            << "UPDATE ctDivSp SET Kam=2 WHERE Pr='P1' AND Tpr='TS' AND Num=1 AND Sa='01021001' AND Sp='A'"
            << "1:A:2;2:A:3;2:B:4";
        // Here B has no earlier report, so there is no existing row of that cell for the two
        // writers to meet on. The 6 at bill 1 and the copied 4 at bill 2 must both be there.
        QTest::newRow("report of the bill before, a cell without")
            << "INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','TS',1,'01021001','B',6)" << "1:A:1;1:B:6;2:A:3;2:B:4";
        // The bill being copied into is created meanwhile. The reports come out as they would
        // without the other user.
        QTest::newRow("new bill") << "INSERT INTO ctHH (Pr,Tpr,Num) VALUES ('P1','TS',2)" << "1:A:1;2:A:3;2:B:4";
    }

    void copyReportWhileAnotherUserWrites()
    {
        QFETCH(QString, other);
        QFETCH(QString, expected);
        ToolsTestModule m;
        seed(*m.db);
        // A produced bill 1 with one report makes 2 the next bill of TS, and gives A an earlier
        // report while B has none.
        m.db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num) VALUES ('P1','TS',1);"
                                  "INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','TS',1,'01021001','A',1)"));
        m.stand(QStringLiteral("P1"), QStringLiteral("SS"));
        TCopyReportOptions o;
        o.toPr = QStringLiteral("P1");
        o.toTpr = QStringLiteral("TS");
        o.toNum = 2;
        o.items = chosen({w1});
        o.source = TCopyReportOptions::FromContract;
        o.spaces = allSpaces();
        TInContractTools tools(*m.dm);
        // Built before the copy starts, so that its statement is already pending when the copy
        // reaches the target contract.
        OtherUserTransaction user(*m.db, {other});
        QCOMPARE(outcome(m, [&] { tools.CopyReport(o); }), QString());
        // An empty text means that the other user's transaction ended without an error; neither
        // side may be the victim of the other.
        QCOMPARE(user.Finish(), QString());
        // Without this the test could pass with the two having run one after the other, which
        // would prove nothing about waiting.
        QVERIFY(user.Waited());
        QCOMPARE(rows(*m.db, QStringLiteral("Num||':'||Sp||':'||%1").arg(num("Kam")), QStringLiteral("nuk.ctDivSp WHERE Tpr='TS'")),
                 expected);
        QVERIFY(KeptReportTotalDifferences(m.dm->DB).empty());
        QVERIFY(KeptLatestReportDifferences(m.dm->DB).empty());
    }

    void deleteItems()
    {
        {
            // The block ends this module and its database before the second half seeds another
            // one.
            ToolsTestModule m;
            seed(*m.db);
            m.stand(QStringLiteral("P1"), QStringLiteral("S"));
            // A report on Floor in bill 3, one of the two items chosen for deletion next.
            m.db->exec(QStringLiteral("INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa,Kam) VALUES ('P1','S',3,'01021002',1)"));
            const QString before = snapshot(*m.db);
            TInContractTools tools(*m.dm);
            // Roof has no report, yet it stays as well: one reported item refuses the whole
            // deletion, and the message names the bill.
            QCOMPARE(outcome(m, [&] { tools.DeleteItems(chosen({w2, w4}), false); }), QStringLiteral("קיים דיווח ביצוע לחשבון 3"));
            QCOMPARE(snapshot(*m.db), before);
            QCOMPARE(outcome(m, [&] { tools.DeleteItems(TItemChoice(), false); }), QStringLiteral("סעיפים לא נבחרו."));
            // Items, bids, analyses and their log go together.
            m.db->exec(QStringLiteral("INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc) VALUES ('P1','S','01021004','M1',1,1),"
                                      "('P1','S','01021003','M1',1,1);"
                                      "INSERT INTO nuk.ctBprazLog (Pr,Tpr,Sa,SaParam) VALUES ('P1','S','01021004','x'),"
                                      "('P1','S','01021003','x');"
                                      "INSERT INTO nuk.ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) VALUES ('P1','S',1,'01021004',5)"));
            tools.DeleteItems(chosen({w4}), false);
            // Roof alone is gone. The checks after this one follow it into the log and the bids,
            // where Door's log entry and the bids of Wall and Floor must remain.
            QCOMPARE(items(*m.db, QStringLiteral("S")), QStringLiteral("01021001:9:100;01021002:5:1234.5;01021003:-:0"));
            QCOMPARE(rows(*m.db, QStringLiteral("Sa"), QStringLiteral("nuk.ctBprazLog WHERE Tpr='S'")), w3);
            QCOMPARE(rows(*m.db, QStringLiteral("Sa"), QStringLiteral("nuk.ctHashvaaPrc WHERE Tpr='S'")),
                     QStringLiteral("01021001;01021002"));
            // Zero only, not by spaces: the empty quantity goes.
            m.db->exec(QStringLiteral("DELETE FROM nuk.ctDiv WHERE Tpr='S'"));
            // The second argument limits the deletion to items without a quantity. Door's is NULL
            // and counts as zero, and its log entry goes with it.
            tools.DeleteItems(everything(), true);
            QCOMPARE(items(*m.db, QStringLiteral("S")), QStringLiteral("01021001:9:100;01021002:5:1234.5"));
            QCOMPARE(rows(*m.db, QStringLiteral("Sa"), QStringLiteral("nuk.ctBprazLog WHERE Tpr='S'")), QString());
        }
        ToolsTestModule m;
        seed(*m.db);
        // SS is by spaces, so zero is judged on the cells and on their sum.
        m.stand(QStringLiteral("P1"), QStringLiteral("SS"));
        m.db->exec(QStringLiteral("UPDATE nuk.ctKam SET Kam=0 WHERE Tpr='SS' AND Sa='01021002' AND Sp='C';"
                                  "INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','SS',0,'01021001','C',0),"
                                  "('P1','SS',0,'01021002','B',-1)"));
        TInContractTools tools(*m.dm);
        // 02: 1 + 0 - 1 = 0 goes with all its spaces; 03 has none and goes;
        // 01 stays without its zero space.
        tools.DeleteItems(everything(), true);
        // Wall keeps its 7, since the space removed from it held 0.
        QCOMPARE(items(*m.db, QStringLiteral("SS")), QStringLiteral("01021001:7:1"));
        QCOMPARE(spaces(*m.db, QStringLiteral("SS")), QStringLiteral("01021001:A:3;01021001:B:4"));
        // Without the zero-only limit the item goes although it has a quantity, and its cells go
        // with it.
        tools.DeleteItems(everything(), false);
        QCOMPARE(items(*m.db, QStringLiteral("SS")), QString());
        QCOMPARE(spaces(*m.db, QStringLiteral("SS")), QString());
    }

    // Mode 0: a source's prices become a resource's quantity at price 1.
    void pricesToQuantities()
    {
        ToolsTestModule m;
        seed(*m.db);
        m.stand(QStringLiteral("P1"), QStringLiteral("T"));
        // A line that exists beforehand, to show that the copy replaces its quantity 3 and leaves
        // its price of 7.
        m.db->exec(QStringLiteral("INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc) VALUES ('P1','T','01021001','M1',3,7)"));
        TInContractTools tools(*m.dm);
        // 1,234.5 x 1.1 at 2 digits; the price 0 is skipped; 004 is not an
        // item of T.
        tools.CopyPricesToQuantities(QStringLiteral("P1"), QStringLiteral("S"), std::nullopt, QStringLiteral("M1"),
                                     everything(), false, true, QStringLiteral("1.1"), QStringLiteral("2"));
        // 100 x 1.1 = 110 lands on the existing line at its own price 7. Floor had no line, so one
        // is created with 1357.95 at price 1.
        QCOMPARE(analysis(*m.db, QStringLiteral("T")), QStringLiteral("01021001:M1:110:7:-;01021002:M1:1357.95:1:-"));
        // Updated: the existing line keeps Kam and price.
        tools.CopyPricesToQuantities(QStringLiteral("P1"), QStringLiteral("S"), std::nullopt, QStringLiteral("M2"),
                                     chosen({w1}), false, false, QString(), QString());
        tools.CopyPricesToQuantities(QStringLiteral("P1"), QStringLiteral("S"), std::nullopt, QStringLiteral("M2"),
                                     chosen({w1, w2}), true, false, QString(), QString());
        // The updated run fills the last figure only. Wall's M2 line keeps its basic 100, while
        // Floor's is new, so its basic quantity stays empty and its price is 1.
        QCOMPARE(analysis(*m.db, QStringLiteral("T")),
                 QStringLiteral("01021001:M1:110:7:-;01021001:M2:100:1:100;01021002:M1:1357.95:1:-;01021002:M2:-:1:1234.5"));
        // A bidder with 10 % discount: 90 % of his prices.
        tools.CopyPricesToQuantities(QStringLiteral("P1"), QStringLiteral("S"), 1, QStringLiteral("M3"), everything(), false,
                                     false, QString(), QString());
        // The bidder's prices 200 and 40 less 10 percent give 180 and 36. The two checks look for
        // these lines inside the text, because the M1 and M2 lines from above are still there.
        QVERIFY(analysis(*m.db, QStringLiteral("T")).contains(QStringLiteral("01021001:M3:180:1:-;")));
        QVERIFY(analysis(*m.db, QStringLiteral("T")).contains(QStringLiteral("01021002:M3:36:1:-")));
        // Neither basic nor updated is chosen, which the empty optional expresses; the tool
        // refuses and does not assume one of them.
        QCOMPARE(outcome(m, [&] { tools.CopyPricesToQuantities(QStringLiteral("P1"), QStringLiteral("S"), std::nullopt,
                                                               QStringLiteral("M1"), everything(), std::nullopt, false,
                                                               QString(), QString()); }),
                 QStringLiteral("חובה לבחור עידכון תחשיב בסיס או מעודכן"));
    }

    // Mode 1: a resource's cost added to a contractor's item prices.
    void analysisToContractor()
    {
        ToolsTestModule m;
        seed(*m.db);
        m.stand(QStringLiteral("P1"), QStringLiteral("S"));
        // Floor's line has an updated price but no quantity, and Wall has a second line of M2
        // worth 1000. A cost taken from the wrong resource would stand out at once.
        m.db->exec(QStringLiteral("INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc,UpdatedPrc) VALUES "
                                  "('P1','S','01021001','M1',2,5,Null),('P1','S','01021002','M1',Null,5,6),"
                                  "('P1','S','01021004','M1',3,2,Null),('P1','S','01021001','M2',1,1000,Null)"));
        TInContractTools tools(*m.dm);
        tools.CopyAnalysisToContractor(QStringLiteral("P1"), QStringLiteral("T"), QStringLiteral("M1"), everything(), false,
                                       false, QString(), QString(), true, false);
        // 100 + 2 x 5; the empty quantity adds nothing; 004 created at 0 + 6.
        QCOMPARE(items(*m.db, QStringLiteral("T")),
                 QStringLiteral("01021001:10:110;01021002:3:100;01021004:2:6;01021009:1:1"));
        // Running it again adds again: 110 + 10 = 120. The price is raised by the cost, not set
        // from it, so a repeated run is not harmless to the figures.
        tools.CopyAnalysisToContractor(QStringLiteral("P1"), QStringLiteral("T"), QStringLiteral("M1"), chosen({w1}), false,
                                       false, QString(), QString(), false, false);
        QCOMPARE(items(*m.db, QStringLiteral("T")),
                 QStringLiteral("01021001:10:120;01021002:3:100;01021004:2:6;01021009:1:1"));
        // Updated prices: the line without one adds nothing.
        tools.CopyAnalysisToContractor(QStringLiteral("P1"), QStringLiteral("T"), QStringLiteral("M1"), everything(), true,
                                       false, QString(), QString(), false, false);
        // Nothing moves. The lines of Wall and Roof have no updated price, and Floor's updated 6
        // has no quantity to multiply.
        QCOMPARE(items(*m.db, QStringLiteral("T")),
                 QStringLiteral("01021001:10:120;01021002:3:100;01021004:2:6;01021009:1:1"));
    }

    // Resource A (2 @ 50) into B: merged, renamed, or refused.
    void changeResource_data()
    {
        QTest::addColumn<QString>("lines"); // ctBpraz rows of S: Sa,Mash,Kam,Prc
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        // The cost is kept, not the quantity: 2 x 50 = 100, which at M2's price of 20 is 5 more
        // units, so 10 + 5 = 15.
        QTest::newRow("merged") << "('01021001','M1',2,50),('01021001','M2',10,20)" << "M2" << QString()
                                << "01021001:M2:15:20:-";
        // With no M2 line to merge into, the line changes its resource and keeps quantity and
        // price.
        QTest::newRow("renamed") << "('01021001','M1',2,50)" << "M2" << QString() << "01021001:M2:2:50:-";
        // Two empty quantities stay empty after the merge and do not turn into 0; the price is
        // that of the target line.
        QTest::newRow("both empty") << "('01021001','M1',Null,50),('01021001','M2',Null,20)" << "M2" << QString()
                                    << "01021001:M2:-:20:-";
        // Replacing a resource by itself is refused and leaves its line in place.
        QTest::newRow("same resource") << "('01021001','M1',2,50)" << "M1"
                                       << "המשאב המוחלף והמשאב המחליף הם אותו משאב." << "01021001:M1:2:50:-";
        // At a price of 0 the cost of 100 cannot be turned into a quantity. Floor's lines could be
        // merged, but they stay too: one item that cannot be converted refuses the whole change.
        QTest::newRow("target at 0") << "('01021002','M1',2,50),('01021002','M2',1,20),('01021001','M1',2,50),"
                                        "('01021001','M2',10,0)"
                                     << "M2" << "סעיף 02.1.001: לשורת המשאב M2 אין מחיר, ולא ניתן להמיר את עלות המשאב המוחלף לכמות."
                                     << "01021001:M1:2:50:-;01021001:M2:10:0:-;01021002:M1:2:50:-;01021002:M2:1:20:-";
    }
    void changeResource()
    {
        QFETCH(QString, lines);
        QFETCH(QString, to);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        ToolsTestModule m;
        seed(*m.db);
        m.stand(QStringLiteral("P1"), QStringLiteral("S"));
        // The cast is needed for the row in which every quantity is NULL: PostgreSQL would type
        // such a VALUES column as text and would not insert it into a number column.
        m.db->exec(QStringLiteral("INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc) SELECT 'P1','S',x.Sa,x.Mash,CAST(x.Kam AS float),x.Prc FROM "
                                  "(VALUES %1) "
                                  "x(Sa,Mash,Kam,Prc)")
                       .arg(lines));
        TInContractTools tools(*m.dm);
        QCOMPARE(outcome(m, [&] { tools.ChangeResource(QStringLiteral("M1"), to, everything()); }), message);
        // Compared for refused rows too, where the expected text is the original lines.
        QCOMPARE(analysis(*m.db, QStringLiteral("S")), expected);
    }

    // Bid prices, analysed prices into the bill, remarks and loadings.
    void upkeep()
    {
        ToolsTestModule m;
        seed(*m.db);
        m.stand(QStringLiteral("P1"), QStringLiteral("S"));
        TInContractTools tools(*m.dm);
        const QString bids = QStringLiteral("Kbl||':'||Sa||':'||") + num("PrcKbl");
        const QString ofS = QStringLiteral("nuk.ctHashvaaPrc WHERE Tpr='S'");
        // The bill to a new bidder, again overwrites; x 1.05 at 0 digits.
        m.db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaKblList (Pr,Tpr,Kbl,Name) VALUES ('P1','S',3,'New')"));
        // An empty first bidder means the bill itself, whose prices go to bidder 3.
        tools.CopyBidPrices(std::nullopt, 3, chosen({w1, w2}), false, QString(), QString());
        QCOMPARE(rows(*m.db, bids, ofS + QStringLiteral(" AND Kbl=3")), QStringLiteral("3:01021001:100;3:01021002:1234.5"));
        tools.CopyBidPrices(std::nullopt, 3, chosen({w1, w2}), true, QStringLiteral("1.05"), QStringLiteral("0"));
        // 100 x 1.05 = 105, and 1234.5 x 1.05 = 1296.225, which is 1296 at 0 digits. The prices
        // written a moment ago are overwritten without a question.
        QCOMPARE(rows(*m.db, bids, ofS + QStringLiteral(" AND Kbl=3")), QStringLiteral("3:01021001:105;3:01021002:1296"));
        // A bidder's net price (less 10 %) into the bill.
        tools.CopyBidPrices(1, std::nullopt, everything(), false, QString(), QString());
        // The bids of 200 and 40 less 10 percent. Door and Roof have no bid from this bidder and
        // keep their prices; they are not set to zero.
        QCOMPARE(items(*m.db, QStringLiteral("S")),
                 QStringLiteral("01021001:9:180;01021002:5:36;01021003:-:0;01021004:2:10"));
        // Here the factor is on but is not a number, so the copy between the two bidders is
        // refused.
        QCOMPARE(outcome(m, [&] { tools.CopyBidPrices(1, 2, everything(), true, QStringLiteral("x"), QString()); }),
                 QStringLiteral("נתוני הכפלה במקדם שגויים."));

        // Analysed prices: forced falls back to loaded; unanalysed items keep
        // their prices.
        m.db->exec(QStringLiteral("INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc) VALUES ('P1','S','01021001','M1',2,50),"
                                  "('P1','S','01021002','M1',1,10);"
                                  "UPDATE nuk.ctKK SET BprazFac=10 WHERE Tpr='S';"
                                  "UPDATE nuk.ctKK SET BprazForcedPrc=77 WHERE Tpr='S' AND Sa='01021002'"));
        tools.CopyAnalysisPricesToItems(2, everything(), false, QString(), QString());
        // Wall has no forced price and takes its analysis with loading: 2 x 50 = 100, plus 10
        // percent is 110. Floor's forced 77 wins over its own loaded 11.
        QCOMPARE(items(*m.db, QStringLiteral("S")),
                 QStringLiteral("01021001:9:110;01021002:5:77;01021003:-:0;01021004:2:10"));
        // Choice 0 takes the analysis without loading: 100 x 1.5 = 150. Adding the 10 percent
        // would have given 165.
        tools.CopyAnalysisPricesToItems(0, chosen({w1}), true, QStringLiteral("1.5"), QString());
        QCOMPARE(items(*m.db, QStringLiteral("S")),
                 QStringLiteral("01021001:9:150;01021002:5:77;01021003:-:0;01021004:2:10"));
        QCOMPARE(outcome(m, [&] { tools.CopyAnalysisPricesToItems(std::nullopt, everything(), false, QString(), QString()); }),
                 QStringLiteral("נא לבחור מחיר להעתקה."));
        // From here on S is past preparation. Prices can no longer be copied, while the remark and
        // the loadings below still go through.
        m.db->exec(QStringLiteral("UPDATE nuk.Tpr SET Status=2 WHERE Tpr='S'"));
        QCOMPARE(outcome(m, [&] { tools.CopyAnalysisPricesToItems(0, everything(), false, QString(), QString()); }),
                 QStringLiteral("ניתן להעתיק מחירים רק בחוזה בסטטוס - הכנה."));

        // A remark onto the resource's lines of the chosen items.
        tools.CopyResourceRemark(QStringLiteral("M1"), QStringLiteral("it's poured"), chosen({w2}));
        // The apostrophe must arrive as typed. Wall has a line of the same resource, but it was
        // not chosen and stays without a remark.
        QCOMPARE(rows(*m.db, QStringLiteral("Sa||':'||COALESCE(Rem,'-')"), QStringLiteral("nuk.ctBpraz WHERE Tpr='S'")),
                 QStringLiteral("01021001:-;01021002:it's poured"));

        // Loadings: empty means 0; a text that is no number is refused.
        tools.UpdateLoadings(QString(), chosen({w1}));
        tools.UpdateLoadings(QStringLiteral("12.5"), chosen({w2}));
        QCOMPARE(outcome(m, [&] { tools.UpdateLoadings(QStringLiteral("x"), everything()); }),
                 QStringLiteral("אחוז העמסה: \"x\" אינו מספר."));
        // Wall went from 10 to 0 through the empty text and Floor took 12.5. Door and Roof still
        // show the 10 set earlier, which proves that the refused call for every item wrote
        // nothing.
        QCOMPARE(rows(*m.db, QStringLiteral("Sa||':'||") + num("BprazFac"), QStringLiteral("nuk.ctKK WHERE Tpr='S'")),
                 QStringLiteral("01021001:0;01021002:12.5;01021003:10;01021004:10"));
    }
    // An item's lines: updated from basic × factors, basic from updated.
    void analysisLines()
    {
        ToolsTestModule m;
        seed(*m.db);
        m.stand(QStringLiteral("P1"), QStringLiteral("S"));
        m.db->exec(QStringLiteral("INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc,UpdatedKam,UpdatedPrc) VALUES "
                                  "('P1','S','01021001','M1',3,10,Null,Null),('P1','S','01021001','M2',2,7,5,Null),"
                                  "('P1','S','01021002','M1',1,1,Null,Null)"));
        TInContractTools tools(*m.dm);
        const QString lines = QStringLiteral("Sa||':'||Mash||':'||") + num("Kam") + QStringLiteral("||':'||") + num("Prc")
                              + QStringLiteral("||':'||") + num("UpdatedKam") + QStringLiteral("||':'||") + num("UpdatedPrc");
        tools.UpdateAnalysisLines(w1, false, true, true, QStringLiteral("1.15"), QStringLiteral("1"), true, QStringLiteral("1.1"),
                                  QString());
        // 3 x 1.15 = 3.45 must come out as 3.5 at 1 digit; a product that slipped just below 3.45
        // would give 3.4. M2's earlier updated 5 is overwritten with 2 x 1.15 = 2.3, and the other
        // item is untouched.
        QCOMPARE(rows(*m.db, lines, QStringLiteral("nuk.ctBpraz WHERE Tpr='S'")),
                 QStringLiteral("01021001:M1:3:10:3.5:11;01021001:M2:2:7:2.3:7.7;01021002:M1:1:1:-:-"));
        // Updated into basic: an empty updated value reads the basic one.
        m.db->exec(QStringLiteral("UPDATE nuk.ctBpraz SET UpdatedPrc=Null WHERE Mash='M2'"));
        // The opposite direction, with both quantity and price switched on and no factors.
        tools.UpdateAnalysisLines(w1, true, false, true, QString(), QString(), true, QString(), QString());
        // M1's basic figures become 3.5 and 11. M2's updated price is empty, so its basic price
        // stays 7 and the updated one stays empty; it is not filled in on the way.
        QCOMPARE(rows(*m.db, lines, QStringLiteral("nuk.ctBpraz WHERE Tpr='S'")),
                 QStringLiteral("01021001:M1:3.5:11:3.5:11;01021001:M2:2.3:7:2.3:-;01021002:M1:1:1:-:-"));
        // Updated into updated without a factor would change nothing, so it is refused; with a
        // factor the same pair would be allowed.
        QCOMPARE(outcome(m, [&] { tools.UpdateAnalysisLines(w1, true, true, true, QString(), QString(), false, QString(),
                                                            QString()); }),
                 QStringLiteral("נא לבחור מקור ויעד שונים, או מקדם."));
        QCOMPARE(outcome(m, [&] { tools.UpdateAnalysisLines(w1, false, true, true, QStringLiteral("x"), QString(), false,
                                                            QString(), QString()); }),
                 QStringLiteral("הכפל כמות: המקדם \"x\" אינו מספר."));
    }

    // Subcontractor prices into one analysis line's updated quantity: the
    // chosen items' prices as they stand, added up or averaged; none chosen
    // writes nothing.
    void subcontractorPrices_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<bool>("average");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("message");
        // Each entry is contract and code joined by a colon. The two come from different
        // contracts, so a price must be looked up by both parts.
        const QStringList two{QStringLiteral("T:01021001"), QStringLiteral("SS:01021002")};
        // 100 from T and 1 from SS replace the updated quantity of 5 by 101; the basic 2 and the
        // price 7 do not change.
        QTest::newRow("two added") << two << false << QStringLiteral("01021001:M2:2:7:101") << QString();
        QTest::newRow("two averaged") << two << true << QStringLiteral("01021001:M2:2:7:50.5") << QString();
        // The empty price counts as 0 but still counts as an item: (100 + 0) / 2 = 50. Leaving it
        // out of the average would give 100.
        QTest::newRow("an empty price counts") << QStringList{QStringLiteral("T:01021001"), QStringLiteral("T:01021009")}
                                               << true << QStringLiteral("01021001:M2:2:7:50") << QString();
        QTest::newRow("none") << QStringList() << false << QStringLiteral("01021001:M2:2:7:5")
                              << QStringLiteral("נא לסמן סעיפי קבלן משנה.");
        // The first item exists and the second does not. The price that was found is not written
        // on its own: the line keeps its 5.
        QTest::newRow("gone") << QStringList{QStringLiteral("T:01021001"), QStringLiteral("T:01021077")} << false
                              << QStringLiteral("01021001:M2:2:7:5")
                              << QStringLiteral("סעיף קבלן משנה 02.1.077 בתת פרויקט T אינו קיים עוד.");
    }

    void subcontractorPrices()
    {
        QFETCH(QStringList, chosen);
        QFETCH(bool, average);
        QFETCH(QString, line);
        QFETCH(QString, message);
        ToolsTestModule m;
        seed(*m.db);
        m.stand(QStringLiteral("P1"), QStringLiteral("S"));
        // Item 01021009 loses its price for the averaging case. A second line, of M1, stands in
        // the same item so that a write reaching beyond M2 would be seen.
        m.db->exec(QStringLiteral("UPDATE nuk.ctKK SET Prc=Null WHERE Tpr='T' AND Sa='01021009';"
                                  "INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc,UpdatedKam) VALUES "
                                  "('P1','S','01021001','M2',2,7,5),('P1','S','01021001','M1',1,1,Null)"));
        QList<std::pair<QString, QString>> rowsChosen;
        // Splits each entry at its first colon back into contract and code.
        for (const QString &c : chosen)
            rowsChosen.append({c.section(QLatin1Char(':'), 0, 0), c.section(QLatin1Char(':'), 1)});
        TInContractTools tools(*m.dm);
        QCOMPARE(outcome(m, [&] { tools.PullSubcontractorPrices(w1, QStringLiteral("M2"), rowsChosen, average); }),
                 message);
        // Only the chosen line changes.
        QCOMPARE(analysis(*m.db, QStringLiteral("S")), QStringLiteral("01021001:M1:1:1:-;") + line);
    }
};

// Runs the slots in the order they are declared; each one seeds a database module of its own, so
// none depends on what another wrote.
QTEST_MAIN(tst_InContractTools)
#include "tst_InContractTools.moc"

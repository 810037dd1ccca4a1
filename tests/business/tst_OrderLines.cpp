/*
 * Checks the order-line rules: status texts and colours, numbering of new supplier items, the link
 * from item to expense item, quantity limits and the logo path. Status cases are pure function
 * calls, while the others open their own test database. The quantity cases combine a fixed stock
 * of deliveries and orders from quantityFixture() with allotments built from short specs, then
 * compare both the messages caught and whether the check aborted. Since the expected figures are
 * sums over that fixture, changing one of its quantities shifts many cases at once.
 */
#include "business/OrderLines.h"
#include "business/OrderQuantityControl.h"
#include "core/data/NukDatabase.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "tests/core/lib/MessageCatcher.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

namespace {

// Item I1 (group 7) of project P1 this month: 10 delivered (20 supplier
// units at 2 a unit), an open site order of 5 (line 1), an order older than
// the day it counts (line 2) and a delivered order (line 3), both ignored.
void quantityFixture(TNukDatabase *d)
{
    // One statement at a time: a failing later statement of a batch would
    // pass unnoticed.
    const QStringList statements = QStringLiteral(
        "INSERT INTO Pr (Pr, Teur) VALUES ('P1', 'Tower');"
        "INSERT INTO ItemsNukGrpsDet (Grp, Item) VALUES (7, 'I1');"
        "INSERT INTO Tm (Pr, Spk, Tm, Tar) VALUES ('P1', -1001, 'T1', date_trunc('month', LOCALTIMESTAMP) + INTERVAL '2 days');"
        "INSERT INTO TmDet (Pr, Spk, Tm, Ln, ItemNuk, Kam, ItemNukFac, Ord) VALUES "
        "('P1', -1001, 'T1', 1, 'I1', 20, 2, 3), ('P1', -1001, 'T1', 2, 'I9', 50, 1, NULL);"
        "INSERT INTO Zudevu (Ord, Pr, ItemNuk, KamAtar, TarOrderAtar) VALUES "
        "(1, 'P1', 'I1', 5, LOCALTIMESTAMP), (2, 'P1', 'I1', 100, LOCALTIMESTAMP - INTERVAL '3 days'),"
        "(3, 'P1', 'I1', 10, LOCALTIMESTAMP);"
        "INSERT INTO BakaraMon (Pr, ItemGrp, IsGrp, Mon, Kam) VALUES "
        "('P1', 'I1', 0, date_trunc('month', LOCALTIMESTAMP) - INTERVAL '1 month' + INTERVAL '14 days', 10),"
        "('P1', 'I1', 0, date_trunc('month', LOCALTIMESTAMP) + INTERVAL '14 days', 8)").split(QLatin1Char(';'));
    // Splitting at semicolons works because no value above contains one, and the last statement
    // has no closing semicolon, so no empty statement is run.
    for (const QString &statement : statements) {
        try {
            ExecSql(d, statement);
        } catch (const NukError &e) {
            // QFAIL marks the running test as failed and ends the seeding here, leaving the later
            // statements unrun.
            QFAIL(qPrintable(e.message()));
        }
    }
}

} // namespace

// The class keeps no database between tests, so the slots do not depend on each other's rows or on
// their order.
class tst_OrderLines : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void statusLook_data();
    void statusLook();
    void nextSupplierItemCode_data();
    void nextSupplierItemCode();
    void itemExpenseItem();
    void quantityLimits_data();
    void quantityLimits();
    void logoAsLocalFile();
};

void tst_OrderLines::statusLook_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("approved");
    QTest::addColumn<bool>("equipment");
    QTest::addColumn<bool>("price");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("font");
    const QColor white(255, 255, 255), black(0, 0, 0);
    // Status 0 is shown as status 1. In status 1 the text turns to approved when both flags are
    // set; one approval alone still reads as new.
    QTest::newRow("0 counts as 1, new") << 0 << false << false << false << "חדש" << QColor(128, 0, 0) << white;
    QTest::newRow("1 approved twice") << 1 << true << true << false << "מאושר" << QColor(255, 0, 0) << white;
    QTest::newRow("1 approved once") << 1 << true << false << false << "חדש" << QColor(128, 0, 0) << white;
    // A price changes just the background of an approved line, from red (255,0,0) to orange
    // (255,128,0); the text and the font stay the same.
    QTest::newRow("1 with a price") << 1 << true << true << true << "מאושר" << QColor(255, 128, 0) << white;
    // The font turns black on the light yellow and green backgrounds of statuses 2 and 3, and is
    // white again on the dark green of status 4.
    QTest::newRow("2 ordered") << 2 << false << false << true << "הוזמן" << QColor(255, 255, 0) << black;
    QTest::newRow("3 received") << 3 << false << false << false << "התקבל" << QColor(0, 255, 0) << black;
    QTest::newRow("4 paid") << 4 << false << false << false << "שולם" << QColor(0, 128, 0) << white;
}

void tst_OrderLines::statusLook()
{
    QFETCH(int, status);
    QFETCH(bool, approved);
    QFETCH(bool, equipment);
    QFETCH(bool, price);
    QFETCH(QString, text);
    QFETCH(QColor, background);
    QFETCH(QColor, font);
    QCOMPARE(ZudevUtatusText(status, approved, equipment), text);
    QCOMPARE(ZudevUtatusColor(status, approved, equipment, price), background);
    QCOMPARE(ZudevUtatusFontColor(status, approved), font);
}

void tst_OrderLines::nextSupplierItemCode_data()
{
    QTest::addColumn<QString>("codes");
    QTest::addColumn<QString>("expected");
    // The number after the largest code is used: 41 gives 42, written with a minus and eight
    // digits.
    QTest::newRow("largest -00000041") << "-00000041,-00000007" << "-00000042";
    // Codes compare by their characters: a catalogue code is the largest.
    QTest::newRow("next code taken") << "5,-00000006" << "-90000006";
    QTest::newRow("the taken one is the next") << "-00000041,-00000009" << "-00000042";
    QTest::newRow("no items") << "" << "-00000001";
    // "-ABC" sorts above "-00000041" and holds no number to count on from, so the result is empty
    // and callers must be ready for that.
    QTest::newRow("largest is no number") << "-00000041,-ABC" << "";
}

void tst_OrderLines::nextSupplierItemCode()
{
    QFETCH(QString, codes);
    QFETCH(QString, expected);
    TestDatabase db;
    // Skipping empty parts matters for the case without items: splitting an empty text would
    // otherwise give one empty part and insert an item with an empty code.
    for (const QString &code : codes.split(QLatin1Char(','), Qt::SkipEmptyParts))
        ExecSql(db.descriptor(), QStringLiteral("INSERT INTO ItemsSpk (Spk, Item) VALUES (-1001, '%1')").arg(code));
    // A higher code of another supplier must not count; if it did, the results would follow 500
    // instead of the codes of -1001.
    ExecSql(db.descriptor(), QStringLiteral("INSERT INTO ItemsSpk (Spk, Item) VALUES (-1002, '-00000500')"));
    QCOMPARE(NextSupplierItemCode(db.descriptor(), -1001), expected);
}

void tst_OrderLines::itemExpenseItem()
{
    TestDatabase db;
    TNukDatabase *d = db.descriptor();
    // An item with no link gives an empty text and a factor of 0, not an error.
    QCOMPARE(GetItemNukMash(d, QStringLiteral("I1")), QString());
    QCOMPARE(GetItemNukMashFac(d, QStringLiteral("I1")), 0.0);
    SaveItemNukToMash(d, QStringLiteral("I1"), QString(), 2); // no expense item: nothing
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM ItemsNukToMash")).toInt(), 0);
    SaveItemNukToMash(d, QStringLiteral("I1"), QStringLiteral("M1"), 2.5);
    QCOMPARE(GetItemNukMash(d, QStringLiteral("I1")), QStringLiteral("M1"));
    QCOMPARE(GetItemNukMashFac(d, QStringLiteral("I1")), 2.5);
    // An item that has an expense item keeps it.
    SaveItemNukToMash(d, QStringLiteral("I1"), QStringLiteral("M2"), 4);
    QCOMPARE(GetItemNukMash(d, QStringLiteral("I1")), QStringLiteral("M1"));
    QCOMPARE(GetItemNukMashFac(d, QStringLiteral("I1")), 2.5);
}

void tst_OrderLines::quantityLimits_data()
{
    // In a spec, k turns on the overall check, m the cumulative one and h the monthly one. The
    // mode for the kind of order decides the outcome: 1 reports and aborts, 2 reports and lets the
    // order pass, 3 does neither.
    QTest::addColumn<QString>("itemAllotment"); // "Kam checks(k,m,h) siteMode supplierMode", "" = none
    QTest::addColumn<QString>("groupAllotment");
    QTest::addColumn<bool>("supplierOrder");
    QTest::addColumn<int>("line"); // 0 = a new line
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("aborted");
    // Takes the figures as already formatted text, since the messages show group separators, as in
    // 2,015.
    const auto total = [](const char *used, const char *allotted) {
        return QStringLiteral("כמות הזמנה כללית - %1 חורגת מכמות הקצבה - %2").arg(QLatin1String(used), QLatin1String(allotted));
    };
    // The fixture already uses 15: 10 delivered plus the open order of 5. A new line of 4 makes
    // 19, within 20; a line of 6 makes 21, which is over.
    QTest::newRow("within the total") << "20 k 1 1" << "" << false << 0 << 4.0 << QStringList{} << false;
    QTest::newRow("over the total, blocking") << "20 k 1 1" << "" << false << 0 << 6.0 << QStringList{total("21", "20")}
                                              << true;
    QTest::newRow("a changed line counts its difference")
        << "20 k 1 1" << "" << false << 1 << 10.0 << QStringList{} << false;
    QTest::newRow("over the total, warning") << "20 k 2 2" << "" << false << 0 << 6.0 << QStringList{total("21", "20")}
                                             << false;
    QTest::newRow("mode 3 checks nothing") << "20 k 3 3" << "" << false << 0 << 600.0 << QStringList{} << false;
    // This case and the next share the allotment "20 k 3 1" and differ in the kind of order: a
    // site order follows the first mode, 3, and a supplier order the second, 1.
    QTest::newRow("site order unchecked") << "20 k 3 1" << "" << false << 0 << 600.0 << QStringList{} << false;
    QTest::newRow("supplier order blocked") << "20 k 3 1" << "" << true << 0 << 600.0
                                            << QStringList{total("615", "20")} << true;
    // The limit is not the 99 of the allotment but the sum of the BakaraMon rows up to this month,
    // 10 + 8 = 18. The use is 15 + 4 = 19.
    QTest::newRow("cumulative to this month")
        << "99 m 2 2" << "" << false << 0 << 4.0
        << QStringList{QStringLiteral("כמות הזמנה מצטברת - 19 חורגת מכמות הקצבה - 18")} << false;
    // Here the limit is this month's row alone, 8, against 15 + 1 = 16.
    QTest::newRow("this month") << "99 h 2 2" << "" << false << 0 << 1.0
                                << QStringList{QStringLiteral("כמות הזמנה חודשית - 16 חורגת מכמות הקצבה - 8")} << false;
    // A warning for the item does not end the check: the group is tested next and adds its own
    // message, so the order of the list matters.
    QTest::newRow("item first, then its group")
        << "20 k 2 2" << "1800 k 2 2" << false << 0 << 2000.0 << QStringList{total("2,015", "20"), total("2,015", "1,800")}
        << false;
    // No item allotment exists, so the group's 18 is the limit: 15 + 4.5 = 19.5. Item I1 reaches
    // group 7 through ItemsNukGrpsDet.
    QTest::newRow("group alone, blocking") << "" << "18 k 1 1" << false << 0 << 4.5
                                           << QStringList{total("19.5", "18")} << true;
}

void tst_OrderLines::quantityLimits()
{
    QFETCH(QString, itemAllotment);
    QFETCH(QString, groupAllotment);
    QFETCH(bool, supplierOrder);
    QFETCH(int, line);
    QFETCH(double, quantity);
    QFETCH(QStringList, messages);
    QFETCH(bool, aborted);
    TestDatabase db;
    TNukDatabase *d = db.descriptor();
    quantityFixture(d);
    // Writes one Bakara row from a spec such as "20 k 1 1", with parts split at blanks: quantity,
    // check letters, site mode, supplier mode. An empty spec writes no row, which means no
    // allotment for that key.
    const auto allot = [&](const QString &spec, const QString &key, int isGroup) {
        if (spec.isEmpty())
            return;
        const QStringList p = spec.split(QLatin1Char(' '));
        ExecSql(d, QStringLiteral("INSERT INTO Bakara (Pr, ItemGrp, IsGrp, Kam, Klali, Miztaber, Hodshi, StopOrderAtar, "
                                  "StopZudevUpk) VALUES ('P1', '%1', %2, %3, %4, %5, %6, %7, %8)")
                       .arg(key)
                       .arg(isGroup)
                       .arg(p[0])
                       .arg(p[1].contains(QLatin1Char('k')) ? 1 : 0)
                       .arg(p[1].contains(QLatin1Char('m')) ? 1 : 0)
                       .arg(p[1].contains(QLatin1Char('h')) ? 1 : 0)
                       .arg(p[2], p[3]));
    };
    allot(itemAllotment, QStringLiteral("I1"), 0);
    allot(groupAllotment, QStringLiteral("7"), 1);
    // Must exist before the check runs, so that its messages are collected for comparison.
    MessageCatcher catcher;
    bool stopped = false;
    try {
        // The date is left empty, and the expected monthly limits are those of the current month,
        // for which the fixture writes its rows.
        CheckOrderQuantityLimits(d, QStringLiteral("P1"), QStringLiteral("I1"), QDateTime(), supplierOrder, quantity, line);
    } catch (const NukAbort &) {
        stopped = true;
    }
    QCOMPARE(catcher.texts, messages);
    QCOMPARE(stopped, aborted);
}

void tst_OrderLines::logoAsLocalFile()
{
    TestDatabase db;
    TNukDatabase *d = db.descriptor();
    ExecSql(d, QStringLiteral("INSERT INTO Pr (Pr, Teur) VALUES ('P1', 'Tower')"));
    ExecSql(d, QStringLiteral("UPDATE Setup SET PageLogo=NULL"));
    // The qualified name matters: tst_ProjectLookups calls a function of the same name without it.
    // With no logo in Setup the result is an empty text.
    QCOMPARE(OrdersProgram::GetProjectPageLogo(d, QStringLiteral("P1")), QString());
    // Without the web file store the stored path is the local file.
    ExecSql(d, QStringLiteral("UPDATE Setup SET PageLogo='/srv/logos/tower.png'"));
    QCOMPARE(OrdersProgram::GetProjectPageLogo(d, QStringLiteral("P1")), QStringLiteral("/srv/logos/tower.png"));
}

QTEST_MAIN(tst_OrderLines)
#include "tst_OrderLines.moc"

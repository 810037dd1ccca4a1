/*
 * Checks index look-up, the linking of amounts to an index or basket, base descriptions turned
 * into dates, and the update of stored values from a service. The database tests each fill their
 * own TestDatabase, call the library through its descriptor, and read the tables back with SQL.
 * FakePrompt stands in for the user and FakeService for the network, so answers are set before the
 * call and what was asked is read after it. The library keeps its language, asking mode and prompt
 * in globals; init() resets them before each test, so a test may change them without putting them
 * back.
 */
#include "MessageCatcher.h"
#include "core/data/NukDatabase.h"
#include "core/lib/MddLib.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <QUrl>

namespace {

QDateTime day(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

// Index 7 (monthly, base factors 1 from 2019 and 1.2 from 2023), 8 (monthly,
// no factors), basket 9 of 7 (60%) and 8 (40%), 12 (by date).
void fillIndexes(TestDatabase &db)
{
    // IsHodshi marks a monthly index and IsSal a basket. The values below follow this: monthly
    // ones are dated the 15th, the one by date carries its real day.
    db.exec(QStringLiteral("INSERT INTO nuk.Mdd (Mdd,Teur,IsHodshi,IsSal) VALUES (7,'Building',1,0),"
                           "(8,'Consumer',1,0),(9,'Basket',1,1),(12,'Daily',0,0)"));
    db.exec(QStringLiteral("INSERT INTO nuk.MddSalDet (Sal,Mdd,Ahuz) VALUES (9,7,60),(9,8,40)"));
    db.exec(QStringLiteral("INSERT INTO nuk.MddVal (Mdd,Tar,Val) VALUES (7,'2022-06-15',100),(7,'2024-01-15',110),"
                           "(8,'2022-06-15',200),(8,'2024-01-15',190),(12,'2024-01-03',50)"));
    // A factor holds from its FromTar until the next row: June 2022 falls under 1, January 2024
    // under 1.2.
    db.exec(QStringLiteral("INSERT INTO nuk.MddAverage (Mdd,Teur,FromTar,Fac) VALUES "
                           "(7,'2018 ממוצע','2019-01-15',1),(7,'2022 ממוצע','2023-01-15',1.2)"));
}

// Gives the same prepared answer however often it is asked, and keeps the questions for
// comparison.
class FakePrompt : public TIndexValuePrompt
{
public:
    // In order: whether the user accepted, the text typed, and whether to store it.
    TIndexValueAnswer answer;
    QStringList texts;
    TIndexValueAnswer ask(const QString &text) override
    {
        texts << text;
        return answer;
    }
};

// Answers per series code; records the addresses asked.
class FakeService : public TIndexServiceClient
{
public:
    QMap<QString, QByteArray> answers;
    QStringList urls;
    QByteArray GetText(const QString &url) override
    {
        // Recorded before the possible throw, so failed requests count in urls too.
        urls << url;
        // Takes the value of the first query item: id=120010&format=json gives 120010. The id must
        // therefore stay first in the address.
        const QString code = QUrl(url).query().section(QLatin1Char('&'), 0, 0).section(QLatin1Char('='), 1);
        // A code without a prepared answer acts as a failed download, which is how a test gets a
        // timeout.
        if (!answers.contains(code))
            throw NukError(QStringLiteral("Timeout was reached"));
        return answers.value(code);
    }
};

} // namespace

class tst_MddLib : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        AskForMissingIndexValue = true;
        OldSystemIndexMode = false;
        // missingValue() installs the address of a local FakePrompt; clearing it here keeps the
        // next test from calling a prompt that is gone.
        SetIndexValuePrompt(nullptr);
        // The messages are compared in English. The "updated" lines of the log are Hebrew even so.
        HebrewInterface = false;
    }
    void linkedAmounts_data();
    void linkedAmounts();
    void basketWithZeroBaseValue();
    void missingValue();
    void baseDescriptionToDate_data();
    void baseDescriptionToDate();
    void autoUpdate();
    void autoUpdateOnlyWhenDue();
};

// For a plain index the expected figure is its value at the date, restated in the base in force at
// the rebase date; the 1000 passed in plays no part. Only the basket row starts from it: member 7
// goes from 83.33 to 110, up 32%, and 60% of that is 19.2; member 8 falls 5%, and 40% of that is
// -2. Together 17.2%, so 1172.
void tst_MddLib::linkedAmounts_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QDateTime>("rebase");
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<double>("expected");
    QTest::newRow("monthly, same base") << 7 << day(2022, 6, 15) << day(2022, 6, 15) << 100.0;
    // Kept in the 2018 base (factor 1), asked in the 2022 base (1.2).
    QTest::newRow("base change") << 7 << day(2024, 1, 15) << day(2022, 6, 15) << 100.0 / 1.2;
    // From the later base back to the earlier the value is multiplied: 110 * 1.2 = 132.
    QTest::newRow("later base to earlier") << 7 << day(2022, 6, 15) << day(2024, 1, 15) << 110.0 * 1.2;
    // With no factor rows the rebase date changes nothing.
    QTest::newRow("no factors") << 8 << day(2024, 1, 15) << day(2022, 6, 15) << 200.0;
    QTest::newRow("by date") << 12 << day(2024, 1, 3) << day(2024, 1, 3) << 50.0;
    // Basket of 1000 at June 2022: 60% of member 7's change, both values in
    // the base of January 2024 (100 / 1.2 then 110), and 40% of member 8's
    // (200 then 190).
    QTest::newRow("basket") << 9 << day(2024, 1, 15) << day(2024, 1, 15)
                            << 1000.0 * (1 + (60 * (110 - 100 / 1.2) / (100 / 1.2) + 40 * (190.0 - 200) / 200) / 100);
}

void tst_MddLib::linkedAmounts()
{
    QFETCH(int, index);
    QFETCH(QDateTime, rebase);
    QFETCH(QDateTime, date);
    QFETCH(double, expected);
    TestDatabase db;
    fillIndexes(db);
    const double amount = IndexLinkedAmount(db.descriptor(), index, false, rebase, 1000, day(2022, 6, 15), date);
    // The figures come from divisions such as 100 / 1.2, so a small tolerance is allowed; 17
    // digits show the exact double on failure.
    QVERIFY2(qAbs(amount - expected) < 1e-9, qPrintable(QString::number(amount, 'g', 17)));
    // A factor stored as 0 counts as 1.
    db.exec(QStringLiteral("UPDATE nuk.MddAverage SET Fac=0"));
    QCOMPARE(IndexFactorAt(db.descriptor(), 7, day(2024, 1, 15)), 1.0);
    // Index 8 has no factor rows at all, and that counts as 1 as well.
    QCOMPARE(IndexFactorAt(db.descriptor(), 8, day(2024, 1, 15)), 1.0);
}

void tst_MddLib::basketWithZeroBaseValue()
{
    TestDatabase db;
    fillIndexes(db);
    // This value is the divisor of member 8's change, so the basket cannot be worked out.
    db.exec(QStringLiteral("UPDATE nuk.MddVal SET Val=0 WHERE Mdd=8 AND Tar='2022-06-15'"));
    try {
        IndexLinkedAmount(db.descriptor(), 9, false, day(2024, 1, 15), 1000, day(2022, 6, 15), day(2024, 1, 15));
        QFAIL("no error");
    } catch (const NukError &e) {
        // The message names the member at fault and the base month, not the basket.
        QCOMPARE(e.message(), QStringLiteral("The value of index Consumer at the basket's base date 6/22 is 0: "
                                             "the basket's change cannot be computed."));
    }
}

void tst_MddLib::missingValue()
{
    TestDatabase db;
    fillIndexes(db);
    TDatabase *d = db.descriptor();
    try {
        // The false says not to ask, so a missing value is an error at once.
        IndexValue(d, 7, false, day(2025, 3, 15), day(2025, 3, 15));
        QFAIL("no error");
    } catch (const NukError &e) {
        QCOMPARE(e.message(), QStringLiteral("NoMdd_There Is No Value In Index Building For Month 3/25"));
    }

    FakePrompt prompt;
    SetIndexValuePrompt(&prompt);
    prompt.answer = {true, QStringLiteral("105.5"), true};
    // Now asking is allowed: the typed text comes back as a number and, since the answer says to
    // store it, is written to MddVal.
    QCOMPARE(IndexValue(d, 12, true, day(2025, 3, 4), day(2025, 3, 4)), 105.5);
    // An index by date is named with its full day, where a monthly one shows 3/25.
    QCOMPARE(prompt.texts, QStringList{"There Is No Value In Index Daily For Date 04/03/2025"});
    QCOMPARE(db.value(QStringLiteral("SELECT Val FROM nuk.MddVal WHERE Mdd=12 AND Tar='2025-03-04'")).toDouble(), 105.5);
    // Typed again: the stored row is updated, not doubled.
    SetIndexValue(d, 12, 106, day(2025, 3, 4));
    // Count and highest value in one string: 1/106 means a single row that holds the new value.
    QCOMPARE(db.value(QStringLiteral("SELECT COUNT(*)||'/'||MAX(Val) FROM nuk.MddVal WHERE Mdd=12 AND Tar='2025-03-04'"))
                 .toString(),
             QStringLiteral("1/106"));

    prompt.answer = {true, QStringLiteral("7"), false};
    QCOMPARE(IndexValue(d, 8, true, day(2025, 3, 15), day(2025, 3, 15)), 7.0);
    // The value was used once but not stored: with no row the query gives null.
    QVERIFY(db.value(QStringLiteral("SELECT Val FROM nuk.MddVal WHERE Mdd=8 AND Tar='2025-03-15'")).isNull());

    // Text that is no number must raise an error, not count as 0.
    prompt.answer = {true, QStringLiteral("abc"), true};
    QVERIFY_THROWS_EXCEPTION(NukError, IndexValue(d, 8, true, day(2025, 3, 15), day(2025, 3, 15)));
    // Refusing the question has its own message, which is why the text is compared here and not
    // just the type of the error.
    prompt.answer = {false, QString(), true};
    try {
        IndexValue(d, 8, true, day(2025, 3, 15), day(2025, 3, 15));
        QFAIL("no error");
    } catch (const NukError &e) {
        QCOMPARE(e.message(), QStringLiteral("Index Value Required."));
    }

    // A user who may not change indexes is told whom to ask.
    AskForMissingIndexValue = false;
    // Routes messages to the message form. The catcher must exist before the look-up, which blocks
    // while the box is open.
    InstallMessageBoxes();
    MessageCatcher catcher;
    // The prompt is still installed, but the flag above wins: the user sees a message and the call
    // ends in NukAbort instead of NukError.
    QVERIFY_THROWS_EXCEPTION(NukAbort, IndexValue(d, 8, true, day(2025, 3, 15), day(2025, 3, 15)));
    QCOMPARE(catcher.texts, QStringList{"There Is No Value In Index Consumer For Month 3/25, Please contact the "
                                        "system administrator."});
}

void tst_MddLib::baseDescriptionToDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");
    // The date is the 15th of the month after the one named: January 2023 gives 15 February 2023.
    QTest::newRow("january") << "2023 ינואר" << QDate(2023, 2, 15);
    QTest::newRow("july") << "2022 יולי" << QDate(2022, 8, 15);
    // December runs over into the next year.
    QTest::newRow("december") << "2020 דצמבר" << QDate(2021, 1, 15);
    // Without a month name December is taken, so 2018 gives 15 January 2019.
    QTest::newRow("no month is december") << "2018 ממוצע" << QDate(2019, 1, 15);
    QTest::newRow("digits of the first word") << "ב-2010 נובמבר" << QDate(2010, 12, 15);
    // The year is looked for in the first word only. An invalid date in this column means that an
    // error is expected.
    QTest::newRow("no year") << "ממוצע 2018" << QDate();
}

void tst_MddLib::baseDescriptionToDate()
{
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    if (!expected.isValid())
        QVERIFY_THROWS_EXCEPTION(NukError, BaseDescriptionToDate(text));
    else
        QCOMPARE(BaseDescriptionToDate(text), expected);
}

// prevBase goes in as ready JSON, so it must be a complete array. The month is fixed at March
// 2026, which the callers' dates must match.
static QByteArray answerJson(double current, const QString &currentBase, const QByteArray &prevBase)
{
    return QStringLiteral("{\"month\":[{\"code\":1,\"date\":[{\"year\":2026,\"month\":3,"
                          "\"currBase\":{\"baseDesc\":\"%1\",\"value\":%2},\"prevBase\":%3}]}]}")
        .arg(currentBase, QString::number(current), QString::fromUtf8(prevBase))
        .toUtf8();
}

void tst_MddLib::autoUpdate()
{
    TestDatabase db;
    // One index per case: 7 takes the current base, 8 names an earlier one, 10 gets no answer, 11
    // an answer that is not JSON, 13 an answer without data, and 14 has no code and is not asked.
    db.exec(QStringLiteral("INSERT INTO nuk.Mdd (Mdd,Teur,IsHodshi,Cbs_Code,Cbs_Base) VALUES "
                           "(7,'Building',1,120010,NULL),(8,'Consumer',1,120020,'2020 ממוצע'),"
                           "(10,'Silent',1,999,NULL),(11,'Garbled',1,555,NULL),(13,'Empty',1,444,NULL),"
                           "(14,'By hand',1,NULL,NULL)"));
    // An old value for the same month, there to be overwritten.
    db.exec(QStringLiteral("INSERT INTO nuk.MddVal (Mdd,Tar,Val) VALUES (7,'2026-03-15',1)"));
    // Each coeff leads from that base to the next newer one. Starting from 1 for 2018, the 2020
    // factor is 1 * 1.05 = 1.05 and the 2022 factor 1.05 * 1.1 = 1.155.
    const QByteArray prev = QStringLiteral("[{\"baseDesc\":\"2020 ממוצע\",\"value\":110.1,\"coeff\":1.1},"
                                           "{\"baseDesc\":\"2018 ממוצע\",\"value\":115,\"coeff\":1.05}]")
                                .toUtf8();
    FakeService service;
    service.answers[QStringLiteral("120010")] = answerJson(105.2, QStringLiteral("2022 ממוצע"), prev);
    service.answers[QStringLiteral("120020")] = answerJson(99.9, QStringLiteral("2022 ממוצע"), prev);
    service.answers[QStringLiteral("555")] = "<html>busy</html>";
    service.answers[QStringLiteral("444")] = "{\"month\":[]}";
    QStringList log;
    // The false runs the update whether or not it is due; with true the settings decide, as in
    // autoUpdateOnlyWhenDue().
    AutoUpdateIndexes(db.descriptor(), service, &log, false, QDate(2026, 3, 1));

    // The failed requests are counted too, so one failure does not stop the indexes after it.
    QCOMPARE(service.urls.size(), 5);
    QVERIFY2(service.urls.first().endsWith(QStringLiteral(
                 "/index/data/price?id=120010&format=json&download=false&last=2&coef=true"
                 "&startPeriod=03-2026&endPeriod=03-2026")),
             qPrintable(service.urls.first()));
    // The current base's value overwrites the stored one; the base named by
    // the index is taken from the earlier bases.
    QCOMPARE(db.value(QStringLiteral("SELECT Val FROM nuk.MddVal WHERE Mdd=7 AND Tar='2026-03-15'")).toDouble(), 105.2);
    // Index 8 names the 2020 base, so it gets 110.1 from the earlier bases and not the current
    // 99.9.
    QCOMPARE(db.value(QStringLiteral("SELECT Val FROM nuk.MddVal WHERE Mdd=8 AND Tar='2026-03-15'")).toDouble(), 110.1);
    // The chain of factors, oldest base first.
    QCOMPARE(db.value(QStringLiteral("SELECT string_agg(Teur||' '||to_char(FromTar,'YYYY-MM-DD')||' '||round(CAST(Fac "
                                     "AS numeric),4),'; ' ORDER BY FromTar) FROM nuk.MddAverage WHERE Mdd=7"))
                 .toString(),
             QStringLiteral("2018 ממוצע 2019-01-15 1.0000; 2020 ממוצע 2021-01-15 1.0500; 2022 ממוצע 2023-01-15 1.1550"));
    // An index tied to one named base gets no chain of factors.
    QCOMPARE(db.value(QStringLiteral("SELECT COUNT(*) FROM nuk.MddAverage WHERE Mdd=8")).toInt(), 0);
    QCOMPARE(db.value(QStringLiteral("SELECT COUNT(*) FROM nuk.MddVal WHERE Mdd IN (10,11,13)")).toInt(), 0);
    // Each failure: time, error, answer; the others are reported updated.
    QCOMPARE(log.filter(QStringLiteral("- עודכן")),
             (QStringList{"Building- עודכן", "Consumer- עודכן", "Empty- עודכן"}));
    QVERIFY(log.contains(QStringLiteral("Timeout was reached")));
    QVERIFY(log.contains(QStringLiteral("<html>busy</html>")));
    // One line for each of the three updated indexes and three lines for each of the two failures,
    // 9 in all. Empty counts as updated although it stored no value.
    QCOMPARE(log.size(), 3 + 2 * 3);

    // Run again: stored rows of the chain are kept, not doubled.
    AutoUpdateIndexes(db.descriptor(), service, nullptr, false, QDate(2026, 3, 1));
    // The second run also shows that the log may be left out.
    QCOMPARE(db.value(QStringLiteral("SELECT COUNT(*) FROM nuk.MddAverage WHERE Mdd=7")).toInt(), 3);
}

void tst_MddLib::autoUpdateOnlyWhenDue()
{
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO nuk.Mdd (Mdd,Teur,IsHodshi,Cbs_Code) VALUES (7,'Building',1,120010)"));
    // The settings are changed with UPDATE, which does nothing without a row.
    if (db.value(QStringLiteral("SELECT COUNT(*) FROM nuk.Setup")).toInt() == 0)
        db.exec(QStringLiteral("INSERT INTO nuk.Setup (Num) VALUES (1)"));
    FakeService service;
    db.exec(QStringLiteral("UPDATE nuk.Setup SET AutoMdd=0"));
    AutoUpdateIndexes(db.descriptor(), service, nullptr, true, QDate(2026, 3, 1));
    QVERIFY(service.urls.isEmpty());
    db.exec(QStringLiteral("UPDATE nuk.Setup SET AutoMdd=1"));
    // Marks the update as done today, so the next call must ask nothing although AutoMdd is on.
    SetAutoMddLastUpdate(db.descriptor());
    AutoUpdateIndexes(db.descriptor(), service, nullptr, true, QDate(2026, 3, 1));
    QVERIFY(service.urls.isEmpty());
    // Moves the mark back one day, which makes the update due again.
    db.exec(QStringLiteral("UPDATE nuk.Setup SET AutoMdd_LastUpdate=AutoMdd_LastUpdate-interval '1 day'"));
    AutoUpdateIndexes(db.descriptor(), service, nullptr, true, QDate(2026, 3, 1));
    // One index with a code and one month make one request.
    QCOMPARE(service.urls.size(), 1);
}

QTEST_MAIN(tst_MddLib)
#include "tst_MddLib.moc"

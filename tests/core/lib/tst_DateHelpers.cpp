/*
 * Exercises the date helpers in both directions: text parsed into a month or a date, and dates
 * turned back into text. The _data functions fill tables of inputs and expected values, and the
 * matching test function then runs once for each row. A parsed month is represented by its 15th
 * day, so the expected months all carry that day. The abort rows also depend on the global
 * HebrewInterface flag, which is set before parsing and put back to true afterwards.
 */
#include "MessageCatcher.h"

#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"

#include <QTest>

// Qt Test pairs the slots by name: it calls the one ending in _data first to build the table, then
// the one without the suffix for each row. Tests run in the order declared here.
class tst_DateHelpers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parseMonthText_data();
    void parseMonthText();
    void illegalMonthAborts_data();
    void illegalMonthAborts();
    void monthTexts();
    void dateTexts_data();
    void dateTexts();
    void yyyymmdd();
    void shortDates_data();
    void shortDates();
};

void tst_DateHelpers::parseMonthText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("month");
    QTest::newRow("mmyy") << "0324" << QDate(2024, 3, 15);
    QTest::newRow("mm/yy") << "03/24" << QDate(2024, 3, 15);
    QTest::newRow("m.yyyy") << "3.2024" << QDate(2024, 3, 15);
    QTest::newRow("mmyyyy") << "032024" << QDate(2024, 3, 15);
    // Two-digit years pivot between 50 and 51: 3/51 becomes March 1951, while 3/50 becomes March
    // 2050.
    QTest::newRow("window 51") << "3/51" << QDate(1951, 3, 15);
    QTest::newRow("window 50") << "3/50" << QDate(2050, 3, 15);
    QTest::newRow("window 00") << "12/00" << QDate(2000, 12, 15);
    QTest::newRow("first year") << "1/1900" << QDate(1900, 1, 15);
    QTest::newRow("last year") << "12/2100" << QDate(2100, 12, 15);
    // Empty text is not an error: it gives an invalid QDate without an abort, unlike the malformed
    // texts in illegalMonthAborts_data.
    QTest::newRow("empty") << "" << QDate();
}

void tst_DateHelpers::parseMonthText()
{
    QFETCH(QString, text);
    QTEST(ParseMonthText(text), "month");
}

void tst_DateHelpers::illegalMonthAborts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hebrew");
    QTest::addColumn<QString>("message");
    QTest::newRow("month 13, English") << "13/24" << false << "Illegal Month Format";
    QTest::newRow("month 13, Hebrew") << "13/24" << true << "חודש לא חוקי.";
    // This could be read as month 3 of year 24, but without a separator the month needs both
    // digits, as in 0324.
    QTest::newRow("no separator") << "324" << false << "Illegal Month Format";
    QTest::newRow("letters") << "ab/cd" << false << "Illegal Month Format";
    QTest::newRow("month 0") << "0/24" << false << "Illegal Month Format";
    QTest::newRow("negative year") << "3/-5" << false << "Illegal Month Format";
    QTest::newRow("signed year") << "3/+24" << false << "Illegal Month Format";
    QTest::newRow("five-digit year") << "3/10000" << false << "Illegal Month Format";
    QTest::newRow("five digits") << "3/20245" << false << "Illegal Month Format";
    // This row and the next lie one year outside the accepted range; its two ends, 1900 and 2100,
    // are rows in parseMonthText_data.
    QTest::newRow("year before 1900") << "3/1899" << false << "Illegal Month Format";
    QTest::newRow("year after 2100") << "3.2101" << false << "Illegal Month Format";
    QTest::newRow("three-digit year") << "3/100" << false << "Illegal Month Format";
}

void tst_DateHelpers::illegalMonthAborts()
{
    QFETCH(QString, text);
    QFETCH(bool, hebrew);
    // The flag decides the language of the message, so it must be set before the parser runs.
    HebrewInterface = hebrew;
    // Must exist before the parse, so that the message given on the way to NukAbort ends up in
    // texts.
    MessageCatcher catcher;
    QVERIFY_THROWS_EXCEPTION(NukAbort, ParseMonthText(text));
    QFETCH(QString, message);
    // Comparing the whole list also proves that exactly one message was given.
    QCOMPARE(catcher.texts, QStringList{message});
    // The flag is global, so it is put back for the rows and tests that follow.
    HebrewInterface = true;
}

void tst_DateHelpers::monthTexts()
{
    QCOMPARE(MonthYearStr(QDate(2024, 3, 15)), QStringLiteral("3/2024"));
    QCOMPARE(MonthYearShortStr(QDate(2024, 3, 15)), QStringLiteral("3/24"));
    QCOMPARE(MonthYearPaddedStr(QDate(2024, 3, 15)), QStringLiteral("03/24"));
    // QCOMPARE treats a null and an empty QString as equal, so these two lines only require that
    // no text comes back.
    QCOMPARE(MonthYearStr(QVariant()), QString());
    QCOMPARE(MonthYearShortStr(QVariant()), QString());
    QCOMPARE(CenturyYear(50), 2050);
    QCOMPARE(CenturyYear(51), 1951);
    QCOMPARE(MidMonth(QDate(2024, 2, 29)), QDate(2024, 2, 15));
    QCOMPARE(MinDate(), QDate(1900, 1, 1));
    QCOMPARE(MaxDate(), QDate(9999, 1, 1));
    QCOMPARE(MaxSmallDate(), QDate(2079, 6, 6));
}

void tst_DateHelpers::dateTexts_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    const QDate d(2024, 2, 5);
    // The helpers run here, while the table is being built; dateTexts only compares the finished
    // strings. The single-digit month and day make missing zero padding visible.
    QTest::newRow("yyyymmdd") << DateToYyyymmdd(d) << "20240205";
    QTest::newRow("month dash year") << DateToMonthDashYear(d) << "02-2024";
    QTest::newRow("ymd sep") << DateToYmdSep(QLatin1Char('.'), d) << "2024.02.05";
    QTest::newRow("ymd underscore") << DateToYmdUnderscore(d) << "2024_02_05";
    QTest::newRow("first day") << FirstDayOfMonth(d).toString(Qt::ISODate) << "2024-02-01";
    QTest::newRow("last day leap") << LastDayOfMonth(d).toString(Qt::ISODate) << "2024-02-29";
    QTest::newRow("last day december") << LastDayOfMonth(QDate(2023, 12, 31)).toString(Qt::ISODate) << "2023-12-31";
}

void tst_DateHelpers::dateTexts()
{
    QFETCH(QString, actual);
    QTEST(actual, "expected");
}

void tst_DateHelpers::yyyymmdd()
{
    QCOMPARE(YyyymmddToDate(QStringLiteral("20240205")), QDate(2024, 2, 5));
    // Both texts have the right length of eight, so what fails is the letter in the month position
    // here and month 13 below.
    QVERIFY_THROWS_EXCEPTION(NukError, YyyymmddToDate(QStringLiteral("2024x205")));
    QVERIFY_THROWS_EXCEPTION(NukError, YyyymmddToDate(QStringLiteral("20241305")));
}

void tst_DateHelpers::shortDates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    // The day comes before the month, so this is 5 February and not 2 May.
    QTest::newRow("d/m/yyyy") << "5/2/2024" << QDate(2024, 2, 5);
    QTest::newRow("dd/mm/yy") << "05/02/24" << QDate(2024, 2, 5);
    QTest::newRow("d.m.yy 1999") << "1.2.99" << QDate(1999, 2, 1);
    QTest::newRow("iso") << "2024-02-05" << QDate(2024, 2, 5);
    // Well formed, but February has no 31st: the result is an invalid date, not a day carried over
    // into March.
    QTest::newRow("not a date") << "31/2/2024" << QDate();
    QTest::newRow("word") << "abc" << QDate();
}

void tst_DateHelpers::shortDates()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QCOMPARE(ShortTextToDate(text), date);
    // IsValidDate has to agree with the parser on every row, including those where parsing gives
    // an invalid date.
    QCOMPARE(IsValidDate(text), date.isValid());
}

QTEST_MAIN(tst_DateHelpers)
#include "tst_DateHelpers.moc"

/*
 * Checks the helpers that turn values and grid-style filters into PostgreSQL text. Part of the
 * tests compare the text itself; the others send the fragment to a real server and compare what it
 * gives back, so a fragment may change its wording there but not its result. Refused input must
 * throw NukError rather than produce some SQL. The rounding test holds the server expression and
 * the C++ RoundTo against each other, since both must give the same amounts.
 */
#include "core/lib/SqlLiterals.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/TextHelpers.h"
#include "platform/base/NukError.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <limits>

class tst_SqlLiterals : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void filterToSql_data();
    void filterToSql();
    void filterWithOpenQuoteRefused_data();
    void filterWithOpenQuoteRefused();
    void replaceOutsideQuotes();
    void charCodes();
    void fragmentsOnServer_data();
    void fragmentsOnServer();
    void roundingTwins();
    void nonFiniteFloatRefused_data();
    void nonFiniteFloatRefused();
};

// NaN and the infinities have no SQL literal: written bare they would be
// read as column names, so both helpers refuse them.
void tst_SqlLiterals::nonFiniteFloatRefused_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("inf") << std::numeric_limits<double>::infinity();
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
}

void tst_SqlLiterals::nonFiniteFloatRefused()
{
    QFETCH(double, value);
    QVERIFY_THROWS_EXCEPTION(NukError, FloatToSqlText(value));
    QVERIFY_THROWS_EXCEPTION(NukError, SqlFloat(value));
    // A large finite value is still accepted. The cast matters, as PostgreSQL reads a bare 1e+300
    // as numeric.
    QCOMPARE(SqlFloat(1e300), QStringLiteral("CAST(1e+300 AS double precision)"));
}

void tst_SqlLiterals::filterToSql_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("sql");
    // A comparison with null becomes IS NOT NULL, without the "or is null" that other differences
    // get. The blank at the end belongs to the expected text.
    QTest::newRow("not null") << "Teur<>null" << "teur is not null ";
    // Quoted booleans in either case become 1 or 0, while field names and keywords turn to lower
    // case.
    QTest::newRow("booleans") << "Closed='True' AND Sent='false'" << "closed=1 and sent=0";
    // The date is read as day/month/year, so 15/03/2024 is 15 March.
    QTest::newRow("date") << "Dt>='15/03/2024'" << "dt>=TIMESTAMP '2024-03-15 00:00:00'";
    QTest::newRow("value kept as typed") << "Teur='Abc DEF'" << "teur='Abc DEF'";
    QTest::newRow("quote inside value") << "Teur='O''Neil'" << "teur='O''Neil'";
    QTest::newRow("like without case") << "Teur LIKE 'Ab%'" << "teur ilike 'Ab%'";
    // Only LIKE as a whole word becomes ilike; the start of a field name must not.
    QTest::newRow("word containing like") << "LikeFlag=1" << "likeflag=1";
    QTest::newRow("hebrew value") << "Teur='בטון'" << "teur='בטון'";
    QTest::newRow("equal null") << "Teur=NULL or Sa = null" << "teur is null  or sa is null ";
    // A star at the end means "starts with" and becomes %. The value's own _, % and backslash are
    // escaped so that they match only themselves: a_b%\c turns into a\_b\%\\c.
    QTest::newRow("prefix") << "Teur='a_b%\\c''d*'" << "teur like 'a\\_b\\%\\\\c''d%'";
    // In SQL a Null field is neither equal nor unequal to a value, so rows with Null would drop
    // out without the added "is null". The brackets keep the "or" from spreading into neighbouring
    // conditions.
    QTest::newRow("not prefix") << "Teur<>'ab*'" << "(teur not like 'ab%' or teur is null)";
    QTest::newRow("differs keeps nulls") << "Teur<>'x' and Qty<>5" << "(teur<>'x' or teur is null) and (qty<>5 or qty is null)";
    QTest::newRow("unquoted boolean") << "Done=True" << "done=1";
}

void tst_SqlLiterals::filterToSql()
{
    QFETCH(QString, filter);
    QTEST(FilterToSql(filter), "sql");
}

void tst_SqlLiterals::filterWithOpenQuoteRefused_data()
{
    QTest::addColumn<QString>("filter");
    QTest::newRow("value never closed") << "Teur='abc";
    // The two quotes at the end are one quote inside the value, so the value is still open when
    // the text ends.
    QTest::newRow("doubled quote at the end") << "Teur='O''";
    QTest::newRow("lone quote") << "Teur=1 AND '";
    QTest::newRow("second value open") << "Teur='a' OR Rem='b";
}

void tst_SqlLiterals::filterWithOpenQuoteRefused()
{
    QFETCH(QString, filter);
    QVERIFY_THROWS_EXCEPTION(NukError, FilterToSql(filter));
}

void tst_SqlLiterals::replaceOutsideQuotes()
{
    // Besides the comma in the quoted 'c,d', the one between the arguments of CONVERT stays too.
    QCOMPARE(ReplaceCharOutsideQuotes(QStringLiteral("a,b,'c,d',CONVERT(x,y),e"), QLatin1Char(','),
                                      QStringLiteral(";")),
             QStringLiteral("a;b;'c,d';CONVERT(x,y);e"));
}

void tst_SqlLiterals::charCodes()
{
    QCOMPARE(SqlCharCodes(QStringLiteral("ab")), QStringLiteral("(SELECT CHR(97)||CHR(98))"));
    // An empty text gives an empty fragment, not a SELECT, so a caller has to handle that case.
    QCOMPARE(SqlCharCodes(QString()), QString());
}

void tst_SqlLiterals::fragmentsOnServer_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("expected");
    const QString t = QStringLiteral("TIMESTAMP '2024-03-20 10:30:00'");
    QTest::newRow("mid month") << SqlMidMonth(t) << "2024-03-15 10:30:00";
    // Given a DATE the result is still a timestamp, hence the midnight in the expected text.
    QTest::newRow("mid month of a date") << SqlMidMonth(QStringLiteral("DATE '2024-02-01'")) << "2024-02-15 00:00:00";
    QTest::newRow("add months") << SqlDateAddMonths(t, QStringLiteral("-2")) << "2024-01-20 10:30:00";
    // January has 31 days and February 2024 has 29, so the day is cut to the last of the month
    // instead of running into March.
    QTest::newRow("add months end") << SqlDateAddMonths(QStringLiteral("TIMESTAMP '2024-01-31 00:00:00'"),
                                                        QStringLiteral("1"))
                                    << "2024-02-29 00:00:00";
    // The month has no leading zero and the year has two digits.
    QTest::newRow("month text") << SqlMonthYearText(t) << "3/24";
    QTest::newRow("month text december") << SqlMonthYearText(QStringLiteral("DATE '2009-12-15'")) << "12/09";
    QTest::newRow("char codes") << SqlCharCodes(QStringLiteral("ש\"ח")) << "ש\"ח";
    QTest::newRow("date literal") << SqlDateTime(QDateTime(QDate(2024, 3, 15), QTime(8, 5, 9))) << "2024-03-15 08:05:09";
    // No date-time at all is Null, never an empty text the server refuses.
    QTest::newRow("no date-time") << SqlDateTime(QDateTime()) << "(null)";
    // QDate refuses 31 February, which leaves the QDateTime invalid, and it is then treated like a
    // missing one.
    QTest::newRow("impossible date") << SqlDateTime(QDateTime(QDate(2025, 2, 31), QTime(8, 0))) << "(null)";
}

void tst_SqlLiterals::fragmentsOnServer()
{
    QFETCH(QString, expression);
    QFETCH(QString, expected);
    TestDatabase db;
    const QVariant v = db.value(QStringLiteral("SELECT ") + expression);
    // Null gets a text of its own to tell it from an empty string, and date-times a fixed format
    // that does not depend on the locale.
    const QString text = v.isNull() ? QStringLiteral("(null)")
                         : v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                                              : v.toString();
    QCOMPARE(text, expected);
}

void tst_SqlLiterals::roundingTwins()
{
    // The server's rounding and RoundTo agree to the bit, also where the
    // double lies just below a half (100 × 0.855) or above it.
    struct Case
    {
        double value;
        int decimals;
    };
    // Holds halves a double stores exactly (85.5, 0.125), ones it stores slightly low (1.005,
    // 2.675), negatives, and 0.3 * 3, which comes out just under 0.9.
    const Case cases[] = {{100 * (0.9 * 0.95), 0}, {85.5, 0}, {1.005, 2}, {2.675, 2}, {-2.5, 0}, {0.125, 2},
                          {1234567.125, 2}, {0.3 * 3, 1}, {-0.285, 2}, {17.1, 0}};
    TestDatabase db;
    for (const Case &c : cases) {
        // The value travels as quoted text cast to double precision, so the server rounds a double
        // and not an exact numeric.
        const double server =
            db.value(QStringLiteral("SELECT ")
                     + SqlRoundTo(QStringLiteral("CAST('%1' AS double precision)").arg(FloatToSqlText(c.value)),
                                  QString::number(c.decimals)))
                .toDouble();
        QCOMPARE(server, RoundTo(c.decimals, c.value));
    }
    QVERIFY(db.value(QStringLiteral("SELECT ") + SqlRoundTo(QStringLiteral("1.5"), QStringLiteral("NULL"))).isNull());
    // The product is a hair below 85.5, yet it must round as 85.5 does, to 86. This fixes the
    // result itself, where the loop only compares the two sides.
    QCOMPARE(RoundTo(0, 100 * (0.9 * 0.95)), 86.0);
}

QTEST_GUILESS_MAIN(tst_SqlLiterals)
#include "tst_SqlLiterals.moc"

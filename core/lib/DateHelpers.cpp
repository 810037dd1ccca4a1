/*
 * Converts dates to and from the text forms used on screen and in file or field values. A work
 * month is represented by its 15th day. The month formatters turn a missing date into empty text.
 * On unreadable input ShortTextToDate returns an invalid date, while ParseMonthText and
 * YyyymmddToDate throw. ParseMonthText and ShortTextToDate share CenturyYear, so two-digit years
 * mean the same in both.
 */
#include "DateHelpers.h"

#include "MessageBoxes.h"
#include "MultiLanguage.h"
#include "TextHelpers.h"
#include "platform/base/NukError.h"


QDate MidMonth(const QDate &date)
{
    return QDate(date.year(), date.month(), 15);
}

TYmd DateToYmd(const QDate &date)
{
    return {date.year(), date.month(), date.day()};
}

namespace {

// Null, invalid and unconvertible values all end as an invalid date, which the formatters show as
// empty text.
QDate dateOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QDate();
    return value.toDate();
}

} // namespace

QString MonthYearStr(const QVariant &date)
{
    const QDate d = dateOf(date);
    return d.isValid() ? d.toString(QStringLiteral("M/yyyy")) : QString();
}

QString MonthYearShortStr(const QVariant &date)
{
    const QDate d = dateOf(date);
    return d.isValid() ? d.toString(QStringLiteral("M/yy")) : QString();
}

QString MonthYearPaddedStr(const QVariant &date)
{
    const QDate d = dateOf(date);
    return d.isValid() ? d.toString(QStringLiteral("MM/yy")) : QString();
}

int CenturyYear(int year)
{
    // The window runs from 1951 to 2050: 50 gives 2050 and 51 gives 1951. Years outside 0 to 99
    // pass unchanged.
    if (year < 0 || year >= 100)
        return year;
    return year <= 50 ? 2000 + year : 1900 + year;
}

QDate ParseMonthText(const QString &text)
{
    if (text.isEmpty())
        return QDate();
    QString t = text;
    // "0324" becomes "03/24" and "032024" becomes "03/2024". Other digit counts get no separator
    // and are refused below.
    if (IsAllDigits(t) && (t.size() == 4 || t.size() == 6))
        t.insert(2, QLatin1Char('/'));
    const QString sep = t.contains(QLatin1Char('/')) ? QStringLiteral("/") : QStringLiteral(".");
    bool okMonth = false;
    bool okYear = false;
    const int month = GetToken(t, sep, 1).toInt(&okMonth);
    // A year is two or four digits, nothing else: no sign, no five-digit
    // year, and only the years a work month can stand for.
    const QString yearText = GetToken(t, sep, 2);
    int year = yearText.toInt(&okYear);
    // toInt alone would accept a signed year such as "+24".
    okYear = okYear && IsAllDigits(yearText) && yearText.size() <= 4;
    if (okYear && year < 100)
        year = CenturyYear(year);
    // Also refuses three-digit years: 199 is not expanded and falls below 1900.
    okYear = okYear && year >= 1900 && year <= 2100;
    const QDate result(year, month, 15);
    if (!t.contains(sep) || !okMonth || !okYear || !result.isValid()) {
        ShowMsg(LangText("Illegal Month Format", "חודש לא חוקי."));
        throw NukAbort();
    }
    return result;
}

QDate ShortTextToDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDate();
    // The Israeli short forms, day first, whatever the locale of the machine.
    const QString forms[] = {QStringLiteral("d/M/yyyy"),
                             QStringLiteral("d/M/yy"),
                             QStringLiteral("d.M.yyyy"),
                             QStringLiteral("d.M.yy"),
                             QStringLiteral("yyyy-M-d")};
    // The first form that fits wins. "1/2/24" fails the four-digit form, fits "d/M/yy" as 1924,
    // and CenturyYear(24) then makes it 2024.
    for (const QString &form : forms) {
        QDate d = QDate::fromString(t, form);
        if (!d.isValid())
            continue;
        // Two-digit years follow the system's window, not Qt's 1900s.
        if (!form.contains(QLatin1String("yyyy")) && form.contains(QLatin1String("yy")))
            d = QDate(CenturyYear(d.year() % 100), d.month(), d.day());
        return d;
    }
    return QDate();
}

bool IsValidDate(const QString &text)
{
    return ShortTextToDate(text).isValid();
}

QString DateToYyyymmdd(const QDate &date)
{
    return date.toString(QStringLiteral("yyyyMMdd"));
}

QDate YyyymmddToDate(const QString &text)
{
    // "20240315" is cut into 2024, 03 and 15; characters after the eighth are not looked at.
    const QDate d(StrToIntStrict(text.mid(0, 4)), StrToIntStrict(text.mid(4, 2)), StrToIntStrict(text.mid(6, 2)));
    if (!d.isValid())
        throw NukError(QStringLiteral("'%1' is not a valid date").arg(text));
    return d;
}

QString DateToMonthDashYear(const QDate &date)
{
    return date.toString(QStringLiteral("MM-yyyy"));
}

QString DateToYmdSep(QChar separator, const QDate &date)
{
    // Joined piece by piece, so the separator is never read as part of a date format.
    return date.toString(QStringLiteral("yyyy")) + separator + date.toString(QStringLiteral("MM")) + separator
           + date.toString(QStringLiteral("dd"));
}

QString DateToYmdUnderscore(const QDate &date)
{
    return DateToYmdSep(QLatin1Char('_'), date);
}

QDate FirstDayOfMonth(const QDate &date)
{
    return QDate(date.year(), date.month(), 1);
}

QDate LastDayOfMonth(const QDate &date)
{
    // Needs no table of month lengths: for February 2024 it goes from 1 February to 1 March and
    // back to the 29th.
    return FirstDayOfMonth(date).addMonths(1).addDays(-1);
}

QDate MinDate()
{
    return QDate(1900, 1, 1);
}

QDate MaxDate()
{
    // The first day of 9999, so later days of that year compare greater than this limit.
    return QDate(9999, 1, 1);
}

QDate MaxSmallDate()
{
    return QDate(2079, 6, 6);
}

#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

// Work months, date texts and date bounds. A work month is a date on the 15th
// of its month; two-digit years 0..50 mean 2000..2050 and 51..99 mean
// 1951..1999.

// The 15th of the date's month.
QDate MidMonth(const QDate &date);

struct TYmd {
    int year = 0;
    int month = 0;
    int day = 0;
};
TYmd DateToYmd(const QDate &date);

// "m/yyyy" (month without leading zero); Null gives ''.
QString MonthYearStr(const QVariant &date);
// "m/yy"; Null gives ''.
QString MonthYearShortStr(const QVariant &date);
// "mm/yy"; Null gives ''.
QString MonthYearPaddedStr(const QVariant &date);
// The four-digit year of a two-digit year by the window above; larger years
// pass unchanged.
int CenturyYear(int year);
// The work month of a month text ("0324", "03/24", "3.2024", "032024"); an
// empty text gives a null date. Any other text, and a year outside
// 1900..2100 (a sign or more than four digits included), shows "Illegal
// Month Format" and aborts silently (NukAbort).
QDate ParseMonthText(const QString &text);
// A date of the short-date forms users type (d/m/yyyy, d/m/yy, d.m.yyyy,
// d.m.yy, yyyy-mm-dd; day first); a null date when the text is none of them.
QDate ShortTextToDate(const QString &text);
bool IsValidDate(const QString &text);
QString DateToYyyymmdd(const QDate &date);
// Throws NukError on a malformed text.
QDate YyyymmddToDate(const QString &text);
// "mm-yyyy".
QString DateToMonthDashYear(const QDate &date);
QString DateToYmdSep(QChar separator, const QDate &date);
QString DateToYmdUnderscore(const QDate &date);
QDate FirstDayOfMonth(const QDate &date);
QDate LastDayOfMonth(const QDate &date);

// 1900-01-01.
QDate MinDate();
// 9999-01-01, the open-ended upper bound.
QDate MaxDate();
// 2079-06-06, the old server's small date-time bound, still used as a value.
QDate MaxSmallDate();

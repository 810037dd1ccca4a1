#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

// SQL literals in PostgreSQL's forms, for every place that writes a value
// into SQL text. Texts are quoted with apostrophes doubled (standard
// conforming strings; E'' is never used), date-times as TIMESTAMP literals
// to the second, Booleans as 1 or 0 (flags are smallint 0/1), floats as a
// full-precision cast to double precision.

// The value as text with every apostrophe doubled.
QString SqlEscape(const QVariant &value);
// An apostrophe, SqlEscape of the value, an apostrophe.
QString SqlQuoted(const QVariant &value);
// The same as SqlQuoted: PostgreSQL texts are Unicode already.
QString SqlQuotedN(const QVariant &value);
// The text with every apostrophe doubled.
QString EscapeSqlQuotes(const QString &text);
// The text with every double quote character doubled.
QString DoubleQuoteChars(const QString &text);
// TIMESTAMP 'yyyy-mm-dd hh:nn:ss'; NULL for an invalid date-time.
QString SqlDateTime(const QDateTime &value);
// CAST(<number> AS double precision), with '.' as decimal separator.
// Throws NukError for NaN or an infinity, as FloatToSqlText.
QString SqlFloat(double value);
// The shortest text that reads back as the same double. Throws NukError for
// NaN or an infinity: they have no literal.
QString FloatToSqlText(double value);
// The texts as the value of a text[] parameter ("{\"a\",\"b\"}", each
// element quoted, its backslashes and double quotes escaped), for
// "x = ANY (CAST(:List AS text[]))": a chosen list reaches SQL as one value.
QString SqlTextArray(const QStringList &values);
// Removes the central-database prefixes ("Use DbKbl", "DbKbl.dbo.", and the
// schema prefix "dbkbl.") from a text, for a hosted database whose central
// tables live in its own schema.
QString RemoveCentralPrefixes(const QString &sql);

// SQL text fragments (the arguments are SQL expressions).

// The 15th of the expression's month, keeping its time of day.
QString SqlMidMonth(const QString &expression);
// The expression moved by a number of months (a number or an expression).
QString SqlDateAddMonths(const QString &expression, const QString &months);
// The text "m/yy" of the expression's month, built on the server.
QString SqlMonthYearText(const QString &expression);
// Logical OR of a 0/1 flag under GROUP BY.
QString SqlMaxBit(const QString &expression);
// The expression (a double) rounded by the server to the decimals (an
// expression; Null gives Null), as a double: the server's twin of RoundTo
// (TextHelpers.h). The server reads a double as a decimal of 15 significant
// digits, the digits RoundTo rounds, and both take halves away from zero, so
// a client recompute agrees with the statement (100 × 0.855 as a double is
// 85.49999999999999, and both give 86).
QString SqlRoundTo(const QString &expression, const QString &decimals);
// "(SELECT CHR(n)||CHR(m)…)": the text spelled by character codes; '' gives ''.
QString SqlCharCodes(const QString &text);
// A dataset filter rewritten as an SQL condition: outside quotes it is
// lower-cased, "<>null" becomes " is not null " and "like" becomes "ilike"
// (the old server compared texts without case); quoted 'true'/'false' become
// 1/0, a quoted valid date becomes SqlDateTime of it, other quoted values
// stay as typed. A quote left open is refused (NukError), never passed on.
QString FilterToSql(const QString &filter);
// Every ch replaced by replacement, except inside '...' quotes and inside a
// "CONVERT(" call up to its next ')'.
QString ReplaceCharOutsideQuotes(const QString &text, QChar ch, const QString &replacement);

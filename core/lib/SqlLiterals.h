#pragma once

#include <QDateTime>
#include <QString>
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
// TIMESTAMP 'yyyy-mm-dd hh:nn:ss'.
QString SqlDateTime(const QDateTime &value);
// CAST(<number> AS double precision), with '.' as decimal separator.
QString SqlFloat(double value);
// The shortest text that reads back as the same double.
QString FloatToSqlText(double value);
// Removes the central-database prefixes ("Use DbKbl", "DbKbl.dbo.", and the
// schema prefix "dbkbl.") from a text, for a hosted database whose central
// tables live in its own schema.
QString RemoveCentralPrefixes(const QString &sql);

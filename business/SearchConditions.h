#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

// What a user types into a search box, turned into SQL conditions, and the
// small joins and date bounds that query builders share. Search text: words
// after '+' must match, words after '-' must not, the word before any sign
// must match, and the whole text is also tried as one phrase. User text
// never becomes SQL text: the LIKE form spells it by character codes, the
// full-text form quotes it with our literal helper.

// LIKE form on a field or SQL expression: " (field='') " for an empty text;
// otherwise the word conditions (ILIKE, case ignored, as the old server
// compared) or-ed with the whole text as one phrase. The user's own '%' and
// '_' stay wild cards; there is no escape character.
QString BuildSearchCondition(const QString &field, const QString &text);
// The same condition with each word and the whole text as a parameter
// (":" + prefix + number) of a LIKE pattern "%word%", for queries that bind
// their parameters; the parameters' names and patterns are appended to
// params.
QString BuildSearchConditionBound(const QString &field, const QString &text, const QString &prefix,
                                  QList<QPair<QString, QString>> &params);
// Full-text form: each included word must occur in the column (a word of
// letters only matches as a prefix, any other word as an exact phrase), each
// excluded word must not; field may be "(col1,col2)". An empty text gives
// "field=''"; a text of signs only gives ''.
QString BuildContainsCondition(const QString &field, const QString &text);

// "WHERE " + condition for an empty clause, else clause + " AND " + condition.
void AddWhereCondition(QString &whereClause, const QString &condition);
// condition for an empty text, else text + " AND " + condition.
void AddAndCondition(QString &text, const QString &condition);
// The SQL expression with its time of day dropped.
QString SqlDateOnly(const QString &expression);

// The 1st of the date's month at midnight.
QDateTime StartOfMonth(const QDateTime &date);
// The last day of the date's month at midnight.
QDateTime EndOfMonth(const QDateTime &date);

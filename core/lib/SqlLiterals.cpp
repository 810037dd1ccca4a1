/*
 * Turns values, SQL expressions and dataset filters into PostgreSQL text by string building alone,
 * with no connection involved. The value writers rest on one another: SqlQuotedN on SqlQuoted,
 * that on SqlEscape and EscapeSqlQuotes, and SqlFloat on FloatToSqlText. The fragment makers paste
 * their arguments in unquoted, so a caller passes SQL expressions there and never raw user text.
 * FilterToSql is a small scanner that separates quoted values from the text around them and
 * rewrites each by its own rules, using SqlDateTime and EscapeSqlQuotes for the values.
 */
#include "SqlLiterals.h"

#include "DateHelpers.h"
#include "MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/WallClock.h"

#include <QRegularExpression>

#include <cmath>

QString EscapeSqlQuotes(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return out;
}

// A null variant reads as an empty text, so SqlQuoted gives '' for it and not NULL; a caller who
// needs NULL has to write it himself.
QString SqlEscape(const QVariant &value)
{
    return EscapeSqlQuotes(value.toString());
}

QString SqlQuoted(const QVariant &value)
{
    return QLatin1Char('\'') + SqlEscape(value) + QLatin1Char('\'');
}

QString SqlQuotedN(const QVariant &value)
{
    return SqlQuoted(value);
}

QString DoubleQuoteChars(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return out;
}

QString SqlDateTime(const QDateTime &value)
{
    // NULL is returned without quotes, so the result can stand wherever the literal would.
    if (!value.isValid())
        return QStringLiteral("NULL");
    // The reading as it stands: a local value that daylight saving skipped
    // keeps its date and time.
    return QStringLiteral("TIMESTAMP '") + ToWallClock(value).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        + QLatin1Char('\'');
}

QString FloatToSqlText(double value)
{
    // "nan" or "inf" written bare would be read as a column's name: a value
    // that is no number never reaches a statement.
    if (!std::isfinite(value))
        throw NukError(QStringLiteral("A value that is not a finite number cannot be written to SQL: ")
                       + QString::number(value));
    // 'g' with 17 digits always round-trips; try shorter first for readable SQL.
    for (int precision = 15; precision <= 17; ++precision) {
        // 'g' drops trailing zeros, so 0.1 leaves at 15 digits as "0.1". The sum 0.1 + 0.2 fails
        // the test at 15 and 16 digits, where it reads back as 0.3, and leaves at 17 as
        // 0.30000000000000004.
        const QString text = QString::number(value, 'g', precision);
        if (text.toDouble() == value)
            return text;
    }
    return QString::number(value, 'g', 17);
}

// PostgreSQL types a bare 1.5 as numeric; the cast keeps the arithmetic around the value in double
// precision.
QString SqlFloat(double value)
{
    return QStringLiteral("CAST(") + FloatToSqlText(value) + QStringLiteral(" AS double precision)");
}

QString RemoveCentralPrefixes(const QString &sql)
{
    static const QRegularExpression use(QStringLiteral("Use DbKbl"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dbo(QStringLiteral("DbKbl\\.dbo\\."), QRegularExpression::CaseInsensitiveOption);
    // The lookbehind leaves names alone that merely end in the prefix ("olddbkbl.") or stand
    // behind another qualifier ("a.dbkbl.").
    static const QRegularExpression schema(QStringLiteral("(?<![\\w.])dbkbl\\."),
                                           QRegularExpression::CaseInsensitiveOption);
    QString out = sql;
    out.remove(use);
    // This has to come before the schema prefix: with "dbkbl." taken off first, "DbKbl.dbo.YmNuk"
    // would keep a stray "dbo.".
    out.remove(dbo);
    out.remove(schema);
    return out;
}

// Adds the distance from the expression's own day to 15: for 20 March 08:30 that is 15 - 20 = -5
// days, giving 15 March 08:30. The expression is written twice, so it must give the same value
// both times.
QString SqlMidMonth(const QString &e)
{
    return QStringLiteral("(") + e + QStringLiteral(" + (15 - CAST(extract(day FROM ") + e
           + QStringLiteral(") AS integer)) * INTERVAL '1 day')");
}

// The parentheses let months be a sum such as "a - b" and still be multiplied as a whole. Interval
// arithmetic stays inside the target month: 31 January plus one month is the last day of February.
QString SqlDateAddMonths(const QString &e, const QString &months)
{
    return QStringLiteral("(") + e + QStringLiteral(" + (") + months + QStringLiteral(") * INTERVAL '1 month')");
}

// FM suppresses the padding of the month, so March 2024 reads "3/24".
QString SqlMonthYearText(const QString &e)
{
    return QStringLiteral("to_char(") + e + QStringLiteral(", 'FMMM/YY')");
}

// PostgreSQL has no MAX for booleans; the inner cast lets e be a flag or a condition. MAX skips
// nulls, so a group of nothing but nulls gives Null.
QString SqlMaxBit(const QString &e)
{
    return QStringLiteral("CAST(MAX(CAST(") + e + QStringLiteral(" AS integer)) AS smallint)");
}

// The inner cast is needed because PostgreSQL's round with a number of decimals exists for numeric
// only.
QString SqlRoundTo(const QString &e, const QString &decimals)
{
    return QStringLiteral("CAST(round(CAST(") + e + QStringLiteral(" AS numeric),") + decimals
           + QStringLiteral(") AS double precision)");
}

QString SqlCharCodes(const QString &text)
{
    // Without this return the result would be "(SELECT )", which is no valid SQL.
    if (text.isEmpty())
        return QString();
    QStringList codes;
    // UCS-4 gives one code for a character that takes two QChars. "AB" becomes (SELECT
    // CHR(65)||CHR(66)).
    for (char32_t code : text.toUcs4())
        codes << QStringLiteral("CHR(%1)").arg(quint32(code));
    return QStringLiteral("(SELECT ") + codes.join(QStringLiteral("||")) + QLatin1Char(')');
}

QString FilterToSql(const QString &filter)
{
    static const QRegularExpression like(QStringLiteral("\\blike\\b"));
    static const QRegularExpression isNull(QStringLiteral("\\s*=\\s*null\\b"));
    static const QRegularExpression notNull(QStringLiteral("\\s*(<>|!=)\\s*null\\b"));
    static const QRegularExpression unquotedBool(QStringLiteral("(=|<>|!=)\\s*(true|false)\\b"));
    // The dataset's filter keeps a row whose value is null under "<>" (null
    // differs from any value); SQL's "<>" would drop it.
    static const QRegularExpression differsFromNumber(
        QStringLiteral("([a-z_][\\w.]*)\\s*(<>|!=)\\s*(-?\\d+(?:\\.\\d+)?)"));
    // Matches the field and operator directly before a quoted value. It sees the text before
    // flushOutside has lower-cased it, hence both letter cases here and not in the patterns above.
    static const QRegularExpression comparedField(QStringLiteral("([A-Za-z_][\\w.]*)\\s*(=|<>|!=)\\s*$"));
    QString out;
    QString outside;
    // Rewrites the collected unquoted text, moves it to out and empties it. Lower-casing comes
    // first because the patterns are written in lower case; quoted values never enter outside and
    // so keep their case.
    const auto flushOutside = [&] {
        QString part = outside.toLower();
        // Must run before the isNull pattern, which would match the "= null" inside "!= null" and
        // leave a lone "!".
        part.replace(notNull, QStringLiteral(" is not null "));
        part.replace(isNull, QStringLiteral(" is null "));
        part.replace(like, QStringLiteral("ilike"));
        // "qty <> 5" becomes "(qty<>5 or qty is null)".
        part.replace(differsFromNumber, QStringLiteral("(\\1<>\\3 or \\1 is null)"));
        // The replacement depends on the captured word, so the part is rebuilt piece by piece,
        // last being the end of the previous match. "active = true" becomes "active =1".
        QString bools;
        int last = 0;
        for (auto it = unquotedBool.globalMatch(part); it.hasNext();) {
            const auto m = it.next();
            bools += QStringView(part).mid(last, m.capturedStart() - last) + m.captured(1)
                     + (m.captured(2) == QLatin1String("true") ? QLatin1Char('1') : QLatin1Char('0'));
            last = int(m.capturedEnd());
        }
        bools += QStringView(part).mid(last);
        out += bools;
        outside.clear();
    };
    int i = 0;
    const int n = int(filter.size());
    while (i < n) {
        const QChar c = filter.at(i);
        if (c != QLatin1Char('\'')) {
            outside += c;
            ++i;
            continue;
        }
        // A quoted value up to its closing quote; '' inside stands for one.
        int j = i + 1;
        QString value;
        while (j < n) {
            if (filter.at(j) == QLatin1Char('\'')) {
                if (j + 1 < n && filter.at(j + 1) == QLatin1Char('\'')) {
                    value += QLatin1Char('\'');
                    j += 2;
                    continue;
                }
                break;
            }
            value += filter.at(j++);
        }
        // An open quote would swallow whatever SQL follows the condition.
        if (j >= n)
            throw NukError(LangText("Unterminated quoted text in the filter: ", "טקסט במרכאות לא נסגר בסינון: ")
                           + filter);
        // literal is the value as typed, with its quotes and doubled apostrophes; value is the
        // decoded text that the tests below need.
        const QString literal = filter.mid(i, j - i + 1);
        const QDate date = ShortTextToDate(value);
        QString sqlValue;
        if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            sqlValue = QStringLiteral("1");
        else if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            sqlValue = QStringLiteral("0");
        else if (date.isValid())
            sqlValue = SqlDateTime(WallClock(date));
        else
            sqlValue = literal;
        // Has to happen before flushOutside empties the text it looks at.
        const auto m = comparedField.match(outside);
        const bool prefix = value.endsWith(QLatin1Char('*'));
        if (m.hasMatch() && (prefix || m.captured(2) != QLatin1String("="))) {
            const QString field = m.captured(1).toLower();
            const bool equal = m.captured(2) == QLatin1String("=");
            // The field and its operator are written anew below, so they leave outside first; the
            // flush then puts everything before them into out in the right order.
            outside.truncate(m.capturedStart());
            flushOutside();
            if (prefix) {
                // The dataset's 'x*' keeps the rows starting with x; in a LIKE
                // pattern x's own wildcards and escape are plain characters.
                QString pattern = value.chopped(1);
                // The backslash goes first; done later, it would double the escapes added for %
                // and _. The value 'ab_*' ends as the pattern 'ab\_%'.
                pattern.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
                pattern.replace(QLatin1Char('%'), QLatin1String("\\%"));
                pattern.replace(QLatin1Char('_'), QLatin1String("\\_"));
                const QString likeLiteral = QLatin1Char('\'') + EscapeSqlQuotes(pattern) + QStringLiteral("%'");
                // These pieces go straight to out, past flushOutside, so the pattern keeps its
                // case and "like" is not turned into "ilike".
                if (equal)
                    out += field + QStringLiteral(" like ") + likeLiteral;
                else
                    out += QStringLiteral("(") + field + QStringLiteral(" not like ") + likeLiteral + QStringLiteral(" or ")
                           + field + QStringLiteral(" is null)");
            } else {
                out += QStringLiteral("(") + field + QStringLiteral("<>") + sqlValue + QStringLiteral(" or ") + field
                       + QStringLiteral(" is null)");
            }
        } else {
            flushOutside();
            out += sqlValue;
        }
        i = j + 1;
    }
    // What follows the last quoted value, or the whole filter when it has none.
    flushOutside();
    return out;
}

// A doubled apostrophe toggles inQuotes twice and so changes nothing. With ',' replaced by ";",
// "a,'b,c',CONVERT(x,y),d" becomes "a;'b,c';CONVERT(x,y);d".
QString ReplaceCharOutsideQuotes(const QString &text, QChar ch, const QString &replacement)
{
    QString out;
    bool inQuotes = false;
    bool inConvert = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!inConvert && c == QLatin1Char('\''))
            inQuotes = !inQuotes;
        if (!inQuotes && !inConvert && text.mid(i, 8).compare(QLatin1String("CONVERT("), Qt::CaseInsensitive) == 0)
            inConvert = true;
        if (inConvert && c == QLatin1Char(')'))
            inConvert = false;
        out += (c == ch && !inQuotes && !inConvert) ? replacement : QString(c);
    }
    return out;
}

// Because each element is quoted, commas, braces, an empty text and the word NULL inside one
// remain plain text. An empty list gives "{}", which matches no row in "= ANY".
QString SqlTextArray(const QStringList &values)
{
    QStringList items;
    items.reserve(values.size());
    for (QString v : values) {
        // Backslashes first, or the ones added before the double quotes would be doubled too.
        v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        v.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        items << QLatin1Char('"') + v + QLatin1Char('"');
    }
    return QLatin1Char('{') + items.join(QLatin1Char(',')) + QLatin1Char('}');
}

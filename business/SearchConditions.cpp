/*
 * Builds the PostgreSQL condition fragments that query code pastes together: user text is split
 * into wanted and unwanted words, each becomes a test on the field, and small helpers join the
 * fragments or work out date bounds. The builders keep no state and pass field into the SQL
 * unchanged, so it has to be a column or expression chosen by code, not typed text. The two ILIKE
 * builders give the same logic and differ in how the text travels: as character codes inside the
 * statement, or as parameters added to the caller's list.
 */
#include "SearchConditions.h"

#include "core/lib/DateHelpers.h"
#include "core/lib/SqlLiterals.h"
#include "core/lib/TextHelpers.h"

namespace {

// The text as a pattern with a wild card on both sides, spelled by character
// codes so that no quote or letter of the user reaches the SQL text.
QString likePattern(const QString &text)
{
    // CHR(37) is '%'. The empty ESCAPE switches off the backslash as escape character, so a
    // backslash in the user's text is matched as itself.
    return QStringLiteral("(CHR(37)||") + SqlCharCodes(text) + QStringLiteral("||CHR(37)) ESCAPE ''");
}

// Decides which query function a word may go to. to_tsquery parses operators such as & and !, so a
// word goes there with ":*" added only when it is all letters; a digit or sign, as in "A4", sends
// it to the phrase form.
bool isPrefixWord(const QString &word)
{
    for (const QChar ch : word) {
        const bool english = (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'))
                             || (ch >= QLatin1Char('a') && ch <= QLatin1Char('z'));
        if (!english && !IsHebrewChar(ch))
            return false;
    }
    return true;
}

// The column (or "(a,b)" list) as one document, and one word as a query on
// it: letters only as a prefix, anything else as an exact phrase.
QString containsTerm(const QString &field, const QString &word)
{
    QString document = field.trimmed();
    // A column list becomes one text: "(Name,Remark)" turns into concat_ws(' ',Name,Remark).
    // concat_ws skips nulls, so one null column does not make the whole document null.
    if (document.startsWith(QLatin1Char('(')) && document.endsWith(QLatin1Char(')')))
        document = QStringLiteral("concat_ws(' ',") + document.mid(1, document.size() - 2) + QLatin1Char(')');
    const QString vector = QStringLiteral("to_tsvector('simple',") + document + QLatin1Char(')');
    if (isPrefixWord(word))
        return vector + QStringLiteral(" @@ to_tsquery('simple',") + SqlQuoted(QString(word + QStringLiteral(":*")))
               + QLatin1Char(')');
    return vector + QStringLiteral(" @@ phraseto_tsquery('simple',") + SqlQuoted(word) + QLatin1Char(')');
}

} // namespace

QString BuildSearchCondition(const QString &field, const QString &text)
{
    // An empty search finds rows whose field is empty, not all rows.
    if (text.isEmpty())
        return QStringLiteral(" (") + field + QStringLiteral("='') ");
    QStringList included;
    QStringList excluded;
    SplitPlusMinusWords(text, QLatin1Char('+'), QLatin1Char('-'), included, excluded);
    QString words;
    for (const QString &word : std::as_const(included)) {
        if (!words.isEmpty())
            words += QStringLiteral(" AND ");
        words += field + QStringLiteral(" ILIKE ") + likePattern(word);
    }
    for (const QString &word : std::as_const(excluded)) {
        if (!words.isEmpty())
            words += QStringLiteral(" AND ");
        words += field + QStringLiteral(" NOT ILIKE ") + likePattern(word);
    }
    // The whole text is or-ed in because a sign may belong to the value: "A-12" splits into A
    // wanted and 12 unwanted, which would reject the very value "A-12". A text without words
    // leaves the phrase test alone.
    if (!words.isEmpty())
        words = QStringLiteral(" (") + words + QStringLiteral(") ") + QStringLiteral(" OR ");
    return QStringLiteral(" (") + words + field + QStringLiteral(" ILIKE ") + likePattern(text)
           + QLatin1Char(')');
}

QString BuildSearchConditionBound(const QString &field, const QString &text, const QString &prefix,
                                  QList<QPair<QString, QString>> &params)
{
    if (text.isEmpty())
        return QStringLiteral(" (") + field + QStringLiteral("='') ");
    const auto pattern = [&](const QString &word) -> QString {
        // The number is the list's size before the append, so calls that share one params list get
        // distinct names even with the same prefix: with two entries present, prefix "s" gives s2,
        // then s3.
        const QString name = prefix + QString::number(params.size());
        params.append({name, QStringLiteral("%") + word + QStringLiteral("%")});
        return QStringLiteral(":") + name + QStringLiteral(" ESCAPE ''");
    };
    QStringList included;
    QStringList excluded;
    SplitPlusMinusWords(text, QLatin1Char('+'), QLatin1Char('-'), included, excluded);
    QStringList words;
    for (const QString &word : std::as_const(included))
        words << field + QStringLiteral(" ILIKE ") + pattern(word);
    for (const QString &word : std::as_const(excluded))
        words << field + QStringLiteral(" NOT ILIKE ") + pattern(word);
    QString result = QStringLiteral(" (");
    if (!words.isEmpty())
        result += QStringLiteral(" (") + words.join(QStringLiteral(" AND ")) + QStringLiteral(")  OR ");
    return result + field + QStringLiteral(" ILIKE ") + pattern(text) + QLatin1Char(')');
}

QString BuildContainsCondition(const QString &field, const QString &text)
{
    if (text.isEmpty())
        return field + QStringLiteral("=''");
    QStringList included;
    QStringList excluded;
    SplitPlusMinusWords(text, QLatin1Char('+'), QLatin1Char('-'), included, excluded);
    QString result;
    for (const QString &word : std::as_const(included)) {
        if (!result.isEmpty())
            result += QStringLiteral(" AND");
        result += QStringLiteral(" ") + containsTerm(field, word);
    }
    // Every excluded word excludes, also one that stands first.
    for (const QString &word : std::as_const(excluded)) {
        if (!result.isEmpty())
            result += QStringLiteral(" AND");
        result += QStringLiteral(" NOT ") + containsTerm(field, word);
    }
    // Signs without words give no condition. Test for the empty result before passing it to the
    // joining helpers, which would add a bare " AND " or "WHERE ".
    if (result.isEmpty())
        return QString();
    return QStringLiteral(" (") + result + QStringLiteral(") ");
}

// Adds no parentheses, so a condition with OR at its top level must bring its own, as the search
// builders above do.
void AddWhereCondition(QString &whereClause, const QString &condition)
{
    if (whereClause.isEmpty())
        whereClause = QStringLiteral("WHERE ") + condition;
    else
        whereClause += QStringLiteral(" AND ") + condition;
}

void AddAndCondition(QString &text, const QString &condition)
{
    if (text.isEmpty())
        text = condition;
    else
        text += QStringLiteral(" AND ") + condition;
}

QString SqlDateOnly(const QString &expression)
{
    return QStringLiteral(" CAST(date_trunc('day', ") + expression + QStringLiteral(")  AS timestamp(3))");
}

QDateTime StartOfMonth(const QDateTime &date)
{
    // Counts back from the 15th: 15 less 14 days is the 1st.
    return QDateTime(MidMonth(date.date()).addDays(-14), QTime(0, 0));
}

QDateTime EndOfMonth(const QDateTime &date)
{
    // The 15th of the next month less 15 days is the last day of this one, whatever its length: 15
    // March gives 28 or 29 February.
    return QDateTime(MidMonth(date.date()).addMonths(1).addDays(-15), QTime(0, 0));
}

/*
 * Prepares SQL text for the database: single statements, numbered parameters and values as text.
 * SplitSqlStatements scans once from left to right and jumps over each quoted text, comment or
 * dollar-quoted body as a whole, so only a semicolon outside them ends a statement. The other
 * functions work on one statement or one value and share no state with it. Placeholders are
 * numbered in reading order, so values have to be supplied in that order.
 */
#include "SqlText.h"

#include "WallClock.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QVariant>

namespace {

bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Index just past the quoted text that starts at i (quote character q).
// Doubled quotes stay inside; with backslashes on (E'' texts) a backslash
// escapes the next character.
int skipQuoted(const QString &t, int i, QChar q, bool backslashes)
{
    const int n = int(t.size());
    int j = i + 1;
    while (j < n) {
        // A backslash as the last character takes j past n; the loop then ends and n is returned,
        // as for a text that is never closed.
        if (backslashes && t[j] == QLatin1Char('\\')) {
            j += 2;
            continue;
        }
        if (t[j] == q) {
            if (j + 1 < n && t[j + 1] == q) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return n;
}

// Index just past the block comment that starts at i; block comments nest.
int skipBlockComment(const QString &t, int i)
{
    const int n = int(t.size());
    int depth = 0;
    int j = i;
    while (j < n) {
        if (t[j] == QLatin1Char('/') && j + 1 < n && t[j + 1] == QLatin1Char('*')) {
            ++depth;
            j += 2;
        } else if (t[j] == QLatin1Char('*') && j + 1 < n && t[j + 1] == QLatin1Char('/')) {
            j += 2;
            // The opening mark at i raises depth to 1, so with one comment nested inside, the
            // first closing mark lowers 2 to 1 and only the second returns.
            if (--depth == 0)
                return j;
        } else {
            ++j;
        }
    }
    return n;
}

} // namespace

QStringList SplitSqlStatements(const QString &text)
{
    QStringList out;
    const int n = int(text.size());
    int start = 0;
    bool hasContent = false; // anything but blanks and comments since start
    auto flush = [&](int end) {
        // start moves on even when the piece is dropped, so "a; ;b" gives "a" and "b".
        if (hasContent)
            out << text.mid(start, end - start).trimmed();
        start = end + 1;
        hasContent = false;
    };
    int i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('\'')) {
            // The E counts only as a word of its own: in E'a\'b' the backslash hides the middle
            // quote, while an E that ends a longer name leaves backslashes plain.
            const bool escapes = i > 0 && (text[i - 1] == QLatin1Char('E') || text[i - 1] == QLatin1Char('e'))
                && (i < 2 || !isNameChar(text[i - 2]));
            i = skipQuoted(text, i, c, escapes);
            hasContent = true;
        } else if (c == QLatin1Char('"')) {
            i = skipQuoted(text, i, c, false);
            hasContent = true;
        } else if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
            const int j = text.indexOf(QLatin1Char('\n'), i);
            i = j < 0 ? n : j + 1;
        } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            i = skipBlockComment(text, i);
        } else if (c == QLatin1Char('$') && (i == 0 || !isNameChar(text[i - 1]))) {
            // A tag may be empty but not begin with a digit: $$ and $body$ open a body that runs
            // to the same tag again, while $1 stops at its digit. A body that is never closed
            // takes the rest of the text.
            int j = i + 1;
            while (j < n && isNameChar(text[j]) && !(j == i + 1 && text[j].isDigit()))
                ++j;
            if (j < n && text[j] == QLatin1Char('$')) {
                const QString tag = text.mid(i, j - i + 1);
                const int end = text.indexOf(tag, j + 1);
                i = end < 0 ? n : end + int(tag.size());
            } else {
                i = j; // a positional parameter such as $1
            }
            hasContent = true;
        } else if (c == QLatin1Char(';')) {
            flush(i);
            ++i;
        } else {
            if (!c.isSpace())
                hasContent = true;
            ++i;
        }
    }
    // The last statement may lack its semicolon.
    flush(n);
    return out;
}

bool IsTransactionControl(const QString &statement)
{
    // The closing \b keeps longer words such as BEGINNING from matching, and PREPARE counts only
    // with TRANSACTION after it.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(BEGIN|START|COMMIT|END|ROLLBACK|ABORT|SAVEPOINT|RELEASE|PREPARE\\s+TRANSACTION)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(statement).hasMatch();
}

QByteArray NumberedPlaceholders(const QString &sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    QChar quote;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            // A doubled quote closes the text and at once opens it again, so the ? in 'it''s ?'
            // stays as it is.
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++n);
            continue;
        }
        out += c;
    }
    return out.toUtf8();
}

QByteArray ParameterText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits bring a double back unchanged: 0.1 goes out as
        // 0.10000000000000001.
        return QByteArray::number(value.toDouble(), 'g', 17);
    case QMetaType::Bool:
        return value.toBool() ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
    case QMetaType::QDateTime:
        // ToWallClock keeps the date and time digits, so a local value is not shifted to another
        // zone on its way out.
        return ToWallClock(value.toDateTime()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate).toLatin1();
    default:
        return value.toString().toUtf8();
    }
}

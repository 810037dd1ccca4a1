#include "SqlLiterals.h"

#include "DateHelpers.h"
#include "MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/WallClock.h"

#include <QRegularExpression>

QString EscapeSqlQuotes(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return out;
}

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
    // The reading as it stands: a local value that daylight saving skipped
    // keeps its date and time.
    return QStringLiteral("TIMESTAMP '") + ToWallClock(value).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        + QLatin1Char('\'');
}

QString FloatToSqlText(double value)
{
    // 'g' with 17 digits always round-trips; try shorter first for readable SQL.
    for (int precision = 15; precision <= 17; ++precision) {
        const QString text = QString::number(value, 'g', precision);
        if (text.toDouble() == value)
            return text;
    }
    return QString::number(value, 'g', 17);
}

QString SqlFloat(double value)
{
    return QStringLiteral("CAST(") + FloatToSqlText(value) + QStringLiteral(" AS double precision)");
}

QString RemoveCentralPrefixes(const QString &sql)
{
    static const QRegularExpression use(QStringLiteral("Use DbKbl"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dbo(QStringLiteral("DbKbl\\.dbo\\."), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression schema(QStringLiteral("(?<![\\w.])dbkbl\\."),
                                           QRegularExpression::CaseInsensitiveOption);
    QString out = sql;
    out.remove(use);
    out.remove(dbo);
    out.remove(schema);
    return out;
}

QString SqlMidMonth(const QString &e)
{
    return QStringLiteral("(") + e + QStringLiteral(" + (15 - CAST(extract(day FROM ") + e
           + QStringLiteral(") AS integer)) * INTERVAL '1 day')");
}

QString SqlDateAddMonths(const QString &e, const QString &months)
{
    return QStringLiteral("(") + e + QStringLiteral(" + (") + months + QStringLiteral(") * INTERVAL '1 month')");
}

QString SqlMonthYearText(const QString &e)
{
    return QStringLiteral("to_char(") + e + QStringLiteral(", 'FMMM/YY')");
}

QString SqlMaxBit(const QString &e)
{
    return QStringLiteral("CAST(MAX(CAST(") + e + QStringLiteral(" AS integer)) AS smallint)");
}

QString SqlRoundTo(const QString &e, const QString &decimals)
{
    return QStringLiteral("CAST(round(CAST(") + e + QStringLiteral(" AS numeric),") + decimals
           + QStringLiteral(") AS double precision)");
}

QString SqlCharCodes(const QString &text)
{
    if (text.isEmpty())
        return QString();
    QStringList codes;
    for (char32_t code : text.toUcs4())
        codes << QStringLiteral("CHR(%1)").arg(quint32(code));
    return QStringLiteral("(SELECT ") + codes.join(QStringLiteral("||")) + QLatin1Char(')');
}

QString FilterToSql(const QString &filter)
{
    static const QRegularExpression like(QStringLiteral("\\blike\\b"));
    QString out;
    QString outside;
    const auto flushOutside = [&] {
        QString part = outside.toLower();
        part.replace(QLatin1String("<>null"), QLatin1String(" is not null "));
        part.replace(like, QStringLiteral("ilike"));
        out += part;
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
        flushOutside();
        const QString literal = filter.mid(i, j - i + 1);
        const QDate date = ShortTextToDate(value);
        if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            out += QLatin1Char('1');
        else if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            out += QLatin1Char('0');
        else if (date.isValid())
            out += SqlDateTime(WallClock(date));
        else
            out += literal;
        i = j + 1;
    }
    flushOutside();
    return out;
}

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

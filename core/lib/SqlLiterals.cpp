#include "SqlLiterals.h"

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
    return QStringLiteral("TIMESTAMP '") + value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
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

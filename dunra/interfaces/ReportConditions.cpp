/*
 * Gathers SQL conditions and, in a separate list, the values for the parameters they name. A
 * report adds its filters, places Where or AndLines in its SQL, and only then calls ApplyTo, which
 * looks up each parameter by name in the query.
 */
#include "ReportConditions.h"

#include "business/SearchConditions.h"
#include "core/data/NukParam.h"
#include "core/data/Query.h"
#include "core/lib/SqlLiterals.h"

void TReportConditions::Add(const QString &condition)
{
    m_conditions << condition;
}

void TReportConditions::Add(const QString &condition, const QString &name, const QVariant &value)
{
    m_conditions << condition;
    Bind(name, value);
}

void TReportConditions::AddList(const QString &column, const QString &name, const QStringList &values)
{
    m_conditions << column + QStringLiteral(" = ANY(CAST(:") + name + QStringLiteral(" AS text[]))");
    Bind(name, SqlTextArray(values));
}

void TReportConditions::AddSearch(const QStringList &columns, const QString &text, const QString &prefix)
{
    QList<QPair<QString, QString>> params;
    QStringList parts;
    for (const QString &c : columns)
        parts << BuildSearchConditionBound(c, text, prefix, params);
    // The brackets keep the OR together when conditions are joined with AND, which binds tighter.
    m_conditions << QStringLiteral("(") + parts.join(QStringLiteral(" OR ")) + QStringLiteral(")");
    for (const auto &p : params)
        Bind(p.first, p.second);
}

void TReportConditions::Bind(const QString &name, const QVariant &value)
{
    // A name holds one value whatever its case: binding "Pr" to 1 and then "pr" to 2 leaves one
    // entry with 2, for every condition that uses it.
    for (auto &b : m_binds)
        if (b.first.compare(name, Qt::CaseInsensitive) == 0) {
            b.second = value;
            return;
        }
    m_binds.append({name, value});
}

QString TReportConditions::Where() const
{
    // Conditions are joined as they stand, so one with its own OR must bring its brackets.
    return m_conditions.isEmpty() ? QString() : QStringLiteral("WHERE ") + m_conditions.join(QStringLiteral(" AND "));
}

QStringList TReportConditions::AndLines() const
{
    QStringList lines;
    for (const QString &c : m_conditions)
        lines << QStringLiteral("AND ") + c;
    return lines;
}

void TReportConditions::ApplyTo(TQuery &query) const
{
    for (const auto &b : m_binds) {
        TNukParam &p = query.ParamByName(b.first);
        const QVariant &v = b.second;
        switch (v.typeId()) {
        case QMetaType::QDateTime:
            p.SetAsDateTime(v.toDateTime());
            break;
        case QMetaType::QDate:
            // A plain date is bound as the start of that day.
            p.SetAsDateTime(v.toDate().startOfDay());
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
            p.SetAsInteger(v.toLongLong());
            break;
        case QMetaType::Double:
            p.SetAsFloat(v.toDouble());
            break;
        default:
            // An invalid variant matches no case above and ends here as Null.
            if (!v.isValid() || v.isNull())
                p.Clear();
            else
                p.SetAsString(v.toString());
        }
    }
}

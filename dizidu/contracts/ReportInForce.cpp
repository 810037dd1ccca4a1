#include "ReportInForce.h"

namespace {

QString reportKey(const QString &x, const TReportInForce &r)
{
    QString where = QStringLiteral("%1.Pr=%2 AND %1.Tpr=%3 AND %1.Sa=%4").arg(x, r.pr, r.tpr, r.sa);
    if (!r.sp.isEmpty())
        where += QStringLiteral(" AND %1.Sp=%2").arg(x, r.sp);
    return where;
}

} // namespace

QStringList ReportInForceJoin(const QString &join, const TReportInForce &r)
{
    const QString x = r.alias + QStringLiteral("_r");
    const QString where = reportKey(x, r);
    return {join + QStringLiteral(" LATERAL"),
            QStringLiteral("   (SELECT %1.Num,%1.Kam,%1.BtzHelki FROM %2 %1 WHERE %3 AND %1.Num%4 ORDER BY %1.Num DESC "
                           "LIMIT 1) %5")
                .arg(x, r.table, where, r.bound, r.alias),
            QStringLiteral("ON (TRUE)")};
}

QStringList ReportsInForceJoin(const QString &join, const TReportInForce &now, const QString &before)
{
    Q_ASSERT(now.bound.startsWith(QLatin1String("<=")));
    const QString bill = now.bound.mid(2);
    const QString x = now.alias + QStringLiteral("_r");
    // The row below the newest comes with it (lead over the same descending
    // order), so the index is descended once for both.
    QString columns;
    for (const char *c : {"Num", "Kam", "BtzHelki"})
        columns += QStringLiteral(",lead(%1.%2) OVER w AS %2Before").arg(x, QLatin1String(c));
    QString previous;
    for (const char *c : {"Num", "Kam", "BtzHelki"})
        previous += QStringLiteral("%1CASE WHEN %2.Num<%3 THEN %2.%4 ELSE %2.%4Before END AS %4")
                        .arg(previous.isEmpty() ? QString() : QStringLiteral(","), now.alias, bill, QLatin1String(c));
    return {join + QStringLiteral(" LATERAL"),
            QStringLiteral("   (SELECT %1.Num,%1.Kam,%1.BtzHelki%2 FROM %3 %1 WHERE %4 AND %1.Num%5 WINDOW w AS (ORDER BY "
                           "%1.Num DESC) ORDER BY %1.Num DESC LIMIT 1) %6")
                .arg(x, columns, now.table, reportKey(x, now), now.bound, now.alias),
            QStringLiteral("ON (TRUE)"), QStringLiteral("LEFT OUTER JOIN LATERAL"),
            QStringLiteral("   (SELECT %1) %2").arg(previous, before), QStringLiteral("ON (TRUE)")};
}

QStringList ReportInForceOfContractJoin(const QString &join, const TReportInForce &r)
{
    const QString x = r.alias + QStringLiteral("_r");
    const QString spColumn = r.sp.isEmpty() ? QString() : QStringLiteral(",%1.Sp").arg(x);
    const QString spOrder = r.sp.isEmpty() ? QString() : QStringLiteral(",%1.Sp DESC").arg(x);
    QString on = QStringLiteral("%1.Sa=%2").arg(r.alias, r.sa);
    if (!r.sp.isEmpty())
        on += QStringLiteral(" AND %1.Sp=%2").arg(r.alias, r.sp);
    return {join,
            QStringLiteral("   (SELECT DISTINCT ON (%1.Sa%2) %1.Sa%2,%1.Num,%1.Kam,%1.BtzHelki FROM %3 %1 WHERE %1.Pr=%4 AND "
                           "%1.Tpr=%5 AND %1.Num%6 ORDER BY %1.Sa DESC%7,%1.Num DESC) %8")
                .arg(x, spColumn, r.table, r.pr, r.tpr, r.bound, spOrder, r.alias),
            QStringLiteral("ON (") + on + QLatin1Char(')')};
}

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
    const QString bill = QStringLiteral("CAST(%1 AS integer)").arg(now.bound.mid(2));
    const QString billBefore = bill + QStringLiteral("-1");
    // The rows of the bill and of the bill before it are read by their
    // whole key, in one ordered pass over the contract's reports of each
    // bill; only a cell without a report at the bill before is looked up
    // backwards in the report key's index. The report before the bill is
    // the newest up to the bill before; the report at the bill is the
    // bill's own row, else that one.
    const QString atBill = now.alias + QStringLiteral("_e"), atBefore = before + QStringLiteral("_e"),
                  older = before + QStringLiteral("_o"), olderRow = before + QStringLiteral("_r");
    const auto pick = [](const QString &row, const QString &otherwise) {
        QString columns;
        for (const char *c : {"Num", "Kam", "BtzHelki"})
            columns += QStringLiteral("%1CASE WHEN %2.Num IS NULL THEN %3.%4 ELSE %2.%4 END AS %4")
                           .arg(columns.isEmpty() ? QString() : QStringLiteral(","), row, otherwise, QLatin1String(c));
        return columns;
    };
    return {QStringLiteral("LEFT OUTER JOIN %1 %2 ON (%3 AND %2.Num=%4)").arg(now.table, atBill, reportKey(atBill, now), bill),
            QStringLiteral("LEFT OUTER JOIN %1 %2 ON (%3 AND %2.Num=%4)")
                .arg(now.table, atBefore, reportKey(atBefore, now), billBefore),
            QStringLiteral("LEFT OUTER JOIN LATERAL"),
            QStringLiteral("   (SELECT %1.Num,%1.Kam,%1.BtzHelki FROM %2 %1 WHERE %3.Num IS NULL AND %4 AND %1.Num<%5 ORDER BY "
                           "%1.Num DESC LIMIT 1) %6")
                .arg(olderRow, now.table, atBefore, reportKey(olderRow, now), billBefore, older),
            QStringLiteral("ON (TRUE)"), QStringLiteral("LEFT OUTER JOIN LATERAL"),
            QStringLiteral("   (SELECT %1) %2").arg(pick(atBefore, older), before), QStringLiteral("ON (TRUE)"),
            join + QStringLiteral(" LATERAL"),
            QStringLiteral("   (SELECT %1 WHERE %2.Num IS NOT NULL OR %3.Num IS NOT NULL) %4")
                .arg(pick(atBill, before), atBill, before, now.alias),
            QStringLiteral("ON (TRUE)")};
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

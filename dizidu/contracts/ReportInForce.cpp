#include "ReportInForce.h"

QStringList ReportInForceJoin(const QString &join, const TReportInForce &r)
{
    const QString x = r.alias + QStringLiteral("_r");
    QString where = QStringLiteral("%1.Pr=%2 AND %1.Tpr=%3 AND %1.Sa=%4").arg(x, r.pr, r.tpr, r.sa);
    if (!r.sp.isEmpty())
        where += QStringLiteral(" AND %1.Sp=%2").arg(x, r.sp);
    return {join + QStringLiteral(" LATERAL"),
            QStringLiteral("   (SELECT %1.Num,%1.Kam,%1.BtzHelki FROM %2 %1 WHERE %3 AND %1.Num%4 ORDER BY %1.Num DESC "
                           "LIMIT 1) %5")
                .arg(x, r.table, where, r.bound, r.alias),
            QStringLiteral("ON (TRUE)")};
}

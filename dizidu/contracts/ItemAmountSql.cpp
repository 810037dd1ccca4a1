#include "ItemAmountSql.h"

namespace {

// round() of PostgreSQL on numeric halves away from zero, as the amounts
// were always rounded; the result goes back to a float.
QString rounded(const QString &value, const QString &digits)
{
    return QStringLiteral("CAST(round(CAST(%1 AS numeric), %2) AS double precision)").arg(value, digits);
}

} // namespace

QStringList ItemLevelJoinLines(const QString &a, const QString &p)
{
    // Aliases spelled out: "%1" followed by a level digit would read as
    // another placeholder.
    const QString q = p + QLatin1Char('4'), m = p + QLatin1Char('1'), k = p + QLatin1Char('2'),
                  t = p + QLatin1Char('3'), h = p + QLatin1Char('5');
    const QString b = QStringLiteral("LEFT(%1.Sa,%2.MivneLen)").arg(a, q);
    const QString c = QStringLiteral("SUBSTRING(%1.Sa,%2.MivneLen+1,CASE WHEN %2.WithPrk=1 THEN %2.PrkLen ELSE 0 END)").arg(a, q);
    const QString d = QStringLiteral("SUBSTRING(%1.Sa,%2.MivneLen+CASE WHEN %2.WithPrk=1 THEN %2.PrkLen ELSE 0 END+1,"
                                     "CASE WHEN %2.WithTatPrk=1 THEN %2.TatPrkLen ELSE 0 END)").arg(a, q);
    const QString same = QStringLiteral("%1.Pr=%2.Pr AND %1.Tpr=%2.Tpr AND %1.Num=%2.Num");
    return {
        QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  Tpr ") + q,
        QStringLiteral("ON (") + same.arg(a, q) + QLatin1Char(')'),
        QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  ctMivnim ") + m,
        QStringLiteral("ON (") + same.arg(a, m) + QStringLiteral(" AND %1=%2.Mivne)").arg(b, m),
        QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  ctPrk ") + k,
        QStringLiteral("ON (") + same.arg(a, k) + QStringLiteral(" AND %1=%3.Mivne AND %2=%3.Prk)").arg(b, c, k),
        QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  ctTatPrk ") + t,
        QStringLiteral("ON (") + same.arg(a, t)
            + QStringLiteral(" AND %1=%4.Mivne AND %2=%4.Prk AND %3=%4.TatPrk)").arg(b, c, d, t),
        QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  Tpr ") + h,
        QStringLiteral("ON (%1.Pr=%2.Pr AND %1.TprLeHiyuv=%2.Tpr AND %2.Num=0)").arg(a, h),
    };
}

QString ItemDiscountFactorSql(const QString &p, const QString &alias)
{
    const QString doHan = alias.isEmpty() ? QStringLiteral("DoHan") : alias + QStringLiteral(".DoHan");
    return QStringLiteral("CASE WHEN %1=0 THEN 1 ELSE (100-COALESCE(%2.Han,0))/100*(100-COALESCE(%3.Han,0))/100"
                          "*(100-COALESCE(%4.Han,0))/100*(100-COALESCE(%5.Hoz_Han,0))/100 END")
        .arg(doHan, p + QLatin1Char('1'), p + QLatin1Char('2'), p + QLatin1Char('3'), p + QLatin1Char('4'));
}

QString ItemPriceAfterDiscountSql(const QString &price, const QString &p)
{
    const int dot = price.indexOf(QLatin1Char('.'));
    const QString factor = ItemDiscountFactorSql(p, dot < 0 ? QString() : price.left(dot));
    const QString net = price + QLatin1Char('*') + QStringLiteral("(%1)").arg(factor);
    const QString q = p + QLatin1Char('4');
    return QStringLiteral("CASE WHEN %1.Hoz_HanEigul IS NULL THEN %2 ELSE %3 END")
        .arg(q, net, rounded(net, q + QStringLiteral(".Hoz_HanEigul")));
}

QString ItemAmountSql(const QString &quantity, const QString &price, const QString &p)
{
    const QString amount = QStringLiteral("COALESCE(%1,0)*(%2)").arg(ItemPriceAfterDiscountSql(price, p), quantity);
    const QString q = p + QLatin1Char('4');
    return QStringLiteral("CASE WHEN %1.Hoz_AlutEigul IS NULL THEN %2 ELSE %3 END")
        .arg(q, amount, rounded(amount, q + QStringLiteral(".Hoz_AlutEigul")));
}

#include "ItemAmountSql.h"

#include "core/lib/QuantityTables.h"

QString ItemAmountSql(const QString &quantity, const QString &price, const QString &p)
{
    const QString amount = QStringLiteral("COALESCE(%1,0)*(%2)").arg(SqlPriceAfterDiscount(price, p), quantity);
    const QString q = p + QLatin1Char('4');
    // round() of numeric halves away from zero, as the amounts always were.
    return QStringLiteral("CASE WHEN %1.Hoz_AlutEigul IS NULL THEN %2 ELSE "
                          "CAST(round(CAST(%2 AS numeric), %1.Hoz_AlutEigul) AS double precision) END")
        .arg(q, amount);
}

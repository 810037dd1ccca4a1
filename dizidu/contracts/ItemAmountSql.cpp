#include "ItemAmountSql.h"

#include "core/lib/QuantityTables.h"
#include "core/lib/SqlLiterals.h"

QString ItemAmountSql(const QString &quantity, const QString &price, const QString &p)
{
    const QString amount = QStringLiteral("COALESCE(%1,0)*(%2)").arg(SqlPriceAfterDiscount(price, p), quantity);
    const QString q = p + QLatin1Char('4');
    // The amount is rounded after the price was.
    return QStringLiteral("CASE WHEN %1.Hoz_AlutEigul IS NULL THEN %2 ELSE %3 END")
        .arg(q, amount, SqlRoundTo(amount, q + QStringLiteral(".Hoz_AlutEigul")));
}

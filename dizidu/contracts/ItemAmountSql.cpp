/*
 * Builds the SQL text of an item's amount. ItemAmountSql makes the discounted price expression and
 * passes it to ItemAmountOfPriceSql, which multiplies and rounds.
 */
#include "ItemAmountSql.h"

#include "core/lib/QuantityTables.h"
#include "core/lib/SqlLiterals.h"

QString ItemAmountSql(const QString &quantity, const QString &price, const QString &p)
{
    return ItemAmountOfPriceSql(quantity, QStringLiteral("COALESCE(%1,0)").arg(SqlPriceAfterDiscount(price, p)),
                                p + QStringLiteral("4.Hoz_AlutEigul"));
}

QString ItemAmountOfPriceSql(const QString &quantity, const QString &price, const QString &rounding)
{
    // Just the quantity is bracketed here, so a price that is a sum must bring its own brackets.
    const QString amount = QStringLiteral("%1*(%2)").arg(price, quantity);
    // The amount is rounded after the price was.
    return QStringLiteral("CASE WHEN %1 IS NULL THEN %2 ELSE %3 END").arg(rounding, amount, SqlRoundTo(amount, rounding));
}

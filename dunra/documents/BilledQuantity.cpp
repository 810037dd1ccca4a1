/*
 * Holds the rule for billed quantity and price twice, in C++ and as an SQL function; the two must
 * change together or screens and sums would disagree.
 */
#include "BilledQuantity.h"

#include <algorithm>

namespace Dunra {

double BilledQuantity(std::optional<double> forced, std::optional<double> kam, std::optional<double> kamMugash)
{
    // A forced 0 counts as set. With 10 delivered and 8 submitted the result is 8, with a forced 0
    // it is 0, and with nothing submitted it is also 0.
    if (forced)
        return *forced;
    return std::min(kam.value_or(0), kamMugash.value_or(0));
}

QString BilledQuantityFunctionName()
{
    return QStringLiteral("billed_quantity");
}

QString BilledQuantityFunctionSql(const QString &schema)
{
    // Immutable and inlined by the planner: a sum over thousands of lines
    // costs what the written-out expression costs.
    return QStringLiteral("CREATE OR REPLACE FUNCTION %1.billed_quantity(forced double precision, kam double precision, "
                          "submitted double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS "
                          "'SELECT COALESCE(forced, LEAST(COALESCE(kam,0), COALESCE(submitted,0)))'")
        .arg(schema);
}

QString BilledQuantitySql(const QString &prefix)
{
    return QStringLiteral("billed_quantity(%1ForcedKam,%1Kam,%1KamMugash)").arg(prefix);
}

QString BilledPriceSql(const QString &prefix)
{
    return QStringLiteral("billed_quantity(%1ForcedPrc,%1Prc,%1PrcMugash)").arg(prefix);
}

} // namespace Dunra

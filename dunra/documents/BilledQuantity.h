#pragma once

#include <QString>
#include <optional>

namespace Dunra {

// The billed (approved) quantity of an invoice line, the one rule wherever
// invoice lines are summed or a delivery note's coverage is measured: the
// forced quantity when one is set, else the smaller of the delivery-note
// quantity (Kam) and the submitted one (KamMugash), a missing value read as
// 0. The same rule gives the billed price from ForcedPrc, Prc, PrcMugash.
double BilledQuantity(std::optional<double> forced, std::optional<double> kam, std::optional<double> kamMugash);

// The SQL function of the same rule, made in the project schema by the
// program's schema steps: billed_quantity(forced, kam, submitted).
QString BilledQuantityFunctionName();
QString BilledQuantityFunctionSql(const QString &schema);
// "billed_quantity(<p>ForcedKam,<p>Kam,<p>KamMugash)" for a line alias
// prefix such as "a." ('' for none); the price with BilledPriceSql.
QString BilledQuantitySql(const QString &prefix = {});
QString BilledPriceSql(const QString &prefix = {});

} // namespace Dunra

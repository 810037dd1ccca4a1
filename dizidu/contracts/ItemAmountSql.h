#pragma once

#include <QString>

// An item's amount for items of many contracts in one statement: quantity
// times the price after discount (core's SqlPriceAfterDiscount, with the
// joins of AddDiscountJoins under the same prefix), rounded by the
// contract's amount rounding when it has one; a missing price counts as 0.
QString ItemAmountSql(const QString &quantity, const QString &price, const QString &prefix = QStringLiteral("h"));

// The same amount of a price already after discount (missing counted as 0)
// and a rounding that is Null for none: for a statement that computes the
// price once per item rather than on each of the item's rows.
QString ItemAmountOfPriceSql(const QString &quantity, const QString &price, const QString &rounding);

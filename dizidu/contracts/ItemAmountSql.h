#pragma once

#include <QString>
#include <QStringList>

// SQL pieces for an item's price after the discounts of its levels and its
// amount, for items of many contracts in one statement. The levels of an
// item code are cut with the layout of the item's own contract version.
// The core library's discount builders of the quantity tables are to take
// their place once they exist.
// Aliases: the prefix followed by 4 (the contract), 1, 2, 3 (building,
// chapter, sub-chapter) and 5 (the charged contract).

// The LEFT OUTER JOINs of those five tables for items aliased alias.
QStringList ItemLevelJoinLines(const QString &alias, const QString &prefix = QStringLiteral("h"));
// The combined factor of the four discounts (1 for an item without
// discount); alias empty for an unqualified DoHan.
QString ItemDiscountFactorSql(const QString &prefix, const QString &alias);
// The price after discount, rounded by the contract's price rounding when
// it has one (halves away from zero).
QString ItemPriceAfterDiscountSql(const QString &price, const QString &prefix = QStringLiteral("h"));
// Quantity times the price after discount, rounded by the contract's amount
// rounding when it has one; a missing price counts as 0.
QString ItemAmountSql(const QString &quantity, const QString &price, const QString &prefix = QStringLiteral("h"));

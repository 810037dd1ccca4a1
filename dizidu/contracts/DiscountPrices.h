#pragma once

#include <optional>

// An item's price and amount after the contract's discounts, computed on the
// client exactly as the statements of the data module compute them on the
// server (TDM::SqlPriceAfterDiscount, TDM::SqlAmount): the same order of
// operations on doubles and the same rounding (RoundTo, whose server twin
// is SqlRoundTo). A missing discount counts as 0 %.

// 1 when the item takes no discount (DoHan off); else the building, chapter,
// sub-chapter and contract discounts multiplied.
double ItemDiscountFactor(bool doHan, std::optional<double> mivneHan, std::optional<double> prkHan,
                          std::optional<double> tatPrkHan, std::optional<double> contractHan);
// The combined discount in percent.
double ItemDiscountPct(double factor);
// price × factor, rounded to hanEigul decimals when the contract sets them.
double PriceAfterDiscount(double price, double factor, std::optional<int> hanEigul);
// quantity × the price after discount, rounded to alutEigul decimals when set.
double AmountAfterDiscount(double quantity, double priceAfterDiscount, std::optional<int> alutEigul);

/*
 * Works out an item's discount in steps: a factor from four percentages, the price from the
 * factor, and the amount from the price that was already rounded.
 */
#include "DiscountPrices.h"

#include "core/lib/TextHelpers.h"

// Discounts compound instead of adding up: 10 and 20 give 0.9 * 0.8 = 0.72, which ItemDiscountPct
// turns into 28.
double ItemDiscountFactor(bool doHan, std::optional<double> h1, std::optional<double> h2, std::optional<double> h3,
                          std::optional<double> h4)
{
    if (!doHan)
        return 1.0;
    // Left to right, as the statement's expression runs.
    return (100 - h1.value_or(0)) / 100 * (100 - h2.value_or(0)) / 100 * (100 - h3.value_or(0)) / 100
           * (100 - h4.value_or(0)) / 100;
}

double ItemDiscountPct(double factor)
{
    return (1 - factor) * 100;
}

double PriceAfterDiscount(double price, double factor, std::optional<int> hanEigul)
{
    const double net = price * factor;
    return hanEigul ? RoundTo(*hanEigul, net) : net;
}

double AmountAfterDiscount(double quantity, double priceAfterDiscount, std::optional<int> alutEigul)
{
    const double amount = priceAfterDiscount * quantity;
    return alutEigul ? RoundTo(*alutEigul, amount) : amount;
}

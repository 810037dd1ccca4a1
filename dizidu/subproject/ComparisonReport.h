#pragma once

#include <QString>
#include <memory>
#include <optional>

class TDM;
class TNukGrid;
class TNukQuickRep;

// The printout of the bid comparison, made from the comparison grid as it
// stands (its columns, its dataset, its order): every item with each
// bidder's price, cost and, against a reference, percentage; "*" and the
// substitute's cost for a missing price; "min" and "MAX" on the lowest and
// highest; each bidder's total with his count of missing prices; and with
// subtotals a group per building (when the codes have one), chapter and
// sub-chapter with its footer of sums. Summarised comparisons print their
// rows as they are, coloured. The caller previews and frees the report.
struct TComparisonPrintOptions
{
    bool subtotals = false;
    bool black = true; // nothing coloured; the marks still print
    // The 100 % reference: nullopt none, 0 the row's lowest, else a bidder.
    std::optional<int> reference;
    QString missingText;   // the chosen "במקום מחיר חסר"
    QString summaryText;   // the "ריכוז לפי" level when summarised, else empty
};

std::unique_ptr<TNukQuickRep> BuildComparisonReport(TDM &dm, TNukGrid &grid, const TComparisonPrintOptions &options);

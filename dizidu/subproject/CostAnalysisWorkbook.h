#pragma once

#include <memory>

class TDM;
class TGetQuery;

// The cost analysis of the current contract as one row per item that has
// analysis lines: the dotted code, description, unit, contract quantity and
// the cost of one unit (Σ resource price × quantity), then, for each of its
// resources in code order, the code, the quantity per unit and the price in
// the slot columns MS1, Kam1, Prc1 … MSn, Kamn, Prcn (n the most resources
// of one item; an item with fewer leaves its later slots empty).
class TCostAnalysisWorkbook
{
public:
    // The opened query (the caller owns it).
    static std::unique_ptr<TGetQuery> Query(TDM &dm);
};

#pragma once

#include "dizidu/contracts/KeptReportTotals.h"

#include <QString>
#include <vector>

class TDatabase;

// The check of the execution figures the database keeps for the report
// tab's totals (KeptReportTotals.h), from the repair menu: every kept row is
// compared with a rebuild from the reports, space rows and prices; the
// differences are reported by contract and item, and the user is offered to
// rebuild them.
class TKeptReportTotalsCheck
{
public:
    // The report of the differences in the interface language: one line per
    // item or space row (project, contract, item, its space, then the bill, the amount in force and
    // the previous amount as kept and as computed), at most maxLines of them
    // and a line of how many more.
    static QString Report(const std::vector<TKeptReportTotalDifference> &differences, int maxLines = 200);
    // Compares; says so when all agree, else shows the report and asks
    // whether to rebuild (then rebuilds and says it is done).
    static void Run(TDatabase *database);
};

#pragma once

#include "dizidu/contracts/KeptLatestReports.h"
#include "dizidu/contracts/KeptReportTotals.h"

#include <QString>
#include <vector>

class TDatabase;

// The check of the execution figures the database keeps for the report
// tab's totals (KeptReportTotals.h), from the repair menu: every kept row is
// compared with a rebuild from the reports, space rows and prices; the
// differences are reported by contract and item, and the user is offered to
// rebuild them. The newest reports kept per cell (KeptLatestReports.h) are
// compared and rebuilt with them.
class TKeptReportTotalsCheck
{
public:
    // The report of the differences in the interface language: one line per
    // item or space row (project, contract, item, its space, then the bill, the amount in force and
    // the previous amount as kept and as computed), at most maxLines of them
    // and a line of how many more.
    static QString Report(const std::vector<TKeptReportTotalDifference> &differences, int maxLines = 200);
    // The same for the newest reports kept per cell: one line per cell
    // (project, contract, item, space, then the bill, quantity and partial
    // percent of its newest report that differs, as kept and as computed).
    static QString Report(const std::vector<TKeptLatestReportDifference> &differences, int maxLines = 200);
    // Compares; says so when all agree, else shows the report and asks
    // whether to rebuild (then rebuilds and says it is done).
    static void Run(TDatabase *database);
};

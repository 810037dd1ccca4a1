#pragma once

#include <QString>
#include <memory>

class TDM;
class TNukGrid;
class TNukQuickRep;

// "רכוז מקדמות": one row per contract with advances, for the current
// project or all projects: the advances paid at base values (Shk, the sum
// of TotBasis of version 0), those returned by the contract's last bill
// (Huhzar), the balance (Yitra: all of Shk while nothing was returned) and
// whether a final bill exists (Sofi), ordered by contractor. The data
// module's GeneralQuery holds the rows; the report groups them by
// contractor and prints a contractor's totals only when he has at least two
// contracts.
class TAdvancesSummary
{
public:
    // kind: 0 all contracts, else the contract kind (1 income, 2 expenses,
    // 3 general; any other: all). For one project the text holds the
    // parameter :Pr, for one kind :Sug.
    static QString Sql(bool allProjects, int kind);
    // Opens GeneralQuery (for one project: the current one of Tb_Pr).
    static void Open(TDM &dm, bool allProjects, int kind);
    // The grid over GeneralQuery: titles, widths, "#,###", the band of
    // group titles; returns the list of totalled columns.
    static QString Prepare(TDM &dm, TNukGrid &grid, bool allProjects);
    static QString Title(TDM &dm, bool allProjects);
    // The listing with one group per contractor (GeneralQuery open and the
    // grid prepared); the caller frees it.
    static std::unique_ptr<TNukQuickRep> BuildReport(TDM &dm, TNukGrid &grid, bool allProjects);
};

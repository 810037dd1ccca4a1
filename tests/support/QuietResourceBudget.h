#pragma once

#include "dizidu/contracts/ProjectResourceBudget.h"

// The planning facet's resource budget of customers 1000 and 1070, for the
// tests of windows whose subject it is not: asked, it only counts (the
// planning facet's own tests cover the budget). Set on the data module as
// the planning facet sets itself (TDM::ProjectResourceBudget).
struct QuietResourceBudget final : TProjectResourceBudget
{
    int built = 0;
    int shown = 0;
    void BuildTmpTkzForCurrentProject() override { ++built; }
    void ShowFrameworkTotals() override { ++shown; }
};

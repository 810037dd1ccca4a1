#pragma once

// The resource budget of customers 1000 and 1070: the project's budget per
// resource rebuilt when a project opens, and the framework totals shown with
// each new items total. The planning facet answers it
// (TDM::ProjectResourceBudget).
class TProjectResourceBudget
{
public:
    virtual ~TProjectResourceBudget() = default;
    virtual void BuildTmpTkzForCurrentProject() = 0;
    virtual void ShowFrameworkTotals() = 0;
};

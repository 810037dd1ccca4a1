#pragma once

#include <QString>

// The budget check of a bill's production: the budget module's recomputation
// of a contract's execution, which may raise TOverDivError for a clause over
// its budget. The planning facet answers it (TDM::BillBudgetChecks).
class TBillBudgetChecks
{
public:
    virtual ~TBillBudgetChecks() = default;
    virtual void UpdateDiziduExecution(const QString &pr, const QString &tpr) = 0;
};

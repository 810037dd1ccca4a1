#pragma once

#include <QString>

// What the bills facet asks of the budget: the expense system's steps and
// the budget checks of customers 1000 and 1070, and the warnings of the
// approval window and the bill's detail page. The planning facet answers it
// (TBills::Budget, set as that facet is made).
class TBillBudgetAnswers
{
public:
    virtual ~TBillBudgetAnswers() = default;
    // The bill's line of the expense system, written by the production and
    // removed with the bill (nothing for a contract without an expense order).
    virtual void ExportBillToExpenses(int num) = 0;
    virtual void DeleteBillFromExpenses(int num) = 0;
    // The contract's updated value with escalation, for its expense order.
    virtual double UpdatedContractValue(const QString &pr, const QString &tpr) = 0;
    // The current contract within its expense budget (raises to refuse).
    virtual void CheckContractWithinExpenseDizidu() = 0;
    // A framework or regular bill's budget checks before its approval: its
    // items linked and none over the budget (raises to refuse).
    virtual void CheckBillWithinBudget(int num) = 0;
    // The clause of the bill over its budget ("" for none), after the links
    // are checked and the budget read again.
    virtual QString BudgetOverItem(const QString &pr, const QString &tpr, int num) = 0;
    virtual bool HasUnlinkedReportedItems(const QString &pr, const QString &tpr, int num) = 0;
    virtual bool IsBillOverKisuiOf(const QString &pr, const QString &tpr, int num) const = 0;
};

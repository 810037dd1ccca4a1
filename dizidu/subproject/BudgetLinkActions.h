#pragma once

#include <QList>
#include <QString>

class TDM;

// The actions of the contract tab's budget-link page on the items the user
// selected in its list: one row per item with its resource and its own
// not-for-linking mark.
struct TBudgetLinkRow
{
    QString pr, tpr, sa, mash;
    bool notForLinking = false;
};

namespace BudgetLinkActions {

// "קשר" may link only items of one resource: otherwise the message and
// false.
bool CheckSameResource(TDM &dm, const QList<TBudgetLinkRow> &rows);
// "בטל קישור": each item's link rows are deleted.
void UnlinkItems(TDM &dm, const QList<TBudgetLinkRow> &rows);
// "לא לקישור": each item's mark becomes the negation of the one it showed,
// all rows in one transaction with the item triggers' stamping off; a
// failing row leaves every row as it was and the error goes on.
void ToggleItemsNotForLinking(TDM &dm, const QList<TBudgetLinkRow> &rows);
// "חוזה לא לקישור": the contract's mark (version 0) takes the box's value.
void SetContractNotForLinking(TDM &dm, const QString &pr, const QString &tpr, bool value);

} // namespace BudgetLinkActions

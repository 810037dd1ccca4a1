#pragma once

#include "DM.h"
#include "core/data/ErrorTranslation.h"
#include "core/lib/MultiLanguage.h"

#include <QList>
#include <QString>

class TDataSet;
class TDataSource;

// What the contract tab's two budget pages ("מסגרת תקציב", "קישור לתקציב")
// need of the budget module, which is built above the sub-project window:
// its data sources, the reopening of its lists and the link of items to a
// clause. The module's planning facet provides it.
class TBudgetPagesService
{
public:
    virtual ~TBudgetPagesService() = default;
    // The framework's resources of the current contract and, as their
    // detail, the shares of each clause; the current contract's items with
    // their links.
    virtual TDataSource *FrameworkResourcesSource() const = 0;
    virtual TDataSource *FrameworkSharesSource() const = 0;
    virtual TDataSource *ItemLinksSource() const = 0;
    virtual void OpenFrameworkTables() = 0;
    // shown: the "הצג" choice (0 all … 4 over-covered).
    virtual void OpenTkzToKK(int shown) = 0;
    // The link dialog for the row's item or the given items (Sa) of its
    // contract: 1 when linked, 2 when there is nothing to link.
    virtual int ConnectItemToTkz(TDataSet &row, const QList<QString> &items) = 0;
    // The description of the clause the row's item (Pr, Tpr, Sa) is linked
    // to; '' when it is not linked (the item details panel's "תקציב").
    virtual QString LinkedClauseTeur(const TDataSet &row) const = 0;
};

// The service of the module's budget facet; nullptr without one.
inline TBudgetPagesService *BudgetPagesOf(const TDM &dm)
{
    for (QObject *child : dm.children()) {
        if (auto *service = dynamic_cast<TBudgetPagesService *>(child))
            return service;
    }
    return nullptr;
}

// The service of the module's budget facet, which the program always
// installs; an order that needs it refuses, naming it, when it is missing.
inline TBudgetPagesService &BudgetPagesRequired(const TDM &dm)
{
    if (TBudgetPagesService *service = BudgetPagesOf(dm))
        return *service;
    ThrowShownRefusal(LangText(QStringLiteral("This order cannot run: the program was started without the budget part's "
                                              "pages."),
                               QStringLiteral("לא ניתן לבצע את הפעולה: התוכנה הופעלה ללא דפי חלק התקציב.")));
}

/*
 * Shows a bill's control grid inside a tab and decides whether that tab is offered at all. The
 * grid is created on first use and then reloaded for each bill.
 */
#include "BillControl.h"

#include "Bills.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/DM.h"
#include "ui/reports/BakaraForTpr.h"

#include <QVBoxLayout>

TBakaraForTpr *ShowBillControl(TDM &dm, QWidget *tab, const QString &pr, const QString &tpr, int num)
{
    if (!tab || !dm.Bills)
        return nullptr;
    // Only direct children are searched, so a later call finds the grid made earlier instead of
    // stacking a second one.
    auto *grid = tab->findChild<TBakaraForTpr *>(QString(), Qt::FindDirectChildrenOnly);
    if (!grid) {
        grid = new TBakaraForTpr(dm.DB, tab);
        auto *layout = qobject_cast<QVBoxLayout *>(tab->layout());
        if (!layout) {
            // Qt will not install a layout on a widget that still has one, so another kind is
            // deleted first.
            delete tab->layout();
            layout = new QVBoxLayout(tab);
        }
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(grid);
    }
    grid->show();
    grid->LoadControlData(pr, tpr, QString(), dm.Bills->ContractKblCode(pr, tpr, num),
                          dm.Bills->BillWorkMonOf(pr, tpr, num), num);
    return grid;
}

// Needs both a listed customer number and the user's right.
bool BillControlTabShown(TDM &dm)
{
    const int customer = GetCustomerNumber(dm.DB);
    return (customer == 100 || customer == 200 || customer == 1310 || customer == 2130)
        && dm.Ui().HasRight(dm.DB, QStringLiteral("Control_Enabled"));
}

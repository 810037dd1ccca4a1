#pragma once

#include <QString>
#include <functional>

namespace Zudevu {

// What the site-orders window lets a user do, from the order role
// (ZudevuSug: 1 site requester, 2 approver, 3 buyer), the user's flags read
// at login and the rights tested by name. The window applies it to its
// controls; nothing here touches a widget.
struct TRoleSetup
{
    int Role = 0;
    bool DetailsShown = false;
    // The status filter's first index: 1 "חדש", or 2 "מאושר" for a buyer
    // without SlowNet.
    int StatusIndex = 1;
    bool MayApprove = false;
    bool EquipmentApprover = false;
    // Supplier item code, description and unit, and the supplier pick.
    bool SupplierItemEditable = false;
    bool OrderQuantityEditable = false;
    bool CalculatorEnabled = false;
    bool PriceEditable = false;
    bool RemarksEditable = false;
    bool SupplierItemSearchVisible = false;
    bool ProduceVisible = false;
    bool SyncEnabled = false;
    // The last-price and price boxes and their labels.
    bool PricesShown = true;
    // The resource boxes, their button and the resource column.
    bool ResourceEditable = false;

    // flag: a login column (SlowNet, ZudevuNoPrcUpdate, ZudevuShowPrcList,
    // Mash); right: a right tested by name.
    static TRoleSetup For(int role, const std::function<bool(const QString &)> &flag,
                          const std::function<bool(const QString &)> &right);
};

} // namespace Zudevu

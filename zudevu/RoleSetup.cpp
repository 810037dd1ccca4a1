/*
 * Turns the role, the login flags and the named rights into one set of permissions, with no state
 * kept between calls.
 */
#include "RoleSetup.h"

namespace Zudevu {

TRoleSetup TRoleSetup::For(int role, const std::function<bool(const QString &)> &flag,
                           const std::function<bool(const QString &)> &right)
{
    // A missing function counts as "no" for every name.
    auto f = [&flag](const char *name) { return flag && flag(QLatin1String(name)); };
    auto r = [&right](const char *name) { return right && right(QLatin1String(name)); };
    TRoleSetup s;
    s.Role = role;
    const bool buyer = role == 3;
    s.DetailsShown = buyer;
    s.StatusIndex = buyer && !f("SlowNet") ? 2 : 1;
    // This right takes approval away from a buyer; role 2 approves regardless.
    s.MayApprove = role == 2 || (buyer && !r("KanyanLeloEishur"));
    s.EquipmentApprover = r("Zudevu_IsMeasherZiud");
    s.SupplierItemEditable = buyer;
    s.OrderQuantityEditable = buyer;
    s.CalculatorEnabled = buyer;
    s.PriceEditable = buyer && !f("ZudevuNoPrcUpdate");
    s.RemarksEditable = buyer;
    s.SupplierItemSearchVisible = buyer || (role == 2 && f("ZudevuShowPrcList"));
    s.ProduceVisible = buyer || r("AllowHozZudevu");
    s.SyncEnabled = buyer;
    // Only role 1 can lose the prices, when it lacks the printing right.
    s.PricesShown = !(role == 1 && !r("PrintOrderWithPrc"));
    s.ResourceEditable = f("Mash");
    return s;
}

} // namespace Zudevu

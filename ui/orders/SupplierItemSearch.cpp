/*
 * Keeps the single registered search in a function-local static that owns it; registering another
 * destroys the previous one, and the getter returns null until one is registered.
 */
#include "SupplierItemSearch.h"

namespace OrdersProgram {

namespace {
std::unique_ptr<TSupplierItemSearch> &registeredSearch()
{
    static std::unique_ptr<TSupplierItemSearch> search;
    return search;
}
} // namespace

TSupplierItemSearch *SupplierItemSearch()
{
    return registeredSearch().get();
}

void RegisterSupplierItemSearch(std::unique_ptr<TSupplierItemSearch> search)
{
    registeredSearch() = std::move(search);
}

} // namespace OrdersProgram

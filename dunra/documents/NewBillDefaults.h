#pragma once

#include <QString>

namespace Dunra {

// The project and supplier a new bill starts with: the main window's
// choices, answered by the bills frame (TBillFrame, set on
// TBillRules::Defaults while it exists). Without one a new bill starts
// empty.
class TNewBillDefaults
{
public:
    virtual ~TNewBillDefaults() = default;
    // '' when the window lists every project.
    virtual QString DefaultProject() const = 0;
    // 0 when the window lists every supplier.
    virtual int DefaultSupplier() const = 0;
};

} // namespace Dunra

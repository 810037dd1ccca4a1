#pragma once

#include "ui/orders/SupplierItemSearch.h"

#include <QList>

// The supplier-item search for tests: every query kept, the set row chosen
// (none set: the user cancels).
class ScriptedSupplierItemSearch : public OrdersProgram::TSupplierItemSearch
{
public:
    QList<OrdersProgram::TSupplierItemQuery> asked;
    int bound = 0;
    bool choose = false;
    OrdersProgram::TSupplierItemRow row;
    void BindDatabase(TDatabase *) override { ++bound; }
    bool Execute(const OrdersProgram::TSupplierItemQuery &query, OrdersProgram::TSupplierItemRow &chosen) override
    {
        asked << query;
        if (choose)
            chosen = row;
        return choose;
    }
};

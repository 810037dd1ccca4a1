#pragma once

namespace Dunra {

// The expense panel of customers 1000 and 1070, docked by the invoices
// list (THmFrame): set on TInvoiceViews::ExpensePanel while the panel is
// docked; without one there is no panel.
class TExpensePanelView
{
public:
    virtual ~TExpensePanelView() = default;
    // The panel shows the current invoice (Tb_Hm2).
    virtual void ShowExpensePanel() = 0;
};

} // namespace Dunra

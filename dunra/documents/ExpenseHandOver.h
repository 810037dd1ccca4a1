#pragma once

namespace Dunra {

// A new invoice the customer's expenses application handed over (launch
// mode "2", customers 1000 and 1070). While one is open, the invoice
// header's save stores its link instead of running its checks. The main
// window answers it while it carries the hand-over out (TMain, set on the
// data module's ExpenseHandOver); a test may answer it itself.
class TExpenseHandOver
{
public:
    virtual ~TExpenseHandOver() = default;
    // Called before the invoice header of Tb_Hm2 is saved: when its link
    // (ExpensePr, ExpenseGrp, ExpenseSaif, ExpenseorderNum) is the one handed
    // over, writes it for the invoice's key.
    virtual void StoreExpenseLink() = 0;
};

} // namespace Dunra

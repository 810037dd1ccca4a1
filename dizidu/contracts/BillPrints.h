#pragma once

#include <QString>

// The prints of the bills subsystem that the contract, bills, framework and
// reports tabs order, to the preview unless said otherwise. The bills facet
// answers it (TDM::BillPrints).
class TBillPrints
{
public:
    virtual ~TBillPrints() = default;
    // The current bill of Tb_HH in a mode (0 regular, 1 with the items
    // without execution, 2 grouped by spaces, 3 spaces without detail).
    virtual void PrintCurrentBill(int mode) = 0;
    // The current bill straight to the printer.
    virtual void PrintCurrentBillDirect() = 0;
    // The contract's bills summary; the choice of the printed columns; the
    // printed titles.
    virtual void PrintBillsSummary() = 0;
    virtual void ChooseBillPrintColumns() = 0;
    virtual void EditBillTitles() = 0;
    // The preparation form of the execution matrix (Tb_DivSp): its grid's
    // column count and the bill number reported.
    virtual void PrintPreparationForm(int spaceColumns, const QString &billNumber) = 0;
    // The payment order of the current advance.
    virtual void PrintAdvancePaymentOrder() = 0;
    // The contractors summary of the contract's framework bills.
    virtual void PrintFrameworkContractorsSummary() = 0;
};

#pragma once

#include "dunra/documents/MainWindowServices.h"

namespace OrdersProgram {
class TSupplierItemSearch;
}

namespace Dunra {

// The program's answers to the main window and the invoice window: the
// reports dialog (TPreRep), the control transfer (TMaavarBakara), the copy of
// the old invoice files (TInvoiceFiles), the invoice printout
// (TInvoicePrintout), the payment order and a line's resource replaced.
class TMainWindowProgramServices : public TMainWindowServices
{
public:
    // The reports dialog's item box searches with the search (which must
    // outlive this).
    explicit TMainWindowProgramServices(OrdersProgram::TSupplierItemSearch &search) : m_search(search) {}
    void ShowReports(TDM &dm, QWidget *parent) override;
    bool ShowControlTransfer(TDM &dm, QWidget *parent) override;
    QStringList MoveOldInvoiceFiles(TDM &dm, bool onlyProject999,
                                    const std::function<void(const QString &)> &done) override;
    bool PrintInvoice(TDM &dm, const TInvoicePrintRequest &request) override;
    void PrintPaymentOrder(TDM &dm) override;
    bool ChangeLineResource(TDM &dm, QWidget *parent) override;

private:
    OrdersProgram::TSupplierItemSearch &m_search;
};

} // namespace Dunra

/*
 * Forwards requests from the main and invoice windows to the dialogs, file mover and printouts
 * that do the work. The data module is passed in with each call and not stored; the only state is
 * the item search, which just the reports dialog uses.
 */
#include "MainWindowProgramServices.h"

#include "ChangeMash.h"
#include "InvoiceFiles.h"
#include "InvoicePrintout.h"
#include "MaavarBakara.h"
#include "PreRep.h"
#include "RepShag.h"

namespace Dunra {

void TMainWindowProgramServices::ShowReports(TDM &dm, QWidget *parent)
{
    ShowPreRep(dm, m_search, parent);
}

bool TMainWindowProgramServices::ShowControlTransfer(TDM &dm, QWidget *parent)
{
    return ShowMaavarBakara(dm, parent);
}

QStringList TMainWindowProgramServices::MoveOldInvoiceFiles(TDM &dm, bool onlyProject999,
                                                            const std::function<void(const QString &)> &done)
{
    // The mover is a temporary that exists only for this call.
    return TInvoiceFiles(dm).MoveOldInvoiceFiles(onlyProject999, done);
}

bool TMainWindowProgramServices::PrintInvoice(TDM &dm, const TInvoicePrintRequest &request)
{
    return PrintInvoiceRequest(dm, request);
}

void TMainWindowProgramServices::PrintPaymentOrder(TDM &dm)
{
    PreviewPaymentOrder(dm);
}

bool TMainWindowProgramServices::ChangeLineResource(TDM &dm, QWidget *parent)
{
    return ChangeInvoiceLineMash(dm, parent);
}

} // namespace Dunra

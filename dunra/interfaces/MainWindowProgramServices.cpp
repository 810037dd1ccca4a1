#include "MainWindowProgramServices.h"

#include "InvoiceFiles.h"
#include "MaavarBakara.h"
#include "PreRep.h"

namespace Dunra {

void TMainWindowProgramServices::ShowReports(TDM &dm, QWidget *parent)
{
    ShowPreRep(dm, parent);
}

bool TMainWindowProgramServices::ShowControlTransfer(TDM &dm, QWidget *parent)
{
    return ShowMaavarBakara(dm, parent);
}

QStringList TMainWindowProgramServices::MoveOldInvoiceFiles(TDM &dm, bool onlyProject999,
                                                            const std::function<void(const QString &)> &done)
{
    return TInvoiceFiles(dm).MoveOldInvoiceFiles(onlyProject999, done);
}

} // namespace Dunra

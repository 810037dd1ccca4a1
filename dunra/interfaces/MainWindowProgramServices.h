#pragma once

#include "dunra/documents/MainWindowServices.h"

namespace Dunra {

// The program's answers to the main window: the reports dialog (TPreRep),
// the control transfer (TMaavarBakara) and the copy of the old invoice files
// (TInvoiceFiles).
class TMainWindowProgramServices : public TMainWindowServices
{
public:
    void ShowReports(TDM &dm, QWidget *parent) override;
    bool ShowControlTransfer(TDM &dm, QWidget *parent) override;
    QStringList MoveOldInvoiceFiles(TDM &dm, bool onlyProject999,
                                    const std::function<void(const QString &)> &done) override;
};

} // namespace Dunra

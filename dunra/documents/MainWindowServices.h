#pragma once

#include <QStringList>
#include <functional>

class QWidget;

namespace Dunra {

class TDM;

// The windows and routines of the program's interfaces that the main window
// and its invoices list run, which the documents subsystem cannot link. The
// main window is given one at construction: the program's own
// (TMainWindowProgramServices in the interfaces, made by the program's
// start); a test gives its own answers.
class TMainWindowServices
{
public:
    virtual ~TMainWindowServices() = default;
    // The reports dialog ("דוחות"), modal.
    virtual void ShowReports(TDM &dm, QWidget *parent) = 0;
    // The control transfer ("מעבר בקרה"), modal; true when the lists should
    // be refreshed.
    virtual bool ShowControlTransfer(TDM &dm, QWidget *parent) = 0;
    // The copy of the old invoice files into their invoices' folders: the
    // failures' lines; `done` hears each row that went through.
    virtual QStringList MoveOldInvoiceFiles(TDM &dm, bool onlyProject999,
                                            const std::function<void(const QString &)> &done) = 0;
};

} // namespace Dunra

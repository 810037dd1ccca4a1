#pragma once

#include <QStringList>
#include <functional>

class QWidget;

namespace Dunra {

class TDM;
struct TInvoicePrintRequest;

// The windows and routines of the program's interfaces that the main window,
// its invoices list and the invoice window run, which the documents
// subsystem cannot link. The main window and the invoice window are given
// one at construction: the program's own (TMainWindowProgramServices in the
// interfaces, made by the program's start); a test gives its own answers.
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
    // The invoice printout: makes the invoice current in the data module
    // when it is not, composes the pages and sends them out; true when output
    // was produced (for a preview: when the user printed, saved a PDF or
    // mailed from it). The invoice is marked printed only then.
    virtual bool PrintInvoice(TDM &dm, const TInvoicePrintRequest &request) = 0;
    // The current invoice's payment order, previewed.
    virtual void PrintPaymentOrder(TDM &dm) = 0;
    // The resource of the current invoice line replaced; true when it was.
    virtual bool ChangeLineResource(TDM &dm, QWidget *parent) = 0;
};

} // namespace Dunra

/*
 * Lets a test drive the main window with its outside services replaced by counters and scripts.
 * Three calls just raise a counter, while the other three pass to a std::function member that the
 * test may set before the call.
 */
#pragma once

#include "dunra/documents/InvoicePrintRequest.h"
#include "dunra/documents/MainWindowServices.h"

#include <QStringList>
#include <functional>

// The main window's services for tests: each call counted, and answered by
// the test's own routine where it set one (else nothing happens).
class ScriptedMainServices : public Dunra::TMainWindowServices
{
public:
    int reports = 0, controlTransfers = 0, paymentOrders = 0;
    // The script receives the caller's done callback unchanged and must call it itself; with no
    // script set, done is never called.
    std::function<QStringList(bool onlyProject999, const std::function<void(const QString &)> &done)> moveOldFiles;
    std::function<bool(Dunra::TDM &, const Dunra::TInvoicePrintRequest &)> printInvoice;
    std::function<bool()> changeLineResource;

    void ShowReports(Dunra::TDM &, QWidget *) override { ++reports; }
    bool ShowControlTransfer(Dunra::TDM &, QWidget *) override
    {
        ++controlTransfers;
        // The answer is fixed, so a test can check the count but cannot script a true result.
        return false;
    }
    QStringList MoveOldInvoiceFiles(Dunra::TDM &, bool onlyProject999,
                                    const std::function<void(const QString &)> &done) override
    {
        // Calling an empty std::function throws std::bad_function_call, hence the test before the
        // call.
        return moveOldFiles ? moveOldFiles(onlyProject999, done) : QStringList{};
    }
    bool PrintInvoice(Dunra::TDM &dm, const Dunra::TInvoicePrintRequest &request) override
    {
        return printInvoice ? printInvoice(dm, request) : false;
    }
    void PrintPaymentOrder(Dunra::TDM &) override { ++paymentOrders; }
    bool ChangeLineResource(Dunra::TDM &, QWidget *) override { return changeLineResource ? changeLineResource() : false; }
};

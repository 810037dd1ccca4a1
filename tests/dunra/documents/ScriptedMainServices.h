#pragma once

#include "dunra/documents/MainWindowServices.h"

#include <QStringList>
#include <functional>

// The main window's services for tests: each call counted, and answered by
// the test's own routine where it set one (else nothing happens).
class ScriptedMainServices : public Dunra::TMainWindowServices
{
public:
    int reports = 0, controlTransfers = 0;
    std::function<QStringList(bool onlyProject999, const std::function<void(const QString &)> &done)> moveOldFiles;

    void ShowReports(Dunra::TDM &, QWidget *) override { ++reports; }
    bool ShowControlTransfer(Dunra::TDM &, QWidget *) override
    {
        ++controlTransfers;
        return false;
    }
    QStringList MoveOldInvoiceFiles(Dunra::TDM &, bool onlyProject999,
                                    const std::function<void(const QString &)> &done) override
    {
        return moveOldFiles ? moveOldFiles(onlyProject999, done) : QStringList{};
    }
};

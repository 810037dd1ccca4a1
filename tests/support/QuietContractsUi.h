#pragma once

#include "dizidu/contracts/ContractsUi.h"

// The windows of the contracts data module for tests and benchmarks that
// need none: the user logs in at once, with every right, and every question
// is answered yes.
class QuietContractsUi : public TContractsUi
{
public:
    bool Login(TDatabase *) override { return true; }
    bool HasRight(TDatabase *, const QString &) override { return true; }
    bool ReadOnlySystem() override { return false; }
    void WriteConnectionInfo(TDatabase *) override {}
    void ShowSplash(const QString &) override {}
    void StepSplash(int) override {}
    void CloseSplash() override {}
    void ShowProgress(const QString &) override {}
    void ShowMessage(const QString &) override {}
    bool AskYesNo(const QString &) override { return true; }
    void ShowError(const std::exception &) override {}
};

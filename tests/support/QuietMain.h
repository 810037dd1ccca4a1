#pragma once

#include "dizidu/subproject/Main.h"

// The sub-project window as its data module's windows for tests and
// benchmarks: the user logs in at once with every right, no splash.
class QuietMain : public TMain
{
public:
    bool Login(TDatabase *) override { return true; }
    bool HasRight(TDatabase *, const QString &) override { return true; }
    bool ReadOnlySystem() override { return false; }
    void WriteConnectionInfo(TDatabase *) override {}
    void ShowSplash(const QString &) override {}
    void StepSplash(int) override {}
};

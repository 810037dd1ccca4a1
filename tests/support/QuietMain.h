#pragma once

#include "core/lib/MddLib.h"
#include "dizidu/subproject/Main.h"
#include "tests/support/ScriptedSupplierItemSearch.h"

#include <stdexcept>

// The doubles the quiet window is given, made before the window itself.
struct QuietMainServices
{
    ScriptedSupplierItemSearch SupplierSearch;
};

// The sub-project window as its data module's windows for tests and
// benchmarks: the user logs in at once with every right, no splash.
class QuietMain : public QuietMainServices, public TMain
{
public:
    QuietMain() : TMain(SupplierSearch) {}
    bool Login(TDatabase *) override { return true; }
    bool HasRight(TDatabase *, const QString &) override { return true; }
    bool ReadOnlySystem() override { return false; }
    void WriteConnectionInfo(TDatabase *) override {}
    void ShowSplash(const QString &) override {}
    void StepSplash(int) override {}
};

// An index service that is never reachable: the window's start does not wait
// on the network, and the index update reports itself offline.
class OfflineIndexService : public TIndexServiceClient
{
public:
    QByteArray GetText(const QString &) override { throw std::runtime_error("offline"); }
};

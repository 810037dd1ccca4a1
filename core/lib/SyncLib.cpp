#include "SyncLib.h"

#include "core/dms/NukHttp.h"

#include <memory>

TNukHttp *SyncHttp = nullptr;

namespace {
std::unique_ptr<TNukHttp> g_syncHttp;
}

void CreateSyncHttp()
{
    g_syncHttp = std::make_unique<TNukHttp>();
    SyncHttp = g_syncHttp.get();
}

void ResetSyncHttp()
{
    FreeSyncHttp();
    CreateSyncHttp();
}

void FreeSyncHttp()
{
    SyncHttp = nullptr;
    g_syncHttp.reset();
}

void BeforeSyncRequest() {}

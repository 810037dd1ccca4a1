#pragma once

#include "dizidu/subproject/MainRights.h"

// A user with every right, for window tests that are not about rights.
class AllRights : public TRightsContext
{
public:
    bool HasRight(const QString &) override { return true; }
    bool IsSuperUser() override { return true; }
    int Customer() override { return 0; }
    bool SetupFlag(const QString &) override { return false; }
};

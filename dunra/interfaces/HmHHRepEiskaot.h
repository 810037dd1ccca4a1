#pragma once

#include "HmHHRep.h"

namespace Dunra {

// The bookkeeping page of customers 1000 and 1070: also the payable cost
// ("לתשלום"), the approved cost of lines not tied to a framework deal (a
// deal number set and not "*"), with its own sum, VAT and total.
class THmHHRepEiskaot : public THmHHRep
{
    Q_OBJECT
public:
    explicit THmHHRepEiskaot(TDM &dm, QObject *owner = nullptr) : THmHHRep(dm, true, owner) {}
};

} // namespace Dunra

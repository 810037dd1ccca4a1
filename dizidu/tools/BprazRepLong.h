#pragma once

#include "BprazRep.h"

// The long cost analysis ("ניתוח עלויות מורחב"): the cost analysis in A4
// landscape with the unit, the contract's price and amount, the difference
// and its percent in every line and total, and under each item the
// parameters logged for it. Without details it prints item lines and totals
// only.
class TBprazRepLong : public TBprazRep
{
    Q_OBJECT
public:
    explicit TBprazRepLong(TDM &dm, QObject *owner = nullptr);

    // Resource and parameter lines on or off; set before each preview.
    bool WithDetails = true;
};

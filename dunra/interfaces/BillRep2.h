#pragma once

#include "platform/report/QuickRep.h"

class TQuery;

namespace Dunra {

class TDM;

// "ריכוז חשבוניות ספק": every bill of the current bill's supplier and
// project, one row per bill, newest first, the current bill in bold.
class TBillRep2 : public TQuickRep
{
    Q_OBJECT
public:
    explicit TBillRep2(TDM &dm, QObject *owner = nullptr);

    TQuery *Query = nullptr; // owned (child)

private:
    TDM &m_dm;
    bool m_headerPrinted = false;
    int m_currentBill = 0;
};

// The bill window's printout: both pages of the current bill in one
// preview.
void PreviewBill(TDM &dm);

} // namespace Dunra

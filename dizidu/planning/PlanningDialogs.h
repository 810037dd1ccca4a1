#pragma once

#include "CashFlowSpread.h"

#include <QDateTime>
#include <QList>
#include <QString>

class TDM_tkz;
class TDataSet;

// The dialogs, the windows' answers and the outside steps the planning
// facet's actions ask. The facet answers them itself with the program's own
// (TPlanningProgramDialogs); a test puts its own answers in their place
// (TDM_tkz::Dialogs).
class TPlanningDialogs
{
public:
    virtual ~TPlanningDialogs() = default;
    // The link dialog of an estimate row's items (ConnectItemToTkz): what it
    // answers. Its OK links through TDM_tkz::LinkItemsToClause.
    virtual int ShowLinkDialog(TDM_tkz &facet, const TDataSet &row, const QList<QString> &items) = 0;
    // Runs between the two commits of the transfer to accounting (the
    // program does nothing there; a test fails there).
    virtual void BetweenTransferCommits() = 0;
    // The budget window's work month; invalid when no window gives one.
    virtual QDateTime WorkMonth() = 0;
    // The cash-flow view's drawing held (false) and let go (true).
    virtual void SetCashFlowDrawing(bool on) = 0;
    // The spreading dialog; false: cancelled.
    virtual bool AskSpread(TTazrimSpread &choice) = 0;
};

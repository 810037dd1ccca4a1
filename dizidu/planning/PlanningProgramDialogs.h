#pragma once

#include "PlanningDialogs.h"

#include <QPointer>
#include <QWidget>

class TDiziduMain;

// The program's answers to the planning facet's questions: its dialogs,
// the budget window that shows a view and the cash-flow view on screen.
// Made with the facet.
class TPlanningProgramDialogs : public TPlanningDialogs
{
public:
    int ShowLinkDialog(TDM_tkz &facet, const TDataSet &row, const QList<QString> &items) override;
    void BetweenTransferCommits() override;
    QDateTime WorkMonth() override;
    void SetCashFlowDrawing(bool on) override;
    bool AskSpread(TTazrimSpread &choice) override;

    // The window whose work month counts (set when a window shows a view).
    QPointer<TDiziduMain> Window;
    // The cash-flow view whose drawing is held (set while it lives).
    QPointer<QWidget> CashFlowView;
    // Whether the spreading dialog is asked (the views install it); without
    // it the spreading is cancelled.
    bool SpreadDialog = false;
};

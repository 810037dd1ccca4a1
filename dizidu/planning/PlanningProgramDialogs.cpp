/*
 * Forwards the planning facet's questions to real windows and falls back to a neutral answer when
 * the budget window, the cash-flow view or the spreading dialog is not there.
 */
#include "PlanningProgramDialogs.h"

#include "ConectionTo_tkz.h"
#include "DiziduMain.h"
#include "UpdateTazrim.h"

#include <QApplication>

int TPlanningProgramDialogs::ShowLinkDialog(TDM_tkz &facet, const TDataSet &row, const QList<QString> &items)
{
    return ShowConectionToTkz(facet, row, items);
}

void TPlanningProgramDialogs::BetweenTransferCommits() {}

QDateTime TPlanningProgramDialogs::WorkMonth()
{
    return Window ? Window->WorkMonth() : QDateTime();
}

void TPlanningProgramDialogs::SetCashFlowDrawing(bool on)
{
    if (CashFlowView)
        CashFlowView->setUpdatesEnabled(on);
}

bool TPlanningProgramDialogs::AskSpread(TTazrimSpread &choice)
{
    // The choice is left untouched on this path.
    if (!SpreadDialog)
        return false;
    TUpdateTazrim dialog(QApplication::activeWindow());
    return dialog.Execute(choice);
}

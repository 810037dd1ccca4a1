#include "PlanningProgramDialogs.h"

#include "ConectionTo_tkz.h"

int TPlanningProgramDialogs::ShowLinkDialog(TDM_tkz &facet, const TDataSet &row, const QList<QString> &items)
{
    return ShowConectionToTkz(facet, row, items);
}

void TPlanningProgramDialogs::BetweenTransferCommits() {}

#pragma once

#include "PlanningDialogs.h"

// The program's answers to the planning facet's questions: its dialogs.
// Made with the facet.
class TPlanningProgramDialogs : public TPlanningDialogs
{
public:
    int ShowLinkDialog(TDM_tkz &facet, const TDataSet &row, const QList<QString> &items) override;
    void BetweenTransferCommits() override;
};

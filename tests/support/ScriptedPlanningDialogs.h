#pragma once

#include "dizidu/planning/DM_tkz.h"
#include "dizidu/planning/PlanningProgramDialogs.h"

#include <QPointer>
#include <functional>

// The planning facet's questions as a test answers them. While it lives it
// stands in the facet's place of the program's dialogs; each answer the
// test sets replaces the program's, the rest stay the program's own.
class ScriptedPlanningDialogs : public TPlanningProgramDialogs
{
public:
    explicit ScriptedPlanningDialogs(TDM_tkz &facet) : m_facet(&facet), m_before(facet.Dialogs)
    {
        m_facet->Dialogs = this;
    }
    ~ScriptedPlanningDialogs() override
    {
        if (m_facet)
            m_facet->Dialogs = m_before;
    }
    ScriptedPlanningDialogs(const ScriptedPlanningDialogs &) = delete;
    ScriptedPlanningDialogs &operator=(const ScriptedPlanningDialogs &) = delete;

    std::function<int(TDM_tkz &facet, const TDataSet &row, const QList<QString> &items)> linkDialog;
    std::function<void()> betweenTransferCommits;

    int ShowLinkDialog(TDM_tkz &facet, const TDataSet &row, const QList<QString> &items) override
    {
        return linkDialog ? linkDialog(facet, row, items) : TPlanningProgramDialogs::ShowLinkDialog(facet, row, items);
    }
    void BetweenTransferCommits() override
    {
        betweenTransferCommits ? betweenTransferCommits() : TPlanningProgramDialogs::BetweenTransferCommits();
    }

private:
    QPointer<TDM_tkz> m_facet;
    TPlanningDialogs *m_before;
};

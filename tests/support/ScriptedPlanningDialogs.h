#pragma once

#include "dizidu/planning/DM_tkz.h"
#include "dizidu/planning/PlanningDialogs.h"

#include <QPointer>
#include <functional>

// The planning facet's questions as a test answers them. While it lives it
// stands in the facet's place of the program's dialogs; each answer the
// test sets replaces the program's, the rest stay the program's own (the
// windows and views still reach those).
class ScriptedPlanningDialogs : public TPlanningDialogs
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
    std::function<QDateTime()> workMonth;
    std::function<bool(TTazrimSpread &choice)> askSpread;

    int ShowLinkDialog(TDM_tkz &facet, const TDataSet &row, const QList<QString> &items) override
    {
        return linkDialog ? linkDialog(facet, row, items) : m_before->ShowLinkDialog(facet, row, items);
    }
    void BetweenTransferCommits() override
    {
        betweenTransferCommits ? betweenTransferCommits() : m_before->BetweenTransferCommits();
    }
    QDateTime WorkMonth() override { return workMonth ? workMonth() : m_before->WorkMonth(); }
    void SetCashFlowDrawing(bool on) override { m_before->SetCashFlowDrawing(on); }
    bool AskSpread(TTazrimSpread &choice) override { return askSpread ? askSpread(choice) : m_before->AskSpread(choice); }

private:
    QPointer<TDM_tkz> m_facet;
    TPlanningDialogs *m_before;
};

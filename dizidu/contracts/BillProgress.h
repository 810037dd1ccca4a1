#pragma once

#include <QString>

class TContractsUi;

// The progress of a bill's production as its user watches it: the step now
// running and how far the run has come. One per run, made by the production
// and closed when the run ends, whether it succeeded or failed; the steps
// the run calls (the calculation's own) report into it, and report nowhere
// when they run on their own.
class TBillProgress
{
public:
    explicit TBillProgress(TContractsUi &ui);
    ~TBillProgress();
    TBillProgress(const TBillProgress &) = delete;
    TBillProgress &operator=(const TBillProgress &) = delete;

    // The step now running, at percent of the run (0..100; the bar never
    // goes back, so a step run twice keeps its place).
    static void Step(int percent, const QString &english, const QString &hebrew);

private:
    TContractsUi &m_ui;
    TBillProgress *m_outer;
    int m_percent = 0;
};

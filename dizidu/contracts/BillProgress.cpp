#include "BillProgress.h"

#include "ContractsUi.h"

#include "core/lib/MultiLanguage.h"

#include <algorithm>

namespace {

// The run now showing its progress (productions run one at a time, on the
// user-interface thread).
TBillProgress *g_current = nullptr;

} // namespace

TBillProgress::TBillProgress(TContractsUi &ui)
    : m_ui(ui)
    , m_outer(g_current)
{
    g_current = this;
}

TBillProgress::~TBillProgress()
{
    g_current = m_outer;
    // The window belongs to the outermost run.
    if (!m_outer)
        m_ui.CloseBillProgress();
}

void TBillProgress::Step(int percent, const QString &english, const QString &hebrew)
{
    TBillProgress *run = g_current;
    if (!run)
        return;
    while (run->m_outer)
        run = run->m_outer;
    run->m_percent = std::clamp(std::max(run->m_percent, percent), 0, 100);
    run->m_ui.ShowBillProgress(LangText(english, hebrew), run->m_percent);
}

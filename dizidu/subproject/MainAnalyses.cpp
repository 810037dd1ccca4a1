// The analysis grids the sub-project window opens from its menus.
#include "Main.h"

#include "CostAnalysisPage.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/tools/DayarimHH.h"
#include "dizidu/tools/HatamotForm.h"
#include "dizidu/tools/HevdelimForm.h"
#include "dizidu/tools/HitForm.h"
#include "dizidu/tools/RikuzSaForPr.h"
#include "dizidu/tools/RikuzTash.h"
#include "platform/forms/ExceptionGuard.h"

#include <QAction>

namespace {

// Each window is made once and kept: its filters keep their values between
// showings.
template <class T>
T *analysisWindow(TMain *main)
{
    T *w = main->findChild<T *>(QString(), Qt::FindDirectChildrenOnly);
    return w ? w : new T(*DM, main);
}

} // namespace

void TMain::BuildAnalysisMenus()
{
    const auto on = [this](QAction *a, std::function<void()> fn) {
        if (!a)
            return;
        MakeAvailable(a);
        connect(a, &QAction::triggered, this, Guarded(std::move(fn)));
    };
    on(MenuItem(QStringLiteral("N163")), [this] { analysisWindow<THatamotForm>(this)->exec(); });
    on(MenuItem(QStringLiteral("N94")), [this] { analysisWindow<THitForm>(this)->exec(); });
    on(MenuItem(QStringLiteral("N165")), [this] {
        TDayarimHH *w = analysisWindow<TDayarimHH>(this);
        w->GoToContract = [this](const QString &pr, const QString &tpr) { GoToContract(pr, tpr); };
        w->exec();
    });
    on(MenuItem(QStringLiteral("N137")), [this] { analysisWindow<TRikuzTash>(this)->exec(); });
    on(MenuItem(QStringLiteral("N133")), [this] { analysisWindow<THevdelimForm>(this)->exec(); });
    const auto prices = [this] { analysisWindow<TRikuzSaForPr>(this)->exec(); };
    on(MenuItem(QStringLiteral("N131")), prices);
    if (CostAnalysisPage)
        on(CostAnalysisPage->N135, prices);
}

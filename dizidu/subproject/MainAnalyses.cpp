// The analysis grids the sub-project window opens from its menus.
#include "Main.h"

#include "CostAnalysisPage.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Spaces.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/tools/DayarimHH.h"
#include "dizidu/tools/HatamotForm.h"
#include "dizidu/tools/HevdelimForm.h"
#include "dizidu/tools/HitForm.h"
#include "dizidu/tools/PerutKam.h"
#include "FilterBorrowers.h"
#include "dizidu/tools/RikuzHarigim.h"
#include "dizidu/tools/RikuzSaForPr.h"
#include "dizidu/tools/RikuzTash.h"
#include "platform/forms/ExceptionGuard.h"

#include <QAction>
#include <QBoxLayout>
#include <QFrame>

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
    // The new items' summary stays open beside the window (brought to the
    // front when already shown): of every project from the system menu, of
    // the current contract from the sub-project menu (chosen when its lists
    // are next built).
    const auto newItems = [this](const QString &pr, const QString &tpr) {
        TRikuzHarigim *w = analysisWindow<TRikuzHarigim>(this);
        w->StartPr = pr;
        w->StartTpr = tpr;
        w->GoToContract = [this](const QString &p, const QString &t) { GoToContract(p, t); };
        w->OpenDefaults = [this] { N142Click(); };
        w->setWindowFlag(Qt::Window);
        // While it is shown the sub-project window stays open.
        AddBlockingWindow(w);
        w->show();
        w->raise();
        w->activateWindow();
    };
    on(MenuItem(QStringLiteral("N145")), [newItems] { newItems(QString(), QString()); });
    on(MenuItem(QStringLiteral("N167")), [newItems] {
        newItems(CurrentText(DM->Tb_Pr, "Pr"), CurrentText(DM->Tb_Tpr, "Tpr"));
    });
    // The quantity detail borrows the window's filter panel while shown:
    // the panel's changes reach it instead of the page.
    on(MenuItem(QStringLiteral("N98")), [this] {
        TPerutKam *w = findChild<TPerutKam *>(QString(), Qt::FindDirectChildrenOnly);
        if (!w) {
            w = new TPerutKam(*DM, this);
            TFilterBorrower borrower;
            borrower.kind = TFilterBorrower::Kind::PerutKam;
            borrower.OpenQuery = [w] { w->OpenQuery(); };
            borrower.FillTempPerutKam = [w] { w->FillTempPerutKam(); };
            RegisterFilterBorrower(w, borrower);
            w->OnShown = [this, w] {
                if (!Panel3)
                    return;
                LendTotalsPanel();
                Panel3->setParent(w->Panel4);
                w->Panel4->layout()->addWidget(Panel3);
                // The window's totals and details belong to the window; the
                // space lists stay, a space is chosen here to edit its
                // quantities.
                for (const char *name : {"Label43", "Edit2", "Label43B", "Edit2B", "SpeedButton7"})
                    if (auto *c = findChild<QWidget *>(QLatin1String(name)))
                        c->hide();
                if (auto *spaces = findChild<QWidget *>(QStringLiteral("Panel7")))
                    spaces->setVisible(DM->IsSpaceContract());
                Panel3->show();
            };
            w->OnClosed = [this] { RestoreTotalsPanel(); };
        }
        // The space chosen here before the detail (the "all" row when none)
        // is chosen again after it, whatever the detail chose meanwhile.
        TDataSet *spaces = DM->Tb_SpWA;
        const bool hadSpaces = spaces && spaces->Active() && !spaces->IsEmpty();
        const QVariant sp = hadSpaces ? spaces->FieldByName(QStringLiteral("Sp")).Value() : QVariant();
        w->exec();
        if (hadSpaces && spaces->Active() && !spaces->IsEmpty()) {
            const QVariant now = spaces->FieldByName(QStringLiteral("Sp")).Value();
            if (now.isNull() != sp.isNull() || (!sp.isNull() && now.toString() != sp.toString())) {
                if (!sp.isNull()) {
                    spaces->Locate(QStringLiteral("Sp"), sp);
                } else {
                    for (spaces->First(); !spaces->Eof(); spaces->Next())
                        if (spaces->FieldByName(QStringLiteral("Sp")).IsNull())
                            break;
                }
            }
            // The spaces the window shows follow its lists again.
            DM->Spaces->FilterSpaces(true);
        }
    });
    on(MenuItem(QStringLiteral("N137")), [this] { analysisWindow<TRikuzTash>(this)->exec(); });
    on(MenuItem(QStringLiteral("N133")), [this] { analysisWindow<THevdelimForm>(this)->exec(); });
    const auto prices = [this] { analysisWindow<TRikuzSaForPr>(this)->exec(); };
    on(MenuItem(QStringLiteral("N131")), prices);
    if (CostAnalysisPage)
        on(CostAnalysisPage->N135, prices);
}

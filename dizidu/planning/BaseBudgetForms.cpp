/*
 * Registers handlers for the budget window's buttons that create the two budget pages and the
 * tools menu on demand. A page is given the current project, put into the window and then loaded,
 * and it listens for the window's refresh signal from then on. The menu is made once per window
 * and calls back into it through function members.
 */
#include "BaseBudgetForms.h"

#include "DiziduMain.h"
#include "HahnasotForm.h"
#include "ProjectToolsMenu.h"
#include "TahshivForm.h"

#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/Main.h"

#include "core/data/NukTable.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukListBoxNoDb.h"

#include <QPointer>

namespace {

// Docks the page and shows it again whenever the window reloads the
// project's budget (another project chosen, a refresh).
template <class TForm>
void dock(TDiziduMain &window, const QString &english, const QString &hebrew)
{
    auto *form = new TForm(window.Data());
    form->Pr = window.CurrentProject();
    window.SetCurrentView(TDiziduMain::ViewNone);
    window.SetTitle(english, hebrew);
    window.ShowTopRows(TDiziduMain::RowProject);
    window.ShowWorkForm(form);
    // The form is the connection's context, so the link ends with the form. A hidden page of the
    // unchanged project is skipped; a visible one, or one whose project changed, is loaded again.
    QObject::connect(&window, &TDiziduMain::ProjectDiziduRefreshed, form, [form, w = &window] {
        GuardedCall([form, w] {
            if (form->Pr == w->CurrentProject() && !form->isVisible())
                return;
            form->Pr = w->CurrentProject();
            form->FormShow();
        });
    });
    form->FormShow();
}

void installToolsMenu(TDiziduMain &window)
{
    if (window.ToolsMenu())
        return;
    auto *menu = new TProjectToolsMenu(window.Data(), &window);
    // The callbacks hold a guarded pointer and do nothing once the window is gone; the question
    // about deleting then answers no.
    QPointer<TDiziduMain> w = &window;
    menu->OpenContract = [w] { if (w) w->OpenContractInSubproject(); };
    menu->RefreshProjectDizidu = [w] { if (w) w->RefreshProjectDizidu(); };
    menu->SwitchLanguage = [w] { if (w) w->SwitchInterfaceLanguage(); };
    menu->MayDeleteProject = [w] { return w && w->MayDeleteProject(); };
    menu->DeleteProject = [w] { if (w) w->SubprojectWindow().N100Click(); };
    // The window goes on with the first project there is, never the
    // deleted one's figures.
    menu->ShowFirstProject = [w] {
        if (!w)
            return;
        w->Data().Tb_Pr->First();
        TNukListBoxNoDb *box = w->NukListBoxNoDb1;
        box->RefreshText();
        // Moving the table raises no change in the list box by itself, so its handler is called
        // here, with a plain refresh when none is set.
        if (box->OnChange)
            box->OnChange(*box);
        else
            w->RefreshProjectDizidu();
    };
    window.SetToolsMenu(menu);
}

} // namespace

void InstallBaseBudgetForms()
{
    TDiziduMain::SetButtonHandler(QStringLiteral("Btn_Proj_Tahshiv"), [](TDiziduMain &w) {
        dock<TTahshivForm>(w, QStringLiteral("Estimation"), QStringLiteral("תחשיב"));
    });
    TDiziduMain::SetButtonHandler(QStringLiteral("Btn_Proj_Hahnasot"), [](TDiziduMain &w) {
        dock<THahnasotForm>(w, QStringLiteral("Income"), QStringLiteral("הכנסות"));
    });
    for (const char *tools : {"SpeedButton4", "SpeedButton6"})
        TDiziduMain::SetButtonHandler(QLatin1String(tools), installToolsMenu);
}

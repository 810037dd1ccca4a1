#include "DunraStart.h"

#include "DM.h"
#include "DunraUi.h"

#include "core/data/AppNuk.h"
#include "core/data/NukDatabase.h"
#include "core/lib/ControlHelpers.h"

namespace Dunra {

int RunDunraStart(TDunraUi &ui)
{
    // The forms of the program are made when first needed, not here.
    DM = new TDM(ui);
    try {
        DM->DataModuleCreate();
        // The second run, before the login: what the first one could not add
        // is tried again.
        DM->UpgradeDunraSchema();
    } catch (const std::exception &e) {
        ui.CloseSplash();
        ui.ShowError(e);
        return 2;
    }
    ui.CloseSplash();
    if (!ui.Login(DM->DB)) {
        AppObject()->StartAborted = true;
        return 1;
    }
    ui.WriteConnectionInfo(DM->DB);
    if (!ui.HasRight(DM->DB, QStringLiteral("Dunra"))) {
        // The program's access text is Hebrew in both interface languages.
        ui.ShowMessage(QString::fromUtf8(AccessForbiddenText()));
        AppObject()->StartAborted = true;
        return 1;
    }
    try {
        // The third run, on the logged-in connection: nothing is left to add
        // unless a step failed before.
        DM->UpgradeDunraSchema();
    } catch (const std::exception &e) {
        ui.ShowError(e);
        return 2;
    }
    ApplyAppFont();
    return ui.RunMainWindow();
}

} // namespace Dunra

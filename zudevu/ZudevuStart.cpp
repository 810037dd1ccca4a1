#include "ZudevuStart.h"

#include "DM.h"
#include "ZudevuUi.h"

#include "core/data/AppNuk.h"
#include "core/data/NukDatabase.h"
#include "core/lib/ControlHelpers.h"

namespace Zudevu {

int RunZudevuStart(TZudevuUi &ui)
{
    // The forms of the program are made when first needed, not here; the
    // run-local-copy launcher ran before the application object was used.
    DM = new TDM(ui);
    try {
        DM->DataModuleCreate();
    } catch (const std::exception &e) {
        ui.ShowError(e);
        return 2;
    }
    if (!ui.Login(DM->DB)) {
        AppObject()->StartAborted = true;
        return 1;
    }
    ui.WriteConnectionInfo(DM->DB);
    try {
        // The second run, on the logged-in connection: nothing is left to
        // add unless a step failed before.
        DM->UpgradeZudevuSchema();
    } catch (const std::exception &e) {
        ui.ShowError(e);
        return 2;
    }
    if (!ui.HasRight(DM->DB, QStringLiteral("Zudevu"))) {
        // The program's access text is Hebrew in both interface languages.
        ui.ShowMessage(QString::fromUtf8(AccessForbiddenText()));
        AppObject()->StartAborted = true;
        return 1;
    }
    ApplyAppFont();
    return ui.RunMainWindow();
}

} // namespace Zudevu

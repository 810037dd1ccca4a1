#include "DiziduStart.h"
#include "Contractors.h"

#include "ContractsUi.h"
#include "DM.h"

#include "core/data/AppNuk.h"
#include "core/data/NukDatabase.h"
#include "core/lib/ControlHelpers.h"
#include "core/lib/GetMddValForm.h"

int RunDiziduStart(TContractsUi &ui)
{
    // The forms of the program are made when first needed, not here; the
    // run-local-copy launcher has no place on Linux.
    DM = new TDM(ui);
    try {
        DM->DataModuleCreate();
    } catch (const std::exception &e) {
        ui.CloseSplash();
        ui.ShowError(e);
        return 2;
    }
    if (!DM->LoginOK) {
        ui.CloseSplash();
        AppObject()->StartAborted = true;
        return 1;
    }
    if (!ui.HasRight(DM->DB, QStringLiteral("Dizidu_Enabled"))) {
        ui.CloseSplash();
        // The program's access text stays Hebrew in both interface languages.
        ui.ShowMessage(QString::fromUtf8(AccessForbiddenText()));
        AppObject()->StartAborted = true;
        return 1;
    }
    DM->Contractors->CreateKblMgrFormsAtStart();
    ui.CloseSplash();
    ApplyAppFont();
    // The dialog that asks for a missing price-index value; the window's
    // first show runs the day's index update.
    InstallGetMddValForm();
    return ui.RunMainWindow();
}

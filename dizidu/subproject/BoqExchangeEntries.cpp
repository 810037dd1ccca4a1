// Checks in front of the contract tools' bill-of-quantities dialogs.
#include "BoqExchangeEntries.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"

std::function<void(TDM &, TBoqExchangeEntries::ImportMode)> TBoqExchangeEntries::ImportDialog;
std::function<void(TDM &)> TBoqExchangeEntries::ExportDialog;

namespace {

[[noreturn]] void notAvailable()
{
    throw NukError(QStringLiteral("NukExc_") + LangText("Not available yet", "לא זמין עדיין"));
}

} // namespace

void TBoqExchangeEntries::Import(TDM &dm, ImportMode mode)
{
    if (!dm.Tb_Tpr->Active() || dm.Tb_Tpr->IsEmpty()) {
        dm.Ui().ShowMessage(QStringLiteral("נא להגדיר תת פרויקט"));
        throw NukAbort();
    }
    if (mode == ImportMode::Ministry) {
        if (dm.Ui().IsProjectManager() && dm.ContractKind(0) != 2) {
            dm.Ui().ShowMessage(QStringLiteral("אין לך הרשאה לעדכן תת פרויקט מסוג הכנסות או כללי."));
            throw NukAbort();
        }
    } else {
        dm.CheckContractEditable();
    }
    if (!ImportDialog)
        notAvailable();
    ImportDialog(dm, mode);
    dm.TotalsStale = true;
    dm.BprazStale = true;
}

void TBoqExchangeEntries::Export(TDM &dm)
{
    if (!ExportDialog)
        notAvailable();
    ExportDialog(dm);
}

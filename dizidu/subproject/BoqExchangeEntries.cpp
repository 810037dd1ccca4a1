// Checks in front of the contract tools' bill-of-quantities dialogs.
#include "BoqExchangeEntries.h"

#include "core/data/NukTable.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"

TBoqExchangeEntries::TBoqExchangeEntries(TImportDialog importDialog, TExportDialog exportDialog)
    : m_importDialog(std::move(importDialog)), m_exportDialog(std::move(exportDialog))
{
}

void TBoqExchangeEntries::Import(TDM &dm, ImportMode mode) const
{
    if (!dm.Tb_Tpr->Active() || dm.Tb_Tpr->IsEmpty()) {
        dm.Ui().ShowMessage(QStringLiteral("נא להגדיר תת פרויקט"));
        // The abort leaves before the dialog call, so a refused import neither opens the dialog
        // nor touches the stale marks.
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
    m_importDialog(dm, mode);
    // The dialog returns nothing, so the entry cannot tell whether rows were imported: both marks
    // are set after each normal return, also when the user cancelled. An exception thrown by the
    // dialog skips them.
    dm.TotalsStale = true;
    dm.BprazStale = true;
}

void TBoqExchangeEntries::Export(TDM &dm) const
{
    m_exportDialog(dm);
}

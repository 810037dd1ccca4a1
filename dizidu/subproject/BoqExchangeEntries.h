#pragma once

#include <functional>

class TDM;

// The bill-of-quantities import and export entries of the sub-project menu:
// the checks they make on the current contract before the contract tools'
// import dialog (in one of its three modes) or export dialog opens, and the
// stale markers of the totals afterwards. The dialogs belong to the
// contract tools; the sub-project window gives them.
class TBoqExchangeEntries
{
public:
    enum class ImportMode { Ministry, NukExcel, NukCostAnalysis };
    // The import dialog shown modally on the module's current contract.
    using TImportDialog = std::function<void(TDM &dm, ImportMode mode)>;
    // The exchange-file export dialog.
    using TExportDialog = std::function<void(TDM &dm)>;

    TBoqExchangeEntries(TImportDialog importDialog, TExportDialog exportDialog);

    // A contract must be chosen ("נא להגדיר תת פרויקט"); into the ministry
    // file a project manager imports only into an expense contract, the two
    // Nuk formats ask the contract's status guard. A refusal shows its
    // message and aborts silently; then the dialog, then TotalsStale and
    // BprazStale.
    void Import(TDM &dm, ImportMode mode) const;
    void Export(TDM &dm) const;

private:
    TImportDialog m_importDialog;
    TExportDialog m_exportDialog;
};

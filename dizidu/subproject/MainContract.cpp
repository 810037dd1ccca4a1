// TMain: the contract tab's share of the window: attaching documents and
// the data module's questions about the tab.
#include "ContractFileAttach.h"
#include "ContractPage.h"
#include "Main.h"

#include "ui/controls/NukListBox.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"

#include <QLabel>
#include <QLineEdit>

// Links the contract tab with the data module. Files are attached through TContractFileAttach,
// which is told whether the contract or the guarantee is the target, and without a data module the
// answer is false. The remaining methods set captions, columns and totals on the page or answer
// for its state, and each one copes with a page or control that isn't there yet.
bool TMain::AttachContractFile(const QString &source)
{
    return DM && TContractFileAttach::Attach(*DM, TContractFileAttach::Target::ContractFile, source);
}

bool TMain::AttachGuaranteeFile(const QString &source)
{
    return DM && TContractFileAttach::Attach(*DM, TContractFileAttach::Target::Guarantee, source);
}

void TMain::ApplyIndexKindCaptions(const TIndexKindCaptions &captions)
{
    if (ContractPage && ContractPage->LabelMddTarBasis)
        ContractPage->LabelMddTarBasis->setText(captions.contractBase);
}

void TMain::FocusAdvancesGrid()
{
    if (ContractPage)
        FocusIfShown(ContractPage->NukGrid7);
}

void TMain::BindContractFilesGrid(const TFilesGridColumns &columns)
{
    if (!ContractPage)
        return;
    TNukGrid *grid = ContractPage->NukGrid15;
    // The columns are built anew at each call, so a changed set of fields or titles replaces the
    // earlier one.
    grid->ClearColumns();
    for (int i = 0; i < 3; ++i) {
        TnukColumn &c = grid->AddColumn(columns.fields[i], columns.titles[i], i == 0 ? 250 : 200);
        // The file column keeps its "..." even where it is read-only.
        if (i == 1)
            c.ButtonStyle = TColumnButtonStyle::cbsEllipsis;
        // The first two columns are shown in any case; the third depends on portalVisible.
        c.Visible = i < 2 || columns.portalVisible;
    }
    grid->ApplyColumns();
}

bool TMain::ContractStatusBoxFocused()
{
    return ContractPage && ContractPage->NukListBox4 && ContractPage->NukListBox4->hasFocus();
}

void TMain::ShowFrameworkTotals(const TFrameworkTotals &totals)
{
    // An empty text means no new value, and the box keeps what it shows.
    if (!totals.frameworkText.isEmpty()) {
        if (auto *box = findChild<QLineEdit *>(QStringLiteral("Edit6")))
            box->setText(totals.frameworkText);
    }
    // An empty style sheet takes the red away again once the total no longer calls for it.
    const QString colour = totals.kkTotalRed ? QStringLiteral("QLineEdit { background: red; }") : QString();
    // More than one box in the window may bear the name Edit2, and each of them is coloured.
    for (QLineEdit *box : findChildren<QLineEdit *>(QStringLiteral("Edit2")))
        box->setStyleSheet(colour);
}

QString TMain::ShownBudgetClauseCode()
{
    // The clause card belongs to the budget window.
    return BudgetWindow ? BudgetWindow->ShownBudgetClauseCode() : QString();
}

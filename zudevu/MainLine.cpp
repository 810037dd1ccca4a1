// The site-orders window's steps on the current line: new, edit, delete,
// save and cancel, a catalogue item applied, the supplier-item search, a
// copy of the line, and its supplier item added to a contract.
#include "Main.h"
#include "DM.h"
#include "LineEntry.h"
#include "ZudevuQuery.h"
#include "core/data/NukTable.h"
#include "ui/grid/NukGrid.h"

#include <QPushButton>

namespace Zudevu {

void TMain::NewLine()
{
    // The new line's project list holds projects opened since the start.
    m_dm.Tb_Pr2->Close();
    m_dm.Tb_Pr2->Open();
    m_dm.Tb_Zudevu->Insert();
    const bool projectShown = NukGrid1->ColumnByField(QStringLiteral("LookPr"))->Visible;
    FocusField(projectShown ? QStringLiteral("LookPr") : QStringLiteral("ItemKbl"));
}

void TMain::EditLine()
{
    m_dm.Tb_Zudevu->Edit();
    NukGrid1->setFocus();
}

void TMain::DeleteLine()
{
    m_dm.Tb_Zudevu->Delete();
}

void TMain::PostLine()
{
    m_dm.Tb_Zudevu->Post();
}

void TMain::CancelLine()
{
    m_dm.Tb_Zudevu->Cancel();
}

void TMain::ApplyCatalogueItem(const TItemKbl &item)
{
    m_entry->ApplyCatalogueItem(item, LastSearchText);
    applyFocus();
}

void TMain::SupplierItemSearchClick()
{
    TnukColumn *col = NukGrid1->SelectedColumn();
    if (col && col->FieldName == QLatin1String("KamAtar"))
        NukGrid1->SetSelectedIndex(NukGrid1->NextVisibleColumn(col->Index() + 1, true));
    SearchSpkItemBtn->setEnabled(false);
    struct Enable
    {
        QPushButton *b;
        ~Enable() { b->setEnabled(true); }
    } enable{SearchSpkItemBtn};
    m_entry->RunSupplierItemSearch();
}

void TMain::CopyLineClick()
{
    m_entry->CopyLine();
}

void TMain::AddToContractClick()
{
    m_entry->AddToContract();
}

} // namespace Zudevu

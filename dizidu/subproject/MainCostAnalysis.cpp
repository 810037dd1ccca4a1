// TMain: the cost-analysis page's services to the data module
// (TContractsUi), passed on to TCostAnalysisPage.
#include "CostAnalysisPage.h"
#include "Main.h"
#include "PageControl.h"
#include "SubprojectPage.h"

#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"

// Creates the cost-analysis page once the data module exists, then relays calls to it. Until the
// page is there, the calls that show or focus something do nothing, and the getters answer 5, 0 or
// an empty string. A second call to the builder changes nothing, and the tab becomes available and
// loses its tooltip only after the page is made.
void TMain::BuildCostAnalysisPage()
{
    if (!DM || CostAnalysisPage)
        return;
    CostAnalysisPage = new TCostAnalysisPage(*this, *TabBpraz, m_supplierSearch);
    TabBpraz->SetAvailable();
    PageControl1->setTabToolTip(PageControl1->indexOf(TabBpraz), QString());
}

void TMain::ShowCostAnalysisMonth(const QDateTime &month)
{
    if (CostAnalysisPage)
        CostAnalysisPage->ShowMonth(month);
}

int TMain::CostAnalysisItemsChoice()
{
    return CostAnalysisPage ? CostAnalysisPage->ItemsChoice() : 5;
}

int TMain::CostAnalysisQuantityBasis()
{
    return CostAnalysisPage ? CostAnalysisPage->QuantityBasis() : 0;
}

void TMain::ShowCostAnalysisTotals(const TCostAnalysisTotals &totals)
{
    if (CostAnalysisPage)
        CostAnalysisPage->ShowTotals(totals);
}

QString TMain::CostAnalysisFactorText()
{
    return CostAnalysisPage ? CostAnalysisPage->FactorText() : QString();
}

void TMain::FocusCostAnalysisLineStart()
{
    if (!CostAnalysisPage)
        return;
    // The first visible column itself (the resource), not the one after it.
    TNukGrid *lines = CostAnalysisPage->NukGrid10;
    // The count is tested first because Columns(0) needs a column to exist; a hidden column 0 is
    // passed over through NextVisibleColumn.
    if (lines->ColumnCount() > 0)
        lines->SetSelectedIndex(lines->Columns(0).Visible ? 0 : lines->NextVisibleColumn(0, true));
}

void TMain::FocusResourcePrice()
{
    if (!CostAnalysisPage)
        return;
    // Found by field name, so the price column may stand anywhere in the grid; without one the
    // selection stays put.
    if (TnukColumn *prc = CostAnalysisPage->NukGrid24->ColumnByField(QStringLiteral("Prc")))
        CostAnalysisPage->NukGrid24->SetSelectedIndex(prc->Index());
}

// TMain: the bid-comparison page's services to the data module
// (TContractsUi), passed on to TComparisonPage.
#include "ComparisonPage.h"
#include "Main.h"
#include "PageControl.h"
#include "SubprojectPage.h"

#include "core/data/NukTable.h"
#include "dizidu/contracts/CurrentRow.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/grid/NukColumn.h"
#include "dizidu/contracts/Analyses.h"
#include "ui/grid/NukGrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

// Makes the bid-comparison page once and then carries the data module's questions and results
// between it and the module. While there is no page, the choices answer with fixed defaults and
// the display calls do nothing. Two reactions to data events, a posted quantity and a new list
// row, are put off with a zero timer so that the event finishes before the data is reopened or
// replaced.
void TMain::BuildComparisonPage()
{
    if (!DM || ComparisonPage)
        return;
    ComparisonPage = new TComparisonPage(*this, *TabHashvaa);
    TabHashvaa->SetAvailable();
    PageControl1->setTabToolTip(PageControl1->indexOf(TabHashvaa), QString());
}

int TMain::ComparisonQuantitiesChoice()
{
    return ComparisonPage ? ComparisonPage->QuantitiesChoice() : 0;
}

void TMain::ComparisonQuantityPosted()
{
    if (!ComparisonPage)
        return;
    // After the write: the comparison is built again on the same item, the
    // grid on its quantity.
    QTimer::singleShot(0, ComparisonPage, [this] {
        // The timer runs this from the event loop, through which an exception must not pass, hence
        // the guard. With the page as the timer's context, nothing runs if the page is gone by
        // then.
        GuardedCall(
            [this] {
                // Closing the table loses its current row, so the item's code is read first and
                // located again after the rebuild.
                const QString keep = CurrentText(DM->Tb_pcHashvaa, "Sa");
                DM->Tb_pcHashvaa->Close();
                DM->Analyses->OpenPriceComparison(true);
                ComparisonPage->PlaceBoxes();
                if (!keep.isEmpty())
                    DM->Tb_pcHashvaa->Locate(QStringLiteral("Sa"), keep);
                // The column is looked up by field after the rebuild, and its index is taken from
                // the grid as it stands now.
                if (TnukColumn *kam = ComparisonPage->NukGrid23->ColumnByField(QStringLiteral("Kam")))
                    ComparisonPage->NukGrid23->SetSelectedIndex(kam->Index());
            },
            QStringLiteral("NukGrid23"));
    });
}

void TMain::PickComparisonListItems()
{
    if (!ComparisonPage)
        return;
    // The items of a list come from the picker, never typed: once the new
    // row's event is over, the picker replaces it.
    QTimer::singleShot(0, ComparisonPage, [this] {
        // Guarded for the same reason as the rebuild above: the call comes from the event loop.
        GuardedCall([this] { ComparisonPage->NukGrid30EditButtonClick(); }, QStringLiteral("NukGrid30"));
    });
}

int TMain::ComparisonChaptersChoice()
{
    return ComparisonPage ? ComparisonPage->ChaptersChoice() : 0;
}

QStringList TMain::ComparisonChapters()
{
    return ComparisonPage ? ComparisonPage->Chapters() : QStringList();
}

int TMain::ComparisonItemsChoice()
{
    return ComparisonPage ? ComparisonPage->ItemsChoice() : 0;
}

std::optional<int> TMain::ComparisonSummaryLevel()
{
    // No value is a possible answer of its own here, so the absence of a page isn't reported as
    // level 0.
    return ComparisonPage ? ComparisonPage->SummaryLevel() : std::nullopt;
}

int TMain::ComparisonView()
{
    return ComparisonPage ? ComparisonPage->View() : 0;
}

int TMain::ComparisonColumnOrder()
{
    // Unlike the other choices, the column order falls back to 1 and not to 0.
    return ComparisonPage ? ComparisonPage->ColumnOrder() : 1;
}

void TMain::ShowComparisonTotals(const TComparisonTotals &totals)
{
    if (ComparisonPage)
        ComparisonPage->ShowTotals(totals);
}

void TMain::SetUpComparisonGrid(const TComparisonGridLayout &layout)
{
    if (ComparisonPage)
        ComparisonPage->SetUpGrid(layout);
}

void TMain::ShowProposalTotal(const QString &caption, const QString &amount)
{
    // The label and the box are checked separately, so either can be filled without the other.
    if (Label43)
        Label43->setText(caption);
    if (Edit2)
        Edit2->setText(amount);
}

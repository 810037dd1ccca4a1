// The sub-project window's side of the bill-of-quantities page: the names
// other code calls on the window, and the data module's requests to the
// page (TContractsUi), passed on to TBoqPage.
#include "BoqPage.h"
#include "Main.h"
#include "PageControl.h"
#include "SubprojectPage.h"
#include "tools/NewSa2.h"

#include "business/BoundSelect.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/ControlHelpers.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/CurrentRow.h"
#include "platform/db/Field.h"
#include "ui/grid/NukGrid.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

// Lets other code ask the window about the quantities page without knowing the page itself. Most
// calls are handed to BoqPage when it exists and otherwise do nothing or return a neutral answer,
// such as 0, -1 or no value, so callers need no check of their own. The questions about the
// summary combine the page's state with the current row of the data module's summary table. A few
// methods do the work here: the amount formatter for data fields, the dialog for choosing a space
// and the captions of grid columns.
void TMain::ArrangeBoQTabs()
{
    if (BoqPage)
        BoqPage->ArrangeBoQTabs();
}

void TMain::SetSummaryPanel(bool hidden)
{
    if (BoqPage)
        BoqPage->SetSummaryPanel(hidden);
}

void TMain::RebuildSummary(bool force)
{
    if (BoqPage)
        BoqPage->RebuildSummary(force);
}

void TMain::ReopenSummaryAt(const QString &mivne, const QString &prk, const QString &tatPrk)
{
    if (BoqPage)
        BoqPage->ReopenSummaryAt(mivne, prk, tatPrk);
}

void TMain::ExpandCurrentSummaryRow(int mode)
{
    if (BoqPage)
        BoqPage->ExpandCurrentSummaryRow(mode);
}

void TMain::ShowDetailColumns()
{
    if (BoqPage)
        BoqPage->ShowDetailColumns();
}

void TMain::ExpandSummaryRows(int mode, const QString &mivne, const QString &prk, const QString &tatPrk)
{
    if (BoqPage)
        BoqPage->ExpandSummaryRows(mode, mivne, prk, tatPrk);
}

// Gives the levels of the current summary row while the summary is shown in mode 0. No value means
// that there is no row to filter by, which differs from a row whose three levels are empty texts.
std::optional<TContractsUi::TSummaryLevels> TMain::SummaryFilterLevels()
{
    if (!BoqPage || !BoqPage->SummaryShowing() || BoqPage->SummaryMode() != 0 || !DM)
        return std::nullopt;
    TDataSet *summary = DM->Tb_SikumKK;
    if (!summary->Active() || summary->IsEmpty())
        return std::nullopt;
    return TSummaryLevels{CurrentText(summary, "Mivne"), CurrentText(summary, "Prk"), CurrentText(summary, "TatPrk")};
}

// The wizard's dialogs are made at its first opening, so before that the pointer is null and the
// answer is false.
bool TMain::ItemWizardLevelsShowing()
{
    return NewSa2 && NewSa2->isVisible();
}

void TMain::ShowBoqTotal(const QString &text)
{
    if (!BoqPage)
        return;
    // The first box takes the text passed in, but the second is formatted from the module's
    // KKRegularTotal, which must therefore be up to date before this call.
    ShowWholeText(BoqPage->Edit2, text);
    if (DM)
        ShowWholeText(BoqPage->Edit2B, FormatFloatPattern(DM->AmountFormat(), DM->KKRegularTotal));
}

void TMain::SelectItemsGridFirstColumn()
{
    if (!BoqPage)
        return;
    // The active tab decides which of the two item grids is meant. The first column may be hidden,
    // so the grid is asked for a visible one instead of being given 0.
    TNukGrid *grid = IsKKSpActive() ? BoqPage->NukGrid4 : BoqPage->NukGrid1;
    grid->SetSelectedIndex(grid->NextVisibleColumn(0, true));
}

// -1 stands for a summary that isn't shown, because 0 is a mode of its own. SummaryLocates relies
// on this to be false while the panel is away.
int TMain::SummaryPanelMode()
{
    if (!BoqPage || !BoqPage->SummaryShowing())
        return -1;
    return BoqPage->SummaryMode();
}

// Without an open summary, a row in it or a Prm1 field the total is 0, so a caller can't tell
// these cases from a real zero.
double TMain::SummaryCurrentRowTotal()
{
    TDataSet *summary = DM ? DM->Tb_SikumKK : nullptr;
    if (!summary || !summary->Active() || summary->IsEmpty())
        return 0;
    TField *f = summary->FindField(QStringLiteral("Prm1"));
    return f ? f->AsFloat() : 0;
}

void TMain::HookAmountGetText(TDataSet &dataSet)
{
    // The budget window shows amounts by its own thousands box.
    if (BudgetWindow) {
        BudgetWindow->HookAmountGetText(dataSet);
        return;
    }
    // Floating-point and currency fields get the amount format; other types keep their own
    // display.
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        TField &f = dataSet.Fields(i);
        if (f.DataType() != TFieldType::ftFloat && f.DataType() != TFieldType::ftCurrency)
            continue;
        // Fields with "ahuz" anywhere in the name, in either case, are left out, so AhuzHit_Mon
        // isn't shown in the amount format.
        if (f.FieldName().contains(QLatin1String("ahuz"), Qt::CaseInsensitive))
            continue;
        // The format is asked for each time a value is shown, so a changed amount format takes
        // effect without hooking the fields again. A null shows as empty text and not as zero.
        f.OnGetText = [](TField &sender, QString &text, bool) {
            text = sender.IsNull() ? QString() : FormatFloatPattern(DM ? DM->AmountFormat() : QStringLiteral("#,##0"), sender.AsFloat());
        };
    }
}

void TMain::ShowSpacePages(bool visible, int maximum)
{
    if (BoqPage)
        BoqPage->ShowSpacePages(visible, maximum);
}

int TMain::SpacePagePosition()
{
    // isVisibleTo asks whether the slider would show if its parent did, so the position is still
    // right while the page lies behind another tab. A hidden slider counts as position 0.
    return BoqPage && BoqPage->TrackBar2->isVisibleTo(BoqPage->TrackBar2->parentWidget()) ? BoqPage->TrackBar2->value() : 0;
}

void TMain::SetSpacePagePosition(int position)
{
    if (!BoqPage)
        return;
    // Without the blocker, setValue would send valueChanged and run the slider's handlers as if
    // the user had moved it.
    const QSignalBlocker block(BoqPage->TrackBar2);
    BoqPage->TrackBar2->setValue(position);
}

void TMain::BuildMatrixHeader(const QStringList &captions, const QString &positions)
{
    if (BoqPage)
        BoqPage->BuildMatrixHeader(captions, positions);
}

void TMain::SetUpMatrixGrid(TDataSet &matrix)
{
    if (BoqPage)
        BoqPage->SetUpMatrixGrid(matrix);
}

// Returns the chosen space's code, or an empty text when the dialog is cancelled, the project has
// no spaces or there is no data module.
QString TMain::SelectSpace(const QString &project)
{
    if (!DM)
        return {};
    // The project's spaces, one to choose.
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SelectSpace"));
    dialog.setWindowTitle(LangText("Select Space", "בחירת חלל"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("SpaceList"));
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    auto q = NewSpeedQuery(DM->DB);
    q->SQL = QStringList{QStringLiteral("SELECT Sp,Teur FROM tkzSp WHERE Pr=:Pr ORDER BY Sp")};
    q->ParamByName(QStringLiteral("Pr")).SetValue(project);
    q->Open();
    while (!q->Eof()) {
        const QString sp = q->FieldByName(QStringLiteral("Sp")).AsString();
        auto *item = new QListWidgetItem(sp + QStringLiteral(" - ") + q->FieldByName(QStringLiteral("Teur")).AsString(), list);
        // The row's text joins code and description, so the bare code is kept beside it to be
        // returned.
        item->setData(Qt::UserRole, sp);
        if (!q->Next())
            break;
    }
    // With the first space already chosen, OK works without a click in the list.
    if (list->count() > 0)
        list->setCurrentRow(0);
    if (dialog.exec() != QDialog::Accepted || !list->currentItem())
        return {};
    return list->currentItem()->data(Qt::UserRole).toString();
}

bool TMain::SummaryPercentOfControl()
{
    // Each kind of tab has its own check box for the same choice. A box that isn't found counts as
    // unchecked.
    const char *name = IsDivRagilActive() ? "CheckBox11" : "CheckBox10";
    auto *box = findChild<QCheckBox *>(QLatin1String(name));
    return box && box->isChecked();
}

bool TMain::BoQTabActive()
{
    return IsKKRagilActive() || IsKKSpActive();
}

void TMain::ShowSummaryTotal(const QString &text)
{
    if (BoqPage)
        ShowWholeText(BoqPage->SikumimAll, text);
}

void TMain::SetSummaryColumn(const QString &field, bool visible, const QString &title)
{
    if (!BoqPage)
        return;
    TNukGrid *grid = BoqPage->NukGrid32;
    // A field the summary grid has no column for is passed over.
    if (TnukColumn *c = grid->ColumnByField(field)) {
        c->TitleCaption = title;
        grid->SetColumnVisible(c->Index(), visible);
    }
}

bool TMain::SummaryLocates()
{
    return SummaryPanelMode() == 1;
}

void TMain::RepaintSummaryGrid()
{
    if (BoqPage)
        BoqPage->NukGrid32->viewport()->update();
}

void TMain::ApplyDiziduItemCaptions()
{
    if (!BoqPage)
        return;
    const QString caption = LangText("Dizidu Item", "סעיף תקציבי");
    for (TNukGrid *grid : {BoqPage->NukGrid1, BoqPage->NukGrid4}) {
        // Each grid is handled by itself, so one without a LookMash column doesn't keep the other
        // from getting the caption.
        if (TnukColumn *c = grid->ColumnByField(QStringLiteral("LookMash"))) {
            c->TitleCaption = caption;
            grid->ApplyColumns();
        }
    }
}

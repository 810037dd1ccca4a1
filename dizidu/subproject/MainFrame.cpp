// The sub-project window's frame services: the pick lists of its two boxes,
// the contract totals kept fresh when the window closes or refreshes, the
// item-code normalisation of grid searches, the filter and totals panel that
// the item pages share and other forms borrow, and the answers the data
// module asks of the window about its active grid, search and lists.
#include "DivPage.h"
#include "dizidu/contracts/ExecutionMatrixPages.h"
#include "Main.h"
#include "BoqPage.h"

#include "HkpTpr.h"
#include "HlpPr.h"
#include "PageControl.h"
#include "SubprojectPage.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/grid/NukColumn.h"
#include "dizidu/contracts/Analyses.h"
#include "ui/grid/NukGrid.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/Spaces.h"
#include "dizidu/contracts/RecordToolbarBinding.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {

// The seven filter lists of the item pages, in the order their state is
// kept while another form borrows the panel.
const char *const kFilterLists[] = {"NukListBoxNoDb3", "NukListBoxNoDb4", "NukListBoxNoDb5", "NukListBoxNoDb6",
                                    "NukListBoxNoDb10", "NukListBoxNoDb7", "NukListBoxNoDb12"};
// The controls of the panel whose visibility a borrower may change.
const char *const kLentVisibility[] = {"Label43", "Edit2", "Label43B", "Edit2B", "SpeedButton7", "Panel7"};
// The grids whose searches look for item codes as the user types them.
const char *const kCodeSearchGrids[] = {"NukGrid1", "NukGrid4", "NukGrid6", "NukGrid3", "NukGrid11", "NukGrid22"};

bool contractFlag(const char *field)
{
    if (!DM || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
        return false;
    TField *f = DM->Tb_Tpr->FindField(QLatin1String(field));
    return f && !f->IsNull() && f->AsInteger() != 0;
}

// The list's text set without running its change event.
void setListTextQuietly(TNukListBoxNoDb *list, const QString &text)
{
    auto handler = std::move(list->OnChange);
    list->OnChange = nullptr;
    {
        const QSignalBlocker block(list);
        list->setText(text);
    }
    list->OnChange = std::move(handler);
}

} // namespace

void TMain::CreateWindowForms()
{
    // The project and contract boxes open their own lists with a find box.
    // The reason dialog and the error list are made on first use by their
    // own accessors; the other forms of the window come with their pages.
    if (!NukListBoxNoDb1->HelpForm)
        NukListBoxNoDb1->HelpForm = new THlpPr(this);
    if (!NukListBoxNoDb2->HelpForm)
        NukListBoxNoDb2->HelpForm = new THkpTpr(this);
    BindToolbarOnFocus(NukGrid5, DM->Ds_HH, TToolbarBinding::Grid);
    BindToolbarOnFocus(NukGrid20, DM->Ds_HHFW, TToolbarBinding::Grid);
}

void TMain::UpdateStaleContractTotals()
{
    if (!DM || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
        return;
    // A framework contract's totals come from its framework bills, which
    // other windows change without marking them.
    if (DM->TotalsStale || contractFlag("Misgeret"))
        DM->UpdateTotHozMeudkan();
}

void TMain::ApplyItemListRight(TRightsContext &context)
{
    // The project's item list is edited only where the project keeps one
    // list for all its contracts.
    if (QAction *n119 = MenuItem(QStringLiteral("N119"));
        n119 && (!context.HasRight(QStringLiteral("Contracts_UpdateSa")) || !DM->UsesProjectItemList()))
        n119->setEnabled(false);
}

void TMain::RefreshFilterListTexts()
{
    for (const char *name : kFilterLists) {
        auto *list = findChild<TNukListBoxNoDb *>(QLatin1String(name));
        if (!list)
            continue;
        auto handler = std::move(list->OnChange);
        list->OnChange = nullptr;
        {
            const QSignalBlocker block(list);
            list->RefreshText();
        }
        list->OnChange = std::move(handler);
    }
}

void TMain::ShowBillColumnsForContract()
{
    // The approved quantities are an income contract's.
    const bool income = DM && DM->Tb_Tpr->Active() && !DM->Tb_Tpr->IsEmpty()
                        && DM->Tb_Tpr->FieldByName(QStringLiteral("Sug")).AsInteger() == 1;
    for (int i = 0; NukGrid5 && i < NukGrid5->ColumnCount(); ++i) {
        if (NukGrid5->Columns(i).FieldName.compare(QLatin1String("KamMeusharot"), Qt::CaseInsensitive) == 0)
            NukGrid5->SetColumnVisible(i, income);
    }
}

// ------------------------------------------------------------------ grid search

QString TMain::NormaliseComparedCode(const QString &text) const
{
    QString code = NormaliseSearchedCode(text);
    if (!DM)
        return code;
    // As the grid shows its codes: dotted, without the dots of empty tails.
    code = DM->FormatItemCode(code);
    while (code.endsWith(QLatin1Char('.')))
        code.chop(1);
    return code;
}

void TMain::HookGridSearches()
{
    for (const char *name : kCodeSearchGrids) {
        auto *grid = findChild<TNukGrid *>(QLatin1String(name));
        if (!grid)
            continue;
        grid->BeforeLocateSrch = [this, grid](const QString &fieldName, QVariant &text) {
            if (fieldName.compare(QLatin1String("Sa"), Qt::CaseInsensitive) == 0)
                text = NormaliseSearchedCode(text.toString());
            // The matrices show a page of their items: the search runs over
            // all of them, on the page of the first found.
            // The search stays in the column it types in.
            if (DM && (grid->DataSet() == DM->Tb_DivSp || grid->DataSet() == DM->Tb_KamInSp)) {
                const int column = grid->SelectedIndex();
                const TItemMatrix matrix = grid->DataSet() == DM->Tb_KamInSp ? TItemMatrix::Boq : TItemMatrix::Execution;
                if (TExecutionMatrixPages::GoToPageOf(*DM, fieldName, text.toString(), false, matrix))
                    grid->SetSelectedIndex(column);
            }
        };
        grid->BeforeCompSrch = [this](const QString &fieldName, QString &text) {
            if (fieldName.compare(QLatin1String("Sa"), Qt::CaseInsensitive) == 0)
                text = NormaliseComparedCode(text);
        };
    }
}

// ------------------------------------------------------------------ shared panel

void TMain::BuildTotalsPanel()
{
    if (Panel3)
        return;
    if (BoqPage && BoqPage->Panel3) {
        // The BoQ page made the panel with its filters: the frame lends that one.
        Panel3 = BoqPage->Panel3;
        Panel55 = BoqPage->Panel55;
        Panel70 = BoqPage->Panel70;
        Label43 = BoqPage->Label43;
        Label43B = BoqPage->Label43B;
        Edit2 = BoqPage->Edit2;
        Edit2B = BoqPage->Edit2B;
        return;
    }
    Panel3 = new QFrame(TabKK_Ragil);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto *row = new QHBoxLayout(Panel3);
    row->setContentsMargins(2, 2, 2, 2);
    // The search box's panel; the item pages put their search into it.
    Panel70 = new QFrame(Panel3);
    Panel70->setObjectName(QStringLiteral("Panel70"));
    auto *search = new QHBoxLayout(Panel70);
    search->setContentsMargins(0, 0, 0, 0);
    row->addWidget(Panel70);
    row->addStretch(1);
    Panel55 = new QFrame(Panel3);
    Panel55->setObjectName(QStringLiteral("Panel55"));
    auto *totals = new QHBoxLayout(Panel55);
    totals->setContentsMargins(0, 0, 0, 0);
    Label43 = new QLabel(LangText("Total Contract", "סה\"כ כתב כמויות"), Panel55);
    Label43->setObjectName(QStringLiteral("Label43"));
    Edit2 = new QLineEdit(Panel55);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Label43B = new QLabel(LangText("Total regular", "סה\"כ רגילים"), Panel55);
    Label43B->setObjectName(QStringLiteral("Label43B"));
    Edit2B = new QLineEdit(Panel55);
    Edit2B->setObjectName(QStringLiteral("Edit2B"));
    for (QLineEdit *edit : {Edit2, Edit2B}) {
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
        edit->setFixedWidth(120);
    }
    for (QWidget *w : {static_cast<QWidget *>(Label43), static_cast<QWidget *>(Edit2),
                       static_cast<QWidget *>(Label43B), static_cast<QWidget *>(Edit2B)})
        totals->addWidget(w);
    row->addWidget(Panel55);
    Panel3->hide();
}

void TMain::DockTotalsPanel(QWidget *page)
{
    if (!Panel3 || !page)
        return;
    if (Panel3->parentWidget() != page)
        Panel3->setParent(page);
    // On top of the page's own controls, also when the page got its layout
    // after the panel came.
    if (auto *box = qobject_cast<QBoxLayout *>(page->layout()); box && box->indexOf(Panel3) < 0)
        box->insertWidget(0, Panel3);
    if (!page->layout()) {
        // A page without a layout: the panel across its top.
        Panel3->setGeometry(0, 0, page->width(), Panel3->sizeHint().height());
    }
    Panel3->show();
}

void TMain::LendTotalsPanel()
{
    if (!Panel3)
        return;
    LentPanel.parent = Panel3->parentWidget();
    LentPanel.visible.clear();
    for (const char *name : kLentVisibility) {
        auto *w = findChild<QWidget *>(QLatin1String(name));
        LentPanel.visible.append(w && !w->isHidden());
    }
    LentPanel.texts.clear();
    LentPanel.codes.clear();
    for (const char *name : kFilterLists) {
        auto *list = findChild<TNukListBoxNoDb *>(QLatin1String(name));
        TDataSet *ds = list ? list->LookupDataset() : nullptr;
        LentPanel.texts.append(list ? list->text() : QString());
        QVariant code;
        if (ds && ds->Active() && !ds->IsEmpty() && !list->LookupCod.isEmpty()) {
            if (TField *f = ds->FindField(list->LookupCod))
                code = f->Value();
        }
        LentPanel.codes.append(code);
    }
    LentPanel.held = true;
}

void TMain::RestoreTotalsPanel()
{
    if (!Panel3 || !LentPanel.held)
        return;
    LentPanel.held = false;
    // 1. The panel back home (first, so that its controls are the window's
    // again), the search panel back in it, the borrower's changes of
    // visibility undone.
    if (LentPanel.parent && Panel3->parentWidget() != LentPanel.parent)
        DockTotalsPanel(LentPanel.parent);
    if (Panel70 && Panel70->parentWidget() != Panel3) {
        Panel70->setParent(Panel3);
        if (auto *box = qobject_cast<QBoxLayout *>(Panel3->layout()))
            box->insertWidget(0, Panel70);
        Panel70->show();
    }
    int i = 0;
    for (const char *name : kLentVisibility) {
        if (QWidget *w = findChild<QWidget *>(QLatin1String(name)))
            w->setVisible(LentPanel.visible.value(i));
        ++i;
    }
    // 2. Each list back on its saved code; one whose code is gone follows
    // its dataset, and the page is rebuilt from the lists that decide it.
    std::vector<TNukListBoxNoDb *> lists;
    std::vector<TNukListBoxNoDb::Event> handlers;
    for (const char *name : kFilterLists) {
        auto *list = findChild<TNukListBoxNoDb *>(QLatin1String(name));
        lists.push_back(list);
        handlers.push_back(list ? std::move(list->OnChange) : TNukListBoxNoDb::Event());
        if (list)
            list->OnChange = nullptr;
    }
    struct Reattach {
        std::vector<TNukListBoxNoDb *> &lists;
        std::vector<TNukListBoxNoDb::Event> &handlers;
        ~Reattach()
        {
            // 3. The change events attached again.
            for (size_t n = 0; n < lists.size(); ++n) {
                if (lists[n])
                    lists[n]->OnChange = std::move(handlers[n]);
            }
        }
    } reattach{lists, handlers};
    std::vector<size_t> lost;
    for (size_t n = 0; n < lists.size(); ++n) {
        TNukListBoxNoDb *list = lists[n];
        TDataSet *ds = list ? list->LookupDataset() : nullptr;
        if (!ds || !ds->Active() || list->LookupCod.isEmpty())
            continue;
        const QVariant code = LentPanel.codes.value(int(n));
        bool found = false;
        if (!code.isNull() && code.isValid())
            found = ds->Locate(list->LookupCod, code);
        else
            found = true; // the all-row or nothing chosen: nothing to look for
        if (found) {
            setListTextQuietly(list, LentPanel.texts.value(int(n)));
        } else {
            {
                const QSignalBlocker block(list);
                list->RefreshText();
            }
            lost.push_back(n);
        }
    }
    for (size_t n : lost) {
        const QString name = QLatin1String(kFilterLists[n]);
        if (name == QLatin1String("NukListBoxNoDb3") || name == QLatin1String("NukListBoxNoDb4")) {
            // The building's and chapter's own handlers rebuild the page.
            if (handlers[n])
                handlers[n](*lists[n]);
        } else if (name == QLatin1String("NukListBoxNoDb10") || name == QLatin1String("NukListBoxNoDb7")
                   || name == QLatin1String("NukListBoxNoDb12")) {
            DM->Spaces->FilterSpaces(true);
        }
    }
}

// ------------------------------------------------------------------ the data module's questions

std::optional<QString> TMain::ItemSearchText()
{
    // The filter panel's own search: pick lists with a search box of the
    // same names are the window's children too.
    QAbstractButton *button = BoqPage ? BoqPage->FilterBtn : findChild<QAbstractButton *>(QStringLiteral("FilterBtn"));
    QLineEdit *text = BoqPage ? BoqPage->FilterText : findChild<QLineEdit *>(QStringLiteral("FilterText"));
    if (!button || !text || !button->isChecked())
        return std::nullopt;
    return text->text();
}

void TMain::RefreshActiveGridDataset()
{
    if (!DM)
        return;
    struct Busy {
        Busy() { DM->GridRefreshBusy = true; }
        ~Busy() { DM->GridRefreshBusy = false; }
    } busy;
    if (IsKKRagilActive()) {
        DM->OpenKK(true);
        DM->ShowKKTotal();
    } else if (IsKKSpActive()) {
        DM->ShowKKTotal();
        DM->OpenKamInSp(true);
    } else if (IsDivRagilActive()) {
        DM->OpenDiv();
        DM->ShowDivTotals(DM->DivFilter, SelectedBill);
    } else if (IsDivSpActive()) {
        DM->RefreshDivSp();
        DM->ShowDivTotals(DM->DivSpFilterKey, SelectedBill);
    } else if (PageControl1->ActivePage() == TabBpraz) {
        DM->Analyses->OpenBpraz(true);
    }
    // The bid comparison rebuilds its dataset with its page.
}

void TMain::ShowContractPickListExtraColumns(bool shown)
{
    auto *list = qobject_cast<THkpTpr *>(NukListBoxNoDb2 ? NukListBoxNoDb2->HelpForm.data() : nullptr);
    if (!list || !list->grd)
        return;
    for (int i = 2; i < list->grd->ColumnCount(); ++i)
        list->grd->SetColumnVisible(i, shown);
}

void TMain::SetFrameworkColumnEditable(bool editable)
{
    FrameworkColumnEditable = editable;
    if (!ContractsInProjectGrid)
        return;
    for (int i = 0; i < ContractsInProjectGrid->ColumnCount(); ++i) {
        TnukColumn &c = ContractsInProjectGrid->Columns(i);
        if (c.FieldName.compare(QLatin1String("Misgeret"), Qt::CaseInsensitive) == 0)
            c.ReadOnly = !editable;
    }
}

// ------------------------------------------------------------------ page activation

void TMain::ActivateFramePage(QWidget *page)
{
    // The BoQ and execution views dock the panel, compute the total and open
    // their items themselves (TBoqPage::Activate, TDivPage::Activate).
    if (!IsDivRagilActive() && !IsDivSpActive()) {
        if (page == TabBpraz) {
            if (auto *edit = findChild<QLineEdit *>(QStringLiteral("Edit13")))
                edit->clear();
        } else if (page == Tab_B2B) {
            DM->Contracts->OpenBackToBackList();
            if (auto *grid = findChild<TNukGrid *>(QStringLiteral("NukGrid31")))
                FocusIfShown(grid);
        }
        return;
    }
    if (DivPage)
        DivPage->Activate(IsDivSpActive());
}

// ------------------------------------------------------------------ English

void TMain::ApplyEnglishCaptions()
{
    // Before the window is built the data module's creation asks for them;
    // the window's creation applies them itself.
    if (!m_created)
        return;
    setWindowTitle(QStringLiteral("Contracts"));
    enum Kind { Caption, Hint, LabelKeepLeft };
    struct Text
    {
        const char *name;
        const char *english;
        Kind kind;
    };
    static const Text texts[] = {
        // The frame: the Save and Cancel buttons show only their glyphs.
        {"SpeedButton5", "", Caption},
        {"SpeedButton2", "", Caption},
        {"SpeedButton6", "Exit", Caption},
        {"Label1", "Project", LabelKeepLeft},
        {"Label2", "Contract", LabelKeepLeft},
        {"Label56", "Contractor", LabelKeepLeft},
        {"SpeedButton1", "New", Hint},
        {"SpeedButton3", "Edit", Hint},
        {"SpeedButton4", "Delete", Hint},
        {"SpeedButton9", "Print", Hint},
        {"SpeedButton43", "Tools", Hint},
        // The bills page's view options and inner pages, which the frame makes.
        {"GroupBox22", "Display", Caption},
        {"CheckBox6", "linkage", Caption},
        {"CheckBox7", "Bill info", Caption},
        {"CheckBox4", "Accountancy info", Caption},
        {"CheckBox5", "Remarks", Caption},
    };
    for (const Text &t : texts) {
        QWidget *w = findChild<QWidget *>(QLatin1String(t.name));
        if (!w)
            continue;
        const QString english = QString::fromUtf8(t.english);
        switch (t.kind) {
        case Hint:
            w->setToolTip(english);
            break;
        case LabelKeepLeft:
        case Caption:
            if (auto *label = qobject_cast<QLabel *>(w))
                label->setText(english);
            else if (auto *button = qobject_cast<QAbstractButton *>(w))
                button->setText(english);
            else if (auto *box = qobject_cast<QGroupBox *>(w))
                box->setTitle(english);
            break;
        }
    }
    for (TSubprojectPage *page : Pages())
        PageControl1->setTabText(PageControl1->indexOf(page), page->Caption());
    if (auto *billPages = findChild<TPageControl *>(QStringLiteral("PageControl5"))) {
        const char *const pages[][2] = {{"TabSheet3", "Payments"}, {"TabSheet4", "Files"}, {"TabSheet5", "Control"}};
        for (const auto &p : pages) {
            if (QWidget *w = billPages->findChild<QWidget *>(QLatin1String(p[0])))
                billPages->setTabText(billPages->indexOf(w), QLatin1String(p[1]));
        }
    }
    if (QAction *n33 = MenuItem(QStringLiteral("N33")))
        n33->setText(QStringLiteral("החלף שפת ממשק לעברית"));
    // Last, the whole window reads left to right.
    setLayoutDirection(Qt::LeftToRight);
}

// ------------------------------------------------------------------ record toolbar by control kind

namespace {

struct TBindingRights
{
    bool update, del, insert;
};

TBindingRights rightsOf(TToolbarBinding kind)
{
    switch (kind) {
    case TToolbarBinding::Grid:
    case TToolbarBinding::ItemEditor:
        return {true, true, true};
    case TToolbarBinding::ItemFlag:
        return {true, false, false};
    case TToolbarBinding::PageEdit:
    case TToolbarBinding::PageCheckBox:
    case TToolbarBinding::PageRadioGroup:
        return {true, true, false};
    }
    return {false, false, false};
}

// Binds the toolbar while its control has the focus and unbinds it when the
// focus leaves.
class TToolbarFocusFilter : public QObject
{
public:
    TToolbarFocusFilter(TMain &window, TDataSource *source, TToolbarBinding kind, QObject *parent)
        : QObject(parent), m_window(window), m_source(source), m_kind(kind)
    {
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            GuardedCall([this] { m_window.ToolbarControlEnter(m_source, m_kind); }, watched->objectName());
        else if (event->type() == QEvent::FocusOut)
            GuardedCall([] { if (DM) DM->Toolbar->BindToolbar(nullptr, true, true, true); }, watched->objectName());
        return false;
    }

private:
    TMain &m_window;
    QPointer<TDataSource> m_source;
    TToolbarBinding m_kind;
};

} // namespace

void TMain::BindToolbarOnFocus(QWidget *control, TDataSource *source, TToolbarBinding kind)
{
    if (!control)
        return;
    if (auto *grid = qobject_cast<TNukGrid *>(control)) {
        // A grid is entered and left as a whole: its cell editor, memo and
        // pick lists taking the focus do not leave it.
        QPointer<TDataSource> bound(source);
        grid->OnEnter = [this, bound, kind, previous = grid->OnEnter](TNukGrid &g) {
            if (previous)
                previous(g);
            GuardedCall([this, bound, kind] { ToolbarControlEnter(bound, kind); }, g.objectName());
        };
        grid->OnExit = [bound, previous = grid->OnExit](TNukGrid &g) {
            if (previous)
                previous(g);
            // Only the grid's own binding goes: when the focus moves to a
            // grid made earlier, that grid has already been entered and
            // bound the toolbar to its own data.
            GuardedCall(
                [bound] {
                    if (DM && DM->Toolbar->ToolbarSource == bound)
                        DM->Toolbar->BindToolbar(nullptr, true, true, true);
                },
                g.objectName());
        };
        return;
    }
    control->installEventFilter(new TToolbarFocusFilter(*this, source, kind, control));
}

void TMain::ToolbarControlEnter(TDataSource *source, TToolbarBinding kind)
{
    // A control without data binds nothing.
    if (!DM || !source)
        return;
    if (kind == TToolbarBinding::PageCheckBox) {
        // The framework box may change only while the contract has no items.
        if (auto *framework = findChild<QWidget *>(QStringLiteral("DBCheckBox9")))
            framework->setEnabled(DM->Contracts->ContractHasNoItems());
    } else if (kind == TToolbarBinding::PageRadioGroup) {
        DM->CheckContractEditable(); // refuses with its message
    }
    const TBindingRights r = rightsOf(kind);
    DM->Toolbar->BindToolbar(source, r.update, r.insert, r.del);
}

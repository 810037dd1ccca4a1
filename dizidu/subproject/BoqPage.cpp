// The bill-of-quantities page: its controls, the filter panel with its
// routing to the forms that borrow it, the items grid and the item detail
// panel. The matrix, the levels summary and the print menu are in
// BoqPageMatrix.cpp and BoqPageSummary.cpp.
#include "BoqPage.h"

#include "FilterBorrowers.h"
#include "Main.h"
#include "PageControl.h"
#include "SubprojectPage.h"

#include "business/BoundSelect.h"
#include "dizidu/tools/PrSaListForm.h"
#include "ui/controls/Hlp.h"
#include "ui/controls/HlpTpr.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/BudgetPagesService.h"
#include "dizidu/contracts/CurrentRow.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/FieldDataLink.h"
#include "ui/controls/NukListBox.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/SpeedButton.h"
#include "ui/controls/NukListBtn.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukGrid.h"
#include "dizidu/contracts/Resources.h"
#include "dizidu/contracts/Spaces.h"
#include "dizidu/contracts/Projects.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Returns the same pointer with its own type, so a control can be created, named and stored in one
// expression. The names matter at run time: dockPanels looks up Panel8 and Panel51 by name, and
// GuardedCall is given the object name.
template <class W>
W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// A small editor of one field of the current item: shows the field's text
// whenever the record moves or changes, and writes what the user typed into
// the record (put into edit, not posted) when the editor is left.
class TItemFieldEdit : public QLineEdit
{
public:
    // Without a source nothing is connected, so the editor neither shows nor writes a field; the
    // detail panel is built that way when there is no data module.
    TItemFieldEdit(TDataSource *source, const QString &field, QWidget *parent)
        : QLineEdit(parent), m_source(source), m_field(field)
    {
        if (!source)
            return;
        connect(source, &TDataSource::dataChanged, this, [this](TField *) { refresh(); });
        connect(source, &TDataSource::dataSetChanged, this, [this] { refresh(); });
        connect(source, &TDataSource::stateChanged, this, [this] {
            // Saved or cancelled: typing not written is dropped.
            if (m_source && m_source->DataSet() && !m_source->DataSet()->IsEditing()) {
                // The flag must fall before refresh, which returns at once while the text counts
                // as typed. In the other order the abandoned typing would stay on screen after a
                // cancel.
                setModified(false);
                refresh();
            }
        });
        // The object name is read when the signal arrives and not when the connection is made,
        // because callers name the editor only after constructing it.
        connect(this, &QLineEdit::editingFinished, this, [this] {
            GuardedCall([this] { write(); }, objectName());
        });
    }
    void refresh()
    {
        // Typing not yet written (or refused) stays.
        if (isModified())
            return;
        TDataSet *ds = m_source ? m_source->DataSet() : nullptr;
        TField *f = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(m_field) : nullptr;
        // Besides blocking the signals of the change, setText resets the modified flag, so text
        // put here by the program is not later taken for typing by write.
        const QSignalBlocker block(this);
        setText(f ? f->DisplayText() : QString());
        // With no open dataset, no current row or no such field the editor is blank and read-only,
        // so there is nothing to type into.
        setReadOnly(!f || f->ReadOnly);
    }

private:
    void write()
    {
        TDataSet *ds = m_source ? m_source->DataSet() : nullptr;
        TField *f = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(m_field) : nullptr;
        // Leaving the editor without typing ends here, so moving through the fields with Tab does
        // not put the record into edit.
        if (!f || f->ReadOnly || !isModified())
            return;
        // Typing that ends at the text already shown is no change. If the field shows 12.50 and
        // the user clears it and types 12.50 again, the flag is dropped and the record stays out
        // of edit.
        if (f->DisplayText() == text()) {
            setModified(false);
            return;
        }
        // The modified flag is still set at this point, so a refresh caused by entering edit
        // returns early and cannot replace the typed text before it is written.
        if (!ds->IsEditing())
            ds->Edit();
        // A refused text stays, and the editor keeps the focus.
        if (TFieldDataLink::WriteTypedText(*f, text(), this)) {
            // Only after a successful write is the flag cleared; the refresh that follows then
            // replaces the typing with the field's own display text, for example its number
            // format.
            setModified(false);
            refresh();
        }
    }
    QPointer<TDataSource> m_source;
    QString m_field;
};

// A flag of the current item as a check box; a click writes it (put into
// edit, not posted).
class TItemFieldCheck : public QCheckBox
{
public:
    // The write hangs on clicked, which only a user action raises, and not on toggled. The
    // setChecked in refresh therefore cannot write a value back into the record while the rows are
    // being scrolled.
    TItemFieldCheck(TDataSource *source, const QString &field, const QString &caption, QWidget *parent)
        : QCheckBox(caption, parent), m_source(source), m_field(field)
    {
        if (!source)
            return;
        connect(source, &TDataSource::dataChanged, this, [this](TField *) { refresh(); });
        connect(source, &TDataSource::dataSetChanged, this, [this] { refresh(); });
        connect(this, &QCheckBox::clicked, this, [this](bool on) {
            GuardedCall([this, on] { write(on); }, objectName());
        });
    }
    void refresh()
    {
        TDataSet *ds = m_source ? m_source->DataSet() : nullptr;
        TField *f = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(m_field) : nullptr;
        const QSignalBlocker block(this);
        // A null flag shows as unchecked, and each non-zero number as checked. With no row or a
        // read-only field the box is also disabled, which is why write does not test ReadOnly
        // itself.
        setChecked(f && !f->IsNull() && f->AsInteger() != 0);
        setEnabled(f && !f->ReadOnly);
    }

private:
    void write(bool on)
    {
        TDataSet *ds = m_source ? m_source->DataSet() : nullptr;
        TField *f = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(m_field) : nullptr;
        if (!f)
            return;
        // The box has already flipped when write runs. If entering edit or setting the value
        // throws, refresh puts the mark back to what the record holds, and the exception goes on
        // to the GuardedCall around the click.
        try {
            if (!ds->IsEditing())
                ds->Edit();
            f->SetAsBoolean(on);
        } catch (...) {
            refresh();
            throw;
        }
    }
    QPointer<TDataSource> m_source;
    QString m_field;
};

// The search box's Enter and Escape go to the page.
class TKeyHook : public QObject
{
public:
    // The hook filters the events of the object it is installed on and passes each key press to
    // the function. The function's result decides whether the key is swallowed (true) or goes on
    // to the control (false).
    explicit TKeyHook(std::function<bool(int)> fn, QObject *parent) : QObject(parent), m_fn(std::move(fn)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        // Starts as false, so the key is swallowed only when the function ran to its end and said
        // so.
        bool taken = false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        GuardedCall([&] { taken = m_fn(key); }, QStringLiteral("FilterText"));
        return taken;
    }

private:
    std::function<bool(int)> m_fn;
};

// The columns that ShowDetailColumns switches together in the grids. A name that a grid has no
// column for is skipped there. TeurTprLeHiyuv is left out because it follows an extra condition on
// the customer.
const char *const kDetailFields[] = {"DoSikum", "DoHit",      "DoHan",        "DoEikavon", "DoHaf",
                                     "DoMik",   "Rem",        "LookMash",     "MashFac",   "TimeInserted",
                                     "KamM",    "KamM_IsSofi", "Div_First",   "Div_Last",  "Div_Other"};

} // namespace


// Builds the whole page once and then connects it to the data module. Without a data module the
// controls still exist, but no dataset is watched, and Activate and ArrangeBoQTabs return at once.
TBoqPage::TBoqPage(TMain &main) : QObject(&main), m_main(main)
{
    setObjectName(QStringLiteral("BoqPage"));
    // The page is built now: its placeholder goes.
    if (QWidget *note = m_main.TabKK->findChild<QWidget *>(QStringLiteral("TabKK_Note")))
        delete note;
    m_main.TabKK->Content->setEnabled(true);
    m_main.TabKK->Content->setToolTip(QString());
    m_main.PageControl1->setTabToolTip(m_main.PageControl1->indexOf(m_main.TabKK), QString());
    // The order of these calls matters. The filter panel makes Panel3 and SpeedButton10, which
    // buildRegularView lays out and reads; buildRegularView makes the layout of TabKK_Ragil, into
    // which buildDetailPanel inserts its panels.
    buildFilterPanel();
    buildRegularView();
    buildDetailPanel();
    buildMatrixView();
    buildSummary();
    buildPrintMenu();
    if (DM) {
        for (TDataSet *items : {static_cast<TDataSet *>(DM->Tb_KK), static_cast<TDataSet *>(DM->Tb_KamInSp)}) {
            // Only the item of the page being shown: other work moving
            // through the items pays no look-ups.
            connect(items, &TDataSet::scrolled, this, [this, items] {
                if (m_main.CurrentGridDataset(nullptr) == items)
                    GuardedCall([this, items] { ShowItemMoreInfo(*items); }, objectName());
            });
        }
    }
    SetSummaryPanel(true);
    if (DM) {
        // The record toolbar acts on the grid or editor that has the focus:
        // the items, their spaces, the matrix and the item's own editors.
        m_main.BindToolbarOnFocus(NukGrid1, DM->Ds_KK, TToolbarBinding::Grid);
        m_main.BindToolbarOnFocus(NukGrid2, DM->Ds_SpKK, TToolbarBinding::Grid);
        m_main.BindToolbarOnFocus(NukGrid4, DM->Ds_KamInSp, TToolbarBinding::Grid);
        // The panel is searched instead of listing its editors, so one added to Panel13 later is
        // bound too. The two local editor classes have no Q_OBJECT macro, hence dynamic_cast for
        // them. Plain QLineEdit boxes, such as the level descriptions, match neither test and stay
        // unbound.
        for (QWidget *w : Panel13->findChildren<QWidget *>()) {
            if (dynamic_cast<TItemFieldCheck *>(w))
                m_main.BindToolbarOnFocus(w, DM->Ds_KK, TToolbarBinding::ItemFlag);
            else if (dynamic_cast<TItemFieldEdit *>(w) || qobject_cast<TNukListBox *>(w))
                m_main.BindToolbarOnFocus(w, DM->Ds_KK, TToolbarBinding::ItemEditor);
        }
        NukGrid1->DataSetConfirmsDelete = true;
        NukGrid4->DataSetConfirmsDelete = true;
    }
}

// ---------------------------------------------------------------- building

void TBoqPage::buildFilterPanel()
{
    Panel3 = named(new QFrame(m_main.TabKK_Ragil), "Panel3");
    auto *row = new QHBoxLayout(Panel3);
    row->setContentsMargins(2, 2, 2, 2);
    struct Box
    {
        TNukListBoxNoDb *TBoqPage::*member;
        const char *name, *labelName, *english, *hebrew, *code;
        TDataSet *TDM::*dataSet;
    };
    const Box boxes[] = {
        {&TBoqPage::NukListBoxNoDb3, "NukListBoxNoDb3", "Label9", "Building", "מבנה", "Mivne", nullptr},
        {&TBoqPage::NukListBoxNoDb4, "NukListBoxNoDb4", "Label10", "Chapter", "פרק", "Prk", nullptr},
        {&TBoqPage::NukListBoxNoDb5, "NukListBoxNoDb5", "Label11", "Sub Chapter", "תת פרק", "TatPrk", nullptr},
        {&TBoqPage::NukListBoxNoDb6, "NukListBoxNoDb6", "Label28", "Item Type", "סוג סעיף", "Sug", nullptr},
    };
    // Runs parallel to boxes by index, so both lists must keep the same order: sets[1] is the
    // chapter table for NukListBoxNoDb4, sets[3] the item kinds for NukListBoxNoDb6. The entries
    // are null when there is no data module.
    TDataSet *sets[] = {DM ? DM->Tb_Mivnim : nullptr, DM ? DM->Tb_Prk : nullptr, DM ? DM->Tb_TatPrk : nullptr,
                        DM ? DM->Tb_SugSaWA : nullptr};
    // Makes a caption and its pick box and adds both to the given layout. With a null dataset the
    // box is still created and placed, only without its lookup settings, so the members filled
    // from it are not null.
    auto makeBox = [](QWidget *parent, QBoxLayout *layout, const char *name, const char *labelName,
                      const char *english, const char *hebrew, const char *code, TDataSet *ds) {
        auto *label = named(new QLabel(LangText(english, hebrew), parent), labelName);
        auto *box = named(new TNukListBoxNoDb(parent), name);
        box->setMinimumWidth(54);
        label->setBuddy(box);
        if (ds) {
            box->LookupCod = QLatin1String(code);
            box->LookupTeur = QStringLiteral("Teur");
            // The list shows the code and then its description. For the chapter box the code is
            // Prk, so the fields become Prk;Teur, with the widths 60 and 200 from the next line.
            box->DisplayFields = QLatin1String(code) + QStringLiteral(";Teur");
            box->DisplayFieldsWidth = QStringLiteral("60;200");
            box->SetLookupField(QStringLiteral("Teur"));
            box->SetLookupDataset(ds);
        }
        layout->addWidget(label);
        layout->addWidget(box);
        return box;
    };
    for (int i = 0; i < 4; ++i)
        this->*boxes[i].member = makeBox(Panel3, row, boxes[i].name, boxes[i].labelName, boxes[i].english,
                                         boxes[i].hebrew, boxes[i].code, sets[i]);
    // The three space boxes share a panel of their own so that Activate can hide them in one call
    // when the contract is not a space contract.
    Panel7 = named(new QFrame(Panel3), "Panel7");
    auto *spaces = new QHBoxLayout(Panel7);
    spaces->setContentsMargins(0, 0, 0, 0);
    NukListBoxNoDb7 = makeBox(Panel7, spaces, "NukListBoxNoDb7", "Label44", "Space Type", "סוג חלל", "Sug",
                              DM ? DM->Tb_SugSpWA : nullptr);
    NukListBoxNoDb12 = makeBox(Panel7, spaces, "NukListBoxNoDb12", "Label115", "Model", "דגם", "Degem",
                               DM ? DM->Tb_DegemSpWA : nullptr);
    NukListBoxNoDb10 = makeBox(Panel7, spaces, "NukListBoxNoDb10", "Label90", "Space", "חלל", "Sp",
                               DM ? DM->Tb_SpWA : nullptr);
    row->addWidget(Panel7);

    Panel70 = named(new QFrame(Panel3), "Panel70");
    auto *search = new QHBoxLayout(Panel70);
    search->setSpacing(2);
    search->setContentsMargins(0, 0, 0, 0);
    auto *searchLabel = named(new QLabel(LangText("Search", "חיפוש"), Panel70), "Label119");
    FilterText = named(new QLineEdit(Panel70), "FilterText");
    searchLabel->setBuddy(FilterText);
    search->addWidget(searchLabel);
    FilterBtn = named(new TSpeedButton(LangText("Find", "חפש"), Panel70), "FilterBtn");
    // The pressed state is itself the on/off state of the search: SearchActive reads it, and
    // FilterTextKeyPress sets it from the keyboard.
    FilterBtn->setCheckable(true);
    search->addWidget(FilterText);
    search->addWidget(FilterBtn);
    row->addWidget(Panel70);
    SpeedButton7 = named(new TSpeedButton(LangText("Properties>>", "פרטים >>"), Panel3), "SpeedButton7");
    SpeedButton7->setCheckable(true);
    SpeedButton10 = named(new TSpeedButton(LangText("Show in grid", "הצג בטבלה"), Panel3), "SpeedButton10");
    SpeedButton10->setCheckable(true);
    row->addWidget(SpeedButton7);
    row->addWidget(SpeedButton10);
    row->addStretch(1);
    Panel55 = named(new QFrame(Panel3), "Panel55");
    auto *totals = new QHBoxLayout(Panel55);
    totals->setContentsMargins(0, 0, 0, 0);
    Label43 = named(new QLabel(LangText("Total Cost", "סה\"כ כתב כמויות"), Panel55), "Label43");
    Edit2 = named(new QLineEdit(Panel55), "Edit2");
    Label43B = named(new QLabel(LangText("Total regular", "סעיפים רגילים"), Panel55), "Label43B");
    Edit2B = named(new QLineEdit(Panel55), "Edit2B");
    for (QLineEdit *e : {Edit2, Edit2B}) {
        e->setReadOnly(true);
        // Room for a contract's total, however tight the row.
        e->setMinimumWidth(70);
        e->setMaximumWidth(120);
    }
    totals->addWidget(Label43);
    totals->addWidget(Edit2);
    totals->addWidget(Label43B);
    totals->addWidget(Edit2B);
    row->addWidget(Panel55);

    // Wraps a page method as a box event, so that an exception from a filter change ends in
    // GuardedCall instead of travelling back through the control that raised the event.
    const auto guard = [this](std::function<void()> fn) {
        return [this, fn = std::move(fn)](TNukListBoxNoDb &) { GuardedCall(fn, objectName()); };
    };
    NukListBoxNoDb3->OnChange = guard([this] { NukListBoxNoDb3Change(); });
    NukListBoxNoDb4->OnChange = guard([this] { NukListBoxNoDb4Change(); });
    NukListBoxNoDb5->OnChange = guard([this] { NukListBoxNoDb5Change(); });
    // The item kind box shares the sub-chapter's handler because no other box depends on either of
    // them: a change only reloads what is shown. For the same reason the space kind and model
    // boxes share one handler below.
    NukListBoxNoDb6->OnChange = guard([this] { NukListBoxNoDb5Change(); });
    NukListBoxNoDb7->OnChange = guard([this] { NukListBoxNoDb7Change(); });
    NukListBoxNoDb12->OnChange = guard([this] { NukListBoxNoDb7Change(); });
    NukListBoxNoDb10->OnChange = guard([this] { NukListBoxNoDb10Change(); });
    NukListBoxNoDb4->BeforeHelpListOpen = [this](TNukListBoxNoDb &) { NukListBoxNoDb4BeforeHelpListOpen(); };
    NukListBoxNoDb10->BeforeHelpListOpen = [this](TNukListBoxNoDb &) { NukListBoxNoDb10BeforeHelpListOpen(); };
    connect(FilterBtn, &QPushButton::clicked, this, [this] { GuardedCall([this] { FilterBtnClick(); }, objectName()); });
    // The hook is a child of FilterText and so lives exactly as long as the box it listens to.
    FilterText->installEventFilter(new TKeyHook([this](int key) { return FilterTextKeyPress(key); }, FilterText));
    connect(SpeedButton7, &QPushButton::clicked, this, [this] { GuardedCall([this] { SpeedButton7Click(); }, objectName()); });
    connect(SpeedButton10, &QPushButton::clicked, this, [this] { GuardedCall([this] { ShowDetailColumns(); }, objectName()); });
}

// Lays out the normal view: the filter panel on top and under it a body with the items grid above
// the spaces grid. The body must remain a direct child named Panel8, because dockPanels searches
// for it that way to place the summary beside the grids.
void TBoqPage::buildRegularView()
{
    auto *layout = new QVBoxLayout(m_main.TabKK_Ragil);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel3);
    auto *body = named(new QFrame(m_main.TabKK_Ragil), "Panel8");
    auto *bodyRow = new QHBoxLayout(body);
    bodyRow->setContentsMargins(0, 0, 0, 0);
    auto *grids = named(new QFrame(body), "Panel9");
    auto *gridCol = new QVBoxLayout(grids);
    gridCol->setContentsMargins(0, 0, 0, 0);
    NukGrid1 = named(new TNukGrid(grids), "NukGrid1");
    NukGrid2 = named(new TNukGrid(grids), "NukGrid2");
    NukGrid2->setMaximumHeight(140);
    gridCol->addWidget(NukGrid1, 1);
    gridCol->addWidget(NukGrid2);
    bodyRow->addWidget(grids, 1);
    layout->addWidget(body, 1);

    struct Col
    {
        const char *field, *english, *hebrew;
        int width;
    };
    static const Col items[] = {
        {"LookSug", "Type", "סוג", 50},         {"Sa", "Item", "סעיף", 90},
        {"Teur", "Description", "תאור", 260},    {"LookYm", "Unit", "י\"מ", 45},
        {"Kam", "Quantity", "כמות", 70},         {"KamM", "Control qty", "כמות לבקרה", 70},
        {"KamM_IsSofi", "Final", "סופי", 35},    {"Prc", "Price", "מחיר", 70},
        {"Shk", "Total", "סה\"כ", 90},           {"DoHit", "Escalation", "התיקרות", 35},
        {"DoHan", "Discounts", "הנחות", 35},     {"DoEikavon", "Retention", "עכבון", 35},
        {"DoHaf", "Deductions", "הפחתות", 35},   {"DoMik", "Advances", "מקדמות", 35},
        {"DoSikum", "To total", "לסיכום", 35},   {"Rem", "Remarks", "הערות", 120},
        {"LookMash", "Resource", "משאב", 100},   {"MashFac", "Factor", "מקדם", 50},
        {"TimeInserted", "Inserted", "הוכנס", 90}, {"Div_First", "Initial cumulative", "מצטבר התחלתי", 35},
        {"Div_Last", "Final cumulative", "מצטבר סופי", 35}, {"Div_Other", "Monthly", "דיווח חודשי", 35},
        {"TeurTprLeHiyuv", "Charge to", "תת פרויקט לחיוב", 140},
    };
    for (const Col &c : items)
        NukGrid1->AddColumn(QLatin1String(c.field), LangText(c.english, c.hebrew), c.width);
    static const Col spaces[] = {{"LookSp", "Space", "חלל", 140}, {"Kam", "Quantity", "כמות", 70},
                                 {"KamM", "Control qty", "כמות לבקרה", 70}, {"KamM_IsSofi", "Final", "סופי", 35}};
    for (const Col &c : spaces)
        NukGrid2->AddColumn(QLatin1String(c.field), LangText(c.english, c.hebrew), c.width);
    // The columns whose value is picked from a list get a button in the cell. Clicks on Sa,
    // LookMash and TeurTprLeHiyuv are told apart by field name in NukGrid1EditButtonClick.
    for (const char *f : {"LookSug", "Sa", "LookYm", "LookMash", "TeurTprLeHiyuv"}) {
        if (TnukColumn *c = NukGrid1->ColumnByField(QLatin1String(f)))
            c->ButtonStyle = TColumnButtonStyle::cbsEllipsis;
    }
    // The charged contract is read-only text chosen from its list: its
    // button still reaches the edit-button handler, and Delete clears it
    // (and with it the charged contract's code).
    if (TnukColumn *c = NukGrid1->ColumnByField(QStringLiteral("TeurTprLeHiyuv")))
        c->AllowClear = true;
    if (DM) {
        NukGrid1->SetDataSource(DM->Ds_KK);
        NukGrid2->SetDataSource(DM->Ds_SpKK);
    }
    NukGrid1->OnEditButtonClick = [this](TNukGrid &g) { NukGrid1EditButtonClick(g); };
    NukGrid1->OnKeyDown = [this](TNukGrid &, int &key, Qt::KeyboardModifiers m) { NukGrid1KeyDown(key, m); };
    NukGrid2->OnKeyDown = [this](TNukGrid &, int &key, Qt::KeyboardModifiers m) { NukGrid2KeyDown(key, m); };
    NukGrid1->OnInPlaceMemoKeyDown = [this](TNukGrid &g, int &key, Qt::KeyboardModifiers) {
        NukGrid1InPlaceMemoKeyDown(g, key, QString());
    };
    NukGrid1->BeforeHelpList = [this](TDataSet *) { NukGrid1BeforeHelpList(); };
    // SpeedButton10 is not pressed yet, so this first call hides the detail columns that were just
    // added.
    ShowDetailColumns();
}

// Builds the item's detail panel: the main editors beside a set of tabs, most of them bound to the
// current row of Ds_KK. Boxes not bound to a field, such as the level descriptions and the info
// tab, are filled by ShowItemMoreInfo.
void TBoqPage::buildDetailPanel()
{
    TDataSource *src = DM ? DM->Ds_KK : nullptr;
    Panel13 = named(new QFrame(m_main.TabKK_Ragil), "Panel13");
    auto *row = new QHBoxLayout(Panel13);
    row->setContentsMargins(2, 2, 2, 2);
    Panel17 = named(new QFrame(Panel13), "Panel17");
    auto *form = new QFormLayout(Panel17);
    struct Ed
    {
        const char *field, *english, *hebrew;
    };
    struct LabelledEd
    {
        const char *field, *label, *english, *hebrew;
    };
    static const LabelledEd editors[] = {
        {"Sa", "Label33", "Item", "סעיף"},        {"Teur", "Label34", "Description", "תאור"},
        {"Kam", "Label36", "Quantity", "כמות"},   {"Prc", "Label37", "Price", "מחיר"},
        {"Shk", "Label38", "Cost", "סה\"כ"},      {"LookSug", "Label41", "Type", "סוג"},
        {"LookYm", "Label35", "Unit", "י\"מ"},    {"AhuzHan", "Label66", "Discount %", "% הנחה"}};
    for (const LabelledEd &e : editors) {
        auto *edit = new TItemFieldEdit(src, QLatin1String(e.field), Panel17);
        edit->setObjectName(QStringLiteral("DBEdit_") + QLatin1String(e.field));
        auto *label = named(new QLabel(LangText(e.english, e.hebrew), Panel17), e.label);
        label->setBuddy(edit);
        form->addRow(label, edit);
    }
    row->addWidget(Panel17);

    PageControl3 = named(new QTabWidget(Panel13), "PageControl3");
    auto page = [this](const char *name, const char *english, const char *hebrew) {
        auto *w = named(new QWidget(PageControl3), name);
        PageControl3->addTab(w, LangText(english, hebrew));
        return w;
    };
    Tab_Sa_Properties = page("Tab_Sa_Properties", "Properties", "מאפינים");
    Tab_Sa_Bakara = page("Tab_Sa_Bakara", "Dizidu", "בקרה");
    Tab_Sa_Div = page("Tab_Sa_Div", "Report", "דיווח");
    Tab_Sa_Rem = page("Tab_Sa_Rem", "Rem", "הערות");
    Tab_Sa_MoreInfo = page("Tab_Sa_MoreInfo", "Info", "פרטים");
    TabHiyuvKbl = page("TabHiyuvKbl", "Debit", "חיוב");
    Tab_Sa_tkz = page("Tab_Sa_tkz", "Link", "תקציב");

    auto *props = new QGridLayout(Tab_Sa_Properties);
    // Here the label member carries the object name of the check box itself, since the box shows
    // its own caption and needs no separate label.
    const LabelledEd flags[] = {{"DoHit", "DBCheckBox15", "Linking", "התיקרות"},
                                {"DoHan", "DBCheckBox16", "Discounts", "הנחות"},
                                {"DoEikavon", "DBCheckBox17", "Delay", "עכבון"},
                                {"DoHaf", "DBCheckBox18", "Reduction", "הפחתות"},
                                {"DoMik", "DBCheckBox19", "Advanced", "מקדמות"},
                                {"DoSikum", "DBCheckBox20", "Sum", "לסיכום"}};
    int i = 0;
    for (const LabelledEd &f : flags) {
        auto *box = new TItemFieldCheck(src, QLatin1String(f.field), LangText(f.english, f.hebrew), Tab_Sa_Properties);
        box->setObjectName(QLatin1String(f.label));
        // Three flags to a row: DoEikavon, at index 2, lands in row 0, column 2, and DoMik, at
        // index 4, in row 1, column 1. Six flags fill rows 0 and 1, which is why the level boxes
        // below start at row 2. A seventh flag would need that start moved.
        props->addWidget(box, i / 3, i % 3);
        ++i;
    }
    MivneTeurEdit = named(new QLineEdit(Tab_Sa_Properties), "EditMivneTeur");
    PrkTeurEdit = named(new QLineEdit(Tab_Sa_Properties), "EditPrkTeur");
    TatPrkTeurEdit = named(new QLineEdit(Tab_Sa_Properties), "EditTatPrkTeur");
    // The field names are empty because these boxes are read from no field: ShowItemMoreInfo
    // derives their texts from the item code.
    const LabelledEd levels[] = {{"", "Label81", "Building", "מבנה"}, {"", "Label83", "Chapter", "פרק"},
                                 {"", "Label84", "Sub Chapter", "תת פרק"}};
    // Serves both as the grid row and, less 2, as the index into levels: rows 2, 3 and 4 take
    // entries 0, 1 and 2. It moves on only in the last statement of the loop, after the label has
    // used it.
    int r = 2;
    for (QLineEdit *e : {MivneTeurEdit, PrkTeurEdit, TatPrkTeurEdit}) {
        const LabelledEd &l = levels[r - 2];
        auto *label = named(new QLabel(LangText(l.english, l.hebrew), Tab_Sa_Properties), l.label);
        label->setBuddy(e);
        e->setReadOnly(true);
        props->addWidget(label, r, 0);
        props->addWidget(e, r++, 1, 1, 2);
    }

    auto *control = new QFormLayout(Tab_Sa_Bakara);
    // Makes a pick box bound to a field of the current item. Without a data module the box is
    // created but left unbound.
    const auto fieldBox = [src](QWidget *parent, const char *name, const char *field) {
        auto *box = named(new TNukListBox(parent), name);
        if (src) {
            box->SetDataSource(src);
            box->SetDataField(QLatin1String(field));
        }
        return box;
    };
    NukListBox7 = fieldBox(Tab_Sa_Bakara, "NukListBox7", "LookMash");
    NukListBox7->BeforeDropDown = [this](TNukListBox &) { NukListBox7BeforeDropDown(); };
    NukListBtn7 = named(new TNukListBtn(Tab_Sa_Bakara), "NukListBtn7");
    NukListBtn7->setText(QStringLiteral("..."));
    NukListBtn7->setMaximumWidth(24);
    NukListBtn7->SetNukbox(NukListBox7);
    DBEditMashFac = fieldBox(Tab_Sa_Bakara, "DBEditMashFac", "MashFac");
    DBEditMashFac->setMaximumWidth(80);
    auto *resource = new QHBoxLayout;
    resource->addWidget(NukListBox7, 1);
    resource->addWidget(NukListBtn7);
    resource->addWidget(DBEditMashFac);
    const auto rowLabel = [](QWidget *parent, const char *name, const char *english, const char *hebrew) {
        return named(new QLabel(LangText(english, hebrew), parent), name);
    };
    control->addRow(rowLabel(Tab_Sa_Bakara, "Label40", "Resource\\Qty Factor", "משאב/מקדם כמות"), resource);
    DBEditKamM = named(new TItemFieldEdit(src, QStringLiteral("KamM"), Tab_Sa_Bakara), "DBEditKamM");
    control->addRow(rowLabel(Tab_Sa_Bakara, "Label42", "Dizidu Qty", "כמות לבקרה"), DBEditKamM);
    control->addRow(named(new TItemFieldCheck(src, QStringLiteral("KamM_IsSofi"), LangText("Final", "סופי"), Tab_Sa_Bakara),
                          "DBCheckBox11"));

    // Each report kind: its caption, then its box.
    auto *reportForm = new QFormLayout;
    const LabelledEd reports[] = {{"Div_First", "Label60", "First Report", "מצטבר התחלתי"},
                                  {"Div_Other", "Label61", "Monthly Report", "דיווח חודשי"},
                                  {"Div_Last", "Label62", "Final Report", "מצטבר סופי"}};
    for (const LabelledEd &d : reports) {
        // The caption is empty because the form layout shows it in a label of its own; the buddy
        // link ties that label to the box.
        auto *box = new TItemFieldCheck(src, QLatin1String(d.field), QString(), Tab_Sa_Div);
        auto *label = rowLabel(Tab_Sa_Div, d.label, d.english, d.hebrew);
        label->setBuddy(box);
        reportForm->addRow(label, box);
    }
    auto *report = new QVBoxLayout(Tab_Sa_Div);
    report->addLayout(reportForm);
    auto *note = named(new QLabel(LangText("Quantities must be reported in every space defined for the item",
                                           "אילוץ דיווח כמות בכל החללים המוגדרים לסעיף"),
                                  Tab_Sa_Div),
                       "LabelDivSpNote");
    report->addWidget(note);

    auto *rem = new QVBoxLayout(Tab_Sa_Rem);
    rem->addWidget(new TItemFieldEdit(src, QStringLiteral("Rem"), Tab_Sa_Rem));

    auto *more = new QFormLayout(Tab_Sa_MoreInfo);
    InsertedByEdit = named(new QLineEdit(Tab_Sa_MoreInfo), "EditInsertedBy");
    ApprovedByEdit = named(new QLineEdit(Tab_Sa_MoreInfo), "EditApprovedBy");
    UpdatedByEdit = named(new QLineEdit(Tab_Sa_MoreInfo), "EditUpdatedBy");
    InsertedOnEdit = named(new QLineEdit(Tab_Sa_MoreInfo), "EditInsertedOn");
    more->addRow(rowLabel(Tab_Sa_MoreInfo, "Label111", "Inserted by", "הוכנס ע\"י"), InsertedByEdit);
    more->addRow(rowLabel(Tab_Sa_MoreInfo, "Label112", "Approved by", "אושר ע\"י"), ApprovedByEdit);
    more->addRow(rowLabel(Tab_Sa_MoreInfo, "Label113", "Updated by", "עודכן ע\"י"), UpdatedByEdit);
    more->addRow(rowLabel(Tab_Sa_MoreInfo, "Label114", "Inserted Date", "תאריך הכנסה"), InsertedOnEdit);
    for (QLineEdit *e : {InsertedByEdit, ApprovedByEdit, UpdatedByEdit, InsertedOnEdit})
        e->setReadOnly(true);

    auto *charge = new QFormLayout(TabHiyuvKbl);
    NukListBox16 = fieldBox(TabHiyuvKbl, "NukListBox16", "TeurTprLeHiyuv");
    NukListBox16->BeforeDropDown = [this](TNukListBox &) { NukListBox16BeforeDropDown(); };
    // The window's contract pick list serves the box: the charged code goes
    // into TprLehiyuv, the box shows the contract's description.
    if (DM)
        THlpTpr::Instance()->BindToListBox(DM->DB, *NukListBox16);
    charge->addRow(rowLabel(TabHiyuvKbl, "Label110", "Contract for debit", "תת פרויקט לחיוב"), NukListBox16);

    // The budget clause of the item, and its link dialog: the budget
    // facet's, which the program always installs.
    auto *budget = new QHBoxLayout(Tab_Sa_tkz);
    EditTeurSaTkz = named(new QLineEdit(Tab_Sa_tkz), "EditTeurSaTkz");
    EditTeurSaTkz->setReadOnly(true);
    NukListBtn19 = named(new QPushButton(QStringLiteral("..."), Tab_Sa_tkz), "NukListBtn19");
    connect(NukListBtn19, &QPushButton::clicked, this,
            [this] { GuardedCall([this] { NukListBtn19Click(); }, objectName()); });
    budget->addWidget(EditTeurSaTkz, 1);
    budget->addWidget(NukListBtn19);

    row->addWidget(PageControl3, 1);
    Panel27 = named(new QFrame(m_main.TabKK_Ragil), "Panel27");
    Panel27->setFixedHeight(4);
    // The cast relies on buildRegularView having given the page a QVBoxLayout. Positions 1 and 2
    // put the detail panel and its thin separator between the filter panel, at 0, and the grids.
    auto *layout = static_cast<QVBoxLayout *>(m_main.TabKK_Ragil->layout());
    layout->insertWidget(1, Panel13);
    layout->insertWidget(2, Panel27);
    // Both start hidden and follow SpeedButton7 from then on.
    Panel13->hide();
    Panel27->hide();
    // Connected only after the tabs are in place, because adding the first tab already changes the
    // current page and would run the handler in the middle of the build.
    connect(PageControl3, &QTabWidget::currentChanged, this,
            [this] { GuardedCall([this] { PageControl3Change(); }, objectName()); });
}

// ---------------------------------------------------------------- layout by contract kind

namespace {

// Qt forgets a pending layout of the tab bar when a tab is set to the
// visibility it already has: only a real change is passed on.
void setTabShown(QTabWidget *tabs, QWidget *page, bool shown)
{
    // The index is -1 when the page currently sits in the other tab control; the call then does
    // nothing.
    const int at = tabs->indexOf(page);
    if (at >= 0 && tabs->isTabVisible(at) != shown)
        tabs->setTabVisible(at, shown);
}

} // namespace

// Fits the tabs to the kind of the current contract. In a space contract the normal view is a
// sub-tab inside TabKK, next to the matrix; in another contract it is moved out to be a main tab
// and TabKK is hidden. The same widget is moved each time, so its grids and their state survive
// the change.
void TBoqPage::ArrangeBoQTabs()
{
    if (!DM)
        return;
    TPageControl *pages = m_main.PageControl1;
    TPageControl *views = m_main.PageControlKK;
    QWidget *regular = m_main.TabKK_Ragil;
    // Read before any tab moves, because removing the current tab makes the tab control pick
    // another one and the user's page would be lost.
    QWidget *active = pages->ActivePage();
    // Both forms of the page count as the quantities list, so a user who was on it stays on it
    // when the next contract is of the other kind.
    const bool wasBoq = active == m_main.TabKK || active == regular;
    const bool space = DM->IsSpaceContract();
    // A framework contract is billed through its framework bills: no BoQ.
    const TField *misgeret = DM->Tb_Tpr->Active() && !DM->Tb_Tpr->IsEmpty() ? DM->Tb_Tpr->FindField(QStringLiteral("Misgeret")) : nullptr;
    // A missing field or an empty contract table counts as an ordinary contract, for which the tab
    // is shown.
    const bool shown = !(misgeret && misgeret->AsInteger() != 0);
    {
        // Removing, inserting and hiding tabs changes the current page. The signals are blocked
        // for this block so that no page-change handler runs on a half-arranged window.
        const QSignalBlocker b1(pages), b2(views);
        if (space) {
            // Only a page still in the wrong control is moved. Between two contracts of the same
            // kind the index is -1, and nothing but the tab's visibility is looked at.
            if (const int at = pages->indexOf(regular); at >= 0) {
                pages->removeTab(at);
                views->insertTab(0, regular, LangText("Normal View", "מבט רגיל"));
            }
            setTabShown(pages, m_main.TabKK, shown);
        } else {
            if (const int at = views->indexOf(regular); at >= 0) {
                views->removeTab(at);
                pages->insertTab(1, regular, LangText("Quantities List", "כתב כמויות"));
            }
            setTabShown(pages, regular, shown);
            setTabShown(pages, m_main.TabKK, false);
        }
        // A tab bar changed while its window hides the pages lays its tabs
        // out again when it shows.
        QTabBar *bar = pages->tabBar();
        bar->setTabText(0, bar->tabText(0));
    }
    // Before the first show the active page is left as it was.
    if (!m_main.Initialised) {
        if (active && pages->indexOf(active) >= 0)
            pages->SetActivePageSilently(active);
        return;
    }
    if (!shown)
        return;
    // The earlier page is restored unless it was the quantities list or is no longer a main tab.
    // For example, a user on the normal view who goes to a space contract lands on TabKK, since
    // that view has just become its sub-tab.
    if (wasBoq || !active || pages->indexOf(active) < 0)
        pages->SetActivePageSilently(space ? static_cast<QWidget *>(m_main.TabKK) : regular);
    else
        pages->SetActivePageSilently(active);
    if (space && views->isVisible() && !views->ActivePage())
        views->SetActivePageSilently(m_main.TabKK_Sp);
}

// The shared panels sit on the view being activated: filters on top, the
// detail panels under them, the summary at the side.
void TBoqPage::dockPanels(QWidget *view)
{
    // A view that does not have a vertical layout is left alone and the panels stay where they
    // are.
    auto *layout = qobject_cast<QVBoxLayout *>(view->layout());
    if (!layout)
        return;
    for (QWidget *w : {static_cast<QWidget *>(Panel3), static_cast<QWidget *>(Panel13), static_cast<QWidget *>(Panel27)}) {
        if (w->parentWidget() != view)
            w->setParent(view); // hides it: shown again below
        layout->removeWidget(w);
    }
    // The panels were all taken out of the layout first, so positions 0, 1 and 2 give the same
    // order however often the view is activated. Only Panel3 is shown here; Activate ends with
    // SpeedButton7Click, which decides about the other two.
    layout->insertWidget(0, Panel3);
    layout->insertWidget(1, Panel13);
    layout->insertWidget(2, Panel27);
    Panel3->show();
    // The summary goes beside the grids of the view.
    if (QWidget *body = view->findChild<QWidget *>(view == m_main.TabKK_Sp ? QStringLiteral("Panel51")
                                                                            : QStringLiteral("Panel8"),
                                                   Qt::FindDirectChildrenOnly)) {
        // Moved only when the summary belongs to the other view's body, so activating the same
        // view again does not add it to the layout twice.
        if (PanelSikumimAll->parentWidget() != body) {
            PanelSikumimAll->setParent(body);
            static_cast<QBoxLayout *>(body->layout())->addWidget(PanelSikumimAll);
        }
        PanelSikumimAll->show();
    }
}

void TBoqPage::FitItemCodeColumn(TNukGrid &grid)
{
    // The grids stay from contract to contract while the code layouts
    // differ: a narrow column cut the code's first digits.
    if (DM)
        WidenGridColumnToText(grid, QStringLiteral("Sa"), DM->ItemCodeSample());
}

// Brings up the matrix or the normal view: docks the shared panels on it, sets which controls
// belong to it, then opens its items and totals, and last shows the current item's details. The
// panels must be docked first because both views use the same widgets.
void TBoqPage::Activate(bool matrix)
{
    if (!DM)
        return;
    QWidget *view = matrix ? m_main.TabKK_Sp : m_main.TabKK_Ragil;
    dockPanels(view);
    Panel55->show();
    SikumimTopPanel->setVisible(matrix);
    SetSummaryPanel(m_summaryHidden);
    DM->KKTotalsKey.clear();
    Label43->setText(LangText("Total Contract", "סה\"כ כתב כמויות"));
    for (QWidget *w : {static_cast<QWidget *>(Label43), static_cast<QWidget *>(Edit2), static_cast<QWidget *>(Label43B),
                       static_cast<QWidget *>(Edit2B)})
        w->show();
    SpeedButton10->setVisible(!matrix);
    SpeedButton7->show();
    Panel7->setVisible(DM->IsSpaceContract());
    DM->Spaces->FilterSpaces(true);
    // The mark covers just the opening of the items and the totals. It has to be cleared on both
    // ways out: a failed query would otherwise leave it set for the rest of the session.
    DM->GridRefreshBusy = true;
    try {
        // The items of a space contract come with their totals: read them
        // first, and the totals need no reading of their own.
        if (matrix) {
            DM->ShowKKTotal();
            DM->OpenKamInSp(true);
        } else {
            DM->OpenKK(true);
            DM->ShowKKTotal();
        }
    } catch (...) {
        DM->GridRefreshBusy = false;
        throw;
    }
    DM->GridRefreshBusy = false;
    // The grid's columns are laid out by now (the user's own layout too).
    FitItemCodeColumn(matrix ? *NukGrid4 : *NukGrid1);
    // Called directly so that the details and m_lastItems belong to the view now shown, even if
    // opening its dataset caused no scroll that the page's own handler accepted.
    ShowItemMoreInfo(matrix ? static_cast<TDataSet &>(*DM->Tb_KamInSp) : static_cast<TDataSet &>(*DM->Tb_KK));
    m_main.FocusIfShown(matrix ? NukGrid4 : NukGrid1);
    SpeedButton7Click();
}

// ---------------------------------------------------------------- filters

bool TBoqPage::SearchActive() const
{
    return FilterBtn->isChecked();
}

// The common way to apply a changed filter to the page itself: the contract's datasets are
// refreshed first, and then the page-change handler is run although the page has not changed, so
// that the visible tab reloads.
void TBoqPage::refreshTab()
{
    DM->Projects->RefreshContractDatasets();
    m_main.PageControl1Change(nullptr);
}

namespace {

// Shows the box's text from its lookup dataset without its change event.
void redisplay(TNukListBoxNoDb *box)
{
    // The handler is moved out of the box while the text is refreshed, and the local object's
    // destructor moves it back, also when RefreshText throws. Without this, redisplaying a
    // dependent box would start its own filter change.
    auto change = std::move(box->OnChange);
    box->OnChange = nullptr;
    struct Back
    {
        TNukListBoxNoDb *b;
        TNukListBoxNoDb::Event &e;
        ~Back() { b->OnChange = std::move(e); }
    } back{box, change};
    box->RefreshText();
}

} // namespace

// level: 3 building, 4 chapter, 5 sub-chapter or item kind.
void TBoqPage::levelChanged(int level)
{
    if (level == 3) {
        redisplay(NukListBoxNoDb4);
        redisplay(NukListBoxNoDb5);
    } else if (level == 4) {
        redisplay(NukListBoxNoDb5);
    }
    // While a form borrows the filter panel the change is meant for it: one kind rebuilds its SQL,
    // another reopens its query. If such a form has not set the callback, nothing happens; the
    // page is not refreshed in its place.
    const TFilterBorrower *borrower = ActiveFilterBorrower();
    if (borrower && borrower->kind == TFilterBorrower::Kind::SelectSa) {
        if (borrower->BuildSql)
            borrower->BuildSql();
    } else if (borrower && borrower->kind == TFilterBorrower::Kind::PerutKam) {
        if (borrower->OpenQuery)
            borrower->OpenQuery();
    } else {
        refreshTab();
    }
}

void TBoqPage::NukListBoxNoDb3Change() { levelChanged(3); }
void TBoqPage::NukListBoxNoDb4Change() { levelChanged(4); }
void TBoqPage::NukListBoxNoDb5Change() { levelChanged(5); }

// kindOrModel is true for the kind and model boxes and false for the space box. The space filter
// is renewed first, in each case, so that what reloads afterwards works on the new choice.
void TBoqPage::spaceFilterChanged(bool kindOrModel)
{
    DM->Spaces->FilterSpaces(true);
    const TFilterBorrower *borrower = ActiveFilterBorrower();
    // A choice of a single space does not pass this test, so with a SelectSa borrower it goes to
    // the last branch and refreshes the page. The same holds for SpForm further down.
    if (borrower && borrower->kind == TFilterBorrower::Kind::SelectSa && kindOrModel) {
        if (borrower->BuildSql)
            borrower->BuildSql();
    } else if (borrower && borrower->kind == TFilterBorrower::Kind::PerutKam) {
        // The temporary table is filled before the query is opened, so that the query finds the
        // rows of the new space filter.
        if (borrower->FillTempPerutKam)
            borrower->FillTempPerutKam();
        if (borrower->OpenQuery)
            borrower->OpenQuery();
    } else if (borrower && borrower->kind == TFilterBorrower::Kind::SpForm && kindOrModel) {
        // The spaces window filters itself.
    } else {
        refreshTab();
    }
}

void TBoqPage::NukListBoxNoDb7Change() { spaceFilterChanged(true); }
void TBoqPage::NukListBoxNoDb10Change() { spaceFilterChanged(false); }

void TBoqPage::FilterBtnClick()
{
    const TFilterBorrower *borrower = ActiveFilterBorrower();
    // Returns the focus to the search box when the method ends, also after an exception. Dropping
    // the selection and putting the cursor at the end lets the user go on typing without
    // overwriting the search text.
    struct Refocus
    {
        QLineEdit *edit;
        ~Refocus()
        {
            edit->setFocus();
            edit->deselect();
            edit->setCursorPosition(int(edit->text().size()));
        }
    } refocus{FilterText};
    if (borrower && borrower->kind == TFilterBorrower::Kind::SelectSa) {
        if (borrower->BuildSql)
            borrower->BuildSql();
    } else if (borrower && borrower->kind == TFilterBorrower::Kind::PerutKam) {
        if (borrower->OpenQuery)
            borrower->OpenQuery();
    } else {
        refreshTab();
    }
}

// Enter turns the search on and Escape turns it off; other keys are reported as not taken, so they
// reach the box as ordinary typing.
bool TBoqPage::FilterTextKeyPress(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        FilterBtn->setChecked(true);
    else if (key == Qt::Key_Escape)
        FilterBtn->setChecked(false);
    else
        return false;
    // Has to be called by hand, because setChecked does not raise the clicked signal that the
    // button's connection waits for. Pressing Enter again with new text therefore searches again,
    // although the button is already down.
    FilterBtnClick();
    return true;
}

// Makes sure the contract has its general chapter rows before the chapter list opens. The test is
// for a row with Num=0 in ctPrk for the current Pr and Tpr.
void TBoqPage::NukListBoxNoDb4BeforeHelpListOpen()
{
    const QString pr = CurrentText(DM->Tb_Pr, "Pr"), tpr = CurrentText(DM->Tb_Tpr, "Tpr");
    const QVariant count = SelectBound(DM->DB, QStringLiteral("SELECT COUNT(*)  as Cnt FROM ctPrk WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0"),
                                       QStringLiteral("Cnt"), {{QStringLiteral("Pr"), pr}, {QStringLiteral("Tpr"), tpr}});
    // A null count converts to 0 and is treated like no rows. When a row is there, the list opens
    // on the data already loaded.
    if (count.toLongLong() != 0)
        return;
    DM->Resources->CreatePakalForContract();
    // An open dataset does not show rows added behind it, so the chapters are read again before
    // the list appears.
    DM->Tb_Prk->Close();
    DM->Tb_Prk->Open();
}

void TBoqPage::NukListBoxNoDb10BeforeHelpListOpen()
{
    // The current space is remembered before the table is closed, since reopening puts it on its
    // first row; the Locate at the end goes back to it, and the list opens on the user's space.
    const QVariant sp = DM->Tb_SpWA->Active() && !DM->Tb_SpWA->IsEmpty()
                            ? DM->Tb_SpWA->FieldByName(QStringLiteral("Sp")).Value()
                            : QVariant();
    DM->Tb_SpWA->Close();
    DM->Tb_SpWA->Open();
    DM->Tb_SpWA->Locate(QStringLiteral("Sp"), sp);
}

// ---------------------------------------------------------------- item grid and details

void TBoqPage::SpeedButton7Click()
{
    // Painting is held while both panels switch, so the grids under them are redrawn once and not
    // for each panel.
    m_main.LockPainting();
    const bool down = SpeedButton7->isChecked();
    Panel13->setVisible(down);
    Panel27->setVisible(down);
    m_main.UnlockPainting();
}

void TBoqPage::ShowDetailColumns()
{
    const bool down = SpeedButton10->isChecked();
    // The charged contract column needs the pressed button and a customer other than 1000 and
    // 1070. Without a data module the customer test is passed over and only the button counts.
    const bool charge = down && !(DM && DM->IsCustomer1000Or1070());
    for (TNukGrid *grid : {NukGrid1, NukGrid2, NukGrid4}) {
        // The first call comes from buildRegularView, before buildMatrixView has run, so the
        // matrix grid may not exist yet.
        if (!grid)
            continue;
        for (const char *f : kDetailFields) {
            if (TnukColumn *c = grid->ColumnByField(QLatin1String(f)))
                grid->SetColumnVisible(c->Index(), down);
        }
        if (TnukColumn *c = grid->ColumnByField(QStringLiteral("TeurTprLeHiyuv")))
            grid->SetColumnVisible(c->Index(), charge);
    }
}

namespace {

// The screen point where a pick list opens: the lower left corner of the current cell, or the top
// left of the grid's visible area when there is no current cell or it has no rectangle.
QPoint cellPoint(TNukGrid &grid)
{
    const QModelIndex at = grid.currentIndex();
    const QRect r = at.isValid() ? grid.visualRect(at) : QRect();
    return grid.viewport()->mapToGlobal(r.isValid() ? r.bottomLeft() : QPoint(0, 0));
}

} // namespace

void TBoqPage::NukGrid1EditButtonClick(TNukGrid &grid)
{
    TDataSet *ds = grid.DataSource() ? grid.DataSource()->DataSet() : nullptr;
    if (!ds || !ds->Active())
        return;
    // The selected column's field name decides which list opens. A column with none of the three
    // names handled below does nothing here.
    const QString field = grid.GetGridColumnFieldName(grid.SelectedIndex());
    const QPoint at = cellPoint(grid);
    if (field.compare(QStringLiteral("Sa"), Qt::CaseInsensitive) == 0) {
        QString nearCode;
        DM->NextItemCode(nearCode);
        // The project's item list, on the nearest free code.
        TPrSaListForm *items = TPrSaListForm::Instance();
        items->LoadItems();
        items->LocateNearest(nearCode);
        // The list keeps that position (not the row's own code); the choice
        // is written here.
        THlp *list = THlp::GetFreeHelpForm();
        list->ShowHelpList(nullptr, *items->Tb_Sa, QString(), QStringLiteral("Sa"),
                           QStringLiteral("IsHahnasot;Sa;Teur;LookYm"), QStringLiteral("50;100;200;50"), at.x(), at.y(),
                           false);
        // Only the result 1 writes the code. The dataset is tested again because it may have been
        // closed while the list was open, and it is put into edit only if it is not there already.
        if (list->LastResult == 1 && ds->Active()) {
            if (!ds->IsEditing())
                ds->Edit();
            ds->FieldByName(QStringLiteral("Sa")).SetAsString(CurrentText(items->Tb_Sa, "Sa"));
        }
    } else if (field.compare(QStringLiteral("TeurTprLeHiyuv"), Qt::CaseInsensitive) == 0) {
        THlpTpr *contracts = THlpTpr::Instance();
        contracts->UseDatabase(DM->DB);
        contracts->SelectExpenseContract(CurrentText(ds, "Pr"));
        // Here the row's dataset and its TprLeHiyuv field are handed to the list together with the
        // code field Tpr, so this branch has no write of its own, unlike the item code above.
        contracts->ShowHelpList(ds, *contracts->Tb_Tpr, QStringLiteral("TprLeHiyuv"), QStringLiteral("Tpr"),
                                QStringLiteral("Tpr;Teur;Hoz_KblName"), QStringLiteral("50;200;200"), at.x(), at.y(),
                                false);
    } else if (field.compare(QStringLiteral("LookMash"), Qt::CaseInsensitive) == 0) {
        m_main.PickResource(ds, at.x(), at.y());
    }
}

namespace {

bool shiftOnly(Qt::KeyboardModifiers m)
{
    // The keypad flag is masked out, as Qt may add it to arrow keys; without that, Shift with such
    // an arrow would not match. Ctrl+Shift or Alt+Shift still gives false.
    return (m & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

} // namespace

void TBoqPage::NukGrid1KeyDown(int &key, Qt::KeyboardModifiers modifiers)
{
    // Shift with an up or down arrow jumps between the items grid and its spaces grid;
    // NukGrid2KeyDown is the way back. The key is zeroed even when the other grid cannot take the
    // focus, so the arrow is not passed on as an ordinary move.
    if ((key == Qt::Key_Down || key == Qt::Key_Up) && shiftOnly(modifiers)) {
        if (NukGrid2->isVisible() && NukGrid2->isEnabled())
            NukGrid2->setFocus();
        key = 0;
        return;
    }
    // The unit column gets the same notice about shared items as the in-place memo, although its
    // keys arrive through the grid's key event.
    if (NukGrid1->GetGridColumnFieldName(NukGrid1->SelectedIndex()) == QStringLiteral("LookYm"))
        NukGrid1InPlaceMemoKeyDown(*NukGrid1, key, QString());
}

void TBoqPage::NukGrid2KeyDown(int &key, Qt::KeyboardModifiers modifiers)
{
    if ((key == Qt::Key_Down || key == Qt::Key_Up) && shiftOnly(modifiers)) {
        if (NukGrid1->isVisible() && NukGrid1->isEnabled())
            NukGrid1->setFocus();
        key = 0;
    }
}

void TBoqPage::NukGrid1InPlaceMemoKeyDown(TNukGrid &grid, int key, const QString &)
{
    // Qt's printable keys run from 32 up to just below Key_Escape (0x01000000), where the special
    // keys begin. The letter A, 65, is typing and Key_Left is not; Backspace lies above the limit
    // and so is named separately.
    const bool typing = key == Qt::Key_Backspace || key == Qt::Key_Period || (key >= 32 && key < Qt::Key_Escape);
    if (!typing)
        return;
    // The selected index can lie outside the columns, for example when none is selected; the
    // column is then null and no message appears.
    TnukColumn *column = grid.SelectedIndex() >= 0 && grid.SelectedIndex() < grid.ColumnCount()
                             ? &grid.Columns(grid.SelectedIndex())
                             : nullptr;
    TField *field = column ? column->Field() : nullptr;
    const bool readOnly = column && (column->ReadOnly || (field && field->ReadOnly));
    // This only explains why typing has no effect. The key comes by value and is not swallowed;
    // what prevents the change is the column or field being read-only.
    if (readOnly && DM->UsesProjectItemList())
        ShowMsg(LangText("This item is shared with another sub-project and cannot be changed.",
                         "סעיף קיים בתת פרויקט אחר. לא ניתן לשנות."));
}

void TBoqPage::NukGrid1BeforeHelpList()
{
    TDataSet *kinds = DM->Tb_SelectSugSa;
    // The table is closed while its filter is exchanged and opened again at the end, so the list
    // reads the kinds allowed for the contract as it is now.
    kinds->Close();
    // In a contract that may no longer be edited an item cannot become a
    // regular item (kind 1).
    if (!DM->IsContractOpen()) {
        // With kinds 1, 2 and 3 this leaves 2 and 3 to choose from. The other branch must take the
        // filter off again, because the same table serves the next contract.
        kinds->SetFilter(QStringLiteral("Sug>1"));
        kinds->SetFiltered(true);
    } else {
        kinds->SetFiltered(false);
        kinds->SetFilter(QString());
    }
    kinds->Open();
}

void TBoqPage::NukListBox7BeforeDropDown()
{
    // The resource is picked for the dataset whose item the panel last showed, which may be the
    // matrix's items; Tb_KK stands in until ShowItemMoreInfo has run.
    TDataSet *items = m_lastItems ? m_lastItems.data() : static_cast<TDataSet *>(DM->Tb_KK);
    const QPoint at = NukListBtn7->mapToGlobal(QPoint(0, NukListBtn7->height()));
    m_main.PickResource(items, at.x(), at.y(), NukListBox7);
}

void TBoqPage::NukListBox16BeforeDropDown()
{
    THlpTpr *contracts = THlpTpr::Instance();
    contracts->UseDatabase(DM->DB);
    TDataSet *items = NukListBox16->DataSet();
    // The list is prepared for the item's own project each time it drops down, since the item may
    // have changed since the last time. With no dataset bound the project is passed as empty text.
    contracts->SelectExpenseContract(items ? CurrentText(items, "Pr") : QString());
}

// Fills the parts of the detail panel that are not bound to fields, for the current row of the
// given dataset. It runs after a scroll, on Activate, on a tab change and after a budget link.
// With no row or no item code the boxes are emptied, so the last item's texts do not remain.
void TBoqPage::ShowItemMoreInfo(TDataSet &items)
{
    // Stored even when the dataset is empty: the resource list, the budget link button and
    // PageControl3Change all take their item from here.
    m_lastItems = &items;
    const QString sa = items.Active() && !items.IsEmpty() && items.FindField(QStringLiteral("Sa"))
                           ? items.FieldByName(QStringLiteral("Sa")).AsString()
                           : QString();
    QString mivne, prk, tatPrk;
    if (!sa.isEmpty()) {
        DM->GetMivneTeur(sa, 0, mivne);
        DM->GetPrkTeur(sa, 0, prk);
        DM->GetTatPrkTeur(sa, 0, tatPrk);
    }
    MivneTeurEdit->setText(mivne);
    PrkTeurEdit->setText(prk);
    TatPrkTeurEdit->setText(tatPrk);
    // These look-ups are made only while their tab can be seen, which keeps scrolling cheap. On
    // other tabs the boxes are left empty, and PageControl3Change calls this method again when the
    // tab is chosen.
    const bool moreInfo = PageControl3->currentWidget() == Tab_Sa_MoreInfo && Panel13->isVisible();
    QString inserted, approved, updated, on;
    if (moreInfo && !sa.isEmpty()) {
        DM->GetItemInsertedBy(items, inserted);
        DM->GetItemApprovedBy(items, approved);
        DM->GetItemUpdatedBy(items, updated);
        const QDateTime when = DM->GetItemTimeInserted(items);
        on = when.isValid() ? when.toString(QStringLiteral("dd/MM/yyyy hh:mm")) : QString();
    }
    InsertedByEdit->setText(inserted);
    ApprovedByEdit->setText(approved);
    UpdatedByEdit->setText(updated);
    InsertedOnEdit->setText(on);
    // Customers 1000 and 1070: the budget clause the item is linked to.
    QString clause;
    if (!sa.isEmpty() && DM->IsCustomer1000Or1070() && items.FindField(QStringLiteral("Pr"))
        && items.FindField(QStringLiteral("Tpr"))) {
        if (TBudgetPagesService *budget = BudgetPagesOf(*DM))
            clause = budget->LinkedClauseTeur(items);
    }
    // Set for each customer; where the condition above is not met the text is empty and the box is
    // cleared.
    EditTeurSaTkz->setText(clause);
    // In indication mode the summary follows the item's level.
    if (!sa.isEmpty() && SummaryShowing() && SummaryMode() == 1 && DM->Tb_SikumKK->Active()) {
        const QString m = DM->CodeMivnePart(sa);
        const QString p = DM->CodePrkPart(sa), t = DM->CodeTatPrkPart(sa);
        // The summary's own scroll handler is taken off while its row is moved from here, so
        // following the item does not count as the user choosing a summary row. The destructor
        // puts it back, also if Locate throws.
        auto scroll = std::move(DM->Tb_SikumKK->AfterScroll);
        DM->Tb_SikumKK->AfterScroll = nullptr;
        struct Back
        {
            TDataSet *d;
            TDataSet::Event &e;
            ~Back() { d->AfterScroll = std::move(e); }
        } back{DM->Tb_SikumKK, scroll};
        // First the row of the item's own building, chapter and sub-chapter is looked for. If the
        // summary has none at that depth, the second search settles for the chapter's row, where
        // the sub-chapter is blank.
        if (!DM->Tb_SikumKK->Locate(QStringLiteral("Mivne;Prk;TatPrk"), QVariantList{m, p, t}))
            DM->Tb_SikumKK->Locate(QStringLiteral("Mivne;Prk;TatPrk"), QVariantList{m, p, QString()});
        NukGrid32->viewport()->update();
    }
}

void TBoqPage::NukListBtn19Click()
{
    if (!DM)
        return;
    TBudgetPagesService &budget = BudgetPagesRequired(*DM);
    TDataSet *items = m_lastItems ? m_lastItems.data() : static_cast<TDataSet *>(DM ? DM->Tb_KK : nullptr);
    if (!items || !items->Active() || items->IsEmpty())
        return;
    // Only the result 1 is followed by a redisplay, which reads the clause again; with other
    // results the text in the box is left as it is.
    if (budget.ConnectItemToTkz(*items, {}) == 1)
        ShowItemMoreInfo(*items);
}

void TBoqPage::PageControl3Change()
{
    // Until an item has been shown there is nothing to display. The first Activate sets this.
    if (!m_lastItems)
        return;
    QWidget *page = PageControl3->currentWidget();
    // Only these two pages need a new reading: the info page because its look-ups are skipped
    // while it is hidden, the budget page to show the present link. The remaining tabs were
    // already filled by the last scroll or follow their fields.
    if (page == Tab_Sa_MoreInfo || (page == Tab_Sa_tkz && DM->IsCustomer1000Or1070()))
        ShowItemMoreInfo(*m_lastItems);
}

/*
 * Builds and runs the cost analysis tab, which has one inner page listing items with the lines of
 * their estimate and one listing resources with the items that use them. The options, the totals
 * and the factor panel exist once and are moved to whichever page is shown. Filters and totals are
 * computed by the data module's Analyses; this class asks for reopening and displays the result.
 * Handlers that change the quantities, prices or loadings clear BprazTotalsKey before
 * RefreshBprazTotals, and that order must be kept. Without a data module the controls are built
 * unbound and the handlers return early.
 */
#include "CostAnalysisPage.h"

#include "Main.h"
#include "PageControl.h"
#include "SubprojectPage.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Analyses.h"
#include "dizidu/contracts/Resources.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/ParamItemPull.h"
#include "dizidu/subproject/tools/CopyBprazRem.h"
#include "dizidu/subproject/tools/UpdateBpraz.h"
#include "dizidu/subproject/tools/UpdateBprazFac.h"
#include "dizidu/subproject/tools/UpdateKblPrcForm.h"
#include "dizidu/tools/CopyBpraz.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/Hlp.h"
#include "ui/controls/HlpTpr.h"
#include "ui/controls/NukMonth.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/orders/GetParam.h"
#include "ui/orders/SupplierItemSearch.h"
#include "core/lib/TextHelpers.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Items left out of the contract total.
const QColor kNotSummed(0xFF, 0xE1, 0xD2);

// Wraps a handler called from a signal, since Qt does not support exceptions passing through its
// signal delivery. The owner's object name goes along as the context of the failure.
void guarded(QObject *owner, const std::function<void()> &fn)
{
    GuardedCall(fn, owner->objectName());
}

QFrame *panel(QWidget *parent, const char *name)
{
    auto *f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    return f;
}

// One row of a grid's column table. The last two members have defaults, so a row with four values
// gives an editable column without a button.
struct TColumnSpec
{
    const char *field, *english, *hebrew;
    int width;
    bool readOnly = false;
    bool button = false;
};

// Adds the columns in the order of the table and attaches the source last, when the column set is
// complete. A null source leaves the grid empty but usable, which lets the page be built without a
// data module.
TNukGrid *makeGrid(QWidget *parent, const char *name, std::initializer_list<TColumnSpec> columns, TDataSource *source)
{
    auto *grid = new TNukGrid(parent);
    grid->setObjectName(QLatin1String(name));
    for (const TColumnSpec &c : columns) {
        TnukColumn &col = grid->AddColumn(QLatin1String(c.field), LangText(c.english, c.hebrew), c.width);
        col.ReadOnly = c.readOnly;
        if (c.button)
            col.ButtonStyle = TColumnButtonStyle::cbsEllipsis;
    }
    if (source)
        grid->SetDataSource(source);
    return grid;
}

// Matches the field name without regard to case and goes through all columns, so a name the grid
// does not have simply changes nothing.
void showColumn(TNukGrid *grid, const char *field, bool visible)
{
    for (int i = 0; i < grid->ColumnCount(); ++i)
        if (grid->Columns(i).FieldName.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            grid->SetColumnVisible(i, visible);
}

// Gives the screen point under the current cell, where a pick list can open. Without a current
// cell, or when it has no visible rectangle, the viewport's top left corner is used.
QPoint cellPoint(TNukGrid &grid)
{
    const QModelIndex at = grid.currentIndex();
    const QRect r = at.isValid() ? grid.visualRect(at) : QRect();
    return grid.viewport()->mapToGlobal(r.isValid() ? r.bottomLeft() : QPoint(0, 0));
}

} // namespace

// The order of the build calls matters. The two tab pages come first because the builders use them
// as parents, the options and totals come before the items page that lays them out, and the menus
// come last because they hang from buttons and a grid made earlier.
TCostAnalysisPage::TCostAnalysisPage(TMain &main, TSubprojectPage &page,
                                     OrdersProgram::TSupplierItemSearch &supplierSearch)
    : QObject(&page), m_main(main), m_page(page), m_supplierSearch(supplierSearch)
{
    setObjectName(QStringLiteral("CostAnalysisPage"));
    PageTahshiv = new TPageControl(page.Content);
    PageTahshiv->setObjectName(QStringLiteral("PageTahshiv"));
    PageTahshiv->setDocumentMode(true);
    const auto addPage = [this](QWidget *&w, const char *name, const char *english, const char *hebrew) {
        w = new QWidget(PageTahshiv);
        w->setObjectName(QLatin1String(name));
        auto *layout = new QVBoxLayout(w);
        layout->setContentsMargins(2, 2, 2, 2);
        layout->setSpacing(2);
        PageTahshiv->addTab(w, LangText(english, hebrew));
    };
    addPage(TabNituah, "TabNituah", "Estimation", "ניתוח עלויות");
    addPage(TabTkzMash, "TabTkzMash", "Resources Dizidu", "תקציב משאבים");
    page.ContentLayout->addWidget(PageTahshiv, 1);
    buildOptions();
    buildTotals();
    buildItemsPage();
    buildResourcesPage();
    buildMenus();
    // Assigned once everything exists, so adding the tabs above cannot reach PageTahshivChange
    // while the grids are still null.
    PageTahshiv->OnChange = [this] { guarded(this, [this] { PageTahshivChange(); }); };
    // Brings columns, boxes and the factor's colour in line with the starting state: update
    // columns hidden, loadings shown, factor empty.
    CheckBox1Click();
    Edit13Change();
}

TCostAnalysisPage::~TCostAnalysisPage() = default;

// ---------------------------------------------------------------- building

void TCostAnalysisPage::buildOptions()
{
    Options = panel(TabNituah, "PanelTahshivOptions");
    auto *row = new QHBoxLayout(Options);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    // "הצג סעיפים" in two columns, so that the options stay one row high.
    auto *items = new QGroupBox(LangText("Display Items", "הצג סעיפים"), Options);
    items->setObjectName(QStringLiteral("RadioGroup2Box"));
    auto *itemsGrid = new QGridLayout(items);
    itemsGrid->setContentsMargins(4, 0, 4, 0);
    itemsGrid->setVerticalSpacing(0);
    RadioGroup2 = new QButtonGroup(items);
    RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
    const QStringList itemTexts{LangText("With Estimating", "עם תחשיב"),      LangText("Without Estimating", "ללא תחשיב"),
                                LangText("With Updated Estimating", "עם עדכון תחשיב"), LangText("With Remarks", "עם הערות"),
                                LangText("With Forced Price", "עם אילוץ מחיר"), LangText("All", "הכל")};
    // The six choices fill three rows column by column: number 4 goes to row 4 % 3 = 1 and column
    // 4 / 3 = 1. The button's id equals its place in the text list, and ItemsChoice returns that
    // id.
    for (int i = 0; i < itemTexts.size(); ++i) {
        auto *b = new QRadioButton(itemTexts[i], items);
        b->setObjectName(QStringLiteral("RadioGroup2_") + QString::number(i));
        RadioGroup2->addButton(b, i);
        itemsGrid->addWidget(b, i % 3, i / 3);
    }
    // Number 5 is "All", the same choice ItemsChoice falls back to. It is set before the signals
    // are connected, so building the page does not open the list.
    RadioGroup2->button(5)->setChecked(true);
    row->addWidget(items);

    auto *basis = new QGroupBox(LangText("Quantities", "עפ\"י כמויות"), Options);
    basis->setObjectName(QStringLiteral("RadioGroup4Box"));
    auto *basisCol = new QVBoxLayout(basis);
    basisCol->setContentsMargins(4, 0, 4, 0);
    basisCol->setSpacing(0);
    RadioGroup4 = new QButtonGroup(basis);
    RadioGroup4->setObjectName(QStringLiteral("RadioGroup4"));
    const QStringList basisTexts{LangText("Contract", "חוזה"), LangText("Implementing", "ביצוע"), LangText("Dizidu", "תקציב")};
    for (int i = 0; i < basisTexts.size(); ++i) {
        auto *b = new QRadioButton(basisTexts[i], basis);
        b->setObjectName(QStringLiteral("RadioGroup4_") + QString::number(i));
        RadioGroup4->addButton(b, i);
        basisCol->addWidget(b);
    }
    // Number 0 is the contract's quantities, which QuantityBasis also returns when no button is
    // checked.
    RadioGroup4->button(0)->setChecked(true);
    row->addWidget(basis);

    auto *month = new QGroupBox(LangText("Prices updated to", "מחירים מעודכנים לחודש"), Options);
    month->setObjectName(QStringLiteral("GroupBox16"));
    auto *monthCol = new QVBoxLayout(month);
    monthCol->setContentsMargins(4, 0, 4, 0);
    NukMonth1 = new TNukMonth(month);
    NukMonth1->setObjectName(QStringLiteral("NukMonth1"));
    monthCol->addWidget(NukMonth1);
    row->addWidget(month);

    auto *checks = new QVBoxLayout;
    checks->setSpacing(0);
    CheckBox1 = new QCheckBox(LangText("Display estimating update", "הצג עדכון תחשיב"), Options);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // The English interface shows the two boxes without hints.
    CheckBox1->setToolTip(LangText("", "עדכון תשומות ומחירי משאבים לצורך חישוב יתרה בבקרה"));
    CheckBox8 = new QCheckBox(LangText("Display loading", "הצג העמסות"), Options);
    CheckBox8->setObjectName(QStringLiteral("CheckBox8"));
    CheckBox8->setChecked(true);
    checks->addWidget(CheckBox1);
    checks->addWidget(CheckBox8);
    auto *overheads = new QHBoxLayout;
    auto *overheadsLabel = new QLabel(LangText("Overheads Sub Project", "תת הפרויקט תקורות"), Options);
    overheadsLabel->setObjectName(QStringLiteral("Label_NukListBox17"));
    overheads->addWidget(overheadsLabel);
    NukListBox17 = new QLineEdit(Options);
    NukListBox17->setObjectName(QStringLiteral("NukListBox17"));
    // The text is only a display of the contract's field. It is changed through the pick button,
    // which writes the field and then refreshes this box.
    NukListBox17->setReadOnly(true);
    NukListBox17->setFixedWidth(170);
    overheads->addWidget(NukListBox17);
    NukListBtn37 = new QPushButton(QStringLiteral("..."), Options);
    NukListBtn37->setObjectName(QStringLiteral("NukListBtn37"));
    NukListBtn37->setFixedWidth(28);
    overheads->addWidget(NukListBtn37);
    checks->addLayout(overheads);
    row->addLayout(checks);
    row->addStretch(1);

    // idClicked reports a user's click and not a setChecked from code, so setting a choice in the
    // program does not reload the list.
    connect(RadioGroup2, &QButtonGroup::idClicked, this, [this](int) { guarded(this, [this] { RadioGroup2Click(); }); });
    connect(RadioGroup4, &QButtonGroup::idClicked, this, [this](int) { guarded(this, [this] { RadioGroup4Click(); }); });
    NukMonth1->OnChange = [this](TNukMonth &) {
        // ShowMonth raises the flag while it fills the control, so a month read from the data is
        // not written back as if the user had chosen it.
        if (!m_showingMonth)
            guarded(this, [this] { NukMonth1Change(); });
    };
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { guarded(this, [this] { CheckBox1Click(); }); });
    // Both boxes share one handler, because it reads the two states afresh and applies them
    // together.
    connect(CheckBox8, &QCheckBox::toggled, this, [this] { guarded(this, [this] { CheckBox1Click(); }); });
    connect(NukListBtn37, &QPushButton::clicked, this, [this] { guarded(this, [this] { NukListBtn37Click(); }); });
}

void TCostAnalysisPage::buildTotals()
{
    Panel60 = panel(TabNituah, "Panel60");
    auto *grid = new QGridLayout(Panel60);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(0);
    // The table holds addresses of the member pointers, so one loop can create each box and its
    // label, store them in the members and name them. The order of the rows is the order on
    // screen.
    const struct
    {
        QLineEdit **box;
        QLabel **label;
        const char *name, *labelName, *english, *hebrew;
    } boxes[] = {{&Edit15, &Label15, "Edit15", "LabelEdit15", "Total Estimate", "סה\"כ תחשיב"},
                 {&Edit16, &Label16, "Edit16", "LabelEdit16", "Total Updated Estimate", "סה\"כ תחשיב מעודכן"},
                 {&Edit17, &Label17, "Edit17", "LabelEdit17", "Total After Loading", "סה\"כ לאחר העמסה"},
                 {&Edit22, &Label22, "Edit22", "LabelEdit22", "Total After Forcing", "סה\"כ לאחר אילוץ"},
                 {&Edit23, &Label23, "Edit23", "LabelEdit23", "Weighted Loading %", "% העמסה משוקלל"},
                 {&Edit24, &Label24, "Edit24", "LabelEdit24", "Total Quantities List", "סה\"כ כתב כמויות"},
                 {&Edit25, &Label25, "Edit25", "LabelEdit25", "Difference %", "% הפרש"}};
    int column = 0;
    for (const auto &b : boxes) {
        *b.label = new QLabel(LangText(b.english, b.hebrew), Panel60);
        (*b.label)->setObjectName(QLatin1String(b.labelName));
        *b.box = new QLineEdit(Panel60);
        (*b.box)->setObjectName(QLatin1String(b.name));
        (*b.box)->setReadOnly(true);
        (*b.box)->setFocusPolicy(Qt::NoFocus);
        (*b.box)->setMinimumWidth(90);
        grid->addWidget(*b.label, 0, column);
        grid->addWidget(*b.box, 1, column);
        ++column;
    }
    // The empty column after the last box takes the spare width, so the boxes stay together at the
    // start of the row.
    grid->setColumnStretch(column, 1);
}

void TCostAnalysisPage::buildItemsPage()
{
    // The cast holds because addPage gave the page a QVBoxLayout; another layout class there must
    // remain a QBoxLayout.
    auto *layout = static_cast<QBoxLayout *>(TabNituah->layout());
    Panel30 = panel(TabNituah, "Panel30");
    auto *row = new QHBoxLayout(Panel30);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(Options, 1);
    auto *tools = new QVBoxLayout;
    tools->setSpacing(1);
    // Creates a tool button, stores it through the reference to the member pointer and stacks it.
    // The click is connected separately, because SpeedButton41 opens a menu instead.
    const auto tool = [&](QPushButton *&b, const char *name, const QString &text, const QString &hint) {
        b = new QPushButton(text, Panel30);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        tools->addWidget(b);
    };
    tool(SpeedButton16, "SpeedButton16", LangText("Copy", "העתק"),
         LangText("Copy Estimation From Other Item", "העתק ניתוח מסעיף אחר"));
    tool(SpeedButton30, "SpeedButton30", LangText("Pull", "משוך"), LangText("Get Contractor Item", "משוך סעיף קבלן"));
    tool(SpeedButton41, "SpeedButton41", LangText("Tools", "כלים"), LangText("Tools", "כלים"));
    connect(SpeedButton16, &QPushButton::clicked, this, [this] { guarded(this, [this] { SpeedButton16Click(); }); });
    connect(SpeedButton30, &QPushButton::clicked, this, [this] { guarded(this, [this] { SpeedButton30Click(); }); });
    row->addLayout(tools);
    layout->addWidget(Panel30);

    Panel29 = panel(TabNituah, "Panel29");
    auto *totalsRow = new QHBoxLayout(Panel29);
    totalsRow->setContentsMargins(0, 0, 0, 0);
    totalsRow->addWidget(Panel60);
    layout->addWidget(Panel29);

    auto *split = new QSplitter(Qt::Vertical, TabNituah);
    split->setObjectName(QStringLiteral("SplitterTahshiv"));
    // Four columns can be typed into: loading percent, loaded cost, forced price and forced cost.
    // The others are read-only here, and columns about updates or loadings are hidden and shown by
    // CheckBox1Click through their field names.
    NukGrid11 = makeGrid(split, "NukGrid11",
                         {{"LookSug", "Kind", "סוג", 60, true},
                          {"Sa", "Code", "קוד", 90, true},
                          {"Teur", "Description", "תאור", 260, true},
                          {"LookYm", "Unit", "י\"מ", 45, true},
                          {"KamBp", "Quantity", "כמות לחישוב", 80, true},
                          {"PrcBp", "Estimate Price", "מחיר תחשיב", 85, true},
                          {"AlutBp", "Estimate Cost", "עלות תחשיב", 95, true},
                          {"BprazFac", "Loading %", "% העמסה", 65},
                          {"PrcWithFac", "Loaded Price", "מחיר יח' כולל העמסות", 85, true},
                          {"AlutWithFac", "Loaded Cost", "עלות כולל העמסות", 95},
                          {"UpdatedPrcBp", "Updated Price", "מחיר תחשיב מעודכן", 85, true},
                          {"UpdatedAlutBp", "Updated Cost", "עלות תחשיב מעודכנת", 95, true},
                          {"BprazForcedPrc", "Forced Price", "מחיר מאולץ", 80},
                          {"ForcedAlut", "Forced Cost", "עלות מאולצת", 95},
                          {"Prc", "BoQ Price", "מחיר כ\"כ", 80, true}},
                         DM ? DM->Ds_Bpraz : nullptr);
    NukGrid11->CustomDrawing = true;
    // Painting is taken over so that items left out of the contract total can be coloured.
    NukGrid11->OnDrawColumnCell = [this](TNukGrid &g, const QRect &r, int dataCol, TnukColumn &c, TGridDrawState s) {
        drawItemCell(g, r, dataCol, c, s);
    };
    Panel77 = panel(split, "Panel77");
    auto *linesCol = new QVBoxLayout(Panel77);
    linesCol->setContentsMargins(0, 0, 0, 0);
    linesCol->setSpacing(0);
    // The BoQ matrix bar already carries the design name Panel50.
    Panel50 = panel(Panel77, "Panel50_Tahshiv");
    auto *factorRow = new QHBoxLayout(Panel50);
    factorRow->setContentsMargins(0, 0, 0, 0);
    const QString factorHint =
        LangText("Values typed into an updated quantity are multiplied by this factor",
                 "ערכים המוזנים בכמות מעודכנת יוכפלו במקדם זה");
    Label88 = new QLabel(LangText("Factor For Updated Quantity", "מקדם  לכמות מעודכנת"), Panel50);
    Label88->setObjectName(QStringLiteral("Label88"));
    Label88->setToolTip(factorHint);
    Edit13 = new QLineEdit(Panel50);
    Edit13->setObjectName(QStringLiteral("Edit13"));
    Edit13->setToolTip(factorHint);
    Edit13->setFixedWidth(70);
    SpeedButton32 = new QPushButton(LangText("Update", "עדכון"), Panel50);
    SpeedButton32->setObjectName(QStringLiteral("SpeedButton32"));
    factorRow->addWidget(Label88);
    factorRow->addWidget(Edit13);
    factorRow->addWidget(SpeedButton32);
    factorRow->addStretch(1);
    linesCol->addWidget(Panel50);
    // The columns with a button are Mash, LookMash, Prc and UpdatedPrc. NukGrid10EditButtonClick
    // decides by these field names, so a button added to another column does nothing until it is
    // handled there.
    NukGrid10 = makeGrid(Panel77, "NukGrid10",
                         {{"Mash", "Resource", "משאב", 60, false, true},
                          {"LookMash", "Description", "תאור משאב", 220, false, true},
                          {"KamBeforePhat", "Quantity Without Waste", "כמות ללא פחת", 85},
                          {"Phat", "Waste %", "% פחת", 55},
                          {"Kam", "Quantity", "כמות", 80},
                          {"Prc", "Price", "מחיר", 80, false, true},
                          {"Cal_ShkMash", "Total", "סה\"כ", 85, true},
                          {"UpdatedKam", "Updated Quantity", "כמות מעודכנת", 85},
                          {"UpdatedPrc", "Updated Price", "מחיר מעודכן", 85, false, true},
                          {"Cal_KamSa", "Item Quantity", "כמות לסעיף", 85, true},
                          {"Cal_AlutSa", "Item Cost", "עלות לסעיף", 95, true},
                          {"Rem", "Remarks", "הערות", 200}},
                         DM ? DM->Ds_BprazDet : nullptr);
    NukGrid10->OnEditButtonClick = [this](TNukGrid &) { guarded(this, [this] { NukGrid10EditButtonClick(); }); };
    // Tab out of the last column: the next item, the column kept.
    NukGrid11->AfterExitLastColumn = [](TNukGrid &g) {
        // Read before the record moves, so that the same column can be selected again on the next
        // item.
        const int column = g.SelectedIndex();
        if (TDataSet *ds = g.DataSet(); ds && ds->Active()) {
            // Held off during the move, and released on both paths: a failing Next, for instance
            // when the current row cannot be posted, must not leave the controls frozen.
            ds->DisableControls();
            try {
                ds->Next();
            } catch (...) {
                ds->EnableControls();
                throw;
            }
            ds->EnableControls();
        }
        // Comes after the controls are released, so that the refresh this causes cannot undo the
        // selection.
        g.SetSelectedIndex(column);
        // Leaves by exception instead of returning, so the caller does not carry on as it would
        // after a normal exit from the last column.
        throw NukAbort();
    };
    linesCol->addWidget(NukGrid10, 1);
    split->addWidget(NukGrid11);
    split->addWidget(Panel77);
    // Extra height is shared three to two between the items and their lines.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);
    connect(Edit13, &QLineEdit::textChanged, this, [this] { Edit13Change(); });
    // The grids were made without a source when there is no data module, so the toolbar has
    // nothing to follow either.
    if (DM) {
        m_main.BindToolbarOnFocus(NukGrid11, DM->Ds_Bpraz, TToolbarBinding::Grid);
        m_main.BindToolbarOnFocus(NukGrid10, DM->Ds_BprazDet, TToolbarBinding::Grid);
    }
}

void TCostAnalysisPage::buildResourcesPage()
{
    auto *layout = static_cast<QBoxLayout *>(TabTkzMash->layout());
    Panel42 = panel(TabTkzMash, "Panel42");
    auto *top = new QHBoxLayout(Panel42);
    top->setContentsMargins(0, 0, 0, 0);
    // The options keep filtering here, out of sight.
    Panel43 = panel(Panel42, "Panel43");
    // The panel needs a box layout even though it is hidden, because moveInto inserts the options
    // into the host's layout when this page is shown.
    Panel43->setLayout(new QHBoxLayout);
    Panel43->layout()->setContentsMargins(0, 0, 0, 0);
    Panel43->hide();
    // "סעיפים >>" lies with the options on the hidden panel: down at start,
    // so the resource's items stay shown.
    SpeedButton25 = new QPushButton(LangText("Items >>", "סעיפים >>"), Panel43);
    SpeedButton25->setObjectName(QStringLiteral("SpeedButton25"));
    SpeedButton25->setCheckable(true);
    SpeedButton25->setChecked(true);
    // Connected after setChecked, so the handler does not run during the build, when Panel49 has
    // not been created yet.
    connect(SpeedButton25, &QPushButton::toggled, this, [this] { guarded(this, [this] { SpeedButton25Click(); }); });
    top->addWidget(Panel43);
    layout->addWidget(Panel42);
    auto *split = new QSplitter(Qt::Vertical, TabTkzMash);
    split->setObjectName(QStringLiteral("Splitter9"));
    // Only waste percent, price and updated price can be edited on a resource; the quantities and
    // costs are read-only. Prc is the single column with a button, so its handler does not have to
    // ask which column was clicked.
    NukGrid24 = makeGrid(split, "NukGrid24",
                         {{"Mash", "Resource", "משאב", 60, true},
                          {"Teur", "Description", "תאור", 240, true},
                          {"TeurYm", "Unit", "י\"מ", 50, true},
                          {"KamWithoutPhat", "Quantity Without Waste", "כמות ללא פחת", 95, true},
                          {"AhuzPhat", "Waste %", "% פחת", 60},
                          {"Kam", "Quantity", "כמות", 95, true},
                          {"Prc", "Price", "מחיר", 85, false, true},
                          {"Alut", "Cost", "עלות", 100, true},
                          {"UpdatedKam", "Updated Quantity", "כמות מעודכנת", 95, true},
                          {"UpdatedPrc", "Updated Price", "מחיר מעודכן", 85},
                          {"UpdatedAlut", "Updated Cost", "עלות מעודכנת", 100, true}},
                         DM ? DM->Ds_Bp : nullptr);
    NukGrid24->OnEditButtonClick = [this](TNukGrid &) { guarded(this, [this] { NukGrid24EditButtonClick(); }); };
    Panel49 = panel(split, "Panel49");
    auto *col = new QVBoxLayout(Panel49);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // The same estimate lines seen from the resource: each row is an item that uses it. The fields
    // of the line can be edited, while the item's own data and the computed costs are read-only.
    NukGrid25 = makeGrid(Panel49, "NukGrid25",
                         {{"Sa", "Item", "סעיף", 90, true},
                          {"Teur", "Description", "תאור", 240, true},
                          {"LookYm", "Unit", "י\"מ", 45, true},
                          {"Prc", "Resource Price", "מחיר משאב", 80},
                          {"KamBeforePhat", "Quantity Without Waste", "כמות ללא פחת", 85},
                          {"Phat", "Waste %", "% פחת", 55},
                          {"Kam", "Resource Quantity", "כמות משאב", 80},
                          {"UpdatedPrc", "Updated Price", "מחיר מעודכן", 80},
                          {"UpdatedKam", "Updated Quantity", "כמות מעודכנת", 85},
                          {"AlutMash", "Cost Per Item Unit", "עלות ליח' סעיף", 85, true},
                          {"KamSa", "Item Quantity", "כמות הסעיף", 85, true},
                          {"AlutSa", "Item Cost", "עלות לסעיף", 95, true},
                          {"Rem", "Remarks", "הערות", 200}},
                         DM ? DM->Ds_BpSa : nullptr);
    col->addWidget(NukGrid25, 1);
    split->addWidget(NukGrid24);
    split->addWidget(Panel49);
    layout->addWidget(split, 1);
    // The button joins last. moveInto later inserts the options at position 0, so they come before
    // it.
    Panel43->layout()->addWidget(SpeedButton25);
    if (DM) {
        m_main.BindToolbarOnFocus(NukGrid24, DM->Ds_Bp, TToolbarBinding::Grid);
        m_main.BindToolbarOnFocus(NukGrid25, DM->Ds_BpSa, TToolbarBinding::Grid);
    }
}

void TCostAnalysisPage::buildMenus()
{
    // Their services come with later work: present, disabled, saying so.
    const QString later = LangText("Not available yet", "אינו זמין עדיין");
    // Each entry starts disabled with the tooltip. The entries that do have a handler are enabled
    // right after this call and lose the tooltip; a new working entry needs both steps and its own
    // connection.
    const auto item = [&](QMenu *menu, QAction *&a, const char *name, const char *english, const char *hebrew) {
        a = menu->addAction(LangText(english, hebrew));
        a->setObjectName(QLatin1String(name));
        a->setEnabled(false);
        a->setToolTip(later);
    };
    Update_Bpraz_Popup = new QMenu(SpeedButton32);
    Update_Bpraz_Popup->setObjectName(QStringLiteral("Update_Bpraz_Popup"));
    Update_Bpraz_Popup->setToolTipsVisible(true);
    item(Update_Bpraz_Popup, N124, "N124", "Pull Subcontractor Prices", "משוך מחירי קבלן משנה");
    N124->setEnabled(true);
    N124->setToolTip(QString());
    connect(N124, &QAction::triggered, this, Guarded([this] { N124Click(); }));
    item(Update_Bpraz_Popup, N122, "N122", "Update Resource Quantities And Prices", "עדכון כמויות ומחירי משאב");
    N122->setEnabled(true);
    N122->setToolTip(QString());
    connect(N122, &QAction::triggered, this, Guarded([this] { N122Click(); }));
    item(Update_Bpraz_Popup, N135, "N135", "Subcontractor Prices By Keywords", "רכוז מחירי ק\"מ לפי מילות מפתח");
    // Opens at the cursor. The button itself is shown only on the resources page, where
    // PageTahshivChange makes it visible.
    connect(SpeedButton32, &QPushButton::clicked, this, [this] { Update_Bpraz_Popup->popup(QCursor::pos()); });

    PopupMenu3 = new QMenu(SpeedButton41);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    PopupMenu3->setToolTipsVisible(true);
    item(PopupMenu3, N67, "N67", "Update Loadings", "עדכון העמסות");
    N67->setEnabled(true);
    N67->setToolTip(QString());
    connect(N67, &QAction::triggered, this, Guarded([this] { N67Click(); }));
    SpeedButton41->setMenu(PopupMenu3);

    PopupMenu2 = new QMenu(NukGrid10);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    PopupMenu2->setToolTipsVisible(true);
    item(PopupMenu2, N114, "N114", "Copy Remark", "העתקת הערה");
    N114->setEnabled(true);
    N114->setToolTip(QString());
    connect(N114, &QAction::triggered, this, Guarded([this] { N114Click(); }));
    // Handed to the grid rather than to a button, so the entry works on the line current in that
    // grid.
    NukGrid10->FormPopupMenu = PopupMenu2;

    // The six entries of this menu and its submenu all stay disabled, as none is enabled or
    // connected here.
    Print_Bpraz = new QMenu(TabNituah);
    Print_Bpraz->setObjectName(QStringLiteral("Print_Bpraz"));
    Print_Bpraz->setToolTipsVisible(true);
    item(Print_Bpraz, N126, "N126", "Cost Analysis", "ניתוח עלויות");
    item(Print_Bpraz, N127, "N127", "Extended Cost Analysis", "ניתוח עלויות מורחב");
    QMenu *summary = Print_Bpraz->addMenu(LangText("Costs Summary", "רכוז עלויות"));
    summary->setToolTipsVisible(true);
    item(summary, N181, "N181", "By Estimate Price", "לפי מחיר תחשיב");
    item(summary, N182, "N182", "By Estimate Price Including Loadings", "לפי מחיר תחשיב כולל העמסות ");
    item(summary, N183, "N183", "By Forced Price", "לפי מחיר מאולץ");
    item(Print_Bpraz, N179, "N179", "Estimate Summary In Excel", "רכוז תחשיב באקסל");
}

// ---------------------------------------------------------------- options

int TCostAnalysisPage::ItemsChoice() const
{
    // A group without a checked button answers -1, which is read as 5, "All", so the list is not
    // narrowed by accident.
    const int id = RadioGroup2->checkedId();
    return id < 0 ? 5 : id;
}

int TCostAnalysisPage::QuantityBasis() const
{
    // -1, for no checked button, is read as 0, the contract's quantities.
    const int id = RadioGroup4->checkedId();
    return id < 0 ? 0 : id;
}

QString TCostAnalysisPage::FactorText() const
{
    return Edit13->text();
}

void TCostAnalysisPage::moveInto(QWidget *child, QFrame *host)
{
    // A widget already in place is left alone, so showing the same page again does not reorder its
    // layout.
    if (child->parentWidget() == host)
        return;
    // Giving the widget a new parent also takes it out of the old parent's layout. Qt hides a
    // widget when its parent changes, which is why show is called at the end.
    child->setParent(host);
    // Position 0 puts the child ahead of what the host already holds, and the stretch of 1 lets it
    // take the free width. A host without a box layout still becomes the parent, but does not
    // arrange the child.
    if (auto *box = qobject_cast<QBoxLayout *>(host->layout()))
        box->insertWidget(0, child, 1);
    child->show();
}

// Prepares the page that has just become current. The shared panels are moved first, then
// visibility is set, and only then are the totals and the list reloaded, so the data arrives in
// controls that are already in their place.
void TCostAnalysisPage::PageTahshivChange()
{
    if (!DM)
        return;
    // Anything other than the items page is treated as the resources page, since there are two.
    const bool items = PageTahshiv->ActivePage() == TabNituah;
    QWidget *page = items ? TabNituah : TabTkzMash;
    if (m_main.Panel55)
        m_main.Panel55->hide();
    m_main.DockTotalsPanel(page);
    if (items) {
        // The factor panel over the lines, the options and the totals on
        // this page.
        Panel50->setParent(Panel77);
        // setParent has just hidden Panel50. It is not shown here: CheckBox1Click further down
        // decides whether this page needs it.
        static_cast<QBoxLayout *>(Panel77->layout())->insertWidget(0, Panel50);
        Panel50->setFixedHeight(25);
        // The update menu belongs to the resources page; on this page the panel holds just the
        // factor, which is why it is also lower, 25 instead of 41.
        SpeedButton32->hide();
        moveInto(Options, Panel30);
        moveInto(Panel60, Panel29);
        if (auto *table = m_main.findChild<QWidget *>(QStringLiteral("SpeedButton10")))
            table->hide();
        // The two buttons are looked up by name in the main window and passed over when absent.
        // Here the one is hidden and the other shown; the resources page hides both.
        if (auto *details = m_main.findChild<QWidget *>(QStringLiteral("SpeedButton7")))
            details->show();
        CheckBox8->show();
    } else {
        // The same panel now goes above the resource's items. Because it is one widget, the factor
        // typed on one page is still there on the other.
        Panel50->setParent(Panel49);
        static_cast<QBoxLayout *>(Panel49->layout())->insertWidget(0, Panel50);
        Panel50->setFixedHeight(41);
        SpeedButton32->show();
        // Panel43 stays hidden, so the options vanish from view while their checked states can
        // still be read.
        moveInto(Options, Panel43);
        moveInto(Panel60, Panel42);
        for (const char *name : {"SpeedButton10", "SpeedButton7"})
            if (auto *w = m_main.findChild<QWidget *>(QLatin1String(name)))
                w->hide();
        CheckBox8->hide();
    }
    // Must follow the moves: it restores the visibility of Panel50 that setParent took away, and
    // it reads which page is active.
    CheckBox1Click();
    RefreshOverheadsText();
    // Emptied so that the refresh does not take the totals for up to date on the strength of the
    // key from before the page change.
    DM->BprazTotalsKey.clear();
    DM->Analyses->RefreshBprazTotals();
    DM->Analyses->OpenBpraz(true);
    // On the items page the focus goes to the estimate lines, not to the item list above them.
    m_main.FocusIfShown(items ? NukGrid10 : NukGrid24);
}

// Applies both boxes to the whole tab at once: columns in four grids, the factor and the totals.
// It only shows and hides; no data is loaded, so it can be called whenever a page or a box
// changes.
void TCostAnalysisPage::CheckBox1Click()
{
    const bool updated = CheckBox1->isChecked();
    const bool loadings = CheckBox8->isChecked();
    // The resources page keeps the panel even without updates, because the panel also carries the
    // update button there. The factor box and its label are hidden separately below.
    Panel50->setVisible(updated || PageTahshiv->ActivePage() == TabTkzMash);
    for (TNukGrid *g : {NukGrid10, NukGrid25}) {
        showColumn(g, "UpdatedKam", updated);
        showColumn(g, "UpdatedPrc", updated);
    }
    showColumn(NukGrid11, "UpdatedPrcBp", updated);
    showColumn(NukGrid11, "UpdatedAlutBp", updated);
    for (const char *f : {"UpdatedKam", "UpdatedPrc", "UpdatedAlut"})
        showColumn(NukGrid24, f, updated);
    Edit13->setVisible(updated);
    Label88->setVisible(updated);
    Edit16->setVisible(updated);
    Label16->setVisible(updated);
    showColumn(NukGrid11, "BprazFac", loadings);
    showColumn(NukGrid11, "AlutWithFac", loadings);
    // The casts give the list one element type, without which a braced list of boxes and labels
    // does not compile.
    for (QWidget *w : {static_cast<QWidget *>(Edit17), static_cast<QWidget *>(Label17),
                       static_cast<QWidget *>(Edit23), static_cast<QWidget *>(Label23)})
        w->setVisible(loadings);
}

void TCostAnalysisPage::Edit13Change()
{
    // Red while typed updated quantities are multiplied.
    const QString t = Edit13->text().trimmed();
    // The text is compared, not its number: an empty box and "1" stay white, "1.5" turns red, and
    // so does "1.0".
    const bool factor = !t.isEmpty() && t != QLatin1String("1");
    QPalette p = Edit13->palette();
    p.setColor(QPalette::Base, factor ? QColor(Qt::red) : QColor(Qt::white));
    Edit13->setPalette(p);
}

// Changes only which items are listed, so the list is reopened and no refresh of the totals is
// asked for, unlike RadioGroup4Click.
void TCostAnalysisPage::RadioGroup2Click()
{
    if (DM)
        DM->Analyses->OpenBpraz(true);
}

// Another quantity basis changes the costs of every item, so more is renewed than for the item
// filter: the remembered filter and the totals key are dropped, then the list, the totals and the
// main window's summary follow.
void TCostAnalysisPage::RadioGroup4Click()
{
    if (!DM)
        return;
    // Emptied before OpenBpraz, because the filter's text alone might look unchanged although the
    // quantities behind it now differ.
    DM->Analyses->LastBprazFilter.clear();
    DM->BprazTotalsKey.clear();
    DM->Analyses->OpenBpraz(true);
    DM->Analyses->RefreshBprazTotals();
    m_main.RebuildSummary(false);
}

void TCostAnalysisPage::NukMonth1Change()
{
    // The control yields a date; midnight is added to make the date and time the method takes.
    if (DM)
        DM->Analyses->SetContractTahshivMon(QDateTime(NukMonth1->asDateTime(), QTime(0, 0)));
}

void TCostAnalysisPage::ShowMonth(const QDateTime &month)
{
    // An invalid month leaves the one on display as it is instead of clearing it.
    if (!month.isValid())
        return;
    // The flag spans just the assignment, so the control's change event is ignored for this call
    // and works again for the user afterwards.
    m_showingMonth = true;
    NukMonth1->SetAsDateTime(month.date());
    m_showingMonth = false;
}

void TCostAnalysisPage::RefreshOverheadsText()
{
    // Stays empty when there is no data module, no current contract or no such field, so the box
    // never keeps the text of a previous contract.
    QString text;
    if (DM && DM->Tb_Tpr->Active() && !DM->Tb_Tpr->IsEmpty())
        if (TField *f = DM->Tb_Tpr->FindField(QStringLiteral("TprLeTkorot")))
            text = f->DisplayText();
    NukListBox17->setText(text);
}

// Lets the user choose the contract that carries the overheads from the other help window's list,
// then writes its code into the current contract's TprLeTkorot.
void TCostAnalysisPage::NukListBtn37Click()
{
    if (!DM || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
        return;
    // The help list is obtained through Instance and may have served another caller, so its
    // database and its contracts are set on each use.
    THlpTpr *list = THlpTpr::Instance();
    list->UseDatabase(DM->DB);
    list->OpenProjectContracts(CurrentText(DM->Tb_Tpr, "Pr"), CurrentText(DM->Tb_Tpr, "Tpr"));
    const QString present = CurrentText(DM->Tb_Tpr, "TprLeTkorot");
    // Puts the list on the contract chosen earlier, so the user starts from the present value.
    if (!present.isEmpty())
        list->Tb_Tpr->Locate(QStringLiteral("Tpr"), present);
    const QPoint at = NukListBtn37->mapToGlobal(QPoint(0, NukListBtn37->height()));
    list->ShowHelpList(nullptr, *list->Tb_Tpr, QString(), QStringLiteral("Tpr"), QStringLiteral("Tpr;Teur;Hoz_KblName"),
                       QStringLiteral("50;200;200"), at.x(), at.y(), false);
    // Only result 1 with a row present counts as a choice; closing the list otherwise leaves the
    // field untouched.
    if (list->LastResult == 1 && !list->Tb_Tpr->IsEmpty()) {
        // A record already in edit is not put into edit again. The change stays in the open
        // record, as nothing here posts it.
        if (!DM->Tb_Tpr->IsEditing())
            DM->Tb_Tpr->Edit();
        // The field's change handler recomputes the totals.
        DM->Tb_Tpr->FieldByName(QStringLiteral("TprLeTkorot")).SetAsString(CurrentText(list->Tb_Tpr, "Tpr"));
    }
    // Runs after a cancelled choice too, which does no harm because the text is read from the
    // field again.
    RefreshOverheadsText();
}

// Takes texts that are already formatted and shows them as they are. The estimate total also goes
// to Edit2 of the main window, so the two displays stay equal.
void TCostAnalysisPage::ShowTotals(const TContractsUi::TCostAnalysisTotals &totals)
{
    Edit15->setText(totals.total);
    Edit16->setText(totals.updated);
    Edit17->setText(totals.withFac);
    Edit22->setText(totals.forced);
    Edit23->setText(totals.loadingPct);
    Edit24->setText(totals.boq);
    Edit25->setText(totals.differencePct);
    if (m_main.Edit2)
        m_main.Edit2->setText(totals.total);
}

// ---------------------------------------------------------------- grids

void TCostAnalysisPage::NukGrid10EditButtonClick()
{
    TDataSet *ds = DM ? DM->Tb_BprazDet : nullptr;
    if (!ds || !ds->Active())
        return;
    const QString field = NukGrid10->GetGridColumnFieldName(NukGrid10->SelectedIndex());
    // The button's meaning follows its column: the two resource columns open the resource list
    // under the cell, and the two price columns open the supplier search. Names are compared
    // without regard to case.
    if (field.compare(QLatin1String("Mash"), Qt::CaseInsensitive) == 0
        || field.compare(QLatin1String("LookMash"), Qt::CaseInsensitive) == 0) {
        const QPoint at = cellPoint(*NukGrid10);
        m_main.PickResource(ds, at.x(), at.y());
    } else if (field.compare(QLatin1String("Prc"), Qt::CaseInsensitive) == 0
               || field.compare(QLatin1String("UpdatedPrc"), Qt::CaseInsensitive) == 0) {
        PickSupplierPrice(*NukGrid10);
    }
}

void TCostAnalysisPage::NukGrid24EditButtonClick()
{
    if (DM && DM->Tb_Bp->Active())
        PickSupplierPrice(*NukGrid24);
}

// Searching by three words instead of the full name leaves room for differences in how suppliers
// write the rest. A first word such as "T-beam" is searched as "T+beam".
QString TCostAnalysisPage::SupplierPriceSearchText(const QString &description)
{
    // The search matches words joined by "+": a dash joins them in the
    // resources' names.
    return FirstWords(description, 3).replace(QLatin1Char('-'), QLatin1Char('+'));
}

// Serves both grids: the data set and the field come from the grid's source and its selected
// column, so the price lands in Prc or UpdatedPrc, wherever the button was pressed. Nothing is
// written unless the search ends with a choice.
void TCostAnalysisPage::PickSupplierPrice(TNukGrid &grid)
{
    TDataSet *ds = grid.DataSource() ? grid.DataSource()->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    const QString field = grid.GetGridColumnFieldName(grid.SelectedIndex());
    const TField *look = ds->FindField(QStringLiteral("LookMash"));
    // LookMash is preferred when the data set has it, otherwise the description in Teur is used.
    // From LookMash the unit is cut off below: "Steel bars (ton)" becomes "Steel bars", while a
    // name without a closing bracket at its end is kept whole.
    const TField *teur = look ? look : ds->FindField(QStringLiteral("Teur"));
    QString description = teur ? teur->AsString() : QString();
    // The resource column shows its unit after the name, "(unit)": a word the
    // supplier items do not hold, which would leave the search empty.
    if (look && description.endsWith(QLatin1Char(')')) && description.contains(QStringLiteral(" (")))
        description.truncate(description.lastIndexOf(QStringLiteral(" (")));
    OrdersProgram::TSupplierItemQuery query;
    query.Teur = SupplierPriceSearchText(description);
    // The search is bound once, at its first use. DM is not tested here, because without it the
    // grids have no source and the method has already returned.
    if (!m_supplierSearchBound) {
        m_supplierSearch.BindDatabase(DM->DB);
        m_supplierSearchBound = true;
    }
    OrdersProgram::TSupplierItemRow chosen;
    if (!m_supplierSearch.Execute(query, chosen))
        return;
    // The row is put into edit only when it is not yet in it, and it is left so: posting is up to
    // the user or to the data set's own rules.
    if (!ds->IsEditing())
        ds->Edit();
    // The dataset's own events carry the price on.
    ds->FieldByName(field).SetAsFloat(chosen.PrcAfterHan);
}

// Chooses the background and then leaves the drawing to the grid. The flag is read from the data
// set's current record, so the colour fits only while the grid has the painted row as its current
// one.
void TCostAnalysisPage::drawItemCell(TNukGrid &grid, const QRect &rect, int dataCol, TnukColumn &column, int state)
{
    TDataSet *ds = DM ? DM->Tb_Bpraz : nullptr;
    TGridCanvas &canvas = grid.Canvas();
    // The focused cell keeps its usual colour, so the user can still find it in a coloured row.
    if (ds && ds->Active() && !ds->IsEmpty() && !(state & gdFocused)) {
        const TField *doSikum = ds->FindField(QStringLiteral("DoSikum"));
        // Only an explicit false colours the row; null or a missing field counts as summed.
        if (doSikum && !doSikum->IsNull() && !doSikum->AsBoolean())
            canvas.Brush = kNotSummed;
    }
    // The canvas keeps font and colour apart from the painter, so they are handed over before the
    // grid draws the text.
    canvas.Painter->setFont(canvas.Font);
    canvas.Painter->setPen(canvas.FontColor);
    grid.DefaultDrawColumnCellEx(rect, dataCol, column, TGridDrawState(state));
}

// Reloads the resources and the contractor items, lets the user pick one of the items and pulls
// its recipe, asking for parameters on the way.
void TCostAnalysisPage::SpeedButton30Click()
{
    if (!DM || !DM->Tb_Bpraz->Active() || DM->Tb_Bpraz->IsEmpty())
        return;
    // The lists as they stand now: a recipe may name a resource added since.
    const QString mash = DM->Tb_Mash->Active() ? CurrentText(DM->Tb_Mash, "Mash") : QString();
    // Reopening loses the current row, so it is remembered by its code beforehand and looked up
    // again afterwards. The same is done for Tb_Param below.
    DM->Resources->OpenMashTable();
    if (!mash.isEmpty())
        DM->Tb_Mash->Locate(QStringLiteral("Mash"), mash);
    const QString param = DM->Tb_Param->Active() ? CurrentText(DM->Tb_Param, "Sa") : QString();
    DM->Tb_Param->Close();
    DM->Tb_Param->Open();
    if (!param.isEmpty())
        DM->Tb_Param->Locate(QStringLiteral("Sa"), param);
    // Under the button, from its edge on the window's reading side.
    const bool rightToLeft = SpeedButton30->layoutDirection() == Qt::RightToLeft;
    // In a right-to-left window the point is the button's right edge: for a button 80 wide, x is
    // 80 instead of 0.
    const QPoint at = SpeedButton30->mapToGlobal(QPoint(rightToLeft ? SpeedButton30->width() : 0, SpeedButton30->height()));
    THlp *list = THlp::GetFreeHelpForm();
    list->ShowHelpList(nullptr, *DM->Tb_Param, QString(), QStringLiteral("Sa"), QStringLiteral("Sa;Teur;TeurYm"),
                       QStringLiteral("100;200;50"), at.x(), at.y(), true);
    // Any result but 1 means nothing was chosen, and an empty list has no code to pull.
    if (list->LastResult != 1 || DM->Tb_Param->IsEmpty())
        return;
    // Declared outside the callback, so one prompt serves every question of the pull. The callback
    // refers to it, so it must live until Pull returns.
    OrdersProgram::TGetParam prompt(&m_main);
    TParamItemPull::Pull(*DM, CurrentText(DM->Tb_Param, "Sa"), [&prompt](const TParamItemPull::TQuestion &p) {
        return prompt.AskNumberChecked(p.question, p.check, p.checkMessage);
    });
}

void TCostAnalysisPage::SpeedButton25Click()
{
    // The splitter's handle goes with the panel.
    if (Panel49)
        Panel49->setVisible(SpeedButton25->isChecked());
}

// Copies an estimate from an item picked in a dialog. An accepted dialog is not enough: its query
// must also stand on a row, since the codes of the source are read from there.
void TCostAnalysisPage::SpeedButton16Click()
{
    if (!DM || !DM->Tb_Bpraz->Active() || DM->Tb_Bpraz->IsEmpty())
        return;
    // Kept while the window lives: it offers the last filters again.
    if (!CopyDialog)
        CopyDialog = new TCopyBpraz(*DM, &m_main);
    if (CopyDialog->exec() != QDialog::Accepted || !CopyDialog->Query->Active() || CopyDialog->Query->IsEmpty())
        return;
    // These codes name the source only; the target is not passed, which is why an item must be
    // current in Tb_Bpraz on entry.
    DM->Analyses->CopyBprazFromItem(CurrentText(CopyDialog->Query, "Pr"), CurrentText(CopyDialog->Query, "Tpr"),
                          CurrentText(CopyDialog->Query, "Sa"), CopyDialog->CheckBox2->isChecked());
}

void TCostAnalysisPage::N67Click()
{
    if (!DM || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
        return;
    // The loadings shown while they are set.
    if (!CheckBox8->isChecked())
        CheckBox8->setChecked(true);
    // Checking the box already runs this through its signal; the direct call covers the case where
    // the box was checked before.
    CheckBox1Click();
    // The dialog is a child of the main window and is looked up by its type, so it is created at
    // first use and then used again.
    auto *dialog = m_main.findChild<TUpdateBprazFac *>();
    if (!dialog)
        dialog = new TUpdateBprazFac(*DM, &m_main);
    dialog->exec();
    // Done whatever way the dialog was closed, since its result is not asked for.
    DM->BprazTotalsKey.clear();
    DM->Analyses->RefreshBprazTotals();
}

void TCostAnalysisPage::N114Click()
{
    if (!DM || !DM->Tb_BprazDet->Active() || DM->Tb_BprazDet->IsEmpty())
        return;
    auto *dialog = m_main.findChild<TCopyBprazRem *>();
    if (!dialog)
        dialog = new TCopyBprazRem(*DM, &m_main);
    // Filled on each opening, because the dialog is kept and would otherwise still hold the
    // resource and remark of the previous line.
    dialog->Mash = CurrentText(DM->Tb_BprazDet, "Mash");
    dialog->Rem = CurrentText(DM->Tb_BprazDet, "Rem");
    dialog->exec();
}

void TCostAnalysisPage::N122Click()
{
    if (!DM || !DM->Tb_Bpraz->Active() || DM->Tb_Bpraz->IsEmpty())
        return;
    auto *dialog = m_main.findChild<TUpdateBpraz *>();
    if (!dialog)
        dialog = new TUpdateBpraz(*DM, &m_main);
    // Set anew each time, as the dialog is used again for other items. A cancelled dialog returns
    // below and nothing is reloaded.
    dialog->Sa = CurrentText(DM->Tb_Bpraz, "Sa");
    if (dialog->exec() != QDialog::Accepted)
        return;
    // The item's lines and the totals as they now are.
    const QVariant sa = DM->Tb_Bpraz->FieldByName(QStringLiteral("Sa")).Value();
    // The list must be read again to show the changed prices, and that loses the current row; the
    // item's code was saved above and is used to find it again.
    DM->Tb_Bpraz->Close();
    DM->Tb_Bpraz->Open();
    DM->Tb_Bpraz->Locate(QStringLiteral("Sa"), sa);
    // Reopened after the item has been found again, so the lines are loaded while the right item
    // is current. Lines that were not open stay closed.
    if (DM->Tb_BprazDet->Active()) {
        DM->Tb_BprazDet->Close();
        DM->Tb_BprazDet->Open();
    }
    DM->BprazTotalsKey.clear();
    DM->Analyses->RefreshBprazTotals();
}

// Pulls subcontractor prices for one item of one resource, then reloads the four data sets that
// show them. The resource page's rows come first, the items page's follow if they are open, and
// the totals are last.
void TCostAnalysisPage::N124Click()
{
    if (!DM || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
        return;
    // The line is the current item of the current resource, as the
    // resources page shows it (the menu bar reaches here from any page).
    if (!TabTkzMash->isVisible() || !DM->Tb_BpSa->Active() || DM->Tb_BpSa->IsEmpty()) {
        // Tells the user where to choose, because a row may be current in the data set while its
        // page is out of sight.
        m_main.ShowMessage(LangText("Please choose an item of a resource on the page \"Resources Dizidu\".",
                                    "נא לבחור סעיף של משאב בדף \"תקציב משאבים\"."));
        return;
    }
    auto *dialog = m_main.findChild<TUpdateKblPrcForm *>();
    if (!dialog)
        dialog = new TUpdateKblPrcForm(*DM, &m_main);
    // Item and resource are both read from the same row of Tb_BpSa, so the pair belongs together
    // even if Tb_Bpraz stands on another item.
    dialog->Sa = CurrentText(DM->Tb_BpSa, "Sa");
    dialog->Mash = CurrentText(DM->Tb_BpSa, "Mash");
    if (dialog->exec() != QDialog::Accepted)
        return;
    // The resource and its items as they now are, on the same rows, and
    // the items page's updated prices and lines with them.
    DM->Tb_Bp->ReopenKeepPosition();
    // Comes after the resource was reopened on its row, since these items belong to it.
    DM->Tb_BpSa->ReopenKeepPosition();
    // The items page may not have been opened yet; then there is nothing to reload and no current
    // item to return to.
    if (DM->Tb_Bpraz->Active()) {
        const QVariant sa = DM->Tb_Bpraz->FieldByName(QStringLiteral("Sa")).Value();
        DM->Tb_Bpraz->Close();
        DM->Tb_Bpraz->Open();
        DM->Tb_Bpraz->Locate(QStringLiteral("Sa"), sa);
    }
    // After the item was located, so that its own lines are read.
    if (DM->Tb_BprazDet->Active()) {
        DM->Tb_BprazDet->Close();
        DM->Tb_BprazDet->Open();
    }
    // The totals are computed last, over the prices as they were reloaded above.
    DM->BprazTotalsKey.clear();
    DM->Analyses->RefreshBprazTotals();
}

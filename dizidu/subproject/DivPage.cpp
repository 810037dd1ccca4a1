// The execution-report page: its two views, the bill number boxes, the
// display modes, the totals panel and the matrix's shortcuts.
#include "DivPage.h"

#include "BoqPage.h"
#include "Main.h"
#include "PageControl.h"
#include "SubprojectPage.h"

#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/ExecutionMatrixPages.h"
#include "dizidu/contracts/WholeExecutionMatrix.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/grid/CanvasPanel.h"
#include "ui/grid/GridHelpers.h"
#include "dizidu/contracts/Analyses.h"
#include "ui/grid/NukGrid.h"
#include "dizidu/contracts/Spaces.h"
#include "dizidu/contracts/Projects.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QLocale>
#include <QSlider>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace {

// Gives the control its object name and hands the same pointer back, so that creating, naming and
// storing fit in one expression. The names are used at run time too: applyReportColumns() finds a
// header panel by the grid's name plus a suffix.
template <class W>
W *divNamed(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// The bill number boxes take digits only.
class TDigitsOnly : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Other events pass untouched. Text set by code, as stepBill() and SyncBillNumberEdits()
        // do, raises no key press and so does not come through here.
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // A true result stops the event here and the box does not see the key; false lets it
        // through.
        return TDivPage::BillNumberKeyPress(key->key(), key->text());
    }
};

// While alive, the execution matrix shown in pages of items is built with
// every item, for what must reach all of them (the row in edit posted
// first, as a move to another row would); after, the page of the current
// item is built again.
class TWholeMatrixWhile
{
public:
    // With inPages false nothing is built and m_whole stays empty, so the destructor has nothing
    // to undo. Callers can therefore declare the object unconditionally and pass the test as an
    // argument.
    TWholeMatrixWhile(const QString &name, bool inPages)
        : m_name(name)
    {
        if (!inPages)
            return;
        TDataSet *rows = DM->Tb_DivSp;
        if (rows->IsEditing())
            rows->Post();
        // Remembered before the rebuild, while the dataset still stands on the user's row; an
        // empty dataset leaves the earlier code in place.
        if (!rows->IsEmpty())
            DM->ReturnToSa = CurrentText(rows, "Sa");
        // Must exist before RefreshDivSp() runs, so that the refresh takes place while the
        // whole-matrix state is on.
        m_whole.emplace(*DM);
        try {
            // When a constructor throws, the destructor of its object does not run, so the way
            // back has to be called here by hand before the exception goes on.
            DM->RefreshDivSp();
        } catch (...) {
            backToThePage();
            throw;
        }
    }
    ~TWholeMatrixWhile() { backToThePage(); }
    TWholeMatrixWhile(const TWholeMatrixWhile &) = delete;
    TWholeMatrixWhile &operator=(const TWholeMatrixWhile &) = delete;

private:
    // Shared by the destructor and the constructor's failure path. An empty m_whole means there is
    // nothing to restore, which also makes a second call harmless.
    void backToThePage()
    {
        if (!m_whole)
            return;
        // The order matters: the whole-matrix object has to be gone before the refresh, or the
        // refresh would build all items once more.
        m_whole.reset();
        // Guarded because this also runs from a destructor, where an exception that got out would
        // end the program.
        GuardedCall([] { DM->RefreshDivSp(); }, m_name);
    }
    QString m_name;
    // Holds a value exactly while the matrix is built whole, and so doubles as the flag that
    // backToThePage() checks.
    std::optional<TWholeExecutionMatrix> m_whole;
};

// A page that is not in this tab widget at the moment is skipped, since the regular view moves
// between two of them. The tab is touched only if its visibility really changes.
void divTabShown(QTabWidget *tabs, QWidget *page, bool shown)
{
    const int at = tabs->indexOf(page);
    if (at >= 0 && tabs->isTabVisible(at) != shown)
        tabs->setTabVisible(at, shown);
}

// The grid's columns and their group captions over it: each group is
// given by its first column.
struct TDivColumn
{
    // The field name is only the starting one: applyReportColumns() later puts other fields and
    // titles on some of these columns, depending on the display mode.
    const char *field, *english, *hebrew;
    int width;
};

// The positions are relied on elsewhere. The group starts "0;4;6;8;10" and the indexes 6, 8 and 9
// in applyReportColumns() count along this list from 0, so inserting or moving a column means
// changing them too.
const TDivColumn kItemColumns[] = {
    {"LookSug", "Type", "סוג", 50},           {"Sa", "Code", "קוד", 90},
    {"Teur", "Description", "תאור", 240},      {"LookYm", "Unit", "י\"מ", 45},
    {"Prc", "Price", "מחיר", 70},              {"Kam", "Quantity", "כמות", 70},
    {"MiztaberKodem", "Aggregate", "מצטבר", 75}, {"BtzHelkiKodem", "% Approved", "% מאושר", 55},
    {"MiztaberNohehi", "Aggregate", "מצטבר", 75}, {"BtzHelkiNohehi", "% Approved", "% מאושר", 55},
    {"AlutBtz", "Execution", "ביצוע", 90},     {"AlutBtzThisMon", "This Month", "החודש", 90},
};
// KamM makes the contract group three columns wide, so the groups start at 0, 2, 5, 7 and 9 and
// the report columns sit one place earlier than in the item grid. The same fixed indexes in
// applyReportColumns() depend on it.
const TDivColumn kLineColumns[] = {
    {"Sp", "Code", "קוד", 60},                 {"TeurSp", "Space", "חלל", 160},
    {"Prc", "Price", "מחיר", 70},              {"Kam", "Quantity", "כמות", 70},
    {"KamM", "Control qty", "כמות לבקרה", 70}, {"MiztaberKodem", "Aggregate", "מצטבר", 75},
    {"BtzHelkiKodem", "% Approved", "% מאושר", 55}, {"MiztaberNohehi", "Aggregate", "מצטבר", 75},
    {"BtzHelkiNohehi", "% Approved", "% מאושר", 55}, {"AlutBtz", "Execution", "ביצוע", 90},
    {"AlutBtzThisMon", "This Month", "החודש", 90},
};

// The groups over the report columns: the fourth ("_Panel_4") stands over
// the current report and follows the display mode.
QStringList reportGroupCaptions()
{
    // The number and order of captions must match the list of start columns given to
    // BuildSummaryPanels(). They are joined with semicolons there, so a caption must not contain
    // one.
    return {LangText("Item", "סעיף"), LangText("Contract", "חוזה"), LangText("Last Report", "דווח קודם"),
            LangText("Current Report", "דווח נוכחי"), LangText("Execution", "ביצוע")};
}

} // namespace

// The build order is fixed: dockTotals() needs Panel46 and the bars of both views, and
// applyReportColumns() needs the columns of both grids. Without a data module the controls are
// still built, but no dataset is attached and no signal of one is connected. The main window is
// the parent and so owns the page.
TDivPage::TDivPage(TMain &main) : QObject(&main), m_main(main)
{
    setObjectName(QStringLiteral("DivPage"));
    // The page is built now: its placeholder goes.
    m_main.TabDiv->SetAvailable();
    m_main.PageControl1->setTabToolTip(m_main.PageControl1->indexOf(m_main.TabDiv), QString());
    buildTotals();
    buildRegularView();
    buildMatrixView();
    dockTotals(false);
    applyReportColumns();
    if (DM) {
        // The side panels follow the current item of the view being shown.
        for (TDataSet *items : {static_cast<TDataSet *>(DM->Tb_Div), static_cast<TDataSet *>(DM->Tb_DivSp)}) {
            // Both datasets get this handler, but it acts only for the one whose grid is current,
            // so that movement in the other view's dataset does not overwrite the side panels. The
            // page may be missing and the dataset closed, so both are checked at each call.
            const auto show = [this, items] {
                if (m_main.BoqPage && m_main.CurrentGridDataset(nullptr) == items && items->Active())
                    GuardedCall([this, items] { m_main.BoqPage->ShowItemMoreInfo(*items); }, objectName());
            };
            connect(items, &TDataSet::scrolled, this, show);
            // A cancelled edit shows the item as stored again.
            connect(items, &TDataSet::stateChanged, this, [items, show] {
                // The state also changes on entering an edit; only the return to browsing
                // refreshes the panels.
                if (items->State() == TDataSetState::dsBrowse)
                    show();
            });
        }
    }
}

// ---------------------------------------------------------------- building

void TDivPage::buildTotals()
{
    // The parent given here is provisional. dockTotals() moves the panel into the bar of whichever
    // view is shown, so both views share one pair of totals boxes.
    Panel46 = divNamed(new QFrame(m_main.TabDiv_Ragil), "Panel46");
    auto *row = new QHBoxLayout(Panel46);
    row->setContentsMargins(0, 0, 0, 0);
    Panel78 = divNamed(new QFrame(Panel46), "Panel78");
    auto *totals = new QHBoxLayout(Panel78);
    totals->setContentsMargins(0, 0, 0, 0);
    // Makes one caption with its read-only box and adds both to the panel in reading order. The
    // caller gets the box back, since its text is what changes later.
    const auto box = [this, totals](const char *name, const char *labelName, const char *english, const char *hebrew) {
        auto *label = divNamed(new QLabel(LangText(english, hebrew), Panel78), labelName);
        auto *edit = divNamed(new QLineEdit(Panel78), name);
        edit->setReadOnly(true);
        edit->setMinimumWidth(80);
        edit->setMaximumWidth(110);
        label->setBuddy(edit);
        totals->addWidget(label);
        totals->addWidget(edit);
        return edit;
    };
    Edit11 = box("Edit11", "Label86", "Current Month", "החודש");
    Edit12 = box("Edit12", "Label87", "Total accumulative", "מצטבר");
    // The button is a child of Panel46 and not of Panel78, so it stays on screen to bring the
    // totals back after NukListBtn36Click() has hidden them.
    NukListBtn36 = divNamed(new QPushButton(QStringLiteral(">>"), Panel46), "NukListBtn36");
    NukListBtn36->setMaximumWidth(32);
    row->addWidget(NukListBtn36);
    row->addWidget(Panel78);
    connect(NukListBtn36, &QPushButton::clicked, this,
            [this] { GuardedCall([this] { NukListBtn36Click(); }, objectName()); });
}

// Stacks the bar, the item grid and the lines grid, each grid with a thin header strip above it
// for the group captions. Handlers are connected last, after the controls they touch exist. The
// data sources are set only when there is a data module.
void TDivPage::buildRegularView()
{
    QWidget *view = m_main.TabDiv_Ragil;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel6 = divNamed(new QFrame(view), "Panel6");
    auto *bar = new QHBoxLayout(Panel6);
    bar->setContentsMargins(2, 2, 2, 2);
    auto *label = divNamed(new QLabel(LangText("Bill Num", "מספר חשבון"), Panel6), "Label18");
    Edit1 = divNamed(new QLineEdit(Panel6), "Edit1");
    Edit1->setMaximumWidth(50);
    label->setBuddy(Edit1);
    UpDown1Up = divNamed(new QToolButton(Panel6), "UpDown1");
    UpDown1Up->setArrowType(Qt::UpArrow);
    UpDown1Down = divNamed(new QToolButton(Panel6), "UpDown1Down");
    UpDown1Down->setArrowType(Qt::DownArrow);
    RadioGroup1 = divNamed(new QGroupBox(LangText("Progress Report", "דיווח"), Panel6), "RadioGroup1");
    auto *modes = new QHBoxLayout(RadioGroup1);
    modes->setContentsMargins(4, 0, 4, 0);
    auto *group1 = new QButtonGroup(RadioGroup1);
    const char *const modeTexts[3][2] = {{"Aggregate", "מצטבר"}, {"Monthly", "חודשי"}, {"% Completion", "% מצטבר"}};
    for (int i = 0; i < 3; ++i) {
        RadioGroup1Items[i] = new QRadioButton(LangText(modeTexts[i][0], modeTexts[i][1]), RadioGroup1);
        RadioGroup1Items[i]->setObjectName(QStringLiteral("RadioGroup1_%1").arg(i));
        // The button ids follow the order of modeTexts: 0 aggregate, 1 monthly, 2 percent.
        // ReportMode() returns the same numbers, and applyReportColumns() uses them as an index.
        group1->addButton(RadioGroup1Items[i], i);
        modes->addWidget(RadioGroup1Items[i]);
    }
    // Checking a button from code raises no idClicked, so the columns for this mode are set by the
    // constructor's own call of applyReportColumns().
    RadioGroup1Items[0]->setChecked(true);
    CheckBox11 = divNamed(new QCheckBox(LangText("% Of Control Qty", "% מכמות בקרה"), Panel6), "CheckBox11");
    bar->addWidget(label);
    bar->addWidget(Edit1);
    bar->addWidget(UpDown1Up);
    bar->addWidget(UpDown1Down);
    bar->addWidget(RadioGroup1);
    bar->addWidget(CheckBox11);
    bar->addStretch(1);
    layout->addWidget(Panel6);

    NukGrid6Head = divNamed(new QFrame(view), "PanelNukGrid6Head");
    NukGrid6Head->setFixedHeight(18);
    NukGrid6 = divNamed(new TNukGrid(view), "NukGrid6");
    NukGrid9Head = divNamed(new QFrame(view), "PanelNukGrid9Head");
    NukGrid9Head->setFixedHeight(18);
    NukGrid9 = divNamed(new TNukGrid(view), "NukGrid9");
    NukGrid9->setMaximumHeight(150);
    layout->addWidget(NukGrid6Head);
    // The stretch factor gives spare height to the items, while the lines grid below is capped at
    // 150 pixels.
    layout->addWidget(NukGrid6, 1);
    layout->addWidget(NukGrid9Head);
    layout->addWidget(NukGrid9);
    for (const TDivColumn &c : kItemColumns)
        NukGrid6->AddColumn(QLatin1String(c.field), LangText(c.english, c.hebrew), c.width);
    for (const TDivColumn &c : kLineColumns)
        NukGrid9->AddColumn(QLatin1String(c.field), LangText(c.english, c.hebrew), c.width);
    for (TNukGrid *grid : {NukGrid6, NukGrid9}) {
        grid->ShowTitleFilter = false;
        grid->CustomDrawing = true;
    }
    if (DM) {
        NukGrid6->SetDataSource(DM->Ds_Div);
        NukGrid9->SetDataSource(DM->Ds_DivDet);
    }
    // The second list gives the first column of each group: the item group covers columns 0 to 3,
    // the contract 4 and 5, the last report 6 and 7, the current report 8 and 9, and execution the
    // rest.
    NukGrid6->BuildSummaryPanels(NukGrid6Head, reportGroupCaptions().join(QLatin1Char(';')), QStringLiteral("0;4;6;8;10"));
    QStringList lineGroups = reportGroupCaptions();
    lineGroups[0] = LangText("Space", "חלל");
    NukGrid9->BuildSummaryPanels(NukGrid9Head, lineGroups.join(QLatin1Char(';')), QStringLiteral("0;2;5;7;9"));

    // The current cumulative quantity of an item completed past 100 % is red.
    NukGrid6->OnDrawColumnCell = [](TNukGrid &grid, const QRect &rect, int dataCol, TnukColumn &column,
                                    TGridDrawState state) {
        // The percentage comes from a field of the row and not from the cell being drawn. If the
        // field is missing or null the colour is left alone, and exactly 100 is not yet red.
        TDataSet *ds = grid.DataSet();
        const TField *done = ds ? ds->FindField(QStringLiteral("Cal_AhuzBtzNohehi")) : nullptr;
        // The test is on the field name, which applyReportColumns() changes with the display mode.
        // In the monthly and percent modes this column shows another field, so nothing is
        // coloured.
        if (column.FieldName.compare(QLatin1String("MiztaberNohehi"), Qt::CaseInsensitive) == 0 && done
            && !done->IsNull() && done->AsFloat() > 100) {
            grid.Canvas().FontColor = QColor(0xff, 0, 0);
        }
        // The painter's pen is set from the canvas colour before the default drawing, so that a
        // colour chosen above reaches the text.
        grid.Canvas().Painter->setPen(grid.Canvas().FontColor);
        grid.DefaultDrawColumnCellEx(rect, dataCol, column, state);
    };
    NukGrid9->OnDrawColumnCell = [](TNukGrid &grid, const QRect &rect, int dataCol, TnukColumn &column,
                                    TGridDrawState state) {
        grid.Canvas().Painter->setPen(grid.Canvas().FontColor);
        grid.DefaultDrawColumnCellEx(rect, dataCol, column, state);
    };
    NukGrid6->OnKeyDown = [this](TNukGrid &, int &key, Qt::KeyboardModifiers m) { NukGrid6KeyDown(key, m); };
    // A contract by spaces reports by space: its item rows are read-only,
    // and a quantity typed on one would otherwise go to the search unseen.
    // The refusal of an edit there says so and leads to the lines.
    NukGrid6->OnKeyPress = [](TNukGrid &grid, QChar &key) {
        // The first three are the fields that the current-report column takes in the three display
        // modes; the last is the partial percentage next to it.
        static const QStringList reported{QStringLiteral("MiztaberNohehi"), QStringLiteral("ThisMon"),
                                          QStringLiteral("AhuzNohehi"), QStringLiteral("BtzHelkiNohehi")};
        TDataSet *ds = grid.DataSet();
        // Control characters are left to the grid, as are keys in other columns, in a grid open
        // for editing, and in contracts that are not by spaces.
        if (!DM || key < QLatin1Char(' ') || !grid.ReadOnly || !ds || ds->IsEditing() || !DM->IsSpaceContract(0)
            || !reported.contains(grid.GetGridColumnFieldName(grid.SelectedIndex()), Qt::CaseInsensitive))
            return;
        // The key is cleared before the handler is called, so it is gone even if that call leaves
        // by an exception.
        key = QChar();
        DM->Tb_DivBeforeEdit(*DM->Tb_Div);
    };
    NukGrid9->OnKeyDown = [this](TNukGrid &, int &key, Qt::KeyboardModifiers m) { NukGrid9KeyDown(key, m); };
    NukGrid6->AfterExitLastColumn = [this](TNukGrid &) { NukGrid6AfterExitLastColumn(); };
    NukGrid9->AfterExitLastColumn = [this](TNukGrid &) { NukGrid9AfterExitLastColumn(); };
    NukGrid6->OnEnter = [this](TNukGrid &g) { GuardedCall([this] { NukGrid6Enter(); }, g.objectName()); };
    NukGrid9->OnEnter = [this](TNukGrid &g) { GuardedCall([this] { NukGrid9Enter(); }, g.objectName()); };
    if (DM) {
        // Reports are entered, never added or deleted: update only.
        m_main.BindToolbarOnFocus(NukGrid6, DM->Ds_Div, TToolbarBinding::ItemFlag);
        m_main.BindToolbarOnFocus(NukGrid9, DM->Ds_DivDet, TToolbarBinding::ItemFlag);
    }

    // The filter is a child of the box it watches, so the two are destroyed together.
    Edit1->installEventFilter(new TDigitsOnly(Edit1));
    // m_syncing is set while SyncBillNumberEdits() writes the box. Without the check, showing the
    // next bill number would reopen the report as if the user had typed it.
    connect(Edit1, &QLineEdit::textChanged, this, [this] {
        if (!m_syncing)
            GuardedCall([this] { Edit1Change(); }, objectName());
    });
    // The arrows only rewrite the text; the reload follows from textChanged, so typing and
    // stepping share one path.
    connect(UpDown1Up, &QToolButton::clicked, this, [this] { stepBill(Edit1, 1); });
    connect(UpDown1Down, &QToolButton::clicked, this, [this] { stepBill(Edit1, -1); });
    connect(group1, &QButtonGroup::idClicked, this, [this] { GuardedCall([this] { RadioGroup1Click(); }, objectName()); });
    connect(CheckBox11, &QCheckBox::clicked, this, [this] { GuardedCall([this] { CheckBox11Click(); }, objectName()); });
}

// Builds the matrix of items by spaces with its own bill box, mode buttons and two page bars:
// TrackBar1 goes through DivSpPage and TrackBar3 through the pages of items. The grid gets no
// columns here, because they depend on the contract; SetUpReportMatrix() makes them from the
// opened dataset.
void TDivPage::buildMatrixView()
{
    QWidget *view = m_main.TabDiv_Sp;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel14 = divNamed(new QFrame(view), "Panel14");
    auto *bar = new QHBoxLayout(Panel14);
    bar->setContentsMargins(2, 2, 2, 2);
    auto *label = divNamed(new QLabel(LangText("Bill Num", "מס' חשבון"), Panel14), "Label45");
    Edit3 = divNamed(new QLineEdit(Panel14), "Edit3");
    Edit3->setMaximumWidth(50);
    label->setBuddy(Edit3);
    UpDown2Up = divNamed(new QToolButton(Panel14), "UpDown2");
    UpDown2Up->setArrowType(Qt::UpArrow);
    UpDown2Down = divNamed(new QToolButton(Panel14), "UpDown2Down");
    UpDown2Down->setArrowType(Qt::DownArrow);
    auto *percentLabel = divNamed(new QLabel(LangText("% Completion", "אחוז דיווח"), Panel14), "Label46");
    Edit4 = divNamed(new QLineEdit(Panel14), "Edit4");
    Edit4->setMaximumWidth(50);
    percentLabel->setBuddy(Edit4);
    RadioGroup8 = divNamed(new QGroupBox(LangText("Type", "דיווח"), Panel14), "RadioGroup8");
    auto *modes = new QHBoxLayout(RadioGroup8);
    modes->setContentsMargins(4, 0, 4, 0);
    auto *group8 = new QButtonGroup(RadioGroup8);
    const char *const modeTexts[2][2] = {{"Accumulated %", "% מצטבר"}, {"Accumulated", "מצטבר"}};
    for (int i = 0; i < 2; ++i) {
        RadioGroup8Items[i] = new QRadioButton(LangText(modeTexts[i][0], modeTexts[i][1]), RadioGroup8);
        RadioGroup8Items[i]->setObjectName(QStringLiteral("RadioGroup8_%1").arg(i));
        group8->addButton(RadioGroup8Items[i], i);
        modes->addWidget(RadioGroup8Items[i]);
    }
    RadioGroup8Items[0]->setChecked(true);
    CheckBox10 = divNamed(new QCheckBox(LangText("% Of Control Qty", "% מכמות בקרה"), Panel14), "CheckBox10");
    TrackBar1 = divNamed(new QSlider(Qt::Horizontal, Panel14), "TrackBar1");
    TrackBar1->setFixedWidth(140);
    TrackBar1->setPageStep(1);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    // Starts with an empty range and hidden. This happens before valueChanged is connected, so the
    // setup does not reach TrackBar1Change().
    TrackBar1->setRange(0, 0);
    TrackBar1->hide();
    TrackBar3 = divNamed(new TItemPageBar(Panel14), "TrackBar3");
    Label120 = divNamed(new QLabel(Panel14), "Label120");
    Label120->hide();
    for (QWidget *w : {static_cast<QWidget *>(label), static_cast<QWidget *>(Edit3), static_cast<QWidget *>(UpDown2Up),
                       static_cast<QWidget *>(UpDown2Down), static_cast<QWidget *>(percentLabel),
                       static_cast<QWidget *>(Edit4), static_cast<QWidget *>(RadioGroup8),
                       static_cast<QWidget *>(CheckBox10), static_cast<QWidget *>(TrackBar1),
                       static_cast<QWidget *>(TrackBar3), static_cast<QWidget *>(Label120)})
        bar->addWidget(w);
    bar->addStretch(1);
    layout->addWidget(Panel14);
    NukGrid3Head = divNamed(new QFrame(view), "PanelNukGrid3Head");
    NukGrid3Head->setFixedHeight(18);
    NukGrid3 = divNamed(new TNukGrid(view), "NukGrid3");
    layout->addWidget(NukGrid3Head);
    layout->addWidget(NukGrid3, 1);
    NukGrid3->ShowTitleFilter = false;
    NukGrid3->CustomDrawing = true;
    NukGrid3->DontRestoreOrgStateOnExit = true;
    if (DM)
        NukGrid3->SetDataSource(DM->Ds_DivSp);
    NukGrid3->OnDrawColumnCell = [](TNukGrid &grid, const QRect &rect, int dataCol, TnukColumn &column,
                                    TGridDrawState state) {
        TDataSet *ds = grid.DataSet();
        // The number ties a cell to its two companion fields: the column Sp_3 is coloured from
        // xx_3 and xy_3 of the same row. Other columns give 0 and keep their normal look.
        const int n = SpaceColumnNumber(column.FieldName);
        // The current row keeps the grid's own colours.
        if (n > 0 && ds && !(state & (gdSelected | gdFocused)) && !grid.CurrentRec) {
            const TField *xx = ds->FindField(QStringLiteral("xx_") + QString::number(n));
            const TField *xy = ds->FindField(QStringLiteral("xy_") + QString::number(n));
            // A missing companion field counts as 0, so a cell with neither of them gets the grey
            // of a space that does not apply.
            grid.Canvas().Brush = SpaceCellColor(xx ? xx->AsFloat() : 0, xy ? xy->AsFloat() : 0);
            grid.Canvas().FontColor = Qt::black;
        }
        grid.Canvas().Painter->setPen(grid.Canvas().FontColor);
        grid.DefaultDrawColumnCellEx(rect, dataCol, column, state);
    };
    // The workbook shows the cells as the grid does (without the grid's
    // current row), silver where the space does not apply.
    NukGrid3->OnGridToExcelDrawCell = [](TNukGrid &grid, int &color, TnukColumn &column) {
        // Returning early leaves the colour as it was passed in, which is what happens for columns
        // that are not spaces.
        const int n = SpaceColumnNumber(column.FieldName);
        TDataSet *ds = grid.DataSet();
        if (n <= 0 || !ds)
            return;
        const TField *xx = ds->FindField(QStringLiteral("xx_") + QString::number(n));
        const TField *xy = ds->FindField(QStringLiteral("xy_") + QString::number(n));
        // The same order of tests as in SpaceCellColor(): a value of exactly 1 in xx_n wins over
        // whatever xy_n holds.
        if (xx && xx->AsFloat() == 1)
            color = 0xD9FFD9;
        else if (xy && xy->AsFloat() != 0)
            color = 0xFFFFFF;
        else
            color = 0xC0C0C0;
    };
    NukGrid3->OnKeyPress = [this](TNukGrid &, QChar &key) { NukGrid3KeyPress(key); };
    NukGrid3->OnKeyDown = [this](TNukGrid &, int &key, Qt::KeyboardModifiers m) { NukGrid3KeyDown(key, m); };
    NukGrid3->OnCellClick = [this](TnukColumn &c) { GuardedCall([this, &c] { NukGrid3CellClick(c); }, objectName()); };
    NukGrid3->OnEnter = [this](TNukGrid &g) { GuardedCall([this] { NukGrid3Enter(); }, g.objectName()); };
    // What the grid does to every row (the export, the copy of its data,
    // the printed grid) reaches every item the conditions pass, not the
    // page shown.
    NukGrid3->OverAllRows = [this](const std::function<void()> &run) {
        // The local object keeps the matrix whole until run() has returned, and its destructor
        // restores the page even if run() throws. A visible TrackBar3 stands for several pages of
        // items, because ShowItemPages() hides it for one page. isHidden() tells whether the bar
        // itself was hidden, even while its tab is not on screen.
        const TWholeMatrixWhile whole(NukGrid3->objectName(),
                                      DM && DM->Tb_DivSp->Active() && !TrackBar3->isHidden());
        run();
    };
    if (DM)
        m_main.BindToolbarOnFocus(NukGrid3, DM->Ds_DivSp, TToolbarBinding::ItemFlag);

    Edit3->installEventFilter(new TDigitsOnly(Edit3));
    connect(Edit3, &QLineEdit::textChanged, this, [this] {
        if (!m_syncing)
            GuardedCall([this] { Edit3Change(); }, objectName());
    });
    connect(UpDown2Up, &QToolButton::clicked, this, [this] { stepBill(Edit3, 1); });
    connect(UpDown2Down, &QToolButton::clicked, this, [this] { stepBill(Edit3, -1); });
    connect(group8, &QButtonGroup::idClicked, this, [this] { GuardedCall([this] { RadioGroup8Click(); }, objectName()); });
    connect(CheckBox10, &QCheckBox::clicked, this, [this] { GuardedCall([this] { CheckBox10Click(); }, objectName()); });
    // valueChanged also fires when code moves the bar, so the handler compares the value with the
    // page already shown before it does anything.
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { GuardedCall([this] { TrackBar1Change(); }, objectName()); });
    connect(TrackBar3, &QSlider::valueChanged, this, [this] { GuardedCall([this] { TrackBar3Change(); }, objectName()); });
}

// ---------------------------------------------------------------- layout and activation

void TDivPage::dockTotals(bool matrix)
{
    // Both bars were given a QHBoxLayout when they were built, which is what the cast to
    // QBoxLayout below relies on.
    QFrame *bar = matrix ? Panel14 : Panel6;
    if (Panel46->parentWidget() != bar)
        Panel46->setParent(bar);
    // At the bar's trailing end (the left edge in Hebrew).
    auto *layout = static_cast<QBoxLayout *>(bar->layout());
    // Taking the panel out first and adding it again puts it at the end even if it was already in
    // this bar. Removing a widget that the layout does not hold has no effect.
    layout->removeWidget(Panel46);
    layout->addWidget(Panel46);
    // Needed because setParent() hides a widget when it moves it to another parent.
    Panel46->show();
}

// Puts the regular view where the contract needs it. With a matrix it becomes the first inner tab
// beside the matrix under TabDiv; otherwise it is a page of the main window itself and TabDiv is
// hidden. The active page is read before the move and restored after it, so that the user stays on
// the report or on whatever page was open.
void TDivPage::ShowExecutionReportLayout(bool matrix)
{
    if (!DM)
        return;
    TPageControl *pages = m_main.PageControl1;
    TPageControl *views = m_main.PageControlDiv;
    QWidget *regular = m_main.TabDiv_Ragil;
    QWidget *active = pages->ActivePage();
    // The regular view can itself be the active main page, when the layout before this call was
    // the one without a matrix. Both cases count as being on the report.
    const bool wasDiv = active == m_main.TabDiv || active == regular;
    // A framework contract is billed through its framework bills: no reports.
    const bool shown = !(DM->Tb_Tpr->Active() && !DM->Tb_Tpr->IsEmpty()
                         && DM->Tb_Tpr->FieldByName(QStringLiteral("Misgeret")).AsInteger() != 0);
    {
        // Removing and inserting tabs changes the current index, and its signal would activate
        // pages halfway through the rearrangement. The blockers last until the end of this block,
        // so the active page is chosen explicitly afterwards.
        const QSignalBlocker b1(pages), b2(views);
        if (matrix) {
            // The move happens only if the page is still in the other tab widget, so calling this
            // again with the same layout moves nothing. removeTab() takes the page out without
            // deleting it.
            if (const int at = pages->indexOf(regular); at >= 0) {
                pages->removeTab(at);
                views->insertTab(0, regular, LangText("Normal View", "מבט רגיל"));
            }
            divTabShown(views, regular, true);
            divTabShown(pages, m_main.TabDiv, shown);
        } else {
            if (const int at = views->indexOf(regular); at >= 0) {
                views->removeTab(at);
                pages->insertTab(4, regular, m_main.TabDiv->Caption());
            }
            // At most one of the two tabs is visible, and neither when the contract has no
            // reports.
            divTabShown(pages, regular, shown);
            divTabShown(pages, m_main.TabDiv, false);
        }
        QTabBar *bar = pages->tabBar();
        bar->setTabText(0, bar->tabText(0));
    }
    // Before the window is initialised the page that was active is kept if it is still there, and
    // none is chosen in its place.
    if (!m_main.Initialised) {
        if (active && pages->indexOf(active) >= 0)
            pages->SetActivePageSilently(active);
        return;
    }
    if (!shown)
        return;
    // The report page is chosen if the user was on a report before, or if the former page is no
    // longer among the main tabs, for example because it was moved into the inner ones.
    if (wasDiv || !active || pages->indexOf(active) < 0)
        pages->SetActivePageSilently(matrix ? static_cast<QWidget *>(m_main.TabDiv) : regular);
    else
        pages->SetActivePageSilently(active);
    if (matrix && !views->ActivePage())
        views->SetActivePageSilently(m_main.TabDiv_Sp);
}

// Prepares the shared controls for the view first, then loads the data, then shows the current
// item's details and sets the focus. The totals are asked for after the refresh in both branches,
// because the filter key they are given belongs to the dataset just opened.
void TDivPage::Activate(bool matrix)
{
    if (!DM)
        return;
    QWidget *view = matrix ? m_main.TabDiv_Sp : m_main.TabDiv_Ragil;
    m_main.DockTotalsPanel(view);
    dockTotals(matrix);
    const bool spaces = DM->IsSpaceContract();
    // The header strip belongs to the lines by space, so it is shown only for a contract by spaces
    // in the regular view.
    NukGrid9Head->setVisible(spaces && !matrix);
    if (TBoqPage *boq = m_main.BoqPage) {
        boq->SpeedButton10->hide();
        boq->SpeedButton7->show();
        boq->Panel7->setVisible(spaces);
    }
    // Emptied first so that ShowKKTotal() does not find a key left from an earlier call.
    DM->KKTotalsKey.clear();
    DM->ShowKKTotal();
    m_main.Label43->setText(LangText("Total Contracts", "סה\"כ כתב כמויות"));
    m_main.Label43->show();
    m_main.Edit2->show();
    m_main.Label43B->hide();
    m_main.Edit2B->hide();
    // The flag has to be off again on every way out. The catch block clears it before passing the
    // exception on; left set, it would mark the grids as busy after a failed load.
    DM->GridRefreshBusy = true;
    try {
        if (matrix) {
            // The item the view comes back to may be on another page of the
            // matrix left open.
            if (DM->Tb_DivSp->Active() && !DM->ReturnToSa.isEmpty())
                TExecutionMatrixPages::GoToPageOf(*DM, QStringLiteral("Sa"), DM->ReturnToSa, true);
            DM->RefreshDivSp();
            DM->ShowDivTotals(DM->DivSpFilterKey, m_main.SelectedBill);
        } else {
            // The spaces are filtered before the report is opened, and the totals come last, with
            // the filter the report has then.
            DM->Spaces->FilterSpaces(true);
            DM->OpenDiv();
            DM->ShowDivTotals(DM->DivFilter, m_main.SelectedBill);
        }
    } catch (...) {
        DM->GridRefreshBusy = false;
        throw;
    }
    DM->GridRefreshBusy = false;
    // The grid stays from contract to contract while the code layouts
    // differ: a narrow column cut the code's first digits. The matrix sizes
    // its own code column.
    if (!matrix)
        WidenGridColumnToText(*NukGrid6, QStringLiteral("Sa"), DM->ItemCodeSample());
    // The two datasets have different types, so both are cast to their common base for the
    // conditional expression.
    TDataSet *items = matrix ? static_cast<TDataSet *>(DM->Tb_DivSp) : static_cast<TDataSet *>(DM->Tb_Div);
    if (m_main.BoqPage && items->Active())
        m_main.BoqPage->ShowItemMoreInfo(*items);
    m_main.FocusIfShown(matrix ? NukGrid3 : NukGrid6);
}

// ---------------------------------------------------------------- bill number

bool TDivPage::BillNumberKeyPress(int key, const QString &text)
{
    if (key == Qt::Key_Backspace)
        return true;
    // Keys without a character (arrows, Delete, Tab) are no key presses.
    if (text.isEmpty() || !text[0].isPrint())
        return false;
    // Accepts one ASCII digit and rejects other printable text: "7" gives false and reaches the
    // box, "a" gives true and is dropped. Digits of other scripts are rejected as well.
    return !(text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9'));
}

// Text that is not a number reads as 0, so a step up from an empty box gives 1. The result stays
// at 1 or above; a step down from 1 writes the same text, so textChanged does not fire and nothing
// reloads.
void TDivPage::stepBill(QLineEdit *box, int step)
{
    const int n = box->text().toInt();
    box->setText(QString::number(qMax(1, n + step)));
}

// Turns the box's text into the selected bill. Empty text, 0 and negative numbers all meet the
// condition of AbortWithMsg(); surrounding blanks are trimmed first. The callers reload after
// this, as the report depends on SelectedBill.
void TDivPage::billNumberChanged(QLineEdit *box, bool)
{
    bool ok = false;
    const int n = box->text().trimmed().toInt(&ok);
    AbortWithMsg(!ok || n <= 0, LangText("Please Enter Integer Value Bigger Than 0 For Bill Number.",
                                         "מספר חשבון חייב להיות מספר שלם גדול מאפס."));
    m_main.SelectedBill = n;
}

// Runs for each change of the text, but does nothing unless one of the report pages is active. The
// bill is set first, then the current item's code is kept, the report opened and the totals and
// summary brought up to date. The code has to be read before OpenDiv(), which replaces the rows.
void TDivPage::Edit1Change()
{
    if (!DM)
        return;
    QWidget *page = m_main.PageControl1->ActivePage();
    if (page != m_main.TabDiv && page != m_main.TabDiv_Ragil)
        return;
    billNumberChanged(Edit1, false);
    if (DM->Tb_Div->Active() && !DM->Tb_Div->IsEmpty())
        DM->ReturnToSa = CurrentText(DM->Tb_Div, "Sa");
    DM->OpenDiv();
    DM->ShowDivTotals(DM->DivFilter, m_main.SelectedBill);
    m_main.RebuildSummary(false);
}

// The matrix counterpart of Edit1Change(). Here the dataset is closed explicitly before the
// refresh, so the item's code is read first, while there is still a current row. The field is
// looked up before use, because the matrix's fields are not fixed.
void TDivPage::Edit3Change()
{
    if (!DM || m_main.PageControl1->ActivePage() != m_main.TabDiv)
        return;
    billNumberChanged(Edit3, true);
    if (DM->Tb_DivSp->Active() && DM->Tb_DivSp->FindField(QStringLiteral("Sa")) && !DM->Tb_DivSp->IsEmpty())
        DM->ReturnToSa = CurrentText(DM->Tb_DivSp, "Sa");
    DM->Tb_DivSp->Close();
    DM->RefreshDivSp();
    DM->ShowDivTotals(DM->DivSpFilterKey, m_main.SelectedBill);
    m_main.RebuildSummary(false);
}

// Offers the bill after the last one in both boxes: if the last is 7, both show 8. Because
// m_syncing holds back the change handlers, SelectedBill is written here directly and nothing is
// reloaded; loading is left to the caller. Without a current contract the boxes keep their text.
void TDivPage::SyncBillNumberEdits()
{
    if (!DM || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
        return;
    const int next = DM->LastBillNum() + 1;
    m_syncing = true;
    // Clears the flag when the function is left, by an exception too. If it stayed set, later
    // typing in the bill boxes would be ignored.
    struct Back
    {
        bool &b;
        ~Back() { b = false; }
    } back{m_syncing};
    Edit1->setText(QString::number(next));
    Edit3->setText(QString::number(next));
    m_main.SelectedBill = next;
}

// ---------------------------------------------------------------- display modes

int TDivPage::ReportMode() const
{
    // Returns the position of the checked button, with 0, the aggregate mode, if none is checked.
    for (int i = 0; i < 3; ++i)
        if (RadioGroup1Items[i]->isChecked())
            return i;
    return 0;
}

void TDivPage::applyReportColumns()
{
    const int mode = ReportMode();
    // One row per display mode: the fields for the previous and the current report, whether the
    // current partial percentage is shown, the two column titles, and whether the group over the
    // current report keeps its caption.
    struct Switch
    {
        const char *kodem, *nohehi;
        bool partialShown;
        const char *english6, *hebrew6, *english8, *hebrew8;
        bool currentCaption;
    };
    static const Switch modes[3] = {
        {"MiztaberKodem", "MiztaberNohehi", true, "Aggregate", "מצטבר", "Aggregate", "מצטבר", true},
        {"MiztaberKodem", "ThisMon", false, "Aggregate", "מצטבר", "This Bill", "בחש' זה", false},
        {"AhuzKodem", "AhuzNohehi", true, "% Completion", "% ביצוע", "% Completion", "% ביצוע", true},
    };
    const Switch &s = modes[mode];
    // NukGrid6 columns 6, 8, 9; NukGrid9 columns 5, 7, 8.
    const auto apply = [&](TNukGrid *grid, int first) {
        // The index passed in is the previous-report column; the current one is two places on and
        // its partial percentage three. For NukGrid6 that makes 6, 8 and 9. The column in between,
        // first + 1, is not changed by the mode.
        TnukColumn &kodem = grid->Columns(first);
        TnukColumn &nohehi = grid->Columns(first + 2);
        kodem.FieldName = QLatin1String(s.kodem);
        kodem.TitleCaption = LangText(s.english6, s.hebrew6);
        nohehi.FieldName = QLatin1String(s.nohehi);
        nohehi.TitleCaption = LangText(s.english8, s.hebrew8);
        grid->ApplyColumns();
        grid->SetColumnVisible(first + 3, s.partialShown);
        // The header panel is found by name, built from the grid's own object name, so renaming a
        // grid would leave its caption unchanged without any error. A panel that is not there is
        // passed over.
        if (auto *panel = m_main.findChild<QWidget *>(grid->objectName() + QStringLiteral("_Panel_4"))) {
            if (auto *cell = qobject_cast<TCanvasPanel *>(panel))
                cell->SetCaption(s.currentCaption ? LangText("Current Report", "דווח נוכחי") : QString());
        }
        // Comes last, since hiding or showing a column moves the edges that the header panels have
        // to line up with.
        grid->PlaceSummaryPanels();
    };
    apply(NukGrid6, 6);
    apply(NukGrid9, 5);
}

// The mode only chooses which fields of the open dataset are shown, so the data are not loaded
// again.
void TDivPage::RadioGroup1Click()
{
    applyReportColumns();
}

void TDivPage::RadioGroup8Click()
{
    NukGrid3->viewport()->update();
}

// The remembered totals key is emptied before the reload, because the bill number is unchanged and
// the totals must still be worked out again. Edit1Change() then goes through the same steps as a
// newly typed number. An open summary is refreshed at the end.
void TDivPage::CheckBox11Click()
{
    if (!DM)
        return;
    DM->ExecutionTotalsKey.clear();
    Edit1Change();
    if (m_main.BoqPage && m_main.BoqPage->SummaryShowing())
        DM->Analyses->OpenSikumKK();
}

// Beyond what CheckBox11Click() does, this drops the matrix's own filter key and closes the
// matrix, so that the refresh inside Edit3Change() cannot keep the rows of the former setting.
void TDivPage::CheckBox10Click()
{
    if (!DM)
        return;
    DM->ExecutionTotalsKey.clear();
    DM->DivSpFilterKey.clear();
    DM->Tb_DivSp->Close();
    Edit3Change();
    if (m_main.BoqPage && m_main.BoqPage->SummaryShowing())
        DM->Analyses->OpenSikumKK();
}

// Asks whether the panel itself was hidden. isVisible() would also be false whenever the page
// around it is not on screen.
bool TDivPage::TotalsShowing() const
{
    return !Panel78->isHidden();
}

// Hiding needs no data work. Showing the totals again refreshes the active dataset, so the boxes
// do not come back with figures from before they were hidden.
void TDivPage::NukListBtn36Click()
{
    if (TotalsShowing()) {
        Panel78->hide();
        NukListBtn36->setText(QStringLiteral("<<"));
        return;
    }
    Panel78->show();
    NukListBtn36->setText(QStringLiteral(">>"));
    m_main.RefreshActiveGridDataset();
}

// ---------------------------------------------------------------- grids

void TDivPage::NukGrid6Enter()
{
    if (DM && DM->Tb_Div->Active() && !DM->Tb_Div->IsEmpty())
        DM->Tb_DivAfterEdit(*DM->Tb_Div);
}

void TDivPage::NukGrid9Enter()
{
    if (DM && DM->Tb_DivDet->Active() && !DM->Tb_DivDet->IsEmpty())
        DM->Tb_DivDetAfterEdit(*DM->Tb_DivDet);
}

void TDivPage::NukGrid3Enter()
{
    NukGrid6Enter();
}

namespace {

// The keypad flag is masked out, since arrow keys on the numeric pad carry it. Shift has to be the
// only modifier left, so Ctrl+Shift+Up does not match.
bool shiftUpOrDown(int key, Qt::KeyboardModifiers modifiers)
{
    return (key == Qt::Key_Up || key == Qt::Key_Down) && (modifiers & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

// Accepts a null pointer, which counts as a control that cannot take the focus.
bool canTakeFocus(QWidget *w)
{
    return w && w->isVisible() && w->isEnabled();
}

} // namespace

// Shift with an up or down arrow jumps to the lines grid. Setting the key to 0 marks it as used,
// so the grid does not also move its row. If the lines grid is hidden or disabled, the key is left
// as it was and the item grid handles it.
void TDivPage::NukGrid6KeyDown(int &key, Qt::KeyboardModifiers modifiers)
{
    if (shiftUpOrDown(key, modifiers) && canTakeFocus(NukGrid9)) {
        NukGrid9->setFocus();
        key = 0;
    }
}

// The way back from the lines to the items, under the same conditions as in NukGrid6KeyDown().
void TDivPage::NukGrid9KeyDown(int &key, Qt::KeyboardModifiers modifiers)
{
    if (shiftUpOrDown(key, modifiers) && canTakeFocus(NukGrid6)) {
        NukGrid6->setFocus();
        key = 0;
    }
}

namespace {

// The next row of the grid's dataset, its controls still meanwhile; then
// the grid on that column, and the Tab taken.
[[noreturn]] void nextRowAt(TNukGrid *grid, int column)
{
    // Without an open dataset the row step is skipped, but the column is still set and the key
    // still taken.
    if (TDataSet *ds = grid->DataSet(); ds && ds->Active()) {
        ds->DisableControls();
        try {
            ds->Next();
        } catch (...) {
            // Disabling and enabling must stay in pairs. If Next() throws, for instance because
            // the row in edit is refused, the controls would otherwise stay frozen.
            ds->EnableControls();
            throw;
        }
        ds->EnableControls();
    }
    grid->SetSelectedIndex(column);
    // Thrown on purpose at every normal end: it stops the grid's own handling of the key after the
    // move made here. This is why the function is marked as not returning.
    throw NukAbort();
}

} // namespace

void TDivPage::NukGrid6AfterExitLastColumn()
{
    nextRowAt(NukGrid6, 7);
}

void TDivPage::NukGrid9AfterExitLastColumn()
{
    nextRowAt(NukGrid9, 6);
}

// Moves to another value of DivSpPage by closing the matrix and building it again. A value equal
// to the page already shown ends at once, which covers the bar being set from code.
void TDivPage::TrackBar1Change()
{
    if (!DM || TrackBar1->value() == DM->DivSpPage)
        return;
    TDataSet *matrix = DM->Tb_DivSp;
    {
        // Closed without its close handler, which would take the page back
        // to the first.
        auto beforeClose = std::move(matrix->BeforeClose);
        // A moved-from handler has no defined content, so it is emptied explicitly before the
        // close.
        matrix->BeforeClose = nullptr;
        // Puts the handler back at the end of this block, even if Close() throws, and before
        // RefreshDivSp() runs. It refers to beforeClose, which is declared earlier and so still
        // exists when this destructor runs.
        struct Back
        {
            TDataSet *d;
            TDataSet::Event &e;
            ~Back() { d->BeforeClose = std::move(e); }
        } back{matrix, beforeClose};
        NukGrid3->SetSelectedIndex(NukGrid3->NextVisibleColumn(0, true));
        NukGrid3->viewport()->update();
        matrix->Close();
    }
    DM->RefreshDivSp();
}

// Moves to another page of items. A closed matrix or an unchanged value is ignored.
void TDivPage::TrackBar3Change()
{
    if (!DM || TrackBar3->value() == DM->DivSpItemPage || !DM->Tb_DivSp->Active())
        return;
    // Only the new page is built.
    TrackBar3->PostBeforeMove(*DM->Tb_DivSp, DM->DivSpItemPage);
    // The page bar has its new value by now, and the row in edit was dealt with above, so the
    // rebuild does not start over an open edit.
    DM->RefreshDivSp();
}

void TDivPage::ShowMatrixItemPages(int itemCount, int position)
{
    ShowItemPages(*TrackBar3, *Label120, itemCount, position);
}

// Sets a page bar and its label from the item count and the zero-based page. TWholeMatrixWhile and
// the fill methods test whether the bar is hidden to learn if the matrix is paged, so hiding it
// for one page is part of that rule and not just looks.
void TDivPage::ShowItemPages(QSlider &bar, QLabel &label, int itemCount, int position)
{
    // Rounds up: at 100 items a page, 250 items give (250 + 99) / 100 = 3 pages. No items give 0,
    // which is treated like a single page.
    const int pages = (itemCount + MatrixItemsPerPage - 1) / MatrixItemsPerPage;
    // Without this, setRange() and setValue() would raise valueChanged and start another build of
    // the matrix from within the current one.
    const QSignalBlocker block(&bar);
    if (pages <= 1) {
        bar.hide();
        bar.setRange(0, 0);
        label.hide();
        return;
    }
    // The range has to come before the value, because a slider clips its value to the range it has
    // at that moment.
    bar.setRange(0, pages - 1);
    bar.setValue(position);
    bar.show();
    const QLocale locale(QLocale::English);
    const QString first = locale.toString(position * MatrixItemsPerPage + 1);
    // The last page can be short: at 100 a page and 250 items, position 2 reads 201 to 250, not
    // 300.
    const QString last = locale.toString(qMin(itemCount, (position + 1) * MatrixItemsPerPage));
    const QString all = locale.toString(itemCount);
    // The range reads from its first item to its last in either direction
    // of the interface.
    const QString range = QStringLiteral("\u2066%1–%2\u2069").arg(first, last);
    label.setText(LangText(QStringLiteral("Items %1 of %2").arg(range, all),
                           QStringLiteral("סעיפים %1 מתוך %2").arg(range, all)));
    label.show();
}

// ---------------------------------------------------------------- matrix cells

int TDivPage::SpaceColumnNumber(const QString &fieldName)
{
    // "Sp_12" gives 12. "Sp", the code column of the lines grid, has no underscore and gives 0, as
    // do "Sp_0" and "Sp_x". Callers take 0 to mean that the column is not a space.
    if (!fieldName.startsWith(QLatin1String("Sp_"), Qt::CaseInsensitive))
        return 0;
    bool ok = false;
    const int n = fieldName.mid(3).toInt(&ok);
    return ok && n > 0 ? n : 0;
}

// The order decides: exactly 1 in the first value is green whatever the second holds. A partial
// report such as 0.5 falls through and is white if the space applies, grey if not.
QColor TDivPage::SpaceCellColor(double reported, double applies)
{
    if (reported == 1)
        return QColor(0xD9, 0xFF, 0xD9);
    if (applies != 0)
        return QColor(Qt::white);
    return QColor(0xEA, 0xEA, 0xEA);
}

// Drops typed characters in a space cell whose xy_n is missing or 0, so no edit starts where the
// item does not have the space. Columns that are not spaces are not affected.
void TDivPage::NukGrid3KeyPress(QChar &key)
{
    TDataSet *ds = NukGrid3->DataSet();
    const int n = SpaceColumnNumber(NukGrid3->GetGridColumnFieldName(NukGrid3->SelectedIndex()));
    if (!ds || n <= 0)
        return;
    const TField *xy = ds->FindField(QStringLiteral("xy_") + QString::number(n));
    if (!xy || xy->AsFloat() == 0)
        key = QChar();
}

// Ctrl+click writes one cell and Ctrl+Shift+click the whole column; a click without Ctrl is left
// to the grid. A column fill over several pages is put off until the grid has finished with the
// click.
void TDivPage::NukGrid3CellClick(TnukColumn &column)
{
    if (!DM)
        return;
    const Qt::KeyboardModifiers m = NukGrid3->MouseDownShift;
    if (!(m & Qt::ControlModifier))
        return;
    // The bill's totals follow the cells written, also when a row refused.
    struct Totals
    {
        TMain &m;
        ~Totals()
        {
            GuardedCall([this] { DM->ShowDivTotals(DM->DivSpFilterKey, m.SelectedBill); });
        }
    } totals{m_main};
    if ((m & Qt::ShiftModifier) && !TrackBar3->isHidden())
        fillMatrixColumnLater(column.FieldName, false);
    else if (m & Qt::ShiftModifier)
        FillMatrixColumn(column.FieldName, false);
    else
        DM->SetSpaceCompletionCell(column.FieldName, false);
    // Stops the grid from also treating the click as its own, for example to select or edit the
    // cell.
    throw NukAbort();
}

// Ctrl+Shift+Delete clears the selected column for all items. The key is taken even when the
// column turns out to be read-only, so that the grid does not act on it in another way.
void TDivPage::NukGrid3KeyDown(int &key, Qt::KeyboardModifiers modifiers)
{
    if (key != Qt::Key_Delete || (modifiers & ~Qt::KeypadModifier) != (Qt::ControlModifier | Qt::ShiftModifier))
        return;
    key = 0;
    TnukColumn *column = NukGrid3->SelectedColumn();
    const TField *field = NukGrid3->SelectedField();
    if (!DM || NukGrid3->ReadOnly || !column || column->ReadOnly || !field || field->ReadOnly)
        return;
    if (!TrackBar3->isHidden()) {
        fillMatrixColumnLater(column->FieldName, true);
        return;
    }
    // The field name is copied into the lambda because the fill may rebuild the columns and leave
    // the column pointer dangling. Two separate guards let the totals be refreshed even when the
    // fill fails.
    GuardedCall([this, name = column->FieldName] { FillMatrixColumn(name, true); }, objectName());
    GuardedCall([this] { DM->ShowDivTotals(DM->DivSpFilterKey, m_main.SelectedBill); }, objectName());
}

// The field name is taken by value, as the column it came from may be gone when the timer fires.
// The page is the timer's context, so a page destroyed meanwhile gets no call, and the data module
// is checked again for the same reason.
void TDivPage::fillMatrixColumnLater(const QString &fieldName, bool clear)
{
    // A fill over several pages builds the matrix again (its grid columns
    // with it): after the grid's own click or key handling is done.
    QTimer::singleShot(0, this, [this, name = fieldName, clear] {
        if (!DM)
            return;
        GuardedCall([&] { FillMatrixColumn(name, clear); }, objectName());
        GuardedCall([this] { DM->ShowDivTotals(DM->DivSpFilterKey, m_main.SelectedBill); }, objectName());
    });
}

// Writes or clears one space column for the items and returns how many rows refused; a closed
// matrix gives 0. Declaration order matters here: the message list is given back before the whole
// matrix is dropped, so notices from the rebuild do not go into the local list.
int TDivPage::FillMatrixColumn(const QString &column, bool clear)
{
    TDataSet *rows = DM->Tb_DivSp;
    if (!rows->Active())
        return 0;
    const QString fieldName = column; // the grid's column goes with a new build
    // The fill reaches every item the conditions pass: over several pages
    // of items the matrix is built whole for it (its columns stay those of
    // the page of spaces), and the page of the current item built again
    // after.
    const TWholeMatrixWhile whole(objectName(), !TrackBar3->isHidden());
    // Each refusal's notice is kept for the one report at the end.
    QStringList reasons;
    QStringList *const outer = m_main.CollectedMessages;
    m_main.CollectedMessages = &reasons;
    // CollectedMessages points to a local list, so it must be set back before the function ends,
    // by an exception as well, or it would dangle. The earlier value is kept because a caller may
    // be collecting too.
    struct Back
    {
        TMain &m;
        QStringList *o;
        ~Back() { m.CollectedMessages = o; }
    } back{m_main, outer};
    // Cells whose space the item is not in are no refusals; a refused row
    // keeps its value.
    const int refused = DM->SetSpaceCompletionColumn(fieldName, clear, reasons);
    rows->First();
    // Set back already here, ahead of the report, so that the message below is not collected into
    // the very list it is made from.
    m_main.CollectedMessages = outer;
    if (refused > 0) {
        // Many rows tend to be refused for one reason; each different text is listed once under
        // the count.
        reasons.removeDuplicates();
        ShowMsg(LangText(QStringLiteral("%1 rows were not updated.").arg(refused),
                         QStringLiteral("%1 שורות לא עודכנו.").arg(refused))
                + (reasons.isEmpty() ? QString() : QStringLiteral("\n") + reasons.join(QLatin1Char('\n'))));
    }
    return refused;
}

// The shown code "12.3.45" is measured as "00.0.00", so the width does not depend on which digits
// the current row has. It is never under 95 pixels, and 12 are added for the padding.
int TDivPage::codeColumnWidth(const TField &code) const
{
    // The contract's codes share one layout: the shown code with its digits
    // at their widest, and the cell's padding, never cut.
    QString shown = code.DisplayText();
    for (QChar &c : shown)
        if (c.isDigit())
            c = QLatin1Char('0');
    return qMax(95, QFontMetrics(NukGrid3->font()).horizontalAdvance(shown) + 12);
}

// Fits the grid to a newly built matrix: the columns come from the dataset's visible fields, the
// group headers from the captions and positions passed in. Both are rebuilt only when something
// differs or the caller forces it, so going through pages with the same fields keeps the columns
// as they stand.
void TDivPage::SetUpReportMatrix(TDataSet &matrix, const QStringList &captions, const QString &positions,
                                 bool rebuildPanels)
{
    QStringList fields;
    for (int i = 0; i < matrix.FieldCount(); ++i)
        if (matrix.Fields(i).Visible)
            fields << matrix.Fields(i).FieldName();
    QStringList shownNow;
    for (int c = 0; c < NukGrid3->ColumnCount(); ++c)
        shownNow << NukGrid3->Columns(c).FieldName;
    // Names and order both count in the comparison, so the same fields in another order also lead
    // to new columns.
    if (rebuildPanels || shownNow != fields) {
        {
            // The batch object covers clearing and adding as one change; its block closes before
            // ApplyColumns() is called.
            TNukGrid::ColumnBatch batch(*NukGrid3);
            NukGrid3->ClearColumns();
            for (int i = 0; i < matrix.FieldCount(); ++i) {
                const TField &f = matrix.Fields(i);
                if (!f.Visible)
                    continue;
                const bool code = f.FieldName().compare(QLatin1String("Sa"), Qt::CaseInsensitive) == 0;
                // Spaces get a fixed 60 and the code its measured width. Others take 7 pixels per
                // character, held between 30 and 240: a display width of 10 gives 70, 50 gives 240
                // and 2 gives 30. A field without a display width gets 70.
                const int width = SpaceColumnNumber(f.FieldName()) > 0 ? 60
                                  : code                        ? codeColumnWidth(f)
                                  : f.DisplayWidth > 0          ? qBound(30, f.DisplayWidth * 7, 240)
                                                                : 70;
                NukGrid3->AddColumn(f.FieldName(), f.DisplayLabel, width);
            }
        }
        NukGrid3->ApplyColumns();
    }
    m_matrixCaptions = captions;
    m_matrixPositions = positions;
    // Hidden fields got no grid column above, so each column that exists is marked as shown.
    QList<bool> shownField;
    for (int c = 0; c < NukGrid3->ColumnCount(); ++c)
        shownField << true;
    QStringList groupCaptions;
    QString starts;
    TBoqPage::MatrixHeaderGroups(captions, positions, shownField, groupCaptions, starts);
    const QString joined = groupCaptions.join(QLatin1Char(';'));
    // When the groups are the same as before, the existing panels are only lined up with the
    // columns again instead of being made anew.
    if (rebuildPanels || joined != NukGrid3->ColumnGroupCaptions() || starts != NukGrid3->ColumnGroupStarts())
        NukGrid3->BuildSummaryPanels(NukGrid3Head, joined, starts);
    else
        NukGrid3->PlaceSummaryPanels();
}

/*
 * Builds and runs the contracts window: a top bar with project and contract boxes, a record
 * toolbar, and a page control whose pages share the data module's datasets. RunMainWindow creates
 * the controls once; the first show then applies the rights, opens the data and picks the starting
 * project. A change of project leads into a change of contract, which hides the pages, reopens the
 * filter lists, lets the data module reload and shows the pages again. Leaving a page posts the
 * row in edit and remembers the current item, and entering one activates the object behind that
 * page.
 */
#include "Main.h"
#include "BoqPage.h"
#include "DivPage.h"
#include "ComparisonPage.h"
#include "CostAnalysisPage.h"

#include "ContractPage.h"
#include "FrameworkBillsPage.h"
#include "BillsPage.h"
#include "ContractTools.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/ReportQuantityUpdates.h"
#include <QMenu>
#include "HkpTpr.h"
#include "HlpPr.h"
#include "PageControl.h"
#include "SubprojectPage.h"

#include "business/CustomerNumber.h"
#include "business/UserSession.h"
#include "core/data/AppNuk.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/dms/NukHttp.h"
#include "core/lib/ControlHelpers.h"
#include "core/lib/IndexServiceHttp.h"
#include "core/lib/MddLib.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ProgramParams.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/Splash.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"
#include "platform/base/UrlProtocol.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukListBox.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/login/SecurityForm.h"
#include "dizidu/contracts/Contractors.h"
#include "dizidu/contracts/Resources.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/RecordToolbarBinding.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabBar>
#include <QUrl>
#include <QVBoxLayout>

// The first window constructed takes this pointer and its destructor gives it back; a second
// window does not replace it.
TMain *Main = nullptr;

namespace {

// One list for the whole program, made on first use. The entries are QPointers, so a window
// destroyed elsewhere reads as null instead of dangling; such null entries stay in the list and
// are skipped when it is walked.
QList<QPointer<QWidget>> &blockingWindows()
{
    static QList<QPointer<QWidget>> list;
    return list;
}

// The column and its field must both allow typing: a visible column of width 0, or one with no
// field behind it, is refused. The rights rules can set either ReadOnly flag, so a cell locked by
// a right is passed over here too.
bool editableCell(const TnukColumn &column)
{
    const TField *field = column.Field();
    return column.Visible && column.Width > 0 && !column.ReadOnly && field && !field->ReadOnly;
}

// A row added by "חדש" is typed into at once, from the first cell that can
// be typed into, wherever the grid stood before; a cell the row's own rules
// chose while it was added (the grid's selection moved) stays.
struct TGridBeforeNew
{
    QPointer<TNukGrid> grid;
    int selected;
};

// Called before the insert, because startAtFirstEditableCell compares against the selection as it
// stood then. Hidden and read-only grids are left out, so a grid on a page that is not on screen
// does not have its selection moved.
QList<TGridBeforeNew> gridsShowing(QWidget &window, const TDataSource &source)
{
    QList<TGridBeforeNew> grids;
    for (TNukGrid *grid : window.findChildren<TNukGrid *>())
        if (grid->DataSource() == &source && grid->isVisible() && !grid->ReadOnly)
            grids << TGridBeforeNew{grid, grid->SelectedIndex()};
    return grids;
}

// Takes the records made before the insert. A grid whose selection differs now is left alone;
// otherwise its first editable column is selected and the grid gets the focus. With the columns
// code (read-only), a hidden one and name, a grid that stood on column 0 goes to column 2. When
// several grids show the same source, the last one with an editable column keeps the focus.
void startAtFirstEditableCell(const QList<TGridBeforeNew> &grids)
{
    for (const TGridBeforeNew &g : grids) {
        if (!g.grid || g.grid->SelectedIndex() != g.selected)
            continue;
        for (int i = 0; i < g.grid->ColumnCount(); ++i) {
            if (editableCell(g.grid->Columns(i))) {
                g.grid->SetSelectedIndex(i);
                g.grid->setFocus();
                break;
            }
        }
    }
}

// The price-index service over the program's HTTP client.
class TNukHttpIndexClient : public TIndexServiceClient
{
public:
    QByteArray GetText(const QString &url) override { return m_http.GetText(url).toUtf8(); }

private:
    TNukHttp m_http;
};

// The rights and settings the login and the settings row give.
class TLoginRightsContext : public TRightsContext
{
public:
    explicit TLoginRightsContext(TContractsUi &ui) : m_ui(ui) {}
    bool HasRight(const QString &column) override { return m_ui.HasRight(DM->DB, column); }
    bool IsSuperUser() override { return SecurityForm && SecurityForm->IsSuperUser(); }
    int Customer() override { return GetCustomerNumber(DM->DB); }
    bool SetupFlag(const QString &column) override
    {
        return SelectBoolean(DM->DB, QStringLiteral("SELECT %1 AS Result FROM Setup").arg(column));
    }

private:
    TContractsUi &m_ui;
};

// The object name matters beyond debugging: findTarget looks widgets up by it for the rights
// rules, so renaming a button detaches it from the rules that name it.
QPushButton *speedButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new TSpeedButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// A missing dataset, a closed one, an empty one and an unknown field all give an empty string.
// Callers therefore cannot tell an empty field from no row at all, and a comparison of two such
// texts treats both alike.
QString fieldText(TDataSet *ds, const char *field)
{
    if (!ds || !ds->Active() || ds->IsEmpty())
        return {};
    TField *f = ds->FindField(QLatin1String(field));
    return f ? f->AsString() : QString();
}

// The flag is an integer column: null and 0 are false, any other value, 1 or -1 alike, is true. A
// closed or empty dataset also gives false, so with no current contract ApplyContractLayout takes
// its non-framework branch.
bool fieldFlag(TDataSet *ds, const char *field)
{
    if (!ds || !ds->Active() || ds->IsEmpty())
        return false;
    TField *f = ds->FindField(QLatin1String(field));
    return f && !f->IsNull() && f->AsInteger() != 0;
}

// The production form's quantity updates of a final bill, for all items,
// approved percent considered, by the contract tools of the program's module.
class TMainReportQuantities final : public TReportQuantityUpdates
{
public:
    void UpdateContractQuantitiesFromReports() override { TContractTools(*DM).UpdateContractQtyFromReports({}, true); }
    void UpdateControlQuantitiesFromReports() override
    {
        TContractTools(*DM).UpdateControlQtyFromReports({}, true, true);
    }
};

} // namespace

// Only names the window and registers it in Main. The controls are built in FormCreate, so code
// that reaches the window before that finds no pages to work on.
TMain::TMain(OrdersProgram::TSupplierItemSearch &supplierSearch, QWidget *parent)
    : QMainWindow(parent), m_supplierSearch(supplierSearch)
{
    setObjectName(QStringLiteral("Main"));
    if (!::Main)
        ::Main = this;
}

TMain::~TMain()
{
    // The toolbar was given this window in FormCreate and would otherwise keep a pointer to a
    // destroyed object.
    if (DM)
        DM->Toolbar->SetRecordToolbar(nullptr);
    if (::Main == this)
        ::Main = nullptr;
}

// An installed RunStartWindow takes over after the controls are created, and its result is
// returned; this window is then not shown here. Otherwise the window is maximized, and the event
// loop is entered only when RunsMessageLoop is set. With it clear the call returns 0 at once,
// while the window is still open.
int TMain::RunMainWindow()
{
    FormCreate();
    if (RunStartWindow)
        return RunStartWindow(*this);
    showMaximized();
    if (!RunsMessageLoop)
        return 0;
    return QApplication::exec();
}

// ------------------------------------------------------------------ creation

void TMain::FormCreate()
{
    if (m_created)
        return;
    // Set before the controls exist, so that a nested call cannot build them twice.
    // ApplyContractLayout and PageControl1Change test the same flag and do nothing before this
    // point.
    m_created = true;
    setWindowTitle(LangText("Contracts", "תת פרויקט"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    // The top bar and the pages scroll when the screen is smaller than what
    // they need: the window then never asks for more than the screen, and
    // never grows past it, whatever a page shows.
    PageArea = new QScrollArea(this);
    PageArea->setObjectName(QStringLiteral("PageArea"));
    PageArea->setFrameShape(QFrame::NoFrame);
    PageArea->setWidgetResizable(true);
    // A click on the bar's buttons leaves the focus where it was: the record
    // toolbar acts on the grid or box the user was in.
    PageArea->setFocusPolicy(Qt::NoFocus);
    setCentralWidget(PageArea);
    auto *central = new QWidget(PageArea);
    central->setObjectName(QStringLiteral("Central"));
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildTopPanel();
    layout->addWidget(Panel1);
    // The order of the build calls counts: the page objects made further down are handed pages and
    // grids such as TabHH and NukGrid5, which are created here.
    buildPages();
    BuildSettingsPage();
    BuildComparisonPage();
    BuildCostAnalysisPage();
    layout->addWidget(PageControl1, 1);
    PageArea->setWidget(central);
    // bill-of-quantities page (i30-boq)
    BoqPage = new TBoqPage(*this);
    // The steps run at the end of ApplyContractLayout in the order they were added, after the page
    // controls' signals are unblocked. This one comes before the execution-report step.
    ContractLayoutSteps.push_back([this] {
        ArrangeBoQTabs();
        // Every contract opens with the levels summary closed.
        SetSummaryPanel(true);
    });
    if (DM)
        ContractPage = new TContractPage(*this, *TabHoz);
    // framework bills page
    if (DM) {
        FrameworkBillsPage = new TFrameworkBillsPage(*this, *TabHeshMisgeret, *NukGrid20);
        PageControl1->setTabToolTip(PageControl1->indexOf(TabHeshMisgeret), QString());
    }
    // bills page
    if (DM) {
        BillsPage = new TBillsPage(*this, *TabHH, *NukGrid5);
        PageControl1->setTabToolTip(PageControl1->indexOf(TabHH), QString());
        // Static because the data module keeps a pointer to it, so the object must outlive this
        // function. It has no fields: each update makes its own TContractTools.
        static TMainReportQuantities reportQuantities;
        DM->ReportQuantityUpdates = &reportQuantities;
        if (InstallBillServices)
            InstallBillServices();
    }
    // execution-report page
    DivPage = new TDivPage(*this);
    ContractLayoutSteps.push_back([this] {
        // Without a current contract the condition is false, and IsSpaceContract is not asked at
        // all, because the tests before it end the expression.
        ShowExecutionReportLayout(DM && DM->Tb_Tpr->Active() && !DM->Tb_Tpr->IsEmpty() && DM->IsSpaceContract());
    });
    buildMenus();
    // The bill-approval window on this window's contract, among the
    // special functions, when the program installed it.
    if (auto *special = MainMenu1 ? MainMenu1->findChild<QMenu *>(QStringLiteral("N48")) : nullptr;
        special && ShowBillApprovalFor) {
        QAction *item = special->addAction(LangText("Bills Approval", "אישור חשבונות"));
        item->setObjectName(QStringLiteral("N147_Contract"));
        connect(item, &QAction::triggered, this, [this] {
            GuardedCall([] {
                if (DM->TotalsStale)
                    DM->UpdateTotHozMeudkan();
                ShowBillApprovalFor(CurrentText(DM->Tb_Tpr, "Pr"), CurrentText(DM->Tb_Tpr, "Tpr"));
            }, objectName());
        });
    }
    // The charges summary, when the program installed it.
    for (const auto &[name, contractMode] : {std::pair{"N157", false}, std::pair{"N162", true}}) {
        // Both items open the same summary in a different mode. N157 passes false and needs no
        // contract; N162 passes true and does nothing while the contract list is closed or empty.
        // The hook is tested here, so installing it later leaves both items unconnected.
        QAction *item = MenuItem(QLatin1String(name));
        if (!item || !ShowChargesSummary)
            continue;
        MakeAvailable(item);
        // A plain copy, because a structured binding cannot be captured by a lambda before C++20.
        const bool mode = contractMode;
        connect(item, &QAction::triggered, this, [this, mode] {
            GuardedCall([mode] {
                if (!mode || (DM->Tb_Tpr->Active() && !DM->Tb_Tpr->IsEmpty()))
                    ShowChargesSummary(mode);
            }, objectName());
        });
    }
    BuildTotalsPanel();
    BuildTenderTools();
    BuildContractTools();
    // Out of sight: it holds the focus when no field should.
    DumyFocus = new QLineEdit(central);
    DumyFocus->setObjectName(QStringLiteral("DumyFocus"));
    DumyFocus->setGeometry(-500, 0, 20, 20);
    DumyFocus->installEventFilter(this);

    // Stays false until firstShow has the data open. FormShow reads it to tell the first show from
    // later ones, and ApplyContractLayout passes its opposite on to SetTabVisible.
    Initialised = false;
    RefreshBoxesOnActivate = false;
    FillAvailableScreen(this);
    // Silently, because the change handler would open tables and activate pages before firstShow
    // has prepared the data.
    PageControl1->SetActivePageSilently(TabPratim);
    if (QAction *n33 = MenuItem(QStringLiteral("N33")))
        n33->setText(LangText("החלף שפת ממשק לעברית", "Change Interface To English"));
    if (DM)
        DM->Toolbar->SetRecordToolbar(this);
    // A missing value is written with its default, so the option shows it.
    WriteHashvaaInBlack(ReadHashvaaInBlack());
    LoadBillGridView();
    RegisterNuk1Protocol();
    if (!HebrewInterface)
        ApplyEnglishCaptions();
}

bool TMain::ReadHashvaaInBlack()
{
    return NukSettings::value(QStringLiteral("DMS"), QStringLiteral("HashvaaInBlack")).toBool();
}

void TMain::WriteHashvaaInBlack(bool value)
{
    NukSettings::setValue(QStringLiteral("DMS"), QStringLiteral("HashvaaInBlack"), value);
}

// Restores CheckBox4 to CheckBox7 from the settings HHGridView4 to HHGridView7; a setting that is
// missing counts as checked. Signals are blocked, so the boxes take their state without acting as
// if the user had clicked them.
void TMain::LoadBillGridView()
{
    for (int n = 4; n <= 7; ++n) {
        const QString name = QStringLiteral("CheckBox") + QString::number(n);
        if (auto *box = findChild<QCheckBox *>(name)) {
            const QSignalBlocker block(box);
            box->setChecked(
                NukSettings::value(QStringLiteral("DMS"), QStringLiteral("HHGridView") + QString::number(n), true).toBool());
        }
    }
}

// Creates the bar's controls and wires their handlers. The boxes do not need a data module to be
// built: without DM only their lookup fields and datasets are left unset.
void TMain::buildTopPanel()
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(53);
    Panel1->setFrameShape(QFrame::StyledPanel);
    auto *row = new QHBoxLayout(Panel1);
    row->setContentsMargins(4, 2, 4, 2);

    // Added first, so it stands at the reading start: right in Hebrew.
    Panel16 = new QFrame(Panel1);
    Panel16->setObjectName(QStringLiteral("Panel16"));
    auto *boxes = new QHBoxLayout(Panel16);
    boxes->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel(LangText("Project", "פרויקט"), Panel16);
    Label1->setObjectName(QStringLiteral("Label1"));
    NukListBoxNoDb1 = new TNukListBoxNoDb(Panel16);
    NukListBoxNoDb1->setObjectName(QStringLiteral("NukListBoxNoDb1"));
    // The boxes give way on a small screen rather than push the bar past it.
    NukListBoxNoDb1->setMinimumWidth(110);
    NukListBoxNoDb1->setMaximumWidth(220);
    NukListBtn1 = new TNukListBtn(Panel16);
    NukListBtn1->setObjectName(QStringLiteral("NukListBtn1"));
    NukListBtn1->SetNukboxNoDb(NukListBoxNoDb1);
    NukListBtn1->setFixedWidth(28);
    Label2 = new QLabel(LangText("Contract", "תת פרויקט"), Panel16);
    Label2->setObjectName(QStringLiteral("Label2"));
    NukListBoxNoDb2 = new TNukListBoxNoDb(Panel16);
    NukListBoxNoDb2->setObjectName(QStringLiteral("NukListBoxNoDb2"));
    NukListBoxNoDb2->setMinimumWidth(110);
    NukListBoxNoDb2->setMaximumWidth(220);
    NukListBtn2 = new TNukListBtn(Panel16);
    NukListBtn2->setObjectName(QStringLiteral("NukListBtn2"));
    NukListBtn2->SetNukboxNoDb(NukListBoxNoDb2);
    NukListBtn2->setFixedWidth(28);
    Label56 = new QLabel(LangText("Contractor", "שם הקבלן"), Panel16);
    Label56->setObjectName(QStringLiteral("Label56"));
    Edit14 = new QLineEdit(Panel16);
    Edit14->setObjectName(QStringLiteral("Edit14"));
    Edit14->setReadOnly(true);
    Edit14->setFocusPolicy(Qt::NoFocus);
    Edit14->setMinimumWidth(90);
    Edit14->setMaximumWidth(180);
    for (QWidget *w : {static_cast<QWidget *>(Label1), static_cast<QWidget *>(NukListBoxNoDb1),
                       static_cast<QWidget *>(NukListBtn1), static_cast<QWidget *>(Label2),
                       static_cast<QWidget *>(NukListBoxNoDb2), static_cast<QWidget *>(NukListBtn2),
                       static_cast<QWidget *>(Label56), static_cast<QWidget *>(Edit14)})
        boxes->addWidget(w);

    Panel15 = new QFrame(Panel16);
    Panel15->setObjectName(QStringLiteral("Panel15"));
    auto *record = new QHBoxLayout(Panel15);
    record->setContentsMargins(8, 0, 0, 0);
    SpeedButton1 = speedButton(Panel15, "SpeedButton1", LangText("New", "חדש"));
    SpeedButton3 = speedButton(Panel15, "SpeedButton3", LangText("Edit", "עדכן"));
    SpeedButton4 = speedButton(Panel15, "SpeedButton4", LangText("Delete", "מחק"));
    SpeedButton2 = speedButton(Panel15, "SpeedButton2", HebrewInterface ? QStringLiteral("בטל") : QString());
    SpeedButton5 = speedButton(Panel15, "SpeedButton5", HebrewInterface ? QStringLiteral("שמור") : QString());
    SpeedButton2->setToolTip(LangText("Cancel", "בטל"));
    SpeedButton5->setToolTip(LangText("Save", "שמור"));
    // Save and Cancel carry their glyphs in both languages: in English the
    // glyph is all the button shows.
    SpeedButton2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    SpeedButton5->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    for (QPushButton *b : {SpeedButton1, SpeedButton3, SpeedButton4, SpeedButton2, SpeedButton5}) {
        // A hidden button keeps its room: the boxes beside the bar do not
        // move when Save and Cancel come and go.
        QSizePolicy policy = b->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        b->setSizePolicy(policy);
        record->addWidget(b);
    }
    connect(SpeedButton1, &QPushButton::clicked, this, Guarded([this] { toolbarClick(Action::New); }));
    connect(SpeedButton3, &QPushButton::clicked, this, Guarded([this] { toolbarClick(Action::Update); }));
    connect(SpeedButton4, &QPushButton::clicked, this, Guarded([this] { toolbarClick(Action::Delete); }));
    connect(SpeedButton2, &QPushButton::clicked, this, Guarded([this] { toolbarClick(Action::Cancel); }));
    connect(SpeedButton5, &QPushButton::clicked, this, Guarded([this] { toolbarClick(Action::Save); }));
    boxes->addWidget(Panel15);
    // The room the bar has goes to the three boxes, up to their widths; the
    // rest stays empty after the record toolbar.
    for (QWidget *box : {static_cast<QWidget *>(NukListBoxNoDb1), static_cast<QWidget *>(NukListBoxNoDb2),
                         static_cast<QWidget *>(Edit14)})
        boxes->setStretchFactor(box, 2);
    boxes->addStretch(1);
    row->addWidget(Panel16, 1);

    SpeedButton9 = speedButton(Panel1, "SpeedButton9", LangText("Print", "הדפס"));
    SpeedButton43 = speedButton(Panel1, "SpeedButton43", LangText("Tools", "כלים"));
    SpeedButton39 = speedButton(Panel1, "SpeedButton39", LangText("Add Item Wizard", "אשף הוספת סעיף"));
    SpeedButton24 = speedButton(Panel1, "SpeedButton24", QStringLiteral("?"));
    SpeedButton53 = speedButton(Panel1, "SpeedButton53", LangText("Refresh", "רענן נתונים"));
    SpeedButton6 = speedButton(Panel1, "SpeedButton6", LangText("Exit", "יציאה"));
    for (QPushButton *b : {SpeedButton9, SpeedButton43, SpeedButton39, SpeedButton24, SpeedButton53, SpeedButton6})
        row->addWidget(b);
    connect(SpeedButton39, &QPushButton::clicked, this, Guarded([this] { OpenNewItemWizard(); }));
    connect(SpeedButton43, &QPushButton::clicked, this, Guarded([this] {
                // The offset is the button's height both ways, so the menu opens just under the
                // button and the same distance in from its left edge: for a height of 28, at (28,
                // 28) within the button's coordinates.
                const QPoint at = SpeedButton43->mapToGlobal(QPoint(SpeedButton43->height(), SpeedButton43->height()));
                ToolsMenu->popup(at);
            }));
    connect(SpeedButton24, &QPushButton::clicked, this, Guarded([this] { N27Click(); }));
    // The print menu of the page shown; the pages whose prints come later
    // say so.
    connect(SpeedButton9, &QPushButton::clicked, this, Guarded([this] { SpeedButton9Click(); }));
    connect(SpeedButton53, &QPushButton::clicked, this, Guarded([this] { SpeedButton53Click(); }));
    connect(SpeedButton6, &QPushButton::clicked, this, [this] { close(); });

    NukListBoxNoDb1->OnChange = [this](TNukListBoxNoDb &) { NukListBoxNoDb1Change(); };
    NukListBoxNoDb2->OnChange = [this](TNukListBoxNoDb &) { NukListBoxNoDb2Change(); };
    NukListBoxNoDb1->BeforeHelpListOpen = [](TNukListBoxNoDb &) {};
    NukListBoxNoDb1->AfterHelpListClosed = [this](TNukListBoxNoDb &) {
        if (NukListBoxNoDb2->text() != fieldText(DM->Tb_Tpr, "Teur"))
            NukListBoxNoDb2->OpenAndRefresh();
    };
    NukListBoxNoDb2->BeforeHelpListOpen = [this](TNukListBoxNoDb &) {
        // Both values are for contractPickClosed: the flag says that a pick is still open, the
        // code which contract it began with.
        m_contractPickActive = true;
        ContractBeforePick = fieldText(DM->Tb_Tpr, "Tpr");
    };
    NukListBoxNoDb2->AfterHelpListClosed = [this](TNukListBoxNoDb &) { contractPickClosed(); };
    if (DM) {
        NukListBoxNoDb1->LookupCod = QStringLiteral("Pr");
        NukListBoxNoDb1->LookupTeur = QStringLiteral("Teur");
        NukListBoxNoDb1->DisplayFields = QStringLiteral("Pr;Teur");
        NukListBoxNoDb1->DisplayFieldsWidth = QStringLiteral("80;250");
        NukListBoxNoDb1->SetLookupField(QStringLiteral("Teur"));
        NukListBoxNoDb1->SetLookupDataset(DM->Tb_Pr);
        NukListBoxNoDb2->LookupCod = QStringLiteral("Tpr");
        NukListBoxNoDb2->LookupTeur = QStringLiteral("Teur");
        NukListBoxNoDb2->DisplayFields = QStringLiteral("Tpr;Teur;Hoz_KblName");
        NukListBoxNoDb2->DisplayFieldsWidth = QStringLiteral("80;250;150");
        NukListBoxNoDb2->SetLookupField(QStringLiteral("Teur"));
        NukListBoxNoDb2->SetLookupDataset(DM->Tb_Tpr);
    }
}

void TMain::buildPages()
{
    PageControl1 = new TPageControl(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->tabBar()->setExpanding(false);
    struct PageDef { TSubprojectPage *TMain::*member; const char *name, *english, *hebrew; };
    const PageDef defs[] = {
        {&TMain::TabPratim, "TabPratim", "Properties", "הגדרות"},
        {&TMain::TabKK, "TabKK", "Quantities List", "כתב כמויות"},
        {&TMain::TabHoz, "TabHoz", "Terms", "חוזה"},
        {&TMain::TabDiv, "TabDiv", "Progress Report", "דיווח ביצוע"},
        {&TMain::TabHH, "TabHH", "Bills", "חשבונות"},
        {&TMain::TabBpraz, "TabBpraz", "Estimating", "תחשיב"},
        {&TMain::TabHeshMisgeret, "TabHeshMisgeret", "Framework Bills", "חשבונות מסגרת"},
        {&TMain::TabHashvaa, "TabHashvaa", "Proposals Comparison", "השוואת הצעות"},
        {&TMain::Tab_B2B, "Tab_B2B", "Back to Back", "Back to Back"},
    };
    const QString later = LangText("This page is not available yet", "דף זה אינו זמין עדיין");
    for (const PageDef &d : defs) {
        auto *page = new TSubprojectPage(QLatin1String(d.name), QString::fromUtf8(d.english),
                                         QString::fromUtf8(d.hebrew), PageControl1);
        this->*d.member = page;
        PageControl1->addTab(page, page->Caption());
        PageControl1->setTabToolTip(PageControl1->indexOf(page), later);
    }
    // The two-view pages keep their inner page controls, so the views can be
    // told apart before their grids exist.
    auto inner = [this](TSubprojectPage *page, TPageControl *&control, const char *name, QWidget *&regular,
                        const char *regularName, QWidget *&matrix, const char *matrixName) {
        control = new TPageControl(page->Content);
        control->setObjectName(QLatin1String(name));
        regular = new QWidget(control);
        regular->setObjectName(QLatin1String(regularName));
        matrix = new QWidget(control);
        matrix->setObjectName(QLatin1String(matrixName));
        control->addTab(regular, LangText("Normal View", "מבט רגיל"));
        control->addTab(matrix, LangText("Matrix View", "מבט מטריצה"));
        page->ContentLayout->addWidget(control);
        // The views' page control reports to the same handlers as the main one, so switching from
        // the regular view to the matrix posts the row in edit, keeps the item and activates the
        // new view just as a switch of pages does. The main page control is passed as the sender,
        // which makes it count as a user's switch.
        control->OnChanging = [this](QWidget *leaving) { return PageControl1Changing(leaving); };
        control->OnChange = [this] { PageControl1Change(PageControl1); };
    };
    inner(TabKK, PageControlKK, "PageControlKK", TabKK_Ragil, "TabKK_Ragil", TabKK_Sp, "TabKK_Sp");
    inner(TabDiv, PageControlDiv, "PageControlDiv", TabDiv_Ragil, "TabDiv_Ragil", TabDiv_Sp, "TabDiv_Sp");

    // The bills page: its grid (whose approval columns the first show adds),
    // the view options and the control tab.
    NukGrid5 = new TNukGrid(TabHH->Content);
    NukGrid5->setObjectName(QStringLiteral("NukGrid5"));
    if (DM)
        NukGrid5->SetDataSource(DM->Ds_HH);
    TabHH->ContentLayout->addWidget(NukGrid5, 1);
    auto *views = new QGroupBox(LangText("Display", "תצוגה"), TabHH->Content);
    views->setObjectName(QStringLiteral("GroupBox22"));
    auto *viewRow = new QHBoxLayout(views);
    const char *viewNames[][3] = {{"CheckBox4", "Accountancy info", "נתוני הנהח\"ש"},
                                  {"CheckBox5", "Remarks", "הערות"},
                                  {"CheckBox6", "linkage", "הצמדה"},
                                  {"CheckBox7", "Bill info", "פרטי חשבון"}};
    for (const auto &v : viewNames) {
        auto *box = new QCheckBox(LangText(v[1], v[2]), views);
        box->setObjectName(QLatin1String(v[0]));
        viewRow->addWidget(box);
    }
    TabHH->ContentLayout->addWidget(views);
    auto *billPages = new TPageControl(TabHH->Content);
    billPages->setObjectName(QStringLiteral("PageControl5"));
    const char *billPageNames[][3] = {{"TabSheet3", "Payments", "תשלומים"},
                                      {"TabSheet4", "Files", "קבצים"},
                                      {"TabSheet5", "Control", "בקרה"},
                                      {"TabSheet6", "Approvals Log", "לוג אישורים"}};
    for (const auto &p : billPageNames) {
        auto *w = new QWidget(billPages);
        w->setObjectName(QLatin1String(p[0]));
        billPages->addTab(w, LangText(p[1], p[2]));
    }
    TabHH->ContentLayout->addWidget(billPages);
    NukGrid20 = new TNukGrid(TabHeshMisgeret->Content);
    NukGrid20->setObjectName(QStringLiteral("NukGrid20"));
    if (DM)
        NukGrid20->SetDataSource(DM->Ds_HHFW);
    TabHeshMisgeret->ContentLayout->addWidget(NukGrid20, 1);
    // The back-to-back page: every expense contract of the project, with
    // the loading percent and the bill text the items of this contract's
    // bills take it with (its rows are written by the data module).
    auto *b2b = new TNukGrid(Tab_B2B->Content);
    b2b->setObjectName(QStringLiteral("NukGrid31"));
    if (DM)
        b2b->SetDataSource(DM->DS_B2B);
    const struct
    {
        const char *field, *english, *hebrew;
        int width;
        bool readOnly;
    } b2bColumns[] = {
        {"TprKbl", "Contract", "תת פרויקט", 80, true},
        {"TeurTprKbl", "Description", "תאור", 220, true},
        {"Hoz_KblName", "Contractor", "קבלן", 180, true},
        {"AhuzTosefet", "Loading %", "% העמסה", 80, false},
        {"Teur", "Description in bill", "תאור בחשבון", 320, false},
    };
    for (const auto &c : b2bColumns)
        b2b->AddColumn(QLatin1String(c.field), LangText(c.english, c.hebrew), c.width).ReadOnly = c.readOnly;
    Tab_B2B->ContentLayout->addWidget(b2b, 1);

    // Tab_B2B is complete as built above, so it alone is left out here and has its tooltip
    // cleared.
    for (TSubprojectPage *page : Pages())
        if (page != Tab_B2B)
            page->SetNotAvailable(later);
    PageControl1->setTabToolTip(PageControl1->indexOf(Tab_B2B), QString());

    PageControl1->OnChanging = [this](QWidget *leaving) { return PageControl1Changing(leaving); };
    PageControl1->OnChange = [this] { PageControl1Change(PageControl1); };
}

// Follows the order of the tabs in buildPages. A page added there belongs here too, or the loops
// over Pages() pass it by.
QList<TSubprojectPage *> TMain::Pages() const
{
    return {TabPratim, TabKK, TabHoz, TabDiv, TabHH, TabBpraz, TabHeshMisgeret, TabHashvaa, Tab_B2B};
}

// ------------------------------------------------------------------ showing

void TMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimized window is
    // restored. Only a show made by the program itself goes on to FormShow.
    if (!event->spontaneous())
        GuardedCall([this] { FormShow(true); }, objectName());
}

// The first pass runs firstShow; later ones only reload the current contract. If firstShow throws
// before it sets Initialised, the next show starts the whole opening again.
void TMain::FormShow(bool fromShowEvent)
{
    if (AppObjectExists() && AppObject()->StartAborted)
        return;
    if (!DM)
        return;
    if (fromShowEvent)
        FocusIfShown(NukListBoxNoDb1);
    if (Initialised) {
        NukListBoxNoDb2Change();
        return;
    }
    // Disabled while the data opens, so that no click or key reaches half-opened pages. The catch
    // enables it again, or an error would leave a window that takes no input.
    setEnabled(false);
    try {
        firstShow();
    } catch (...) {
        setEnabled(true);
        throw;
    }
    setEnabled(true);
}

// The rights are applied before the lookup queries and the first project open, so those datasets
// already carry any read-only state a rule gave them. ApplyItemListRight runs once the project is
// open. Initialised is set before the grid setup and the window forms, so a failure in those does
// not repeat the whole opening on the next show.
void TMain::firstShow()
{
    const QString title = QGuiApplication::applicationDisplayName();
    if (title == QLatin1String("Control"))
        QGuiApplication::setApplicationDisplayName(LangText("Control", "בקרה"));
    else if (title == QLatin1String("Dizidu"))
        QGuiApplication::setApplicationDisplayName(LangText("Dizidu", "בקרה תקציבית"));
    else
        QGuiApplication::setApplicationDisplayName(LangText("Contracts", "חשבונות"));
    setMenuBar(MainMenu1);
    DM->Tb_Setup->Open();
    DM->Tb_SugSevev->Open();

    TLoginRightsContext loginContext(*this);
    ApplyRights(m_rightsContext ? *m_rightsContext : loginContext);

    for (TQuery *q : std::initializer_list<TQuery *>{DM->Tb_Ym, DM->Tb_SugSa, DM->Tb_SugSaWA, DM->Tb_SugSp,
                                                     DM->Tb_SugSpWA, DM->Tb_Mdd, DM->Tb_StatusHoz})
        q->Open();
    DM->Toolbar->BindToolbar(nullptr, true, true, true);
    // Parameters 3 and 4 carry a project and a contract and count only as a pair; with one of them
    // alone the window starts as usual.
    if (ParamGiven(3) && ParamGiven(4)) {
        LinkProject = ParamValue(3);
        LinkContract = ParamValue(4);
    }
    // Taken from the parameters rather than from the link texts, because OpenStartProject empties
    // those once it has used them.
    const bool fromLink = ParamGiven(3) && ParamGiven(4);
    OpenStartProject();
    if (fromLink)
        goToBillsPageForLink();
    ApplyItemListRight(m_rightsContext ? *m_rightsContext : loginContext);

    // A client set beforehand is kept. Otherwise one is made and owned here, and m_indexClient is
    // the plain pointer used to reach it. When making it fails the user is told and the pointer
    // stays null, which makes autoUpdateIndexes return at once.
    if (!m_indexClient) {
        try {
            m_ownIndexClient = std::make_unique<TNukHttpIndexClient>();
            m_indexClient = m_ownIndexClient.get();
        } catch (const std::exception &) {
            ShowMsg(LangText("No internet connection", "אין חיבור לאינטרנט"));
        }
    }
    // The button is hidden when Spk has no rows, except for customer 1270, who keeps it either
    // way.
    if (SelectInteger(DM->DB, QStringLiteral("SELECT Count(*) AS Result FROM Spk")) == 0
        && GetCustomerNumber(DM->DB) != 1270) {
        if (auto *w = findChild<QWidget *>(QStringLiteral("NukListBtn11")))
            w->hide();
    }
    const QString help = SelectString(DM->DB, QStringLiteral("SELECT Contracts_HelpFile AS Result FROM Setup"));
    SpeedButton24->setVisible(!help.isEmpty());
    SpeedButton24->setToolTip(LangText("Help", "עזרה"));
    Initialised = true;
    SetupBillGrids();
    CreateWindowForms();
    HookGridSearches();
    if (SecurityForm)
        SecurityForm->WriteConnectionInfo(DM->DB);
    autoUpdateIndexes();
    CloseSplash();
    BuildToolsMenu();
}

void TMain::goToBillsPageForLink()
{
    // The bills of the linked contract; the framework bills when its bills
    // page is hidden. A failure here leaves the page where it was.
    try {
        QWidget *target = nullptr;
        if (PageControl1->isTabVisible(PageControl1->indexOf(TabHH)))
            target = TabHH;
        else if (PageControl1->isTabVisible(PageControl1->indexOf(TabHeshMisgeret)))
            target = TabHeshMisgeret;
        if (target) {
            PageControl1->SetActivePageSilently(target);
            PageControl1Change(PageControl1);
        }
    } catch (const std::exception &) {
    }
}

void TMain::autoUpdateIndexes()
{
    if (!m_indexClient)
        return;
    QStringList log;
    StartupIndexUpdate(DM->DB, *m_indexClient, &log);
}

// The link codes are used once: each is cleared after its Locate, so a later call, such as the one
// from N19Click, does not jump back to the linked contract. A code that is not found is dropped as
// well. The last call takes the same path as a user's choice of project.
void TMain::OpenStartProject()
{
    DM->Tb_Tpr->Close();
    DM->Projects->OpenProjects();
    if (!LinkProject.isEmpty()) {
        DM->Tb_Pr->Locate(QStringLiteral("Pr"), LinkProject);
        LinkProject.clear();
    }
    NukListBoxNoDb1->OpenAndRefresh();
    // The contract list with its deduction percents and last bills.
    DM->Contracts->OpenContracts(QStringLiteral("a.Num=0"));
    if (!LinkContract.isEmpty()) {
        DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), LinkContract);
        LinkContract.clear();
    }
    NukListBoxNoDb1Change();
}

void TMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // ActivationChange comes both when the window gains activation and when it loses it;
    // isActiveWindow keeps only the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        GuardedCall([this] { FormActivate(); }, objectName());
}

// Releases paint locks left from before, adds the maximized flag to the window's state if it is
// not there, and refreshes the two boxes when RefreshBoxesOnActivate asked for it. The request is
// cleared before the refresh, so a refresh that fails is not tried again at each activation.
void TMain::FormActivate()
{
    UnlockPainting();
    if (!(windowState() & Qt::WindowMaximized))
        setWindowState(windowState() | Qt::WindowMaximized);
    if (RefreshBoxesOnActivate && DM) {
        RefreshBoxesOnActivate = false;
        if (NukListBoxNoDb1->text() != fieldText(DM->Tb_Pr, "Teur"))
            NukListBoxNoDb1->OpenAndRefresh();
        if (NukListBoxNoDb2->text() != fieldText(DM->Tb_Tpr, "Teur"))
            NukListBoxNoDb2->OpenAndRefresh();
    }
}

// A window is listed once however often it is added, and it holds back closing only while it is
// visible. Hiding or destroying it is enough to free the main window.
void TMain::AddBlockingWindow(QWidget *window)
{
    if (!blockingWindows().contains(window))
        blockingWindows().append(window);
}

// Looks for the first visible blocking window. Stale totals are updated even when the close is
// then refused; the project and contract lists are closed only when nothing blocks and
// KeepListsOnClose is clear.
void TMain::closeEvent(QCloseEvent *event)
{
    QWidget *blocking = nullptr;
    for (const QPointer<QWidget> &w : blockingWindows()) {
        if (w && w->isVisible()) {
            blocking = w;
            break;
        }
    }
    if (DM) {
        UpdateStaleContractTotals();
        if (!blocking && !KeepListsOnClose) {
            DM->Tb_Tpr->Close();
            DM->Tb_Pr->Close();
            // m_indexClient may point at the object destroyed here, so it must not outlive the
            // reset.
            m_ownIndexClient.reset();
            if (m_indexClient && !m_ownIndexClient)
                m_indexClient = nullptr;
        }
        DM->Toolbar->BindToolbar(nullptr, true, true, true);
    }
    if (blocking) {
        event->ignore();
        // The user is told which window keeps this one open, then finds it
        // in front.
        ShowMessage(LangText(QStringLiteral("Close the window \"%1\" before closing this window."),
                             QStringLiteral("יש לסגור את החלון \"%1\" לפני סגירת חלון זה."))
                        .arg(blocking->windowTitle()));
        blocking->raise();
        blocking->activateWindow();
        return;
    }
    QMainWindow::closeEvent(event);
}

// The locks do not nest: the counter goes up with each call, but a single UnlockPainting ends them
// all. After an inner call has unlocked, the rest of the outer one runs with painting on.
void TMain::LockPainting()
{
    ++m_paintLocks;
    setUpdatesEnabled(false);
}

void TMain::UnlockPainting()
{
    // Unlocking releases every lock taken.
    m_paintLocks = 0;
    setUpdatesEnabled(true);
}

// Enter moves on to the next control. Qt passes a key up to the parent widgets when the focused
// one ignores it, so this sees only an Enter that nobody used. Grids and the pick boxes are left
// out, and their unused Enter goes on to the base class.
void TMain::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QWidget *focus = QApplication::focusWidget();
        if (focus && isAncestorOf(focus) && !qobject_cast<TNukGrid *>(focus)
            && !qobject_cast<TNukListBoxNoDb *>(focus)) {
            FocusNextControl(focus, false);
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

// Focus landing on DumyFocus binds the record toolbar to the contract. The event is not consumed:
// the result comes from the base class, so the edit still gets its focus.
bool TMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DumyFocus && event->type() == QEvent::FocusIn && DM)
        GuardedCall([] { DM->Toolbar->BindToolbar(DM->Ds_Tpr, true, false, true); }, QStringLiteral("DumyFocus"));
    return QMainWindow::eventFilter(watched, event);
}

// Does nothing for a control that is null, hidden, disabled or set to NoFocus. Qt's setFocus
// disregards the focus policy, which is why the policy is tested here.
void TMain::FocusIfShown(QWidget *control)
{
    if (control && isVisible() && control->isVisible() && control->isEnabled()
        && control->focusPolicy() != Qt::NoFocus)
        control->setFocus();
}

void TMain::RegisterNuk1Protocol()
{
    // A program that cannot write its desktop entry runs on without links.
    UrlProtocol::Register(QStringLiteral("nuk1"), QStringLiteral("URL:Nuk1 Protocol"),
                          QCoreApplication::applicationFilePath());
}

// ------------------------------------------------------------------ record toolbar

void TMain::SetActionState(Action action, bool visible, bool enabled)
{
    QPushButton *b = nullptr;
    switch (action) {
    case Action::New: b = SpeedButton1; break;
    case Action::Update: b = SpeedButton3; break;
    case Action::Delete: b = SpeedButton4; break;
    case Action::Save: b = SpeedButton5; break;
    case Action::Cancel: b = SpeedButton2; break;
    }
    if (!b)
        return;
    b->setVisible(visible);
    b->setEnabled(enabled);
}

// Acts on the dataset the record toolbar is bound to at the moment of the click, whichever page it
// belongs to. Without a source, or a source without a dataset, the click does nothing.
void TMain::toolbarClick(Action action)
{
    if (!DM || !DM->Toolbar->ToolbarSource || !DM->Toolbar->ToolbarSource->DataSet())
        return;
    TDataSet &ds = *DM->Toolbar->ToolbarSource->DataSet();
    switch (action) {
    case Action::New: {
        const QList<TGridBeforeNew> grids = gridsShowing(*this, *DM->Toolbar->ToolbarSource);
        ds.Insert();
        startAtFirstEditableCell(grids);
        break;
    }
    case Action::Update: ds.Edit(); break;
    case Action::Delete:
        // An empty list is no failure: the user is told there is nothing to
        // delete in an ordinary message, not in the error window.
        if (!ds.Active() || ds.IsEmpty()) {
            ShowMessage(LangText("There is no data to delete", "לא קיימים נתונים למחיקה"));
            return;
        }
        ds.Delete();
        break;
    case Action::Cancel: ds.Cancel(); break;
    case Action::Save: ds.SaveRecord(); break;
    }
}

// ------------------------------------------------------------------ rights

QObject *TMain::findTarget(const QString &name) const
{
    if (QAction *a = MenuItem(name))
        return a;
    return findChild<QWidget *>(name);
}

// A rule is applied even when its condition is false, because effects such as EnableIf and ShowIf
// act on that answer too.
void TMain::ApplyRights(TRightsContext &context)
{
    for (const TRightRule &rule : SubprojectRightRules())
        applyRightRule(rule, rule.when(context));
}

// Targets come in three forms: a dataset name for DatasetReadOnly, a name with a dot for a grid
// column or a dataset field, and a plain name for a menu action or widget. A target that is not
// found is skipped. Disable, ReadOnly and Hide only take something away and do nothing when holds
// is false, while EnableIf and ShowIf set the state either way, so with them the order of the
// rules counts.
void TMain::applyRightRule(const TRightRule &rule, bool holds)
{
    if (rule.effect == TRightEffect::NoIndexPrompt) {
        if (holds)
            SetIndexValuePrompt(nullptr);
        return;
    }
    for (const char *target : rule.targets) {
        const QString name = QLatin1String(target);
        // Without a dot, first is the whole name and field is empty: NukGrid5 gives NukGrid5 and
        // nothing, NukGrid5.Teur gives NukGrid5 and Teur.
        const QString first = name.section(QLatin1Char('.'), 0, 0);
        const QString field = name.section(QLatin1Char('.'), 1);
        if (rule.effect == TRightEffect::DatasetReadOnly) {
            if (!holds)
                continue;
            // The update handler is removed as well, so none is left on a dataset that is not to
            // be written.
            if (TQuery *q = DM ? DM->Dataset(name) : nullptr) {
                q->MakeReadOnly();
                q->OnUpdateRecord = nullptr;
            }
            continue;
        }
        if (!field.isEmpty()) {
            // A grid column, or a field of a dataset of the data module.
            if (auto *grid = findChild<TNukGrid *>(first)) {
                for (int i = 0; i < grid->ColumnCount(); ++i) {
                    TnukColumn &c = grid->Columns(i);
                    // The search goes on after a match, so a field shown in two columns of the
                    // grid is changed in both.
                    if (c.FieldName.compare(field, Qt::CaseInsensitive) != 0)
                        continue;
                    if (rule.effect == TRightEffect::ReadOnly && holds)
                        c.ReadOnly = true;
                    else if (rule.effect == TRightEffect::Caption && holds)
                        c.TitleCaption = QString::fromUtf8(rule.text);
                }
            } else if (TQuery *q = DM ? DM->Dataset(first) : nullptr) {
                // Set on the field, the lock reaches beyond one grid: editableCell tests the field
                // as well as the column, whichever grid shows it.
                if (TField *f = q->FindField(field)) {
                    if (rule.effect == TRightEffect::ReadOnly && holds)
                        f->ReadOnly = true;
                    else if (rule.effect == TRightEffect::Caption && holds)
                        f->DisplayLabel = QString::fromUtf8(rule.text);
                }
            }
            continue;
        }
        QObject *object = findTarget(name);
        if (!object)
            continue; // a control of a page that does not exist yet
        // Objects marked notAvailable keep the state and hint they have: SuperUserOnly and
        // EnableIf leave them alone, so holding a right does not enable them.
        const bool later = object->property("notAvailable").toBool();
        auto *action = qobject_cast<QAction *>(object);
        auto *widget = qobject_cast<QWidget *>(object);
        switch (rule.effect) {
        case TRightEffect::Disable:
            if (holds)
                action ? action->setEnabled(false) : widget->setEnabled(false);
            break;
        case TRightEffect::SuperUserOnly:
            if (holds && !later) {
                action ? action->setEnabled(false) : widget->setEnabled(false);
                action ? action->setToolTip(SuperUserOnlyHint()) : widget->setToolTip(SuperUserOnlyHint());
            }
            break;
        case TRightEffect::EnableIf:
            if (!later)
                action ? action->setEnabled(holds) : widget->setEnabled(holds);
            break;
        case TRightEffect::ReadOnly:
            if (holds) {
                if (auto *edit = qobject_cast<QLineEdit *>(widget))
                    edit->setReadOnly(true);
                else if (widget)
                    widget->setEnabled(false);
            }
            break;
        case TRightEffect::Hide:
        case TRightEffect::ShowIf: {
            const bool visible = rule.effect == TRightEffect::Hide ? !holds : holds;
            // Hide with a false condition leaves the control as it is instead of showing it, so it
            // cannot undo another rule's hiding. ShowIf goes on and sets either state.
            if (rule.effect == TRightEffect::Hide && !holds)
                break;
            // A page of a tab widget has the widget's internal stack as its parent and the tab
            // widget as its grandparent, which is what the second test looks for. Such a page is
            // shown or hidden through its tab, since setVisible on the page alone would leave the
            // tab in the bar.
            if (action)
                action->setVisible(visible);
            else if (widget && qobject_cast<QTabWidget *>(widget->parentWidget() ? widget->parentWidget()->parentWidget()
                                                                                 : nullptr))
                SetTabVisible(widget, visible, true);
            else if (widget)
                widget->setVisible(visible);
            break;
        }
        case TRightEffect::Caption:
            if (holds) {
                if (action)
                    action->setText(QString::fromUtf8(rule.text));
                else if (auto *label = qobject_cast<QLabel *>(widget))
                    label->setText(QString::fromUtf8(rule.text));
            }
            break;
        default:
            break;
        }
    }
}

// ------------------------------------------------------------------ project and contract

void TMain::NukListBoxNoDb1Change()
{
    if (!DM)
        return;
    // The space tables and the contract box are brought to the new project first, because the
    // contract change that follows reads the current contract.
    DM->Projects->OpenProjectSpaceTables();
    NukListBoxNoDb2->OpenAndRefresh();
    NukListBoxNoDb2Change();
}

// The box, a change of project, a refresh and a later show of the window all come through here.
// Painting is held back during the reload. On a failure the recovery runs before painting is
// released, and the error is then thrown on to the caller.
void TMain::NukListBoxNoDb2Change()
{
    if (!DM)
        return;
    LockPainting();
    try {
        contractChangeBody();
    } catch (...) {
        // The error goes on to the user; the window stays usable behind it.
        recoverFromFailedChange();
        UnlockPainting();
        throw;
    }
    UnlockPainting();
}

// The pages are hidden while the data behind them is reloaded. m_shownProject and m_shownContract
// are written last, so after a failure they still name the last contract that loaded to the end,
// which recoverFromFailedChange relies on. Clearing m_contractPickActive tells contractPickClosed
// that the change has been handled.
void TMain::contractChangeBody()
{
    PageControl1->hide();
    RefreshFilterLists();
    DM->Projects->AfterContractChange();
    PageControl1->show();
    m_contractPickActive = false;
    Edit14->setText(fieldText(DM->Tb_Tpr, "Hoz_KblName"));
    NukListBoxNoDb2->OpenAndRefresh();
    m_shownProject = fieldText(DM->Tb_Pr, "Pr");
    m_shownContract = fieldText(DM->Tb_Tpr, "Tpr");
}

void TMain::recoverFromFailedChange()
{
    // Back to the contract shown before, when it is one of the project's;
    // else (another project, or that contract fails too) the pages stay on
    // what the failed change left. Either way they are on screen again and
    // the boxes tell which contract that is.
    const QString failed = fieldText(DM->Tb_Tpr, "Tpr");
    // When a change from contract 10 to 20 fails within one project, the list goes back to 10 and
    // loads it again. When 10 itself was being reloaded, the two codes are equal and no second try
    // is made.
    if (!m_shownContract.isEmpty() && failed != m_shownContract && fieldText(DM->Tb_Pr, "Pr") == m_shownProject) {
        try {
            if (DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), m_shownContract))
                contractChangeBody();
        } catch (...) {
            // The first error is the one the user is told about.
        }
    }
    PageControl1->show();
    m_contractPickActive = false;
    // A failure while refreshing the boxes is swallowed, because the caller is about to throw the
    // first error on.
    try {
        Edit14->setText(fieldText(DM->Tb_Tpr, "Hoz_KblName"));
        NukListBoxNoDb2->OpenAndRefresh();
    } catch (...) {
    }
}

// Finishes a pick made in the contract list. Nothing is done when the change was already handled
// while the list was open, as the flag is then clear, or when the user ended on the contract they
// began with. The contractor is checked against other contracts only after the new contract has
// loaded.
void TMain::contractPickClosed()
{
    if (!m_contractPickActive)
        return;
    m_contractPickActive = false;
    if (fieldText(DM->Tb_Tpr, "Tpr") == ContractBeforePick)
        return;
    NukListBoxNoDb2Change();
    // The window's own project and contract, not those of the budget window.
    DM->Contractors->WarnContractorOtherContracts(fieldText(DM->Tb_Pr, "Pr"), fieldText(DM->Tb_Tpr, "Tpr"));
}

// Each list is closed, given its parameters and opened again, since a new value has its effect
// only at the next Open. With no current contract tpr stays an invalid QVariant, so the queries do
// not run on with the previous contract's code. ReturnToSa is emptied because it holds an item
// code of the contract being left.
void TMain::RefreshFilterLists()
{
    DM->ReturnToSa.clear();
    const QVariant pr = DM->Tb_Pr->Active() ? DM->Tb_Pr->FieldByName(QStringLiteral("Pr")).Value() : QVariant();
    const QVariant tpr = DM->Tb_Tpr->Active() && !DM->Tb_Tpr->IsEmpty()
                             ? DM->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).Value()
                             : QVariant();
    DM->Tb_SugSaWA->Close();
    DM->Tb_SugSaWA->Open();
    DM->Tb_DegemSpWA->Close();
    DM->Tb_DegemSpWA->ParamByName(QStringLiteral("Pr")).SetValue(pr);
    DM->Tb_DegemSpWA->Open();
    DM->Tb_Mivnim->Close();
    DM->Tb_Mivnim->ParamByName(QStringLiteral("Pr")).SetValue(pr);
    DM->Tb_Mivnim->ParamByName(QStringLiteral("Tpr")).SetValue(tpr);
    DM->Tb_Mivnim->Open();
    DM->Tb_SpWA->Close();
    DM->Tb_SpWA->ParamByName(QStringLiteral("Pr")).SetValue(pr);
    DM->Tb_SpWA->ParamByName(QStringLiteral("Tpr")).SetValue(tpr);
    DM->Tb_SpWA->Open();
    RefreshFilterListTexts();
    SyncBillNumberEdits();
}

void TMain::RefreshProjectLists()
{
    NukListBoxNoDb1->OpenAndRefresh();
    NukListBoxNoDb2->OpenAndRefresh();
}

// The contract's code is kept because closing the list loses the row. The list is then reopened
// the way it was: with its deduction percents and stored filter, or as the plain table. If the
// contract has been deleted meanwhile the Locate finds nothing, and the change loads whichever row
// is current.
void TMain::SpeedButton53Click()
{
    UpdateStaleContractTotals();
    const QString tpr = fieldText(DM->Tb_Tpr, "Tpr");
    DM->Tb_Tpr->Close();
    if (DM->Contracts->ContractsHaveDeductions())
        DM->Contracts->OpenContracts(DM->Contracts->ContractsFilter);
    else
        DM->Tb_Tpr->Open();
    DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr);
    NukListBoxNoDb2Change();
}

bool TMain::ShowFinishedProjects()
{
    const QAction *n19 = MenuItem(QStringLiteral("N19"));
    return n19 && n19->isChecked();
}

bool TMain::ContractPickListShowing()
{
    return NukListBoxNoDb2 && NukListBoxNoDb2->HelpForm && NukListBoxNoDb2->HelpForm->isVisible();
}

void TMain::RefreshContractBoxText()
{
    if (NukListBoxNoDb2)
        NukListBoxNoDb2->RefreshText();
}

// Decides from the current contract which tabs, panels and menu items show. A framework contract
// gets its own bills page and loses the others listed; any other contract gets those and loses the
// framework page, with Tab_B2B following the contract's B2B flag and TabBpraz hidden for customers
// 1000 and 1070. The menu items after the branches and the added layout steps apply to both kinds.
void TMain::ApplyContractLayout()
{
    if (!m_created || !DM)
        return;
    const bool keep = !Initialised;
    const bool framework = fieldFlag(DM->Tb_Tpr, "Misgeret");
    const bool customer1000 = DM->IsCustomer1000Or1070();
    auto show = [keep](QWidget *page, bool visible) { SetTabVisible(page, visible, keep); };
    ShowBillColumnsForContract();
    // The page control's own switch handlers stay out of a layout change:
    // the contract change activates the page afterwards.
    PageControl1->blockSignals(true);
    PageControlKK->blockSignals(true);
    PageControlDiv->blockSignals(true);
    if (framework) {
        show(TabHeshMisgeret, true);
        // TabKK_Ragil and TabDiv_Ragil are listed beside their pages because a regular view may
        // stand on the main page control as a tab of its own, where hiding TabKK or TabDiv would
        // not hide it.
        for (QWidget *p : {static_cast<QWidget *>(TabKK), TabKK_Ragil, static_cast<QWidget *>(TabHoz),
                           static_cast<QWidget *>(TabDiv), TabDiv_Ragil, static_cast<QWidget *>(TabHH),
                           static_cast<QWidget *>(TabBpraz), static_cast<QWidget *>(TabHashvaa),
                           static_cast<QWidget *>(Tab_B2B)})
            show(p, false);
    } else {
        show(TabHeshMisgeret, false);
        for (QWidget *p : {static_cast<QWidget *>(TabKK), TabKK_Ragil, static_cast<QWidget *>(TabHoz),
                           static_cast<QWidget *>(TabDiv), TabDiv_Ragil, static_cast<QWidget *>(TabHH),
                           static_cast<QWidget *>(TabBpraz), static_cast<QWidget *>(TabHashvaa)})
            show(p, true);
        show(Tab_B2B, fieldFlag(DM->Tb_Tpr, "B2B"));
        // Must follow the loop above, which shows TabBpraz along with the other pages.
        if (customer1000)
            show(TabBpraz, false);
        // The budget's sub-pages and engagement group are customers 1000 and
        // 1070's; the item's contractor charge is everyone else's.
        const auto showNamed = [&](const char *name, bool visible) {
            // The controls are looked up by name, and one that does not exist is skipped. A
            // control that is itself a page of a tab widget goes through show, so that its tab
            // changes with it.
            QWidget *w = findChild<QWidget *>(QLatin1String(name));
            if (!w)
                return;
            if (qobject_cast<QTabWidget *>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
                show(w, visible);
            else
                w->setVisible(visible);
        };
        for (const char *name : {"Tab_tkz", "Tab_tkz2", "Tab_Sa_tkz", "GroupBox15"})
            showNamed(name, customer1000);
        showNamed("TabHiyuvKbl", !customer1000);
        showNamed("TabHozHan", true);
        ShowMivneControls();
        const bool spaces = fieldFlag(DM->Tb_Tpr, "IsSp");
        for (const char *name : {"N20", "N113"}) {
            // Actions marked notAvailable are passed over, so a contract with spaces does not
            // enable them.
            if (QAction *a = MenuItem(QLatin1String(name)); a && !a->property("notAvailable").toBool())
                a->setEnabled(spaces);
        }
        // The quantities per space and their filters are a space contract's.
        for (const char *name : {"NukGrid2", "Panel7", "NukGrid9"})
            showNamed(name, spaces);
        if (QLineEdit *kamM = BoqPage ? BoqPage->DBEditKamM : nullptr) {
            // Silver where the control quantity is the sum of the spaces';
            // an empty palette gives the edit its usual colours back.
            QPalette p;
            if (spaces)
                p.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
            kamM->setPalette(p);
        }
        if (auto *label = findChild<QLabel *>(QStringLiteral("LabelDivSpNote")))
            label->setText(spaces ? LangText("Forced Completion Report In All Related Spaces",
                                             "אילוץ דיווח כמות בכל החללים המוגדרים לסעיף")
                                  : LangText("Forced Completion Report", "אילוץ דיווח כמות"));
    }
    for (const char *name : {"N37", "N39"}) {
        if (QAction *a = MenuItem(QLatin1String(name)))
            a->setVisible(!customer1000);
    }
    // The contracts' link status has no window in this system: it stays
    // hidden (see BuildSystemMenus).
    if (QAction *a = MenuItem(QStringLiteral("N93")))
        a->setVisible(false);
    if (QAction *a = MenuItem(QStringLiteral("N8")))
        a->setVisible(customer1000);
    PageControl1->blockSignals(false);
    PageControlKK->blockSignals(false);
    PageControlDiv->blockSignals(false);
    for (const auto &step : ContractLayoutSteps)
        step();
}

// Follows the contract's WithMivne flag. The panel is placed only when it is shown:
// TrailingPanelLeft gives its left edge, and its vertical position stays as it was.
void TMain::ShowMivneControls()
{
    const bool withMivne = fieldFlag(DM->Tb_Tpr, "WithMivne");
    // The building filter of the item pages is this window's building
    // selector.
    for (const char *name : {"PanelSelectMivne", "NukListBoxNoDb3", "Label9", "NukGrid12", "Edit8"}) {
        if (auto *w = findChild<QWidget *>(QLatin1String(name)))
            w->setVisible(withMivne);
    }
    if (auto *w = findChild<QWidget *>(QStringLiteral("PanelSelectMivne")); w && withMivne)
        w->move(TrailingPanelLeft(), w->y());
}

// ------------------------------------------------------------------ pages

bool TMain::IsKKRagilActive() const
{
    // Without spaces the regular view may stand on the main pages itself.
    return PageControl1->ActivePage() == TabKK_Ragil
           || (PageControl1->ActivePage() == TabKK && PageControlKK->ActivePage() == TabKK_Ragil);
}
bool TMain::IsKKSpActive() const
{
    return PageControl1->ActivePage() == TabKK && PageControlKK->ActivePage() == TabKK_Sp;
}
bool TMain::IsDivRagilActive() const
{
    return PageControl1->ActivePage() == TabDiv_Ragil
           || (PageControl1->ActivePage() == TabDiv && PageControlDiv->ActivePage() == TabDiv_Ragil);
}
bool TMain::IsDivSpActive() const
{
    return PageControl1->ActivePage() == TabDiv && PageControlDiv->ActivePage() == TabDiv_Sp;
}

// The grid is looked up by name at each call, so no pointer to it has to be kept here. Null means
// either that the page has no such grid or that the grid has not been built yet.
TNukGrid *TMain::CurrentGrid() const
{
    const char *name = IsKKRagilActive()                        ? "NukGrid1"
                       : IsKKSpActive()                          ? "NukGrid4"
                       : IsDivRagilActive()                      ? "NukGrid6"
                       : IsDivSpActive()                         ? "NukGrid3"
                       : PageControl1->ActivePage() == TabHashvaa ? "NukGrid23"
                                                                  : nullptr;
    return name ? findChild<TNukGrid *>(QLatin1String(name)) : nullptr;
}

// The fallback comes back for pages without an item dataset and when there is no data module.
// Unlike CurrentGrid, this also covers TabBpraz.
TDataSet *TMain::CurrentGridDataset(TDataSet *fallback) const
{
    if (!DM)
        return fallback;
    if (IsKKRagilActive())
        return DM->Tb_KK;
    if (IsKKSpActive())
        return DM->Tb_KamInSp;
    if (IsDivRagilActive())
        return DM->Tb_Div;
    if (IsDivSpActive())
        return DM->Tb_DivSp;
    if (PageControl1->ActivePage() == TabHashvaa)
        return DM->Tb_pcHashvaa;
    if (PageControl1->ActivePage() == TabBpraz)
        return DM->Tb_Bpraz;
    return fallback;
}

bool TMain::CostAnalysisTabActive()
{
    return PageControl1 && PageControl1->ActivePage() == TabBpraz;
}

void TMain::FocusCurrentGrid()
{
    if (TNukGrid *grid = CurrentGrid())
        FocusIfShown(grid);
}

// Returning false refuses the switch. A contract row in edit is not posted silently: the user has
// to save or cancel it first. Another bound dataset in edit is posted here, and if that post
// throws, the item is not remembered. ReturnToSa then carries the item's code over to the page
// entered next.
bool TMain::PageControl1Changing(QWidget *leaving)
{
    if (!DM)
        return true;
    const TDataSetState contract = DM->Tb_Tpr->State();
    if (contract == TDataSetState::dsEdit || contract == TDataSetState::dsInsert) {
        ShowMsg(LangText("approve or decline changes", "אשר או בטל עדכונים"));
        return false;
    }
    if (DM->Toolbar->ToolbarSource && DM->Toolbar->ToolbarSource->DataSet()) {
        TDataSet *bound = DM->Toolbar->ToolbarSource->DataSet();
        if (bound->State() == TDataSetState::dsEdit || bound->State() == TDataSetState::dsInsert)
            bound->Post();
    }
    // The item of the page being left is the one to come back to. The page
    // control has switched already: the page left is the one passed in (of
    // a two-view page, the view it showed).
    QWidget *left = leaving == TabKK ? PageControlKK->ActivePage() : leaving == TabDiv ? PageControlDiv->ActivePage() : leaving;
    // Leaving TabKK while its matrix shows gives TabKK_Sp, so the code is taken from Tb_KamInSp. A
    // page without an item dataset, such as TabHoz, leaves ReturnToSa unchanged.
    TDataSet *items = left == TabKK_Ragil ? static_cast<TDataSet *>(DM->Tb_KK)
                      : left == TabKK_Sp   ? static_cast<TDataSet *>(DM->Tb_KamInSp)
                      : left == TabDiv_Ragil ? static_cast<TDataSet *>(DM->Tb_Div)
                      : left == TabDiv_Sp  ? static_cast<TDataSet *>(DM->Tb_DivSp)
                      : left == TabBpraz   ? static_cast<TDataSet *>(DM->Tb_Bpraz)
                                           : nullptr;
    if (items && items->Active() && !items->IsEmpty()) {
        if (TField *sa = items->FindField(QStringLiteral("Sa")))
            DM->ReturnToSa = sa->AsString();
    }
    return true;
}

// Prepares the page that is now active: the resources are reopened first, then the object behind
// that page is activated, and the print button is updated last to fit it. Painting is locked
// meanwhile and released on both ways out. With a null sender the bill numbers are left as they
// are.
void TMain::PageControl1Change(QObject *sender)
{
    if (!m_created || !DM)
        return;
    LockPainting();
    try {
        if (Panel55)
            Panel55->setVisible(true);
        FocusIfShown(NukListBoxNoDb1);
        // The resources as the page needs them (the cost-analysis page may
        // list other rows than the rest), with rows other users added since;
        // the current resource stays current.
        DM->Resources->OpenMashTable();
        // The code below needs an active page in both controls, so when there is none the
        // properties page and the report's matrix view stand in, without running the change
        // handler again.
        if (!PageControl1->ActivePage())
            PageControl1->SetActivePageSilently(TabPratim);
        if (!PageControlDiv->ActivePage())
            PageControlDiv->SetActivePageSilently(TabDiv_Sp);
        QWidget *page = PageControl1->ActivePage();
        // A user's switch to the execution reports starts at the next bill.
        if (sender && (IsDivRagilActive() || IsDivSpActive()))
            SyncBillNumberEdits();
        // The contract page gives 2 and either bills page 1; on any other page the last value
        // stays.
        if (page == TabHoz)
            ApprovalObjectKind = 2;
        else if (page == TabHH || page == TabHeshMisgeret)
            ApprovalObjectKind = 1;
        ActivateFramePage(page);
        if (page == TabHoz && ContractPage)
            ContractPage->Activate();
        if (page == TabHeshMisgeret && FrameworkBillsPage)
            FrameworkBillsPage->Activate();
        if (page == TabHH && BillsPage)
            BillsPage->Activate();
        Panel15->setVisible(page != TabHH);
        if (BoqPage && (IsKKRagilActive() || IsKKSpActive()))
            BoqPage->Activate(IsKKSpActive());
        if (page == TabHashvaa && ComparisonPage)
            ComparisonPage->PageControl4Change();
        if (page == TabBpraz && CostAnalysisPage)
            CostAnalysisPage->PageTahshivChange();
        UpdatePrintButton();
    } catch (...) {
        UnlockPainting();
        throw;
    }
    UnlockPainting();
}

// Takes the dots out of a typed code and, for a contract without a building level, puts as many
// zeros in front as MivneLen says. With MivneLen 3, 01.02.0030 becomes 00001020030. With a
// building level, or with no current contract, only the dots go.
QString TMain::NormaliseSearchedCode(const QString &text) const
{
    QString code = text;
    code.remove(QLatin1Char('.'));
    // Codes without a building level still hold its width in zeros.
    if (DM && DM->Tb_Tpr->Active() && !DM->Tb_Tpr->IsEmpty() && !fieldFlag(DM->Tb_Tpr, "WithMivne")) {
        const int width = int(DM->Tb_Tpr->FieldByName(QStringLiteral("MivneLen")).AsInteger());
        code.prepend(QString(width, QLatin1Char('0')));
    }
    return code;
}

// ------------------------------------------------------------------ help

void TMain::N27Click()
{
    if (!DM)
        return;
    const QString file = SelectString(DM->DB, QStringLiteral("SELECT Contracts_HelpFile AS Result FROM Setup"));
    if (file.isEmpty())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

void TMain::N33Click()
{
    // The captions on screen were set when the window was built, so the user is offered to leave
    // the program. Answer 1 goes through closeEvent, where a blocking window can still keep this
    // one open.
    SwitchInterfaceLanguage(QStringLiteral("Contracts"));
    if (AskOkCancel(LangText("Do you want to exit now?", "האם ברצונך לצאת כעת מהיישום?")) == 1)
        close();
}

void TMain::N19Click()
{
    DM->Projects->RefreshContractDatasets();
    OpenStartProject();
}

// Hooks to be installed before the window is created: FormCreate tests each of these three and
// leaves out the call or the menu connection when it is empty. They are static, so setting them
// needs no window object.
std::function<void()> TMain::InstallBillServices;
std::function<void(bool contractMode)> TMain::ShowChargesSummary;
std::function<void(const QString &pr, const QString &tpr)> TMain::ShowBillApprovalFor;

void TMain::ApplyBillsTabState(const TBillsTabState &state)
{
    if (BillsPage)
        BillsPage->ApplyState(state.printItemsEnabled, state.produceCaption, state.produceEnabled, state.deleteEnabled,
                              state.newEnabled);
}

void TMain::ShowBillTotals(const QList<QPair<QString, QString>> &totals)
{
    if (BillsPage)
        BillsPage->ShowTotals(totals);
    // The budget clause card lists the bills of its contracts too.
    if (BudgetWindow && BudgetWindow->BudgetClauseCardShowing())
        BudgetWindow->ShowBillTotals(totals);
}

void TMain::ChooseNewBillFile()
{
    // A new file row asks at once where its file comes from.
    if (BillsPage && BillsPage->NukGrid27 && BillsPage->NukGrid27->isVisible()) {
        // The menu opens at the middle of the grid, because a new row brings no click position
        // with it. While the grid is hidden nothing is asked.
        BillsPage->NukGrid27->setFocus();
        BillsPage->FilesMenu->popup(BillsPage->NukGrid27->mapToGlobal(BillsPage->NukGrid27->rect().center()));
    }
}

// ------------------------------------------------------------------ the budget window

std::function<int(TMain &)> TMain::RunStartWindow;

// This function and those after it pass the question on to the budget window when one is set.
// Without it they answer false or an empty text, or do nothing, so callers need no test of their
// own.
bool TMain::BudgetSearchDown()
{
    return BudgetWindow && BudgetWindow->BudgetSearchDown();
}

QString TMain::BudgetSearchText()
{
    return BudgetWindow ? BudgetWindow->BudgetSearchText() : QString();
}

bool TMain::BudgetContractDetail()
{
    return BudgetWindow && BudgetWindow->BudgetContractDetail();
}

QString TMain::BudgetSelectedSpaces()
{
    return BudgetWindow ? BudgetWindow->BudgetSelectedSpaces() : QString();
}

bool TMain::BudgetClauseCardShowing()
{
    return BudgetWindow && BudgetWindow->BudgetClauseCardShowing();
}

void TMain::ShowBudgetClauseCard()
{
    if (BudgetWindow)
        BudgetWindow->ShowBudgetClauseCard();
}

bool TMain::ShowTransferForm(bool newTransfer)
{
    return BudgetWindow && BudgetWindow->ShowTransferForm(newTransfer);
}

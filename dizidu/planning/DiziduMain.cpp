// The budget main window's shell: the bar, the top rows, the work area, the
// views' wiring and the refresh of the project's budget.
#include "DiziduMain.h"

#include "DM_tkz.h"
#include "BdgSaForm.h"
#include "HaavaraForm.h"
#include "SelectSpForm.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/data/AppNuk.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/subproject/HlpPr.h"
#include "dizidu/subproject/Main.h"
#include "ui/login/SecurityForm.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"
#include "ui/controls/NukMonth.h"
#include "ui/controls/NukNavigator.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// The constructor sets this pointer and the destructor clears it, so it is null while there is no
// budget window. DestroyDiziduMainWindow relies on that to find the window it must delete.
TDiziduMain *g_instance = nullptr;

// The map lives inside a function so that it exists on first use: a unit may register its handler
// before the window is built, whatever order static objects are initialised in.
QHash<QString, TDiziduMain::TButtonHandler> &handlers()
{
    static QHash<QString, TDiziduMain::TButtonHandler> map;
    return map;
}

// The name becomes the button's object name, and through it the key into m_buttons, the handler
// map and the view table in OpenView. Renaming a button means changing the same text in those
// places too, as nothing ties them together at compile time.
struct TBarButton
{
    const char *name;
    const char *english;
    const char *hebrew;
    // The window builds the view itself (false: a handler must be installed).
    bool own;
};

// The name becomes the toolbox page's object name, which barGroupChanged compares to choose the
// first view and applyRights looks up to remove the system group.
struct TBarGroup
{
    const char *name;
    const char *english;
    const char *hebrew;
    QList<TBarButton> buttons;
};

// The order here is the order of pages and buttons in the bar. An entry marked true needs a row in
// OpenView's table and a panel in buildWorkArea; one marked false, such as Btn_Proj_Tazrim, stays
// disabled unless a handler was registered under its name.
const QList<TBarGroup> &barGroups()
{
    static const QList<TBarGroup> groups = {
        {"GroupProject",
         "Project",
         "פרויקט",
         {{"Btn_Proj_Tkz", "Dizidu Items", "סעיפי תקציב", true},
          {"Btn_Proj_Tkz_Grps", "Dizidu Groups", "קבוצות תקציב", true},
          {"Btn_Proj_Tazrim", "Cash Flow", "תזרים", false},
          {"Btn_Proj_Hozim", "Contracts", "חוזים", true},
          {"Btn_Proj_Pratim", "Properties", "פרטים", true},
          {"Btn_Proj_Tahshiv", "Estimation", "תחשיב", false},
          {"Btn_Proj_Hahnasot", "Income", "הכנסות", false}}},
        {"GroupCompany",
         "Company",
         "ארגון",
         {{"Btn_Comp_Tkz", "Dizidu", "תקציב", false},
          {"Btn_Comp_Tazrim", "Cash Flow", "תזרים", false},
          {"Btn_Comp_PrList", "Projects", "פרויקטים", true}}},
        {"GroupSystem",
         "System",
         "מערכת",
         {{"Btn_System_Setup", "Setup", "הגדרות", true}, {"Btn_System_Users", "Users", "משתמשים", true}}},
    };
    return groups;
}

QString notAvailableYet()
{
    return LangText("This window is not available yet", "חלון זה אינו זמין עדיין");
}

// The layout is a QHBoxLayout, and buildTopRows casts it back to that type to add stretches, so
// another layout class here would break those casts. The new row gets a parent but no place in the
// parent's layout; the caller adds it.
QFrame *newRow(QWidget *parent, const QString &name)
{
    auto *row = new QFrame(parent);
    row->setObjectName(name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);
    return row;
}

QLabel *addLabel(QFrame *row, const QString &name, const QString &text)
{
    auto *label = new QLabel(text, row);
    label->setObjectName(name);
    row->layout()->addWidget(label);
    return label;
}

QToolButton *addToolButton(QFrame *row, const QString &name, const QString &text, const QString &hint)
{
    auto *button = new QToolButton(row);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(hint);
    // A click leaves the keyboard focus where it was, so a cell or box being typed in does not
    // lose it to the button.
    button->setFocusPolicy(Qt::NoFocus);
    row->layout()->addWidget(button);
    return button;
}

} // namespace

// An optional hook: it is tested before each call, and while it is empty the refresh and the
// search simply leave the cash flow alone.
std::function<void(TDiziduMain &)> TDiziduMain::RefreshCashFlow;
// When set, this replaces the window's own chooseSpaces. No value means the choice was cancelled
// and the earlier spaces stay, while an empty string is a real answer and overwrites them.
std::function<std::optional<QString>(TDiziduMain &)> TDiziduMain::ChooseSpaces;
std::function<std::optional<QString>(const QString &)> TDiziduMain::AskNewPassword;

// The window announces itself to the sub-project window before building its widgets. That window
// is held by reference, so it must outlive this one; the destructor still writes to it.
TDiziduMain::TDiziduMain(TMain &subproject, QWidget *parent) : QMainWindow(parent), m_subproject(subproject)
{
    setObjectName(QStringLiteral("DiziduMain"));
    g_instance = this;
    m_subproject.BudgetWindow = this;
    formCreate();
}

TDiziduMain::~TDiziduMain()
{
    // The pointer is cleared only if it still names this window, so destroying one window does not
    // detach another that has taken its place. The same holds for g_instance below.
    if (m_subproject.BudgetWindow == this)
        m_subproject.BudgetWindow = nullptr;
    if (g_instance == this)
        g_instance = nullptr;
}

TDiziduMain *TDiziduMain::Instance()
{
    return g_instance;
}

// An empty handler removes the entry. Register before the window is constructed: installHandlers
// reads the map once, while the window is being built, so a handler added later is found by a
// click but does not enable a button that was already disabled.
void TDiziduMain::SetButtonHandler(const QString &buttonObjectName, TButtonHandler handler)
{
    if (handler)
        handlers().insert(buttonObjectName, std::move(handler));
    else
        handlers().remove(buttonObjectName);
}

// This returns a copy, empty when nothing is registered, so a running handler may replace or
// remove its own entry in the map.
TDiziduMain::TButtonHandler TDiziduMain::buttonHandler(const QString &name)
{
    return handlers().value(name);
}

// This empties the map for later lookups; buttons of an existing window keep the enabled state
// installHandlers gave them.
void TDiziduMain::ClearButtonHandlers()
{
    handlers().clear();
}

// With RunsMessageLoop false this shows the window and returns 0 at once, leaving event processing
// to the caller. Otherwise it blocks until the application's loop ends, which closeEvent brings
// about with exit code 0.
int TDiziduMain::Run()
{
    // Maximised; on a screen without a window manager the geometry says it.
    if (QScreen *screen = this->screen())
        setGeometry(screen->availableGeometry());
    showMaximized();
    if (!RunsMessageLoop)
        return 0;
    return QApplication::exec();
}

// There is no null test here, so call it only while the data module exists; methods that can run
// earlier test DM themselves.
TDM &TDiziduMain::Data() const
{
    return *DM;
}

TDM_tkz &TDiziduMain::Planning() const
{
    return *DM_tkz;
}

// ------------------------------------------------------------------ creation

void TDiziduMain::formCreate()
{
    // A second call would build a second set of widgets over the first and overwrite the member
    // pointers, so the build runs once.
    if (m_created)
        return;
    m_created = true;
    setWindowTitle(LangText("Expense Management System", "מערכת תקציב"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("Central"));
    auto *outer = new QHBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // buildBar creates Bar itself, so it has to run before Bar is placed in the layout. In the
    // same way PanelMain must exist before buildTopRows and buildWorkArea, which use it as parent.
    buildBar();
    outer->addWidget(Bar);
    PanelMain = new QFrame(central);
    PanelMain->setObjectName(QStringLiteral("PanelMain"));
    auto *mainLayout = new QVBoxLayout(PanelMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    buildTopRows();
    mainLayout->addWidget(PanelTop);
    Kot = new QLabel(PanelMain);
    Kot->setObjectName(QStringLiteral("Kot"));
    Kot->setAlignment(Qt::AlignCenter);
    QFont font = Kot->font();
    font.setBold(true);
    font.setPointSize(font.pointSize() + 4);
    Kot->setFont(font);
    mainLayout->addWidget(Kot);
    buildWorkArea();
    mainLayout->addWidget(WorkArea, 1);
    outer->addWidget(PanelMain, 1);
    setCentralWidget(central);
    // This comes after the bar and the top rows, because both put their buttons into m_buttons and
    // installHandlers goes through that map.
    installHandlers();
    buildClauseReportsMenu();
    // These are the rows of the clause view, the one formShow opens first, so the top of the
    // window does not change shape when the data arrives.
    ShowTopRows(RowProject | RowNavigator | RowWorkMonth | RowGroup);
    // The search covers the navigators that exist at this moment, so this step stays at the end of
    // the build.
    for (TNukNavigator *navigator : findChildren<TNukNavigator *>())
        navigator->setFixedHeight(27);
}

void TDiziduMain::buildBar()
{
    Bar = new QToolBox(this);
    Bar->setObjectName(QStringLiteral("Bar"));
    Bar->setMinimumWidth(130);
    Bar->setMaximumWidth(160);
    for (const TBarGroup &g : barGroups()) {
        auto *page = new QWidget(Bar);
        page->setObjectName(QLatin1String(g.name));
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(4, 4, 4, 4);
        for (const TBarButton &b : g.buttons) {
            auto *button = new QPushButton(LangText(b.english, b.hebrew), page);
            button->setObjectName(QLatin1String(b.name));
            button->setMinimumHeight(40);
            // installHandlers and OpenView read this property back to tell the window's own views
            // from those that need a handler.
            button->setProperty("ownView", b.own);
            layout->addWidget(button);
            m_buttons.insert(button->objectName(), button);
            // Qt does not support exceptions leaving a slot, and the calls below can throw,
            // NukAbort among others, so the click runs through GuardedCall under the button's
            // name. The other controls of this window are wired the same way.
            connect(button, &QPushButton::clicked, this,
                    [this, button] { GuardedCall([&] { barButtonClick(button); }, button->objectName()); });
        }
        layout->addStretch(1);
        Bar->addItem(page, LangText(g.english, g.hebrew));
    }
    // A group's header opens its first view.
    connect(Bar, &QToolBox::currentChanged, this, [this](int index) {
        // A change of page goes through here whether the user clicked a header or the toolbox
        // changed its page itself, so barGroupChanged checks the index and the window's state
        // first.
        GuardedCall([this, index] { barGroupChanged(index); }, QStringLiteral("Bar"));
    });
}

void TDiziduMain::barGroupChanged(int index)
{
    // Until the first show there is nothing to open. QToolBox reports -1 when no page is current,
    // and widget(-1) would give a null pointer to the next line.
    if (!m_shown || index < 0)
        return;
    const QString group = Bar->widget(index)->objectName();
    // The project and company groups set the project tools menu again: the
    // system group takes it away, and the tools buttons with it.
    auto restoreToolsMenu = [this] {
        // The handler is expected to install a menu through SetToolsMenu. It runs only while no
        // menu is set, so moving between the project and company groups does not build it again.
        if (const auto handler = buttonHandler(QStringLiteral("SpeedButton4")); handler && !m_toolsMenu)
            handler(*this);
    };
    if (group == QLatin1String("GroupProject")) {
        restoreToolsMenu();
        // The company and system groups disable this button. The "handled" property tells whether
        // installHandlers found it usable, so coming back does not enable a button that has no
        // handler.
        SpeedButton4->setEnabled(SpeedButton4->property("handled").toBool());
        OpenView(QStringLiteral("Btn_Proj_Tkz"));
    } else if (group == QLatin1String("GroupCompany")) {
        restoreToolsMenu();
        // The company row's own tools button stays usable.
        SpeedButton4->setEnabled(false);
        // The company budget is not one of the window's own views, so OpenView alone could not
        // show it. Without its handler the group falls back on the project list, which the window
        // does build.
        const auto handler = buttonHandler(QStringLiteral("Btn_Comp_Tkz"));
        if (handler)
            handler(*this);
        else
            OpenView(QStringLiteral("Btn_Comp_PrList"));
    } else if (group == QLatin1String("GroupSystem")) {
        SetToolsMenu(nullptr);
        SpeedButton4->setEnabled(false);
        OpenView(QStringLiteral("Btn_System_Setup"));
    }
}

// The rows are built once and later only shown or hidden by ShowTopRows. The work month, the cash
// flow display and the navigator sit inside the project row, and the year inside the company row,
// so they can be seen only together with the row around them.
void TDiziduMain::buildTopRows()
{
    PanelTop = new QFrame(PanelMain);
    PanelTop->setObjectName(QStringLiteral("PanelTop"));
    auto *top = new QVBoxLayout(PanelTop);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);

    // project row
    PanelProj = newRow(PanelTop, QStringLiteral("PanelProj"));
    addLabel(PanelProj, QStringLiteral("Label1"), LangText("Project", "פרויקט"));
    NukListBoxNoDb1 = new TNukListBoxNoDb(PanelProj);
    NukListBoxNoDb1->setObjectName(QStringLiteral("NukListBoxNoDb1"));
    NukListBoxNoDb1->setMinimumWidth(180);
    PanelProj->layout()->addWidget(NukListBoxNoDb1);
    // The list (where a new project starts) opens from its button too, not
    // only with Alt+Down.
    NukListBtn1 = new TNukListBtn(PanelProj);
    NukListBtn1->setObjectName(QStringLiteral("NukListBtn1"));
    NukListBtn1->SetNukboxNoDb(NukListBoxNoDb1);
    NukListBtn1->setFixedWidth(28);
    NukListBtn1->setToolTip(LangText("Project list", "רשימת פרויקטים"));
    PanelProj->layout()->addWidget(NukListBtn1);
    SpeedButton1 = addToolButton(PanelProj, QStringLiteral("SpeedButton1"), LangText("Refresh", "רענן"),
                                 LangText("Refresh Data", "רענן נתונים"));
    PanelWorkMonth = newRow(PanelProj, QStringLiteral("PanelWorkMonth"));
    addLabel(PanelWorkMonth, QStringLiteral("Label2"), LangText("Work Month", "חודש עבודה"));
    NukMonth1 = new TNukMonth(PanelWorkMonth);
    NukMonth1->setObjectName(QStringLiteral("NukMonth1"));
    PanelWorkMonth->layout()->addWidget(NukMonth1);
    PanelProj->layout()->addWidget(PanelWorkMonth);
    SpeedButton3 = addToolButton(PanelProj, QStringLiteral("SpeedButton3"), LangText("Reports", "דוחות"),
                                 LangText("Reports", "דוחות"));
    SpeedButton4 = addToolButton(PanelProj, QStringLiteral("SpeedButton4"), LangText("Tools", "כלים"),
                                 LangText("Tools", "כלים"));
    // The stretch pushes what follows, the cash flow display and the navigator, to the far end of
    // the row. The cast holds because newRow gives each row a QHBoxLayout.
    static_cast<QHBoxLayout *>(PanelProj->layout())->addStretch(1);
    PanelCashFlow = newRow(PanelProj, QStringLiteral("PanelCashFlow"));
    RadioGroup2 = newRow(PanelCashFlow, QStringLiteral("RadioGroup2"));
    addLabel(RadioGroup2, QStringLiteral("LabelDisplay"), LangText("Display", "הצג"));
    // Both radio buttons have RadioGroup2 as parent, which makes Qt treat them as exclusive.
    // Actual is the starting choice, so CashFlowKind begins at 0.
    RadioActual = new QRadioButton(LangText("Actual", "בפועל"), RadioGroup2);
    RadioActual->setObjectName(QStringLiteral("RadioActual"));
    RadioActual->setChecked(true);
    RadioForecast = new QRadioButton(LangText("Forecast", "תחזית"), RadioGroup2);
    RadioForecast->setObjectName(QStringLiteral("RadioForecast"));
    RadioGroup2->layout()->addWidget(RadioActual);
    RadioGroup2->layout()->addWidget(RadioForecast);
    PanelCashFlow->layout()->addWidget(RadioGroup2);
    PanelProj->layout()->addWidget(PanelCashFlow);
    NavigatorProj = new TNukNavigator(PanelProj);
    NavigatorProj->setObjectName(QStringLiteral("NavigatorProj"));
    // A delete asks first; Cancel abandons it silently.
    NavigatorProj->ConfirmDelete = false;
    NavigatorProj->BeforeAction = [this](TNukNavigator &, TNukNavigator::TNavigateBtn button) {
        // The callback returns nothing, so a refusal is signalled by throwing NukAbort before the
        // delete takes place. The other navigator buttons pass without a question.
        if (button == TNukNavigator::nbDelete
            && !m_subproject.AskOkCancel(LangText("Are you sure?", "האם ברצונך למחוק את הרשומה?")))
            throw NukAbort();
    };
    // A new contract is typed at once: the focus goes to its first cell the
    // user can type in, not left on the navigator.
    NavigatorProj->OnClick = [this](TNukNavigator &, TNukNavigator::TNavigateBtn button) {
        // The same navigator serves the clauses as well, so the view number is checked: an insert
        // there must not move the focus to the contracts grid.
        if (button != TNukNavigator::nbInsert || m_viewNumber != ViewContracts || !NukGridHozim)
            return;
        NukGridHozim->FocusFirstWritableColumn();
    };
    PanelProj->layout()->addWidget(NavigatorProj);
    top->addWidget(PanelProj);

    // group row
    PanelGroup = newRow(PanelTop, QStringLiteral("PanelGroup"));
    addLabel(PanelGroup, QStringLiteral("Label3"), LangText("Group", "קבוצה"));
    NukListBoxNoDb2 = new TNukListBoxNoDb(PanelGroup);
    NukListBoxNoDb2->setObjectName(QStringLiteral("NukListBoxNoDb2"));
    NukListBoxNoDb2->setMinimumWidth(150);
    PanelGroup->layout()->addWidget(NukListBoxNoDb2);
    addLabel(PanelGroup, QStringLiteral("Label4"), LangText("Space", "חלל"));
    NukListBoxNoDb6 = new TNukListBoxNoDb(PanelGroup);
    NukListBoxNoDb6->setObjectName(QStringLiteral("NukListBoxNoDb6"));
    NukListBoxNoDb6->setMinimumWidth(150);
    PanelGroup->layout()->addWidget(NukListBoxNoDb6);
    addLabel(PanelGroup, QStringLiteral("Label5"), LangText("Search", "חיפוש"));
    FilterText = new QLineEdit(PanelGroup);
    FilterText->setObjectName(QStringLiteral("FilterText"));
    FilterText->setMinimumWidth(150);
    PanelGroup->layout()->addWidget(FilterText);
    FilterBtn = addToolButton(PanelGroup, QStringLiteral("FilterBtn"), LangText("Find", "חפש"), {});
    // The pressed state is the search switch itself, read back through BudgetSearchDown; the text
    // alone does not turn the search on.
    FilterBtn->setCheckable(true);
    CheckBox1 = new QCheckBox(LangText("Display contract detailing", "הצג פירוט חוזים"), PanelGroup);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    PanelGroup->layout()->addWidget(CheckBox1);
    CheckBox2 = new QCheckBox(LangText("Display values in thousands", "הצג ערכים באלפי ש\"ח"), PanelGroup);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    PanelGroup->layout()->addWidget(CheckBox2);
    static_cast<QHBoxLayout *>(PanelGroup->layout())->addStretch(1);
    top->addWidget(PanelGroup);

    // company row
    PanelComp = newRow(PanelTop, QStringLiteral("PanelComp"));
    addLabel(PanelComp, QStringLiteral("Label20"), LangText("Work Month", "חודש עבודה"));
    NukMonth2 = new TNukMonth(PanelComp);
    NukMonth2->setObjectName(QStringLiteral("NukMonth2"));
    PanelComp->layout()->addWidget(NukMonth2);
    addLabel(PanelComp, QStringLiteral("Label21"), LangText("Company", "חברה"));
    NukListBoxNoDb3 = new TNukListBoxNoDb(PanelComp);
    NukListBoxNoDb3->setObjectName(QStringLiteral("NukListBoxNoDb3"));
    PanelComp->layout()->addWidget(NukListBoxNoDb3);
    addLabel(PanelComp, QStringLiteral("Label22"), LangText("District", "מחוז"));
    NukListBoxNoDb4 = new TNukListBoxNoDb(PanelComp);
    NukListBoxNoDb4->setObjectName(QStringLiteral("NukListBoxNoDb4"));
    PanelComp->layout()->addWidget(NukListBoxNoDb4);
    addLabel(PanelComp, QStringLiteral("Label23"), LangText("Top Project", "פרויקט על"));
    NukListBoxNoDb5 = new TNukListBoxNoDb(PanelComp);
    NukListBoxNoDb5->setObjectName(QStringLiteral("NukListBoxNoDb5"));
    PanelComp->layout()->addWidget(NukListBoxNoDb5);
    PanelYear = newRow(PanelComp, QStringLiteral("PanelYear"));
    addLabel(PanelYear, QStringLiteral("Label24"), LangText("Year", "שנה"));
    // A spin box: the year is always a number (typed text that is not one
    // could not rebuild the company cash flow).
    Edit1 = new QSpinBox(PanelYear);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setRange(1900, 2999);
    Edit1->setMaximumWidth(80);
    PanelYear->layout()->addWidget(Edit1);
    addLabel(PanelYear, QStringLiteral("Label25"), LangText("Total", "סה\"כ"));
    YearTotal = new QLineEdit(PanelYear);
    YearTotal->setObjectName(QStringLiteral("YearTotal"));
    YearTotal->setReadOnly(true);
    YearTotal->setMaximumWidth(120);
    PanelYear->layout()->addWidget(YearTotal);
    PanelComp->layout()->addWidget(PanelYear);
    SpeedButton5 = addToolButton(PanelComp, QStringLiteral("SpeedButton5"), LangText("Reports", "דוחות"),
                                 LangText("Reports", "דוחות"));
    SpeedButton6 = addToolButton(PanelComp, QStringLiteral("SpeedButton6"), LangText("Tools", "כלים"),
                                 LangText("Tools", "כלים"));
    static_cast<QHBoxLayout *>(PanelComp->layout())->addStretch(1);
    NavigatorComp = new TNukNavigator(PanelComp);
    NavigatorComp->setObjectName(QStringLiteral("NavigatorComp"));
    PanelComp->layout()->addWidget(NavigatorComp);
    top->addWidget(PanelComp);

    // system row
    PanelSystem = newRow(PanelTop, QStringLiteral("PanelSystem"));
    static_cast<QHBoxLayout *>(PanelSystem->layout())->addStretch(1);
    top->addWidget(PanelSystem);

    // Both work months start at the previous month, the year box at this
    // year.
    const QDate previous = MidMonth(QDate::currentDate().addMonths(-1));
    // Both months are set before their OnChange handlers are assigned further down, so these
    // starting values cannot set off a refresh or a company signal. In January the previous month
    // falls in the year before, while the year box below still takes the current year.
    NukMonth1->SetAsDateTime(previous);
    NukMonth2->SetAsDateTime(previous);
    {
        // The starting year is not a user's choice, so no valueChanged goes out for it.
        const QSignalBlocker detached(Edit1);
        Edit1->setValue(QDate::currentDate().year());
    }

    connect(SpeedButton1, &QToolButton::clicked, this,
            [this] { GuardedCall([this] { RefreshProjectDizidu(); }, QStringLiteral("SpeedButton1")); });
    connect(SpeedButton3, &QToolButton::clicked, this,
            [this] { GuardedCall([this] { reportsClick(); }, QStringLiteral("SpeedButton3")); });
    connect(SpeedButton5, &QToolButton::clicked, this,
            [this] { GuardedCall([this] { companyReportsClick(); }, QStringLiteral("SpeedButton5")); });
    connect(FilterBtn, &QToolButton::clicked, this,
            [this] { GuardedCall([this] { filterBtnClick(); }, QStringLiteral("FilterBtn")); });
    // The work month is an argument of the clause calculation, so a new month needs the full
    // refresh and not just a repaint.
    NukMonth1->OnChange = [this](TNukMonth &) {
        GuardedCall([this] { RefreshProjectDizidu(); }, QStringLiteral("NukMonth1"));
    };
    // Enter and Escape in the search box are caught in eventFilter, which turns them into pressing
    // and releasing the Find button.
    FilterText->installEventFilter(this);
    connect(CheckBox1, &QCheckBox::toggled, this, [] {
        GuardedCall(
            [] {
                // Before the projects are open there is nothing to query. Later a toggle rebuilds
                // the clause query alone; the groups and totals are not reopened as they are by
                // the search.
                if (DM && DM_tkz && DM->Tb_Pr->Active())
                    DM_tkz->BuildBdgSaSql();
            },
            QStringLiteral("CheckBox1"));
    });
    // Nothing is reloaded: the stored amounts stay in whole units, and FieldAlutGetText divides by
    // 1000 when a text is asked for.
    connect(CheckBox2, &QCheckBox::toggled, this, [this] {
        // Thousands or whole amounts: the grids (the cash flow's too) paint
        // their texts again.
        for (QAbstractItemView *grid : findChildren<QAbstractItemView *>())
            grid->viewport()->update();
    });
    NukListBoxNoDb1->OnChange = [this](TNukListBoxNoDb &) {
        // The flag goes up before the project is loaded, and outside the guard, so
        // projectPickClosed knows a choice was made even if loading it failed.
        m_projectChosen = true;
        GuardedCall([this] { projectChange(); }, QStringLiteral("NukListBoxNoDb1"));
    };
    NukListBoxNoDb2->OnChange = [this](TNukListBoxNoDb &) {
        GuardedCall([this] { groupOrSpaceChange(); }, QStringLiteral("NukListBoxNoDb2"));
    };
    NukListBoxNoDb6->OnChange = [this](TNukListBoxNoDb &) {
        GuardedCall([this] { groupOrSpaceChange(); }, QStringLiteral("NukListBoxNoDb6"));
    };
    // The project list moves the project table's own cursor, and can delete
    // the project shown. A project chosen in it is the window's; closed
    // without a choice, the window stays on the project it showed; when that project is gone, it shows the one the
    // table is left on (or none), so the box never names a project other
    // than the one the pages read and write.
    NukListBoxNoDb1->BeforeHelpListOpen = [this](TNukListBoxNoDb &) {
        // The project must be noted before the list is read again, because rereadProjects compares
        // against it and projectPickClosed returns to it.
        m_projectBeforePick = CurrentProject();
        m_projectChosen = false;
        GuardedCall([this] { rereadProjects(); }, QStringLiteral("NukListBoxNoDb1"));
    };
    NukListBoxNoDb1->AfterHelpListClosed = [this](TNukListBoxNoDb &box) {
        GuardedCall([this, &box] { projectPickClosed(box); }, QStringLiteral("NukListBoxNoDb1"));
    };
    // The space list opens on an empty text, and lists the spaces added
    // since it was read (by another user, or on the project's spaces page)
    // while it stays on the space chosen.
    NukListBoxNoDb6->BeforeHelpListOpen = [](TNukListBoxNoDb &box) {
        box.ClearSilently();
        GuardedCall(
            [] {
                // A space row that is being edited would lose its input to a reopen, so the list
                // is read again only in the browse state.
                if (DM && DM->Tb_SpWA2->Active() && DM->Tb_SpWA2->State() == TDataSetState::dsBrowse)
                    DM->Tb_SpWA2->ReopenKeepPosition();
            },
            QStringLiteral("NukListBoxNoDb6"));
    };
    // Without a data module the boxes exist but have no lists behind them. For each box the
    // display fields and widths are paired by position: "Pr;Teur" with "80;250" gives the code 80
    // and the description 250.
    if (DM) {
        NukListBoxNoDb1->LookupCod = QStringLiteral("Pr");
        NukListBoxNoDb1->LookupTeur = QStringLiteral("Teur");
        NukListBoxNoDb1->DisplayFields = QStringLiteral("Pr;Teur");
        NukListBoxNoDb1->DisplayFieldsWidth = QStringLiteral("80;250");
        NukListBoxNoDb1->SetLookupField(QStringLiteral("Teur"));
        NukListBoxNoDb1->SetLookupDataset(DM->Tb_Pr);
        NukListBoxNoDb2->LookupCod = QStringLiteral("Grp");
        NukListBoxNoDb2->LookupTeur = QStringLiteral("Teur");
        NukListBoxNoDb2->DisplayFields = QStringLiteral("Grp;Teur");
        NukListBoxNoDb2->DisplayFieldsWidth = QStringLiteral("60;200");
        NukListBoxNoDb2->SetLookupField(QStringLiteral("Teur"));
        NukListBoxNoDb2->SetLookupDataset(DM->Tb_bdgGrpWA);
        // The pick list's column titles.
        DM->Tb_bdgGrpWA->FieldByName(QStringLiteral("Grp")).DisplayLabel = LangText("Group", "קבוצה");
        DM->Tb_bdgGrpWA->FieldByName(QStringLiteral("Teur")).DisplayLabel = LangText("Description", "תאור");
        NukListBoxNoDb6->LookupCod = QStringLiteral("Sp");
        NukListBoxNoDb6->LookupTeur = QStringLiteral("Teur");
        NukListBoxNoDb6->DisplayFields = QStringLiteral("Sp;Teur");
        NukListBoxNoDb6->DisplayFieldsWidth = QStringLiteral("60;200");
        NukListBoxNoDb6->SetLookupField(QStringLiteral("Teur"));
        NukListBoxNoDb6->SetLookupDataset(DM->Tb_SpWA2);
        // The company row's pickers: their first row ("<All>", null code)
        // sets no filter.
        const struct
        {
            TNukListBoxNoDb *box;
            const char *code, *text;
            TDataSet *list;
        } pickers[] = {{NukListBoxNoDb3, "Hevra", "Name", DM->Tb_HavarotAll},
                       {NukListBoxNoDb4, "Mahoz", "Teur", DM->Tb_MehozotAll},
                       {NukListBoxNoDb5, "Grp", "Teur", DM->Tb_PrGrpsAll}};
        // The three company pickers differ in code column, text column and list. A change in one
        // of them just emits CompanyFilterChanged; the listeners read the codes back through
        // CompanyCode, DistrictCode and TopProjectCode.
        for (const auto &p : pickers) {
            p.box->LookupCod = QLatin1String(p.code);
            p.box->LookupTeur = QLatin1String(p.text);
            p.box->DisplayFields = QLatin1String(p.code) + QLatin1Char(';') + QLatin1String(p.text);
            p.box->DisplayFieldsWidth = QStringLiteral("60;200");
            p.box->SetLookupField(QLatin1String(p.text));
            p.box->SetLookupDataset(p.list);
            p.box->OnChange = [this](TNukListBoxNoDb &) { Q_EMIT CompanyFilterChanged(); };
        }
    }
    // Unlike the project month, the company month and year start no refresh here: they emit a
    // signal, and whoever shows company figures reacts to it.
    NukMonth2->OnChange = [this](TNukMonth &) { Q_EMIT CompanyMonthChanged(); };
    connect(Edit1, &QSpinBox::valueChanged, this, [this] { Q_EMIT CompanyYearChanged(); });
    // Both tools buttons lead to the same menu, as the project and company rows are not shown
    // together by OpenView. The button is captured by value because the loop variable is gone when
    // the click comes.
    for (QToolButton *tools : {SpeedButton4, SpeedButton6})
        connect(tools, &QToolButton::clicked, this,
                [this, tools] { GuardedCall([this] { toolsClick(); }, tools->objectName()); });
    // Being in m_buttons puts the two tools buttons through installHandlers as well. They carry no
    // "ownView" property, which reads as false, so each stays disabled unless a handler is
    // registered under its own name.
    m_buttons.insert(SpeedButton4->objectName(), SpeedButton4);
    m_buttons.insert(SpeedButton6->objectName(), SpeedButton6);
}

void TDiziduMain::buildWorkArea()
{
    WorkArea = new QStackedWidget(PanelMain);
    WorkArea->setObjectName(QStringLiteral("WorkArea"));
    // These names are what OpenView searches for in its table, so a panel renamed here would no
    // longer be found. The panels are empty frames until the two build calls below.
    for (const char *name : {"P_Proj_Tkz", "P_Proj_Tkz_Grps", "P_Proj_Hozim", "P_Proj_Pratim", "P_Comp_PrList",
                             "P_System_Setup", "P_System_Users"}) {
        auto *panel = new QFrame(WorkArea);
        panel->setObjectName(QLatin1String(name));
        WorkArea->addWidget(panel);
    }
    buildProjectViews();
    buildSystemPages();
}

void TDiziduMain::installHandlers()
{
    // A button whose view another unit builds is usable only with its
    // handler; a handler also takes over a button of the window's own.
    for (auto it = m_buttons.begin(); it != m_buttons.end(); ++it) {
        QAbstractButton *button = it.value();
        // A property that was not set gives an invalid QVariant, and that converts to false, so a
        // button without the mark counts as needing a handler.
        const bool own = button->property("ownView").toBool();
        const bool handled = handlers().contains(it.key());
        // Btn_Proj_Tkz, for example, is enabled with or without a handler, while Btn_Proj_Tahshiv
        // is enabled only when one is registered. The result is kept in "handled" because
        // barGroupChanged switches the tools button off and has to know whether it may be switched
        // on again.
        button->setEnabled(own || handled);
        button->setProperty("handled", own || handled);
        if (!own && !handled)
            button->setToolTip(notAvailableYet());
    }
}

// ------------------------------------------------------------------ views

void TDiziduMain::barButtonClick(QAbstractButton *button)
{
    const QString name = button->objectName();
    // The view the user goes to shows what was changed meanwhile (on a
    // docked page, in another window); the page leaves first, so that the
    // reload does not fill it once more on its way out.
    if (ChangedSinceRefresh()) {
        clearWorkForm();
        RefreshWhenChanged();
    }
    // The lookup comes after the refresh and takes a copy. Here a handler wins even over a view
    // the window builds itself, which differs from OpenView.
    const auto handler = handlers().value(name);
    if (handler) {
        handler(*this);
        return;
    }
    OpenView(name);
}

// Shows a view by its button's name. It does not reload changed data, as that belongs to
// barButtonClick, so a caller that needs fresh figures has to refresh first.
void TDiziduMain::OpenView(const QString &buttonObjectName)
{
    const auto handler = handlers().value(buttonObjectName);
    // A handler is used here only for a button the window has no view for. A handler that took
    // over an own button can therefore call OpenView with the same name to get the built-in view,
    // without ending up in itself again.
    if (handler && m_buttons.value(buttonObjectName) && !m_buttons.value(buttonObjectName)->property("ownView").toBool()) {
        handler(*this);
        return;
    }
    // One row ties a button to its panel, title, view number and top rows. ViewNone marks pages
    // without a view number, for which SetCurrentView hides both Reports buttons; rows is a set of
    // flags for ShowTopRows.
    struct TOwnView
    {
        const char *button, *panel, *english, *hebrew;
        int view;
        unsigned rows;
    };
    static const TOwnView views[] = {
        {"Btn_Proj_Tkz", "P_Proj_Tkz", "Project's Dizidu Items", "סעיפי תקציב לפרויקט", ViewClauses,
         RowProject | RowNavigator | RowWorkMonth | RowGroup},
        {"Btn_Proj_Tkz_Grps", "P_Proj_Tkz_Grps", "Project's Dizidu Groups", "קבוצות תקציב לפרויקט", ViewGroups,
         RowProject | RowWorkMonth | RowGroup},
        {"Btn_Proj_Hozim", "P_Proj_Hozim", "Project's Contracts", "חוזים לפרויקט", ViewContracts,
         RowProject | RowNavigator},
        {"Btn_Proj_Pratim", "P_Proj_Pratim", "Project's Properties", "פרטי פרויקט", ViewNone, RowProject},
        {"Btn_Comp_PrList", "P_Comp_PrList", "Projects List", "רשימת פרויקטים", ViewProjects,
         RowCompany | RowCompanyNavigator},
        {"Btn_System_Setup", "P_System_Setup", "System's Properties", "הגדרות מערכת", ViewNone, RowSystem},
        {"Btn_System_Users", "P_System_Users", "Users List", "רשימת משתמשים", ViewNone, RowSystem},
    };
    // A name that matches no row falls out of the loop and leaves the current view as it is.
    for (const TOwnView &v : views) {
        if (buttonObjectName != QLatin1String(v.button))
            continue;
        // A docked form has to go before the panel is shown. SetCurrentView below would not do it
        // for pages with ViewNone, such as Btn_Proj_Pratim.
        clearWorkForm();
        if (buttonObjectName == QLatin1String("Btn_System_Users"))
            openUsersPage();
        if (auto *panel = WorkArea->findChild<QWidget *>(QLatin1String(v.panel)))
            WorkArea->setCurrentWidget(panel);
        ShowTopRows(v.rows);
        bindNavigators(v.view);
        // The contracts' titles read whole beside their filter marks once
        // the contracts' fields are known.
        if (v.view == ViewContracts && NukGridHozim && DM && DM->Tb_Tpr->Active())
            WidenGridColumnsToFit(*NukGridHozim);
        // The table holds plain char pointers with Hebrew text, so they are decoded explicitly as
        // UTF-8.
        SetTitle(QString::fromUtf8(v.english), QString::fromUtf8(v.hebrew));
        SetCurrentView(v.view);
        return;
    }
}

// Views other than the two handled here keep the last binding; in OpenView's table only the
// clauses and the contracts ask for RowNavigator, so the old binding is not in sight.
void TDiziduMain::bindNavigators(int view)
{
    if (!DM)
        return;
    using N = TNukNavigator;
    // The project row's navigator serves the clauses (insert, delete, edit)
    // or the contracts (and post, cancel).
    if (view == ViewClauses) {
        NavigatorProj->SetDataSource(DM->Ds_bdgSa);
        NavigatorProj->SetVisibleButtons({N::nbInsert, N::nbDelete, N::nbEdit});
    } else if (view == ViewContracts) {
        NavigatorProj->SetDataSource(DM->Ds_Tpr);
        NavigatorProj->SetVisibleButtons({N::nbInsert, N::nbDelete, N::nbEdit, N::nbPost, N::nbCancel});
    }
}

// Docks a form in the work area, replacing the one docked before. The work area becomes its parent
// and clearWorkForm deletes it later, so pass a form created with new that is not already docked.
// A null form just removes the current one.
void TDiziduMain::ShowWorkForm(QWidget *form)
{
    clearWorkForm();
    if (!form)
        return;
    form->setParent(WorkArea);
    WorkArea->addWidget(form);
    WorkArea->setCurrentWidget(form);
    form->show();
    m_workForm = form;
}

void TDiziduMain::clearWorkForm()
{
    // The member is emptied before the form is taken apart, so a nested call finds nothing left to
    // remove.
    if (QWidget *form = m_workForm) {
        m_workForm = nullptr;
        WorkArea->removeWidget(form);
        form->hide();
        // The call may come from a signal of the form itself, so deletion waits until control is
        // back in the event loop.
        form->deleteLater();
    }
}

// Any number but ViewNone also removes a docked form. A handler that docks its own form under a
// view number must therefore set the number first and call ShowWorkForm afterwards.
void TDiziduMain::SetCurrentView(int number)
{
    m_viewNumber = number;
    if (number != ViewNone)
        clearWorkForm();
    SpeedButton3->setVisible(number != ViewNone);
    SpeedButton5->setVisible(number != ViewNone);
}

// The window keeps the pointer but does not delete the previous menu, so its owner remains
// responsible for it. Null hides both tools buttons and makes toolsClick and barGroupChanged ask
// the handler for a menu again.
void TDiziduMain::SetToolsMenu(QMenu *menu)
{
    m_toolsMenu = menu;
    SpeedButton4->setVisible(menu != nullptr);
    SpeedButton6->setVisible(menu != nullptr);
}

// Both texts are kept although the label shows just the one for the interface language.
void TDiziduMain::SetTitle(const QString &english, const QString &hebrew)
{
    m_titleEnglish = english;
    m_titleHebrew = hebrew;
    Kot->setText(LangText(english, hebrew));
}

// The flags describe the whole top area: what is not named is hidden. A flag for an inner part
// needs its row as well, so RowWorkMonth without RowProject shows nothing. The groups view passes
// RowProject, RowWorkMonth and RowGroup, which leaves the picker and the month without the
// navigator.
void TDiziduMain::ShowTopRows(unsigned rows)
{
    PanelProj->setVisible(rows & RowProject);
    NavigatorProj->setVisible(rows & RowNavigator);
    PanelWorkMonth->setVisible(rows & RowWorkMonth);
    PanelGroup->setVisible(rows & RowGroup);
    PanelCashFlow->setVisible(rows & RowCashFlow);
    PanelComp->setVisible(rows & RowCompany);
    PanelYear->setVisible(rows & RowYear);
    NavigatorComp->setVisible(rows & RowCompanyNavigator);
    PanelSystem->setVisible(rows & RowSystem);
}

void TDiziduMain::toolsClick()
{
    // A tools handler installs the menu the first time (base budget forms).
    if (const auto handler = buttonHandler(QStringLiteral("SpeedButton4")); handler && !m_toolsMenu)
        handler(*this);
    // popup returns at once and the chosen action runs later. If the handler installed no menu,
    // the click does nothing.
    if (m_toolsMenu)
        m_toolsMenu->popup(QCursor::pos());
}

void TDiziduMain::filterBtnClick()
{
    // The search filters the clause list, the groups, the totals and the
    // cash flow; the budget table itself is not rebuilt.
    if (!DM || !DM_tkz || !DM->Tb_Pr->Active())
        return;
    // These calls rebuild the lists without RefreshBdgSa, the step that recalculates the clauses
    // for the work month; a changed search does not need it.
    DM_tkz->BuildBdgSaSql();
    DM_tkz->OpenBdgTkzGrp();
    DM_tkz->OpenBdgShk();
    if (RefreshCashFlow)
        RefreshCashFlow(*this);
}

// Two objects are watched: the search box for the life of the window, and the sub-project window
// just while ShowSubprojectWindow waits for it.
bool TDiziduMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FilterText && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape) {
            // setChecked does not emit clicked, so the search has to be run explicitly below.
            // Escape releases the button but leaves the typed text in the box, ready for the next
            // Enter.
            FilterBtn->setChecked(key->key() != Qt::Key_Escape);
            GuardedCall([this] { filterBtnClick(); }, QStringLiteral("FilterText"));
            return true;
        }
    }
    // Hide is watched along with Close because the window can disappear without being closed, and
    // the waiting loop would then not end. The event is passed on afterwards, so the sub-project
    // window still handles it itself.
    if (watched == &m_subproject && (event->type() == QEvent::Close || event->type() == QEvent::Hide)) {
        if (m_subprojectLoop)
            m_subprojectLoop->quit();
    }
    return QMainWindow::eventFilter(watched, event);
}

// ------------------------------------------------------------------ refresh

void TDiziduMain::RefreshProjectDizidu()
{
    if (!DM || !DM_tkz || !DM->Tb_Pr->Active())
        return;
    TDM &dm = *DM;
    // The clause card's lines reopen on demand.
    dm.Tb_bdgTahshiv->Close();
    dm.Tb_bdgShinuyim->Close();
    dm.Tb_bdgHozim->Close();
    DM_tkz->Bills().OpenBdgGrp();
    TDataSet &sa = *dm.Tb_bdgSa;
    // The grids must not follow the table while it is rebuilt. EnableControls is called on both
    // the normal and the failing path, since a missed call would leave them cut off from the data.
    sa.DisableControls();
    try {
        // The clause is remembered by its code, not by row position, as the rebuild may add,
        // remove or reorder rows. An invalid value stands for a table that was closed or empty,
        // and then no row is looked for.
        const QVariant current = sa.Active() && !sa.IsEmpty() ? sa.FieldByName(QStringLiteral("Sa")).Value() : QVariant();
        DM_tkz->RefreshBdgSa(WorkMonth());
        if (current.isValid() && !current.isNull())
            sa.Locate(QStringLiteral("Sa"), current);
    } catch (...) {
        sa.EnableControls();
        throw;
    }
    sa.EnableControls();
    DM_tkz->OpenBdgTkzGrp();
    DM_tkz->OpenBdgShk();
    if (RefreshCashFlow)
        RefreshCashFlow(*this);
    // The clauses that name contracts' main clauses follow renumbering.
    if (DM->Tb_SaTkzForPr->Active() && !DM->Tb_SaTkzForPr->IsEditing()) {
        DM->Tb_SaTkzForPr->Close();
        DM->Tb_SaTkzForPr->Open();
        NukGridHozim->viewport()->update();
    }
    // The contracts view's figures (totals, last bill and its month) are
    // read with the list: it is read again when contracts changed.
    if (DM->ContractsChanged)
        reopenContracts();
    // The signal goes out before the flags are cleared, so a listener that touches the data while
    // redrawing does not leave the window marked as changed.
    Q_EMIT ProjectDiziduRefreshed();
    DM_tkz->DiziduChanged = false;
    DM->ContractsChanged = false;
    syncPairs();
}

// Reads the contracts again and returns to the same one by its code. A closed table stays closed,
// and a row being typed in is left alone because closing the table would drop the input.
void TDiziduMain::reopenContracts()
{
    TNukTable &tpr = *DM->Tb_Tpr;
    if (!tpr.Active() || tpr.IsEditing())
        return;
    const QString current = CurrentText(&tpr, "Tpr");
    // As with the clauses, the controls are switched on again on both paths.
    tpr.DisableControls();
    try {
        tpr.Close();
        tpr.Open();
        if (!current.isEmpty())
            tpr.Locate(QStringLiteral("Tpr"), current);
    } catch (...) {
        tpr.EnableControls();
        throw;
    }
    tpr.EnableControls();
}

// Tells whether the figures on screen are out of date. Without an open project the answer is no,
// as there would be nothing to reload. Stale totals count only with the contracts table open,
// since RefreshWhenChanged brings them up to date under the same condition.
bool TDiziduMain::ChangedSinceRefresh() const
{
    if (!DM || !DM_tkz || !DM->Tb_Pr->Active() || CurrentProject().isEmpty())
        return false;
    // Contract totals a change left stale are the budget's too.
    return DM_tkz->DiziduChanged || DM->ContractsChanged || (DM->TotalsStale && DM->Tb_Tpr->Active());
}

// Returns true only when the budget was really reloaded. False covers nothing to do, a row still
// in edit and a call made during another refresh.
bool TDiziduMain::RefreshWhenChanged()
{
    // The reload can set off further calls of this method, for example when the window is
    // activated again, and those must not start a second reload inside the first.
    if (m_refreshingChanged || !ChangedSinceRefresh())
        return false;
    // A row being typed in stays as it is: the reload waits for the next
    // return to the window.
    for (TDataSet *ds : {static_cast<TDataSet *>(DM->Tb_bdgSa), static_cast<TDataSet *>(DM->Tb_Tpr)})
        if (ds->IsEditing())
            return false;
    m_refreshingChanged = true;
    bool reloaded = false;
    try {
        // The budget counts a contract by its totals per resource, which a
        // changed item or a produced bill leaves to be written again.
        if (DM->TotalsStale && DM->Tb_Tpr->Active() && !DM->Tb_Tpr->IsEmpty())
            DM->UpdateTotHozMeudkan();
        // The flags are tested again here because stale totals alone were enough to get this far.
        // If neither flag is set after the totals are written, the budget is not reloaded and the
        // result stays false.
        if (DM_tkz->DiziduChanged || DM->ContractsChanged) {
            RefreshProjectDizidu();
            reloaded = true;
        }
    } catch (...) {
        // Left set, the flag would turn away every later call, so it is reset before the exception
        // travels on.
        m_refreshingChanged = false;
        throw;
    }
    m_refreshingChanged = false;
    return reloaded;
}

// Moves the window to the project the table now stands on: the lists are reopened first, then the
// picker texts, the contracts and the budget. The texts must come after the lists they are taken
// from.
void TDiziduMain::projectChange()
{
    if (!DM || !DM_tkz)
        return;
    // The group chosen stays chosen when the new project has it.
    const QString group = CurrentText(DM->Tb_bdgGrpWA, "Grp");
    // A row with a null group code is no choice of a group, and CurrentText alone could not tell
    // that apart from an empty code.
    const bool hadGroup = DM->Tb_bdgGrpWA->Active() && !DM->Tb_bdgGrpWA->IsEmpty()
                          && !DM->Tb_bdgGrpWA->FieldByName(QStringLiteral("Grp")).IsNull();
    // The combined spaces were chosen in the previous project and do not carry over.
    m_selectedSpaces.clear();
    DM_tkz->OpenDiziduProjectLists();
    refreshPickerTexts();
    DM->Contracts->OpenContracts(QStringLiteral("a.Num=0"));
    RefreshProjectDizidu();
    // If group 12 was chosen and the new project also has a group 12, the picker moves to it and
    // the budget is read a second time with that group. If it has none, the first refresh stands.
    if (hadGroup && DM->Tb_bdgGrpWA->Locate(QStringLiteral("Grp"), group)) {
        NukListBoxNoDb2->ClearSilently();
        refreshPickerTexts();
        RefreshProjectDizidu();
    }
}

void TDiziduMain::rereadProjects()
{
    // Projects opened since the list was read (by another user, or in the
    // orders program) are listed; the window stays on its project, and its
    // contracts keep their place, as the project's key does not change.
    if (!DM || !DM->Tb_Pr->Active() || DM->Tb_Pr->State() != TDataSetState::dsBrowse)
        return;
    // The value is saved before the table is reopened and put back only if the window is still on
    // the project noted in m_projectBeforePick; for another project the old value would not apply.
    const QString returnTo = DM->ReturnToSa;
    DM->Tb_Pr->ReopenKeepPosition();
    if (CurrentProject() == m_projectBeforePick)
        DM->ReturnToSa = returnTo;
}

void TDiziduMain::projectPickClosed(TNukListBoxNoDb &box)
{
    if (!DM || !DM->Tb_Pr->Active())
        return;
    // Both remembered values are taken and reset in one step, so a later closing of the list
    // cannot act on what this one left behind.
    const QString before = std::exchange(m_projectBeforePick, QString());
    // Chosen in the list: the box has already read the chosen project.
    if (std::exchange(m_projectChosen, false))
        return;
    // The list was closed on the project it was opened on, so no data is reloaded, just the box's
    // text when the name was edited.
    if (CurrentProject() == before) {
        // A description changed in the list shows at once.
        if (box.text() != CurrentProjectName())
            box.RefreshText();
        return;
    }
    // The cursor was moved in the list without a choice. The views still show the earlier project,
    // so putting the cursor back is enough.
    if (!before.isEmpty() && DM->Tb_Pr->Locate(QStringLiteral("Pr"), before)) {
        box.RefreshText();
        return;
    }
    // The earlier project is gone. Say the list was opened on A, A was deleted and the cursor
    // rests on B: Locate fails, the box takes B's text and projectChange loads B. With no projects
    // left the box is emptied instead.
    if (DM->Tb_Pr->IsEmpty())
        box.ClearSilently();
    else
        box.RefreshText();
    projectChange();
}

// Builds the space picker once, normally from formShow and otherwise on first use, and keeps it.
// The extra checkbox therefore keeps its state from one choice to the next.
void TDiziduMain::createSpacePicker()
{
    if (SelectSpForm || !DM)
        return;
    SelectSpForm = new TSelectSpForm(*DM, this);
    // "Spaceless contracts too": a combined choice then also takes the
    // contracts booked to no space.
    WithNoneSp = new QCheckBox(LangText("Add non-space sub projects to selection", "הוסף לבחירה תתי פרויקט לא חלליים"),
                               SelectSpForm->Panel2);
    WithNoneSp->setObjectName(QStringLiteral("WithNoneSp"));
    // The panel is made 60 high to hold the added checkbox, which runs from 40 to 58.
    SelectSpForm->Panel2->setFixedHeight(60);
    WithNoneSp->setGeometry(0, 40, SelectSpForm->Panel2->width(), 18);
    WithNoneSp->show();
}

// Returns no value when the picker is closed without a choice. createSpacePicker makes nothing
// without a data module, so the caller must have tested DM, as groupOrSpaceChange does.
std::optional<QString> TDiziduMain::chooseSpaces()
{
    createSpacePicker();
    if (!SelectSpForm->Execute(QStringLiteral("Sp"), true))
        return std::nullopt;
    QString list = SelectSpForm->ResultList;
    if (WithNoneSp->isChecked())
        list = TSelectSpForm::WithSpaceless(list);
    return list;
}

// Covers the project, group and space boxes; the company row has its own RefreshCompanyPickers.
void TDiziduMain::refreshPickerTexts()
{
    for (TNukListBoxNoDb *box : {NukListBoxNoDb1, NukListBoxNoDb2, NukListBoxNoDb6})
        box->OpenAndRefresh();
}

void TDiziduMain::groupOrSpaceChange()
{
    if (!DM)
        return;
    // ChooseSpaces takes precedence when it is set. The refresh below runs even after a cancelled
    // choice, because the group or space row itself has changed.
    if (DM->Projects->IsMerubaSpSelected()) {
        // The combined-spaces choice asks which spaces it combines; the
        // picker closed without a choice keeps the spaces chosen before.
        const std::optional<QString> chosen = ChooseSpaces ? ChooseSpaces(*this) : chooseSpaces();
        if (chosen)
            m_selectedSpaces = *chosen;
    }
    RefreshProjectDizidu();
}

// ------------------------------------------------------------------ readers

QString TDiziduMain::CurrentProject() const
{
    // An empty string means no project: no data module, a closed table or an empty one. Callers
    // such as ChangedSinceRefresh rely on that in place of an error.
    if (!DM || !DM->Tb_Pr->Active() || DM->Tb_Pr->IsEmpty())
        return {};
    return DM->Tb_Pr->FieldByName(QStringLiteral("Pr")).AsString();
}

QString TDiziduMain::CurrentProjectName() const
{
    if (!DM || !DM->Tb_Pr->Active() || DM->Tb_Pr->IsEmpty())
        return {};
    return DM->Tb_Pr->FieldByName(QStringLiteral("Teur")).AsString();
}

QDateTime TDiziduMain::WorkMonth() const
{
    // The month box supplies a date; midnight is added so that the time of day plays no part in
    // the calculation.
    return QDateTime(NukMonth1->asDateTime(), QTime(0, 0));
}

QDateTime TDiziduMain::CompanyWorkMonth() const
{
    return QDateTime(NukMonth2->asDateTime(), QTime(0, 0));
}

int TDiziduMain::CompanyYear() const
{
    return Edit1->value();
}

bool TDiziduMain::ThousandsShown() const
{
    // The test for the box lets amounts be formatted before the top rows are built; until then
    // they are shown whole.
    return CheckBox2 && CheckBox2->isChecked();
}

int TDiziduMain::CashFlowKind() const
{
    // 1 stands for the forecast and 0 for the actual figures, which is also the answer when the
    // radio buttons do not exist yet.
    return RadioForecast && RadioForecast->isChecked() ? 1 : 0;
}

QString TDiziduMain::CompanyCode() const
{
    return NukListBoxNoDb3 ? NukListBoxNoDb3->CodeText : QString();
}

QString TDiziduMain::DistrictCode() const
{
    return NukListBoxNoDb4 ? NukListBoxNoDb4->CodeText : QString();
}

QString TDiziduMain::TopProjectCode() const
{
    return NukListBoxNoDb5 ? NukListBoxNoDb5->CodeText : QString();
}

void TDiziduMain::RefreshCompanyPickers()
{
    // A box without a list, as when the window was built without a data module, is skipped.
    for (TNukListBoxNoDb *box : {NukListBoxNoDb3, NukListBoxNoDb4, NukListBoxNoDb5})
        if (box && box->LookupDataset())
            box->OpenAndRefresh();
}

bool TDiziduMain::MayDeleteProject() const
{
    // The cast is needed because IsSuperUser is not a const method.
    return const_cast<TDiziduMain *>(this)->IsSuperUser();
}

void TDiziduMain::OpenContractInSubproject()
{
    if (!DM || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
        return;
    // The code is noted now because the sub-project window works on the same contracts table and
    // may leave it on another row or closed.
    const QString tpr = CurrentText(DM->Tb_Tpr, "Tpr");
    // From here on the flag tells of budget changes made in the sub-project window, which
    // RefreshWhenChanged looks for on return.
    DM_tkz->DiziduChanged = false;
    DM->Projects->OpenProjectSpaceTables();
    ShowSubprojectWindow();
    // The box still shows the name from before the visit, while CurrentProjectName reads the
    // table. A difference therefore means the project changed there, and the remembered contract
    // is not looked for in it.
    if (NukListBoxNoDb1->text() != CurrentProjectName()) {
        // The user moved to another project there: the picker's own change
        // refreshes the views.
        NukListBoxNoDb1->RefreshText();
        return;
    }
    RefreshWhenChanged();
    if (!DM->Tb_Tpr->Active())
        DM->Contracts->OpenContracts(QStringLiteral("a.Num=0"));
    DM->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr);
}

// Shows the sub-project window as if it were a modal dialog: a local event loop keeps this call
// waiting until the window is closed or hidden, so the caller can look at the changes straight
// afterwards.
void TDiziduMain::ShowSubprojectWindow()
{
    TMain &main = m_subproject;
    main.NukListBoxNoDb1->RefreshText();
    main.RefreshProjectLists();
    main.KeepListsOnClose = true;
    // Qt applies a new modality when a window is shown, so it is set before showMaximized, and set
    // back below once the window is hidden.
    main.setWindowModality(Qt::ApplicationModal);
    main.installEventFilter(this);
    QEventLoop loop;
    m_subprojectLoop = &loop;
    main.showMaximized();
    // If the window was closed while it was being shown, the quit came before the loop started and
    // would be lost, so the loop is entered only with the window still visible.
    if (main.isVisible())
        loop.exec();
    // The loop is a local object, so the pointer is cleared before it goes out of scope;
    // eventFilter tests it before calling quit.
    m_subprojectLoop = nullptr;
    main.removeEventFilter(this);
    main.hide();
    main.setWindowModality(Qt::NonModal);
    main.KeepListsOnClose = false;
    activateWindow();
}

// The texts were chosen when the widgets were built and are not set again here, which is why the
// user is offered to exit. The leading :: calls the global function; without it the method would
// call itself.
void TDiziduMain::SwitchInterfaceLanguage()
{
    ::SwitchInterfaceLanguage(QStringLiteral("Contracts"));
    if (m_subproject.AskOkCancel(LangText("Do you want to exit now?", "האם ברצונך לצאת כעת מהיישום?")))
        close();
}

// ------------------------------------------------------------------ budget calls

bool TDiziduMain::BudgetSearchDown()
{
    return FilterBtn && FilterBtn->isChecked();
}

QString TDiziduMain::BudgetSearchText()
{
    return FilterText ? FilterText->text() : QString();
}

bool TDiziduMain::BudgetContractDetail()
{
    return CheckBox1 && CheckBox1->isChecked();
}

QString TDiziduMain::BudgetSelectedSpaces()
{
    // This is the last combined choice. It survives a cancelled picker and is emptied when the
    // project changes.
    return m_selectedSpaces;
}

bool TDiziduMain::BudgetClauseCardShowing()
{
    return Card && Card->Showing();
}

void TDiziduMain::ShowBillTotals(const QList<QPair<QString, QString>> &totals)
{
    if (Card)
        Card->ShowBillTotals(totals);
}

void TDiziduMain::ShowBudgetClauseCard()
{
    if (!DM)
        return;
    // The card is created on first use and kept as a child of the window, so later calls run the
    // same one.
    if (!Card)
        Card = new TbdgSaForm(*DM, *this, this);
    Card->Run();
}

bool TDiziduMain::ShowTransferForm(bool newTransfer)
{
    if (!DM)
        return false;
    // The form lives for this one call. While the clause card is showing, the card is its parent,
    // so the form opens above the card and not behind it.
    THaavaraForm form(*DM, Card && Card->Showing() ? static_cast<QWidget *>(Card) : this);
    return form.Run(newTransfer);
}

QString TDiziduMain::ShownBudgetClauseCode()
{
    if (!BudgetClauseCardShowing() || !DM)
        return {};
    return CurrentText(DM->Tb_bdgSa, "SaDisp");
}

// Makes the amounts of a data set follow the thousands checkbox, for both reading and typing. The
// handlers hold a pointer to this window, so the fields must not be asked for texts after it is
// gone.
void TDiziduMain::HookAmountGetText(TDataSet &dataSet)
{
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        TField &f = dataSet.Fields(i);
        if (f.DataType() != TFieldType::ftFloat && f.DataType() != TFieldType::ftCurrency)
            continue;
        // Fields with "ahuz" in their name, such as AhuzBtz, are not amounts to be divided by
        // 1000, so they keep their own text.
        if (f.FieldName().contains(QLatin1String("ahuz"), Qt::CaseInsensitive))
            continue;
        f.OnGetText = [this](TField &sender, QString &text, bool displayText) {
            FieldAlutGetText(sender, text, displayText);
        };
        // What is typed is read in the unit shown: thousands while they
        // are shown.
        f.OnSetText = [this](TField &sender, const QString &text) {
            // The typed text is converted first and scaled afterwards: 12.5 typed while thousands
            // are shown is stored as 12500. An emptied field stays null and does not become 0.
            sender.SetAsString(text);
            if (ThousandsShown() && !sender.IsNull())
                sender.SetAsFloat(sender.AsFloat() * 1000);
        };
        // What formats the amount without the text handler (the listings'
        // totals and subtotals) formats it the same way.
        f.DisplayFormat = QStringLiteral("#,###");
    }
}

// An amount of 1234567 with thousands shown is displayed as 1,235 but offered for editing as
// 1234.567, which OnSetText turns back into 1234567. A null gives an empty text, not a zero.
void TDiziduMain::FieldAlutGetText(TField &sender, QString &text, bool displayText) const
{
    if (sender.IsNull()) {
        text.clear();
        return;
    }
    double value = sender.AsFloat();
    if (ThousandsShown()) {
        value /= 1000;
        // The text to edit keeps the exact amount: typed back unchanged it
        // stores what was there.
        if (!displayText) {
            // Up to 15 significant digits are written, as many as a double carries reliably, and
            // without group separators that would have to be read back.
            text = QString::number(value, 'g', 15);
            return;
        }
    }
    text = FormatFloatPattern(QStringLiteral("#,###"), value);
}

QString TDiziduMain::TotalsColumnList(const TDataSet *rows) const
{
    // Every amount column the totals row sums, the allocation and both
    // deviations with them. The clauses are summed by their summing factor;
    // a listing whose rows have none (the groups') sums them as they stand:
    // a factor of another data set would leave its totals blank.
    if (!rows && DM)
        rows = DM->Tb_bdgSa;
    // The result is the column numbers plus, where needed, a last part starting with # that holds
    // the factor. With a SumFac field in a data set named X and thousands shown it ends in
    // ";#*X.SumFac/1000"; with neither, the plain list is returned.
    QString list = QStringLiteral("2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18");
    QString weight;
    if (rows && rows->FindField(QStringLiteral("SumFac")))
        weight = QStringLiteral("*") + rows->Name() + QStringLiteral(".SumFac");
    if (ThousandsShown())
        weight += QStringLiteral("/1000");
    if (!weight.isEmpty())
        list += QStringLiteral(";#") + weight;
    return list;
}

// ------------------------------------------------------------------ events

void TDiziduMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Show events also come later, for instance when the window is restored, but the data is
    // prepared once. The flag is set before formShow so that a show event during the preparation
    // does not start it again.
    if (!m_shown) {
        m_shown = true;
        GuardedCall([this] { formShow(); }, objectName());
    }
}

void TDiziduMain::formShow()
{
    // When the program's start was aborted, the window stays without data and no table is opened.
    if (AppObjectExists() && AppObject()->StartAborted)
        return;
    if (!DM || !DM_tkz)
        return;
    TMain &main = m_subproject;
    // The splash is closed on both the normal and the failing path, so an error is not left behind
    // it.
    main.ShowSplash(LangText("Calculating report...", "מחשב דו\"ח בקרה..."));
    try {
        // The sub-project window prepares its data once, before the budget
        // views open.
        main.FormShow(false);
        if (!DM->Tb_Pr->Active())
            DM->Projects->OpenProjects();
        if (!NukListBoxNoDb1->HelpForm)
            NukListBoxNoDb1->HelpForm = new THlpPr(this);
        // The order matters from here: the project's lists, then the box texts read from them,
        // then the contracts, then the budget. The first view is opened once its data is there.
        DM_tkz->OpenDiziduProjectLists();
        refreshPickerTexts();
        if (!DM->Tb_Tpr->Active())
            DM->Contracts->OpenContracts(QStringLiteral("a.Num=0"));
        RefreshProjectDizidu();
        OpenView(QStringLiteral("Btn_Proj_Tkz"));
        applyRights();
        createSpacePicker();
        main.CloseSplash();
    } catch (...) {
        main.CloseSplash();
        throw;
    }
}

void TDiziduMain::applyRights()
{
    TMain &main = m_subproject;
    TDM &dm = *DM;
    // Without a logged-in security form there is no user to check, so the users page stays
    // available.
    bool manageRights = true;
    if (SecurityForm && SecurityForm->LoggedIn)
        manageRights = SecurityForm->CanUpdateHarshaot(dm.DB);
    if (QAbstractButton *users = m_buttons.value(QStringLiteral("Btn_System_Users")))
        users->setEnabled(manageRights);
    bool backOffice = main.HasRight(dm.DB, QStringLiteral("BackOffice"));
    if (backOffice && SecurityForm && SecurityForm->LoggedIn) {
        // If the value cannot be read, the catch leaves the right as HasRight gave it. A value of
        // 1 takes the system group away even from a user who has the right.
        try {
            backOffice = SecurityForm->GetUserValue(QStringLiteral("BackOfficeSug")).toInt() != 1;
        } catch (const std::exception &) {
        }
    }
    if (!backOffice) {
        // The "System" group is never seen.
        if (QWidget *system = Bar->findChild<QWidget *>(QStringLiteral("GroupSystem"))) {
            // removeItem takes the page out of the toolbox but does not delete it, so it is hidden
            // separately. Its buttons still exist and remain valid in m_buttons.
            const int index = Bar->indexOf(system);
            if (index >= 0)
                Bar->removeItem(index);
            system->hide();
        }
    }
    // Without this right the five budget queries listed below are made read-only; the contracts
    // table is not among them.
    m_budgetReadOnly = !main.HasRight(dm.DB, QStringLiteral("UpdateDiziduTkz"));
    if (m_budgetReadOnly) {
        for (TQuery *q : {dm.Tb_bdgSa, dm.Tb_bdgGrp, dm.Tb_bdgTahshiv, dm.Tb_bdgShinuyim, dm.Tb_bdgTaz})
            q->MakeReadOnly();
    }
}

void TDiziduMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The window is meant to stay maximised: if it was restored to a smaller size, the next
    // activation enlarges it again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !(windowState() & Qt::WindowMaximized))
        setWindowState(windowState() | Qt::WindowMaximized);
    // Back from another window: what was changed there shows here, once
    // the activation is over and no dialog is up (a handler that is still
    // asking the user is not reloaded under its feet).
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_shown && ChangedSinceRefresh())
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The conditions are tested when the queued call runs, not when it was queued,
                // because a dialog or menu may have opened or the window lost its activation in
                // between.
                if (isActiveWindow() && !QApplication::activeModalWidget() && !QApplication::activePopupWidget())
                    GuardedCall([this] { RefreshWhenChanged(); }, objectName());
            },
            Qt::QueuedConnection);
}

void TDiziduMain::closeEvent(QCloseEvent *event)
{
    // The base class goes first because the event's accepted state decides below whether the
    // program ends.
    QMainWindow::closeEvent(event);
    // Closing the budget window ends the program.
    if (event->isAccepted() && RunsMessageLoop)
        QApplication::exit(0);
}

// ------------------------------------------------------------------ the program's start

void InstallDiziduMainWindow()
{
    // The window is created without a parent and outlives this call; DestroyDiziduMainWindow
    // deletes it. RunsMessageLoop is copied before Run, which reads it to decide whether to block.
    TMain::RunStartWindow = [](TMain &subproject) {
        auto *window = new TDiziduMain(subproject);
        window->RunsMessageLoop = subproject.RunsMessageLoop;
        return window->Run();
    };
}

void DestroyDiziduMainWindow()
{
    // Deleting a null pointer does nothing, and the destructor clears the instance, so calling
    // this twice or without a window has no effect.
    delete TDiziduMain::Instance();
}

#pragma once

#include "dizidu/contracts/ContractsDialogs.h"

#include <QDateTime>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QEventLoop;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QToolBox;
class QToolButton;
class TDM;
class TDM_tkz;
class TDataSet;
class TField;
class TMain;
class TNukGrid;
class TQuery;
class TNukListBoxNoDb;
class TNukListBtn;
class TNukMonth;
class TNukNavigator;
class TSelectSpForm;

// The budget main window: where Dizidu starts after the login and whose
// closing ends the program. It shows the budget of one project at a time
// and of the whole company, and opens the sub-project window (TMain) on a
// contract, modally.
//
// It is a shell: a navigation bar (a QToolBox with three groups), the top
// rows of pickers and buttons, a title label and a work area. Each view is
// a panel put into the work area when its bar button is pressed; a form of
// another unit can be docked there instead (ShowWorkForm).
//
// The sub-project window stays the data module's window services; the
// budget calls of those services (search, contract detail, spaces, the
// clause card, the transfer form, the amount display) come here through it.
//
// Bar buttons, by objectName (group: button):
//   "Project":  Btn_Proj_Tkz (clauses), Btn_Proj_Tkz_Grps (groups),
//               Btn_Proj_Tazrim (cash flow), Btn_Proj_Hozim (contracts),
//               Btn_Proj_Pratim (details), Btn_Proj_Tahshiv (estimation),
//               Btn_Proj_Hahnasot (income);
//   "Company":  Btn_Comp_Tkz (company budget), Btn_Comp_Tazrim (company
//               cash flow), Btn_Comp_PrList (project list);
//   "System":   Btn_System_Setup (settings), Btn_System_Users (users).
// The tools buttons of the project and company rows are SpeedButton4 and
// SpeedButton6; the reports buttons SpeedButton3 and SpeedButton5. The
// project cash flow's listing (reports button in view 3) is Rep_Tazrim.
//
// A handler installed with SetButtonHandler before the window is built
// makes its button enabled and run the handler instead of the window's own
// action. Buttons whose view is built elsewhere and has no handler
// (Btn_Proj_Tazrim, Btn_Proj_Tahshiv, Btn_Proj_Hahnasot, Btn_Comp_Tkz,
// Btn_Comp_Tazrim, SpeedButton4, SpeedButton6) stay disabled
// with the "not available yet" tooltip.
class TDiziduMain : public QMainWindow, public TContractsDialogs
{
    Q_OBJECT
public:
    // subproject: the sub-project window, the data module's window services
    // (not owned; it outlives this window).
    explicit TDiziduMain(TMain &subproject, QWidget *parent = nullptr);
    ~TDiziduMain() override;

    // The window that exists (nullptr when none).
    static TDiziduMain *Instance();

    // Shows the window maximised and runs the message loop (unless
    // RunsMessageLoop is false); the loop's exit code.
    int Run();
    bool RunsMessageLoop = true;

    // --- the views
    using TButtonHandler = std::function<void(TDiziduMain &)>;
    // Installs the handler of a bar, tools or reports button (objectName as
    // listed above); takes effect for windows built afterwards.
    static void SetButtonHandler(const QString &buttonObjectName, TButtonHandler handler);
    static void ClearButtonHandlers();
    // Docks the form in the work area in place of the current view; the
    // window owns it. Choosing a view through SetCurrentView or a bar
    // button destroys it.
    void ShowWorkForm(QWidget *form);
    // The docked form (nullptr when a view of the window shows).
    QWidget *WorkForm() const { return m_workForm; }
    // The view numbers: 0 none, 1 clauses, 2 groups, 3 project cash flow,
    // 4 project list, 5 contracts. The reports buttons show exactly when it
    // is not 0.
    enum TView { ViewNone = 0, ViewClauses = 1, ViewGroups = 2, ViewCashFlow = 3, ViewProjects = 4, ViewContracts = 5 };
    void SetCurrentView(int number);
    int ViewNumber() const { return m_viewNumber; }
    // 4 while the company budget shows, 3 while the company cash flow shows.
    int CompanyView() const { return m_companyView; }
    void SetCompanyView(int view) { m_companyView = view; }
    // The menu the tools buttons pop up (none: they hide).
    void SetToolsMenu(QMenu *menu);
    QMenu *ToolsMenu() const { return m_toolsMenu; }
    // The title over the work area.
    void SetTitle(const QString &english, const QString &hebrew);
    // Which top rows show over the current view.
    enum TTopRow : unsigned {
        RowProject = 1, RowNavigator = 2, RowWorkMonth = 4, RowGroup = 8, RowCashFlow = 16,
        RowCompany = 32, RowYear = 64, RowCompanyNavigator = 128, RowSystem = 256
    };
    void ShowTopRows(unsigned rows);
    // Opens a view by its bar button's objectName, as its click does.
    void OpenView(const QString &buttonObjectName);

    // --- the project's budget
    // Reloads the budget of the current project in every project view (the
    // contracts view too when contracts changed).
    void RefreshProjectDizidu();
    // Something changed the project's budget since the views were filled:
    // the budget rules' flag, the contract rules' (a contract posted or
    // deleted, its totals written) or contract totals left stale by items
    // or bills.
    bool ChangedSinceRefresh() const;
    // Brings the stale contract totals up to date and reloads the project's
    // budget when ChangedSinceRefresh (not while a clause or contract row is
    // being edited); runs when the user returns to the window or opens a
    // view. True when it reloaded.
    bool RefreshWhenChanged();
    // Step "cash flow" of the refresh; installed by the cash-flow views.
    static std::function<void(TDiziduMain &)> RefreshCashFlow;

    // --- what other views read
    TDM &Data() const;
    TDM_tkz &Planning() const;
    TMain &SubprojectWindow() const { return m_subproject; }
    // The current project's code ("" when none).
    QString CurrentProject() const;
    QString CurrentProjectName() const;
    // The project views' work month and the company views' (the 15th).
    QDateTime WorkMonth() const;
    QDateTime CompanyWorkMonth() const;
    // The company cash flow's year box.
    int CompanyYear() const;
    // The "show amounts in thousands" box.
    bool ThousandsShown() const;
    // The cash-flow row's choice: 0 actual, 1 forecast.
    int CashFlowKind() const;
    // The company row's pickers' codes ("" for all).
    QString CompanyCode() const;
    QString DistrictCode() const;
    QString TopProjectCode() const;
    // Opens the company row's lists and shows their current choices.
    void RefreshCompanyPickers();
    // The logged-in user is the built-in superuser (upper case "SYSMASTR").
    bool MayDeleteProject() const;
    // Opens the sub-project window modally on the current contract of
    // Tb_Tpr and refreshes what it changed when it closes.
    void OpenContractInSubproject();
    // Shows the sub-project window modally (its project and contract boxes
    // and lists refreshed first); returns when it closes.
    void ShowSubprojectWindow();
    // The space choice of the combined-spaces row ("('A','B')"); none: the
    // window's space picker dialog.
    static std::function<std::optional<QString>(TDiziduMain &)> ChooseSpaces;
    // Without the right to change the budget the budget datasets and the
    // card's grids are read-only.
    bool BudgetReadOnly() const { return m_budgetReadOnly; }
    // Stores the other interface language for the next start and offers to
    // exit now.
    void SwitchInterfaceLanguage();
    // Makes the column the grid's first visible one when the grid's dataset
    // is open and the index lies among its columns; errors are swallowed.
    static void ScrollGridToColumn(TNukGrid *grid, int column);
    // The report title ("<view title> לחודש m/yy") and subtitle (project,
    // group, space) of the project views' listings.
    QString ReportTitleWithMonth() const;
    QString ReportSubtitle() const;

    // --- controls other units find (objectNames as the member names)
    QToolBox *Bar = nullptr;
    QFrame *PanelTop = nullptr, *PanelMain = nullptr;
    QLabel *Kot = nullptr;
    QStackedWidget *WorkArea = nullptr;
    // project row
    QFrame *PanelProj = nullptr, *PanelWorkMonth = nullptr, *PanelGroup = nullptr, *PanelCashFlow = nullptr;
    TNukListBoxNoDb *NukListBoxNoDb1 = nullptr; // project
    TNukListBtn *NukListBtn1 = nullptr;         // the project box's list
    TNukMonth *NukMonth1 = nullptr;             // work month
    TNukListBoxNoDb *NukListBoxNoDb2 = nullptr; // group
    TNukListBoxNoDb *NukListBoxNoDb6 = nullptr; // space
    QLineEdit *FilterText = nullptr;
    QToolButton *FilterBtn = nullptr;
    QCheckBox *CheckBox1 = nullptr; // contract detail
    QCheckBox *CheckBox2 = nullptr; // thousands
    QFrame *RadioGroup2 = nullptr;
    QRadioButton *RadioActual = nullptr, *RadioForecast = nullptr;
    TNukNavigator *NavigatorProj = nullptr;
    QToolButton *SpeedButton1 = nullptr; // refresh
    QToolButton *SpeedButton3 = nullptr; // reports
    QToolButton *SpeedButton4 = nullptr; // tools
    // company row
    QFrame *PanelComp = nullptr, *PanelYear = nullptr;
    TNukMonth *NukMonth2 = nullptr;
    TNukListBoxNoDb *NukListBoxNoDb3 = nullptr; // company
    TNukListBoxNoDb *NukListBoxNoDb4 = nullptr; // district
    TNukListBoxNoDb *NukListBoxNoDb5 = nullptr; // top project
    QSpinBox *Edit1 = nullptr;                  // year (stepped with its arrows)
    QLineEdit *YearTotal = nullptr;             // the year's total, read-only
    TNukNavigator *NavigatorComp = nullptr;
    QToolButton *SpeedButton5 = nullptr; // reports
    QToolButton *SpeedButton6 = nullptr; // tools
    // system row
    QFrame *PanelSystem = nullptr;
    // views: the clause grid and its totals, the group grid and its totals
    // (each under its band of group captions), the contracts, details and
    // project-list views
    QWidget *PanelBandTkz = nullptr, *PanelBandGrps = nullptr;
    TNukGrid *NukGrid2 = nullptr, *GridShk = nullptr;
    TNukGrid *NukGrid5 = nullptr, *NukGridShk_Grps = nullptr;
    TNukGrid *NukGridHozim = nullptr;
    TNukNavigator *NavigatorPratim = nullptr;
    TNukGrid *NukGridPrList = nullptr;
    // The colour of the clause grid's current row (0xRRGGBB; -1: the
    // grid's own): with contract detail the clause rows D9FFFF, else a
    // clause whose updated budget is below its contracts and its
    // not-covered amount FFD9C6.
    int ClauseRowColour(TDataSet *ds);
    // The clause view's reports menu (its actions' objectNames: Rep_Bakara,
    // Rep_BakaraSubtotals, Rep_Tahshiv, Rep_TahshivExcel, Rep_Close).
    QMenu *ClauseReportsMenu = nullptr;
    // The estimation of every clause of the current space choice (groups
    // and search do not apply): a clause row (Sug 1), its estimate lines
    // (2, under Basis) and its changes (3, under Shinuyim); and that list
    // as a new workbook (its path).
    std::unique_ptr<TQuery> EstimationQuery();
    QString EstimationToExcel();
    // settings and users pages
    QRadioButton *LanguageHebrew = nullptr, *LanguageEnglish = nullptr;
    TNukGrid *NukGridUsers = nullptr, *NukGridPrUsers = nullptr;
    QPushButton *SetPasswordBtn = nullptr;
    // Stores the salted hash of the password as the user's.
    void SetUserPassword(const QString &user, const QString &password);
    // The new password typed twice (none: cancelled); tests answer here.
    static std::function<std::optional<QString>(const QString &user)> AskNewPassword;
    // The name is the configured superuser's (case and blanks ignored).
    static bool IsSuperUserName(const QString &name);
    // The budget clause card (made at its first showing).
    class TbdgSaForm *Card = nullptr;
    // The space picker dialog and its "add spaceless contracts" box.
    TSelectSpForm *SelectSpForm = nullptr;
    QCheckBox *WithNoneSp = nullptr;

    // --- the budget calls of the window services (through TMain)
    bool BudgetSearchDown() override;
    QString BudgetSearchText() override;
    bool BudgetContractDetail() override;
    QString BudgetSelectedSpaces() override;
    bool BudgetClauseCardShowing() override;
    // The bills totals strip of the clause card, while the card shows.
    void ShowBillTotals(const QList<QPair<QString, QString>> &totals) override;
    void ShowBudgetClauseCard() override;
    bool ShowTransferForm(bool newTransfer) override;
    QString ShownBudgetClauseCode() override;
    void HookAmountGetText(TDataSet &dataSet) override;
    // The amount display: empty for null and for what rounds to 0; "#,###",
    // of thousands while ThousandsShown().
    void FieldAlutGetText(TField &sender, QString &text, bool displayText) const;
    // The total columns and row weight of the clause and group listings,
    // for the listing of those rows (the clauses when none is given).
    QString TotalsColumnList(const TDataSet *rows = nullptr) const;

Q_SIGNALS:
    // After every RefreshProjectDizidu (a docked form shows the project
    // again).
    void ProjectDiziduRefreshed();
    // The company row: a picker, the company work month or the year box
    // changed (the company views reopen or rebuild).
    void CompanyFilterChanged();
    void CompanyMonthChanged();
    void CompanyYearChanged();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void formCreate();
    void formShow();
    void buildBar();
    void buildTopRows();
    void buildWorkArea();
    void barButtonClick(QAbstractButton *button);
    void barGroupChanged(int index);
    void installHandlers();
    void clearWorkForm();
    void bindNavigators(int view);
    void projectChange();
    void projectPickClosed(TNukListBoxNoDb &box);
    void rereadProjects();
    void refreshPickerTexts();
    void applyRights();
    std::optional<QString> chooseSpaces();
    void createSpacePicker();
    void groupOrSpaceChange();
    void filterBtnClick();
    void reportsClick();
    void companyReportsClick();
    void buildClauseReportsMenu();
    void clauseReportWithSubtotals();
    // The clause or group grid as a listing with the budget's totals.
    void previewBudgetListing(TNukGrid *grid);
    static TButtonHandler buttonHandler(const QString &name);
    void toolsClick();
    // views (DiziduMainViews.cpp)
    void buildProjectViews();
    void buildSystemPages();
    void openUsersPage();
    std::optional<QString> askNewPassword(const QString &user);
    void pairGrids(TNukGrid *main, TNukGrid *totals);
    void syncPairs();
    void clauseGridDblClick();
    void contractsGridEditButton(TNukGrid &grid);
    void reopenContracts();
    bool m_refreshingChanged = false;
    QList<QPair<TNukGrid *, TNukGrid *>> m_pairs;

    TMain &m_subproject;
    int m_viewNumber = 0;
    int m_companyView = 0;
    QPointer<QMenu> m_toolsMenu;
    QPointer<QWidget> m_workForm;
    QHash<QString, QAbstractButton *> m_buttons;
    bool m_created = false;
    bool m_budgetReadOnly = false;
    QEventLoop *m_subprojectLoop = nullptr;
    bool m_shown = false;
    QString m_selectedSpaces;
    // The project shown when its list was opened.
    QString m_projectBeforePick;
    // Set when the project box takes a project (a choice in its list).
    bool m_projectChosen = false;
    QString m_titleEnglish, m_titleHebrew;
};

// Makes the program start in the budget window: the sub-project window's
// start (TMain::RunMainWindow) creates it over that window and runs it. The
// window lives until DestroyDiziduMainWindow.
void InstallDiziduMainWindow();
void DestroyDiziduMainWindow();

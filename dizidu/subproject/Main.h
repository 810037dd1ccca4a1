#pragma once

#include "MainRights.h"
#include "dizidu/contracts/ContractsDialogs.h"
#include "dizidu/contracts/DM.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QScrollArea;
class QTemporaryFile;
class TDataSet;
class TDataSource;
class TIndexServiceClient;
class TNukGrid;
class TNukListBoxNoDb;
class TNukListBtn;
class TPageControl;
class TSubprojectPage;
class TBoqPage;
class TSettingsPage;
class TComparisonPage;
class TCostAnalysisPage;
struct TRikuzHozimFilter;
namespace OrdersProgram {
class TSupplierItemSearch;
}

// The sub-project window: the program's working window on one contract of
// one project. It is a shell: the top panel with the project and contract
// boxes, the record toolbar and the buttons; the page control whose pages
// are classes of their own; the three menus. It is also the contracts data
// module's window services (TContractsUi) and its record toolbar.
//
// The data module must exist before the first show; everything the window
// binds to lives in it. Controls keep the design's names as objectName, so
// rules and later pages find them by name.
// The kinds of data control that bind the window's record toolbar, by the
// permissions they give (update, delete, insert): grids and the item's
// editors all three; the item's flag boxes update only; the settings and
// contract pages' edits, check boxes and radio groups update and delete.
enum class TToolbarBinding { Grid, ItemEditor, ItemFlag, PageEdit, PageCheckBox, PageRadioGroup };

class TMain : public QMainWindow, public TContractsDialogs, public TRecordToolbar
{
    Q_OBJECT
public:
    // The supplier-item search (not owned) is the cost-analysis page's price
    // search; it outlives the window.
    explicit TMain(OrdersProgram::TSupplierItemSearch &supplierSearch, QWidget *parent = nullptr);
    ~TMain() override;

    // --- top panel
    QFrame *Panel1 = nullptr;
    QFrame *Panel16 = nullptr;
    QLabel *Label1 = nullptr;
    TNukListBoxNoDb *NukListBoxNoDb1 = nullptr; // project
    TNukListBtn *NukListBtn1 = nullptr;
    QLabel *Label2 = nullptr;
    TNukListBoxNoDb *NukListBoxNoDb2 = nullptr; // contract
    TNukListBtn *NukListBtn2 = nullptr;
    QLabel *Label56 = nullptr;
    QLineEdit *Edit14 = nullptr; // contractor name
    QFrame *Panel15 = nullptr;   // record toolbar
    QPushButton *SpeedButton1 = nullptr, *SpeedButton3 = nullptr, *SpeedButton4 = nullptr,
                *SpeedButton2 = nullptr, *SpeedButton5 = nullptr;
    QPushButton *SpeedButton9 = nullptr, *SpeedButton43 = nullptr, *SpeedButton39 = nullptr,
                *SpeedButton24 = nullptr, *SpeedButton53 = nullptr, *SpeedButton6 = nullptr;
    QLineEdit *DumyFocus = nullptr;

    // --- pages (in PageArea, which scrolls them and the top bar on a screen
    // too small for them)
    QScrollArea *PageArea = nullptr;
    TPageControl *PageControl1 = nullptr;
    TSubprojectPage *TabPratim = nullptr, *TabKK = nullptr, *TabHoz = nullptr, *TabDiv = nullptr, *TabHH = nullptr,
                    *TabBpraz = nullptr, *TabHeshMisgeret = nullptr, *TabHashvaa = nullptr, *Tab_B2B = nullptr;
    TPageControl *PageControlKK = nullptr, *PageControlDiv = nullptr;
    QWidget *TabKK_Ragil = nullptr, *TabKK_Sp = nullptr, *TabDiv_Ragil = nullptr, *TabDiv_Sp = nullptr;
    QList<TSubprojectPage *> Pages() const;

    // --- menus
    QMenuBar *MainMenu1 = nullptr;
    QMenu *N1 = nullptr, *N2 = nullptr, *N9 = nullptr;
    QMenu *ToolsMenu = nullptr;
    // A menu item or submenu of the window by its name; nullptr when none.
    QAction *MenuItem(const QString &name) const;

    // --- window state
    bool Initialised = false;
    bool RefreshBoxesOnActivate = false;
    QString LinkProject, LinkContract;
    QString ContractBeforePick;
    // The object kind the approval engine works on: 2 on the contract page,
    // 1 on the bills and framework-bills pages.
    int ApprovalObjectKind = 0;
    // The highest approval station and whether rounds are in use, kept for
    // the approval engine.
    int BillApprovalStationCount = 0;
    bool ApprovalRoundsInUse = false;

    // The HTTP client of the price-index service (not owned); the program's
    // own when none is set.
    void SetIndexServiceClient(TIndexServiceClient *client) { m_indexClient = client; }
    // What the rights rules ask (not owned); the login and the settings when
    // none is set.
    void SetRightsContext(TRightsContext *context) { m_rightsContext = context; }
    // Tests open the window without entering the message loop.
    bool RunsMessageLoop = true;

    // --- TContractsUi
    int RunMainWindow() override;
    void ApplyContractLayout() override;
    void ContractPageChange() override { PageControl1Change(nullptr); }
    void FillOldBillsMenu() override { ListOldBills(); }
    bool ShowFinishedProjects() override;
    bool ContractPickListShowing() override;
    void ReloadChosenContract() override { NukListBoxNoDb2Change(); }
    void RefreshContractBoxText() override;
    bool CostAnalysisTabActive() override;

    // --- TRecordToolbar
    void SetActionState(Action action, bool visible, bool enabled) override;

    // --- creation, showing, closing
    // Builds the window and its menus; run once, with the data module made.
    void FormCreate();
    void FormShow(bool fromShowEvent = true);
    void FormActivate();
    void LockPainting();
    void UnlockPainting();
    void RegisterNuk1Protocol();
    // The bid-comparison print in black and white (settings "DMS").
    static bool ReadHashvaaInBlack();
    static void WriteHashvaaInBlack(bool value);
    // The bills grid's four view boxes from the settings.
    void LoadBillGridView();
    void OpenStartProject();
    // The rules of rights and customer switches on this window and the data
    // module's datasets.
    void ApplyRights(TRightsContext &context);
    // Windows that keep this one open while they show (the bill-approval
    // window, the new-items summary) join here.
    static void AddBlockingWindow(QWidget *window);

    // --- project and contract
    void NukListBoxNoDb1Change();
    void NukListBoxNoDb2Change();
    void RefreshFilterLists();
    void RefreshProjectLists();
    void ShowMivneControls();
    void ListOldBills();
    // A private temporary copy of an old bill's file for its printing;
    // nullptr when the file cannot be read.
    static std::unique_ptr<QTemporaryFile> CopyOldBill(const QString &path);
    void SpeedButton53Click();
    // Steps of ApplyContractLayout in their order; later pages append theirs.
    std::vector<std::function<void()>> ContractLayoutSteps;

    // --- pages
    bool PageControl1Changing(QWidget *leaving);
    void PageControl1Change(QObject *sender);
    bool IsKKRagilActive() const;
    bool IsKKSpActive() const;
    bool IsDivRagilActive() const;
    bool IsDivSpActive() const;
    TNukGrid *CurrentGrid() const;
    TDataSet *CurrentGridDataset(TDataSet *fallback) const;
    // The data module asks for the active item tab's dataset.
    TDataSet *CurrentGridDataset() override { return CurrentGridDataset(nullptr); }
    void FocusCurrentGrid();
    void FocusIfShown(QWidget *control);
    // The item-code text a grid search looks for ("1.2" → "0012" without a
    // building level of width 2).
    QString NormaliseSearchedCode(const QString &text) const;

    // --- menus
    void N27Click(); // help
    void N33Click(); // interface language
    void N19Click(); // finished projects
    // The tools pop-up: the copies and the special functions, numbered.
    void BuildToolsMenu();

    // The bills grid's approval columns and band (run once at the first
    // show): the station count comes from the approval stations.
    void SetupBillGrids();
    // The approval columns' titles of the bills grids by customer, where
    // approvals are forced without approval rounds.
    void ApplyApprovalCaptions(int customer);
    TNukGrid *NukGrid5 = nullptr;
    TNukGrid *NukGrid20 = nullptr;

    // --- window frame: forms, totals, grid search, the shared filter panel
    // The pick lists of the project and contract boxes (run once, at the
    // first show); the window's other forms are made on first use.
    void CreateWindowForms();
    // The contract's totals by resource recomputed when they are stale or
    // the contract is a framework contract (closing, refreshing).
    void UpdateStaleContractTotals();
    // The project's item list ("סעיפים") only with its right, and only where
    // the project keeps one list for all its contracts.
    void ApplyItemListRight(TRightsContext &context);
    // The filter lists' texts from their datasets, their change events
    // detached (after the contract's filter lookups reopen).
    void RefreshFilterListTexts();
    // The bills grid's columns that depend on the contract's kind.
    void ShowBillColumnsForContract();
    // The item-code searches of the window's grids, normalised as typed.
    void HookGridSearches();
    // The searched code as the grid shows codes: normalised, dotted, without
    // trailing dots: "1.2" without a building level stays "1.2", for the
    // grid shows no building part then.
    QString NormaliseComparedCode(const QString &text) const;
    // The filter and totals panel of the item pages: its search panel
    // Panel70 and the totals Panel55.
    QFrame *Panel3 = nullptr, *Panel55 = nullptr, *Panel70 = nullptr;
    QLabel *Label43 = nullptr, *Label43B = nullptr;
    QLineEdit *Edit2 = nullptr, *Edit2B = nullptr;
    void BuildTotalsPanel();
    // Puts Panel3 at the top of the page.
    void DockTotalsPanel(QWidget *page);
    // The item picker and the quantity-detail form borrow Panel3: the panel's
    // state is kept before and put back after (a list whose code is gone
    // follows its dataset and rebuilds the page).
    void LendTotalsPanel();
    void RestoreTotalsPanel();
    struct TLentPanelState
    {
        QPointer<QWidget> parent;
        QList<bool> visible;
        QStringList texts;
        QVariantList codes;
        bool held = false;
    } LentPanel;
    // The activation steps the frame takes for the execution, cost-analysis
    // and back-to-back pages (the BoQ page activates itself).
    void ActivateFramePage(QWidget *page);
    std::optional<QString> ItemSearchText() override;
    void RefreshActiveGridDataset() override;
    void ShowContractPickListExtraColumns(bool shown) override;
    // The contracts-in-project form's grid joins here when it exists.
    QPointer<TNukGrid> ContractsInProjectGrid;
    bool FrameworkColumnEditable = true;
    void SetFrameworkColumnEditable(bool editable) override;
    // The frame's English captions (the pages give theirs where they make
    // their controls); run by the window's creation in English.
    void ApplyEnglishCaptions() override;
    // Entering the control binds the record toolbar to the source with the
    // permissions of its kind; leaving it unbinds the toolbar.
    void BindToolbarOnFocus(QWidget *control, TDataSource *source, TToolbarBinding kind);
    // The binding itself (with the kind's checks first: the framework box's
    // state for check boxes, the contract's status for radio groups).
    void ToolbarControlEnter(TDataSource *source, TToolbarBinding kind);

    // --- bill-of-quantities page (i30-boq): its controls and handlers are
    // TBoqPage's (BoqPage.h); these are the names other code calls on the
    // window (MainBoq.cpp)
    TBoqPage *BoqPage = nullptr;
    void ArrangeBoQTabs();
    void SetSummaryPanel(bool hidden);
    void RebuildSummary(bool force);
    void ReopenSummaryAt(const QString &mivne, const QString &prk, const QString &tatPrk);
    void ExpandCurrentSummaryRow(int mode);
    void ShowDetailColumns();
    void ExpandSummaryRows(int mode, const QString &mivne, const QString &prk, const QString &tatPrk) override;
    std::optional<TSummaryLevels> SummaryFilterLevels() override;
    bool ItemWizardLevelsShowing() override;
    void ShowBoqTotal(const QString &text) override;
    void SelectItemsGridFirstColumn() override;
    int SummaryPanelMode() override;
    double SummaryCurrentRowTotal() override;
    // After the data module rebuilt the summary: the current row and its
    // parents open again.
    void ExpandCurrentSummaryRow() override { ExpandCurrentSummaryRow(4); }
    void HookAmountGetText(TDataSet &dataSet) override;
    void ShowSpacePages(bool visible, int maximum) override;
    int SpacePagePosition() override;
    void SetSpacePagePosition(int position) override;
    void BuildMatrixHeader(const QStringList &captions, const QString &positions) override;
    void SetUpMatrixGrid(TDataSet &matrix) override;
    QString SelectSpace(const QString &project) override;
    bool SummaryPercentOfControl() override;
    bool BoQTabActive() override;
    void ShowSummaryTotal(const QString &text) override;
    void SetSummaryColumn(const QString &field, bool visible, const QString &title) override;
    bool SummaryLocates() override;
    void RepaintSummaryGrid() override;
    void ApplyDiziduItemCaptions() override;
    // --- contract terms page (i31-contract)
    // The contract tab's controls and handlers (owned by the window).
    class TContractPage *ContractPage = nullptr;
    // Attaches the document at source to the current contract file or
    // guarantee (see TContractFileAttach); true when the row took it.
    bool AttachContractFile(const QString &source);
    bool AttachGuaranteeFile(const QString &source);
    void ApplyIndexKindCaptions(const TIndexKindCaptions &captions) override;
    void FocusAdvancesGrid() override;
    void BindContractFilesGrid(const TFilesGridColumns &columns) override;
    bool ContractStatusBoxFocused() override;
    QString ShownBudgetClauseCode() override;
    // The budget framework box of the contract tab and the colour of the
    // bill-of-quantities total.
    void ShowFrameworkTotals(const TFrameworkTotals &totals) override;

    // --- settings page and pick lists (the contract's settings, the
    // resource and contractor lists the pages share)
    TSettingsPage *SettingsPage = nullptr;
    // Fills TabPratim and joins its layout to ApplyContractLayout.
    void BuildSettingsPage();
    // Each level-length edit of the settings page is enabled (white) while
    // its level box is checked, else disabled (button face).
    void RefreshLevelLengthEdits();
    // The resource pick list for the dataset's Mash (none: the resource
    // chosen last) at the screen point: all resources, no text filter; a
    // choice is written into the dataset's Mash (put in edit, not posted),
    // remembered as chosen last and shown in the box when one is given.
    // Always ends with a silent abort (NukAbort), so the drop-down that
    // asked for it does not open its own list.
    void PickResource(TDataSet *dataSet, int x, int y, QLineEdit *box = nullptr);
    // The contractor pick list over the contractors (Tb_Kablanim) at the
    // screen point, its search reset and routed to
    // hlpKablanimFilterBtnClick; a choice writes Spk into the contract's
    // Hoz_KblCode (put in edit, not posted).
    void PickContractor(int x, int y);
    // The contractor list filtered by the pick list's search text on name,
    // code, accounting code and company number while its button is down.
    void hlpKablanimFilterBtnClick();
    // Customer 1270: the contractor by company number, its top-right corner
    // at the anchor's top-left corner.
    void SelectContractorByCompanyNumber(QWidget *anchor);
    void SetCodeFormatPanelEnabled(bool enabled) override;
    bool FrameworkBoxChecked() override;
    void UndoBuildingLengthEdit() override;
    void PickContractResource() override;

    // --- bid-comparison page (ComparisonPage.h; MainComparison.cpp)
    TComparisonPage *ComparisonPage = nullptr;
    void BuildComparisonPage();
    int ComparisonQuantitiesChoice() override;
    void ComparisonQuantityPosted() override;
    void PickComparisonListItems() override;
    int ComparisonChaptersChoice() override;
    QStringList ComparisonChapters() override;
    int ComparisonItemsChoice() override;
    std::optional<int> ComparisonSummaryLevel() override;
    int ComparisonView() override;
    int ComparisonColumnOrder() override;
    void ShowComparisonTotals(const TComparisonTotals &totals) override;
    void SetUpComparisonGrid(const TComparisonGridLayout &layout) override;
    void ShowProposalTotal(const QString &caption, const QString &amount) override;
    // --- cost-analysis page (CostAnalysisPage.h; MainCostAnalysis.cpp)
    TCostAnalysisPage *CostAnalysisPage = nullptr;
    void BuildCostAnalysisPage();
    void ShowCostAnalysisMonth(const QDateTime &month) override;
    int CostAnalysisItemsChoice() override;
    int CostAnalysisQuantityBasis() override;
    void ShowCostAnalysisTotals(const TCostAnalysisTotals &totals) override;
    QString CostAnalysisFactorText() override;
    void FocusCostAnalysisLineStart() override;
    void FocusResourcePrice() override;

    // --- execution-report page (DivPage.h; MainDiv.cpp)
    class TDivPage *DivPage = nullptr;
    // The bill being reported, set from either view's bill number box; the
    // report datasets, the BoQ summary and the report's print read it.
    int SelectedBill = 0;
    void SyncBillNumberEdits();
    void ShowExecutionReportLayout(bool matrix);
    int SelectedBillNumber() override { return SelectedBill; }
    int ReportBillNumber() override { return SelectedBill; }
    int MatrixBillNumber() override { return SelectedBill; }
    bool ReportPercentOfControlQuantity() override;
    void SetReportGridReadOnly(bool readOnly) override;
    void ReportGridToColumn(int column) override;
    void FocusReportLines() override;
    void ReportLinesGridToColumn(int column) override;
    bool ReportTotalsShowing() override;
    void ShowReportTotals(const QString &thisMonth, const QString &cumulative) override;
    QString MatrixPercentText() override;
    int MatrixEntryMode() override;
    bool MatrixPercentOfControl() override;
    void ShowMatrixSpacePages(bool visible, int maximum) override;
    int MatrixSpacePagePosition() override;
    void SetMatrixSpacePagePosition(int position) override;
    int MatrixItemPageSize(TItemMatrix matrix) override;
    int MatrixItemPagePosition(TItemMatrix matrix) override;
    void SetMatrixItemPagePosition(int position, TItemMatrix matrix) override;
    void ShowMatrixItemPages(int itemCount, int position, TItemMatrix matrix) override;
    void MatrixGridToColumn(int column) override;
    void SetUpReportMatrix(TDataSet &matrix, const QStringList &captions, const QString &positions,
                           bool rebuildPanels) override;
    // While set, the data module's notices are collected here instead of
    // shown (a fill over many rows reports them once at its end).
    QStringList *CollectedMessages = nullptr;
    void ShowMessage(const QString &text) override;
    // The progress import: the report of the bill after the last one read
    // from a workbook the user chooses (by spaces or by items as the
    // contract is kept).
    void N113Click();
    void ImportProgressBySpaces();
    void ImportProgressByItems();
    // The workbook the progress import reads ("" when the user cancelled);
    // the open dialog, which tests replace.
    static std::function<QString(QWidget *parent)> ChooseProgressWorkbook;
    QString ProgressWorkbook;
    // The progress of the bills tab's current bill in the defence
    // ministry's layout, into a workbook the user names, then opened.
    void N194Click();
    static std::function<QString(QWidget *parent)> ChooseExportWorkbook;
    // Opens the bill-approval window (the system menu's "אישור חשבונות");
    // the program installs it, none leaves the item disabled.
    static std::function<void()> ShowBillApproval;
    // The framework bills page.
    class TFrameworkBillsPage *FrameworkBillsPage = nullptr;

    // --- tender workbook, bidders' prices, BoQ entries, contract tools
    // (MainTender.cpp)
    // Wires the menu items and the comparison page's buttons of these.
    void BuildTenderTools();
    // The tender workbook of all items (true) or of the view's current
    // selection, into a file the user names, then opened. The item view is
    // back on its selection afterwards, also when the export fails.
    void ExportTenderWorkbook(bool all);
    // A bidder's prices for the bid comparison from his returned workbook
    // or an exchange file (TImportPrc asks for both), then the comparison
    // rebuilt.
    void SpeedButton27Click();
    QPointer<class TImportPrc> ImportPrcForm; // made on first use, kept
    // The code without dots, padded to the contract's code length.
    QString NormalizeImportedCode(const QString &code) const;
    // The contract tools (MainContractTools.cpp; the work in ContractTools.h).
    void BuildContractTools();
    // The window on that contract, the boxes refreshed without their change
    // handlers, the contract reloaded once.
    void GoToContract(const QString &pr, const QString &tpr);
    // Runs a copy dialog (items between contracts, quantities and prices)
    // and brings the window back to the contract it showed when the
    // dialog moved the data module elsewhere.
    void KeepContractAround(const std::function<void()> &dialog);
    // Control (N61) or contract (N62) quantities from the reports, for the
    // items chosen in the item dialog.
    void N61Click();
    void N62Click();
    static std::function<void(class TGeneralSelectSaForm &)> SelectItemsShown;
    void N63Click(); // the reports of the report tab's bill deleted
    void N83Click(); // every bill's expenses again by the live resources
    // One bill's (the data module's recalculation, in one transaction).
    void RecalcBillExpensesByResource(int n);
    void N148Click(); // the contract to another project
    void N149Click(); // the contract's code
    void N49Click(); // an item code, from the grid of items in focus
    // The project picker, the new-code prompt (cancel aborts) and a hook
    // on the item-code dialog before it shows; tests replace them.
    static std::function<QString(TDatabase *)> ChooseTargetProject;
    static std::function<QString(QWidget *)> AskNewContractCode;
    static std::function<void(class TChangeSaCode &)> ChangeSaCodeShown;
    // --- the bulk update of item properties (N138, tools/UpdateSaInfo.h):
    // made on first use and kept; the contract must be editable.
    void N138Click();
    QPointer<class TUpdateSaInfo> UpdateSaInfo;
    // --- the add-item wizard (tools/NewSa*.h): its four steps made on first
    // use and kept; on Finish the item goes into the live version.
    void OpenNewItemWizard() override;
    QPointer<class TNewSa1> NewSa1;
    QPointer<class TNewSa2> NewSa2;
    QPointer<class TNewSa3> NewSa3;
    QPointer<class TNewSa4> NewSa4;

    // --- the sub-project menu's tables, reports and backups (MainReports.cpp)
    void BuildReportMenus();
    // When the menu opens: "דוחות" off for a framework contract, "חללי"
    // only for a contract by spaces, the ministry export only on the bills
    // tab.
    void N9Click();
    // When "דוחות" opens: customer 1590 has no cost-analysis workbook.
    void N56Click();
    // "טבלאות": the structure (then the active page refreshes) and the
    // disciplines.
    void N36Click();
    void N88Click();
    // The BoQ tab's print from the menu: the pages set without their change
    // handlers, then the print button.
    void N54Click();
    void N58Click();
    void N59Click();
    void N60Click();
    void SpeedButton9Click();
    // Whether the page shown (and its inner page) has a print; the print
    // button is offered only there.
    bool ActivePageHasPrint() const;
    void UpdatePrintButton();
    // The contract tab's print prints the contract's document and approvals
    // pages with the bill of quantities; the BoQ tab's does not.
    bool ContractPrintWithTerms = false;
    // The BoQ tab's print items: the contract's bill of quantities in the
    // report's mode (0 plain, 1 by items, 2 by spaces, 3 consolidated by
    // items), previewed.
    virtual void PrintBoqReport(int mode, bool withoutPrices);
    void PrintResourceDivisionBySpaces();
    // The estimate summary's options dialog; true on OK. Tests answer it
    // instead (set: the dialog is not shown).
    bool AskEstimateSummaryOptions();
    std::function<bool()> AskEstimateSummary;
    // The cost-analysis view while its tab is the active page, else none.
    TDataSet *EstimateSummaryFilter() const;
    void N197Click();
    void N198Click();
    // The summary of the items the filter dataset shows (none: all), saved
    // where the user says, then opened; returns the file's path.
    QString ExportEstimateSummary(TDataSet *filter);
    // The cost summary ("רכוז עלויות") of the analysed items: the long
    // cost analysis without resource lines, its price and cost columns by
    // the analysed price (N181), with the loadings (N182) or by the forced
    // price (N183), titled with the item's caption. Preview shows it (the
    // report's own preview when not set).
    void PrintCostSummary(QAction *item);
    std::function<void(class TBprazRepLong &)> PreviewCostSummary;
    void N180Click();
    void N75Click();
    void N76Click();

    // --- the system and project menus (MainSystemMenus.cpp)
    void BuildSystemMenus();
    // The analysis grids' menu items (MainAnalyses.cpp).
    void BuildAnalysisMenus();
    void N147Click(); // stale totals first, then the bill-approval window
    void N29Click();  // contractors
    void N26Click();  // projects
    void N5Click();   // price indexes
    void N10Click();  // VAT
    void N30Click();  // system chapters
    void N142Click(); // default item attributes: the right first
    void N130Click(); // error tracking
    void N107Click(); // import from the older system: the warning, then N12
    void N111Click(); // a project restored from another database (schema)
    void N173Click(); // a project's code repaired in every table
    void N187Click(); // version 0 given back to every contract
    void BackupDatabase();
    void RestoreDatabase();
    void N25Click();  // the project's contracts
    void N14Click();  // spaces, with the space filters lent
    void N12Click();  // the older system's contract list
    // The advances summary of all projects (system menu) or of the current
    // one (project menu).
    void AdvancesSummaryReport(bool allProjects);
    void BackupProjectToFolder(int scope);
    void RestoreProjectFromFolder(int scope);
    void N92Click();  // every contract's expenses recalculated
    void N100Click(); // the project deleted
    void N128Click(); // the project copied
    // The backup file's dialog (save or open) preset to a name; "" when
    // cancelled. Tests replace it.
    static std::function<QString(QWidget *parent, bool save, const QString &preset)> ChooseBackupFile;
    // The kind of contracts the advances summary lists (0 all, 1 income, 2
    // expenses, 3 general); false when cancelled. Tests replace it.
    static std::function<bool(int &kind)> AskAdvancesSummary;
    // The two dialogs of the project tools; tests answer them (empty: the
    // real dialogs).
    static std::function<bool(QString &project, QString &schema)> AskRestoreSource;
    static std::function<QString(const QString &title)> AskProjectCode;
    // The preparation forms, made by the bills part (the program sets them;
    // none: the print button and the batch menu item do nothing): the
    // regular form of the execution report to the preview, titled with the
    // bill number of the report's box; the batch print window.
    static std::function<void(const QString &billNumber)> PreviewRegularPreparationForm;
    static std::function<void(TMain &)> PrintPreparationFormsForAll;
    // After the menus act on a project or contract (also tests look).
    void ReloadProjects(const QString &pr, const QString &tpr);

private:
    // The page (and its view) made active without their change handlers,
    // then the print button.
    void showPrintPages(QWidget *page, TPageControl *views, QWidget *view);

public:
    // --- the bills tab's buttons (BillsPage.h)
    class TBillsPage *BillsPage = nullptr;
    void ApplyBillsTabState(const TBillsTabState &state) override;
    void ShowBillTotals(const QList<QPair<QString, QString>> &totals) override;
    void ChooseNewBillFile() override;
    // The program's bill services for this window (the approval engine and
    // the print controller of the bills tab); none: the tab works without
    // approval rounds and prints nothing.
    static std::function<void()> InstallBillServices;
    // The charges summary of the reports menus (N157 all projects, N162
    // the current contract); the program installs it, none leaves the
    // items as they are.
    static std::function<void(bool contractMode)> ShowChargesSummary;
    // A menu item that works from now on: enabled, without the "not yet"
    // note or its mark.
    static void MakeAvailable(QAction *a);
    // The bill-approval window on the current project and contract (the
    // special functions' "אישור חשבונות"); the program installs it.
    static std::function<void(const QString &pr, const QString &tpr)> ShowBillApprovalFor;
    // --- the project's bills summary ("רכוז חשבונות", N31): its parameter
    // dialog, then the listing in the preview. Tests answer the dialog
    // (empty: the real one); false when cancelled.
    void N31Click();
    static std::function<bool(TRikuzHozimFilter &filter)> AskProjectBillsSummary;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTopPanel();
    void buildPages();
    void buildMenus();
    void firstShow();
    void toolbarClick(Action action);
    void contractChangeBody();
    void recoverFromFailedChange();
    void contractPickClosed();
    void applyRightRule(const TRightRule &rule, bool holds);
    QObject *findTarget(const QString &name) const;
    void autoUpdateIndexes();
    void goToBillsPageForLink();

    TIndexServiceClient *m_indexClient = nullptr;
    OrdersProgram::TSupplierItemSearch &m_supplierSearch;
    std::unique_ptr<TIndexServiceClient> m_ownIndexClient;
    TRightsContext *m_rightsContext = nullptr;
    int m_paintLocks = 0;
    bool m_created = false;
    bool m_contractPickActive = false;
    // The project and contract the pages last showed in full.
    QString m_shownProject, m_shownContract;

public:
    // --- the budget window: when installed, the program starts in it (the
    // sub-project window is created as before and shown modally from it),
    // and the budget calls of the window services go to it.
    static std::function<int(TMain &)> RunStartWindow;
    TContractsUi *BudgetWindow = nullptr;
    // Shown modally from the budget window: closing leaves the project and
    // contract lists open, for the budget window goes on with them.
    bool KeepListsOnClose = false;
    bool BudgetSearchDown() override;
    QString BudgetSearchText() override;
    bool BudgetContractDetail() override;
    QString BudgetSelectedSpaces() override;
    bool BudgetClauseCardShowing() override;
    void ShowBudgetClauseCard() override;
    bool ShowTransferForm(bool newTransfer) override;
};

// The program's one sub-project window (nullptr before it is made).
extern TMain *Main;

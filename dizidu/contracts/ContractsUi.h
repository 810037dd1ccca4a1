#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <exception>
#include <functional>
#include <optional>

class TDataSet;
class TDatabase;

// The two item × space matrices paged by items: the execution-report tab's
// and the BoQ tab's.
enum class TItemMatrix { Execution, Boq };

// Everything the contracts data module needs from windows: the login, the
// splash, questions and messages, and later the captions and refreshes of
// the program's windows. The data module never makes a widget itself; the
// program installs the dialog implementation (TContractsDialogs), tests a
// scripted one.
class TContractsUi
{
public:
    virtual ~TContractsUi() = default;

    // Logs the user in on the database; true when a user is logged in. A
    // failed login has already told the user what it had to.
    virtual bool Login(TDatabase *database) = 0;
    // The logged-in user's Boolean right of that name (false when none).
    virtual bool HasRight(TDatabase *database, const QString &column) = 0;
    // The read-only right as the login read it.
    virtual bool ReadOnlySystem() = 0;
    // Tells the database's session who acts, for the triggers' stamps.
    virtual void WriteConnectionInfo(TDatabase *database) = 0;

    virtual void ShowSplash(const QString &title) = 0;
    virtual void StepSplash(int step) = 0;
    virtual void CloseSplash() = 0;
    // The progress window of a long step: its text shown, its gauge moving
    // on its own until CloseSplash.
    virtual void ShowProgress(const QString &text) = 0;

    // A notice with OK alone.
    virtual void ShowMessage(const QString &text) = 0;
    // Yes and No; true for Yes.
    virtual bool AskYesNo(const QString &text) = 0;
    // The application's error window for an error that stops an operation.
    virtual void ShowError(const std::exception &error) = 0;

    // The English captions of the windows the module owns captions for; the
    // Hebrew captions are the windows' own.
    virtual void ApplyEnglishCaptions() {}

    // --- the program's working window (none: every call does nothing)
    // After a successful start: opens the working window and runs until it
    // closes; returns the program's exit code.
    virtual int RunMainWindow() { return 0; }
    // The window's reactions to a change of contract, in the order the data
    // module's contract change calls them.
    virtual void ApplyContractLayout() {}
    virtual void ContractPageChange() {}
    virtual void FillOldBillsMenu() {}
    // The window's "show finished projects" choice.
    virtual bool ShowFinishedProjects() { return false; }

    // --- the sub-project window's levels summary and item tabs
    // The dataset of the active item tab; nullptr when none.
    virtual TDataSet *CurrentGridDataset() { return nullptr; }
    // Expands the levels summary to the given levels (mode 3) and repaints it.
    virtual void ExpandSummaryRows(int /*mode*/, const QString & /*mivne*/, const QString & /*prk*/,
                                   const QString & /*tatPrk*/) {}
    // The building, chapter and sub-chapter of the summary's current row
    // while the summary is showing in its filter mode; nullopt otherwise.
    struct TSummaryLevels
    {
        QString mivne, prk, tatPrk;
    };
    virtual std::optional<TSummaryLevels> SummaryFilterLevels() { return std::nullopt; }
    // True while the add-item wizard shows its levels page (the level lists
    // then chain without their "all" rows).
    virtual bool ItemWizardLevelsShowing() { return false; }

    // --- contract terms: index kind, advances, files, developer-system mode
    // The captions that follow the kind of the contract's index, in the
    // interface language: the base label of the contract tab, the month
    // column of the bills grid, the base label of the advance report and the
    // linkage label of the bill production window.
    struct TIndexKindCaptions
    {
        QString contractBase, billsColumn, advanceReportBase, billProductionLinkage;
    };
    virtual void ApplyIndexKindCaptions(const TIndexKindCaptions & /*captions*/) {}
    // The advances grid of the contract tab takes the focus.
    virtual void FocusAdvancesGrid() {}
    // The three columns of the contract-files grid: the field each shows,
    // its title, and whether the third (portal) column is visible.
    struct TFilesGridColumns
    {
        QString fields[3];
        QString titles[3];
        bool portalVisible = false;
    };
    virtual void BindContractFilesGrid(const TFilesGridColumns & /*columns*/) {}
    // Developer-system mode: the resource boxes and labels of the windows
    // speak of budget clauses.
    virtual void ApplyDiziduItemCaptions() {}
    // --- the cost-analysis, bid-comparison and summary tabs
    // The cost-analysis tab's month control: shows the month without
    // running its change handler.
    virtual void ShowCostAnalysisMonth(const QDateTime & /*month*/) {}
    // The cost-analysis tab's "הצג סעיפים" choice: 0 with analysis, 1
    // without, 2 with updated analysis, 3 with remarks, 4 with forced price,
    // 5 all.
    virtual int CostAnalysisItemsChoice() { return 5; }
    // The cost-analysis quantity basis: 0 contract, 1 executed, 2 budget.
    virtual int CostAnalysisQuantityBasis() { return 0; }
    virtual bool CostAnalysisTabActive() { return false; }
    // The cost-analysis totals, formatted ("" leaves a box empty): the
    // analysed total (also the window's shared total box), updated, loaded
    // and forced (both with the overheads), the BoQ amount, the difference %
    // and the weighted loading %.
    struct TCostAnalysisTotals
    {
        QString total, updated, withFac, forced, boq, differencePct, loadingPct;
    };
    virtual void ShowCostAnalysisTotals(const TCostAnalysisTotals & /*totals*/) {}
    // The text of the cost-analysis factor box for typed updated quantities.
    virtual QString CostAnalysisFactorText() { return {}; }
    // A new analysis line: its grid goes to its first visible column.
    virtual void FocusCostAnalysisLineStart() {}
    // A resource row entered editing: its grid goes to the price column.
    virtual void FocusResourcePrice() {}
    // The comparison tab's quantities choice: 0 "כתב כמויות", 1 "השוואה".
    virtual int ComparisonQuantitiesChoice() { return 0; }
    // A comparison quantity was written: rebuild the comparison and put its
    // grid on the quantity column.
    virtual void ComparisonQuantityPosted() {}
    // The multi-select item picker that adds items to the current list.
    virtual void PickComparisonListItems() {}
    // The comparison tab's options: "פרקים להשוואה" (0 all, 1 chosen) and
    // the chosen chapter codes; "סעיפים להשוואה" (0 all, 1 the current
    // list, 2 not summed, 3 with a comparison quantity); "ריכוז לפי"
    // (nullopt unchecked, else 0 building, 1 chapter, 2 sub-chapter);
    // "תצוגה" (0 price, 1 cost, 2 both); "סידור עמודות" (0 bidder
    // number, 1 total).
    virtual int ComparisonChaptersChoice() { return 0; }
    virtual QStringList ComparisonChapters() { return {}; }
    virtual int ComparisonItemsChoice() { return 0; }
    virtual std::optional<int> ComparisonSummaryLevel() { return std::nullopt; }
    virtual int ComparisonView() { return 0; }
    virtual int ComparisonColumnOrder() { return 1; }
    // What a build of the comparison shows under its grid: one total and
    // missing-price count per bidder (in the totals' order), the lowest and
    // highest among the bidders who take part in the minimum (0: none), the
    // totals at the lowest and average prices, and the count of items not
    // summed (the label hides at 0). An empty bidders list with no build
    // clears the boxes.
    struct TComparisonBidderTotal
    {
        int kbl = 0;
        bool updateMinMax = false;
        double tot = 0;
        int countHaserim = 0;
    };
    struct TComparisonTotals
    {
        QList<TComparisonBidderTotal> bidders;
        int minKbl = 0, maxKbl = 0;
        double minTot = 0, maxTot = 0;
        double minCost = 0, avgCost = 0;
        int notSummed = 0;
    };
    virtual void ShowComparisonTotals(const TComparisonTotals & /*totals*/) {}
    // The comparison grid's columns after the pivot opened: the fields in
    // their column order (hidden fields left out), the caption band over
    // them (';' lists of captions and of column boundaries).
    struct TComparisonGridLayout
    {
        QStringList columns;
        QStringList titles;
        QString captions, boundaries;
    };
    virtual void SetUpComparisonGrid(const TComparisonGridLayout & /*layout*/) {}
    // The BoQ tab's search: the text while its search button is down.
    virtual std::optional<QString> ItemSearchText() { return std::nullopt; }
    // The BoQ tab's total label and box show the proposal total; the
    // regular-items total hides.
    virtual void ShowProposalTotal(const QString & /*caption*/, const QString & /*amount*/) {}
    // The execution-report tab's selected bill number.
    virtual int SelectedBillNumber() { return 0; }
    // "% מכמות בקרה" of the tab that shows the summary.
    virtual bool SummaryPercentOfControl() { return false; }
    virtual bool BoQTabActive() { return true; }
    // The summary's total box (SikumimAll).
    virtual void ShowSummaryTotal(const QString & /*text*/) {}
    // Shows or hides a column of the summary grid, with its title.
    virtual void SetSummaryColumn(const QString & /*field*/, bool /*visible*/, const QString & /*title*/) {}
    // The summary panel shows and is in its "חיווי" mode (locate, not filter).
    virtual bool SummaryLocates() { return false; }
    virtual void RefreshActiveGridDataset() {}
    virtual void RepaintSummaryGrid() {}
    // --- spaces
    // OK and Cancel; true for OK.
    virtual bool AskOkCancel(const QString &text) { return AskYesNo(text); }
    // The space picker of the project (single choice): the code of the
    // space current when it closes; "" when none was chosen.
    virtual QString SelectSpace(const QString & /*project*/) { return {}; }
    // The matrix's page bar of spaces: shown centred with that maximum, or
    // hidden; its position is the page the matrix shows.
    virtual void ShowSpacePages(bool /*visible*/, int /*maximum*/) {}
    virtual int SpacePagePosition() { return 0; }
    virtual void SetSpacePagePosition(int /*position*/) {}
    // The header panels over the matrix grid: captions over the grid column
    // positions (';' list).
    virtual void BuildMatrixHeader(const QStringList & /*captions*/, const QString & /*positions*/) {}
    // The matrix grid's columns after the matrix opened: pick lists, titles,
    // the user's saved layout.
    virtual void SetUpMatrixGrid(TDataSet & /*matrix*/) {}
    // --- the execution-report tab
    // The bill number being reported (its number box); 0 when none.
    virtual int ReportBillNumber() { return 0; }
    // The "% of the control quantity" check box.
    virtual bool ReportPercentOfControlQuantity() { return false; }
    // The report grid: read-only for a space contract (reports go by space).
    virtual void SetReportGridReadOnly(bool /*readOnly*/) {}
    virtual void ReportGridToColumn(int /*column*/) {}
    // Moves the focus to the per-space report lines.
    virtual void FocusReportLines() {}
    // The per-space lines' grid moves to that column.
    virtual void ReportLinesGridToColumn(int /*column*/) {}
    // The tab's totals panel is showing; its two boxes, "this month" and
    // "cumulative", get the texts.
    virtual bool ReportTotalsShowing() { return false; }
    virtual void ShowReportTotals(const QString & /*thisMonth*/, const QString & /*cumulative*/) {}
    // The matrix view of the tab: its bill number box, its percent box's
    // text, its entry mode (0 percents, 1 quantities), its "% of the control
    // quantity" box, its page bar of spaces (shown with that maximum or
    // hidden; the position is the page), its grid's selected column, and
    // the grid's set-up after an open (header captions over the column
    // positions, rebuilt unless the open only re-sorted).
    virtual int MatrixBillNumber() { return 0; }
    virtual QString MatrixPercentText() { return {}; }
    virtual int MatrixEntryMode() { return 0; }
    virtual bool MatrixPercentOfControl() { return false; }
    virtual void ShowMatrixSpacePages(bool /*visible*/, int /*maximum*/) {}
    virtual int MatrixSpacePagePosition() { return 0; }
    virtual void SetMatrixSpacePagePosition(int /*position*/) {}
    virtual void MatrixGridToColumn(int /*column*/) {}
    // A matrix's pages of items: how many items a page holds (0: all the
    // items on one), the page shown, and after each build the count of all
    // the items the conditions pass with the page built, for the pager.
    // The execution matrix's unless the BoQ tab's matrix is named.
    virtual int MatrixItemPageSize(TItemMatrix /*matrix*/ = TItemMatrix::Execution) { return 0; }
    virtual int MatrixItemPagePosition(TItemMatrix /*matrix*/ = TItemMatrix::Execution) { return 0; }
    virtual void SetMatrixItemPagePosition(int /*position*/, TItemMatrix /*matrix*/ = TItemMatrix::Execution) {}
    virtual void ShowMatrixItemPages(int /*itemCount*/, int /*position*/,
                                     TItemMatrix /*matrix*/ = TItemMatrix::Execution) {}
    virtual void SetUpReportMatrix(TDataSet & /*matrix*/, const QStringList & /*captions*/, const QString & /*positions*/,
                                   bool /*rebuildPanels*/) {}
    // --- the contract list and the contractors
    // OK and Cancel with Cancel focused (Enter alone does not confirm).
    virtual bool AskOkCancelDefCancel(const QString &text) { return AskYesNo(text); }
    // The contract pick list (THkpTpr) is showing.
    virtual bool ContractPickListShowing() { return false; }
    // Shows or hides the pick list's columns from the third on.
    virtual void ShowContractPickListExtraColumns(bool /*shown*/) {}
    // The framework column of the contracts-in-project form editable or not.
    virtual void SetFrameworkColumnEditable(bool /*editable*/) {}
    // The sub-project window reloads the chosen contract.
    virtual void ReloadChosenContract() {}
    // The window's contract box shows its contract's text again.
    virtual void RefreshContractBoxText() {}
    // The item-code format panel of the settings tab.
    virtual void SetCodeFormatPanelEnabled(bool /*enabled*/) {}
    // The settings tab's framework box is checked.
    virtual bool FrameworkBoxChecked() { return false; }
    // The contractor card on an outside firm of the company database, on the
    // module's descriptor; the list is refreshed after the card's save.
    virtual void EditOutsideFirm(TDatabase * /*database*/, const QString & /*code*/, TDataSet * /*list*/) {}
    virtual void NewOutsideFirm(TDatabase * /*database*/, TDataSet * /*list*/) {}
    virtual void DeleteOutsideFirm(TDatabase * /*database*/, const QString & /*code*/, TDataSet * /*list*/) {}
    // --- the bill of quantities
    // The logged-in user's name (empty when none).
    virtual QString CurrentUserName() { return {}; }
    // OK and Cancel; true for OK. cancelFocused: Cancel is the default.
    virtual bool AskOkOrCancel(const QString &text, bool /*cancelFocused*/) { return AskYesNo(text); }
    // The cost-update request dialog (TConfirmSa), shown modally with the
    // item's remarks; the user's answers come back in the same record.
    struct TCostUpdateRequest
    {
        QString itemRemarks;     // "הערות לסעיף", filled with the item's remarks
        QString approverRemarks; // "הערות למאשר העדכון"
        bool includedInBudget = false;
        bool submittedToClient = false;
    };
    virtual void ConfirmCostUpdate(TCostUpdateRequest & /*request*/) {}
    // The BoQ total box of the sub-project window.
    virtual void ShowBoqTotal(const QString & /*text*/) {}
    // The items grid selects its first visible column (after an insert).
    virtual void SelectItemsGridFirstColumn() {}
    // The add-item wizard of the sub-project window.
    virtual void OpenNewItemWizard() {}
    // The search text while the window's search button is down.
    // The levels summary panel: -1 hidden, 0 filter mode, 1 indication mode.
    virtual int SummaryPanelMode() { return -1; }
    // The summary's current row's "Prm1" (the reference total in filter mode).
    virtual double SummaryCurrentRowTotal() { return 0; }
    virtual void ExpandCurrentSummaryRow() {}
    // The budget window's amount display on every float field of the
    // dataset whose name does not contain "ahuz".
    virtual void HookAmountGetText(TDataSet & /*dataSet*/) {}
    // --- the contractor card (outside firms of the company list)
    enum class TKblCardAction { Edit, New, Delete };
    // Runs the card's action on the firm (code empty for New) in the
    // database's session, with the contractor list the card refreshes; the
    // card writes (or deletes) the firm itself. The card exists for the
    // login user after this call. None: nothing happens.
    virtual void KblCard(TKblCardAction /*action*/, TDatabase * /*database*/, const QString & /*code*/,
                         TDataSet * /*kblList*/) {}
    // Creates the card ahead of its first use, for the login user.
    virtual void CreateKblCard() {}
    // --- the login, questions and documents of the contract rules
    // The logged-in user's name; empty when nobody logged in (tools, tests).
    virtual QString LoginUserName() { return {}; }
    // The user sees every project (the "all projects" right); true when
    // nobody logged in.
    virtual bool SeesAllProjects() { return true; }
    // The login made the user a project manager (expense contracts only).
    virtual bool IsProjectManager() { return false; }
    // Yes and No with No focused; true for Yes.
    virtual bool AskYesNoDefNo(const QString &text) { return AskYesNo(text); }
    // OK and Cancel; true for OK.
    // Opens a contract document (an http(s) address or a local file) in the
    // desktop's viewer.
    virtual void OpenDocument(const QUrl & /*url*/) {}
    // The sub-project window's contract-status box has the focus.
    virtual bool ContractStatusBoxFocused() { return false; }
    // The display code of the budget clause whose window is showing; empty
    // when that window is not showing.
    virtual QString ShownBudgetClauseCode() { return {}; }
    // Focuses the contract's resource box and opens its pick list.
    virtual void PickContractResource() {}
    // Undoes the typing in the building-length box of the settings tab.
    virtual void UndoBuildingLengthEdit() {}
    // --- the bills tab of the sub-project window
    // The totals strip under the bills grid (and the budget clause card's
    // copy when that window exists): one read-only box per (column, text),
    // named "TotalDBEdit_" + column, placed under that column of the grid.
    virtual void ShowBillTotals(const QList<QPair<QString, QString>> & /*totals*/) {}
    // The bills grid of an income contract titles the receipts column
    // "Received" and shows the expected reduction; others "Paid", hidden.
    virtual void SetBillsGridIncome(bool /*income*/) {}
    // The state of the bills tab's buttons and print items for the current
    // bill; then the tab's page is refreshed and the bill print's custom
    // titles cleared.
    struct TBillsTabState
    {
        bool printItemsEnabled = false; // the four bill print items
        QString produceCaption;         // "Calculate" or "Recalculate"
        bool produceEnabled = false, deleteEnabled = false, newEnabled = true;
    };
    virtual void ApplyBillsTabState(const TBillsTabState & /*state*/) {}
    // The files grid of the bills (or framework-bills) tab takes the focus
    // on the description and runs its file choice for the new row.
    virtual void ChooseNewBillFile() {}
    // The user's display name (full name, else login name), and any user's
    // full name (the name itself when none) and job title.
    virtual QString UserDisplayName() { return LoginUserName(); }
    virtual QString UserFullName(TDatabase * /*database*/, const QString &user) { return user; }
    virtual QString UserTitle(TDatabase * /*database*/, const QString & /*user*/) { return {}; }
    // --- the export to the older cost-control system
    // A step of the export's progress ("Contract Item 40"), shown in the
    // splash window. Called on the user-interface thread.
    virtual void ShowExportProgress(const QString & /*text*/) {}
    // --- the bill production
    // The error-list window, cleared, titled and filled with the lines (tab
    // separated columns), shown after the refused run has ended.
    virtual void ShowErrorList(const QString & /*title*/, const QStringList & /*lines*/) {}
    // The progress window of a production run: the step now running and
    // how far the run has come (0..100); closed when the run ends.
    virtual void ShowBillProgress(const QString & /*step*/, int /*percent*/) {}
    virtual void CloseBillProgress() {}
    // --- the printed bill's summary page
    // The logged-in user is the built-in superuser (a failed consistency
    // check then warns instead of stopping the printout).
    virtual bool IsSuperUser() { return false; }
    // --- the resource budget of the contract tab
    // The framework total box ("מסגרת תקציב"; empty text: left alone) and
    // whether the bill-of-quantities total box shows red.
    struct TFrameworkTotals
    {
        QString frameworkText;
        bool kkTotalRed = false;
    };
    virtual void ShowFrameworkTotals(const TFrameworkTotals & /*totals*/) {}
    // --- the budget window, its clause card and the transfer form
    // The budget window's search button is down; its search text.
    virtual bool BudgetSearchDown() { return false; }
    virtual QString BudgetSearchText() { return {}; }
    // The budget window's "display contract detailing" box is ticked.
    virtual bool BudgetContractDetail() { return false; }
    // The spaces chosen for the combined-spaces row of the budget window's
    // space picker, as an SQL list "('A','B')" of quoted codes.
    virtual QString BudgetSelectedSpaces() { return {}; }
    // The budget clause card is showing; shows it modally over the current
    // clause of Tb_bdgSa (none yet: nothing happens).
    virtual bool BudgetClauseCardShowing() { return false; }
    virtual void ShowBudgetClauseCard() {}
    // The transfer form over Tb_Haavara, modally: a new transfer lets the
    // user choose both clauses, an edit does not. True for OK. None: Cancel.
    virtual bool ShowTransferForm(bool /*newTransfer*/) { return false; }
};

#pragma once

#include <QString>
#include <exception>
#include <optional>

class TDataSet;
class TDatabase;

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
    virtual std::optional<QString> ItemSearchText() { return std::nullopt; }
    // The levels summary panel: -1 hidden, 0 filter mode, 1 indication mode.
    virtual int SummaryPanelMode() { return -1; }
    // The summary's current row's "Prm1" (the reference total in filter mode).
    virtual double SummaryCurrentRowTotal() { return 0; }
    virtual void ExpandCurrentSummaryRow() {}
    // The budget window's amount display on every float field of the
    // dataset whose name does not contain "ahuz".
    virtual void HookAmountGetText(TDataSet & /*dataSet*/) {}
};

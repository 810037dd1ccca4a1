#pragma once

#include <QString>
#include <QUrl>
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
    virtual bool AskOkCancel(const QString &text) { return AskYesNo(text); }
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
};

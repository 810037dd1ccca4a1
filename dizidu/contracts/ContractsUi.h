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
};

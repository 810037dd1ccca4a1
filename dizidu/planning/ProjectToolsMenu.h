#pragma once

#include <QMenu>
#include <functional>

class QAction;
class TCopyBetweenPr;
class TDM;

// The project tools menu of the budget window (both tools buttons): the
// contract in the sub-project window, copies of budget clauses and groups or
// of a whole project between projects, the payments follow-up, the
// interface language, deleting the current project (the built-in
// superuser only) and Close. What belongs to the window comes in through
// the std::function members, set before the menu is shown.
//
// Refusals show their message and abandon the entry; database errors go to
// the error window through the data module's windows.
class TProjectToolsMenu : public QMenu
{
    Q_OBJECT
public:
    explicit TProjectToolsMenu(TDM &dm, QWidget *parent = nullptr);

    QAction *ContractsItem = nullptr, *CopyWithoutEstimation = nullptr, *CopyWithEstimation = nullptr,
            *CopyProjectItem = nullptr, *PaymentsItem = nullptr, *LanguageItem = nullptr, *DeleteProjectItem = nullptr,
            *CloseItem = nullptr;

    // Opens the sub-project window on the current contract.
    std::function<void()> OpenContract;
    // Reloads the budget of the current project in every view.
    std::function<void()> RefreshProjectDizidu;
    // Stores the other language for the next start and offers to exit.
    std::function<void()> SwitchLanguage;
    // The sub-project window's project delete (its two confirmations
    // included); then the window shows a project that still exists.
    std::function<void()> DeleteProject;
    std::function<void()> ShowFirstProject;
    // True for the built-in superuser; by default from the login name.
    std::function<bool()> MayDeleteProject;
    // Shows the payments follow-up modally.
    std::function<void()> ShowPaymentsFollowUp;
    // Shows the project choice modally (tests replace it): true for OK.
    std::function<bool(TCopyBetweenPr &)> ExecCopyDialog;

    // The budget copy: choice, confirmation, the copy in one transaction,
    // "Done." and the budget views refreshed.
    void CopyDiziduItemsAndGroups(bool withEstimation);
    // The whole-project copy: choice, confirmation, the copy; tables that
    // could not be copied are named.
    void CopyWholeProject();
    void DeleteCurrentProject();

private:
    TDM &m_dm;
    void run(const std::function<void()> &fn);
};

#pragma once

#include <QString>
#include <QStringList>
#include <exception>

class TDatabase;

namespace Dunra {

// Everything the delivery-notes program's data module and start-up need
// from windows and from the logged-in user: the splash, the login, messages
// and questions, the state of the main window's lists, and the main window
// itself. The data module never makes a widget; the program installs the
// dialog implementation (TDunraDialogs), tests a scripted one.
class TDunraUi
{
public:
    virtual ~TDunraUi() = default;

    // The start-up splash with the application title; closed after the
    // start, whichever way it ends.
    virtual void ShowSplash(const QString & /*caption*/) {}
    virtual void CloseSplash() {}

    // Logs the user in on the database; true when a user is logged in. A
    // failed or cancelled login has already told the user what it had to.
    virtual bool Login(TDatabase *database) = 0;
    // The logged-in user's Boolean right of that name (false when none).
    virtual bool HasRight(TDatabase *database, const QString &column) = 0;
    // Tells the database's session who acts, for the triggers' stamps.
    virtual void WriteConnectionInfo(TDatabase * /*database*/) {}

    // A notice with OK alone.
    virtual void ShowMessage(const QString &text) = 0;
    // Yes and No, No focused; true for Yes.
    virtual bool AskYesNoDefNo(const QString &text) = 0;
    // OK and Cancel, Cancel focused when asked; true for OK.
    virtual bool AskOkCancel(const QString &text, bool cancelFocused) = 0;
    // A list of lines under a caption, right to left, modal (the memo
    // dialog).
    virtual void ShowMemo(const QString & /*caption*/, const QStringList & /*lines*/) {}
    // The registered-dealer check of a supplier (the user types the last
    // digits of its company number): true when it failed.
    virtual bool DealerCheckFails(TDatabase * /*database*/, int /*spk*/) { return false; }
    // The application's error window for an error that stops an operation.
    virtual void ShowError(const std::exception &error) = 0;
    // Asks for a remark (caption, prompt, length limit; an empty one
    // refused while required); false when the user cancels.
    virtual bool AskRemark(const QString & /*caption*/, const QString & /*prompt*/, int /*maxLength*/,
                           bool /*required*/, QString & /*remark*/)
    {
        return false;
    }

    // --- the logged-in user
    virtual QString UserName() { return {}; }
    // The user sees every project (AllPr, or the superuser).
    virtual bool SeesAllProjects() { return true; }
    // The user's access level of a view ("DunraSugTm", "DunraSugHm",
    // "DunraSugBill"): above 1 read only, 3 the view hidden.
    virtual int AccessLevel(const QString & /*name*/) { return 1; }
    virtual bool IsSuperUser() { return false; }
    // The user works over a slow line (SlowNet): listings of every project
    // and supplier are limited. A limit, not a right: the superuser has none.
    virtual bool SlowNet() { return false; }

    // --- the main window's state the module reads
    // The window's "active projects only" box is checked.
    virtual bool ActiveProjectsOnly() { return true; }
    // The search text of the project pick list while its search button is
    // down; '' otherwise.
    virtual QString ProjectSearchText() { return {}; }
    // The same of the contractor pick list.
    virtual QString SupplierSearchText() { return {}; }

    // After a successful start: opens the main window and runs until it
    // closes; returns the program's exit code (0 while there is none).
    virtual int RunMainWindow() { return 0; }
};

} // namespace Dunra

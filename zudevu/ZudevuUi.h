#pragma once

#include "business/ItemKbl.h"

#include <QDate>
#include <QString>
#include <exception>

class TDatabase;
class TDataSet;

namespace OrdersProgram {
class TSupplierItemSearch;
}

namespace Zudevu {

// Everything the orders program's data module and start-up need from
// windows and from the logged-in user: the login, messages and questions,
// the silent notice mail, the supplier fetch of the synchronisation, and the
// working window. The data module never makes a widget itself; the program
// installs the dialog implementation (TZudevuDialogs), tests a scripted one.
class TZudevuUi
{
public:
    virtual ~TZudevuUi() = default;

    // Logs the user in on the database; true when a user is logged in. A
    // failed or cancelled login has already told the user what it had to.
    virtual bool Login(TDatabase *database) = 0;
    // The logged-in user's Boolean right of that name (false when none).
    virtual bool HasRight(TDatabase *database, const QString &column) = 0;
    // Tells the database's session who acts, for the triggers' stamps.
    virtual void WriteConnectionInfo(TDatabase *database) = 0;

    // A notice with OK alone.
    virtual void ShowMessage(const QString &text) = 0;
    // Yes and No, No focused; true for Yes.
    virtual bool AskYesNoDefNo(const QString &text) = 0;
    // The application's error window for an error that stops an operation.
    virtual void ShowError(const std::exception &error) = 0;

    // --- the logged-in user
    virtual QString UserName() { return {}; }
    // The employee code of the user in the company database ('' when none).
    virtual QString EmployeeCode() { return {}; }
    virtual bool IsSuperUser() { return false; }
    // The user sees every project (AllPr, or the superuser).
    virtual bool SeesAllProjects() { return true; }
    // The login's subquery of the user's projects: "(SELECT ...)".
    virtual QString ProjectListSubquery() { return {}; }

    // --- the main window's state the module reads
    // The window's "show inactive projects" menu item is checked.
    virtual bool ShowInactiveProjects() { return false; }

    // --- services of other subsystems
    // Sends a mail at once without showing it; throws when it cannot go.
    virtual void SendSilentMail(const QString &to, const QString &subject, const QString &body) = 0;
    // Queues one notice (recipients, subject, body) on the maker's server's
    // mail queue; throws when it cannot be queued.
    virtual void QueueServerMail(const QString &to, const QString &subject, const QString &body) = 0;
    // Fetches one supplier of the maker's catalogue into Spk (the
    // synchronisation's own operation).
    virtual void FetchSupplier(TDatabase *database, int spk) = 0;
    // The supplier-item search the site-orders window and its line entry
    // run (the program's search window; tests answer with a scripted one).
    virtual OrdersProgram::TSupplierItemSearch &SupplierItemSearch() = 0;

    // After a successful start: opens the site-orders window and runs until
    // it closes; returns the program's exit code (0 while there is none).
    virtual int RunMainWindow() { return 0; }

    // --- the site-order rules' needs
    // The user's order role: 1 site requester, 2 approver, 3 buyer.
    virtual int ZudevuSug() { return 0; }
    // The main window's "עבודה לא מקוונת" item is checked.
    virtual bool IsOffline() { return false; }
    // The project chosen in the main window ('' for "<כולם>").
    virtual QString ChosenProject() { return {}; }
    // OK and Cancel (Cancel focused when asked); true for OK.
    virtual bool AskOkCancel(const QString & /*text*/, bool /*cancelFocused*/) { return true; }
    // The catalogue search's direct lookup of a typed item code.
    virtual TItemKbl LookupItem(const QString & /*item*/, const QString & /*project*/) { return {}; }
    // The window's own steps on the current line: a chosen catalogue item
    // applied, the line made a free-text item, the grid moved to a column.
    virtual void ApplyCatalogueItem(const TItemKbl & /*item*/) {}
    virtual void MarkFreeTextItem() {}
    virtual void FocusColumn(const QString & /*field*/) {}
    // The charged contract's description (and contractor) of the line, and
    // the final-bill notice of the contract pick list.
    virtual QString ChargedContractText(TDataSet & /*line*/) { return {}; }
    virtual void WarnFinalBill(TDataSet & /*line*/) {}

    // --- the site-orders window and its line entry
    // A flag of the user read at login (SlowNet, Mash, AllPr,
    // ZudevuNoPrcUpdate, ZudevuShowPrcList, ZudevuSugHozOnly).
    virtual bool UserFlag(const QString & /*name*/) { return false; }
    virtual int SpkListKind() { return 0; }
    // More than one active project of the user (counted at login).
    virtual bool ManyActiveProjects() { return true; }
    // "עדכון כמות ספק" for a quantity that is not whole: 0 round down, 1 up,
    // 2 leave it.
    virtual int AskKamRounding(double /*kam*/) { return 2; }
    // "תוקף מחיר" with its "הצג בפריטי קבלן" box; false when cancelled.
    virtual bool AskContractDate(QDate & /*date*/, bool & /*inKblList*/) { return false; }
};

} // namespace Zudevu

#pragma once

#include <QString>

class QFileDialog;
class TDatabase;

// Small read services over the central users, projects and the customer's
// companies, the guard against documents of an inactive project, the
// look-up of an expense invoice, and a file choice kept inside a folder.

// The user's full name; the user name itself when the user is missing or
// the full name is empty.
QString UserFullNameOrName(TDatabase *database, const QString &userName);
QString GetUserFullName(TDatabase *database, const QString &userName);
// '' when the user or the address is missing.
QString GetUserEmail(TDatabase *database, const QString &userName);
// The name (page logo) of the project's company; of the customer (Setup)
// when the project has no company or is missing.
QString GetProjectCompanyName(TDatabase *database, const QString &project);
QString GetProjectPageLogo(TDatabase *database, const QString &project);
// Shows "inactive project" and aborts silently unless the project is active
// (a Null flag or a missing project is inactive).
void CheckProjectActive(TDatabase *database, const QString &project);

// An invoice of the central expenses system.
struct TExpenseInvoiceRef {
    bool Found = false;
    QString Pr;
    int Spk = 0;
    QString Hm;
};
TExpenseInvoiceRef FindExpenseInvoice(TDatabase *database, int expenseProject, const QString &expenseGroup,
                                      const QString &expenseClause, const QString &orderNumber,
                                      const QString &invoiceNumber);

// Runs the dialog starting inside the folder: true for a file inside it,
// false when cancelled; a file elsewhere shows a message and aborts silently.
bool SelectFileInFolder(const QString &folder, QFileDialog *dialog);
// True when the folder is empty or the path begins with it, case ignored (a
// plain prefix test).
bool IsPathWithin(const QString &folder, const QString &path);

// The project's bookkeeping code (CodHH), else the project code itself.
QString GetProjectHHCode(TDatabase *database, const QString &project);

/*
 * Answers small questions about users, projects, companies and expense invoices, mostly with one
 * bound SELECT whose missing row turns into an empty text or a fallback value. Company name and
 * logo share companyValue, which chooses between the project's company and the customer's own
 * Setup. CheckProjectActive and SelectFileInFolder differ from the rest: they speak to the user
 * and stop the caller's action by an exception, so they belong before any work that would have to
 * be undone.
 */
#include "ProjectLookups.h"

#include "BoundSelect.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

// Column is Name or PageLogo, fixed by the callers.
QString companyValue(TDatabase *database, const QString &project, const QString &column)
{
    // Decides the source by whether a value came back at all, not by its content.
    const QVariant company =
        SelectBound(database, QStringLiteral("SELECT Hevra FROM Pr WHERE Pr=:Pr"), QStringLiteral("Hevra"),
                    {{QStringLiteral("Pr"), project}});
    if (!company.isValid())
        return SelectBound(database, QStringLiteral("SELECT ") + column + QStringLiteral(" FROM Setup"), column).toString();
    // There is no second fallback: a company missing from Havarot, or one with an empty value,
    // gives an empty text and not the one in Setup. The column is joined into the text because an
    // identifier cannot be bound.
    return SelectBound(database, QStringLiteral("SELECT ") + column + QStringLiteral(" FROM Havarot WHERE Hevra=:Hevra"),
                       column, {{QStringLiteral("Hevra"), company.toInt()}})
        .toString();
}

} // namespace

QString UserFullNameOrName(TDatabase *database, const QString &userName)
{
    const QString name = GetUserFullName(database, userName);
    return name.isEmpty() ? userName : name;
}

QString GetUserFullName(TDatabase *database, const QString &userName)
{
    // The schema is written out, so the central users are found whatever schema the connection
    // works in.
    return SelectBound(database, QStringLiteral("SELECT FullName FROM DbKbl.Users WHERE UserName=:UserName"),
                       QStringLiteral("FullName"), {{QStringLiteral("UserName"), userName}})
        .toString();
}

QString GetUserEmail(TDatabase *database, const QString &userName)
{
    return SelectBound(database, QStringLiteral("SELECT Email FROM DbKbl.Users WHERE UserName=:UserName"),
                       QStringLiteral("Email"), {{QStringLiteral("UserName"), userName}})
        .toString();
}

QString GetProjectCompanyName(TDatabase *database, const QString &project)
{
    return companyValue(database, project, QStringLiteral("Name"));
}

QString GetProjectPageLogo(TDatabase *database, const QString &project)
{
    return companyValue(database, project, QStringLiteral("PageLogo"));
}

void CheckProjectActive(TDatabase *database, const QString &project)
{
    const QVariant active = SelectBound(database, QStringLiteral("SELECT active FROM Pr WHERE Pr=:Pr"),
                                        QStringLiteral("active"), {{QStringLiteral("Pr"), project}});
    // The first argument is the condition for aborting. A Null flag converts to 0 and is caught by
    // the second half of the test.
    AbortWithMsg(!active.isValid() || active.toInt() == 0, LangText("inactive project", "פרויקט לא פעיל"));
}

// Translates an invoice of the expenses system, known by five values that must all match, into the
// project, supplier and invoice of Hm. Two project codes are involved: the integer ExpensePr is
// searched, the text Pr is returned.
TExpenseInvoiceRef FindExpenseInvoice(TDatabase *database, int expenseProject, const QString &expenseGroup,
                                      const QString &expenseClause, const QString &orderNumber,
                                      const QString &invoiceNumber)
{
    // The expenses system's invoices are the customer's Hm table.
    auto q = NewSpeedQuery(database);
    q->SQL << QStringLiteral("SELECT * FROM Hm WHERE ExpensePr=:Pr AND ExpenseGrp=:ExpenseGrp AND "
                             "ExpenseSaif=:ExpenseSaif AND ExpenseOrderNum=:OrderNum AND Hm=:Hm");
    q->ParamByName(QStringLiteral("Pr")).SetAsInteger(expenseProject);
    q->ParamByName(QStringLiteral("ExpenseGrp")).SetAsString(expenseGroup);
    q->ParamByName(QStringLiteral("ExpenseSaif")).SetAsString(expenseClause);
    q->ParamByName(QStringLiteral("OrderNum")).SetAsString(orderNumber);
    q->ParamByName(QStringLiteral("Hm")).SetAsString(invoiceNumber);
    q->Open();
    TExpenseInvoiceRef ref;
    // A row without a project counts as not found, so Found implies that Pr has a value.
    if (q->Eof() || q->FieldByName(QStringLiteral("Pr")).IsNull())
        return ref;
    ref.Found = true;
    ref.Pr = q->FieldByName(QStringLiteral("Pr")).AsString();
    ref.Spk = int(q->FieldByName(QStringLiteral("Spk")).AsInteger());
    ref.Hm = q->FieldByName(QStringLiteral("Hm")).AsString();
    return ref;
}

bool SelectFileInFolder(const QString &folder, QFileDialog *dialog)
{
    // Clears what an earlier run of the same dialog left selected.
    dialog->selectFile(QString());
    // A dialog already standing in a subfolder stays there; only one that is elsewhere is moved.
    if (!IsPathWithin(folder, dialog->directory().absolutePath()))
        dialog->setDirectory(folder);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    // Tested again on the result, because the user can leave the folder while the dialog is open.
    if (IsPathWithin(folder, QFileInfo(dialog->selectedFiles().constFirst()).absolutePath()))
        return true;
    ShowMsg(QStringLiteral("חובה לבחור קובץ בתיקיה: ") + folder);
    // An exception and not false, so that false means only that nothing was chosen.
    throw NukAbort();
}

bool IsPathWithin(const QString &folder, const QString &path)
{
    // Qt returns paths with forward slashes, so the folder has to be written that way too:
    // "C:/Docs" accepts "c:/docs/2020", but "C:\Docs" would not.
    return folder.isEmpty() || path.startsWith(folder, Qt::CaseInsensitive);
}

QString GetProjectHHCode(TDatabase *database, const QString &project)
{
    // Trimmed first, so a code of blanks alone counts as missing.
    const QString code =
        SelectBound(database, QStringLiteral("SELECT CodHH FROM Pr WHERE Pr=:Pr"), QStringLiteral("CodHH"),
                    {{QStringLiteral("Pr"), project}})
            .toString()
            .trimmed();
    return code.isEmpty() ? project : code;
}

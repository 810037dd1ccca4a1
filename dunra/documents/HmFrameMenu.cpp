// The invoices list's menu: signature details, payment data, the logs,
// printing every listed invoice, and the copy of old invoice files.
#include "HmFrame.h"
#include "BillFrame.h"
#include "CopyOrder.h"

#include "DM.h"
#include "DunraUi.h"
#include "ExpenseLink.h"
#include "InvoiceRules.h"
#include "InvoiceLineRules.h"
#include "InvoiceViews.h"
#include "NoteFiles.h"
#include "NoteRules.h"
#include "Main.h"
#include "MainWindowServices.h"
#include "RowValues.h"
#include "UpdateHatimotForm.h"
#include "GuardedAction.h"
#include "InvoicePrintRequest.h"
#include "InvoiceFormServices.h"
#include "TashForm.h"

#include "business/ApprovalEngine.h"
#include "business/InvoiceJson.h"
#include "business/ServerServices.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/Splash.h"
#include "core/lib/SqlLiterals.h"
#include "core/lib/WebFileStore.h"
#include "platform/base/Settings.h"
#include "ui/controls/Hlp.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/BakaraForTpr.h"
#include "ui/expenses/ExpenseInfoForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>
#include <tuple>

namespace Dunra {

using RowValues::I;
using RowValues::IsNull;
using RowValues::S;
using RowValues::Scalar;

// ---------------------------------------------------------------- the list's menu

QStringList THmFrame::SignatureDetails()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    QStringList lines;
    if (!hm.Active() || hm.IsEmpty())
        return lines;
    TApprovalEngine &engine = *m_dm.Approval;
    const int stations = m_dm.Invoices->ApprovalStations;
    // The loop ends at the smaller of ApprovalStations and 9: 4 stations give four lines, 12 give
    // nine, and 0 gives an empty list.
    for (int n = 1; n <= stations && n <= 9; ++n) {
        // The column name is built from the station number, Tar_htm1 for station 1. A column the
        // table lacks and a null date are treated alike: the time stays empty.
        TField *date = hm.FindField(QStringLiteral("Tar_htm%1").arg(n));
        const QString when = date && !date->IsNull() ? date->AsDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"))
                                                     : QString();
        // Description, signer and time are parted by tabs. A station without a date still gets its
        // line, ending in empty brackets "()", so line n of the memo is station n.
        lines << engine.StationDescription(n) + QLatin1Char('\t') + engine.StationSignerText(hm, n) +
                     QStringLiteral("\t (") + when + QLatin1Char(')');
    }
    return lines;
}

// Tests for a current invoice itself, although SignatureDetails does too, because an empty list
// from there would otherwise open an empty memo.
void THmFrame::ShowSignatureDetails()
{
    if (!m_dm.Tb_Hm2->Active() || m_dm.Tb_Hm2->IsEmpty())
        return;
    m_dm.Ui().ShowMemo(QStringLiteral("פרוט חתימות"), SignatureDetails());
}

// Lets the user edit the current invoice through TTashForm, which is bound to the same data source
// as the list, and then posts or cancels what the dialog left in edit. With no current invoice it
// throws NukAbort instead of returning, so the caller's following steps do not run either.
void THmFrame::EditPaymentData()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty())
        throw NukAbort();
    // The dialog changes the payment columns alone: the invoice's edit and
    // save rules stay out of it, and come back on every path.
    struct Off
    {
        // The reference must outlive the guard, and the four handlers are copied before they are
        // cleared. The destructor puts these copies back, so a handler assigned to the table while
        // the dialog is open is lost on return.
        TNukTable &ds;
        TDataSet::Event be, ae, bp, ap;
        explicit Off(TNukTable &d) : ds(d), be(d.BeforeEdit), ae(d.AfterEdit), bp(d.BeforePost), ap(d.AfterPost)
        {
            d.BeforeEdit = d.AfterEdit = d.BeforePost = d.AfterPost = nullptr;
        }
        ~Off()
        {
            ds.BeforeEdit = be;
            ds.AfterEdit = ae;
            ds.BeforePost = bp;
            ds.AfterPost = ap;
        }
    } off(hm);
    // Declared after the guard, so the dialog is destroyed first and the handlers return only when
    // it is gone. Post and Cancel below also run inside the guard's life, without BeforePost and
    // AfterPost.
    TTashForm dialog(m_dm.DataSource(QStringLiteral("Ds_Hm2")), this);
    // A ShowTashForm callback, when set, stands in for the modal dialog and its result counts as
    // the acceptance.
    const bool ok = ShowTashForm ? ShowTashForm(dialog) : dialog.exec() == QDialog::Accepted;
    // Accepting without having touched a field leaves the table out of edit state, and then there
    // is nothing to post. A refused dialog cancels a started edit, so no half-made change stays on
    // the row.
    if (ok && hm.IsEditing())
        hm.Post();
    else if (hm.IsEditing())
        hm.Cancel();
}

// Lists the rows that AskTransferCancelReason wrote for the current invoice, newest first. The
// outer join keeps a row whose user is no longer in Users; COALESCE then shows the stored user
// name in place of the full name.
void THmFrame::ShowTransferCancelLog()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty())
        return;
    auto q = NewDbQuery(m_dm.DB);
    q->SetSQL({QStringLiteral("SELECT a.Tar AS Tar,a.IsKizuz AS IsKizuz,CAST(COALESCE(b.FullName,a.UserName) AS "
                              "varchar(50)) AS FullName,a.Rem AS Rem"),
               QStringLiteral("FROM WasMovedToHH_Log a LEFT OUTER JOIN Users b ON (a.UserName=b.UserName)"),
               QStringLiteral("WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Hm=:Hm"), QStringLiteral("ORDER BY a.Tar DESC")});
    // Index 3, counted from zero, is the ORDER BY line of the SQL list above. Adding or removing a
    // line before it means changing this number too.
    q->OrederByLineNum = 3;
    q->ParamByName(QStringLiteral("Pr")).SetAsString(hm.FieldByName(QStringLiteral("Pr")).AsString());
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(hm.FieldByName(QStringLiteral("Spk")).AsInteger());
    q->ParamByName(QStringLiteral("Hm")).SetAsString(hm.FieldByName(QStringLiteral("Hm")).AsString());
    q->Open();
    const std::tuple<const char *, const char *, const char *> labels[] = {
        {"Tar", "Date", "תאריך"}, {"IsKizuz", "To pay", "לתשלום"}, {"FullName", "User name", "שם משתמש"}, {"Rem", "Reason", "סיבה"}};
    for (const auto &[name, english, hebrew] : labels)
        q->FieldByName(QLatin1String(name)).DisplayLabel = LangText(english, hebrew);
    // The column holds 1 for a cancelled payment mark and 0 for a cancelled accounting mark; the
    // grid shows Yes or No instead of the number.
    q->FieldByName(QStringLiteral("IsKizuz")).OnGetText = [](TField &f, QString &text, bool) {
        text = f.AsInteger() != 0 ? LangText("Yes", "כן") : LangText("No", "לא");
    };
    showList(LangText("Accounting transfer cancellation log", "לוג ביטול העברות להנהח\"ש"), *q, QStringLiteral("Tar;FullName;IsKizuz;Rem"),
             QStringLiteral("120;100;60;400"));
}

// Unlike the transfer log this one is not tied to the current invoice: it has no WHERE and works
// with an empty list. Project, supplier and user come by outer joins, so a log row stays visible
// when its project, supplier or user record is missing.
void THmFrame::ShowDeletedInvoicesLog()
{
    auto q = NewDbQuery(m_dm.DB);
    q->SetSQL({QStringLiteral("SELECT a.Tar AS Tar,c.Teur AS TeurPr,d.Name AS SpkName,a.Hm AS Hm,"
                              "CAST(COALESCE(b.FullName,a.UserName) AS varchar(50)) AS DeletedBy,a.Rem AS Rem"),
               QStringLiteral("FROM HmDeleted a LEFT OUTER JOIN Users b ON (a.UserName=b.UserName)"),
               QStringLiteral("LEFT OUTER JOIN Pr c ON (a.Pr=c.Pr) LEFT OUTER JOIN Spk d ON (a.Spk=d.Spk)"),
               QStringLiteral("ORDER BY a.Tar DESC")});
    // Again the zero-based place of the ORDER BY line; both joins of the third string share index
    // 2.
    q->OrederByLineNum = 3;
    q->Open();
    const std::tuple<const char *, const char *, const char *> labels[] = {
        {"Tar", "Date", "תאריך"},    {"TeurPr", "Project", "פרויקט"},          {"SpkName", "Supplier", "ספק"},
        {"Hm", "Invoice", "חשבונית"}, {"DeletedBy", "Deleted by", "נמחק ע\"י"}, {"Rem", "Reason", "סיבה"}};
    for (const auto &[name, english, hebrew] : labels)
        q->FieldByName(QLatin1String(name)).DisplayLabel = LangText(english, hebrew);
    showList(LangText("Deleted invoices log", "לוג מחיקת חשבוניות"), *q, QStringLiteral("Tar;TeurPr;SpkName;Hm;DeletedBy;Rem"),
             QStringLiteral("130;150;150;90;110;400"));
}

// Common end of both logs. Fields and widths are semicolon lists matched by position:
// "Tar;FullName;IsKizuz;Rem" with "120;100;60;400" gives IsKizuz 60. The query must already be
// open with its labels set. A ShowList callback replaces the window entirely.
void THmFrame::showList(const QString &caption, TQuery &list, const QString &fields, const QString &widths)
{
    if (ShowList) {
        ShowList(caption, list, fields, widths);
        return;
    }
    // The help form is placed by screen coordinates, so the grid's centre is mapped from the
    // widget to the screen first.
    const QPoint at = NukGrid2->mapToGlobal(NukGrid2->rect().center());
    THlp *hlp = THlp::GetFreeHelpForm();
    hlp->setWindowTitle(caption);
    hlp->ShowHelpList(nullptr, list, {}, {}, fields, widths, at.x(), at.y(), true);
}

// Prints the listed invoices one after another and returns how many PrintInvoice reported as done:
// five listed with one refused gives 4. An empty or closed list gives 0.
int THmFrame::PrintAll()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty())
        return 0;
    // The printout stands on each invoice itself; the list is walked by its
    // keys so it ends on its first row whatever happens.
    QList<std::tuple<QString, int, QString>> keys;
    // The three key parts are copied out before the first printout, so the later loop does not
    // depend on where the cursor stands or on rows changing while it prints.
    for (hm.First(); !hm.Eof(); hm.Next())
        keys.append({hm.FieldByName(QStringLiteral("Pr")).AsString(), int(hm.FieldByName(QStringLiteral("Spk")).AsInteger()),
                     hm.FieldByName(QStringLiteral("Hm")).AsString()});
    int printed = 0;
    struct First
    {
        // Runs on a normal end and on an exception from a printout alike. The table is tested
        // again because it may have been closed meanwhile.
        TNukTable &ds;
        ~First()
        {
            if (ds.Active())
                ds.First();
        }
    } first{hm};
    for (const auto &[pr, spk, no] : keys) {
        TInvoicePrintRequest request;
        request.Pr = pr;
        request.Spk = spk;
        request.Hm = no;
        request.Mode = TInvoicePrintMode::Print;
        if (m_main.Services().PrintInvoice(m_dm, request))
            ++printed;
    }
    return printed;
}

// ---------------------------------------------------------------- old invoice files

bool THmFrame::MoveOldInvoiceFiles()
{
    TDunraUi &ui = m_dm.Ui();
    // Whoever reaches the item, the copy is the superuser's.
    if (!ui.IsSuperUser()) {
        ui.ShowMessage(LangText("Only the system administrator may move invoice files.",
                                "רק מנהל המערכת רשאי להעביר קבצי חשבוניות."));
        return false;
    }
    // The answer sets the range handed to the service; neither answer ends the method.
    const bool only999 = ui.AskOkCancel(QStringLiteral("האם רק את פרויקט 999 ?"), false);
    ShowSplashMessage(QStringLiteral("מעתיק קבצי חשבוניות..."));
    QStringList lines;
    {
        // The inner block exists for this guard: the splash closes when the copy ends or throws,
        // and is gone before the memo below opens. The callback in between replaces the splash
        // text with the row just reported.
        const struct TSplashClose
        {
            ~TSplashClose() { CloseSplash(); }
        } close;
        lines = m_main.Services().MoveOldInvoiceFiles(
            m_dm, only999, [](const QString &row) { ShowSplashMessage(QStringLiteral("בוצע - ") + row); });
    }
    // A closing line is added after the service's own, so the memo has text even when the service
    // returned none.
    lines << QStringLiteral("הסתיים");
    ui.ShowMemo(QStringLiteral("דו\"ח שגויים"), lines);
    return true;
}

} // namespace Dunra

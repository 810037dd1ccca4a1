// The invoices list's signatures and transfer marks: a station signed,
// held or cancelled, the marks of the move to accounting or payment, and the
// bulk signatures.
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
#include "business/CustomerNumber.h"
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

namespace Dunra {

using RowValues::I;
using RowValues::IsNull;
using RowValues::S;
using RowValues::Scalar;

namespace {

// The work-month bounds as the invoices' dates are compared.
QString at(const QDate &d) { return SqlDateTime(QDateTime(d, QTime(0, 0))); }

} // namespace

// ---------------------------------------------------------------- actions

void THmFrame::SignatureButtonClick(int button, bool formShowing)
{
    TNukTable &list = *m_dm.Tb_Hm2;
    if (!list.Active() || list.IsEmpty())
        return;
    // The selection is taken before anything is signed, since signing moves the cursor and may
    // refresh the list.
    const QList<TBookmark> rows = NukGrid2->SelectedRows();
    struct TEnable
    {
        QWidget *w;
        ~TEnable() { w->setEnabled(true); }
    };
    const auto runOnce = [&](bool several) {
        // The guard stands before the disabling, so the frame is enabled again however the action
        // ends. While disabled it takes no second click during the messages and checks.
        TEnable enable{this};
        setEnabled(false);
        try {
            SignatureAction(button, several);
        } catch (...) {
            // A failed action must not leave the row in edit, where a later move of the cursor
            // could store it. The exception then goes on to the caller and also ends a batch: if
            // the third of five rows fails, the first two keep their signatures and the last two
            // are not tried.
            if (list.IsEditing())
                list.Cancel();
            throw;
        }
        if (list.IsEditing())
            list.Cancel();
    };
    // With an open form, or fewer than two selected rows, the action falls on the current row of
    // the table, not on the selection.
    if (formShowing || rows.size() < 2) {
        runOnce(false);
        return;
    }
    // BatchMark is true just while the selected rows are worked through; the guard clears it when
    // a row throws as well.
    struct TBatch
    {
        bool &mark;
        ~TBatch() { mark = false; }
    } batch{BatchMark};
    BatchMark = true;
    for (TBookmark row : rows) {
        // An earlier row's action may have changed the list, so a bookmark that no longer points
        // to a row is skipped without a message.
        if (!list.BookmarkValid(row))
            continue;
        list.GotoBookmark(row);
        // The several-rows flag is passed for signing alone; refusing, holding or cancelling a
        // round runs as a single action on each selected row.
        runOnce(button == SignButton);
    }
}

// Does one signature action on the current invoice: the checks first, then the approval engine,
// then the refresh and the steps after a last signature. A check stops it by throwing, so nothing
// reaches the engine after a failed one. SignatureButtonClick relies on this to clean up and to
// end a batch.
void THmFrame::SignatureAction(int button, bool severalRows)
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    TDunraUi &ui = m_dm.Ui();
    const QString pr = hm.FieldByName(QStringLiteral("Pr")).AsString();
    const int spk = int(hm.FieldByName(QStringLiteral("Spk")).AsInteger());
    if (button == SignButton) {
        // The contract notice informs and does not stop the signature.
        const QString notice = m_dm.Invoices->SupplierContractNotice(spk, pr);
        if (!notice.isEmpty())
            ui.ShowMessage(notice);
        if (IsCustomer1000Or1070(m_dm.DB))
            m_dm.Expenses->PostExpenseActual(true, false, true);
    }
    // When this setting is on, the test for an editable invoice is left out; at 0 it runs for all
    // buttons, not just for signing.
    if (!Scalar(m_dm.DB, QStringLiteral("SELECT RishumHmBeforeHatimot AS v FROM Setup_Ext1 LIMIT 1")).toInt())
        m_dm.Invoices->CheckInvoiceEditable(false);
    // An invoice blocked in its export coding is not approved.
    if (IsCustomer1140Or1750(m_dm.DB) || IsCustomer1310(m_dm.DB))
        m_main.FormServices().CheckNotBlocked(m_dm);
    if (button == SignButton)
        CheckBeforeApprove();
    // CheckLines and CheckTotals are optional callbacks: one that is not set counts as passed.
    // Holding an invoice skips the totals, so an invoice whose sums do not yet agree can still be
    // held.
    if (CheckLines && !CheckLines())
        throw NukAbort();
    if (button != HoldButton && CheckTotals && !CheckTotals(false))
        throw NukAbort();
    // Cleared before the engine runs, so a value left by an earlier invoice is not taken for the
    // result of this signature.
    m_dm.Invoices->FullyApprovedPending = false;
    {
        // The invoice rules are off just for the engine's own writes. The block ends before the
        // refresh and the final steps, which run with the rules back in force.
        TInvoiceRules::TRulesOff off(*m_dm.Invoices);
        TApprovalEngine &engine = *m_dm.Approval;
        const int kind = TApprovalEngine::kInvoice;
        engine.SetCurrentObjectKind(kind);
        switch (button) {
        case CancelRoundButton:
            engine.PerformSignatureAction(hm, kind, true, 1, false, severalRows);
            break;
        case HoldButton:
            engine.PerformSignatureAction(hm, kind, false, -1, true, severalRows);
            break;
        default:
            // Signing and refusing share this call and differ in the third argument alone. A new
            // button value without its own case would arrive here as a signature, so give it a
            // case above.
            engine.PerformSignature(hm, kind, button == RefuseButton, severalRows);
            break;
        }
    }
    // The refresh follows the stored signature, so the details show the new state. It also comes
    // before the final steps, which may print and send the invoice.
    if (m_dm.InvoiceViews)
        m_dm.InvoiceViews->RefreshInvoiceDetails();
    // The signature is stored: the PDF and the platform's post of an
    // invoice whose last station signed now.
    m_dm.Invoices->RunFullyApprovedSteps(hm);
}

// Two conditions for signing the current invoice: no line with an open exception, and an
// allocation check on the amount before VAT. It returns nothing and stops the signature by
// throwing NukAbort; SignatureAction calls it for the sign button alone.
void THmFrame::CheckBeforeApprove()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    // Both queries below name the invoice by the same three parameters, so one binder serves them.
    const auto bindKey = [&hm](TSpeedQuery &q) {
        q.ParamByName(QStringLiteral("Pr")).SetAsString(hm.FieldByName(QStringLiteral("Pr")).AsString());
        q.ParamByName(QStringLiteral("Spk")).SetAsInteger(hm.FieldByName(QStringLiteral("Spk")).AsInteger());
        q.ParamByName(QStringLiteral("Hm")).SetAsString(hm.FieldByName(QStringLiteral("Hm")).AsString());
    };
    if (Scalar(m_dm.DB,
               QStringLiteral("SELECT COUNT(*) AS v FROM HmDet WHERE (Failed>0) AND Pr=:Pr AND Spk=:Spk AND Hm=:Hm"),
               bindKey)
            .toInt() > 0) {
        m_dm.Ui().ShowMessage(QStringLiteral("קיימים חריגים לא מאושרים - אנא פנה למאשר/ת החשבונות לאישורם. לאחר מכן, "
                                             "יהיה אפשרי לאשר את החשבונית."));
        throw NukAbort();
    }
    // Without InvoiceViews the totals are a default object, used below just where the row's own
    // columns are null.
    const TInvoiceTotals totals = m_dm.InvoiceViews ? m_dm.InvoiceViews->InvoiceTotals() : TInvoiceTotals();
    // The amount stored on the invoice wins over the one summed up from its details. Null alone
    // falls back; a stored 0 is used as it is. The VAT below chooses its source separately, so the
    // two may come from different places.
    const double withVat = hm.FieldByName(QStringLiteral("TotMugashWithMam")).IsNull()
                               ? totals.SubmittedWithVat
                               : hm.FieldByName(QStringLiteral("TotMugashWithMam")).AsFloat();
    const double vat = hm.FieldByName(QStringLiteral("MamMugash")).IsNull()
                           ? totals.VatSubmitted
                           : hm.FieldByName(QStringLiteral("MamMugash")).AsFloat();
    // Hakzaa is read from the Hm table by key rather than from the list's row, so the check works
    // on the stored value.
    const QString hakzaa =
        Scalar(m_dm.DB, QStringLiteral("SELECT Hakzaa AS v FROM Hm WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm"), bindKey)
            .toString();
    // The check gets the sum without VAT: 1180 with VAT and 180 VAT pass on 1000.
    CheckHakzaaNumber(m_dm.DB, hakzaa, hm.FieldByName(QStringLiteral("Tar")).AsDateTime(), withVat - vat,
                      hm.FieldByName(QStringLiteral("AhuzMam")).AsFloat());
}

// Turns the accounting or payment mark of the current invoice to its opposite. SetTransferMark
// does the writing and asks for a reason when the mark is removed; false from there ends the click
// with no refresh and no message.
void THmFrame::ToggleTransferMark(bool payment)
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty())
        return;
    // The rights that show the buttons are checked again here.
    if (!m_dm.Ui().IsSuperUser() &&
        !m_dm.Ui().HasRight(m_dm.DB, payment ? QStringLiteral("UpdateFieldMovedToHHKizuz")
                                             : QStringLiteral("UpdateFieldMovedToHH")))
        return;
    const bool set = hm.FieldByName(payment ? QStringLiteral("WasMovedToHHKizuz") : QStringLiteral("WasMovedToHH"))
                         .AsBoolean();
    // Setting a mark needs an approval date; removing one does not, so an invoice that lost its
    // approval can still be unmarked.
    if (!set && hm.FieldByName(QStringLiteral("TarEishur")).IsNull()) {
        m_dm.Ui().ShowMessage(QStringLiteral("החשבונית לא מאושרת"));
        return;
    }
    // The key is kept before the refresh, after which the cursor may stand on another invoice.
    const QString invoice = hm.FieldByName(QStringLiteral("Hm")).AsString();
    const QVariantList key{hm.FieldByName(QStringLiteral("Pr")).AsString(), hm.FieldByName(QStringLiteral("Spk")).AsInteger(),
                           invoice};
    if (!SetTransferMark(payment, !set))
        return;
    // The bookkeeper sees at once what the click did: the list as its
    // filters now choose (a marked invoice leaves "in handling"), standing
    // on the invoice when it is still listed, and in words.
    RefreshList();
    hm.Locate(QStringLiteral("Pr;Spk;Hm"), key);
    const QString mark = payment ? LangText("Moved to payment", "הועבר לתשלום")
                                 : LangText("Moved to accounting", "הועבר להנהח\"ש");
    // Both values go in with one arg call, so a "%2" inside an invoice number is not replaced in
    // turn. The numbered places also let the languages order the words differently.
    m_dm.Ui().ShowMessage((set ? LangText("Mark \"%2\" removed from invoice %1.", "הסימון \"%2\" הוסר מחשבונית %1.")
                               : LangText("Invoice %1 marked \"%2\".", "חשבונית %1 סומנה \"%2\"."))
                              .arg(invoice, mark));
}

// Asks why a mark is removed and writes the answer to the log that ShowTransferCancelLog lists.
// False means the user gave up or entered just blanks, and nothing was written. It opens no
// transaction of its own: the row becomes lasting with the commit in SetTransferMark.
bool THmFrame::AskTransferCancelReason(bool payment)
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    QString reason;
    const QString caption = payment ? LangText("Cancel payment confirmation", "ביטול הועבר לתשלום")
                                    : LangText("Cancel accounting confirmation", "ביטול הועבר להנהח\"ש");
    const QString prompt = payment ? LangText("Rem", "הזן סיבה לביטול הועבר לתשלום:")
                                   : LangText("Rem", "הזן סיבה לביטול הועבר להנהח\"ש:");
    if (!m_dm.Ui().AskRemark(caption, prompt, 250, true, reason) || reason.trimmed().isEmpty())
        return false;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("INSERT INTO WasMovedToHH_Log (Pr,Spk,Hm,Tar,IsKizuz,Rem,UserName)")
           << QStringLiteral("VALUES (:Pr,:Spk,:Hm,LOCALTIMESTAMP,:IsKizuz,:Rem,:UserName)");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(hm.FieldByName(QStringLiteral("Pr")).AsString());
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(hm.FieldByName(QStringLiteral("Spk")).AsInteger());
    q->ParamByName(QStringLiteral("Hm")).SetAsString(hm.FieldByName(QStringLiteral("Hm")).AsString());
    q->ParamByName(QStringLiteral("IsKizuz")).SetAsInteger(payment ? 1 : 0);
    q->ParamByName(QStringLiteral("Rem")).SetAsString(reason.trimmed());
    q->ParamByName(QStringLiteral("UserName")).SetAsString(m_dm.Ui().UserName());
    q->ExecSQL();
    return true;
}

// Sets or removes one mark with its user and date. It returns false when the reason is not given;
// a failed write throws. Early exits pass by the commit, so the log row, the invoice and the
// expense changes stand or fall together.
bool THmFrame::SetTransferMark(bool payment, bool on)
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    // The reason and the mark are one change: a mark that fails to go
    // leaves no reason behind.
    DbTransaction transaction(RequireConnection(m_dm.DB));
    if (!on && !AskTransferCancelReason(payment))
        return false;
    {
        TInvoiceRules::TRulesOff off(*m_dm.Invoices);
        hm.Edit();
        // The suffix chooses the set of columns: payment writes WasMovedToHHKizuz and its user and
        // date, accounting the same names without "Kizuz".
        const QString suffix = payment ? QStringLiteral("Kizuz") : QString();
        hm.FieldByName(QStringLiteral("WasMovedToHH") + suffix).SetAsBoolean(on);
        TField &user = hm.FieldByName(QStringLiteral("UserMaavirToHH") + suffix);
        TField &date = hm.FieldByName(QStringLiteral("TarMaavirToHH") + suffix);
        if (on) {
            user.SetAsString(m_dm.Ui().UserName());
            // The mark keeps the day alone, at midnight of this computer's date.
            date.SetAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
        } else {
            user.Clear();
            date.Clear();
        }
        hm.Post();
    }
    // For these customers the accounting mark also goes to the rules object and the expenses,
    // whether set or removed; the payment mark does not. This has to stay before the commit to
    // belong to the same change.
    if (!payment && IsCustomer1000Or1070(m_dm.DB)) {
        m_dm.Invoices->SetMoveToHH(hm, on);
        m_dm.Expenses->PostExpenseActual(false, false, false);
    }
    transaction.commit();
    return true;
}

// Signs or clears many invoices by direct SQL. Action 0 signs the listed invoices, 1 clears bulk
// signatures, 2 signs and marks every invoice; the date narrows action 0 alone. The result is the
// number of updated invoices, 0 when none matched, and -1 when nothing was run.
int THmFrame::BulkSignatures(int action, const QDate &before)
{
    TDunraUi &ui = m_dm.Ui();
    // Whoever sees the button, the tool is the superuser's.
    if (!ui.IsSuperUser())
        return -1;
    QStringList codes, anyCode, noDates;
    for (int i = 1; i <= 9; ++i) {
        // For station 3 this gives "htm3=1" when signing and "htm3=0" when clearing. The other two
        // lists test the same nine stations for action 1: a nonzero code, and no signature date.
        codes << QStringLiteral("htm%1=%2").arg(i).arg(action == 1 ? 0 : 1);
        anyCode << QStringLiteral("COALESCE(htm%1,0)<>0").arg(i);
        noDates << QStringLiteral("Tar_htm%1 IS NULL").arg(i);
    }
    const QString user = SqlQuoted(ui.UserName());
    const QString today = at(QDate::currentDate());
    auto q = NewSpeedQuery(m_dm.DB);
    // Stays empty except for action 2; the execution below tests it.
    decltype(q) log;
    switch (action) {
    case 0: {
        // The invoices the list shows, as staged for it.
        if (!m_dm.Tb_Hm2->Active() || !m_dm.Tb_Hm2->ConstSQL)
            return -1;
        q->SQL << QStringLiteral("UPDATE Hm SET ") + codes.join(QLatin1Char(',')) + QStringLiteral(",TarEishur=") +
                      today + QStringLiteral(",UserMeasher=") + user
               << QStringLiteral("FROM pg_temp.tb_hm2 x")
               << QStringLiteral("WHERE Hm.Pr=x.Pr AND Hm.Spk=x.Spk AND Hm.Hm=x.Hm");
        // The day itself is excluded: the first of a month takes invoices up to the end of the
        // month before. An invalid date adds no condition.
        if (before.isValid())
            q->SQL << QStringLiteral("AND Hm.Tar<") + at(before);
        break;
    }
    case 1:
        // Codes without any signature date came from a bulk signature; an
        // invoice approved by its approved box has no codes and stays.
        q->SQL << QStringLiteral("UPDATE Hm SET ") + codes.join(QLatin1Char(',')) +
                      QStringLiteral(",TarEishur=NULL,UserMeasher=NULL")
               << QStringLiteral("WHERE ") + noDates.join(QStringLiteral(" AND ")) + QStringLiteral(" AND (") +
                      anyCode.join(QStringLiteral(" OR ")) + QLatin1Char(')');
        // Nine date tests joined by AND and nine code tests by OR: htm2=1 with no dates at all is
        // cleared, while one date at any station keeps the whole invoice as it is.
        break;
    case 2: {
        const QString ask = QStringLiteral("כל החשבוניות במערכת יסומנו כחתומות וכהועברו להנהח\"ש. האם להמשיך?");
        // The second question appears after the first is accepted, and refusing either returns
        // before a statement has run.
        if (!ui.AskOkCancel(ask, true) || !ui.AskOkCancel(QStringLiteral("האם את/ה בטוח/ה?"), true))
            return -1;
        log = NewSpeedQuery(m_dm.DB);
        // One log row for each invoice in Hm, with the same remark and user, whether or not it was
        // signed before.
        log->SQL << QStringLiteral("INSERT INTO htmLog (Pr,Spk,Hm,Tar,IsReject,EikuvHatima,Rem,UserName,IsBitulSevev)")
                 << QStringLiteral("SELECT Pr,Spk,Hm,LOCALTIMESTAMP(3),0,0,") +
                        SqlQuoted(QStringLiteral("חתימה גורפת לכל החשבוניות במערכת")) + QLatin1Char(',') + user +
                        QStringLiteral(",0 FROM Hm");
        q->SQL << QStringLiteral("UPDATE Hm SET ") + codes.join(QLatin1Char(',')) +
                      QStringLiteral(",WasMovedToHH=1,MovedToHHTar=%1,WasMovedToHHKizuz=1,MovedToHHKizuzTar=%1,"
                                     "TarEishur=%1,UserMeasher=%2")
                          .arg(today, user);
        break;
    }
    default:
        return -1;
    }
    int changed = 0;
    {
        // The log rows and the update are committed together, so a failed update leaves no log of
        // signatures that were not made. The count comes from the update alone.
        DbTransaction transaction(RequireConnection(m_dm.DB));
        if (log)
            log->ExecSQL();
        q->ExecSQL();
        changed = q->RowsAffected;
        transaction.commit();
    }
    ui.ShowMessage(QString::number(changed) + QStringLiteral(" רשומות עודכנו"));
    return changed;
}

// Asks for the action and date, runs BulkSignatures and reads the list again, since the update
// went past the list's own table.
void THmFrame::ShowBulkSignatures()
{
    if (!m_dm.Ui().IsSuperUser())
        return;
    TUpdateHatimotForm form(this);
    if (form.exec() != QDialog::Accepted)
        return;
    // Empty text or text in another form gives an invalid date, which BulkSignatures takes as no
    // limit.
    const QDate before = QDate::fromString(form.DateText().trimmed(), QStringLiteral("dd/MM/yyyy"));
    BulkSignatures(form.ActionIndex(), before);
    RefreshList();
}

} // namespace Dunra

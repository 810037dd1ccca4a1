// TBills: what the framework bills tab does to a bill — the payment order,
// the approval (two-level without rounds, else through the approval
// engine), the move to accounting — each before and after a rebuild of the
// contract's regular bills, so the flags land on the bill of the right
// number.
#include "Bills.h"
#include "BillBudgetAnswers.h"
#include "HHFW_Rep.h"
#include "HHctrl.h"

#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/DM.h"

#include "business/ApprovalEngine.h"
#include "business/CustomerNumber.h"
#include "business/UserSession.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "ui/reports/NukPrev.h"

namespace {

// The list is the text of one command, so an entry may be just part of a statement. It must use
// :Pr, :Tpr and :Num. No transaction is opened here; callers that need several writes to stand
// together open one around the call.
void execBill(TDatabase *db, const QStringList &sql, const QString &pr, const QString &tpr, int num)
{
    auto q = NewSpeedQuery(db);
    q->SQL = sql;
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->ExecSQL();
}

// Reads the bill by key from ctHH and not from an open table, whose rows may be older than the
// database. The column goes into the SQL as text, so pass literals only. Without such a bill the
// result is an invalid QVariant.
QVariant billColumn(TDatabase *db, const QString &column, const QString &pr, const QString &tpr, int num)
{
    auto q = NewSpeedQuery(db);
    q->SQL << QStringLiteral("SELECT %1 FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num").arg(column);
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->Open();
    return q->Eof() ? QVariant() : q->FieldByName(column).Value();
}

// A missing bill, a null and 0 all count as not set; other numbers count as set.
bool flagOf(const QVariant &v)
{
    return v.isValid() && !v.isNull() && v.toInt() != 0;
}

} // namespace

// 0 means there is no current bill, because the table is missing, closed or empty. The actions
// below take it as nothing to do.
int TBills::currentFrameworkNum() const
{
    TNukTable *fw = m_dm.Tb_HHFW;
    return fw && fw->Active() && !fw->IsEmpty() ? int(fw->FieldByName(QStringLiteral("Num")).AsInteger()) : 0;
}

// Reopening loses the current row, so the cursor is put back by bill number. Callers must
// therefore read the number before they rebuild or reopen.
void TBills::reopenFrameworkBillsOn(int num)
{
    OpenFrameworkBills();
    if (num > 0)
        m_dm.Tb_HHFW->Locate(QStringLiteral("Num"), num);
}

void TBills::PrintFrameworkPaymentOrder(THHctrl &printer, bool print, const QString &pdfFile)
{
    TNukTable &det = *m_dm.Tb_HHFWDet;
    // A detail row still being edited is saved first; otherwise the rebuild and the printout would
    // work without the user's last change.
    if (det.IsEditing())
        det.Post();
    // Remembered before the rebuild, for the reopening and the printing that follow it.
    const int num = currentFrameworkNum();
    if (num == 0)
        return;
    RebuildFrameworkBills();
    reopenFrameworkBillsOn(num);
    WriteFrameworkBillInvoice();
    printer.PrintFrameworkBill(num, pdfFile, false, print, m_dm.Tb_HHFW);
}

void TBills::PrintFrameworkPaymentOrder()
{
    // The printer and its page are made at the first printing and reused by later calls.
    if (!m_frameworkPrinter) {
        m_frameworkPrinter = new THHctrl(m_dm, this);
        m_frameworkPrinter->Engine = &ApprovalService();
        m_frameworkPrinter->RegisterPage(QStringLiteral("HHFW_Rep"), new THHFW_Rep(m_dm, m_frameworkPrinter));
    }
    InstallNukPreview();
    PrintFrameworkPaymentOrder(*m_frameworkPrinter);
}

// Works on a row of the regular or the framework bills, but takes the flags from ctHH by key.
// Level 1 acts on Meushar0 and level 2 on Meushar. With neither approveOnly nor cancelOnly the
// flag is flipped; with one of them, a bill already in the wanted state is refused. The first
// checks show a message and return, while later refusals and a "no" from the user throw NukAbort,
// so the caller's remaining steps are skipped too.
void TBills::ToggleBillApproval(TQuery &row, bool approveOnly, bool cancelOnly)
{
    const int num = int(row.FieldByName(QStringLiteral("Num")).AsInteger());
    if (num == 0)
        return;
    const QString pr = row.FieldByName(QStringLiteral("Pr")).AsString();
    const QString tpr = row.FieldByName(QStringLiteral("Tpr")).AsString();
    TContractsUi &ui = m_dm.Ui();
    const bool is1270 = m_dm.IsCustomer1270();
    // Customer 1270 is exempt because its MovedToHH is set further down as a result of the
    // approval; the test would otherwise make an approval there impossible to cancel.
    if (!is1270 && flagOf(billColumn(m_dm.DB, QStringLiteral("MovedToHH"), pr, tpr, num))) {
        ui.ShowMessage(LangText(QStringLiteral("Was Moved To Accounting."), QStringLiteral("הועבר להנהח\"ש")));
        return;
    }
    // Rows are told apart by address: the test for a produced bill applies only when the caller
    // passed Tb_HH itself, so framework rows go past it.
    if (&row == static_cast<TQuery *>(m_dm.Tb_HH) && !BillWasHufakOf(pr, tpr, num)) {
        ui.ShowMessage(LangText(QStringLiteral("Calculate Failed."), QStringLiteral("הפקת חשבון נכשלה. נא הפק שנית.")));
        return;
    }
    const int level = Dialogs->ApproverLevel(m_dm.ContractKindOf(num, pr, tpr));
    if (level != 1 && level != 2) {
        ui.ShowMessage(LangText(QStringLiteral("You don't have permission to confirm bill: you have no approver level "
                                               "(1 project manager, 2 general manager)."),
                                QStringLiteral("אין לך הרשאה לאשר חשבון: לא הוגדרה לך רמת מאשר (1 מנהל פרויקט, 2 "
                                               "מנהל כללי).")));
        return;
    }
    const QString flag = level == 2 ? QStringLiteral("Meushar") : QStringLiteral("Meushar0");
    const bool meushar = flagOf(billColumn(m_dm.DB, QStringLiteral("Meushar"), pr, tpr, num));
    const bool meushar0 = flagOf(billColumn(m_dm.DB, QStringLiteral("Meushar0"), pr, tpr, num));
    // What counts as set depends on who asks. With Meushar0=1 and Meushar=0, a level 1 user finds
    // the bill approved and would cancel, while a level 2 user finds it open and would approve.
    const bool set = level == 2 ? meushar : meushar0;
    if (set) {
        if (approveOnly) {
            ui.ShowMessage(LangText(QStringLiteral("Approved"), QStringLiteral("מאושר")));
            throw NukAbort();
        }
        if (!ui.AskYesNo(LangText(QStringLiteral("Do You Wan't To Cancel This Bill Confirmation?"),
                                  QStringLiteral("האם ברצונך לבטל את אישור החשבון?"))))
            throw NukAbort();
    } else {
        // A general manager may cancel what only the project manager approved.
        const bool clearsManager = cancelOnly && level == 2 && meushar0;
        if (cancelOnly && !clearsManager) {
            ui.ShowMessage(LangText(QStringLiteral("Not approved: the bill has no approval to cancel."),
                                    QStringLiteral("לא מאושר: אין לחשבון אישור לביטול.")));
            throw NukAbort();
        }
        // The general manager's approval follows the project manager's.
        if (!cancelOnly && level == 2 && !meushar0) {
            ui.ShowMessage(LangText(QStringLiteral("Not approved: the bill needs the project manager's approval (approver "
                                                   "level 1) first. Your approver level is 2; approve it after a "
                                                   "level-1 approver has."),
                                    QStringLiteral("לא מאושר: החשבון טעון תחילה אישור מנהל פרויקט (מאשר ברמה 1). רמת "
                                                   "האישור שלך היא 2; ניתן לאשר לאחר שמאשר ברמה 1 אישר.")));
            throw NukAbort();
        }
        if (m_dm.IsCustomer1000Or1070())
            BudgetService().CheckContractWithinExpenseDizidu();
        if (!ui.AskYesNo(LangText(QStringLiteral("Do You Wan't To Confirm This Bill?"),
                                  QStringLiteral("האם ברצונך לאשר את החשבון?"))))
            throw NukAbort();
    }

    // The values the user asked for, written only while the flags are still
    // what he saw: a second user acting meanwhile changes no row here and is
    // told so, instead of one toggle undoing the other.
    QString update;
    bool notifyManager = false;
    // Reached only with Meushar0 set, since a bill with neither flag was refused above. The
    // general manager's own flag is already off here, so flipping it would approve the bill
    // instead of cancelling.
    if (cancelOnly && level == 2 && !meushar) {
        update = QStringLiteral("UPDATE ctHH SET Meushar0=0,Meushar=0");
    } else {
        const int target = set ? 0 : 1;
        update = QStringLiteral("UPDATE ctHH SET %1=%2").arg(flag).arg(target);
        // Below the limit the project manager's decision counts for both levels. With a limit of
        // 50000, a bill of 30000 that isn't final gets both flags, while one of 60000, one of
        // exactly 50000 or a final bill gets Meushar0 alone and the general manager is notified.
        // With no limit set the value is 0, so a positive amount goes on to the general manager.
        // Cancelling below the limit clears both flags in the same way.
        if (level == 1) {
            const double limit = GetSetupValue(m_dm.DB, QStringLiteral("ctHH_ProjMgrTotalEishur")).toDouble();
            const double amount = row.FieldByName(QStringLiteral("TotMiztaber_Mon")).AsFloat();
            const bool final = row.FindField(QStringLiteral("Sofi")) && row.FieldByName(QStringLiteral("Sofi")).AsBoolean();
            if (limit > amount && !final)
                update += QStringLiteral(",Meushar=%1").arg(target);
            else
                notifyManager = target == 1 && !meushar;
        }
    }
    // COALESCE makes a null flag match the 0 that flagOf made of it; a plain comparison with null
    // would never match, and a bill not yet approved could not be updated.
    update += QStringLiteral(" WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num AND COALESCE(Meushar0,0)=%1 AND COALESCE(Meushar,0)=%2")
                  .arg(meushar0 ? 1 : 0)
                  .arg(meushar ? 1 : 0);
    // The flags and, for customer 1270, the transfer that follows from them
    // commit together.
    DbTransaction t(RequireConnection(m_dm.DB));
    auto write = NewSpeedQuery(m_dm.DB);
    write->SQL << update;
    write->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    write->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    write->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    write->ExecSQL();
    if (write->RowsAffected == 0) {
        // Ends the transaction before the tables are reopened and the message waits for the user,
        // so it isn't held open meanwhile.
        t.commit(); // nothing was written
        if (&row == static_cast<TQuery *>(m_dm.Tb_HHFW))
            reopenFrameworkBillsOn(num);
        else
            row.ReopenKeepPosition();
        ui.ShowMessage(LangText(QStringLiteral("The record was changed by another user. Refresh and try again."),
                                QStringLiteral("הרשומה עודכנה ע\"י משתמש אחר. רענן נתונים ונסה שנית.")));
        throw NukAbort();
    }
    // The flags are read again inside the transaction, because a level 1 approval below the limit
    // sets Meushar as well. Nothing happens when MovedToHH already agrees, for instance after an
    // approval that set only Meushar0. The second argument of AssignPaymentOrderNumber is true
    // when the approval was withdrawn.
    if (is1270) {
        const bool approved = flagOf(billColumn(m_dm.DB, QStringLiteral("Meushar"), pr, tpr, num));
        const bool moved = flagOf(billColumn(m_dm.DB, QStringLiteral("MovedToHH"), pr, tpr, num));
        if (approved != moved) {
            AssignPaymentOrderNumber(num, !approved);
            execBill(m_dm.DB,
                     {QStringLiteral("UPDATE ctHH SET MovedToHH=%1 WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num").arg(approved ? 1 : 0)},
                     pr, tpr, num);
        }
    }
    t.commit();
    // Sent after the commit, so no notice goes out for an approval that wasn't stored and a mail
    // failure can't undo one that was.
    if (notifyManager)
        notifyGeneralManager(pr, tpr, num);
    if (&row == static_cast<TQuery *>(m_dm.Tb_HHFW))
        reopenFrameworkBillsOn(num);
    else
        row.ReopenKeepPosition();
}

void TBills::notifyGeneralManager(const QString &pr, const QString &tpr, int num)
{
    const QString to = GetSetupValue(m_dm.DB, QStringLiteral("ctHH_GenMgrEmail")).toString().trimmed();
    // Leaving the address empty in the setup turns the notice off.
    if (to.isEmpty())
        return;
    QString tprTeur;
    m_dm.Contracts->ContractTeurOf(pr, tpr, tprTeur, 0);
    const QString prTeur = m_dm.GetPrTeur(pr);
    const QString month = BillWorkMonOf(pr, tpr, num).date().toString(QStringLiteral("M/yy"));
    // The three texts go in with a single arg call, which replaces %2 to %4 in one pass. Chained
    // calls would treat a "%3" inside a project or contract name as a placeholder.
    const QString body = LangText(QStringLiteral("Bill Number %1 For Month %2, In Project- %3, In Contract- %4")
                                      .arg(num)
                                      .arg(month, prTeur, tprTeur),
                                  QStringLiteral("חשבון מס' %1 לחודש %2, בפרויקט- %3, בתת פרויקט- %4")
                                      .arg(num)
                                      .arg(month, prTeur, tprTeur));
    const QString subject = LangText(QStringLiteral("New Bill Is Waiting For Approval: "), QStringLiteral("חשבון חדש ממתין לאישור: "))
                            + QLatin1Char(' ') + body;
    try {
        Dialogs->QueueMail(to, subject, body);
    } catch (const std::exception &e) {
        // The approval is written; only the notice failed.
        m_dm.Ui().ShowError(e);
    }
}

// Rebuilds before the approval so that it acts on up-to-date bills, and again afterwards to carry
// its result over. The cursor returns to the same number each time. A refusal that throws NukAbort
// leaves before the second rebuild.
void TBills::ApproveFrameworkBill(bool cancel)
{
    TApprovalEngine &engine = ApprovalService();
    engine.SetCurrentObjectKind(TApprovalEngine::kBill);
    const int num = currentFrameworkNum();
    if (num == 0)
        return;
    RebuildFrameworkBills();
    reopenFrameworkBillsOn(num);
    TNukTable &fw = *m_dm.Tb_HHFW;
    // Without approval stations the two-level approval is used. Exactly one of approveOnly and
    // cancelOnly is true here, so the bill is never just flipped.
    if (engine.BillStationCount() <= 0) {
        ToggleBillApproval(fw, !cancel, cancel);
    } else {
        // These checks concern approval only; a cancellation goes straight to the engine.
        if (!cancel) {
            if (!BillWasHufakOf(pr(), tpr(), num)) {
                m_dm.Ui().ShowMessage(LangText(QStringLiteral("Please Calculate Bill No. %1").arg(num),
                                               QStringLiteral("חשבון אחרון טרם הופק.%1").arg(num)));
                throw NukAbort();
            }
            // The budget is not checked when the following bill is already approved.
            if (m_dm.IsCustomer1000Or1070() && !BillMeushar(num + 1))
                BudgetService().CheckBillWithinBudget(num);
            // Only a warning: the approval goes on after it. Bill 1 has no earlier bill to ask
            // about.
            if (num > 1 && !BillMeushar(num - 1))
                m_dm.Ui().ShowMessage(QStringLiteral("שים לב, חשבון קודם טרם אושר."));
        }
        // Lives until the end of this block, so it covers the signature and is gone before the
        // rebuild below.
        TFrameworkRulesOff off(*this, fw);
        engine.PerformSignature(fw, TApprovalEngine::kBill, cancel, false);
    }
    RebuildFrameworkBills();
    reopenFrameworkBillsOn(num);
}

void TBills::ToggleFrameworkBillTransfer()
{
    const int num = currentFrameworkNum();
    if (num == 0)
        return;
    // The regular bill must stand before its flag can be set.
    RebuildFrameworkBills();
    // Read from the regular bill after the rebuild, because that is the row the update below
    // changes.
    const bool moved = flagOf(billColumn(m_dm.DB, QStringLiteral("MovedToHH"), pr(), tpr(), num));
    // Only moving to accounting asks for confirmation; taking a bill back goes ahead without a
    // question.
    if (!moved
        && !m_dm.Ui().AskOkCancel(
            LangText(QStringLiteral("Please Notice, A Bill That Was Transferred To Accounting Is Locked And Can Not Be "
                                    "Updated Or Deleted. Do You Wan't To Proceed?"),
                     QStringLiteral("שים לב, חשבון שמועבר להנהח\"ש לא ניתן לעדכון או מחיקה. האם להמשיך בפעולה?"))))
        throw NukAbort();
    // The bill's flag and its payments' paid and registered flags take the
    // value the user asked for, together or not at all.
    const QString target = moved ? QStringLiteral("0") : QStringLiteral("1");
    DbTransaction t(RequireConnection(m_dm.DB));
    // One command with two statements: the first entry ends with a semicolon, and the other two
    // together form the second. Both use the same parameter names, so each value is set once. The
    // single arg call fills all three %1 of the payment flags.
    execBill(m_dm.DB,
             {QStringLiteral("UPDATE ctHH SET MovedToHH=%1 WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num;").arg(target),
              QStringLiteral("UPDATE ctHH_Tash SET KerenPayed=%1,MamPayed=%1,Nirsham=%1").arg(target),
              QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num")},
             pr(), tpr(), num);
    t.commit();
    reopenFrameworkBillsOn(num);
    RebuildFrameworkBills();
}

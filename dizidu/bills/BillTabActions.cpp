// TBills: what the bills tab of the sub-project window asks of a bill
// before it is opened or produced again, the release of a hold and the move
// to accounting with its logged reason.
#include "Bills.h"
#include "BillBudgetAnswers.h"
#include "ExportHH.h"
#include "HHctrl.h"

#include "dizidu/contracts/BillProgress.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Analyses.h"
#include "dizidu/contracts/DM.h"

#include "business/ApprovalEngine.h"
#include "business/ApprovalMails.h"
#include "business/ContractorWarnings.h"
#include "business/ExpenseWriteBack.h"
#include "business/CustomerNumber.h"
#include "business/MainProgramLookups.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/dms/NukHttp.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/WebFileStore.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "ui/controls/RejectForm.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace {

// The message comes before the throw, because the exception is given no text to show. Callers rely
// on this never returning: whatever follows a refused check is skipped.
[[noreturn]] void refuse(TContractsUi &ui, const QString &text)
{
    ui.ShowMessage(text);
    throw NukAbort();
}

// Reads one column from the contract's Num=0 row in the database, so an edit still pending in a
// grid is not seen. The column goes into the SQL text because an identifier cannot be a parameter,
// so pass fixed names only. A missing row gives an invalid value, which toInt() turns into 0 and
// isSet() into false.
QVariant contractValue(TDatabase *db, const QString &column, const QString &pr, const QString &tpr)
{
    auto q = NewSpeedQuery(db);
    q->SQL << QStringLiteral("SELECT %1 FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0").arg(column);
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->Open();
    return q->Eof() ? QVariant() : q->FieldByName(column).Value();
}

// Text made only of spaces counts as unset, but a stored 0 counts as set, because its text is "0".
bool isSet(const QVariant &v)
{
    return v.isValid() && !v.isNull() && !v.toString().trimmed().isEmpty();
}

} // namespace

// Compares a bill number with the highest one the setup permits for the contract's status. With a
// last bill of 4 and a limit of 4, next=true tests 5 and refuses, while next=false tests 4 and
// passes. A refusal leaves by exception, so returning means that the bill may go on.
void TBills::CheckBillAllowedByStatus(bool next)
{
    const int n = m_dm.LastBillNum() + (next ? 1 : 0);
    const int status = contractValue(m_dm.DB, QStringLiteral("Status"), pr(), tpr()).toInt();
    struct Limit
    {
        int status;
        const char *column, *english, *hebrew;
    };
    // A status without an entry here, including the 0 that a missing contract row yields, has no
    // limit and goes straight to the contractor check. The %1 in both texts is filled with the
    // tested bill number.
    static const Limit limits[] = {
        {1, "LastHhBehahana", "You Can Not Create Bill %1 For Contract With Draft Status.",
         "לא ניתן להפיק את חשבון %1 לחוזה בסטטוס הכנה."},
        {2, "LastHhMeushar", "You Can Not Create Bill %1 For Contract With Approved Status.",
         "לא ניתן להפיק את חשבון %1 לחוזה בסטטוס מאושר."},
        {3, "LastHhHatum", "You Can Not Create Bill %1 For Contract With Signed Status.",
         "לא ניתן להפיק את חשבון %1 לחוזה בסטטוס חתום."},
    };
    for (const Limit &l : limits) {
        if (l.status != status)
            continue;
        const QVariant last = GetSetupValue(m_dm.DB, QLatin1String(l.column));
        // No value: no limit for that status.
        if (isSet(last) && last.toInt() < n)
            refuse(m_dm.Ui(), LangText(QString::fromUtf8(l.english).arg(n), QString::fromUtf8(l.hebrew).arg(n)));
    }
    // Reached for every status once the limit has passed, so a new limit must not return early
    // from the loop.
    Dialogs->CheckContractorValidity(pr(), tpr());
}

// Applies only to these customers and only when the contract has an ExpensePr. The balance is
// compared with the total of the whole contract's items, not with one bill. An equal amount
// passes: a balance of 100 accepts a total of 100 and refuses 101.
void TBills::CheckContractWithinExpenseBudget()
{
    if (!m_dm.IsCustomer1000Or1070() || !isSet(contractValue(m_dm.DB, QStringLiteral("ExpensePr"), pr(), tpr())))
        return;
    if (m_dm.ExpenseDiziduBalance() < m_dm.ContractItemsTotal())
        refuse(m_dm.Ui(), LangText(QStringLiteral("Updated Contract value exceeds the budget limit. Please update the "
                                                  "budget  in order to  issue the bill."),
                                   QStringLiteral("סכום החוזה חורג מהתקציב. נא עדכן את גובה התקציב לפני הפקת החשבון.")));
}

namespace {

// Refuses only when the setup demands it, both Mash and ExpensePr are blank, and Sug is 2. The
// setup is read first, so the contract is not queried when the demand is off.
void checkResource(TDM &dm, const QString &pr, const QString &tpr)
{
    if (!GetSetupValue(dm.DB, QStringLiteral("ctForceMashForHH")).toBool())
        return;
    if (isSet(contractValue(dm.DB, QStringLiteral("Mash"), pr, tpr))
        || isSet(contractValue(dm.DB, QStringLiteral("ExpensePr"), pr, tpr))
        || contractValue(dm.DB, QStringLiteral("Sug"), pr, tpr).toInt() != 2)
        return;
    refuse(dm.Ui(), dm.ResourceWord(LangText(QStringLiteral("Please Select Resource For This Contract Before Calculating Bill."),
                                             QStringLiteral("חובה לשייך משאב לתת פרויקט הוצאות (טאב הגדרות) טרם הפקת החשבון."))));
}

} // namespace

// Gate for a new bill, run before any row is inserted. The first check that fails throws, so the
// user sees one refusal at a time and the later checks do not run.
void TBills::CheckNewBillAllowed()
{
    CheckBillAllowedByStatus(true);
    checkResource(m_dm, pr(), tpr());
    CheckContractWithinExpenseBudget();
    const int last = m_dm.LastBillNum();
    // A last number of 0 means that there is no earlier bill to wait for, so the first bill
    // passes. Otherwise the last bill must have been produced before another is opened.
    if (last > 0 && !BillWasHufakOf(pr(), tpr(), last))
        refuse(m_dm.Ui(), LangText(QStringLiteral("Please Calculate Bill No. %1 And Than Create A New Bill").arg(last),
                                   QStringLiteral("חשבון אחרון טרם הופק. הפק את חשבון %1 ולאחר מכן הגדר חשבון חדש.").arg(last)));
    if (m_dm.IsCustomer1000Or1070())
        ApprovalService().CheckRoundSigners(pr(), ContractSugSevev().toInt());
}

// Gate for producing an existing bill again. The status limit is measured against the last bill
// number as it stands, not the next one, so a contract that has just reached its limit can still
// reproduce.
void TBills::CheckReproduceAllowed()
{
    checkResource(m_dm, pr(), tpr());
    CheckBillAllowedByStatus(false);
    // A blank Adish or a missing contract row also reads as 0 here. The link is therefore demanded
    // unless Adish holds a nonzero number or Sug is something other than 2.
    if (m_dm.IsCustomer1000Or1070() && contractValue(m_dm.DB, QStringLiteral("Sug"), pr(), tpr()).toInt() == 2
        && contractValue(m_dm.DB, QStringLiteral("Adish"), pr(), tpr()).toInt() == 0
        && !isSet(contractValue(m_dm.DB, QStringLiteral("Pelgar_Hitkashrut"), pr(), tpr())))
        refuse(m_dm.Ui(), LangText(QStringLiteral("Please link to contract item."), QStringLiteral("לא קיים קישור לחוזה.")));
    CheckContractWithinExpenseBudget();
}

// Clears both hold flags with a direct UPDATE, which bypasses the list's dataset. The list must be
// reopened afterwards or it would go on showing the old flags.
void TBills::ReleaseBillHold(int num)
{
    if (num == 0)
        return;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("UPDATE ctHH SET Eikuv=0,EikuvFinal=0") << QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->ExecSQL();
    m_dm.Tb_HH->ReopenKeepPosition();
}

// Turns the accounting flag round for the bill in the given row, which may come from any dataset
// with Pr, Tpr and Num. The keys are taken from that row, not from the current contract, and the
// present state is read from the database because the row on screen may be out of date.
void TBills::ToggleMovedToHH(TDataSet &row)
{
    if (!row.Active() || row.IsEmpty())
        return;
    const int num = int(row.FieldByName(QStringLiteral("Num")).AsInteger());
    if (num == 0)
        return;
    const QString pr = row.FieldByName(QStringLiteral("Pr")).AsString();
    const QString tpr = row.FieldByName(QStringLiteral("Tpr")).AsString();
    TContractsUi &ui = m_dm.Ui();
    auto state = NewSpeedQuery(m_dm.DB);
    state->SQL << QStringLiteral("SELECT MovedToHH FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    state->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    state->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    state->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    state->Open();
    // The bill is no longer stored, so there is nothing to turn round.
    if (state->Eof())
        return;
    const bool moved = state->FieldByName(QStringLiteral("MovedToHH")).AsInteger() != 0;
    // Only the move into accounting asks for confirmation, since that is what locks the bill. The
    // reason below is required in both directions.
    if (!moved
        && !ui.AskOkCancel(LangText(QStringLiteral("Please Notice, A Bill That Was Transferred To Accounting Is Locked And "
                                                   "Can Not Be Updated Or Deleted. Do You Wan't To Proceed?"),
                                    QStringLiteral("שים לב, חשבון שמועבר להנהח\"ש לא ניתן לעדכון או מחיקה. האם להמשיך "
                                                   "בפעולה?"))))
        throw NukAbort();
    QString reason;
    if (!Dialogs->AskMovedToHHReason(false, moved, reason))
        throw NukAbort();
    // Trimmed before the test, so that a reason of spaces alone is refused.
    reason = reason.trimmed();
    if (reason.isEmpty())
        refuse(ui, LangText(QStringLiteral("Please enter reason"), QStringLiteral("חובה להזין סיבה")));

    // The log, the bill's flag and its payments' flags commit together: a
    // logged change that did not happen (or the reverse) cannot be left.
    const int target = moved ? 0 : 1;
    DbTransaction t(RequireConnection(m_dm.DB));
    // If the bill's latest entry is 10:00:05 and the clock also says 10:00:05, the new entry gets
    // 10:00:06; at 10:02:00 it simply gets 10:02:00. For a bill without entries MAX gives null and
    // COALESCE falls back to the clock. The aggregate still returns one row then, so the first
    // change is logged too.
    auto q = NewSpeedQuery(m_dm.DB);
    // The log is keyed by the second: a change undone within the same
    // second is logged one second later instead of failing.
    q->SQL << QStringLiteral("INSERT INTO WasMovedToHH_HH_Log (Pr,Tpr,Num,Tar,IsKizuz,Hasara,Rem,UserName)")
           << QStringLiteral("SELECT :Pr,:Tpr,:Num,GREATEST(LOCALTIMESTAMP(0),COALESCE(MAX(Tar)+interval '1 second',"
                             "LOCALTIMESTAMP(0))),0,:Hasara,:Rem,:UserName FROM WasMovedToHH_HH_Log")
           << QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num;")
           << QStringLiteral("UPDATE ctHH SET MovedToHH=:Target WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num;")
           << QStringLiteral("UPDATE ctHH_Tash SET KerenPayed=:Target,MamPayed=:Target,Nirsham=:Target")
           << QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num;");
    // MoveToHH is a separate column from MovedToHH above, and for these customers both must change
    // together. The statements are added before the parameters are bound, so they share the same
    // target and keys.
    if (m_dm.IsCustomer1000Or1070())
        q->SQL << QStringLiteral("UPDATE ctHH SET MoveToHH=:Target WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num;")
               << QStringLiteral("UPDATE ctHH_Tash SET MoveToHH=:Target WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num;");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->ParamByName(QStringLiteral("Target")).SetAsInteger(target);
    // Hasara is 1 when the change takes the bill back out of accounting and 0 when it moves it in.
    q->ParamByName(QStringLiteral("Hasara")).SetAsInteger(moved ? 1 : 0);
    q->ParamByName(QStringLiteral("Rem")).SetAsString(reason.left(500));
    q->ParamByName(QStringLiteral("UserName")).SetAsString(ui.LoginUserName());
    q->ExecSQL();
    t.commit();
    // Only the contract's own bill list is refreshed here. When the row belongs to another
    // dataset, that dataset still shows the old state on return.
    if (&row == static_cast<TDataSet *>(m_dm.Tb_HH)) {
        m_dm.Tb_HH->ReopenKeepPosition();
        Tb_HHAfterScroll();
    }
}

void TBills::OpenContractBills()
{
    OpenBillsDataset(m_dm.Ds_Tpr);
}

void TBills::ReleaseCurrentBillHold()
{
    ReleaseBillHold(currentBillNum());
}

void TBills::ToggleCurrentBillTransfer()
{
    ToggleMovedToHH(*m_dm.Tb_HH);
}

void TBills::SaveCurrentBillPdf()
{
    if (currentBillNum() != 0)
        SaveBillPdf(*m_dm.Tb_HH);
}

QString TBills::BillFileFullPath(TDataSet &row) const
{
    return GetFullFileName(row);
}

// Gives 0 for a null, closed or empty list, which the callers treat as no bill and do nothing.
int TBills::currentBillNum() const
{
    TNukTable *hh = m_dm.Tb_HH;
    return hh && hh->Active() && !hh->IsEmpty() ? int(hh->FieldByName(QStringLiteral("Num")).AsInteger()) : 0;
}

// The checks come before Insert, so a refusal leaves no half-made row in the list. The pending row
// is then posted or cancelled by OpenBillProduction.
void TBills::OpenNewBill()
{
    CheckNewBillAllowed();
    m_dm.Tb_HH->Insert();
    OpenBillProduction();
}

// Puts the current row in edit state only after the checks have passed. OpenBillProduction ends
// that state.
void TBills::ReproduceCurrentBill()
{
    if (currentBillNum() == 0)
        return;
    CheckReproduceAllowed();
    m_dm.Tb_HH->Edit();
    OpenBillProduction();
}

// Expects the caller to have put the bill list in insert or edit state. Once the form is accepted,
// the row is posted first, and then the bill is produced, passed on to linked contracts and, if
// the setup says so, saved as PDF.
void TBills::OpenBillProduction()
{
    TNukTable &hh = *m_dm.Tb_HH;
    const bool accepted = Dialogs->ShowProductionForm();
    if (!accepted) {
        // The form's own closing cancels; a row still pending goes here.
        if (hh.IsEditing())
            hh.Cancel();
        // Cleared so that steps gathered for a cancelled run are not carried into the next one.
        PendingFinalBillSteps = {};
        return;
    }
    if (hh.IsEditing()) {
        // Writing the bill's row moves the contract's kept figures to the
        // next bill: on a large contract that takes seconds, and the user
        // watches it as the run's first step, not a form frozen on screen.
        const TBillProgress progress(m_dm.Ui());
        TBillProgress::Step(0, QStringLiteral("Preparing the bill"), QStringLiteral("מכין את החשבון"));
        hh.Post();
    }
    // Read after the post, when the row is no longer pending. With no current bill nothing is
    // produced.
    const int num = currentBillNum();
    if (num == 0)
        return;
    // Copied before production, so the distribution gets this contract's keys even if the current
    // row moves in between.
    const QString pr = this->pr(), tpr = this->tpr();
    ProduceBill(num);
    // Marked before the distribution, so the figures count as out of date even if distributing
    // throws.
    m_dm.TotalsStale = true;
    m_dm.BprazStale = true;
    m_dm.Analyses->LastBprazFilter.clear();
    if (HasLinkedContracts())
        DistributeToLinkedContracts(pr, tpr, num);
    if (GetSetupValue(m_dm.DB, QStringLiteral("SavePdfAfterHafaka")).toBool()) {
        // SaveBillPdf prints the row it is given, so the list is first put on the bill just
        // produced. If it is not found, no PDF is saved.
        if (hh.Locate(QStringLiteral("Num"), num))
            SaveBillPdf(hh);
    }
}

// Declining the question throws, so the caller's later steps stop as well. The figures are marked
// stale only after DeleteBill has returned.
void TBills::DeleteCurrentBill()
{
    const int num = currentBillNum();
    if (num == 0)
        return;
    if (!m_dm.Ui().AskOkCancel(LangText(QStringLiteral("Do You Want To Delete Bill No.%1").arg(num),
                                        QStringLiteral("האם ברצונך למחוק את חשבון מס' %1").arg(num))))
        throw NukAbort();
    DeleteBill(num);
    m_dm.TotalsStale = true;
    m_dm.BprazStale = true;
}

// Throws when the bill is marked as taken into the portal, and otherwise returns true. The field
// may be absent from the dataset; absent or null counts as not taken.
bool TBills::checkPortal()
{
    const TField *portal = m_dm.Tb_HH->FindField(QStringLiteral("NiklatBaPortal"));
    if (portal && !portal->IsNull() && portal->AsBoolean())
        refuse(m_dm.Ui(), QStringLiteral("נקלט בפורטל"));
    return true;
}

namespace {

// The bill list's edit and post rules unhooked while the engine signs the
// row; back on every exit.
class TBillRulesOff
{
public:
    // The handlers are copied in the initialiser list, before the body clears them. The dataset is
    // held by reference and must outlive this object.
    explicit TBillRulesOff(TDataSet &row)
        : m_row(row), m_beforeEdit(row.BeforeEdit), m_afterEdit(row.AfterEdit), m_beforePost(row.BeforePost)
    {
        row.BeforeEdit = nullptr;
        row.AfterEdit = nullptr;
        row.BeforePost = nullptr;
    }
    ~TBillRulesOff()
    {
        m_row.BeforeEdit = m_beforeEdit;
        m_row.AfterEdit = m_afterEdit;
        m_row.BeforePost = m_beforePost;
    }
    // A copy would put the handlers back when it ended, while the first object still needs them
    // off.
    TBillRulesOff(const TBillRulesOff &) = delete;
    TBillRulesOff &operator=(const TBillRulesOff &) = delete;

private:
    TDataSet &m_row;
    decltype(TDataSet::BeforeEdit) m_beforeEdit;
    decltype(TDataSet::AfterEdit) m_afterEdit;
    decltype(TDataSet::BeforePost) m_beforePost;
};

} // namespace

// Without approval stations the approval is simply switched on. With them the bill must have been
// produced and pass the contractor and budget checks before the engine signs it, or holds it when
// asked.
void TBills::ApproveBill(bool hold)
{
    TNukTable &hh = *m_dm.Tb_HH;
    const int num = currentBillNum();
    if (num == 0)
        return;
    checkPortal();
    TApprovalEngine &engine = ApprovalService();
    engine.SetCurrentObjectKind(TApprovalEngine::kBill);
    if (engine.BillStationCount() <= 0) {
        // Without rounds the hold button approves too.
        ToggleBillApproval(hh, true, false);
        Tb_HHAfterScroll();
        return;
    }
    if (!BillWasHufakOf(pr(), tpr(), num))
        refuse(m_dm.Ui(), LangText(QStringLiteral("Please Calculate Bill No. %1").arg(num),
                                   QStringLiteral("חשבון אחרון טרם הופק.%1").arg(num)));
    Dialogs->CheckContractorValidity(pr(), tpr());
    // The budget is checked only while the following bill is unapproved: for bill 5, an approved
    // bill 6 skips it.
    if (m_dm.IsCustomer1000Or1070() && !BillMeushar(num + 1))
        BudgetService().CheckBillWithinBudget(num);
    // This only warns, and signing goes on. Bill 1 has no earlier bill to ask about.
    if (num > 1 && !BillMeushar(num - 1))
        m_dm.Ui().ShowMessage(QStringLiteral("שים לב, חשבון קודם טרם אושר."));
    {
        // The block ends before Tb_HHAfterScroll, so the list's handlers are back in place when
        // the screen is refreshed.
        TBillRulesOff off(hh);
        if (hold)
            engine.PerformSignatureAction(hh, TApprovalEngine::kBill, true, 0, true, false);
        else
            engine.PerformSignature(hh, TApprovalEngine::kBill, false, false);
    }
    Tb_HHAfterScroll();
}

// Follows the same two ways as ApproveBill, with or without stations. The portal check still
// applies, but the production, contractor and budget checks are not repeated for a cancellation.
void TBills::CancelBillApproval()
{
    TNukTable &hh = *m_dm.Tb_HH;
    if (currentBillNum() == 0)
        return;
    checkPortal();
    TApprovalEngine &engine = ApprovalService();
    engine.SetCurrentObjectKind(TApprovalEngine::kBill);
    if (engine.BillStationCount() <= 0) {
        ToggleBillApproval(hh, false, true);
    } else {
        TBillRulesOff off(hh);
        engine.PerformSignature(hh, TApprovalEngine::kBill, true, false);
    }
    Tb_HHAfterScroll();
}

// Returns the local path of the PDF, or an empty string when the bill has no stored file name, in
// which case nothing is printed, uploaded or mailed.
QString TBills::SaveBillPdf(TDataSet &bill)
{
    TApprovalEngine &engine = ApprovalService();
    THHctrl &printer = PrintService();
    const QString stored = engine.Mails().BillPdfFileName(bill);
    if (stored.isEmpty())
        return {};
    const QString local = StoreLocalPath(stored);
    const int num = int(bill.FieldByName(QStringLiteral("Num")).AsInteger());
    // The dataset's identity picks the printing path: the contract's bills, the framework bills,
    // or a bill row from elsewhere. The casts make both sides the same pointer type.
    if (&bill == static_cast<TDataSet *>(m_dm.Tb_HH))
        printer.PrintBill(false, local, m_dm.Tb_HH);
    else if (&bill == static_cast<TDataSet *>(m_dm.Tb_HHFW))
        printer.PrintFrameworkBill(num, local, false, false, m_dm.Tb_HHFW);
    else
        printer.PrintBillOfRow(local, bill, false);
    // Must follow the printing, which writes the local file that is uploaded here.
    if (WebFileStoreOn())
        UploadToFileStore(local, stored);
    if (GetSetupValue(m_dm.DB, QStringLiteral("SendHHToKbl")).toBool() && engine.IsFullySigned(bill))
        engine.Mails().MailApprovedBill(bill, true);
    return local;
}

void TBills::ExportCurrentBill()
{
    const int num = currentBillNum();
    if (num == 0)
        return;
    ExportBillToExportHmData(m_dm.DB, pr(), tpr(), num);
}

// Mode 2 falls back to the regular layout when the bill has no spaces, as does a mode outside 1 to
// 3. The mode is set before each print, so the previous printout's choice does not carry over.
void TBills::PrintCurrentBill(int mode)
{
    THHctrl &printer = PrintService();
    if (currentBillNum() == 0)
        return;
    if (mode == 2 && !m_dm.IsSpaceContract(currentBillNum()))
        mode = 0;
    switch (mode) {
    case 1: printer.SetModeWithUnreportedItems(); break;
    case 2: printer.SetModeGroupedBySpaces(); break;
    case 3: printer.SetModeSpacesWithoutDetail(); break;
    default: printer.SetModeRegular(); break;
    }
    printer.PrintBill(false, QString(), m_dm.Tb_HH);
}

void TBills::EditBillDetails()
{
    TNukTable &hh = *m_dm.Tb_HH;
    const int num = currentBillNum();
    if (num == 0)
        return;
    const QString pr = this->pr(), tpr = this->tpr();
    // The bill's own edit and post rules are off meanwhile (a produced or
    // approved bill's details still change here); back on every exit.
    TBillRulesOff off(hh);
    // Edit comes after the rules are unhooked, or the list's BeforeEdit would still run for it.
    hh.Edit();
    const bool ok = Dialogs->ShowBillDetailsForm();
    if (!ok) {
        if (hh.IsEditing())
            hh.Cancel();
        return;
    }
    // A bill already in accounting keeps its payment terms as they are. Its invoice details are
    // still copied below.
    const TField *movedField = hh.FindField(QStringLiteral("MovedToHH"));
    const bool moved = movedField && !movedField->IsNull() && movedField->AsBoolean();
    // The details and the payments written from them commit together: new
    // payment dates never stand beside the old payments.
    try {
        DbTransaction t(RequireConnection(m_dm.DB));
        hh.Post();
        if (!moved)
            WriteBillPaymentTerms(num);
        CopyInvoiceToFirstPaymentTerm(pr, tpr, num);
        if (m_dm.IsCustomer1000Or1070())
            SetExpenseActualHeshbonit(m_dm.DB, pr, tpr, CurrentText(m_dm.Tb_HH, "Heshbonit"), num);
        t.commit();
    } catch (...) {
        // A failed Post leaves the row in edit state, while a failure in a later step finds it
        // already posted in the list but not committed. The transaction object is gone by the time
        // this handler runs, so the reopen reads the rows outside it.
        if (hh.IsEditing())
            hh.Cancel();
        // The list shows what is stored.
        hh.ReopenKeepPosition();
        throw;
    }
    hh.ReopenKeepPosition();
}

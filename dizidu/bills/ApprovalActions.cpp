/*
 * Carries out the approval window's actions on the current row of TApprovalLists, or on several
 * rows one after another. Signing, refusing and cancelling a round first check the portal, copy
 * the row's key, hand the row to the approval engine and, in bills mode, finish with
 * BillRowRewritten. Cancelling a hold and transferring to accounting bypass the engine: they write
 * their own SQL together with a log row and then refresh the lists. The repair tools update whole
 * tables through runTool, which logs each run in htmToolsLog, where ToolsLog reads it back. A
 * stopped action leaves by NukAbort, so code after a check can rely on its having passed.
 */
#include "ApprovalActions.h"

#include "ApprovalLists.h"
#include "Bills.h"
#include "BillBudgetAnswers.h"

#include "business/ApprovalEngine.h"
#include "core/data/NukDatabase.h"
#include "dizidu/contracts/ContractsUi.h"
#include "business/ApprovalMails.h"
#include "business/BoundSelect.h"
#include "business/ContractorWarnings.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukTable.h"
#include "core/dms/NukHttp.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/BillRowRewritten.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "ui/login/SecurityForm.h"

namespace {

// The order must match the values of the key lists passed in: Pr, Tpr, Num.
const QString kKeyFields = QStringLiteral("Pr;Tpr;Num");

// Does not return, so callers need no return or else after it.
[[noreturn]] void refuse(TApprovalUi &ui, const QString &text)
{
    ui.ShowMessage(text);
    throw NukAbort();
}

} // namespace

// Fills two of the slots with defaults that the program may replace. The documents check captures
// this and fetches the database at each call, so the object must outlive any copy of that slot.
// The budget is looked up once, here: if Bills or its Budget is not set yet, FindOverBudgetItem
// stays empty until the program fills it.
TApprovalActions::TApprovalActions(TApprovalLists &lists) : m_lists(lists)
{
    ContractorDocumentsCheck = [this](const QString &pr, const QString &tpr) {
        TNukHttp http;
        CheckContractorExpiryWarnings(&http, m_lists.DM().DB, pr, tpr, true, true);
    };
    // The budget's check where the program answers it.
    if (TBills *bills = m_lists.DM().Bills; bills && bills->Budget)
        FindOverBudgetItem = [budget = bills->Budget](const QString &pr, const QString &tpr, int num) {
            return budget->BudgetOverItem(pr, tpr, num);
        };
}

// Makes the keyed row current, since the actions work on the current row and take no key. A row
// that is no longer in the list aborts without a message, which also ends the caller's loop.
void TApprovalActions::locate(const QVariantList &key)
{
    TNukTable &list = *m_lists.CurrentDataset();
    if (!list.Locate(kKeyFields, QVariant(key)))
        throw NukAbort();
}

void TApprovalActions::portalCheck()
{
    if (m_lists.IsPortalReceived())
        refuse(m_lists.Engine().Ui(), LangText(QStringLiteral("Received in the portal"), QStringLiteral("נקלט בפורטל")));
}

void TApprovalActions::SignSelectedRows(const QList<QVariantList> &keys, bool hold)
{
    // With no key or a single one the keys are not looked at: the row the list stands on is
    // signed.
    if (keys.size() < 2) {
        CheckAndSign(hold);
        return;
    }
    // A refusal on one row aborts the loop: the rows before it stay signed.
    for (const QVariantList &key : keys) {
        locate(key);
        CheckAndSign(hold);
    }
}

// Runs the checks from the portal to the budget, then signs or holds the current row. An inactive
// or empty list is a silent no-op, whereas a failed check throws, so nothing has reached the
// engine by then.
void TApprovalActions::CheckAndSign(bool hold)
{
    TNukTable &list = *m_lists.CurrentDataset();
    if (!list.Active() || list.IsEmpty())
        return;
    TDM &dm = m_lists.DM();
    TApprovalEngine &engine = m_lists.Engine();
    TApprovalUi &ui = engine.Ui();
    const bool bills = m_lists.IsBillsMode();
    portalCheck();
    // The key is copied before the engine works on the list; BillRowRewritten at the end uses
    // these copies and does not depend on where the list stands by then.
    const QString pr = m_lists.CurrentPr();
    const QString tpr = m_lists.CurrentTpr();
    const int num = m_lists.CurrentNum();
    if (ContractorDocumentsCheck)
        ContractorDocumentsCheck(pr, tpr);
    if (bills && !dm.Bills->BillWasHufakOf(pr, tpr, num))
        refuse(ui, LangText(QStringLiteral("Please Calculate Bill No. ") + QString::number(num),
                            QStringLiteral("חשבון אחרון טרם הופק.") + QString::number(num)));
    // The client edition checks the bill against its budget unless the
    // next bill (bill 1 for a contract) is approved already.
    if (dm.IsCustomer1000Or1070() && !dm.Bills->BillMeusharOf(pr, tpr, num + 1)) {
        // The enclosing test looks one bill ahead: for bill 3 it asks about bill 4, and for a
        // contract with number 0 about bill 1. It does not depend on bills mode, so contracts pass
        // through here too.
        if (!FindOverBudgetItem)
            refuse(ui, LangText(QStringLiteral("The budget check is not available: the bill cannot be approved before "
                                               "the budget module checks it."),
                                QStringLiteral("בדיקת התקציב אינה זמינה: לא ניתן לאשר את החשבון לפני שנבדק מול "
                                               "התקציב.")));
        const QString item = FindOverBudgetItem(pr, tpr, num);
        if (!item.isEmpty())
            refuse(ui, LangText(QStringLiteral("*** Some budget items are over covered - Not For Payment ***"),
                                QStringLiteral("*** חוזה חורג מהתקציב - לא לתשלום *** סעיף - ") + item));
    }
    // A warning that does not stop the approval. Bill 1 has no predecessor, hence num > 1.
    if (bills && num > 1 && !dm.Bills->BillMeusharOf(pr, tpr, num - 1))
        ui.ShowMessage(QStringLiteral("שים לב, חשבון קודם טרם אושר."));
    const int kind = engine.CurrentObjectKind();
    try {
        if (hold)
            engine.PerformSignatureAction(list, kind, true, -1, true, false);
        else
            engine.PerformSignature(list, kind, false, false);
    } catch (...) {
        // The engine may leave the row in edit mode when it throws. The edit is dropped so that no
        // half-made change stays pending, and the exception goes on so that SignSelectedRows stops
        // at this row.
        if (list.IsEditing())
            list.Cancel();
        throw;
    }
    // An edit still open after success is discarded as well, not posted.
    if (list.IsEditing())
        list.Cancel();
    if (bills)
        BillRowRewritten(dm, pr, tpr, num);
}

// Uses the same engine call as signing, with the third argument true instead of false. The
// documents, calculation and budget checks of CheckAndSign are not run: of the window's checks,
// the portal's alone applies.
void TApprovalActions::Refuse()
{
    TNukTable &list = *m_lists.CurrentDataset();
    if (!list.Active() || list.IsEmpty())
        return;
    portalCheck();
    const QString pr = m_lists.CurrentPr(), tpr = m_lists.CurrentTpr();
    const int num = m_lists.CurrentNum();
    m_lists.Engine().PerformSignature(list, m_lists.Engine().CurrentObjectKind(), true, false);
    if (m_lists.IsBillsMode())
        BillRowRewritten(m_lists.DM(), pr, tpr, num);
}

// Uses the engine call that places a hold, but with 1 and false where the hold passes -1 and true.
void TApprovalActions::CancelRound()
{
    TNukTable &list = *m_lists.CurrentDataset();
    if (!list.Active() || list.IsEmpty())
        return;
    portalCheck();
    const QString pr = m_lists.CurrentPr(), tpr = m_lists.CurrentTpr();
    const int num = m_lists.CurrentNum();
    m_lists.Engine().PerformSignatureAction(list, m_lists.Engine().CurrentObjectKind(), true, 1, false, false);
    if (m_lists.IsBillsMode())
        BillRowRewritten(m_lists.DM(), pr, tpr, num);
}

// Called last by CancelHold and TransferToAccounting, after their SQL is done, so the lists are
// read with the new values.
void TApprovalActions::reopenCurrent()
{
    m_lists.RefreshLists();
}

void TApprovalActions::CancelHold()
{
    if (!m_lists.IsBillsMode() || m_lists.Query->IsEmpty())
        return;
    TDM &dm = m_lists.DM();
    const QString pr = m_lists.CurrentPr();
    const QString tpr = m_lists.CurrentTpr();
    const int num = m_lists.CurrentNum();
    // One set of binds serves both statements; the UPDATE names just the three key values, while
    // the INSERT uses UserName and Rem too.
    const TBinds binds{{QStringLiteral("Pr"), pr}, {QStringLiteral("Tpr"), tpr}, {QStringLiteral("Num"), num},
                       {QStringLiteral("UserName"), dm.Ui().LoginUserName()},
                       {QStringLiteral("Rem"), LangText(QStringLiteral("Payment hold cancelled"),
                                                        QStringLiteral("בוטל עיכוב התשלום"))}};
    // Releasing a payment is logged beside the round's own actions, with
    // the user who released it.
    ExecBoundEach(dm.DB,
                  {QStringLiteral("UPDATE ") + m_lists.Engine().ObjectTableName()
                       + QStringLiteral(" SET Eikuv=0,EikuvFinal=0 WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
                   QStringLiteral("INSERT INTO htmLogHH (Pr,Tpr,Num,Tar,IsReject,EikuvHatima,Rem,UserName,IsBitulSevev) "
                                  "VALUES (:Pr,:Tpr,:Num,LOCALTIMESTAMP(3),0,0,:Rem,:UserName,0)")},
                  binds);
    // Reached only when both statements went through, because a database error leaves the method
    // above.
    BillRowRewritten(dm, pr, tpr, num);
    reopenCurrent();
}

// Works as a switch: a bill not yet in accounting is moved there, and one already there is taken
// back. The user's right is checked first, then the bill's state, the confirmation and the reason;
// nothing is written until all of them have passed.
void TApprovalActions::TransferToAccounting()
{
    if (!m_lists.IsBillsMode() || m_lists.Query->IsEmpty())
        return;
    TDM &dm = m_lists.DM();
    TApprovalUi &ui = m_lists.Engine().Ui();
    if (!dm.Ui().HasRight(dm.DB, QStringLiteral("Contracts_HH_MoveToHH_Enabled")))
        refuse(ui, LangText(QStringLiteral("You are not allowed to transfer bills to accounting."),
                            QStringLiteral("אינך מורשה להעביר חשבונות להנהח\"ש.")));
    const QString pr = m_lists.CurrentPr();
    const QString tpr = m_lists.CurrentTpr();
    const int num = m_lists.CurrentNum();
    // Number 0 is no bill, so there is nothing to transfer.
    if (num == 0)
        return;
    // The state is read from the database rather than from the list, whose row may be older. A
    // null counts as not moved.
    const bool moved = SelectBound(dm.DB, QStringLiteral("SELECT MovedToHH FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
                                   QStringLiteral("MovedToHH"),
                                   {{QStringLiteral("Pr"), pr}, {QStringLiteral("Tpr"), tpr}, {QStringLiteral("Num"), num}})
                           .toInt()
        == 1;
    // Asked only on the way into accounting, as that is the direction that locks the bill; taking
    // it back goes straight to the reason.
    if (!moved
        && !ui.AskOkCancel(LangText(QStringLiteral("Please Notice, A Bill That Was Transferred To Accounting Is Locked "
                                                   "And Can Not Be Updated Or Deleted. Do You Wan't To Proceed?"),
                                    QStringLiteral("שים לב, חשבון שמועבר להנהח\"ש לא ניתן לעדכון או מחיקה. האם להמשיך "
                                                   "בפעולה?"))))
        throw NukAbort();
    QString reason;
    // An empty slot has the same effect as a user who cancels, so no transfer goes through without
    // a reason having been asked for.
    if (!AskTransferReason || !AskTransferReason(reason))
        throw NukAbort();
    // The new state is the opposite of the one just read: moved gives V=0 with Hasara=1 in the
    // log, not moved gives V=1 with Hasara=0.
    const int value = moved ? 0 : 1;
    const TBinds binds{{QStringLiteral("Pr"), pr},
                       {QStringLiteral("Tpr"), tpr},
                       {QStringLiteral("Num"), num},
                       {QStringLiteral("V"), value},
                       {QStringLiteral("Hasara"), moved ? 1 : 0},
                       {QStringLiteral("Rem"), reason.left(500)},
                       {QStringLiteral("UserName"), dm.Ui().LoginUserName()}};
    // MAX without GROUP BY yields one row even when the bill has no log entry, so the INSERT ...
    // SELECT adds exactly one. With a last entry at 10:00:05 and the clock at 10:00:05 the new one
    // gets 10:00:06; with the clock at 10:00:20 it gets 10:00:20. For a first entry MAX is null
    // and COALESCE falls back to the clock.
    QStringList statements{
        // The log is keyed by the second: a transfer undone within the same
        // second is logged one second later instead of failing.
        QStringLiteral("INSERT INTO WasMovedToHH_HH_Log (Pr,Tpr,Num,Tar,IsKizuz,Hasara,Rem,UserName) "
                       "SELECT :Pr,:Tpr,:Num,GREATEST(LOCALTIMESTAMP(0),COALESCE(MAX(Tar)+interval '1 second',"
                       "LOCALTIMESTAMP(0))),0,:Hasara,:Rem,:UserName FROM WasMovedToHH_HH_Log "
                       "WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
        QStringLiteral("UPDATE ctHH SET MovedToHH=:V WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
        QStringLiteral("UPDATE ctHH_Tash SET KerenPayed=:V,MamPayed=:V,Nirsham=:V WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num")};
    // MoveToHH is a separate column from MovedToHH above; for these customers both are set to the
    // same value, in the bill and in its payment rows.
    if (dm.IsCustomer1000Or1070())
        statements << QStringLiteral("UPDATE ctHH SET MoveToHH=:V WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num")
                   << QStringLiteral("UPDATE ctHH_Tash SET MoveToHH=:V WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    ExecBoundEach(dm.DB, statements, binds);
    BillRowRewritten(dm, pr, tpr, num);
    reopenCurrent();
}

// Follows the rule of SignSelectedRows: fewer than two keys means the current row. With more, a
// row that cannot be found ends the loop, and the mails requested before it are not taken back.
void TApprovalActions::MailApprovedBills(const QList<QVariantList> &keys)
{
    if (!m_lists.IsBillsMode())
        return;
    if (keys.size() < 2) {
        if (!m_lists.Query->IsEmpty())
            m_lists.Engine().Mails().MailApprovedBill(*m_lists.Query, false);
        return;
    }
    for (const QVariantList &key : keys) {
        locate(key);
        m_lists.Engine().Mails().MailApprovedBill(*m_lists.Query, false);
    }
}

void TApprovalActions::OpenQualityControlFile()
{
    const QString file = SelectBound(m_lists.DM().DB, QStringLiteral("SELECT BakaratEihut FROM companydb.ProjFiles WHERE Pr=:Pr"),
                                     QStringLiteral("BakaratEihut"), {{QStringLiteral("Pr"), m_lists.CurrentPr()}})
                             .toString()
                             .trimmed();
    // A missing project row, a null and a value of blanks all end up here as an empty string.
    if (file.isEmpty())
        refuse(m_lists.Engine().Ui(), QStringLiteral("לא קיים קובץ בקרה לפרויקט - יש לפנות לאחראי איכות"));
    // Without the slot the method ends quietly, although a file is recorded.
    if (OpenDocument)
        OpenDocument(file);
}

// Runs the statements in order and returns the affected rows of the one at index countedStatement,
// or the sum over all of them when it is negative. Three statements that change 3, 2 and 1 rows
// give 2 for index 1 and 6 for -1. The same number goes into the log.
int TApprovalActions::runTool(const QString &tool, const QStringList &statements, int countedStatement)
{
    TDatabase *db = m_lists.DM().DB;
    DbConnection &c = RequireConnection(db);
    DbTransaction transaction(c);
    // Created inside the transaction, which PostgreSQL allows: if a later statement fails, a table
    // made here disappears with the rest.
    c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS htmToolsLog (Tar timestamp(3) NOT NULL,UserName varchar(50),"
                          "Tool varchar(10) NOT NULL,RowsChanged integer NOT NULL)"));
    int counted = 0;
    for (int i = 0; i < statements.size(); ++i) {
        const int rows = c.execParams(statements[i], {}).rowsAffected;
        if (i == countedStatement || countedStatement < 0)
            counted += rows;
    }
    // Has to follow the loop, which produces the count, and precede the commit, so that the
    // changes and their log row stand or fall together.
    c.execParams(QStringLiteral("INSERT INTO htmToolsLog (Tar,UserName,Tool,RowsChanged) VALUES (LOCALTIMESTAMP(3),?,?,?)"),
                 {m_lists.DM().Ui().LoginUserName(), tool, counted});
    transaction.commit();
    return counted;
}

namespace {
// Marks all nine signature columns as signed; shared by three of the tools, so a change here
// alters each of them.
const QString kAllSigned = QStringLiteral("htm1=1,htm2=1,htm3=1,htm4=1,htm5=1,htm6=1,htm7=1,htm8=1,htm9=1");
QString rowsText(int rows)
{
    return QString::number(rows) + QStringLiteral(" רשומות עודכנו");
}
} // namespace

// Anyone but a superuser is stopped silently, before the question. Declining gives -1, which
// differs from 0, a confirmed run that found no rows. A second run finds nothing from the first,
// because htm1 is no longer null.
int TApprovalActions::ResetOldFormatSignatures()
{
    TApprovalUi &ui = m_lists.Engine().Ui();
    if (!CurrentUserIsSuperUser())
        throw NukAbort();
    if (!ui.AskOkCancel(QStringLiteral("האם לעדכן חתימות לפי אישורים בפורמט קודם?")))
        return -1;
    const int rows = runTool(QStringLiteral("N2"),
                             {QStringLiteral("UPDATE ctHH SET ") + kAllSigned + QStringLiteral(" WHERE Meushar=1 AND htm1 IS NULL")},
                             0);
    ui.ShowMessage(rowsText(rows));
    return rows;
}

int TApprovalActions::ResetAllSignaturesAndTransfer()
{
    TApprovalUi &ui = m_lists.Engine().Ui();
    if (!CurrentUserIsSuperUser())
        throw NukAbort();
    if (!ui.AskOkCancel(QStringLiteral("האם לעדכן חתימות והועבר להנהח\"ש בכל החשבונות?")))
        return -1;
    // Every bill of the database: the user confirms once more knowing how
    // many.
    const int bills = int(SelectBound(m_lists.DM().DB, QStringLiteral("SELECT COUNT(*) AS n FROM ctHH"), QStringLiteral("n"))
                              .toLongLong());
    if (!ui.AskOkCancel(LangText(QStringLiteral("%1 bills will be marked signed, approved and transferred. Continue?"),
                                 QStringLiteral("%1 חשבונות יסומנו כחתומים, מאושרים והועברו להנהח\"ש. להמשיך?"))
                            .arg(bills)))
        return -1;
    // Neither UPDATE has a WHERE clause, so earlier values are overwritten throughout both tables.
    // Index 1 selects the second statement: the number returned, shown and logged is that of the
    // ctHH_Tash rows, not of the bills named in the question.
    const int rows = runTool(QStringLiteral("N5"),
                             {QStringLiteral("UPDATE ctHH SET ") + kAllSigned + QStringLiteral(",MovedToHH=1,Meushar=1"),
                              QStringLiteral("UPDATE ctHH_Tash SET KerenPayed=1,MamPayed=1,Nirsham=1")},
                             1);
    ui.ShowMessage(rowsText(rows));
    return rows;
}

int TApprovalActions::SetRoundType1()
{
    TApprovalUi &ui = m_lists.Engine().Ui();
    if (!CurrentUserIsSuperUser())
        throw NukAbort();
    if (!ui.AskOkCancel(QStringLiteral("האם לעדכן סוג סבב 1 לכל החשבוניות והחשבונות ללא סוג סבב?")))
        return -1;
    // The IS NULL conditions keep types that are already set. The -1 adds up the three tables; the
    // sum is returned and logged, while the user just sees that the work is done.
    const int rows = runTool(QStringLiteral("N11"),
                             {QStringLiteral("UPDATE ctHH SET SugSevev=1 WHERE SugSevev IS NULL"),
                              QStringLiteral("UPDATE Hm SET SugSevev=1 WHERE SugSevev IS NULL"),
                              QStringLiteral("UPDATE Tpr SET SugSevev=1 WHERE SugSevev IS NULL")},
                             -1);
    ui.ShowMessage(QStringLiteral("בוצע"));
    return rows;
}

int TApprovalActions::SignContractsWithBills()
{
    TApprovalUi &ui = m_lists.Engine().Ui();
    if (!CurrentUserIsSuperUser())
        throw NukAbort();
    // It signs contracts of the whole database: asked like the other tools.
    if (!ui.AskOkCancel(LangText(QStringLiteral("Sign automatically every contract that has bills?"),
                                 QStringLiteral("האם לחתום אוטומטית את כל החוזים עם חשבונות?"))))
        return -1;
    // EXISTS matches a contract once however many bills it has, so a contract with five bills
    // counts as one row. Contracts whose htm1 already holds a value are left as they are.
    const int rows = runTool(QStringLiteral("N6"),
                             {QStringLiteral("UPDATE Tpr SET ") + kAllSigned
                              + QStringLiteral(" WHERE Tpr.htm1 IS NULL AND EXISTS (SELECT 1 FROM ctHH "
                                               "WHERE Tpr.Pr=ctHH.Pr AND Tpr.Tpr=ctHH.Tpr)")},
                             0);
    ui.ShowMessage(rowsText(rows));
    return rows;
}

QStringList TApprovalActions::ToolsLog(TDatabase *database)
{
    // The table appears with the first tool run, and selecting from it earlier would fail. The
    // name is in lower case because PostgreSQL folds the unquoted htmToolsLog that way.
    if (!SelectFindsRow(database, QStringLiteral("SELECT 1 WHERE to_regclass('htmtoolslog') IS NOT NULL")))
        return {};
    // COALESCE is needed because concatenating a null user would make the whole entry null, and
    // string_agg would then skip it.
    const QString all = SelectBound(database,
                                    QStringLiteral("SELECT string_agg(Tool||'/'||RowsChanged||'/'||COALESCE(UserName,''),"
                                                   "';' ORDER BY Tar) AS r FROM htmToolsLog"),
                                    QStringLiteral("r"))
                            .toString();
    // An empty table gives a null aggregate and so an empty string; splitting that would return a
    // list with one empty entry instead of none.
    return all.isEmpty() ? QStringList() : all.split(QLatin1Char(';'));
}

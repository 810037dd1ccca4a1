/*
 * Approves the current advance or cancels its approval, and carries out what follows from that.
 * Run first checks the row the user sees, picks the flag to change from the user's approver level
 * and asks for confirmation. It then locks the live row in a transaction, compares it with what
 * was seen and writes. The mail, the reload of the advances and the export to expenses come only
 * after the commit, so a failed mail cannot undo the approval.
 */
#include "AdvanceApproval.h"

#include "business/MainProgramLookups.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/dms/NukHttp.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/ContractTerms.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "ui/login/SecurityForm.h"

#include <QDebug>

namespace {

// Picks one advance by project, contract and advance number. The SELECTs below add Num=0 to read a
// single row; the UPDATEs do not, so they reach the advance's rows under other Num values too.
const QString kWhere = QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Mik=:Mik");

// A null flag counts as not set.
bool flagOf(const TDataSet &ds, const char *name)
{
    const TField &f = ds.FieldByName(QLatin1String(name));
    return !f.IsNull() && f.AsBoolean();
}

// Fills the three parameters of kWhere, so the query's SQL must already contain it.
void bindKey(TSpeedQuery &q, const QString &pr, const QString &tpr, int mik)
{
    q.ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q.ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q.ParamByName(QStringLiteral("Mik")).SetAsInteger(mik);
}

} // namespace

TAdvanceApproval::TAdvanceApproval(TDM &dm)
    : m_dm(dm)
{
    // With no SecurityForm the level is 0, which Run refuses as lacking permission. The lambda
    // holds this, so a copied object would go on using the first one's data module.
    ApproverLevel = [this](int kind) {
        return SecurityForm ? SecurityForm->GetHHApproverLevel(m_dm.DB, kind) : 0;
    };
    QueueMail = [](const QString &to, const QString &subject, const QString &body) {
        TNukHttp http;
        QueueServerPlainEmail(http, to, subject, body);
    };
}

TAdvanceApproval::Outcome TAdvanceApproval::Run(bool cancel)
{
    TContractsUi &ui = m_dm.Ui();
    TDataSet &adv = *m_dm.Tb_Mikdamot;
    // A missing or non-numeric number converts to 0 and is treated as no current advance.
    const int mik = CurrentText(&adv, "Mik").toInt();
    if (mik == 0)
        return Outcome::Nothing;
    // An advance already in accounting can no longer be changed here. Customer 1270 is exempt
    // because its mark is set by the final approval itself, further down; with this check its
    // approvals could not be cancelled.
    if (flagOf(adv, "MovedToHH") && !m_dm.IsCustomer1270()) {
        ui.ShowMessage(LangText("Was Moved To Accounting.", "הועבר להנהח\"ש"));
        return Outcome::Refused;
    }
    const int level = ApproverLevel(m_dm.ContractKind(0));
    const bool final = flagOf(adv, "Meushar");
    // The column name is joined into the SQL text below, since a parameter cannot stand for a
    // column. It must stay one of the fixed names chosen here.
    QString flag;
    // A general manager works on the final flag, with one exception: cancelling an advance that
    // has no final approval takes back the first approval instead. A project manager works on
    // Meushar0 in both directions.
    if (level == 2)
        flag = !final && cancel ? QStringLiteral("Meushar0") : QStringLiteral("Meushar");
    else if (level == 1)
        flag = QStringLiteral("Meushar0");
    else {
        ui.ShowMessage(LangText("You don't have permission to confirm payment", "אין לך הרשאה לאשר מקדמה"));
        return Outcome::Refused;
    }
    // The flag as the user saw it; the live row is compared with it once locked.
    const bool on = flagOf(adv, flag.toLatin1().constData());
    if (on && !cancel) {
        ui.ShowMessage(LangText("approved", "מאושר"));
        return Outcome::Refused;
    }
    if (!on && cancel) {
        ui.ShowMessage(LangText("Not approved: the advance has no approval to cancel.",
                                "לא מאושר: אין למקדמה אישור לביטול."));
        return Outcome::Refused;
    }
    const bool answer = cancel ? ui.AskYesNo(LangText("Do You Wan't To Cancel This advance payment Confirmation?",
                                                       "האם ברצונך לבטל את אישור המקדמה?"))
                               : ui.AskYesNo(LangText("Do You Wan't To Confirm This advance payment?",
                                                      "האם ברצונך לאשר את המקדמה?"));
    if (!answer)
        return Outcome::Declined;

    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr");
    const QString tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    const int target = cancel ? 0 : 1;
    // Below the limit the project manager's approval is the final one too.
    const double limit = GetSetupValue(m_dm.DB, QStringLiteral("ctHH_ProjMgrTotalEishur")).toDouble();
    // Holds for cancelling as well, so a level-1 cancellation below the limit clears both flags.
    // The comparison is strict: with a limit of 5000, an advance of 4999 follows and one of 5000
    // does not.
    const bool follows = level == 1 && adv.FieldByName(QStringLiteral("Tot")).AsFloat() < limit;
    // Declared outside the block because it is decided under the lock but used after the commit.
    bool mailManager = false;
    {
        DbTransaction transaction(RequireConnection(m_dm.DB));
        // The live advance is locked and read again: a user who acted first
        // holds it until the commit, and its flag then no longer is what this
        // user saw.
        auto live = NewSpeedQuery(m_dm.DB);
        live->SQL << QStringLiteral("SELECT ") + flag + QStringLiteral(" AS Flag, Meushar FROM ctMikdamot")
                  << kWhere + QStringLiteral(" AND Num=0 FOR UPDATE");
        bindKey(*live, pr, tpr, mik);
        live->Open();
        // Either the advance is gone or its flag is no longer what was seen. Nothing has been
        // written, so the commit just ends the transaction and frees the row before the message
        // waits for the user.
        if (live->Eof() || (live->FieldByName(QStringLiteral("Flag")).AsInteger() != 0) != on) {
            transaction.commit();
            ui.ShowMessage(LangText("The record was changed by another user. Refresh and try again.",
                                    "הרשומה עודכנה ע\"י משתמש אחר. רענן נתונים ונסה שנית."));
            m_dm.Tb_Mikdamot->Close();
            m_dm.Tb_Mikdamot->Open();
            m_dm.Tb_Mikdamot->Locate(QStringLiteral("Mik"), mik);
            return Outcome::Meanwhile;
        }
        // Taken from the locked row, as the value read before the question may be out of date by
        // now.
        const bool finalNow = live->FieldByName(QStringLiteral("Meushar")).AsInteger() != 0;
        auto write = NewSpeedQuery(m_dm.DB);
        // When the final approval follows, both flags change in one statement. The last condition
        // limits the write to rows whose flag still has the value seen.
        write->SQL << QStringLiteral("UPDATE ctMikdamot SET ") + flag + QStringLiteral("=:Target")
                          + (follows ? QStringLiteral(",Meushar=:Target") : QString())
                   << kWhere + QStringLiteral(" AND ") + flag + QStringLiteral("=:Before");
        bindKey(*write, pr, tpr, mik);
        write->ParamByName(QStringLiteral("Target")).SetAsInteger(target);
        write->ParamByName(QStringLiteral("Before")).SetAsInteger(on ? 1 : 0);
        write->ExecSQL();
        // The general manager is written to only when a first approval leaves something to do: not
        // on a cancellation, not below the limit and not when the final approval already stands.
        mailManager = level == 1 && target == 1 && !follows && !finalNow;
        if (m_dm.IsCustomer1270()) {
            // The accounting mark follows the final approval.
            auto state = NewSpeedQuery(m_dm.DB);
            // Read back after the update in the same transaction, so it shows the new Meushar
            // whether it was written directly or followed Meushar0.
            state->SQL << QStringLiteral("SELECT Meushar, MovedToHH FROM ctMikdamot")
                       << kWhere + QStringLiteral(" AND Num=0");
            bindKey(*state, pr, tpr, mik);
            state->Open();
            const bool approved = state->FieldByName(QStringLiteral("Meushar")).AsInteger() != 0;
            const bool moved = state->FieldByName(QStringLiteral("MovedToHH")).AsInteger() != 0;
            // A first approval above the limit leaves both at 0, for example, and then no write is
            // needed.
            if (approved != moved) {
                auto mark = NewSpeedQuery(m_dm.DB);
                mark->SQL << QStringLiteral("UPDATE ctMikdamot SET MovedToHH=:Moved") << kWhere;
                bindKey(*mark, pr, tpr, mik);
                mark->ParamByName(QStringLiteral("Moved")).SetAsInteger(approved ? 1 : 0);
                mark->ExecSQL();
            }
        }
        transaction.commit();
    }

    if (mailManager) {
        const QString to = GetSetupValue(m_dm.DB, QStringLiteral("ctHH_GenMgrEmail")).toString().trimmed();
        // With no address in the setting, the mail is skipped silently.
        if (!to.isEmpty()) {
            QString tprTeur;
            m_dm.Contracts->ContractTeurOf(pr, tpr, tprTeur, 0);
            const QString prTeur = m_dm.GetPrTeur(pr);
            const QString body = LangText(QStringLiteral("Advance payment Number ") + QString::number(mik)
                                              + QStringLiteral(", In Project- ") + prTeur
                                              + QStringLiteral(", In Contract- ") + tprTeur,
                                          QStringLiteral("מקדמה מס' ") + QString::number(mik) + QStringLiteral(", בפרויקט- ")
                                              + prTeur + QStringLiteral(", בתת פרויקט- ") + tprTeur);
            const QString subject =
                LangText("New advance payment Is Waiting For Approval: ", "מקדמה חדשה ממתין לאישור: ")
                + QLatin1Char(' ') + body;
            try {
                QueueMail(to, subject, body);
            } catch (const std::exception &e) {
                // The approval is written; only the notice failed.
                qWarning().noquote() << "advance approval mail not queued:" << e.what();
                ui.ShowError(e);
            }
        }
    }

    // The open dataset still holds the flags from before the write. Reopening loses the position,
    // so the cursor is put back on the same advance.
    m_dm.Tb_Mikdamot->Close();
    m_dm.Tb_Mikdamot->Open();
    m_dm.Tb_Mikdamot->Locate(QStringLiteral("Mik"), mik);
    // Runs after a cancellation as well as after an approval.
    m_dm.Terms->ExportAdvanceToExpenses(mik);
    return Outcome::Written;
}

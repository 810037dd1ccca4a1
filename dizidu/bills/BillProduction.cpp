// TBills: the production mark. Two productions of one bill must not both
// end as produced: each run marks the bill with a token of its own, and
// only the run whose token the bill still carries may mark it produced.
// The start minute is kept beside it, as other screens show it. The
// production run itself and the deletion of a bill with its version rows.
#include "Bills.h"

#include "dizidu/contracts/BillProgress.h"
#include "dizidu/contracts/BillRowRewritten.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/ReportQuantityUpdates.h"
#include "BillBudgetAnswers.h"
#include "dizidu/contracts/OldSystemLink.h"
#include "dizidu/contracts/PlanSettings.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/Resources.h"
#include "dizidu/contracts/DM.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/QueryFactory.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"

#include <utility>

#include <QUuid>

void TBills::StartBillProduction(int num)
{
    m_productionStart = ServerNow(m_dm.DB, true);
    m_productionToken = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("UPDATE ctHH SET WasHufak=0,StartHafakaTime=:StartHafakaTime,HafakaToken=:HafakaToken "
                             "WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    q->ParamByName(QStringLiteral("StartHafakaTime")).SetAsDateTime(m_productionStart);
    q->ParamByName(QStringLiteral("HafakaToken")).SetAsString(m_productionToken);
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->ExecSQL();
    BillRowRewritten(m_dm, pr(), tpr(), num);
    m_dm.Resources->CreatePakalForContract();
}

void TBills::SetBillProduced(int num)
{
    int changed = 0;
    if (!m_productionToken.isEmpty()) {
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("UPDATE ctHH SET WasHufak=1 WHERE HafakaToken=:HafakaToken AND "
                                 "StartHafakaTime=:StartHafakaTime AND WasHufak=0 AND Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
        q->ParamByName(QStringLiteral("HafakaToken")).SetAsString(m_productionToken);
        q->ParamByName(QStringLiteral("StartHafakaTime")).SetAsDateTime(m_productionStart);
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
        q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
        q->ExecSQL();
        changed = q->RowsAffected;
    }
    if (changed == 0)
        throw NukError(QStringLiteral("הפקת החשבון נכשלה"));
    BillRowRewritten(m_dm, pr(), tpr(), num);
}

// ---------------------------------------------------------------- the run

namespace {
namespace production {

void exec(TDatabase *db, const QStringList &sql, const QString &pr, const QString &tpr, int num)
{
    auto q = NewSpeedQuery(db);
    q->SQL = sql;
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->ExecSQL();
}

// The tables of a bill version, in the order they are deleted.
const char *const kVersionTables[] = {"ctHH",           "Tpr",         "ctHafhatot",   "ctKK",         "ctKam",
                                      "ctMikdamot",     "ctMivnim",    "ctPrk",        "ctTatPrk",     "ctSp",
                                      "ctHH_Tash",      "ctHH_TashDet", "ctHH_Mash",   "ctHH_MashHH",  "ctHH_Mdd_Rikuz",
                                      "ExportHH_Mash",  "ExportHH_Main"};

const QString kBusyEnglish = QStringLiteral("The bill is being produced by another user.");
const QString kBusyHebrew = QStringLiteral("החשבון מופק כעת על ידי משתמש אחר.");
const QString kContractBusyEnglish =
    QStringLiteral("Another bill of this contract is being produced by another user. Try again when it is done.");
const QString kContractBusyHebrew =
    QStringLiteral("חשבון אחר של חוזה זה מופק כעת על ידי משתמש אחר. נסה שוב לאחר שיסתיים.");

} // namespace production
} // namespace

bool TBills::TryLockBillProduction(const QString &pr, const QString &tpr, int num)
{
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT CASE WHEN pg_try_advisory_xact_lock(hashtext(:Key),:Num) THEN 1 ELSE 0 END AS Result");
    q->ParamByName(QStringLiteral("Key")).SetAsString(ProductionLockKey(pr, tpr));
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->Open();
    return q->FieldByName(QStringLiteral("Result")).AsInteger() == 1;
}

bool TBills::TryLockContractProduction(const QString &pr, const QString &tpr)
{
    // The one-key form: a lock of its own beside the per-bill ones.
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT CASE WHEN pg_try_advisory_xact_lock(hashtext(:Key)) THEN 1 ELSE 0 END AS Result");
    q->ParamByName(QStringLiteral("Key")).SetAsString(ProductionLockKey(pr, tpr));
    q->Open();
    return q->FieldByName(QStringLiteral("Result")).AsInteger() == 1;
}

QString TBills::ProductionLockKey(const QString &pr, const QString &tpr)
{
    return QStringLiteral("ProduceBill|") + pr + QLatin1Char('|') + tpr;
}

void TBills::DeleteBillRows(const QString &pr, const QString &tpr, int num, bool withReports)
{
    QStringList sql;
    for (const char *table : production::kVersionTables)
        sql << QStringLiteral("DELETE FROM %1 WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num;").arg(QLatin1String(table));
    if (withReports)
        sql << QStringLiteral("DELETE FROM ctDiv WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num;")
            << QStringLiteral("DELETE FROM ctDivSp WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num;");
    // All or nothing: a bill half deleted would be a corrupt version.
    DbTransaction t(RequireConnection(m_dm.DB));
    production::exec(m_dm.DB, sql, pr, tpr, num);
    t.commit();
}

void TBills::DeleteBill(int num)
{
    if (BillMovedToHH(num)) {
        m_dm.Ui().ShowMessage(LangText(QStringLiteral("Transferred To Accounting. Can Not Delete."),
                                       QStringLiteral("הועבר לתשלום. לא ניתן למחוק.")));
        throw NukAbort();
    }
    if (m_dm.IsCustomer1270() && m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("IsMenahelProj"))) {
        const QDateTime produced = BillTimeHafaka(num);
        if (produced.isValid() && ServerNow(m_dm.DB, true) > produced.addDays(2)) {
            m_dm.Ui().ShowMessage(QStringLiteral("לא ניתן למחוק חשבון לאחר 48 שעות מזמן הפקתו."));
            throw NukAbort();
        }
    }
    DeleteBillRows(pr(), tpr(), num, false);
    m_dm.TotalsStale = true;
    m_dm.BprazStale = true;
    refreshAfterProduction();
    // The expense system's line of a contract linked to an expense order.
    if (!CurrentText(m_dm.Tb_Tpr, "ExpensePr").isEmpty())
        BudgetService().DeleteBillFromExpenses(num);
    // The bill is gone here already: a failure over there is told, not
    // undone.
    if (m_dm.IsOldSystemLinked()) {
        try {
            m_dm.OldSystem->DeleteBillInOldSystem(num);
        } catch (const NukAbort &) {
        } catch (const std::exception &e) {
            m_dm.Ui().ShowError(e);
        }
    }
}

void TBills::ProduceBill(int num)
{
    using namespace production;
    const QString pr = this->pr(), tpr = this->tpr();
    // A bill produced before keeps its last produced state when this run
    // fails; one never produced is removed.
    const bool producedBefore = BillWasHufakOf(pr, tpr, num);
    bool lockRefused = false;
    bool negative = false;
    m_errorLines.clear();
    // What the production form asked for belongs to this run only.
    const TFinalBillSteps pendingSteps = std::exchange(PendingFinalBillSteps, {});
    struct Release {
        TDM &dm;
        ~Release() { dm.ReleaseBillIndexValues(); }
    } release{m_dm};
    try {
        // Questions come before the transaction, never while its locks are
        // held.
        m_dm.AskBillIndexValues(num);
        const TBillProgress progress(m_dm.Ui());
        TBillProgress::Step(0, QStringLiteral("Preparing the bill"), QStringLiteral("מכין את החשבון"));
        DbTransaction t(RequireConnection(m_dm.DB));
        if (!TryLockBillProduction(pr, tpr, num)) {
            lockRefused = true;
            throw NukError(QStringLiteral("Nuk_") + kBusyEnglish + QLatin1Char('_') + kBusyHebrew);
        }
        // A production reads the bills before it and the contract's kept
        // figures, and freezes the contract's version: another bill of the
        // contract produced meanwhile (bill 2 again while bill 3 is
        // produced) would leave one of them reckoned against figures the
        // other is rewriting. One production of a contract at a time.
        if (!TryLockContractProduction(pr, tpr)) {
            lockRefused = true;
            throw NukError(QStringLiteral("Nuk_") + kContractBusyEnglish + QLatin1Char('_') + kContractBusyHebrew);
        }
        const BillProductionPlan plan(RequireConnection(m_dm.DB));
        StartBillProduction(num);
        // Asked for by the production form: undone with a failed run.
        if (pendingSteps.contractQuantities)
            m_dm.ReportQuantityService().UpdateContractQuantitiesFromReports();
        if (pendingSteps.controlQuantities)
            m_dm.ReportQuantityService().UpdateControlQuantitiesFromReports();
        const bool final = BillIsFinal(num);
        TBillProgress::Step(5, QStringLiteral("Automatic execution reports"), QStringLiteral("דיווחי ביצוע אוטומטיים"));
        m_dm.AutoDiv(num, final, true);
        if (contractFlag(QStringLiteral("B2B")))
            BuildB2BBillItems(num, BillWorkMon(num));
        m_dm.CalculateBillPasses(num);
        if (BillAmountThisMonth(num) < 0) {
            if (!contractFlag(QStringLiteral("NegativeBill")))
                throw NukError(QStringLiteral("Nuk_Total Payment Is Less Than Zero! Can Not Create Bill._סך החשבון יצא "
                                              "שלילי, לא ניתן להפיק חשבון זה. יש לבצע את הקיזוז בחשבון הבא, או להתיעץ עם "
                                              "מנהל מחלקת בקרה."));
            negative = true;
        }
        if (m_dm.GetPrColumn(pr, QStringLiteral("BackToBack")).toInt() != 0 && m_dm.ContractKind(num) == 2)
            CheckIncomeBilledFirst(pr, QString(), BillWorkMon(num));
        // The contract's totals with this bill's execution: the advance
        // left to recover after this bill is checked against the balance
        // left after it too, not against the one before it.
        TBillProgress::Step(75, QStringLiteral("Updating the contract's totals"), QStringLiteral("מעדכן את סכומי החוזה"));
        m_dm.UpdateTotHozMeudkan();
        TBillProgress::Step(90, QStringLiteral("Checking and saving the bill"), QStringLiteral("בודק ושומר את החשבון"));
        if (!final) {
            try {
                CheckAdvanceCoverage(100);
            } catch (const NukError &) {
                throw NukError(QStringLiteral("Nuk_שים לב, לאחר הפקת חשבון זה לא ישאר מספיק כסף לקיזוז המקדמה. יש "
                                              "להגדיל את אחוז ההחזר או לחכות לחשבון סופי"));
            }
        }
        if (m_dm.IsCustomer1000Or1070()) {
            BudgetService().ExportBillToExpenses(num);
            m_dm.UpdateExpenseOrderAmount(BudgetService().UpdatedContractValue(pr, tpr));
            m_dm.UpdateDiziduExecutionForBill();
        }
        CopyPaymentHolds(num);
        SetBillProduced(num);
        t.commit();
    } catch (const NukError &e) {
        // The transaction is rolled back by now. A run refused by the lock
        // leaves the other user's bill alone.
        // The user reads why the run failed: a removal that fails too
        // leaves the unproduced bill in the list, where it can be deleted
        // or produced again.
        try {
            if (!lockRefused && !producedBefore && BillExistsUnproduced(pr, tpr, num))
                DeleteBillRows(pr, tpr, num, false);
        } catch (const NukError &) {
        }
        refreshAfterProduction();
        if (!m_errorLines.isEmpty() && e.message().startsWith(QLatin1String("NukExc_"))) {
            const QStringList lines = std::exchange(m_errorLines, {});
            m_dm.Ui().ShowErrorList(e.message().mid(7), lines);
            throw NukAbort();
        }
        throw;
    }
    m_dm.TotalsStale = true;
    m_dm.BprazStale = true;
    refreshAfterProduction();
    if (negative)
        m_dm.Ui().ShowMessage(LangText(QStringLiteral("Total Payment Is Less Than Zero!"),
                                       QStringLiteral("חשבון במינוס, יש לאפס אותו ולקזז את ההפרש מהפרויקט!")));
}

bool TBills::contractFlag(const QString &column) const
{
    return SelectInteger(m_dm.DB, QStringLiteral("SELECT COALESCE(MAX(%1),0) AS Result FROM Tpr WHERE Pr=").arg(column)
                                      + SqlQuoted(pr()) + QStringLiteral(" AND Tpr=") + SqlQuoted(tpr())
                                      + QStringLiteral(" AND Num=0"))
           != 0;
}

bool TBills::BillExistsUnproduced(const QString &pr, const QString &tpr, int num) const
{
    return SelectInteger(m_dm.DB, QStringLiteral("SELECT COUNT(*) AS Result FROM ctHH WHERE Pr=") + SqlQuoted(pr)
                                      + QStringLiteral(" AND Tpr=") + SqlQuoted(tpr) + QStringLiteral(" AND Num=")
                                      + QString::number(num) + QStringLiteral(" AND COALESCE(WasHufak,0)=0"))
           > 0;
}

void TBills::refreshAfterProduction()
{
    // The run froze or removed a version of the contract, which the next
    // bill's figures are reckoned against: the contract's pages read them
    // again when next shown.
    m_dm.Projects->RefreshContractDatasets();
    if (m_dm.Tb_HH->Active())
        m_dm.RefreshBillsKeepRow();
    if (m_dm.Tb_Files->Active()) {
        m_dm.Tb_Files->Close();
        m_dm.Tb_Files->Open();
    }
}

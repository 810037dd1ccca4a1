/*
 * Runs the SQL behind the budget-link page: link rows are deleted, and not-for-linking marks are
 * written to ctKK for items and to Tpr for contracts. The two item statements share one helper for
 * their key parameters, and each execution gets a fresh query on the database of dm. Only the
 * toggle opens a transaction here.
 */
#include "BudgetLinkActions.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DbConnection.h"

namespace {

// The SQL passed in must name :Pr, :Tpr and :Sa exactly like this; other parameters stay with the
// caller.
void bindItem(TSpeedQuery &q, const TBudgetLinkRow &row)
{
    q.ParamByName(QStringLiteral("Pr")).SetAsString(row.pr);
    q.ParamByName(QStringLiteral("Tpr")).SetAsString(row.tpr);
    q.ParamByName(QStringLiteral("Sa")).SetAsString(row.sa);
}

} // namespace

bool BudgetLinkActions::CheckSameResource(TDM &dm, const QList<TBudgetLinkRow> &rows)
{
    // Each row is compared with the first, so an empty list and a single row both pass. With
    // resources A, A, B the third row stops the loop after one message.
    for (const TBudgetLinkRow &row : rows) {
        if (row.mash != rows.first().mash) {
            dm.Ui().ShowMessage(LangText("Please Select Items With The Same Resource", "חובה לבחור סעיפים עם אותו המשאב"));
            return false;
        }
    }
    return true;
}

void BudgetLinkActions::UnlinkItems(TDM &dm, const QList<TBudgetLinkRow> &rows)
{
    for (const TBudgetLinkRow &row : rows) {
        auto q = NewSpeedQuery(dm.DB);
        q->SQL << QStringLiteral("DELETE FROM tkzLinkToContracts") << QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Sa=:Sa");
        bindItem(*q, row);
        q->ExecSQL();
    }
}

void BudgetLinkActions::ToggleItemsNotForLinking(TDM &dm, const QList<TBudgetLinkRow> &rows)
{
    DbConnection &c = RequireConnection(dm.DB);
    DbTransaction transaction(c);
    // The items keep the stamps of their last user.
    const QString doTrigger = c.sessionValue(QStringLiteral("nuk.do_trigger"));
    // The last argument, true, limits the setting to the current transaction, so this has to run
    // after the transaction has begun.
    ExecSql(dm.DB, QStringLiteral("SELECT set_config('nuk.do_trigger', '0', true)"));
    for (const TBudgetLinkRow &row : rows) {
        auto q = NewSpeedQuery(dm.DB);
        q->SQL << QStringLiteral("UPDATE ctKK SET tkz_LoLekishur= :Val")
               << QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Sa=:Sa AND Num=0");
        bindItem(*q, row);
        q->ParamByName(QStringLiteral("Val")).SetAsInteger(row.notForLinking ? 0 : 1);
        q->ExecSQL();
    }
    // The old value is pasted into the statement text rather than bound, hence the quoting.
    ExecSql(dm.DB, QStringLiteral("SELECT set_config('nuk.do_trigger', ") + SqlQuoted(doTrigger)
                       + QStringLiteral(", true)"));
    transaction.commit();
}

void BudgetLinkActions::SetContractNotForLinking(TDM &dm, const QString &pr, const QString &tpr, bool value)
{
    auto q = NewSpeedQuery(dm.DB);
    q->SQL << QStringLiteral("UPDATE Tpr SET tkz_LoLekishur= :Val") << QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Val")).SetAsInteger(value ? 1 : 0);
    q->ExecSQL();
}

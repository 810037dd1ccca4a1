// TBills: the distribution of a produced bill to the linked sub-projects
// that carry the budget of its items. The whole run is one transaction: a
// failure in any linked sub-project leaves every one of them as it was,
// their later bills included.
#include "Bills.h"

#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/KeptReportTotals.h"

#include "core/data/BugsLog.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "platform/db/WallClock.h"

#include <QApplication>
#include <QPlainTextEdit>

namespace {
namespace distribution {

// Prepares a statement without running it, so the caller picks Open or ExecSQL. Pr is bound in
// every case, Tpr just when the joined text mentions it, which lets one helper serve statements
// with and without a contract parameter.
std::unique_ptr<TSpeedQuery> query(TDatabase *db, const QStringList &sql, const QString &pr, const QString &tpr)
{
    auto q = NewSpeedQuery(db);
    q->SQL = sql;
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    if (sql.join(QLatin1Char(' ')).contains(QLatin1String(":Tpr")))
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    return q;
}

// The share of the source item's expected quantity executed to date.
const QString kShare = QStringLiteral("CASE WHEN COALESCE(u.KamTkz,0)=0 THEN 0 ELSE (u.KamBtz*u.BtzHelki/100)/u.KamTkz END");

} // namespace distribution
} // namespace

// Asks for a single row of ctTprToTpr under the current contract; one link is enough for true, so
// the search stops at the first.
bool TBills::HasLinkedContracts()
{
    auto q = distribution::query(m_dm.DB, {QStringLiteral("SELECT Tpr FROM ctTprToTpr WHERE Pr=:Pr AND Tpr=:Tpr LIMIT 1")},
                                 pr(), tpr());
    q->Open();
    return !q->Eof();
}

// Removes the linked contracts' bills of the source bill's work month and of later months, and
// returns that month for the bills that replace them. With a source bill of March, linked bills of
// March and April go and February's stays.
QDateTime TBills::DeleteLinkedBillsFrom(const QString &pr, const QString &tpr, int num)
{
    const QDateTime workMon = BillWorkMonOf(pr, tpr, num);
    auto q = distribution::query(m_dm.DB,
                                 {QStringLiteral("SELECT Tpr,Num FROM ctHH WHERE Pr=:Pr AND WorkMon>=:WorkMon AND Tpr IN "
                                                 "(SELECT DISTINCT TprTkz AS Tpr FROM ctTprToTpr WHERE Pr=:Pr AND Tpr=:Tpr) "
                                                 "ORDER BY Tpr,Num DESC")},
                                 pr, tpr);
    q->ParamByName(QStringLiteral("WorkMon")).SetAsDateTime(workMon);
    q->Open();
    // The list is read to its end before the first deletion, so the cursor is not walking ctHH
    // while DeleteBillRows works. The query's order gives each contract's highest number first: 5,
    // then 4.
    QList<QPair<QString, int>> bills;
    for (bool more = !q->Eof(); more; more = q->Next())
        bills.append({q->FieldByName(QStringLiteral("Tpr")).AsString(), int(q->FieldByName(QStringLiteral("Num")).AsInteger())});
    for (const auto &[linked, n] : bills)
        DeleteBillRows(pr, linked, n, true);
    return workMon;
}

// Writes the linked contracts' next execution reports out of the source contract's progress:
// contracts with IsSp=0 get ctDiv rows per item, those with IsSp=1 get ctDivSp rows per space. A
// linked quantity is share * own quantity * Ahuz/100, summed over the source items pointing at it.
// With 100 executed at 50 percent of 200 expected, the share is 0.25; a linked item of 80 with
// Ahuz 60 gets 0.25*80*60/100 = 12.
void TBills::BuildLinkedExecutionReports(const QString &pr, const QString &tpr, int num)
{
    using namespace distribution;
    TSpQuantityOptions o;
    o.pr = pr;
    o.tpr = tpr;
    o.filterTpr = true;
    o.version = num;
    o.workMonth = BillNumberAsWorkMonth(num);
    o.withAdditions = true;
    BuildSpQuantityTableDefault(m_dm.DB, QStringLiteral("TmpUpdateDiv"), o);
    // A freshly filled temporary table has no planner statistics until it is analyzed, and both
    // inserts below join it.
    ExecSql(m_dm.DB, QStringLiteral("ANALYZE TmpUpdateDiv"));
    // Temporary tables outlive the statement and may remain from an earlier run in the same
    // session, hence the drop. Copying the real tables' layout keeps the column order, which the
    // later INSERT ... SELECT * depends on, and the defaults fill the columns that are not named.
    ExecSql(m_dm.DB, QStringLiteral("DROP TABLE IF EXISTS Tmp_ctDiv; CREATE TEMP TABLE Tmp_ctDiv (LIKE ctDiv INCLUDING "
                                    "DEFAULTS); DROP TABLE IF EXISTS Tmp_ctDivSp; CREATE TEMP TABLE Tmp_ctDivSp (LIKE "
                                    "ctDivSp INCLUDING DEFAULTS)"));
    // Shared by the item and the space statement. The link leads to the live row (Num=0) of the
    // target contract, and n adds its highest bill number, NULL when it has no bills.
    const QStringList joins{
        QStringLiteral("FROM ctTprToTpr a"),
        QStringLiteral("INNER JOIN Tpr t ON (a.Pr=t.Pr AND a.TprTkz=t.Tpr AND t.Num=0)"),
        QStringLiteral("LEFT OUTER JOIN (SELECT Tpr,MAX(Num) AS Num FROM ctHH WHERE Pr=:Pr GROUP BY Tpr) n ON (t.Tpr=n.Tpr)"),
        QStringLiteral("INNER JOIN ctKK c ON (c.Pr=t.Pr AND c.Tpr=t.Tpr AND c.Num=t.Num AND c.Sa=a.SaTkz)")};
    const QString source = QStringLiteral("INNER JOIN TmpUpdateDiv u ON (a.Pr=u.Pr AND a.Tpr=u.Tpr AND a.Sa=u.Sa AND a.Sp=u.Sp)");
    // The report number is the last bill's plus one: 4 after bill 3, 1 for a contract without
    // bills. The linked bills from this month on must therefore be deleted first.
    QStringList sql{QStringLiteral("INSERT INTO Tmp_ctDiv (Pr,Tpr,Num,Sa,Kam)"),
                    QStringLiteral("SELECT c.Pr,c.Tpr,COALESCE(n.Num,0)+1,c.Sa,SUM(") + kShare
                        + QStringLiteral("*COALESCE(c.KamM,c.Kam)*a.Ahuz/100)")};
    sql << joins << source
        << QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND t.IsSp=0 AND a.SpTkz='*'")
        << QStringLiteral("GROUP BY c.Pr,c.Tpr,COALESCE(n.Num,0)+1,c.Sa;");
    // The error-tracking window shows the report statement of the linked
    // items, for support to read back when a distribution looks wrong.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        BugsLog()->Memo2()->setPlainText(sql.join(QLatin1Char('\n')));
    // A report already stored under the coming number is removed whole, including items that the
    // distribution does not touch, before the new rows go in.
    sql << QStringLiteral("DELETE FROM ctDiv USING (SELECT DISTINCT Pr,Tpr,Num FROM Tmp_ctDiv) x WHERE ctDiv.Pr=x.Pr AND "
                          "ctDiv.Tpr=x.Tpr AND ctDiv.Num=x.Num;")
        << QStringLiteral("INSERT INTO ctDiv SELECT * FROM Tmp_ctDiv;")
        << QStringLiteral("INSERT INTO Tmp_ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam)")
        << QStringLiteral("SELECT c.Pr,c.Tpr,COALESCE(n.Num,0)+1,c.Sa,c2.Sp,SUM(") + kShare
               + QStringLiteral("*COALESCE(c2.KamM,c2.Kam)*a.Ahuz/100)")
        << joins
        << QStringLiteral("INNER JOIN ctKam c2 ON (c.Pr=c2.Pr AND c.Tpr=c2.Tpr AND c.Num=c2.Num AND c.Sa=c2.Sa AND "
                          "a.SpTkz=c2.Sp)")
        << source << QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND t.IsSp=1")
        << QStringLiteral("GROUP BY c.Pr,c.Tpr,COALESCE(n.Num,0)+1,c.Sa,c2.Sp;");
    // All the statements go out as one batch, so the same Pr and Tpr values serve both halves.
    query(m_dm.DB, sql, pr, tpr)->ExecSQL();
    // The linked bills' space reports are replaced whole: their items' kept
    // totals are computed once, after both writes.
    DbConnection &c = RequireConnection(m_dm.DB);
    DeleteReportsOfBills(c, QStringLiteral("SELECT DISTINCT Pr,Tpr,Num FROM Tmp_ctDivSp"));
    ExecSql(m_dm.DB, QStringLiteral("INSERT INTO ctDivSp SELECT * FROM Tmp_ctDivSp"));
    KeepReportTotalsOfBillsNow(c);
}

// Produces one bill in each linked contract from the source bill's progress. The shared contract
// and bill datasets are moved from contract to contract for this, so the user's filter and
// position are saved first and put back on success and on failure alike.
void TBills::DistributeToLinkedContracts(const QString &pr, const QString &tpr, int num)
{
    const QString keepTpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    const QString keepFilter = m_dm.Contracts->ContractsFilter;
    QStringList linked;
    {
        auto q = distribution::query(m_dm.DB,
                                     {QStringLiteral("SELECT DISTINCT TprTkz FROM ctTprToTpr WHERE Pr=:Pr AND Tpr=:Tpr "
                                                     "ORDER BY TprTkz")},
                                     pr, tpr);
        q->Open();
        for (bool more = !q->Eof(); more; more = q->Next())
            linked << q->FieldByName(QStringLiteral("TprTkz")).AsString();
    }
    // Cancel comes first, to drop a bill row that a failure left unposted before the datasets are
    // opened again. An empty saved filter falls back to the live contracts.
    const auto restore = [&] {
        m_dm.Tb_HH->Cancel();
        m_dm.Contracts->OpenContracts(keepFilter.isEmpty() ? QStringLiteral("a.Num=0") : keepFilter);
        m_dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), keepTpr);
        OpenBillsDataset(m_dm.Ds_Tpr);
    };
    try {
        // The transaction object belongs to the try block, so it is destroyed before the catch
        // block runs, and restore reads the tables after the transaction has ended.
        DbTransaction t(RequireConnection(m_dm.DB));
        // The order matters: with linked bills 1 to 4 and the fourth in this month, deleting first
        // leaves 3 and the report is written as number 4. Built first, it would be written as 5.
        const QDateTime workMon = DeleteLinkedBillsFrom(pr, tpr, num);
        BuildLinkedExecutionReports(pr, tpr, num);
        m_dm.Contracts->OpenContracts(QStringLiteral("a.Num=0 AND a.Tpr IN (SELECT TprTkz AS Tpr FROM ctTprToTpr WHERE Pr=")
                           + SqlQuoted(pr) + QStringLiteral(" AND Tpr=") + SqlQuoted(tpr) + QLatin1Char(')'));
        for (const QString &contract : linked) {
            // A linked code with no live contract row is not among the opened rows and is passed
            // over without stopping the run.
            if (!m_dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), contract))
                continue;
            OpenBillsDataset(m_dm.Ds_Tpr);
            TNukTable &hh = *m_dm.Tb_HH;
            hh.Append();
            hh.FieldByName(QStringLiteral("WorkMon")).SetAsDateTime(workMon);
            hh.Post();
            // The number is read back after Post, since nothing here sets it. It has to agree with
            // the number the report was written under.
            const int n = int(hh.FieldByName(QStringLiteral("Num")).AsInteger());
            // None of these calls names a contract, so they stay inside the loop, while Tb_Tpr
            // stands on the linked one. The totals come last, after the bill is calculated and
            // marked.
            StartBillProduction(n);
            m_dm.CalculateBill(n, false);
            SetBillProduced(n);
            m_dm.UpdateTotHozMeudkan();
        }
        t.commit();
    } catch (...) {
        // A second failure while restoring is swallowed, so that the rethrow below reports the
        // error that stopped the distribution.
        try {
            restore();
        } catch (...) {
        }
        throw;
    }
    // Reached after the commit; the success message waits until the user's own contract is open
    // again.
    restore();
    m_dm.Ui().ShowMessage(QStringLiteral("הופקו חשבונות לתתי הפרויקט המקושרים"));
}

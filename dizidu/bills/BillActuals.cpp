// TBills: the monthly actual costs that the cash-flow table joins with the
// planned flow (what each bill adds to a resource at its work month, and the
// advances at their payment month), and the budget window's execution
// tables. Project and space lists reach the statements only as quoted codes.
#include "Bills.h"

#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/ExecutionTables.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"

#include <QRegularExpression>

void TBills::BuildDiziduTable(const TExecutionScope &scope, const QString &table, const QDateTime &workMonth)
{
    BuildDiziduExecutionTable(m_dm.DB, scope, table, workMonth);
}

// Points the group dataset at the project of the current Tb_Pr row. It is closed before the filter
// changes and opened only once the key is bound, so call it again after the project row moves.
void TBills::OpenBdgGrp()
{
    TNukTable &grp = *m_dm.Tb_bdgGrp;
    grp.Close();
    grp.SetWhereFilter(QStringLiteral("Pr=:Pr"));
    grp.ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Pr, "Pr"));
    grp.Open();
}

// Creates the temp table and fills it with one row per project, clause and month: what the bills
// added plus the advances. Bad input raises before the table is created.
void TBills::BuildMonthlyActualsTable(const TExecutionScope &scope, const QString &table, bool monthLimit,
                                      const QDateTime &workMonth)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    // The name is spliced into the INSERT, where a bound parameter cannot stand, so one such as
    // "my table" is refused.
    if (!identifier.match(table).hasMatch())
        throw NukError(QStringLiteral("Invalid table name: ") + table);
    if (scope.projects.isEmpty())
        throw NukError(QStringLiteral("No project"));
    CreateTempTable(m_dm.DB, table, QStringLiteral("Pr varchar(10) not null,Sa varchar(10) not null,Mon timestamp(0) not "
                                                   "null,ThisMon float"),
                    QStringLiteral("Pr,Sa,Mon"));
    QString projects;
    // With onePr only the first project counts, even if the list holds more.
    if (scope.onePr) {
        projects = SqlQuoted(scope.projects.first());
    } else {
        QStringList quoted;
        for (const QString &p : scope.projects)
            quoted << SqlQuoted(p);
        projects = quoted.join(QLatin1Char(','));
    }
    const QString inProjects = scope.onePr ? QString(QStringLiteral("=") + projects)
                                           : QString(QStringLiteral(" IN (") + projects + QLatin1Char(')'));
    const QString billProject = QStringLiteral("  WHERE x.Pr") + inProjects;
    const QString advanceProject = QStringLiteral("  AND b.Pr") + inProjects;
    QString billSpace, advanceSpace;
    // The space filter applies to a single project only; with a project list it is ignored and
    // both clauses stay empty.
    if (scope.onePr && scope.filterBySpace) {
        // Advances carry no space: they count only for the general space.
        const QString spaces = IsParenthesized(scope.space) ? QStringLiteral(" IN ") + QuotedSpaceList(scope.space)
                                                            : QStringLiteral("=") + SqlQuoted(scope.space);
        billSpace = QStringLiteral("  AND a.Sp") + spaces;
        // This compares a constant, not a column: space '*' gives '*'='*' and keeps the advances,
        // while space 'A' gives '*'='A' and drops them all.
        advanceSpace = QStringLiteral("  AND '*'") + spaces;
    }
    // Moves a payment date to the 15th of its month at midnight, so 28 March becomes 15 March. The
    // join below compares months exactly, so an advance shares a row with a bill only where
    // WorkMon holds that same value.
    const QString advanceMonth = QStringLiteral("(date_trunc('month',a.MoedTash)+interval '14 days')");
    // The %1 is filled separately for each side with its own month expression; the limit includes
    // workMonth itself.
    const QString month = monthLimit ? QStringLiteral(" AND %1<=") + SqlDateTime(workMonth) : QString();
    // ctHH_Mash_Sp totals are cumulative, so each bill is reduced by the one numbered just before
    // it: totals of 100 in bill 1 and 250 in bill 2 give 100 and 150. A first bill has no
    // predecessor and counts whole. The full join keeps months that have only bills or only
    // advances, hence the COALESCE on both keys and amounts.
    QStringList sql{
        QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (Pr,Sa,Mon,ThisMon)"),
        QStringLiteral("SELECT COALESCE(h.Pr,m.Pr),COALESCE(h.Mash,m.Mash),COALESCE(h.Mon,m.Mon),"
                       "COALESCE(h.ThisMon,0)+COALESCE(m.ThisMon,0) FROM"),
        QStringLiteral("  (SELECT a.Pr,a.Mash,x.WorkMon AS Mon,SUM(COALESCE(a.Tot,0)-COALESCE(b.Tot,0)) AS ThisMon FROM ctHH x"),
        QStringLiteral("   INNER JOIN Tpr t ON (t.Pr=x.Pr AND x.Tpr=t.Tpr AND t.Num=0 AND t.Adish=0)"),
        QStringLiteral("   INNER JOIN ctHH_Mash_Sp a ON (a.Pr=x.Pr AND a.Tpr=x.Tpr AND a.Num=x.Num)"),
        QStringLiteral("   LEFT OUTER JOIN ctHH_Mash_Sp b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sp=b.Sp AND a.Mash=b.Mash AND "
                       "a.Num=(b.Num+1))"),
        billProject + billSpace + (monthLimit ? month.arg(QStringLiteral("x.WorkMon")) : QString()),
        QStringLiteral("   GROUP BY a.Pr,a.Mash,x.WorkMon) h"),
        QStringLiteral("FULL OUTER JOIN"),
        QStringLiteral("  (SELECT a.Pr,b.Mash,") + advanceMonth
            + QStringLiteral(" AS Mon,SUM(a.Tot) AS ThisMon FROM ctMikdamot a INNER JOIN Tpr b ON (a.Pr=b.Pr AND "
                             "a.Tpr=b.Tpr AND a.Num=b.Num) WHERE b.Num=0 AND b.Adish=0 AND b.Mash IS NOT NULL"),
        advanceProject + advanceSpace + (monthLimit ? month.arg(advanceMonth) : QString()),
        QStringLiteral("   GROUP BY a.Pr,b.Mash,") + advanceMonth + QStringLiteral(") m"),
        QStringLiteral("ON (h.Pr=m.Pr AND h.Mash=m.Mash AND h.Mon=m.Mon)"),
        QStringLiteral("WHERE COALESCE(h.Mash,m.Mash) IS NOT NULL AND COALESCE(h.Mon,m.Mon) IS NOT NULL")};
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL = sql;
    q->ExecSQL();
    // Statistics are gathered after the insert, since those of the still empty table would mislead
    // the planner.
    AnalyzeTempTable(m_dm.DB, table);
}

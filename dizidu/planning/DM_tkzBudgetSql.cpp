// TDM_tkz, the budget window's queries: the clause list, its group and
// search filters, the totals row and the group totals, all over the clause
// table that the execution builder fills for the window's work month.
#include "DM_tkz.h"

#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"

#include "business/SearchConditions.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/ExecutionTables.h"
#include "platform/db/Field.h"

namespace {

// The sums of the totals row and of the group totals, by the names of the
// clause table's columns.
QStringList totalsColumns()
{
    // Each sum keeps the name of its column, since arg fills both places of %1. The table must
    // carry the alias a in every query that uses this list.
    QStringList cols;
    for (const char *name : {"Basis", "Shinuyim", "Meudkan", "Hoz", "HozNotar", "HozMekori", "LeloKisuy",
                             "HozWithHityakruyot", "BtzBasis", "BtzHit", "BtzTash", "Allocation", "EikavonAdko",
                             "HafhatotAdko"})
        cols << QStringLiteral("SUM(a.%1) AS %1").arg(QLatin1String(name));
    const QString covered = QStringLiteral("SUM(COALESCE(a.Hoz,0)+COALESCE(a.LeloKisuy,0))");
    // The percentage is worked out from the sums, as row percentages cannot be added: 30 of 100
    // and 10 of 300 make 40 of 400, which is 10 percent. A zero divisor gives NULL and not an
    // error.
    cols << QStringLiteral("CASE WHEN %1=0 THEN NULL ELSE SUM(a.BtzBasis)/%1 END*100 AS AhuzBtz").arg(covered)
         << QStringLiteral("SUM(COALESCE(a.Hoz,0)+COALESCE(a.LeloKisuy,0)-COALESCE(a.Meudkan,0)) AS StiatHoz")
         << QStringLiteral("SUM(COALESCE(a.BtzBasis,0)-COALESCE(a.Allocation,0)) AS StiatBtz");
    return cols;
}

// Columns a saved clause leaves out: sums, differences and the Sug marker come from the query or
// the execution build, not from the user.
const char *const kTotalsNotWritten = "Basis;Shinuyim;Meudkan;Hoz;HozNotar;HozMekori;BtzBasis;BtzHit;BtzTash;AhuzBtz;"
                                      "Allocation;StiatHoz;StiatBtz;LeloKisuy;HozWithHityakruyot;Sug;EikavonAdko;"
                                      "HafhatotAdko;TotHit";

} // namespace

// Adds the picker's choice as a further AND, so the query must already have its WHERE. The alias
// names the table that holds the clause's group.
void TDM_tkz::AddBdgGrpFilter(TQuery &query, const QString &alias)
{
    TNukTable &picker = *m_dm.Tb_bdgGrpWA;
    // A picker that is closed or has no rows sets no limit, just like the row for all groups.
    if (!picker.Active() || picker.IsEmpty())
        return;
    const TField &grp = picker.FieldByName(QStringLiteral("Grp"));
    // "<All>" is the null row; "<Without>" the empty-text row, which means
    // clauses of no group (null), never a group named ''.
    if (grp.IsNull())
        return;
    // The null test above must come first, because a null field may also read as empty text and
    // would then be taken for the choice of no group.
    if (grp.AsString().isEmpty()) {
        query.SQL.Add(QStringLiteral("AND ") + alias + QStringLiteral(".Grp IS NULL"));
        return;
    }
    query.SQL.Add(QStringLiteral("AND ") + alias + QStringLiteral(".Grp=:Grp"));
    query.ParamByName(QStringLiteral("Grp")).SetAsString(grp.AsString());
}

void TDM_tkz::AddBdgSaTextFilter(TQuery &query, const QString &alias)
{
    if (!m_dm.Ui().BudgetSearchDown())
        return;
    const QString text = m_dm.Ui().BudgetSearchText();
    // This condition has no alias because it stands inside the subqueries, where Teur belongs to
    // the line table.
    const QString lines = BuildSearchCondition(QStringLiteral("Teur"), text);
    // A clause stays if the text is found in its description, its remark, or the description of
    // one of its estimate or change lines. The outer brackets hold the ORs together; without them
    // a match would escape the group filter.
    query.SQL.Add(QStringLiteral("AND (") + BuildSearchCondition(alias + QStringLiteral(".Teur"), text)
                  + QStringLiteral(" OR ") + BuildSearchCondition(alias + QStringLiteral(".Rem"), text)
                  + QStringLiteral(" OR ") + alias + QStringLiteral(".Sa IN (SELECT Sa FROM bdgTahshiv WHERE Pr=:Pr AND ")
                  + lines + QStringLiteral(")") + QStringLiteral(" OR ") + alias
                  + QStringLiteral(".Sa IN (SELECT Sa FROM bdgShinuyim WHERE Pr=:Pr AND ") + lines
                  + QStringLiteral("))"));
    query.ParamByName(QStringLiteral("Pr")).SetAsString(currentProject());
}

// Runs when the query text is complete and binds only the parameters it contains, since the
// filters may have added neither. One value serves each name, however often it occurs.
void TDM_tkz::bindFilterParams(TQuery &query)
{
    if (query.SQL.Text().contains(QLatin1String(":Pr")))
        query.ParamByName(QStringLiteral("Pr")).SetAsString(currentProject());
    if (query.SQL.Text().contains(QLatin1String(":Grp")))
        query.ParamByName(QStringLiteral("Grp")).SetAsString(CurrentText(m_dm.Tb_bdgGrpWA, "Grp"));
}

void TDM_tkz::BuildBdgSaSql()
{
    TNukTable &sa = *m_dm.Tb_bdgSa;
    // The list is closed before its query text is replaced and stays closed until the new text and
    // parameters are ready.
    sa.Close();
    const bool detail = m_dm.Ui().BudgetContractDetail();
    sa.SQL.BeginUpdate();
    sa.SQL.Clear();
    sa.SQL.Add(QStringLiteral("SELECT 1 AS Sug,a.Pr,a.Sa,a.SaDisp,a.Teur,a.Rem,a.Basis,a.Shinuyim,a.Meudkan,a.Hoz,"
                              "a.HozNotar,a.HozMekori,a.LeloKisuy,a.BtzBasis,a.BtzHit,a.BtzTash"));
    sa.SQL.Add(QStringLiteral("        ,a.AhuzBtz,a.Allocation,a.Grp,a.MashHH,a.TotHit,a.HozWithHityakruyot"));
    sa.SQL.Add(QStringLiteral("        ,COALESCE(a.Hoz,0)+COALESCE(a.LeloKisuy,0)-COALESCE(a.Meudkan,0) AS StiatHoz"));
    sa.SQL.Add(QStringLiteral("        ,COALESCE(a.BtzBasis,0)-COALESCE(a.Allocation,0) AS StiatBtz"));
    sa.SQL.Add(QStringLiteral("        ,a.EikavonAdko,a.HafhatotAdko"));
    sa.SQL.Add(QStringLiteral("        ,a.SugSevev"));
    sa.SQL.Add(QStringLiteral("FROM TmpTkzTable a"));
    // A condition that is always true lets each filter begin with AND, whether one, both or none
    // is added.
    sa.SQL.Add(QStringLiteral("WHERE 1=1"));
    sa.SQL.EndUpdate();
    AddBdgGrpFilter(sa, QStringLiteral("a"));
    AddBdgSaTextFilter(sa, QStringLiteral("a"));
    if (detail) {
        sa.SQL.BeginUpdate();
        // UNION ALL matches columns by position, so this list must keep the count and order of the
        // first. NULL fills the columns that have no value for a single contract. A column added
        // above needs its partner here.
        sa.SQL.Add(QStringLiteral("UNION ALL"));
        // One row per clause and contract; the execution table keeps the
        // clause as text, so the clause number is cast to meet it. Contracts
        // of no clause ("*") never show.
        sa.SQL.Add(QStringLiteral("SELECT 2 AS Sug,b.Pr,b.Sa,b.SaDisp,c.Teur,NULL,NULL,NULL,NULL,a2.Hoz,")
                   + QStringLiteral("(COALESCE(a2.Hoz,0)+COALESCE(a2.HitAdKo,0)+COALESCE(a2.HitNoteret,0)-"
                                    "COALESCE(a2.TotHaf,0)-COALESCE(a2.HiyuvKbl,0))-(COALESCE(a2.TashHHVal,0)+"
                                    "COALESCE(a2.Mikdamot,0))")
                   + QStringLiteral(",a2.HozMekori,NULL,a2.Basis,a2.Hit,COALESCE(a2.TashHHVal,0)+"
                                    "COALESCE(a2.Mikdamot,0)"));
        // A contract with no Hoz, or a Hoz of 0, gets no percentage, which avoids a division by
        // zero.
        sa.SQL.Add(QStringLiteral("        ,CASE WHEN COALESCE(a2.Hoz,0)=0 THEN NULL ELSE a2.Basis/a2.Hoz*100 END,NULL,"
                                  "b.Grp,NULL,COALESCE(a2.HitAdKo,0)+COALESCE(a2.HitNoteret,0),a2.Hoz+"
                                  "COALESCE(a2.HitAdKo,0)+COALESCE(a2.HitNoteret,0)-COALESCE(a2.TotHaf,0)"));
        sa.SQL.Add(QStringLiteral("        ,NULL"));
        sa.SQL.Add(QStringLiteral("        ,NULL"));
        sa.SQL.Add(QStringLiteral("        ,a2.EikavonAdko,a2.HafhatotAdko"));
        sa.SQL.Add(QStringLiteral("        ,a2.SugSevev"));
        sa.SQL.Add(QStringLiteral("FROM"));
        sa.SQL.Add(QStringLiteral(" bdgTmpBtzTable a2"));
        sa.SQL.Add(QStringLiteral("INNER JOIN"));
        sa.SQL.Add(QStringLiteral("  bdgSa b"));
        sa.SQL.Add(QStringLiteral("ON (a2.Pr=b.Pr AND a2.Sa=CAST(b.Sa AS varchar(10)))"));
        sa.SQL.Add(QStringLiteral("INNER JOIN"));
        sa.SQL.Add(QStringLiteral("  Tpr c"));
        // Without the condition on Num, a contract with several Num rows would be listed once for
        // each of them.
        sa.SQL.Add(QStringLiteral("ON (a2.Pr=c.Pr AND a2.Tpr=c.Tpr AND c.Num=0)"));
        sa.SQL.Add(QStringLiteral("WHERE a2.Sa<>'*' "));
        sa.SQL.EndUpdate();
        // In this half the clause is table b, so both filters apply to it again. A contract is
        // shown because its clause matches; its own description is not searched.
        AddBdgGrpFilter(sa, QStringLiteral("b"));
        AddBdgSaTextFilter(sa, QStringLiteral("b"));
    }
    sa.SQL.Add(QString());
    sa.SQL.Add(QString());
    // The last, empty line is kept for the ordering. It must remain the last one, since an ORDER
    // BY after the union applies to both halves.
    sa.OrederByLineNum = sa.SQL.Count() - 1;
    sa.UnUpdatebleFields = QLatin1String(kTotalsNotWritten);
    sa.UpdateKeyFields = QStringLiteral("Pr;Sa");
    // Two controllers edit one project's budget: a save matches the clause
    // as read, so another's change meanwhile is refused, not overwritten.
    // The list comes from the clause table built when the window last
    // refreshed, so an edit starts from the clause as stored.
    sa.UpdateWhereReadValues = true;
    sa.ReadRowAgain = true;
    // Within one code Sug puts the clause (1) before its contracts (2). This works because the
    // contract rows carry the clause's SaDisp.
    sa.SetIndexFieldNames(detail ? QStringLiteral("Pr;SaDisp;Sug") : QStringLiteral("Pr;SaDisp"));
    bindFilterParams(sa);
    sa.Open();
}

void TDM_tkz::RefreshBdgSa(const QDateTime &workMonth)
{
    // The list reads TmpTkzTable, so it is closed before that table is built anew.
    m_dm.Tb_bdgSa->Close();
    TExecutionScope scope;
    scope.onePr = true;
    scope.projects = {currentProject()};
    // All spaces: the whole project; the combined-spaces row: the spaces
    // chosen for it (none chosen: the whole project); else the one space.
    TNukTable &picker = *m_dm.Tb_SpWA2;
    // A null Sp stands for all spaces. A picker that is closed or empty also leaves the scope at
    // the whole project.
    if (picker.Active() && !picker.IsEmpty() && !picker.FieldByName(QStringLiteral("Sp")).IsNull()) {
        const QString spaces = m_dm.Projects->IsMerubaSpSelected() ? m_dm.Ui().BudgetSelectedSpaces()
                                                         : picker.FieldByName(QStringLiteral("Sp")).AsString();
        if (!spaces.isEmpty()) {
            scope.filterBySpace = true;
            scope.space = spaces;
        }
    }
    // The table has to be filled before the list is opened. The totals row and the group totals
    // read the same table, so they show the figures of the latest build.
    BuildDiziduExecutionTable(m_dm.DB, scope, QStringLiteral("TmpTkzTable"), workMonth);
    BuildBdgSaSql();
}

void TDM_tkz::OpenBdgShk()
{
    TNukTable &shk = *m_dm.Tb_bdgShk;
    shk.Close();
    shk.SQL.BeginUpdate();
    shk.SQL.Clear();
    // Without a GROUP BY the sums give exactly one row, even when the filters leave no clause; the
    // sums are then null. The casts give the placeholder columns a definite type.
    shk.SQL.Add(QStringLiteral("SELECT CAST(NULL AS varchar(10)) AS Pr,CAST(NULL AS integer) AS Sa,"
                               "CAST('1' AS varchar(150)) AS Teur,CAST(NULL AS varchar(250)) AS Rem,"
                               "CAST(NULL AS varchar(10)) AS Grp,")
                + totalsColumns().join(QLatin1Char(',')));
    shk.SQL.Add(QStringLiteral("FROM TmpTkzTable a"));
    shk.SQL.Add(QStringLiteral("WHERE 1=1"));
    shk.SQL.EndUpdate();
    AddBdgGrpFilter(shk);
    AddBdgSaTextFilter(shk);
    shk.SQL.Add(QString());
    // The empty line just added is the ordering's place, as in the clause list.
    shk.OrederByLineNum = shk.SQL.Count() - 1;
    bindFilterParams(shk);
    shk.Open();
}

void TDM_tkz::OpenBdgTkzGrp()
{
    TNukTable &grp = *m_dm.Tb_bdgTkzGrp;
    grp.Close();
    grp.SQL.BeginUpdate();
    grp.SQL.Clear();
    // Project and group come from the clause table and not from bdgGrp. The outer join thus keeps
    // clauses without a group, gathered in a row whose Grp is null.
    grp.SQL.Add(QStringLiteral("SELECT a.Pr AS Pr,a.Grp AS Grp,b.Teur AS Teur,") + totalsColumns().join(QLatin1Char(',')));
    grp.SQL.Add(QStringLiteral("FROM"));
    grp.SQL.Add(QStringLiteral("TmpTkzTable a"));
    grp.SQL.Add(QStringLiteral("LEFT OUTER JOIN"));
    grp.SQL.Add(QStringLiteral("bdgGrp b"));
    grp.SQL.Add(QStringLiteral("ON (a.Pr=b.Pr AND a.Grp=b.Grp)"));
    grp.SQL.Add(QStringLiteral("WHERE 1=1"));
    grp.SQL.EndUpdate();
    AddBdgGrpFilter(grp);
    AddBdgSaTextFilter(grp);
    // Added after the filters, which extend the WHERE and would be invalid behind a GROUP BY.
    grp.SQL.Add(QStringLiteral("GROUP BY a.Pr,a.Grp,b.Teur"));
    grp.SQL.Add(QString());
    grp.OrederByLineNum = grp.SQL.Count() - 1;
    // Rows are saved to bdgGrp although the query reads mainly from the clause table, because the
    // editable description is kept there.
    grp.SetTableName(QStringLiteral("bdgGrp"));
    grp.SetTableNameForOrderBy(QStringLiteral("-1"));
    grp.UpdateKeyFields = QStringLiteral("Pr;Grp");
    grp.UpdateWhereReadValues = true;
    grp.ReadRowAgain = true;
    bindFilterParams(grp);
    grp.Open();
    // Only a group's description may be typed here.
    QStringList notWritten;
    // The fields exist only once the query is open, hence the loop after Open. It starts at 3 to
    // spare Pr, Grp and Teur, the first three columns of the SELECT; moving them would lock the
    // wrong ones.
    for (int i = 3; i < grp.FieldCount(); ++i) {
        grp.Fields(i).ReadOnly = true;
        notWritten << grp.Fields(i).FieldName();
    }
    // ReadOnly stops typing in the sums, and this list also keeps them out of the saved row.
    grp.UnUpdatebleFields = notWritten.join(QLatin1Char(';'));
}

// TDM: the levels summary beside the item views: a tree of buildings,
// chapters and sub-chapters with the contract and executed amounts (or the
// cost analysis and its loading), built into session tables, and the
// summary dataset over the open part of the tree.
#include "Analyses.h"
#include "Projects.h"
#include "DM.h"
#include "ExecutionMatrixPages.h"

#include "CurrentRow.h"

#include "ContractsUi.h"
#include "ItemCodes.h"

#include "business/BoundSelect.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"

namespace {

// PostgreSQL's to_regclass gives NULL for a name it cannot resolve instead of raising an error, so
// a missing table becomes a plain 0. The pg_temp prefix limits the lookup to this session's
// temporary schema, so a permanent table of the same name does not count as built.
bool sessionTableExists(TDatabase *db, const QString &name)
{
    return SelectInteger(db, QStringLiteral("SELECT CASE WHEN to_regclass(") + SqlQuoted(QString(QStringLiteral("pg_temp.") + name))
                                 + QStringLiteral(") IS NULL THEN 0 ELSE 1 END AS Result"))
           == 1;
}

// The columns that tell one summary row from another. Sug leads because a roll-up row repeats the
// codes of the rows below it: without Sug, a chapter total and a sub-chapter of that chapter whose
// code is blank would have the same key.
const QString kLevelKey = QStringLiteral("Sug,Mivne,Prk,TatPrk");

// The descriptions of the rows of a summary table, each level looked up on
// its own (a building only when the contract has a building level; the
// pseudo building of a contract without one has no description).
void describeLevels(TDatabase *db, const QString &table, bool withMivne, const QString &pr, const QString &tpr)
{
    const QString t = table;
    // The NULL is cast to the type of the Teur column so that the branches of the CASE in the
    // update agree on a type.
    const QString mivne = withMivne ? QStringLiteral("(SELECT a.Teur FROM ctMivnim a WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND "
                                                     "a.Num=0 AND a.Mivne=%1.Mivne)")
                                          .arg(t)
                                    : QStringLiteral("CAST(NULL AS varchar(50))");
    // Runs over all three levels at once, so the roll-up rows must already be in the table. A code
    // with no matching description row gets a NULL Teur, because a scalar subquery without a row
    // yields NULL. The descriptions come from Num=0, the live version. The table name goes in as
    // text while Pr and Tpr are bound.
    ExecBound(db,
              QStringLiteral("UPDATE %1 SET Teur=CASE WHEN %1.Sug=1 THEN %2"
                             " WHEN %1.Sug=2 THEN (SELECT b.Teur FROM ctPrk b WHERE b.Pr=:Pr AND b.Tpr=:Tpr AND b.Num=0"
                             " AND b.Mivne=%1.Mivne AND b.Prk=%1.Prk)"
                             " ELSE (SELECT c.Teur FROM ctTatPrk c WHERE c.Pr=:Pr AND c.Tpr=:Tpr AND c.Num=0"
                             " AND c.Mivne=%1.Mivne AND c.Prk=%1.Prk AND c.TatPrk=%1.TatPrk) END")
                  .arg(t, mivne),
              {{QStringLiteral("Pr"), pr}, {QStringLiteral("Tpr"), tpr}});
}

// Totals box, and the one building row of a contract without buildings
// opened so that its chapters are listed.
void finishSummary(TDM &dm, TContractsUi &ui, const QString &table)
{
    // Only the building rows are added. Chapters and sub-chapters hold the same amounts again, so
    // a sum over the whole table would count each item three times.
    const double total =
        SelectFloat(dm.DB, QStringLiteral("SELECT SUM(Tot) as Result FROM ") + table + QStringLiteral(" WHERE Sug=1"));
    ui.ShowSummaryTotal(FormatFloatPattern(QStringLiteral("#,###"), total));
    // treeSql leaves the building row out of the list in this case, yet its chapter branch still
    // joins to a building with Meforat=1. If the flag were not set here the tree would come up
    // empty, and there would be no row on which the user could open it.
    if (!dm.GetWithMivne())
        ExecSql(dm.DB, QStringLiteral("UPDATE ") + table + QStringLiteral(" SET Meforat=1 WHERE Sug=1"));
}

// The open part of the tree: buildings (only with a building level), the
// chapters of open buildings and the sub-chapters of open chapters of open
// buildings.
QStringList treeSql(const QString &table, bool withMivne, const std::function<QString(const QString &)> &columns)
{
    // The SELECTs are joined by UNION, so they must keep the same number and order of columns; the
    // columns callback adds each view's own fields and receives the alias prefix of the branch. M1
    // carries the open flag on building rows and M2 on chapter rows, with 0 elsewhere. Num is the
    // code of the row's own level.
    QStringList sql;
    if (withMivne)
        sql << QStringLiteral("SELECT Meforat,Sug,Mivne as Mivne,Prk as Prk,TatPrk as TatPrk,Meforat as M1,"
                              "Cast(0 as int) as M2, Mivne as Num, Teur, Tot")
                   + columns(QString())
            << QStringLiteral("FROM ") + table + QStringLiteral(" WHERE Sug=1") << QStringLiteral("  UNION ");
    // The chapter branch pairs an open building a with its chapters b. The sub-chapter branch asks
    // for an open chapter c and also an open building e: if building 1 is closed while its chapter
    // 02 still has Meforat=1, neither the chapter nor its sub-chapters are listed, and opening the
    // building again brings both back. The last entry of the list is kept free for openTree.
    sql << QStringLiteral("SELECT b.Meforat,b.Sug,b.Mivne as Mivne,b.Prk as Prk,b.TatPrk as TatPrk,Cast(0 as int) as "
                          "M1,b.Meforat as M2, b.Prk as Num, b.Teur, b.Tot")
               + columns(QStringLiteral("b."))
        << QStringLiteral(" FROM %1 a INNER JOIN %1 b ON (a.Mivne=b.Mivne AND a.Meforat=1 AND b.Sug=2 AND a.Sug=1)")
               .arg(table)
        << QStringLiteral("  UNION ")
        << QStringLiteral("SELECT d.Meforat,d.Sug,d.Mivne as Mivne,d.Prk as Prk,d.TatPrk as TatPrk,Cast(0 as int) as "
                          "M1,Cast(0 as int) as M2, d.TatPrk as Num, d.Teur, d.Tot")
               + columns(QStringLiteral("d."))
        << QStringLiteral(" FROM %1 c INNER JOIN %1 e ON (e.Mivne=c.Mivne AND e.Meforat=1 AND c.Sug=2 AND e.Sug=1) "
                          "INNER JOIN %1 d ON (c.Mivne=d.Mivne AND c.Prk=d.Prk AND c.Meforat=1 AND d.Sug=3 AND c.Sug=2)")
               .arg(table)
        << QString();
    return sql;
}

// Leaves the dataset closed with the new statement in place. The callers set display formats and
// grid columns first and then call Open themselves.
void openTree(TNukTable *ds, const QString &table, const QStringList &sql)
{
    // One dataset serves both summaries, so it may still be open on the other one's statement and
    // is closed before that is replaced.
    ds->Close();
    ds->ConstSQL = true;
    ds->SetTableName(table);
    ds->SetTableNameForOrderBy(QStringLiteral("-1"));
    ds->SQL.Assign(sql);
    // Points at the last entry of the list, which treeSql adds for this purpose. With a building
    // level the list has 9 entries and the index is 8; without it, 6 entries and index 5. A line
    // added after that entry in treeSql would break this.
    ds->OrederByLineNum = int(sql.size()) - 1;
    ds->SetIndexFieldNames(QStringLiteral("Mivne;Prk;TatPrk"));
}

} // namespace

// ---------------------------------------------------------------- BoQ summary

void TAnalyses::BuildSikumKK(bool force)
{
    // The table is filled from the bottom up: sub-chapters from the items, chapters from the
    // sub-chapters, buildings from the chapters. The descriptions and the total come last because
    // they need the rows of every level.
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    const int bill = m_dm.m_ui.SelectedBillNumber();
    const bool bySpace = m_dm.IsSpaceContract();
    QString base;
    AddCondition(base, QStringLiteral("a.Num=0"));
    AddCondition(base, QStringLiteral("a.Pr=") + SqlQuoted(pr));
    AddCondition(base, QStringLiteral("a.Tpr=") + SqlQuoted(tpr));
    QString where = base;
    // The conditions are written against the aliases k and c, which the space form of the query
    // below gives to ctKam and tkzSp. Renaming an alias there means changing it here too.
    const QString spaces = spaceConditions(QStringLiteral("k"), QStringLiteral("c"));
    if (!spaces.isEmpty())
        AddCondition(where, spaces);
    // Everything the amounts are selected by goes into the key. The separator character keeps
    // neighbouring values apart: bill 1 with contract 23 and bill 12 with contract 3 would
    // otherwise both read 123.
    const QString key = where + QChar(0x1f) + QString::number(bill) + QChar(0x1f) + tpr + QChar(0x1f) + pr;
    // An unchanged key is not enough once m_sikumItemsWritten is raised: the selection is then the
    // same, but the amounts behind it may not be.
    if (!force && key == m_sikumKey && !m_sikumItemsWritten)
        return;
    // The old key goes before the table is recreated. If it stayed and the build for another bill
    // failed halfway, a return to the old bill would match the key and show a half-built table.
    m_sikumKey.clear();
    m_sikumItemsWritten = false;

    // Meforat is not filled by the inserts below, so new rows start with NULL, which fails the
    // Meforat=1 test of treeSql and counts as closed. A rebuild therefore folds the tree again.
    CreateTempTable(m_dm.DB, QStringLiteral("TmpSikumKK"),
                    QStringLiteral("Sug int,Mivne varchar(10),Prk varchar(10),TatPrk varchar(10),Teur varchar(50),"
                                   "Meforat int,Tot float,BtzMon float,BtzTot float,TotM float"),
                    kLevelKey);

    // These expressions cut the level codes out of the item code. The same strings are used in the
    // SELECT list and in GROUP BY, since PostgreSQL accepts them ungrouped in neither place unless
    // they agree.
    const QString m = m_dm.SqlMivnePart(QStringLiteral("a.Sa")), p = m_dm.SqlPrkPart(QStringLiteral("a.Sa")),
                  t = m_dm.SqlTatPrkPart(QStringLiteral("a.Sa"));
    const auto amount = [this](const QString &quantity) { return m_dm.SqlAmount(quantity, QStringLiteral("a.prc")); };
    const QString s = QString::number(bill);
    // Executed to date: the report of bill S, else the latest earlier one.
    const QString toDate = amount(QStringLiteral("CASE WHEN b3.Kam Is Null THEN b2.Kam*COALESCE(b2.BtzHelki,100) ELSE "
                                                 "b3.Kam*COALESCE(b3.BtzHelki,100) END/100"));
    // Executed before the bill, from the earlier report alone; a missing BtzHelki counts as 100
    // percent. If bill 3 reports 10 units at 50 percent and the report before it 4 units in full,
    // the quantities are 5 to date and 4 before, so the month is worth one unit's price. Without a
    // report for bill 3 both sides use b2 and the month is 0.
    const QString before = amount(QStringLiteral("b2.Kam*COALESCE(b2.BtzHelki,100)/100"));
    const QString contractQuantity = bySpace ? QStringLiteral("k.Kam") : QStringLiteral("a.Kam");
    // The control quantity falls back to the contract quantity wherever none is stored, so TotM
    // covers every item that Tot covers.
    const QString controlQuantity = bySpace ? QStringLiteral("COALESCE(k.KamM,k.Kam)") : QStringLiteral("COALESCE(a.KamM,a.Kam)");
    // The insert goes by position, so the order here must follow its column list: contract, to
    // date, month, control. DoSikum cast to int is a factor of 1 or 0 that drops items not counted
    // in the total. The month's two sums are wrapped in COALESCE because one NULL would make the
    // whole difference NULL.
    QStringList sql{QStringLiteral("INSERT INTO TmpSikumKK (Sug,Mivne,Prk,TatPrk,Tot,BtzTot,BtzMon,TotM)"),
                    QStringLiteral("SELECT 3,") + m + QLatin1Char(',') + p + QLatin1Char(',') + t + QStringLiteral(",SUM(")
                        + amount(contractQuantity) + QStringLiteral("*CAST(a.DoSikum as int)) as Tot"),
                    QStringLiteral("      ,SUM(") + toDate + QStringLiteral(") as AlutBtz"),
                    QStringLiteral("      ,SUM(COALESCE(") + toDate + QStringLiteral(",0))"),
                    QStringLiteral("      -SUM(COALESCE(") + before + QStringLiteral(",0)) as AlutBtzThisMon"),
                    QStringLiteral("      ,SUM(") + amount(controlQuantity) + QStringLiteral("*CAST(a.DoSikum as int)) as TotM")};
    // The subquery b finds the number of the last report before the bill, b2 fetches that report
    // and b3 the bill's own. With reports 1, 2 and 4, bill 4 gets b2=2 and b3=4; bill 5 gets b2=4
    // and no b3. Outer joins keep items that have no report. In a space contract the match is per
    // space as well, otherwise each space would pick up the reports of all the others.
    if (bySpace)
        sql << QStringLiteral("FROM") << QStringLiteral("  ctKK a") << QStringLiteral("LEFT OUTER JOIN")
            << QStringLiteral("  ctKam k") << QStringLiteral("ON (a.Pr=k.Pr AND a.Tpr=k.Tpr AND a.Sa=k.Sa AND a.Num=k.Num)")
            << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  tkzSp c") << QStringLiteral("ON (k.Pr=c.Pr AND k.Sp=c.Sp)")
            << QStringLiteral("LEFT OUTER JOIN")
            << QStringLiteral("   (SELECT Pr,Tpr,Sa,Sp,MAX(Num) as Num FROM ctDivSp WHERE Num<") + s
                   + QStringLiteral(" GROUP BY Pr,Tpr,Sa,Sp) b")
            << QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa AND k.Sp=b.Sp)") << QStringLiteral("LEFT OUTER JOIN")
            << QStringLiteral("   ctDivSp b2")
            << QStringLiteral("ON (a.Pr=b2.Pr AND a.Tpr=b2.Tpr AND a.Sa=b2.Sa AND k.Sp=b2.Sp AND b.Num=b2.Num)")
            << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("   ctDivSp b3")
            << QStringLiteral("ON (a.Pr=b3.Pr AND a.Tpr=b3.Tpr AND a.Sa=b3.Sa AND k.Sp=b3.Sp AND b3.Num=") + s
                   + QLatin1Char(')');
    else
        sql << QStringLiteral("FROM ctKK a") << QStringLiteral("LEFT OUTER JOIN")
            << QStringLiteral("   (SELECT Pr,Tpr,Sa,MAX(Num) as Num FROM ctDiv WHERE Num<") + s
                   + QStringLiteral(" GROUP BY Pr,Tpr,Sa) b")
            << QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa)") << QStringLiteral("LEFT OUTER JOIN")
            << QStringLiteral("   ctDiv b2") << QStringLiteral("ON (a.Pr=b2.Pr AND a.Tpr=b2.Tpr AND a.Sa=b2.Sa AND b.Num=b2.Num)")
            << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("   ctDiv b3")
            << QStringLiteral("ON (a.Pr=b3.Pr AND a.Tpr=b3.Tpr AND a.Sa=b3.Sa AND b3.Num=") + s + QLatin1Char(')');
    // Extends the FROM clause, so it has to come after the last join above and before WHERE.
    m_dm.AddLevelJoins(sql, QStringLiteral("a"));
    sql << QStringLiteral("WHERE ") + where << QStringLiteral("GROUP BY ") + m + QLatin1Char(',') + p + QLatin1Char(',') + t;
    ExecSql(m_dm.DB, sql.join(QLatin1Char('\n')));

    const QString rollUp = QStringLiteral("INSERT INTO TmpSikumKK (Sug,Mivne,Prk,TatPrk,Tot,BtzTot,BtzMon,TotM) ");
    // Has no Sug condition because the table holds nothing but sub-chapter rows at this moment. It
    // must therefore run before the building insert, and once only.
    ExecSql(m_dm.DB, rollUp + QStringLiteral("SELECT 2,Mivne,Prk,'',SUM(Tot),SUM(BtzTot),SUM(BtzMon),SUM(TotM) FROM "
                                        "TmpSikumKK GROUP BY Mivne,Prk"));
    // By now the table holds two levels, so the chapters are picked out. Sub-chapters of 100 and
    // 50 give a chapter of 150 and a building of 150; without the condition the building would
    // show 300.
    ExecSql(m_dm.DB, rollUp + QStringLiteral("SELECT 1,Mivne,'','',SUM(Tot),SUM(BtzTot),SUM(BtzMon),SUM(TotM) FROM "
                                        "TmpSikumKK WHERE Sug=2 GROUP BY Mivne"));
    describeLevels(m_dm.DB, QStringLiteral("TmpSikumKK"), m_dm.GetWithMivne(), pr, tpr);
    finishSummary(m_dm, m_dm.m_ui, QStringLiteral("TmpSikumKK"));
    // Remembered once built: a failed build is built again next time.
    m_sikumKey = key;
}

void TAnalyses::OpenSikumKK()
{
    // Chooses what 100 percent means in the last column: the control quantities or the contract
    // quantities, both at the contract price.
    const QString basis = m_dm.m_ui.SummaryPercentOfControl() ? QStringLiteral("TotM") : QStringLiteral("Tot");
    // A base of zero or NULL gives an empty percentage instead of a division error. An executed
    // amount of 30 on a base of 120 gives 25.
    const auto columns = [&basis](const QString &a) {
        return QStringLiteral("\n               ,%1BtzMon as Prm1,%1BtzTot as Prm2 "
                              "\n               ,CASE WHEN COALESCE(%1%2,0)=0 THEN NULL ELSE %1BtzTot/%1%2*100 END as Prm3 ")
            .arg(a, basis);
    };
    openTree(m_dm.Tb_SikumKK, QStringLiteral("TmpSikumKK"), treeSql(QStringLiteral("TmpSikumKK"), m_dm.GetWithMivne(), columns));
    // The executed columns are only hidden here; the fields stay in the query, so the dataset
    // keeps the same field names in every view.
    if (m_dm.m_ui.BoQTabActive()) {
        for (const char *f : {"Prm1", "Prm2", "Prm3"})
            m_dm.m_ui.SetSummaryColumn(QLatin1String(f), false, QString());
    } else {
        // OpenSikumBpraz sets two decimals on this same field, so the format has to be set again
        // whenever this summary is opened.
        m_dm.Tb_SikumKK->FieldByName(QStringLiteral("Prm1")).DisplayFormat = QStringLiteral("#,##0");
        m_dm.m_ui.SetSummaryColumn(QStringLiteral("Prm1"), true, QStringLiteral("החודש"));
        m_dm.m_ui.SetSummaryColumn(QStringLiteral("Prm2"), true, QStringLiteral("מצטבר"));
        m_dm.m_ui.SetSummaryColumn(QStringLiteral("Prm3"), true, QStringLiteral("%מצטבר"));
    }
    m_dm.Tb_SikumKK->Open();
}

// ---------------------------------------------------------------- cost-analysis summary

void TAnalyses::BuildSikumBpraz(bool force)
{
    // Reuse is decided by the existence of the table alone, with no key as in BuildSikumKK. After
    // a change of contract, space filter or quantity basis the caller has to pass force.
    if (!force && sessionTableExists(m_dm.DB, QStringLiteral("TmpSikumBpraz")))
        return;
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    const int basis = m_dm.m_ui.CostAnalysisQuantityBasis();
    // A basis outside 0 to 2 means no usable choice: the expression of the previous build is kept,
    // or that of basis 0 when there has been none.
    const QString q = basis >= 0 && basis <= 2 ? bprazQuantity(basis)
                                               : (m_sikumBprazQuantity.isEmpty() ? bprazQuantity(0) : m_sikumBprazQuantity);
    m_sikumBprazQuantity = q;
    bool rebuilt = false;
    ensureBprazQuantities(rebuilt);

    QString where;
    AddCondition(where, QStringLiteral("a.Num=0"));
    AddCondition(where, QStringLiteral("a.Pr=") + SqlQuoted(pr));
    AddCondition(where, QStringLiteral("a.Tpr=") + SqlQuoted(tpr));
    const QString spaces = spaceConditions(QStringLiteral("k"), QStringLiteral("c"));
    if (!spaces.isEmpty())
        AddCondition(where, spaces);

    CreateTempTable(m_dm.DB, QStringLiteral("TmpSikumBpraz"),
                    QStringLiteral("Sug int,Mivne varchar(10),Prk varchar(10),TatPrk varchar(10),Teur varchar(50),"
                                   "Meforat int,Tot float,Prm1 float,Prm2 float"),
                    kLevelKey);
    const QString m = m_dm.SqlMivnePart(QStringLiteral("a.Sa")), p = m_dm.SqlPrkPart(QStringLiteral("a.Sa")),
                  t = m_dm.SqlTatPrkPart(QStringLiteral("a.Sa"));
    // Prm2 is the amount after loading. A cost of 200 with BprazFac 15 becomes 230, and a missing
    // factor counts as 0. The inner join leaves out items that have no row in TempTkzKamSp.
    QStringList sql{QStringLiteral("INSERT INTO TmpSikumBpraz (Sug,Mivne,Prk,TatPrk,Tot,Prm2)"),
                    QStringLiteral("SELECT  3,") + m + QLatin1Char(',') + p + QLatin1Char(',') + t,
                    QStringLiteral(",SUM(z.PrcBp*") + q + QStringLiteral(") as AlutBp"),
                    QStringLiteral(",SUM(z.PrcBp*") + q + QStringLiteral("*(100+COALESCE(a.BprazFac,0))/100) as AlutWithFac"),
                    QStringLiteral("FROM"), QStringLiteral("   ctKK a"), QStringLiteral("INNER JOIN"),
                    QStringLiteral("   TempTkzKamSp k"), QStringLiteral("ON (a.Pr=k.Pr AND a.Tpr=k.Tpr AND a.Sa=k.Sa)")};
    if (m_dm.IsSpaceContract())
        sql << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  tkzSp c") << QStringLiteral("ON (c.Pr=k.Pr AND c.Sp=k.Sp)");
    // The analysis lines are summed per item before the join. Joined line by line, they would
    // repeat the quantity row once for every line. An item without an analysis gets a NULL cost
    // and adds nothing to the sums.
    sql << QStringLiteral("LEFT OUTER JOIN")
        << QStringLiteral("  (SELECT Pr,Tpr,Sa,SUM(Kam*Prc) as PrcBp,SUM(COALESCE(UpdatedKam,Kam)*COALESCE(UpdatedPrc,Prc))"
                          " as UpdatedPrcBp,MAX(UpdatedKam) as UpdatedKam,MAX(UpdatedPrc) as UpdatedPrc,MAX(Rem) as Rem "
                          "FROM ctBpraz GROUP BY Pr,Tpr,Sa) z")
        << QStringLiteral("ON (a.Pr=z.Pr AND a.Tpr=z.Tpr AND a.Sa=z.Sa)") << QStringLiteral("WHERE ") + where
        << QStringLiteral("GROUP BY ") + m + QLatin1Char(',') + p + QLatin1Char(',') + t;
    ExecSql(m_dm.DB, sql.join(QLatin1Char('\n')));
    const QString rollUp = QStringLiteral("INSERT INTO TmpSikumBpraz (Sug,Mivne,Prk,TatPrk,Tot,Prm2) ");
    // The order matters as in BuildSikumKK: this insert relies on finding sub-chapter rows only,
    // and the next one picks out the chapters.
    ExecSql(m_dm.DB, rollUp + QStringLiteral("SELECT 2,Mivne,Prk,'',SUM(Tot),SUM(Prm2) FROM TmpSikumBpraz GROUP BY Mivne,Prk"));
    ExecSql(m_dm.DB, rollUp
                    + QStringLiteral("SELECT 1,Mivne,'','',SUM(Tot),SUM(Prm2) FROM TmpSikumBpraz WHERE Sug=2 GROUP BY Mivne"));
    describeLevels(m_dm.DB, QStringLiteral("TmpSikumBpraz"), m_dm.GetWithMivne(), pr, tpr);
    finishSummary(m_dm, m_dm.m_ui, QStringLiteral("TmpSikumBpraz"));
    // Worked out after the roll-ups, from each row's own sums, because percentages cannot be added
    // up. Sub-chapters going from 100 to 110 and from 300 to 300 give a chapter of 400 to 410,
    // which is 2.5 percent and not the average of 10 and 0. Rows without a cost keep a NULL
    // percentage.
    ExecSql(m_dm.DB, QStringLiteral("UPDATE TmpSikumBpraz SET Prm1=(COALESCE(Prm2,0)-Tot)/Tot*100 WHERE COALESCE(Tot,0)<>0"));
}

void TAnalyses::OpenSikumBpraz()
{
    // Prm3 has no meaning in this view but is still selected, as a typed NULL, so that both
    // summaries offer the same three fields; its column is hidden below.
    const auto columns = [](const QString &a) {
        return QStringLiteral(",%1Prm1,%1Prm2,CAST(Null as float) as Prm3").arg(a);
    };
    openTree(m_dm.Tb_SikumKK, QStringLiteral("TmpSikumBpraz"),
             treeSql(QStringLiteral("TmpSikumBpraz"), m_dm.GetWithMivne(), columns));
    m_dm.Tb_SikumKK->FieldByName(QStringLiteral("Prm1")).DisplayFormat = QStringLiteral("#,##0.00");
    m_dm.m_ui.SetSummaryColumn(QStringLiteral("Prm1"), true, QStringLiteral("% העמסה"));
    m_dm.m_ui.SetSummaryColumn(QStringLiteral("Prm2"), true, QStringLiteral("לאחר העמסה"));
    m_dm.m_ui.SetSummaryColumn(QStringLiteral("Prm3"), false, QString());
    m_dm.Tb_SikumKK->Open();
}

// ---------------------------------------------------------------- summary events

void TAnalyses::Tb_SikumKKBeforeEdit(TDataSet &dataSet)
{
    // The abort cancels the edit before it starts. Outside the cost analysis the row shows
    // computed amounts with nothing behind them to write to.
    if (!m_dm.m_ui.CostAnalysisTabActive())
        throw NukAbort();
    dataSet.FieldByName(QStringLiteral("Prm1")).ReadOnly = false;
}

// Spreads the percentage typed on one summary row over all the live items below it: a building row
// covers its chapters, a chapter row its sub-chapters.
void TAnalyses::Tb_SikumKKAfterPost(TDataSet &dataSet)
{
    if (!m_dm.m_ui.CostAnalysisTabActive())
        return;
    const QString mivne = dataSet.FieldByName(QStringLiteral("Mivne")).AsString();
    const QString prk = dataSet.FieldByName(QStringLiteral("Prk")).AsString();
    const QString tatPrk = dataSet.FieldByName(QStringLiteral("TatPrk")).AsString();
    // The live items only: frozen versions keep the loading they were
    // frozen with.
    QString sql = QStringLiteral("UPDATE ctKK SET BprazFac=:Fac WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
    // Each code present on the row narrows the update further. Building 01 with chapter 02 gives
    // two conditions and reaches every sub-chapter of that chapter. Without a building level the
    // row's building code is only a placeholder, so it is not compared.
    if (m_dm.GetWithMivne() && !mivne.isEmpty())
        sql += QStringLiteral(" AND ") + m_dm.SqlMivnePart(QStringLiteral("Sa")) + QLatin1Char('=') + SqlQuoted(mivne);
    if (!prk.isEmpty())
        sql += QStringLiteral(" AND ") + m_dm.SqlPrkPart(QStringLiteral("Sa")) + QLatin1Char('=') + SqlQuoted(prk);
    if (!tatPrk.isEmpty())
        sql += QStringLiteral(" AND ") + m_dm.SqlTatPrkPart(QStringLiteral("Sa")) + QLatin1Char('=') + SqlQuoted(tatPrk);
    // A cleared percentage is written as a NULL of type double rather than 0; the summary reads
    // that as no loading through its COALESCE.
    const TField &fac = dataSet.FieldByName(QStringLiteral("Prm1"));
    ExecBound(m_dm.DB, sql,
              {{QStringLiteral("Fac"), fac.IsNull() ? QVariant(QMetaType(QMetaType::Double)) : QVariant(fac.AsFloat())},
               {QStringLiteral("Pr"), CurrentText(m_dm.Tb_Tpr, "Pr")},
               {QStringLiteral("Tpr"), CurrentText(m_dm.Tb_Tpr, "Tpr")}});
    // The open rows were read before the update, so the dataset is closed, and the scroll handler
    // then brings the item view in line with the row.
    m_dm.Tb_Bpraz->Close();
    Tb_SikumKKAfterScroll(dataSet);
}

void TAnalyses::Tb_SikumKKAfterScroll(TDataSet &dataSet)
{
    // The codes are stored before anything else because both ways of following the row, locating
    // and refreshing, come after them.
    m_dm.Projects->SummaryMivne = CurrentText(&dataSet, "Mivne");
    m_dm.Projects->SummaryPrk = CurrentText(&dataSet, "Prk");
    m_dm.Projects->SummaryTatPrk = CurrentText(&dataSet, "TatPrk");
    TDataSet *items = m_dm.m_ui.CurrentGridDataset();
    if (items && items->Active() && m_dm.m_ui.SummaryLocates()) {
        // The item view's own scroll handling stays out of the locate.
        auto handler = std::move(items->AfterScroll);
        // A moved-from std::function is left in an unspecified state, so it is emptied explicitly
        // before the locate can call it.
        items->AfterScroll = nullptr;
        // Puts the handler back on every way out, including the return below and an exception from
        // the locate. It holds references, so it is declared after handler and is destroyed before
        // it.
        struct Restore {
            TDataSet &ds;
            TDataSet::Event &h;
            ~Restore() { ds.AfterScroll = std::move(h); }
        } restore{*items, handler};
        // The joined codes are the beginning of the item codes under the row: 01 and 02 give 0102,
        // and the partial-key locate stops at an item whose Sa starts with that. A chapter row
        // thus leads to an item of the chapter without naming a sub-chapter.
        const QString level = m_dm.Projects->SummaryMivne + m_dm.Projects->SummaryPrk + m_dm.Projects->SummaryTatPrk;
        // The matrices show a page of their items: the level's first item
        // may be on another.
        if (items == m_dm.Tb_DivSp)
            TExecutionMatrixPages::GoToPageOf(m_dm, QStringLiteral("Sa"), level);
        else if (items == m_dm.Tb_KamInSp)
            TExecutionMatrixPages::GoToPageOf(m_dm, QStringLiteral("Sa"), level, false, TItemMatrix::Boq);
        items->Locate(QStringLiteral("Sa"), level, loPartialKey);
        return;
    }
    // Reached when the item view is closed, absent or not meant to follow by locating; it is then
    // refreshed for the stored codes instead.
    m_dm.m_ui.RefreshActiveGridDataset();
    m_dm.m_ui.RepaintSummaryGrid();
}

// The sign shows what a click would do: minus on an open building, plus on a closed one. The level
// is checked because chapters and sub-chapters carry M1=0 and would otherwise show a plus that
// does not belong to them.
void TAnalyses::Tb_SikumKKM1GetText(TField &sender, QString &text, bool)
{
    text.clear();
    TDataSet &ds = *sender.DataSet();
    if (ds.FieldByName(QStringLiteral("Sug")).AsInteger() == 1)
        text = sender.AsInteger() != 0 ? QStringLiteral("-") : QStringLiteral("+");
}

// The same for chapters. Sub-chapters have nothing below them and get no sign from either handler.
void TAnalyses::Tb_SikumKKM2GetText(TField &sender, QString &text, bool)
{
    text.clear();
    TDataSet &ds = *sender.DataSet();
    if (ds.FieldByName(QStringLiteral("Sug")).AsInteger() == 2)
        text = sender.AsInteger() != 0 ? QStringLiteral("-") : QStringLiteral("+");
}

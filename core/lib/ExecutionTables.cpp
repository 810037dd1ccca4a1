/*
 * Fills two session tables with one INSERT ... SELECT each, leaving the sums to the database.
 * BuildDiziduExecutionTable first has BuildResourceExecutionTable fill bdgTmpBtzTable and then
 * reads that table by name in its own statement, so both steps need the same database session and
 * this order. Both turn the scope into filter text and send the statement through run, which binds
 * one fixed set of parameter names. Table names, project lists and space lists become part of the
 * SQL text, while a single project, a single space and the dates are bound as values.
 */
#include "ExecutionTables.h"

#include "DateHelpers.h"
#include "QuantityTables.h"
#include "QueryFactory.h"
#include "SqlLiterals.h"
#include "core/data/SpeedQuery.h"
#include "platform/base/NukError.h"

namespace {

// The result goes unquoted into the SQL text. An empty name, or one with a dot, which PostgreSQL
// would read as schema and table, throws before any table is created.
QString tableNameOf(const QString &table)
{
    const QString name = PgTableName(QLatin1Char('#') + table);
    if (name.isEmpty() || name.contains(QLatin1Char('.')))
        throw NukError(QStringLiteral("Invalid session table name"));
    return name;
}

// Gives the inside of an IN list: the codes A and B become 'A','B', and the callers add the
// brackets. The codes enter the text instead of being bound, so each one passes through SqlQuoted.
QString projectList(const QStringList &projects)
{
    // PostgreSQL rejects IN (), so an empty list stops here with a clear message instead of a
    // syntax error from the database.
    if (projects.isEmpty())
        throw NukError(QStringLiteral("No project given"));
    QStringList quoted;
    for (const QString &p : projects)
        quoted << SqlQuoted(p);
    return quoted.join(QLatin1Char(','));
}

// The rows of one sub-select (alias a, its space column spaceColumn).
QString scopeFilter(const TExecutionScope &s, const QString &lead, const QString &spaceColumn)
{
    // A list of projects ignores the space filter altogether; only a one-project scope is narrowed
    // by space. lead is WHERE or AND, depending on whether the sub-select already has conditions
    // of its own.
    if (!s.onePr)
        return lead + QStringLiteral("a.Pr IN (") + projectList(s.projects) + QLatin1Char(')');
    QString f = lead + QStringLiteral("a.Pr=:Pr");
    if (s.filterBySpace) {
        // Rows without a space column cannot match a requested space, so a false condition empties
        // their sub-select and the statement keeps its shape. A bracketed space list goes into the
        // text because one parameter holds one value; a single code is bound as :Sp.
        if (spaceColumn.isEmpty())
            f += QStringLiteral(" AND 1=2"); // no space on these rows
        else if (IsParenthesized(s.space))
            f += QStringLiteral(" AND ") + spaceColumn + QStringLiteral(" IN ") + QuotedSpaceList(s.space);
        else
            f += QStringLiteral(" AND ") + spaceColumn + QStringLiteral("=:Sp");
    }
    return f;
}

// Sets Pr, Sp and WorkMon for every statement, although the text may use only some of them: a
// project list leaves out :Pr, and a scope without a space filter has no :Sp. A new parameter name
// in either builder has to be set here as well.
void run(TDatabase *database, const QStringList &sql, const TExecutionScope &s, const QDateTime &workMonth)
{
    auto q = NewSpeedQuery(database);
    q->SQL = sql;
    // value(0) gives an empty string for an empty list, so a one-project scope without a project
    // compares Pr with '' and does not throw as projectList does.
    q->ParamByName(QStringLiteral("Pr")).SetAsString(s.projects.value(0));
    q->ParamByName(QStringLiteral("Sp")).SetAsString(s.space);
    q->ParamByName(QStringLiteral("WorkMon")).SetAsDateTime(workMonth);
    // A work month of 15 March 2024 gives 31 March 2024 at midnight. Only the clause statement
    // compares dates with this parameter, so BuildDiziduExecutionTable needs a valid month, while
    // the resource table can do without one when useWorkMonth is false.
    if (workMonth.isValid())
        q->ParamByName(QStringLiteral("LatDayOfWorkMon"))
            .SetAsDateTime(QDateTime(LastDayOfMonth(workMonth.date()), QTime(0, 0)));
    q->ExecSQL();
}

} // namespace

void BuildResourceExecutionTable(TDatabase *database, const TExecutionScope &s, bool useWorkMonth,
                                 const QString &table, const QDateTime &workMonth)
{
    const QString name = tableNameOf(table);
    // The three key columns are not null, yet any of the four joined sources may lack a row for a
    // key. The SELECT therefore takes each key part from the first source that has it; the amounts
    // stay null where their source has no row.
    CreateTempTable(database, name,
                    QStringLiteral("Pr varchar(10) not null,Tpr varchar(10) not null,Sa varchar(10) not null,"
                                   "Basis float,Hit float,TashHHVal float,Mikdamot float,Hoz float,HozMekori float,"
                                   "HitNoteret float,HitAdKo float,TotHaf float,EikavonAdko float,"
                                   "HafhatotAdKo float,SugSevev int,HiyuvKbl float"),
                    QStringLiteral("Pr,Tpr,Sa"));
    // The last produced bill of every contract.
    const QString lastBill =
        QStringLiteral("(SELECT Pr,Tpr,MAX(Num) AS Num FROM ctHH WHERE WasHufak=1%1 GROUP BY Pr,Tpr) l")
            .arg(useWorkMonth ? QStringLiteral(" AND WorkMon<=:WorkMon") : QString());
    const QString where = QStringLiteral("WHERE ");
    // An advance of 1000 on a contract with ForMik 1200 gives a resource with ForMik 300 the share
    // 1000*300/1200 = 250; contracts with a zero or null ForMik are filtered out before the
    // division. For the remaining escalation, a latest index of 110 with factors 1.2 and 1.1
    // becomes 110*1.2/1.1 = 120; against a base value of 100 an open amount of 5000 yields
    // 5000*20/100 = 1000. A difference of zero or less counts only when Hoz_HitShlilit is 1,
    // otherwise the sum gets 0.
    QStringList sql;
    // Each sub-select is grouped down to one row per project, contract and resource, so the full
    // joins cannot multiply amounts. Every further ON compares with COALESCE over the earlier
    // sources: a key found only among the advances has null z columns, and joining on z alone
    // would split it into two rows and break the table's key. Charges with no resource of their
    // own take the contract's, or '*' when that is null too.
    sql << QStringLiteral("INSERT INTO ") + name
               + QStringLiteral(" (Pr,Tpr,Sa,Basis,Hit,TashHHVal,Mikdamot,Hoz,HozMekori,HitNoteret,HitAdKo,TotHaf,"
                                "EikavonAdko,HafhatotAdKo,SugSevev,HiyuvKbl)")
        << QStringLiteral("SELECT COALESCE(z.Pr,m.Pr,y.Pr,h.Pr),COALESCE(z.Tpr,m.Tpr,y.Tpr,h.Tpr),"
                          "COALESCE(z.Sa,m.Sa,y.Sa,h.Sa),z.Basis,z.Hit,z.TashHHVal,m.Mikdamot,y.Hoz,y.HozMekori,"
                          "y.HitNoteret,y.HitAdKo,y.TotHaf,z.EikavonAdko,z.HafhatotAdKo,y.SugSevev,h.HiyuvKbl")
        // Executed at the last produced bill.
        << QStringLiteral("FROM (SELECT a.Pr,a.Tpr,a.Mash AS Sa,SUM(a.Tot) AS Basis,SUM(a.Hit) AS Hit,"
                          "SUM(a.TotTashVal) AS TashHHVal,SUM(a.Eikavon) AS EikavonAdko,SUM(a.Haf) AS HafhatotAdKo")
        << QStringLiteral("  FROM ctHH_Mash_Sp a INNER JOIN ") + lastBill
               + QStringLiteral(" ON (a.Pr=l.Pr AND a.Tpr=l.Tpr AND a.Num=l.Num)")
        << QStringLiteral("  INNER JOIN Tpr t0 ON (t0.Pr=a.Pr AND t0.Tpr=a.Tpr AND t0.Num=0 AND t0.Adish=0)")
        << QStringLiteral("  ") + scopeFilter(s, where, QStringLiteral("a.Sp"))
               + QStringLiteral(" GROUP BY a.Pr,a.Tpr,a.Mash) z")
        // Advances spread over the resources by their share of the base.
        << QStringLiteral("FULL JOIN (SELECT a.Pr,a.Tpr,c.Mash AS Sa,SUM(a.Tot*c.ForMik/b.ForMik) AS Mikdamot")
        << QStringLiteral("  FROM ctMikdamot a INNER JOIN Tpr b ON (b.Pr=a.Pr AND b.Tpr=a.Tpr AND b.Num=a.Num)")
        << QStringLiteral("  INNER JOIN Tpr_Mash_Sp c ON (c.Pr=a.Pr AND c.Tpr=a.Tpr)")
        << QStringLiteral("  WHERE a.Num=0 AND b.Adish=0 AND COALESCE(b.ForMik,0)<>0 ")
               + scopeFilter(s, QStringLiteral("AND "), QStringLiteral("c.Sp"))
               + QStringLiteral(" GROUP BY a.Pr,a.Tpr,c.Mash) m")
        << QStringLiteral("  ON (m.Pr=z.Pr AND m.Tpr=z.Tpr AND m.Sa=z.Sa)")
        // The contract and its remaining escalation by the latest index value,
        // both brought to the contract's base.
        << QStringLiteral("FULL JOIN (SELECT a.Pr,a.Tpr,a.Mash AS Sa,SUM(a.Tkz) AS Hoz,SUM(a.RegilimOnly) AS HozMekori,"
                          "SUM(a.HitAdKo) AS HitAdKo,SUM(a.TotHaf) AS TotHaf,MAX(c.SugSevev) AS SugSevev,")
        << QStringLiteral("  SUM(CASE WHEN c.Hoz_Hit=1 AND (c.Hoz_HitShlilit=1 OR "
                          "(mv.Val*COALESCE(x2.Fac,1))/COALESCE(v2.Fac,1)-c.Hoz_MddValBasis>0) THEN "
                          "a.TotLeHitNoteret*((mv.Val*COALESCE(x2.Fac,1))/COALESCE(v2.Fac,1)-c.Hoz_MddValBasis)"
                          "/c.Hoz_MddValBasis ELSE 0 END) AS HitNoteret")
        << QStringLiteral("  FROM Tpr_Mash_Sp a INNER JOIN Tpr c ON (c.Pr=a.Pr AND c.Tpr=a.Tpr AND c.Num=0 AND c.Adish=0)")
        << QStringLiteral("  LEFT JOIN LATERAL (SELECT Tar,Val FROM MddVal WHERE Mdd=c.Hoz_Mdd ORDER BY Tar DESC LIMIT 1) mv "
                          "ON (true)")
        << QStringLiteral("  LEFT JOIN LATERAL (SELECT Fac FROM MddAverage WHERE Mdd=c.Hoz_Mdd AND FromTar<=mv.Tar "
                          "ORDER BY FromTar DESC LIMIT 1) x2 ON (true)")
        << QStringLiteral("  LEFT JOIN LATERAL (SELECT Fac FROM MddAverage WHERE Mdd=c.Hoz_Mdd "
                          "AND FromTar<=c.Hoz_MddTarBasis ORDER BY FromTar DESC LIMIT 1) v2 ON (true)")
        << QStringLiteral("  ") + scopeFilter(s, where, QStringLiteral("a.Sp"))
               + QStringLiteral(" GROUP BY a.Pr,a.Tpr,a.Mash) y")
        << QStringLiteral("  ON (y.Pr=COALESCE(z.Pr,m.Pr) AND y.Tpr=COALESCE(z.Tpr,m.Tpr) AND y.Sa=COALESCE(z.Sa,m.Sa))")
        // Charges to the contractor at the last produced bill.
        << QStringLiteral("FULL JOIN (SELECT a.Pr,a.Tpr,COALESCE(a.Mash,t.Mash,'*') AS Sa,SUM(a.Tot) AS HiyuvKbl")
        << QStringLiteral("  FROM ctHH_HiyuvKbl_2 a INNER JOIN ") + lastBill
               + QStringLiteral(" ON (a.Pr=l.Pr AND a.Tpr=l.Tpr AND a.Num=l.Num)")
        << QStringLiteral("  LEFT JOIN Tpr t ON (t.Pr=a.Pr AND t.Tpr=a.Tpr AND t.Num=0)")
        << QStringLiteral("  ") + scopeFilter(s, where, QString())
               + QStringLiteral(" GROUP BY a.Pr,a.Tpr,COALESCE(a.Mash,t.Mash,'*')) h")
        << QStringLiteral("  ON (h.Pr=COALESCE(z.Pr,m.Pr,y.Pr) AND h.Tpr=COALESCE(z.Tpr,m.Tpr,y.Tpr) "
                          "AND h.Sa=COALESCE(z.Sa,m.Sa,y.Sa))");
    run(database, sql, s, workMonth);
    AnalyzeTempTable(database, name);
}

void BuildDiziduExecutionTable(TDatabase *database, const TExecutionScope &s, const QString &table,
                               const QDateTime &workMonth)
{
    // The resource rows use the same scope, so a space filter narrows execution and budget alike.
    // The statement below reads this table while filling its own, so table must be a different
    // name.
    BuildResourceExecutionTable(database, s, true, QStringLiteral("bdgTmpBtzTable"), workMonth);
    const QString name = tableNameOf(table);
    // Sa is a number here but text in the resource table. The join casts the number to text, since
    // casting the other way would fail on a code such as '*'; resource rows that match no clause
    // do not reach this table.
    CreateTempTable(database, name,
                    QStringLiteral("Pr varchar(10) not null,Sa int not null,SaDisp varchar(10),Teur varchar(150),"
                                   "Rem varchar(250),Basis float,Shinuyim float,Meudkan float,Hoz float,"
                                   "HozNotar float,HozMekori float,LeloKisuy float,BtzBasis float,BtzHit float,"
                                   "BtzTash float,AhuzBtz float,Allocation float,Grp varchar(10),MashHH varchar(10),"
                                   "TotHit float,HozWithHityakruyot float,EikavonAdko float,HafhatotAdko float,"
                                   "SugSevev integer"),
                    QStringLiteral("Pr,Sa"));
    // The same rule as in scopeFilter: a project list switches the space filter off. This form
    // continues an existing WHERE, and the next one serves sub-selects that have none yet.
    const QString sp = SpaceCondition(false, s.space, s.filterBySpace && s.onePr);
    const QString spFirst = SpaceCondition(true, s.space, s.filterBySpace && s.onePr);
    const QString lelo = QStringLiteral("COALESCE(b.LeloKisuy,0)+COALESCE(c.LeloKisuy,0)+COALESCE(x.LeloKisuy,0)");
    // With Hoz 1000, lelo 200, HitAdKo 50, HitNoteret 30, TotHaf 20 and HiyuvKbl 10 this gives
    // 1250. If tash below is 800, HozNotar becomes 450. Both expressions carry their own brackets
    // because one is subtracted from the other, and without them the minus would reach only the
    // first term of tash.
    const QString withHit = QStringLiteral("(COALESCE(e.Hoz,0)+") + lelo
                            + QStringLiteral("+COALESCE(e.HitAdKo,0)+COALESCE(e.HitNoteret,0)-COALESCE(e.TotHaf,0)"
                                             "-COALESCE(e.HiyuvKbl,0))");
    const QString tash = QStringLiteral("(COALESCE(e.TashHHVal,0)+COALESCE(e.Mikdamot,0))");
    // The divisor of AhuzBtz: an executed Basis of 600 against 1000 + 200 gives 50 percent. A zero
    // sum gives NULL in place of a division error.
    const QString covered = QStringLiteral("(COALESCE(e.Hoz,0)+") + lelo + QLatin1Char(')');
    // The outer select needs its own project condition, because scopeFilter writes the alias a and
    // the clauses are read as s.
    const QString prs = s.onePr ? QStringLiteral("s.Pr=:Pr") : QStringLiteral("s.Pr IN (") + projectList(s.projects)
                                                                  + QLatin1Char(')');
    QStringList sql;
    // bdgSa leads the left joins, so a clause without budget or execution still gets its row. An
    // update replaces a line's amount, so only the difference is added: a line of 1000 updated to
    // 1300, plus a change of 50, gives Shinuyim 350 and Meudkan 1350. Two updates on the same date
    // are settled by the higher aKey, and a line without updates adds nothing.
    sql << QStringLiteral("INSERT INTO ") + name
               + QStringLiteral(" (Pr,Sa,SaDisp,Teur,Rem,Basis,Shinuyim,Meudkan,Hoz,HozNotar,HozMekori,LeloKisuy,"
                                "BtzBasis,BtzHit,BtzTash,AhuzBtz,Allocation,Grp,MashHH,TotHit,HozWithHityakruyot,"
                                "EikavonAdko,HafhatotAdko,SugSevev)")
        << QStringLiteral("SELECT s.Pr,s.Sa,s.SaDisp,s.Teur,s.Rem,b.Basis,")
        << QStringLiteral("  COALESCE(c.Shinuyim,0)+COALESCE(x.UpdatedTahshiv,0),")
        << QStringLiteral("  COALESCE(b.Basis,0)+COALESCE(c.Shinuyim,0)+COALESCE(x.UpdatedTahshiv,0),")
        << QStringLiteral("  e.Hoz,") + withHit + QLatin1Char('-') + tash + QStringLiteral(",e.HozMekori,(") + lelo
               + QStringLiteral("),e.Basis,e.Hit,") + tash + QLatin1Char(',')
        << QStringLiteral("  CASE WHEN ") + covered + QStringLiteral("=0 THEN NULL ELSE e.Basis/") + covered
               + QStringLiteral("*100 END,")
        << QStringLiteral("  t.Allocation,s.Grp,s.MashHH,COALESCE(e.HitAdKo,0)+COALESCE(e.HitNoteret,0),") + withHit
               + QStringLiteral(",e.EikavonAdko,e.HafhatotAdko,s.SugSevev")
        << QStringLiteral("FROM bdgSa s")
        << QStringLiteral("LEFT JOIN (SELECT Pr,Sa,SUM(Tot) AS Basis,SUM(CASE WHEN LeloKisuy=1 THEN Tot ELSE 0 END) "
                          "AS LeloKisuy FROM bdgTahshiv ")
               + spFirst + QStringLiteral(" GROUP BY Pr,Sa) b ON (b.Pr=s.Pr AND b.Sa=s.Sa)")
        << QStringLiteral("LEFT JOIN (SELECT Pr,Sa,SUM(Tot) AS Shinuyim,SUM(CASE WHEN LeloKisuy=1 THEN Tot ELSE 0 END) "
                          "AS LeloKisuy FROM bdgShinuyim WHERE Tar<=:LatDayOfWorkMon ")
               + sp + QStringLiteral(" GROUP BY Pr,Sa) c ON (c.Pr=s.Pr AND c.Sa=s.Sa)")
        // Each budget line at its latest update up to the end of the month.
        << QStringLiteral("LEFT JOIN (SELECT a.Pr,a.Sa,SUM(u.Tot-COALESCE(a.Tot,0)) AS UpdatedTahshiv,"
                          "SUM(CASE WHEN a.LeloKisuy=1 THEN u.Tot-COALESCE(a.Tot,0) ELSE 0 END) AS LeloKisuy")
        << QStringLiteral("  FROM bdgTahshiv a INNER JOIN LATERAL (SELECT Tot FROM bdgUpdatedTahshiv v WHERE v.Pr=a.Pr "
                          "AND v.Sa=a.Sa AND v.Num=a.Num AND v.Tar<=:LatDayOfWorkMon ORDER BY v.Tar DESC,v.aKey DESC "
                          "LIMIT 1) u ON (true) ")
               + spFirst + QStringLiteral(" GROUP BY a.Pr,a.Sa) x ON (x.Pr=s.Pr AND x.Sa=s.Sa)")
        << QStringLiteral("LEFT JOIN (SELECT Pr,Sa,SUM(Basis) AS Basis,SUM(Hit) AS Hit,SUM(TashHHVal) AS TashHHVal,"
                          "SUM(Mikdamot) AS Mikdamot,SUM(Hoz) AS Hoz,SUM(HozMekori) AS HozMekori,"
                          "SUM(HitNoteret) AS HitNoteret,SUM(HitAdKo) AS HitAdKo,SUM(TotHaf) AS TotHaf,"
                          "SUM(EikavonAdko) AS EikavonAdko,SUM(HafhatotAdKo) AS HafhatotAdko,SUM(HiyuvKbl) AS HiyuvKbl "
                          "FROM bdgtmpbtztable GROUP BY Pr,Sa) e ON (e.Pr=s.Pr AND CAST(s.Sa AS varchar(10))=e.Sa)")
        << QStringLiteral("LEFT JOIN (SELECT Pr,Sa,SUM(ThisMon) AS Allocation FROM bdgTazrim WHERE Mon<=:WorkMon ") + sp
               + QStringLiteral(" GROUP BY Pr,Sa) t ON (t.Pr=s.Pr AND t.Sa=s.Sa)")
        << QStringLiteral("WHERE ") + prs;
    run(database, sql, s, workMonth);
    AnalyzeTempTable(database, name);
}

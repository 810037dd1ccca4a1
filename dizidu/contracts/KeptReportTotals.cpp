#include "KeptReportTotals.h"

#include "ItemAmountSql.h"
#include "KeptItemTotals.h"
#include "KeptLatestReports.h"
#include "KeptSource.h"
#include "ReportInForce.h"

#include "core/data/ConnectionSetup.h"
#include "core/lib/QuantityTables.h"
#include "platform/db/DbConnection.h"

#include <QSqlQuery>

namespace {

// Where the space rows' reports in force are read from.
enum class TReportsFrom {
    // The reports themselves: what a rebuild and a check compare against.
    Reports,
    // The newest reports kept per cell (ctDivSpLast), kept before the figures
    // by every writer of reports: one join of a row per cell instead of a
    // probe of the reports' index per cell. Only a cell whose three kept
    // reports all lie at or after the bill (a report written for a bill
    // beyond the next) has its reports looked up.
    KeptNewest,
};

// The report at the bill n.B (b3) and the one in force before it (b2) of
// the cell (a, k) from its kept newest reports l: each the first of the
// three, newest first, at the bill (below it). Where the third lies at or
// after the bill, neither may be among them: both are read from the reports.
// Each look-up is a subquery of its own (the LIMIT keeps it one), so that
// its condition on l gates it and the other cells probe nothing.
QStringList keptNewestReportsJoin()
{
    const QString key = QStringLiteral("r.Pr=a.Pr AND r.Tpr=a.Tpr AND r.Sa=a.Sa AND r.Sp=k.Sp");
    const QString beyond = QStringLiteral("l.Num3>=n.B");
    const auto pick = [&](const QString &test, const QString &looked, const QString &column) {
        return QStringLiteral("CASE WHEN %1 THEN %2.%3 WHEN l.Num1%4 THEN l.%3%5 WHEN l.Num2%4 THEN l.%3%6"
                              " WHEN l.Num3%4 THEN l.%3%7 END AS %3")
            .arg(beyond, looked, column, test, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"));
    };
    const auto picked = [&](const QString &test, const QString &looked, const QString &alias) {
        return QStringLiteral("CROSS JOIN LATERAL (SELECT %1,%2) %3")
            .arg(pick(test, looked, QStringLiteral("Kam")), pick(test, looked, QStringLiteral("BtzHelki")), alias);
    };
    return {QStringLiteral("LEFT OUTER JOIN ctDivSpLast l ON (l.Pr=a.Pr AND l.Tpr=a.Tpr AND l.Sa=a.Sa AND l.Sp=k.Sp)"),
            QStringLiteral("LEFT OUTER JOIN LATERAL (SELECT r.Kam,r.BtzHelki FROM ctDivSp r WHERE %1 AND %2 AND r.Num=n.B"
                           " LIMIT 1) o3 ON (TRUE)")
                .arg(beyond, key),
            QStringLiteral("LEFT OUTER JOIN LATERAL (SELECT r.Kam,r.BtzHelki FROM ctDivSp r WHERE %1 AND %2 AND r.Num<n.B"
                           " ORDER BY r.Num DESC LIMIT 1) o2 ON (TRUE)")
                .arg(beyond, key),
            picked(QStringLiteral("=n.B"), QStringLiteral("o3"), QStringLiteral("b3")),
            picked(QStringLiteral("<n.B"), QStringLiteral("o2"), QStringLiteral("b2"))};
}

// The figures of the live items' space rows, one row per item and space;
// join (may be empty) narrows the items right after ctKK a, space (may be
// empty) the space rows. The bill is the contract's next one. Each amount
// is the one the item's figures sum, so a fold of them in space order is
// the very same double as a sum computed at once.
QString cellsSql(const QString &join, const QString &space = QString(), TReportsFrom from = TReportsFrom::Reports)
{
    QStringList sql{QStringLiteral("SELECT a.Pr,a.Tpr,a.Sa,k.Sp,n.B AS Num,")
                    + ItemAmountSql(ReportQuantityInForceSql(), QStringLiteral("a.prc")) + QStringLiteral(" AS AlutBtz,")
                    + ItemAmountSql(ReportQuantityBeforeSql(), QStringLiteral("a.prc"))
                    + QStringLiteral(" AS AlutBtzPrev FROM ctKK a")};
    if (!join.isEmpty())
        sql << join;
    sql << QStringLiteral("CROSS JOIN LATERAL (SELECT COALESCE(MAX(x.Num),0)+1 AS B FROM ctHH x"
                          " WHERE x.Pr=a.Pr AND x.Tpr=a.Tpr) n");
    AddDiscountJoins(sql, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
    sql << QStringLiteral("INNER JOIN ctKam k ON (a.Pr=k.Pr AND a.Tpr=k.Tpr AND a.Num=k.Num AND a.Sa=k.Sa%1)")
               .arg(space.isEmpty() ? QString() : QStringLiteral(" AND ") + space);
    if (from == TReportsFrom::KeptNewest) {
        sql += keptNewestReportsJoin();
        sql << QStringLiteral("WHERE a.Num=0");
        return sql.join(QLatin1Char('\n'));
    }
    // The space's report at the bill (b3) and the one in force before it
    // (b2) in one probe of the report key's index.
    sql << ReportsInForceJoin(QStringLiteral("LEFT OUTER JOIN"),
                              {QStringLiteral("ctDivSp"), QStringLiteral("b3n"), QStringLiteral("a.Pr"),
                               QStringLiteral("a.Tpr"), QStringLiteral("a.Sa"), QStringLiteral("k.Sp"), QStringLiteral("<=n.B")},
                              QStringLiteral("b2"))
        << QStringLiteral("LEFT OUTER JOIN LATERAL (SELECT CASE WHEN b3n.Num=n.B THEN b3n.Kam END AS Kam,"
                          "CASE WHEN b3n.Num=n.B THEN b3n.BtzHelki END AS BtzHelki) b3 ON (TRUE)")
        << QStringLiteral("WHERE a.Num=0");
    return sql.join(QLatin1Char('\n'));
}

// The item rows folded from space rows (cells, with Pr, Tpr, Sa, Sp, Num,
// AlutBtz, AlutBtzPrev): each sum runs in space order.
QString foldSql(const QString &cells)
{
    return QStringLiteral("SELECT c.Pr,c.Tpr,c.Sa,c.Num,SUM(c.AlutBtz ORDER BY c.Sp) AS AlutBtz,"
                          "SUM(c.AlutBtzPrev ORDER BY c.Sp) AS AlutBtzPrev FROM %1 GROUP BY c.Pr,c.Tpr,c.Sa,c.Num")
        .arg(cells);
}

// The same for the given items (a relation of Pr, Tpr, Sa), each folded
// from its own kept space rows as the key's index reads them, in space
// order: a window over the whole item adds its rows in that order, as the
// ordered sum does, without sorting them again (less than half the time
// of the ordered sums on a filled column). An item's space rows are of one
// bill; an item without any gives no row.
QString foldItemsSql(const QString &items)
{
    return QStringLiteral("SELECT u.Pr,u.Tpr,u.Sa,f.Num,f.AlutBtz,f.AlutBtzPrev FROM %1 u CROSS JOIN LATERAL"
                          " (SELECT c.Num,SUM(c.AlutBtz) OVER w AS AlutBtz,SUM(c.AlutBtzPrev) OVER w AS AlutBtzPrev"
                          " FROM ctDivTotSp c WHERE c.Pr=u.Pr AND c.Tpr=u.Tpr AND c.Sa=u.Sa"
                          " WINDOW w AS (ORDER BY c.Sp ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING) LIMIT 1) f")
        .arg(items);
}

const QString kColumns = QStringLiteral("Pr,Tpr,Sa,Num,AlutBtz,AlutBtzPrev");
const QString kCellColumns = QStringLiteral("Pr,Tpr,Sa,Sp,Num,AlutBtz,AlutBtzPrev");

// A statement that writes this many items at once (an import, a filled
// column, a copy, a new contract's rows) may leave the server's statistics
// far behind the tables: planned on them, each space's report in force
// would be looked for through the wrong index, a scan of the contract's
// reports per space row (minutes on a large contract). Where a table's
// statistics count fewer rows than the statement's items, the upkeep
// samples its key columns again first (the transaction's own rows count).
constexpr int kItemsThatRefreshStatistics = 1000;

// Computing an item costs about as much as computing a few of its space
// rows once more each (measured on 20 spaces an item).
constexpr int kSpaceRowsThatComputeTheItem = 5;

// A statement of the upkeep on the changed space rows (c_pr, c_tpr, c_sa,
// c_sp; ends in ";\n"), run as it stands on a small write and planned anew
// for its own rows on a large one (kItemsThatRefreshStatistics rows or
// more): a plan the session kept from earlier small writes would join
// thousands of rows as if they were a few (measured: an import of 40,000
// space rows twice as slow).
QString plannedForItsRows(const QString &statement)
{
    QString planned = statement.trimmed();
    planned.chop(1);
    planned.replace(QStringLiteral("c_pr"), QStringLiteral("$1"))
        .replace(QStringLiteral("c_tpr"), QStringLiteral("$2"))
        .replace(QStringLiteral("c_sa"), QStringLiteral("$3"))
        .replace(QStringLiteral("c_sp"), QStringLiteral("$4"));
    return QStringLiteral("  IF array_length(c_pr,1)>=%4 THEN\n    EXECUTE $planned$") + planned
           + QStringLiteral("$planned$ USING c_pr,c_tpr,c_sa,c_sp;\n  ELSE\n") + statement + QStringLiteral("  END IF;\n");
}

// The upkeep: the given space rows' amounts (k_sp Null: every space row of
// the item) computed again, for those whose changed report (k_num, Null for
// any change of the item) is of the next bill or an earlier one; a report
// of a later bill changes nothing kept. Each touched item is then folded
// again from its kept space rows, in space order: the same doubles as a
// rebuild, at the cost of the changed space rows only (a filled column
// computes one space row per item, not all of them).
// The item rows are locked first, in key order: a second writer of the same
// item waits there until the first one ends, and then reads what that one
// committed (each statement of the function reads anew), so neither write
// is lost. Which bill is next is read after the locks too: a new bill locks
// the contract's items before it moves their rows on.
QString keepCellsFunction(const QString &s)
{
    return KeptFunctionHeader(s, QStringLiteral("ctdivtot_keepcells"),
                              QStringLiteral("k_pr varchar[], k_tpr varchar[], k_sa varchar[], k_sp varchar[], k_num integer[]"),
                              QStringLiteral("void"))
           + QString(QStringLiteral(
                 "DECLARE c_pr varchar[]; c_tpr varchar[]; c_sa varchar[]; c_sp varchar[];\n"
                 "BEGIN\n"
                 "  PERFORM 1 FROM ctKK a JOIN (SELECT DISTINCT Pr,Tpr,Sa FROM unnest(k_pr,k_tpr,k_sa) AS u(Pr,Tpr,Sa)) u\n"
                 "    ON (a.Pr=u.Pr AND a.Tpr=u.Tpr AND a.Num=0 AND a.Sa=u.Sa) ORDER BY a.Pr,a.Tpr,a.Sa FOR NO KEY UPDATE OF a;\n"
                 "  IF %8 THEN\n"
                 "    RETURN;\n"
                 "  END IF;\n"
                 // An item with many changed space rows (an import of
                 // its every space) is computed whole: once for the item
                 // and then per space row costs less than once per row.
                 // The next bill is read once a contract.
                 "  WITH n AS MATERIALIZED (SELECT c.Pr,c.Tpr,(SELECT COALESCE(MAX(x.Num),0)+1 FROM ctHH x"
                 " WHERE x.Pr=c.Pr AND x.Tpr=c.Tpr) AS B\n"
                 "      FROM (SELECT DISTINCT Pr,Tpr FROM unnest(k_pr,k_tpr) AS c(Pr,Tpr)) c),\n"
                 "    f AS (SELECT u.Pr,u.Tpr,u.Sa,u.Sp FROM (SELECT Pr,Tpr,Sa,Sp,MIN(COALESCE(Num,0)) AS Num\n"
                 "      FROM unnest(k_pr,k_tpr,k_sa,k_sp,k_num) AS u(Pr,Tpr,Sa,Sp,Num) GROUP BY Pr,Tpr,Sa,Sp) u\n"
                 "      JOIN n ON (n.Pr=u.Pr AND n.Tpr=u.Tpr) WHERE u.Num<=n.B),\n"
                 "    g AS (SELECT Pr,Tpr,Sa,Sp,bool_or(Sp IS NULL) OVER w OR COUNT(*) OVER w>=%7 AS Whole FROM f"
                 " WINDOW w AS (PARTITION BY Pr,Tpr,Sa))\n"
                 "  SELECT array_agg(x.Pr),array_agg(x.Tpr),array_agg(x.Sa),array_agg(x.Sp) INTO c_pr,c_tpr,c_sa,c_sp FROM (\n"
                 "    SELECT DISTINCT Pr,Tpr,Sa,CASE WHEN NOT Whole THEN Sp END AS Sp FROM g) x;\n"
                 "  IF c_pr IS NULL THEN\n"
                 "    RETURN;\n"
                 "  END IF;\n"
                 "  IF array_length(c_pr,1)>=%4 THEN\n"
                 "    IF (SELECT reltuples FROM pg_class WHERE oid='ctDivSp'::regclass)<array_length(c_pr,1) THEN\n"
                 "      ANALYZE ctDivSp (Pr,Tpr,Num,Sa,Sp);\n"
                 "    END IF;\n"
                 "    IF (SELECT reltuples FROM pg_class WHERE oid='ctKam'::regclass)<array_length(c_pr,1) THEN\n"
                 "      ANALYZE ctKam (Pr,Tpr,Num,Sa,Sp);\n"
                 "    END IF;\n"
                 "    IF (SELECT reltuples FROM pg_class WHERE oid='ctKK'::regclass)<array_length(c_pr,1) THEN\n"
                 "      ANALYZE ctKK (Pr,Tpr,Num,Sa);\n"
                 "    END IF;\n"
                 "    IF (SELECT reltuples FROM pg_class WHERE oid='ctDivTotSp'::regclass)<array_length(c_pr,1) THEN\n"
                 "      ANALYZE ctDivTotSp (Pr,Tpr,Sa,Sp);\n"
                 "    END IF;\n"
                 "  END IF;\n"
                 // The single space rows first: an item computed whole
                 // below replaces them with the rest. A report's write
                 // neither makes nor takes a space row (the space rows'
                 // and items' own writes compute their items whole), so
                 // the row is written over where it is.
                 )
           + plannedForItsRows(QStringLiteral(
                 "  WITH u AS (SELECT * FROM unnest(c_pr,c_tpr,c_sa,c_sp) AS u(Pr,Tpr,Sa,Sp) WHERE u.Sp IS NOT NULL)\n"
                 "  INSERT INTO ctDivTotSp AS t (%2) SELECT %2 FROM (%3) f ON CONFLICT (Pr,Tpr,Sa,Sp) DO UPDATE\n"
                 "    SET Num=EXCLUDED.Num,AlutBtz=EXCLUDED.AlutBtz,AlutBtzPrev=EXCLUDED.AlutBtzPrev%9;\n"))
           // An item computed whole: its space rows written over where they
           // are (the free space on their pages keeps each new version
           // there, no key written again), a row the same left as it is.
           // Only a write of space rows or items (a Null bill among the
           // changes) can leave a kept space row without its live one: the
           // rows gone are deleted then; a write of reports neither makes
           // nor takes one.
           + QStringLiteral("  IF array_position(c_sp,NULL) IS NOT NULL THEN\n")
           + plannedForItsRows(QStringLiteral(
                 "    WITH u AS (SELECT DISTINCT Pr,Tpr,Sa FROM unnest(c_pr,c_tpr,c_sa,c_sp) AS u(Pr,Tpr,Sa,Sp) WHERE u.Sp IS NULL)\n"
                 "    INSERT INTO ctDivTotSp AS t (%2) SELECT %2 FROM (%5) f ON CONFLICT (Pr,Tpr,Sa,Sp) DO UPDATE\n"
                 "      SET Num=EXCLUDED.Num,AlutBtz=EXCLUDED.AlutBtz,AlutBtzPrev=EXCLUDED.AlutBtzPrev%9;\n"))
           + QStringLiteral("    IF k_num IS NULL OR array_position(k_num,NULL) IS NOT NULL THEN\n"
                            "      DELETE FROM ctDivTotSp t USING (SELECT DISTINCT Pr,Tpr,Sa FROM unnest(c_pr,c_tpr,c_sa,c_sp)"
                            " AS k(Pr,Tpr,Sa,Sp) WHERE k.Sp IS NULL) k\n"
                            "        WHERE t.Pr=k.Pr AND t.Tpr=k.Tpr AND t.Sa=k.Sa AND NOT EXISTS (SELECT 1 FROM ctKam s"
                            " JOIN ctKK a ON (a.Pr=s.Pr AND a.Tpr=s.Tpr AND a.Num=s.Num AND a.Sa=s.Sa)\n"
                            "        WHERE s.Pr=t.Pr AND s.Tpr=t.Tpr AND s.Num=0 AND s.Sa=t.Sa AND s.Sp=t.Sp);\n"
                            "    END IF;\n"
                            "  END IF;\n")
           // The items folded again: a row written over where it is, gone
           // where the item has no space row left.
           + plannedForItsRows(QStringLiteral(
                 "  WITH u AS (SELECT DISTINCT Pr,Tpr,Sa FROM unnest(c_pr,c_tpr,c_sa) AS u(Pr,Tpr,Sa))\n"
                 "  INSERT INTO ctDivTot AS t (%1) SELECT %1 FROM (%6) f ON CONFLICT (Pr,Tpr,Sa) DO UPDATE\n"
                 "    SET Num=EXCLUDED.Num,AlutBtz=EXCLUDED.AlutBtz,AlutBtzPrev=EXCLUDED.AlutBtzPrev;\n"))
           + QStringLiteral(
                 "  IF array_position(c_sp,NULL) IS NOT NULL THEN\n"
                 "    DELETE FROM ctDivTot t USING unnest(c_pr,c_tpr,c_sa,c_sp) AS k(Pr,Tpr,Sa,Sp)\n"
                 "      WHERE k.Sp IS NULL AND t.Pr=k.Pr AND t.Tpr=k.Tpr AND t.Sa=k.Sa AND NOT EXISTS (SELECT 1 FROM ctDivTotSp c\n"
                 "      WHERE c.Pr=k.Pr AND c.Tpr=k.Tpr AND c.Sa=k.Sa);\n"
                 "  END IF;\n"
                 "END $body$"))
                 .arg(kColumns, kCellColumns,
                      cellsSql(QStringLiteral("INNER JOIN u ON (a.Pr=u.Pr AND a.Tpr=u.Tpr AND a.Sa=u.Sa)"),
                               QStringLiteral("k.Sp=u.Sp"), TReportsFrom::KeptNewest),
                      QString::number(kItemsThatRefreshStatistics),
                      cellsSql(QStringLiteral("INNER JOIN u ON (a.Pr=u.Pr AND a.Tpr=u.Tpr AND a.Sa=u.Sa)"), QString(),
                               TReportsFrom::KeptNewest),
                      foldItemsSql(QStringLiteral("u")), QString::number(kSpaceRowsThatComputeTheItem),
                      KeptNoSpaceRowsSql({QStringLiteral("ctDivTotSp"), QStringLiteral("ctDivTot")}),
                      QStringLiteral("\n    WHERE (t.Num,t.AlutBtz,t.AlutBtzPrev) IS DISTINCT FROM"
                                     " (EXCLUDED.Num,EXCLUDED.AlutBtz,EXCLUDED.AlutBtzPrev)"));
}

// The same for every space row of the given items.
QString keepFunction(const QString &s)
{
    return KeptFunctionHeader(s, QStringLiteral("ctdivtot_keep"),
                              QStringLiteral("k_pr varchar[], k_tpr varchar[], k_sa varchar[], k_num integer[]"),
                              QStringLiteral("void"))
           + QStringLiteral("BEGIN\n"
                            "  PERFORM ctdivtot_keepcells(k_pr,k_tpr,k_sa,NULL,k_num);\n"
                            "END $body$");
}

// The kept space rows of the contracts (Pr, Tpr, B: the next bill) that
// move to B from the bill before or after it, each with its figures at B
// and its row's place (Id). When B is the bill after the one kept (a new
// bill), what was in force at the kept bill is what is in force before the
// next one, at the same live prices: the amount in force becomes the
// previous amount and stays the amount in force. When it is the bill
// before the one kept (the last bill taken away), what was in force before
// the kept bill is in force at the next one and before it: the previous
// amount becomes the amount in force. A space row with a report of B, or
// (moving on) with a report without a quantity at the bill kept (B reads it
// where the kept bill read an earlier report), is computed again instead,
// from its item's price and its kept newest reports, as the upkeep computes
// it. Which rows those are is read from the kept newest reports too: a
// cell whose third kept report lies below the bill kept holds all its
// reports from there on; one whose three lie at or after it may have more,
// and is computed (the same figures, where it had none of B).
QString movedCellsSql(const QString &contracts)
{
    const QString hit = QStringLiteral(
        "l.Num1 IS NOT NULL AND (l.Num3>=n.B-1 OR n.B IN (l.Num1,l.Num2) OR (k.Num<n.B AND ((l.Num1=n.B-1 AND l.Kam1 IS NULL)"
        " OR (l.Num2=n.B-1 AND l.Kam2 IS NULL))))");
    QStringList sql{
        QStringLiteral("SELECT k.ctid AS Id,k.Pr,k.Tpr,k.Sa,k.Sp,n.B AS Num,CASE WHEN %1 THEN %2 WHEN k.Num>n.B THEN"
                       " k.AlutBtzPrev ELSE k.AlutBtz END AS AlutBtz,CASE WHEN %1 THEN %3 WHEN k.Num<n.B THEN k.AlutBtz"
                       " ELSE k.AlutBtzPrev END AS AlutBtzPrev,COALESCE(%1,false) AS Hit")
            .arg(hit, ItemAmountSql(ReportQuantityInForceSql(), QStringLiteral("a.prc")),
                 ItemAmountSql(ReportQuantityBeforeSql(), QStringLiteral("a.prc"))),
        QStringLiteral("FROM %1 c INNER JOIN ctKK a ON (a.Pr=c.Pr AND a.Tpr=c.Tpr AND a.Num=0)").arg(contracts),
        QStringLiteral("CROSS JOIN LATERAL (SELECT c.B) n")};
    AddDiscountJoins(sql, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
    sql << QStringLiteral("INNER JOIN ctDivTotSp k ON (k.Pr=a.Pr AND k.Tpr=a.Tpr AND k.Sa=a.Sa AND k.Num IN (n.B-1,n.B+1))");
    sql += keptNewestReportsJoin();
    return sql.join(QLatin1Char('\n'));
}

// A contract's bills changed: its rows move to its next bill (above), each
// space row written once, in one statement with the items that have none
// computed again (their figures move as theirs do); an item with space rows
// computed again is then folded anew from them, in space order. All rows of
// an item kept at another bill (bills added or taken away two at once) are
// computed whole by the upkeep.
QString moveFunction(const QString &s)
{
    // A kept row (t) moved as it is to its contract's next bill (c.B) from
    // the bill before or after it (above).
    const QString moved = QStringLiteral(
        "SET Num=c.B,AlutBtz=CASE WHEN t.Num>c.B THEN t.AlutBtzPrev ELSE t.AlutBtz END,"
        "AlutBtzPrev=CASE WHEN t.Num<c.B THEN t.AlutBtz ELSE t.AlutBtzPrev END FROM c\n");
    return KeptFunctionHeader(s, QStringLiteral("ctdivtot_move"), QStringLiteral("c_pr varchar[], c_tpr varchar[]"),
                          QStringLiteral("void"))
           + QStringLiteral(
               "DECLARE m_pr varchar[]; m_tpr varchar[]; m_b integer[]; m_hit boolean[]; f_pr varchar[]; f_tpr varchar[];"
               " f_sa varchar[];"
               " w_pr varchar[]; w_tpr varchar[]; w_sa varchar[];\n"
               "BEGIN\n"
               // Every live item of the contract, in the key order the other
               // writers lock theirs: a writer of an item's reports or space
               // rows locks the item and then reads which bill is next, so
               // it waits for the move also where the move writes nothing of
               // the item (a report of the new next bill not yet committed,
               // an item's first space row).
               "  PERFORM 1 FROM ctKK a JOIN (SELECT DISTINCT Pr,Tpr FROM unnest(c_pr,c_tpr) AS u(Pr,Tpr)) u\n"
               "    ON (a.Pr=u.Pr AND a.Tpr=u.Tpr AND a.Num=0) ORDER BY a.Pr,a.Tpr,a.Sa FOR NO KEY UPDATE OF a;\n"
               // A contract with no report of its next bill, and none
               // without a quantity at the bill before it, moves every row
               // as it is, as a new bill mostly finds it (the statement
               // that computes rows again is not even planned then); in
               // the others the space rows are written over through their
               // place (v names each once), the items with a space row
               // computed again (h) left for the fold. Whether the next
               // bill has a report is asked as the contract's first bill
               // reported from it on, read from the reports' key: asked as
               // "any report of that bill", the planner expects one report
               // in every few to match, reads the table from its start and,
               // where none does, reads every report of every contract.
               "  SELECT array_agg(u.Pr),array_agg(u.Tpr),array_agg(u.B),array_agg(COALESCE((SELECT MIN(d.Num)"
               " FROM ctDivSp d WHERE d.Pr=u.Pr AND d.Tpr=u.Tpr AND d.Num>=u.B)=u.B,false) OR EXISTS (SELECT 1"
               " FROM ctDivSp d WHERE d.Pr=u.Pr AND d.Tpr=u.Tpr AND d.Num=u.B-1 AND d.Kam IS NULL))"
               " INTO m_pr,m_tpr,m_b,m_hit\n"
               "    FROM (SELECT u.Pr,u.Tpr,(SELECT COALESCE(MAX(x.Num),0)+1 FROM ctHH x WHERE x.Pr=u.Pr AND x.Tpr=u.Tpr) AS B"
               " FROM (SELECT DISTINCT Pr,Tpr FROM unnest(c_pr,c_tpr) AS u(Pr,Tpr)) u) u;\n"
               "  IF array_position(m_hit,true) IS NULL THEN\n"
               "    WITH c AS MATERIALIZED (SELECT * FROM unnest(m_pr,m_tpr,m_b) AS c(Pr,Tpr,B)),\n"
               "      i AS (UPDATE ctDivTot t %3"
               "        WHERE t.Pr=c.Pr AND t.Tpr=c.Tpr AND t.Num IN (c.B-1,c.B+1))\n"
               "    UPDATE ctDivTotSp t %3"
               "      WHERE t.Pr=c.Pr AND t.Tpr=c.Tpr AND t.Num IN (c.B-1,c.B+1);\n"
               "  ELSE\n"
               "  WITH c AS MATERIALIZED (SELECT * FROM unnest(m_pr,m_tpr,m_b,m_hit) AS c(Pr,Tpr,B,Hit)),\n"
               "    p AS (UPDATE ctDivTotSp t %3"
               "      WHERE NOT c.Hit AND t.Pr=c.Pr AND t.Tpr=c.Tpr AND t.Num IN (c.B-1,c.B+1)),\n"
               "    v AS MATERIALIZED (%1),\n"
               "    s AS (UPDATE ctDivTotSp t SET Num=v.Num,AlutBtz=v.AlutBtz,AlutBtzPrev=v.AlutBtzPrev FROM v"
               " WHERE t.ctid=v.Id),\n"
               "    h AS MATERIALIZED (SELECT DISTINCT v.Pr,v.Tpr,v.Sa FROM v WHERE v.Hit),\n"
               "    i AS (UPDATE ctDivTot t %3"
               "      WHERE t.Pr=c.Pr AND t.Tpr=c.Tpr AND t.Num IN (c.B-1,c.B+1)"
               " AND NOT EXISTS (SELECT 1 FROM h WHERE h.Pr=t.Pr AND h.Tpr=t.Tpr AND h.Sa=t.Sa))\n"
               "  SELECT array_agg(h.Pr),array_agg(h.Tpr),array_agg(h.Sa) INTO f_pr,f_tpr,f_sa FROM h;\n"
               "  IF f_pr IS NOT NULL THEN\n"
               "    UPDATE ctDivTot t SET Num=f.Num,AlutBtz=f.AlutBtz,AlutBtzPrev=f.AlutBtzPrev FROM (%2) f\n"
               "      WHERE t.Pr=f.Pr AND t.Tpr=f.Tpr AND t.Sa=f.Sa;\n"
               "  END IF;\n"
               "  END IF;\n"
               // A bill neither makes nor takes a space row: the items are
               // named with bill 0 (kept at any next bill), so that no kept
               // row is looked for among the space rows to delete.
               "  SELECT array_agg(t.Pr),array_agg(t.Tpr),array_agg(t.Sa) INTO w_pr,w_tpr,w_sa FROM unnest(m_pr,m_tpr,m_b)"
               " AS c(Pr,Tpr,B) JOIN ctDivTot t ON (t.Pr=c.Pr AND t.Tpr=c.Tpr) WHERE t.Num NOT IN (c.B-1,c.B,c.B+1);\n"
               "  IF w_pr IS NOT NULL THEN\n"
               "    PERFORM ctdivtot_keepcells(w_pr,w_tpr,w_sa,array_fill(CAST(NULL AS varchar),ARRAY[array_length(w_pr,1)]),"
               "array_fill(0,ARRAY[array_length(w_pr,1)]));\n"
               "  END IF;\n"
               "END $body$")
                 .arg(movedCellsSql(QStringLiteral("(SELECT * FROM c WHERE c.Hit)")),
                      foldItemsSql(QStringLiteral("(SELECT * FROM unnest(f_pr,f_tpr,f_sa) AS u(Pr,Tpr,Sa))")), moved);
}

const std::vector<TKeptSource> &sources()
{
    // A space row's quantities feed no amount here: only its coming and
    // going does.
    static const std::vector<TKeptSource> list{
        {"ctKam", "ctKam_KeepReportTotals", {"Pr", "Tpr", "Num", "Sa", "Sp"}, {}, KeptItemsOfRows},
        {"ctKK", "ctKK_KeepReportTotals", {"Pr", "Tpr", "Num", "Sa"}, {"Prc", "DoHan", "SaMivne", "SaPrk", "SaTatPrk"},
         KeptItemsOfRows},
        {"Tpr", "Tpr_KeepReportTotals", {"Pr", "Tpr", "Num"}, {"Hoz_Han", "Hoz_HanEigul", "Hoz_AlutEigul"},
         KeptItemsOfContract},
        {"ctMivnim", "ctMivnim_KeepReportTotals", {"Pr", "Tpr", "Num", "Mivne"}, {"Han"}, KeptItemsOfBuilding, KeptLevelDiscounts},
        {"ctPrk", "ctPrk_KeepReportTotals", {"Pr", "Tpr", "Num", "Mivne", "Prk"}, {"Han"}, KeptItemsOfChapter, KeptLevelDiscounts},
        {"ctTatPrk", "ctTatPrk_KeepReportTotals", {"Pr", "Tpr", "Num", "Mivne", "Prk", "TatPrk"}, {"Han"},
         KeptItemsOfSubChapter, KeptLevelDiscounts},
    };
    return list;
}

// A trigger function that collects k_pr, k_tpr, k_sa (and k_num) from the
// rows each kind of statement names and calls the upkeep with them.
// skip (may be empty) is a condition under which the statement is left to
// its writer's own single call; idle (may be empty) one under which the
// collected items leave the upkeep nothing to do.
QString collectingFunction(const QString &s, const QString &function, const QString &onInsert, const QString &onDelete,
                           const QString &onUpdate, const QString &call, const QString &skip = QString(),
                           const QString &idle = QString())
{
    return KeptFunctionHeader(s, function, QString(), QStringLiteral("trigger"))
           + QStringLiteral("DECLARE k_pr varchar[]; k_tpr varchar[]; k_sa varchar[]; k_sp varchar[]; k_num integer[];\n"
                            "BEGIN\n")
           + (skip.isEmpty() ? QString() : QStringLiteral("  IF %1 THEN\n    RETURN NULL;\n  END IF;\n").arg(skip))
           + QStringLiteral("  IF TG_OP = 'INSERT' THEN\n    ")
           + onInsert + QStringLiteral(";\n  ELSIF TG_OP = 'DELETE' THEN\n    ") + onDelete
           + QStringLiteral(";\n  ELSE\n    ") + onUpdate
           + QStringLiteral(";\n  END IF;\n"
                            "  IF k_pr IS NOT NULL")
           + (idle.isEmpty() ? QString() : QStringLiteral(" AND NOT (%1)").arg(idle)) + QStringLiteral(" THEN\n    PERFORM ")
           + call
           + QStringLiteral(";\n  END IF;\n"
                            "  RETURN NULL;\n"
                            "END $body$");
}

QStringList sourceTriggers(const QString &s, const TKeptSource &t)
{
    const QString function = QString::fromLatin1(t.trigger).toLower();
    const QString collect =
        QStringLiteral("SELECT array_agg(i.Pr),array_agg(i.Tpr),array_agg(i.Sa) INTO k_pr,k_tpr,k_sa FROM (%1) i");
    const QStringList kept{QStringLiteral("ctDivTotSp"), QStringLiteral("ctDivTot")};
    const auto collectOf = [&](const char *transition) -> QString {
        const QString skip = KeptSkipWithoutSpaceRows(t, transition, kept);
        return (skip.isEmpty() ? QString() : skip + QStringLiteral("\n    "))
               + collect.arg(t.items(KeptLiveRows(t, transition)));
    };
    const QString unwatched = KeptUnwatchedUpdate(t);
    QStringList sql{collectingFunction(s, function, collectOf("inserted"), collectOf("deleted"),
                                       collect.arg(t.items(KeptChangedRows(t))),
                                       QStringLiteral("ctdivtot_keep(k_pr,k_tpr,k_sa,NULL)"),
                                       unwatched.isEmpty() ? KeptContractLaterSql()
                                                           : KeptContractLaterSql() + QStringLiteral(" OR ") + unwatched,
                                       KeptNoSpaceRowsOfOwnItemsSql(t, kept))};
    return sql + KeptStatementTriggers(s, QLatin1String(t.trigger), QLatin1String(t.table), function);
}

// The transaction-local setting under which a bulk write of reports keeps
// the figures itself, once, at its end.
const QString kLaterSetting = QStringLiteral("nuk.ctdivtot_later");

// The reports: every space row of an item whose report changed, with the
// earliest bill it changed (an update counts its old and its new rows). A
// bulk write that keeps them itself is skipped.
QStringList reportTriggers(const QString &s)
{
    const QString collect = QStringLiteral(
        "SELECT array_agg(i.Pr),array_agg(i.Tpr),array_agg(i.Sa),array_agg(i.Sp),array_agg(i.Num)"
        " INTO k_pr,k_tpr,k_sa,k_sp,k_num FROM (SELECT Pr,Tpr,Sa,Sp,MIN(Num) AS Num FROM (%1) r GROUP BY Pr,Tpr,Sa,Sp) i");
    const QString function = QStringLiteral("ctdivsp_keepreporttotals");
    QStringList sql{collectingFunction(
        s, function, collect.arg(QStringLiteral("SELECT Pr,Tpr,Sa,Sp,Num FROM inserted")),
        collect.arg(QStringLiteral("SELECT Pr,Tpr,Sa,Sp,Num FROM deleted")),
        collect.arg(QStringLiteral("SELECT Pr,Tpr,Sa,Sp,Num FROM inserted UNION ALL SELECT Pr,Tpr,Sa,Sp,Num FROM deleted")),
        QStringLiteral("ctdivtot_keepcells(k_pr,k_tpr,k_sa,k_sp,k_num)"),
        QStringLiteral("current_setting('%1',true)='1' OR %2").arg(kLaterSetting, KeptContractLaterSql()))};
    return sql + KeptStatementTriggers(s, QStringLiteral("ctDivSp_KeepReportTotals"), QStringLiteral("ctDivSp"), function);
}

// The bills: the contracts whose set of bill numbers changed (an update of
// a bill's other columns, as its production makes, changes none).
QStringList billTriggers(const QString &s)
{
    const QString function = QStringLiteral("cthh_keepreporttotals");
    const QString body =
        KeptFunctionHeader(s, function, QString(), QStringLiteral("trigger"))
        + QStringLiteral("DECLARE c_pr varchar[]; c_tpr varchar[];\n"
                         "BEGIN\n"
                         "  IF %1 THEN\n"
                         "    RETURN NULL;\n"
                         "  END IF;\n"
                         "  IF TG_OP = 'INSERT' THEN\n"
                         "    SELECT array_agg(c.Pr),array_agg(c.Tpr) INTO c_pr,c_tpr FROM (SELECT DISTINCT Pr,Tpr FROM inserted) c;\n"
                         "  ELSIF TG_OP = 'DELETE' THEN\n"
                         "    SELECT array_agg(c.Pr),array_agg(c.Tpr) INTO c_pr,c_tpr FROM (SELECT DISTINCT Pr,Tpr FROM deleted) c;\n"
                         "  ELSE\n"
                         "    SELECT array_agg(c.Pr),array_agg(c.Tpr) INTO c_pr,c_tpr FROM (SELECT DISTINCT Pr,Tpr FROM (\n"
                         "      (SELECT Pr,Tpr,Num FROM inserted EXCEPT SELECT Pr,Tpr,Num FROM deleted)\n"
                         "      UNION ALL (SELECT Pr,Tpr,Num FROM deleted EXCEPT SELECT Pr,Tpr,Num FROM inserted)) x) c;\n"
                         "  END IF;\n"
                         "  IF c_pr IS NOT NULL THEN\n"
                         "    PERFORM ctdivtot_move(c_pr,c_tpr);\n"
                         "  END IF;\n"
                         "  RETURN NULL;\n"
                         "END $body$")
              .arg(KeptContractLaterSql());
    return QStringList{body} + KeptStatementTriggers(s, QStringLiteral("ctHH_KeepReportTotals"), QStringLiteral("ctHH"), function);
}

QVariant valueOf(const QSqlQuery &q, int column)
{
    const QVariant v = q.value(column);
    return v.isNull() ? QVariant() : QVariant(v.toDouble());
}

} // namespace

QString ReportQuantityInForceSql()
{
    return QStringLiteral(
        "CASE WHEN b3.Kam Is Null THEN b2.Kam*COALESCE(b2.BtzHelki,100) ELSE b3.Kam*COALESCE(b3.BtzHelki,100) END/100");
}

QString ReportQuantityBeforeSql()
{
    return QStringLiteral(" b2.Kam*COALESCE(b2.BtzHelki,100) /100");
}

QString KeptReportTotalsComputeSql()
{
    return foldSql(QStringLiteral("(%1) c").arg(cellsSql(QString())));
}

QString KeptReportCellsTable(const QString &schema)
{
    return QStringLiteral("CREATE TABLE %1.ctDivTotSp (Pr varchar(10) NOT NULL, Tpr varchar(10) NOT NULL,"
                          " Sa varchar(15) NOT NULL, Sp varchar(10) NOT NULL, Num integer NOT NULL,"
                          " AlutBtz double precision, AlutBtzPrev double precision, PRIMARY KEY (Pr,Tpr,Sa,Sp))"
                          " WITH (%2)")
        .arg(schema, KeptReportCellsStorage());
}

QString KeptReportCellsStorage()
{
    return QStringLiteral("fillfactor=50");
}

QStringList KeptReportTotalsUpkeep(const QString &schema)
{
    QStringList sql{keepCellsFunction(schema), keepFunction(schema), moveFunction(schema)};
    for (const TKeptSource &t : sources())
        sql += sourceTriggers(schema, t);
    sql += reportTriggers(schema);
    sql += billTriggers(schema);
    return sql;
}

namespace {

// Both kept tables filled from scratch (emptied before).
QStringList fillStatements()
{
    return {QStringLiteral("INSERT INTO ctDivTotSp (%1) SELECT %1 FROM (").arg(kCellColumns) + cellsSql(QString())
                + QStringLiteral(") f"),
            QStringLiteral("INSERT INTO ctDivTot (%1) SELECT %1 FROM (").arg(kColumns) + foldSql(QStringLiteral("ctDivTotSp c"))
                + QStringLiteral(") f")};
}

} // namespace

QStringList KeptReportTotalsSchema(const QString &schema)
{
    QStringList sql{QStringLiteral("CREATE TABLE %1.ctDivTot (Pr varchar(10) NOT NULL, Tpr varchar(10) NOT NULL,"
                                   " Sa varchar(15) NOT NULL, Num integer NOT NULL, AlutBtz double precision,"
                                   " AlutBtzPrev double precision, PRIMARY KEY (Pr,Tpr,Sa))")
                        .arg(schema),
                    KeptReportCellsTable(schema)};
    sql += KeptReportTotalsUpkeep(schema);
    sql << QStringLiteral("SET LOCAL search_path = %1, dbkbl").arg(schema);
    sql += fillStatements();
    return sql;
}

QString KeptStatementForItsRows(const QString &statement)
{
    return plannedForItsRows(statement).replace(QStringLiteral("%4"), QString::number(kItemsThatRefreshStatistics));
}

QString KeptStatisticsForItsRows(const QStringList &tables)
{
    QString sql = QStringLiteral("  IF array_length(c_pr,1)>=%1 THEN\n").arg(kItemsThatRefreshStatistics);
    for (const QString &t : tables) {
        const QString table = t.section(QLatin1Char(' '), 0, 0);
        sql += QStringLiteral("    IF (SELECT reltuples FROM pg_class WHERE oid='%1'::regclass)<array_length(c_pr,1) THEN\n"
                              "      ANALYZE %2;\n"
                              "    END IF;\n")
                   .arg(table, t);
    }
    return sql + QStringLiteral("  END IF;\n");
}

const QString &KeptReportsLaterSetting()
{
    return kLaterSetting;
}

void KeepReportTotalsLater(DbConnection &c)
{
    c.exec(QStringLiteral("SELECT set_config('%1','1',true)").arg(kLaterSetting));
}

namespace {

// The execution figures of the written items, once the newest reports of
// their cells are kept.
void keepTotalsOfWrittenItems(DbConnection &c, const QString &items, const QVariantList &values);

} // namespace

void KeepReportTotalsNow(DbConnection &c, const QString &items, const QVariantList &values)
{
    // Later writes of the same transaction are kept by their own statements
    // again.
    c.exec(QStringLiteral("SELECT set_config('%1','',true)").arg(kLaterSetting));
    // The newest reports of the cells first, as the reports' own triggers
    // keep them: every writer locks the cells before the items.
    KeepLatestReportsNow(c, QStringLiteral("SELECT i.Pr,i.Tpr,i.Sa,i.Sp FROM (%1) i(Pr,Tpr,Sa,Sp,Num)").arg(items), values);
    keepTotalsOfWrittenItems(c, items, values);
}

void KeepReplacedReportTotalsNow(DbConnection &c, const QString &items, const QVariantList &values, const QString &replaced,
                                 const QVariantList &replacedValues)
{
    c.exec(QStringLiteral("SELECT set_config('%1','',true)").arg(kLaterSetting));
    ShiftLatestReportsNow(c, replaced, replacedValues);
    // The written items locked in key order, as the upkeep locks them,
    // before the next bill is read (a new bill locks them before it moves
    // their rows on).
    c.execParams(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM ctKK a JOIN (SELECT DISTINCT CAST(i.Pr AS varchar) AS Pr,"
                                "CAST(i.Tpr AS varchar) AS Tpr,CAST(i.Sa AS varchar) AS Sa FROM (%1) i(Pr,Tpr,Sa,Sp,Num)) u"
                                " ON (a.Pr=u.Pr AND a.Tpr=u.Tpr AND a.Num=0 AND a.Sa=u.Sa) ORDER BY a.Pr,a.Tpr,a.Sa"
                                " FOR NO KEY UPDATE OF a) x")
                     .arg(items),
                 values);
    // The contracts' next bills (B), and the cells replaced at B (r), each
    // with its written report (none where it was deleted only).
    const QString next = QStringLiteral("SELECT c.Pr,c.Tpr,(SELECT COALESCE(MAX(x.Num),0)+1 FROM ctHH x WHERE x.Pr=c.Pr"
                                        " AND x.Tpr=c.Tpr) AS B FROM (SELECT DISTINCT CAST(r.Pr AS varchar) AS Pr,"
                                        "CAST(r.Tpr AS varchar) AS Tpr FROM (%1) r(Pr,Tpr,Sa,Sp,Num,Kam,BtzHelki,Written)) c")
                             .arg(replaced);
    const QString atNext =
        QStringLiteral("SELECT CAST(r.Pr AS varchar) AS Pr,CAST(r.Tpr AS varchar) AS Tpr,CAST(r.Sa AS varchar) AS Sa,"
                       "CAST(r.Sp AS varchar) AS Sp,n.B,CASE WHEN r.Written THEN CAST(r.Kam AS double precision) END AS Kam,"
                       "CASE WHEN r.Written THEN CAST(r.BtzHelki AS double precision) END AS BtzHelki"
                       " FROM (%1) r(Pr,Tpr,Sa,Sp,Num,Kam,BtzHelki,Written) JOIN n ON (n.Pr=r.Pr AND n.Tpr=r.Tpr AND r.Num=n.B)")
            .arg(replaced);
    // A cell replaced at B keeps what was in force before B; what is in
    // force at B is its written report, or (none, or one without a
    // quantity) what was in force before: computed as the upkeep computes
    // it, set-based from the written rows with each item's price after
    // discount computed once (the same doubles as computed on each row),
    // each kept row written over once where it is: found among its item's
    // rows (one look-up an item, not one a space row) and written back by
    // its place, safe as every writer of these rows locks the item first.
    // Its item is folded again from its kept space rows.
    QStringList prices{QStringLiteral("SELECT a.Pr,a.Tpr,a.Sa,COALESCE(") + SqlPriceAfterDiscount(QStringLiteral("a.prc"), QStringLiteral("h"))
                       + QStringLiteral(",0) AS Price,h4.Hoz_AlutEigul AS Rounding FROM (SELECT DISTINCT Pr,Tpr,Sa FROM r) u"
                                        " INNER JOIN ctKK a ON (a.Pr=u.Pr AND a.Tpr=u.Tpr AND a.Num=0 AND a.Sa=u.Sa)")};
    AddDiscountJoins(prices, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
    const QString inForce = QStringLiteral("CASE WHEN b3.Kam IS NOT NULL THEN %1 ELSE t.AlutBtzPrev END")
                                .arg(ItemAmountOfPriceSql(ReportQuantityInForceSql(), QStringLiteral("p.Price"),
                                                          QStringLiteral("p.Rounding")));
    c.execParams(QStringLiteral("WITH n AS MATERIALIZED (%1), r AS MATERIALIZED (%2), p AS (%3)\n"
                                "UPDATE ctDivTotSp t SET AlutBtz=%4 FROM p CROSS JOIN LATERAL (SELECT s.ctid AS Id,s.Sp,s.Num"
                                " FROM ctDivTotSp s WHERE s.Pr=p.Pr AND s.Tpr=p.Tpr AND s.Sa=p.Sa OFFSET 0) s JOIN r b3"
                                " ON (b3.Pr=p.Pr AND b3.Tpr=p.Tpr AND b3.Sa=p.Sa AND b3.Sp=s.Sp AND b3.B=s.Num) CROSS JOIN LATERAL (SELECT CAST(NULL AS double precision) AS Kam,"
                                "CAST(NULL AS double precision) AS BtzHelki) b2"
                                " WHERE t.ctid=s.Id AND t.AlutBtz IS DISTINCT FROM %4")
                     .arg(next, atNext, prices.join(QLatin1Char('\n')), inForce),
                 replacedValues + replacedValues);
    c.execParams(QStringLiteral("WITH n AS MATERIALIZED (%1), r AS (%2)\n"
                                "UPDATE ctDivTot t SET Num=f.Num,AlutBtz=f.AlutBtz,AlutBtzPrev=f.AlutBtzPrev FROM (%3) f"
                                " WHERE t.Pr=f.Pr AND t.Tpr=f.Tpr AND t.Sa=f.Sa"
                                " AND (t.Num,t.AlutBtz,t.AlutBtzPrev) IS DISTINCT FROM (f.Num,f.AlutBtz,f.AlutBtzPrev)")
                     .arg(next, atNext, foldItemsSql(QStringLiteral("(SELECT DISTINCT Pr,Tpr,Sa FROM r)"))),
                 replacedValues + replacedValues);
    // The rest goes to the upkeep: a report replaced before B (what was in
    // force before B changed too), and every written cell of an item kept
    // at another bill than B (not written over above). A copy into the
    // next bill or after it, on a contract kept at its next bill, has none:
    // the upkeep is not even called.
    const QString beforeNext = QStringLiteral("r.Num IS NULL OR CAST(r.Num AS integer)<n.B OR r.Sp IS NULL");
    const QString rest =
        QStringLiteral("SELECT r.Pr,r.Tpr,r.Sa,r.Sp,r.Num FROM (%1) r(Pr,Tpr,Sa,Sp,Num,Kam,BtzHelki,Written) JOIN (%2) n"
                       " ON (n.Pr=r.Pr AND n.Tpr=r.Tpr) WHERE %3"
                       " OR EXISTS (SELECT 1 FROM ctDivTot d WHERE d.Pr=r.Pr AND d.Tpr=r.Tpr AND d.Sa=r.Sa AND d.Num<>n.B)")
            .arg(replaced, next, beforeNext);
    QSqlQuery any = c.execPrepared(
        QStringLiteral("WITH n AS MATERIALIZED (%1) SELECT EXISTS (SELECT 1 FROM (%2) r(Pr,Tpr,Sa,Sp,Num,Kam,BtzHelki,Written)"
                       " JOIN n ON (n.Pr=r.Pr AND n.Tpr=r.Tpr) WHERE %3)"
                       " OR EXISTS (SELECT 1 FROM ctDivTot d JOIN n ON (d.Pr=n.Pr AND d.Tpr=n.Tpr) WHERE d.Num<>n.B)")
            .arg(next, replaced, beforeNext),
        replacedValues + replacedValues);
    if (any.next() && any.value(0).toBool())
        keepTotalsOfWrittenItems(c, rest, replacedValues + replacedValues);
}

namespace {

void keepTotalsOfWrittenItems(DbConnection &c, const QString &items, const QVariantList &values)
{
    // An item with as many space rows written as the upkeep computes whole
    // is handed over as the item (Sp Null, its earliest bill), so that the
    // upkeep groups one row per item, not one per space row; computing an
    // item whole gives the same figures as computing its space rows. The
    // partition only gathers an item's rows: their bytes' order serves.
    c.execParams(QStringLiteral("SELECT ctdivtot_keepcells(array_agg(CAST(w.Pr AS varchar)),array_agg(CAST(w.Tpr AS varchar)),"
                                "array_agg(CAST(w.Sa AS varchar)),array_agg(CAST(w.Sp AS varchar)),"
                                "array_agg(CAST(w.Num AS integer))) FROM (SELECT x.Pr,x.Tpr,x.Sa,x.Sp,MIN(x.Num) AS Num FROM"
                                " (SELECT i.Pr,i.Tpr,i.Sa,CASE WHEN COUNT(*) OVER v<%2 AND NOT bool_or(i.Sp IS NULL) OVER v"
                                " THEN i.Sp END AS Sp,COALESCE(CAST(i.Num AS integer),0) AS Num FROM (%1) i(Pr,Tpr,Sa,Sp,Num)"
                                " WINDOW v AS (PARTITION BY i.Pr COLLATE \"C\",i.Tpr COLLATE \"C\",i.Sa COLLATE \"C\")) x"
                                " GROUP BY x.Pr,x.Tpr,x.Sa,x.Sp) w")
                     .arg(items, QString::number(kSpaceRowsThatComputeTheItem)),
                 values);
}

} // namespace

void DeleteReportsOfBills(DbConnection &c, const QString &bills, const QVariantList &values)
{
    c.exec(QStringLiteral("DROP TABLE IF EXISTS Tmp_KeptBills"));
    c.exec(QStringLiteral("DROP TABLE IF EXISTS Tmp_KeptBillItems"));
    c.execParams(QStringLiteral("CREATE TEMP TABLE Tmp_KeptBills AS SELECT DISTINCT CAST(b.Pr AS varchar) AS Pr,"
                                "CAST(b.Tpr AS varchar) AS Tpr,CAST(b.Num AS integer) AS Num FROM (%1) b(Pr,Tpr,Num)")
                     .arg(bills),
                 values);
    c.exec(QStringLiteral("CREATE TEMP TABLE Tmp_KeptBillItems (Pr varchar, Tpr varchar, Sa varchar, Sp varchar, Num integer)"));
    KeepReportTotalsLater(c);
    c.exec(QStringLiteral("WITH gone AS (DELETE FROM ctDivSp USING Tmp_KeptBills b WHERE ctDivSp.Pr=b.Pr AND ctDivSp.Tpr=b.Tpr"
                          " AND ctDivSp.Num=b.Num RETURNING ctDivSp.Pr,ctDivSp.Tpr,ctDivSp.Sa,ctDivSp.Sp,ctDivSp.Num)"
                          " INSERT INTO Tmp_KeptBillItems SELECT DISTINCT Pr,Tpr,Sa,Sp,Num FROM gone"));
}

void KeepReportTotalsOfBillsNow(DbConnection &c)
{
    KeepReportTotalsNow(c, QStringLiteral("SELECT Pr,Tpr,Sa,Sp,Num FROM Tmp_KeptBillItems UNION SELECT d.Pr,d.Tpr,d.Sa,d.Sp,"
                                          "d.Num FROM ctDivSp d JOIN Tmp_KeptBills b ON (d.Pr=b.Pr AND d.Tpr=b.Tpr AND d.Num=b.Num)"));
}

namespace {

// The statistics know nothing of a contract its transaction wrote whole
// (one replaced keeps the counts of the rows it had, not where they lie):
// planned on them, each space row's look-ups on a large contract become a
// scan per space row. So the key columns of its tables are sampled first,
// where it has many space rows, as the upkeep of a large statement does
// (and did, on the way, for the writes it now leaves to the end: the bills'
// calculations in between read these tables).
void sampleContractTables(DbConnection &c, const QString &pr, const QString &tpr)
{
    QSqlQuery q = c.execPrepared(QStringLiteral("SELECT COUNT(*) FROM ctKam WHERE Pr=? AND Tpr=? AND Num=0"), {pr, tpr});
    if ((q.next() ? q.value(0).toLongLong() : 0) >= kItemsThatRefreshStatistics)
        c.exec(QStringLiteral("ANALYZE ctKK (Pr,Tpr,Num,Sa), ctKam (Pr,Tpr,Num,Sa,Sp), ctDiv (Pr,Tpr,Num,Sa),"
                              " ctDivSp (Pr,Tpr,Num,Sa,Sp)"));
}

} // namespace

void KeepContractFiguresLater(DbConnection &c)
{
    c.exec(QStringLiteral("SELECT set_config('%1','1',true)").arg(KeptContractLaterSetting()));
}

void KeepContractLatestReportsNow(DbConnection &c, const QString &pr, const QString &tpr)
{
    sampleContractTables(c, pr, tpr);
    KeepLatestReportsOfContract(c, pr, tpr);
}

void KeepContractFiguresNow(DbConnection &c, const QString &pr, const QString &tpr)
{
    c.exec(QStringLiteral("SELECT set_config('%1','',true)").arg(KeptContractLaterSetting()));
    sampleContractTables(c, pr, tpr);
    KeepLatestReportsOfContract(c, pr, tpr);
    KeepItemTotalsOfContract(c, pr, tpr);
    // Each space row's figures at the contract's next bill, then each item
    // folded from its space rows in space order, as a rebuild makes them.
    c.execParams(QStringLiteral("DELETE FROM ctDivTotSp WHERE Pr=? AND Tpr=?"), {pr, tpr});
    c.execParams(QStringLiteral("DELETE FROM ctDivTot WHERE Pr=? AND Tpr=?"), {pr, tpr});
    c.execParams(QStringLiteral("INSERT INTO ctDivTotSp (%1) SELECT %1 FROM (").arg(kCellColumns)
                     + cellsSql(QStringLiteral("INNER JOIN (SELECT CAST(? AS varchar) AS Pr,CAST(? AS varchar) AS Tpr) u"
                                               " ON (a.Pr=u.Pr AND a.Tpr=u.Tpr)"))
                     + QStringLiteral(") f"),
                 {pr, tpr});
    c.execParams(QStringLiteral("INSERT INTO ctDivTot (%1) SELECT %1 FROM (").arg(kColumns)
                     + foldSql(QStringLiteral("(SELECT * FROM ctDivTotSp WHERE Pr=? AND Tpr=?) c")) + QStringLiteral(") f"),
                 {pr, tpr});
}

std::vector<TKeptReportTotalDifference> KeptReportTotalDifferences(TDatabase *database)
{
    DbConnection &c = RequireConnection(database);
    // The items' rows and their space rows, each against a rebuild; an
    // item's rows come before its space rows.
    const QString compare = QStringLiteral(
        "SELECT COALESCE(t.Pr,f.Pr) AS Pr,COALESCE(t.Tpr,f.Tpr) AS Tpr,COALESCE(t.Sa,f.Sa) AS Sa,%1 AS Sp,t.Num,t.AlutBtz,"
        "t.AlutBtzPrev,f.Num,f.AlutBtz,f.AlutBtzPrev,t.Pr IS NULL,f.Pr IS NULL FROM %2 t FULL JOIN (%3) f"
        " ON (t.Pr=f.Pr AND t.Tpr=f.Tpr AND t.Sa=f.Sa%4)"
        " WHERE t.Pr IS NULL OR f.Pr IS NULL"
        " OR (t.Num,t.AlutBtz,t.AlutBtzPrev) IS DISTINCT FROM (f.Num,f.AlutBtz,f.AlutBtzPrev)");
    QSqlQuery q = c.exec(compare.arg(QStringLiteral("CAST(NULL AS varchar)"), QStringLiteral("ctDivTot"),
                                     KeptReportTotalsComputeSql(), QString())
                         + QStringLiteral(" UNION ALL ")
                         + compare.arg(QStringLiteral("COALESCE(t.Sp,f.Sp)"), QStringLiteral("ctDivTotSp"),
                                       cellsSql(QString()), QStringLiteral(" AND t.Sp=f.Sp"))
                         + QStringLiteral(" ORDER BY 1,2,3,4 NULLS FIRST"));
    std::vector<TKeptReportTotalDifference> differences;
    while (q.next()) {
        TKeptReportTotalDifference d;
        d.pr = q.value(0).toString();
        d.tpr = q.value(1).toString();
        d.sa = q.value(2).toString();
        d.sp = q.value(3).toString();
        for (int i = 0; i < 3; ++i) {
            d.kept[i] = valueOf(q, 4 + i);
            d.computed[i] = valueOf(q, 7 + i);
        }
        d.keptMissing = q.value(10).toBool();
        d.computedMissing = q.value(11).toBool();
        differences.push_back(d);
    }
    return differences;
}

void RebuildKeptReportTotals(TDatabase *database)
{
    DbConnection &c = RequireConnection(database);
    DbTransaction transaction(c);
    // Writers wait for the rebuild rather than write beside it.
    c.exec(QStringLiteral("LOCK TABLE ctDivTot, ctDivTotSp IN SHARE ROW EXCLUSIVE MODE"));
    c.exec(QStringLiteral("DELETE FROM ctDivTotSp"));
    c.exec(QStringLiteral("DELETE FROM ctDivTot"));
    for (const QString &sql : fillStatements())
        c.exec(sql);
    transaction.commit();
}

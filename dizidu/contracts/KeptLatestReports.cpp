#include "KeptLatestReports.h"

#include "KeptReportTotals.h"
#include "KeptSource.h"

#include "core/data/ConnectionSetup.h"
#include "platform/db/DbConnection.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace {

const QString kLatestColumns =
    QStringLiteral("Pr,Tpr,Sa,Sp,Num1,Kam1,BtzHelki1,Num2,Kam2,BtzHelki2,Num3,Kam3,BtzHelki3");

// The three newest reports of the cell u, newest first, as arrays n, k, b.
const QString kNewestThree = QStringLiteral(
    "CROSS JOIN LATERAL (SELECT array_agg(r.Num ORDER BY r.Num DESC) AS n,array_agg(r.Kam ORDER BY r.Num DESC) AS k,"
    "array_agg(r.BtzHelki ORDER BY r.Num DESC) AS b FROM (SELECT r.Num,r.Kam,r.BtzHelki FROM ctDivSp r"
    " WHERE r.Pr=u.Pr AND r.Tpr=u.Tpr AND r.Sa=u.Sa AND r.Sp=u.Sp ORDER BY r.Num DESC LIMIT 3) r) x");

// The cells' newest three reports as the columns Num1, Kam1, BtzHelki1,
// Num2, ... after the cell u's own key.
const QString kNewestThreeColumns =
    QStringLiteral("x.n[1],x.k[1],x.b[1],x.n[2],x.k[2],x.b[2],x.n[3],x.k[3],x.b[3]");

// A statement of the upkeep (KeptStatementForItsRows) whose values, the
// cells it did not write, go into o_pr, o_tpr, o_sa and o_sp: after the
// EXECUTE of its planned form, before the FROM of its plain one.
QString intoRemaining(QString statement)
{
    const QString into = QStringLiteral(" INTO o_pr,o_tpr,o_sa,o_sp");
    const QString plainFrom = QStringLiteral("array_agg(o.Sp) FROM");
    statement.insert(statement.lastIndexOf(plainFrom) + plainFrom.size() - 5, into);
    return statement.replace(QStringLiteral("$planned$ USING"), QStringLiteral("$planned$") + into + QStringLiteral(" USING"));
}

// The upkeep of the given cells (k_sp Null: every cell of the item). The
// cells without a row get theirs written at once, with their reports as
// this statement sees them, in key order; the rows of the others are then
// locked in key order: a second writer of the same cell waits there (or at
// the first one's new row) until the first one ends, and then reads the
// reports that one committed (each statement of the function reads anew),
// so the newest report of a cell written by two users at once is the
// newest of both. Every statement reads a cell's reports by its own probe
// of the report key's index, never by a join of the cells with what an
// earlier join gave: such a join, planned on an estimate of one row for
// thousands, ran in quadratic time.
QString latestKeepFunction(const QString &s)
{
    const QString cells = QStringLiteral("unnest(o_pr,o_tpr,o_sa,o_sp) AS u(Pr,Tpr,Sa,Sp)");
    return KeptFunctionHeader(s, QStringLiteral("ctdivsplast_keep"),
                              QStringLiteral("k_pr varchar[], k_tpr varchar[], k_sa varchar[], k_sp varchar[]"),
                              QStringLiteral("void"))
           + QStringLiteral(
                 "DECLARE c_pr varchar[]; c_tpr varchar[]; c_sa varchar[]; c_sp varchar[];"
                 " o_pr varchar[]; o_tpr varchar[]; o_sa varchar[]; o_sp varchar[];\n"
                 "BEGIN\n"
                 // One sort gives the distinct cells in the order every
                 // writer locks them in: their bytes' order, which serves
                 // as well as the key's and sorts faster than the
                 // database's language rules.
                 "  WITH u AS (SELECT Pr,Tpr,Sa,Sp FROM unnest(k_pr,k_tpr,k_sa,k_sp) AS u(Pr,Tpr,Sa,Sp))\n"
                 "  SELECT array_agg(x.Pr),array_agg(x.Tpr),array_agg(x.Sa),array_agg(x.Sp) INTO c_pr,c_tpr,c_sa,c_sp\n"
                 "    FROM (SELECT DISTINCT Pr COLLATE \"C\" AS Pr,Tpr COLLATE \"C\" AS Tpr,Sa COLLATE \"C\" AS Sa,"
                 "Sp COLLATE \"C\" AS Sp FROM (\n"
                 "    SELECT Pr,Tpr,Sa,Sp FROM u WHERE Sp IS NOT NULL\n"
                 "    UNION ALL SELECT r.Pr,r.Tpr,r.Sa,r.Sp FROM ctDivSp r JOIN (SELECT DISTINCT Pr,Tpr,Sa FROM u"
                 " WHERE Sp IS NULL) i ON (r.Pr=i.Pr AND r.Tpr=i.Tpr AND r.Sa=i.Sa)\n"
                 "    UNION ALL SELECT t.Pr,t.Tpr,t.Sa,t.Sp FROM ctDivSpLast t JOIN (SELECT DISTINCT Pr,Tpr,Sa FROM u"
                 " WHERE Sp IS NULL) i ON (t.Pr=i.Pr AND t.Tpr=i.Tpr AND t.Sa=i.Sa)) y ORDER BY 1,2,3,4) x;\n"
                 "  IF c_pr IS NULL THEN\n"
                 "    RETURN;\n"
                 "  END IF;\n")
           + KeptStatisticsForItsRows({QStringLiteral("ctDivSp (Pr,Tpr,Sa,Sp,Num)"), QStringLiteral("ctDivSpLast (Pr,Tpr,Sa,Sp)")})
           // A cell without a report gets no row; like a cell that has one
           // already it is left to the statements after (none are left, and
           // none sought, when every cell got its row).
           + intoRemaining(KeptStatementForItsRows(
                 QStringLiteral("  WITH n AS (INSERT INTO ctDivSpLast (%1) SELECT u.Pr,u.Tpr,u.Sa,u.Sp,%2\n"
                                "    FROM unnest(c_pr,c_tpr,c_sa,c_sp) WITH ORDINALITY AS u(Pr,Tpr,Sa,Sp,o) ")
                     .arg(kLatestColumns, kNewestThreeColumns)
                 + kNewestThree
                 + QStringLiteral("\n    WHERE x.n IS NOT NULL ORDER BY u.o ON CONFLICT DO NOTHING RETURNING Pr,Tpr,Sa,Sp)\n"
                                  "  SELECT array_agg(o.Pr),array_agg(o.Tpr),array_agg(o.Sa),array_agg(o.Sp) FROM (SELECT *"
                                  " FROM unnest(c_pr,c_tpr,c_sa,c_sp) AS u(Pr,Tpr,Sa,Sp) EXCEPT ALL SELECT Pr,Tpr,Sa,Sp FROM n) o"
                                  " WHERE (SELECT COUNT(*) FROM n)<cardinality(c_pr);\n")))
           + QStringLiteral("  IF o_pr IS NULL THEN\n"
                            "    RETURN;\n"
                            "  END IF;\n"
                            "  PERFORM 1 FROM ctDivSpLast t JOIN ")
           + cells
           + QStringLiteral(" ON (t.Pr=u.Pr AND t.Tpr=u.Tpr AND t.Sa=u.Sa AND t.Sp=u.Sp) ORDER BY t.Pr COLLATE \"C\","
                            "t.Tpr COLLATE \"C\",t.Sa COLLATE \"C\",t.Sp COLLATE \"C\" FOR UPDATE OF t;\n"
                            "  UPDATE ctDivSpLast t SET Num1=x.n[1],Kam1=x.k[1],BtzHelki1=x.b[1],Num2=x.n[2],Kam2=x.k[2],"
                            "BtzHelki2=x.b[2],Num3=x.n[3],Kam3=x.k[3],BtzHelki3=x.b[3]\n    FROM ")
           + cells + QLatin1Char(' ') + kNewestThree
           + QStringLiteral("\n    WHERE t.Pr=u.Pr AND t.Tpr=u.Tpr AND t.Sa=u.Sa AND t.Sp=u.Sp AND ROW(t.Num1,t.Kam1,t.BtzHelki1,"
                            "t.Num2,t.Kam2,t.BtzHelki2,t.Num3,t.Kam3,t.BtzHelki3) IS DISTINCT FROM ROW(%1);\n"
                            "  DELETE FROM ctDivSpLast t USING ")
                 .arg(kNewestThreeColumns)
           + cells
           + QStringLiteral("\n    WHERE t.Pr=u.Pr AND t.Tpr=u.Tpr AND t.Sa=u.Sa AND t.Sp=u.Sp AND t.Num1 IS NULL;\n"
                            "END $body$");
}

// The arrays of the shift function's cells, in their order, and the
// placeholders an EXECUTE gives them.
const char *const kShiftArrays[] = {"o_pr", "o_tpr", "o_sa", "o_sp", "o_num", "o_kam", "o_btz", "o_new"};

// A statement over the cells o_* (ends in ";\n"), run as it stands on a
// small write and planned anew for its own rows on a large one, as the
// other upkeep statements are (KeptStatementForItsRows).
QString shiftStatement(const QString &statement, const QString &into = {})
{
    const QString plain = QString(statement).replace(QStringLiteral("%INTO%"), into.isEmpty() ? QString() : QStringLiteral(" INTO ") + into);
    QString planned = QString(statement).replace(QStringLiteral("%INTO%"), QString()).trimmed();
    planned.chop(1);
    QStringList arrays;
    for (int i = 0; i < 8; ++i) {
        planned.replace(QRegularExpression(QStringLiteral("\\b%1\\b").arg(QLatin1String(kShiftArrays[i]))),
                        QStringLiteral("$%1").arg(i + 1));
        arrays << QLatin1String(kShiftArrays[i]);
    }
    return QStringLiteral("  IF cardinality(o_pr)>=1000 THEN\n    EXECUTE $planned$") + planned + QStringLiteral("$planned$")
           + (into.isEmpty() ? QString() : QStringLiteral(" INTO ") + into) + QStringLiteral(" USING ")
           + arrays.join(QLatin1Char(',')) + QStringLiteral(";\n  ELSE\n") + plain + QStringLiteral("  END IF;\n");
}

// A kept report i (1..3) of the row t, or the written one (u) as "new".
QString slot(const QString &column, const QString &i)
{
    if (i == QLatin1String("new"))
        return column == QLatin1String("Num") ? QStringLiteral("u.Num")
               : column == QLatin1String("Kam") ? QStringLiteral("u.Kam")
                                                 : QStringLiteral("u.Btz");
    return QStringLiteral("t.%1%2").arg(column, i);
}

// The row's three reports with the written one of bill u.Num put in its
// place, newest first (the kept one of that bill, if any, replaced): the
// written report is newer than the first (or replaces it), lies between
// the first and the second (or replaces it), or comes third. A row whose
// third is newer than it is left as it is.
QStringList shiftedIn()
{
    const QString a1 = QStringLiteral("t.Num1 IS NULL OR u.Num>t.Num1"), a2 = QStringLiteral("u.Num=t.Num1"),
                  b1 = QStringLiteral("t.Num2 IS NULL OR u.Num>t.Num2"), b2 = QStringLiteral("u.Num=t.Num2");
    QStringList values;
    for (const char *c : {"Num", "Kam", "BtzHelki"}) {
        const QString col = QLatin1String(c);
        values << QStringLiteral("CASE WHEN %1 OR %2 THEN %3 ELSE %4 END")
                      .arg(a1, a2, slot(col, QStringLiteral("new")), slot(col, QStringLiteral("1")));
    }
    for (const char *c : {"Num", "Kam", "BtzHelki"}) {
        const QString col = QLatin1String(c);
        values << QStringLiteral("CASE WHEN %1 THEN %2 WHEN %3 THEN %4 WHEN %5 OR %6 THEN %7 ELSE %4 END")
                      .arg(a1, slot(col, QStringLiteral("1")), a2, slot(col, QStringLiteral("2")), b1, b2,
                           slot(col, QStringLiteral("new")));
    }
    for (const char *c : {"Num", "Kam", "BtzHelki"}) {
        const QString col = QLatin1String(c);
        values << QStringLiteral("CASE WHEN %1 THEN %2 WHEN %3 THEN %4 WHEN %5 THEN %2 WHEN %6 THEN %4 ELSE %7 END")
                      .arg(a1, slot(col, QStringLiteral("2")), a2, slot(col, QStringLiteral("3")), b1, b2,
                           slot(col, QStringLiteral("new")));
    }
    return values;
}

// The upkeep of a bulk write that replaced, in each given cell, its report
// of one bill (k_num) by the one given (k_kam, k_btz; k_new false: deleted
// only), and changed no other report of these cells since their rows were
// kept. The kept rows are then shifted, not looked up: a written report
// takes its place among the three and the oldest falls out, a cell without
// a row had no report and gets the written one alone. Only where a deleted
// report was among three kept (the fourth newest comes back) or a row went
// while this one waited is a cell looked up (ctdivsplast_keep). The cells
// are locked as ctdivsplast_keep locks them: new rows written in their
// bytes' order, then the others' rows locked in that order. A row another
// writer kept meanwhile holds that writer's reports and, of these cells,
// the report replaced here, so the shift stays exact on it.
QString shiftFunction(const QString &s)
{
    const QString cells = QStringLiteral("unnest(o_pr,o_tpr,o_sa,o_sp,o_num,o_kam,o_btz,o_new) AS u(Pr,Tpr,Sa,Sp,Num,Kam,Btz,New)");
    const QString key = QStringLiteral("t.Pr=u.Pr AND t.Tpr=u.Tpr AND t.Sa=u.Sa AND t.Sp=u.Sp");
    const QStringList in = shiftedIn();
    QStringList kept, set;
    const char *const columns[] = {"Num1", "Kam1", "BtzHelki1", "Num2", "Kam2", "BtzHelki2", "Num3", "Kam3", "BtzHelki3"};
    for (int i = 0; i < 9; ++i) {
        kept << QStringLiteral("t.") + QLatin1String(columns[i]);
        set << QLatin1String(columns[i]) + QLatin1Char('=') + in[i];
    }
    return KeptFunctionHeader(s, QStringLiteral("ctdivsplast_shift"),
                              QStringLiteral("k_pr varchar[], k_tpr varchar[], k_sa varchar[], k_sp varchar[], k_num integer[],"
                                             " k_kam double precision[], k_btz double precision[], k_new boolean[]"),
                              QStringLiteral("void"))
           + QStringLiteral(
                 "DECLARE c_pr varchar[]; o_pr varchar[]; o_tpr varchar[]; o_sa varchar[]; o_sp varchar[]; o_num integer[];"
                 " o_kam double precision[]; o_btz double precision[]; o_new boolean[]; r_new integer; r_locked integer;\n"
                 "BEGIN\n"
                 // The distinct cells in their bytes' order; a cell named
                 // twice keeps its written report.
                 "  SELECT array_agg(x.Pr),array_agg(x.Tpr),array_agg(x.Sa),array_agg(x.Sp),array_agg(x.Num),array_agg(x.Kam),"
                 "array_agg(x.Btz),array_agg(x.New) INTO o_pr,o_tpr,o_sa,o_sp,o_num,o_kam,o_btz,o_new\n"
                 "    FROM (SELECT DISTINCT ON (1,2,3,4) Pr COLLATE \"C\" AS Pr,Tpr COLLATE \"C\" AS Tpr,Sa COLLATE \"C\" AS Sa,"
                 "Sp COLLATE \"C\" AS Sp,Num,Kam,Btz,COALESCE(New,false) AS New\n"
                 "    FROM unnest(k_pr,k_tpr,k_sa,k_sp,k_num,k_kam,k_btz,k_new) AS u(Pr,Tpr,Sa,Sp,Num,Kam,Btz,New)"
                 " ORDER BY 1,2,3,4,8 DESC) x;\n"
                 "  IF o_pr IS NULL THEN\n"
                 "    RETURN;\n"
                 "  END IF;\n"
                 "  c_pr := o_pr;\n")
           + KeptStatisticsForItsRows({QStringLiteral("ctDivSpLast (Pr,Tpr,Sa,Sp)")})
           // A written cell without a row had no report: the written one
           // is its row. When every cell got its row, nothing is left.
           + shiftStatement(QStringLiteral(
                 "  WITH n AS (INSERT INTO ctDivSpLast (Pr,Tpr,Sa,Sp,Num1,Kam1,BtzHelki1) SELECT u.Pr,u.Tpr,u.Sa,u.Sp,u.Num,u.Kam,u.Btz\n"
                 "    FROM unnest(o_pr,o_tpr,o_sa,o_sp,o_num,o_kam,o_btz,o_new) WITH ORDINALITY AS u(Pr,Tpr,Sa,Sp,Num,Kam,Btz,New,o)"
                 " WHERE u.New ORDER BY u.o ON CONFLICT DO NOTHING RETURNING 1)\n"
                 "  SELECT COUNT(*)%INTO% FROM n;\n"),
                            QStringLiteral("r_new"))
           + QStringLiteral("  IF r_new=cardinality(o_pr) THEN\n"
                            "    RETURN;\n"
                            "  END IF;\n")
           // The other cells' rows locked in order (a new row of this
           // write is locked already).
           + shiftStatement(QStringLiteral("  SELECT COUNT(*)%INTO% FROM (SELECT 1 FROM ctDivSpLast t JOIN %1 ON (%2)"
                                           " ORDER BY t.Pr COLLATE \"C\",t.Tpr COLLATE \"C\",t.Sa COLLATE \"C\",t.Sp COLLATE \"C\""
                                           " FOR UPDATE OF t) x;\n")
                                .arg(cells, key),
                            QStringLiteral("r_locked"))
           + shiftStatement(QStringLiteral("  UPDATE ctDivSpLast t SET %1\n    FROM %2\n    WHERE %3 AND u.New AND (t.Num3 IS NULL OR t.Num3<=u.Num)"
                                           " AND ROW(%4) IS DISTINCT FROM ROW(%5);\n")
                                .arg(set.join(QLatin1Char(',')), cells, key, kept.join(QLatin1Char(',')),
                                     in.join(QLatin1Char(','))))
           // A deleted report among fewer than three kept: the ones after
           // it move up (a row left without any goes); among three, the
           // fourth newest comes back: looked up, as is a written cell
           // whose row went while this write waited for it.
           + QStringLiteral("  IF array_position(o_new,false) IS NOT NULL THEN\n"
                            "    UPDATE ctDivSpLast t SET Num1=CASE WHEN u.Num=t.Num1 THEN t.Num2 ELSE t.Num1 END,"
                            "Kam1=CASE WHEN u.Num=t.Num1 THEN t.Kam2 ELSE t.Kam1 END,"
                            "BtzHelki1=CASE WHEN u.Num=t.Num1 THEN t.BtzHelki2 ELSE t.BtzHelki1 END,"
                            "Num2=NULL,Kam2=NULL,BtzHelki2=NULL\n"
                            "      FROM ")
           + cells
           + QStringLiteral("\n      WHERE %1 AND NOT u.New AND t.Num3 IS NULL AND u.Num IN (t.Num1,t.Num2);\n"
                            "    DELETE FROM ctDivSpLast t USING %2 WHERE %1 AND NOT u.New AND t.Num1 IS NULL;\n"
                            "  END IF;\n"
                            "  IF r_locked<cardinality(o_pr)-r_new OR array_position(o_new,false) IS NOT NULL THEN\n"
                            "    PERFORM ctdivsplast_keep(array_agg(u.Pr),array_agg(u.Tpr),array_agg(u.Sa),array_agg(u.Sp))"
                            " FROM %2 LEFT JOIN ctDivSpLast t ON (%1)\n"
                            "      WHERE (u.New AND t.Pr IS NULL) OR (NOT u.New AND t.Num3 IS NOT NULL AND u.Num IN (t.Num1,t.Num2,t.Num3))"
                            " HAVING COUNT(*)>0;\n"
                            "  END IF;\n"
                            "END $body$")
                 .arg(key, cells);
}

// The reports' statements: every cell whose reports changed (an update
// counts its old and its new rows that differ). A bulk write that keeps
// them itself is skipped.
QStringList latestReportTriggers(const QString &s)
{
    const QString function = QStringLiteral("ctdivsplast_keepreports");
    const QString collect = QStringLiteral(
        "SELECT array_agg(c.Pr),array_agg(c.Tpr),array_agg(c.Sa),array_agg(c.Sp) INTO k_pr,k_tpr,k_sa,k_sp"
        " FROM (SELECT DISTINCT Pr,Tpr,Sa,Sp FROM (%1) r) c");
    const QString body =
        KeptFunctionHeader(s, function, QString(), QStringLiteral("trigger"))
        + QStringLiteral("DECLARE k_pr varchar[]; k_tpr varchar[]; k_sa varchar[]; k_sp varchar[];\n"
                         "BEGIN\n"
                         "  IF current_setting('%1',true)='1' OR %2 THEN\n"
                         "    RETURN NULL;\n"
                         "  END IF;\n"
                         "  IF TG_OP = 'INSERT' THEN\n    ")
              .arg(KeptReportsLaterSetting(), KeptContractLaterSql())
        + collect.arg(QStringLiteral("SELECT Pr,Tpr,Sa,Sp FROM inserted"))
        + QStringLiteral(";\n  ELSIF TG_OP = 'DELETE' THEN\n    ")
        + collect.arg(QStringLiteral("SELECT Pr,Tpr,Sa,Sp FROM deleted"))
        + QStringLiteral(";\n  ELSE\n    ")
        + collect.arg(QStringLiteral("(SELECT * FROM inserted EXCEPT ALL SELECT * FROM deleted) UNION ALL "
                                     "(SELECT * FROM deleted EXCEPT ALL SELECT * FROM inserted)"))
        + QStringLiteral(";\n  END IF;\n"
                         "  IF k_pr IS NOT NULL THEN\n"
                         "    PERFORM ctdivsplast_keep(k_pr,k_tpr,k_sa,k_sp);\n"
                         "  END IF;\n"
                         "  RETURN NULL;\n"
                         "END $body$");
    return QStringList{body}
           + KeptStatementTriggers(s, QStringLiteral("ctDivSp_KeepLatestReports"), QStringLiteral("ctDivSp"), function);
}

} // namespace

namespace {

// The rows of the cells of the given reports ("ctDivSp" and a condition).
QString computeSql(const QString &reports)
{
    return QStringLiteral("SELECT u.Pr,u.Tpr,u.Sa,u.Sp,x.n[1],x.k[1],x.b[1],x.n[2],x.k[2],x.b[2],x.n[3],x.k[3],x.b[3]"
                          " FROM (SELECT DISTINCT Pr,Tpr,Sa,Sp FROM %1) u ")
               .arg(reports)
           + kNewestThree;
}

} // namespace

QString KeptLatestReportsComputeSql()
{
    return computeSql(QStringLiteral("ctDivSp"));
}

QString KeptLatestReportsTable(const QString &schema)
{
    return QStringLiteral("CREATE TABLE %1.ctDivSpLast (Pr varchar(10) NOT NULL, Tpr varchar(10) NOT NULL,"
                          " Sa varchar(15) NOT NULL, Sp varchar(10) NOT NULL,"
                          " Num1 integer, Kam1 double precision, BtzHelki1 double precision,"
                          " Num2 integer, Kam2 double precision, BtzHelki2 double precision,"
                          " Num3 integer, Kam3 double precision, BtzHelki3 double precision,"
                          " PRIMARY KEY (Pr,Tpr,Sa,Sp))")
        .arg(schema);
}

QStringList KeptLatestReportsUpkeep(const QString &schema)
{
    return QStringList{latestKeepFunction(schema), shiftFunction(schema)} + latestReportTriggers(schema);
}

QStringList KeptLatestReportsSchema(const QString &schema)
{
    QStringList sql{KeptLatestReportsTable(schema)};
    sql += KeptLatestReportsUpkeep(schema);
    sql << QStringLiteral("SET LOCAL search_path = %1, dbkbl").arg(schema)
        << QStringLiteral("INSERT INTO ctDivSpLast (%1) ").arg(kLatestColumns) + KeptLatestReportsComputeSql();
    return sql;
}

void ShiftLatestReportsNow(DbConnection &c, const QString &reports, const QVariantList &values)
{
    // A written cell of an item without any kept row had no report: the
    // written one is its row, inserted here straight from the rows given,
    // in the cells' bytes' order as the shift writes its new rows, before
    // any other row is locked (h: the items with a row, each found by one
    // look-up). Only the rest (cells of items with rows, cells deleted
    // only, a cell whose row another writer made meanwhile) goes through
    // the shift: a copy into a bill of items without reports hands it
    // nothing, where every cell would be gathered into its arrays, sorted
    // and unnested again, and looked up once more.
    c.execParams(QStringLiteral("WITH i AS MATERIALIZED (SELECT CAST(i.Pr AS varchar) AS Pr,CAST(i.Tpr AS varchar) AS Tpr,"
                                "CAST(i.Sa AS varchar) AS Sa,CAST(i.Sp AS varchar) AS Sp,CAST(i.Num AS integer) AS Num,"
                                "CAST(i.Kam AS double precision) AS Kam,CAST(i.BtzHelki AS double precision) AS BtzHelki,"
                                "CAST(i.Written AS boolean) AS Written FROM (%1) i(Pr,Tpr,Sa,Sp,Num,Kam,BtzHelki,Written)),\n"
                                " h AS MATERIALIZED (SELECT u.Pr,u.Tpr,u.Sa FROM (SELECT DISTINCT Pr,Tpr,Sa FROM i) u WHERE EXISTS"
                                " (SELECT 1 FROM ctDivSpLast t WHERE t.Pr=u.Pr AND t.Tpr=u.Tpr AND t.Sa=u.Sa)),\n"
                                " n AS (INSERT INTO ctDivSpLast (Pr,Tpr,Sa,Sp,Num1,Kam1,BtzHelki1) SELECT Pr,Tpr,Sa,Sp,Num,Kam,"
                                "BtzHelki FROM i WHERE Written AND (Pr,Tpr,Sa) NOT IN (SELECT Pr,Tpr,Sa FROM h)"
                                " ORDER BY Pr COLLATE \"C\",Tpr COLLATE \"C\",Sa COLLATE \"C\",Sp COLLATE \"C\""
                                " ON CONFLICT DO NOTHING RETURNING Pr,Tpr,Sa,Sp)\n"
                                // Every cell got its row: the rest is not even
                                // looked for.
                                "SELECT ctdivsplast_shift(array_agg(i.Pr),array_agg(i.Tpr),array_agg(i.Sa),array_agg(i.Sp),"
                                "array_agg(i.Num),array_agg(i.Kam),array_agg(i.BtzHelki),array_agg(i.Written)) FROM i"
                                " WHERE (SELECT COUNT(*) FROM n)<(SELECT COUNT(*) FROM i)"
                                " AND (i.Pr,i.Tpr,i.Sa,i.Sp) NOT IN (SELECT Pr,Tpr,Sa,Sp FROM n) HAVING COUNT(*)>0")
                     .arg(reports),
                 values);
}

void KeepLatestReportsNow(DbConnection &c, const QString &cells, const QVariantList &values)
{
    c.execParams(QStringLiteral("SELECT ctdivsplast_keep(array_agg(CAST(i.Pr AS varchar)),array_agg(CAST(i.Tpr AS varchar)),"
                                "array_agg(CAST(i.Sa AS varchar)),array_agg(CAST(i.Sp AS varchar))) FROM (%1) i(Pr,Tpr,Sa,Sp)")
                     .arg(cells),
                 values);
}

std::vector<TKeptLatestReportDifference> KeptLatestReportDifferences(TDatabase *database)
{
    DbConnection &c = RequireConnection(database);
    // The computed figures as the table stores them, so that equal reports
    // compare equal.
    QStringList kept, computed;
    for (int i = 1; i <= 3; ++i) {
        kept << QStringLiteral("t.Num%1,t.Kam%1,t.BtzHelki%1").arg(i);
        computed << QStringLiteral("CAST(f.Num%1 AS integer),CAST(f.Kam%1 AS double precision),"
                                   "CAST(f.BtzHelki%1 AS double precision)")
                        .arg(i);
    }
    QSqlQuery q = c.exec(
        QStringLiteral("SELECT COALESCE(t.Pr,f.Pr),COALESCE(t.Tpr,f.Tpr),COALESCE(t.Sa,f.Sa),COALESCE(t.Sp,f.Sp),%1,%2,"
                       "t.Pr IS NULL,f.Pr IS NULL FROM ctDivSpLast t FULL JOIN (%3) f(%4)"
                       " ON (t.Pr=f.Pr AND t.Tpr=f.Tpr AND t.Sa=f.Sa AND t.Sp=f.Sp)"
                       " WHERE t.Pr IS NULL OR f.Pr IS NULL OR ROW(%1) IS DISTINCT FROM ROW(%2) ORDER BY 1,2,3,4")
            .arg(kept.join(QLatin1Char(',')), computed.join(QLatin1Char(',')), KeptLatestReportsComputeSql(),
                 kLatestColumns));
    std::vector<TKeptLatestReportDifference> differences;
    while (q.next()) {
        TKeptLatestReportDifference d;
        d.pr = q.value(0).toString();
        d.tpr = q.value(1).toString();
        d.sa = q.value(2).toString();
        d.sp = q.value(3).toString();
        d.keptMissing = q.value(22).toBool();
        d.computedMissing = q.value(23).toBool();
        // The newest report that differs (a missing row: its newest).
        int first = 0;
        while (first < 2 && !d.keptMissing && !d.computedMissing) {
            bool same = true;
            for (int j = 0; j < 3; ++j)
                same = same && q.value(4 + 3 * first + j) == q.value(13 + 3 * first + j);
            if (!same)
                break;
            ++first;
        }
        for (int j = 0; j < 3; ++j) {
            const QVariant k = q.value(4 + 3 * first + j), f = q.value(13 + 3 * first + j);
            d.kept[j] = k.isNull() ? QVariant() : k;
            d.computed[j] = f.isNull() ? QVariant() : f;
        }
        differences.push_back(d);
    }
    return differences;
}

void RebuildKeptLatestReports(TDatabase *database)
{
    DbConnection &c = RequireConnection(database);
    DbTransaction transaction(c);
    // Writers wait for the rebuild rather than write beside it.
    c.exec(QStringLiteral("LOCK TABLE ctDivSpLast IN SHARE ROW EXCLUSIVE MODE"));
    c.exec(QStringLiteral("DELETE FROM ctDivSpLast"));
    c.exec(QStringLiteral("INSERT INTO ctDivSpLast (%1) ").arg(kLatestColumns) + KeptLatestReportsComputeSql());
    transaction.commit();
}

void KeepLatestReportsOfContract(DbConnection &c, const QString &pr, const QString &tpr)
{
    c.execParams(QStringLiteral("DELETE FROM ctDivSpLast WHERE Pr=? AND Tpr=?"), {pr, tpr});
    c.execParams(QStringLiteral("INSERT INTO ctDivSpLast (%1) ").arg(kLatestColumns)
                     + computeSql(QStringLiteral("ctDivSp WHERE Pr=? AND Tpr=?")),
                 {pr, tpr});
}

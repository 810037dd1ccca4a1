/*
 * Builds SQL join text, as lists of lines, that adds to a statement's items or spaces the
 * quantities of their newest reports up to a bill; nothing here touches the database. Three of the
 * functions use lateral subqueries, which run per row of the outer statement and can therefore
 * name its columns. The fourth reads a whole contract in one uncorrelated subquery and ties it to
 * the statement in the ON line. Inner aliases are derived from the caller's by a suffix such as
 * _r, so that they stay apart from the names the statement itself reads.
 */
#include "ReportInForce.h"

namespace {

// With x "b2_r" and an item keyed by a.Pr, a.Tpr and a.Sa this gives "b2_r.Pr=a.Pr AND
// b2_r.Tpr=a.Tpr AND b2_r.Sa=a.Sa". A filled sp adds the space, so the same code serves both
// tables.
QString reportKey(const QString &x, const TReportInForce &r)
{
    QString where = QStringLiteral("%1.Pr=%2 AND %1.Tpr=%3 AND %1.Sa=%4").arg(x, r.pr, r.tpr, r.sa);
    if (!r.sp.isEmpty())
        where += QStringLiteral(" AND %1.Sp=%2").arg(x, r.sp);
    return where;
}

} // namespace

QStringList ReportInForceJoin(const QString &join, const TReportInForce &r)
{
    const QString x = r.alias + QStringLiteral("_r");
    const QString where = reportKey(x, r);
    // The limit has to sit inside the lateral subquery, where it counts per item; the condition on
    // the key is already in there, which leaves ON (TRUE) for the join. Under a left join an item
    // without a report keeps its row, with nulls.
    return {join + QStringLiteral(" LATERAL"),
            QStringLiteral("   (SELECT %1.Num,%1.Kam,%1.BtzHelki FROM %2 %1 WHERE %3 AND %1.Num%4 ORDER BY %1.Num DESC "
                           "LIMIT 1) %5")
                .arg(x, r.table, where, r.bound, r.alias),
            QStringLiteral("ON (TRUE)")};
}

QStringList ReportsInForceJoin(const QString &join, const TReportInForce &now, const QString &before)
{
    // The bill's own expression is cut out of the bound: "<=:Num" gives ":Num". A bound with "<"
    // would lose a character of the bill here.
    Q_ASSERT(now.bound.startsWith(QLatin1String("<=")));
    const QString bill = now.bound.mid(2);
    const QString x = now.alias + QStringLiteral("_r");
    // The row below the newest comes with it (lead over the same descending
    // order), so the index is descended once for both.
    QString columns;
    for (const char *c : {"Num", "Kam", "BtzHelki"})
        columns += QStringLiteral(",lead(%1.%2) OVER w AS %2Before").arg(x, QLatin1String(c));
    // For bill 5 and reports 3 and 5, the newest is 5, not below the bill, so the lead columns
    // supply 3. For reports 2 and 4 the newest, 4, is itself below the bill and serves as both.
    // With no report the comparison is null and the ELSE branch gives null too.
    QString previous;
    for (const char *c : {"Num", "Kam", "BtzHelki"})
        previous += QStringLiteral("%1CASE WHEN %2.Num<%3 THEN %2.%4 ELSE %2.%4Before END AS %4")
                        .arg(previous.isEmpty() ? QString() : QStringLiteral(","), now.alias, bill, QLatin1String(c));
    return {join + QStringLiteral(" LATERAL"),
            QStringLiteral("   (SELECT %1.Num,%1.Kam,%1.BtzHelki%2 FROM %3 %1 WHERE %4 AND %1.Num%5 WINDOW w AS (ORDER BY "
                           "%1.Num DESC) ORDER BY %1.Num DESC LIMIT 1) %6")
                .arg(x, columns, now.table, reportKey(x, now), now.bound, now.alias),
            QStringLiteral("ON (TRUE)"), QStringLiteral("LEFT OUTER JOIN LATERAL"),
            QStringLiteral("   (SELECT %1) %2").arg(previous, before), QStringLiteral("ON (TRUE)")};
}

QStringList SpacesWithReportsJoin(const QString &spaces, const QString &version, const TReportInForce &now,
                                  const QString &before)
{
    Q_ASSERT(now.bound.startsWith(QLatin1String("<=")));
    // The cast gives a bound parameter a definite type, since the same expression is both compared
    // with Num and reduced by one for the bill before.
    const QString bill = QStringLiteral("CAST(%1 AS integer)").arg(now.bound.mid(2));
    const QString billBefore = bill + QStringLiteral("-1");
    const QString u = spaces + QStringLiteral("_u"), k = spaces + QStringLiteral("_k"), at = now.alias + QStringLiteral("_d"),
                  atBefore = before + QStringLiteral("_d"), older = before + QStringLiteral("_o"),
                  olderRow = before + QStringLiteral("_r");
    const auto itemKey = [&](const QString &x) {
        return QStringLiteral("%1.Pr=%2 AND %1.Tpr=%3 AND %1.Sa=%4").arg(x, now.pr, now.tpr, now.sa);
    };
    // Of each space, its own row (0), its report at the bill (1) and at the
    // bill before (2): gathered by space, nothing joined.
    const auto of = [&](int w, const QString &column, const QString &name) {
        // The report key is unique, so a space has at most one row per w and MAX merely picks it
        // out of the group; a missing row gives null.
        return QStringLiteral(",MAX(%1.%2) FILTER (WHERE %1.w=%3) AS %4").arg(u, column).arg(w).arg(name);
    };
    // A flag apart from the values tells a report whose quantity is null from no report at all.
    const auto has = [&](int w, const QString &name) {
        return QStringLiteral(",COUNT(*) FILTER (WHERE %1.w=%2)>0 AS %3").arg(u).arg(w).arg(name);
    };
    // The first branch of the union fixes the column types, hence its typed null for BtzHelki.
    // HAVING drops spaces that have reports but no row of their own in this version.
    const QString cells =
        QStringLiteral("   (SELECT %1 AS Pr,%2 AS Tpr,%3 AS Num,%4 AS Sa,%5.Sp").arg(now.pr, now.tpr, version, now.sa, u)
        + of(0, QStringLiteral("Kam"), QStringLiteral("Kam")) + of(0, QStringLiteral("KamM"), QStringLiteral("KamM"))
        + has(1, at) + of(1, QStringLiteral("Kam"), at + QStringLiteral("Kam"))
        + of(1, QStringLiteral("BtzHelki"), at + QStringLiteral("BtzHelki")) + has(2, atBefore)
        + of(2, QStringLiteral("Kam"), atBefore + QStringLiteral("Kam"))
        + of(2, QStringLiteral("BtzHelki"), atBefore + QStringLiteral("BtzHelki"))
        + QStringLiteral(" FROM (SELECT 0 AS w,%1.Sp,%1.Kam,%1.KamM,CAST(NULL AS double precision) AS BtzHelki FROM ctKam %1 "
                         "WHERE %2 AND %1.Num=%3")
              .arg(k, itemKey(k), version)
        + QStringLiteral(" UNION ALL SELECT 1,%1.Sp,%1.Kam,NULL,%1.BtzHelki FROM %2 %1 WHERE %3 AND %1.Num=%4")
              .arg(at, now.table, itemKey(at), bill)
        + QStringLiteral(" UNION ALL SELECT 2,%1.Sp,%1.Kam,NULL,%1.BtzHelki FROM %2 %1 WHERE %3 AND %1.Num=%4) %5")
              .arg(atBefore, now.table, itemKey(atBefore), billBefore, u)
        + QStringLiteral(" GROUP BY %1.Sp HAVING COUNT(*) FILTER (WHERE %1.w=0)>0) %2").arg(u, spaces);
    // Takes the gathered report when its flag is set, else the row of the alias given as
    // otherwise. A report found by equality needs no stored number: num is the bill expression it
    // was matched on.
    const auto pick = [](const QString &has, const QString &num, const QString &prefix, const QString &otherwise) {
        return QStringLiteral("CASE WHEN %1 THEN %2 ELSE %4.Num END AS Num,CASE WHEN %1 THEN %3Kam ELSE %4.Kam END AS Kam,"
                              "CASE WHEN %1 THEN %3BtzHelki ELSE %4.BtzHelki END AS BtzHelki")
            .arg(has, num, prefix, otherwise);
    };
    // The order of the joins matters, as a lateral subquery sees only what precedes it: now falls
    // back to before, and before to the older row. For bill 5 and reports 3 and 5, bill 4 has
    // none, so the look back takes Num<4 and finds 3, while now is 5.
    return {QStringLiteral("INNER JOIN LATERAL"), cells, QStringLiteral("ON (TRUE)"),
            // Only a space without a report at the bill before looks back.
            QStringLiteral("LEFT OUTER JOIN LATERAL"),
            QStringLiteral("   (SELECT %1.Num,%1.Kam,%1.BtzHelki FROM %2 %1 WHERE NOT %3.%4 AND %5 AND %1.Sp=%3.Sp AND "
                           "%1.Num<%6 ORDER BY %1.Num DESC LIMIT 1) %7")
                .arg(olderRow, now.table, spaces, atBefore, itemKey(olderRow), billBefore, older),
            QStringLiteral("ON (TRUE)"), QStringLiteral("LEFT OUTER JOIN LATERAL"),
            QStringLiteral("   (SELECT %1) %2")
                .arg(pick(spaces + QLatin1Char('.') + atBefore, billBefore, spaces + QLatin1Char('.') + atBefore, older),
                     before),
            QStringLiteral("ON (TRUE)"), QStringLiteral("LEFT OUTER JOIN LATERAL"),
            QStringLiteral("   (SELECT %1) %2")
                .arg(pick(spaces + QLatin1Char('.') + at, bill, spaces + QLatin1Char('.') + at, before), now.alias),
            QStringLiteral("ON (TRUE)")};
}

QStringList ReportInForceOfContractJoin(const QString &join, const TReportInForce &r)
{
    const QString x = r.alias + QStringLiteral("_r");
    // DISTINCT ON keeps the first row of a key and needs the ORDER BY to start with the same
    // columns, so key and keyDown must list them alike.
    const QString key = r.sp.isEmpty() ? QStringLiteral("%1.Sa").arg(x) : QStringLiteral("%1.Sa,%1.Sp").arg(x);
    const QString keyDown = r.sp.isEmpty() ? QStringLiteral("%1.Sa DESC").arg(x)
                                           : QStringLiteral("%1.Sa DESC,%1.Sp DESC").arg(x);
    QString on = QStringLiteral("%1.Sa=%2").arg(r.alias, r.sa);
    if (!r.sp.isEmpty())
        on += QStringLiteral(" AND %1.Sp=%2").arg(r.alias, r.sp);
    QString items;
    // Only saFrom is tested, so both ends must be given together. The trailing blank separates
    // this condition from the AND that follows it in the statement.
    if (!r.saFrom.isEmpty())
        items = QStringLiteral("AND %1.Sa>=%2 AND %1.Sa<=%3 ").arg(x, r.saFrom, r.saTo);
    // Of each key its newest report: the key index read backwards (key,
    // then bill, all descending), the first row of each key kept, with
    // nothing to sort.
    return {join,
            QStringLiteral("   (SELECT DISTINCT ON (%1) %1,%2.Num,%2.Kam,%2.BtzHelki FROM %3 %2 WHERE %2.Pr=%4 AND %2.Tpr=%5 "
                           "%9AND %2.Num%6 ORDER BY %7,%2.Num DESC) %8")
                .arg(key, x, r.table, r.pr, r.tpr, r.bound, keyDown, r.alias, items),
            QStringLiteral("ON (") + on + QLatin1Char(')')};
}

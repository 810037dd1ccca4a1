/*
 * Builds the SQL that sums each live item's space rows into ctKKTot, and runs the parts that check
 * or refill that table. computeSql is the one source of the figures: the upkeep function, the
 * first fill, the comparison and both rebuilds embed it, so they agree on how a figure is made. On
 * a write, a source table's trigger collects the keys of the items touched and hands them as three
 * parallel arrays to ctkktot_keep, which replaces their rows. The two refilling functions bypass
 * the triggers and write ctKKTot directly.
 */
#include "KeptItemTotals.h"

#include "ItemAmountSql.h"
#include "KeptSource.h"

#include "core/lib/QuantityTables.h"
#include "core/lib/SqlLiterals.h"
#include "platform/db/DbConnection.h"
#include "core/data/ConnectionSetup.h"

#include <QSqlQuery>

namespace {

// The figures of the live items, grouped per item; join (may be empty)
// narrows the items right after ctKK a. Each sum runs over the item's
// space rows in space order, so a rebuild gives the very same doubles.
QString computeSql(const QString &join, const QString &condition)
{
    // DoSikum is a factor, not a filter: an item with 0 there keeps its row and its quantities,
    // and only its amount becomes 0.
    const QString amount = ItemAmountSql(QStringLiteral("b.Kam"), QStringLiteral("a.Prc"))
                           + QStringLiteral("*CAST(a.DoSikum AS integer)");
    // COALESCE works per space row, before summing. Rows with Kam 2 and no KamM, and Kam 3 with
    // KamM 5, give Kam 5 and KamM 2+5=7.
    QStringList sql{QStringLiteral("SELECT a.Pr,a.Tpr,a.Sa,SUM(b.Kam ORDER BY b.Sp) AS Kam,"
                                   "SUM(COALESCE(b.KamM,b.Kam) ORDER BY b.Sp) AS KamM,SUM(")
                        + amount + QStringLiteral(" ORDER BY b.Sp) AS Shk FROM ctKK a")};
    if (!join.isEmpty())
        sql << join;
    AddDiscountJoins(sql, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
    // The inner join is why an item without space rows yields no row at all, rather than one with
    // zeros. The condition is appended after AND without parentheses, so one holding a top-level
    // OR would have to bring its own.
    sql << QStringLiteral("INNER JOIN ctKam b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num AND a.Sa=b.Sa)")
        << QStringLiteral("WHERE a.Num=0") + (condition.isEmpty() ? QString() : QStringLiteral(" AND ") + condition)
        << QStringLiteral("GROUP BY a.Pr,a.Tpr,a.Sa");
    return sql.join(QLatin1Char('\n'));
}

// The upkeep: the given items' figures computed again. Their item rows are
// locked first, in key order: a second writer of the same item waits there
// until the first one ends, and then sums what that one committed (each
// statement of the function reads anew), so neither write is lost. Their
// kept rows are replaced (an item without space rows keeps none).
QString keepFunction(const QString &s)
{
    // unnest pairs the three arrays by position. DISTINCT matters for the sums: a key listed twice
    // would join each space row twice, and a quantity of 5 would be kept as 10.
    const QString keys = QStringLiteral("(SELECT DISTINCT Pr,Tpr,Sa FROM unnest(k_pr,k_tpr,k_sa) AS u(Pr,Tpr,Sa))");
    // The lock, the delete and the insert are separate statements in that order, because the sums
    // must be read after any wait for the lock. FOR NO KEY UPDATE holds off other writers of the
    // item but not foreign key checks on it. A deleted item has no row to lock; its kept row is
    // removed and the insert finds nothing to put back. The insert's WITH defines the k that the
    // join given to computeSql refers to.
    return KeptFunctionHeader(s, QStringLiteral("ctkktot_keep"),
                              QStringLiteral("k_pr varchar[], k_tpr varchar[], k_sa varchar[]"), QStringLiteral("void"))
           + QStringLiteral("BEGIN\n"
                            "  PERFORM 1 FROM ctKK a JOIN %1 u ON (a.Pr=u.Pr AND a.Tpr=u.Tpr AND a.Num=0 AND a.Sa=u.Sa)\n"
                            "    ORDER BY a.Pr,a.Tpr,a.Sa FOR NO KEY UPDATE OF a;\n"
                            "  IF %3 THEN\n"
                            "    RETURN;\n"
                            "  END IF;\n"
                            "  DELETE FROM ctKKTot t USING %1 k WHERE t.Pr=k.Pr AND t.Tpr=k.Tpr AND t.Num=0 AND t.Sa=k.Sa;\n"
                            "  WITH k AS %1\n"
                            "  INSERT INTO ctKKTot (Pr,Tpr,Num,Sa,Kam,KamM,Shk) SELECT Pr,Tpr,0,Sa,Kam,KamM,Shk FROM (%2) f;\n"
                            "END $body$")
                 .arg(keys,
                      computeSql(QStringLiteral("INNER JOIN k ON (a.Pr=k.Pr AND a.Tpr=k.Tpr AND a.Sa=k.Sa)"), QString()),
                      KeptNoSpaceRowsSql({QStringLiteral("ctKKTot")}));
}

// Triggers are created from this list alone, so a further table that the figures come to depend on
// needs an entry here, or its writes would leave ctKKTot unchanged. The list is built at the first
// call and then shared.
const std::vector<TKeptSource> &keptSources()
{
    static const std::vector<TKeptSource> sources{
        {"ctKam", "ctKam_KeepTotals", {"Pr", "Tpr", "Num", "Sa", "Sp"}, {"Kam", "KamM"}, KeptItemsOfRows},
        {"ctKK", "ctKK_KeepTotals", {"Pr", "Tpr", "Num", "Sa"},
         {"Prc", "DoSikum", "DoHan", "SaMivne", "SaPrk", "SaTatPrk"}, KeptItemsOfRows},
        {"Tpr", "Tpr_KeepTotals", {"Pr", "Tpr", "Num"}, {"Hoz_Han", "Hoz_HanEigul", "Hoz_AlutEigul"}, KeptItemsOfContract},
        {"ctMivnim", "ctMivnim_KeepTotals", {"Pr", "Tpr", "Num", "Mivne"}, {"Han"}, KeptItemsOfBuilding, KeptLevelDiscounts},
        {"ctPrk", "ctPrk_KeepTotals", {"Pr", "Tpr", "Num", "Mivne", "Prk"}, {"Han"}, KeptItemsOfChapter, KeptLevelDiscounts},
        {"ctTatPrk", "ctTatPrk_KeepTotals", {"Pr", "Tpr", "Num", "Mivne", "Prk", "TatPrk"}, {"Han"}, KeptItemsOfSubChapter,
         KeptLevelDiscounts},
    };
    return sources;
}

// The trigger function goes from the cheapest test to the dearest: leave if the upkeep is put off,
// leave if an update is of no concern, collect the items, and only then call ctkktot_keep.
QStringList sourceTriggers(const QString &s, const TKeptSource &t)
{
    const QString function = QString::fromLatin1(t.trigger).toLower();
    // The three aggregates run over the same rows, so equal positions belong to one item. Over no
    // rows array_agg gives Null, not an empty array, which is what the later test of k_pr relies
    // on.
    const QString collect = QStringLiteral("    SELECT array_agg(i.Pr),array_agg(i.Tpr),array_agg(i.Sa) INTO k_pr,k_tpr,k_sa"
                                           " FROM (%1) i;\n");
    const QString unwatched = KeptUnwatchedUpdate(t);
    const QStringList kept{QStringLiteral("ctKKTot")};
    const QString own = KeptNoSpaceRowsOfOwnItemsSql(t, kept);
    // An insert or a delete into contracts without space rows ends before
    // its items are collected.
    const auto collectOf = [&](const char *transition) -> QString {
        // Only the insert and delete branches get this early exit; the update branch collects its
        // changed rows directly.
        const QString skip = KeptSkipWithoutSpaceRows(t, transition, kept);
        return (skip.isEmpty() ? QString() : QStringLiteral("    ") + skip + QLatin1Char('\n'))
               + collect.arg(t.items(KeptLiveRows(t, transition)));
    };
    const QString body =
        KeptFunctionHeader(s, function, QString(), QStringLiteral("trigger"))
        + QStringLiteral("DECLARE k_pr varchar[]; k_tpr varchar[]; k_sa varchar[];\n"
                         "BEGIN\n"
                         "  IF %1 THEN\n    RETURN NULL;\n  END IF;\n")
              .arg(KeptContractLaterSql())
        + (unwatched.isEmpty() ? QString() : QStringLiteral("  IF %1 THEN\n    RETURN NULL;\n  END IF;\n").arg(unwatched))
        + QStringLiteral("  IF TG_OP = 'INSERT' THEN\n") + collectOf("inserted")
        + QStringLiteral("  ELSIF TG_OP = 'DELETE' THEN\n") + collectOf("deleted")
        + QStringLiteral("  ELSE\n") + collect.arg(t.items(KeptChangedRows(t)))
        + QStringLiteral("  END IF;\n"
                         "  IF k_pr IS NOT NULL%1 THEN\n"
                         "    PERFORM ctkktot_keep(k_pr,k_tpr,k_sa);\n")
              .arg(own.isEmpty() ? QString() : QStringLiteral(" AND NOT (%1)").arg(own))
        + QStringLiteral("  END IF;\n"
                         "  RETURN NULL;\n"
                         "END $body$");
    // The function comes before its triggers, as CREATE TRIGGER needs it to exist.
    return QStringList{body} + KeptStatementTriggers(s, QLatin1String(t.trigger), QLatin1String(t.table), function);
}

// A Null becomes an invalid QVariant instead of 0, so a missing figure stays distinct from a zero
// one.
QVariant valueOf(const QSqlQuery &q, int column)
{
    const QVariant v = q.value(column);
    return v.isNull() ? QVariant() : QVariant(v.toDouble());
}

} // namespace

QString KeptItemTotalsComputeSql(const QString &pr)
{
    // The project is written in as a quoted literal, so the text needs no bound values and can be
    // embedded in a larger statement.
    return computeSql(QString(), pr.isEmpty() ? QString() : QStringLiteral("a.Pr=") + SqlQuoted(pr));
}

QStringList KeptItemTotalsUpkeep(const QString &schema)
{
    QStringList sql{keepFunction(schema)};
    for (const TKeptSource &t : keptSources())
        sql += sourceTriggers(schema, t);
    return sql;
}

QStringList KeptItemTotalsSchema(const QString &schema)
{
    QStringList sql{QStringLiteral("CREATE TABLE %1.ctKKTot (Pr varchar(10) NOT NULL, Tpr varchar(10) NOT NULL,"
                                   " Num integer NOT NULL, Sa varchar(15) NOT NULL, Kam double precision,"
                                   " KamM double precision, Shk double precision, PRIMARY KEY (Pr,Tpr,Num,Sa))")
                        .arg(schema)};
    sql += KeptItemTotalsUpkeep(schema);
    // SET LOCAL lasts until the transaction ends and has no effect outside one, so the whole list
    // must run in a single transaction. The fill after it names its tables without a schema and
    // finds them through this path.
    sql << QStringLiteral("SET LOCAL search_path = %1, dbkbl").arg(schema)
        << QStringLiteral("INSERT INTO ctKKTot (Pr,Tpr,Num,Sa,Kam,KamM,Shk) SELECT Pr,Tpr,0,Sa,Kam,KamM,Shk FROM (")
               + KeptItemTotalsComputeSql() + QStringLiteral(") f");
    return sql;
}

std::vector<TKeptItemTotalDifference> KeptItemTotalDifferences(TDatabase *database)
{
    DbConnection &c = RequireConnection(database);
    // Num=0 is filtered inside the subselect: in the outer WHERE it would drop the items that have
    // no kept row. IS DISTINCT FROM counts two Nulls as equal but compares doubles exactly, which
    // works because the sums are always taken in space order.
    QSqlQuery q = c.exec(
        QStringLiteral("SELECT COALESCE(t.Pr,f.Pr),COALESCE(t.Tpr,f.Tpr),COALESCE(t.Sa,f.Sa),t.Kam,t.KamM,t.Shk,"
                       "f.Kam,f.KamM,f.Shk,t.Pr IS NULL,f.Pr IS NULL FROM (SELECT * FROM ctKKTot WHERE Num=0) t"
                       " FULL JOIN (")
        + KeptItemTotalsComputeSql()
        + QStringLiteral(") f ON (t.Pr=f.Pr AND t.Tpr=f.Tpr AND t.Sa=f.Sa)"
                         " WHERE t.Pr IS NULL OR f.Pr IS NULL OR (t.Kam,t.KamM,t.Shk) IS DISTINCT FROM (f.Kam,f.KamM,f.Shk)"
                         " ORDER BY 1,2,3"));
    std::vector<TKeptItemTotalDifference> differences;
    while (q.next()) {
        TKeptItemTotalDifference d;
        d.pr = q.value(0).toString();
        d.tpr = q.value(1).toString();
        d.sa = q.value(2).toString();
        // The kept figures are columns 3 to 5 and the computed ones 6 to 8, so i=1 reads KamM from
        // columns 4 and 7.
        for (int i = 0; i < 3; ++i) {
            d.kept[i] = valueOf(q, 3 + i);
            d.computed[i] = valueOf(q, 6 + i);
        }
        d.keptMissing = q.value(9).toBool();
        d.computedMissing = q.value(10).toBool();
        differences.push_back(d);
    }
    return differences;
}

// This lock mode also keeps out a second rebuild, while plain reads go on and see the old rows
// until the commit.
void RebuildKeptItemTotals(TDatabase *database)
{
    DbConnection &c = RequireConnection(database);
    DbTransaction transaction(c);
    // Writers wait for the rebuild rather than write beside it.
    c.exec(QStringLiteral("LOCK TABLE ctKKTot IN SHARE ROW EXCLUSIVE MODE"));
    c.exec(QStringLiteral("DELETE FROM ctKKTot"));
    c.exec(QStringLiteral("INSERT INTO ctKKTot (Pr,Tpr,Num,Sa,Kam,KamM,Shk) SELECT Pr,Tpr,0,Sa,Kam,KamM,Shk FROM (")
           + KeptItemTotalsComputeSql() + QStringLiteral(") f"));
    transaction.commit();
}

void KeepItemTotalsOfContract(DbConnection &c, const QString &pr, const QString &tpr)
{
    // The old rows go first, because the insert would otherwise collide with them on the primary
    // key. No transaction is opened here: without one around both statements, a failed insert
    // would leave the contract without figures.
    c.execParams(QStringLiteral("DELETE FROM ctKKTot WHERE Pr=? AND Tpr=?"), {pr, tpr});
    c.execParams(QStringLiteral("INSERT INTO ctKKTot (Pr,Tpr,Num,Sa,Kam,KamM,Shk) SELECT Pr,Tpr,0,Sa,Kam,KamM,Shk FROM (")
                     + computeSql(QString(), QStringLiteral("a.Pr=? AND a.Tpr=?")) + QStringLiteral(") f"),
                 {pr, tpr});
}

/*
 * Builds the SQL text from which the upkeep of kept figures is put together; nothing here runs a
 * statement. A TKeptSource describes one table: from it come its live rows in a transition table
 * and the keys that differ between old and new rows, and the item selectors turn such rows into
 * the items to compute again. The triggers declare the transition tables as inserted and deleted,
 * the very names the selects read, so both must change together. The remaining conditions let an
 * upkeep end early.
 */
#include "KeptSource.h"

#include "core/schema/SchemaTriggers.h"

namespace {

// The items of the changed levels (depth 1..3).
QString itemsOfLevel(const QString &rows, int depth)
{
    // Each pair is the item's column, then the level row's. Depth 2 gives " AND a.SaMivne=r.Mivne
    // AND a.SaPrk=r.Prk", so rows must carry the codes down to that depth, and a depth above 3
    // would read past the table.
    static const char *const codes[][2] = {{"SaMivne", "Mivne"}, {"SaPrk", "Prk"}, {"SaTatPrk", "TatPrk"}};
    QString match;
    for (int i = 0; i < depth; ++i)
        match += QStringLiteral(" AND a.%1=r.%2").arg(QLatin1String(codes[i][0]), QLatin1String(codes[i][1]));
    return QStringLiteral("SELECT DISTINCT a.Pr,a.Tpr,a.Sa FROM ctKK a JOIN (%1) r ON (a.Pr=r.Pr AND a.Tpr=r.Tpr AND a.Num=0%2)")
        .arg(rows, match);
}

const QString kContractLater = QStringLiteral("nuk.kept_contract_later");

} // namespace

const QString &KeptContractLaterSetting()
{
    return kContractLater;
}

QString KeptContractLaterSql()
{
    // With true, a setting never made reads as Null instead of raising an error, and Null='1' does
    // not pass an IF.
    return QStringLiteral("current_setting('%1',true)='1'").arg(kContractLater);
}

QString KeptFunctionHeader(const QString &schema, const QString &function, const QString &arguments,
                           const QString &returns)
{
    // The text stops inside $body$: the caller appends the body and the closing $body$.
    // Unqualified table names resolve in the schema first, then in dbkbl.
    return QStringLiteral("CREATE OR REPLACE FUNCTION %1.%2(%3) RETURNS %4 LANGUAGE plpgsql"
                          " SET search_path = %1, dbkbl AS $body$\n")
        .arg(schema, function, arguments, returns);
}

QString KeptItemsOfRows(const QString &rows)
{
    return QStringLiteral("SELECT DISTINCT r.Pr,r.Tpr,r.Sa FROM (%1) r").arg(rows);
}

QString KeptItemsOfContract(const QString &rows)
{
    // Contracts are made distinct before the join, so many changed rows of one contract do not
    // multiply its items.
    return QStringLiteral("SELECT a.Pr,a.Tpr,a.Sa FROM ctKK a JOIN (SELECT DISTINCT Pr,Tpr FROM (%1) x) r"
                          " ON (a.Pr=r.Pr AND a.Tpr=r.Tpr AND a.Num=0)")
        .arg(rows);
}

QString KeptItemsOfBuilding(const QString &rows) { return itemsOfLevel(rows, 1); }
QString KeptItemsOfChapter(const QString &rows) { return itemsOfLevel(rows, 2); }
QString KeptItemsOfSubChapter(const QString &rows) { return itemsOfLevel(rows, 3); }

QString KeptLiveRows(const TKeptSource &t, const char *transition)
{
    // The feeds condition is appended bare after AND, so one containing OR must bring its own
    // parentheses.
    QString sql = QStringLiteral("SELECT * FROM %1 WHERE Num=0").arg(QLatin1String(transition));
    if (t.feeds)
        sql += QStringLiteral(" AND ") + QLatin1String(t.feeds);
    return sql;
}

QString KeptUnwatchedUpdate(const TKeptSource &t)
{
    // The item rows' updates are marked (ItemUpdateUnwatched), and every
    // column a source of ctKK feeds is one the mark watches.
    return QLatin1String(t.table) == QLatin1String("ctKK") ? ItemUpdateUnwatched() : QString();
}

QString KeptChangedRows(const TKeptSource &t)
{
    // A key found on one side only came or went, and COALESCE takes it from the side that has it.
    // Filtering both sides first matters: under KeptLevelDiscounts a Han going from 5 to 0 leaves
    // the row in the old side alone, so it is reported as gone.
    QStringList select, same, feedingNew, feedingOld;
    for (const QString &k : t.key) {
        select << QStringLiteral("COALESCE(n.%1,o.%1) AS %1").arg(k);
        same << QStringLiteral("n.%1=o.%1").arg(k);
    }
    for (const QString &c : t.feeding) {
        feedingNew << QStringLiteral("n.") + c;
        feedingOld << QStringLiteral("o.") + c;
    }
    QString sql = QStringLiteral("SELECT %1 FROM (%3) n FULL JOIN (%4) o ON (%2) WHERE n.Pr IS NULL OR o.Pr IS NULL")
                      .arg(select.join(QLatin1Char(',')), same.join(QStringLiteral(" AND ")), KeptLiveRows(t, "inserted"),
                           KeptLiveRows(t, "deleted"));
    // IS DISTINCT FROM also sees a change to or from Null, which <> would miss.
    if (!t.feeding.isEmpty())
        sql += QStringLiteral(" OR ROW(%1) IS DISTINCT FROM ROW(%2)")
                   .arg(feedingNew.join(QLatin1Char(',')), feedingOld.join(QLatin1Char(',')));
    return sql;
}

QStringList KeptStatementTriggers(const QString &schema, const QString &name, const QString &table,
                                  const QString &function)
{
    // PostgreSQL allows transition tables only on a trigger of a single event, hence three
    // triggers. An insert has no deleted table and a delete no inserted one, so the shared
    // function must look at the operation before reading either.
    const QString create = QStringLiteral("CREATE TRIGGER %1%2 AFTER %3 ON %4.%5 REFERENCING %6"
                                          " FOR EACH STATEMENT EXECUTE FUNCTION %4.%7()");
    return {create.arg(name, QString(), QStringLiteral("INSERT"), schema, table, QStringLiteral("NEW TABLE AS inserted"),
                       function),
            create.arg(name, QStringLiteral("_Update"), QStringLiteral("UPDATE"), schema, table,
                       QStringLiteral("NEW TABLE AS inserted OLD TABLE AS deleted"), function),
            create.arg(name, QStringLiteral("_Delete"), QStringLiteral("DELETE"), schema, table,
                       QStringLiteral("OLD TABLE AS deleted"), function)};
}

namespace {

// None of the contracts (Pr, Tpr) the given rows name has a live space row
// or a row in the given kept tables.
QString noSpaceRowsOf(const QString &contracts, const QStringList &keptTables)
{
    // Kept rows count as well as space rows: a contract that just lost its last space row still
    // has figures to remove.
    QString any = QStringLiteral("EXISTS (SELECT 1 FROM ctKam x WHERE x.Pr=c.Pr AND x.Tpr=c.Tpr AND x.Num=0)");
    for (const QString &t : keptTables)
        any += QStringLiteral(" OR EXISTS (SELECT 1 FROM %1 x WHERE x.Pr=c.Pr AND x.Tpr=c.Tpr)").arg(t);
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM (SELECT DISTINCT Pr,Tpr FROM %1) c WHERE %2)").arg(contracts, any);
}

} // namespace

QString KeptNoSpaceRowsSql(const QStringList &keptTables)
{
    // Unnesting both arrays together pairs them by position, k_pr[1] with k_tpr[1].
    return noSpaceRowsOf(QStringLiteral("unnest(k_pr,k_tpr) AS c(Pr,Tpr)"), keptTables);
}

QString KeptNoSpaceRowsOfOwnItemsSql(const TKeptSource &t, const QStringList &keptTables)
{
    return QLatin1String(t.table) == QLatin1String("ctKK") ? KeptNoSpaceRowsSql(keptTables) : QString();
}

QString KeptSkipWithoutSpaceRows(const TKeptSource &t, const char *transition, const QStringList &keptTables)
{
    if (QLatin1String(t.table) != QLatin1String("ctKK"))
        return QString();
    // A statement that touched no live row names no contract, so the condition holds and the
    // function returns at once.
    return QStringLiteral("IF %1 THEN RETURN NULL; END IF;")
        .arg(noSpaceRowsOf(QStringLiteral("(%1) r").arg(KeptLiveRows(t, transition)), keptTables));
}

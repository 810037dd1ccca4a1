// TDM: prices after the contract's discounts as SQL fragments, and the
// session tables of a contract's items and of item quantities.
#include "DM.h"

#include "CurrentRow.h"

#include "ItemAmountSql.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"

namespace {

// A session table's name, "#" optional; refused when it is not a name.
QString sessionTable(const QString &name)
{
    // Both "items" and "#items" reach PgTableName in the "#" form, so the two spellings lead to
    // the same table.
    const QString table = PgTableName(name.startsWith(QLatin1Char('#')) ? name : QLatin1Char('#') + name);
    // The name is pasted into DROP, CREATE and UPDATE text, so it is checked before any statement
    // is built. A dot would make it a schema-qualified name, which a session table must not have.
    if (table.isEmpty() || table.contains(QLatin1Char('.')))
        throw NukError(QStringLiteral("Invalid session table name: ") + name);
    return table;
}

// A table the caller names (a session table with "#", or a permanent one).
QString anyTable(const QString &name)
{
    // Unlike sessionTable, this adds no "#" and lets a dot through, so a permanent or
    // schema-qualified table can be named.
    const QString table = PgTableName(name);
    if (table.isEmpty())
        throw NukError(QStringLiteral("Invalid table name: ") + name);
    return table;
}

// Joins the lines into one statement and binds just the parameters its text mentions, so callers
// can pass pr and tpr even to a statement without them. The test is a plain, case-sensitive
// substring search: ":Tpr" does not count as ":Pr", but a new parameter such as ":PrX" would, so
// new names must not begin with Pr, Tpr or Sp.
void run(TDatabase *db, const QStringList &sql, const QString &pr, const QString &tpr, const QString &sp = QString())
{
    auto q = NewSpeedQuery(db);
    q->SQL = sql;
    const QString text = sql.join(QLatin1Char('\n'));
    if (text.contains(QLatin1String(":Pr")))
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    if (text.contains(QLatin1String(":Tpr")))
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    if (text.contains(QLatin1String(":Sp")))
        q->ParamByName(QStringLiteral("Sp")).SetAsString(sp);
    q->ExecSQL();
}

// The session table of items: ctKK's columns and key.
QString createItemsTable(TDatabase *db, const QString &name)
{
    const QString table = sessionTable(name);
    // Dropping first lets the same name be filled again within a session; rows from an earlier
    // fill are lost.
    DropTempTable(db, table);
    // LIKE alone copies the columns but not the primary key, so the key is spelled out.
    ExecSql(db, QStringLiteral("CREATE TEMP TABLE ") + table + QStringLiteral(" (LIKE ctKK, PRIMARY KEY (Pr,Tpr,Num,Sa))"));
    return table;
}

} // namespace

// The alias must be that of the item row in the caller's FROM, and the prefix must match the one
// given to the discount expressions that read these joins.
void TDM::AddLevelJoins(QStringList &sql, const QString &alias, const QString &prefix) const
{
    AddDiscountJoins(sql, alias, prefix);
}

// Turns the remaining factor into a percentage: a factor of 0.9 gives (1-(0.9))*100 = 10. The
// inner parentheses keep a compound factor whole under the minus. The alias comes first here but
// second in the free function, so the two are swapped in the call.
QString TDM::SqlDiscountPct(const QString &alias, const QString &prefix) const
{
    return QStringLiteral("(1-(") + ::SqlDiscountFactor(prefix, alias) + QStringLiteral("))*100");
}

// The leading :: is needed: without it the name would find this member again and recurse without
// end.
QString TDM::SqlDiscountFactor(const QString &prefix, const QString &alias) const
{
    return ::SqlDiscountFactor(prefix, alias);
}

// The price is an SQL expression such as "k.Prc", not a number; the result is text to embed in a
// query that also has the discount joins.
QString TDM::SqlPriceAfterDiscount(const QString &price, const QString &prefix) const
{
    return ::SqlPriceAfterDiscount(price, prefix);
}

QString TDM::SqlAmount(const QString &quantity, const QString &price, const QString &prefix) const
{
    return ItemAmountSql(quantity, price, prefix);
}

// Copies the live rows (Num=0) of ctKK into a fresh session table, then replaces Kam for contracts
// whose IsSp is 1. Other contracts keep the Kam stored in ctKK. With wholeProject set, tpr plays
// no part.
void TDM::FillContractItemsTempOf(const QString &name, bool wholeProject, const QString &tpr, const QString &pr)
{
    const QString n = createItemsTable(DB, name);
    // The same column list serves INSERT and SELECT, so values line up by name whatever the column
    // order of the two tables.
    const QString columns = TableColumnList(DB, QStringLiteral("ctKK"));
    QStringList insert{QStringLiteral("INSERT INTO ") + n + QStringLiteral(" (") + columns + QLatin1Char(')'),
                       QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ctKK WHERE Pr=:Pr AND Num=0")};
    if (!wholeProject)
        insert << QStringLiteral("AND Tpr=:Tpr");
    run(DB, insert, pr, tpr);
    // Contracts by space keep their quantities per space: an item's quantity
    // is their sum (Null without any space row).
    if (wholeProject) {
        // The LEFT JOIN keeps items that have no ctKam row: their SUM is Null and overwrites the
        // copied Kam, where an inner join would leave the old value standing. Space rows of 2 and
        // 3.5 give 5.5. Contracts with another IsSp never enter x, so their rows stay untouched.
        run(DB,
            {QStringLiteral("UPDATE ") + n + QStringLiteral(" SET Kam=x.Kam FROM"),
             QStringLiteral("(SELECT b.Pr,b.Tpr,b.Sa,SUM(c.Kam) as Kam FROM"), QStringLiteral("  Tpr a"),
             QStringLiteral("INNER JOIN"), QStringLiteral("  ") + n + QStringLiteral(" b"),
             QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr)"), QStringLiteral("LEFT OUTER JOIN"),
             QStringLiteral("  ctKam c"), QStringLiteral("ON (b.Pr=c.Pr AND b.Tpr=c.Tpr AND b.Sa=c.Sa AND c.Num=0)"),
             QStringLiteral("WHERE a.Pr=:Pr AND a.Num=0 AND a.IsSp=1"), QStringLiteral("GROUP BY b.Pr,b.Tpr,b.Sa) x"),
             QStringLiteral("WHERE ") + n + QStringLiteral(".Pr=x.Pr AND ") + n + QStringLiteral(".Tpr=x.Tpr AND ") + n
                 + QStringLiteral(".Sa=x.Sa")},
            pr, tpr);
        return;
    }
    auto isSp = NewSpeedQuery(DB);
    isSp->SQL << QStringLiteral("SELECT IsSp FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
    isSp->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    isSp->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    isSp->Open();
    // Eof is tested before the field is read; a contract with no live row counts as not kept by
    // space.
    const bool bySpace = !isSp->Eof() && isSp->FieldByName(QStringLiteral("IsSp")).AsInteger() == 1;
    if (!bySpace)
        return;
    // The next UPDATE reaches only items that have ctKam rows, so Kam is cleared first. An item
    // without any then ends as Null, the same result as in the whole-project branch.
    run(DB, {QStringLiteral("UPDATE ") + n + QStringLiteral(" SET Kam=Null")}, pr, tpr);
    run(DB,
        {QStringLiteral("UPDATE ") + n + QStringLiteral(" SET Kam=x.Kam FROM"),
         QStringLiteral("(SELECT Pr,Tpr,Num,Sa,SUM(Kam) as Kam FROM ctKam WHERE Pr=:Pr AND Num=0"),
         QStringLiteral(" AND Tpr=:Tpr"), QStringLiteral("  GROUP BY Pr,Tpr,Num,Sa) x"),
         QStringLiteral("WHERE ") + n + QStringLiteral(".Pr=x.Pr AND ") + n + QStringLiteral(".Tpr=x.Tpr AND ") + n
             + QStringLiteral(".Num=x.Num AND ") + n + QStringLiteral(".Sa=x.Sa")},
        pr, tpr);
}

// Works on the current row of Tb_Tpr. Prc arrives as stored in ctKK; UpdatePrcAfterDiscount is the
// step that rewrites it.
void TDM::SetPricesAfterDiscount(const QString &name, bool wholeProject)
{
    FillContractItemsTempOf(name, wholeProject, CurrentText(Tb_Tpr, "Tpr"), CurrentText(Tb_Tpr, "Pr"));
}

// Builds the items of one space of the current contract: copy all live items, clear their
// quantities, fill in those of the space, then drop the rest. The order matters, since the last
// step recognises unwanted items by their Null.
void TDM::FillSpaceItemsTemp(const QString &name, const QString &sp)
{
    const QString pr = CurrentText(Tb_Tpr, "Pr"), tpr = CurrentText(Tb_Tpr, "Tpr");
    const QString n = createItemsTable(DB, name);
    const QString columns = TableColumnList(DB, QStringLiteral("ctKK"));
    run(DB,
        {QStringLiteral("INSERT INTO ") + n + QStringLiteral(" (") + columns + QLatin1Char(')'),
         QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ctKK WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0")},
        pr, tpr);
    // Kam must be emptied, or items absent from this space would keep the contract's quantity and
    // survive the DELETE. KamPC is not refilled afterwards and stays Null.
    run(DB, {QStringLiteral("UPDATE ") + n + QStringLiteral(" SET Kam=NULL,KamPC=NULL")}, pr, tpr);
    // The quantity is taken as it stands, not summed: UPDATE ... FROM applies one matching row per
    // target, so this counts on one live ctKam row per item and space.
    run(DB,
        {QStringLiteral("UPDATE ") + n + QStringLiteral(" SET Kam=x.Kam FROM"), QStringLiteral("ctKam x"),
         QStringLiteral("WHERE x.Pr=:Pr AND x.Num=0 AND x.Tpr=:Tpr AND x.Sp=:Sp"),
         QStringLiteral("AND ") + n + QStringLiteral(".Pr=x.Pr AND ") + n + QStringLiteral(".Tpr=x.Tpr AND ") + n
             + QStringLiteral(".Num=x.Num AND ") + n + QStringLiteral(".Sa=x.Sa")},
        pr, tpr, sp);
    // A quantity of 0 is not Null, so such an item stays.
    run(DB, {QStringLiteral("DELETE FROM ") + n + QStringLiteral(" WHERE Kam IS NULL")}, pr, tpr);
}

// Each run starts from the Prc then in the table, so it must run once per fill: with a 10%
// discount 100 becomes 90, and a second run would make it 81. The table needs the columns Pr, Tpr,
// Sa and Prc.
void TDM::UpdatePrcAfterDiscount(const QString &table)
{
    const QString t = anyTable(table);
    QStringList sql{QStringLiteral("UPDATE ") + t + QStringLiteral(" SET Prc=x.PrcAfterHan FROM"), QStringLiteral("("),
                    QStringLiteral("SELECT k.Pr,k.Tpr,k.Sa,") + ::SqlPriceAfterDiscount(QStringLiteral("k.Prc"))
                        + QStringLiteral(" as PrcAfterHan FROM"),
                    t + QStringLiteral(" k")};
    // The joins belong to the subquery's FROM, so they are added before its closing parenthesis
    // and refer to the alias k.
    AddDiscountJoins(sql, QStringLiteral("k"));
    // Num is not matched, which fits tables holding a single version, such as those filled above
    // with Num=0.
    sql << QStringLiteral(") x")
        << QStringLiteral("WHERE ") + t + QStringLiteral(".Pr=x.Pr AND ") + t + QStringLiteral(".Tpr=x.Tpr AND ") + t
               + QStringLiteral(".Sa=x.Sa");
    run(DB, sql, QString(), QString());
}

// Rows whose DoSikum is Null keep their price, since Null=0 is not true in SQL.
void TDM::ZeroPrcNotSummed(const QString &table)
{
    ExecSql(DB, QStringLiteral("UPDATE ") + anyTable(table) + QStringLiteral(" SET Prc=0 WHERE DoSikum=0"));
}

// The data set must have the fields Pr, Tpr and Sa; only Num may be missing. Without withDiscount
// the answer is 0 and no query runs.
double TDM::GetItemDiscountPct(TDataSet &dataSet, bool withDiscount)
{
    if (!withDiscount)
        return 0;
    QStringList sql{QStringLiteral("SELECT ") + SqlDiscountPct(QStringLiteral("a"))
                        + QStringLiteral(" as AhuzHan FROM ctKK a")};
    AddDiscountJoins(sql, QStringLiteral("a"));
    sql << QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=:Num AND a.Sa=:Sa");
    auto q = NewSpeedQuery(DB);
    q->SQL = sql;
    for (const char *key : {"Pr", "Tpr", "Sa"})
        q->ParamByName(QLatin1String(key)).SetAsString(dataSet.FieldByName(QLatin1String(key)).AsString());
    // A view without a version column shows the live items.
    const TField *num = dataSet.FindField(QStringLiteral("Num"));
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num ? num->AsInteger() : 0);
    q->Open();
    // An item not found in ctKK, such as a row not yet stored, gives 0.
    return q->Eof() ? 0.0 : q->FieldByName(QStringLiteral("AhuzHan")).AsFloat();
}

namespace {

// Maps positional arguments to named options. Several neighbouring parameters are bools, so a
// swapped pair in a call would still compile.
TSpQuantityOptions quantityOptions(const QString &pr, const QString &tpr, bool thatContractOnly,
                                   const QString &filterJoin, bool adjust, bool lastPrice, bool withResource,
                                   bool withPrice, bool allMonths, const QDateTime &workMonth, bool incomeOnly)
{
    TSpQuantityOptions o;
    o.pr = pr;
    o.tpr = tpr;
    o.filterTpr = thatContractOnly;
    o.joinFilter = filterJoin;
    o.scaleExecutedByPrice = adjust;
    o.fillExecutedPrice = lastPrice;
    o.withResource = withResource;
    o.withDiscountedPrice = withPrice;
    o.noMonthLimit = allMonths;
    o.workMonth = workMonth;
    // Version 0 means the live rows, as Num=0 does in the queries above.
    o.version = 0;
    // Income and general contracts only, additions left out; else every
    // contract.
    if (incomeOnly)
        o.sugList = {1, 3};
    o.withAdditions = !incomeOnly;
    return o;
}

} // namespace

void TDM::FillItemQuantitiesTemp(const QString &spaceTable, bool currentContractOnly, const QString &filterJoin,
                                 bool adjustExecutedByPrice, bool computeLastPrice, bool withResource,
                                 bool withPriceAfterDiscount, bool allMonths, const QDateTime &workMonth,
                                 bool incomeAndGeneralOnly)
{
    BuildSpQuantityTableForPr(DB, spaceTable,
                              quantityOptions(CurrentText(Tb_Tpr, "Pr"), CurrentText(Tb_Tpr, "Tpr"), currentContractOnly,
                                              filterJoin, adjustExecutedByPrice, computeLastPrice, withResource,
                                              withPriceAfterDiscount, allMonths, workMonth, incomeAndGeneralOnly));
}

// The three false values switch off price scaling, filling of the executed price, and the
// resource.
void TDM::RunWithItemQuantities(const QString &name, bool currentContractOnly, const QString &filterJoin,
                                bool withPriceAfterDiscount, bool allMonths, const QDateTime &workMonth,
                                bool incomeAndGeneralOnly, const QString &statement)
{
    RunWithSpQuantities(DB, name,
                        quantityOptions(CurrentText(Tb_Tpr, "Pr"), CurrentText(Tb_Tpr, "Tpr"), currentContractOnly,
                                        filterJoin, false, false, false, withPriceAfterDiscount, allMonths, workMonth,
                                        incomeAndGeneralOnly),
                        statement);
}

void TDM::FillItemQuantitiesTempOf(const QString &itemTable, const QString &spaceTable, const QString &filterJoin,
                                   bool adjustExecutedByPrice, bool computeLastPrice, bool withPriceAfterDiscount,
                                   bool allMonths, const QDateTime &workMonth, bool incomeAndGeneralOnly,
                                   bool currentContractOnly)
{
    FillItemQuantitiesTempFor(itemTable, spaceTable, CurrentText(Tb_Tpr, "Tpr"), CurrentText(Tb_Tpr, "Pr"), filterJoin,
                              adjustExecutedByPrice, computeLastPrice, withPriceAfterDiscount, allMonths, workMonth,
                              incomeAndGeneralOnly, currentContractOnly);
}

// Here tpr comes before pr, while quantityOptions takes pr first; both are strings, so the
// compiler would not notice a mix-up.
void TDM::FillItemQuantitiesTempFor(const QString &itemTable, const QString &spaceTable, const QString &tpr,
                                    const QString &pr, const QString &filterJoin, bool adjustExecutedByPrice,
                                    bool computeLastPrice, bool withPriceAfterDiscount, bool allMonths,
                                    const QDateTime &workMonth, bool incomeAndGeneralOnly, bool thatContractOnly)
{
    // The per-item table always carries the resource.
    BuildSaQuantityTableDefault(DB, itemTable, spaceTable,
                                quantityOptions(pr, tpr, thatContractOnly, filterJoin, adjustExecutedByPrice,
                                                computeLastPrice, true, withPriceAfterDiscount, allMonths, workMonth,
                                                incomeAndGeneralOnly));
}

#include "QuantityTables.h"

#include "QueryFactory.h"
#include "SqlLiterals.h"
#include "core/data/SpeedQuery.h"
#include "platform/base/NukError.h"

#include <QRegularExpression>

namespace {

const QDate kDayZero(1899, 12, 30);
const QDate kFirstWorkMonth(1950, 1, 1);

QString tableNameOf(const QString &table)
{
    const QString name = PgTableName(QLatin1Char('#') + table);
    if (name.isEmpty() || name.contains(QLatin1Char('.')))
        throw NukError(QStringLiteral("Invalid session table name"));
    return name;
}

// Keys of a session table as a unique index rather than a primary key: a
// primary key would refuse a Null in a key column (a clause without a kind)
// where the old server's index took it, while duplicates are still refused.
void addKeys(TDatabase *database, const QString &name, const QString &keys)
{
    ExecSql(database, QStringLiteral("CREATE UNIQUE INDEX ON %1 (%2)").arg(name, keys));
}

void createKeyedTable(TDatabase *database, const QString &name, const QString &definitions, const QString &keys)
{
    CreateTempTable(database, name, definitions, QString());
    addKeys(database, name, keys);
}

QString intList(const QList<int> &values)
{
    QStringList parts;
    for (int v : values)
        parts << QString::number(v);
    return parts.join(QLatin1Char(','));
}

// The limit on the bills (alias b) that the divided quantities and the last
// version are taken from.
QString billLimit(const TSpQuantityOptions &o)
{
    if (o.noMonthLimit)
        return QStringLiteral("1=1");
    if (BillNumberOfWorkMonth(o.workMonth) >= 0)
        return QStringLiteral("b.Num<=:WorkMon");
    return QStringLiteral("b.WorkMon<=:WorkMon");
}

void bindCommon(TSpeedQuery &q, const TSpQuantityOptions &o)
{
    q.ParamByName(QStringLiteral("Pr")).SetAsString(o.pr);
    q.ParamByName(QStringLiteral("Tpr")).SetAsString(o.tpr);
    const int bill = BillNumberOfWorkMonth(o.workMonth);
    if (bill >= 0)
        q.ParamByName(QStringLiteral("WorkMon")).SetAsInteger(bill);
    else
        q.ParamByName(QStringLiteral("WorkMon")).SetAsDateTime(o.workMonth);
}

void run(TDatabase *database, const QStringList &sql, const TSpQuantityOptions &o)
{
    auto q = NewSpeedQuery(database);
    q->SQL = sql;
    bindCommon(*q, o);
    q->ExecSQL();
}

// The last bill per contract within the limit, aliased hh.
QString lastBillSelect(const TSpQuantityOptions &o)
{
    return QStringLiteral("(SELECT b.Pr,b.Tpr,MAX(b.Num) AS Num FROM ctHH b WHERE %1%2 GROUP BY b.Pr,b.Tpr) hh")
        .arg(billLimit(o), o.onePr ? QStringLiteral(" AND b.Pr=:Pr") : QString());
}

// The table of a join filter "table fl": a table name of identifiers and
// the alias fl, nothing else.
QString joinFilterTable(const QString &filter)
{
    static const QRegularExpression form(QStringLiteral("^\\s*(#?[A-Za-z_][A-Za-z0-9_]*(?:\\.[A-Za-z_][A-Za-z0-9_]*)*)"
                                                        "\\s+fl\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = form.match(filter);
    const QString table = m.hasMatch() ? PgTableName(m.captured(1)) : QString();
    if (table.isEmpty())
        throw NukError(QStringLiteral("Invalid join filter: ") + filter);
    return table;
}

// The quantity a clause is budgeted by: a charged clause its executed
// quantity; a final control quantity; else the larger of the executed and
// the control (or contract) quantity. item qualifies TprLeHiyuv, row the
// row's KamHoz, KamM, KamM_IsSofi and KamBtz ("k." and "v." in the INSERT,
// nothing in an UPDATE of the table).
QString quantityForBudget(const QString &item, const QString &row)
{
    return QStringLiteral("CASE WHEN %1TprLeHiyuv IS NOT NULL THEN %2KamBtz WHEN %2KamM_IsSofi=1 THEN %2KamM "
                          "WHEN %2KamBtz>COALESCE(%2KamM,COALESCE(%2KamHoz,0)) THEN %2KamBtz "
                          "WHEN %2KamM IS NOT NULL THEN %2KamM ELSE %2KamHoz END")
        .arg(item, row);
}

} // namespace

bool IsParenthesized(const QString &text)
{
    return text.startsWith(QLatin1Char('(')) && text.indexOf(QLatin1Char(')')) == text.size() - 1;
}

QString QuotedSpaceList(const QString &space)
{
    // Rebuilt from its quoted codes, so that nothing but codes reaches the
    // statement.
    static const QRegularExpression item(QStringLiteral("\\s*'((?:[^']|'')*)'\\s*(,|$)"));
    if (!IsParenthesized(space))
        throw NukError(QStringLiteral("Invalid space list: ") + space);
    const QString inner = space.mid(1, space.size() - 2);
    QStringList codes;
    int at = 0;
    while (at < inner.size()) {
        const auto m = item.match(inner, at, QRegularExpression::NormalMatch,
                                  QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch())
            throw NukError(QStringLiteral("Invalid space list: ") + space);
        codes << SqlQuoted(m.captured(1).replace(QStringLiteral("''"), QStringLiteral("'")));
        at = m.capturedEnd();
    }
    if (codes.isEmpty())
        throw NukError(QStringLiteral("Invalid space list: ") + space);
    return QLatin1Char('(') + codes.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString SpaceCondition(bool first, const QString &space, bool filterBySpace)
{
    if (!filterBySpace)
        return QString();
    const QString lead = first ? QStringLiteral("WHERE ") : QStringLiteral("AND ");
    if (IsParenthesized(space))
        return lead + QStringLiteral("COALESCE(Sp,'*') IN ") + QuotedSpaceList(space);
    return lead + QStringLiteral("COALESCE(Sp,'*')=") + SqlQuoted(space);
}

QDateTime BillNumberAsWorkMonth(int billNumber)
{
    return QDateTime(kDayZero.addDays(billNumber), QTime(0, 0));
}

int BillNumberOfWorkMonth(const QDateTime &workMonth)
{
    if (!workMonth.isValid() || workMonth.date() >= kFirstWorkMonth)
        return -1;
    return int(kDayZero.daysTo(workMonth.date()));
}

// --- SQL fragments ------------------------------------------------------------

QString SqlMivneOfSa(const QString &sa, const QString &t)
{
    return QStringLiteral("LEFT(%1,%2.MivneLen)").arg(sa, t);
}

QString SqlPrkOfSa(const QString &sa, const QString &t)
{
    return QStringLiteral("SUBSTRING(%1,%2.MivneLen+1,CASE WHEN %2.WithPrk=1 THEN %2.PrkLen ELSE 0 END)").arg(sa, t);
}

QString SqlTatPrkOfSa(const QString &sa, const QString &t)
{
    return QStringLiteral("SUBSTRING(%1,%2.MivneLen+CASE WHEN %2.WithPrk=1 THEN %2.PrkLen ELSE 0 END+1,"
                          "CASE WHEN %2.WithTatPrk=1 THEN %2.TatPrkLen ELSE 0 END)")
        .arg(sa, t);
}

namespace {

// The discount level tables a statement joins: a level table without a row
// of the statement's project gives every clause no discount at that level,
// so it is left out and its discount read as none (a typed null, as the
// outer join gives it) instead of matched clause by clause.
enum TLevelTable { kBuildingLevels = 1, kChapterLevels = 2, kSubChapterLevels = 4, kEveryLevel = 7 };

void addDiscountJoinsOf(QStringList &sql, const QString &k, const QString &p, TLevelCodes codes,
                        const QString &version, int levels)
{
    // Aliases built by concatenation: "%1" followed by a level digit would
    // read as another placeholder.
    const QString q = p + QLatin1Char('4'), m = p + QLatin1Char('1'), c = p + QLatin1Char('2'),
                  s = p + QLatin1Char('3'), h = p + QLatin1Char('5');
    const QString sa = k + QStringLiteral(".Sa");
    const bool stored = codes == TLevelCodes::StoredInItem;
    const QString mivne = stored ? k + QStringLiteral(".SaMivne") : SqlMivneOfSa(sa, q);
    const QString prk = stored ? k + QStringLiteral(".SaPrk") : SqlPrkOfSa(sa, q);
    const QString tatPrk = stored ? k + QStringLiteral(".SaTatPrk") : SqlTatPrkOfSa(sa, q);
    const QString same = QStringLiteral("%1.Pr=%2.Pr AND %1.Tpr=%2.Tpr AND %1.Num=%2.Num");
    sql << (version.isEmpty()
                ? QString(QStringLiteral("LEFT OUTER JOIN Tpr ") + q + QStringLiteral(" ON (") + same.arg(k, q) + QLatin1Char(')'))
                : QString(QStringLiteral("CROSS JOIN LATERAL (SELECT %1.MivneLen,%1.WithPrk,%1.PrkLen,%1.WithTatPrk,"
                                 "%1.TatPrkLen,%1.Hoz_Han,%1.Hoz_HanEigul) ")
                              .arg(version)
                          + q));
    const QString none = QStringLiteral("CROSS JOIN (SELECT CAST(NULL AS float) AS Han) ");
    sql << ((levels & kBuildingLevels)
                ? QString(QStringLiteral("LEFT OUTER JOIN ctMivnim ") + m + QStringLiteral(" ON (") + same.arg(k, m)
                          + QStringLiteral(" AND ") + mivne + QLatin1Char('=') + m + QStringLiteral(".Mivne)"))
                : none + m)
        << ((levels & kChapterLevels)
                ? QString(QStringLiteral("LEFT OUTER JOIN ctPrk ") + c + QStringLiteral(" ON (") + same.arg(k, c)
                          + QStringLiteral(" AND ") + mivne + QLatin1Char('=') + c + QStringLiteral(".Mivne AND ") + prk
                          + QLatin1Char('=') + c + QStringLiteral(".Prk)"))
                : none + c)
        << ((levels & kSubChapterLevels)
                ? QString(QStringLiteral("LEFT OUTER JOIN ctTatPrk ") + s + QStringLiteral(" ON (") + same.arg(k, s)
                          + QStringLiteral(" AND ") + mivne + QLatin1Char('=') + s + QStringLiteral(".Mivne AND ")
                          + prk + QLatin1Char('=') + s + QStringLiteral(".Prk AND ") + tatPrk + QLatin1Char('=') + s
                          + QStringLiteral(".TatPrk)"))
                : none + s)
        << QStringLiteral("LEFT OUTER JOIN Tpr ") + h + QStringLiteral(" ON (") + k + QStringLiteral(".Pr=") + h
               + QStringLiteral(".Pr AND ") + k + QStringLiteral(".TprLeHiyuv=") + h + QStringLiteral(".Tpr AND ") + h
               + QStringLiteral(".Num=0)");
}

} // namespace

void AddDiscountJoins(QStringList &sql, const QString &k, const QString &p, TLevelCodes codes, const QString &version)
{
    addDiscountJoinsOf(sql, k, p, codes, version, kEveryLevel);
}

QString SqlDiscountFactor(const QString &p, const QString &k)
{
    const QString doHan = k.isEmpty() ? QStringLiteral("DoHan") : k + QStringLiteral(".DoHan");
    return QStringLiteral("CASE WHEN ") + doHan + QStringLiteral("=0 THEN 1 ELSE (100-COALESCE(") + p
           + QStringLiteral("1.Han,0))/100*(100-COALESCE(") + p + QStringLiteral("2.Han,0))/100*(100-COALESCE(") + p
           + QStringLiteral("3.Han,0))/100*(100-COALESCE(") + p + QStringLiteral("4.Hoz_Han,0))/100 END");
}

QString SqlSumInFixedOrder(const QString &expression)
{
    return QStringLiteral("SUM((") + expression + QStringLiteral(") ORDER BY (") + expression + QStringLiteral("))");
}

QString SqlPriceAfterDiscount(const QString &price, const QString &p)
{
    const int dot = price.indexOf(QLatin1Char('.'));
    const QString net = price + QStringLiteral("*(") + SqlDiscountFactor(p, dot < 0 ? QString() : price.left(dot))
                        + QLatin1Char(')');
    const QString q = p + QLatin1Char('4');
    return QStringLiteral("CASE WHEN ") + q + QStringLiteral(".Hoz_HanEigul IS NULL THEN ") + net
           + QStringLiteral(" ELSE ") + SqlRoundTo(net, q + QStringLiteral(".Hoz_HanEigul")) + QStringLiteral(" END");
}

void SetMashFromChargedContract(TDatabase *database, const QString &table, const QString &pr)
{
    const QString name = PgTableName(table);
    if (name.isEmpty())
        throw NukError(QStringLiteral("Invalid table name"));
    auto q = NewSpeedQuery(database);
    q->SQL << QStringLiteral("UPDATE ") + name + QStringLiteral(" SET Mash=x.Mash") << QStringLiteral("FROM Tpr x")
           << QStringLiteral("WHERE x.Pr=:Pr AND x.Num=0 AND x.Tpr=") + name + QStringLiteral(".TprLeHiyuv");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ExecSQL();
}

// --- Builders -------------------------------------------------------------------

namespace {

// The reports of each contract's newest bills within the limit, up to
// kNewestBillsReadInOnePass of them, read in one pass and the newest kept
// per item (per space row with cell ",d.Sp"): "LEFT OUTER JOIN (...) alias"
// with the key columns and r, an array of the report's bill, quantity and
// share (one array, so the largest by bill number carries its own
// quantity and share).
QString newestReportsInOnePass(const TSpQuantityOptions &o, const QString &limit, const QString &reports,
                               const QString &alias, const QString &cell)
{
    return QStringLiteral("LEFT OUTER JOIN (SELECT d.Pr,d.Tpr,d.Sa") + cell
           + QStringLiteral(",MAX(ARRAY[d.Num,d.Kam,d.BtzHelki]) AS r FROM (SELECT b.Pr,b.Tpr,b.Num,"
                            "row_number() OVER (PARTITION BY b.Pr,b.Tpr ORDER BY b.Num DESC) AS i FROM ctHH b WHERE ")
           + limit + (o.onePr ? QStringLiteral(" AND b.Pr=:Pr") : QString()) + QStringLiteral(") nb INNER JOIN ")
           + reports + QStringLiteral(" d ON (d.Pr=nb.Pr AND d.Tpr=nb.Tpr AND d.Num=nb.Num) WHERE nb.i<=")
           + QString::number(kNewestBillsReadInOnePass) + QStringLiteral(" GROUP BY d.Pr,d.Tpr,d.Sa") + cell
           + QStringLiteral(") ") + alias;
}

// The report in force of each space row (alias ds): the latest within the
// limit of a bill that exists. For one contract each cell takes it from the
// newest reports the database keeps of it (ctDivSpLast, up to three): the
// first of them whose bill is among the contract's bills within the limit
// (one small array, read once), else, where the cell has older reports than
// the three, its own look-up by the report key's index. A contract reported
// every month has a report per cell per bill, and reading all of them to
// keep the latest of each cell was most of the statement's time. The rows
// may come out in another order than the one pass gave them: the sums over
// them (by space and resource) add their terms in a fixed order of their
// own. Filtered to a set of items over
// several contracts, the reports of those items are read once in order and
// the latest of each cell kept (wholly backwards, so the report key's index
// gives them in order); otherwise each cell looks its report up by the
// index.
QString spaceReportsInForce(const TSpQuantityOptions &o, const QString &limit)
{
    const bool filtered = !o.joinFilter.trimmed().isEmpty();
    const auto filter = [&](const QString &r) -> QString {
        return filtered ? QStringLiteral(" AND EXISTS (SELECT 1 FROM ") + joinFilterTable(o.joinFilter)
                              + QStringLiteral(" f WHERE f.Pr=%1.Pr AND f.Tpr=%1.Tpr AND f.Sa=%1.Sa)").arg(r)
                        : QString();
    };
    if (o.onePr && o.filterTpr) {
        // The look-up past the kept three is a subquery of the CASE's last
        // branch, run only for the cells that reach it: as a join of every
        // cell, the server kept a cache of its answers for every cell, a
        // third of the statement's time on 200,000 cells.
        const auto kept = [&](const QString &column) -> QString {
            QString text = QStringLiteral("CASE");
            for (const char *slot : {"1", "2", "3"})
                text += QStringLiteral(" WHEN c.Num") + QLatin1String(slot) + QStringLiteral("=ANY(q.n) THEN c.") + column
                        + QLatin1String(slot);
            return text + QStringLiteral(" WHEN c.Num3 IS NOT NULL THEN (SELECT d.") + column
                   + QStringLiteral(" FROM ctDivSp d INNER JOIN ctHH b ON (b.Pr=d.Pr AND b.Tpr=d.Tpr AND b.Num=d.Num) "
                                    "WHERE d.Pr=c.Pr AND d.Tpr=c.Tpr AND d.Sa=c.Sa AND d.Sp=c.Sp AND ")
                   + limit + QStringLiteral(" ORDER BY d.Num DESC LIMIT 1) END AS ") + column;
        };
        return QStringLiteral("LEFT OUTER JOIN (SELECT c.Pr,c.Tpr,c.Sa,c.Sp,") + kept(QStringLiteral("Kam"))
               + QLatin1Char(',') + kept(QStringLiteral("BtzHelki"))
               + QStringLiteral(" FROM (SELECT array_agg(b.Num) AS n FROM ctHH b WHERE b.Pr=:Pr AND b.Tpr=:Tpr AND ")
               + limit + QStringLiteral(") q CROSS JOIN ctDivSpLast c WHERE c.Pr=:Pr AND c.Tpr=:Tpr")
               + filter(QStringLiteral("c"))
               + QStringLiteral(") ds ON (t.IsSp=1 AND ds.Pr=k.Pr AND ds.Tpr=k.Tpr AND ds.Sa=k.Sa AND ds.Sp=k_sp.Sp)");
    }
    if (!filtered && !o.filterTpr)
        // The newest report of the contract's newest bills (dsr), else,
        // past them, the cell's own look-up (ds).
        return newestReportsInOnePass(o, limit, QStringLiteral("ctDivSp"), QStringLiteral("dsr"),
                                      QStringLiteral(",d.Sp"))
               + QStringLiteral(" ON (t.IsSp=1 AND dsr.Pr=k.Pr AND dsr.Tpr=k.Tpr AND dsr.Sa=k.Sa AND dsr.Sp=k_sp.Sp) "
                                "LEFT OUTER JOIN LATERAL (SELECT d.Kam,d.BtzHelki FROM ctDivSp d "
                                "WHERE t.IsSp=1 AND dsr.Sa IS NULL AND cardinality(hb.n)>")
               + QString::number(kNewestBillsReadInOnePass)
               + QStringLiteral(" AND d.Pr=k.Pr AND d.Tpr=k.Tpr AND d.Sa=k.Sa AND d.Sp=k_sp.Sp AND "
                                "d.Num=ANY(hb.n) ORDER BY d.Num DESC LIMIT 1) ds ON (t.IsSp=1)");
    if (!filtered)
        return QStringLiteral("LEFT OUTER JOIN LATERAL (SELECT d.Kam,d.BtzHelki FROM ctDivSp d "
                              "WHERE t.IsSp=1 AND d.Pr=k.Pr AND d.Tpr=k.Tpr AND d.Sa=k.Sa AND d.Sp=k_sp.Sp AND "
                              "d.Num=ANY(hb.n) ORDER BY d.Num DESC LIMIT 1) ds ON (t.IsSp=1)");
    return QStringLiteral("LEFT OUTER JOIN (SELECT DISTINCT ON (d.Pr,d.Tpr,d.Sa,d.Sp) d.Pr,d.Tpr,d.Sa,d.Sp,d.Kam,"
                          "d.BtzHelki FROM ctDivSp d INNER JOIN ctHH b ON (b.Pr=d.Pr AND b.Tpr=d.Tpr AND b.Num=d.Num) "
                          "WHERE ")
           + limit + (o.onePr ? QStringLiteral(" AND d.Pr=:Pr") : QString())
           + (o.filterTpr ? QStringLiteral(" AND d.Tpr=:Tpr") : QString()) + filter(QStringLiteral("d"))
           + QStringLiteral(" ORDER BY d.Pr DESC,d.Tpr DESC,d.Sa DESC,d.Sp DESC,d.Num DESC) ds "
                            "ON (t.IsSp=1 AND ds.Pr=k.Pr AND ds.Tpr=k.Tpr AND ds.Sa=k.Sa AND ds.Sp=k_sp.Sp)");
}

// The columns the rows are written to.
QString quantityColumns(const TSpQuantityOptions &o, bool quantitiesInInsert)
{
    return QStringLiteral("Pr,Tpr,Sa,Sug,Sp,KamHoz,KamBtz,KamM,KamM_IsSofi,BtzHelki,PrcAfterHan,Mash,"
                          "DoMik,DoEikavon,DoHit,DoHaf,DoSikum,LastNum")
           + (o.withBuildingSplit ? QStringLiteral(",Mivne,Prk,TatPrk") : QString()) + QStringLiteral(",TprLeHiyuv")
           + (quantitiesInInsert ? QStringLiteral(",KamTkz,KamMekori") : QString());
}

// Whose rows a SELECT of quantityRows gives: every contract's, or only the
// contracts kept by spaces, or only the others. A SELECT of one kind leaves
// out the joins of the other: their columns are typed nulls there, which
// the CASEs on the contract's kind never take.
enum class TRowsOf { AllContracts, BySpaces, NotBySpaces };

// The rows of the space quantity table: one SELECT whose columns are those
// of quantityColumns, in that order.
QStringList quantityRows(const TSpQuantityOptions &o, bool quantitiesInInsert, bool chargedResourceInRow = false,
                         TRowsOf of = TRowsOf::AllContracts, int levels = kEveryLevel)
{
    const QString limit = billLimit(o);
    // Over every contract of a project (or of every project) the newest
    // reports of each contract's newest bills are read in one pass, the
    // look-up by item only past them: on a project of 200 contracts of
    // 2,000 items, 400,000 probes of the report key's index were most of
    // the time, while a contract's few newest bills hold its items'
    // reports in force.
    const bool newestInOnePass = !o.filterTpr && o.joinFilter.trimmed().isEmpty();
    const auto inForce = [&](const QString &pass, const QString &lookUp, const QString &column) -> QString {
        if (!newestInOnePass)
            return lookUp + QLatin1Char('.') + column;
        return QStringLiteral("CASE WHEN %1.Sa IS NOT NULL THEN %1.r[%2] ELSE %3.%4 END")
            .arg(pass, column == QLatin1String("Kam") ? QStringLiteral("2") : QStringLiteral("3"), lookUp, column);
    };
    QStringList sql;
    sql << QStringLiteral("SELECT k.Pr,k.Tpr,k.Sa,k.Sug,")
        << QStringLiteral("  CASE WHEN t.IsSp=1 THEN COALESCE(k_sp.Sp,'0') ELSE '*' END,")
        << QStringLiteral("  v.KamHoz,v.KamBtz,v.KamM,v.KamM_IsSofi,")
        << QStringLiteral("  COALESCE(CASE WHEN t.IsSp=1 THEN %1 ELSE %2 END,100),")
               .arg(inForce(QStringLiteral("dsr"), QStringLiteral("ds"), QStringLiteral("BtzHelki")),
                    inForce(QStringLiteral("dr"), QStringLiteral("dv"), QStringLiteral("BtzHelki")))
        // Nulls typed as their columns: the rows are also read unwritten
        // (RunWithSpQuantities), where a bare NULL would be a text.
        << QStringLiteral("  %1,").arg(o.withDiscountedPrice ? SqlPriceAfterDiscount(QStringLiteral("k.Prc"))
                                                             : QStringLiteral("CAST(NULL AS float)"))
        // Read inside one statement, a clause charged to another contract
        // takes that contract's resource as SetMashFromChargedContract gives
        // it (a row there gives its resource, even an empty one), looked up
        // for a charged clause only: as a join, every item probed it.
        << QStringLiteral("  %1,").arg(!o.withResource ? QStringLiteral("CAST(NULL AS varchar(6))")
                                       : chargedResourceInRow
                                           ? QStringLiteral("CASE WHEN k.TprLeHiyuv IS NOT NULL AND EXISTS (SELECT 1 "
                                                            "FROM Tpr hm WHERE hm.Pr=k.Pr AND hm.Tpr=k.TprLeHiyuv AND "
                                                            "hm.Num=0) THEN (SELECT hm.Mash FROM Tpr hm WHERE "
                                                            "hm.Pr=k.Pr AND hm.Tpr=k.TprLeHiyuv AND hm.Num=0) "
                                                            "ELSE COALESCE(k.Mash,t.Mash) END")
                                           : QStringLiteral("COALESCE(k.Mash,t.Mash)"))
        << QStringLiteral("  COALESCE(k.DoMik,0),COALESCE(k.DoEikavon,0),COALESCE(k.DoHit,0),COALESCE(k.DoHaf,0),"
                          "COALESCE(k.DoSikum,0),t.Num");
    if (o.withBuildingSplit)
        sql << QStringLiteral("  ,") + SqlMivneOfSa(QStringLiteral("k.Sa"), QStringLiteral("t")) + QLatin1Char(',')
                   + SqlPrkOfSa(QStringLiteral("k.Sa"), QStringLiteral("t")) + QLatin1Char(',')
                   + SqlTatPrkOfSa(QStringLiteral("k.Sa"), QStringLiteral("t"));
    sql << QStringLiteral("  ,k.TprLeHiyuv");
    if (quantitiesInInsert)
        sql << QStringLiteral("  ,") + quantityForBudget(QStringLiteral("k."), QStringLiteral("v."))
                   + QStringLiteral(",CASE WHEN k.Sug<>1 THEN 0 ELSE v.KamHoz END");
    sql << QStringLiteral("FROM ctKK k")
        << QStringLiteral("INNER JOIN Tpr t ON (k.Pr=t.Pr AND k.Tpr=t.Tpr AND k.Num=t.Num)");
    // The discount levels and the divided quantity are the item's: joined
    // before its space rows, they are looked up once per item, not once per
    // space row (twenty times as many on a contract in 20 spaces; with more
    // joins than the planner reorders, they keep the order written).
    // Read inside one statement, the clause's own contract version is t
    // already: the levels and the price read its columns, not a join of it
    // again for every item.
    if (o.withDiscountedPrice)
        addDiscountJoinsOf(sql, QStringLiteral("k"), QStringLiteral("h"), TLevelCodes::CutFromSa,
                           chargedResourceInRow ? QStringLiteral("t") : QString(), levels);
    if (o.version == -9)
        sql << QStringLiteral("LEFT OUTER JOIN ") + lastBillSelect(o) + QStringLiteral(" ON (hh.Pr=t.Pr AND hh.Tpr=t.Tpr)");
    // The bills within the limit of each contract.
    sql << QStringLiteral("LEFT OUTER JOIN (SELECT b.Pr,b.Tpr,array_agg(b.Num) AS n FROM ctHH b WHERE ") + limit
               + (o.onePr ? QStringLiteral(" AND b.Pr=:Pr") : QString())
               + (o.filterTpr ? QStringLiteral(" AND b.Tpr=:Tpr") : QString())
               + QStringLiteral(" GROUP BY b.Pr,b.Tpr) hb ON (hb.Pr=t.Pr AND hb.Tpr=t.Tpr)");
    // The divided quantity of the latest bill in the limit that has one,
    // joined before the space rows so it too is asked once per item.
    // Each look-up is asked only of the rows that take its answer: the
    // contract's kind, inside the look-up, spares the other kind's rows a
    // search of the reports (the join's own condition would drop its answer
    // only after the search). A look-up walks the item's reports from the
    // newest down to the first whose bill is among its contract's bills
    // within the limit (hb, one small array per contract), one probe of the
    // report key's index, where a join to the bills let the plan walk the
    // bills instead and search the reports once for each.
    if (of == TRowsOf::BySpaces)
        sql << QStringLiteral("CROSS JOIN (SELECT CAST(NULL AS varchar(15)) AS Sa,CAST(NULL AS float[]) AS r) dr "
                              "CROSS JOIN (SELECT CAST(NULL AS float) AS Kam,CAST(NULL AS float) AS BtzHelki) dv");
    else if (newestInOnePass)
        sql << newestReportsInOnePass(o, limit, QStringLiteral("ctDiv"), QStringLiteral("dr"), QString())
                   + QStringLiteral(" ON (t.IsSp<>1 AND dr.Pr=k.Pr AND dr.Tpr=k.Tpr AND dr.Sa=k.Sa)")
            << QStringLiteral("LEFT OUTER JOIN LATERAL (SELECT d.Kam,d.BtzHelki FROM ctDiv d "
                              "WHERE t.IsSp<>1 AND dr.Sa IS NULL AND cardinality(hb.n)>")
                   + QString::number(kNewestBillsReadInOnePass)
                   + QStringLiteral(" AND d.Pr=k.Pr AND d.Tpr=k.Tpr AND d.Sa=k.Sa AND d.Num=ANY(hb.n) "
                                    "ORDER BY d.Num DESC LIMIT 1) dv ON (t.IsSp<>1)");
    else
        sql << QStringLiteral("LEFT OUTER JOIN LATERAL (SELECT d.Kam,d.BtzHelki FROM ctDiv d "
                              "WHERE t.IsSp<>1 AND d.Pr=k.Pr AND d.Tpr=k.Tpr AND d.Sa=k.Sa AND d.Num=ANY(hb.n) "
                              "ORDER BY d.Num DESC LIMIT 1) dv ON (t.IsSp<>1)");
    if (of == TRowsOf::NotBySpaces)
        sql << QStringLiteral("CROSS JOIN (SELECT CAST(NULL AS varchar(10)) AS Sp,CAST(NULL AS float) AS Kam,"
                              "CAST(NULL AS float) AS KamM,CAST(NULL AS smallint) AS KamM_IsSofi) k_sp "
                              "CROSS JOIN (SELECT CAST(NULL AS varchar(15)) AS Sa,CAST(NULL AS float[]) AS r) dsr "
                              "CROSS JOIN (SELECT CAST(NULL AS float) AS Kam,CAST(NULL AS float) AS BtzHelki) ds");
    else
        sql << QStringLiteral("LEFT OUTER JOIN ctKam k_sp ON (t.IsSp=1 AND k_sp.Pr=k.Pr AND k_sp.Tpr=k.Tpr "
                              "AND k_sp.Num=k.Num AND k_sp.Sa=k.Sa)")
            << spaceReportsInForce(o, limit);
    sql
        // The row's quantities, named once for the columns computed from
        // them; a clause left out of the sum has no contract quantity.
        << QStringLiteral("CROSS JOIN LATERAL (SELECT")
        << QStringLiteral("  CASE WHEN COALESCE(k.DoSikum,0)=0 THEN 0 WHEN t.IsSp=1 THEN k_sp.Kam ELSE k.Kam END AS KamHoz,")
        << QStringLiteral("  CASE WHEN t.IsSp=1 THEN %1 ELSE %2 END AS KamBtz,")
               .arg(inForce(QStringLiteral("dsr"), QStringLiteral("ds"), QStringLiteral("Kam")),
                    inForce(QStringLiteral("dr"), QStringLiteral("dv"), QStringLiteral("Kam")))
        << QStringLiteral("  CASE WHEN t.IsSp=1 THEN k_sp.KamM ELSE k.KamM END AS KamM,")
        << QStringLiteral("  CASE WHEN t.IsSp=1 THEN k_sp.KamM_IsSofi ELSE k.KamM_IsSofi END AS KamM_IsSofi) v");
    if (!o.joinFilter.trimmed().isEmpty())
        sql << QStringLiteral("INNER JOIN ") + joinFilterTable(o.joinFilter)
                   + QStringLiteral(" fl ON (k.Pr=fl.Pr AND k.Tpr=fl.Tpr AND k.Sa=fl.Sa)");
    sql << (o.onePr ? QStringLiteral("WHERE t.Pr=:Pr") : QStringLiteral("WHERE 1=1"));
    if (o.version == -9)
        sql << QStringLiteral("AND t.Num=COALESCE(hh.Num,0)");
    else
        sql << QStringLiteral("AND t.Num=") + QString::number(o.version);
    if (o.filterTpr)
        sql << QStringLiteral("AND t.Tpr=:Tpr");
    if (of == TRowsOf::BySpaces)
        sql << QStringLiteral("AND t.IsSp=1");
    else if (of == TRowsOf::NotBySpaces)
        sql << QStringLiteral("AND t.IsSp IS DISTINCT FROM 1");
    if (!o.withAdditions)
        sql << QStringLiteral("AND t.Adish=0");
    if (!o.sugList.isEmpty())
        sql << QStringLiteral("AND t.Sug IN (") + intList(o.sugList) + QLatin1Char(')');
    if (!o.sivugList.isEmpty())
        sql << QStringLiteral("AND t.Sivug IN (") + intList(o.sivugList) + QLatin1Char(')');
    return sql;
}

} // namespace


void BuildSpQuantityTable(TDatabase *database, const QString &table, const TSpQuantityOptions &o)
{
    const QString name = tableNameOf(table);
    QString definitions = QStringLiteral(
        "Pr varchar(10),Tpr varchar(10),Sa varchar(15),Sug int,Sp varchar(10),KamHoz float,KamBtz float,KamM float,"
        "KamM_IsSofi smallint,BtzHelki float,KamTkz float,KamMekori float,PrcAfterHan float,Mash varchar(6),"
        "BtzPrc float,DoMik smallint not null,DoEikavon smallint not null,DoHit smallint not null,"
        "DoHaf smallint not null,DoSikum smallint not null,LastNum int");
    if (o.withBuildingSplit)
        definitions += QStringLiteral(",Mivne varchar(10),Prk varchar(10),TatPrk varchar(10)");
    definitions += QStringLiteral(",TprLeHiyuv varchar(10)");
    // The keys are indexed once the rows are in (a contract's space rows,
    // 200,000 on a large one, sorted once instead of each searching the
    // index as it goes in); a duplicate is refused all the same.
    CreateTempTable(database, name, definitions, QString());

    // The budget and original quantities follow from the row's own values,
    // so they are written with it, unless the executed quantity is scaled
    // by the executed price afterwards.
    const bool quantitiesInInsert = !(o.fillExecutedPrice && o.scaleExecutedByPrice);
    QStringList sql{QStringLiteral("INSERT INTO ") + name + QStringLiteral(" (") + quantityColumns(o, quantitiesInInsert)
                    + QLatin1Char(')')};
    sql += quantityRows(o, quantitiesInInsert);
    run(database, sql, o);
    // The item code leads the key: the rows share their project and
    // contract, and a sort led by a column that never changes compares
    // every key column in full, each code through the collation, where one
    // led by the code mostly compares a short prefix (half the time).
    addKeys(database, name, QStringLiteral("Sa,Sp,Sug,Pr,Tpr"));

    if (o.fillExecutedPrice) {
        // The discounted price of the clause in the version of the last bill.
        QStringList u;
        u << QStringLiteral("UPDATE ") + name + QStringLiteral(" SET BtzPrc=z.Prc FROM (")
          << QStringLiteral("SELECT k.Pr,k.Tpr,k.Sa,") + SqlPriceAfterDiscount(QStringLiteral("k.Prc"))
                 + QStringLiteral(" AS Prc")
          << QStringLiteral("FROM ctKK k INNER JOIN ") + lastBillSelect(o)
                 + QStringLiteral(" ON (k.Pr=hh.Pr AND k.Tpr=hh.Tpr AND k.Num=hh.Num)");
        AddDiscountJoins(u, QStringLiteral("k"));
        u << QStringLiteral(") z WHERE ") + name + QStringLiteral(".Pr=z.Pr AND ") + name + QStringLiteral(".Tpr=z.Tpr AND ")
                 + name + QStringLiteral(".Sa=z.Sa");
        run(database, u, o);
        if (o.scaleExecutedByPrice)
            run(database,
                {QStringLiteral("UPDATE ") + name
                     + QStringLiteral(" SET KamBtz=KamBtz*(CASE WHEN COALESCE(PrcAfterHan,0)=0 THEN 1 ELSE "
                                      "BtzPrc/PrcAfterHan END)"),
                 QStringLiteral("WHERE PrcAfterHan IS NOT NULL AND BtzPrc IS NOT NULL AND BtzPrc<>PrcAfterHan "
                                "AND BtzPrc<>0")},
                o);
    }
    if (!quantitiesInInsert)
        run(database,
            {QStringLiteral("UPDATE ") + name + QStringLiteral(" SET KamTkz=")
                 + quantityForBudget(QString(), QString())
                 + QStringLiteral(","),
             QStringLiteral("KamMekori=CASE WHEN Sug<>1 THEN 0 ELSE KamHoz END")},
            o);
    if (o.withResource) {
        if (o.onePr)
            SetMashFromChargedContract(database, name, o.pr);
        else
            // Rows of several projects: each charged clause takes the
            // resource of the contract of its own project.
            run(database,
                {QStringLiteral("UPDATE ") + name + QStringLiteral(" SET Mash=x.Mash FROM Tpr x"),
                 QStringLiteral("WHERE x.Pr=") + name + QStringLiteral(".Pr AND x.Num=0 AND x.Tpr=") + name
                     + QStringLiteral(".TprLeHiyuv")},
                o);
    }
    AnalyzeTempTable(database, name);
}

namespace {

// The rows of RunWithSpQuantities. Over the contracts of a project the
// contracts kept by spaces and the others are read apart, each without the
// other kind's joins: a project of 200 contracts of 2,000 items not by
// spaces looked up every item's space rows and their reports for nothing,
// and every space row's divided quantity likewise.
QStringList unwrittenRows(const TSpQuantityOptions &o, int levels)
{
    if (o.filterTpr || !o.joinFilter.trimmed().isEmpty())
        return quantityRows(o, true, true, TRowsOf::AllContracts, levels);
    QStringList sql = quantityRows(o, true, true, TRowsOf::NotBySpaces, levels);
    sql << QStringLiteral("UNION ALL");
    sql += quantityRows(o, true, true, TRowsOf::BySpaces, levels);
    return sql;
}

// The discount level tables with a row of the project (of any project when
// the rows are every project's). Most projects have none, and each level
// joined costs its keys cut from every clause's code and matched: three
// such joins were about a sixth of an indexation over 200 contracts of
// 2,000 items.
int levelTablesOf(TDatabase *database, const TSpQuantityOptions &o)
{
    if (!o.withDiscountedPrice)
        return kEveryLevel;
    const QString where = o.onePr ? QStringLiteral(" WHERE Pr=") + SqlQuoted(o.pr) : QString();
    const auto present = [&](const char *table, TLevelTable level) -> QString {
        return QStringLiteral("CASE WHEN EXISTS (SELECT 1 FROM ") + QLatin1String(table) + where
               + QStringLiteral(") THEN ") + QString::number(int(level)) + QStringLiteral(" ELSE 0 END");
    };
    return int(SelectInteger(database, QStringLiteral("SELECT ") + present("ctMivnim", kBuildingLevels) + QLatin1Char('+')
                                           + present("ctPrk", kChapterLevels) + QLatin1Char('+')
                                           + present("ctTatPrk", kSubChapterLevels) + QStringLiteral(" AS Result")));
}

} // namespace

void RunWithSpQuantities(TDatabase *database, const QString &name, const TSpQuantityOptions &o,
                         const QString &statement, const QStringList &columns)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(name).hasMatch())
        throw NukError(QStringLiteral("Invalid row set name: ") + name);
    // The executed price is filled by passes over the written table; the
    // resource of a charged clause is read in the row itself.
    if (o.fillExecutedPrice)
        throw NukError(QStringLiteral("These quantities are built into a table only"));
    const QString all = quantityColumns(o, true);
    const int levels = levelTablesOf(database, o);
    if (columns.isEmpty()) {
        QStringList sql{QStringLiteral("WITH ") + name + QStringLiteral(" (") + all
                        + QStringLiteral(") AS MATERIALIZED (")};
        sql += unwrittenRows(o, levels);
        sql << QStringLiteral(")") << statement;
        run(database, sql, o);
        return;
    }
    const QStringList known = all.split(QLatin1Char(','));
    for (const QString &c : columns)
        if (!known.contains(c, Qt::CaseInsensitive))
            throw NukError(QStringLiteral("Not a column of the quantity rows: ") + c);
    // The rows are the same statement inside, named in full, with only the
    // columns read. Left to the server whether to store them: read once,
    // they go straight into the statement (a caller over a whole project
    // wrote its 400,000 rows out to disk and read them back).
    const QString kept = columns.join(QLatin1Char(','));
    QStringList sql{QStringLiteral("WITH ") + name + QStringLiteral(" (") + kept
                    + QStringLiteral(") AS (SELECT ") + kept + QStringLiteral(" FROM (")};
    sql += unwrittenRows(o, levels);
    sql << QStringLiteral(") r (") + all + QStringLiteral("))") << statement;
    run(database, sql, o);
}

void BuildSpQuantityTableDefault(TDatabase *database, const QString &table, TSpQuantityOptions o)
{
    o.withBuildingSplit = false;
    o.sivugList.clear();
    BuildSpQuantityTable(database, table, o);
}

void BuildSpQuantityTableForPr(TDatabase *database, const QString &table, TSpQuantityOptions o)
{
    o.onePr = true;
    BuildSpQuantityTableDefault(database, table, o);
}

void BuildSaQuantityTable(TDatabase *database, const QString &saTable, const QString &spaceTable,
                          TSpQuantityOptions o)
{
    o.withResource = true;
    BuildSpQuantityTableDefault(database, spaceTable, o);
    const QString sp = tableNameOf(spaceTable);
    const QString name = tableNameOf(saTable);
    createKeyedTable(database, name,
                     QStringLiteral("Pr varchar(10),Tpr varchar(10),Sa varchar(15),KamHoz float,KamBtz float,"
                                    "KamM float,KamTkz float,KamMekori float,PrcAfterHan float,KamM_WasSet smallint,"
                                    "Sug float,DoMik smallint not null,DoEikavon smallint not null,"
                                    "DoHit smallint not null,DoHaf smallint not null,Mash varchar(6),Tot1 float"),
                     QStringLiteral("Pr,Tpr,Sa"));
    run(database,
        {QStringLiteral("INSERT INTO ") + name
             + QStringLiteral(" (Pr,Tpr,Sa,KamHoz,KamM,KamBtz,KamTkz,KamMekori,PrcAfterHan,KamM_WasSet,Sug,"
                              "DoMik,DoEikavon,DoHit,DoHaf,Mash)"),
         QStringLiteral("SELECT Pr,Tpr,Sa,SUM(KamHoz),SUM(COALESCE(KamM,KamHoz)),SUM(KamBtz*BtzHelki/100),"
                        "SUM(KamTkz),SUM(KamMekori),MAX(PrcAfterHan),")
             + QStringLiteral("CASE WHEN COUNT(KamM)>0 THEN 1 ELSE 0 END,MAX(Sug),") + SqlMaxBit(QStringLiteral("DoMik"))
             + QLatin1Char(',') + SqlMaxBit(QStringLiteral("DoEikavon")) + QLatin1Char(',')
             + SqlMaxBit(QStringLiteral("DoHit")) + QLatin1Char(',') + SqlMaxBit(QStringLiteral("DoHaf"))
             + QStringLiteral(",MAX(Mash)"),
         QStringLiteral("FROM ") + sp + QStringLiteral(" GROUP BY Pr,Tpr,Sa")},
        o);
    AnalyzeTempTable(database, name);
}

void BuildSaQuantityTableDefault(TDatabase *database, const QString &saTable, const QString &spaceTable,
                                 TSpQuantityOptions o)
{
    o.onePr = true;
    BuildSaQuantityTable(database, saTable, spaceTable, o);
}

/*
 * Works out equipment stock per site and item from the dated counts in zdSfira and the movements
 * in zdNiyudim and zdNiyudimDet. BuildEquipmentStockSnapshot fills a temporary table in one
 * multi-statement run, and EquipmentStockOf then only looks up a row there. So the snapshot must
 * be built first, on the same database and under the same name, an empty name meaning TmpMelayZiud
 * in both.
 */
#include "EquipmentStock.h"

#include "core/data/SpeedQuery.h"
#include "core/lib/QueryFactory.h"

#include <exception>

namespace Dunra {

namespace {

QString tableName(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("TmpMelayZiud") : name;
}

} // namespace

bool HasEquipmentSystem(TDatabase *database)
{
    // A failing query, as when zdItems does not exist, is answered as false instead of reaching
    // the caller.
    try {
        auto q = NewSpeedQuery(database);
        q->SQL << QStringLiteral("SELECT Item FROM zdItems LIMIT 1");
        q->Open();
        return !q->Eof();
    } catch (const std::exception &) {
        return false;
    }
}

QDate EquipmentCountDate(const QDate &noteDate)
{
    // A note of 17 May gives 30 April: back to the 1st, then one day less.
    return QDate(noteDate.year(), noteDate.month(), 1).addDays(-1);
}

void BuildEquipmentStockSnapshot(TDatabase *database, const QString &name, const QDate &date)
{
    const QString t = tableName(name);
    CreateTempTable(database, t, QStringLiteral("Pr varchar(10), Item varchar(15), Tar timestamp(0), Kam double precision"),
                    QStringLiteral("Pr,Item"));
    auto q = NewSpeedQuery(database);
    // The order of the statements matters: counts first, then zero rows for pairs still absent,
    // then the movements, which only update rows that exist. The ToPr pass runs before the FromPr
    // pass, whose join sees its rows, so a site that both received and sent an item gets one row.
    q->SQL << QStringLiteral("INSERT INTO %1 (Pr,Item,Tar,Kam)").arg(t)
           << QStringLiteral("SELECT b.Pr,b.Item,b.Tar,b.Kam FROM (SELECT Pr,Item,MAX(Tar) AS Tar FROM zdSfira WHERE "
                             "Tar<=:Tar GROUP BY Pr,Item) a")
           << QStringLiteral("INNER JOIN zdSfira b ON (a.Pr=b.Pr AND a.Item=b.Item AND a.Tar=b.Tar);");
    // Sites that only received or sent an item start from 0.
    for (const char *side : {"ToPr", "FromPr"})
        q->SQL << QStringLiteral("INSERT INTO %1 (Pr,Item,Kam)").arg(t)
               << QStringLiteral("SELECT DISTINCT a0.%2,a.Item,0 FROM zdNiyudim a0 INNER JOIN zdNiyudimDet a ON "
                                 "(a0.Niyud=a.Niyud)")
                      .arg(QLatin1String(side))
               << QStringLiteral("LEFT OUTER JOIN %1 b ON (a0.%2=b.Pr AND a.Item=b.Item)").arg(t, QLatin1String(side))
               << QStringLiteral("WHERE b.Pr IS NULL AND a0.Tar<=:Tar AND a0.%1 IS NOT NULL;").arg(QLatin1String(side));
    // Zero rows have no Tar, so all their movements up to the date count. A count of 10 on 31
    // March, 4 received and 3 sent in April give 11 at 30 April.
    for (const auto &[side, sign] : {std::pair{"ToPr", '+'}, std::pair{"FromPr", '-'}})
        q->SQL << QStringLiteral("UPDATE %1 SET Kam=%1.Kam%2x.Kam FROM").arg(t).arg(QLatin1Char(sign))
               << QStringLiteral("(SELECT a0.%2 AS Pr,a.Item,SUM(a.Kam) AS Kam FROM zdNiyudim a0 INNER JOIN zdNiyudimDet a "
                                 "ON (a0.Niyud=a.Niyud) INNER JOIN %1 b ON (a0.%2=b.Pr AND a.Item=b.Item AND "
                                 "(a0.Tar>=b.Tar OR b.Tar IS NULL)) WHERE a0.Tar<=:Tar GROUP BY a0.%2,a.Item) x")
                      .arg(t, QLatin1String(side))
               << QStringLiteral("WHERE x.Pr=%1.Pr AND x.Item=%1.Item;").arg(t);
    q->ParamByName(QStringLiteral("Tar")).SetAsDateTime(QDateTime(date, QTime(0, 0)));
    q->ExecSQL();
}

double EquipmentStockOf(TDatabase *database, const QString &site, const QString &item, const QString &name)
{
    auto q = NewSpeedQuery(database);
    q->SQL << QStringLiteral("SELECT Kam FROM %1 WHERE Pr=:Pr AND Item=:Item").arg(tableName(name));
    q->ParamByName(QStringLiteral("Pr")).SetAsString(site);
    q->ParamByName(QStringLiteral("Item")).SetAsString(item);
    q->Open();
    return q->Eof() ? 0.0 : q->FieldByName(QStringLiteral("Kam")).AsFloat();
}

} // namespace Dunra

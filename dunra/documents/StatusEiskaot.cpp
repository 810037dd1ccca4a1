/*
 * Works out in SQL how much of a framework deal invoice lines have used, to report the rest or to
 * close the deal. Both methods use lineUse and match lines to deals by supplier and by number cast
 * to text, so a change to that match belongs in both.
 */
#include "StatusEiskaot.h"

#include "BilledQuantity.h"

#include "core/data/SpeedQuery.h"
#include "core/lib/QueryFactory.h"

namespace Dunra {

namespace {

// The use of a line: billed quantity times billed price.
QString lineUse()
{
    // The query that takes this expression must give HmDet the alias x.
    return BilledQuantitySql(QStringLiteral("x.")) + QLatin1Char('*') + BilledPriceSql(QStringLiteral("x."));
}

} // namespace

// The join repeats the deal's row for each line, so MAX takes the total once: 1000 with lines of
// 300 and 200 leaves 500.
double TStatusEiskaot::DealRemaining(int spk, const QString &deal) const
{
    auto q = CreateSpeedQuery(m_db);
    // Lines keep the deal's number as text.
    q->SQL << QStringLiteral("SELECT MAX(a.Total)-COALESCE(SUM(%1),0) AS Result FROM HozMisgeret a").arg(lineUse())
           << QStringLiteral("LEFT OUTER JOIN (HmDet x INNER JOIN Hm y ON (x.Pr=y.Pr AND x.Spk=y.Spk AND x.Hm=y.Hm))")
           << QStringLiteral("  ON (a.Spk=x.Spk AND CAST(a.Num AS varchar(20))=x.MisEiska)")
           << QStringLiteral("WHERE a.Spk=:Spk AND CAST(a.Num AS varchar(20))=:MisEiska");
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
    q->ParamByName(QStringLiteral("MisEiska")).SetAsString(deal.trimmed());
    q->Open();
    return q->FieldByName(QStringLiteral("Result")).AsFloat();
}

// With a total of 1000, a use of 999 closes the deal and 998 does not. The inner joins leave out
// deals without lines.
void TStatusEiskaot::CloseUsedDeals(bool allDeals, int spk, const QString &deal) const
{
    if (!SelectBoolean(m_db, QStringLiteral("SELECT EsikaotForceClose AS Result FROM Setup")))
        return;
    auto q = CreateSpeedQuery(m_db);
    q->SQL << QStringLiteral("UPDATE HozMisgeret SET Closed=1 FROM (SELECT a.Spk,a.Num,MAX(a.Total) AS Hoz,SUM(%1) AS Nuzal")
                  .arg(lineUse())
           << QStringLiteral("FROM Hm y INNER JOIN HmDet x ON (x.Pr=y.Pr AND x.Spk=y.Spk AND x.Hm=y.Hm)")
           << QStringLiteral("INNER JOIN HozMisgeret a ON (a.Spk=x.Spk AND CAST(a.Num AS varchar(20))=x.MisEiska)")
           << (allDeals ? QString() : QStringLiteral("WHERE a.Spk=:Spk AND CAST(a.Num AS varchar(20))=:MisEiska"))
           << QStringLiteral("GROUP BY a.Spk,a.Num) z")
           << QStringLiteral("WHERE HozMisgeret.Spk=z.Spk AND HozMisgeret.Num=z.Num AND z.Nuzal>=(z.Hoz-1) "
                             "AND HozMisgeret.Closed=0");
    if (!allDeals) {
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        q->ParamByName(QStringLiteral("MisEiska")).SetAsString(deal.trimmed());
    }
    q->ExecSQL();
}

} // namespace Dunra

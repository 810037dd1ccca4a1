/*
 * Turns the filter's values into the list's SQL condition and sets its parameters. Condition() and
 * Apply() take the same branches, so a parameter added to one needs its value in the other. An
 * order choice replaces all the other filters in both. Apply() leaves the list closed, and the
 * caller opens it.
 */
#include "SiteOrderFilter.h"

#include "DM.h"
#include "ZudevuQuery.h"

#include "core/data/NukParam.h"

namespace Zudevu {

// A marker compared by date, not a real month; it adds no date condition.
QDateTime TSiteOrderFilter::AllMonths()
{
    return QDateTime(QDate(9998, 12, 31), QTime(0, 0));
}

// Another marker: it sets a lower date limit only, counted back from Today.
QDateTime TSiteOrderFilter::LastThreeMonths()
{
    return QDateTime(QDate(9999, 1, 1), QTime(0, 0));
}

// The project part is always added, so the joined text is never empty.
QString TSiteOrderFilter::Condition(const QString &projectCondition) const
{
    if (OrderChoice == ChosenOrder)
        return QStringLiteral("a.Pr=:FOrderPr AND a.Spk=:FOrderSpk AND a.SpkOrder=:FOrderNum");
    if (OrderChoice == FromDate)
        return QStringLiteral("s.Tar>=:SpkOrderTar1 AND s.Tar<:SpkOrderTar2");
    QStringList parts;
    parts << (Project.isEmpty() ? QStringLiteral("a.Pr IN (SELECT Pr FROM Pr WHERE ") + projectCondition + QLatin1Char(')')
                                : QStringLiteral("a.Pr=:FPr"));
    // The filter's status looks at the line's own order number (the grid's
    // status column at the joined order).
    const QString status = QStringLiteral("(CASE WHEN COALESCE(c.KamIn,0)<>0 THEN 3 WHEN a.SpkOrder IS NOT NULL THEN 2 "
                                          "ELSE 1 END)");
    // The SQL gives 3 for a line with a received quantity, 2 for one with an order number, and
    // otherwise 1. Ordered and received are one higher in the filter, hence Status - 1. New and
    // approved both match 1 and differ by the two approvals: lacking either one makes a line new.
    switch (Status) {
    case Ordered:
    case Received:
        parts << status + QLatin1Char('=') + QString::number(Status - 1)
              << QStringLiteral("a.Meushar=1 AND a.MeusharZiud=1");
        break;
    case Approved:
        parts << status + QStringLiteral("=1") << QStringLiteral("a.Meushar=1 AND a.MeusharZiud=1");
        break;
    case New:
        parts << status + QStringLiteral("=1") << QStringLiteral("(a.Meushar=0 OR a.MeusharZiud=0)");
        break;
    default:
        break;
    }
    if (Status == Approved && Linked != LinkedAll)
        parts << (Linked == LinkedYes ? QStringLiteral("a.Prc IS NOT NULL") : QStringLiteral("a.Prc IS NULL"));
    // Ordered 10 and received 10 is full; ordered 10 and received 4 is partial.
    if (Status == Received && ReceivedKam != ReceivedAll)
        parts << (ReceivedKam == ReceivedFull ? QStringLiteral("a.Kam<=c.KamIn") : QStringLiteral("a.Kam>c.KamIn"));
    if (Month.isValid() && Month.date() != AllMonths().date())
        parts << (Month.date() == LastThreeMonths().date() ? QStringLiteral("a.TarOrderAtar>=:FMon1")
                                                           : QStringLiteral("(a.TarOrderAtar>=:FMon1 AND a.TarOrderAtar<:FMon2)"));
    if (Mine)
        parts << QStringLiteral("a.OrderedBy=:FUser");
    return parts.join(QStringLiteral(" AND "));
}

void TSiteOrderFilter::Apply(TDM &dm, TZudevuQuery &list) const
{
    list.Close();
    list.Descending = true;
    list.SetIndexFieldNames(QStringLiteral("Pr;Ord"));
    list.SetReceipts(OrderChoice != NoOrderChoice || ReadsReceipts() ? TZudevuQuery::TReceipts::Full
                                                                     : TZudevuQuery::TReceipts::Empty);
    list.SetCondition(Condition(dm.ProjectCondition()));
    auto param = [&list](const char *name) -> TNukParam & { return list.ParamByName(QLatin1String(name)); };
    if (OrderChoice == ChosenOrder) {
        param("FOrderPr").SetAsString(OrderPr);
        param("FOrderSpk").SetAsInteger(OrderSpk);
        param("FOrderNum").SetAsInteger(OrderNum);
        return;
    }
    if (OrderChoice == FromDate) {
        param("SpkOrderTar1").SetAsDateTime(QDateTime(OrderDate, QTime(0, 0)));
        // The upper limit is the next midnight and is excluded, so an order at any hour of the
        // chosen day is found.
        param("SpkOrderTar2").SetAsDateTime(QDateTime(OrderDate.addDays(1), QTime(0, 0)));
        return;
    }
    if (!Project.isEmpty())
        param("FPr").SetAsString(Project);
    if (Month.isValid() && Month.date() != AllMonths().date()) {
        if (Month.date() == LastThreeMonths().date()) {
            // On 31 May 2024 this gives 29 February, as addMonths() stops at the month's last day.
            param("FMon1").SetAsDateTime(QDateTime(Today.addMonths(-3), QTime(0, 0)));
        } else {
            // For December 2024 the limits are 1 December and 1 January 2025, the latter excluded.
            const QDate first(Month.date().year(), Month.date().month(), 1);
            param("FMon1").SetAsDateTime(QDateTime(first, QTime(0, 0)));
            param("FMon2").SetAsDateTime(QDateTime(first.addMonths(1), QTime(0, 0)));
        }
    }
    if (Mine)
        param("FUser").SetAsString(UserName);
}

} // namespace Zudevu

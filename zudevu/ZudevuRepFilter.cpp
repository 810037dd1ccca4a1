/*
 * Turns the filled-in choices into one SQL condition and loads it into the order list. Condition
 * collects pieces of SQL in a list, records each bound value under the name its piece uses, and
 * joins the pieces with AND. Apply closes the list, sets its order and receipts, hands over the
 * text and then binds the recorded values, since a value can be bound only to a name the text
 * already holds.
 */
#include "ZudevuRepFilter.h"

#include "ZudevuQuery.h"

#include "business/SearchConditions.h"
#include "core/data/NukParam.h"

#include <QDateTime>

namespace Zudevu {

QString TZudevuRepFilter::Condition(QList<QPair<QString, QVariant>> &params) const
{
    // A project condition is added on either branch below, so the joined text is never empty and
    // can follow a WHERE as it stands.
    QStringList parts;
    if (!Project.isEmpty()) {
        parts << QStringLiteral("a.Pr=:RPr");
        params.append({QStringLiteral("RPr"), Project});
    } else {
        parts << QStringLiteral("a.Pr IN (SELECT Pr FROM Pr WHERE Active=1 AND IsMihraz=0)");
        if (!SeesAllProjects && !UserProjects.isEmpty())
            parts << QStringLiteral("a.Pr IN ") + UserProjects;
    }
    if (!Spk.isNull()) {
        parts << QStringLiteral("a.Spk=:RSpk");
        params.append({QStringLiteral("RSpk"), Spk.toInt()});
    }
    const QString status = TZudevuQuery::StatusSql();
    switch (Status) {
    case Open:
        // The missing receipt counts as 0: with Kam 10, nothing received gives 0<10 and the line
        // is listed, while 10 received gives 10<10 and it is not.
        parts << QLatin1Char('(') + status + QStringLiteral(") IN (2,3)") << QStringLiteral("COALESCE(c.KamIn,0)<a.Kam")
              << QStringLiteral("a.Meushar=1");
        break;
    case Ordered:
    case Received:
        // TStatus runs one ahead of the list's own numbers here: Ordered is 3 and asks for status
        // 2, Received is 4 and asks for status 3.
        parts << TZudevuQuery::StatusIs(Status - 1) << QStringLiteral("a.Meushar=1 AND a.MeusharZiud=1");
        break;
    case Approved:
        parts << TZudevuQuery::StatusIs(1) << QStringLiteral("a.Meushar=1 AND a.MeusharZiud=1");
        break;
    // New and Approved share status 1 and are told apart by the two approval flags alone.
    case New:
        parts << TZudevuQuery::StatusIs(1) << QStringLiteral("(a.Meushar=0 OR a.MeusharZiud=0)");
        break;
    default:
        break;
    }
    // The to-date counts whole: a request at any hour of it is listed.
    if (From.isValid()) {
        parts << QStringLiteral("a.TarOrderAtar>=:RFrom");
        params.append({QStringLiteral("RFrom"), QDateTime(From, QTime(0, 0))});
    }
    if (To.isValid()) {
        // Half-open range: a To of 5 March binds 6 March 00:00, so a request at 23:59 on the 5th
        // still passes.
        parts << QStringLiteral("a.TarOrderAtar<:RTo");
        params.append({QStringLiteral("RTo"), QDateTime(To.addDays(1), QTime(0, 0))});
    }
    if (!SpkItemCode.isEmpty()) {
        parts << QStringLiteral("a.ItemSpk=:RItemSpk");
        params.append({QStringLiteral("RItemSpk"), SpkItemCode});
    }
    // Both text searches add their patterns here; the prefixes RS and RK keep the parameter names
    // of one apart from the other's.
    QList<QPair<QString, QString>> words;
    auto search = [&](const QStringList &fields, const QString &text, const QString &prefix) {
        QStringList alternatives;
        for (const QString &field : fields)
            alternatives << BuildSearchConditionBound(field, text, prefix, words);
        // The brackets hold the OR alternatives together; without them the AND of the final join
        // would bind tighter and let lines past the other conditions.
        parts << QLatin1Char('(') + alternatives.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    };
    if (!SpkItemText.isEmpty())
        search({QStringLiteral("a.ItemSpkTeur"), QStringLiteral("a.ItemSpk")}, SpkItemText, QStringLiteral("RS"));
    // The chosen catalogue item's lines; a free-text line (no catalogue
    // item) is never one of them.
    if (!NukItemCode.isEmpty()) {
        parts << QStringLiteral("a.ItemNuk=:RItemNuk");
        params.append({QStringLiteral("RItemNuk"), NukItemCode});
    }
    if (!KblItemText.isEmpty())
        search({QStringLiteral("a.ItemKblTeur"), QStringLiteral("a.ItemKbl"),
                QStringLiteral("(SELECT x.Teur FROM ItemsNuk x WHERE x.Item=a.ItemNuk LIMIT 1)"),
                QStringLiteral("a.ItemNuk")},
               KblItemText, QStringLiteral("RK"));
    for (const auto &[name, pattern] : words)
        params.append({name, pattern});
    if (!Mash.isEmpty()) {
        parts << QStringLiteral("a.Mash=:RMash");
        params.append({QStringLiteral("RMash"), Mash});
    }
    if (!Tpr.isEmpty()) {
        parts << QStringLiteral("a.TprLeHiyuv=:RTpr");
        params.append({QStringLiteral("RTpr"), Tpr});
    }
    if (!Grp.isEmpty()) {
        parts << QStringLiteral("a.ItemNuk IN (SELECT Item FROM ItemsNukGrpsDet WHERE Grp=:RGrp)");
        params.append({QStringLiteral("RGrp"), Grp});
    }
    if (ChangedPrice)
        parts << QStringLiteral("(a.SpkPrc IS NOT NULL AND a.Prc<>a.SpkPrc)");
    return parts.join(QStringLiteral(" AND "));
}

void TZudevuRepFilter::Apply(TZudevuQuery &list) const
{
    list.Close();
    list.Descending = true;
    list.SetIndexFieldNames(QStringLiteral("Pr;Ord"));
    list.SetReceipts(TZudevuQuery::TReceipts::Full);
    QList<QPair<QString, QVariant>> params;
    list.SetCondition(Condition(params));
    for (const auto &[name, value] : params)
        list.ParamByName(name).SetValue(value);
}

} // namespace Zudevu

/*
 * Answers single questions about suppliers, projects, expense items and VAT, mostly by one bound
 * query that reads one column. The functions keep no state here and can be called in any order. A
 * missing row turns into '', 0 or false, which looks the same as a stored empty value;
 * GetMamRateAt can tell the two apart through found. PaymentDueDateSql differs in returning SQL
 * text for the caller's own statement.
 */
#include "MainProgramLookups.h"

#include "BoundSelect.h"
#include "ServerServices.h"
#include "SupplierData.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"

#include <QFileInfo>

QString GetDocumentKey(TDatabase *database, const QString &filePath)
{
    // Only the last extension is cut: "/docs/plan.v2.pdf" gives "plan.v2". Files of the same name
    // in different folders therefore share a key in this mode.
    if (GetSetupValue(database, QStringLiteral("FilesDirOfficeLight")).toBool())
        return QFileInfo(filePath).completeBaseName();
    return filePath;
}

int GetSpkSugTash(TDatabase *database, int spk)
{
    const int kind = SelectBound(database, QStringLiteral("SELECT SugTash FROM SpkToSpkHH WHERE Spk=:Spk"),
                                 QStringLiteral("SugTash"), {{QStringLiteral("Spk"), spk}})
                         .toInt();
    // A missing row, a Null and a stored 0 all convert to 0, so this one test covers the three.
    return kind == 0 ? 1 : kind;
}

bool IsSupplierFrozen(TDatabase *database, int spk)
{
    return SelectBound(database, QStringLiteral("SELECT Mukpe FROM SpkToSpkHH WHERE Spk=:Spk"), QStringLiteral("Mukpe"),
                       {{QStringLiteral("Spk"), spk}})
               .toInt()
           != 0;
}

QString GetSpkOrderEmail(TDatabase *database, int spk)
{
    auto q = NewSpeedQuery(database);
    q->SQL << QStringLiteral("SELECT Spk,Email,EmailForMatrizaZudevu FROM SpkToSpkHH WHERE Spk=:Spk");
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
    q->Open();
    if (q->Eof())
        return SelectBound(database, QStringLiteral("SELECT Email FROM Spk WHERE Spk=:Spk"), QStringLiteral("Email"),
                           {{QStringLiteral("Spk"), spk}})
            .toString();
    // Only Null falls back to Email; an order address stored as empty text is returned as it
    // stands. The Spk table is read only when the row itself is missing.
    const TNukVariant &orders = q->FieldByName(QStringLiteral("EmailForMatrizaZudevu"));
    return orders.IsNull() ? q->FieldByName(QStringLiteral("Email")).AsString() : orders.AsString();
}

QString GetSpkKblCode(TDatabase *database, int spk)
{
    return SelectBound(database, QStringLiteral("SELECT Kbl FROM CompanyDB.Kbl WHERE Spk=:Spk"), QStringLiteral("Kbl"),
                       {{QStringLiteral("Spk"), spk}})
        .toString();
}

double GetMamRateAt(TDatabase *database, int vatKind, const QDateTime &date, bool *found)
{
    // Tar is the day a rate starts, so the newest row not after the date is the one in force.
    const QVariant rate =
        SelectBound(database, QStringLiteral("SELECT Ahuz FROM Mam WHERE Sug=:Sug AND Tar<=:Tar ORDER BY Tar DESC LIMIT 1"),
                    QStringLiteral("Ahuz"), {{QStringLiteral("Sug"), vatKind}, {QStringLiteral("Tar"), date}});
    // Tells a real rate of 0 from no rate, since both return 0.
    if (found)
        *found = rate.isValid() && !rate.isNull();
    return rate.toDouble();
}

QString GetMashHHTeur(TDatabase *database, const QString &mash)
{
    // The outer join keeps an item whose group is unset or unknown, and COALESCE then gives the
    // item's own description.
    return SelectBound(database,
                       QStringLiteral("SELECT COALESCE(c.Teur,b.Teur) as Teur FROM\n\t  MashMasad b\nLEFT OUTER JOIN\n\t"
                                      "  MashHH c\nON (b.MashHH=c.Cod)\nWHERE b.Mash=:Mash"),
                       QStringLiteral("Teur"), {{QStringLiteral("Mash"), mash}})
        .toString();
}

QString GetPrGroupCode(TDatabase *database, const QString &project)
{
    return SelectBound(database, QStringLiteral("SELECT b.Grp FROM Pr a INNER JOIN PrGrps b ON (a.Grp=b.Grp) WHERE a.Pr=:Pr"),
                       QStringLiteral("Grp"), {{QStringLiteral("Pr"), project}})
        .toString();
}

QString GetPrGroupTeur(TDatabase *database, const QString &project)
{
    return SelectBound(database, QStringLiteral("SELECT b.Teur FROM Pr a INNER JOIN PrGrps b ON (a.Grp=b.Grp) WHERE a.Pr=:Pr"),
                       QStringLiteral("Teur"), {{QStringLiteral("Pr"), project}})
        .toString();
}

QString GetSpaceTeur(TDatabase *database, const QString &project, const QString &space)
{
    return SelectBound(database, QStringLiteral("SELECT Teur FROM tkzSp WHERE Pr=:Pr AND Sp=:Sp"), QStringLiteral("Teur"),
                       {{QStringLiteral("Pr"), project}, {QStringLiteral("Sp"), space}})
        .toString();
}

QString FormatMashHHCode(TDatabase *database, int contractor, int customer, const QString &resource,
                         const QString &project)
{
    // The column name is put into the SQL text because a name cannot be bound as a parameter; pass
    // only fixed column names, as the calls below do.
    const auto projectText = [&](const char *column) {
        return SelectBound(database, QStringLiteral("SELECT %1 FROM Pr WHERE Pr=:Pr").arg(QLatin1String(column)),
                           QLatin1String(column), {{QStringLiteral("Pr"), project}})
            .toString()
            .trimmed();
    };
    switch (customer) {
    case 1000: {
        QString group = projectText("PrGrpHH");
        if (group.isEmpty())
            group = QStringLiteral("5");
        const bool internal = SelectBound(database, QStringLiteral("SELECT Pnimi FROM SpkToSpkHH WHERE Spk=:Spk"),
                                          QStringLiteral("Pnimi"), {{QStringLiteral("Spk"), contractor}})
                                  .toInt()
                              != 0;
        // Padding and then taking the right four characters makes project "12" into "0012" and
        // cuts a longer code to its last four. With group "3", resource "45" and an outside
        // contractor the result is "30012-04-45-1".
        return group + QString(QStringLiteral("000") + project).right(4) + QStringLiteral("-0") + resource.left(1)
               + QLatin1Char('-') + resource + QLatin1Char('-') + (internal ? QLatin1Char('2') : QLatin1Char('1'));
    }
    case 1010: {
        const QString code = projectText("CodHH");
        return (code.isEmpty() ? project : code) + QLatin1Char('/') + resource;
    }
    case 1110:
        return projectText("PrGrpHH") + resource;
    case 1310:
        return project + resource;
    default:
        return projectText("PrGrpHH") + resource;
    }
}

QDateTime MidOfNextMonth(const QDateTime &date)
{
    // addMonths moves 31 January to the end of February, not into March, so replacing the day by
    // 15 stays in the right month.
    const QDate next = date.date().addMonths(1);
    return QDateTime(QDate(next.year(), next.month(), 15), date.time());
}

// With terms 45 and 20 March: 14 days back is 6 March, 45/30+1 = 2 months on is 6 May, and 45%30-1
// = 14 days more gives 20 May. With terms 60 the rest is 0, so the day part is 0 or -1 by the
// setting. The terms must be an integer expression for / to drop the fraction; the parentheses
// keep a compound expression whole.
QString PaymentDueDateSql(TDatabase *database, const QString &dateExpression, const QString &termsExpression)
{
    const QString t = QStringLiteral("(") + termsExpression + QLatin1Char(')');
    const QString wholeBlocks = IsTTSFirstDay(database) ? QStringLiteral("1") : QStringLiteral("0");
    return QStringLiteral("(") + SqlDateAddMonths(QStringLiteral("(") + dateExpression + QStringLiteral(" - INTERVAL '14 days')"),
                                                 t + QStringLiteral("/30+1"))
           + QStringLiteral(" + ((CASE WHEN ") + t + QStringLiteral("%30=0 THEN ") + wholeBlocks + QStringLiteral(" ELSE ")
           + t + QStringLiteral("%30 END)-1) * INTERVAL '1 day')");
}

void QueueServerPlainEmail(TNukHttp &http, const QString &recipients, const QString &subject, const QString &body)
{
    QueueServerEmail(http, recipients, subject, body, QString(), false, false);
}

/*
 * Prints the expense table summed by project, resource and month, one row per supplier. FromRm
 * delivers the summed rows with their names, Build appends the dialog's conditions and the sort
 * order, and the groups of the constructor follow that order. FromRm and MashCaption are static
 * because the supplier summary, TRikuzMashRep2, uses them too, so a change to either shows in both
 * reports.
 */
#include "RikuzMashRep.h"

#include "PreRep.h"
#include "ReportConditions.h"

#include "core/data/Query.h"
#include "core/lib/DateHelpers.h"
#include "platform/db/Field.h"
#include "platform/report/ReportItems.h"

namespace Dunra {

// A code of blanks only also gets the no-resource caption. Otherwise code 12, description Sand and
// unit ton give "12 Sand ton".
QString TRikuzMashRep::MashCaption(const QString &mash, const QString &teur, const QString &ym)
{
    if (mash.trimmed().isEmpty())
        return QStringLiteral("פריטים ללא שיוך למשאב!");
    return mash + QLatin1Char(' ') + teur + QLatin1Char(' ') + ym;
}

// Rm is summed before the names are joined, so the joins cannot multiply the amounts. The price is
// the weighted average: amount 300 over quantity 20 gives 15. The text ends after the joins so
// that callers can add WHERE and ORDER BY; conditions on a.Pr, a.Spk, a.Mon and a.Mash then pick
// whole summed rows, as these are the columns summed by.
QStringList TRikuzMashRep::FromRm()
{
    // An empty resource is no resource: both sort first and print under
    // the no-resource caption.
    return {QStringLiteral("SELECT a.Pr,x.Teur AS TeurPr,a.Spk,w.Name AS SpkName,a.Mon,a.Mash,y.Teur AS TeurMash,"
                           "z.Teur AS TeurYmMash,a.Kam,a.Alut,"
                           "(CASE WHEN COALESCE(a.Kam,0)=0 THEN NULL ELSE a.Alut/a.Kam END) AS Prc FROM"),
            QStringLiteral("  (SELECT Pr,Spk,Mon,NULLIF(Mash,'') AS Mash,SUM(Kam) AS Kam,SUM(Alut) AS Alut FROM Rm "
                           "GROUP BY Pr,Spk,Mon,NULLIF(Mash,'')) a"),
            QStringLiteral("LEFT OUTER JOIN Spk w ON (a.Spk=w.Spk)"), QStringLiteral("LEFT OUTER JOIN Pr x ON (a.Pr=x.Pr)"),
            QStringLiteral("LEFT OUTER JOIN MashMasad y ON (a.Mash=y.Mash)"),
            QStringLiteral("LEFT OUTER JOIN YmMasad z ON (y.Ym=z.Ym)")};
}

TRikuzMashRep::TRikuzMashRep(TDM &dm, TPreRep &dialog, QObject *owner)
    : TDialogReport(dm, dialog, QStringLiteral("רכוז משאבים"), owner)
{
    SetColumns({{QStringLiteral("Kam"), QStringLiteral("כמות"), 110, QStringLiteral("#,##0.000")},
                {QStringLiteral("Prc"), QStringLiteral("מחיר"), 100, QStringLiteral("#,##0.00")},
                {QStringLiteral("Alut"), QStringLiteral("סה\"כ"), 120, QStringLiteral("#,##0.000")},
                {QStringLiteral("SpkName"), QStringLiteral("ספק"), 0, {}}});
    // The price has no sum: it is an average per row, and adding averages up would mean nothing.
    const QList<TSum> sums{{QStringLiteral("Kam"), QStringLiteral("#,##0.000")}, {QStringLiteral("Alut"), QStringLiteral("#,##0.000")}};
    auto project = [this] -> QString { return Text("Pr") + QStringLiteral("-") + Text("TeurPr"); };
    auto month = [this] -> QString { return MonthYearShortStr(Query->FieldByName(QStringLiteral("Mon")).Value()); };
    auto mash = [this] -> QString { return MashCaption(Text("Mash"), Text("TeurMash"), Text("TeurYmMash")); };
    PrGroup = &AddGroup(QStringLiteral("PrGroup"), QStringLiteral("Pr"), [project] -> QString { return QStringLiteral("פרויקט: ") + project(); },
                        [project] -> QString { return QStringLiteral("סה\"כ לפרויקט : ") + project(); }, sums);
    PrGroup->ForceNewPage = true;
    // The empty case has its own full text, since putting the usual prefix before MashCaption
    // would announce the total of a resource that does not exist.
    MashGroup = &AddGroup(QStringLiteral("MashGroup"), QStringLiteral("Mash"), mash, [this, mash] -> QString {
        return Text("Mash").isEmpty() ? QStringLiteral("סה\"כ פריטים ללא שיוך למשאב!") : QStringLiteral("סה\"כ למשאב ") + mash();
    }, sums);
    MonGroup = &AddGroup(QStringLiteral("MonGroup"), QStringLiteral("Mon"), [month] -> QString { return QStringLiteral("חודש: ") + month(); },
                         [month] -> QString { return QStringLiteral("סה\"כ לחודש ") + month(); }, sums);
    SetSummary(sums);
}

void TRikuzMashRep::Build()
{
    TPreRep &d = dialog();
    TReportConditions c;
    d.AddProjectCondition(c, QStringLiteral("a.Pr"));
    d.AddSupplierCondition(c, QStringLiteral("a.Spk"));
    d.AddMashCondition(c, QStringLiteral("a.Mash"));
    d.AddMonthCondition(c, QStringLiteral("a.Mon"));
    // An invalid value means no project type was chosen. With a type, projects not found in Pr
    // drop out as well, because their x.Sug is Null.
    const QVariant sug = d.ProjectType();
    if (sug.isValid())
        c.Add(QStringLiteral("x.Sug=:Sug"), QStringLiteral("Sug"), sug.toInt());
    Query->Close();
    // Rows have to arrive in the nesting order of the groups, or a group would break and print its
    // footer more than once. NULLS FIRST is needed because PostgreSQL sorts Null last by default.
    Query->SQL.Assign(FromRm() << c.Where() << QStringLiteral("ORDER BY a.Pr,a.Mash NULLS FIRST,a.Mon"));
    c.ApplyTo(*Query);
    Query->Open();
    Query->FieldByName(QStringLiteral("Kam")).DisplayFormat = QStringLiteral("#,##0.000");
    Query->FieldByName(QStringLiteral("Prc")).DisplayFormat = QStringLiteral("#,##0.00");
    Query->FieldByName(QStringLiteral("Alut")).DisplayFormat = QStringLiteral("#,##0.000");
}

} // namespace Dunra

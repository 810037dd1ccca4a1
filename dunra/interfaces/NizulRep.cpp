/*
 * Lists the rows of Rm2 under three nested headers, project, resource and work month, with the
 * group footers switched off. The constructor fixes columns and groups; Build turns the dialog's
 * current filter choices into conditions, puts them into one SQL text, binds the values and opens
 * the query. The sort order in Build has to agree with the nesting of the groups, or the same
 * header would come up again further down.
 */
#include "NizulRep.h"

#include "PreRep.h"
#include "ReportConditions.h"
#include "RikuzMashRep.h"

#include "core/data/Query.h"
#include "core/lib/DateHelpers.h"
#include "platform/db/Field.h"

#include <QCheckBox>

namespace Dunra {

namespace {
// Moves a moment to midnight on the 15th of its month, so 28 March 17:30 becomes 15 March 00:00
// and the rows of one month share one value for grouping and for the month filter.
const char *const kMon = "CAST(date_trunc('month',a.WorkMom)+interval '14 days' AS timestamp(0))";
}

TNizulRep::TNizulRep(TDM &dm, TPreRep &dialog, QObject *owner)
    : TDialogReport(dm, dialog, QStringLiteral("דו\"ח ניצול"), owner)
{
    SetColumns({{QStringLiteral("Hm"), QStringLiteral("חשבונית"), 80, {}},
                {QStringLiteral("Tm"), QStringLiteral("תעודת משלוח"), 80, {}},
                {QStringLiteral("Item"), QStringLiteral("קוד"), 80, {}},
                {QStringLiteral("Teur"), QStringLiteral("תאור"), 0, {}},
                {QStringLiteral("TeurYm"), QStringLiteral("י\"מ"), 45, {}},
                {QStringLiteral("Kam"), QStringLiteral("כמות"), 90, QStringLiteral("#,##0.000")},
                {QStringLiteral("Prc"), QStringLiteral("מחיר"), 80, QStringLiteral("#,##0.00")},
                {QStringLiteral("Fac"), QStringLiteral("מקדם"), 50, QStringLiteral("#,##0.###")},
                {QStringLiteral("SpkName"), QStringLiteral("ספק"), 140, {}}});
    PrGroup = &AddGroup(QStringLiteral("PrGroup"), QStringLiteral("Pr"), [this] -> QString { return Text("TeurPr"); }, [] -> QString { return QString(); }, {});
    PrGroup->ForceNewPage = true;
    MashGroup = &AddGroup(QStringLiteral("MashGroup"), QStringLiteral("Mash"),
                          [this] -> QString { return TRikuzMashRep::MashCaption(Text("Mash"), Text("TeurMash"), Text("MashYm")); },
                          [] -> QString { return QString(); }, {});
    MonGroup = &AddGroup(QStringLiteral("MonGroup"), QStringLiteral("Mon"),
                         [this] -> QString { return MonthYearShortStr(Query->FieldByName(QStringLiteral("WorkMom")).Value()); },
                         [] -> QString { return QString(); }, {});
    for (TQRBand *g : {PrGroup, MashGroup, MonGroup})
        g->FooterBand->Enabled = false;
}

void TNizulRep::Build()
{
    TPreRep &d = dialog();
    TReportConditions c;
    d.AddProjectCondition(c, QStringLiteral("a.Pr"));
    d.AddSupplierCondition(c, QStringLiteral("a.Spk"));
    d.AddMashCondition(c, QStringLiteral("NULLIF(a.Mash,'')"));
    // The item code is tested together with its supplier, so an equal code at another supplier
    // stays out.
    if (!d.AllItemSpk->isChecked()) {
        c.Add(QStringLiteral("a.Item=:Item"), QStringLiteral("Item"), d.ItemCode);
        c.Add(QStringLiteral("a.Spk=:ItemSpk"), QStringLiteral("ItemSpk"), d.ItemSupplier);
    }
    d.AddMonthCondition(c, QLatin1String(kMon));
    d.AddTextCondition(c, QStringLiteral("a.Teur"), QStringLiteral("a.Item"));
    Query->Close();
    // The outer joins keep a row whose supplier, resource or unit has no master record. NULLIF
    // turns a blank resource into null, so blank and null rows fall into one group, which NULLS
    // FIRST puts at the head of the project.
    Query->SQL.Assign({QStringLiteral("SELECT a.Pr,x.Teur AS TeurPr,a.Spk,w.Name AS SpkName,a.Hm,a.Tm,a.Ln,a.WorkMom,%1 AS Mon,"
                                      "a.Item,a.Teur,a.TeurYm,NULLIF(a.Mash,'') AS Mash,y.Teur AS TeurMash,z.Teur AS MashYm,"
                                      "a.Kam,a.Prc,a.Fac FROM Rm2 a")
                           .arg(QLatin1String(kMon)),
                       QStringLiteral("LEFT OUTER JOIN Spk w ON (a.Spk=w.Spk)"), QStringLiteral("LEFT OUTER JOIN Pr x ON (a.Pr=x.Pr)"),
                       QStringLiteral("LEFT OUTER JOIN MashMasad y ON (a.Mash=y.Mash)"),
                       QStringLiteral("LEFT OUTER JOIN YmMasad z ON (y.Ym=z.Ym)"), c.Where(),
                       QStringLiteral("ORDER BY a.Pr,NULLIF(a.Mash,'') NULLS FIRST,a.WorkMom,a.Spk,a.Hm,a.Tm")});
    // The conditions carry named parameters, so the values are bound once the SQL text is in place
    // and before Open runs it.
    c.ApplyTo(*Query);
    Query->Open();
    Query->FieldByName(QStringLiteral("Kam")).DisplayFormat = QStringLiteral("#,##0.000");
    Query->FieldByName(QStringLiteral("Prc")).DisplayFormat = QStringLiteral("#,##0.00");
}

} // namespace Dunra

/*
 * Prints the same summed expense rows as TRikuzMashRep, turned round: the supplier is the outer
 * group and the resource moves from a group into the columns. The rows and the resource caption
 * come from that class's static methods; this one adds its own filters, sort order and groups. The
 * sort order in Build and the order of the groups in the constructor have to stay in step.
 */
#include "RikuzMashRep2.h"

#include "PreRep.h"
#include "ReportConditions.h"
#include "RikuzMashRep.h"

#include "core/data/Query.h"
#include "core/lib/DateHelpers.h"
#include "platform/db/Field.h"
#include "platform/report/ReportItems.h"

namespace Dunra {

TRikuzMashRep2::TRikuzMashRep2(TDM &dm, TPreRep &dialog, QObject *owner)
    : TDialogReport(dm, dialog, QStringLiteral("רכוז הוצאות לספק"), owner)
{
    SetColumns({{QStringLiteral("Mash"), QStringLiteral("קוד"), 60, {}},
                {QStringLiteral("TeurMash"), QStringLiteral("תאור"), 0, {}},
                {QStringLiteral("TeurYmMash"), QStringLiteral("י\"מ"), 50, {}},
                {QStringLiteral("Kam"), QStringLiteral("כמות"), 110, QStringLiteral("#,##0.000")},
                {QStringLiteral("Prc"), QStringLiteral("מחיר"), 100, QStringLiteral("#,##0.00")},
                {QStringLiteral("Alut"), QStringLiteral("סה\"כ"), 120, QStringLiteral("#,##0.000")}});
    // The description cell prints the whole caption, with code and unit, although both have
    // columns of their own. This way a row without a resource shows the no-resource text where it
    // would otherwise be empty.
    static_cast<TQRDBText *>(DetailBand->FindItem(QStringLiteral("TeurMash")))->OnPrint = [this](TQRCustomLabel &, QString &v) {
        v = TRikuzMashRep::MashCaption(Text("Mash"), Text("TeurMash"), Text("TeurYmMash"));
    };
    // Quantity and amount are totalled at each level; the price is left out because it is an
    // average of its row.
    const QList<TSum> sums{{QStringLiteral("Kam"), QStringLiteral("#,##0.000")}, {QStringLiteral("Alut"), QStringLiteral("#,##0.000")}};
    auto month = [this] -> QString { return MonthYearShortStr(Query->FieldByName(QStringLiteral("Mon")).Value()); };
    SpkGroup = &AddGroup(QStringLiteral("SpkGroup"), QStringLiteral("Spk"), [this] -> QString { return QStringLiteral("ספק: ") + Text("SpkName"); },
                         [this] -> QString { return QStringLiteral("סה\"כ לספק ") + Text("SpkName"); }, sums);
    // Each supplier starts on a new page; its projects and months follow on without a break.
    SpkGroup->ForceNewPage = true;
    PrGroup = &AddGroup(QStringLiteral("PrGroup"), QStringLiteral("Pr"),
                        [this] -> QString { return QStringLiteral("פרויקט: ") + Text("Pr") + QStringLiteral("-") + Text("TeurPr"); },
                        [this] -> QString { return QStringLiteral("סה\"כ לפרויקט ") + Text("TeurPr"); }, sums);
    MonGroup = &AddGroup(QStringLiteral("MonGroup"), QStringLiteral("Mon"), [month] -> QString { return QStringLiteral("חודש: ") + month(); },
                         [month] -> QString { return QStringLiteral("סה\"כ לחודש ") + month(); }, sums);
    SetSummary(sums);
}

void TRikuzMashRep2::Build()
{
    TPreRep &d = dialog();
    TReportConditions c;
    d.AddProjectCondition(c, QStringLiteral("a.Pr"));
    d.AddSupplierCondition(c, QStringLiteral("a.Spk"));
    d.AddMashCondition(c, QStringLiteral("a.Mash"));
    d.AddMonthCondition(c, QStringLiteral("a.Mon"));
    Query->Close();
    // Supplier, project and month match the groups from the outside in. The resource comes last
    // and only orders the rows within a month, those without one on top. FromRm returns a new list
    // each time, so appending to it leaves the other report alone.
    Query->SQL.Assign(TRikuzMashRep::FromRm() << c.Where() << QStringLiteral("ORDER BY a.Spk,a.Pr,a.Mon,a.Mash NULLS FIRST"));
    c.ApplyTo(*Query);
    Query->Open();
    Query->FieldByName(QStringLiteral("Kam")).DisplayFormat = QStringLiteral("#,##0.000");
    Query->FieldByName(QStringLiteral("Prc")).DisplayFormat = QStringLiteral("#,##0.00");
    Query->FieldByName(QStringLiteral("Alut")).DisplayFormat = QStringLiteral("#,##0.000");
}

} // namespace Dunra

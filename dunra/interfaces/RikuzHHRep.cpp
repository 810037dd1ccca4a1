/*
 * Reports invoice amounts by project and, within it, by resource, one row per invoice. The
 * constructor sets up columns, groups and totals, whose text callbacks read the query's current
 * row; Build turns the dialog's filters into the SQL and opens it. The preview's Excel command is
 * shared by all previews, so a table keyed by printer sends it to the right report, and the
 * destructor takes the entry out.
 */
#include "RikuzHHRep.h"

#include "PreRep.h"
#include "ReportConditions.h"

#include "dunra/documents/BilledQuantity.h"
#include "dunra/documents/DM.h"

#include "business/CustomerNumber.h"
#include "business/SupplierData.h"
#include "core/data/NukDatabase.h"
#include "core/data/Query.h"
#include "platform/db/Field.h"
#include "platform/report/ReportItems.h"
#include "ui/reports/GridToExcel.h"
#include "ui/reports/NukPrev.h"

#include <QCheckBox>
#include <QHash>

namespace Dunra {

namespace {
const QString kNone = QStringLiteral("פריטים ללא שיוך למשאב!");

// The previews whose Excel button exports a report's own rows, by the
// report's printer; every other preview keeps the program's export.
QHash<const TQRPrinter *, std::function<void()>> &excelRoutes()
{
    static QHash<const TQRPrinter *, std::function<void()>> routes;
    return routes;
}

void routeExcel(const TQRPrinter *printer, std::function<void()> exportRows)
{
    static bool wrapped = false;
    if (!wrapped) {
        wrapped = true;
        // Wrapped once, keeping the earlier command as the fallback for printers without a route.
        // The table is searched at each click, so reports made later need no new wrapping. A
        // command assigned after this point would replace the wrapper.
        Tnukrep::ExcelCommand = [previous = Tnukrep::ExcelCommand](Tnukrep &preview) {
            const auto route = excelRoutes().constFind(preview.Printer());
            if (route != excelRoutes().constEnd())
                (*route)();
            else if (previous)
                previous(preview);
        };
    }
    excelRoutes().insert(printer, std::move(exportRows));
}
} // namespace

TRikuzHHRep::TRikuzHHRep(TDM &dm, TPreRep &dialog, QObject *owner)
    : TDialogReport(dm, dialog, QStringLiteral("דו\"ח הנהח\"ש לפי משאבים"), owner)
{
    SetColumns({{QStringLiteral("Spk"), QStringLiteral("קוד ספק"), 70, {}},
                {QStringLiteral("SpkName"), QStringLiteral("ספק"), 0, {}},
                {QStringLiteral("Hm"), QStringLiteral("מספר חשבונית"), 110, {}},
                {QStringLiteral("Tar"), QStringLiteral("תאריך"), 80, {}},
                {QStringLiteral("MoedTash"), QStringLiteral("מועד תשלום"), 80, {}},
                {QStringLiteral("Alut"), QStringLiteral("סה\"כ"), 110, QStringLiteral("#,##0.00")}});
    // Money: the footers show agorot, as the lines do.
    const QList<TSum> sums{{QStringLiteral("Alut"), QStringLiteral("#,##0.00")}};
    auto project = [this]() -> QString { return Text("Pr") + QStringLiteral("-") + Text("TeurPr"); };
    auto mash = [this]() -> QString {
        return IsNullField("Mash") ? kNone
                                   : MashText() + QLatin1Char(' ') + Text("TeurMash") + QLatin1Char(' ') + Text("TeurYmMash");
    };
    // Project is the outer group and resource the inner one; the query's ORDER BY starts with the
    // same two in the same order, and they must change together.
    PrGroup = &AddGroup(QStringLiteral("PrGroup"), QStringLiteral("Pr"), [project]() -> QString { return QStringLiteral("פרויקט: ") + project(); },
                        [project]() -> QString { return QStringLiteral("סה\"כ לפרויקט : ") + project(); }, sums);
    MashGroup = &AddGroup(QStringLiteral("MashGroup"), QStringLiteral("Mash"), mash, [this, mash]() -> QString {
        return IsNullField("Mash") ? QStringLiteral("סה\"כ ") + kNone : QStringLiteral("סה\"כ למשאב ") + mash();
    }, sums);
    SetSummary(sums);
    // The preview's Excel button exports the query's rows.
    routeExcel(QRPrinter(), [this] { ExportToExcel(); });
}

TRikuzHHRep::~TRikuzHHRep()
{
    // The stored callback holds this report's pointer, so it must go before the report does. The
    // printer can still be asked for here because the base class is destroyed later.
    excelRoutes().remove(QRPrinter());
}

// Builds the account code from the current row's supplier, resource and project with the customer
// number, so it is meaningful only while the query stands on a row.
QString TRikuzHHRep::MashText() const
{
    if (IsNullField("Mash"))
        return kNone;
    return BuildSpkAccountCode(m_dm.DB, int(Number("Spk")), GetCustomerNumber(m_dm.DB), Text("Mash"), Text("Pr"));
}

QString TRikuzHHRep::ExportToExcel()
{
    return QueryToExcel(Query, ReportTitle);
}

void TRikuzHHRep::Build()
{
    TPreRep &d = dialog();
    PrGroup->ForceNewPage = d.CheckBox1->isChecked();
    TReportConditions c;
    d.AddProjectCondition(c, QStringLiteral("a.Pr"), true);
    d.AddSupplierCondition(c, QStringLiteral("a.Spk"));
    // Filters on the line's own resource code, while the report groups by the mapped one below.
    d.AddMashCondition(c, QStringLiteral("a.Mash"));
    d.AddWholeMonthCondition(c, QStringLiteral("b.WorkMom"));
    d.AddPaymentDateCondition(c, QStringLiteral("b.MoedTash"));
    d.AddInvoiceMonthCondition(c, QStringLiteral("b.Tar"));
    d.AddInputDateCondition(c, QStringLiteral("b.TarInsert"));
    const QVariant sug = d.ProjectType();
    // With a type chosen, lines whose project has no row in Pr drop out too, since a Null g.Sug
    // never equals the value.
    if (sug.isValid())
        c.Add(QStringLiteral("g.Sug=:Sug"), QStringLiteral("Sug"), sug.toInt());
    // The resource shown: the MashHH code when the line's resource maps to one, otherwise the
    // line's own code, with an empty code turned into Null. That Null is what the callbacks test
    // to print the text for unassigned items, and NULLS FIRST puts those lines at the head of
    // their project.
    const QString mash = QStringLiteral("COALESCE(d2.Cod,NULLIF(a.Mash,''))");
    Query->Close();
    // Lines of one invoice under one resource merge, so 100 and 50 print as 150. Each selected
    // column outside the SUM must also stand in GROUP BY. The inner join drops lines without an
    // invoice row, while the outer joins keep lines lacking a supplier or resource record.
    Query->SQL.Assign(
        {QStringLiteral("SELECT g.Teur AS TeurPr,a.Pr,a.Spk,c.Name AS SpkName,a.Hm,b.Tar,b.MoedTash,%1 AS Mash,"
                        "COALESCE(d2.Teur,d.Teur) AS TeurMash,e.Teur AS TeurYmMash,SUM(%2*%3) AS Alut")
             .arg(mash, BilledQuantitySql(QStringLiteral("a.")), BilledPriceSql(QStringLiteral("a."))),
         QStringLiteral("FROM HmDet a INNER JOIN Hm b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Hm=b.Hm)"),
         QStringLiteral("LEFT OUTER JOIN Spk c ON (a.Spk=c.Spk)"), QStringLiteral("LEFT OUTER JOIN MashMasad d ON (a.Mash=d.Mash)"),
         QStringLiteral("LEFT OUTER JOIN MashHH d2 ON (d.MashHH=d2.Cod)"),
         QStringLiteral("LEFT OUTER JOIN YmMasad e ON (COALESCE(d2.Ym,d.Ym)=e.Ym)"),
         QStringLiteral("LEFT OUTER JOIN Pr g ON (a.Pr=g.Pr)"), c.Where(),
         QStringLiteral("GROUP BY g.Teur,a.Pr,a.Spk,c.Name,a.Hm,b.Tar,b.MoedTash,%1,COALESCE(d2.Teur,d.Teur),e.Teur").arg(mash),
         QStringLiteral("ORDER BY a.Pr,%1 NULLS FIRST,a.Spk,b.Tar,a.Hm").arg(mash)});
    // Needs the new SQL in place, and must come before Open so that the query runs with the chosen
    // values.
    c.ApplyTo(*Query);
    Query->Open();
    Query->FieldByName(QStringLiteral("Alut")).DisplayFormat = QStringLiteral("#,##0.00");
    for (const char *f : {"Tar", "MoedTash"})
        Query->FieldByName(QLatin1String(f)).DisplayFormat = QStringLiteral("dd/mm/yy");
}

} // namespace Dunra

/*
 * Prints a flat list with totals only in the summary: the constructor lays out the columns and
 * their print handler once, and Build fills the query behind them from the dialog's filters. All
 * arithmetic is done in SQL, by grouping the invoice lines (a) under their invoice header (b), so
 * the bands just show fields. The column names given in the constructor have to match the aliases
 * that Build selects.
 */
#include "RikuzHHTarRep.h"

#include "PreRep.h"
#include "ReportConditions.h"

#include "dunra/documents/BilledQuantity.h"

#include "core/data/Query.h"
#include "core/lib/DateHelpers.h"
#include "platform/db/Field.h"
#include "platform/report/ReportItems.h"

namespace Dunra {

TRikuzHHTarRep::TRikuzHHTarRep(TDM &dm, TPreRep &dialog, QObject *owner)
    : TDialogReport(dm, dialog, QStringLiteral("דו\"ח הנהח\"ש לפי תאריך"), owner)
{
    SetColumns({{QStringLiteral("Tar"), QStringLiteral("תאריך"), 65, {}},
                {QStringLiteral("Spk"), QStringLiteral("קוד ספק"), 60, {}},
                {QStringLiteral("SpkName"), QStringLiteral("ספק"), 0, {}},
                {QStringLiteral("Hm"), QStringLiteral("מספר חשבונית"), 95, {}},
                {QStringLiteral("TeurPr"), QStringLiteral("פרויקט"), 130, {}},
                {QStringLiteral("WorkMom"), QStringLiteral("חודש עבודה"), 60, {}},
                {QStringLiteral("MoedTash"), QStringLiteral("מועד תשלום"), 65, {}},
                {QStringLiteral("AlutMugash"), QStringLiteral("סה\"כ מוגש"), 90, QStringLiteral("#,##0.00")},
                {QStringLiteral("Kizuz"), QStringLiteral("סה\"כ קיזוז"), 90, QStringLiteral("#,##0.00")},
                {QStringLiteral("Alut"), QStringLiteral("סה\"כ מאושר"), 90, QStringLiteral("#,##0.00")}});
    // The item is looked up by its column name, so this has to follow SetColumns. The handler
    // replaces the field's own text with month and year.
    static_cast<TQRDBText *>(DetailBand->FindItem(QStringLiteral("WorkMom")))->OnPrint = [this](TQRCustomLabel &, QString &v) {
        v = MonthYearPaddedStr(Query->FieldByName(QStringLiteral("WorkMom")).Value());
    };
    SetSummary({{QStringLiteral("AlutMugash"), QStringLiteral("#,##0.00")},
                {QStringLiteral("Kizuz"), QStringLiteral("#,##0.00")},
                {QStringLiteral("Alut"), QStringLiteral("#,##0.00")}});
}

void TRikuzHHTarRep::Build()
{
    TPreRep &d = dialog();
    TReportConditions c;
    // The conditions name the aliases of the FROM part below: a for the invoice line, b for its
    // header. A renamed alias has to change in both places.
    d.AddProjectCondition(c, QStringLiteral("a.Pr"), true);
    d.AddSupplierCondition(c, QStringLiteral("a.Spk"));
    d.AddMashCondition(c, QStringLiteral("a.Mash"));
    d.AddWholeMonthCondition(c, QStringLiteral("b.WorkMom"));
    d.AddPaymentDateCondition(c, QStringLiteral("b.MoedTash"));
    d.AddInvoiceMonthCondition(c, QStringLiteral("b.Tar"));
    d.AddInputDateCondition(c, QStringLiteral("b.TarInsert"));
    d.AddApprovalCondition(c, QStringLiteral("b"));
    const QString alut = QStringLiteral("SUM(%1*%2)").arg(BilledQuantitySql(QStringLiteral("a.")), BilledPriceSql(QStringLiteral("a.")));
    // Kizuz treats a missing total as 0: submitted 50 and approved 40 give 10, and no submitted
    // total with 40 approved gives -40 instead of Null. MoedTash and WorkMom are not in GROUP BY,
    // hence the MAX around them.
    Query->Close();
    // The reduction is computed with the row, so the page and its sums
    // agree.
    Query->SQL.Assign({QStringLiteral("SELECT b.Tar,a.Spk,c.Name AS SpkName,a.Hm,g.Teur AS TeurPr,a.Pr,"
                                      "SUM(a.KamMugash*a.PrcMugash) AS AlutMugash,MAX(b.MoedTash) AS MoedTash,"
                                      "MAX(b.WorkMom) AS WorkMom,%1 AS Alut,"
                                      "COALESCE(SUM(a.KamMugash*a.PrcMugash),0)-COALESCE(%1,0) AS Kizuz")
                           .arg(alut),
                       QStringLiteral("FROM HmDet a INNER JOIN Hm b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Hm=b.Hm)"),
                       QStringLiteral("LEFT OUTER JOIN Spk c ON (a.Spk=c.Spk)"), QStringLiteral("LEFT OUTER JOIN Pr g ON (a.Pr=g.Pr)"),
                       c.Where(), QStringLiteral("GROUP BY b.Tar,a.Spk,c.Name,a.Hm,g.Teur,a.Pr"),
                       QStringLiteral("ORDER BY b.Tar,a.Spk,a.Hm,a.Pr")});
    // The parameter values go in once the SQL that names them is in place, and before Open runs
    // it.
    c.ApplyTo(*Query);
    Query->Open();
    for (const char *f : {"AlutMugash", "Kizuz", "Alut"})
        Query->FieldByName(QLatin1String(f)).DisplayFormat = QStringLiteral("#,##0.00");
    for (const char *f : {"Tar", "MoedTash"})
        Query->FieldByName(QLatin1String(f)).DisplayFormat = QStringLiteral("dd/mm/yy");
}

} // namespace Dunra

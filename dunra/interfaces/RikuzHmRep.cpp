/*
 * Prints invoice lines under nested groups and, on request, a second value below the billed one.
 * Build reads the dialog's switches, clears the running sums and opens the query; the handlers set
 * in the constructor use that state later, while the bands print. Each printed detail row adds to
 * all four sum pairs, a footer's total cell then reads its pair, and the group footers clear
 * theirs after printing. The order detail, footer cell, footer end is what keeps the submitted
 * sums right.
 */
#include "RikuzHmRep.h"

#include "dunra/documents/BilledQuantity.h"
#include "PreRep.h"
#include "ReportConditions.h"

#include "core/data/Query.h"
#include "core/lib/DateHelpers.h"
#include "platform/db/Field.h"
#include "platform/report/ReportItems.h"
#include "ui/controls/NukListBoxNoDb.h"

#include <QButtonGroup>
#include <QCheckBox>

#include <cmath>

namespace Dunra {

namespace {
QString money(double v)
{
    return FormatFloatPattern(QStringLiteral("#,##0.00"), v);
}
// Absorbs floating-point noise, so 0.1+0.2 and 0.3 count as equal, while a difference of 0.001,
// the last printed decimal of a quantity, still counts.
bool differs(double a, double b)
{
    return std::abs(a - b) > 1e-9;
}
} // namespace

TRikuzHmRep::TRikuzHmRep(TDM &dm, TPreRep &dialog, QObject *owner)
    : TDialogReport(dm, dialog, QStringLiteral("רכוז  חשבוניות"), owner)
{
    SetColumns({{QStringLiteral("Hm"), QStringLiteral("חשבונית"), 70, {}},
                {QStringLiteral("Tar"), QStringLiteral("תאריך"), 60, {}},
                {QStringLiteral("Item"), QStringLiteral("פריט"), 65, {}},
                {QStringLiteral("Teur"), QStringLiteral("תאור"), 0, {}},
                {QStringLiteral("TeurYm"), QStringLiteral("י\"מ"), 35, {}},
                {QStringLiteral("Kam"), QStringLiteral("כמות"), 70, QStringLiteral("#,##0.000")},
                {QStringLiteral("Prc"), QStringLiteral("מחיר"), 75, QStringLiteral("#,##0.00")},
                {QStringLiteral("Alut"), QStringLiteral("סה\"כ"), 80, QStringLiteral("#,##0.00")},
                {QStringLiteral("Mash"), QStringLiteral("משאב"), 45, {}},
                {QStringLiteral("TeurMash"), QStringLiteral("תאור משאב"), 100, {}},
                {QStringLiteral("TeurYmMash"), QStringLiteral("י\"מ"), 35, {}},
                {QStringLiteral("Tm"), QStringLiteral("ת.מ."), 60, {}},
                {QStringLiteral("KamTm"), QStringLiteral("כמות ת.מ."), 65, QStringLiteral("#,##0.000")},
                {QStringLiteral("Fac"), QStringLiteral("מקדם"), 35, QStringLiteral("#,##0.##")}});
    const QList<TSum> sums{{QStringLiteral("Alut"), QStringLiteral("#,##0.00")}};
    auto project = [this] -> QString { return Text("Pr") + QStringLiteral("-") + Text("TeurPr"); };
    auto month = [this] -> QString { return MonthYearShortStr(Query->FieldByName(QStringLiteral("Mon")).Value()); };
    PrGroup = &AddGroup(QStringLiteral("PrGroup"), QStringLiteral("Pr"), [project] -> QString { return QStringLiteral("פרויקט : ") + project(); },
                        [project] -> QString { return QStringLiteral("סה\"כ לפרויקט : ") + project(); }, sums);
    PrGroup->ForceNewPage = true;
    SpkGroup = &AddGroup(QStringLiteral("SpkGroup"), QStringLiteral("Spk"), [this] -> QString { return QStringLiteral("ספק : ") + Text("SpkName"); },
                         [this] -> QString { return QStringLiteral("סה\"כ לספק : ") + Text("SpkName"); }, sums);
    MonGroup = &AddGroup(QStringLiteral("MonGroup"), QStringLiteral("Mon"), [month] -> QString { return QStringLiteral("חודש : ") + month(); },
                         [month] -> QString { return QStringLiteral("סה\"כ לחודש : ") + month(); }, sums);
    // Grouping on the invoice number makes the remark print once above the invoice's lines instead
    // of on each line. This group has no sums and no footer text.
    RemGroup = &AddGroup(QStringLiteral("RemGroup"), QStringLiteral("Hm"),
                         [this] -> QString { return QStringLiteral("* הערה לחשבונית ") + Text("Hm") + QStringLiteral(": ") + Text("Rem"); },
                         [] -> QString { return QString(); }, {});
    // The handler already on the band is captured and called from the new one; plain assignment
    // would lose what it does. It is skipped when the remark is blank, as the band then does not
    // print.
    RemGroup->BeforePrint = [this, inner = RemGroup->BeforePrint](TQRBand &band, bool &print) {
        print = !Text("Rem").trimmed().isEmpty();
        if (print)
            inner(band, print);
    };
    // The footer is switched off through the pointer before the pointer is cleared, so the two
    // lines cannot be swapped.
    RemGroup->FooterBand->Enabled = false;
    RemGroup->FooterBand = nullptr;
    SetSummary(sums);

    // Second values where the submitted ones differ.
    auto second = [this](const char *field, const char *mugash, const char *format) {
        // The handler outlives this constructor, so it copies the three pointers; they point to
        // string literals, which live as long as the program. With billed 8 and submitted 10 the
        // quantity cell reads 8.000 and, on a second line, 10.000. A Null submitted value adds
        // nothing.
        static_cast<TQRDBText *>(DetailBand->FindItem(QLatin1String(field)))->OnPrint =
            [this, field, mugash, format](TQRCustomLabel &, QString &v) {
                if (m_showMugash && !IsNullField(mugash) && differs(Number(mugash), Number(field)))
                    v += QLatin1Char('\n') + FormatFloatPattern(QLatin1String(format), Number(mugash));
            };
    };
    second("Kam", "KamMugash", "#,##0.000");
    second("Prc", "PrcMugash", "#,##0.00");
    second("Alut", "AlutMugash", "#,##0.00");
    // With the order filter on, the order number prints under Tm and, in the next handler, the
    // order's quantity under KamTm. A zero adds no second line.
    static_cast<TQRDBText *>(DetailBand->FindItem(QStringLiteral("Tm")))->OnPrint = [this](TQRCustomLabel &, QString &v) {
        if (m_orderDiffers && Number("Ord") != 0)
            v += QLatin1Char('\n') + Text("Ord");
    };
    static_cast<TQRDBText *>(DetailBand->FindItem(QStringLiteral("KamTm")))->OnPrint = [this](TQRCustomLabel &, QString &v) {
        if (m_orderDiffers && Number("KamOrder") != 0)
            v += QLatin1Char('\n') + FormatFloatPattern(QStringLiteral("#,##0.00"), Number("KamOrder"));
    };
    // The order's quantity is compared with the billed quantity, not with KamTm: order 10 and
    // billed 8 prints, order 10 and billed 10 does not. A line that reaches no order has a Null
    // KamOrder and is left out too. Without the switch, print stays as it came.
    DetailBand->BeforePrint = [this](TQRBand &, bool &print) {
        if (m_orderDiffers)
            print = !IsNullField("KamOrder") && differs(Number("KamOrder"), Number("Kam"));
    };
    // Adding up after printing keeps the rows that the filter above dropped out of these sums. A
    // row billed at 40 and submitted at 50 adds both amounts to month, supplier, project and
    // report at once, so no footer has to pass its sum up to the next level.
    DetailBand->AfterPrint = [this](TQRBand &, bool printed) {
        if (!printed)
            return;
        for (TPair *p : {&MonSums, &SpkSums, &PrSums, &AllSums}) {
            p->alut += Number("Alut");
            p->mugash += Number("AlutMugash");
        }
    };
    // Month and supplier footers put the submitted sum on a new line; the project footer and the
    // summary keep it on the same line behind a mark, as in 40.00!50.00 for a project.
    addSecondValue(*MonGroup->FooterBand, MonSums, QStringLiteral("\n"));
    addSecondValue(*SpkGroup->FooterBand, SpkSums, QStringLiteral("\n"));
    addSecondValue(*PrGroup->FooterBand, PrSums, QStringLiteral("!"));
    addSecondValue(*SummaryBand, AllSums, QStringLiteral("+"));
}

// The footer must already hold the item Sum_Alut, which comes from the sums given to AddGroup and
// SetSummary, so this runs after them. The handlers keep a reference to the pair, which therefore
// has to be a member and not a local.
void TRikuzHmRep::addSecondValue(TQRBand &footer, TPair &pair, const QString &separator)
{
    auto *sum = static_cast<TQRExpr *>(footer.FindItem(QStringLiteral("Sum_Alut")));
    sum->AutoStretch = true;
    sum->OnPrint = [this, &pair, separator](TQRCustomLabel &, QString &v) {
        if (m_showMugash && differs(pair.alut, pair.mugash))
            v += separator + money(pair.mugash);
    };
    // The report's own pair is not cleared after printing; Build does that before the next run.
    // The group pairs are cleared in AfterPrint, when the total cell has already read them, so
    // that the next group starts from 0.
    if (&pair == &AllSums)
        return;
    footer.AfterPrint = [&pair](TQRBand &, bool) { pair = TPair(); };
}

// The inner join drops lines without an invoice header, while the outer joins keep lines whose
// names, Tm line or order are not found. The order is reached only through the Tm line (f.Ord), so
// without that line KamOrder is Null. The brackets around %1 and %2 keep the product right
// whatever expressions are put in.
QStringList TRikuzHmRep::Sql(const QString &where)
{
    const QString kam = BilledQuantitySql(QStringLiteral("a.")), prc = BilledPriceSql(QStringLiteral("a."));
    return {QStringLiteral("SELECT g.Teur AS TeurPr,a.Fac,a.Pr,a.Ln AS HmLn,a.Spk,c.Name AS SpkName,b.WorkMom AS Mon,"
                           "a.Hm,b.Tar,b.Rem,a.Item,a.Teur,a.TeurYm,a.Mash,d.Teur AS TeurMash,e.Teur AS TeurYmMash,a.Tm,"
                           "f.Kam AS KamTm,a.KamMugash AS KamMugash,a.PrcMugash AS PrcMugash,"
                           "a.KamMugash*a.PrcMugash AS AlutMugash"),
            QStringLiteral("       ,f.Ord AS Ord,o.Kam AS KamOrder,%1 AS Kam,%2 AS Prc,(%1)*(%2) AS Alut").arg(kam, prc),
            QStringLiteral("FROM HmDet a INNER JOIN Hm b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Hm=b.Hm)"),
            QStringLiteral("LEFT OUTER JOIN Spk c ON (a.Spk=c.Spk)"), QStringLiteral("LEFT OUTER JOIN MashMasad d ON (a.Mash=d.Mash)"),
            QStringLiteral("LEFT OUTER JOIN YmMasad e ON (d.Ym=e.Ym)"),
            QStringLiteral("LEFT OUTER JOIN TmDet f ON (a.Pr=f.Pr AND a.Spk=f.Spk AND a.Tm=f.Tm AND a.TmLn=f.Ln) "
                           "LEFT OUTER JOIN Zudevu o ON (f.Pr=o.Pr AND f.Spk=o.Spk AND f.Ord=o.Ord)"),
            QStringLiteral("LEFT OUTER JOIN Pr g ON (a.Pr=g.Pr)"), where, QStringLiteral("ORDER BY a.Pr,a.Spk,b.Tar,a.Hm,a.Item")};
}

void TRikuzHmRep::Build()
{
    TPreRep &d = dialog();
    TReportConditions c;
    d.AddProjectCondition(c, QStringLiteral("a.Pr"));
    d.AddSupplierCondition(c, QStringLiteral("a.Spk"));
    d.AddItemCondition(c, QStringLiteral("a.Item"));
    d.AddMashCondition(c, QStringLiteral("a.Mash"));
    d.AddMonthCondition(c, QStringLiteral("b.WorkMom"));
    d.AddInputDateCondition(c, QStringLiteral("b.TarInsert"));
    d.AddTextCondition(c, QStringLiteral("a.Teur"), QStringLiteral("a.Item"));
    d.AddApprovalCondition(c, QStringLiteral("b"));
    // A blank choice means no filter. Otherwise the trimmed text is passed as a parameter value,
    // so quotes in it cannot break the SQL.
    const QString deal = d.NukListBoxNoDb2->text().trimmed();
    if (!deal.isEmpty())
        c.Add(QStringLiteral("b.MisEiska=:MisEiska"), QStringLiteral("MisEiska"), deal);
    // The print handlers read these two switches, not the check boxes, so a report keeps the
    // choice it was built with.
    m_showMugash = d.CheckBox2->isChecked();
    m_orderDiffers = d.CheckBox4->isChecked();
    // Needed on each build: AllSums is cleared nowhere else, and a repeated build would otherwise
    // add to the last run's total.
    MonSums = SpkSums = PrSums = AllSums = TPair();
    Query->Close();
    Query->SQL.Assign(Sql(c.Where()));
    c.ApplyTo(*Query);
    Query->Open();
    for (const char *f : {"Kam", "KamTm"})
        Query->FieldByName(QLatin1String(f)).DisplayFormat = QStringLiteral("#,##0.000");
    for (const char *f : {"Prc", "Alut"})
        Query->FieldByName(QLatin1String(f)).DisplayFormat = QStringLiteral("#,##0.00");
    Query->FieldByName(QStringLiteral("Tar")).DisplayFormat = QStringLiteral("dd/mm/yy");
}

} // namespace Dunra

/*
 * Prints a payment approval for the data module's current invoice: an amount per bookkeeping
 * resource, then sum, VAT and total, a remark and a signature area. The constructor prepares the
 * query and the bands; when a run starts, the report's BeforePrint clears Alut and OwnPage and
 * opens the query for the row Tb_Hm2 stands on. The header counts pages, each printed line adds to
 * Alut, and the summary turns that into totals. The handlers use labels found by name without a
 * null check, so names in layout and handlers must match.
 */
#include "HmHHRep2.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/RowValues.h"

#include "business/CustomerNumber.h"
#include "business/ProjectLookups.h"
#include "business/SupplierData.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/TextHelpers.h"
#include "platform/report/ReportItems.h"

namespace Dunra {

using namespace RowValues;

namespace {
constexpr double kTextH = 16;
QString money(double v)
{
    return FormatFloatPattern(QStringLiteral("#,##0.00"), v);
}
} // namespace

THmHHRep2::THmHHRep2(TDM &dm, QObject *owner) : TQuickRep(owner), m_dm(dm)
{
    RightToLeft = true;
    Font = QFont(QStringLiteral("Arial"), 9);
    Query = new TQuery(this);
    Query->DatabaseName = dm.DB->DatabaseName;
    Query->SessionName = dm.DB->SessionName;
    // The inner select works per invoice line and the outer one sums per bookkeeping resource, so
    // the grouping can use the plain column names. The left joins keep a line whose resource has
    // no bookkeeping code: COALESCE then takes the line's own Mash and the texts found through
    // MashMasad. A null factor counts as 1 in Kam.
    Query->SetSQL(QStringList{
        QStringLiteral("SELECT MashHH,TeurMashHH,YmMashHH,SUM(Kam) AS Kam,SUM(Alut) AS Alut,SUM(AlutMugash) AS AlutMugash,"
                       "SUM(AlutMugash-Alut) AS Kizuz FROM"),
        QStringLiteral("(SELECT COALESCE(b.MashHH,a.Mash) AS MashHH,COALESCE(c.Teur,b.Teur) AS TeurMashHH,"
                       "COALESCE(d.Teur,e.Teur) AS YmMashHH,"),
        QStringLiteral(" COALESCE(a.ForcedKam,CASE WHEN COALESCE(a.Kam,0)<COALESCE(a.KamMugash,0) THEN COALESCE(a.Kam,0) "
                       "ELSE COALESCE(a.KamMugash,0) END)*COALESCE(a.Fac,1)*COALESCE(b.Fac,1) AS Kam,"),
        QStringLiteral(" (a.Kam*a.Prc) AS Alut,(a.KamMugash*a.PrcMugash) AS AlutMugash"),
        QStringLiteral(" FROM HmDet a LEFT OUTER JOIN MashMasad b ON (a.Mash=b.Mash)"),
        QStringLiteral(" LEFT OUTER JOIN MashHH c ON (b.MashHH=c.Cod)"),
        QStringLiteral(" LEFT OUTER JOIN YmMasad d ON (c.Ym=d.Ym) LEFT OUTER JOIN YmMasad e ON (b.Ym=e.Ym)"),
        QStringLiteral(" WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Hm=:Hm) x"),
        QStringLiteral("GROUP BY MashHH,TeurMashHH,YmMashHH"),
        QStringLiteral("ORDER BY MashHH")});
    SetDataSet(Query);
    build();
}

void THmHHRep2::build()
{
    const double bw = BandWidth();
    auto add = [](TQRBand &band, const QString &name, double left, double top, double width) -> TQRLabel & {
        auto &l = band.Add<TQRLabel>(name);
        l.Left = left;
        l.Top = top;
        l.Width = width;
        l.Height = kTextH;
        l.RightToLeft = true;
        l.Alignment = Qt::AlignRight;
        return l;
    };
    // With height 0 and no items the title shows nothing itself; it is there to force a new page,
    // so the approval starts on its own sheet.
    auto &title = AddBand(TQRBandType::rbTitle, QStringLiteral("TitleBand1"));
    title.Height = 0;
    title.ForceNewPage = true;

    auto &header = AddBand(TQRBandType::rbPageHeader, QStringLiteral("PageHeaderBand1"));
    double y = 0;
    for (const char *name : {"Company", "HmText", "TarText", "SpkText", "WorkMom", "MoedTash", "Pkuda", "PrintDate", "Page"}) {
        add(header, QLatin1String(name), 0, y, bw);
        y += kTextH;
    }
    const double w = bw / 5;
    // The C_ prefix marks a column title. The line's cell has the same name without it, so the
    // detail loop skips two characters: C_Alut gives Alut. A name added here needs that prefix.
    const char *cols[][2] = {{"C_Pr", "פרויקט"}, {"C_MashHH", "כרטיס הנהח\"ש"}, {"C_Teur", "תאור"}, {"C_Ym", "י\"מ"}, {"C_Alut", "סכום"}};
    for (int c = 0; c < 5; ++c)
        add(header, QLatin1String(cols[c][0]), c * w, y, w).Caption = QString::fromUtf8(cols[c][1]);
    header.Height = y + kTextH + 4;
    // Runs for each page header, so OwnPage counts this report's own pages: after the reset to 0
    // the first header prints 1. The band is captured by reference and must outlive the handler.
    header.BeforePrint = [this, &header](TQRBand &, bool &) {
        TDataSet &hm = *m_dm.Tb_Hm2;
        auto set = [&header](const char *name, const QString &text) {
            static_cast<TQRLabel *>(header.FindItem(QLatin1String(name)))->Caption = text;
        };
        ++OwnPage;
        const int spk = I(hm, "Spk");
        set("Company", GetSetupValue(m_dm.DB, QStringLiteral("Name")).toString());
        set("HmText", QStringLiteral("אישור תשלום לחשבונית מס' ") + S(hm, "Hm"));
        set("TarText", QStringLiteral("מתאריך ") + F(hm, "Tar").AsDateTime().date().toString(QStringLiteral("dd/MM/yyyy")));
        set("SpkText", QStringLiteral("ספק ") + GetSpkHHCode(m_dm.DB, spk, S(hm, "Pr")) + QStringLiteral(" - ") + S(hm, "LookSpk"));
        set("WorkMom", QStringLiteral("חודש ביצוע ") + MonthYearShortStr(F(hm, "WorkMom").Value()));
        set("MoedTash", QStringLiteral("מועד תשלום ") + F(hm, "MoedTash").AsDateTime().date().toString(QStringLiteral("dd/MM/yyyy")));
        set("Pkuda", QStringLiteral("מס' פקודה"));
        set("PrintDate", QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
        set("Page", QString::number(OwnPage));
    };

    auto &detail = AddBand(TQRBandType::rbDetail, QStringLiteral("DetailBand1"));
    detail.Height = kTextH + 2;
    for (int c = 0; c < 5; ++c)
        add(detail, QLatin1String(cols[c][0] + 2), c * w, 0, w);
    detail.BeforePrint = [this, &detail](TQRBand &, bool &) {
        auto set = [&detail](const char *name, const QString &text) {
            static_cast<TQRLabel *>(detail.FindItem(QLatin1String(name)))->Caption = text;
        };
        const QString mash = Query->FieldByName(QStringLiteral("MashHH")).AsString();
        set("Pr", S(*m_dm.Tb_Hm2, "LookPr"));
        set("MashHH", BuildSpkAccountCode(m_dm.DB, I(*m_dm.Tb_Hm2, "Spk"), GetCustomerNumber(m_dm.DB), mash,
                                          S(*m_dm.Tb_Hm2, "Pr")));
        set("Teur", Query->FieldByName(QStringLiteral("TeurMashHH")).AsString());
        set("Ym", Query->FieldByName(QStringLiteral("YmMashHH")).AsString());
        set("Alut", money(Query->FieldByName(QStringLiteral("Alut")).AsFloat()));
    };
    // Adding after printing, and only when printed is true, keeps a line that did not print out of
    // the totals.
    detail.AfterPrint = [this](TQRBand &, bool printed) {
        if (printed)
            Alut += Query->FieldByName(QStringLiteral("Alut")).AsFloat();
    };

    auto &summary = AddBand(TQRBandType::rbSummary, QStringLiteral("SummaryBand1"));
    double sy = 0;
    for (const char *name : {"SumLabel", "VatLabel", "TotLabel"}) {
        add(summary, QLatin1String(name), 0, sy, 3 * w);
        // Chopping the five letters of Label turns SumLabel into Sum, the name the summary handler
        // looks up. At 4 * w the amount stands under the line's Alut cell.
        add(summary, QLatin1String(name).chopped(5), 4 * w, sy, w);
        sy += kTextH;
    }
    auto &rem = add(summary, QStringLiteral("Rem"), 0, sy, bw);
    rem.AutoStretch = true;
    sy += 2 * kTextH;
    add(summary, QStringLiteral("Manager"), 0, sy, 2 * w).Caption = QStringLiteral("מנהל פרויקט");
    add(summary, QStringLiteral("Purchasing"), 3 * w, sy, 2 * w).Caption = QStringLiteral("מנהל רכש");
    add(summary, QStringLiteral("SignLine"), 0, sy + kTextH, 2 * w).Caption = QStringLiteral("______________");
    // Shares its left and top with SignLine, so the two must not show together; the summary
    // handler enables one or the other.
    add(summary, QStringLiteral("Approver"), 0, sy + kTextH, 3 * w);
    summary.Height = sy + 2 * kTextH + 4;
    summary.BeforePrint = [this, &summary](TQRBand &, bool &) {
        TDataSet &hm = *m_dm.Tb_Hm2;
        auto item = [&summary](const char *name) { return static_cast<TQRLabel *>(summary.FindItem(QLatin1String(name))); };
        const double v = D(hm, "AhuzMam");
        // Rounding the sum before taking VAT makes the printed figures add up: 1000.55 at 18
        // percent gives 180.099, printed as 180.10, and a total of 1180.65.
        const double s = RoundTo(2, Alut);
        const double vat = RoundTo(2, v * s / 100);
        item("SumLabel")->Caption = QStringLiteral("סה\"כ");
        item("Sum")->Caption = money(s);
        item("VatLabel")->Caption = QStringLiteral("מע\"מ ") + FormatFloatPattern(QStringLiteral("0.##"), v) + QLatin1Char('%');
        item("Vat")->Caption = money(vat);
        item("TotLabel")->Caption = QStringLiteral("סה\"כ כולל מע\"מ");
        item("Tot")->Caption = money(RoundTo(2, vat + s));
        item("VatLabel")->Enabled = v != 0;
        item("TotLabel")->Enabled = v != 0;
        const QString rem = S(hm, "Rem");
        // A remark of blanks alone prints nothing; a real one gets a line break before and after
        // it.
        item("Rem")->Caption = rem.trimmed().isEmpty() ? QString() : QString(QLatin1Char('\n') + rem + QLatin1Char('\n'));
        // A filled TarEishur counts as approved: the approver's name then replaces the signature
        // line and the Manager caption.
        const bool approved = !IsNull(hm, "TarEishur");
        item("Approver")->Enabled = approved;
        item("Approver")->Caption = QStringLiteral("אושר ע\"י: ") + UserFullNameOrName(m_dm.DB, S(hm, "UserMeasher"));
        item("SignLine")->Enabled = !approved;
        item("Manager")->Enabled = !approved;
    };
    // Resetting here lets the same report object run again without carrying over amounts or page
    // numbers. The query is closed before binding so that Open uses the key of the current
    // invoice.
    BeforePrint = [this](TQuickRep &, bool &) {
        Alut = 0;
        OwnPage = 0;
        Query->Close();
        Query->ParamByName(QStringLiteral("Pr")).SetAsString(S(*m_dm.Tb_Hm2, "Pr"));
        Query->ParamByName(QStringLiteral("Spk")).SetAsInteger(I(*m_dm.Tb_Hm2, "Spk"));
        Query->ParamByName(QStringLiteral("Hm")).SetAsString(S(*m_dm.Tb_Hm2, "Hm"));
        Query->Open();
    };
}

} // namespace Dunra

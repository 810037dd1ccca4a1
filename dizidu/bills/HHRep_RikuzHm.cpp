/*
 * Prints a list of invoices with submitted, offset, approved, VAT and total amounts, and a closing
 * line with their sums. The Col enum drives the layout: fields, captions, widths and sums are all
 * indexed by it. PreparePage skips the page when there is nothing to list, and otherwise has the
 * SQL compute the amounts per invoice. Each printed row is added to m_sums, which the summary band
 * reads at the end, so the sums must be cleared before every run.
 */
#include "HHRep_RikuzHm.h"

#include "Bills.h"
#include "HHRep_Perut.h"
#include "HHctrl.h"

#include "business/BoundSelect.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/ReportHelpers.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "platform/report/ReportItems.h"

namespace {

// Reading order from the start edge.
enum Col { cHm, cMon, cMugash, cKizuz, cMeushar, cMam, cTot, cCount };
// This array and the three after it follow the order of Col; a new column needs an entry in each
// of them. The names are also the field names of the query and the suffixes of the item names.
const char *const kFields[cCount] = {"Hm", "Mon", "AlutMugash", "Kizuz", "AlutMeushar", "Mam", "Tot"};
const char *const kHebrew[cCount] = {"חשבונית\nמס'", "חודש", "מוגש", "קיזוז", "מאושר", "מע\"מ", "סה\"כ"};
const char *const kEnglish[cCount] = {"Invoice\nNo.", "Month", "Demanded", "Offset", "Approved", "VAT", "Total"};
const double kWidths[cCount] = {120, 70, 140, 140, 140, 120, 140};
const double kHead = 34;

// Sum of the widths before column c: colLeft(cMugash) is 120 + 70 = 190. Passing cCount would give
// the full width of the table.
double colLeft(int c)
{
    double x = 0;
    for (int k = 0; k < c; ++k)
        x += kWidths[k];
    return x;
}

} // namespace

THHRep_RikuzHm::THHRep_RikuzHm(TDM &dm, QObject *owner)
    : TBillReportPage(dm, QStringLiteral("HHRep_RikuzHm"), owner), m_query(NewQueryOnConnection(&RequireConnection(dm.DB)))
{
    m_query->SetName(QStringLiteral("Query"));
    SetDataSet(m_query.get());
    const double w = BandWidth();
    // Both bands carry the page heading, so unlike a bare continuation strip the repeated one also
    // needs 24 above its column headings.
    auto heading = [w](TQRBand &band, const QString &name) {
        auto &l = band.Add<TQRLabel>(name);
        l.Caption = QStringLiteral("רכוז חשבוניות");
        l.Left = 0;
        l.Width = w;
        l.Height = 22;
        l.RightToLeft = true;
        l.Alignment = Qt::AlignHCenter;
        l.SetFont(QFont(QStringLiteral("Tahoma"), 12, QFont::Bold));
        return &l;
    };
    TitleBand1->Height = 24 + kHead;
    HeadingLabel = heading(*TitleBand1, QStringLiteral("HeadingLabel"));
    buildHeadings(*TitleBand1);
    ChildBand1->Height = 24 + kHead;
    RepeatedHeadingLabel = heading(*ChildBand1, QStringLiteral("RepeatedHeadingLabel"));
    buildHeadings(*ChildBand1);

    TQRBand &detail = AddBand(TQRBandType::rbDetail, QStringLiteral("DetailBand"));
    detail.Height = 17;
    for (int c = 0; c < cCount; ++c) {
        auto &t = detail.Add<TQRDBText>(QStringLiteral("Inv") + QLatin1String(kFields[c]));
        t.DataField = QLatin1String(kFields[c]);
        t.Left = colLeft(c);
        t.Width = kWidths[c];
        t.Height = detail.Height;
        t.Frame.All(true);
        // The invoice number and the month are centred, and the amounts from cMugash on are
        // aligned right.
        t.Alignment = c <= cMon ? Qt::AlignHCenter : Qt::AlignRight;
        t.KeepAlignmentWhenMirrored = true;
    }
    // Replaces the field's own text with a short month and year, taken from the raw value.
    static_cast<TQRDBText *>(detail.FindItem(QStringLiteral("InvMon")))->OnPrint = [this](TQRCustomLabel &, QString &v) {
        v = MonthYearShortStr(m_query->FieldByName(QStringLiteral("Mon")).Value());
    };
    // Rows that were not printed are left out of the sums and nulls count as 0. The sums are
    // indexed by Col, so the entries for cHm and cMon are never added to.
    detail.AfterPrint = [this](TQRBand &, bool printed) {
        if (!printed)
            return;
        for (int c = cMugash; c < cCount; ++c) {
            TField &f = m_query->FieldByName(QLatin1String(kFields[c]));
            m_sums[c] += f.IsNull() ? 0 : f.AsFloat();
        }
    };
    TQRBand &summary = AddBand(TQRBandType::rbSummary, QStringLiteral("SummaryBand1"));
    summary.Height = 18;
    auto &caption = summary.Add<TQRLabel>(QStringLiteral("InvSumCaption"));
    caption.Caption = QStringLiteral("סה\"כ");
    caption.Left = 0;
    // The caption spans the two columns that have no sum, 190 wide, so the first sum lands exactly
    // under cMugash.
    caption.Width = colLeft(cMugash);
    caption.Height = 18;
    caption.RightToLeft = true;
    caption.Frame.All(true);
    caption.SetFont(QFont(QStringLiteral("Tahoma"), 10, QFont::Bold));
    for (int c = cMugash; c < cCount; ++c) {
        auto &l = summary.Add<TQRLabel>(QStringLiteral("InvSum") + QLatin1String(kFields[c]));
        l.Left = colLeft(c);
        l.Width = kWidths[c];
        l.Height = 18;
        l.Frame.All(true);
        l.Alignment = Qt::AlignRight;
        l.KeepAlignmentWhenMirrored = true;
        l.SetFont(QFont(QStringLiteral("Tahoma"), 10, QFont::Bold));
        // Runs when the summary prints, after the rows have been added; c is copied because the
        // loop variable no longer exists then.
        l.OnPrint = [this, c](TQRCustomLabel &, QString &v) { v = FormatFloatPattern(DM().AmountFormat(), m_sums[c]); };
    }
    // SetEnglishCaptions reaches the total's caption through SummaryBand, so the band has to be
    // registered here.
    SetSummaryBand(&summary);
}

THHRep_RikuzHm::~THHRep_RikuzHm() = default;

// Used for both bands, with the same item names in each. The fixed top of 24 relies on both having
// the heading line above.
void THHRep_RikuzHm::buildHeadings(TQRBand &band)
{
    for (int c = 0; c < cCount; ++c) {
        auto &l = band.Add<TQRLabel>(QStringLiteral("Head") + QLatin1String(kFields[c]));
        l.Caption = QString::fromUtf8(kHebrew[c]);
        l.Left = colLeft(c);
        l.Width = kWidths[c];
        l.Top = 24;
        l.Height = kHead;
        l.RightToLeft = true;
        l.Alignment = Qt::AlignHCenter;
        l.Color = Qt::lightGray;
        l.Frame.All(true);
    }
}

void THHRep_RikuzHm::SetEnglishCaptions()
{
    HeadingLabel->Caption = RepeatedHeadingLabel->Caption = QStringLiteral("Invoices Summary");
    // The headings repeated on later sheets are English; those under the
    // title keep their Hebrew, as the page was designed.
    for (int c = 0; c < cCount; ++c)
        static_cast<TQRLabel *>(ChildBand1->FindItem(QStringLiteral("Head") + QLatin1String(kFields[c])))->Caption =
            QLatin1String(kEnglish[c]);
    static_cast<TQRLabel *>(SummaryBand->FindItem(QStringLiteral("InvSumCaption")))->Caption = QStringLiteral("Total");
}

// Prepares one run: clears the sums, checks that there are invoices, then opens the list. As an
// example of the SQL, a line with Kam 8, KamMugash 10, Prc 50, PrcMugash 45 and nothing forced is
// submitted at 450 and approved at 8 * 45 = 360, an offset of 90; at 10 percent VAT that adds 36,
// for a total of 396. A forced value of 0 counts as set, because COALESCE passes over nulls only.
// The inner join leaves out invoices that have no HmDet lines.
void THHRep_RikuzHm::PreparePage()
{
    for (double &s : m_sums)
        s = 0;
    // Done before either early return, so a skipped page holds no rows from a previous bill.
    m_query->Close();
    TDM &dm = DM();
    const int num = CurrentText(dm.Tb_HH, "Num").toInt();
    const QString pr = CurrentText(dm.Tb_HH, "Pr");
    // Tested before the code is fetched, since the invoices are looked up by that code.
    if (dm.ContractHasNoContractor(num)) {
        SkipPage = true;
        return;
    }
    const int spk = dm.Bills->BillKblCode(num);
    const TBinds key{{QStringLiteral("Pr"), pr}, {QStringLiteral("Spk"), spk}};
    // Only asks whether one invoice exists for this project and code; without any, the page is
    // skipped rather than printed as an empty table.
    if (!SelectFindsRow(dm.DB, QStringLiteral("SELECT Hm FROM Hm WHERE Pr=:Pr AND Spk=:Spk LIMIT 1"), key)) {
        SkipPage = true;
        return;
    }
    KeepLogoMargin();
    // Approved per line: the forced quantity and price when set, else the
    // smaller of the recorded and the submitted one; nulls read as 0.
    m_query->SQL.Assign(
        {QStringLiteral("SELECT x.*,x.AlutMugash-x.AlutMeushar as Kizuz,COALESCE(x.AhuzMam,0)*x.AlutMeushar/100 as Mam,"
                        "x.AlutMeushar+COALESCE(x.AhuzMam,0)*x.AlutMeushar/100 as Tot FROM"),
         QStringLiteral("(SELECT b.Hm,MAX(b.WorkMom) as Mon,MAX(b.AhuzMam) as AhuzMam,"
                        "SUM(COALESCE(a.KamMugash,0)*COALESCE(a.PrcMugash,0)) as AlutMugash"),
         QStringLiteral("       ,SUM(COALESCE(a.ForcedKam,LEAST(COALESCE(a.Kam,0),COALESCE(a.KamMugash,0)))*"
                        "COALESCE(a.ForcedPrc,LEAST(COALESCE(a.Prc,0),COALESCE(a.PrcMugash,0)))) as AlutMeushar"),
         QStringLiteral("             FROM"), QStringLiteral("	HmDet a"), QStringLiteral("INNER JOIN"), QStringLiteral("	Hm b"),
         QStringLiteral("ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Hm=b.Hm)"), QStringLiteral("WHERE b.Spk=:Spk AND b.Pr=:Pr"),
         QStringLiteral("GROUP BY b.Hm) x"), QStringLiteral("ORDER BY x.Mon DESC,x.Hm")});
    // The same two keys as in the check above, so the list covers the invoices that check looked
    // for.
    m_query->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
    m_query->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    m_query->Open();
    // The fields are formatted once the query is open. The summary applies the same AmountFormat
    // to its sums, which keeps rows and totals alike.
    for (int c = cMugash; c < cCount; ++c)
        m_query->FieldByName(QLatin1String(kFields[c])).DisplayFormat = dm.AmountFormat();
}

void THHRep_RikuzHm::Attach(THHctrl &ctrl)
{
    // HHRep_Perut is read through ctrl at each call, so ctrl must stay alive for as long as the
    // page may print.
    FillTitles = [&ctrl](TQRLabel *a, TQRLabel *b, TQRLabel *c, TQRLabel *d) { ctrl.HHRep_Perut->FillPageTitles(a, b, c, d); };
    ctrl.RegisterPage(objectName(), this);
}

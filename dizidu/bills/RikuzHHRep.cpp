/*
 * Lays out and fills a table report of bills, one line per bill, with a totals line at the end.
 * The column enum drives it all: it indexes the field names, widths and captions, and the field
 * names in turn form the item names by which cells and headings are found again. The bands are
 * built once in the constructor, and their handlers read the current row of m_bills while
 * printing. PreparePage clears the totals and sets titles and number formats before a run; the
 * detail band then adds to m_sums, which the summary labels read last.
 */
#include "RikuzHHRep.h"

#include "Bills.h"

#include "business/BoundSelect.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MddLib.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ReportHelpers.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/report/ReportItems.h"

#include <QDate>

namespace {

// Reading order from the start edge.
enum Col {
    // Each value is an index into the four arrays below, so a new column needs an entry at the
    // same place in all of them. The run from cNotHarig to cTotMiztaber must stay unbroken, as the
    // summary labels and the amount format loop over it, and cRem must stay last, since it takes
    // the width the others leave.
    cNum, cWorkMon, cMonHazmada, cMddVal, cNotHarig, cNotHarigMon, cHarigWithHit, cForHit, cAhuzHit, cHit,
    cHarigSofi, cMik, cEikavon, cHaf, cTotMiztaber, cSofi, cRem, cCount
};
// Also part of the item names: "Hh", "Head" and "Sum" are put before them, and the items are
// looked up by the same names.
const char *const kFields[cCount] = {"Num", "WorkMon", "MonHazmada", "MddVal", "NotHarig", "NotHarig_Mon",
                                     "BtzBasisHarigWithHit_Mon", "ForHit_Mon", "AhuzHit_Mon", "Hit_Mon",
                                     "BtzBasisHarigSofi_Mon", "Mik_Mon", "Eikavon_Mon", "Haf_Mon", "TotMiztaber_Mon",
                                     "Sofi", "Rem"};
// The linkage month prints as a whole date where the index is not monthly;
// the amounts take nine digits and their thousands commas in the totals'
// bold type.
const double kWidths[cCount] = {38, 40, 54, 56, 70, 70, 70, 70, 44, 70, 70, 70, 70, 70, 74, 26, 0};
const char *const kHebrew[cCount] = {"חשבון\nמס'", "חודש", "הצמדה\nחודש", "מדד", "מצטבר", "בחשבון זה",
                                     "חריג עם התיקרות", "סה\"כ לחישוב התיקרות", "אחוז התיקרות", "התיקרות", "חריג סופי",
                                     "מקדמה", "עכבון", "הפחתות נוספות", "סה\"כ תשלום", "סופי", "הערות"};
// Read as Latin-1 in SetEnglishCaptions, unlike the Hebrew captions, which are read as UTF-8, so
// these texts must stay within Latin-1.
const char *const kEnglish[cCount] = {"Bill\nNo.", "Month", "Linkage\nMonth", "Index", "Aggregate", "This Bill",
                                      "Exceptional For Increase", "Total For Increase", "Increase %", "Increase Value",
                                      "Final Exceptional", "Advanced Payment", "Delay", "Other Reductions", "Total For Pay",
                                      "Final", "Remarks"};
// The columns the summary line adds.
bool summed(int c)
{
    // Covers indexes 5 to 14 without 8, nine columns in all. Index 4 is the running aggregate,
    // which already contains earlier bills, and adding up percents would mean nothing.
    return c >= cNotHarigMon && c <= cTotMiztaber && c != cAhuzHit;
}
// Height of the headings block. A column under the group heading gets half of it, 20, and the
// group the other half.
const double kHead = 40;

double colLeft(double w, int c)
{
    // Adds the widths of the columns before c: for cNotHarig 38 + 40 + 54 + 56 = 188.
    double x = 0;
    for (int k = 0; k < c; ++k)
        x += k == cRem ? 0 : kWidths[k];
    (void)w;
    return x;
}

double colWidth(double w, int c)
{
    // Remarks take what is left of the band. The fixed columns add up to 962, so the band must be
    // wider than that for remarks to have room.
    return c == cRem ? w - colLeft(w, cRem) : kWidths[c];
}

} // namespace

// The other constructor does the building; this one adds the logo handler, so a report made
// through the other with a name of its own does not get it.
TRikuzHHRep::TRikuzHHRep(TDM &dm, TDataSet *bills, QObject *owner) : TRikuzHHRep(dm, QStringLiteral("RikuzHHRep"), bills, owner)
{
    // The sub-project window's list keeps the project's logo without a flag.
    OnStartPage = [this](TQuickRep &) {
        if (StandAlone || LogoOn())
            DrawLogo();
    };
}

TRikuzHHRep::TRikuzHHRep(TDM &dm, const QString &name, TDataSet *bills, QObject *owner) : TBillReportPage(dm, name, owner)
{
    // Needs no data set yet, because the handlers it installs reach m_bills when they run and not
    // when they are created.
    build();
    SetBills(bills);
}

void TRikuzHHRep::SetBills(TDataSet *bills)
{
    // Both must point to the same data set: the report steps through its rows while the handlers
    // read values from m_bills.
    m_bills = bills;
    SetDataSet(bills);
}

void TRikuzHHRep::build()
{
    const double w = BandWidth();
    // 24 for the report heading plus the column headings under it. ChildBand1 carries a second
    // copy of the column headings without that strip.
    TitleBand1->Height = 24 + kHead;
    HeadingLabel = &TitleBand1->Add<TQRLabel>(QStringLiteral("HeadingLabel"));
    HeadingLabel->Caption = QStringLiteral("רכוז חשבונות");
    HeadingLabel->Left = 0;
    HeadingLabel->Width = w;
    HeadingLabel->Height = 22;
    HeadingLabel->RightToLeft = true;
    HeadingLabel->Alignment = Qt::AlignHCenter;
    HeadingLabel->SetFont(QFont(QStringLiteral("Tahoma"), 12, QFont::Bold));
    buildHeadings(*TitleBand1);
    ChildBand1->Height = kHead;
    buildHeadings(*ChildBand1);

    DetailBand = &AddBand(TQRBandType::rbDetail, QStringLiteral("DetailBand"));
    DetailBand->Height = 15;
    for (int c = 0; c < cCount; ++c) {
        auto &t = DetailBand->Add<TQRDBText>(QStringLiteral("Hh") + QLatin1String(kFields[c]));
        t.DataField = QLatin1String(kFields[c]);
        t.Left = colLeft(w, c);
        t.Width = colWidth(w, c);
        t.Height = DetailBand->Height;
        t.Frame.All(true);
        // Remarks grow in height to hold long text, while the other columns keep the line height
        // and shrink their type.
        t.AutoStretch = c == cRem;
        t.RightToLeft = c == cRem;
        // Seventeen columns across the sheet: the amounts in a small type,
        // smaller still where a value is wider than its column (never cut).
        t.SetFont(QFont(QStringLiteral("Tahoma"), 7));
        t.ShrinkToFit = c != cRem;
        // The comma puts both assignments under the if, so the remarks cell keeps its default
        // alignment. The second one holds the chosen side when the page is mirrored.
        if (c != cRem)
            t.Alignment = c == cNum || c == cSofi ? Qt::AlignHCenter : Qt::AlignRight, t.KeepAlignmentWhenMirrored = true;
    }
    // Finds a cell by the name given in the loop above. The cast is unchecked, so the handlers
    // have to be attached after that loop.
    auto item = [this](int c) { return static_cast<TQRDBText *>(DetailBand->FindItem(QStringLiteral("Hh") + QLatin1String(kFields[c]))); };
    item(cNum)->OnPrint = [this](TQRCustomLabel &, QString &v) {
        // The advances line has number 0.
        if (m_bills->FieldByName(QStringLiteral("Num")).AsInteger() == 0)
            v = LangText("Advance", "מקדמה");
    };
    item(cWorkMon)->OnPrint = [this](TQRCustomLabel &, QString &v) {
        v = MonthYearShortStr(m_bills->FieldByName(QStringLiteral("WorkMon")).Value());
    };
    item(cMonHazmada)->OnPrint = [this](TQRCustomLabel &, QString &v) {
        // A missing linkage date prints nothing. Otherwise the current contract's index decides:
        // month and year for a monthly one, the full day for others.
        const QVariant at = m_bills->FieldByName(QStringLiteral("MonHazmada")).Value();
        if (!at.isValid() || at.isNull())
            v.clear();
        else if (IsMonthlyIndex(DM().DB, CurrentText(DM().Tb_Tpr, "Hoz_Mdd").toInt()))
            v = MonthYearShortStr(at);
        else
            v = at.toDateTime().toString(QStringLiteral("dd/MM/yyyy"));
    };
    item(cSofi)->OnPrint = [this](TQRCustomLabel &, QString &v) {
        TField &f = m_bills->FieldByName(QStringLiteral("Sofi"));
        // Null and zero both print a blank, any other number a plus sign.
        v = !f.IsNull() && f.AsInteger() != 0 ? QStringLiteral("+") : QStringLiteral(" ");
    };
    item(cRem)->OnPrint = [this](TQRCustomLabel &, QString &v) {
        // The column printed is the one RemField names at print time, which overrides the
        // DataField set above. If the data set lacks it, the cell is empty.
        TField *f = m_bills->FindField(RemField);
        v = f ? f->AsString() : QString();
    };
    DetailBand->AfterPrint = [this](TQRBand &, bool printed) {
        // Only lines that were really printed enter the totals.
        if (!printed)
            return;
        for (int c = 0; c < cCount; ++c)
            if (summed(c)) {
                // A column the data set lacks, or a null value, adds nothing: amounts of 100, null
                // and 250 give 350.
                TField *f = m_bills->FindField(QLatin1String(kFields[c]));
                m_sums[c] += f && !f->IsNull() ? f->AsFloat() : 0;
            }
    };
    TQRBand &summary = AddBand(TQRBandType::rbSummary, QStringLiteral("SummaryBand1"));
    summary.Height = 18;
    auto &caption = summary.Add<TQRLabel>(QStringLiteral("SummaryCaption"));
    caption.Caption = QStringLiteral("סה\"כ");
    caption.Left = 0;
    // Spans the four columns before the first amount, 188 wide, so the totals start right under
    // their columns.
    caption.Width = colLeft(w, cNotHarig);
    caption.Height = 18;
    caption.RightToLeft = true;
    caption.Frame.All(true);
    caption.SetFont(QFont(QStringLiteral("Tahoma"), 7, QFont::Bold));
    // Every column in the run gets a framed label so the line has no holes; the ones not summed
    // stay empty. The handlers take the column by value and read m_sums when the label prints,
    // after the bill lines have been added.
    for (int c = cNotHarig; c <= cTotMiztaber; ++c) {
        auto &l = summary.Add<TQRLabel>(QStringLiteral("Sum") + QLatin1String(kFields[c]));
        l.Left = colLeft(w, c);
        l.Width = kWidths[c];
        l.Height = 18;
        l.Frame.All(true);
        l.Alignment = Qt::AlignRight;
        l.KeepAlignmentWhenMirrored = true;
        l.SetFont(QFont(QStringLiteral("Tahoma"), 7, QFont::Bold));
        l.ShrinkToFit = true;
        // No total under the cumulative execution and the percent.
        if (summed(c))
            l.OnPrint = [this, c](TQRCustomLabel &, QString &v) { v = FormatFloatPattern(DM().AmountFormat(), m_sums[c]); };
    }
    // Registers the band as the report's summary; SetEnglishCaptions later reaches the caption
    // through SummaryBand.
    SetSummaryBand(&summary);
}

void TRikuzHHRep::buildHeadings(TQRBand &band)
{
    const double w = BandWidth();
    // On the title band the headings start below the report's own heading; on the other band they
    // start at the top.
    const double top = band.BandType() == TQRBandType::rbTitle ? 24 : 0;
    auto head = [&](const QString &n, const QString &caption, double left, double width, double t, double h) {
        auto &l = band.Add<TQRLabel>(n);
        l.Caption = caption;
        l.Left = left;
        l.Width = width;
        l.Top = top + t;
        l.Height = h;
        l.RightToLeft = true;
        l.Alignment = Qt::AlignHCenter;
        l.Color = Qt::lightGray;
        l.Frame.All(true);
        l.SetFont(QFont(QStringLiteral("Tahoma"), 7));
    };
    // One box over the two columns of regular execution, 140 wide, in the upper half of the
    // headings.
    head(QStringLiteral("HeadNotHarigGroup"), QStringLiteral("ביצוע ללא חריגים"), colLeft(w, cNotHarig),
         kWidths[cNotHarig] + kWidths[cNotHarigMon], 0, kHead / 2);
    for (int c = 0; c < cCount; ++c) {
        // These two sit under the group box. On the title band they start at 24 + 20 = 44 and end
        // at 64, the height of the band; the other headings fill the full 40 from 24.
        const bool under = c == cNotHarig || c == cNotHarigMon;
        head(QStringLiteral("Head") + QLatin1String(kFields[c]), QString::fromUtf8(kHebrew[c]), colLeft(w, c), colWidth(w, c),
             under ? kHead / 2 : 0, under ? kHead / 2 : kHead);
    }
}

void TRikuzHHRep::SetEnglishCaptions()
{
    // PreparePage sets this caption again for each run, so the text given here does not outlast
    // it; the column captions below do.
    HeadingLabel->Caption = QStringLiteral("Bills Summary");
    // The headings exist in two bands and both copies must change. The lookups are unchecked and
    // rely on the names buildHeadings gave.
    for (TQRBand *b : {TitleBand1, ChildBand1}) {
        for (int c = 0; c < cCount; ++c)
            static_cast<TQRLabel *>(b->FindItem(QStringLiteral("Head") + QLatin1String(kFields[c])))->Caption =
                QLatin1String(kEnglish[c]);
        static_cast<TQRLabel *>(b->FindItem(QStringLiteral("HeadNotHarigGroup")))->Caption =
            QStringLiteral("Completion Without exceptions");
    }
    static_cast<TQRLabel *>(SummaryBand->FindItem(QStringLiteral("SummaryCaption")))->Caption = QStringLiteral("Total");
}

void TRikuzHHRep::fillStandAloneTitles()
{
    TDM &dm = DM();
    // The current bill's number, or 0 when its text is no number; it is used to ask for the
    // contractor's and the contract's names. dm.Bills must be set before a stand-alone print.
    const int num = CurrentText(dm.Tb_HH, "Num").toInt();
    const QString pr = CurrentText(dm.Tb_Tpr, "Pr"), tpr = CurrentText(dm.Tb_Tpr, "Tpr");
    aTarHadpasa->Caption = LangText("Print Date: ", "תאריך הדפסה: ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    aTarHafaka->Caption = QString();
    aKoteret1->Caption = LangText("Bills Summary For Contract", "רכוז חשבונות לתת פרויקט");
    // A PDF kept from the preview is named after the summary and its contract.
    ReportTitle = LangText("Bills Summary ", "רכוז חשבונות ") + pr + QLatin1Char('-') + tpr;
    // The title stands in aKoteret1 here, so the label over the table is emptied to avoid printing
    // it twice.
    HeadingLabel->Caption = QString();
    // One caption of three lines, split by carriage returns: contractor, project and contract. The
    // project's description is read from Pr with the code passed as a bound parameter.
    aKoteret2->Caption =
        LangText("Contractor Name: ", "שם הקבלן: ") + dm.Bills->CurrentBillKblName(num) + QLatin1Char('\r')
        + LangText("Project: ", "פרויקט: ") + pr + QLatin1Char('-')
        + SelectBound(dm.DB, QStringLiteral("SELECT Teur FROM Pr WHERE Pr=:Pr"), QStringLiteral("Teur"), {{QStringLiteral("Pr"), pr}})
              .toString()
        + QLatin1Char('\r') + LangText("Contract: ", "תת פרויקט: ") + tpr + QLatin1Char('-') + dm.Bills->ContractTeur(num);
}

void TRikuzHHRep::formatFields()
{
    const QString amount = DM().AmountFormat();
    // Sets the format on the data set's own fields, so it stays there after the print. The loop
    // also reaches AhuzHit_Mon, which is why the percent format has to be set after it.
    for (int c = cNotHarig; c <= cTotMiztaber; ++c)
        if (TField *f = m_bills->FindField(QLatin1String(kFields[c])))
            f->DisplayFormat = amount;
    if (TField *f = m_bills->FindField(QStringLiteral("AhuzHit_Mon")))
        f->DisplayFormat = QStringLiteral("#,##0.00");
    // Four decimals, so an index of 1234.5 shows as 1,234.5000.
    if (TField *f = m_bills->FindField(QStringLiteral("MddVal")))
        f->DisplayFormat = QStringLiteral("#,##0.0000");
}

void TRikuzHHRep::PreparePage()
{
    // Without this a second run of the same report, such as a print after a preview, would add to
    // the first run's totals and show 700 in place of 350.
    for (double &s : m_sums)
        s = 0;
    if (StandAlone) {
        KeepLogoMargin();
        fillStandAloneTitles();
    } else {
        HeadingLabel->Caption = LangText("Bills Summary", "רכוז חשבונות");
    }
    // Runs on each print, as SetBills may have given the report another data set since the last
    // one.
    if (m_bills)
        formatFields();
}

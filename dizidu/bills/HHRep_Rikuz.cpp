/*
 * Prints the rows of the session table Contracts_Tmp_HH_Mdd_Rikuz, grouped by Mdd, with eight
 * amount columns and a bold sum line closing each group. The constructor lays out the bands and
 * installs the print hooks; PreparePage then decides whether the page prints, writes the percents
 * into the headings and opens the query. The hooks read the query's current record, so they depend
 * on that opening. m_sums links the bands: the detail band adds to it after each printed row, the
 * group footer shows it and then clears it.
 */
#include "HHRep_Rikuz.h"

#include "HHRep_Perut.h"
#include "HHctrl.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/MddLib.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/ReportHelpers.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "platform/report/ReportItems.h"

namespace {

// Reading order from the start edge: the kind, then the eight amounts.
const char *const kAmounts[8] = {"BtzBasis", "ForEikavon", "Eikavon", "ForMik", "Mik", "ForHaf", "Haf", "ForHit"};
const double kAmountWidth = 112;
const double kHead = 18;

// The amount columns are packed against the far edge of the band. With eight columns of 112,
// column 0 starts at bandWidth - 896 and column 7 at bandWidth - 112; what remains before column 0
// is the width of the kind column.
double amountLeft(double bandWidth, int k)
{
    return bandWidth - (8 - k) * kAmountWidth;
}

// Fifteen significant digits drop trailing zeros and binary rounding noise, so 5.0 gives "5" and
// 0.1 + 0.2 gives "0.3".
QString shortNumber(double v)
{
    return QString::number(v, 'g', 15);
}

// Common look of the heading and footer cells: framed and right to left. The caller adjusts the
// returned label further, as the footer does for its amounts.
TQRLabel &cell(TQRBand &band, const QString &name, double left, double width, double top, double height)
{
    auto &l = band.Add<TQRLabel>(name);
    l.Left = left;
    l.Width = width;
    l.Top = top;
    l.Height = height;
    l.RightToLeft = true;
    l.Frame.All(true);
    return l;
}

} // namespace

THHRep_Rikuz::THHRep_Rikuz(TDM &dm, QObject *owner)
    : TBillReportPage(dm, QStringLiteral("HHRep_Rikuz"), owner), m_query(NewQueryOnConnection(&RequireConnection(dm.DB)))
{
    // The group expression below refers to the data set by this name, as Query.Mdd, so the two
    // must change together.
    m_query->SetName(QStringLiteral("Query"));
    LogoFlag = QStringLiteral("ctHH_Logo_Rikuz");
    SetDataSet(m_query.get());
    const double w = BandWidth();
    // 24 for the title line and three heading rows of 18, 78 in all. The continuation band below
    // has no title line and takes only the 54 of the headings.
    TitleBand1->Height = 24 + 3 * kHead;
    TitleLabel = &TitleBand1->Add<TQRLabel>(QStringLiteral("TitleLabel"));
    TitleLabel->Caption = QStringLiteral("ריכוז");
    TitleLabel->Left = 0;
    TitleLabel->Width = w;
    TitleLabel->Height = 22;
    TitleLabel->RightToLeft = true;
    TitleLabel->Alignment = Qt::AlignRight;
    TitleLabel->KeepAlignmentWhenMirrored = true;
    TitleLabel->SetFont(QFont(QStringLiteral("Tahoma"), 12, QFont::Bold));
    buildHeadings(*TitleBand1);
    ChildBand1->Height = 3 * kHead;
    buildHeadings(*ChildBand1);

    MddGroup = &AddBand(TQRBandType::rbGroupHeader, QStringLiteral("QRGroup1"));
    // A group ends when Mdd changes from one row to the next, which is why PreparePage sorts by
    // Mdd first.
    MddGroup->Expression = QStringLiteral("Query.Mdd");
    MddGroup->Height = 20;
    auto &heading = MddGroup->Add<TQRLabel>(QStringLiteral("MddCaption"));
    heading.Left = 0;
    heading.Width = w;
    heading.Top = 2;
    heading.RightToLeft = true;
    heading.SetFont(QFont(QStringLiteral("Tahoma"), 10, QFont::Bold));
    // An Mdd of "*" marks the rows that carry no index; other values are read as an index number
    // and shown with their description. The text is trimmed first so that padding cannot defeat
    // the comparison.
    heading.OnPrint = [this](TQRCustomLabel &, QString &v) {
        const QString mdd = m_query->FieldByName(QStringLiteral("Mdd")).AsString().trimmed();
        if (mdd == QLatin1String("*"))
            v = LangText("Without Price Increase", "ללא התיקרות");
        else
            v = LangText("Index: ", "מדד: ") + mdd + QStringLiteral(" - ") + IndexDescription(DM().DB, mdd.toInt());
    };
    // Keeps a group heading together with at least two rows: 20 + 2 * 17 = 54 of free height is
    // asked for. DetailBand is created only below, but the hook reads it through this when the
    // band prints, by which time it is set.
    MddGroup->BeforePrint = [this](TQRBand &b, bool &) { NewPageIfNoRoom(this, b.Height + 2 * DetailBand->Height); };

    DetailBand = &AddBand(TQRBandType::rbDetail, QStringLiteral("DetailBand"));
    DetailBand->Height = 17;
    auto &sug = DetailBand->Add<TQRDBText>(QStringLiteral("Sug"));
    sug.DataField = QStringLiteral("Sug");
    sug.Left = 0;
    sug.Width = amountLeft(w, 0);
    sug.Height = DetailBand->Height;
    sug.RightToLeft = true;
    sug.Frame.All(true);
    // The field holds the kind's number; its caption is substituted at print time.
    sug.OnPrint = [this](TQRCustomLabel &, QString &v) {
        v = DM().ItemKindCaption(m_query->FieldByName(QStringLiteral("Sug")).AsInteger());
    };
    for (int k = 0; k < 8; ++k) {
        auto &t = DetailBand->Add<TQRDBText>(QLatin1String(kAmounts[k]));
        t.DataField = QLatin1String(kAmounts[k]);
        t.Left = amountLeft(w, k);
        t.Width = kAmountWidth;
        t.Height = DetailBand->Height;
        t.Frame.All(true);
        t.Alignment = Qt::AlignRight;
        t.KeepAlignmentWhenMirrored = true;
    }
    // Only rows that were really printed enter the sums, and a null amount counts as 0.
    DetailBand->AfterPrint = [this](TQRBand &, bool printed) {
        if (!printed)
            return;
        for (int k = 0; k < 8; ++k) {
            TField &f = m_query->FieldByName(QLatin1String(kAmounts[k]));
            m_sums[k] += f.IsNull() ? 0 : f.AsFloat();
        }
    };
    MddFooter = &AddBand(TQRBandType::rbGroupFooter, QStringLiteral("QRBand1"));
    MddGroup->FooterBand = MddFooter;
    MddFooter->Height = 20;
    for (int k = 0; k < 8; ++k) {
        auto &l = cell(*MddFooter, QStringLiteral("Sum") + QLatin1String(kAmounts[k]), amountLeft(w, k), kAmountWidth, 0, 20);
        // cell() sets right to left for Hebrew captions; the sums are numbers, so it is turned off
        // again.
        l.RightToLeft = false;
        l.Alignment = Qt::AlignRight;
        l.KeepAlignmentWhenMirrored = true;
        l.SetFont(QFont(QStringLiteral("Tahoma"), 10, QFont::Bold));
        // k is captured by value because the loop variable is gone when the hook runs; the sum
        // itself is read through this at print time.
        l.OnPrint = [this, k](TQRCustomLabel &, QString &v) { v = FormatFloatPattern(DM().AmountFormat(), m_sums[k]); };
    }
    // Clearing must wait until the footer has shown the sums. Without it the next index would
    // start from the previous one's totals.
    MddFooter->AfterPrint = [this](TQRBand &, bool) {
        for (double &s : m_sums)
            s = 0;
    };
    OnStartPage = [this](TQuickRep &) { DrawLogoIfOn(); };
}

THHRep_Rikuz::~THHRep_Rikuz() = default;

// Called for the title band and the continuation band, which therefore hold items of the same
// names; later code looks them up per band. Columns 0 and 7 stand alone at full height, and the
// six between form three pairs, each under a shared heading.
void THHRep_Rikuz::buildHeadings(TQRBand &band)
{
    const double w = BandWidth();
    const double top = band.BandType() == TQRBandType::rbTitle ? 24 : 0;
    auto head = [&](const QString &n, const QString &caption, double left, double width, double t, double h) {
        auto &l = cell(band, n, left, width, top + t, h);
        l.Caption = caption;
        l.Alignment = Qt::AlignHCenter;
        l.Color = Qt::lightGray;
        return &l;
    };
    head(QStringLiteral("HeadSug"), QStringLiteral("סוג סעיף"), 0, amountLeft(w, 0), 0, 3 * kHead);
    head(QStringLiteral("HeadBtzBasis"), QStringLiteral("סה\"כ ביצוע במחירי בסיס"), amountLeft(w, 0), kAmountWidth, 0,
         3 * kHead);
    TQRLabel *groups[3];
    const char *const groupNames[3] = {"HeadEikavon", "HeadMik", "HeadHaf"};
    const char *const groupCaptions[3] = {"הפחתת עכבון", "הפחתה בגין מקדמה", " הפחתות נוספות"};
    const char *const forCaptions[3] = {"סה\"כ לחישוב", "סה\"כ לחשוב", "סה\"כ לחישוב"};
    for (int g = 0; g < 3; ++g) {
        // First column of the pair: g = 0, 1, 2 gives k = 1, 3, 5, the column the reduction is
        // computed from, with the reduction itself at k + 1.
        const int k = 1 + 2 * g;
        groups[g] = head(QLatin1String(groupNames[g]), QString::fromUtf8(groupCaptions[g]), amountLeft(w, k),
                         2 * kAmountWidth, 0, kHead);
        head(QStringLiteral("Head") + QLatin1String(kAmounts[k]), QString::fromUtf8(forCaptions[g]), amountLeft(w, k),
             kAmountWidth, kHead, 2 * kHead);
        head(QStringLiteral("Head") + QLatin1String(kAmounts[k + 1]), QStringLiteral("סה\"כ הפחתה"), amountLeft(w, k + 1),
             kAmountWidth, kHead, 2 * kHead);
    }
    head(QStringLiteral("HeadForHit"), QStringLiteral("סה\"כ מצטבר נושא התיקרות"), amountLeft(w, 7), kAmountWidth, 0,
         3 * kHead);
    // The members point at the title band's headings only; the copies on the continuation band
    // have to be found by name.
    if (band.BandType() == TQRBandType::rbTitle) {
        HeadEikavon = groups[0];
        HeadMik = groups[1];
        HeadHaf = groups[2];
    }
}

// The three paired headings are left out here because PreparePage writes them, percents included,
// through LangText.
void THHRep_Rikuz::SetEnglishCaptions()
{
    TitleLabel->Caption = QStringLiteral("Summary");
    for (TQRBand *b : {TitleBand1, ChildBand1}) {
        // The names must match those given in buildHeadings exactly, since the item found is used
        // at once.
        auto set = [b](const QString &n, const char *text) {
            static_cast<TQRLabel *>(b->FindItem(n))->Caption = QLatin1String(text);
        };
        set(QStringLiteral("HeadSug"), "Item Type");
        set(QStringLiteral("HeadBtzBasis"), "Total Completion Value In Base Price");
        // Odd columns hold the base of a reduction and even ones the reduction, for example 1 is
        // ForEikavon and 2 is Eikavon.
        for (int k = 1; k < 7; ++k)
            set(QStringLiteral("Head") + QLatin1String(kAmounts[k]), k % 2 ? "Total For Reduction" : "Reduction");
        set(QStringLiteral("HeadForHit"), "Aggregate For Increase");
    }
}

void THHRep_Rikuz::PreparePage()
{
    for (double &s : m_sums)
        s = 0;
    const int num = CurrentText(DM().Tb_HH, "Num").toInt();
    // Closed before the check below, so that a skipped page does not keep the rows of an earlier
    // run open.
    m_query->Close();
    if (!DM().IsIndexLinked(num)) {
        SkipPage = true;
        return;
    }
    const QString eikavon = shortNumber(DM().GetRetentionPct(num)), mik = shortNumber(DM().GetAdvanceReturnPct(num)),
                  haf = shortNumber(DM().GetDeductionsPct(num));
    // The order here must match names below. A retention of 5 gives "Reducing 5% Delay" in
    // English.
    const QString texts[3] = {LangText(QStringLiteral("Reducing ") + eikavon + QStringLiteral("% Delay"),
                                       QStringLiteral("הפחתת ") + eikavon + QStringLiteral("% עכבון")),
                              LangText(QStringLiteral("Reducing ") + mik + QStringLiteral("% Advanced"),
                                       QStringLiteral("הפחתת ") + mik + QStringLiteral("% בגין מקדמה")),
                              LangText(QStringLiteral("Reducing ") + haf + QStringLiteral("% Other Reductions"),
                                       QStringLiteral("הפחתת ") + haf + QStringLiteral("% הפחתות נוספות"))};
    const char *const names[3] = {"HeadEikavon", "HeadMik", "HeadHaf"};
    for (TQRBand *b : {TitleBand1, ChildBand1})
        for (int g = 0; g < 3; ++g)
            static_cast<TQRLabel *>(b->FindItem(QLatin1String(names[g])))->Caption = texts[g];
    // There is no filter: the whole table is printed, so it must already be filled for the current
    // bill.
    m_query->SQL.Assign({QStringLiteral("SELECT * FROM Contracts_Tmp_HH_Mdd_Rikuz"), QStringLiteral("ORDER BY Mdd,Sug")});
    m_query->Open();
    // The fields are looked up after opening, and a column the table lacks is passed over here.
    for (const char *f : kAmounts)
        if (TField *fd = m_query->FindField(QLatin1String(f)))
            fd->DisplayFormat = DM().AmountFormat();
}

// The hook keeps a reference to ctrl, so ctrl must live as long as the hook can be called.
// HHRep_Perut is looked up at each call and need not exist yet when the page is attached.
void THHRep_Rikuz::Attach(THHctrl &ctrl)
{
    FillTitles = [&ctrl](TQRLabel *a, TQRLabel *b, TQRLabel *c, TQRLabel *d) { ctrl.HHRep_Perut->FillPageTitles(a, b, c, d); };
    ctrl.RegisterPage(objectName(), this);
}

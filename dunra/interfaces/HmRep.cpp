/*
 * Lays out and fills the payment-approval sheet of one invoice. The constructor sets page
 * direction, font and orientation and then builds the bands once; all texts are put in later by
 * band callbacks that find the labels by name. In a run, the start callback clears the sums and
 * cached header texts, the detail callbacks fill a row and add it to the sums once it has printed,
 * and the summary callback turns those sums into totals, VAT and the supplier's charge. Everything
 * is read from the current rows of Tb_Hm2 and Tb_HmDet2, so neither table may be moved by other
 * code during a run.
 */
#include "HmRep.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/InvoiceLineRules.h"
#include "dunra/documents/InvoiceRules.h"
#include "dunra/documents/RowValues.h"

#include "business/CustomerNumber.h"
#include "business/ProjectLookups.h"
#include "business/SupplierData.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/ReportHelpers.h"
#include "core/lib/ReportLogo.h"
#include "core/lib/TextHelpers.h"
#include "platform/report/ReportItems.h"

namespace Dunra {

using namespace RowValues;

namespace {

// The height of one text row, on which all vertical positions in build() and the row heights are
// based. The default height of label() in the header is the same 16, so the two must change
// together.
constexpr double kTextH = 16;

QString money(double v)
{
    return FormatFloatPattern(QStringLiteral("#,##0.00"), v);
}

// Binds the three values that together name one invoice in both Hm and HmDet. The parameters take
// their values from the current row of hm, so that table must stand on the invoice when this is
// called.
void bindInvoice(TSpeedQuery &q, TDataSet &hm)
{
    q.ParamByName(QStringLiteral("Pr")).SetAsString(S(hm, "Pr"));
    q.ParamByName(QStringLiteral("Spk")).SetAsInteger(I(hm, "Spk"));
    q.ParamByName(QStringLiteral("Hm")).SetAsString(S(hm, "Hm"));
}

// A null or invalid date gives an empty text, so a caption built from it simply ends after its
// label.
QString dateText(const QVariant &v)
{
    const QDateTime d = v.toDateTime();
    return d.isValid() ? d.date().toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

} // namespace

// The order matters: build() measures the columns with BandWidth() and derives the title font from
// Font, so orientation and font must be set before it runs.
THmRep::THmRep(TDM &dm, bool wide, QObject *owner) : TQuickRep(owner), m_dm(dm), m_wide(wide)
{
    RightToLeft = true;
    Font = QFont(QStringLiteral("Arial"), 9);
    ReportTitle = QStringLiteral("אישור תשלום לחשבונית");
    if (wide)
        Orientation = QPageLayout::Landscape;
    SetDataSet(m_dm.Tb_HmDet2);
    build();
}

// Every label starts right-aligned with right-to-left text. The returned reference is the label
// kept by the band, so callers adjust it in place, as the number cells do with their alignment.
TQRLabel &THmRep::label(TQRBand &band, const QString &name, double left, double top, double width, double height)
{
    auto &l = band.Add<TQRLabel>(name);
    l.Left = left;
    l.Top = top;
    l.Width = width;
    l.Height = height;
    l.RightToLeft = true;
    l.Alignment = Qt::AlignRight;
    return l;
}

// For a sum of 100.05 at 17 percent the VAT is 17.0085, rounded to 17.01, and the total is 117.06.
// Because the total is added from the two rounded figures, the three printed rows always agree
// with each other.
THmRepTotals THmRep::Totals(double sum, double vatPercent)
{
    THmRepTotals t;
    t.Sum = RoundTo(2, sum);
    t.Vat = RoundTo(2, vatPercent * t.Sum / 100);
    t.WithVat = RoundTo(2, t.Vat + t.Sum);
    return t;
}

// Both amounts are rounded before the subtraction so that the charge equals the difference of the
// two printed sums. For 100.006 and 90.004 this is 100.01 - 90.00 = 10.01, where rounding the bare
// difference would give 10.00. The result is negative when more was approved than submitted.
double THmRep::SupplierCharge(double submitted, double approved)
{
    return RoundTo(2, RoundTo(2, submitted) - RoundTo(2, approved));
}

// A 15-character code gives a line of 10 and a line of 5. detailBeforePrint uses this only for
// codes that do not fit the cell even in a smaller font.
QString THmRep::ItemCodeText(const QString &item)
{
    if (item.length() <= 10)
        return item;
    return item.left(10) + QLatin1Char('\n') + item.mid(10, 10);
}

// Existing line breaks and spaces are split off first and joined back at the end, so only single
// words longer than 12 characters gain breaks. The break that deliveryNoteText puts before an
// order reference therefore survives.
QString THmRep::NoteReferenceText(const QString &text)
{
    // A word the column cannot hold breaks before its line number, else
    // every 12 characters; nothing of it is lost.
    constexpr int kWidth = 12;
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        QStringList words;
        for (QString word : line.split(QLatin1Char(' '))) {
            QStringList pieces;
            while (word.length() > kWidth) {
                // The search starts at index 12, so a slash right after 12 full characters still
                // counts. "TM-1234567/12" has 13 characters and its slash at index 10, so it
                // becomes "TM-1234567" and "/12".
                const int slash = word.lastIndexOf(QLatin1Char('/'), kWidth);
                // The slash is used only if what follows, slash included, fits one line; otherwise
                // the word is cut at 12. A slash at index 0 is refused because a cut of 0 would
                // take nothing off the word and the loop would never end.
                const int cut = slash > 0 && word.length() - slash <= kWidth ? slash : kWidth;
                pieces << word.left(cut);
                word = word.mid(cut);
            }
            pieces << word;
            words << pieces.join(QLatin1Char('\n'));
        }
        lines << words.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}

QString THmRep::setupText(const QString &column) const
{
    return GetSetupValue(m_dm.DB, column).toString();
}

bool THmRep::setupFlag(const QString &column) const
{
    return GetSetupValue(m_dm.DB, column).toBool();
}

// The query looks for one line with a nonzero Failed, and a valid result means that such a line
// was found. It reads the database and not Tb_HmDet2, so the cursor that drives the printout is
// not moved.
bool THmRep::HasExceptionalLines() const
{
    return Scalar(m_dm.DB,
                  // A line without a failure holds 0 here.
                  QStringLiteral("SELECT 1 AS v FROM HmDet WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm AND COALESCE(Failed,0)<>0 "
                                 "LIMIT 1"),
                  [this](TSpeedQuery &q) { bindInvoice(q, *m_dm.Tb_Hm2); })
        .isValid();
}

// Only the last station decides: with 3 stations the field htm3 is read, and 0 there means
// unsigned. With no stations configured nothing is ever awaited, so the invoice counts as signed.
bool THmRep::AwaitingSignature() const
{
    const int stations = m_dm.Invoices->ApprovalStations;
    if (stations <= 0)
        return false;
    return I(*m_dm.Tb_Hm2, QStringLiteral("htm%1").arg(stations).toLatin1().constData()) == 0;
}

// The tests run from the strongest bar to the weakest and the first that holds decides the title.
// Failed lines come before a missing approval date, which comes before a missing signature; the
// original or copy mark is reached only when none of them applies.
QString THmRep::TitleText() const
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    if (HasExceptionalLines())
        return QStringLiteral("לא לתשלום! קיימים פריטים לא מאושרים.");
    if (setupFlag(QStringLiteral("UseStatusMeusharForHM")) && IsNull(hm, "TarEishur"))
        return QStringLiteral("***** לא לתשלום! החשבונית לא מאושרת ******");
    QString title = B(hm, "HeshEiska") ? QStringLiteral("אישור תשלום לחשבון עסקה") : QStringLiteral("אישור תשלום לחשבונית");
    if (AwaitingSignature())
        return title + QStringLiteral(" - לא מאושר");
    // WasPrinted is read by a query because MarkPrinted writes it with its own UPDATE, past
    // Tb_Hm2, whose row may still hold the earlier value. The first output after the last
    // signature is thus titled as the original, and later ones as copies.
    const bool printed = Scalar(m_dm.DB, QStringLiteral("SELECT WasPrinted AS v FROM Hm WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm"),
                                [&hm](TSpeedQuery &q) { bindInvoice(q, hm); })
                             .toInt() != 0;
    return title + (printed ? QStringLiteral(" - העתק") : QStringLiteral(" - מקור"));
}

// Each added remark starts with a line break, and detailBeforePrint counts these breaks to size
// the row. A remark added without one would not be given a line of its own in that height.
QString THmRep::DescriptionText() const
{
    TDataSet &ln = *m_dm.Tb_HmDet2;
    QString text = S(ln, "Teur");
    TField *failed = FF(ln, "Failed");
    if (failed && !failed->IsNull() && failed->AsInteger() != 0)
        text += QStringLiteral("\n*********\n") + TInvoiceLineRules::FailedText(int(failed->AsInteger()));
    if (!S(ln, "Rem").trimmed().isEmpty())
        text += QStringLiteral("\n* הערות: ") + S(ln, "Rem");
    if (!S(ln, "TeurTprLeHiyuv").trimmed().isEmpty())
        text += QStringLiteral("\n* לחיוב קבלן: ") + S(ln, "KblNameTprLeHiyuv");
    // A forced quantity replaces the comparison, so the ordered quantity is mentioned only when
    // ForcedKam is null. FF is asked first because the dataset may lack the KamHuzman field.
    if (IsNull(ln, "ForcedKam") && FF(ln, "KamHuzman") && !IsNull(ln, "KamHuzman")) {
        const double ordered = D(ln, "KamHuzman");
        // Both quantities must exceed the order, which means that even the smaller one does. With
        // 10 ordered, 12 and 11 give the remark, while 12 and 10 do not. The supplier's setting is
        // queried only after this test, which spares a query on the other lines.
        if (D(ln, "Kam") > ordered && D(ln, "KamMugash") > ordered) {
            const bool byOrder =
                Scalar(m_dm.DB, QStringLiteral("SELECT HithashevBeKamOrder AS v FROM SpkToSpkHH WHERE Spk=:Spk"),
                       [this](TSpeedQuery &q) { q.ParamByName(QStringLiteral("Spk")).SetAsInteger(I(*m_dm.Tb_Hm2, "Spk")); })
                    .toInt() != 0;
            if (byOrder)
                text += QStringLiteral("\n* כמות בהזמנה: ") + TDM::FormatQuantity(ordered);
        }
    }
    return text;
}

QString THmRep::DealLineText() const
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    const QString deal = S(hm, "MisEiska").trimmed();
    if (IsNull(hm, "MisEiska") || deal == QLatin1String("*"))
        return {};
    // A QDateTime made from a valid date and a null QTime is set to midnight and is valid, so
    // dateText prints the date. If no valid date comes back, the text ends after the deal number
    // and its connecting word.
    return QStringLiteral("שייך לעסקה מס' ") + deal + QStringLiteral(" מתאריך ")
           + dateText(QDateTime(m_dm.GetFrameworkDate(I(hm, "Spk"), deal), QTime()));
}

// While the last signature is missing, the sheet carries the "not approved" title and must leave
// no mark. Otherwise the first printing after the signature would already be titled as a copy.
void THmRep::MarkPrinted()
{
    if (AwaitingSignature())
        return;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("UPDATE Hm SET WasPrinted=1 WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm");
    bindInvoice(*q, *m_dm.Tb_Hm2);
    q->ExecSQL();
}

// The narrow sheet prints the note reference alone. The wide one follows the note line to its
// order and adds the supplier's order reference on a new line; when a step finds nothing, the text
// is returned without it.
QString THmRep::deliveryNoteText() const
{
    TDataSet &ln = *m_dm.Tb_HmDet2;
    TField *tmDisp = FF(ln, "TmDisp");
    QString text = tmDisp ? tmDisp->DisplayText() : QString();
    if (!m_wide || IsNull(ln, "Tm"))
        return text;
    const QVariant ord = Scalar(m_dm.DB, QStringLiteral("SELECT Ord AS v FROM TmDet WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm AND Ln=:Ln"),
                                [&ln](TSpeedQuery &q) {
                                    q.ParamByName(QStringLiteral("Pr")).SetAsString(S(ln, "Pr"));
                                    q.ParamByName(QStringLiteral("Spk")).SetAsInteger(I(ln, "Spk"));
                                    q.ParamByName(QStringLiteral("Tm")).SetAsString(S(ln, "Tm"));
                                    q.ParamByName(QStringLiteral("Ln")).SetAsInteger(I(ln, "TmLn"));
                                });
    if (!ord.isValid() || ord.toString().isEmpty())
        return text;
    const QString spkOrder =
        Scalar(m_dm.DB, QStringLiteral("SELECT SpkOrder AS v FROM Zudevu WHERE Ord=:Ord"),
               [&ord](TSpeedQuery &q) { q.ParamByName(QStringLiteral("Ord")).SetAsInteger(ord.toInt()); })
            .toString();
    if (!spkOrder.trimmed().isEmpty())
        text += QStringLiteral("/\n") + spkOrder;
    return text;
}

// Runs once, from the constructor. The names given to the labels here are the keys by which the
// callbacks find them again, so a renamed label must be renamed there too. The header lookup, the
// Item cell and the summary lookup use the found label without a null check.
void THmRep::build()
{
    const double bw = BandWidth();
    PageHeaderBand1 = &AddBand(TQRBandType::rbPageHeader, QStringLiteral("PageHeaderBand1"));
    // A first height only: pageHeaderBeforePrint sets the real one for each page, depending on the
    // title.
    PageHeaderBand1->Height = 7 * kTextH + 8;
    Kot = &label(*PageHeaderBand1, QStringLiteral("Kot"), 0, 0, bw, 20);
    Kot->Alignment = Qt::AlignHCenter;
    Kot->AutoStretch = true;
    QFont big = Font;
    big.setPointSize(14);
    big.setBold(true);
    Kot->SetFont(big);
    Kot2 = &label(*PageHeaderBand1, QStringLiteral("Kot2"), 0, 22, bw / 2, 2 * kTextH);
    Kot2->AutoStretch = true;
    Kot3 = &label(*PageHeaderBand1, QStringLiteral("Kot3"), 0, 22 + 2 * kTextH, bw / 2, kTextH);
    Kot4 = &label(*PageHeaderBand1, QStringLiteral("Kot4"), 0, 22 + 3 * kTextH, bw / 2, kTextH);
    Kishur = &label(*PageHeaderBand1, QStringLiteral("Kishur"), 0, 22 + 4 * kTextH, bw / 2, kTextH);
    Remarks = &label(*PageHeaderBand1, QStringLiteral("Remarks"), bw / 2, 22, bw / 2, kTextH);
    Remarks->AutoStretch = true;
    label(*PageHeaderBand1, QStringLiteral("PrintDate"), bw / 2, 22 + 2 * kTextH, bw / 4, kTextH);
    label(*PageHeaderBand1, QStringLiteral("TarInsert"), bw / 2, 22 + 3 * kTextH, bw / 4, kTextH);
    label(*PageHeaderBand1, QStringLiteral("UserMazin"), bw / 2, 22 + 4 * kTextH, bw / 4, kTextH);
    auto &page = PageHeaderBand1->Add<TQRSysData>(QStringLiteral("PageNumber"));
    page.Data = TQRSysDataType::qrsPageNumber;
    page.Text = QStringLiteral("עמוד ");
    page.Left = 3 * bw / 4;
    page.Top = 22 + 4 * kTextH;
    page.Width = bw / 4;
    page.Height = kTextH;
    PageHeaderBand1->BeforePrint = [this](TQRBand &, bool &) { pageHeaderBeforePrint(); };

    // The columns, from the right: note, item, description, quantities,
    // prices and amounts (submitted, approved); the wide sheet adds the
    // resource, its factor and the cumulative figures.
    struct Col { const char *name; const char *top; const char *sub; double width; bool number; };
    // The note column holds "*# " and a note reference such as
    // "TM-7781/1" whole: a narrower one cuts the line number off.
    QList<Col> cols{{"TmDisp", "תעודת", "משלוח", 90, false},  {"Item", "פריט", "קוד", 70, false},
                    {"Teur", "", "תאור", 0, false},          {"TeurYm", "", "י\"מ", 30, false}};
    // These cells exist only on the wide sheet, and detailBeforePrint fills them under the same
    // condition. The column order in this list is the order on paper.
    if (m_wide)
        cols += QList<Col>{{"Mash", "משאב", "קוד", 50, false},
                           {"LookMash", "", "תאור", 90, false},
                           {"LookMashYm", "", "י\"מ", 30, false},
                           {"Fac", "", "מקדם", 40, true}};
    cols += QList<Col>{{"KamMugash", "כמות", "מוגש", 60, true},   {"KamMeushar", "", "מאושר", 60, true},
                       {"PrcMugash", "מחיר", "מוגש", 60, true},   {"PrcMeushar", "", "מאושר", 60, true},
                       {"ShkMugash", "סה\"כ", "מוגש", 70, true},  {"ShkMeushar", "", "מאושר", 70, true}};
    if (m_wide)
        cols += QList<Col>{{"CumKam", "", "כ. מצטברת", 65, true}, {"CumAlut", "", "ע. מצטברת", 70, true}};
    double fixed = 0;
    for (const Col &c : cols)
        fixed += c.width;
    ColumnHeaderBand1 = &AddBand(TQRBandType::rbColumnHeader, QStringLiteral("ColumnHeaderBand1"));
    ColumnHeaderBand1->Height = 2 * kTextH + 2;
    DetailBand1 = &AddBand(TQRBandType::rbDetail, QStringLiteral("DetailBand1"));
    DetailBand1->Height = kTextH + 2;
    double x = 0;
    for (const Col &c : cols) {
        // The one column of width 0, the description, takes what the others leave, but at least
        // 80. On the narrow sheet the fixed widths add up to 570, so a band 700 wide would leave
        // it 130.
        const double w = c.width > 0 ? c.width : qMax(80.0, bw - fixed);
        const QString name = QLatin1String(c.name);
        // The upper heading is made only where there is text for it, so a pair such as submitted
        // and approved quantity carries its common word once, above the first of the two.
        if (*c.top)
            label(*ColumnHeaderBand1, QStringLiteral("H_") + name, x, 0, w, kTextH).Caption = QString::fromUtf8(c.top);
        label(*ColumnHeaderBand1, QStringLiteral("S_") + name, x, kTextH, w, kTextH).Caption = QString::fromUtf8(c.sub);
        auto &cell = label(*DetailBand1, name, x, 0, w, kTextH);
        cell.AutoStretch = true;
        // Numbers run left to right inside the right-to-left sheet and keep their left alignment
        // when the page is mirrored, so that figures and signs stay in reading order and the
        // columns stay lined up.
        if (c.number) {
            cell.Alignment = Qt::AlignLeft;
            cell.KeepAlignmentWhenMirrored = true;
            cell.RightToLeft = false;
            // Whole in a smaller font when wider than the cell: a cut
            // amount reads as another one.
            cell.ShrinkToFit = true;
        }
        x += w;
    }
    DetailBand1->BeforePrint = [this](TQRBand &band, bool &) { detailBeforePrint(band); };
    // Sums are taken only from rows that really printed; a row that was held back must not enter
    // the totals.
    DetailBand1->AfterPrint = [this](TQRBand &, bool printed) {
        if (printed)
            detailAfterPrint();
    };
    // The spacer under a line keeps the summary from starting at a page's
    // foot.
    ChildBand1 = &AddBand(TQRBandType::rbDetail, QStringLiteral("ChildBand1"));
    ChildBand1->Height = 0;
    ChildBand1->Enabled = false;

    SummaryBand1 = &AddBand(TQRBandType::rbSummary, QStringLiteral("SummaryBand1"));
    SummaryBand1->Height = 12 * kTextH;
    const double numW = 90;
    const double capW = bw - 2 * numW;
    // Each entry names the caption and its submitted and approved amounts. The supplier's charge
    // has a single amount, so its third name is empty and the loop below makes no label for it.
    const char *rows[][3] = {{"SumLabel", "SumMugash", "SumMeushar"},
                             {"VatLabel", "VatMugash", "VatMeushar"},
                             {"TotLabel", "TotMugash", "TotMeushar"},
                             {"KamLabel", "KamMugashSum", "KamMeusharSum"},
                             {"HiyuvLabel", "Hiyuv", ""},
                             {"HiyuvVatLabel", "HiyuvVat", ""},
                             {"HiyuvTotLabel", "HiyuvTot", ""}};
    double y = 0;
    for (const auto &r : rows) {
        label(*SummaryBand1, QLatin1String(r[0]), 0, y, capW, kTextH);
        for (int i = 1; i <= 2; ++i) {
            if (!*r[i])
                continue;
            // On a band 700 wide the captions take 520, the first amount starts at 520 and the
            // second at 610.
            auto &n = label(*SummaryBand1, QLatin1String(r[i]), capW + (i - 1) * numW, y, numW, kTextH);
            n.Alignment = Qt::AlignLeft;
            n.KeepAlignmentWhenMirrored = true;
            n.RightToLeft = false;
            n.ShrinkToFit = true;
        }
        y += kTextH;
    }
    // The supplier's own due date prints beside the payment date, on its
    // line.
    const double dateW = 150;
    // Without wrapping, a long caption cannot grow into a second line and push against the terms
    // printed just below.
    label(*SummaryBand1, QStringLiteral("MoedTash"), 0, y, dateW, kTextH).WordWrap = false;
    label(*SummaryBand1, QStringLiteral("SpkMoedTash"), dateW, y, numW, kTextH).WordWrap = false;
    y += kTextH;
    for (const char *name : {"Tnaim", "Eiska", "RemHM"}) {
        auto &l = label(*SummaryBand1, QLatin1String(name), 0, y, bw, kTextH);
        l.AutoStretch = true;
        y += kTextH;
    }
    // Seven amount rows, one date row and three text rows give 11 * 16 + 4 = 180. The room tests
    // of the detail band use this height, so a row added to the summary must be counted in y.
    SummaryBand1->Height = y + 4;
    SummaryBand1->BeforePrint = [this](TQRBand &band, bool &) { summaryBeforePrint(band); };

    BeforePrint = [this](TQuickRep &, bool &) { quickRepBeforePrint(); };
    OnStartPage = [this](TQuickRep &) {
        if (m_logo)
            DrawReportLogo(this, S(*m_dm.Tb_Hm2, "Pr"), QString(), m_dm.DB);
    };
}

// Resets everything a run collects. The same object can be run again, for instance to print after
// a preview, and without this the sums would double and the title would keep its earlier original
// or copy mark.
void THmRep::quickRepBeforePrint()
{
    m_customer = GetCustomerNumber(m_dm.DB);
    m_logo = setupFlag(QStringLiteral("HmRep_Logo"));
    m_header.reset();
    if (m_logo)
        SetLogoTopMargin(this, S(*m_dm.Tb_Hm2, "Pr"), QString(), m_dm.DB);
    SumSubmitted = SumApproved = SumKamSubmitted = SumKamApproved = 0;
}

void THmRep::pageHeaderBeforePrint()
{
    // The header's texts come from the invoice, which does not change while
    // the sheet is laid out: they are read once per run, not once per page.
    if (!m_header) {
        TDataSet &hm = *m_dm.Tb_Hm2;
        const int spk = I(hm, "Spk");
        const QString pr = S(hm, "Pr");
        // The texts are gathered in a local value and stored only when complete. If a look-up
        // throws, m_header stays empty and half-filled texts are never taken for finished ones.
        THeaderTexts h;
        h.Title = TitleText();
        h.CodesTitle = IsCustomer1140Or1750(m_dm.DB);
        // The bookkeeping codes go on a line of their own above the usual title. The line break
        // they bring is what later makes the header band higher.
        if (h.CodesTitle)
            h.Title = QStringLiteral("מספר ספק בהנהח\"ש: ") + GetSpkHHCode(m_dm.DB, spk, pr)
                      + QStringLiteral(", מספר פרויקט בהנהח\"ש: ") + GetProjectHHCode(m_dm.DB, pr)
                      + QLatin1Char('\n') + h.Title;
        QString notice = m_dm.Invoices->SupplierContractNotice(spk, pr);
        if (!notice.isEmpty())
            notice += QLatin1Char('\n');
        h.Supplier = notice + QStringLiteral("ספק: ") + QString::number(spk) + QStringLiteral(" - ") + S(hm, "LookSpk")
                     + QLatin1Char(' ') + GetSpkCompanyNumber(m_dm.DB, spk);
        h.Link = QStringLiteral("קישור: ") + m_dm.InvoiceLinkText(pr, spk, S(hm, "Hm"));
        h.TypedBy = QStringLiteral("הוקלד ע\"י: ") + UserFullNameOrName(m_dm.DB, S(hm, "UserMazin"));
        m_header = std::move(h);
    }
    const THeaderTexts &h = *m_header;
    TDataSet &hm = *m_dm.Tb_Hm2;
    const QString pr = S(hm, "Pr");
    QFont font = Kot->Font;
    font.setPointSize(h.CodesTitle ? 18 : 14);
    Kot->SetFont(font);
    Kot->Caption = h.Title;
    Kot2->Caption = h.Supplier;
    Kot3->Caption = QStringLiteral("פרויקט: ") + pr + QStringLiteral(" - ") + S(hm, "LookPr");
    Kot4->Caption = (B(hm, "HeshEiska") ? QStringLiteral("חשבון עסקה מס' ") : QStringLiteral("חשבונית מס' ")) + S(hm, "Hm")
                    + QStringLiteral(" מיום ") + dateText(F(hm, "Tar").Value()) + QStringLiteral(" חודש עבודה: ")
                    + MonthYearShortStr(F(hm, "WorkMom").Value());
    QString rem = S(hm, "Hakzaa").trimmed().isEmpty() ? QString() : QString(QStringLiteral("הקצאה: ") + S(hm, "Hakzaa"));
    if (!S(hm, "Rem").trimmed().isEmpty()) {
        if (!rem.isEmpty())
            rem += QLatin1Char('\n');
        rem += QStringLiteral("הערות:\n") + S(hm, "Rem") + QLatin1Char('\n');
    }
    Remarks->Caption = rem;
    // Set on each page in both directions, so the link line is hidden for customer 1490 and shown
    // for the others.
    Kishur->Enabled = m_customer != 1490;
    Kishur->Caption = h.Link;
    auto cap = [this](const char *name) -> QString & {
        // The cast holds only for items made by label(). The page number in this band is a
        // TQRSysData and must not be fetched this way.
        return static_cast<TQRLabel *>(PageHeaderBand1->FindItem(QLatin1String(name)))->Caption;
    };
    cap("PrintDate") = QStringLiteral("תאריך הדפסה: ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    cap("TarInsert") = QStringLiteral("תאריך הקלדה: ") + dateText(F(hm, "TarInsert").Value());
    cap("UserMazin") = h.TypedBy;
    // The title block of 22, five text rows and a margin of 8 give 110; a title of two lines adds
    // 24 and makes it 134.
    PageHeaderBand1->Height = 22 + 5 * kTextH + 8 + (h.Title.contains(QLatin1Char('\n')) ? 24 : 0);
}

// Fills the cells from the line on which Tb_HmDet2 currently stands. The same labels serve all
// rows, so every cell is given a value each time, an empty one if need be, or it would repeat the
// row before.
void THmRep::detailBeforePrint(TQRBand &band)
{
    TDataSet &ln = *m_dm.Tb_HmDet2;
    auto set = [&band](const char *name, const QString &text) {
        if (auto *l = static_cast<TQRLabel *>(band.FindItem(QLatin1String(name))))
            l->Caption = text;
    };
    // DisplayText brings the field's own number format along, and a field the dataset lacks prints
    // as an empty cell.
    auto shown = [&ln](const char *name) {
        TField *f = FF(ln, name);
        return f ? f->DisplayText() : QString();
    };
    set("TmDisp", NoteReferenceText(deliveryNoteText()));
    // A code prints on one line, in a smaller font when wider than the
    // cell: a broken code reads as two others. Only one that would need too
    // small a font breaks.
    const QString item = S(ln, "Item");
    auto *itemCell = static_cast<TQRLabel *>(band.FindItem(QStringLiteral("Item")));
    // Decided anew for each row because the cell is reused: a long code that had to be broken must
    // not leave shrinking off for the short code after it.
    itemCell->ShrinkToFit = item.length() <= 10 || FitsWidthShrunk(itemCell->EffectiveFont(), item, itemCell->Width - TextCellPadding(itemCell->Alignment));
    set("Item", itemCell->ShrinkToFit ? item : ItemCodeText(item));
    const QString description = DescriptionText();
    set("Teur", description);
    set("TeurYm", S(ln, "TeurYm"));
    set("KamMugash", IsNull(ln, "KamMugash") ? QString() : TDM::FormatQuantity(D(ln, "KamMugash")));
    for (const char *name : {"KamMeushar", "PrcMugash", "PrcMeushar", "ShkMugash", "ShkMeushar"})
        set(name, shown(name));
    if (m_wide) {
        set("Mash", S(ln, "Mash"));
        set("LookMash", S(ln, "LookMash"));
        set("LookMashYm", S(ln, "LookMashYm"));
        set("Fac", shown("Fac"));
        QString cumKam, cumAlut;
        // A line without a resource has nothing to accumulate, so its two cumulative cells are
        // cleared and no query is run. On the wide sheet each other line costs one query.
        if (!IsNull(ln, "Mash")) {
            auto q = NewSpeedQuery(m_dm.DB);
            // The approved quantity is the forced one if given, else the smaller of Kam and
            // KamMugash; the price below follows the same rule. The quantity is then multiplied by
            // the line's and the resource's factors, the amount is not: 12 against 10 at a price
            // of 5, with factors 2 and 1.5, adds 30 to the quantity and 50 to the amount.
            const QString bq = QStringLiteral("COALESCE(a.ForcedKam,CASE WHEN COALESCE(a.Kam,0)<COALESCE(a.KamMugash,0) "
                                              "THEN COALESCE(a.Kam,0) ELSE COALESCE(a.KamMugash,0) END)");
            const QString bp = QStringLiteral("COALESCE(a.ForcedPrc,CASE WHEN COALESCE(a.Prc,0)<COALESCE(a.PrcMugash,0) "
                                              "THEN COALESCE(a.Prc,0) ELSE COALESCE(a.PrcMugash,0) END)");
            // The sum covers the invoices of this project and supplier up to and including the
            // work month, not just the one being printed. The outer join keeps a resource missing
            // from MashMasad, with a factor of 1.
            q->SQL << QStringLiteral("SELECT SUM(%1*COALESCE(a.Fac,1)*COALESCE(b.Fac,1)) AS Kam,SUM(%1*%2) AS alut "
                                     "FROM Hm x INNER JOIN HmDet a ON (a.Pr=x.Pr AND a.Spk=x.Spk AND a.Hm=x.Hm) "
                                     "LEFT OUTER JOIN MashMasad b ON (a.Mash=b.Mash) "
                                     "WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Mash=:Mash AND x.WorkMom<=:WorkMom")
                          .arg(bq, bp);
            bindInvoice(*q, *m_dm.Tb_Hm2);
            q->ParamByName(QStringLiteral("Mash")).SetAsString(S(ln, "Mash"));
            q->ParamByName(QStringLiteral("WorkMom")).SetAsDateTime(F(*m_dm.Tb_Hm2, "WorkMom").AsDateTime());
            q->Open();
            cumKam = money(q->FieldByName(QStringLiteral("Kam")).AsFloat());
            cumAlut = money(q->FieldByName(QStringLiteral("alut")).AsFloat());
        }
        set("CumKam", cumKam);
        set("CumAlut", cumAlut);
    }
    // A plain description gives 18 and one with two added remarks gives 3 * 16 + 2 = 50. Only
    // explicit line breaks are counted here; text that wraps relies on the cell's AutoStretch.
    const double lines = 1 + description.count(QLatin1Char('\n'));
    band.Height = qMax(kTextH + 2, lines * kTextH + 2);
    ChildBand1->Enabled = false;
    // Asked before each row, not only the last: a row of 18 needs 18 + 180 + 100 = 298 left on the
    // page. In this way the summary finds space under whichever row turns out to be the last. The
    // height must be set first, since the test uses it.
    NewPageIfNoRoom(this, band.Height + SummaryBand1->Height + 100);
}

// Adds the fields unrounded, as rounding belongs to the summary. It must run while the dataset
// still stands on the printed row.
void THmRep::detailAfterPrint()
{
    TDataSet &ln = *m_dm.Tb_HmDet2;
    SumSubmitted += D(ln, "ShkMugash");
    SumApproved += D(ln, "ShkMeushar");
    SumKamSubmitted += D(ln, "KamMugash");
    SumKamApproved += D(ln, "KamMeushar");
    // The height of the row just printed stands in for the next one. When that much is no longer
    // free, the spacer is switched on; detailBeforePrint switches it off again before the
    // following row.
    if (!ReportHasRoom(this, DetailBand1->Height + SummaryBand1->Height + 100)) {
        ChildBand1->Enabled = true;
        ChildBand1->Height = 85;
    }
}

// Runs after the last row, when the four sums are complete. Labels are looked up without a null
// check, so each name used here must exist in build().
void THmRep::summaryBeforePrint(TQRBand &band)
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    auto item = [&band](const char *name) { return static_cast<TQRLabel *>(band.FindItem(QLatin1String(name))); };
    auto set = [&item](const char *name, const QString &text) { item(name)->Caption = text; };
    const double v = D(hm, "AhuzMam");
    const QString vatLabel = QStringLiteral("מע\"מ ") + FormatFloatPattern(QStringLiteral("0.##"), v) + QLatin1Char('%');
    const THmRepTotals s = Totals(SumSubmitted, v), a = Totals(SumApproved, v);
    set("SumLabel", QStringLiteral("סה\"כ"));
    set("SumMugash", money(s.Sum));
    set("SumMeushar", money(a.Sum));
    set("VatLabel", vatLabel);
    set("VatMugash", money(s.Vat));
    set("VatMeushar", money(a.Vat));
    set("TotLabel", QStringLiteral("סה\"כ כולל מע\"מ"));
    set("TotMugash", money(s.WithVat));
    set("TotMeushar", money(a.WithVat));
    // At a VAT rate of 0 the total with VAT would only repeat the sum, so both rows are hidden.
    for (const char *name : {"VatLabel", "VatMugash", "VatMeushar", "TotLabel", "TotMugash", "TotMeushar"})
        item(name)->Enabled = v != 0;
    for (const char *name : {"KamLabel", "KamMugashSum", "KamMeusharSum"})
        item(name)->Enabled = ShowQuantitySums;
    set("KamMugashSum", FormatFloatPattern(QStringLiteral("#,##0.000"), SumKamSubmitted));
    set("KamMeusharSum", FormatFloatPattern(QStringLiteral("#,##0.000"), SumKamApproved));

    const double d = SupplierCharge(SumSubmitted, SumApproved);
    // The VAT is taken from the charge itself, not from the difference of the two VAT rows, and
    // the two can differ by 0.01. At 17 percent, 100.03 and 50.01 have VAT of 17.01 and 8.50,
    // which differ by 8.51, while the charge of 50.02 gives 8.50.
    const double dVat = RoundTo(2, v * d / 100);
    set("HiyuvLabel", QStringLiteral("סה\"כ חיוב ספק:"));
    set("Hiyuv", money(d));
    set("HiyuvVatLabel", vatLabel + QLatin1Char(':'));
    set("HiyuvVat", money(dVat));
    set("HiyuvTotLabel", QStringLiteral("סה\"כ חיוב ספק כולל מע\"מ:"));
    set("HiyuvTot", money(RoundTo(2, dVat + RoundTo(2, d))));

    const int spk = I(hm, "Spk");
    const QDateTime moed = F(hm, "MoedTash").AsDateTime();
    set("MoedTash", QStringLiteral("מועד תשלום: ") + dateText(moed));
    // The date computed from the supplier's terms prints only when it is valid and falls on
    // another day than the invoice's payment date, so the same date never stands there twice.
    const QDateTime own = GetSpkPaymentDueDate(m_dm.DB, spk, F(hm, "WorkMom").AsDateTime());
    set("SpkMoedTash", own.isValid() && own.date() != moed.date() ? dateText(own) : QString());
    // A supplier without terms gets no terms line at all.
    const QString termsDays = GetSpkPaymentTermsText(m_dm.DB, spk);
    set("Tnaim", termsDays.isEmpty() ? QString() : QStringLiteral("תנאי תשלום: שוטף +") + termsDays);
    set("Eiska", DealLineText());
    set("RemHM", setupText(QStringLiteral("RemHM")));
    // The bookkeeping page carries the charge and the terms when it prints.
    const bool hhPage = setupFlag(QStringLiteral("IncludeHmHHRep"));
    // Eiska is left out of this list, so the deal line prints on this sheet in either case.
    for (const char *name : {"HiyuvLabel", "Hiyuv", "HiyuvVatLabel", "HiyuvVat", "HiyuvTotLabel", "HiyuvTot", "MoedTash",
                             "SpkMoedTash", "Tnaim", "RemHM"})
        item(name)->Enabled = !hhPage;
    // Must come after the loop above, which would switch these two rows on again. The charge's
    // total stays, equal to the charge when there is no VAT.
    if (v == 0) {
        item("HiyuvVatLabel")->Enabled = false;
        item("HiyuvVat")->Enabled = false;
    }
}

} // namespace Dunra

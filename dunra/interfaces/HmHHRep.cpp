/*
 * Prints the data module's current invoice regrouped by bookkeeping resource, with totals and VAT
 * under the amount columns. The constructor prepares the query and lays out the bands; invoice
 * data is read only when a run starts, as the report's BeforePrint clears the running sums and
 * opens the query for the row Tb_Hm2 stands on. The band handlers find their labels by name, so
 * names in the layout and in the handlers must match. Lines add to the sums after printing and the
 * summary reads them last. Tb_Hm2 has to stay on the same invoice for the whole run.
 */
#include "HmHHRep.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/RowValues.h"

#include "business/CustomerNumber.h"
#include "business/SupplierData.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/ReportHelpers.h"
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

QString dateText(const QDateTime &d)
{
    return d.isValid() ? d.date().toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// The billed quantity and price of a line, and whether its cost is payable
// (not tied to a framework deal).
const char *const kBilledQuantity = "COALESCE(ForcedKam,CASE WHEN COALESCE(Kam,0)<COALESCE(KamMugash,0) THEN "
                                    "COALESCE(Kam,0) ELSE COALESCE(KamMugash,0) END)";
// The lower of Prc and PrcMugash, unless ForcedPrc is set; a null counts as 0. The quantity
// follows the same rule: Kam 10 against KamMugash 8 bills 8, a ForcedKam of 5 bills 5, and a null
// Kam against 8 bills 0.
const char *const kBilledPrice = "COALESCE(ForcedPrc,CASE WHEN COALESCE(Prc,0)<COALESCE(PrcMugash,0) THEN "
                                 "COALESCE(Prc,0) ELSE COALESCE(PrcMugash,0) END)";
// A MisEiska of '*' counts as no deal. The 1 or 0 multiplies the line's cost, so a line tied to a
// deal adds nothing to AlutTashlum but still counts in Alut.
const char *const kPayable = "CASE WHEN (MisEiska IS NOT NULL AND MisEiska<>'' AND MisEiska<>'*') THEN 0 ELSE 1 END";

} // namespace

THmHHRep::THmHHRep(TDM &dm, QObject *owner) : THmHHRep(dm, false, owner) {}

// m_payable is set in the initializer list because build(), at the end of the body, already asks
// HasPayableColumn().
THmHHRep::THmHHRep(TDM &dm, bool payableColumn, QObject *owner) : TQuickRep(owner), m_dm(dm), m_payable(payableColumn)
{
    RightToLeft = true;
    Font = QFont(QStringLiteral("Arial"), 9);
    ReportTitle = QStringLiteral("פרוט חשבונית לפי משאבי הנהח\"ש");
    Query = new TQuery(this);
    Query->setObjectName(QStringLiteral("Query"));
    Query->DatabaseName = dm.DB->DatabaseName;
    Query->SessionName = dm.DB->SessionName;
    const QString bq = QLatin1String(kBilledQuantity), bp = QLatin1String(kBilledPrice);
    // The left joins keep lines whose resource has no bookkeeping code; the texts then come from
    // MashMasad and its own YmMasad row. Grouping covers the code and both texts, so one code
    // gives two rows when its texts differ. A line submitted at 10 x 5 and billed at 8 x 5 gives
    // AlutMugash 50, Alut 40 and Kizuz 10. AlutTashlum is selected in both variants because
    // AfterPrint reads it in both.
    Query->SetSQL(QStringList{
        QStringLiteral("SELECT COALESCE(b.MashHH,a.Mash) AS MashHH,COALESCE(c.Teur,b.Teur) AS TeurMashHH,"
                       "COALESCE(d.Teur,e.Teur) AS YmMashHH"),
        QStringLiteral("       ,SUM(a.Fac*%1) AS Kam").arg(bq),
        QStringLiteral("       ,SUM(%1*%2) AS Alut").arg(bq, bp),
        QStringLiteral("       ,SUM(KamMugash*PrcMugash) AS AlutMugash"),
        QStringLiteral("       ,SUM(KamMugash*PrcMugash)-SUM(%1*%2) AS Kizuz").arg(bq, bp),
        QStringLiteral("       ,SUM(%1*%2*%3) AS AlutTashlum").arg(bq, bp, QLatin1String(kPayable)),
        QStringLiteral("FROM HmDet a"),
        QStringLiteral("LEFT OUTER JOIN MashMasad b ON (a.Mash=b.Mash)"),
        QStringLiteral("LEFT OUTER JOIN MashHH c ON (b.MashHH=c.Cod)"),
        QStringLiteral("LEFT OUTER JOIN YmMasad d ON (c.Ym=d.Ym)"),
        QStringLiteral("LEFT OUTER JOIN YmMasad e ON (b.Ym=e.Ym)"),
        QStringLiteral("WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Hm=:Hm"),
        QStringLiteral("GROUP BY COALESCE(b.MashHH,a.Mash),COALESCE(c.Teur,b.Teur),COALESCE(d.Teur,e.Teur)"),
        QStringLiteral("ORDER BY COALESCE(b.MashHH,a.Mash)")});
    SetDataSet(Query);
    build();
}

TQRLabel &THmHHRep::label(TQRBand &band, const QString &name, double left, double top, double width)
{
    auto &l = band.Add<TQRLabel>(name);
    l.Left = left;
    l.Top = top;
    l.Width = width;
    l.Height = kTextH;
    l.RightToLeft = true;
    l.Alignment = Qt::AlignRight;
    return l;
}

// A project row that is not found counts as closed, so the notice prints then too; an active
// project gives an empty string.
QString THmHHRep::ClosedProjectNotice() const
{
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT Active FROM Pr WHERE Pr=:Pr");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(S(*m_dm.Tb_Hm2, "Pr"));
    q->Open();
    const bool active = !q->Eof() && q->FieldByName(QStringLiteral("Active")).AsInteger() != 0;
    return active ? QString() : QStringLiteral("*** פרויקט סגור-נא לקזז מההפרשה לשלם ***");
}

void THmHHRep::build()
{
    const double bw = BandWidth();
    // The heading block prints once, where the page starts in the printout
    // (a new sheet with HmHHRepOnNewPage, or when it would not fit with the
    // first line and the summary).
    PageHeaderBand1 = &AddBand(TQRBandType::rbTitle, QStringLiteral("PageHeaderBand1"));
    double y = 0;
    for (const char *name : {"PageTitle", "HmText", "SpkText", "PrText", "Closed"}) {
        label(*PageHeaderBand1, QLatin1String(name), 0, y, bw).AutoStretch = true;
        y += kTextH;
    }
    // Column titles under the heading block.
    const double numW = 80;
    struct Col { const char *name; const char *title; double width; bool number; };
    const QList<Col> cols{{"MashHH", "משאב קוד", 90, false}, {"TeurMashHH", "תאור", 0, false},
                          {"YmMashHH", "י\"מ", 40, false},  {"Kam", "כמות", numW, true},
                          {"AlutMugash", "עלות מוגשת", numW, true}, {"Kizuz", "קיזוז", numW, true},
                          {"Alut", " מאושרת", numW, true},   {"AlutTashlum", "לתשלום", numW, true}};
    // Width 0 marks the description column, which takes what the others leave. Without the payable
    // column fixed is 90 + 40 + 4 * 80 = 450, with it 530, so a band 700 wide leaves 250 or 170.
    // The description never goes below 80.
    double fixed = 0;
    for (const Col &c : cols)
        if (c.width > 0 && (QLatin1String(c.name) != QLatin1String("AlutTashlum") || HasPayableColumn()))
            fixed += c.width;
    DetailBand1 = &AddBand(TQRBandType::rbDetail, QStringLiteral("DetailBand1"));
    DetailBand1->Height = kTextH + 2;
    double x = 0;
    for (const Col &c : cols) {
        const QString name = QLatin1String(c.name);
        // Without the payable column neither its title nor its cell exists, so later lookups of
        // AlutTashlum must accept a null item.
        if (name == QLatin1String("AlutTashlum") && !HasPayableColumn())
            continue;
        const double w = c.width > 0 ? c.width : qMax(80.0, bw - fixed);
        label(*PageHeaderBand1, QStringLiteral("H_") + name, x, y, w).Caption = QString::fromUtf8(c.title);
        auto &cell = label(*DetailBand1, name, x, 0, w);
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
    PageHeaderBand1->Height = y + kTextH + 4;
    // The setting is read at each printing. ForceNewPage must be set before pageHeaderBeforePrint,
    // which skips its own room check when a new page is already forced.
    PageHeaderBand1->BeforePrint = [this](TQRBand &band, bool &) {
        band.ForceNewPage = GetSetupValue(m_dm.DB, QStringLiteral("HmHHRepOnNewPage")).toBool();
        pageHeaderBeforePrint();
    };
    DetailBand1->BeforePrint = [this](TQRBand &band, bool &) { detailBeforePrint(band); };
    // The sums grow only once a line has printed, so one that did not print is not counted. They
    // stay unrounded until summaryBeforePrint.
    DetailBand1->AfterPrint = [this](TQRBand &, bool printed) {
        if (!printed)
            return;
        Alut += Query->FieldByName(QStringLiteral("Alut")).AsFloat();
        Kizuz += Query->FieldByName(QStringLiteral("Kizuz")).AsFloat();
        AlutMugash += Query->FieldByName(QStringLiteral("AlutMugash")).AsFloat();
        AlutTashlum += Query->FieldByName(QStringLiteral("AlutTashlum")).AsFloat();
        // With the heights set in build() this asks for 18 + 132 + 100 = 250. When less is left,
        // ChildBand1 opens to 85, and detailBeforePrint closes it again at the next line.
        // SummaryBand1 is assigned further down, which works because this handler runs only at
        // print time.
        if (!ReportHasRoom(this, DetailBand1->Height + SummaryBand1->Height + 100)) {
            ChildBand1->Enabled = true;
            ChildBand1->Height = 85;
        }
    };
    ChildBand1 = &AddBand(TQRBandType::rbDetail, QStringLiteral("ChildBand1"));
    ChildBand1->Height = 0;
    ChildBand1->Enabled = false;

    SummaryBand1 = &AddBand(TQRBandType::rbSummary, QStringLiteral("SummaryBand1"));
    const double capW = bw - 4 * numW;
    double sy = 0;
    const char *rows[] = {"Sum", "Vat", "Tot"};
    const char *columns[] = {"Alut", "Kizuz", "AlutMugash", "AlutTashlum"};
    // Item names are row plus column, such as SumAlut or VatKizuz; summaryBeforePrint builds the
    // same names to find them.
    for (const char *r : rows) {
        label(*SummaryBand1, QLatin1String(r) + QStringLiteral("Label"), 0, sy, capW);
        for (int c = 0; c < 4; ++c) {
            if (c == 3 && !HasPayableColumn())
                continue;
            // Each total under the column it sums.
            const TQRPrintable *column = DetailBand1->FindItem(QLatin1String(columns[c]));
            // The totals are listed in another order than the line's columns, so the position is
            // taken from the line's cell; placing by index would put Alut under the wrong title.
            auto &n = label(*SummaryBand1, QLatin1String(r) + QLatin1String(columns[c]),
                            column ? column->Left : capW + c * numW, sy, column ? column->Width : numW);
            n.Alignment = Qt::AlignLeft;
            n.KeepAlignmentWhenMirrored = true;
            n.RightToLeft = false;
            n.ShrinkToFit = true;
        }
        sy += kTextH;
    }
    for (const char *name : {"MoedTash", "SpkMoedTash", "Eiska", "Tnaim", "RemHM"}) {
        label(*SummaryBand1, QLatin1String(name), 0, sy, bw).AutoStretch = true;
        sy += kTextH;
    }
    SummaryBand1->Height = sy + 4;
    SummaryBand1->BeforePrint = [this](TQRBand &band, bool &) { summaryBeforePrint(band); };
    BeforePrint = [this](TQuickRep &, bool &) { beforePrint(); };
}

// Clearing the sums keeps a second run of the same report object from adding to the totals of the
// first. The query is closed before binding so that Open fetches the lines of the invoice Tb_Hm2
// stands on now.
void THmHHRep::beforePrint()
{
    Alut = Kizuz = AlutMugash = AlutTashlum = 0;
    Query->Close();
    Query->ParamByName(QStringLiteral("Pr")).SetAsString(S(*m_dm.Tb_Hm2, "Pr"));
    Query->ParamByName(QStringLiteral("Spk")).SetAsInteger(I(*m_dm.Tb_Hm2, "Spk"));
    Query->ParamByName(QStringLiteral("Hm")).SetAsString(S(*m_dm.Tb_Hm2, "Hm"));
    Query->Open();
}

void THmHHRep::pageHeaderBeforePrint()
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    auto set = [this](const char *name, const QString &text) {
        static_cast<TQRLabel *>(PageHeaderBand1->FindItem(QLatin1String(name)))->Caption = text;
    };
    const QString pr = S(hm, "Pr");
    const int spk = I(hm, "Spk");
    QString prCode = pr;
    // The expenses code is used only with the callback installed and a non-empty answer. It
    // changes the printed code alone: GetSpkHHCode still gets pr.
    if (IsCustomer1000Or1070(m_dm.DB) && ExpenseProjectCode) {
        const QString code = ExpenseProjectCode(pr);
        if (!code.isEmpty())
            prCode = code;
    }
    set("PageTitle", B(hm, "HeshEiska") ? QStringLiteral("פרוט חשבון עסקה לפי משאבי הנהח\"ש")
                                      : QStringLiteral("פרוט חשבונית לפי משאבי הנהח\"ש"));
    set("HmText", QStringLiteral("חשבונית מס' ") + S(hm, "Hm"));
    set("SpkText", QStringLiteral("ספק: ") + GetSpkHHCode(m_dm.DB, spk, pr) + QStringLiteral(" - ") + S(hm, "LookSpk"));
    set("PrText", QStringLiteral("פרויקט: ") + prCode + QStringLiteral(" - ") + S(hm, "LookPr"));
    set("Closed", ClosedProjectNotice());
    // The heading block starts a page rather than stand alone at its foot.
    if (!PageHeaderBand1->ForceNewPage)
        NewPageIfNoRoom(this, PageHeaderBand1->Height + DetailBand1->Height + SummaryBand1->Height + 100);
}

// Fills the cells, then breaks the page if the line, the summary and 100 more do not fit. The
// check runs for each line, so the last one is not parted from the summary.
void THmHHRep::detailBeforePrint(TQRBand &band)
{
    auto set = [&band](const char *name, const QString &text) {
        if (auto *l = static_cast<TQRLabel *>(band.FindItem(QLatin1String(name))))
            l->Caption = text;
    };
    const QString mash = Query->FieldByName(QStringLiteral("MashHH")).AsString();
    set("MashHH", BuildSpkAccountCode(m_dm.DB, I(*m_dm.Tb_Hm2, "Spk"), GetCustomerNumber(m_dm.DB), mash,
                                      S(*m_dm.Tb_Hm2, "Pr")));
    set("TeurMashHH", Query->FieldByName(QStringLiteral("TeurMashHH")).AsString());
    set("YmMashHH", Query->FieldByName(QStringLiteral("YmMashHH")).AsString());
    // A quantity of 0 prints as blank, while a cost of 0 prints as 0.00.
    const double kam = Query->FieldByName(QStringLiteral("Kam")).AsFloat();
    set("Kam", kam == 0 ? QString() : FormatFloatPattern(QStringLiteral("#,##0.000"), kam));
    for (const char *name : {"AlutMugash", "Kizuz", "Alut", "AlutTashlum"})
        set(name, money(Query->FieldByName(QLatin1String(name)).AsFloat()));
    ChildBand1->Enabled = false;
    NewPageIfNoRoom(this, band.Height + SummaryBand1->Height + 100);
}

void THmHHRep::summaryBeforePrint(TQRBand &band)
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    auto item = [&band](const QString &name) { return static_cast<TQRLabel *>(band.FindItem(name)); };
    const double v = D(hm, "AhuzMam");
    item(QStringLiteral("SumLabel"))->Caption = QStringLiteral("סה\"כ");
    item(QStringLiteral("VatLabel"))->Caption =
        QStringLiteral("מע\"מ ") + FormatFloatPattern(QStringLiteral("0.##"), v) + QLatin1Char('%');
    item(QStringLiteral("TotLabel"))->Caption = QStringLiteral("סה\"כ כולל מע\"מ");
    const std::pair<const char *, double> sums[] = {
        {"Alut", Alut}, {"Kizuz", Kizuz}, {"AlutMugash", AlutMugash}, {"AlutTashlum", AlutTashlum}};
    for (const auto &[name, value] : sums) {
        TQRLabel *sum = item(QStringLiteral("Sum") + QLatin1String(name));
        if (!sum)
            continue;
        // The sum is rounded before VAT is taken, so the three printed figures add up: 200.10 at
        // 17 percent gives 34.017, printed as 34.02, and a total of 234.12. Each column is rounded
        // on its own, so VAT may differ by a hundredth across columns.
        const double s = RoundTo(2, value);
        const double vat = RoundTo(2, v * s / 100);
        sum->Caption = money(s);
        item(QStringLiteral("Vat") + QLatin1String(name))->Caption = money(vat);
        item(QStringLiteral("Tot") + QLatin1String(name))->Caption = money(RoundTo(2, vat + s));
        // At a rate of 0 the VAT and total rows are hidden, as the total would only repeat the
        // sum.
        item(QStringLiteral("Vat") + QLatin1String(name))->Enabled = v != 0;
        item(QStringLiteral("Tot") + QLatin1String(name))->Enabled = v != 0;
    }
    item(QStringLiteral("VatLabel"))->Enabled = v != 0;
    item(QStringLiteral("TotLabel"))->Enabled = v != 0;

    const int spk = I(hm, "Spk");
    const QDateTime moed = F(hm, "MoedTash").AsDateTime();
    item(QStringLiteral("MoedTash"))->Caption = QStringLiteral("מועד תשלום: ") + dateText(moed);
    // The supplier's own due date, worked out from WorkMom, prints only when it is valid and falls
    // on another day than the invoice's MoedTash.
    const QDateTime own = GetSpkPaymentDueDate(m_dm.DB, spk, F(hm, "WorkMom").AsDateTime());
    item(QStringLiteral("SpkMoedTash"))->Caption = own.isValid() && own.date() != moed.date() ? dateText(own) : QString();
    // Matches the test in kPayable, with blanks trimmed first: empty or '*' means no deal, and the
    // line stays blank.
    const QString deal = S(hm, "MisEiska").trimmed();
    item(QStringLiteral("Eiska"))->Caption =
        deal.isEmpty() || deal == QLatin1String("*")
            ? QString()
            : QString(QStringLiteral("שייך לעסקה מס' ") + deal + QStringLiteral(" מתאריך ")
                            + dateText(QDateTime(m_dm.GetFrameworkDate(spk, deal), QTime())));
    const QString termsDays = GetSpkPaymentTermsText(m_dm.DB, spk);
    item(QStringLiteral("Tnaim"))->Caption =
        termsDays.isEmpty() ? QString() : QStringLiteral("תנאי תשלום: שוטף +") + termsDays;
    item(QStringLiteral("RemHM"))->Caption = GetSetupValue(m_dm.DB, QStringLiteral("RemHM")).toString();
}

} // namespace Dunra

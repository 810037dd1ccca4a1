/*
 * Prints one supplier bill as a grouped report: a header with the bill's details, a block of
 * resource rows for each invoice, a total under each block and a closing total with the payment
 * date and terms. The constructor builds the query text, the bands and their callbacks once; no
 * bill data is read until printing starts. At that point the report's BeforePrint reopens the
 * query for the row Tb_Bills stands on. Band callbacks then fill the labels from the query or from
 * Tb_Bills, so that table must stay on the same bill for the whole run.
 */
#include "BillRep1.h"

#include "dunra/documents/BilledQuantity.h"
#include "dunra/documents/DM.h"
#include "dunra/documents/RowValues.h"

#include "business/CustomerNumber.h"
#include "business/SupplierData.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/ReportHelpers.h"
#include "platform/db/Field.h"
#include "platform/report/ReportItems.h"

namespace Dunra {

using namespace RowValues;

namespace {

// Query columns in printing order: entry i goes to detail cell 3 + i and to total column i, under
// title 3 + i. With 1000 submitted, 900 approved and a rate of 17, they read 1000, 100, 900, 153
// and 1053.
const char *const kAmounts[] = {"AlutMugash", "CalKizuz", "Alut", "CalMam", "CalShk"};

} // namespace

TBillRep1::TBillRep1(TDM &dm, QObject *owner) : TQuickRep(owner), m_dm(dm)
{
    // Laid out as the page reads (from its right edge); each Hebrew text
    // runs right to left itself.
    RightToLeft = false;
    Font = QFont(QStringLiteral("Arial"), 9);
    ReportTitle = QStringLiteral("ריכוז תשלום לספק");
    // The inner select yields one row per invoice line of the bill, the middle one sums them by
    // invoice and bookkeeping resource, and the outer one derives reduction, VAT and total from
    // those sums. The joins to the resource tables are outer joins, so a line whose resource is
    // not listed there still counts, under its own code. A missing VAT rate counts as 0.
    Query = new TQuery(this);
    Query->DatabaseName = dm.DB->DatabaseName;
    Query->SessionName = dm.DB->SessionName;
    // The reduction and VAT per row from the invoice's own VAT rate; one
    // group per invoice, its resources in code order.
    Query->SetSQL(QStringList{
        QStringLiteral("SELECT x.*,x.AlutMugash-x.Alut AS CalKizuz,x.AhuzMam*x.Alut/100 AS CalMam,"
                       "x.Alut+x.AhuzMam*x.Alut/100 AS CalShk FROM ("),
        QStringLiteral("SELECT a.HeshEiska,a.Hm,a.Tar,COALESCE(b.MashHH,a.Mash) AS MashHH,COALESCE(c.Teur,b.Teur) AS TeurMashHH,"
                       "COALESCE(d.Teur,e.Teur) AS YmMashHH,SUM(a.Kam*a.Fac*COALESCE(b.Fac,1)) AS Kam,"
                       "SUM(a.Kam*a.Prc) AS Alut,SUM(a.KamMugash*a.PrcMugash) AS AlutMugash,a.AhuzMam FROM"),
        QStringLiteral("(SELECT b.HeshEiska,a.Hm,b.Tar,a.Mash,%1 AS Kam,%2 AS Prc,COALESCE(a.Fac,1) AS Fac,"
                       "COALESCE(a.KamMugash,0) AS KamMugash,COALESCE(a.PrcMugash,0) AS PrcMugash,COALESCE(b.AhuzMam,0) AS AhuzMam FROM")
            .arg(BilledQuantitySql(QStringLiteral("a.")), BilledPriceSql(QStringLiteral("a."))),
        QStringLiteral("HmDet a INNER JOIN Hm b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Hm=b.Hm)"),
        QStringLiteral("    WHERE a.Pr=:Pr AND a.Spk=:Spk AND b.Bill=:Bill) a"),
        QStringLiteral("LEFT OUTER JOIN MashMasad b ON (a.Mash=b.Mash) LEFT OUTER JOIN MashHH c ON (b.MashHH=c.Cod)"),
        QStringLiteral("LEFT OUTER JOIN YmMasad d ON (c.Ym=d.Ym) LEFT OUTER JOIN YmMasad e ON (b.Ym=e.Ym)"),
        QStringLiteral("GROUP BY a.HeshEiska,a.Hm,a.Tar,COALESCE(b.MashHH,a.Mash),COALESCE(c.Teur,b.Teur),"
                       "COALESCE(d.Teur,e.Teur),a.AhuzMam) x"),
        QStringLiteral("ORDER BY x.Hm,x.MashHH")});
    // The query is still closed and has no parameter values here; the report's BeforePrint at the
    // end supplies them.
    SetDataSet(Query);

    const double bw = BandWidth();
    // Each label gets the same height and right alignment, so callers give only its place and
    // width; an empty caption marks a label that a callback fills later.
    auto add = [](TQRBand &band, const QString &name, const QString &caption, double left, double top,
                  double width) -> TQRLabel & {
        auto &l = band.Add<TQRLabel>(name);
        l.Caption = caption;
        l.Left = left;
        l.Top = top;
        l.Width = width;
        l.Height = 16;
        l.RightToLeft = true;
        l.Alignment = Qt::AlignRight;
        return l;
    };
    // Columns from the right: code, description, unit, then the amounts.
    const double colW = bw / 10;
    auto colLeft = [bw, colW](int c, double width) { return bw - c * colW - width; };

    // --- page header
    auto &header = AddBand(TQRBandType::rbPageHeader, QStringLiteral("PageHeaderBand1"));
    add(header, QStringLiteral("Title"), QStringLiteral("ריכוז תשלום לספק"), 0, 0, bw).SetFont(
        QFont(QStringLiteral("Arial"), 14, QFont::Bold));
    auto &spk = add(header, QStringLiteral("SpkLabel"), {}, 0, 26, bw);
    auto &pr = add(header, QStringLiteral("PrLabel"), {}, 0, 44, bw);
    auto &bill = add(header, QStringLiteral("BillLabel"), {}, 0, 62, bw);
    auto &rem = add(header, QStringLiteral("RemLabel"), {}, 0, 80, bw);
    auto &date = header.Add<TQRSysData>(QStringLiteral("PrintDate"));
    date.Data = TQRSysDataType::qrsDate;
    date.Left = 0;
    date.Top = 0;
    date.Width = 100;
    auto &page = header.Add<TQRSysData>(QStringLiteral("PageNumber"));
    page.Data = TQRSysDataType::qrsPageNumber;
    page.Text = QStringLiteral("עמוד ");
    page.Left = 0;
    page.Top = 18;
    page.Width = 100;
    // Four parts wide, to stand over the code, description and unit columns together.
    add(header, QStringLiteral("ColMash"), QStringLiteral("משאב"), colLeft(0, 4 * colW), 102, 4 * colW);
    const char *titles[] = {"קוד", "תאור", "י\"מ", "מוגש", "קיזוז", "מאושר", "מע\"מ", "סה\"כ"};
    const double widths[] = {colW, 2 * colW, colW, colW, colW, colW, colW, colW};
    {
        double right = bw;
        // The right edge moves left by each column's width. The detail cells repeat this walk with
        // the same widths, which keeps the titles over their values.
        for (int i = 0; i < 8; ++i) {
            add(header, QStringLiteral("Col%1").arg(i + 1), QString::fromUtf8(titles[i]), right - widths[i], 120, widths[i]);
            right -= widths[i];
        }
    }
    header.Height = 140;
    // The bill's details come from Tb_Bills and not from the query, so they can be printed even
    // for a bill whose query returns no rows. The supplier and project names are looked up again
    // each time the header prints.
    header.BeforePrint = [this, &spk, &pr, &bill, &rem](TQRBand &, bool &) {
        TDataSet &b = *m_dm.Tb_Bills;
        const int spkCode = I(b, "Spk");
        spk.Caption = QStringLiteral("ספק: ") + QString::number(spkCode) + QStringLiteral(" - ") + GetSpkName(m_dm.DB, spkCode);
        pr.Caption = QStringLiteral("פרויקט: ") + S(b, "Pr") + QStringLiteral(" - ") + Scalar(m_dm.DB, QStringLiteral("SELECT Teur AS v FROM Pr WHERE Pr=:Pr"), [&](TSpeedQuery &q) {
                      q.ParamByName(QStringLiteral("Pr")).SetAsString(S(b, "Pr"));
                  }).toString();
        bill.Caption = QStringLiteral("חשבון מס' ") + S(b, "Num") + QStringLiteral(" חודש עבודה: ") +
                       MonthYearShortStr(b.FieldByName(QStringLiteral("Mon")).Value());
        rem.Caption = S(b, "Rem");
    };

    // --- invoice group
    auto &group = AddBand(TQRBandType::rbGroupHeader, QStringLiteral("QRGroup1"));
    // A new block starts when the invoice number changes, which works only because the query is
    // ordered by Hm first.
    group.Expression = QStringLiteral("Query.Hm");
    group.Height = 20;
    auto &groupText = add(group, QStringLiteral("HmLabel"), {}, 0, 2, bw);
    groupText.SetFont(QFont(QStringLiteral("Arial"), 9, QFont::Bold));
    group.BeforePrint = [this, &groupText](TQRBand &, bool &) {
        const QString tar = Query->FieldByName(QStringLiteral("Tar")).AsDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
        // A nonzero HeshEiska labels the document as a transaction account; zero labels it as an
        // invoice.
        groupText.Caption = (I(*Query, "HeshEiska") != 0 ? QStringLiteral("חשבון עסקה מס' ") : QStringLiteral("חשבונית מס' ")) +
                            S(*Query, "Hm") + QStringLiteral(" מתאריך ") + tar;
    };

    // --- detail
    auto &detail = AddBand(TQRBandType::rbDetail, QStringLiteral("DetailBand1"));
    detail.Height = 18;
    QList<TQRLabel *> cells;
    {
        double right = bw;
        for (int i = 0; i < 8; ++i) {
            cells << &add(detail, QStringLiteral("Cell%1").arg(i + 1), {}, right - widths[i], 1, widths[i]);
            right -= widths[i];
        }
    }
    // The code and the amounts read whole on one line, in a smaller font
    // where a nine-digit amount needs it; a long resource name wraps and
    // its row grows.
    for (int i : {0, 3, 4, 5, 6, 7})
        cells[i]->ShrinkToFit = true;
    cells[1]->AutoStretch = true;
    auto &footer = AddBand(TQRBandType::rbGroupFooter, QStringLiteral("GroupFooterBand1"));
    // Ties the footer to this group, so that it closes each invoice's block and not just the
    // report.
    group.FooterBand = &footer;
    auto &summary = AddBand(TQRBandType::rbSummary, QStringLiteral("SummaryBand1"));
    detail.BeforePrint = [this, cells, &footer, &summary](TQRBand &band, bool &) {
        // Each row asks for room for itself and both totals, because it cannot tell whether it is
        // the last: 18 + 22 + 70 = 110 with the heights set here. The footer and summary are held
        // by reference, so their final heights are used although they are set further down.
        NewPageIfNoRoom(this, band.Height + footer.Height + summary.Height);
        const QString mashHH = S(*Query, "MashHH");
        TDataSet &b = *m_dm.Tb_Bills;
        // The printed code is the supplier's account code built from the bookkeeping resource, not
        // the resource code the query returns.
        cells[0]->Caption = BuildSpkAccountCode(m_dm.DB, I(b, "Spk"), GetCustomerNumber(m_dm.DB), mashHH, S(b, "Pr"));
        cells[1]->Caption = S(*Query, "TeurMashHH");
        cells[2]->Caption = S(*Query, "YmMashHH");
        for (int i = 0; i < 5; ++i)
            cells[3 + i]->Caption = FormatFloatPattern(QStringLiteral("#,##0"), D(*Query, kAmounts[i]));
    };

    // --- totals: of the invoice and of the bill
    auto totals = [&, this](TQRBand &band, const QString &caption, const QString &prefix, bool reset) {
        // The caption covers the four parts of code, description and unit; the sums then start
        // where the detail amounts start. The prefix keeps the item names of the two bands apart.
        add(band, prefix + QStringLiteral("Caption"), caption, bw - 4 * colW, 2, 4 * colW);
        double right = bw - 4 * colW;
        for (int i = 0; i < 5; ++i) {
            auto &e = band.Add<TQRExpr>(prefix + QString::fromLatin1(kAmounts[i]));
            e.SetExpression(QStringLiteral("FORMATNUMERIC('#,###',SUM(Query.%1))").arg(QLatin1String(kAmounts[i])));
            // Decides the reach of the sum. With invoices of 100 and 200, the footer restarts
            // after each print and shows 100, then 200, while the summary keeps adding and shows
            // 300.
            e.ResetAfterPrint = reset;
            e.Left = right - colW;
            e.Top = 2;
            e.Width = colW;
            e.Height = 16;
            e.Alignment = Qt::AlignRight;
            e.SetFont(QFont(QStringLiteral("Arial"), 9, QFont::Bold));
            e.ShrinkToFit = true;
            right -= colW;
        }
        band.Frame.DrawTop = true;
        band.Height = 22;
    };
    totals(footer, QStringLiteral("סה\"כ לחשבונית"), QStringLiteral("Hm"), true);
    totals(summary, QStringLiteral("סה\"כ לחשבון"), QStringLiteral("Bill"), false);
    auto &moed = add(summary, QStringLiteral("MoedTash"), {}, 0, 30, bw);
    auto &terms = add(summary, QStringLiteral("Terms"), {}, 0, 48, bw);
    // Has to follow the totals call, which sets the height to 22. The terms line starts at 48 and
    // is 16 high, so it ends at 64 and needs the larger band.
    summary.Height = 70;
    summary.BeforePrint = [this, &moed, &terms](TQRBand &, bool &) {
        TDataSet &b = *m_dm.Tb_Bills;
        const QVariant due = b.FieldByName(QStringLiteral("MoedTash")).Value();
        // Without a payment date the label is still printed, with nothing after it.
        moed.Caption = QStringLiteral("מועד תשלום:") +
                       (b.FieldByName(QStringLiteral("MoedTash")).IsNull()
                            ? QString()
                            : due.toDateTime().date().toString(QStringLiteral("dd/MM/yyyy")));
        // A supplier without terms gets no terms line at all.
        const QString days = GetSpkPaymentTermsText(m_dm.DB, I(b, "Spk"));
        terms.Caption = days.isEmpty() ? QString() : QStringLiteral("תנאי תשלום: שוטף +") + days;
    };

    BeforePrint = [this](TQuickRep &, bool &) {
        TDataSet &b = *m_dm.Tb_Bills;
        // Closed first so that a second printing reads the bill that is current by then. The Bill
        // parameter takes the bill's Num, the value an invoice carries in its Bill column.
        Query->Close();
        Query->ParamByName(QStringLiteral("Pr")).SetAsString(S(b, "Pr"));
        Query->ParamByName(QStringLiteral("Spk")).SetAsInteger(I(b, "Spk"));
        Query->ParamByName(QStringLiteral("Bill")).SetAsInteger(I(b, "Num"));
        Query->Open();
    };
}

} // namespace Dunra

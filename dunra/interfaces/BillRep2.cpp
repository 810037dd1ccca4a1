/*
 * Prints a summary of the bills for one supplier and project, one row each, and joins it with the
 * single-bill report in one preview. The constructor sets up the query and bands; the report's
 * BeforePrint then loads the data for the row Tb_Bills stands on and remembers its number for the
 * bold row. The column headings exist twice, in the page header and in the title band, and
 * m_headerPrinted decides whether the title's copy is needed. PreviewBill owns both reports for
 * the length of the preview.
 */
#include "BillRep2.h"

#include "BillRep1.h"

#include "dunra/documents/BilledQuantity.h"
#include "dunra/documents/DM.h"
#include "dunra/documents/RowValues.h"

#include "business/SupplierData.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/ReportHelpers.h"
#include "platform/db/Field.h"
#include "platform/report/QRCompositeReport.h"
#include "platform/report/ReportItems.h"

namespace Dunra {

using namespace RowValues;

namespace {

// Query columns in printing order: entry i fills detail cell 2 + i, under title 2 + i, and the
// summary's sum for the same column.
const char *const kAmounts[] = {"AlutMugash", "CalKizuz", "Alut", "CalMam", "CalShk"};

} // namespace

TBillRep2::TBillRep2(TDM &dm, QObject *owner) : TQuickRep(owner), m_dm(dm)
{
    // Laid out as the page reads (from its right edge); each Hebrew text
    // runs right to left itself.
    RightToLeft = false;
    Font = QFont(QStringLiteral("Arial"), 9);
    ReportTitle = QStringLiteral("ריכוז חשבוניות ספק");
    // The inner joins leave out invoices that belong to no bill and bills that have no invoice
    // lines. VAT must be summed before grouping because one bill may mix rates: 1000 at 17 and 500
    // at 0 give 170, and a total of 1670, which no single rate column on the bill's row could
    // supply.
    Query = new TQuery(this);
    Query->DatabaseName = dm.DB->DatabaseName;
    Query->SessionName = dm.DB->SessionName;
    // VAT summed per line in SQL, each line at its invoice's rate.
    Query->SetSQL(QStringList{
        QStringLiteral("SELECT y.*,y.AlutMugash-y.Alut AS CalKizuz,y.Alut+y.CalMam AS CalShk FROM ("),
        QStringLiteral("SELECT a.Num,a.Mon,SUM(a.Kam*a.Prc) AS Alut,SUM(a.KamMugash*a.PrcMugash) AS AlutMugash,"
                       "SUM(a.Kam*a.Prc*a.AhuzMam/100) AS CalMam FROM"),
        QStringLiteral("(SELECT c.Num,c.Mon,%1 AS Kam,%2 AS Prc,COALESCE(a.KamMugash,0) AS KamMugash,"
                       "COALESCE(a.PrcMugash,0) AS PrcMugash,COALESCE(b.AhuzMam,0) AS AhuzMam FROM")
            .arg(BilledQuantitySql(QStringLiteral("a.")), BilledPriceSql(QStringLiteral("a."))),
        QStringLiteral("HmDet a INNER JOIN Hm b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Hm=b.Hm)"),
        QStringLiteral("INNER JOIN Bills c ON (a.Pr=c.Pr AND a.Spk=c.Spk AND b.Bill=c.Num)"),
        QStringLiteral("    WHERE a.Pr=:Pr AND a.Spk=:Spk) a"),
        QStringLiteral("GROUP BY a.Num,a.Mon) y"),
        QStringLiteral("ORDER BY y.Num DESC")});
    // Only attached here; it is opened in the report's BeforePrint, once the project and supplier
    // are known.
    SetDataSet(Query);

    const double bw = BandWidth();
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
    // Seven equal columns fill the whole band. With a width of 700 they are 100 wide, the bill
    // number starting at 600 and the grand total at 0.
    const double colW = bw / 7;
    const char *titles[] = {"מספר", "חודש", "מוגש", "קיזוז", "מאושר", "מע\"מ", "סה\"כ"};
    // Draws the same three heading lines into either band from a given top. They need 52 units,
    // the last line starting at 36 and being 16 high: from 100 they end at 152 in a header of 160,
    // and from 4 at 56 in a title of 60. The prefix keeps the item names distinct.
    auto headings = [&](TQRBand &band, const QString &prefix, double top) {
        add(band, prefix + QStringLiteral("Heading"), QStringLiteral("רכוז חשבונות לספק"), 0, top, bw)
            .SetFont(QFont(QStringLiteral("Arial"), 10, QFont::Bold));
        add(band, prefix + QStringLiteral("Bill"), QStringLiteral("חשבון"), bw - 2 * colW, top + 18, 2 * colW);
        for (int i = 0; i < 7; ++i)
            add(band, prefix + QStringLiteral("Col%1").arg(i + 1), QString::fromUtf8(titles[i]), bw - (i + 1) * colW,
                top + 36, colW);
    };

    // --- page header
    auto &header = AddBand(TQRBandType::rbPageHeader, QStringLiteral("PageHeaderBand1"));
    add(header, QStringLiteral("Title"), QStringLiteral("ריכוז חשבוניות ספק"), 0, 0, bw)
        .SetFont(QFont(QStringLiteral("Arial"), 14, QFont::Bold));
    auto &spk = add(header, QStringLiteral("SpkLabel"), {}, 0, 26, bw);
    auto &pr = add(header, QStringLiteral("PrLabel"), {}, 0, 44, bw);
    auto &bill = add(header, QStringLiteral("BillLabel"), {}, 0, 62, bw);
    auto &rem = add(header, QStringLiteral("RemLabel"), {}, 0, 80, bw);
    auto &date = header.Add<TQRSysData>(QStringLiteral("PrintDate"));
    date.Data = TQRSysDataType::qrsDate;
    date.Width = 100;
    headings(header, QStringLiteral("Header"), 100);
    header.Height = 160;
    // Shows the current bill, although the rows below list the others as well; Tb_Bills must
    // therefore not move while the report prints.
    header.BeforePrint = [this, &spk, &pr, &bill, &rem](TQRBand &, bool &) {
        TDataSet &b = *m_dm.Tb_Bills;
        const int spkCode = I(b, "Spk");
        spk.Caption = QStringLiteral("ספק: ") + QString::number(spkCode) + QStringLiteral(" - ") + GetSpkName(m_dm.DB, spkCode);
        pr.Caption = QStringLiteral("פרויקט: ") + S(b, "Pr") + QStringLiteral(" - ") +
                     Scalar(m_dm.DB, QStringLiteral("SELECT Teur AS v FROM Pr WHERE Pr=:Pr"), [&](TSpeedQuery &q) {
                         q.ParamByName(QStringLiteral("Pr")).SetAsString(S(b, "Pr"));
                     }).toString();
        bill.Caption = QStringLiteral("חשבון מס' ") + S(b, "Num") + QStringLiteral(" חודש עבודה: ") +
                       MonthYearShortStr(b.FieldByName(QStringLiteral("Mon")).Value());
        rem.Caption = S(b, "Rem");
    };
    header.AfterPrint = [this](TQRBand &, bool printed) {
        // Only a header that really came out counts; one that was suppressed leaves the title band
        // to print the headings.
        if (printed)
            m_headerPrinted = true;
    };

    // --- the table heading again, where this page continues a printout
    auto &title = AddBand(TQRBandType::rbTitle, QStringLiteral("TitleBand1"));
    headings(title, QStringLiteral("Title"), 4);
    title.Height = 60;
    auto &detail = AddBand(TQRBandType::rbDetail, QStringLiteral("DetailBand1"));
    detail.Height = 18;
    auto &summary = AddBand(TQRBandType::rbSummary, QStringLiteral("SummaryBand1"));
    // The page header is handled before the title, so by now the flag tells whether this page
    // already carries the headings. If it does, the title is dropped to avoid printing them twice.
    title.BeforePrint = [this, &title, &detail](TQRBand &, bool &print) {
        if (m_headerPrinted) {
            print = false;
            return;
        }
        // Asks for the headings and one row together, 60 + 18 = 78, so that the headings do not
        // stand alone at the foot of a page.
        NewPageIfNoRoom(this, title.Height + detail.Height);
    };

    QList<TQRLabel *> cells;
    for (int i = 0; i < 7; ++i)
        cells << &add(detail, QStringLiteral("Cell%1").arg(i + 1), {}, bw - (i + 1) * colW, 1, colW);
    detail.BeforePrint = [this, cells, &summary](TQRBand &band, bool &) {
        // A row asks for the summary's height as well, 18 + 22 = 40, which keeps the supplier
        // total on the page of the last row.
        NewPageIfNoRoom(this, band.Height + summary.Height);
        const int num = I(*Query, "Num");
        cells[0]->Caption = QString::number(num);
        cells[1]->Caption = MonthYearShortStr(Query->FieldByName(QStringLiteral("Mon")).Value());
        for (int i = 0; i < 5; ++i)
            cells[2 + i]->Caption = FormatFloatPattern(QStringLiteral("#,##0"), D(*Query, kAmounts[i]));
        // The bill being printed stands out.
        QFont f(QStringLiteral("Arial"), 9, num == m_currentBill ? QFont::Bold : QFont::Normal);
        // The same labels serve each row, so the font has to be set for normal rows too; otherwise
        // the bold would carry over to the bills after the current one.
        for (TQRLabel *c : cells)
            c->SetFont(f);
    };

    add(summary, QStringLiteral("SumCaption"), QStringLiteral("סה\"כ לספק"), bw - 2 * colW, 2, 2 * colW);
    // The caption takes the two rightmost columns, so the first sum sits at the third: with a
    // width of 700 its left is 700 - 3 * 100 = 400, the same as the submitted amount's cell.
    for (int i = 0; i < 5; ++i) {
        auto &e = summary.Add<TQRExpr>(QStringLiteral("Sum") + QString::fromLatin1(kAmounts[i]));
        e.SetExpression(QStringLiteral("FORMATNUMERIC('#,###',SUM(Query.%1))").arg(QLatin1String(kAmounts[i])));
        e.Left = bw - (i + 3) * colW;
        e.Top = 2;
        e.Width = colW;
        e.Height = 16;
        e.Alignment = Qt::AlignRight;
        e.SetFont(QFont(QStringLiteral("Arial"), 9, QFont::Bold));
    }
    summary.Frame.DrawTop = true;
    summary.Height = 22;

    BeforePrint = [this](TQuickRep &, bool &) {
        TDataSet &b = *m_dm.Tb_Bills;
        // Reset for each run, or the header of an earlier printing would suppress the title's
        // headings in this one.
        m_headerPrinted = false;
        m_currentBill = I(b, "Num");
        Query->Close();
        // The query takes no bill number: the current bill only marks a row and does not limit the
        // list.
        Query->ParamByName(QStringLiteral("Pr")).SetAsString(S(b, "Pr"));
        Query->ParamByName(QStringLiteral("Spk")).SetAsInteger(I(b, "Spk"));
        Query->Open();
    };
}

// Shows the bill's breakdown followed by the supplier's list, both for the row Tb_Bills stands on.
void PreviewBill(TDM &dm)
{
    // Both reports are locals declared before the composite, which holds pointers to them. They
    // outlive it, and they stay alive during the preview because the modal call returns only when
    // it is closed.
    TBillRep1 first(dm);
    TBillRep2 second(dm);
    TQRCompositeReport composite;
    composite.OnAddReports = [&](TQRCompositeReport &c) {
        // The order of these calls is the order in the printout; the second report's title band
        // relies on coming after another one.
        c.Add(&first);
        c.Add(&second);
    };
    composite.PreviewModal();
}

} // namespace Dunra

/*
 * Prints the payment order of the framework bill on the current row of Tb_HHFW. The constructor
 * lays out the bands with named labels that are still blank, and later steps find them through
 * label() by those names. Before a print, beforePrint sets the captions, opens the bill's lines
 * and fills the header; the summary band then adds up those open lines, so it relies on
 * beforePrint having run for the same bill. Amounts, OrderTitle and SupplierText hold the rules
 * for the figures and wording, and FillTitles writes the same kind of titles into labels given by
 * its caller.
 */
#include "HHFW_Rep.h"

#include "Bills.h"

#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"

#include "business/SupplierData.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/ReportLogo.h"
#include "core/lib/TextHelpers.h"
#include "platform/db/Field.h"
#include "platform/db/WallClock.h"
#include "platform/report/QRBand.h"
#include "ui/reports/QuickRepAdv.h"
#include "platform/report/ReportItems.h"

#include <stdexcept>

namespace {

// The name is the part after "Caption_" in a label's name. An entry without such a label in the
// summary band makes label() throw when the language is applied.
struct TCaption
{
    const char *name, *hebrew, *english;
};

// Columns laid left to right; a Hebrew page is mirrored, so the line
// number stands at its right edge.
struct TColumn
{
    // The field serves three times: as the data field of the detail cell and as the ending of the
    // "Db_" and "Head_" names. It must therefore be a column or alias of the lines query.
    const char *field, *hebrew, *english;
    double left, width;
};

// Each left edge is the previous left plus its width, for example 690 + 60 = 750 for the quantity.
// The last column ends at 940 + 106 = 1046, the width the title and the remarks also use, so
// widening one column means shifting those after it and narrowing another.
const TColumn kColumns[] = {
    {"Ln", "מספר", "No.", 0, 50},          {"Teur", "תאור", "Description", 50, 640},
    {"LookYm", "י\"מ", "Unit", 690, 60},   {"Kam", "כמות", "Quantity", 750, 90},
    {"Prc", "מחיר", "Price", 840, 100},    {"Shk", "סה\"כ", "Total", 940, 106},
};

const TCaption kApprovals[] = {
    {"Approvals", "אישורים", "Approvals"}, {"Checked", "בדיקה:", "Checked By"}, {"Approved", "אישור:", "Approved By "},
    {"Date", "תאריך", "Date"},             {"Name", "שם", "Name"},               {"Role", "תפקיד", "Role"},
    {"Signature", "חתימה", "Signature"},
};

// A null date gives an empty text, so the caption before it prints with nothing after it.
QString dateText(const TField &f)
{
    return f.IsNull() ? QString() : ToWallClock(f.AsDateTime()).date().toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

// Only positions, fonts and names are fixed here; the captions come later, because they depend on
// the language and on the current bill. Renaming a label here means renaming it wherever label()
// asks for it.
THHFW_Rep::THHFW_Rep(TDM &dm, QObject *owner)
    : TQuickRep(owner), m_dm(dm), m_lines(NewQueryOnConnection(&RequireConnection(dm.DB)))
{
    setObjectName(QStringLiteral("HHFW_Rep"));
    PaperSize = QPageSize(QPageSize::A4);
    // Landscape as the other pages of a bill's printout, which follow it on
    // the same sheet.
    Orientation = QPageLayout::Landscape;
    // A bill without lines still prints, with its header and a zero total.
    PrintIfEmpty = true;
    Font = QFont(QStringLiteral("Tahoma"), 10);
    m_lines->SetName(QStringLiteral("Lines"));
    // The outer join keeps a line whose unit is not in YmMasad; its unit cell is then blank. Shk
    // is the unrounded product of price and quantity, and rounding waits until the bill's sum is
    // known.
    m_lines->SQL.Assign({QStringLiteral("SELECT a.*,a.Prc*a.Kam AS Shk,u.Teur AS LookYm FROM ctHHFWDet a"),
                         QStringLiteral("LEFT OUTER JOIN YmMasad u ON (u.Ym=a.Ym)"),
                         QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=:Num ORDER BY a.Ln")});
    SetDataSet(m_lines.get());

    // Returns the new label so that the caller can go on to set its alignment, font or height.
    const auto add = [](TQRBand &band, const QString &name, double left, double top, double width) -> TQRLabel & {
        auto &l = band.Add<TQRLabel>(name);
        l.Left = left;
        l.Top = top;
        l.Width = width;
        return l;
    };

    TQRBand &header = AddBand(TQRBandType::rbPageHeader, QStringLiteral("PageHeader"));
    auto &page = header.Add<TQRSysData>(QStringLiteral("PageNumber"));
    page.Left = 0;
    page.Width = 120;
    page.Data = TQRSysDataType::qrsPageNumber;
    add(header, QStringLiteral("Kot"), 0, 20, 1046).Alignment = Qt::AlignHCenter;
    label(QStringLiteral("Kot")).SetFont(QFont(QStringLiteral("Tahoma"), 14, QFont::Bold));
    // The four lines stand at 48, 68, 88 and 108, which leaves top at 128 and the band 134 high.
    double top = 48;
    for (const char *name : {"Kot2", "Kot3", "Kot4", "Kot5"}) {
        add(header, QLatin1String(name), 0, top, 448);
        top += 20;
    }
    // Both dates end at 786 + 260 = 1046, the edge of the last column, level with the first two
    // title lines.
    add(header, QStringLiteral("PrintDate"), 786, 48, 260);
    add(header, QStringLiteral("OrderDate"), 786, 68, 260);
    header.Height = top + 6;

    // The remarks, then the column headings.
    TQRBand &title = AddBand(TQRBandType::rbColumnHeader, QStringLiteral("Headings"));
    auto &rem = add(title, QStringLiteral("Rem"), 0, 2, 1046);
    rem.AutoStretch = true;
    for (const TColumn &c : kColumns) {
        auto &h = add(title, QStringLiteral("Head_") + QLatin1String(c.field), c.left, 26, c.width);
        h.Alignment = Qt::AlignHCenter;
        h.Frame.DrawTop = h.Frame.DrawBottom = h.Frame.DrawLeft = h.Frame.DrawRight = true;
        h.Color = QColor(230, 230, 230);
    }
    title.Height = 46;

    TQRBand &detail = AddBand(TQRBandType::rbDetail, QStringLiteral("Detail"));
    for (const TColumn &c : kColumns) {
        auto &t = detail.Add<TQRDBText>(QStringLiteral("Db_") + QLatin1String(c.field));
        t.DataField = QLatin1String(c.field);
        t.Left = c.left;
        t.Width = c.width;
        t.Top = 0;
        const QString f = QLatin1String(c.field);
        // A long description takes more lines; the row's ruling follows it.
        t.AutoStretch = f == QLatin1String("Teur");
        if (f == QLatin1String("Kam") || f == QLatin1String("Prc") || f == QLatin1String("Shk")) {
            t.Alignment = Qt::AlignRight;
            // Mirroring a Hebrew page would otherwise turn right alignment into left, and the
            // digits of the amounts would no longer line up.
            t.KeepAlignmentWhenMirrored = true;
        }
    }
    detail.Height = 18;
    // The row's cells are ruled after it printed, all down to its tallest
    // cell; the cells give the lines their room once, and the headings'
    // heights and colour are evened.
    detail.BeforePrint = [this](TQRBand &band, bool &) {
        QRBeginFramedBand(this, &band);
        QRResetFramedBand();
    };
    // The ruling waits for the band's outcome, since a row that was not printed has no cells to
    // rule.
    detail.AfterPrint = [this](TQRBand &band, bool printed) {
        if (printed)
            QRDrawBandGrid(this, &band);
    };
    OnEndPage = [this](TQuickRep &) { QRDrawPendingFrames(this); };
    QRShrinkControlsOnce(&detail);
    QRAdjustControlHeights(&title, 26);

    // Captions at the start of the line, values after them (a Hebrew page
    // is mirrored: captions at the right).
    TQRBand &summary = AddBand(TQRBandType::rbSummary, QStringLiteral("Summary"));
    top = 10;
    // Places a figure so that it ends at the same edge on a Hebrew page as on an English one. With
    // left 200 and width 130 the figures share one column ending at 330.
    const auto value = [&](const QString &name, double left, double t, double width) -> TQRLabel & {
        auto &v = add(summary, name, left, t, width);
        v.Alignment = Qt::AlignRight;
        v.KeepAlignmentWhenMirrored = true;
        return v;
    };
    // The rows stand at 10, 30 and 50: the total, the VAT and the total with VAT. The names built
    // here, A1 to A3 and Caption_A1 to Caption_A3, are the ones summaryBeforePrint fills.
    for (const char *row : {"1", "2", "3"}) {
        add(summary, QStringLiteral("Caption_A") + QLatin1String(row), 0, top, 190);
        value(QStringLiteral("A") + QLatin1String(row), 200, top, 130);
        top += 20;
    }
    add(summary, QStringLiteral("Caption_C4"), 0, top + 6, 190);
    value(QStringLiteral("C4"), 200, top + 6, 130);
    top += 26;
    // The payment amount is a text and not a bare figure, so it gets a wide label with the default
    // alignment instead of one made by value().
    add(summary, QStringLiteral("Caption_C5"), 0, top, 190);
    add(summary, QStringLiteral("C5"), 200, top, 518);
    top += 30;
    // Captions and figures are two tall labels side by side, each holding four lines of text. They
    // pair up only by line position, so both need the same top, height, font and number of lines.
    auto &captions = add(summary, QStringLiteral("QRLabel11"), 0, top, 190);
    captions.Height = 80;
    value(QStringLiteral("QRLabel12"), 200, top, 130).Height = 80;
    top += 96;
    // Approvals: a title, the column headings, a checking line and an
    // approving line to sign by hand.
    add(summary, QStringLiteral("Caption_Approvals"), 0, top, 190).SetFont(QFont(QStringLiteral("Tahoma"), 11, QFont::Bold));
    top += 24;
    const char *heads[] = {"Date", "Name", "Role", "Signature"};
    // Headings start at 200, 330, 460 and 590 and are 120 wide. The signing lines below use the
    // same step of 130 but start 5 further in and are 110 long, which centres them under the
    // headings.
    for (int i = 0; i < 4; ++i) {
        auto &h = add(summary, QStringLiteral("Caption_") + QLatin1String(heads[i]), 200 + i * 130, top, 120);
        h.Alignment = Qt::AlignHCenter;
    }
    top += 22;
    for (const char *rowName : {"Checked", "Approved"}) {
        add(summary, QStringLiteral("Caption_") + QLatin1String(rowName), 0, top + 10, 190);
        for (int i = 0; i < 4; ++i) {
            auto &line = summary.Add<TQRShape>(QStringLiteral("Line_%1_%2").arg(QLatin1String(rowName)).arg(i));
            line.Shape = TQRShapeType::qrsHorLine;
            line.Left = 205 + i * 130;
            line.Top = top + 26;
            line.Width = 110;
            line.Height = 1;
        }
        top += 34;
    }
    // The height is taken from the running top, which is 336 after the two signing rows, giving
    // 342. Anything added to the band has to move top along, or it falls outside this height.
    summary.Height = top + 6;
    // The totals are worked out when the band is about to print, by which time beforePrint has
    // opened the lines.
    summary.BeforePrint = [this](TQRBand &, bool &) { summaryBeforePrint(); };

    BeforePrint = [this](TQuickRep &, bool &print) { beforePrint(print); };
    OnStartPage = [this](TQuickRep &) { DrawReportLogo(this, CurrentText(m_dm.Tb_Tpr, "Pr"), QString(), m_dm.DB); };
}

THHFW_Rep::~THHFW_Rep() = default;

// Looks through the bands in order and returns the first item of that name. The cast is unchecked,
// so the name must belong to a TQRLabel and not to a detail cell or a signing line. An unknown
// name throws, so a misspelt one shows at once and does not leave a blank on the page.
TQRLabel &THHFW_Rep::label(const QString &name) const
{
    for (int i = 0; i < BandCount(); ++i)
        if (auto *item = Bands(i).FindItem(name))
            return *static_cast<TQRLabel *>(item);
    throw std::logic_error("no label " + name.toStdString());
}

// Text that is empty or not a number gives 0.
int THHFW_Rep::num() const
{
    return CurrentText(m_dm.Tb_HHFW, "Num").toInt();
}

// Sets the page direction and the captions that do not depend on the bill. beforePrint calls it
// once per report object, so a later change of language does not reach these captions, though it
// does reach those composed anew for each print. The Hebrew goes through fromUtf8 because the
// tables hold UTF-8 bytes, which QLatin1String would turn into wrong letters.
void THHFW_Rep::applyLanguage()
{
    RightToLeft = HebrewInterface;
    for (const TColumn &c : kColumns)
        label(QStringLiteral("Head_") + QLatin1String(c.field)).Caption =
            LangText(QLatin1String(c.english), QString::fromUtf8(c.hebrew));
    for (const TCaption &c : kApprovals)
        label(QStringLiteral("Caption_") + QLatin1String(c.name)).Caption =
            LangText(QLatin1String(c.english), QString::fromUtf8(c.hebrew));
    // Caption_A2 is left out here because it carries the bill's VAT percentage; summaryBeforePrint
    // sets it.
    label(QStringLiteral("Caption_A1")).Caption = LangText(QStringLiteral("Total"), QStringLiteral("סה\"כ"));
    label(QStringLiteral("Caption_A3")).Caption =
        LangText(QStringLiteral("Total Including VAT"), QStringLiteral("סה\"כ כולל מע\"מ"));
    label(QStringLiteral("Caption_C4")).Caption = LangText(QStringLiteral("Maturity Date:"), QStringLiteral("מועד תשלום:"));
    label(QStringLiteral("Caption_C5")).Caption =
        LangText(QStringLiteral("Total For Payment:"), QStringLiteral("סה\"כ לתשלום:"));
    // Hebrew in both languages, as the accounts department reads them.
    label(QStringLiteral("QRLabel11")).Caption = QStringLiteral(
        "סה\"כ מסגרת עבודה:\nסה\"כ מצטבר לקבלן:\nסה\"כ מצטבר לתת פרויקט:\nסה\"כ מצטבר קודם:");
}

// With contractor number 0 there is nothing to look up, and the name stands alone. Otherwise code
// 45 and company number 123 give "45 - Name, L.D- 123", and the last part is dropped when the
// company number is empty.
QString THHFW_Rep::SupplierText() const
{
    const int kbl = m_dm.Bills->FrameworkBillKbl(num());
    const QString name = CurrentText(m_dm.Tb_HHFW, "KblName");
    if (kbl == 0)
        return name;
    const QString pr = CurrentText(m_dm.Tb_HHFW, "Pr");
    QString text = GetSpkHHCode(m_dm.DB, kbl, pr) + QStringLiteral(" - ") + name;
    const QString company = GetSpkCompanyNumber(m_dm.DB, kbl);
    if (!company.isEmpty())
        text += LangText(QStringLiteral(", L.D- "), QStringLiteral(", ע.מ- ")) + company;
    return text;
}

// The warning replaces the usual title only when all four conditions hold: the setup value is on,
// the bill is not approved, the contract kind is 2 and the customer exception does not apply. If
// one fails, bill 7 gets "Payment Order No. 7". A missing or non-numeric setup value reads as 0,
// which is off, and then the approval is not looked up at all.
QString THHFW_Rep::OrderTitle() const
{
    const int n = num();
    const bool force = GetSetupValue(m_dm.DB, QStringLiteral("ctForceEishurHH")).toInt() != 0;
    if (force && !m_dm.Bills->BillMeushar(n) && m_dm.ContractKind(n) == 2 && !m_dm.IsCustomer1270())
        return LangText(QStringLiteral("*** Bill Was Not Approved - Not For Payment ***"),
                        QStringLiteral("*** חשבון לא מאושר - לא לתשלום ***"))
            + QLatin1Char(' ') + QString::number(n);
    return LangText(QStringLiteral("Payment Order No. "), QStringLiteral("הוראת תשלום מס' ")) + QString::number(n);
}

// A null label is skipped, so a caller passes only the ones its page has. Tb_HHFW has to stand on
// the bill already, since nothing is checked here as it is in beforePrint. The last label takes
// sub project, project and supplier as three lines in one caption and needs the height for them.
void THHFW_Rep::FillTitles(TQRLabel *printDate, TQRLabel *producedOn, TQRLabel *title, TQRLabel *threeLines) const
{
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    if (printDate)
        printDate->Caption = LangText(QStringLiteral("Print Date: "), QStringLiteral("תאריך הדפסה: ")) + today;
    if (producedOn)
        producedOn->Caption = LangText(QStringLiteral("Calculated On: "), QStringLiteral("הופק בתאריך: "))
                              + dateText(m_dm.Tb_HHFW->FieldByName(QStringLiteral("Tar")));
    if (title)
        title->Caption = OrderTitle();
    if (threeLines) {
        const QString pr = CurrentText(m_dm.Tb_HHFW, "Pr"), tpr = CurrentText(m_dm.Tb_HHFW, "Tpr");
        threeLines->Caption = LangText(QStringLiteral("Sub Project- "), QStringLiteral("תת פרויקט- ")) + tpr
                              + QLatin1Char(' ') + m_dm.Bills->ContractTeur(0) + QLatin1Char('\n')
                              + LangText(QStringLiteral("Project- "), QStringLiteral("פרויקט- ")) + pr + QLatin1Char(' ')
                              + m_dm.GetPrColumn(pr, QStringLiteral("Teur")) + QLatin1Char('\n')
                              + LangText(QStringLiteral("Supplier- "), QStringLiteral("ספק- ")) + SupplierText();
    }
}

// VAT is taken from the rounded sum, so the three printed figures add up. A sum of 100.456 at 10
// percent gives 100.46, then 10.046 rounded to 10.05, and 110.51 in all; working from the
// unrounded sum would give 110.50 instead.
void THHFW_Rep::Amounts(double sum, double vatPercent, double &a1, double &a2, double &a3)
{
    a1 = RoundTo(2, sum);
    a2 = RoundTo(2, vatPercent * a1 / 100);
    a3 = a2 + a1;
}

void THHFW_Rep::beforePrint(bool &print)
{
    // The fixed captions need setting only once, while everything below is redone for each print
    // because the bill may have changed.
    if (!m_languageApplied) {
        applyLanguage();
        m_languageApplied = true;
    }
    TNukTable *fw = m_dm.Tb_HHFW;
    // Without a current bill the print is called off. This differs from a bill that has no lines,
    // which does print.
    if (!fw || !fw->Active() || fw->IsEmpty()) {
        print = false;
        return;
    }
    const QString pr = CurrentText(fw, "Pr"), tpr = CurrentText(fw, "Tpr");
    SetLogoTopMargin(this, pr, QString(), m_dm.DB);
    // The same query serves every print, so it is closed and bound to the current bill's keys
    // before it is opened again.
    m_lines->Close();
    m_lines->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    m_lines->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    m_lines->ParamByName(QStringLiteral("Num")).SetAsInteger(num());
    m_lines->Open();
    // Quantities show up to three decimals and no trailing zeros, so 1234.5 prints as 1,234.5.
    // Prices and line totals follow the data module's own formats.
    for (const char *f : {"Kam", "Prc"})
        if (TField *field = m_lines->FindField(QLatin1String(f)))
            field->DisplayFormat = QLatin1String(f) == QLatin1String("Kam") ? QStringLiteral("#,##0.###") : m_dm.PriceFormat();
    if (TField *field = m_lines->FindField(QStringLiteral("Shk")))
        field->DisplayFormat = m_dm.AmountFormat();

    label(QStringLiteral("Kot")).Caption = OrderTitle();
    label(QStringLiteral("Kot2")).Caption = LangText(QStringLiteral("Sub Project- "), QStringLiteral("תת פרויקט- ")) + tpr
                                            + QLatin1Char(' ') + m_dm.Bills->ContractTeur(0);
    label(QStringLiteral("Kot3")).Caption = LangText(QStringLiteral("Project- "), QStringLiteral("פרויקט- ")) + pr
                                            + QLatin1Char(' ') + m_dm.GetPrColumn(pr, QStringLiteral("Teur"));
    label(QStringLiteral("Kot4")).Caption = LangText(QStringLiteral("Supplier- "), QStringLiteral("ספק- ")) + SupplierText();
    label(QStringLiteral("Kot5")).Caption = LangText(QStringLiteral("Work Month "), QStringLiteral("חודש ביצוע "))
                                            + MonthYearShortStr(fw->FieldByName(QStringLiteral("WorkMon")).Value());
    label(QStringLiteral("PrintDate")).Caption = LangText(QStringLiteral("Print Date:"), QStringLiteral("תאריך הדפסה:"))
                                                 + QLatin1Char(' ') + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    label(QStringLiteral("OrderDate")).Caption =
        LangText(QStringLiteral("Order Date:"), QStringLiteral("תאריך הוראה תשלום:")) + QLatin1Char(' ')
        + dateText(fw->FieldByName(QStringLiteral("Tar")));
    label(QStringLiteral("Rem")).Caption = fw->FieldByName(QStringLiteral("Rem")).AsString();
}

// Fills the totals, the payment details and the cumulative figures from the open lines and the
// current rows of Tb_HHFW and Tb_Tpr.
void THHFW_Rep::summaryBeforePrint()
{
    TNukTable *fw = m_dm.Tb_HHFW;
    const QString pr = CurrentText(fw, "Pr"), tpr = CurrentText(fw, "Tpr");
    double sum = 0;
    // Rows are read by number, with no First or Next on the query the report is printing from. The
    // products are added unrounded and a null one counts as 0; Amounts does the rounding.
    const int shk = m_lines->FieldByName(QStringLiteral("Shk")).Index();
    for (int row = 0; row < m_lines->RecordCount(); ++row)
        sum += m_lines->RowValue(row, shk).toDouble();
    // At 0 percent a3 equals a1, so hiding the VAT rows loses nothing. Their visibility is set on
    // each print, so a bill with VAT shows them again after one without.
    const double p = fw->FieldByName(QStringLiteral("AhuzMam")).AsFloat();
    double a1 = 0, a2 = 0, a3 = 0;
    Amounts(sum, p, a1, a2, a3);
    const QString money = QStringLiteral("#,##0.00");
    label(QStringLiteral("A1")).Caption = FormatFloatPattern(money, a1);
    label(QStringLiteral("A2")).Caption = FormatFloatPattern(money, a2);
    label(QStringLiteral("A3")).Caption = FormatFloatPattern(money, a3);
    label(QStringLiteral("Caption_A2")).Caption =
        LangText(QStringLiteral("VAT "), QStringLiteral("מע\"מ ")) + QString::number(p) + QLatin1Char('%');
    // Without VAT only the total line prints.
    for (const char *name : {"A2", "A3", "Caption_A2", "Caption_A3"})
        label(QLatin1String(name)).Enabled = p != 0;
    label(QStringLiteral("C4")).Caption = dateText(fw->FieldByName(QStringLiteral("MoedTash")));
    // The payment text is based on the total with VAT, unlike the cumulative figures below, which
    // carry none.
    label(QStringLiteral("C5")).Caption = m_dm.Bills->FWPaymentAmountText(num(), a3);

    // The cumulative figures count the bills up to this one: a reprint of
    // an older order shows what it showed when it was first printed.
    const auto cumulative = [&](bool sameContractor, bool before) {
        // Take bill 1 of contractor A for 100, bill 2 of B for 200 and bill 3 of A for 50.
        // Printing bill 3 gives 150 for the contractor, 350 for the whole contract and 300 for the
        // bills before it. Contractors are matched by the name on the bill, not by number, so two
        // spellings of a name count apart.
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("SELECT SUM(b.Prc*b.Kam) AS Shk FROM ctHHFW a INNER JOIN ctHHFWDet b ON (a.Pr=b.Pr AND "
                                 "a.Tpr=b.Tpr AND a.Num=b.Num)")
               << QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num") + QLatin1String(before ? "<" : "<=")
                      + QStringLiteral(":Num")
               << (sameContractor ? QStringLiteral("AND a.KblName=:KblName") : QString());
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        q->ParamByName(QStringLiteral("Num")).SetAsInteger(num());
        // The parameter exists only when the name condition was added to the SQL above, so it is
        // bound under the same test.
        if (sameContractor)
            q->ParamByName(QStringLiteral("KblName")).SetAsString(CurrentText(fw, "KblName"));
        q->Open();
        // A SUM over no rows yields one row holding null, which reads as 0; that is what the first
        // bill shows as its previous total.
        return q->Eof() ? 0.0 : q->FieldByName(QStringLiteral("Shk")).Value().toDouble();
    };
    const QString whole = QStringLiteral("#,##0");
    const double framework = m_dm.Tb_Tpr->FieldByName(QStringLiteral("TotalMisgeret")).AsFloat();
    // The order must match the four caption lines of QRLabel11: framework total, contractor to
    // date, sub project to date, previous bills. The figures are shown in whole units, so 1234.56
    // prints as 1,235.
    label(QStringLiteral("QRLabel12")).Caption = FormatFloatPattern(whole, framework) + QLatin1Char('\n')
                                                 + FormatFloatPattern(whole, cumulative(true, false)) + QLatin1Char('\n')
                                                 + FormatFloatPattern(whole, cumulative(false, false)) + QLatin1Char('\n')
                                                 + FormatFloatPattern(whole, cumulative(false, true));
}

/*
 * Prints the resource summary of a regular or framework bill: per resource the cumulative amount,
 * this bill's amount, its VAT and the sum with VAT. PreparePage finds the bill key, decides
 * whether the page applies, runs the query and copies the rows into m_export. The cell callbacks
 * then work out VAT and advances from members set there, so it has to run before printing. The
 * writer added in Attach stores the copied rows later and empties the list.
 */
#include "HHRep_Mash.h"

#include "Bills.h"
#include "HHRep_Perut.h"
#include "HHctrl.h"

#include "business/BoundSelect.h"
#include "business/CustomerNumber.h"
#include "business/ExpHH.h"
#include "business/ItemPrices.h"
#include "business/MainProgramLookups.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/ReportHelpers.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "platform/report/ReportItems.h"

namespace {

// Reading order from the start edge.
enum Col { cMash, cTeur, cTotMiztaber, cTot, cMam, cTotWithMam, cCount };
const char *const kFields[cCount] = {"MashHH", "Teur", "TotMiztaber", "Tot", "Mam", "TotWithMam"};
// The 0 stands for the description, which takes whatever the fixed columns leave; colWidth works
// it out.
const double kWidths[cCount] = {130, 0, 150, 150, 130, 150};
const double kHead = 18;

// The first two columns are placed from the start edge and the amounts back from the far edge. For
// a width of 1000, TotWithMam starts at 850, Mam at 720, Tot at 570 and TotMiztaber at 420.
double colLeft(double w, int c)
{
    if (c == cMash)
        return 0;
    if (c == cTeur)
        return kWidths[cMash];
    double x = w;
    for (int k = cCount - 1; k >= c; --k)
        x -= kWidths[k];
    return x;
}

// The description fills the gap between the code and the first amount: with a width of 1000 that
// is 420 - 130 = 290.
double colWidth(double w, int c)
{
    return c == cTeur ? colLeft(w, cTotMiztaber) - kWidths[cMash] : kWidths[c];
}

} // namespace

THHRep_Mash::THHRep_Mash(TDM &dm, QObject *owner)
    : TBillReportPage(dm, QStringLiteral("HHRep_Mash"), owner), m_query(NewQueryOnConnection(&RequireConnection(dm.DB)))
{
    m_query->SetName(QStringLiteral("Query"));
    LogoFlag = QStringLiteral("ctHH_Logo_Sikum");
    SetDataSet(m_query.get());
    const double w = BandWidth();
    // Two heading rows of 18 plus a gap of 6 above them, 42 in all; buildHeadings starts at the
    // same 6.
    TitleBand1->Height = 2 * kHead + 6;
    buildHeadings(*TitleBand1);
    ChildBand1->Height = 2 * kHead;
    buildHeadings(*ChildBand1);
    // After the approvals, a page that would start below the middle of the
    // sheet starts a sheet of its own.
    TitleBand1->BeforePrint = [this, inherited = TitleBand1->BeforePrint](TQRBand &band, bool &print) {
        // The handler set before this one was copied into the lambda before being replaced, and it
        // still runs first, so its effect on the band is kept.
        if (inherited)
            inherited(band, print);
        // The setting is read each time the band prints. Both conditions are needed: on a sheet of
        // height 1000, a start at 600 moves to a new sheet and a start at 400 stays.
        if (GetSetupValue(DM().DB, QStringLiteral("DispDafSikumMashAfterHatimot")).toBool() && CurrentY() > PageHeight() / 2)
            band.ForceNewPage = true;
    };

    DetailBand = &AddBand(TQRBandType::rbDetail, QStringLiteral("DetailBand"));
    DetailBand->Height = 17;
    for (int c = 0; c < cCount; ++c) {
        auto &t = DetailBand->Add<TQRDBText>(QStringLiteral("Res") + QLatin1String(kFields[c]));
        t.DataField = QLatin1String(kFields[c]);
        t.Left = colLeft(w, c);
        t.Width = colWidth(w, c);
        t.Height = DetailBand->Height;
        t.Frame.All(true);
        t.RightToLeft = c == cTeur;
        if (c >= cTotMiztaber)
            t.Alignment = Qt::AlignRight, t.KeepAlignmentWhenMirrored = true;
    }
    // The raw code is replaced only in the printed text; the query field keeps it, so the advances
    // test below can compare against the field.
    static_cast<TQRDBText *>(DetailBand->FindItem(QStringLiteral("ResMashHH")))->OnPrint = [this](TQRCustomLabel &, QString &v) {
        v = FormatMashHHCode(DM().DB, DM().Bills->BillKblCode(m_num), GetCustomerNumber(DM().DB), v, m_pr);
    };
    static_cast<TQRDBText *>(DetailBand->FindItem(QStringLiteral("ResTotMiztaber")))->OnPrint =
        [this](TQRCustomLabel &, QString &v) {
            // The contract's own resource carries the advances in its
            // cumulative amount.
            if (m_advancesRow.isEmpty() || m_query->FieldByName(QStringLiteral("MashHH")).AsString() != m_advancesRow)
                return;
            // A null cumulative amount counts as 0 here, so the advances still show.
            TField &f = m_query->FieldByName(QStringLiteral("TotMiztaber"));
            v = FormatFloatPattern(DM().AmountFormat(), (f.IsNull() ? 0 : f.AsFloat()) + m_advances);
        };
    // Makes the handler for both VAT cells, which differ only in whether the base amount is
    // included.
    auto vatCell = [this](bool withBase) {
        return [this, withBase](TQRCustomLabel &, QString &v) {
            TField &f = m_query->FieldByName(QStringLiteral("Tot"));
            // Tot is null when the resource has amounts only in earlier bills. The cells then stay
            // empty instead of showing a zero.
            if (f.IsNull()) {
                v.clear();
                return;
            }
            const double tot = f.AsFloat();
            // m_vat is a percentage: with 1000 and 17 the VAT cell shows 170 and the other one
            // 1170.
            v = FormatFloatPattern(DM().AmountFormat(), withBase ? tot * (m_vat + 100) / 100 : tot * m_vat / 100);
        };
    };
    static_cast<TQRDBText *>(DetailBand->FindItem(QStringLiteral("ResMam")))->OnPrint = vatCell(false);
    static_cast<TQRDBText *>(DetailBand->FindItem(QStringLiteral("ResTotWithMam")))->OnPrint = vatCell(true);
    OnStartPage = [this](TQuickRep &) { DrawLogoIfOn(); };
}

THHRep_Mash::~THHRep_Mash() = default;

// Creates the same named labels in either band. HeadThisBill spans the three columns of this bill,
// 150 + 130 + 150 = 430, with their own headings in the row below; the description and cumulative
// headings take both rows.
void THHRep_Mash::buildHeadings(TQRBand &band)
{
    const double w = BandWidth();
    const double top = band.BandType() == TQRBandType::rbTitle ? 6 : 0;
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
    };
    head(QStringLiteral("HeadMashGroup"), QStringLiteral("משאב"), 0, kWidths[cMash], 0, kHead);
    head(QStringLiteral("HeadMash"), QStringLiteral("קוד"), 0, kWidths[cMash], kHead, kHead);
    head(QStringLiteral("HeadTeur"), QStringLiteral("תאור"), colLeft(w, cTeur), colWidth(w, cTeur), 0, 2 * kHead);
    head(QStringLiteral("HeadTotMiztaber"), QStringLiteral("מצטבר  לפני מע\"מ"), colLeft(w, cTotMiztaber),
         kWidths[cTotMiztaber], 0, 2 * kHead);
    head(QStringLiteral("HeadThisBill"), QStringLiteral("סה\"כ לחשבון זה"), colLeft(w, cTot),
         kWidths[cTot] + kWidths[cMam] + kWidths[cTotWithMam], 0, kHead);
    head(QStringLiteral("HeadTot"), QStringLiteral("לפני מע\"מ"), colLeft(w, cTot), kWidths[cTot], kHead, kHead);
    head(QStringLiteral("HeadMam"), QStringLiteral("מע\"מ"), colLeft(w, cMam), kWidths[cMam], kHead, kHead);
    head(QStringLiteral("HeadTotWithMam"), QStringLiteral("כולל מע\"מ"), colLeft(w, cTotWithMam), kWidths[cTotWithMam],
         kHead, kHead);
}

// The names must match those given in buildHeadings, as each found item is cast and written to
// directly.
void THHRep_Mash::SetEnglishCaptions()
{
    for (TQRBand *b : {TitleBand1, ChildBand1}) {
        auto set = [b](const char *n, const char *text) {
            static_cast<TQRLabel *>(b->FindItem(QLatin1String(n)))->Caption = QLatin1String(text);
        };
        set("HeadMashGroup", "Resorce");
        set("HeadMash", "Code");
        set("HeadTeur", "Description");
        set("HeadTotMiztaber", "Accumulated Before VAT");
        set("HeadThisBill", "Totals Of This Bill");
        set("HeadTot", "Before VAT");
        set("HeadMam", "VAT");
        set("HeadTotWithMam", "Including VAT");
    }
}

void THHRep_Mash::PreparePage()
{
    TDM &dm = DM();
    if (FrameworkBill) {
        m_pr = CurrentText(dm.Tb_HHFW, "Pr");
        m_tpr = CurrentText(dm.Tb_HHFW, "Tpr");
        // The rebuild numbers the regular bills by the framework bills'
        // order, so a gap in the framework numbers is no gap here.
        m_num = SelectBound(dm.DB, QStringLiteral("SELECT COUNT(*) AS n FROM ctHHFW WHERE Pr=:Pr AND Tpr=:Tpr AND Num<=:Num"),
                            QStringLiteral("n"),
                            {{QStringLiteral("Pr"), m_pr},
                             {QStringLiteral("Tpr"), m_tpr},
                             {QStringLiteral("Num"), CurrentText(dm.Tb_HHFW, "Num").toInt()}})
                    .toInt();
    } else {
        m_pr = CurrentText(dm.Tb_HH, "Pr");
        m_tpr = CurrentText(dm.Tb_HH, "Tpr");
        m_num = CurrentText(dm.Tb_HH, "Num").toInt();
    }
    // The results of an earlier run go before the skip test, so a skipped page has no rows to
    // export and no advances row.
    m_export.clear();
    m_advancesRow.clear();
    m_query->Close();
    const TBinds key{{QStringLiteral("Pr"), m_pr}, {QStringLiteral("Tpr"), m_tpr}, {QStringLiteral("Num"), m_num}};
    const QVariant expensePr =
        SelectBound(dm.DB, QStringLiteral("SELECT ExpensePr FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0"), QStringLiteral("ExpensePr"), key);
    // The page is dropped for contract kind 1, and also when the contract's row numbered 0 has a
    // non-null ExpensePr.
    if (dm.ContractKind(m_num) == 1 || (expensePr.isValid() && !expensePr.isNull())) {
        SkipPage = true;
        return;
    }
    // Read before the loop below, which uses the percentage for the exported VAT.
    m_vat = dm.Bills->BillMam(m_num);
    // Subquery b sums each resource over all bills up to this one, and a holds this bill's own
    // rows. The left join keeps resources charged only earlier: one with 500 in bill 1 and nothing
    // in bill 2 still prints in bill 2, with 500 cumulative and a null Tot. Resources where both
    // amounts are zero or null are dropped. ORDER BY 4 refers to the fourth selected column,
    // MashHH.
    m_query->SQL.Assign(
        {QStringLiteral("SELECT CAST(:Pr AS varchar) as Pr,CAST(:Tpr AS varchar) as Tpr,CAST(:Num AS int) as Num,"
                        "COALESCE(a.MashHH,b.MashHH) as MashHH,COALESCE(a.Teur,b.Teur) as Teur,a.Tot,b.TotMiztaber FROM"),
         QStringLiteral("   (SELECT MashHH,MAX(Teur) as Teur,SUM(Tot) as TotMiztaber FROM ctHH_MashHH WHERE Pr=:Pr AND "
                        "Tpr=:Tpr AND Num<=:Num GROUP BY MashHH) b"),
         QStringLiteral("LEFT OUTER JOIN"),
         QStringLiteral("   (SELECT * FROM ctHH_MashHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num) a"),
         QStringLiteral("ON (a.MashHH=b.MashHH)"),
         QStringLiteral("WHERE NOT (COALESCE(a.Tot,0)=0 AND COALESCE(b.TotMiztaber,0)=0)"),
         // The same order at every printout.
         QStringLiteral("ORDER BY 4")});
    m_query->ParamByName(QStringLiteral("Pr")).SetAsString(m_pr);
    m_query->ParamByName(QStringLiteral("Tpr")).SetAsString(m_tpr);
    m_query->ParamByName(QStringLiteral("Num")).SetAsInteger(m_num);
    m_query->Open();
    for (const char *f : {"Tot", "TotMiztaber"})
        m_query->FieldByName(QLatin1String(f)).DisplayFormat = dm.AmountFormat();
    m_advances = dm.GetAdvancesBasisTotal(m_num);
    // The contract's resource is looked up only when there are advances. Otherwise the empty
    // string keeps the loop from marking a row.
    const QString contractMashHH = m_advances != 0 ? GetMashHH(dm.DB, dm.GetContractMash(m_num)) : QString();
    // Copies the rows now so that the export does not depend on the query still being open or on
    // its cursor.
    for (m_query->First(); !m_query->Eof(); m_query->Next()) {
        TExportRow row;
        row.mash = m_query->FieldByName(QStringLiteral("MashHH")).AsString();
        row.teur = m_query->FieldByName(QStringLiteral("Teur")).AsString();
        TField &tot = m_query->FieldByName(QStringLiteral("Tot"));
        // The export gets 0 for a null amount, where the printed cell stays empty.
        row.tot = tot.IsNull() ? 0 : tot.AsFloat();
        row.mam = row.tot * m_vat / 100;
        // Only a resource that is in the result can carry the advances. If the contract's own one
        // is not there, m_advancesRow stays empty and no cell is changed.
        if (!contractMashHH.isEmpty() && row.mash == contractMashHH)
            m_advancesRow = row.mash;
        m_export.push_back(row);
    }
    // The loop leaves the cursor past the last row, so it is put back to the start.
    m_query->First();
}

// Writes three values per resource under the bill key kept from PreparePage. The list is emptied
// afterwards, so a second call writes nothing until the page is prepared again.
void THHRep_Mash::WriteExportValues()
{
    for (const TExportRow &row : m_export) {
        ExportHHMashSetValue(DM().DB, m_pr, m_tpr, m_num, row.mash, QStringLiteral("MashTeur"), row.teur);
        ExportHHMashSetValue(DM().DB, m_pr, m_tpr, m_num, row.mash, QStringLiteral("TotalMash"), row.tot);
        ExportHHMashSetValue(DM().DB, m_pr, m_tpr, m_num, row.mash, QStringLiteral("TotalMashMam"), row.mam);
    }
    m_export.clear();
}

// The stored lambdas refer to ctrl and to this page, so both must still exist when titles are
// filled or the writers run.
void THHRep_Mash::Attach(THHctrl &ctrl)
{
    FillTitles = [&ctrl](TQRLabel *a, TQRLabel *b, TQRLabel *c, TQRLabel *d) { ctrl.HHRep_Perut->FillPageTitles(a, b, c, d); };
    ctrl.RegisterPage(objectName(), this);
    ctrl.ExportWriters.push_back([this] { WriteExportValues(); });
}

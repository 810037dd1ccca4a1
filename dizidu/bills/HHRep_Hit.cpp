/*
 * Prints the index increase of a bill as rows grouped by index code, read from a calculation table
 * that must be filled beforehand. The constructor lays out the bands once; PreparePage then picks
 * up the current bill, opens the query and copies the figures of its last row into m_export. The
 * writer registered by Attach stores that copy later and empties it. The bill key set in
 * PreparePage serves both the print callbacks and the writer, so PreparePage has to run before
 * either.
 */
#include "HHRep_Hit.h"

#include "HHRep_Perut.h"
#include "HHctrl.h"

#include "business/ExpHH.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MddLib.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/ReportHelpers.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "platform/report/ReportItems.h"

namespace {

// Reading order from the start edge.
enum Col { cNum, cWorkMon, cMiztaber, cThisMonFor, cMonHazmada, cMddVal, cAhuzHit, cThisMonHit, cHitMiztaber, cCount };
// Indexed by Col, like the two caption tables below, so the enum and all three arrays must change
// together. The field names also form the item names: the detail cell is "WorkMon" and its heading
// "HeadWorkMon".
const char *const kFields[cCount] = {"Num",    "WorkMon", "MiztaberForHit", "ThisMonForHit", "MonHazmada",
                                     "MddVal", "AhuzHit", "ThisMonHit",     "HitMiztaber"};
const char *const kHebrew[cCount] = {"חשבון מספר", "חודש\nביצוע", "מצטבר נושא התיקרות", "סה\"כ לחישוב התיקרות",
                                     "חודש הצמדה", "ערך מדד", "אחוז\nהתיקרות", "התיקרות לחשבון זה", "התיקרות מצטברת"};
const char *const kEnglish[cCount] = {"Bill No.",     "Work\nMonth", "Aggregate For Increase", "Total Before Increase",
                                      "Linkage Month", "Index Value", "Linkage\nPercent",       "Increase For This Bill",
                                      "Aggregate Increase"};
const double kHead = 36;

// All nine columns share the width equally: a band 900 wide gives columns of 100.
double colWidth(double bandWidth)
{
    return bandWidth / cCount;
}

} // namespace

THHRep_Hit::THHRep_Hit(TDM &dm, QObject *owner)
    : TBillReportPage(dm, QStringLiteral("HHRep_Hit"), owner), m_query(NewQueryOnConnection(&RequireConnection(dm.DB)))
{
    m_query->SetName(QStringLiteral("Query"));
    LogoFlag = QStringLiteral("ctHH_Logo_Rikuz_Hit");
    SetDataSet(m_query.get());
    const double w = BandWidth();
    // The title text takes the first 24 units and the column headings the next 36, so the band is
    // 60 high. buildHeadings relies on the same 24.
    TitleBand1->Height = 24 + kHead;
    TitleLabel = &TitleBand1->Add<TQRLabel>(QStringLiteral("TitleLabel"));
    TitleLabel->Caption = QStringLiteral("חישוב התיקרויות");
    TitleLabel->Left = 0;
    TitleLabel->Width = w;
    TitleLabel->Height = 22;
    TitleLabel->RightToLeft = true;
    TitleLabel->Alignment = Qt::AlignRight;
    TitleLabel->KeepAlignmentWhenMirrored = true;
    TitleLabel->SetFont(QFont(QStringLiteral("Tahoma"), 12, QFont::Bold));
    buildHeadings(*TitleBand1);
    ChildBand1->Height = kHead;
    buildHeadings(*ChildBand1);

    MddGroup = &AddBand(TQRBandType::rbGroupHeader, QStringLiteral("QRGroup1"));
    // Groups break where Mdd changes between consecutive rows, so the query has to be ordered by
    // Mdd first. The prefix is the name given to the query above.
    MddGroup->Expression = QStringLiteral("Query.Mdd");
    MddGroup->Height = 20;
    auto &heading = MddGroup->Add<TQRLabel>(QStringLiteral("MddCaption"));
    heading.Left = 0;
    heading.Width = w;
    heading.Top = 2;
    heading.RightToLeft = true;
    heading.SetFont(QFont(QStringLiteral("Tahoma"), 10, QFont::Bold));
    // The text is made at print time from the row that opens the group.
    heading.OnPrint = [this](TQRCustomLabel &, QString &v) {
        v = IndexHeading(m_query->FieldByName(QStringLiteral("Mdd")).AsInteger());
    };
    // Asks for room for the heading and two detail rows, 20 + 2 * 17 = 54, so that a heading is
    // not left alone at the foot of a page.
    MddGroup->BeforePrint = [this](TQRBand &b, bool &) { NewPageIfNoRoom(this, b.Height + 2 * DetailBand->Height); };

    DetailBand = &AddBand(TQRBandType::rbDetail, QStringLiteral("DetailBand"));
    DetailBand->Height = 17;
    const double cw = colWidth(w);
    for (int c = 0; c < cCount; ++c) {
        auto &t = DetailBand->Add<TQRDBText>(QLatin1String(kFields[c]));
        t.DataField = QLatin1String(kFields[c]);
        t.Left = c * cw;
        t.Width = cw;
        t.Height = DetailBand->Height;
        t.Frame.All(true);
        t.Alignment = c == cNum || c == cWorkMon || c == cMonHazmada ? Qt::AlignHCenter : Qt::AlignRight;
        t.KeepAlignmentWhenMirrored = true;
    }
    static_cast<TQRDBText *>(DetailBand->FindItem(QStringLiteral("WorkMon")))->OnPrint =
        [this](TQRCustomLabel &, QString &v) { v = MonthYearShortStr(m_query->FieldByName(QStringLiteral("WorkMon")).Value()); };
    static_cast<TQRDBText *>(DetailBand->FindItem(QStringLiteral("MonHazmada")))->OnPrint =
        [this](TQRCustomLabel &, QString &v) {
            // A missing linkage month prints as an empty cell. A monthly index shows month and
            // year; another index is tied to a day, so the full date is shown.
            const QVariant at = m_query->FieldByName(QStringLiteral("MonHazmada")).Value();
            if (!at.isValid() || at.isNull())
                v.clear();
            else if (IsMonthlyIndex(DM().DB, DM().GetIndexCode(m_num)))
                v = MonthYearShortStr(at);
            else
                v = at.toDateTime().toString(QStringLiteral("dd/MM/yyyy"));
        };
    OnStartPage = [this](TQuickRep &) { DrawLogoIfOn(); };
}

// Defined here because the header only forward-declares TQuery, and unique_ptr needs the complete
// type to delete it.
THHRep_Hit::~THHRep_Hit() = default;

// Both bands get the same item names, which lets SetEnglishCaptions run one loop over the two. In
// the title band the headings start at 24, below the title text; in the child band they start at
// 0.
void THHRep_Hit::buildHeadings(TQRBand &band)
{
    const double w = BandWidth(), cw = colWidth(w);
    const double top = band.BandType() == TQRBandType::rbTitle ? 24 : 0;
    for (int c = 0; c < cCount; ++c) {
        auto &l = band.Add<TQRLabel>(QStringLiteral("Head") + QLatin1String(kFields[c]));
        l.Caption = QString::fromUtf8(kHebrew[c]);
        l.Left = c * cw;
        l.Width = cw;
        l.Top = top;
        l.Height = kHead;
        l.RightToLeft = true;
        l.Alignment = Qt::AlignHCenter;
        l.Color = Qt::lightGray;
        l.Frame.All(true);
    }
}

void THHRep_Hit::SetEnglishCaptions()
{
    TitleLabel->Caption = QStringLiteral("Price Increase Calculation");
    for (TQRBand *b : {TitleBand1, ChildBand1})
        for (int c = 0; c < cCount; ++c)
            static_cast<TQRLabel *>(b->FindItem(QStringLiteral("Head") + QLatin1String(kFields[c])))->Caption =
                QLatin1String(kEnglish[c]);
}

// Joins the index code, its description, the base month or date and the base value. Format 'g'
// with 15 digits drops trailing zeros, so 103.50 is written as 103.5.
QString THHRep_Hit::IndexHeading(int mdd)
{
    TDM &dm = DM();
    QString text = LangText("Index: ", "מדד: ") + QString::number(mdd) + QStringLiteral(" - ") + IndexDescription(dm.DB, mdd);
    if (IsMonthlyIndex(dm.DB, mdd))
        text += LangText(" For Base Month ", " לחודש בסיס ") + MonthYearShortStr(dm.GetIndexBaseDateFor(mdd, m_num))
                + LangText(" Value ", " ערך ") + QString::number(dm.GetIndexBaseValueFor(mdd, m_num), 'g', 15);
    else
        text += LangText(" For Base Date ", " לתאריך בסיס ")
                + dm.GetIndexBaseDate(m_num).toString(QStringLiteral("dd/MM/yyyy")) + LangText(" Value ", " ערך ")
                + QString::number(dm.GetIndexBaseValue(m_num), 'g', 15);
    return text;
}

// Loads everything the callbacks and the export need for the current bill. The old export copy is
// cleared first, so each early return below leaves nothing to write.
void THHRep_Hit::PreparePage()
{
    TDM &dm = DM();
    m_pr = CurrentText(dm.Tb_HH, "Pr");
    m_tpr = CurrentText(dm.Tb_HH, "Tpr");
    m_num = CurrentText(dm.Tb_HH, "Num").toInt();
    m_export.clear();
    m_query->Close();
    // An unlinked contract: no page, and the export row keeps its figures.
    if (!dm.IsIndexLinked(m_num)) {
        SkipPage = true;
        return;
    }
    // The table is read without a filter on the bill. The order serves two purposes: Mdd keeps
    // each group together, and Num within it puts the row wanted for the export last.
    m_query->SQL.Assign({QStringLiteral("SELECT * FROM Contracts_Tmp_HH_Hit_Hishuv"), QStringLiteral("ORDER BY Mdd,Num")});
    m_query->Open();
    const QString amount = dm.AmountFormat();
    for (const char *f : {"MiztaberForHit", "ThisMonForHit", "ThisMonHit", "HitMiztaber"})
        m_query->FieldByName(QLatin1String(f)).DisplayFormat = amount;
    for (const char *f : {"MddVal", "AhuzHit"})
        m_query->FieldByName(QLatin1String(f)).DisplayFormat = QStringLiteral("#,##0.0000");
    if (m_query->IsEmpty())
        return;
    // The last row: the highest index code, its latest bill.
    m_query->Last();
    auto value = [this](const char *f) { return m_query->FieldByName(QLatin1String(f)).Value(); };
    const int mdd = m_query->FieldByName(QStringLiteral("Mdd")).AsInteger();
    // An invalid base date is passed on as an empty QVariant, not as a QDateTime without a value.
    const QDateTime baseMon = dm.GetIndexBaseDateFor(mdd, m_num);
    m_export = {{QStringLiteral("MddCode"), mdd},
                {QStringLiteral("MddName"), IndexDescription(dm.DB, mdd)},
                {QStringLiteral("MddBasisMon"), baseMon.isValid() ? QVariant(baseMon) : QVariant()},
                {QStringLiteral("MddBasisValue"), dm.GetIndexBaseValueFor(mdd, m_num)},
                {QStringLiteral("TotalForHit"), value("ThisMonForHit")},
                {QStringLiteral("MddMon"), value("MonHazmada")},
                {QStringLiteral("MddMonValue"), value("MddVal")},
                {QStringLiteral("AhuzHit"), value("AhuzHit")},
                {QStringLiteral("HitValue"), value("ThisMonHit")}};
    // Puts the cursor back after Last() above, so the rows are not left standing at their end.
    m_query->First();
}

// Clearing the list at the end makes a repeated call write nothing until PreparePage fills it
// again.
void THHRep_Hit::WriteExportValues()
{
    for (const auto &[column, value] : m_export)
        ExportHHSetValue(DM().DB, m_pr, m_tpr, m_num, column, value);
    m_export.clear();
}

// The lambdas hold ctrl by reference and this by pointer, so both objects must live as long as the
// callbacks can be called. HHRep_Perut is looked up only when titles are filled, so it need not be
// set yet at this point.
void THHRep_Hit::Attach(THHctrl &ctrl)
{
    FillTitles = [&ctrl](TQRLabel *a, TQRLabel *b, TQRLabel *c, TQRLabel *d) { ctrl.HHRep_Perut->FillPageTitles(a, b, c, d); };
    ctrl.RegisterPage(objectName(), this);
    ctrl.ExportWriters.push_back([this] { WriteExportValues(); });
}

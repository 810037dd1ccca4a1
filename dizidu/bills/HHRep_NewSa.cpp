/*
 * Lists the clauses whose insertion time falls between two bill production stamps, as a framed
 * table with a two-row heading. The constructor lays out the heading twice, in the title band and
 * in the child band, and binds one detail cell per column to a field of the query; PreparePage
 * then builds the SQL for the current bill, opens it and sets the number formats. Column positions
 * come from the two small helpers at the top, so headings and cells stay aligned. The sheet's
 * title labels are filled by the detail page, which Attach reaches through the controller.
 */
#include "HHRep_NewSa.h"

#include "Bills.h"
#include "HHRep_Perut.h"
#include "HHctrl.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "platform/report/ReportItems.h"


namespace {

// Reading order from the start edge.
enum Col { cSug, cSa, cTeur, cYm, cPrc, cKam, cShk, cCount };
// The three tables are indexed by Col and must keep its order. A field name here is also the
// result column the cell reads and part of the names of the cell and its heading.
const char *const kFields[cCount] = {"LookSug", "Sa", "Teur", "LookYm", "PrcAfterHan", "Kam", "Shk"};
const char *const kHebrew[cCount] = {"סוג", "קוד", "תאור", "י\"מ", "מחיר", "כמות", "עלות"};
// The 0 for the description is no real width: colWidth gives that column whatever the others
// leave.
const double kWidths[cCount] = {60, 90, 0, 50, 100, 100, 120};
const double kHead = 18;

// Kind, code and description are measured from the start edge, the rest back from the far end.
// With w = 700 the unit column starts at 700 - 120 - 100 - 100 - 50 = 330 and the description at
// 60 + 90 = 150, which leaves it 180 wide.
double colLeft(double w, int c)
{
    if (c <= cTeur)
        return c == cSug ? 0 : c == cSa ? kWidths[cSug] : kWidths[cSug] + kWidths[cSa];
    double x = w;
    for (int k = cCount - 1; k >= c; --k)
        x -= kWidths[k];
    return x;
}

double colWidth(double w, int c)
{
    return c == cTeur ? colLeft(w, cYm) - colLeft(w, cTeur) : kWidths[c];
}

} // namespace

THHRep_NewSa::THHRep_NewSa(TDM &dm, QObject *owner)
    : TBillReportPage(dm, QStringLiteral("HHRep_NewSa"), owner), m_query(NewQueryOnConnection(&RequireConnection(dm.DB)))
{
    m_query->SetName(QStringLiteral("Query"));
    SetDataSet(m_query.get());
    PrintIfEmpty = false;
    const double w = BandWidth();
    auto heading = [w](TQRBand &band, const QString &name) {
        auto &l = band.Add<TQRLabel>(name);
        l.Caption = QStringLiteral("רכוז סעיפים חדשים");
        l.Left = 0;
        l.Width = w;
        l.Height = 22;
        l.RightToLeft = true;
        l.Alignment = Qt::AlignHCenter;
        l.SetFont(QFont(QStringLiteral("Tahoma"), 12, QFont::Bold));
        return &l;
    };
    // 24 for the page heading and two heading rows of 18, 60 in all; buildHeadings starts its
    // cells at the same 24.
    TitleBand1->Height = 24 + 2 * kHead;
    HeadingLabel = heading(*TitleBand1, QStringLiteral("HeadingLabel"));
    buildHeadings(*TitleBand1);
    ChildBand1->Height = 24 + 2 * kHead;
    RepeatedHeadingLabel = heading(*ChildBand1, QStringLiteral("RepeatedHeadingLabel"));
    buildHeadings(*ChildBand1);

    TQRBand &detail = AddBand(TQRBandType::rbDetail, QStringLiteral("DetailBand"));
    detail.Height = 17;
    for (int c = 0; c < cCount; ++c) {
        auto &t = detail.Add<TQRDBText>(QStringLiteral("New") + QLatin1String(kFields[c]));
        t.DataField = QLatin1String(kFields[c]);
        t.Left = colLeft(w, c);
        t.Width = colWidth(w, c);
        t.Height = detail.Height;
        t.Frame.All(true);
        t.AutoStretch = c == cTeur;
        t.RightToLeft = c == cTeur || c == cSug || c == cYm;
        if (c >= cPrc)
            t.Alignment = Qt::AlignRight, t.KeepAlignmentWhenMirrored = true;
    }
    // Found by the name given in the loop above, "New" plus "Sa". The code is taken from the field
    // rather than from the text passed in, and an empty one prints as blank without going through
    // FormatItemCode.
    static_cast<TQRDBText *>(detail.FindItem(QStringLiteral("NewSa")))->OnPrint = [this](TQRCustomLabel &, QString &v) {
        const QString code = m_query->FieldByName(QStringLiteral("Sa")).AsString();
        v = code.isEmpty() ? QString() : DM().FormatItemCode(code);
    };
}

THHRep_NewSa::~THHRep_NewSa() = default;

void THHRep_NewSa::buildHeadings(TQRBand &band)
{
    const double w = BandWidth();
    auto head = [&](const QString &n, const QString &caption, double left, double width, double t, double h) {
        auto &l = band.Add<TQRLabel>(n);
        l.Caption = caption;
        l.Left = left;
        l.Width = width;
        l.Top = 24 + t;
        l.Height = h;
        l.RightToLeft = true;
        l.Alignment = Qt::AlignHCenter;
        l.Color = Qt::lightGray;
        l.Frame.All(true);
    };
    head(QStringLiteral("HeadSeif"), QStringLiteral("סעיף"), 0, kWidths[cSug] + kWidths[cSa], 0, kHead);
    head(QStringLiteral("HeadTotal"), QStringLiteral("סה\"כ"), colLeft(w, cKam), kWidths[cKam], 0, kHead);
    for (int c = 0; c < cCount; ++c) {
        // Kind and code stand under the joint heading and the quantity under the total heading, so
        // they take the lower row only. The other columns have nothing above them and span both
        // rows, 36 high.
        const bool under = c == cSug || c == cSa || c == cKam;
        head(QStringLiteral("Head") + QLatin1String(kFields[c]), QString::fromUtf8(kHebrew[c]), colLeft(w, c), colWidth(w, c),
             under ? kHead : 0, under ? kHead : 2 * kHead);
    }
}

void THHRep_NewSa::SetEnglishCaptions()
{
    // This page keeps its column headings; only its heading is English.
    HeadingLabel->Caption = RepeatedHeadingLabel->Caption = QStringLiteral("New Items");
}

void THHRep_NewSa::PreparePage()
{
    TDM &dm = DM();
    KeepLogoMargin();
    const int num = CurrentText(dm.Tb_HH, "Num").toInt();
    // Contracts with IsSp=1 take the quantity summed over ctKam, the others the clause's own. The
    // same expression feeds both the quantity and the amount, so the two columns agree. A clause
    // without ctKam rows stays in the list, with a NULL quantity in the first case.
    const QString kam = QStringLiteral("CASE WHEN t.IsSp=1 THEN k.Kam ELSE a.Kam END");
    // ctKam is grouped per clause before it is joined; joined row by row it would repeat a clause
    // once for each of its quantities. DoSikum multiplies the amount, so a clause where it is 0 is
    // still listed but costs 0.
    QStringList sql{
        QStringLiteral("SELECT COALESCE(NULLIF(a.Mash,''),t.Mash) as Mash,") + kam
            + QStringLiteral(" as Kam,p.Teur as TeurPr,t.Teur as TeurTpr,a.*,") + dm.SqlAmount(kam, QStringLiteral("a.prc"))
            + QStringLiteral("*CAST(a.DoSikum as int) as Shk,") + dm.SqlDiscountPct(QStringLiteral("a"))
            + QStringLiteral(" as AhuzHan,") + dm.SqlPriceAfterDiscount(QStringLiteral("a.Prc"))
            + QStringLiteral(" as PrcAfterHan,CAST(Null as varchar(10)) as Sp"),
        QStringLiteral("       ,y.Teur as LookYm,m.Teur as TeurMash,s.Teur as LookSug,m.Teur as LookMash"),
        QStringLiteral("FROM"), QStringLiteral("  Pr p"), QStringLiteral("INNER JOIN"), QStringLiteral("  Tpr t"),
        QStringLiteral("ON (p.Pr=t.Pr)"), QStringLiteral("INNER JOIN"), QStringLiteral("  ctKK a"),
        QStringLiteral("ON (a.Pr=t.Pr AND a.Tpr=t.Tpr AND a.Num=t.Num)"), QStringLiteral("LEFT OUTER JOIN"),
        QStringLiteral("  (SELECT Pr,Tpr,Num,Sa,SUM(Kam) as Kam FROM ctKam GROUP BY Pr,Tpr,Num,Sa) k"),
        QStringLiteral("ON (a.Pr=k.Pr AND a.Tpr=k.Tpr AND a.Num=k.Num AND a.Sa=k.Sa)"), QStringLiteral("LEFT OUTER JOIN"),
        QStringLiteral("  YmMasad y"), QStringLiteral("ON (a.Ym=y.Ym)"), QStringLiteral("LEFT OUTER JOIN"),
        QStringLiteral("  MashMasad m"), QStringLiteral("ON (a.Mash=m.Mash)"), QStringLiteral("LEFT OUTER JOIN"),
        QStringLiteral("  ctSugSa s"), QStringLiteral("ON (a.Sug=s.Sug AND s.LengCode=") + QString::number(LangCode())
            + QLatin1Char(')')};
    // This has to come while the text still ends in its joins, because the WHERE is appended
    // further down.
    dm.AddLevelJoins(sql, QStringLiteral("a"));
    // From the previous bill's stamp (none: every clause before this
    // one's) up to this bill's; a bill without a stamp lists nothing.
    const QDateTime from = num > 1 ? dm.Bills->BillTimeHafaka(num - 1) : QDateTime();
    const QDateTime to = dm.Bills->BillTimeHafaka(num);
    m_query->Close();
    if (!to.isValid()) {
        SkipPage = true;
        return;
    }
    // The range includes its start and excludes its end, so a clause inserted exactly at a bill's
    // stamp belongs to the next bill and is not listed in both. The text names Tar1 only when
    // there is a start, and the binding below tests the same condition.
    sql << QStringLiteral("WHERE t.Num=:Num")
        << (from.isValid() ? QStringLiteral("AND a.TimeInserted>= :Tar1 AND a.TimeInserted< :Tar2")
                           : QStringLiteral("AND a.TimeInserted< :Tar2"))
        << QStringLiteral("AND a.Pr=:Pr") << QStringLiteral("AND a.Tpr=:Tpr") << QStringLiteral("ORDER BY a.Sa");
    m_query->SQL.Assign(sql);
    m_query->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    if (from.isValid())
        m_query->ParamByName(QStringLiteral("Tar1")).SetValue(from);
    m_query->ParamByName(QStringLiteral("Tar2")).SetValue(to);
    m_query->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(dm.Tb_HH, "Pr"));
    m_query->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(dm.Tb_HH, "Tpr"));
    m_query->Open();
    QString quantity;
    // The formats are set on the fields of the opened result, so this must follow Open.
    dm.QuantityFormat(quantity);
    m_query->FieldByName(QStringLiteral("Kam")).DisplayFormat = quantity;
    m_query->FieldByName(QStringLiteral("PrcAfterHan")).DisplayFormat = dm.PriceFormat();
    m_query->FieldByName(QStringLiteral("Shk")).DisplayFormat = dm.AmountFormat();
}

void THHRep_NewSa::Attach(THHctrl &ctrl)
{
    // The detail page is looked up when the titles are filled, not now, so the pages may be
    // attached in any order. The controller is captured by reference and must still exist at that
    // time.
    FillTitles = [&ctrl](TQRLabel *a, TQRLabel *b, TQRLabel *c, TQRLabel *d) { ctrl.HHRep_Perut->FillPageTitles(a, b, c, d); };
    ctrl.RegisterPage(objectName(), this);
}

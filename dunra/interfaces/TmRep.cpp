/*
 * Prints delivery-note lines grouped by project, supplier and month, either all of them or only
 * the quantities that invoices have not billed. The constructor lays out columns, groups and the
 * invoice sub-detail; Build then turns the dialog's choices into conditions, gets the statement
 * from BuildSql and opens Query. With the sub-detail on, the detail band reopens SubQuery after
 * each line it prints. Conditions and joins must be chosen from the same mode and link, because
 * aliases such as c2 exist only with their joins and mean different things in the two modes.
 */
#include "TmRep.h"

#include "dunra/documents/BilledQuantity.h"
#include "PreRep.h"
#include "ReportConditions.h"

#include "core/data/Query.h"
#include "core/lib/DateHelpers.h"
#include "platform/db/Field.h"
#include "platform/report/ReportDataSource.h"
#include "platform/report/ReportItems.h"

#include <QButtonGroup>

namespace Dunra {

namespace {
// Gives the dates of one month a single value, its 15th, to group and filter by: 28 March becomes
// 1 March, plus 14 days is 15 March.
const char *const kMon = "CAST(date_trunc('month',b.Tar)+interval '14 days' AS timestamp(0))";
// Grades a whole note: 0 when no invoice line refers to it, 2 when as many lines are billed in
// full as it has, otherwise 1. With 3 lines, 2 of them billed in full, b2.Cnt is 3 and c2.Cnt is
// 2, which gives 1. If none is billed in full c2.Cnt is Null, the comparison is not true, and ELSE
// gives 1 as well.
const char *const kLink = "(CASE WHEN COALESCE(d2.Cnt,0)=0 THEN 0 WHEN b2.Cnt=c2.Cnt THEN 2 ELSE 1 END)";
} // namespace

TTmRep::TTmRep(TDM &dm, TPreRep &dialog, QObject *owner)
    : TDialogReport(dm, dialog, QStringLiteral("רכוז  תעודות משלוח"), owner)
{
    SetColumns({{QStringLiteral("Tm"), QStringLiteral("ת.מ. מספר"), 70, {}},
                {QStringLiteral("Tar"), QStringLiteral("תאריך"), 65, {}},
                {QStringLiteral("Item"), QStringLiteral("פריט"), 70, {}},
                {QStringLiteral("Teur"), QStringLiteral("תאור"), 0, {}},
                {QStringLiteral("TeurYm"), QStringLiteral("י\"מ"), 40, {}},
                {QStringLiteral("Kam"), QStringLiteral("כמות"), 70, QStringLiteral("#,##0.000")},
                {QStringLiteral("Prc"), QStringLiteral("מחיר"), 65, QStringLiteral("#,##0.00")},
                {QStringLiteral("Alut"), QStringLiteral("סה\"כ"), 80, QStringLiteral("#,##0.00")},
                {QStringLiteral("Mash"), QStringLiteral("משאב"), 50, {}},
                {QStringLiteral("TeurMash"), QStringLiteral("תאור משאב"), 110, {}},
                {QStringLiteral("TeurYmMash"), QStringLiteral("י\"מ"), 40, {}},
                {QStringLiteral("Fac"), QStringLiteral("מקדם"), 40, QStringLiteral("#,##0.##")},
                {QStringLiteral("SpkOrder"), QStringLiteral("הזמנה ספק"), 55, {}},
                {QStringLiteral("Ord"), QStringLiteral("הזמנה אתר"), 55, {}}});
    const QList<TSum> sums{{QStringLiteral("Alut"), QStringLiteral("#,##0.00")}};
    // These run while printing, long after the constructor has returned, and read the current row
    // of Query. The group texts therefore capture them by value; a reference to these locals would
    // dangle.
    auto project = [this] -> QString { return Text("Pr") + QStringLiteral("-") + Text("TeurPr"); };
    auto month = [this] -> QString { return MonthYearShortStr(Query->FieldByName(QStringLiteral("Mon")).Value()); };
    // The groups nest in the order added, and the statement sorts by project, supplier and date to
    // match. Changing one order without the other would split a group into several, each with its
    // own partial total.
    PrGroup = &AddGroup(QStringLiteral("PrGroup"), QStringLiteral("Pr"), [project] -> QString { return QStringLiteral("פרויקט : ") + project(); },
                        [project] -> QString { return QStringLiteral("סה\"כ לפרויקט : ") + project(); }, sums);
    PrGroup->ForceNewPage = true;
    SpkGroup = &AddGroup(QStringLiteral("SpkGroup"), QStringLiteral("Spk"), [this] -> QString { return QStringLiteral("ספק : ") + Text("SpkName"); },
                         [this] -> QString { return QStringLiteral("סה\"כ לספק : ") + Text("SpkName"); }, sums);
    MonGroup = &AddGroup(QStringLiteral("MonGroup"), QStringLiteral("Mon"), [month] -> QString { return QStringLiteral("חודש : ") + month(); },
                         [month] -> QString { return QStringLiteral("סה\"כ לחודש : ") + month(); }, sums);
    SetSummary(sums);

    // The invoice lines that bill the current note line.
    SubQuery = new TQuery(this);
    SubQuery->setObjectName(QStringLiteral("SubQuery"));
    SubQuery->DatabaseName = Query->DatabaseName;
    SubQuery->SessionName = Query->SessionName;
    const QString kam = BilledQuantitySql(QStringLiteral("a.")), prc = BilledPriceSql(QStringLiteral("a."));
    // The brackets in (%1)*(%2) keep the product right whatever operators the quantity and price
    // expressions contain.
    SubQuery->SQL.Assign({QStringLiteral("SELECT b.Tar,b.Hm,%1 AS Kam,%2 AS Prc,(%1)*(%2) AS Alut").arg(kam, prc),
                          QStringLiteral("FROM HmDet a INNER JOIN Hm b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Hm=b.Hm)"),
                          QStringLiteral("WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Tm=:Tm AND a.TmLn=:TmLn"),
                          QStringLiteral("ORDER BY b.Tar,b.Hm")});
    m_subSource = std::make_unique<TDataSetReportSource>(SubQuery);
    // The sub-detail's header: a band of no group, printed only through
    // the sub-detail.
    SubHeaderBand = &AddBand(TQRBandType::rbGroupFooter, QStringLiteral("SubHeaderBand"));
    SubDetailBand = &AddBand(TQRBandType::rbSubDetail, QStringLiteral("SubDetailBand"));
    SubDetailBand->DataSource = m_subSource.get();
    SubDetailBand->HeaderBand = SubHeaderBand;
    SubHeaderBand->Height = 16;
    SubDetailBand->Height = 16;
    const QStringList subTitles{QStringLiteral("פרוט חשבוניות"), QStringLiteral("תאריך"), QStringLiteral("חשבונית"),
                                QStringLiteral("כמות"), QStringLiteral("מחיר"), QStringLiteral("סה\"כ")};
    const QStringList subFields{QString(), QStringLiteral("Tar"), QStringLiteral("Hm"), QStringLiteral("Kam"),
                                QStringLiteral("Prc"), QStringLiteral("Alut")};
    // Title 0 is the heading of the block and has no data column under it. The others share their
    // position with their field: i = 1 puts the title and the text "Tar" both at 280.
    for (int i = 0; i < subTitles.size(); ++i) {
        auto &t = SubHeaderBand->Add<TQRLabel>(QStringLiteral("SubTitle") + QString::number(i));
        t.Caption = subTitles[i];
        t.Left = 200 + 80 * i;
        t.Width = 80;
        t.Height = 16;
        t.RightToLeft = true;
        t.Alignment = Qt::AlignLeft;
        if (i == 0)
            continue;
        auto &c = SubDetailBand->Add<TQRDBText>(QStringLiteral("Sub") + subFields[i]);
        c.DataField = subFields[i];
        c.Left = 200 + 80 * i;
        c.Width = 80;
        c.Height = 16;
        c.RightToLeft = i <= 2;
        c.Alignment = Qt::AlignLeft;
    }
    // The sub-detail prints after its note line, so the invoice lines are fetched here, while
    // Query still stands on that line. The four parameters are the full key of a note line;
    // leaving out TmLn would list the invoices of the note's other lines too.
    DetailBand->AfterPrint = [this](TQRBand &, bool) {
        if (!SubDetailBand->Enabled)
            return;
        SubQuery->Close();
        SubQuery->ParamByName(QStringLiteral("Pr")).SetAsString(Text("Pr"));
        SubQuery->ParamByName(QStringLiteral("Spk")).SetAsInteger(qint64(Number("Spk")));
        SubQuery->ParamByName(QStringLiteral("Tm")).SetAsString(Text("Tm"));
        SubQuery->ParamByName(QStringLiteral("TmLn")).SetAsInteger(qint64(Number("TmLn")));
        SubQuery->Open();
        for (const char *f : {"Kam", "Prc", "Alut"})
            SubQuery->FieldByName(QLatin1String(f)).DisplayFormat = QStringLiteral("#,##0.00");
    };
}

// Defined here because the header only forward-declares TDataSetReportSource, and unique_ptr needs
// the complete type to delete it. The member goes before the QObject base deletes its children, so
// the source is gone before SubQuery.
TTmRep::~TTmRep() = default;

QStringList TTmRep::BuildSql(TMode mode, int link, const QString &where)
{
    const bool uncovered = mode == TMode::Uncovered;
    // Uncovered: a line that no invoice bills counts with its whole
    // quantity (covered 0), not as Null.
    const QString kam = uncovered ? QStringLiteral("(a.Kam-COALESCE(c2.Kam,0))") : QStringLiteral("a.Kam");
    // The uncovered quantity brings its own brackets, since the statement multiplies it: 10
    // delivered, 4 billed and a price of 5 must give (10-4)*5 = 30.
    QStringList sql{QStringLiteral("SELECT g.Teur AS TeurPr,a.Fac,a.Pr,a.Ln AS TmLn,a.Spk,c.Name AS SpkName,%1 AS Mon,"
                                   "a.Tm,b.Tar,a.Item,a.Teur,a.TeurYm,%2 AS Kam,a.Prc,(%2*a.Prc) AS Alut,a.Mash,"
                                   "d.Teur AS TeurMash,e.Teur AS TeurYmMash,a.Ord,f.SpkOrder FROM")
                        .arg(QLatin1String(kMon), kam),
                    QStringLiteral("\tTmDet a"), QStringLiteral("INNER JOIN"), QStringLiteral("\tTm b"),
                    QStringLiteral("ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Tm=b.Tm)")};
    const QString billed = BilledQuantitySql(QStringLiteral("h."));
    if (uncovered) {
        // Summed per note line before joining, so a line billed by several invoices still appears
        // once.
        sql << QStringLiteral("LEFT OUTER JOIN")
            << QStringLiteral("\t\t(SELECT h.Pr,h.Spk,h.Tm,h.TmLn,SUM(%1) AS Kam FROM HmDet h GROUP BY h.Pr,h.Spk,h.Tm,h.TmLn) c2")
                   .arg(billed)
            << QStringLiteral("ON (a.Pr=c2.Pr AND a.Spk=c2.Spk AND a.Tm=c2.Tm AND a.Ln=c2.TmLn)");
    } else if (link != 0) {
        // Joined only when a link choice needs them. Each subquery is grouped to one row per note,
        // so the note's lines are not multiplied: b2 counts its lines, c2 those whose billed sum
        // reaches their quantity, d2 the invoice lines referring to it. In c2 a line without
        // invoices has a Null sum, fails Kam<=KamHm and so counts as not covered.
        sql << QStringLiteral("LEFT OUTER JOIN")
            << QStringLiteral("\t(SELECT Pr,Spk,Tm,COUNT(*) AS Cnt FROM TmDet GROUP BY Pr,Spk,Tm) b2")
            << QStringLiteral("ON (b.Pr=b2.Pr AND b.Spk=b2.Spk AND b.Tm=b2.Tm)") << QStringLiteral("LEFT OUTER JOIN")
            << QStringLiteral("\t(SELECT Pr,Spk,Tm,COUNT(*) AS Cnt FROM")
            << QStringLiteral("\t\t(SELECT t.Pr,t.Spk,t.Tm,t.Ln,t.Kam,SUM(%1) AS KamHm FROM").arg(billed)
            << QStringLiteral("\t\t\tTmDet t") << QStringLiteral("\t\tLEFT OUTER JOIN") << QStringLiteral("\t\t\tHmDet h")
            << QStringLiteral("\t\tON (t.Pr=h.Pr AND t.Spk=h.Spk AND t.Tm=h.Tm AND t.Ln=h.TmLn)")
            << QStringLiteral("\t\tGROUP BY t.Pr,t.Spk,t.Tm,t.Ln,t.Kam) l") << QStringLiteral("\tWHERE Kam<=KamHm")
            << QStringLiteral("\tGROUP BY Pr,Spk,Tm) c2") << QStringLiteral("ON (b.Pr=c2.Pr AND b.Spk=c2.Spk AND b.Tm=c2.Tm)")
            << QStringLiteral("LEFT OUTER JOIN")
            << QStringLiteral("\t(SELECT Pr,Spk,Tm,COUNT(*) AS Cnt FROM HmDet GROUP BY Pr,Spk,Tm) d2")
            << QStringLiteral("ON (b.Pr=d2.Pr AND b.Spk=d2.Spk AND b.Tm=d2.Tm)");
    }
    // Outer joins, so a line whose supplier, resource, order or project has no master row is still
    // printed and totalled. The unit e hangs on d.Ym and must follow d.
    sql << QStringLiteral("LEFT OUTER JOIN Spk c ON (a.Spk=c.Spk)") << QStringLiteral("LEFT OUTER JOIN MashMasad d ON (a.Mash=d.Mash)")
        << QStringLiteral("LEFT OUTER JOIN YmMasad e ON (d.Ym=e.Ym)")
        << QStringLiteral("LEFT OUTER JOIN\tZudevu f ON (a.Pr=f.Pr AND a.Ord=f.Ord)")
        << QStringLiteral("LEFT OUTER JOIN Pr g ON (a.Pr=g.Pr)") << where << QStringLiteral("ORDER BY a.Pr,a.Spk,b.Tar,a.Tm,a.Item");
    return sql;
}

void TTmRep::Build()
{
    TPreRep &d = dialog();
    TReportConditions c;
    d.AddProjectCondition(c, QStringLiteral("a.Pr"));
    d.AddSupplierCondition(c, QStringLiteral("a.Spk"));
    d.AddItemCondition(c, QStringLiteral("a.Item"));
    d.AddMashCondition(c, QStringLiteral("a.Mash"));
    d.AddMonthCondition(c, QLatin1String(kMon));
    d.AddInputDateCondition(c, QStringLiteral("b.TarInsert"));
    d.AddTextCondition(c, QStringLiteral("a.Teur"), QStringLiteral("a.Item"));
    // The dialog lists the choices in the opposite order to the grades: 1, 2 and 3 select kLink 2,
    // 1 and 0. Choice 0 adds neither joins nor a condition.
    const int link = Mode == TMode::AllLines ? TPreRep::Chosen(d.RadioGroup4Items) : 0;
    // A line of 10 with 4 billed stays with 6; one with 10 or more billed drops out.
    if (Mode == TMode::Uncovered)
        c.Add(QStringLiteral("(a.Kam-COALESCE(c2.Kam,0))>0"));
    else if (link == 1)
        c.Add(QLatin1String(kLink) + QStringLiteral("=2"));
    else if (link == 2)
        c.Add(QLatin1String(kLink) + QStringLiteral("=1"));
    else if (link == 3)
        c.Add(QLatin1String(kLink) + QStringLiteral("=0"));
    // Both bands are switched together, and AfterPrint looks at SubDetailBand to decide whether to
    // query at all.
    const bool detail = Mode == TMode::AllLines && d.PerutHm->isChecked();
    SubHeaderBand->Enabled = detail;
    SubDetailBand->Enabled = detail;
    SubQuery->Close();
    Query->Close();
    // The statement is set first, then the conditions are applied to it, and only then is it
    // opened.
    Query->SQL.Assign(BuildSql(Mode, link, c.Where()));
    c.ApplyTo(*Query);
    Query->Open();
    Query->FieldByName(QStringLiteral("Kam")).DisplayFormat = QStringLiteral("#,##0.000");
    Query->FieldByName(QStringLiteral("Prc")).DisplayFormat = QStringLiteral("#,##0.00");
    Query->FieldByName(QStringLiteral("Alut")).DisplayFormat = QStringLiteral("#,##0.00");
    Query->FieldByName(QStringLiteral("Tar")).DisplayFormat = QStringLiteral("dd/mm/yy");
}

} // namespace Dunra

/*
 * Totals items in one of four group layouts, from either of two sources. Build takes both choices
 * from the dialog, has Sql wrap the chosen source in an inner query and sum it by the chosen
 * layout, and then switches on the groups that this layout sorts by. The table of layouts, the
 * group switches in Build and the order in which the constructor adds the groups describe the same
 * nesting, so they have to be changed together.
 */
#include "RikuzPritimRep.h"

#include "dunra/documents/BilledQuantity.h"
#include "PreRep.h"
#include "ReportConditions.h"

#include "core/data/Query.h"
#include "core/lib/DateHelpers.h"
#include "platform/db/Field.h"
#include "platform/report/ReportItems.h"

#include <QButtonGroup>

namespace Dunra {

namespace {

// One layout as three pieces of SQL. Every column selected without SUM must also stand in groupBy,
// or the database rejects the query.
struct Grouping {
    const char *select;
    const char *groupBy;
    // Names sort before codes, so the report reads alphabetically; the code follows its name to
    // keep two suppliers or projects of the same name apart.
    const char *orderBy;
};

// The lines are grouped on their columns; the supplier first in all four.
const Grouping kGroupings[4] = {
    {"SELECT Spk,SpkName,Pr,TeurPr,Item,Teur,TeurYm,SUM(Kam) AS Kam,SUM(Alut) AS Alut FROM",
     "GROUP BY Spk,SpkName,Pr,TeurPr,Item,Teur,TeurYm", "ORDER BY SpkName,Spk,TeurPr,Pr,Item,Teur,TeurYm"},
    {"SELECT Spk,SpkName,Mon,Item,Teur,TeurYm,SUM(Kam) AS Kam,SUM(Alut) AS Alut FROM",
     "GROUP BY Spk,SpkName,Mon,Item,Teur,TeurYm", "ORDER BY SpkName,Spk,Mon,Item,Teur,TeurYm"},
    {"SELECT Spk,SpkName,Pr,TeurPr,Mon,Item,Teur,TeurYm,SUM(Kam) AS Kam,SUM(Alut) AS Alut FROM",
     "GROUP BY Spk,SpkName,Pr,TeurPr,Mon,Item,Teur,TeurYm", "ORDER BY SpkName,Spk,TeurPr,Pr,Mon,Item,Teur,TeurYm"},
    {"SELECT Spk,SpkName,Mon,Pr,TeurPr,Item,Teur,TeurYm,SUM(Kam) AS Kam,SUM(Alut) AS Alut FROM",
     "GROUP BY Spk,SpkName,Mon,Pr,TeurPr,Item,Teur,TeurYm", "ORDER BY SpkName,Spk,Mon,TeurPr,Pr,Item,Teur,TeurYm"},
};

} // namespace

TRikuzPritimRep::TRikuzPritimRep(TDM &dm, TPreRep &dialog, QObject *owner)
    : TDialogReport(dm, dialog, QStringLiteral("רכוז פריטים"), owner)
{
    SetColumns({{QStringLiteral("Item"), QStringLiteral("קוד"), 90, {}},
                {QStringLiteral("Teur"), QStringLiteral("תאור"), 0, {}},
                {QStringLiteral("TeurYm"), QStringLiteral("י\"מ"), 50, {}},
                {QStringLiteral("Kam"), QStringLiteral("כמות"), 90, QStringLiteral("#,##0.000")},
                {QStringLiteral("Prc"), QStringLiteral("מחיר"), 90, QStringLiteral("#,##0.000")},
                {QStringLiteral("Alut"), QStringLiteral("סה\"כ"), 100, QStringLiteral("#,##0")}});
    // The price is the amount over the quantity; without a quantity the
    // cell keeps the amount.
    static_cast<TQRDBText *>(DetailBand->FindItem(QStringLiteral("Prc")))->OnPrint = [this](TQRCustomLabel &, QString &v) {
        // No layout selects a Prc, so the whole cell is worked out here from the sums. That makes
        // it a weighted average: 1 unit at 10 and 3 units at 20 give 70/4, printed as 17.500, not
        // 15.
        const double kam = Number("Kam"), alut = Number("Alut");
        v = kam == 0 ? FormatFloatPattern(QStringLiteral("#,##0"), alut)
                     : FormatFloatPattern(QStringLiteral("#,##0.000"), alut / kam);
    };
    const QList<TSum> sums{{QStringLiteral("Alut"), QStringLiteral("#,###")}};
    auto project = [this] -> QString { return Text("Pr") + QStringLiteral("-") + Text("TeurPr"); };
    auto month = [this] -> QString { return MonthYearShortStr(Query->FieldByName(QStringLiteral("Mon")).Value()); };
    SpkGroup = &AddGroup(QStringLiteral("SpkGroup"), QStringLiteral("Spk"), [this] -> QString { return Text("SpkName"); },
                         [this] -> QString { return QStringLiteral("סה\"כ לספק : ") + Text("SpkName"); }, sums);
    PrGroup = &AddGroup(QStringLiteral("PrGroup"), QStringLiteral("Pr"), project,
                        [project] -> QString { return QStringLiteral("סה\"כ לפרויקט : ") + project(); }, sums);
    MonGroup = &AddGroup(QStringLiteral("MonGroup"), QStringLiteral("Mon"), [month] -> QString { return QStringLiteral("חודש : ") + month(); },
                         [month] -> QString { return QStringLiteral("סה\"כ לחודש : ") + month(); }, sums);
    // The project needs a second group because it stands outside the month in layout 2 but inside
    // it in layout 3. Build never enables both at once.
    PrInMonGroup = &AddGroup(QStringLiteral("PrInMonGroup"), QStringLiteral("Pr"), project,
                             [project] -> QString { return QStringLiteral("סה\"כ לפרויקט : ") + project(); }, sums);
    SetSummary(sums);
}

// An index outside the table is pulled to its nearest end, so 7 reads layout 3. Both sources must
// offer the same names to the outer query and to the conditions, among them Mon, TarInsert, Mash,
// Kam and Alut.
QStringList TRikuzPritimRep::Sql(int grouping, int source, const QStringList &andLines)
{
    const Grouping &g = kGroupings[qBound(0, grouping, 3)];
    QStringList sql{QLatin1String(g.select)};
    const QString kam = BilledQuantitySql(QStringLiteral("a.")), prc = BilledPriceSql(QStringLiteral("a."));
    // Source 0 takes invoice lines at billed quantity and price, with the month from the header.
    // Any other value takes TmDet lines, whose month is derived from the date: 22 March becomes 1
    // March and then, 14 days on, 15 March at midnight. All dates of a month thus share one value
    // and fall into one group.
    if (source == 0)
        sql << QStringLiteral("  (SELECT b.TarInsert,g.Teur AS TeurPr,a.Fac,a.Pr,a.Ln AS HmLn,a.Spk,c.Name AS SpkName,"
                              "b.WorkMom AS Mon,a.Hm,b.Tar,a.Item,a.Teur,a.TeurYm,a.Mash,d.Teur AS TeurMash,"
                              "e.Teur AS TeurYmMash,a.Tm,")
            << QStringLiteral("   %1 AS Kam,%2 AS Prc,(%1)*(%2) AS Alut").arg(kam, prc)
            << QStringLiteral("   FROM HmDet a INNER JOIN Hm b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Hm=b.Hm)");
    else
        sql << QStringLiteral("  (SELECT b.TarInsert,g.Teur AS TeurPr,a.Pr,a.Spk,c.Name AS SpkName,")
            << QStringLiteral("   CAST(date_trunc('month',b.Tar)+interval '14 days' AS timestamp(0)) AS Mon,")
            << QStringLiteral("   a.Tm,b.Tar,a.Item,a.Teur,a.TeurYm,a.Mash,d.Teur AS TeurMash,e.Teur AS TeurYmMash,"
                              "a.Kam,a.Prc,(a.Kam*a.Prc) AS Alut")
            << QStringLiteral("   FROM TmDet a INNER JOIN Tm b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Tm=b.Tm)");
    // The name joins serve either source. The bracket closes the inner query and names it a, so
    // outside it a means the joined rows and no longer the line table. WHERE 1=1 is always true
    // and lets the added AND lines follow, even when there are none.
    sql << QStringLiteral("   LEFT OUTER JOIN Spk c ON (a.Spk=c.Spk)")
        << QStringLiteral("   LEFT OUTER JOIN MashMasad d ON (a.Mash=d.Mash)")
        << QStringLiteral("   LEFT OUTER JOIN YmMasad e ON (d.Ym=e.Ym)")
        << QStringLiteral("   LEFT OUTER JOIN Pr g ON (a.Pr=g.Pr)) a")
        << QStringLiteral("WHERE 1=1") << andLines << QLatin1String(g.groupBy) << QLatin1String(g.orderBy);
    return sql;
}

void TRikuzPritimRep::Build()
{
    TPreRep &d = dialog();
    TReportConditions c;
    d.AddProjectCondition(c, QStringLiteral("a.Pr"));
    d.AddSupplierCondition(c, QStringLiteral("a.Spk"));
    d.AddItemCondition(c, QStringLiteral("a.Item"));
    d.AddMashCondition(c, QStringLiteral("a.Mash"));
    d.AddMonthCondition(c, QStringLiteral("a.Mon"));
    d.AddInputDateCondition(c, QStringLiteral("a.TarInsert"));
    d.AddTextCondition(c, QStringLiteral("a.Teur"), QStringLiteral("a.Item"));
    const int grouping = TPreRep::Chosen(d.RadioGroup2Items);
    Query->Close();
    // AndLines is used here instead of Where because Sql already writes the WHERE itself.
    Query->SQL.Assign(Sql(grouping, TPreRep::Chosen(d.RadioGroup3Items), c.AndLines()));
    c.ApplyTo(*Query);
    // A group must be off when its field is not selected: layout 0 has no Mon and layout 1 no Pr,
    // so their captions would ask for a missing field. Layout 2 uses project then month, layout 3
    // month then the inner project. All three are set on each build, so nothing stays on from an
    // earlier choice.
    SetGroupEnabled(*PrGroup, grouping == 0 || grouping == 2);
    SetGroupEnabled(*MonGroup, grouping != 0);
    SetGroupEnabled(*PrInMonGroup, grouping == 3);
    Query->Open();
    Query->FieldByName(QStringLiteral("Kam")).DisplayFormat = QStringLiteral("#,##0.000");
    Query->FieldByName(QStringLiteral("Alut")).DisplayFormat = QStringLiteral("#,##0");
}

} // namespace Dunra

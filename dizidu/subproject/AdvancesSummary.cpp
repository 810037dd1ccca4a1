// The advances summary of one project or of all projects.
#include "AdvancesSummary.h"

#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/report/QRBand.h"
#include "platform/report/ReportItems.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/NukQuickRep.h"

// Gives one row per contract that has advances. The inner join with y drops contracts without any;
// x sums the returned amounts of the contract's highest-numbered bill only, and z tells whether a
// bill marked Sofi exists. Both are outer joins, so a contract with no bill stays. With 10000
// paid, Yitra is 6000 after 4000 was returned, and 10000 when x has no row, thanks to the
// COALESCE.
QString TAdvancesSummary::Sql(bool allProjects, int kind)
{
    QStringList sql{
        QStringLiteral("SELECT a.Hoz_KblCode as Spk,p.Pr as Pr,p.Teur as TeurPr,a.Tpr as Tpr,a.Teur as Teur,"
                       "COALESCE(s.Name,a.Hoz_KblName) as SpkName,y.Tot as Shk,x.Tot as Huhzar,(y.Tot-COALESCE(x.Tot,0)) as Yitra,"
                       "CAST(CASE WHEN z.Tpr Is Null THEN 0 ELSE 1 END as smallint) as Sofi FROM"),
        QStringLiteral("   Pr p"), QStringLiteral("INNER JOIN"), QStringLiteral("   Tpr a"), QStringLiteral("ON (p.Pr=a.Pr)"),
        QStringLiteral("INNER JOIN"),
        QStringLiteral("  (SELECT Pr,Tpr,SUM(TotBasis) as Tot FROM ctMikdamot WHERE Num=0 GROUP BY Pr,Tpr) y"),
        QStringLiteral("ON (a.Pr=y.Pr AND a.Tpr=y.Tpr)"), QStringLiteral("LEFT OUTER JOIN"),
        QStringLiteral("  (SELECT a.Pr,a.Tpr,SUM(a.Mik) as Tot FROM"), QStringLiteral("     ctHH_Mdd_Rikuz a"),
        QStringLiteral("   INNER JOIN"),
        QStringLiteral("     (SELECT Pr,Tpr,MAX(Num) as LastNum FROM ctHH GROUP BY Pr,Tpr) b"),
        QStringLiteral("   ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.LastNum)"), QStringLiteral("   GROUP BY a.Pr,a.Tpr) x"),
        QStringLiteral("ON (a.Pr=x.Pr AND a.Tpr=x.Tpr)"), QStringLiteral("LEFT OUTER JOIN"),
        QStringLiteral("   (SELECT Pr,Tpr,MAX(Num) as Num FROM ctHH WHERE Sofi=1 GROUP BY Pr,Tpr) z"),
        QStringLiteral("ON (a.Pr=z.Pr AND a.Tpr=z.Tpr)"), QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("   Spk s"),
        QStringLiteral("ON (a.Hoz_KblCode=s.Spk)"), QStringLiteral("WHERE a.Num=0")};
    // Added after the WHERE line that ends the fixed part, so further conditions start with AND.
    if (!allProjects)
        sql << QStringLiteral("AND a.Pr=:Pr");
    // The kind (the dialog's radio group) is a bound value.
    if (kind >= 1 && kind <= 3)
        sql << QStringLiteral("AND a.Sug=:Sug");
    // The contractor's name must come first: the report starts a new group whenever it changes,
    // and unsorted rows would split a contractor into several groups.
    sql << QStringLiteral("ORDER BY SpkName,TeurPr,Teur");
    return sql.join(QLatin1Char('\n'));
}

// Loads the summary into the data module's GeneralQuery, replacing the SQL it held. Prepare and
// BuildReport read that same query, so this must run before them and the query must not be reused
// in between.
void TAdvancesSummary::Open(TDM &dm, bool allProjects, int kind)
{
    TQuery &q = *dm.GeneralQuery;
    q.Close();
    q.SetSQL(Sql(allProjects, kind).split(QLatin1Char('\n')));
    // The conditions here mirror those in Sql: each parameter exists only when its line was added.
    if (!allProjects)
        q.ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(dm.Tb_Pr, "Pr"));
    if (kind >= 1 && kind <= 3)
        q.ParamByName(QStringLiteral("Sug")).SetAsInteger(kind);
    q.Open();
}

// Labels the open query's fields, attaches the grid to them and returns the indexes of the numeric
// columns joined by semicolons, which BuildReport hands on as the columns to total.
QString TAdvancesSummary::Prepare(TDM &dm, TNukGrid &grid, bool allProjects)
{
    TQuery &q = *dm.GeneralQuery;
    struct TColumnDef
    {
        const char *field;
        int width;
        const char *english;
        const char *hebrew;
    };
    static const TColumnDef columns[] = {
        {"Pr", 10, "No.", "מספר"},           {"TeurPr", 30, "Description", "תאור"}, {"Tpr", 10, "No.", "מספר"},
        {"Teur", 30, "Description", "תאור"}, {"SpkName", 30, "Contractor", "קבלן"}, {"Shk", 0, "Paid", "שולם"},
        {"Huhzar", 0, "Returned", "הוחזר"},  {"Yitra", 0, "Left", "יתרה"},          {"Sofi", 0, "Bill", "סופי"},
    };
    q.FieldByName(QStringLiteral("Spk")).Visible = false;
    for (const TColumnDef &c : columns) {
        TField &f = q.FieldByName(QLatin1String(c.field));
        f.DisplayLabel = LangText(c.english, c.hebrew);
        // A width of 0 leaves the field's own width as it is.
        if (c.width)
            f.DisplayWidth = c.width;
        if (f.IsNumeric())
            f.DisplayFormat = QStringLiteral("#,###");
    }
    // With a single project both columns would repeat the same value in every row, and Title
    // already names the project.
    if (!allProjects) {
        q.FieldByName(QStringLiteral("Pr")).Visible = false;
        q.FieldByName(QStringLiteral("TeurPr")).Visible = false;
    }
    // The source is created once, with the grid as its owner; later calls only point it at the
    // query again.
    if (!grid.DataSource())
        grid.SetDataSource(new TDataSource(&grid));
    grid.DataSource()->SetDataSet(&q);
    QStringList totals;
    for (int c = 0; c < grid.ColumnCount(); ++c) {
        TnukColumn &column = grid.Columns(c);
        if (TField *f = column.Field()) {
            // Takes the label set on the field above, so the field loop has to run first. Columns
            // without a field are passed over.
            column.TitleCaption = f->DisplayLabel;
            if (f->IsNumeric())
                totals << QString::number(c);
        }
    }
    grid.ApplyColumns();
    QString captions = LangText("Contract", "תת פרויקט") + QLatin1Char(';') + LangText("Advance Payments", "מקדמות")
                       + QLatin1Char(';') + LangText("Final", "חשבון");
    if (allProjects)
        captions = LangText("Contract", "פרויקט") + QLatin1Char(';') + captions;
    // The numbers are column bounds, counted over the visible columns. For all projects 0-2 covers
    // the project, 2-5 the contract and contractor, 5-8 the three amounts and 8-9 the final mark.
    // For one project the first two columns are hidden, so the contract takes 0-3. Hiding or
    // adding a column means changing these bounds together with the captions.
    grid.BuildSummaryPanels(nullptr, captions, allProjects ? QStringLiteral("0;2;5;8;9") : QStringLiteral("0;3;6;7"));
    return totals.join(QLatin1Char(';'));
}

QString TAdvancesSummary::Title(TDM &dm, bool allProjects)
{
    return allProjects ? QStringLiteral("ריכוז מקדמות")
                       : QStringLiteral("ריכוז מקדמות לפרויקט ") + CurrentText(dm.Tb_Pr, "Teur");
}

// Turns the grid into a report and adds a group per contractor with its own totals. It calls
// Prepare itself, but the query must already be open.
std::unique_ptr<TNukQuickRep> TAdvancesSummary::BuildReport(TDM &dm, TNukGrid &grid, bool allProjects)
{
    const QString totals = Prepare(dm, grid, allProjects);
    auto footer = std::make_unique<TQRBand>(nullptr, TQRBandType::rbGroupFooter);
    footer->Name = QStringLiteral("GroupFooter1");
    std::unique_ptr<TNukQuickRep> rep =
        GridReport(&grid, Title(dm, allProjects), QString(), totals, QString(), true, std::move(footer));
    TNukQuickRep *r = rep.get();
    // The footer's ownership went to GridReport, so from here on the band is reached through the
    // report.
    TQRBand *groupFooter = r->FooterBand1;
    TQRBand *detail = r->BandOf(TQRBandType::rbDetail);
    // One group per contractor; its header is never printed, it only
    // starts the contractor's count and totals.
    TQRBand &header = r->AddBand(TQRBandType::rbGroupHeader, QStringLiteral("GroupHeader1"));
    // Grouping goes by name, not by code, so contractors with the same name share one group.
    header.Expression = dm.GeneralQuery->Name() + QStringLiteral(".SpkName");
    header.FooterBand = groupFooter;
    // Shared by three handlers that run while the report prints, long after this function has
    // returned, so a local variable would not do.
    auto count = std::make_shared<int>(0);
    header.BeforePrint = [count, groupFooter](TQRBand &, bool &print) {
        *count = 0;
        // The footer's expressions keep running values; without the reset a contractor's totals
        // would include those of the contractors before.
        for (int i = 0; i < groupFooter->ItemCount(); ++i)
            if (auto *expr = dynamic_cast<TQRExpr *>(&groupFooter->Items(i)))
                expr->Compiled().Reset();
        print = false;
    };
    // Keeps a handler the band may already have and calls it first, so that counting does not
    // replace its work.
    auto savedDetail = detail->AfterPrint;
    detail->AfterPrint = [count, savedDetail](TQRBand &band, bool printed) {
        if (savedDetail)
            savedDetail(band, printed);
        if (printed)
            ++*count;
    };
    // Puts the caption of the total into the footer's description cell, found by the end of its
    // name. A name ending in _TeurPr does not match.
    for (int i = 0; i < groupFooter->ItemCount(); ++i) {
        auto *cell = dynamic_cast<TQRCustomLabel *>(&groupFooter->Items(i));
        if (cell && cell->Name.endsWith(QLatin1String("_Teur"), Qt::CaseInsensitive))
            cell->OnPrint = [](TQRCustomLabel &, QString &text) { text = LangText("Total For Contractor", "סה\"כ לקבלן"); };
    }
    auto savedFooter = groupFooter->BeforePrint;
    groupFooter->BeforePrint = [count, savedFooter](TQRBand &band, bool &print) {
        if (savedFooter)
            savedFooter(band, print);
        // A total over one line would only repeat that line, so the footer needs at least two.
        // With two or more, the decision of the earlier handler stands.
        if (*count < 2)
            print = false;
    };
    return rep;
}

// The contract's amounts by space and resource.
#include "ResourceDivision.h"

#include "core/data/Query.h"
#include "core/data/SpeedQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "ui/grid/NukGrid.h"

// The temp table is read twice: first for the distinct resource codes, then for the sums. The code
// list sets the F_ columns, the parameter names, the titles and the boundaries, so its order must
// not change in between. With no rows, just Sp and Teur remain.
TResourceDivision::TLayout TResourceDivision::Prepare(TDM &dm, TNukGrid &grid)
{
    // Contract quantities per space with the item's resource and its price
    // after discount; all months, all kinds.
    dm.FillItemQuantitiesTemp(QStringLiteral("TmpHalukaLeMash"), true, QString(), false, false, true, true, true,
                              QDateTime(), false);
    TLayout layout;
    QStringList descriptions;
    {
        // Items without a resource give a Null code, kept here as an empty string that later steps
        // test for. The outer join keeps codes that have no description, so both lists share one
        // index.
        auto q = NewSpeedQuery(dm.DB);
        q->SQL << QStringLiteral("SELECT DISTINCT a.Mash,b.Teur AS TeurMash FROM TmpHalukaLeMash a LEFT OUTER JOIN ")
                      + dm.ResourceSourceSql() + QStringLiteral(" b ON (a.Mash=b.Mash) ORDER BY a.Mash");
        q->Open();
        for (bool row = !q->Eof(); row; row = q->Next()) {
            const TNukVariant &mash = q->FieldByName(QStringLiteral("Mash"));
            layout.resources << (mash.IsNull() ? QString() : mash.AsString());
            descriptions << q->FieldByName(QStringLiteral("TeurMash")).AsString();
        }
    }
    TQuery &query = *dm.GeneralQuery;
    query.Close();
    QStringList sql{QStringLiteral("SELECT a.Sp,MAX(b.Teur) AS Teur")};
    for (int i = 1; i <= layout.resources.size(); ++i) {
        // Column F_n carries both indexes, n = 4 * (i - 1) + kind: kind 3 of the second resource
        // is F_7. An item whose Sug is outside 1 to 4 adds to no column.
        for (int kind = 1; kind <= 4; ++kind)
            // Items without a resource form a group of their own: an
            // equality with the Null code would leave their amounts out.
            sql << QStringLiteral(",SUM(CASE WHEN a.Sug=%1 AND %2 THEN KamHoz*PrcAfterHan ELSE 0 END) AS F_%3")
                       .arg(kind)
                       .arg(layout.resources[i - 1].isEmpty() ? QStringLiteral("a.Mash IS NULL")
                                                              : QStringLiteral("a.Mash=:Mash%1").arg(i))
                       .arg(4 * (i - 1) + kind);
    }
    // Grouping is by Sp alone, so Teur has to pass through MAX. A space without a row in tkzSp
    // stays, with a Null description.
    sql << QStringLiteral("FROM") << QStringLiteral("  TmpHalukaLeMash a") << QStringLiteral("LEFT OUTER JOIN")
        << QStringLiteral("  tkzSp b") << QStringLiteral("ON (a.Sp=b.Sp AND a.Pr=b.Pr)") << QStringLiteral("GROUP BY a.Sp")
        << QStringLiteral("ORDER BY a.Sp");
    query.SetSQL(sql);
    // This test must match the one that wrote the SQL, where an empty code got IS NULL and no
    // parameter. With the codes Null and "A" the statement holds just :Mash2.
    for (int i = 1; i <= layout.resources.size(); ++i)
        if (!layout.resources[i - 1].isEmpty())
            query.ParamByName(QStringLiteral("Mash") + QString::number(i)).SetAsString(layout.resources[i - 1]);
    query.Open();

    query.FieldByName(QStringLiteral("Sp")).DisplayWidth = 10;
    query.FieldByName(QStringLiteral("Sp")).DisplayLabel = LangText("No.", "מספר");
    query.FieldByName(QStringLiteral("Teur")).DisplayWidth = 15;
    query.FieldByName(QStringLiteral("Teur")).DisplayLabel = LangText("Description", "תאור");
    QStringList totals;
    for (int n = 1; n <= 4 * layout.resources.size(); ++n) {
        TField &f = query.FieldByName(QStringLiteral("F_") + QString::number(n));
        // Turns n back into the kind: F_7 gives (7 - 1) % 4 + 1 = 3.
        f.DisplayLabel = dm.ItemKindCaption((n - 1) % 4 + 1);
        f.DisplayFormat = QStringLiteral("#,###");
        if (n % 4 == 0)
            f.DisplayWidth = 8;
    }
    if (!grid.DataSource()) {
        auto *source = new TDataSource(&grid);
        grid.SetDataSource(source);
    }
    grid.DataSource()->SetDataSet(&query);
    // The totals are grid column positions counted from 0, not the n of F_n.
    for (int c = 0; c < grid.ColumnCount(); ++c) {
        TnukColumn &column = grid.Columns(c);
        if (TField *f = column.Field()) {
            column.TitleCaption = f->DisplayLabel;
            if (f->IsNumeric())
                totals << QString::number(c);
        }
    }
    grid.ApplyColumns();

    layout.captions = LangText("Space", "חלל");
    layout.boundaries = QStringLiteral("0;2");
    // Sp and Teur take the first 2 columns and each resource the next 4, so two resources give
    // "0;2;6;10".
    for (int i = 1; i <= layout.resources.size(); ++i) {
        layout.captions += QLatin1Char(';') + descriptions[i - 1];
        layout.boundaries += QLatin1Char(';') + QString::number(4 * i + 2);
    }
    layout.totals = totals.join(QLatin1Char(';'));
    grid.BuildSummaryPanels(nullptr, layout.captions, layout.boundaries);
    return layout;
}

QString TResourceDivision::Title()
{
    return QStringLiteral("חלוקת משאבים לחללים");
}

QString TResourceDivision::Subtitle(TDM &dm)
{
    return LangText("Project: ", "פרויקט: ") + CurrentText(dm.Tb_Pr, "Pr") + QStringLiteral("- ")
           + CurrentText(dm.Tb_Pr, "Teur") + QLatin1Char('\r') + LangText("Contract: ", "תת פרויקט: ")
           + CurrentText(dm.Tb_Tpr, "Tpr") + QStringLiteral("- ") + CurrentText(dm.Tb_Tpr, "Teur");
}

/*
 * Builds a one-row-per-item cross table of the contract's analysis lines in three steps.
 * SetPricesAfterDiscount() prepares the items in Tmp_kk, Tmp_bp receives the contract's resource
 * lines with a running number per item, and the highest number decides how many slot columns the
 * final SELECT gets. Both temporary tables must be filled before that SELECT is put together,
 * because its text depends on their contents.
 */
#include "CostAnalysisWorkbook.h"

#include "business/BoundSelect.h"
#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"

std::unique_ptr<TGetQuery> TCostAnalysisWorkbook::Query(TDM &dm)
{
    const QString pr = CurrentText(dm.Tb_Tpr, "Pr"), tpr = CurrentText(dm.Tb_Tpr, "Tpr");
    // The live items of the contract.
    dm.SetPricesAfterDiscount(QStringLiteral("Tmp_kk"), false);
    // The resources of each item numbered 1, 2, … in code order.
    CreateTempTable(dm.DB, QStringLiteral("Tmp_bp"),
                    QStringLiteral("Pr varchar(20),Tpr varchar(20),Sa varchar(30),Mash varchar(30),Prc float,Kam float,"
                                   "Cnt int"),
                    QString());
    // The numbering starts again at 1 for each item, so an item with resources A10 and B20 gets
    // A10 as Cnt 1 and B20 as Cnt 2. The cast brings row_number()'s bigint down to the int of the
    // column.
    ExecBound(dm.DB,
              QStringLiteral("INSERT INTO Tmp_bp (Pr,Tpr,Sa,Mash,Prc,Kam,Cnt) SELECT Pr,Tpr,Sa,Mash,Prc,Kam,"
                             "CAST(row_number() OVER (PARTITION BY Pr,Tpr,Sa ORDER BY Mash) AS integer) FROM ctBpraz "
                             "WHERE Pr=:Pr AND Tpr=:Tpr"),
              {{QStringLiteral("Pr"), pr}, {QStringLiteral("Tpr"), tpr}});
    AnalyzeTempTable(dm.DB, QStringLiteral("Tmp_bp"));
    // The join leaves out lines whose item is not in Tmp_kk, so they add no empty slots. With no
    // line at all the maximum is null, toInt() gives 0 and the loop below adds no columns.
    const int slots = SelectBound(dm.DB,
                                  QStringLiteral("SELECT MAX(a.Cnt) AS Mx FROM Tmp_bp a INNER JOIN Tmp_kk b "
                                                 "ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa)"),
                                  QStringLiteral("Mx"))
                          .toInt();
    auto q = NewDbQuery(dm.DB);
    QStringList sql{QStringLiteral("SELECT ") + dm.SqlDottedCodeOf(QStringLiteral("b.Sa"), pr, tpr)
                    + QStringLiteral(" AS Sa,MAX(b.Teur) AS Teur,MAX(c.Teur) AS TeurYm,MAX(b.Kam) AS Kam,"
                                     "SUM(a.Prc*a.Kam) AS Prc")};
    // Each slot its own column names (one name thrice would leave a reader
    // of the columns by name one value of three).
    for (int n = 1; n <= slots; ++n)
        sql << QStringLiteral(",MAX(CASE WHEN a.Cnt=%1 THEN a.Mash ELSE NULL END) AS MS%1").arg(n)
            << QStringLiteral(",MAX(CASE WHEN a.Cnt=%1 THEN a.Kam ELSE NULL END) AS Kam%1").arg(n)
            << QStringLiteral(",MAX(CASE WHEN a.Cnt=%1 THEN a.Prc ELSE NULL END) AS Prc%1").arg(n);
    // Grouping by the item code folds its lines into one row: resources of 3 × 10 and 2 × 5 give a
    // Prc of 40. The other item columns are wrapped in MAX because they are not in the GROUP BY.
    sql << QStringLiteral("FROM") << QStringLiteral("  Tmp_bp a") << QStringLiteral("INNER JOIN") << QStringLiteral("  Tmp_kk b")
        << QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa)") << QStringLiteral("LEFT OUTER JOIN")
        << QStringLiteral("  YmMasad c") << QStringLiteral("ON (b.Ym=c.Ym)") << QStringLiteral("GROUP BY b.Sa")
        << QStringLiteral("ORDER BY b.Sa COLLATE \"C\"");
    q->SetSQL(sql);
    q->Open();
    return q;
}

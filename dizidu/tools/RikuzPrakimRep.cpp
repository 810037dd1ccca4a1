/*
 * Totals a contract's item lines by space, building, chapter and sub-chapter in a temp table and
 * turns the result into a printable listing. CreateChaptersSummaryReport loads the item rows as
 * Sug 1, derives the level totals (Sug 2) and the contract total (Sug 3) from them, then deletes
 * the item rows and opens the query that feeds the hidden grid and, through it, the report. The
 * level columns left null in a total row drive both the sort order and OnGetTextForRikuzPrakim,
 * which picks the cell that shows a code. The query, the grid and the report stay linked for as
 * long as the summary lives, so they must be freed from the report down.
 */
#include "RikuzPrakimRep.h"

#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/report/QRBand.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/NukQuickRep.h"

#include <QFrame>

namespace {

// An empty result means "no filter": it covers a null, closed or empty dataset, a missing field
// and a null value, so the callers test isEmpty() alone.
QString selectedCode(const TDataSet *ds, const char *name)
{
    const TField *f = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QLatin1String(name)) : nullptr;
    return f && !f->IsNull() ? f->AsString() : QString();
}

// Looks at another field of the same row. A missing dataset or field counts as null, so a level
// that the query does not deliver never hides the code of a higher one.
bool isNull(const TField &f, const char *name)
{
    const TField *other = f.DataSet() ? f.DataSet()->FindField(QLatin1String(name)) : nullptr;
    return !other || other->IsNull();
}

} // namespace

TChaptersSummary::~TChaptersSummary()
{
    // The report reads the grid, the grid the query.
    Report.reset();
    // Takes Grid with it, as the panel's child, and the data source the grid owns. Without these
    // resets the members would go in reverse order of declaration, and Query would be destroyed
    // before the grid that is still attached to it.
    Panel.reset();
    Query.reset();
}

// Works on the current row alone: a code shows when every lower level is null. A row with Sp 1,
// Mivne 2, Prk 3 and a null TatPrk shows 3 under Prk and leaves the Sp and Mivne cells blank.
void OnGetTextForRikuzPrakim(const TField &field, QString &text, bool withoutPrices)
{
    const QString name = field.FieldName();
    // Cleared first, so that a repeated higher level or a field with no branch below comes out
    // blank.
    text.clear();
    if (name.compare(QLatin1String("Tot"), Qt::CaseInsensitive) == 0)
        text = withoutPrices ? QStringLiteral(" ") : FormatFloatPattern(QStringLiteral("#,###"), field.AsFloat());
    else if (name.compare(QLatin1String("Sp"), Qt::CaseInsensitive) == 0) {
        if (isNull(field, "Mivne") && isNull(field, "Prk") && isNull(field, "TatPrk"))
            text = field.AsString();
    } else if (name.compare(QLatin1String("Mivne"), Qt::CaseInsensitive) == 0) {
        if (isNull(field, "Prk") && isNull(field, "TatPrk"))
            text = field.AsString();
    } else if (name.compare(QLatin1String("Prk"), Qt::CaseInsensitive) == 0) {
        if (isNull(field, "TatPrk"))
            text = field.AsString();
    }
}

// The steps depend on their order: item rows, optional merging of spaces, level totals, contract
// total, removal of the item rows, then the query. All of them use the same database object,
// because a temp table is visible only to the session that created it.
std::unique_ptr<TChaptersSummary> CreateChaptersSummaryReport(TDM &dm, bool byItems, bool withoutPrices)
{
    TDatabase *db = dm.DB;
    const QString pr = CurrentText(dm.Tb_Tpr, "Pr"), tpr = CurrentText(dm.Tb_Tpr, "Tpr");
    // The window's filters; the contract itself is bound.
    QString where = QStringLiteral("WHERE a.Num=0");
    TDM::AddCondition(where, QStringLiteral("a.Pr=:Pr"));
    TDM::AddCondition(where, QStringLiteral("a.Tpr=:Tpr"));
    dm.LevelsFilter(where);
    // These conditions are joined into the text and not bound, hence toInt and SqlQuoted. They
    // test columns of left-joined tables, so as soon as one is set, items without a matching space
    // row drop out.
    if (dm.IsSpaceContract()) {
        if (const QString kind = selectedCode(dm.Tb_SugSpWA, "Sug"); !kind.isEmpty())
            TDM::AddCondition(where, QStringLiteral("c2.Sug=") + QString::number(kind.toInt()));
        if (const QString model = selectedCode(dm.Tb_DegemSpWA, "Degem"); !model.isEmpty())
            TDM::AddCondition(where, QStringLiteral("c2.Degem=") + QString::number(model.toInt()));
        if (const QString sp = selectedCode(dm.Tb_SpWA, "Sp"); !sp.isEmpty())
            TDM::AddCondition(where, QStringLiteral("b.Sp=") + SqlQuoted(sp));
    }
    // The table outlives the call that made it, so a second summary in the same session would fail
    // on CREATE without this drop.
    DropTempTable(db, QStringLiteral("#TmpRikuzPrakim"));
    ExecSql(db, QStringLiteral("CREATE TEMP TABLE TmpRikuzPrakim (Sug int,Sp varchar(20),Mivne varchar(20),"
                               "Prk varchar(20),TatPrk varchar(20),Teur varchar(50),Tot float)"));
    // Runs one statement and binds Pr and Tpr only where the text mentions them, which lets
    // statements with and without a contract condition share it. The test is a plain substring
    // search, so a new parameter whose name begins with Pr or Tpr would trigger it too.
    const auto exec = [&](const QStringList &sql, const QString &shk = QString()) {
        auto q = NewDbQuery(db);
        q->SetSQL(sql);
        const QString text = sql.join(QLatin1Char('\n'));
        if (text.contains(QLatin1String(":Pr")))
            q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        if (text.contains(QLatin1String(":Tpr")))
            q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        if (!shk.isEmpty())
            q->ParamByName(QStringLiteral("Shk")).SetAsString(shk);
        q->ExecSQL();
    };
    // These values hold when the contract row is not found: chapters and sub-chapters are
    // totalled, spaces and buildings are not.
    bool withSp = false, withMivne = false, withPrk = true, withTatPrk = true;
    {
        auto q = NewDbQuery(db);
        q->SetSQL({QStringLiteral("SELECT IsSp,WithMivne,WithPrk,WithTatPrk FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0")});
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        q->Open();
        if (!q->IsEmpty()) {
            withSp = q->FieldByName(QStringLiteral("IsSp")).AsInteger() == 1;
            withMivne = q->FieldByName(QStringLiteral("WithMivne")).AsInteger() == 1;
            withPrk = q->FieldByName(QStringLiteral("WithPrk")).AsInteger() == 1;
            withTatPrk = q->FieldByName(QStringLiteral("WithTatPrk")).AsInteger() == 1;
        }
    }
    // The item lines: an item's amount per space (or whole), nothing for an
    // item that is not summed.
    QStringList items{QStringLiteral("INSERT INTO TmpRikuzPrakim (Sug,Sp,Mivne,Prk,TatPrk,Tot)"),
                      QStringLiteral("SELECT 1 as Sug,CASE WHEN c.IsSp=1 THEN b.Sp ELSE Null END as Sp,")
                          + SqlMivneOfSa(QStringLiteral("a.Sa"), QStringLiteral("c")) + QStringLiteral(" as Mivne,")
                          + SqlPrkOfSa(QStringLiteral("a.Sa"), QStringLiteral("c")) + QStringLiteral(" as Prk,")
                          + SqlTatPrkOfSa(QStringLiteral("a.Sa"), QStringLiteral("c")) + QStringLiteral(" as TatPrk,")
                          + dm.SqlAmount(QStringLiteral("(CASE WHEN c.IsSp=1 THEN b.Kam ELSE a.Kam END)"),
                                         QStringLiteral("a.prc"))
                          + QStringLiteral("*CAST(a.DoSikum as int) as Tot FROM"),
                      QStringLiteral("  ctKK a"),
                      QStringLiteral("LEFT OUTER JOIN ctKam b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num AND a.Sa=b.Sa)"),
                      QStringLiteral("LEFT OUTER JOIN tkzSp c2 ON (b.Pr=c2.Pr AND b.Sp=c2.Sp)"),
                      QStringLiteral("LEFT OUTER JOIN Tpr c ON (a.Pr=c.Pr AND a.Tpr=c.Tpr AND a.Num=c.Num)")};
    // The joins have to stand between the FROM tables and the WHERE, so the filter is appended
    // only after them.
    dm.AddLevelJoins(items, QStringLiteral("a"));
    items << where;
    // An item that is not summed still gets a row with the amount 0, so its chapter appears in the
    // summary even when nothing else is in it.
    exec(items);
    // Merges the spaces: 100 in one space and 50 in another, under the same sub-chapter, become
    // one row of 150 with a null Sp. The merged rows carry Sug -1 until the originals are deleted,
    // since the DELETE on Sug 1 would otherwise remove them too; then they take over Sug 1 for the
    // totals below.
    if (byItems) {
        exec({QStringLiteral("INSERT INTO TmpRikuzPrakim (Sug,Sp,Mivne,Prk,TatPrk,Tot) SELECT -1,Null,Mivne,Prk,TatPrk,"
                             "SUM(Tot) FROM TmpRikuzPrakim WHERE Sug=1 GROUP BY Mivne,Prk,TatPrk")});
        exec({QStringLiteral("DELETE FROM TmpRikuzPrakim WHERE Sug=1")});
        exec({QStringLiteral("UPDATE TmpRikuzPrakim SET Sug=1 WHERE Sug=-1")});
        // Sp is now null in every row, so a space total would only repeat the contract total and
        // its column would be empty.
        withSp = false;
    }
    AnalyzeTempTable(db, QStringLiteral("#TmpRikuzPrakim"));
    // The level totals with their descriptions.
    const auto level = [&](const QString &columns, const QString &table, const QString &on) {
        // Keeps the four level columns in their fixed places and puts Null for those not grouped:
        // "Sp,Mivne" gives "a.Sp,a.Mivne,Null,Null,". The nulls mark the row as the total of its
        // lowest filled level.
        QString select;
        for (const QString &c : {QStringLiteral("Sp"), QStringLiteral("Mivne"), QStringLiteral("Prk"), QStringLiteral("TatPrk")})
            select += columns.split(QLatin1Char(',')).contains(c) ? QStringLiteral("a.") + c + QLatin1Char(',')
                                                                  : QStringLiteral("Null,");
        QString group;
        for (const QString &c : columns.split(QLatin1Char(',')))
            group += QStringLiteral("a.") + c + QLatin1Char(',');
        // Reads only Sug 1, so level totals inserted by an earlier call are not added up again.
        // The left join keeps a total whose code has no description; its Teur stays null.
        exec({QStringLiteral("INSERT INTO TmpRikuzPrakim (Sug,Sp,Mivne,Prk,TatPrk,Teur,Tot)"),
              QStringLiteral("SELECT 2,") + select + QStringLiteral("b.Teur,SUM(Tot) FROM"),
              QStringLiteral("  TmpRikuzPrakim a LEFT OUTER JOIN ") + table + QStringLiteral(" b ON (") + on
                  + QLatin1Char(')'),
              QStringLiteral("WHERE a.Sug=1"), QStringLiteral("GROUP BY ") + group + QStringLiteral("b.Teur")});
    };
    // Plain equality would never match two null buildings, and chapters of a contract without
    // buildings would lose their descriptions. Num=0 keeps other versions of a code from joining,
    // as each extra match would add the amounts again.
    const QString version = QStringLiteral("b.Pr=:Pr AND b.Tpr=:Tpr AND b.Num=0 AND a.Mivne IS NOT DISTINCT FROM b.Mivne");
    // A level the contract's codes lack would only repeat the level above.
    if (withTatPrk)
        level(QStringLiteral("Sp,Mivne,Prk,TatPrk"), QStringLiteral("ctTatPrk"),
              version + QStringLiteral(" AND a.Prk=b.Prk AND a.TatPrk=b.TatPrk"));
    if (withPrk)
        level(QStringLiteral("Sp,Mivne,Prk"), QStringLiteral("ctPrk"), version + QStringLiteral(" AND a.Prk=b.Prk"));
    if (withMivne)
        level(QStringLiteral("Sp,Mivne"), QStringLiteral("ctMivnim"), version);
    if (withSp)
        level(QStringLiteral("Sp"), QStringLiteral("tkzSp"), QStringLiteral("b.Pr=:Pr AND a.Sp=b.Sp"));
    // An aggregate without GROUP BY returns one row even from an empty table, so the total line
    // exists for a contract with no items, with a null amount. The label is bound because it is
    // free text containing a quote mark.
    exec({QStringLiteral("INSERT INTO TmpRikuzPrakim (Sug,Teur,Tot) SELECT 3,:Shk,SUM(Tot) FROM TmpRikuzPrakim WHERE Sug=1")},
         LangText("Total", "*** סה\"כ לחוזה ***"));
    // Must wait until the last total has read the item rows; left in place, they would be listed
    // ahead of the totals.
    exec({QStringLiteral("DELETE FROM TmpRikuzPrakim WHERE Sug=1")});

    auto summary = std::make_unique<TChaptersSummary>();
    summary->Panel = std::make_unique<QFrame>();
    summary->Panel->hide();
    summary->Query = NewDbQuery(db);
    TQuery &q = *summary->Query;
    // A total before the lower totals it holds: its empty levels first.
    q.SetSQL({QStringLiteral("SELECT * FROM TmpRikuzPrakim ORDER BY Sug,Sp NULLS FIRST,Mivne NULLS FIRST,"
                             "Prk NULLS FIRST,TatPrk NULLS FIRST")});
    q.Open();
    const struct
    {
        const char *field;
        int width;
        const char *english, *hebrew;
    } columns[] = {{"Sp", 10, "Space", "חלל"},          {"Mivne", 10, "Building", "מבנה"},
                   {"Prk", 10, "Chapter", "פרק"},       {"TatPrk", 10, "Sub Chapter", "תת פרק"},
                   {"Teur", 50, "Description", "תאור"}, {"Tot", 15, "Total", "סה\"כ"}};
    q.FieldByName(QStringLiteral("Sug")).Visible = false;
    summary->Grid = new TNukGrid(summary->Panel.get());
    summary->Grid->SetDataSource(new TDataSource(summary->Grid));
    summary->Grid->DataSource()->SetDataSet(&q);
    summary->Grid->ClearColumns();
    for (const auto &c : columns) {
        TField &f = q.FieldByName(QLatin1String(c.field));
        f.DisplayWidth = c.width;
        f.DisplayLabel = LangText(c.english, c.hebrew);
        // A level the contract's codes lack has no column.
        f.Visible = !((QLatin1String(c.field) == QLatin1String("Sp") && !withSp)
                      || (QLatin1String(c.field) == QLatin1String("Mivne") && !withMivne)
                      || (QLatin1String(c.field) == QLatin1String("TatPrk") && !withTatPrk));
        // TatPrk is absent because the lowest level has nothing below it that could hide its code.
        // The handler runs long after this function has returned, so it holds its own copy of
        // withoutPrices.
        if (QByteArray("Sp,Mivne,Prk,Tot").split(',').contains(c.field))
            f.OnGetText = [withoutPrices](TField &field, QString &text, bool) {
                OnGetTextForRikuzPrakim(field, text, withoutPrices);
            };
        if (f.Visible)
            summary->Grid->AddColumn(f.FieldName(), f.DisplayLabel, c.width * 7);
    }
    summary->Grid->ApplyColumns();
    summary->Report = GridReport(summary->Grid, QStringLiteral("רכוז פרקים"), QString(), QString(), QString(), false);
    // An empty band that starts the summary on a sheet of its own when it
    // follows other reports in a printout.
    auto &start = summary->Report->AddBand(TQRBandType::rbTitle, QStringLiteral("TitleBand1"));
    start.Height = 0;
    start.ForceNewPage = true;
    return summary;
}

void FreeChaptersSummaryReport(std::unique_ptr<TChaptersSummary> &summary)
{
    summary.reset();
}

// TDM: the bid comparison table: the pivot of the bidders' prices item by
// item (or summed by building, chapter or sub-chapter), the lowest, highest
// and average price of each item, a substitute for a missing price, each
// bidder's total, and the layout and display of the comparison grid.
#include "Analyses.h"
#include "DM.h"

#include "CurrentRow.h"

#include "ContractsUi.h"

#include "business/BoundSelect.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/db/Field.h"

#include <QHash>

namespace {

// Gives one pointer that callers can test in place of four checks: a null, closed or empty
// dataset, an absent field and a Null value each come back as nullptr.
const TField *selectedField(const TDataSet *ds, const char *name)
{
    // The checks run left to right, so a field is looked up only in an open dataset that has a
    // current row.
    const TField *f = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QLatin1String(name)) : nullptr;
    return f && !f->IsNull() ? f : nullptr;
}

// A bidder's net price when he takes part in the minimum, maximum and
// average; Null otherwise.
const QString kP = QStringLiteral("CASE WHEN p.UpdateMinMax=1 THEN p.PrcKbl ELSE NULL END");

// The bidders' net prices (less each one's discount) of one contract.
QString priceSource(const QString &pr, const QString &tpr)
{
    // The result is a subquery with the alias p, the name that kP and the joins on p.Sa rely on. A
    // price of 200 with HanKbl 10 becomes 200*(100-10)/100 = 180, and a Null discount counts as 0.
    // The inner join drops prices whose bidder is not in ctHashvaaKblList.
    return QStringLiteral("  (SELECT a.Pr,a.Tpr,a.Kbl,a.Sa,a.PrcKbl*(100-COALESCE(b.HanKbl,0))/100 as PrcKbl,"
                          "b.UpdateMinMax FROM ctHashvaaPrc a INNER JOIN ctHashvaaKblList b ON (a.Pr=b.Pr AND "
                          "a.Tpr=b.Tpr AND a.Kbl=b.Kbl) WHERE a.Pr=")
           + SqlQuoted(pr) + QStringLiteral(" AND a.Tpr=") + SqlQuoted(tpr) + QStringLiteral(") p");
}

// A bidder's number as the statement's parameter.
QString bidderParam(int kbl)
{
    // Bidder 7 gives "CAST(:Bidder7 AS integer)". bindBidders builds the same name from the same
    // number, so the two must change together.
    return QStringLiteral("CAST(:Bidder") + QString::number(kbl) + QStringLiteral(" AS integer)");
}

// Takes the bidder list the statement was built from, so that each :Bidder parameter in its text
// gets a value.
void bindBidders(TNukParams &params, const QList<int> &bidders)
{
    for (int k : bidders)
        params.ParamByName(QStringLiteral("Bidder") + QString::number(k)).SetAsInteger(k);
}

// What the grid needs to know of one bidder. As included starts false, a lookup of an unknown
// number yields a row that keeps its column hidden.
struct TBidderRow
{
    QString name, rem;
    bool included = false;
};

// Case is ignored because the names tested here come from dataset fields and from the sort field
// list.
bool startsWith(const QString &name, const char *prefix)
{
    return name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// Takes the number after the first underscore: "Kbl_12" gives 12. Text that is not a plain number
// gives 0.
int bidderOf(const QString &fieldName)
{
    return fieldName.mid(fieldName.indexOf(QLatin1Char('_')) + 1).toInt();
}

} // namespace

// ---------------------------------------------------------------- filter

QString TAnalyses::comparisonCondition(bool applyFilter)
{
    // Besides returning the text, this sets m_comparisonChapters and m_comparisonList, which
    // bindComparisonFilter reads later, so it has to run before any binding. The text expects the
    // item table under the alias a, and each statement that uses it also calls AddLevelJoins.
    QString where;
    m_dm.AddCondition(where, QStringLiteral("a.Num=0"));
    m_dm.AddCondition(where, QStringLiteral("a.Pr=") + SqlQuoted(CurrentText(m_dm.Tb_Tpr, "Pr")));
    m_dm.AddCondition(where, QStringLiteral("a.Tpr=") + SqlQuoted(CurrentText(m_dm.Tb_Tpr, "Tpr")));
    // Both are emptied before the early return; otherwise an unfiltered build would carry an
    // earlier choice into its key and its parameters.
    m_comparisonChapters.clear();
    m_comparisonList.reset();
    if (!applyFilter)
        return where;
    m_dm.LevelsFilter(where);
    // The chosen chapters and list reach the statement as parameters.
    if (m_dm.m_ui.ComparisonChaptersChoice() == 1) {
        m_comparisonChapters = m_dm.m_ui.ComparisonChapters();
        // The text holds the parameter's name and not the chapters, so it is the same for any
        // choice of chapters. That is why the build key adds the chapters separately.
        m_dm.AddCondition(where, m_dm.SqlPrkPart(QStringLiteral("a.Sa")) + QStringLiteral(" = ANY (CAST(:CmpChapters AS text[]))"));
    }
    switch (m_dm.m_ui.ComparisonItemsChoice()) {
    case 1: {
        if (!m_dm.Tb_ctHashvaaSaList->Active())
            OpenComparisonItemLists();
        // With no current list the value stays empty and is bound as Null. A comparison with Null
        // is not true in SQL, so no item passes.
        if (const TField *list = selectedField(m_dm.Tb_ctHashvaaSaList, "List"))
            m_comparisonList = int(list->AsInteger());
        // The subquery repeats the contract's Pr and Tpr, so a list with the same number in
        // another contract brings in no items.
        m_dm.AddCondition(where, QStringLiteral("a.Sa IN (SELECT Sa FROM ctHashvaaSaListDet WHERE Pr=")
                                + SqlQuoted(CurrentText(m_dm.Tb_Tpr, "Pr")) + QStringLiteral(" AND Tpr=")
                                + SqlQuoted(CurrentText(m_dm.Tb_Tpr, "Tpr"))
                                + QStringLiteral(" AND List=CAST(:CmpList AS integer))"));
        break;
    }
    // Costs are multiplied by DoSikum, so with this choice the totals come out as 0 while the
    // items and their prices still show.
    case 2: m_dm.AddCondition(where, QStringLiteral("a.DoSikum=0")); break;
    // UseComparisonQuantities copies KamPC into Kam and leaves KamPC as it was, so this test gives
    // the same items before and after that step.
    case 3: m_dm.AddCondition(where, QStringLiteral("a.KamPC is not null")); break;
    default: break;
    }
    return where;
}

// Shared by the pivot, the totals and the helper statements, so that they cover the same items.
// The chapters and the list come from the last comparisonCondition call, the substitute's bidder
// from the current row of Tb_MehirHaser.
void TAnalyses::bindComparisonFilter(TNukParams &params) const
{
    params.ParamByName(QStringLiteral("CmpChapters")).SetAsString(SqlTextArray(m_comparisonChapters));
    TNukParam &list = params.ParamByName(QStringLiteral("CmpList"));
    if (m_comparisonList)
        list.SetAsInteger(*m_comparisonList);
    else
        list.Clear();
    // A Null here makes p.Kbl=:MissingKbl untrue for each price, so the substitute itself becomes
    // Null.
    TNukParam &missing = params.ParamByName(QStringLiteral("MissingKbl"));
    if (const TField *kbl = selectedField(m_dm.Tb_MehirHaser, "Kbl"))
        missing.SetAsInteger(kbl->AsInteger());
    else
        missing.Clear();
}

// Returns an aggregate over the alias p, so it fits only a statement that joins priceSource and
// groups by item. The pivot and TmpHashvaaAlut both use it, which keeps the substitute in a cell
// equal to the one in the totals.
QString TAnalyses::missingPriceSql() const
{
    // No current row or a Null Sug counts as 0, the lowest price. Choices 0 to 2 look at the
    // bidders with UpdateMinMax=1, and give Null for an item that none of them priced.
    const TField *sug = selectedField(m_dm.Tb_MehirHaser, "Sug");
    switch (sug ? int(sug->AsInteger()) : 0) {
    case 0: return QStringLiteral("MIN(") + kP + QLatin1Char(')');
    case 1: return QStringLiteral("MAX(") + kP + QLatin1Char(')');
    case 2: return QStringLiteral("AVG(") + kP + QLatin1Char(')');
    // The cast gives the constant the same type as the other choices, so the column's type does
    // not depend on the choice.
    case 3: return QStringLiteral("CAST(0 AS double precision)");
    default:
        // That bidder's price, whether or not he takes part in the minimum.
        return QStringLiteral("MAX(CASE WHEN p.Kbl=CAST(:MissingKbl AS integer) THEN p.PrcKbl ELSE NULL END)");
    }
}

void TAnalyses::UseComparisonQuantities()
{
    // Changes the temporary copy and not the contract's own quantities. Kam 100 with KamPC 120
    // becomes 120; with KamPC Null it stays 100. It must run after the table is filled and before
    // anything reads Kam from it.
    ExecSql(m_dm.DB, QStringLiteral("UPDATE TmpKkForHashvaa SET Kam=KamPC WHERE KamPC is not NULL"));
}

// ---------------------------------------------------------------- build

void TAnalyses::OpenPriceComparison(bool applyFilter)
{
    // The steps depend on each other: the condition first, then the temporary items, the bidders,
    // the substitutes in TmpHashvaaAlut, the pivot's text with its order and parameters, the
    // totals, and last the opening of the pivot, which lays out the grid.
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    const QString where = comparisonCondition(applyFilter);
    const std::optional<int> summary = m_dm.m_ui.ComparisonSummaryLevel();
    const int quantities = m_dm.m_ui.ComparisonQuantitiesChoice();
    const int order = m_dm.m_ui.ComparisonColumnOrder();
    // Stays empty for an unfiltered build or a contract without spaces, and the items then come
    // from the whole contract.
    const QString sp = applyFilter && m_dm.IsSpaceContract() ? CurrentText(m_dm.Tb_SpWA, "Sp") : QString();
    // Everything the build reads beside the condition's text: an option
    // that did not change runs no statement.
    const QChar sep(0x1f);
    // The separator is a control character, so neighbouring parts cannot run together: "1" and
    // "23" differ from "12" and "3". A missing list is "-" and no summary is -1. Changed prices or
    // quantities do not alter the key, so a rebuild on their account needs ComparisonFilter
    // cleared or the pivot closed.
    const QString key = where + sep + m_comparisonChapters.join(sep) + sep
                        + (m_comparisonList ? QString::number(*m_comparisonList) : QStringLiteral("-")) + sep
                        + CurrentText(m_dm.Tb_MehirHaser, "Sug") + sep + CurrentText(m_dm.Tb_MehirHaser, "Kbl") + sep
                        + QString::number(summary.value_or(-1)) + sep + QString::number(quantities) + sep
                        + QString::number(order) + sep + sp;
    // An equal key is not enough: a pivot that was closed in the meantime has to be built again.
    if (key == ComparisonFilter && m_dm.Tb_pcHashvaa->Active())
        return;
    m_dm.Tb_pcHashvaa->Close();
    // Cleared before the work starts and set again only after the pivot opens, so a build that
    // fails midway cannot pass for a finished one.
    ComparisonFilter.clear();
    try {
        // The items, their quantities by space or comparison quantity.
        if (!sp.isEmpty())
            m_dm.FillSpaceItemsTemp(QStringLiteral("#TmpKkForHashvaa"), sp);
        else
            m_dm.FillContractItemsTempOf(QStringLiteral("#TmpKkForHashvaa"), false, tpr, pr);
        if (quantities == 1)
            UseComparisonQuantities();
        // PostgreSQL does not gather statistics on temporary tables by itself. This comes after
        // the quantities are changed, so the planner sees the rows the later joins will read.
        ExecSql(m_dm.DB, QStringLiteral("ANALYZE TmpKkForHashvaa"));

        // This one list decides which bidder columns are made, which parameters are bound, which
        // sort fields are still valid and which bidder comes first in the summary.
        QList<int> bidders;
        {
            auto q = NewSpeedQuery(m_dm.DB);
            q->SQL << QStringLiteral("SELECT Kbl FROM ctHashvaaKblList WHERE Pr=:Pr AND Tpr=:Tpr ORDER BY Kbl");
            q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
            q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
            q->Open();
            for (bool row = !q->Eof(); row; row = q->Next())
                bidders << int(q->FieldByName(QStringLiteral("Kbl")).AsInteger());
        }
        // Taken once, so the pivot and the TmpHashvaaAlut insert cannot differ in how they replace
        // a missing price.
        const QString m = missingPriceSql();
        const QString source = priceSource(pr, tpr);

        // The pivot, item by item.
        QString flags;
        // The flags are not in the GROUP BY, so each goes through an aggregate and returns under
        // its own name.
        for (const char *f : {"DoSikum", "DoHit", "DoHan", "DoEikavon", "DoHaf", "DoMik"})
            flags += QLatin1Char(',') + SqlMaxBit(QStringLiteral("a.") + QLatin1String(f)) + QStringLiteral(" as ")
                     + QLatin1String(f);
        // The join makes one row per item and bidder price, and the grouping folds them into one
        // row per item. MAX around an item's own column just returns its value. For prices 180 and
        // 200 with Kam 10, MinPrc is 180, MinCost 1800, AvgPrc 190 and AvgCost 1900.
        QStringList sql{
            QStringLiteral("SELECT a.Pr as Pr,a.Tpr as Tpr,a.Num as Num,a.Sa as Sa,a.Teur as Teur,d.Teur as LookYm,"
                           "a.Prc as Prc,s.Teur as LookSug,MAX(a.Ym) as Ym,")
                + m_dm.SqlLookMash() + flags
                + QStringLiteral(",a.Mash as Mash,a.MashFac as MashFac,a.Rem as Rem,MAX(a.Kam) as Kam,MAX(a.KamPC) as "
                                 "KamPC,MAX(COALESCE(a.KamM,a.Kam)) as KamM,CAST(NULL AS smallint) as KamM_IsSofi,MAX(")
                + m_dm.SqlAmount(QStringLiteral("a.Kam"), QStringLiteral("a.prc"))
                + QStringLiteral("*CAST(a.DoSikum as int)) as Shk,MAX(") + m_dm.SqlDiscountPct(QStringLiteral("a"))
                + QStringLiteral(") as AhuzHan,MAX(a.Div_First) as Div_First,MAX(a.Div_Last) as Div_Last,"
                                 "MAX(a.Div_Other) as Div_Other,MAX(")
                + m_dm.SqlPriceAfterDiscount(QStringLiteral("a.Prc"))
                + QStringLiteral(") as PrcAfterHan,MAX(a.TprLeHiyuv) as TprLeHiyuv,MAX(") + m_dm.SqlContractCaption()
                + QStringLiteral(") as TeurTprLeHiyuv"),
            QStringLiteral(",MAX(") + m_dm.SqlMivnePart(QStringLiteral("a.Sa")) + QStringLiteral(") as Mivne"),
            QStringLiteral(",MAX(") + m_dm.SqlPrkPart(QStringLiteral("a.Sa")) + QStringLiteral(") as Prk"),
            QStringLiteral(",MAX(") + m_dm.SqlTatPrkPart(QStringLiteral("a.Sa")) + QStringLiteral(") as TatPrk"),
            QStringLiteral(",MIN(") + kP + QStringLiteral(") as MinPrc"),
            QStringLiteral(",MAX(") + kP + QStringLiteral(") as MaxPrc"),
            QStringLiteral(",AVG(") + kP + QStringLiteral(") as AvgPrc"),
            QStringLiteral(",MIN(") + kP + QStringLiteral("*a.Kam) as MinCost"),
            QStringLiteral(",MIN(") + kP + QStringLiteral(") as MehirMin"),
            QStringLiteral(",AVG(") + kP + QStringLiteral("*a.Kam) as AvgCost"),
            QStringLiteral(",AVG(") + kP + QStringLiteral(") as MehirAvg"),
            QLatin1Char(',') + m,
            QStringLiteral("as MehirHaser")};
        // SUM here picks out one bidder's price, since the other bidders' rows give Null. If he
        // has no price the result is Null, which Tb_pcHashvaaFieldGetText turns into the
        // substitute. Kbl_ and Mehir_ hold the same price, so that one can be displayed as a cost
        // with the other beside it.
        for (int k : bidders) {
            const QString n = QString::number(k);
            const QString price = QStringLiteral("SUM(CASE WHEN p.Kbl=") + bidderParam(k)
                                  + QStringLiteral(" THEN p.PrcKbl ELSE NULL END)");
            sql << QStringLiteral("           ,") + price + QStringLiteral(" as Kbl_") + n
                << QStringLiteral("           ,") + price + QStringLiteral("*MAX(a.Kam) as Alut_") + n
                << QStringLiteral("           ,") + price + QStringLiteral(" as Mehir_") + n;
        }
        // Outer joins keep items that no bidder priced. The language test stands in the ON clause
        // and not in the WHERE, so an item whose type has no text in this language stays too.
        sql << QStringLiteral("FROM") << QStringLiteral("  TmpKkForHashvaa a") << QStringLiteral("LEFT OUTER JOIN") << source
            << QStringLiteral("ON (a.Pr=p.Pr AND a.Tpr=p.Tpr AND a.Sa=p.Sa)") << QStringLiteral("LEFT OUTER JOIN")
            << QStringLiteral("  YmMasad d") << QStringLiteral("ON (a.Ym=d.Ym)") << QStringLiteral("LEFT OUTER JOIN")
            << QStringLiteral("  ctSugSa s")
            << QStringLiteral("ON (a.Sug=s.Sug AND s.LengCode=") + QString::number(LangCode()) + QLatin1Char(')')
            << QStringLiteral("LEFT OUTER JOIN");
        // The text so far ends in an open LEFT OUTER JOIN, which AddMashJoin has to complete. It
        // must therefore come right here, before the level joins.
        m_dm.AddMashJoin(sql);
        m_dm.AddLevelJoins(sql, QStringLiteral("a"));
        sql << QStringLiteral("WHERE ") + where
            << QStringLiteral("GROUP BY a.Pr,a.Tpr,a.Num,a.Sa,a.Teur,d.Teur,a.Prc,s.Teur,m.Teur,a.Mash,a.MashFac,a.Rem")
                   + m_dm.SqlMashExtra();

        // Each item's substitute, lowest, highest and average price.
        DropTempTable(m_dm.DB, QStringLiteral("TmpHashvaaAlut"));
        // Sa alone can be the key because the condition holds the statement to one contract. One
        // row per item also means that a later join on Sa does not multiply rows.
        ExecSql(m_dm.DB, QStringLiteral("CREATE TEMP TABLE TmpHashvaaAlut (Sa varchar(15) PRIMARY KEY, MehirHaser double "
                                   "precision, MehirMin double precision, MehirMax double precision, MehirAvg double "
                                   "precision)"));
        {
            // No quantity enters these prices, so the statement reads ctKK and not the temporary
            // items, under the same condition. Both the substitute's text and the condition may
            // hold parameters, hence the binding before it runs.
            auto q = NewSpeedQuery(m_dm.DB);
            q->SQL << QStringLiteral("INSERT INTO TmpHashvaaAlut (Sa,MehirHaser,MehirMin,MehirMax,MehirAvg)")
                   << QStringLiteral("SELECT a.Sa,") + m + QStringLiteral(",MIN(") + kP + QStringLiteral("),MAX(") + kP
                          + QStringLiteral("),AVG(") + kP + QLatin1Char(')')
                   << QStringLiteral("FROM") << QStringLiteral("  ctKK a") << QStringLiteral("LEFT OUTER JOIN") << source
                   << QStringLiteral("ON (a.Pr=p.Pr AND a.Tpr=p.Tpr AND a.Sa=p.Sa)");
            m_dm.AddLevelJoins(q->SQL, QStringLiteral("a"));
            q->SQL << QStringLiteral("WHERE ") + where << QStringLiteral("GROUP BY a.Sa");
            bindComparisonFilter(q->Parameters);
            q->ExecSQL();
        }
        ExecSql(m_dm.DB, QStringLiteral("ANALYZE TmpHashvaaAlut"));

        // The pivot's text and parameters; its order is its sort fields'.
        m_dm.Tb_pcHashvaa->ConstSQL = true;
        // The empty last line is the place for the ORDER BY, and OrederByLineNum is its index
        // counted from 0: with 40 lines it is 39. Nothing may be added to the text after it.
        sql << QString();
        m_dm.Tb_pcHashvaa->SQL.Assign(sql);
        m_dm.Tb_pcHashvaa->OrederByLineNum = int(sql.size()) - 1;
        // Set before the summary text is built and before the pivot opens, because
        // buildComparisonSummarySql, the grid layout and the cell texts all read it. -1 stands for
        // the item by item view.
        ComparisonSummaryLevel = summary.value_or(-1);
        // Replaces the text and the order line set just above; the pivot by items is then not run.
        if (summary)
            buildComparisonSummarySql(where, bidders);
        m_dm.Tb_pcHashvaa->SetTableNameForOrderBy(QStringLiteral("-1"));
        m_dm.Tb_pcHashvaa->SetExcFieldsForOrderBy(QString());
        // An order by a column this build does not make (a bidder's cost in
        // the summary, a bidder no longer listed) goes back to the code.
        bool orderKept = !m_dm.Tb_pcHashvaa->IndexFieldNames().isEmpty();
        // Tests the user's present order against the columns of the new text. After bidder 7
        // leaves the list, an order by Kbl_7 would name a column that does not exist, and the
        // opening would fail.
        for (const QString &token : m_dm.Tb_pcHashvaa->IndexFieldNames().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString t = token.trimmed();
            const bool perBidder = startsWith(t, "Kbl_") || startsWith(t, "Alut_") || startsWith(t, "Mehir_");
            if (perBidder && !bidders.contains(bidderOf(t)))
                orderKept = false;
            // Of the columns that are not a bidder's, the summary keeps an order by its code,
            // caption, lowest cost or average cost.
            if (summary && !perBidder && t.compare(QLatin1String("Sa"), Qt::CaseInsensitive) != 0
                && t.compare(QLatin1String("Teur"), Qt::CaseInsensitive) != 0
                && t.compare(QLatin1String("MinCost"), Qt::CaseInsensitive) != 0
                && t.compare(QLatin1String("AvgCost"), Qt::CaseInsensitive) != 0)
                orderKept = false;
            // The summary makes one column per bidder, Kbl_, so the other two kinds cannot be
            // sorted by even for a listed bidder.
            if (summary && (startsWith(t, "Alut_") || startsWith(t, "Mehir_")))
                orderKept = false;
        }
        // The direction belonged to the dropped order, so the return to Sa is ascending.
        if (!orderKept)
            m_dm.Tb_pcHashvaa->Descending = false;
        m_dm.Tb_pcHashvaa->SetIndexFieldNames(orderKept ? m_dm.Tb_pcHashvaa->IndexFieldNames() : QStringLiteral("Sa"));
        // Bound after the last change of the text, since in a summary the parameters belong to the
        // second text and not to the first.
        bindComparisonFilter(m_dm.Tb_pcHashvaa->Params());
        bindBidders(m_dm.Tb_pcHashvaa->Params(), bidders);

        // The totals must be open before the pivot: Tb_pcHashvaaAfterOpen takes the order of the
        // bidder columns from their rows.
        showComparisonTotals(where);
        m_dm.Tb_pcHashvaa->Open();
        ComparisonFilter = key;
    } catch (...) {
        // A failed build shows no totals of an earlier one.
        m_dm.Tb_pcHashvaa->Close();
        // The key is still empty at this point, so the next call builds again even with the same
        // options, while the caller gets the error.
        m_dm.m_ui.ShowComparisonTotals({});
        throw;
    }
}

void TAnalyses::buildComparisonSummarySql(const QString &where, const QList<int> &bidders)
{
    // Writes a second statement with the item pivot's main column names, one row per building,
    // chapter or sub-chapter. It needs TmpKkForHashvaa and TmpHashvaaAlut filled and
    // ComparisonSummaryLevel set.
    const QString mivne = m_dm.SqlMivnePart(QStringLiteral("a.Sa")), prk = m_dm.SqlPrkPart(QStringLiteral("a.Sa")),
                  tatPrk = m_dm.SqlTatPrkPart(QStringLiteral("a.Sa"));
    // The level's caption comes from the level joins (h1, h2, h3).
    QString x, caption;
    // The group's code joins the parts down to the level. With parts 01, 02 and 03 it is "01" at
    // level 0, "0102" at level 1 and "010203" at level 2, so chapter 02 of two buildings stays two
    // rows.
    switch (ComparisonSummaryLevel) {
    case 0:
        x = mivne;
        caption = QStringLiteral("h1");
        break;
    case 1:
        x = mivne + QStringLiteral("||") + prk;
        caption = QStringLiteral("h2");
        break;
    default:
        x = mivne + QStringLiteral("||") + prk + QStringLiteral("||") + tatPrk;
        caption = QStringLiteral("h3");
        break;
    }
    // Makes typed Null columns, each followed by a comma, so the caller must always add another
    // column after them. They stand for item columns that have no value for a group, so code that
    // looks them up by name still finds them.
    const auto nulls = [](std::initializer_list<const char *> names, const char *type) {
        QString s;
        for (const char *n : names)
            s += QStringLiteral("CAST(NULL AS ") + QLatin1String(type) + QStringLiteral(") as ") + QLatin1String(n)
                 + QLatin1Char(',');
        return s;
    };
    // An item with DoSikum 0 adds 0 to a sum, though it still belongs to its group.
    const QString cost = QStringLiteral("*a.Kam*CAST(a.DoSikum as int)");
    QStringList sql{
        QStringLiteral("SELECT a.Pr as Pr,a.Tpr as Tpr,a.Num as Num,MAX(a.Ym) as Ym,") + x + QStringLiteral(" as Sa,MAX(")
            + caption + QStringLiteral(".Teur) as Teur,")
            + nulls({"LookYm"}, "varchar(10)") + nulls({"Prc"}, "double precision") + nulls({"LookSug"}, "varchar(50)")
            + nulls({"LookMash"}, "varchar(60)")
            + nulls({"DoSikum", "DoHit", "DoHan", "DoEikavon", "DoHaf", "DoMik"}, "smallint")
            + nulls({"Mash"}, "varchar(6)") + nulls({"MashFac"}, "double precision") + nulls({"Rem"}, "varchar(250)")
            + nulls({"Kam", "KamM"}, "double precision") + nulls({"KamM_IsSofi"}, "smallint")
            + nulls({"Shk", "AhuzHan", "Div_First", "Div_Last", "Div_Other", "PrcAfterHan"}, "double precision")
            + QStringLiteral("MAX(a.TprLeHiyuv) as TprLeHiyuv,MAX(") + m_dm.SqlContractCaption()
            + QStringLiteral(") as TeurTprLeHiyuv,MAX(a.KamPC) as KamPC,")
            + nulls({"MinPrc", "MaxPrc", "AvgPrc", "MehirHaser"}, "double precision")};
    // The first bidder picks one copy of each item among the copies the
    // join with the bidders makes: the lowest and average count it once.
    if (bidders.isEmpty())
        sql.last() += QStringLiteral("CAST(NULL AS double precision) as MinCost,CAST(NULL AS double precision) as AvgCost");
    else
        sql.last() += QStringLiteral("SUM(CASE WHEN ls.Kbl=") + bidderParam(bidders.first())
                      + QStringLiteral(" THEN mn.MehirMin") + cost + QStringLiteral(" ELSE NULL END) as MinCost,")
                      + QStringLiteral("SUM(CASE WHEN ls.Kbl=") + bidderParam(bidders.first())
                      + QStringLiteral(" THEN mn.MehirAvg") + cost + QStringLiteral(" ELSE NULL END) as AvgCost");
    // A price of 200 with a 10 percent discount and Kam 10 adds 1800. If the price is Null the
    // whole product is Null and COALESCE takes MehirHaser, which is not reduced by this bidder's
    // discount.
    for (int k : bidders)
        sql << QStringLiteral("           ,SUM(CASE WHEN ls.Kbl=") + bidderParam(k)
                   + QStringLiteral(" THEN COALESCE(p.PrcKbl*(100-COALESCE(ls.HanKbl,0))/100,mn.MehirHaser)") + cost
                   + QStringLiteral(" ELSE NULL END) as Kbl_") + QString::number(k);
    // Joining the bidder list before the prices gives a row for each pair of item and bidder,
    // priced or not: 40 items and 3 bidders make 120 rows. Without that a missing price would have
    // no row to put its substitute in. A contract with no bidders gives no summary rows.
    sql << QStringLiteral("FROM") << QStringLiteral("  TmpKkForHashvaa a") << QStringLiteral("INNER JOIN")
        << QStringLiteral("    ctHashvaaKblList ls") << QStringLiteral("ON (a.Pr=ls.Pr AND a.Tpr=ls.Tpr)")
        << QStringLiteral("INNER JOIN") << QStringLiteral("  TmpHashvaaAlut mn") << QStringLiteral("ON (a.Sa=mn.Sa)")
        << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  ctHashvaaPrc p")
        << QStringLiteral("ON (a.Pr=p.Pr AND a.Tpr=p.Tpr AND a.Sa=p.Sa AND p.Kbl=ls.Kbl)");
    m_dm.AddLevelJoins(sql, QStringLiteral("a"));
    sql << QStringLiteral("WHERE ") + where << QStringLiteral("GROUP BY a.Pr,a.Tpr,a.Num,") + x << QString();
    m_dm.Tb_pcHashvaa->SQL.Assign(sql);
    // Set anew because this text does not have the same number of lines as the item pivot's.
    m_dm.Tb_pcHashvaa->OrederByLineNum = int(sql.size()) - 1;
}

void TAnalyses::showComparisonTotals(const QString &where)
{
    // Reads both temporary tables, so it can run only after they are filled. The results go to the
    // screen and partly into the Comparison members.
    TContractsUi::TComparisonTotals totals;
    m_dm.Tb_pcTotHashvaa->Close();
    m_dm.Tb_pcTotHashvaa->ConstSQL = true;
    // Tot adds up the same cost as the summary's bidder columns, substitutes included.
    // CountHaserim counts the items this bidder left without a price, including those with DoSikum
    // 0, which add nothing to Tot.
    QStringList sql{QStringLiteral("SELECT l.Kbl,CAST(MAX(CAST(l.UpdateMinMax as int)) AS smallint) as UpdateMinMax,"
                                   "SUM(COALESCE(p.PrcKbl*(100-COALESCE(l.HanKbl,0))/100,mn.MehirHaser)*a.Kam*CAST(a.DoSikum "
                                   "as int)) as Tot,SUM(CASE WHEN p.PrcKbl IS NULL THEN 1 ELSE 0 END) as CountHaserim FROM"),
                    QStringLiteral("  TmpKkForHashvaa a"),
                    QStringLiteral("INNER JOIN"),
                    QStringLiteral("  TmpHashvaaAlut mn"),
                    QStringLiteral("ON (a.Sa=mn.Sa)"),
                    QStringLiteral("LEFT OUTER JOIN"),
                    QStringLiteral("  ctHashvaaKblList l"),
                    QStringLiteral("ON (a.Pr=l.Pr AND a.Tpr=l.Tpr)"),
                    QStringLiteral("LEFT OUTER JOIN"),
                    QStringLiteral("  ctHashvaaPrc p"),
                    QStringLiteral("ON (a.Pr=p.Pr AND a.Tpr=p.Tpr AND a.Sa=p.Sa AND l.Kbl=p.Kbl)")};
    m_dm.AddLevelJoins(sql, QStringLiteral("a"));
    // The older server put Nulls last going down.
    sql << QStringLiteral("WHERE ") + where << QStringLiteral("GROUP BY l.Kbl")
        << (m_dm.m_ui.ComparisonColumnOrder() == 1 ? QStringLiteral("ORDER BY Tot DESC NULLS LAST")
                                              : QStringLiteral("ORDER BY l.Kbl DESC NULLS LAST"));
    m_dm.Tb_pcTotHashvaa->SQL.Assign(sql);
    bindComparisonFilter(m_dm.Tb_pcTotHashvaa->Params());
    m_dm.Tb_pcTotHashvaa->Open();

    // The lowest and highest among the bidders who take part only: the
    // first such bidder seeds both, whatever rows come before him.
    bool seeded = false;
    for (m_dm.Tb_pcTotHashvaa->First(); !m_dm.Tb_pcTotHashvaa->Eof(); m_dm.Tb_pcTotHashvaa->Next()) {
        const TField &kbl = m_dm.Tb_pcTotHashvaa->FieldByName(QStringLiteral("Kbl"));
        // The outer join to the bidder list gives a single row with a Null number when the
        // contract has no bidders.
        if (kbl.IsNull())
            continue;
        TContractsUi::TComparisonBidderTotal b;
        b.kbl = int(kbl.AsInteger());
        b.updateMinMax = m_dm.Tb_pcTotHashvaa->FieldByName(QStringLiteral("UpdateMinMax")).AsInteger() == 1;
        b.tot = m_dm.Tb_pcTotHashvaa->FieldByName(QStringLiteral("Tot")).AsFloat();
        b.countHaserim = int(m_dm.Tb_pcTotHashvaa->FieldByName(QStringLiteral("CountHaserim")).AsInteger());
        // With totals 900 for a bidder who does not take part, then 1200 and 1000, the lowest is
        // 1000 and the highest 1200. On equal totals the bidder met first keeps the place.
        if (b.updateMinMax) {
            if (!seeded) {
                seeded = true;
                totals.minTot = totals.maxTot = b.tot;
                totals.minKbl = totals.maxKbl = b.kbl;
            } else if (b.tot > totals.maxTot) {
                totals.maxTot = b.tot;
                totals.maxKbl = b.kbl;
            } else if (b.tot < totals.minTot) {
                totals.minTot = b.tot;
                totals.minKbl = b.kbl;
            }
        }
        // Bidders left out of the lowest and highest are still passed on with their totals.
        totals.bidders << b;
    }
    m_dm.Tb_pcTotHashvaa->First();
    ComparisonMinTot = totals.minTot;
    ComparisonMaxTot = totals.maxTot;
    ComparisonMinKbl = totals.minKbl;
    ComparisonMaxKbl = totals.maxKbl;

    {
        auto q = NewSpeedQuery(m_dm.DB);
        // Sums the best price of each item, whoever gave it, so the result can be below every
        // bidder's total. With quantities of 1 and prices 10 and 20 from one bidder, 12 and 15
        // from another, it is 25, against totals of 30 and 27.
        q->SQL << QStringLiteral("SELECT SUM(mn.MehirMin*a.Kam*CAST(a.DoSikum as int)) as Mn,"
                                 "SUM(mn.MehirAvg*a.Kam*CAST(a.DoSikum as int)) as Av FROM")
               << QStringLiteral("  TmpKkForHashvaa a") << QStringLiteral("INNER JOIN") << QStringLiteral("  TmpHashvaaAlut mn")
               << QStringLiteral("ON (a.Sa=mn.Sa)");
        m_dm.AddLevelJoins(q->SQL, QStringLiteral("a"));
        q->SQL << QStringLiteral("WHERE ") + where;
        bindComparisonFilter(q->Parameters);
        q->Open();
        // A sum without GROUP BY returns one row even when no item matches, so the fields are read
        // without a test for the end.
        totals.minCost = ComparisonMinCost = q->FieldByName(QStringLiteral("Mn")).AsFloat();
        totals.avgCost = ComparisonAvgCost = q->FieldByName(QStringLiteral("Av")).AsFloat();
    }
    {
        auto q = NewSpeedQuery(m_dm.DB);
        // Each item with DoSikum 0 adds 1 and the others 0, which makes the sum a count of the
        // items kept out of the totals.
        q->SQL << QStringLiteral("SELECT SUM(1-CAST(a.DoSikum as int)) as NoSikum FROM ctKK a");
        m_dm.AddLevelJoins(q->SQL, QStringLiteral("a"));
        q->SQL << QStringLiteral("WHERE ") + where;
        bindComparisonFilter(q->Parameters);
        q->Open();
        totals.notSummed = int(q->FieldByName(QStringLiteral("NoSikum")).AsInteger());
    }
    m_dm.m_ui.ShowComparisonTotals(totals);
}

// ---------------------------------------------------------------- grid

void TAnalyses::Tb_pcHashvaaAfterOpen(TDataSet &dataSet)
{
    const bool summary = ComparisonSummaryLevel >= 0;
    // Kept in a member because the cell texts are asked for later, and they must follow the view
    // the columns were laid out for.
    ComparisonView = m_dm.m_ui.ComparisonView();
    // Two columns per bidder are possible only item by item, as the summary has no Mehir_ columns.
    // A summary shows sums of money whatever the view, so its titles say cost.
    const bool both = ComparisonView == 2 && !summary;
    const bool costs = ComparisonView != 0 || summary;

    // Included decides whether a bidder's column is shown. It is separate from UpdateMinMax, which
    // decides whether his prices count in the lowest, highest and average.
    QHash<int, TBidderRow> bidders;
    {
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("SELECT Kbl,Name,Rem,Included FROM ctHashvaaKblList WHERE Pr=:Pr AND Tpr=:Tpr");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Pr"));
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
        q->Open();
        for (bool row = !q->Eof(); row; row = q->Next())
            bidders.insert(int(q->FieldByName(QStringLiteral("Kbl")).AsInteger()),
                           {q->FieldByName(QStringLiteral("Name")).AsString(), q->FieldByName(QStringLiteral("Rem")).AsString(),
                            q->FieldByName(QStringLiteral("Included")).AsInteger() == 1});
    }
    // With no item the bidders are not looked up: no bidder column shows.
    const bool anyRow = !dataSet.IsEmpty();
    const auto included = [&](const QString &name) {
        return anyRow && bidders.value(bidderOf(name)).included;
    };
    // Hides each field first and then shows the wanted ones by name, so a column added to the
    // statement stays out of the grid until it is named here. Kam is the one field left open to
    // editing.
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        TField &f = dataSet.Fields(i);
        const QString n = f.FieldName();
        f.Visible = false;
        f.ReadOnly = n.compare(QLatin1String("Kam"), Qt::CaseInsensitive) != 0;
        if (startsWith(n, "Kbl_") && included(n)) {
            f.Visible = true;
            f.DisplayLabel = bidders.value(bidderOf(n)).name;
            f.DisplayFormat = m_dm.AmountFormat();
            // The field holds a unit price, or a sum in a summary. The handler turns it into what
            // the view calls for and fills in the substitute.
            f.OnGetText = [this](TField &s, QString &t, bool d) { Tb_pcHashvaaFieldGetText(s, t, d); };
        } else if (startsWith(n, "Mehir_") && both && included(n)) {
            f.Visible = true;
            f.DisplayLabel = QStringLiteral(" ");
            f.DisplayFormat = m_dm.PriceFormat();
        }
    }
    const auto field = [&](const char *name) { return dataSet.FindField(QLatin1String(name)); };
    // Returns nullptr if the build did not make the column, so the caller can set more on it under
    // the same test. A width of 0 leaves the field's own width.
    const auto show = [&](const char *name, const QString &label, int width) {
        if (TField *f = field(name)) {
            f->Visible = true;
            f->DisplayLabel = label;
            if (width)
                f->DisplayWidth = width;
        }
        return field(name);
    };
    // Indexed directly by the summary level, so that level must be 0, 1 or 2 when a summary is on.
    static const char *const levelTexts[3][2] = {{"Building", "מבנה"}, {"Chapter", "פרק"}, {"Sub Chapter", "תת פרק"}};
    TField *sa = show("Sa", summary ? LangText(levelTexts[ComparisonSummaryLevel][0], levelTexts[ComparisonSummaryLevel][1])
                                    : LangText("Item", "סעיף"),
                      12);
    // A summary's code is joined from level parts and is not an item code, so the item handlers
    // are attached only to the item view.
    if (sa && !summary) {
        sa->OnGetText = [this](TField &s, QString &t, bool d) { m_dm.Tb_KKSaGetText(s, t, d); };
        sa->OnSetText = [this](TField &s, const QString &t) { m_dm.Tb_KKSaSetText(s, t); };
    }
    if (TField *f = field("LookSug"))
        f->DisplayLabel = LangText("Type", "סוג");
    show("Teur", LangText("Description", "תאור"), 30);
    // In a summary these columns are Null for each row and so stay hidden.
    if (!summary) {
        show("LookYm", LangText("Unit", "י\"מ"), 5);
        if (TField *kam = show("Kam", LangText("Quantity", "כמות"), 0)) {
            kam->OnGetText = [this](TField &s, QString &t, bool d) { m_dm.Tb_KKKamGetText(s, t, d); };
            kam->OnSetText = [this](TField &s, const QString &t) { m_dm.Tb_KKKamSetText(s, t); };
        }
    }
    for (const char *n : {"MinCost", "AvgCost"})
        if (TField *f = show(n, n[0] == 'M' ? LangText("Min Cost", "עלות מינימום") : LangText("Avg Cost", "עלות ממוצעת"), 12))
            f->DisplayFormat = m_dm.AmountFormat();
    if (both)
        for (const char *n : {"MehirMin", "MehirAvg"})
            if (TField *f = show(n, QStringLiteral(" "), 0))
                f->DisplayFormat = m_dm.PriceFormat();

    // The grid's columns: the item's, the lowest and average, then the
    // bidders from the last totals row to the first (ascending number, or
    // ascending total).
    TContractsUi::TComparisonGridLayout layout;
    const QString priceTitle = LangText("Price", "מחיר"), costTitle = LangText("Cost", "עלות");
    // Adds the name and the title together and skips hidden or absent fields, so the two lists
    // stay the same length and in step.
    const auto add = [&](const QString &name, const QString &title) {
        if (const TField *f = dataSet.FindField(name); f && f->Visible) {
            layout.columns << f->FieldName();
            layout.titles << title;
        }
    };
    add(QStringLiteral("Sa"), LangText("Code", "קוד"));
    add(QStringLiteral("Teur"), LangText("description", "תאור"));
    add(QStringLiteral("LookYm"), LangText("Unit", "י\"מ"));
    add(QStringLiteral("Kam"), LangText("Quantity", "כמות"));
    add(QStringLiteral("MinCost"), costs ? costTitle : priceTitle);
    if (both)
        add(QStringLiteral("MehirMin"), priceTitle);
    add(QStringLiteral("AvgCost"), costs ? costTitle : priceTitle);
    if (both)
        add(QStringLiteral("MehirAvg"), priceTitle);
    // The number of columns before the first bidder: 6 for items, 8 with prices beside costs and 4
    // in a summary.
    const int f = int(layout.columns.size());
    QStringList captions{LangText("Item", "סעיף"), LangText("Min", "מינימום"), LangText("Avg", "ממוצע")};
    QStringList boundaries;
    // Each number is the column where a caption's band starts, and the last is where the final
    // band ends. "0;4;6;8" puts the item over columns 0 to 3, the lowest over 4 and 5 and the
    // average over 6 and 7. Adding or removing a fixed column means changing these texts too.
    if (summary)
        boundaries << QStringLiteral("0;2;3;4");
    else if (both)
        boundaries << QStringLiteral("0;4;6;8");
    else
        boundaries << QStringLiteral("0;4;5;6");
    QList<int> order;
    if (m_dm.Tb_pcTotHashvaa->Active())
        for (int row = m_dm.Tb_pcTotHashvaa->RecordCount() - 1; row >= 0; --row) {
            // Reads the rows by index, so the current row of the totals does not move.
            const QVariant kbl = m_dm.Tb_pcTotHashvaa->RowValue(row, m_dm.Tb_pcTotHashvaa->FieldByName(QStringLiteral("Kbl")).Index());
            if (!kbl.isNull())
                order << kbl.toInt();
        }
    int n = 0;
    for (int k : order) {
        const QString kbl = QStringLiteral("Kbl_") + QString::number(k);
        const TField *bf = dataSet.FindField(kbl);
        if (!bf || !bf->Visible)
            continue;
        // Counted only after hidden bidders are skipped, so the bands that follow leave no gap.
        ++n;
        add(kbl, costs ? costTitle : priceTitle);
        if (both)
            add(QStringLiteral("Mehir_") + QString::number(k), priceTitle);
        captions << bidders.value(k).name;
        // The end of this bidder's band, which is also the start of the next. One column each
        // after 6 fixed ones gives 7, 8 and so on; two columns each after 8 gives 10, 12 and so
        // on.
        boundaries << QString::number(both ? 2 * (n - 1) + 10 : n + f);
    }
    layout.captions = captions.join(QLatin1Char(';'));
    layout.boundaries = boundaries.join(QLatin1Char(';'));
    m_dm.m_ui.SetUpComparisonGrid(layout);
}

void TAnalyses::Tb_pcHashvaaFieldGetText(TField &sender, QString &text, bool)
{
    TDataSet &ds = *sender.DataSet();
    // The sums already contain quantities and substitutes, so nothing is multiplied here and no
    // cell is starred.
    if (ComparisonSummaryLevel >= 0) {
        text = sender.IsNull() ? QString() : FormatFloatPattern(m_dm.AmountFormat(), sender.AsFloat());
        return;
    }
    // Quantity and substitute come from the same row as the price being drawn.
    const double kam = ds.FieldByName(QStringLiteral("Kam")).AsFloat();
    const TField &missing = ds.FieldByName(QStringLiteral("MehirHaser"));
    // The star marks a substitute. With no price, MehirHaser 180 and Kam 10, the cell reads 1800
    // with a star in a cost view and 180 with a star in the price view, each in its own number
    // format. In the view with both, this column is the cost and Mehir_ beside it the price.
    if (ComparisonView != 0)
        text = sender.IsNull() ? FormatFloatPattern(m_dm.AmountFormat(), missing.AsFloat() * kam) + QLatin1Char('*')
                               : FormatFloatPattern(m_dm.AmountFormat(), sender.AsFloat() * kam);
    else
        text = sender.IsNull() ? FormatFloatPattern(m_dm.PriceFormat(), missing.AsFloat()) + QLatin1Char('*')
                               : FormatFloatPattern(m_dm.PriceFormat(), sender.AsFloat());
}

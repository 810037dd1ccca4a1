// TDM: the execution report of a space contract as a matrix (Tb_DivSp): one
// row per item, one column per space of the page, each cell the cumulative
// percent in force for the bill; built as a pivot in session tables, typed
// as percents or quantities, checked against the quantity limit and written
// cell by cell to ctDivSp.
#include "DM.h"
#include "ExecutionMatrixPages.h"
#include "Projects.h"
#include "CellValues.h"

#include "ContractsUi.h"
#include "CurrentRow.h"
#include "ItemAmountSql.h"
#include "KeptReportTotals.h"
#include "PlanSettings.h"
#include "ReportInForce.h"
#include "WholeExecutionMatrix.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/TextHelpers.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/ChangeHandlersOff.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSpacesPerPage = 100;

QString column(const char *prefix, int n)
{
    return QLatin1String(prefix) + QString::number(n);
}

// n of a space column "Sp_<n>"; 0 for any other field.
int spaceNumberOf(const QString &fieldName)
{
    if (!fieldName.startsWith(QLatin1String("Sp_"), Qt::CaseInsensitive))
        return 0;
    bool ok = false;
    const int n = fieldName.mid(3).toInt(&ok);
    return ok ? n : 0;
}



// Percents computed by the server and here from the same quantities may
// differ in the last bits.
bool samePercent(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// The quantity a percent of a space's basis reports, as written: rounded
// to six decimals, far finer than any quantity a contract shows, so that
// 50 % of 2 is stored as 1 and not as the float product 0.9999999999999998.
double spaceQuantity(double percent, double basis)
{
    return RoundTo(6, percent / 100 * basis);
}

double orZero(const QVariant &v)
{
    return IsNullValue(v) ? 0.0 : v.toDouble();
}

// The percent a report shows in a cell, as the pivot computes it.
double cellPercent(double kam, const QVariant &partial, double basis)
{
    const double p = IsNullValue(partial) ? 100.0 : partial.toDouble();
    if (kam * p == 0)
        return 0;
    if (basis == 0)
        return 99999;
    return kam / basis * p;
}

// The percent of one report (report is its alias with the dot, "b2." or
// "b3.": its Num, Kam and BtzHelki) in its space row's cell: a CASE branch.
QString reportCell(const QString &report, const QString &q)
{
    const QString kam = report + QStringLiteral("Kam");
    const QString partial = QStringLiteral("COALESCE(") + report + QStringLiteral("BtzHelki,100)");
    return QStringLiteral("WHEN ") + report + QStringLiteral("Num IS NOT NULL")
           + QStringLiteral(" THEN (CASE WHEN ") + kam
           + QLatin1Char('*') + partial + QStringLiteral("=0 THEN 0 WHEN COALESCE(") + q
           + QStringLiteral(",0)=0 THEN 99999 ELSE ") + kam + QLatin1Char('/') + q + QLatin1Char('*') + partial
           + QStringLiteral(" END)");
}

// The value of a selection list's current row; invalid when none.
QVariant selectedValue(TDataSet *ds, const char *field)
{
    const TField *f = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QLatin1String(field)) : nullptr;
    return f && !f->IsNull() ? f->Value() : QVariant();
}

// The one space the window's space list selects; empty for all.
QString selectedSpace(const TDM &dm)
{
    const QVariant sp = selectedValue(dm.Tb_SpWA, "Sp");
    if (!sp.isValid() || sp.toString().isEmpty() || dm.Projects->IsMerubaSpSelected())
        return {};
    return sp.toString();
}

// Items on a page of the matrix; 0 for all on one. A view the user sorted
// by a column is one page: its order runs over every item, not a page's.
int itemsPerPage(const TDM &dm)
{
    return TWholeExecutionMatrix::IsOn(dm) || TExecutionMatrixPages::SortedByUser(dm)
               ? 0
               : std::max(0, dm.Ui().MatrixItemPageSize());
}

[[noreturn]] void changedByAnotherUser(const QString &sa, const QString &sp)
{
    throw DbError(QStringLiteral("Update failed, Rows Affected: 0\rctDivSp Sa=") + sa + QStringLiteral(" Sp=") + sp,
                  QString());
}

} // namespace

void TDM::hookDivSp()
{
    Tb_DivSp->AfterOpen = [this](TDataSet &ds) { Tb_DivSpAfterOpen(ds); };
    Tb_DivSp->BeforeClose = [this](TDataSet &ds) { Tb_DivSpBeforeClose(ds); };
    Tb_DivSp->BeforeEdit = [this](TDataSet &ds) { Tb_DivSpBeforeEdit(ds); };
    Tb_DivSp->BeforePost = [this](TDataSet &ds) { Tb_DivSpBeforePost(ds); };
    Tb_DivSp->AfterPost = [this](TDataSet &ds) { Tb_DivSpAfterPost(ds); };
    Tb_DivSp->BeforeInsert = [](TDataSet &) { throw NukAbort(); };
    Tb_DivSp->BeforeDelete = [](TDataSet &) { throw NukAbort(); };
}

// ---------------------------------------------------------------- building

namespace {

// The matrix's conditions before any the user chose: the contract's rows
// of the version the bill reads (the live one for a bill not yet made).
QString baseDivSpFilter(int bill, int lastBill, const QString &pr, const QString &tpr)
{
    QString where;
    TDM::AddCondition(where, bill > lastBill ? QStringLiteral("a.Num=0") : QStringLiteral("a.Num=") + QString::number(bill));
    TDM::AddCondition(where, QStringLiteral("a.Pr=") + SqlQuoted(pr));
    TDM::AddCondition(where, QStringLiteral("a.Tpr=") + SqlQuoted(tpr));
    TDM::AddCondition(where, QStringLiteral("k.Pr=") + SqlQuoted(pr));
    TDM::AddCondition(where, QStringLiteral("k.Tpr=") + SqlQuoted(tpr));
    return where;
}

// The page of items a build of the live rows without a condition shows,
// read through the kept rows' key (ctDivTot: one row per live item with
// space rows, KeptReportTotals.h) instead of numbering every item: the
// count of all and the position of what the page starts from are one
// count over the contract's keys, the page's codes one read of at most a
// page's rows from the nearest known place (the first item, the last, or
// the page shown before: the items after its last or before its first).
// The page holds the items at its place in the list as it is now, as a
// new open would show them, whatever was added or deleted meanwhile.
// TmpDivSpItems gets the page's items numbered by their place.
struct TKeyedItemPage
{
    int count = 0, page = 0;
};

TKeyedItemPage readItemPageByKey(TDatabase *db, const QString &pr, const QString &tpr, int perPage, int asked,
                                 const QString &returnTo, bool fromShownPage)
{
    DbConnection &c = RequireConnection(db);
    QVariant first, last;
    if (fromShownPage) {
        const auto shown = c.execParams(QStringLiteral("SELECT MIN(Sa),MAX(Sa) FROM TmpDivSpItems"), {});
        if (!shown.firstRow.isEmpty()) {
            first = shown.firstRow.value(0);
            last = shown.firstRow.value(1);
        }
    }
    const QString contract = QStringLiteral("t.Pr=CAST(? AS varchar) AND t.Tpr=CAST(? AS varchar)");
    const auto census = c.execParams(
        QStringLiteral("SELECT COUNT(*),COUNT(*) FILTER (WHERE t.Sa<CAST(? AS varchar)),"
                       "COUNT(*) FILTER (WHERE t.Sa=CAST(? AS varchar)),COUNT(*) FILTER (WHERE t.Sa<CAST(? AS varchar)),"
                       "COUNT(*) FILTER (WHERE t.Sa<=CAST(? AS varchar)) FROM ctDivTot t WHERE ")
            + contract,
        {returnTo.isEmpty() ? QVariant() : QVariant(returnTo), returnTo.isEmpty() ? QVariant() : QVariant(returnTo),
         first, last, pr, tpr});
    const auto number = [&](int i) { return census.firstRow.value(i).toLongLong(); };
    const qint64 count = number(0), firstBefore = number(3), lastThrough = number(4);
    const qint64 lastPage = count > 0 ? (count - 1) / perPage : 0;
    // Back from another view: the page of the item it stood on.
    const qint64 page = qBound<qint64>(0, number(2) > 0 ? number(1) / perPage : qint64(asked), lastPage);
    const qint64 start = page * perPage, rows = qBound<qint64>(0, count - start, qint64(perPage));

    // The read that skips the fewest keys.
    struct Read
    {
        qint64 skip;
        QString sql;
        QVariantList values;
    };
    const QString from = QStringLiteral("SELECT t.Sa FROM ctDivTot t WHERE ") + contract;
    const QString limit = QStringLiteral(" LIMIT %1 OFFSET %2");
    std::vector<Read> reads{
        {start, from + QStringLiteral(" ORDER BY t.Sa") + limit, {pr, tpr}},
        {count - start - rows, from + QStringLiteral(" ORDER BY t.Sa DESC") + limit, {pr, tpr}}};
    if (!IsNullValue(last) && start >= lastThrough)
        reads.push_back({start - lastThrough, from + QStringLiteral(" AND t.Sa>CAST(? AS varchar) ORDER BY t.Sa") + limit,
                         {pr, tpr, last}});
    if (!IsNullValue(first) && firstBefore >= start + rows)
        reads.push_back({firstBefore - start - rows,
                         from + QStringLiteral(" AND t.Sa<CAST(? AS varchar) ORDER BY t.Sa DESC") + limit,
                         {pr, tpr, first}});
    const Read &read = *std::min_element(reads.begin(), reads.end(),
                                         [](const Read &a, const Read &b) { return a.skip < b.skip; });
    CreateTempTable(db, QStringLiteral("TmpDivSpItems"), QStringLiteral("Num int,Sa varchar(15)"),
                    QStringLiteral("Num"));
    c.execParams(QStringLiteral("INSERT INTO TmpDivSpItems (Num,Sa) SELECT %1+row_number() OVER (ORDER BY x.Sa),x.Sa FROM (")
                     .arg(start)
                     + read.sql.arg(rows).arg(read.skip) + QStringLiteral(") x"),
                 read.values);
    AnalyzeTempTable(db, QStringLiteral("TmpDivSpItems"));
    return {int(count), int(page)};
}

} // namespace

void TDM::DivSpFilter(QString &where)
{
    where = baseDivSpFilter(m_ui.MatrixBillNumber(), LastBillNum(), currentPr(), currentTpr());
    LevelsFilter(where);
    const QVariant sug = selectedValue(Tb_SugSpWA, "Sug");
    const QVariant degem = selectedValue(Tb_DegemSpWA, "Degem");
    if (sug.isValid())
        AddCondition(where, QStringLiteral("c.Sug=") + QString::number(sug.toLongLong()));
    if (degem.isValid())
        AddCondition(where, QStringLiteral("c.Degem=") + QString::number(degem.toLongLong()));
    if (const QString sp = selectedSpace(*this); !sp.isEmpty())
        AddCondition(where, QStringLiteral("k.Sp=") + SqlQuoted(sp));
}

void TDM::RefreshDivSp()
{
    QString filter;
    DivSpFilter(filter);
    if (Tb_DivSp->Active()
        && (filter != DivSpFilterKey || m_ui.MatrixBillNumber() != DivSpBill
            || m_ui.MatrixSpacePagePosition() != DivSpPage
            || (itemsPerPage(*this) > 0 ? m_ui.MatrixItemPagePosition() : -1) != DivSpItemPage)) {
        // Closed without the page reset of its close handler.
        const auto beforeClose = std::move(Tb_DivSp->BeforeClose);
        Tb_DivSp->BeforeClose = nullptr;
        struct Back {
            TNukTable *t;
            TDataSet::Event e;
            ~Back() { t->BeforeClose = std::move(e); }
        } back{Tb_DivSp, beforeClose};
        Tb_DivSp->Close();
    }
    Tb_DivSp->Open();
    RestoreItemPosition(*Tb_DivSp);
}

void TDM::Tb_DivSpBeforeClose(TDataSet &)
{
    TExecutionMatrixPages::Closing(*this, TItemMatrix::Execution);
}

void TDM::BuildDivSpSql()
{
    const int bill = m_ui.MatrixBillNumber();
    const QString q = m_ui.MatrixPercentOfControl() ? QStringLiteral("COALESCE(k.KamM,k.Kam)") : QStringLiteral("k.Kam");
    QString filter;
    DivSpFilter(filter);
    AutoDiv(bill, false, false);
    m_ui.MatrixGridToColumn(1);

    // A move to another page of items under the same conditions keeps both
    // lists of the open (spaces and items): only the new page is pivoted.
    // Any close of the matrix of its own forgets them.
    const int itemsPerPage = ::itemsPerPage(*this);
    const bool itemPageMove
        = itemsPerPage > 0 && DivSpItemPage >= 0 && m_ui.MatrixItemPagePosition() != DivSpItemPage
          && filter == DivSpFilterKey && bill == DivSpBill && m_ui.MatrixSpacePagePosition() == DivSpPage
          && SelectInteger(DB, QStringLiteral("SELECT COUNT(*) AS Result FROM pg_class WHERE oid IN "
                                              "(to_regclass('pg_temp.tmpspdivlist'),to_regclass('pg_temp.tmpdivspitems'))"))
                 == 2;
    // Without a condition the user chose, on the live rows, the spaces and
    // the items are those the kept execution figures hold (KeptReportTotals.h:
    // a row per live space row of an item, and one per item that has space
    // rows, kept in the same transaction as every write): the spaces are
    // read through the kept rows' index by space, one probe a space, and
    // the items through their key, instead of going over every space row of
    // the contract (and probing each item's) to find them.
    const bool fromKept = bill > LastBillNum() && filter == baseDivSpFilter(bill, LastBillNum(), currentPr(), currentTpr());
    // The spaces of the filtered items, numbered in code order. Keyed by the
    // code: the pivot finds each space row's number through it while keeping
    // the rows in the item's order.
    if (!itemPageMove)
        CreateTempTable(DB, QStringLiteral("TmpSpDivList"), QStringLiteral("Num int,Sp varchar(10),Teur varchar(50)"),
                        QStringLiteral("Sp,Num"));
    if (!itemPageMove && fromKept) {
        const QString contract = QStringLiteral("t.Pr=") + SqlQuoted(currentPr()) + QStringLiteral(" AND t.Tpr=")
                                 + SqlQuoted(currentTpr());
        ExecSql(DB, QStringLiteral("INSERT INTO TmpSpDivList (Num,Sp,Teur)\n"
                                   "SELECT row_number() OVER (ORDER BY x.Sp),x.Sp,(CASE WHEN c.Sp Is Null THEN %1"
                                   " ELSE c.Teur END) FROM\n"
                                   "(WITH RECURSIVE s(Sp) AS (SELECT MIN(t.Sp) FROM ctDivTotSp t WHERE %2\n"
                                   "  UNION ALL SELECT (SELECT MIN(t.Sp) FROM ctDivTotSp t WHERE %2 AND t.Sp>s.Sp)"
                                   " FROM s WHERE s.Sp IS NOT NULL)\n"
                                   " SELECT Sp FROM s WHERE Sp IS NOT NULL) x\n"
                                   "LEFT OUTER JOIN tkzSp c ON (c.Pr=%3 AND c.Sp=x.Sp)")
                             .arg(SqlQuoted(LangText("<Deleted>", "<מחוק>")), contract, SqlQuoted(currentPr())));
        ExecSql(DB, QStringLiteral("ANALYZE TmpSpDivList"));
    } else if (!itemPageMove) {
        const QString deleted = SqlQuoted(LangText("<Deleted>", "<מחוק>"));
        // A space has one description (tkzSp is keyed by project and
        // space), so unless the filter asks for the space's kind or model
        // the distinct spaces are found first and described after: the
        // description is not looked up for every item's space row.
        const bool spaceFilter = filter.contains(QLatin1String("c.Sug=")) || filter.contains(QLatin1String("c.Degem="));
        QStringList list{QStringLiteral("INSERT INTO TmpSpDivList (Num,Sp,Teur)")};
        if (spaceFilter)
            list << QStringLiteral("SELECT row_number() OVER (ORDER BY x.Sp),x.Sp,x.Teur FROM")
                 << QStringLiteral("(SELECT DISTINCT k.Sp,(CASE WHEN c.Sp Is Null THEN ") + deleted
                        + QStringLiteral(" ELSE c.Teur END) as Teur FROM");
        else
            list << QStringLiteral("SELECT row_number() OVER (ORDER BY x.Sp),x.Sp,(CASE WHEN c.Sp Is Null THEN ") + deleted
                        + QStringLiteral(" ELSE c.Teur END) FROM")
                 << QStringLiteral("(SELECT DISTINCT k.Sp FROM");
        list << QStringLiteral("   ctKK a") << QStringLiteral("INNER JOIN") << QStringLiteral("   ctKam k")
             << QStringLiteral("ON (a.Pr=k.Pr AND a.Tpr=k.Tpr AND a.Num=k.Num AND a.Sa=k.Sa)");
        if (spaceFilter)
            list << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  tkzSp c") << QStringLiteral("ON (c.Pr=k.Pr AND c.Sp=k.Sp)");
        AddDiscountJoins(list, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
        list << QStringLiteral("WHERE ") + filter << QStringLiteral(") x");
        if (!spaceFilter)
            list << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  tkzSp c")
                 << QStringLiteral("ON (c.Pr=") + SqlQuoted(currentPr()) + QStringLiteral(" AND c.Sp=x.Sp)");
        ExecSql(DB, list.join(QLatin1Char('\n')));
        // The pivot joins every space row of the contract to this list.
        ExecSql(DB, QStringLiteral("ANALYZE TmpSpDivList"));
    }

    // Pages of 100 spaces; a later page starts with the last space of the
    // page before.
    const int count = int(SelectInteger(DB, QStringLiteral("SELECT MAX(Num) AS Result FROM TmpSpDivList")));
    int position = 0;
    if (count <= kSpacesPerPage) {
        m_ui.ShowMatrixSpacePages(false, 0);
    } else {
        m_ui.ShowMatrixSpacePages(true, count / kSpacesPerPage);
        position = qBound(0, m_ui.MatrixSpacePagePosition(), count / kSpacesPerPage);
    }
    DivSpPage = position;
    Tb_SpDivList->Close();
    Tb_SpDivList->SQL.Assign({QStringLiteral("SELECT * FROM TmpSpDivList"),
                              QStringLiteral("WHERE Num>= ") + QString::number(position * kSpacesPerPage)
                                  + QStringLiteral(" AND Num<= ") + QString::number((position + 1) * kSpacesPerPage),
                              QStringLiteral("ORDER BY Num")});
    Tb_SpDivList->Open();

    // Pages of items: the items the conditions pass, numbered in code order,
    // give the count of all and the page's items; only those are pivoted.
    // The columns stay those of all the items' spaces (the list above).
    QString pageItems, pageRange;
    DivSpItemPage = -1;
    DivSpItemsByKey = false;
    if (itemsPerPage > 0 && fromKept) {
        // The kept rows list the items: a page is read through their key,
        // and the list is not written whole (see readItemPageByKey).
        const TKeyedItemPage read = readItemPageByKey(DB, currentPr(), currentTpr(), itemsPerPage,
                                                      m_ui.MatrixItemPagePosition(),
                                                      itemPageMove ? QString() : ReturnToSa, itemPageMove);
        DivSpItemPage = read.page;
        DivSpItemsByKey = true;
        m_ui.ShowMatrixItemPages(read.count, DivSpItemPage);
    } else if (itemsPerPage > 0 && !itemPageMove) {
        CreateTempTable(DB, QStringLiteral("TmpDivSpItems"), QStringLiteral("Num int,Sa varchar(15)"),
                        QStringLiteral("Num"));
        // An item passes with any one of its space rows: probed per item,
        // the item's rows never grouped. The conditions name the item (a,
        // its levels h), the space row (k) and the space (c) alike.
        const QString version = QString::number(bill > LastBillNum() ? 0 : bill);
        QStringList list{QStringLiteral("INSERT INTO TmpDivSpItems (Num,Sa)")};
        list << QStringLiteral("SELECT row_number() OVER (ORDER BY a.Sa),a.Sa FROM") << QStringLiteral("   ctKK a");
        AddDiscountJoins(list, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
        list << QStringLiteral("WHERE a.Pr=") + SqlQuoted(currentPr()) + QStringLiteral(" AND a.Tpr=")
                    + SqlQuoted(currentTpr()) + QStringLiteral(" AND a.Num=") + version
             << QStringLiteral("AND EXISTS (SELECT 1 FROM ctKam k LEFT OUTER JOIN tkzSp c ON (c.Pr=k.Pr AND c.Sp=k.Sp)")
             << QStringLiteral("  WHERE k.Pr=a.Pr AND k.Tpr=a.Tpr AND k.Num=a.Num AND k.Sa=a.Sa AND ") + filter
                    + QLatin1Char(')');
        ExecSql(DB, list.join(QLatin1Char('\n')));
        ExecSql(DB, QStringLiteral("ANALYZE TmpDivSpItems"));
    }
    if (itemsPerPage == 0 && !TWholeExecutionMatrix::IsOn(*this))
        m_ui.ShowMatrixItemPages(0, 0);
    if (itemsPerPage > 0 && !fromKept) {
        const int items = int(SelectInteger(DB, QStringLiteral("SELECT COUNT(*) AS Result FROM TmpDivSpItems")));
        const int lastPage = items > 0 ? (items - 1) / itemsPerPage : 0;
        int page = m_ui.MatrixItemPagePosition();
        // A new build returns to the item the view was on: its page.
        if (!itemPageMove && !ReturnToSa.isEmpty()) {
            const qint64 at = SelectInteger(DB, QStringLiteral("SELECT COALESCE(MAX(Num),0) AS Result FROM TmpDivSpItems "
                                                               "WHERE Sa=")
                                                    + SqlQuoted(ReturnToSa));
            if (at > 0)
                page = int((at - 1) / itemsPerPage);
        }
        DivSpItemPage = qBound(0, page, lastPage);
        m_ui.ShowMatrixItemPages(items, DivSpItemPage);
    }
    if (itemsPerPage > 0) {
        pageRange = QStringLiteral("t.Num>") + QString::number(DivSpItemPage * itemsPerPage)
                    + QStringLiteral(" AND t.Num<=") + QString::number((DivSpItemPage + 1) * itemsPerPage);
        pageItems = QStringLiteral("(SELECT t.Sa FROM TmpDivSpItems t WHERE ") + pageRange + QLatin1Char(')');
    }

    // The inner part (g) groups the item's space rows on the item's key
    // alone: only the sums and the page's cells go through the grouping. The
    // item's own columns and lookups are read by the outer part from the
    // item's row (once per item), so they never ride on the space rows. What
    // the sums need of the item is computed once per item as well (ip): the
    // price after discount and the amount's rounding, the discount and the
    // charged contract's caption. The key's code is grouped by its bytes:
    // the codes are the same either way (equal codes are equal bytes), and
    // a sort of the space rows by the bytes does not go through the
    // language's collation for every comparison.
    // A page of the kept list reads its items' rows with their price
    // lookups by key, once per item of the page (a, below): the figures
    // each item needs ride on its row there.
    const bool itemsByKey = DivSpItemsByKey && !pageItems.isEmpty();
    const QString ip = itemsByKey ? QStringLiteral("a.") : QStringLiteral("ip.");
    const QString amountOf = ip + QStringLiteral("Pa"), rounding = ip + QStringLiteral("AlutEigul");
    QStringList sql{
        QStringLiteral("SELECT a.Pr as Pr,a.Tpr as Tpr,a.Num as Num,a.Sa COLLATE \"C\" as Sa,SUM(k.Kam) as Kam,"
                       "SUM(COALESCE(k.KamM,k.Kam)) as KamM,SUM(")
            + ItemAmountOfPriceSql(QStringLiteral("k.Kam"), amountOf, rounding)
            + QStringLiteral("*%1DoSikum) as Shk,MAX(%1AhuzHan) as AhuzHan").arg(ip),
        QStringLiteral("      ,SUM(")
            + ItemAmountOfPriceSql(QStringLiteral("CASE WHEN k.B3Kam Is Null THEN k.B2Kam*COALESCE(k.B2BtzHelki,100) ELSE "
                                                  "k.B3Kam*COALESCE(k.B3BtzHelki,100) END/100"),
                                   amountOf, rounding)
            + QStringLiteral(") as AlutBtz,MAX(%1TeurTprLeHiyuv) as TeurTprLeHiyuv").arg(ip)};
    QString columns = QStringLiteral(
        " Pr varchar(10),Tpr varchar(10),Num int,LookSug varchar(50),Sa varchar(15),Teur varchar(3500),Ym varchar(3),"
        "LookYm varchar(10),Prc float,Sug int,Mash varchar(6),MashFac float,LookMash varchar(100),Rem varchar(250),"
        "IsMeushar smallint,DoSikum smallint,DoHit smallint,DoHan smallint,DoEikavon smallint,DoHaf smallint,"
        "DoMik smallint,Kam float,KamM float,KamM_IsSofi smallint,Shk float,AhuzHan float,Div_First float,"
        "Div_Last float,Div_Other float,AlutBtz float,TprLeHiyuv varchar(10),TeurTprLeHiyuv varchar(50)");
    // The item's sums are grouped once per item (g); the cells of the page's
    // spaces ride along as one array of the spaces' numbers in the list and
    // one of their values (a row of four per space on the page: the cell,
    // whether the bill reported it, its quantity and the cell before the
    // bill), and the outer part picks each column's element. Every item has
    // one row per space, so each cell is that row's value: no pivot of
    // hundreds of conditional sums evaluated on every row of the contract.
    const int firstNum = position * kSpacesPerPage, lastNum = (position + 1) * kSpacesPerPage;
    const QString onPage = QStringLiteral(" FILTER (WHERE p.Num IS NOT NULL)");
    sql << QStringLiteral("      ,COUNT(*) as RowsOfItem")
        << QStringLiteral("      ,array_agg(p.Num)") + onPage + QStringLiteral(" as PgNum")
        << QStringLiteral("      ,array_agg(ARRAY[CASE WHEN k.B3Num IS NOT NULL THEN k.B3Cell ELSE k.B2Cell END,CASE WHEN "
                          "k.B3Sp IS NOT NULL THEN 1 ELSE 0 END,")
               + q + QStringLiteral(",k.B2Cell])") + onPage + QStringLiteral(" as PgCells");
    QString outer = QStringLiteral("SELECT a.Pr,a.Tpr,") + QString::number(bill)
                    + QStringLiteral(" as Num,s.Teur as LookSug,a.Sa,a.Teur,a.Ym,d.Teur as LookYm,a.Prc,a.Sug,a.Mash,"
                                     "a.MashFac,")
                    + SqlLookMash()
                    + QStringLiteral(",a.Rem,a.IsMeushar,a.DoSikum,a.DoHit,a.DoHan,a.DoEikavon,a.DoHaf,a.DoMik,g.Kam,"
                                     "g.KamM,CAST(Null as smallint) as KamM_IsSofi,g.Shk,g.AhuzHan,a.Div_First,a.Div_Last,"
                                     "a.Div_Other,g.AlutBtz,a.TprLeHiyuv,g.TeurTprLeHiyuv");
    // Where each space of the page stands in the item's arrays, found once
    // per item and space (the fence keeps the planner from copying the
    // search into each of the four columns that use it).
    QString positions;
    DivSpSpaces.clear();
    int n = 0;
    for (Tb_SpDivList->First(); !Tb_SpDivList->Eof(); Tb_SpDivList->Next()) {
        ++n;
        const QString code = Tb_SpDivList->FieldByName(QStringLiteral("Sp")).AsString();
        const QString listNum = QString::number(Tb_SpDivList->FieldByName(QStringLiteral("Num")).AsInteger());
        // The space code is a value: it reaches the statement as a literal.
        const QString s = SqlQuoted(code);
        const QString num = QString::number(n);
        positions += (positions.isEmpty() ? QString() : QStringLiteral(",")) + QStringLiteral("array_position(g.PgNum,")
                     + listNum + QStringLiteral(") AS i") + num;
        const QString at = QStringLiteral("ix.i") + num;
        // As the sums over all the item's rows gave them: a space the item is
        // not in counts 0 (and its cells are empty); its quantity is the
        // row's, and 0 beside other rows when the row has none.
        const auto value = [&](int i) { return QStringLiteral("g.PgCells[%1][%2]").arg(at).arg(i); };
        outer += QLatin1Char(',') + value(1) + QStringLiteral(" as Sp_") + num + QStringLiteral(",COALESCE(") + value(2)
                 + QStringLiteral(",0) as xx_") + num + QStringLiteral(",CASE WHEN ") + at
                 + QStringLiteral(" IS NULL THEN 0 ELSE 1 END as xy_") + num + QStringLiteral(",CASE WHEN ") + at
                 + QStringLiteral(" IS NULL THEN 0 WHEN g.RowsOfItem>1 THEN COALESCE(") + value(3) + QStringLiteral(",0) ELSE ")
                 + value(3) + QStringLiteral(" END as xz_") + num + QLatin1Char(',') + value(4) + QStringLiteral(" as zz_") + num
                 + QStringLiteral(",CAST(0 as smallint) as WD_") + num
                 + QStringLiteral(",CAST(") + s + QStringLiteral(" AS varchar(10)) as kt_") + num;
        columns += QStringLiteral(",Sp_%1 float,xx_%1 float,xy_%1 float,xz_%1 float,zz_%1 float,WD_%1 smallint,"
                                  "kt_%1 varchar(10)")
                       .arg(n);
        DivSpSpaces << num + QLatin1Char('=') + Tb_SpDivList->FieldByName(QStringLiteral("Teur")).AsString()
                           + QLatin1Char('\t') + code;
    }
    const QString itemFigures = QStringLiteral("COALESCE(") + SqlPriceAfterDiscount(QStringLiteral("a.prc"))
                                + QStringLiteral(",0) AS Pa,h4.Hoz_AlutEigul AS AlutEigul,CAST(a.DoSikum as int) AS DoSikum,")
                                + SqlDiscountPct(QStringLiteral("a")) + QStringLiteral(" AS AhuzHan,") + SqlContractCaption()
                                + QStringLiteral(" AS TeurTprLeHiyuv");
    const QString version = QString::number(bill > LastBillNum() ? 0 : bill);
    if (itemsByKey) {
        // Without a condition the item's rows only name the version: the
        // page's items are looked up by their key, and their price lookups
        // joined to those alone, fenced off so that the planner neither
        // reads every item of the contract to find them nor joins the
        // lookups to each space row.
        sql << QStringLiteral("FROM")
            << QStringLiteral("   (SELECT a.Pr,a.Tpr,a.Num,a.Sa,") + itemFigures
                   + QStringLiteral(" FROM TmpDivSpItems t INNER JOIN ctKK a ON (a.Pr=") + SqlQuoted(currentPr())
                   + QStringLiteral(" AND a.Tpr=") + SqlQuoted(currentTpr()) + QStringLiteral(" AND a.Num=") + version
                   + QStringLiteral(" AND a.Sa=t.Sa)");
        AddDiscountJoins(sql, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
        sql << QStringLiteral("    WHERE ") + pageRange + QStringLiteral(" OFFSET 0) a");
    } else {
        sql << QStringLiteral("FROM") << QStringLiteral("   ctKK a");
        // The item's price lookups come before its space rows, so that they
        // are joined once per item.
        AddDiscountJoins(sql, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
        // The fence keeps the planner from copying these into each space row.
        sql << QStringLiteral("CROSS JOIN LATERAL (SELECT ") + itemFigures + QStringLiteral(" OFFSET 0) ip");
    }
    // The item's space rows (k) with their reports: per item and space the
    // report in force before the bill (b2) and the bill's own (b3). They
    // are joined to the space rows alone, by item and space, in the order
    // of the space rows' key, and kept apart from the items (the fence):
    // joined after the items, the planner would match the reports on the
    // item alone and try every space's report against every space row.
    // While a cell can have only a few reports before the bill, all of them
    // are read in one ordered pass; later, each is found through the report
    // key's index, so the reports of the whole contract are never grouped
    // for one page.
    QStringList spaceRows{
        QStringLiteral("INNER JOIN"),
        QStringLiteral("   (SELECT k.Pr,k.Tpr,k.Num,k.Sa,k.Sp,k.Kam,k.KamM,b2.Num AS B2Num,b2.Kam AS B2Kam,"
                       "b2.BtzHelki AS B2BtzHelki,b3.Num AS B3Num,b3.Kam AS B3Kam,b3.BtzHelki AS B3BtzHelki,"
                       "b3.Sp AS B3Sp,CASE ")
            + reportCell(QStringLiteral("b2."), q) + QStringLiteral(" END AS B2Cell,CASE ") + reportCell(QStringLiteral("b3."), q)
            + QStringLiteral(" END AS B3Cell"),
        pageItems.isEmpty() ? QStringLiteral("    FROM ctKam k")
                            // The page's space rows by their items' key, not
                            // those of every item before the page in key order.
                            : QStringLiteral("    FROM TmpDivSpItems t INNER JOIN ctKam k ON (k.Sa=t.Sa)")};
    const QString before = QStringLiteral("<") + QString::number(bill);
    TReportInForce inForce{QStringLiteral("ctDivSp"), QStringLiteral("b2"), SqlQuoted(currentPr()), SqlQuoted(currentTpr()),
                           QStringLiteral("k.Sa"), QStringLiteral("k.Sp"), before};
    // A page of the kept list is a run of consecutive items: while its
    // cells have only a few reports before the bill, those are read in one
    // range of the report key's index, from its first item to its last,
    // rather than by a descent of the index per cell (a page of 2,000 cells
    // read half the buffers so).
    if (bill - 1 <= kReportBillsReadInOnePass && itemsByKey) {
        const QString pageEnd = QStringLiteral("(SELECT %1(t.Sa) FROM TmpDivSpItems t WHERE ") + pageRange
                                + QLatin1Char(')');
        inForce.saFrom = pageEnd.arg(QStringLiteral("MIN"));
        inForce.saTo = pageEnd.arg(QStringLiteral("MAX"));
    }
    // A page's cells of items chosen by a condition are few and may lie
    // far apart: each finds its report through the index.
    if (bill - 1 <= kReportBillsReadInOnePass && (pageItems.isEmpty() || itemsByKey))
        spaceRows << ReportInForceOfContractJoin(QStringLiteral("LEFT OUTER JOIN"), inForce);
    else
        spaceRows << ReportInForceJoin(QStringLiteral("LEFT OUTER JOIN"),
                                       {QStringLiteral("ctDivSp"), QStringLiteral("b2"), QStringLiteral("k.Pr"),
                                        QStringLiteral("k.Tpr"), QStringLiteral("k.Sa"), QStringLiteral("k.Sp"), before});
    spaceRows << QStringLiteral("    LEFT OUTER JOIN ctDivSp b3")
              << QStringLiteral("    ON (k.Pr=b3.Pr AND k.Tpr=b3.Tpr AND k.Sa=b3.Sa AND k.Sp=b3.Sp AND b3.Num=")
                     + QString::number(bill) + QLatin1Char(')')
              << QStringLiteral("    WHERE k.Pr=") + SqlQuoted(currentPr()) + QStringLiteral(" AND k.Tpr=")
                     + SqlQuoted(currentTpr()) + QStringLiteral(" AND k.Num=")
                     + version;
    if (const QString sp = selectedSpace(*this); !sp.isEmpty())
        spaceRows << QStringLiteral("    AND k.Sp=") + SqlQuoted(sp);
    if (!pageItems.isEmpty())
        spaceRows << QStringLiteral("    AND ") + pageRange;
    // Joined by the item's code alone: both sides hold one contract's
    // version only (a through the conditions, k inside its fence). Matched
    // on the contract's key too, the planner would carry the contract's
    // literals over to k as a filter above the fence and estimate it again
    // (see below).
    spaceRows << QStringLiteral("    OFFSET 0) k") << QStringLiteral("ON (a.Sa=k.Sa)");
    sql << spaceRows << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  tkzSp c")
        << QStringLiteral("ON (c.Pr=k.Pr AND c.Sp=k.Sp)") << QStringLiteral("LEFT OUTER JOIN")
        << QStringLiteral("  TmpSpDivList p")
        << QStringLiteral("ON (p.Sp=k.Sp AND p.Num>=") + QString::number(firstNum) + QStringLiteral(" AND p.Num<=")
               + QString::number(lastNum) + QLatin1Char(')');
    // The space rows (k) are the contract's alone inside their fence. Its
    // contract conditions repeated outside it are estimated over again, as
    // one contract in many chosen twice: among 50 contracts the planner
    // expected some 40 of a page's 2,000 space rows and probed an index per
    // row where a hash serves. The same rows pass without them.
    QString outerFilter = filter;
    outerFilter.remove(QStringLiteral(" AND k.Pr=") + SqlQuoted(currentPr()))
        .remove(QStringLiteral(" AND k.Tpr=") + SqlQuoted(currentTpr()));
    // The page's items by key name only the contract's version, which their
    // fence holds: named again above it, they were estimated anew as a row
    // or two, and among 50 contracts each space row was matched against
    // every item of the page.
    if (!itemsByKey)
        sql << QStringLiteral("WHERE ") + outerFilter
                   + (pageItems.isEmpty() ? QString() : QStringLiteral(" AND a.Sa IN ") + pageItems);
    sql << QStringLiteral("GROUP BY a.Pr,a.Tpr,a.Num,a.Sa COLLATE \"C\"") << QStringLiteral(") g");
    sql.prepend(outer + QStringLiteral("\nFROM (")); // closed after the grouping
    sql << QStringLiteral("INNER JOIN") << QStringLiteral("   ctKK a")
        // The contract's key as literals as well: the planner does not carry
        // them out of the grouping, and would read every contract's items.
        // The grouped code compares in the key's own collation, so that a
        // page's few items are found through the key and not by reading
        // every item of the contract.
        // A page of items by key goes without them: carried into the
        // grouping, they land above the items' fence as a filter estimated
        // as a row or two, and the page's space rows were read once per item.
        << QStringLiteral("ON (a.Pr=g.Pr AND a.Tpr=g.Tpr AND a.Num=g.Num AND a.Sa=g.Sa COLLATE \"default\"")
               + (itemsByKey ? QString()
                             : QStringLiteral(" AND a.Pr=") + SqlQuoted(currentPr()) + QStringLiteral(" AND a.Tpr=")
                                   + SqlQuoted(currentTpr()) + QStringLiteral(" AND a.Num=") + version)
               + QLatin1Char(')')
        << QStringLiteral("LEFT OUTER JOIN")
        << QStringLiteral("  YmMasad d") << QStringLiteral("ON (a.Ym=d.Ym)") << QStringLiteral("LEFT OUTER JOIN")
        << QStringLiteral("  ctSugSa s")
        << QStringLiteral("ON (a.Sug=s.Sug AND s.LengCode=") + QString::number(LangCode()) + QLatin1Char(')')
        << QStringLiteral("LEFT OUTER JOIN");
    AddMashJoin(sql);
    if (!positions.isEmpty())
        sql << QStringLiteral("CROSS JOIN LATERAL (SELECT ") + positions + QStringLiteral(" OFFSET 0) ix");
    DivSpFilterKey = filter;
    DivSpBill = bill;

    // The pivot goes into a session table once; the view reads that table.
    // Its columns follow the page: while they stay the same (the same
    // number of spaces) the table of the last build is emptied and kept,
    // rather than some 740 columns being dropped from the catalogue and
    // added again at every open. The statements go unprepared all the same.
    const bool keep = columns == DivSpNewColumns
                      && SelectInteger(DB, QStringLiteral("SELECT COUNT(*) AS Result FROM pg_class WHERE "
                                                          "oid=to_regclass('pg_temp.divspnew')"))
                             == 1;
    if (keep) {
        ExecSql(DB, QStringLiteral("TRUNCATE pg_temp.divspnew"));
    } else {
        DivSpNewColumns.clear();
        CreateTempTable(DB, QStringLiteral("DivSpNew"), columns, QStringLiteral("Pr,Tpr,Num,Sa"));
        DivSpNewColumns = columns;
    }
    DivSpPivot = sql.join(QLatin1Char('\n'));
    {
        const SpaceReportPivotPlan plan(RequireConnection(DB));
        ExecSql(DB, QStringLiteral("INSERT INTO DivSpNew\n") + DivSpPivot);
    }
    // Read back through the table's key: every row has the contract's codes
    // and the bill's number, so with them given the key yields the rows in
    // item order, and the server does not sort the wide rows (some 4 kB
    // each) on disk. The view's order stays its ORDER BY line; another
    // order than the item's is sorted as before.
    Tb_DivSp->SQL.BeginUpdate();
    Tb_DivSp->SQL.Assign({QStringLiteral("SELECT * FROM DivSpNew WHERE Pr=") + SqlQuoted(currentPr())
                              + QStringLiteral(" AND Tpr=") + SqlQuoted(currentTpr()) + QStringLiteral(" AND Num=")
                              + QString::number(bill),
                          QString()});
    Tb_DivSp->OrederByLineNum = 1;
    Tb_DivSp->SQL.EndUpdate();
    Tb_DivSp->SetTableNameForOrderBy(QStringLiteral("-1"));
    Tb_DivSp->UnUpdatebleFields.clear();
}

// ---------------------------------------------------------------- display

void TDM::Tb_DivSpAfterOpen(TDataSet &dataSet)
{
    const auto field = [&](const char *name) { return dataSet.FindField(QLatin1String(name)); };
    for (int i = 0; i < dataSet.FieldCount(); ++i)
        dataSet.Fields(i).ReadOnly = true;
    for (const char *name : {"Pr", "Tpr", "Num", "Ym", "Sug", "Mash", "MashFac", "LookMash", "Rem", "IsMeushar", "DoSikum",
                             "DoHit", "DoHan", "DoEikavon", "DoHaf", "DoMik", "Div_First", "Div_Last", "Div_Other",
                             "AhuzHan", "TprLeHiyuv", "TeurTprLeHiyuv", "Kam", "KamM", "KamM_IsSofi", "Shk"}) {
        if (TField *f = field(name))
            f->Visible = false;
    }
    struct Label {
        const char *name, *english, *hebrew;
        int width;
    };
    static const Label labels[] = {{"LookSug", "Type", "סוג", 7},      {"Sa", "Item", "סעיף", 10},
                                   {"Teur", "Description", "תאור", 30}, {"LookYm", "Unit", "י\"מ", 5},
                                   {"Kam", "Quantity", "כמות", 0},      {"Prc", "Price", "מחיר", 0},
                                   {"Shk", "Total", "סה\"כ", 0},        {"AlutBtz", "Cost Val", "ע. ביצוע", 0}};
    for (const Label &l : labels) {
        if (TField *f = field(l.name)) {
            f->DisplayLabel = LangText(l.english, l.hebrew);
            if (l.width)
                f->DisplayWidth = l.width;
        }
    }
    if (TField *f = field("Sa")) {
        f->OnGetText = [this](TField &s, QString &t, bool d) { Tb_KKSaGetText(s, t, d); };
        f->OnSetText = [this](TField &s, const QString &t) { Tb_KKSaSetText(s, t); };
    }
    for (const char *name : {"Kam", "KamM"}) {
        if (TField *f = field(name)) {
            f->OnGetText = [this](TField &s, QString &t, bool d) { Tb_KKKamGetText(s, t, d); };
            f->OnSetText = [this](TField &s, const QString &t) { Tb_KKKamSetText(s, t); };
        }
    }
    if (TField *f = field("Prc"))
        f->DisplayFormat = PriceFormat();
    for (const char *name : {"Shk", "AlutBtz"}) {
        if (TField *f = field(name))
            f->DisplayFormat = AmountFormat();
    }
    QStringList captions{LangText("Item", "סעיף"), LangText("Execution", "עלות")};
    QString positions = QStringLiteral("0;5;6");
    const QString percentFormat = PercentFormat();
    for (int n = 1; n <= DivSpSpaces.size(); ++n) {
        const QString entry = DivSpSpaces[n - 1];
        if (TField *f = dataSet.FindField(column("Sp_", n))) {
            f->ReadOnly = false;
            f->DisplayLabel = entry.section(QLatin1Char('='), 1).section(QLatin1Char('\t'), 0, 0).left(15);
            f->DisplayFormat = percentFormat;
            f->OnGetText = [this](TField &s, QString &t, bool d) { Tb_DivSpSpGetText(s, t, d); };
            f->OnSetText = [this](TField &s, const QString &t) { Tb_DivSpSpSetText(s, t); };
            f->OnChange = [this](TField &s) { Tb_DivSpSpChange(s); };
        }
        for (const char *hidden : {"xx_", "xy_", "xz_", "zz_", "WD_", "kt_"}) {
            if (TField *f = dataSet.FindField(column(hidden, n))) {
                f->Visible = false;
                f->ReadOnly = QLatin1String(hidden) != QLatin1String("xx_") && QLatin1String(hidden) != QLatin1String("WD_");
            }
        }
        captions << entry.section(QLatin1Char('\t'), 1);
        positions += QLatin1Char(';') + QString::number(n + 6);
    }
    m_ui.SetUpReportMatrix(dataSet, captions, positions, !static_cast<TQuery &>(dataSet).SortingByGrid);
}

void TDM::Tb_DivSpSpGetText(TField &sender, QString &text, bool)
{
    if (sender.IsNull()) {
        text.clear();
        return;
    }
    if (m_ui.MatrixEntryMode() == 0) {
        text = FormatFloatPattern(PercentFormat(), sender.AsFloat());
        return;
    }
    const int n = spaceNumberOf(sender.FieldName());
    const TField *basis = sender.DataSet()->FindField(column("xz_", n));
    QString format;
    QuantityFormat(format);
    text = FormatFloatPattern(format, sender.AsFloat() * (basis ? basis->AsFloat() : 0.0) / 100);
}

void TDM::Tb_DivSpSpSetText(TField &sender, const QString &text)
{
    if (text.trimmed().isEmpty()) {
        sender.Clear();
        return;
    }
    const double typed = sender.Convert(QVariant(text)).toDouble();
    if (m_ui.MatrixEntryMode() == 0) {
        sender.SetAsFloat(typed);
        return;
    }
    // A quantity of a space without quantity has no percent: ignored.
    const int n = spaceNumberOf(sender.FieldName());
    const TField *basis = sender.DataSet()->FindField(column("xz_", n));
    if (basis && basis->AsFloat() != 0)
        sender.SetAsFloat(typed / basis->AsFloat() * 100);
}

void TDM::Tb_DivSpSpChange(TField &sender)
{
    TDataSet &ds = *sender.DataSet();
    const int n = spaceNumberOf(sender.FieldName());
    TField &wd = ds.FieldByName(column("WD_", n));
    TField &xx = ds.FieldByName(column("xx_", n));
    const TField &zz = ds.FieldByName(column("zz_", n));
    wd.SetAsInteger(0);
    if (sender.IsNull()) {
        // Emptied: the bill loses its own report, and the earlier one shows.
        wd.SetAsInteger(1);
        xx.SetAsFloat(0);
        if (!zz.IsNull()) {
            TChangeHandlersOff off({&sender});
            sender.SetValue(zz.Value());
        }
    } else {
        xx.SetAsFloat(sender.AsFloat() != orZero(zz.Value()) ? 1 : 0);
    }
}

void TDM::Tb_DivSpBeforeEdit(TDataSet &dataSet)
{
    CheckReportEditable(dataSet);
}

// ---------------------------------------------------------------- writing

namespace {

// A cell the user changed since the row was read (or since its last post).
bool cellChanged(const TDataSet &row, int n)
{
    const TField &cell = row.FieldByName(column("Sp_", n));
    const TField &wd = row.FieldByName(column("WD_", n));
    return !SameNumber(cell.Value(), cell.OldValue()) || !SameNumber(wd.Value(), wd.OldValue());
}

} // namespace

void TDM::Tb_DivSpBeforePost(TDataSet &dataSet)
{
    const QString sa = dataSet.FieldByName(QStringLiteral("Sa")).AsString();
    const int num = int(dataSet.FieldByName(QStringLiteral("Num")).AsInteger());
    double executedChange = 0;
    std::vector<int> changed;
    for (int n = 1; n <= DivSpSpaces.size(); ++n) {
        if (!dataSet.FindField(column("Sp_", n)) || !cellChanged(dataSet, n))
            continue;
        const TField &cell = dataSet.FieldByName(column("Sp_", n));
        const double basis = dataSet.FieldByName(column("xz_", n)).AsFloat();
        const QString sp = dataSet.FieldByName(column("kt_", n)).AsString();
        const double quantity = cell.AsFloat() / 100 * basis;
        if (!SameNumber(cell.Value(), cell.OldValue())
            && IsBelowReportedQuantity(sa, sp, num, false, quantity, IsItemKamMNull(sa, sp), GetItemKamM(sa, sp), basis)) {
            const QString word = DivOver100BasisText();
            m_ui.ShowMessage(LangText(QStringLiteral("Reported Qty Is Bigger Than ") + word + QStringLiteral(" Qty"),
                                      QStringLiteral("כמות דיווח גדולה מכמות ") + word)
                             + QStringLiteral(". חלל ") + sp + QStringLiteral(" כמות-") + QString::number(quantity));
            throw NukAbort();
        }
        executedChange += (orZero(cell.Value()) - orZero(cell.OldValue())) / 100 * basis;
        changed.push_back(n);
    }
    if (changed.empty())
        return;
    // Written before the row leaves its edit, all cells in one transaction:
    // a failure keeps every cell of the row as it was, in the database and
    // as typed.
    DbTransaction t(RequireConnection(DB));
    for (int n : changed) {
        const TField &cell = dataSet.FieldByName(column("Sp_", n));
        const QString sp = dataSet.FieldByName(column("kt_", n)).AsString();
        const QVariant inherited = dataSet.FieldByName(column("zz_", n)).Value();
        const bool emptied = dataSet.FieldByName(column("WD_", n)).AsInteger() == 1;
        // A percent equal to the earlier report's (an empty one counts as 0)
        // leaves the bill without a report of its own.
        const bool clear = emptied || orZero(inherited) == cell.AsFloat();
        writeSpaceCell(dataSet, n, sp, clear, cell.AsFloat());
    }
    t.commit();
    // The row's executed cost follows the changed cells; the other spaces
    // (other pages included) keep their share.
    TField &cost = dataSet.FieldByName(QStringLiteral("AlutBtz"));
    const double price = dataSet.FieldByName(QStringLiteral("Prc")).AsFloat()
                         * (100 - dataSet.FieldByName(QStringLiteral("AhuzHan")).AsFloat()) / 100;
    cost.SetAsFloat(cost.AsFloat() + executedChange * price);
}

void TDM::Tb_DivSpAfterPost(TDataSet &dataSet)
{
    // The written cells are the bill's state now: a later post of the row
    // starts from them.
    for (int n = 1; n <= DivSpSpaces.size(); ++n) {
        if (TField *wd = dataSet.FindField(column("WD_", n)); wd && wd->AsInteger() != 0)
            dataSet.StoreCurrentValue(wd->Index(), QVariant(0));
    }
    ExecutionTotalsKey.clear();
    ShowDivTotals(DivSpFilterKey, m_ui.MatrixBillNumber());
    CreatePakalForItem(dataSet.FieldByName(QStringLiteral("Sa")).AsString());
    Tb_Div->Close();
}

void TDM::WriteSpaceReport(int n, const QString &sp, bool clear, double percent)
{
    TDataSet &row = *Tb_DivSp;
    if (!clear) {
        const QString sa = row.FieldByName(QStringLiteral("Sa")).AsString();
        const double basis = row.FieldByName(column("xz_", n)).AsFloat();
        const double quantity = basis * percent / 100;
        if (IsBelowReportedQuantity(sa, sp, int(row.FieldByName(QStringLiteral("Num")).AsInteger()), false, quantity,
                                    IsItemKamMNull(sa, sp), GetItemKamM(sa, sp), basis)) {
            const QString word = DivOver100BasisText();
            m_ui.ShowMessage(LangText(QStringLiteral("Bigger Than ") + word + QStringLiteral(" Qty."),
                                      QStringLiteral("גדול מכמות ") + word)
                             + QStringLiteral(". חלל ") + sp + QStringLiteral(" כמות-") + QString::number(quantity));
            throw NukAbort();
        }
    }
    writeSpaceCell(row, n, sp, clear, percent);
}

void TDM::writeSpaceCell(TDataSet &row, int n, const QString &sp, bool clear, double percent)
{
    DbConnection &c = RequireConnection(DB);
    const QString pr = currentPr(), tpr = currentTpr();
    const QString sa = row.FieldByName(QStringLiteral("Sa")).AsString();
    const int num = int(row.FieldByName(QStringLiteral("Num")).AsInteger());
    const double basis = row.FieldByName(column("xz_", n)).AsFloat();
    DbTransaction t(c);
    // The bill's own report must still be what the row read: another user's
    // report of the same cell meanwhile is not overwritten.
    const TField &cell = row.FieldByName(column("Sp_", n));
    const bool hadOwn = row.FieldByName(column("xx_", n)).OldValue().toDouble() == 1;
    const auto current = c.execParams(QStringLiteral("SELECT Kam,BtzHelki FROM ctDivSp WHERE Pr=? AND Tpr=? AND Sa=? AND "
                                                     "Sp=? AND Num=? FOR UPDATE"),
                                      {pr, tpr, sa, sp, num});
    const bool hasOwn = !current.firstRow.isEmpty();
    if (hasOwn != hadOwn
        || (hasOwn
            && !samePercent(cellPercent(orZero(current.firstRow.value(0)), current.firstRow.value(1), basis),
                            orZero(cell.OldValue()))))
        changedByAnotherUser(sa, sp);
    c.execParams(QStringLiteral("DELETE FROM ctDivSp WHERE Pr=? AND Tpr=? AND Sa=? AND Sp=? AND Num=?"),
                 {pr, tpr, sa, sp, num});
    if (!clear)
        c.execParams(QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) VALUES (?,?,?,?,?,CAST(? AS double "
                                    "precision))"),
                     {pr, tpr, num, sa, sp, FloatToSqlText(spaceQuantity(percent, basis))});
    t.commit();
}

void TDM::SetSpaceCompletionCell(const QString &columnName, bool clear)
{
    TQuery &row = *Tb_DivSp;
    if (!row.Active() || row.IsEmpty())
        return;
    Tb_DivSpBeforeEdit(row);
    const int n = spaceNumberOf(columnName);
    const TField *applies = n > 0 ? row.FindField(column("xy_", n)) : nullptr;
    if (!applies || applies->AsFloat() == 0)
        return;
    const QVariant inherited = row.FieldByName(column("zz_", n)).Value();
    double percent = 0;
    if (!clear) {
        const QString text = m_ui.MatrixPercentText().trimmed();
        bool ok = false;
        percent = text.toDouble(&ok);
        if (!ok)
            throw NukError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
        clear = percent == orZero(inherited);
    }
    const QString sp = row.FieldByName(column("kt_", n)).AsString();
    {
        DbTransaction t(RequireConnection(DB));
        WriteSpaceReport(n, sp, clear, percent);
        t.commit();
    }
    // The row shows what was written, as a new build would.
    TField &cell = row.FieldByName(column("Sp_", n));
    const double before = orZero(cell.Value());
    const QVariant shown = clear ? inherited : QVariant(percent);
    row.StoreCurrentValue(cell.Index(), shown);
    row.StoreCurrentValue(row.FieldByName(column("xx_", n)).Index(), QVariant(clear ? 0.0 : 1.0));
    row.StoreCurrentValue(row.FieldByName(column("WD_", n)).Index(), QVariant(0));
    TField &cost = row.FieldByName(QStringLiteral("AlutBtz"));
    const double price = row.FieldByName(QStringLiteral("Prc")).AsFloat()
                         * (100 - row.FieldByName(QStringLiteral("AhuzHan")).AsFloat()) / 100;
    row.StoreCurrentValue(cost.Index(), QVariant(cost.AsFloat()
                                                 + (orZero(shown) - before) / 100
                                                       * row.FieldByName(column("xz_", n)).AsFloat() * price));
    ExecutionTotalsKey.clear();
    Tb_Div->Close();
}

int TDM::SetSpaceCompletionColumn(const QString &columnName, bool clear, QStringList &reasons)
{
    TQuery &rows = *Tb_DivSp;
    const int n = spaceNumberOf(columnName);
    if (!rows.Active() || rows.IsEmpty() || n <= 0 || !rows.FindField(column("xy_", n)))
        return 0;
    const int applies = rows.FieldByName(column("xy_", n)).Index();
    const int cellField = rows.FieldByName(column("Sp_", n)).Index();
    const int inheritedField = rows.FieldByName(column("zz_", n)).Index();
    const int basisField = rows.FieldByName(column("xz_", n)).Index();
    const int ownField = rows.FieldByName(column("xx_", n)).Index();
    const int wdField = rows.FieldByName(column("WD_", n)).Index();
    const int costField = rows.FieldByName(QStringLiteral("AlutBtz")).Index();
    const int prcField = rows.FieldByName(QStringLiteral("Prc")).Index();
    const int discountField = rows.FieldByName(QStringLiteral("AhuzHan")).Index();
    const int saField = rows.FieldByName(QStringLiteral("Sa")).Index();
    const int numField = rows.FieldByName(QStringLiteral("Num")).Index();
    const QString sp = rows.FieldByName(column("kt_", n)).AsString();
    const QString pr = currentPr(), tpr = currentTpr();

    // What each applicable row asks; walked in row order, so that the rows
    // are found again by their place when the written values are shown.
    struct Cell
    {
        int row;
        QString sa;
        int num;
        double basis;
        QVariant inherited, old;
        bool hadOwn;
        bool clear = false;
        bool refused = false;
    };
    std::vector<Cell> cells;
    for (int r = 0; r < rows.RecordCount(); ++r) {
        if (orZero(rows.RowValue(r, applies)) == 0)
            continue;
        cells.push_back({r, rows.RowValue(r, saField).toString(), rows.RowValue(r, numField).toInt(),
                         orZero(rows.RowValue(r, basisField)), rows.RowValue(r, inheritedField),
                         rows.RowValue(r, cellField), orZero(rows.RowValue(r, ownField)) == 1});
    }
    if (cells.empty())
        return 0;
    int refused = 0;
    const auto refuseCell = [&](Cell &cell) {
        cell.refused = true;
        ++refused;
    };

    // The report guard: the bill's part once, the row's part per row.
    bool billRefused = false;
    try {
        checkReportBillEditable(cells.front().num);
    } catch (const NukAbort &) {
        billRefused = true;
    }
    const bool onlyApproved = GetPrValue(DB, QStringLiteral("AllowDivIfMeushar"), pr).toBool();
    bool anyPassed = false;
    const TBookmark back = rows.GetBookmark();
    rows.DisableControls();
    struct Controls
    {
        TQuery &rows;
        TBookmark at;
        ~Controls()
        {
            if (rows.BookmarkValid(at))
                rows.GotoBookmark(at);
            rows.EnableControls();
        }
    } controls{rows, back};
    for (Cell &cell : cells) {
        if (billRefused) {
            refuseCell(cell);
            continue;
        }
        rows.SetRecNo(cell.row + 1);
        try {
            checkReportRowEditable(rows, onlyApproved);
            anyPassed = true;
        } catch (const NukAbort &) {
            refuseCell(cell);
        }
    }
    if (anyPassed)
        WarnFinalBillIssued(cells.front().num);

    double percent = 0;
    if (!clear) {
        const QString text = m_ui.MatrixPercentText().trimmed();
        bool ok = false;
        percent = text.toDouble(&ok);
        if (!ok) {
            const NukError e(QStringLiteral("'%1' is not a valid floating point value").arg(text));
            for (Cell &cell : cells)
                if (!cell.refused)
                    refuseCell(cell);
            if (anyPassed)
                reasons << QString::fromUtf8(e.what());
            return refused;
        }
    }
    for (Cell &cell : cells)
        cell.clear = clear || percent == orZero(cell.inherited);

    // The quantity limit, as a single cell's write checks it, from the
    // space's control quantities and earlier reports read once.
    const int divOver100 = CurrentText(Tb_Tpr, "DivOver100Int").toInt();
    if (divOver100 != 0) {
        DbConnection &c = RequireConnection(DB);
        const auto read = [&](const QString &sql, const QVariantList &values, auto &&take) {
            QSqlQuery q = c.execPrepared(sql, values);
            while (q.next())
                take(q);
        };
        QHash<QString, QVariant> controlQuantity;
        if (IsSpaceContract(0))
            read(QStringLiteral("SELECT Sa,KamM FROM ctKam WHERE Pr=? AND Tpr=? AND Sp=? AND Num=0"), {pr, tpr, sp},
                 [&](QSqlQuery &q) { controlQuantity.insert(q.value(0).toString(), q.value(1)); });
        else
            read(QStringLiteral("SELECT Sa,KamM FROM ctKK WHERE Pr=? AND Tpr=? AND Num=0"), {pr, tpr},
                 [&](QSqlQuery &q) { controlQuantity.insert(q.value(0).toString(), q.value(1)); });
        // Only a report of quantity 0 compares the last report before the
        // bill.
        const bool anyZero = std::any_of(cells.begin(), cells.end(), [&](const Cell &cell) {
            return !cell.refused && !cell.clear && cell.basis * percent / 100 == 0;
        });
        QHash<QString, double> earlier;
        const auto takeEarlier = [&](QSqlQuery &q) { earlier.insert(q.value(0).toString(), orZero(q.value(1))); };
        if (anyZero && IsSpaceContract() && !sp.isEmpty())
            read(QStringLiteral("SELECT DISTINCT ON (Sa) Sa,Kam FROM ctDivSp WHERE Pr=? AND Tpr=? AND Sp=? AND Num<? "
                                "ORDER BY Sa,Num DESC"),
                 {pr, tpr, sp, cells.front().num}, takeEarlier);
        else if (anyZero)
            read(QStringLiteral("SELECT DISTINCT ON (Sa) Sa,Kam FROM ctDiv WHERE Pr=? AND Tpr=? AND Num<? "
                                "ORDER BY Sa,Num DESC"),
                 {pr, tpr, cells.front().num}, takeEarlier);
        QString word;
        for (Cell &cell : cells) {
            if (cell.refused || cell.clear)
                continue;
            const QVariant kamM = controlQuantity.value(cell.sa);
            const double limit = divOver100 != 1 && !IsNullValue(kamM) ? kamM.toDouble() : cell.basis;
            const double quantity = cell.basis * percent / 100;
            const bool over = quantity != 0 ? quantity > limit
                                            : earlier.contains(cell.sa) && earlier.value(cell.sa) > limit;
            if (!over)
                continue;
            if (word.isEmpty())
                word = DivOver100BasisText();
            m_ui.ShowMessage(LangText(QStringLiteral("Bigger Than ") + word + QStringLiteral(" Qty."),
                                      QStringLiteral("גדול מכמות ") + word)
                             + QStringLiteral(". חלל ") + sp + QStringLiteral(" כמות-") + QString::number(quantity));
            refuseCell(cell);
        }
    }

    // One transaction: the bill's reports of the space for these items are
    // locked and compared with what the rows read; a row whose report
    // another user changed meanwhile is refused, the others are replaced.
    QJsonArray keys;
    for (const Cell &cell : cells)
        if (!cell.refused)
            keys.append(QJsonObject{{QStringLiteral("sa"), cell.sa}, {QStringLiteral("num"), cell.num}});
    if (keys.isEmpty())
        return refused;
    DbConnection &c = RequireConnection(DB);
    DbTransaction t(c);
    QHash<QString, std::pair<QVariant, QVariant>> current;
    {
        QSqlQuery q = c.execPrepared(
            QStringLiteral("SELECT d.Sa,d.Num,d.Kam,d.BtzHelki FROM ctDivSp d INNER JOIN json_to_recordset(CAST(? AS json)) "
                           "AS x(sa text,num int) ON (d.Sa=x.sa AND d.Num=x.num) WHERE d.Pr=? AND d.Tpr=? AND d.Sp=? "
                           "FOR UPDATE OF d"),
            {QString::fromUtf8(QJsonDocument(keys).toJson(QJsonDocument::Compact)), pr, tpr, sp});
        while (q.next())
            current.insert(q.value(0).toString() + QLatin1Char('\t') + q.value(1).toString(), {q.value(2), q.value(3)});
    }
    QJsonArray written, inserted;
    for (Cell &cell : cells) {
        if (cell.refused)
            continue;
        const auto own = current.constFind(cell.sa + QLatin1Char('\t') + QString::number(cell.num));
        const bool hasOwn = own != current.constEnd();
        if (hasOwn != cell.hadOwn
            || (hasOwn && !samePercent(cellPercent(orZero(own->first), own->second, cell.basis), orZero(cell.old)))) {
            try {
                changedByAnotherUser(cell.sa, sp);
            } catch (const DbError &e) {
                reasons << QString::fromUtf8(e.what());
            }
            refuseCell(cell);
            continue;
        }
        written.append(QJsonObject{{QStringLiteral("sa"), cell.sa}, {QStringLiteral("num"), cell.num}});
        if (!cell.clear)
            inserted.append(QJsonObject{{QStringLiteral("sa"), cell.sa},
                                        {QStringLiteral("num"), cell.num},
                                        {QStringLiteral("kam"), FloatToSqlText(spaceQuantity(percent, cell.basis))}});
    }
    if (written.isEmpty())
        return refused;
    const QString writtenJson = QString::fromUtf8(QJsonDocument(written).toJson(QJsonDocument::Compact));
    // The items' kept totals are computed once after both statements, not
    // after each.
    KeepReportTotalsLater(c);
    c.execParams(QStringLiteral("DELETE FROM ctDivSp d USING json_to_recordset(CAST(? AS json)) AS x(sa text,num int) "
                                "WHERE d.Pr=? AND d.Tpr=? AND d.Sp=? AND d.Sa=x.sa AND d.Num=x.num"),
                 {writtenJson, pr, tpr, sp});
    if (!inserted.isEmpty())
        c.execParams(QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam) SELECT ?,?,x.num,x.sa,?,CAST(x.kam AS "
                                    "double precision) FROM json_to_recordset(CAST(? AS json)) AS x(sa text,num int,kam text)"),
                     {pr, tpr, sp, QString::fromUtf8(QJsonDocument(inserted).toJson(QJsonDocument::Compact))});
    KeepReportTotalsNow(c, QStringLiteral("SELECT ?,?,x.sa,?,x.num FROM json_to_recordset(CAST(? AS json)) AS x(sa text,num int)"),
                        {pr, tpr, sp, writtenJson});
    t.commit();

    // The rows show what was written, as a new build would.
    for (const Cell &cell : cells) {
        if (cell.refused)
            continue;
        rows.SetRecNo(cell.row + 1);
        const double before = orZero(rows.Fields(cellField).Value());
        const QVariant shown = cell.clear ? cell.inherited : QVariant(percent);
        rows.StoreCurrentValue(cellField, shown);
        rows.StoreCurrentValue(ownField, QVariant(cell.clear ? 0.0 : 1.0));
        rows.StoreCurrentValue(wdField, QVariant(0));
        const double price = rows.Fields(prcField).AsFloat() * (100 - rows.Fields(discountField).AsFloat()) / 100;
        rows.StoreCurrentValue(costField, QVariant(rows.Fields(costField).AsFloat()
                                                   + (orZero(shown) - before) / 100 * cell.basis * price));
    }
    ExecutionTotalsKey.clear();
    Tb_Div->Close();
    return refused;
}

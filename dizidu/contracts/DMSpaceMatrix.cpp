// TDM: the item × space matrix Tb_KamInSp of a space contract: one row per
// item, one column Sp_k per listed space, paged 100 spaces at a time; its
// rows are written back to ctKK and ctKam by the data module itself.
#include "DM.h"
#include "CellValues.h"

#include "BoqTotalSql.h"
#include "ContractsUi.h"
#include "ExecutionMatrixPages.h"
#include "PlanSettings.h"
#include "WholeExecutionMatrix.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

#include <cmath>

namespace {

constexpr int kSpacesPerPage = 100;

const TField *currentField(const TDataSet *ds, const char *name)
{
    return ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QLatin1String(name)) : nullptr;
}

QString textOf(const TDataSet *ds, const char *name)
{
    const TField *f = currentField(ds, name);
    return f ? f->AsString() : QString();
}

QVariant selectedCode(const TDataSet *ds, const char *name)
{
    const TField *f = currentField(ds, name);
    return f && !f->IsNull() ? f->Value() : QVariant();
}

QString spaceColumn(int k)
{
    return QStringLiteral("Sp_") + QString::number(k);
}


// A flag of the row for a bound parameter, as 0/1; an unset flag of a new
// row is the column's default, 0 (the flag columns hold no Null).
QVariant flagValue(const TField &f)
{
    return QVariant(!f.IsNull() && f.AsBoolean() ? 1 : 0);
}

// The error the application shows as "changed by another user".
[[noreturn]] void changedByAnotherUser(const QString &sa, const QString &sp)
{
    throw DbError(QStringLiteral("Update failed, Rows Affected: 0\rctKam Sa=") + sa + QStringLiteral(" Sp=") + sp,
                  QString());
}

const char *const kItemFields[] = {"Teur", "Ym", "Prc", "Sug", "DoSikum", "DoHit", "DoHan", "DoEikavon", "DoHaf",
                                   "DoMik", "Mash", "MashFac", "Rem", "Div_First", "Div_Last", "Div_Other",
                                   "IsMeushar", "TprLeHiyuv"};

// Marks the BoQ total carried from a matrix row's write to its after-post.
const QString kMatrixShareMark = QStringLiteral("matrix row|");

bool isFlag(const QString &name)
{
    return name.startsWith(QLatin1String("Do")) || name == QLatin1String("IsMeushar");
}

} // namespace

// ---------------------------------------------------------------- building

QString TDM::kamInSpConditions(QVariant &sug, QVariant &degem, QVariant &sp)
{
    QString c = QStringLiteral("a.Num=0");
    AddCondition(c, QStringLiteral("a.Pr=") + SqlQuoted(textOf(Tb_Tpr, "Pr")));
    AddCondition(c, QStringLiteral("a.Tpr=") + SqlQuoted(textOf(Tb_Tpr, "Tpr")));
    LevelsFilter(c);
    sug = selectedCode(Tb_SugSpWA, "Sug");
    degem = selectedCode(Tb_DegemSpWA, "Degem");
    sp = selectedCode(Tb_SpWA, "Sp");
    if (sug.isValid())
        AddCondition(c, QStringLiteral("c.Sug=") + QString::number(sug.toLongLong()));
    if (degem.isValid())
        AddCondition(c, QStringLiteral("c.Degem=") + QString::number(degem.toLongLong()));
    if (sp.isValid())
        AddCondition(c, QStringLiteral("c.Sp=") + SqlQuoted(sp.toString()));
    return c;
}

int TDM::kamInSpItemsPerPage()
{
    // Unpaged (the whole matrix) every item is built; so too when the user
    // sorted the grid by a column: its order runs over every item, not a
    // page's.
    if (!KamInSpPaged || TWholeExecutionMatrix::IsOn(*this, TItemMatrix::Boq)
        || TExecutionMatrixPages::SortedByUser(*this, TItemMatrix::Boq))
        return 0;
    return std::max(0, m_ui.MatrixItemPageSize(TItemMatrix::Boq));
}

bool TDM::kamInSpItemListKept(const QString &itemsKey, int itemsPerPage)
{
    return itemsPerPage > 0 && KamInSpItemPage >= 0 && KamInSpCondition.startsWith(itemsKey)
           && TempTableExists(DB, QStringLiteral("TmpKamInSpItems"));
}

void TDM::OpenKamInSp(bool paged)
{
    KamInSpPaged = paged;
    QVariant sug, degem, sp;
    const QString c = kamInSpConditions(sug, degem, sp);

    // The pages (of spaces and of items) are part of what was built: a page
    // change rebuilds.
    const int page = paged ? m_ui.SpacePagePosition() : -1;
    const int itemsPerPage = kamInSpItemsPerPage();
    int itemPage = itemsPerPage > 0 ? m_ui.MatrixItemPagePosition(TItemMatrix::Boq) : -1;
    // The list of items depends on the conditions alone: a move to another
    // page of items (or of spaces) under the same conditions keeps it.
    const QString itemsKey = c + QStringLiteral("|items|");
    const bool itemListKept = kamInSpItemListKept(itemsKey, itemsPerPage);
    // Back from another view the matrix shows the page of the item that
    // view stood on, once: later moves between pages stay where asked.
    const bool returning = itemsPerPage > 0 && !ReturnToSa.isEmpty() && ReturnToSa != KamInSpReturnedTo;
    if (itemListKept && returning && itemPage == KamInSpItemPage) {
        const qint64 n = SelectInteger(DB, QStringLiteral("SELECT COALESCE(MAX(Num),0) AS Result FROM "
                                                          "TmpKamInSpItems WHERE Sa=")
                                               + SqlQuoted(ReturnToSa));
        if (n > 0) {
            itemPage = int((n - 1) / itemsPerPage);
            m_ui.SetMatrixItemPagePosition(itemPage, TItemMatrix::Boq);
        }
        KamInSpReturnedTo = ReturnToSa;
    }
    const QString key = itemsKey + QString::number(page) + QStringLiteral("|") + QString::number(itemPage);
    if (key == KamInSpCondition && Tb_KamInSp->Active()) {
        RestoreItemPosition(*Tb_KamInSp);
        return;
    }

    // Closed without its close handler, so the page is kept.
    {
        const auto beforeClose = std::move(Tb_KamInSp->BeforeClose);
        Tb_KamInSp->BeforeClose = nullptr;
        struct Back {
            TNukTable *t;
            TDataSet::Event e;
            ~Back() { t->BeforeClose = std::move(e); }
        } back{Tb_KamInSp, beforeClose};
        Tb_KamInSp->Close();
    }

    // A build of its own shows the items in their codes' order, which the
    // pages follow; a title sort of the grid builds through the same
    // handler in the order asked.
    Tb_KamInSp->Descending = false;
    Tb_KamInSp->SetIndexFieldNames(QStringLiteral("Pr;Tpr;Sa"));
    {
        const ItemsBySpacePlan plan(RequireConnection(DB));
        Tb_KamInSp->Open();
    }
    RestoreItemPosition(*Tb_KamInSp);
}

void TDM::Tb_KamInSpBeforeOpen(TDataSet &)
{
    const QString pr = textOf(Tb_Tpr, "Pr");
    const QString tpr = textOf(Tb_Tpr, "Tpr");
    QVariant sug, degem, sp;
    const QString c = kamInSpConditions(sug, degem, sp);
    const bool paged = KamInSpPaged;
    const int page = paged ? m_ui.SpacePagePosition() : -1;
    const bool whole = TWholeExecutionMatrix::IsOn(*this, TItemMatrix::Boq);
    const int itemsPerPage = kamInSpItemsPerPage();
    int itemPage = itemsPerPage > 0 ? m_ui.MatrixItemPagePosition(TItemMatrix::Boq) : -1;
    const QString itemsKey = c + QStringLiteral("|items|");
    const bool itemListKept = kamInSpItemListKept(itemsKey, itemsPerPage);
    const bool returning = itemsPerPage > 0 && !ReturnToSa.isEmpty() && ReturnToSa != KamInSpReturnedTo;

    QStringList sql;
    QString first = QStringLiteral(
        "SELECT a.Pr as Pr,a.Tpr as Tpr,0 as Num,s.Teur as LookSug,a.Sa as Sa,a.Teur as Teur,a.Ym as Ym,"
        "d.Teur as LookYm,a.Prc as Prc,a.Sug as Sug,a.Mash as Mash,a.MashFac as MashFac,");
    first += SqlLookMash() + QStringLiteral(",a.Rem as Rem");
    for (const char *flag : {"IsMeushar", "DoSikum", "DoHit", "DoHan", "DoEikavon", "DoHaf", "DoMik"})
        first += QLatin1Char(',') + SqlMaxBit(QStringLiteral("a.") + QLatin1String(flag)) + QStringLiteral(" as ")
                 + QLatin1String(flag);
    // The quantities and amounts come summed per item from the inner part
    // (k), which joins the spaces and applies the filters; the item's own
    // columns and lookups are grouped over one row per item instead of one
    // per item and space. The sums are the same: an item's row of k stands
    // for all its space rows, in every group they fell into.
    // Without a filter on spaces every space of an item counts: its totals
    // are the ones the database keeps (t, KeptItemTotals.h), and the inner
    // part only spreads the spaces of the page into their columns.
    const bool kept = !sug.isValid() && !degem.isValid() && !sp.isValid();
    const QString sums = kept ? QStringLiteral("t") : QStringLiteral("k");
    first += QStringLiteral(",SUM(%1.Kam) as Kam,SUM(%1.KamM) as KamM,CAST(Null as smallint) as KamM_IsSofi,"
                            "SUM(%1.Shk) as Shk,MAX(").arg(sums) + SqlDiscountPct(QStringLiteral("a"))
             + QStringLiteral(") as AhuzHan,MAX(") + SqlPriceAfterDiscount(QStringLiteral("a.Prc"))
             + QStringLiteral(") as PrcAfterHan,MAX(a.Div_First) as Div_First,MAX(a.Div_Last) as Div_Last,"
                              "MAX(a.Div_Other) as Div_Other,MAX(a.TprLeHiyuv) as TprLeHiyuv,MAX(")
             + SqlContractCaption() + QStringLiteral(") as TeurTprLeHiyuv");
    sql << first;

    // The spaces in column order. The list is rebuilt on every build, so the
    // matrix's own SELECT is sent unprepared: a plan kept for the old temp
    // table would not fit the new one.
    CreateTempTable(DB, QStringLiteral("#TmpSpKKList"),
                    QStringLiteral("Num int GENERATED BY DEFAULT AS IDENTITY,Sp varchar(10),Teur varchar(50)"),
                    QStringLiteral("Num"));
    QString list = QStringLiteral("INSERT INTO TmpSpKKList (Sp,Teur) SELECT a.Sp,a.Teur FROM tkzSp a "
                                  "LEFT OUTER JOIN ctDispSp b ON (a.Pr=b.Pr AND a.Sp=b.Sp AND b.Tpr=")
                   + SqlQuoted(tpr) + QStringLiteral(") WHERE a.Pr=") + SqlQuoted(pr)
                   + QStringLiteral(" AND b.Pr IS NULL");
    if (sug.isValid())
        list += QStringLiteral(" AND a.Sug=") + QString::number(sug.toLongLong());
    if (degem.isValid())
        list += QStringLiteral(" AND a.Degem=") + QString::number(degem.toLongLong());
    if (sp.isValid())
        list += QStringLiteral(" AND a.Sp=") + SqlQuoted(sp.toString());
    list += QStringLiteral(" ORDER BY a.Sp");
    ExecSql(DB, list);
    if (!sug.isValid() && !degem.isValid() && !sp.isValid()) {
        // Spaces that hold quantities of the contract but are gone from the
        // project's list (or hidden from the contract) still show.
        ExecSql(DB, QStringLiteral("INSERT INTO TmpSpKKList (Sp,Teur) SELECT x.Sp,") + SqlQuoted(LangText("<Deleted>", "<מחוק>"))
                        + QStringLiteral(" FROM (SELECT DISTINCT a.Sp FROM ctKam a LEFT OUTER JOIN TmpSpKKList b "
                                         "ON (a.Sp=b.Sp) WHERE b.Sp IS NULL AND a.Pr=")
                        + SqlQuoted(pr) + QStringLiteral(" AND a.Tpr=") + SqlQuoted(tpr)
                        + QStringLiteral(" AND a.Num=0 ORDER BY a.Sp) x ORDER BY x.Sp"));
    }

    const qint64 count = SelectInteger(DB, QStringLiteral("SELECT MAX(Num) AS Result FROM TmpSpKKList"));
    const bool pagesShown = count >= kSpacesPerPage + 1;
    int position = 0;
    if (!pagesShown) {
        m_ui.ShowSpacePages(false, 0);
    } else {
        m_ui.ShowSpacePages(true, int(count / kSpacesPerPage));
        position = m_ui.SpacePagePosition();
    }
    KamInSpPage = position;

    Tb_SpList->Close();
    QStringList listSql{QStringLiteral("SELECT * FROM TmpSpKKList")};
    if (pagesShown && paged) {
        // Page p holds the spaces numbered 100p to 100(p+1): the space at a
        // boundary shows on both neighbouring pages.
        listSql << QStringLiteral("WHERE Num>= ") + QString::number(position * kSpacesPerPage)
                       + QStringLiteral(" AND Num<= ") + QString::number((position + 1) * kSpacesPerPage);
    }
    listSql << QStringLiteral("ORDER BY Sp");
    Tb_SpList->SQL.Assign(listSql);
    Tb_SpList->Open();

    // Pages of items: the items the conditions pass, numbered in code
    // order, give the count of all and the page's items; only those are
    // built. An item passes on its own row unless the spaces are filtered:
    // then with any one of its space rows the filter passes.
    QString pageItems;
    KamInSpItemPage = -1;
    if (itemsPerPage > 0 && !itemListKept) {
        CreateTempTable(DB, QStringLiteral("TmpKamInSpItems"), QStringLiteral("Num int,Sa varchar(15)"),
                        QStringLiteral("Num"));
        QStringList items{QStringLiteral("INSERT INTO TmpKamInSpItems (Num,Sa)"),
                          QStringLiteral("SELECT row_number() OVER (ORDER BY a.Sa),a.Sa FROM"),
                          QStringLiteral("  ctKK a")};
        AddDiscountJoins(items, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
        if (kept)
            items << QStringLiteral("WHERE ") + c;
        else
            items << QStringLiteral("WHERE a.Num=0 AND a.Pr=") + SqlQuoted(pr) + QStringLiteral(" AND a.Tpr=") + SqlQuoted(tpr)
                  << QStringLiteral("AND EXISTS (SELECT 1 FROM ctKam b LEFT OUTER JOIN tkzSp c ON (a.Pr=c.Pr AND c.Sp=b.Sp)")
                  << QStringLiteral("  WHERE b.Pr=a.Pr AND b.Tpr=a.Tpr AND b.Num=a.Num AND b.Sa=a.Sa AND ") + c
                         + QLatin1Char(')');
        ExecSql(DB, items.join(QLatin1Char('\n')));
        ExecSql(DB, QStringLiteral("ANALYZE TmpKamInSpItems"));
        if (returning) {
            const qint64 n = SelectInteger(DB, QStringLiteral("SELECT COALESCE(MAX(Num),0) AS Result FROM "
                                                              "TmpKamInSpItems WHERE Sa=")
                                                   + SqlQuoted(ReturnToSa));
            if (n > 0)
                itemPage = int((n - 1) / itemsPerPage);
        }
    }
    if (itemsPerPage > 0) {
        const int itemCount = int(SelectInteger(DB, QStringLiteral("SELECT COUNT(*) AS Result FROM TmpKamInSpItems")));
        const int lastPage = itemCount > 0 ? (itemCount - 1) / itemsPerPage : 0;
        KamInSpItemPage = qBound(0, itemPage, lastPage);
        if (returning)
            KamInSpReturnedTo = ReturnToSa;
        m_ui.ShowMatrixItemPages(itemCount, KamInSpItemPage, TItemMatrix::Boq);
        pageItems = QStringLiteral(" AND a.Sa IN (SELECT Sa FROM TmpKamInSpItems WHERE Num>")
                    + QString::number(KamInSpItemPage * itemsPerPage) + QStringLiteral(" AND Num<=")
                    + QString::number((KamInSpItemPage + 1) * itemsPerPage) + QLatin1Char(')');
    } else if (paged && !whole) {
        m_ui.ShowMatrixItemPages(0, 0, TItemMatrix::Boq);
    }

    QStringList inner{QStringLiteral("  (SELECT a.Pr,a.Tpr,a.Num,a.Sa,SUM(b.Kam) as Kam,SUM(COALESCE(b.KamM,b.Kam)) as "
                                     "KamM,SUM(")
                      + SqlAmount(QStringLiteral("b.Kam"), QStringLiteral("a.Prc"))
                      + QStringLiteral("*CAST(a.DoSikum as int)) as Shk")};
    if (kept)
        inner = QStringList{QStringLiteral("  (SELECT a.Pr,a.Tpr,a.Num,a.Sa")};
    QStringList pageSpaces;
    int k = 0;
    for (Tb_SpList->First(); !Tb_SpList->Eof(); Tb_SpList->Next()) {
        ++k;
        pageSpaces << SqlQuoted(Tb_SpList->FieldByName(QStringLiteral("Sp")).AsString());
        inner << QStringLiteral("  ,SUM(CASE WHEN b.Sp=") + SqlQuoted(Tb_SpList->FieldByName(QStringLiteral("Sp")).AsString())
                     + QStringLiteral(" THEN b.Kam ELSE Null END) as ") + spaceColumn(k);
        sql << QStringLiteral(",SUM(k.") + spaceColumn(k) + QStringLiteral(") as ") + spaceColumn(k);
    }
    // The item's discount levels on its own row, then its space rows (read
    // in this order: ItemsBySpacePlan).
    inner << QStringLiteral("  FROM") << QStringLiteral("  ctKK a");
    AddDiscountJoins(inner, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
    inner << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  ctKam b")
          << QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num AND a.Sa=b.Sa")
                 + (kept ? QStringLiteral(" AND b.Num=0 AND b.Pr=") + SqlQuoted(pr) + QStringLiteral(" AND b.Tpr=")
                               + SqlQuoted(tpr)
                         : QString())
                 + (kept && pagesShown && paged && !pageSpaces.isEmpty()
                        ? QStringLiteral(" AND b.Sp IN (") + pageSpaces.join(QLatin1Char(',')) + QLatin1Char(')')
                        : QString())
                 + QLatin1Char(')')
          << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  tkzSp c") << QStringLiteral("ON (a.Pr=c.Pr AND c.Sp=b.Sp)");
    inner << QStringLiteral("WHERE ") + c + pageItems << QStringLiteral("GROUP BY a.Pr,a.Tpr,a.Num,a.Sa) k");
    sql << QStringLiteral("FROM") << QStringLiteral("  ctKK a") << QStringLiteral("INNER JOIN");
    sql += inner;
    sql << QStringLiteral("ON (a.Pr=k.Pr AND a.Tpr=k.Tpr AND a.Num=k.Num AND a.Sa=k.Sa)")
        << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  YmMasad d") << QStringLiteral("ON (a.Ym=d.Ym)");
    if (kept)
        sql << QStringLiteral("LEFT OUTER JOIN ctKKTot t ON (a.Pr=t.Pr AND a.Tpr=t.Tpr AND a.Num=t.Num AND a.Sa=t.Sa AND "
                              "t.Num=0 AND t.Pr=")
                   + SqlQuoted(pr) + QStringLiteral(" AND t.Tpr=") + SqlQuoted(tpr) + QLatin1Char(')');
    sql
        << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  ctSugSa s")
        << QStringLiteral("ON (a.Sug=s.Sug AND s.LengCode=") + QString::number(LangCode()) + QStringLiteral(")")
        << QStringLiteral("LEFT OUTER JOIN");
    AddMashJoin(sql);
    AddDiscountJoins(sql, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
    // The contract's key outside the grouped part as well: the planner does
    // not carry it out of there, and would read every contract's items.
    QString contract = QStringLiteral("a.Num=0");
    AddCondition(contract, QStringLiteral("a.Pr=") + SqlQuoted(pr));
    AddCondition(contract, QStringLiteral("a.Tpr=") + SqlQuoted(tpr));
    sql << QStringLiteral("WHERE ") + contract + pageItems
        << QStringLiteral("GROUP BY a.Pr,a.Tpr,a.Sa,a.Teur,a.Ym,a.Prc,a.Sug,a.Mash,a.MashFac,a.Rem,d.Teur,s.Teur,m.Teur")
               + SqlMashExtra()
        << QString();
    Tb_KamInSp->SQL.BeginUpdate();
    Tb_KamInSp->OrederByLineNum = int(sql.size()) - 1;
    Tb_KamInSp->SQL.Assign(sql);
    Tb_KamInSp->SQL.EndUpdate();
    Tb_KamInSp->UnUpdatebleFields.clear();
    // The order stays the one asked (written into the new text).
    Tb_KamInSp->SetTableNameForOrderBy(QStringLiteral("-1"));
    KamInSpCondition = itemsKey + QString::number(page) + QStringLiteral("|") + QString::number(KamInSpItemPage);
}

void TDM::Tb_KamInSpBeforeClose(TDataSet &)
{
    TExecutionMatrixPages::Closing(*this, TItemMatrix::Boq);
    KamInSpReturnedTo.clear();
    KamInSpCondition.clear();
}

// ---------------------------------------------------------------- field set-up

void TDM::Tb_KamInSpAfterOpen(TDataSet &dataSet)
{
    dataSet.DisableControls();
    struct Enable {
        TDataSet &d;
        ~Enable() { d.EnableControls(); }
    } enable{dataSet};
    for (int i = 0; i < dataSet.FieldCount(); ++i)
        dataSet.Fields(i).ReadOnly = false;
    const auto field = [&](const char *name) { return dataSet.FindField(QLatin1String(name)); };
    for (const char *name : {"Shk", "AhuzHan", "Kam", "KamM", "KamM_IsSofi"}) {
        if (TField *f = field(name))
            f->ReadOnly = true;
    }
    for (const char *name : {"Pr", "Tpr", "Num", "Ym", "KamM", "PrcAfterHan", "KamM_IsSofi", "Mash", "MashFac",
                             "LookMash", "Sug", "IsMeushar", "DoSikum", "DoHit", "DoHan", "DoEikavon", "DoHaf",
                             "DoMik", "Rem", "Div_First", "Div_Last", "Div_Other", "AhuzHan", "TprLeHiyuv",
                             "TeurTprLeHiyuv"}) {
        if (TField *f = field(name))
            f->Visible = false;
    }
    // Required, and named as its column shows it when it is missing.
    if (TField *f = field("Ym")) {
        f->Required = true;
        f->DisplayLabel = LangText("Unit", "י\"מ");
    }
    struct Label {
        const char *name, *english, *hebrew;
        int width;
    };
    static const Label labels[] = {
        {"LookSug", "Type", "סוג", 7}, {"Sa", "Item", "סעיף", 12},   {"Teur", "Description", "תאור", 30},
        {"LookYm", "Unit", "י\"מ", 5}, {"Kam", "Quantity", "כמות", 0}, {"Prc", "Price", "מחיר", 0},
        {"Shk", "Total", "סה\"כ", 0},
    };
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
        f->OnValidate = [this](TField &s) { Tb_KKSaValidate(s); };
    }
    // A quantity shows and is typed as the item's (a "%" unit in percent).
    const auto quantityText = [this](TField &f) {
        f.OnGetText = [this](TField &s, QString &t, bool d) { Tb_KKKamGetText(s, t, d); };
        f.OnSetText = [this](TField &s, const QString &t) { Tb_KKKamSetText(s, t); };
    };
    int k = 0;
    QStringList captions{LangText("Item", "סעיף"), LangText("Unit", "מחיר"), LangText("Total", "סה\"כ")};
    QString positions = QStringLiteral("0;4;5;7");
    for (Tb_SpList->First(); !Tb_SpList->Eof(); Tb_SpList->Next()) {
        ++k;
        TField *f = dataSet.FindField(spaceColumn(k));
        if (!f)
            continue;
        f->DisplayLabel = Tb_SpList->FieldByName(QStringLiteral("Teur")).AsString().left(15);
        f->ReadOnly = false;
        // Typed as shown: a cell of a "%" item holds the fraction, as the
        // item's space rows do.
        quantityText(*f);
        captions << Tb_SpList->FieldByName(QStringLiteral("Sp")).AsString();
        positions += QLatin1Char(';') + QString::number(7 + k);
    }
    if (TField *f = field("Ym"))
        f->OnChange = [this](TField &s) { Tb_KamInSpYmChange(s); };
    if (TField *f = field("Sug")) {
        f->OnChange = [this](TField &s) { Tb_KamInSpSugChange(s); };
        f->OnValidate = [this](TField &s) { Tb_KKSugValidate(s); };
    }
    if (TField *f = field("Mash"))
        f->OnChange = [this](TField &s) { Tb_KamInSpMashChange(s); };
    if (TField *f = field("Sa"))
        f->OnChange = [this](TField &s) { Tb_KKSaChange(s); };
    for (const char *name : {"Kam", "Prc", "DoSikum", "DoHan"})
        if (TField *f = field(name))
            f->OnChange = [this](TField &s) { Tb_KKKamChange(s); };
    if (TField *f = field("TprLeHiyuv"))
        f->OnChange = [this](TField &s) { Tb_KKTprLeHiyuvChange(s); };
    for (const char *name : {"Kam", "KamM"})
        if (TField *f = field(name))
            quantityText(*f);
    if (TField *f = field("Prc")) {
        f->OnValidate = [this](TField &s) { Tb_KKPrcValidate(s); };
        f->DisplayFormat = PriceFormat();
    }
    if (TField *f = field("Shk"))
        f->DisplayFormat = AmountFormat();
    if (captions != KamInSpCaptions) {
        m_ui.BuildMatrixHeader(captions, positions);
        KamInSpCaptions = captions;
    }
    m_ui.SetUpMatrixGrid(dataSet);
}

// ---------------------------------------------------------------- editing rules

void TDM::Tb_KamInSpBeforeInsert(TDataSet &dataSet)
{
    RedirectInsertToNewSaWizard();
    if (Tb_Tpr->Active() && !Tb_Tpr->IsEmpty())
        Tb_KKTprValidate(Tb_Tpr->FieldByName(QStringLiteral("Tpr")));
    else
        refuse(QStringLiteral("Please Select A Contract."), QStringLiteral("לא נבחר תת פרויקט."));
    for (const char *name : {"Sa", "Teur", "Ym", "LookYm"}) {
        if (TField *f = dataSet.FindField(QLatin1String(name)))
            f->ReadOnly = false;
    }
    // The new item is typed from its code, as in the regular view.
    m_ui.SelectItemsGridFirstColumn();
}

void TDM::Tb_KamInSpBeforeEdit(TDataSet &dataSet)
{
    Tb_KKBeforeEdit(dataSet);
}

void TDM::Tb_KamInSpAfterEdit(TDataSet &dataSet)
{
    if (TField *f = dataSet.FindField(QStringLiteral("Sa")))
        f->ReadOnly = true;
    LockSettledItemFields(dataSet);
}

void TDM::Tb_KamInSpYmChange(TField &sender)
{
    TDataSet *ds = sender.DataSet();
    TField *look = ds->FindField(QStringLiteral("LookYm"));
    if (!look)
        return;
    const QVariant teur = sender.IsNull() || !Tb_Ym->Active()
                              ? QVariant()
                              : Tb_Ym->Lookup(QStringLiteral("Ym"), sender.Value(), QStringLiteral("Teur"));
    look->SetValue(teur);
}

void TDM::Tb_KamInSpMashChange(TField &sender)
{
    TDataSet *ds = sender.DataSet();
    if (TField *look = ds->FindField(QStringLiteral("LookMash"))) {
        if (sender.IsNull()) {
            look->Clear();
        } else {
            // The resource's description and unit as the matrix's own
            // SELECT shows them.
            QStringList sql{QStringLiteral("SELECT ") + SqlLookMash()
                                + QStringLiteral(" FROM (SELECT CAST(:Mash AS varchar(6)) AS Mash,"
                                                 "CAST(:Pr AS varchar(10)) AS Pr) a"),
                            QStringLiteral("LEFT OUTER JOIN")};
            AddMashJoin(sql);
            auto q = NewSpeedQuery(DB);
            q->SQL = sql;
            q->ParamByName(QStringLiteral("Mash")).SetAsString(sender.AsString());
            q->ParamByName(QStringLiteral("Pr")).SetAsString(textOf(Tb_Tpr, "Pr"));
            q->Open();
            look->SetValue(q->FieldByName(QStringLiteral("LookMash")).Value());
        }
    }
    Tb_KKMashChange(sender);
}

void TDM::Tb_KamInSpSugChange(TField &sender)
{
    ApplyItemDefaults(*sender.DataSet());
    if (TField *look = sender.DataSet()->FindField(QStringLiteral("LookSug")))
        look->SetValue(sender.IsNull() ? QVariant() : QVariant(ItemKindCaption(int(sender.AsInteger()))));
}

void TDM::Tb_KamInSpBeforePost(TDataSet &dataSet)
{
    auto &row = static_cast<TQuery &>(dataSet);
    if (IsRegularItem(row) && !IsContractOpen())
        refuse(QStringLiteral("You Can Not Define A Regular Item For Contract In Status Approved Or Signed."),
               QStringLiteral("לא ניתן להגדיר סעיף רגיל לחוזה בסטטוס מאושר או חתום."));
    // A duplicate code is refused by the key of ctKK when the row is written.
    const bool editing = row.State() == TDataSetState::dsEdit;
    const QString sa = row.FieldByName(QStringLiteral("Sa")).AsString();
    double sum = 0;
    int k = 0;
    for (Tb_SpList->First(); !Tb_SpList->Eof(); Tb_SpList->Next()) {
        ++k;
        const TField *cell = row.FindField(spaceColumn(k));
        if (!cell)
            continue;
        sum += cell->IsNull() ? 0.0 : cell->AsFloat();
        if (!editing || SameNumber(cell->Value(), cell->OldValue()))
            continue;
        const QString sp = Tb_SpList->FieldByName(QStringLiteral("Sp")).AsString();
        if (IsBelowReportedQuantity(sa, sp, int(row.FieldByName(QStringLiteral("Num")).AsInteger()), true, std::nullopt,
                                    IsItemKamMNull(sa, sp), GetItemKamM(sa, sp), cell->AsFloat())) {
            m_ui.ShowMessage(LangText(QStringLiteral("There Is A Completion Report Bigger Than ") + DivOver100BasisText()
                                          + QStringLiteral(" Qty. In Space -")
                                          + Tb_SpList->FieldByName(QStringLiteral("Teur")).AsString(),
                                      QStringLiteral("קיים דיווח הגדול מהכמות ") + DivOver100BasisText()
                                          + QStringLiteral(" בחלל ")
                                          + Tb_SpList->FieldByName(QStringLiteral("Teur")).AsString()));
            throw NukAbort();
        }
    }
    TField &kam = row.FieldByName(QStringLiteral("Kam"));
    kam.ReadOnly = false;
    kam.SetAsFloat(sum);
    kam.ReadOnly = true;
    // Written before the row leaves its edit: a failed write leaves the row
    // in edit with what the user typed.
    writeKamInSpRow(row);
}

void TDM::writeKamInSpRow(TQuery &row)
{
    DbConnection &c = *DB->Connection;
    const QString pr = textOf(Tb_Tpr, "Pr");
    const QString tpr = textOf(Tb_Tpr, "Tpr");
    const bool inserting = row.State() == TDataSetState::dsInsert;
    const QString sa = row.FieldByName(QStringLiteral("Sa")).AsString();
    const auto value = [&](const char *name) -> QVariant {
        const TField &f = row.FieldByName(QLatin1String(name));
        if (isFlag(QLatin1String(name)))
            return flagValue(f);
        // An empty text is stored as Null, as the post of any row does.
        if (f.IsNull() || (f.DataType() == TFieldType::ftString && f.AsString().isEmpty()))
            return QVariant();
        return f.Value();
    };

    // The row's share of the BoQ total shown, read before and after the
    // write: a total that was current stays current by the difference,
    // instead of being summed again over the whole contract after the post.
    const QString totalsCondition = kkCondition(true);
    const bool totalCurrent = KKTotalsKey == totalsCondition;
    const auto rowShare = [&]() -> std::pair<double, double> {
        auto q = NewSpeedQuery(DB);
        q->SQL = BoqTotalSql(*this, totalsCondition + QStringLiteral(" AND a.Sa=") + SqlQuoted(sa), true);
        q->Open();
        return {q->FieldByName(QStringLiteral("Shk")).AsFloat(), q->FieldByName(QStringLiteral("Shk_Ragil")).AsFloat()};
    };
    KKOpenTotalsKey.clear();

    DbTransaction t(c);
    const auto before = totalCurrent ? rowShare() : std::pair<double, double>{};
    if (inserting) {
        QVariantList values{pr, tpr, sa};
        QString columns = QStringLiteral("Pr,Tpr,Num,Sa,Kam");
        QString marks = QStringLiteral("?,?,0,?,0");
        for (const char *name : kItemFields) {
            columns += QLatin1Char(',') + QLatin1String(name);
            marks += QStringLiteral(",?");
            values << value(name);
        }
        try {
            c.execParams(QStringLiteral("INSERT INTO ctKK (") + columns + QStringLiteral(") VALUES (") + marks
                             + QLatin1Char(')'),
                         values);
        } catch (const DbError &e) {
            if (e.sqlState() != QLatin1String("23505"))
                throw;
            refuse(QStringLiteral("Item already exist."), QStringLiteral("קיים סעיף עם קוד זהה."));
        }
        CheckItemCodeUnique(pr, tpr, sa);
    } else {
        // The item's own fields are written only when one of them changed, so
        // an edit of quantities leaves another user's description alone.
        bool changed = false;
        for (const char *name : kItemFields) {
            const TField &f = row.FieldByName(QLatin1String(name));
            if (FieldCompareText(f, f.Value()) != FieldCompareText(f, f.OldValue()))
                changed = true;
        }
        if (changed) {
            QString set;
            QVariantList values;
            for (const char *name : kItemFields) {
                set += (set.isEmpty() ? QString() : QStringLiteral(",")) + QLatin1String(name) + QStringLiteral("=?");
                values << value(name);
            }
            values << pr << tpr << sa;
            c.execParams(QStringLiteral("UPDATE ctKK SET ") + set
                             + QStringLiteral(" WHERE Pr=? AND Tpr=? AND Sa=? AND Num=0"),
                         values);
        }
    }

    // Only the cells the user changed are written, each on condition that
    // it still holds what this row read: a cell another user changed
    // meanwhile is not overwritten.
    int k = 0;
    for (Tb_SpList->First(); !Tb_SpList->Eof(); Tb_SpList->Next()) {
        ++k;
        const TField *cell = row.FindField(spaceColumn(k));
        if (!cell)
            continue;
        const QVariant now = cell->Value();
        const QVariant before = inserting ? QVariant() : cell->OldValue();
        if (SameNumber(now, before))
            continue;
        const QString sp = Tb_SpList->FieldByName(QStringLiteral("Sp")).AsString();
        if (IsNullValue(now)) {
            const auto r = c.execParams(QStringLiteral("DELETE FROM ctKam WHERE Pr=? AND Tpr=? AND Sa=? AND Sp=? AND "
                                                       "Num=0 AND Kam=CAST(? AS double precision)"),
                                        {pr, tpr, sa, sp, FloatToSqlText(before.toDouble())});
            if (r.rowsAffected == 0)
                changedByAnotherUser(sa, sp);
        } else if (IsNullValue(before)) {
            try {
                c.execParams(QStringLiteral("INSERT INTO ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES (?,?,0,?,?,"
                                            "CAST(? AS double precision))"),
                             {pr, tpr, sa, sp, FloatToSqlText(now.toDouble())});
            } catch (const DbError &e) {
                if (e.sqlState() != QLatin1String("23505"))
                    throw;
                changedByAnotherUser(sa, sp);
            }
        } else {
            const auto r = c.execParams(QStringLiteral("UPDATE ctKam SET Kam=CAST(? AS double precision) WHERE Pr=? "
                                                       "AND Tpr=? AND Sa=? AND Sp=? AND Num=0 AND "
                                                       "Kam=CAST(? AS double precision)"),
                                        {FloatToSqlText(now.toDouble()), pr, tpr, sa, sp,
                                         FloatToSqlText(before.toDouble())});
            if (r.rowsAffected == 0)
                changedByAnotherUser(sa, sp);
        }
    }
    // The item's quantity counts every space, those of other pages and those
    // the filters leave out included.
    c.execParams(QStringLiteral("UPDATE ctKK SET Kam=COALESCE((SELECT SUM(Kam) FROM ctKam WHERE Pr=? AND Tpr=? AND "
                                "Sa=? AND Num=0),0) WHERE Pr=? AND Tpr=? AND Sa=? AND Num=0"),
                 {pr, tpr, sa, pr, tpr, sa});
    CheckItemSignAndApproval(row);
    const auto after = totalCurrent ? rowShare() : std::pair<double, double>{};
    t.commit();
    // A new item is in none of the pages of items listed: the next build
    // lists them again.
    if (inserting && KamInSpItemPage >= 0)
        KamInSpCondition.clear();
    if (totalCurrent) {
        // Taken by the total shown after the post (marked apart from the
        // items view's own totals until then).
        KKOpenTotal = KKTotal + after.first - before.first;
        KKOpenRegularTotal = KKRegularTotal + after.second - before.second;
        KKOpenTotalsKey = kMatrixShareMark + totalsCondition;
    }
}

void TDM::Tb_KamInSpAfterPost(TDataSet &dataSet)
{
    const QString carried =
        KKOpenTotalsKey.startsWith(kMatrixShareMark) ? KKOpenTotalsKey.mid(kMatrixShareMark.size()) : QString();
    for (TQuery *q : {static_cast<TQuery *>(Tb_KK), static_cast<TQuery *>(Tb_Div), static_cast<TQuery *>(Tb_DivSp),
                      static_cast<TQuery *>(Tb_pcPrc), static_cast<TQuery *>(Tb_pcHashvaa)})
        q->Close();
    KKOpenTotalsKey = carried;
    if (CostRequestPending) {
        CostRequestPending = false;
        SendCostUpdateRequest(dataSet);
    }
    // A space that just got its first quantity joins the space filter's list.
    if (Tb_SpWA->Active()) {
        const QVariant sp = selectedCode(Tb_SpWA, "Sp");
        Tb_SpWA->Close();
        Tb_SpWA->Open();
        Tb_SpWA->Locate(QStringLiteral("Sp"), sp);
    }
    ItemsWritten();
    BprazTotalsKey.clear();
    ShowKKTotal();
    // An item typed here gets its building, chapter and sub-chapter rows as
    // one typed in the item list does.
    CreatePakalForItem(dataSet.FieldByName(QStringLiteral("Sa")).AsString());
    TotalsStale = true;
    BprazStale = true;
    AskRecalcAfterMashChange(dataSet.FieldByName(QStringLiteral("Mash")).AsString());
}

void TDM::Tb_KamInSpBeforeDelete(TDataSet &dataSet)
{
    Tb_KKBeforeDelete(dataSet);
    DbConnection &c = *DB->Connection;
    const QString pr = textOf(Tb_Tpr, "Pr");
    const QString tpr = textOf(Tb_Tpr, "Tpr");
    const QString sa = dataSet.FieldByName(QStringLiteral("Sa")).AsString();
    DbTransaction t(c);
    c.execParams(QStringLiteral("DELETE FROM ctKam WHERE Pr=? AND Tpr=? AND Sa=? AND Num=0"), {pr, tpr, sa});
    c.execParams(QStringLiteral("DELETE FROM ctKK WHERE Pr=? AND Tpr=? AND Sa=? AND Num=0"), {pr, tpr, sa});
    t.commit();
}

void TDM::Tb_KamInSpAfterDelete(TDataSet &)
{
    // The item left the pages of items listed: the next build lists them
    // again.
    if (KamInSpItemPage >= 0)
        KamInSpCondition.clear();
    Tb_KK->Close();
    Tb_Div->Close();
    Tb_DivSp->Close();
    ItemsWritten();
    BprazTotalsKey.clear();
    ShowKKTotal();
}

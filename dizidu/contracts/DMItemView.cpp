// TDM: the item view of the bill of quantities (Tb_KK by item, or by item
// and space), the shared condition of the selections, the BoQ total with
// its check against the levels summary, the amount of an edited row, and
// the display hooks of three budget datasets.
#include "Analyses.h"
#include "DM.h"
#include "ProjectResourceBudget.h"

#include "BoqTotalSql.h"
#include "CurrentRow.h"

#include "ContractsUi.h"
#include "DiscountPrices.h"
#include "ItemCodes.h"
#include "ItemsLoadLayout.h"
#include "PlanSettings.h"

#include "business/SearchConditions.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

namespace {

// The selected code of a pick list; nothing on its "all" row.
std::optional<QString> selected(const TDataSet *ds, const char *name)
{
    const TField *f = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QLatin1String(name)) : nullptr;
    if (!f || f->IsNull())
        return std::nullopt;
    return f->AsString();
}

QString number(const QString &text)
{
    return QString::number(text.toLongLong());
}

// A filter on spaces is set (their kind, model or one space).
bool spaceFilterSet(const TDM &dm)
{
    return selected(dm.Tb_SugSpWA, "Sug") || selected(dm.Tb_DegemSpWA, "Degem") || selected(dm.Tb_SpWA, "Sp");
}

// Prices and amounts in the contract's decimals, as the settings page sets
// them; quantities format themselves through their text handler.
void setAmountFormats(TDataSet &ds, const QString &price, const QString &amount)
{
    if (TField *f = ds.FindField(QStringLiteral("Prc")))
        f->DisplayFormat = price;
    if (TField *f = ds.FindField(QStringLiteral("Shk")))
        f->DisplayFormat = amount;
}

} // namespace

void TDM::LevelsFilter(QString &where)
{
    const TLevelSelection levels = SelectedLevels();
    const bool withMivne = GetWithMivne();
    if (withMivne && levels.mivne)
        AddCondition(where, QStringLiteral("h1.Mivne=") + SqlQuoted(*levels.mivne));
    if (levels.prk)
        AddCondition(where, QStringLiteral("h2.Prk=") + SqlQuoted(*levels.prk));
    if (levels.tatPrk)
        AddCondition(where, QStringLiteral("h3.TatPrk=") + SqlQuoted(*levels.tatPrk));
    if (const auto sug = selected(Tb_SugSaWA, "Sug"))
        AddCondition(where, QStringLiteral("a.Sug=") + number(*sug));
    // The words reach the statement only as character codes.
    if (const auto text = m_ui.ItemSearchText())
        AddCondition(where, QStringLiteral(" (") + BuildSearchCondition(QStringLiteral("a.Teur"), *text) + QLatin1Char(')'));
    if (const auto summary = m_ui.SummaryFilterLevels()) {
        if (withMivne && !summary->mivne.isEmpty())
            AddCondition(where, QStringLiteral("h1.Mivne=") + SqlQuoted(summary->mivne));
        if (!summary->prk.isEmpty())
            AddCondition(where, QStringLiteral("h2.Prk=") + SqlQuoted(summary->prk));
        if (!summary->tatPrk.isEmpty())
            AddCondition(where, QStringLiteral("h3.TatPrk=") + SqlQuoted(summary->tatPrk));
    }
}

QString TDM::kkCondition(bool applyFilter) const
{
    QString where;
    AddCondition(where, QStringLiteral("a.Num=0"));
    AddCondition(where, QStringLiteral("a.Pr=") + SqlQuoted(CurrentText(Tb_Tpr, "Pr")));
    AddCondition(where, QStringLiteral("a.Tpr=") + SqlQuoted(CurrentText(Tb_Tpr, "Tpr")));
    if (!applyFilter)
        return where;
    const_cast<TDM *>(this)->LevelsFilter(where);
    if (IsSpaceContract()) {
        if (const auto kind = selected(Tb_SugSpWA, "Sug"))
            AddCondition(where, QStringLiteral("c.Sug=") + number(*kind));
        if (const auto model = selected(Tb_DegemSpWA, "Degem"))
            AddCondition(where, QStringLiteral("c.Degem=") + number(*model));
        if (const auto sp = selected(Tb_SpWA, "Sp"))
            AddCondition(where, QStringLiteral("b.Sp=") + SqlQuoted(*sp));
    }
    return where;
}

void TDM::OpenKK(bool applyFilter)
{
    const QString condition = kkCondition(applyFilter);
    const bool bySpace = IsSpaceContract();
    if (condition != LastKKFilter || !Tb_KK->Active()) {
        Tb_KK->Close();
        const QString caption = SqlContractCaption();
        QStringList sql;
        if (bySpace) {
            // One row per item: its quantities and amount summed over the
            // spaces that pass the filters (the inner part, grouped on the
            // item's key alone), its own columns read once beside them. An
            // item without a space passing the filters is left out, as a
            // grouping of the whole join would leave it out; the item's own
            // columns are the same on each of its space rows, so reading them
            // once gives what their MAX over the rows gave.
            const auto one = [](const char *column) -> QString {
                return QStringLiteral("CAST(CAST(") + QLatin1String(column) + QStringLiteral(" AS integer) AS smallint)");
            };
            sql << QStringLiteral("SELECT a.Pr as Pr,a.Tpr as Tpr,a.Num as Num,a.Sa as Sa,a.Teur as Teur,a.Ym as Ym,"
                                  "a.Prc as Prc,a.Sug as Sug,")
                           + one("a.IsMeushar") + QStringLiteral(" as IsMeushar,") + one("a.DoSikum")
                           + QStringLiteral(" as DoSikum,") + one("a.DoHit") + QStringLiteral(" as DoHit,") + one("a.DoHan")
                           + QStringLiteral(" as DoHan,") + one("a.DoEikavon") + QStringLiteral(" as DoEikavon,")
                           + one("a.DoHaf") + QStringLiteral(" as DoHaf,") + one("a.DoMik")
                           + QStringLiteral(" as DoMik,a.Mash as Mash,a.MashFac as MashFac,a.Rem as Rem,k.Kam as Kam,"
                                            "k.KamM as KamM,CAST(NULL AS smallint) as KamM_IsSofi,k.Shk as Shk,")
                           + SqlDiscountPct(QStringLiteral("a"))
                           + QStringLiteral(" as AhuzHan,a.Div_First as Div_First,a.Div_Last as Div_Last,"
                                            "a.Div_Other as Div_Other,")
                           + SqlPriceAfterDiscount(QStringLiteral("a.Prc"))
                           + QStringLiteral(" as PrcAfterHan,CAST(NULL AS varchar(10)) as Sp,a.TprLeHiyuv as "
                                            "TprLeHiyuv,")
                           + caption + QStringLiteral(" as TeurTprLeHiyuv,a.TimeInserted as TimeInserted  FROM")
                << QStringLiteral("  ctKK a") << QStringLiteral("INNER JOIN")
                << QStringLiteral("  (SELECT a.Pr,a.Tpr,a.Num,a.Sa,SUM(b.Kam) as Kam,SUM(COALESCE(b.KamM,b.Kam)) as "
                                  "KamM,SUM(")
                           + SqlAmount(QStringLiteral("b.Kam"), QStringLiteral("a.prc"))
                           + QStringLiteral("*CAST(a.DoSikum AS integer)) as Shk FROM")
                << QStringLiteral("  ctKK a");
            // The item's discount levels on its own row, then its space rows
            // (read in this order: ItemsBySpacePlan).
            AddDiscountJoins(sql, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
            sql << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  ctKam b")
                << QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num AND a.Sa=b.Sa)")
                << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  tkzSp c") << QStringLiteral("ON (b.Pr=c.Pr AND b.Sp=c.Sp)");
            sql << QStringLiteral("WHERE ") + condition << QStringLiteral("GROUP BY a.Pr,a.Tpr,a.Num,a.Sa) k")
                << QStringLiteral("ON (a.Pr=k.Pr AND a.Tpr=k.Tpr AND a.Num=k.Num AND a.Sa=k.Sa)");
            AddDiscountJoins(sql, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
            // The contract's key once more outside: the planner does not carry
            // it out of the grouped part, and would read the items of every
            // contract to match them.
            sql << QStringLiteral("WHERE ") + kkCondition(false) << QString();
            Tb_KK->UnUpdatebleFields =
                QStringLiteral("Kam;KamM;KamM_IsSofi;Shk;AhuzHan;PrcAfterHan;Sp;TeurTprLeHiyuv;IsMeushar;IsMeushar;TimeInserted");
            if (!(applyFilter && spaceFilterSet(*this))) {
                // Every space of an item counts: its figures are the ones the
                // database keeps (KeptItemTotals.h), read beside the item
                // instead of summed over its space rows; same columns, and
                // Null for an item without space rows, as the sums gave.
                sql = QStringList{sql.first(), QStringLiteral("  ctKK a")};
                AddDiscountJoins(sql, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
                // The contract's key on the kept rows too: they are read by
                // it, not hashed whole.
                sql << QStringLiteral("LEFT OUTER JOIN ctKKTot k ON (a.Pr=k.Pr AND a.Tpr=k.Tpr AND a.Num=k.Num AND a.Sa=k.Sa AND "
                                      "k.Num=0 AND k.Pr=")
                           + SqlQuoted(CurrentText(Tb_Tpr, "Pr")) + QStringLiteral(" AND k.Tpr=")
                           + SqlQuoted(CurrentText(Tb_Tpr, "Tpr")) + QLatin1Char(')')
                    << QStringLiteral("WHERE ") + condition << QString();
            }
        } else {
            sql << QStringLiteral("SELECT a.*,") + SqlAmount(QStringLiteral("a.Kam"), QStringLiteral("a.prc"))
                           + QStringLiteral("*CAST(a.DoSikum AS integer) as Shk,") + SqlDiscountPct(QStringLiteral("a"))
                           + QStringLiteral(" as AhuzHan,") + SqlPriceAfterDiscount(QStringLiteral("a.Prc"))
                           + QStringLiteral(" as PrcAfterHan,CAST(NULL AS varchar(10)) as Sp,") + caption
                           + QStringLiteral(" as TeurTprLeHiyuv FROM ctKK a");
            AddDiscountJoins(sql, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
            sql << QStringLiteral("WHERE ") + condition << QString();
            Tb_KK->UnUpdatebleFields = QStringLiteral("Shk;AhuzHan;PrcAfterHan;Sp;TeurTprLeHiyuv;TimeInserted");
        }
        Tb_KK->SQL.Assign(sql);
        Tb_KK->OrederByLineNum = int(sql.size()) - 1;
        if (bySpace) {
            Tb_KK->SetExcFieldsForOrderBy(QString());
            Tb_KK->SetTableNameForOrderBy(QStringLiteral("-1"));
        } else {
            Tb_KK->SetExcFieldsTableNameForOrderBy(QStringLiteral(";"));
            Tb_KK->SetExcFieldsForOrderBy(QStringLiteral("Shk;TeurTprLeHiyuv"));
            Tb_KK->SetTableNameForOrderBy(QStringLiteral("a"));
        }
        for (const char *n : {"Kam", "KamM", "KamM_IsSofi"})
            if (TField *f = Tb_KK->FindField(QLatin1String(n)))
                f->ReadOnly = bySpace;
        Tb_KK->SetIndexFieldNames(QStringLiteral("Pr;Tpr;Sa"));
        // The approval flag is written inside the item's own write: it does
        // not locate the row.
        Tb_KK->FieldsNotInWhere = QStringLiteral("IsMeushar");
        LastKKFilter = condition;
        for (const char *n : {"Shk", "AhuzHan"})
            if (TField *f = Tb_KK->FindField(QLatin1String(n)))
                f->ReadOnly = true;
        // The contract's code layout read once for the whole load.
        const TItemsLoadLayout layout(CodeLayout());
        if (bySpace) {
            const ItemsBySpacePlan plan(RequireConnection(DB));
            Tb_KK->Open();
        } else {
            Tb_KK->Open();
        }
        if (bySpace)
            keepOpenTotals(condition);
    }
    setAmountFormats(*Tb_KK, PriceFormat(), AmountFormat());
    RestoreItemPosition(*Tb_KK);
    if (!bySpace)
        return;
    Tb_SpKK->Close();
    Tb_SpKK->SetMasterSource(Ds_KK);
    QString where = QStringLiteral("Pr=:Pr AND Tpr=:Tpr AND Num=0 AND Sa=:Sa");
    const auto kind = applyFilter ? selected(Tb_SugSpWA, "Sug") : std::nullopt;
    const auto model = applyFilter ? selected(Tb_DegemSpWA, "Degem") : std::nullopt;
    const auto sp = applyFilter ? selected(Tb_SpWA, "Sp") : std::nullopt;
    if (kind || model) {
        where += QStringLiteral(" AND Sp IN (SELECT Sp FROM tkzSp WHERE Pr=") + SqlQuoted(CurrentText(Tb_Tpr, "Pr"));
        if (kind)
            where += QStringLiteral(" AND Sug=") + number(*kind);
        if (model)
            where += QStringLiteral(" AND Degem=") + number(*model);
        where += QLatin1Char(')');
    }
    if (sp)
        where += QStringLiteral(" AND Sp=") + SqlQuoted(*sp);
    Tb_SpKK->SetWhereFilter(where);
    Tb_SpKK->Open();
}

void TDM::OpenKKBySpace(bool applyFilter)
{
    const QString condition = kkCondition(applyFilter);
    Tb_KK->Close();
    // Every column of the item but its quantity: the row's Kam is the
    // space's.
    QStringList itemColumns;
    for (const QString &c : TableColumnList(DB, QStringLiteral("ctKK")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (c.trimmed().compare(QLatin1String("Kam"), Qt::CaseInsensitive) != 0)
            itemColumns << QStringLiteral("a.") + c.trimmed();
    QStringList sql{QStringLiteral("SELECT b.Sp,b.Kam as Kam,") + itemColumns.join(QLatin1Char(',')) + QLatin1Char(',')
                        + SqlAmount(QStringLiteral("b.Kam"), QStringLiteral("a.prc"))
                        + QStringLiteral("*CAST(a.DoSikum AS integer) as Shk,") + SqlDiscountPct(QStringLiteral("a"))
                        + QStringLiteral(" as AhuzHan,") + SqlPriceAfterDiscount(QStringLiteral("a.Prc"))
                        + QStringLiteral(" as PrcAfterHan,") + SqlContractCaption() + QStringLiteral(" as TeurTprLeHiyuv FROM"),
                    QStringLiteral("   ctKK a"), QStringLiteral("INNER JOIN"), QStringLiteral("   ctKam b"),
                    QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num AND a.Sa=b.Sa)"),
                    QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  tkzSp c"), QStringLiteral("ON (b.Pr=c.Pr AND b.Sp=c.Sp)")};
    AddDiscountJoins(sql, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
    sql << QStringLiteral("WHERE ") + condition << QString();
    Tb_KK->SQL.Assign(sql);
    Tb_KK->OrederByLineNum = int(sql.size()) - 1;
    Tb_KK->SetExcFieldsTableNameForOrderBy(QStringLiteral("b"));
    Tb_KK->SetExcFieldsForOrderBy(QStringLiteral("Sp"));
    Tb_KK->SetTableNameForOrderBy(QStringLiteral("a"));
    Tb_KK->SetIndexFieldNames(QStringLiteral("Sp;Sa"));
    // Another selection or view comes back through a full build.
    LastKKFilter.clear();
    Tb_KK->Open();
    setAmountFormats(*Tb_KK, PriceFormat(), AmountFormat());
}

void TDM::keepOpenTotals(const QString &condition)
{
    KKOpenTotalsKey.clear();
    if (!KKOpenTotalsHooked) {
        KKOpenTotalsHooked = true;
        for (auto signal : {&TDataSet::stateChanged, &TDataSet::dataSetChanged})
            connect(Tb_KK, signal, this, [this] { KKOpenTotalsKey.clear(); });
        connect(Tb_KK, &TDataSet::rowChanged, this, [this](int) { KKOpenTotalsKey.clear(); });
        connect(Tb_KK, &TDataSet::rowRemoved, this, [this](int) { KKOpenTotalsKey.clear(); });
        connect(Tb_KK, &TDataSet::rowInserted, this, [this](int) { KKOpenTotalsKey.clear(); });
    }
    const TField *shk = Tb_KK->FindField(QStringLiteral("Shk"));
    const TField *sug = Tb_KK->FindField(QStringLiteral("Sug"));
    if (!shk || !sug || Tb_KK->Filtered() || Tb_KK->IsEditing())
        return;
    // Each row's amount is its item's sum over the spaces that pass the
    // filter: together they are the filter's total.
    double total = 0, regular = 0;
    for (int row = 0; row < Tb_KK->RecordCount(); ++row) {
        const QVariant amount = Tb_KK->RowValue(row, shk->Index());
        if (amount.isNull())
            continue;
        total += amount.toDouble();
        if (Tb_KK->RowValue(row, sug->Index()).toInt() == 1)
            regular += amount.toDouble();
    }
    KKOpenTotal = total;
    KKOpenRegularTotal = regular;
    KKOpenTotalsKey = condition;
}

QStringList BoqTotalSql(const TDM &dm, const QString &condition, bool bySpace)
{
    if (bySpace && !spaceFilterSet(dm)) {
        // Every space counts: the items' kept figures (KeptItemTotals.h).
        QStringList sql{QStringLiteral("SELECT SUM(k.Shk) as Shk, SUM(CASE WHEN a.Sug=1 THEN k.Shk ELSE NULL END) as Shk_Ragil "
                                       "FROM"),
                        QStringLiteral("  ctKK a"),
                        QStringLiteral("INNER JOIN ctKKTot k ON (a.Pr=k.Pr AND a.Tpr=k.Tpr AND a.Num=k.Num AND a.Sa=k.Sa)")};
        // The levels only for a condition on them (at most one row each:
        // without one they change no sum).
        if (condition.contains(QLatin1String("h1.")) || condition.contains(QLatin1String("h2."))
            || condition.contains(QLatin1String("h3.")))
            AddDiscountJoins(sql, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
        sql << QStringLiteral("WHERE ") + condition;
        return sql;
    }
    const QString quantity = bySpace ? QStringLiteral("b.Kam") : QStringLiteral("a.Kam");
    const QString amount = dm.SqlAmount(quantity, QStringLiteral("a.prc")) + QStringLiteral("*CAST(a.DoSikum AS integer)");
    QStringList sql{QStringLiteral("SELECT SUM(") + amount + QStringLiteral(") as Shk, SUM(CASE WHEN a.Sug=1 THEN ")
                    + amount + QStringLiteral(" ELSE NULL END) as Shk_Ragil FROM")};
    sql << QStringLiteral("  ctKK a");
    if (bySpace)
        sql << QStringLiteral("INNER JOIN") << QStringLiteral("  ctKam b")
            << QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa AND a.Num=b.Num)")
            << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  tkzSp c") << QStringLiteral("ON (b.Pr=c.Pr AND b.Sp=c.Sp)");
    AddDiscountJoins(sql, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
    sql << QStringLiteral("WHERE ") + condition;
    return sql;
}

void TDM::ShowKKTotal()
{
    const QString condition = kkCondition(true);
    if (condition != KKTotalsKey) {
        KKTotalsKey = condition;
        const bool bySpace = IsSpaceContract();
        // Just read with the items of this filter, or carried over a write of
        // the matrix by that row's share: taken once.
        const bool fromItems = bySpace && KKOpenTotalsKey == condition && !(Tb_KK->Active() && Tb_KK->IsEditing());
        KKOpenTotalsKey.clear();
        if (fromItems) {
            KKTotal = KKOpenTotal;
            KKRegularTotal = KKOpenRegularTotal;
        }
        if (!fromItems) {
            auto q = NewSpeedQuery(DB);
            q->SQL = BoqTotalSql(*this, condition, bySpace);
            q->Open();
            KKTotal = q->FieldByName(QStringLiteral("Shk")).AsFloat();
            KKRegularTotal = q->FieldByName(QStringLiteral("Shk_Ragil")).AsFloat();
        }
        m_ui.ShowBoqTotal(FormatFloatPattern(AmountFormat(), KKTotal));
        if (IsCustomer1000Or1070())
            ProjectResourceBudgetService().ShowFrameworkTotals();
        const int mode = m_ui.SummaryPanelMode();
        if (!GridRefreshBusy && mode >= 0) {
            double reference = 0;
            if (mode == 1) {
                if (!SelectString(DB, QStringLiteral("SELECT CAST(to_regclass('pg_temp.tmpsikumkk') AS text) AS Result")).isEmpty())
                    reference = SelectFloat(DB, QStringLiteral("SELECT SUM(Tot) as Result FROM TmpSikumKK WHERE Sug=1"));
            } else {
                reference = m_ui.SummaryCurrentRowTotal();
            }
            // Equal totals say nothing of a new chapter or an item without
            // an amount yet: written items rebuild it too.
            if (qAbs(reference - KKTotal) > 5 || Analyses->m_sikumItemsWritten) {
                Analyses->BuildSikumKK(true);
                m_ui.ExpandCurrentSummaryRow();
            }
        }
    }
    // The linked expense order follows the contract's total until the first
    // bill; it is written only when that total changed, and never by a
    // user who may only read.
    if (DB->ReadOnly || CurrentText(Tb_Tpr, "ExpensePr").isEmpty() || LastBillNum() != 0)
        return;
    const double total = ContractItemsTotal();
    auto stored = NewSpeedQuery(DB);
    stored->SQL << QStringLiteral("SELECT Amount FROM zoredavov.ExpenseZudevu WHERE Pr=:ExpensePr AND ExpenseGrp=:ExpenseGrp "
                                  "AND ExpenseSaif=:ExpenseSaif AND OrderNum=:ExpenseOrderNum");
    stored->ParamByName(QStringLiteral("ExpensePr")).SetAsInteger(CurrentText(Tb_Tpr, "ExpensePr").toInt());
    for (const char *n : {"ExpenseGrp", "ExpenseSaif", "ExpenseOrderNum"})
        stored->ParamByName(QLatin1String(n)).SetAsString(CurrentText(Tb_Tpr, n));
    stored->Open();
    if (stored->Eof() || (!stored->FieldByName(QStringLiteral("Amount")).IsNull()
                          && qAbs(stored->FieldByName(QStringLiteral("Amount")).AsFloat() - total) < 0.000001))
        return;
    UpdateExpenseOrderAmount(total);
}

void TDM::ItemsWritten()
{
    KKTotalsKey.clear();
    Analyses->m_sikumItemsWritten = true;
}

void TDM::Tb_KKKamChange(TField &sender)
{
    TDataSet &d = *sender.DataSet();
    TField *shk = d.FindField(QStringLiteral("Shk"));
    TField *ahuz = d.FindField(QStringLiteral("AhuzHan"));
    TField *net = d.FindField(QStringLiteral("PrcAfterHan"));
    // Writable for this rule only, read-only again also on failure.
    struct Writable {
        std::vector<std::pair<TField *, bool>> saved;
        ~Writable()
        {
            for (auto &[f, ro] : saved)
                f->ReadOnly = ro;
        }
    } writable;
    for (TField *f : {shk, ahuz, net})
        if (f) {
            writable.saved.emplace_back(f, f->ReadOnly);
            f->ReadOnly = false;
        }
    const auto flag = [&](const char *name, bool absent) {
        const TField *f = d.FindField(QLatin1String(name));
        return f ? f->AsBoolean() : absent;
    };
    const bool doHan = flag("DoHan", false);
    const bool doSikum = flag("DoSikum", true);
    const TField *numField = d.FindField(QStringLiteral("Num"));

    // The factor and the contract's roundings as the server's views use
    // them, also for a row not written yet.
    QStringList sql{QStringLiteral("SELECT ") + SqlDiscountFactor(QStringLiteral("h"), QStringLiteral("a"))
                        + QStringLiteral(" AS Factor,h4.Hoz_HanEigul AS HanEigul,h4.Hoz_AlutEigul AS AlutEigul FROM"),
                    QStringLiteral("(SELECT CAST(:Pr AS varchar(10)) AS Pr,CAST(:Tpr AS varchar(10)) AS Tpr,"
                                   "CAST(:Num AS integer) AS Num,CAST(:Sa AS varchar(15)) AS Sa,1 AS DoHan,"
                                   "CAST(NULL AS varchar(10)) AS TprLeHiyuv) a")};
    AddLevelJoins(sql, QStringLiteral("a"));
    auto q = NewSpeedQuery(DB);
    q->SQL = sql;
    for (const char *key : {"Pr", "Tpr", "Sa"})
        q->ParamByName(QLatin1String(key)).SetAsString(d.FieldByName(QLatin1String(key)).AsString());
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(numField ? numField->AsInteger() : 0);
    q->Open();
    const double factor = doHan ? q->FieldByName(QStringLiteral("Factor")).AsFloat() : 1.0;
    const auto optionalInt = [&](const char *n) {
        return q->FieldByName(QLatin1String(n)).IsNull() ? std::nullopt
                                                         : std::optional<int>(int(q->FieldByName(QLatin1String(n)).AsInteger()));
    };
    const double prc = d.FieldByName(QStringLiteral("Prc")).AsFloat();
    const TField *kamField = d.FindField(QStringLiteral("Kam"));
    const double kam = kamField ? kamField->AsFloat() : 0.0;
    const double price = PriceAfterDiscount(prc, factor, optionalInt("HanEigul"));
    if (ahuz)
        ahuz->SetAsFloat(doHan ? ItemDiscountPct(factor) : 0.0);
    if (shk)
        shk->SetAsFloat(doSikum ? AmountAfterDiscount(kam, price, optionalInt("AlutEigul")) : 0.0);
    if (net)
        net->SetAsFloat(price);
}

namespace {

void budgetAmounts(TContractsUi &ui, TDataSet &ds)
{
    ui.HookAmountGetText(ds);
}

} // namespace

void TDM::Tb_bdgSaAfterOpen(TDataSet &ds) { budgetAmounts(m_ui, ds); }
void TDM::Tb_bdgShkAfterOpen(TDataSet &ds) { budgetAmounts(m_ui, ds); }
void TDM::Tb_bdgTkzGrpAfterOpen(TDataSet &ds) { budgetAmounts(m_ui, ds); }

void TDM::Tb_bdgSaCalcFields(TDataSet &ds)
{
    if (TField *f = ds.FindField(QStringLiteral("SumFac"))) {
        const TField *sug = ds.FindField(QStringLiteral("Sug"));
        f->SetAsFloat(sug && sug->AsInteger() > 1 ? 0.0 : 1.0);
    }
}

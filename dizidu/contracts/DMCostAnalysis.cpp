// TDM: the cost analysis of the current contract (items broken into
// resources), its analysis month and the waste rules of a resource row.
#include "Analyses.h"
#include "DM.h"

#include "CurrentRow.h"

#include "ContractsUi.h"
#include "ItemCodes.h"

#include "business/BoundSelect.h"
#include "business/ItemPrices.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "core/lib/TextHelpers.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/db/WallClock.h"

#include <cmath>
#include <utility>

namespace {

// Gives null for a closed or empty dataset, a missing field and a Null value alike, so a caller
// adds a condition only for a real choice. The field stays the dataset's own.
const TField *selectedField(const TDataSet *ds, const char *name)
{
    const TField *f = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QLatin1String(name)) : nullptr;
    return f && !f->IsNull() ? f : nullptr;
}

// The waste % as the analysis counts it: -100 (and none) is no waste.
double wastePct(const TField &phat)
{
    // At -100 the factor p+100 would be 0: the quantity with waste would vanish and the way back
    // would divide by zero. Counting it as 0 makes the two quantities equal.
    const double p = phat.AsFloat();
    return phat.IsNull() || p == -100 ? 0.0 : p;
}

// Writes a field (an invalid value clears it) with its change and check
// handlers taken off, put back in every case, so that paired handlers never
// call each other and a derived value is not refused as if typed.
void writeQuietly(TField &field, const QVariant &value)
{
    // The handlers are moved out, so the field has none while the value is set. Whatever SetValue
    // does, even throw, the destructor below puts them back.
    auto handler = std::exchange(field.OnChange, nullptr);
    auto check = std::exchange(field.OnValidate, nullptr);
    struct Restore {
        TField &f;
        std::function<void(TField &)> &h, &c;
        ~Restore()
        {
            f.OnChange = std::move(h);
            f.OnValidate = std::move(c);
        }
    } restore{field, handler, check};
    field.SetValue(value);
}

// The waste expression: -100 stands for no waste.
const QString kWaste = QStringLiteral("CASE WHEN z.Phat=-100 THEN NULL ELSE z.Phat END");
// Per item: the analysed unit price, the updated one and the markers of
// updates and remarks.
const QString kAnalysisJoin = QStringLiteral(
    "  (SELECT Pr,Tpr,Sa,SUM(Kam*Prc) as PrcBp,SUM(COALESCE(UpdatedKam,Kam)*COALESCE(UpdatedPrc,Prc)) as UpdatedPrcBp,"
    "MAX(UpdatedKam) as UpdatedKam,MAX(UpdatedPrc) as UpdatedPrc,MAX(Rem) as Rem FROM ctBpraz GROUP BY Pr,Tpr,Sa) z");

// Gives a run-time dataset a constant text whose last (empty) line becomes
// its ORDER BY line, ordered without a table prefix.
void setRunTimeSql(TQuery *q, QStringList lines)
{
    // The appended empty line is the last one, and its index is counted from 0: 30 lines given
    // make the order line number 30. The order itself is named afterwards by SetIndexFieldNames,
    // as OpenBpraz does for the items.
    q->Close();
    q->ConstSQL = true;
    lines << QString();
    q->OrederByLineNum = int(lines.size()) - 1;
    q->SetTableNameForOrderBy(QStringLiteral("-1"));
    q->SQL.Assign(lines);
}

// A temporary table of this session (a permanent one of that name does not
// count).
bool sessionTableExists(TDatabase *db, const QString &name)
{
    // For an unknown name to_regclass returns Null instead of raising an error, so asking does not
    // break a transaction in progress.
    return SelectInteger(db, QStringLiteral("SELECT CASE WHEN to_regclass(") + SqlQuoted(QString(QStringLiteral("pg_temp.") + name))
                                 + QStringLiteral(") IS NULL THEN 0 ELSE 1 END AS Result"))
           == 1;
}

} // namespace

// ---------------------------------------------------------------- analysis month

QDateTime TAnalyses::GetContractTahshivMon() const
{
    // The month stored with the live contract comes first. The one kept in memory is used only
    // when nothing is stored and it was set for this same contract. An invalid date means there is
    // none.
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    const QVariant v = SelectBound(m_dm.DB, QStringLiteral("SELECT TahshivMon FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0"),
                                   QStringLiteral("TahshivMon"), {{QStringLiteral("Pr"), pr}, {QStringLiteral("Tpr"), tpr}});
    if (v.isValid() && !v.isNull())
        return ToWallClock(v.toDateTime());
    // The separator keeps keys apart that would run together: project 1 with contract 23 and
    // project 12 with contract 3 would both read 123.
    if (m_memoryTahshivMonKey == pr + QChar(0x1f) + tpr)
        return m_memoryTahshivMon;
    return {};
}

// Asks the database again each time, since the stored month is not cached; a month kept in memory
// for a read-only user counts as set.
bool TAnalyses::IsContractTahshivMonNull() const
{
    return !GetContractTahshivMon().isValid();
}

// Without a current contract nothing is written and no error is raised. The live row is updated by
// direct SQL, past the Tb_Tpr dataset, which is why the month is read back from the database and
// not from that dataset.
void TAnalyses::SetContractTahshivMon(const QDateTime &month)
{
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    if (pr.isEmpty() || tpr.isEmpty())
        return;
    // A read-only user writes nothing: the month lives in this session.
    if (m_dm.m_ui.ReadOnlySystem()) {
        // There is one slot for the whole session: setting a month for another contract forgets
        // this one.
        m_memoryTahshivMonKey = pr + QChar(0x1f) + tpr;
        m_memoryTahshivMon = month;
        return;
    }
    ExecBound(m_dm.DB, QStringLiteral("UPDATE Tpr SET TahshivMon=:TahshivMon WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0"),
              {{QStringLiteral("TahshivMon"), month}, {QStringLiteral("Pr"), pr}, {QStringLiteral("Tpr"), tpr}});
}

// ---------------------------------------------------------------- views

QString TAnalyses::bprazQuantity(int basis) const
{
    // The text is pasted straight into products such as z.Kam*..., so it must stay a chain of *
    // and /; a sum would need parentheses. For basis 1, KamBtz 200 with BtzHelki 50 gives 100. An
    // unlisted basis keeps the one last opened, or KamHoz when there has been none.
    switch (basis) {
    case 0: return QStringLiteral("k.KamHoz");
    case 1: return QStringLiteral("k.KamBtz*k.BtzHelki/100");
    case 2: return QStringLiteral("k.KamTkz");
    default: return m_bprazQuantity.isEmpty() ? QStringLiteral("k.KamHoz") : m_bprazQuantity;
    }
}

// kindAlias must stand for the tkzSp join, which the queries add for space contracts only. That is
// why a contract without spaces gets no condition here: it would name a table that is not in the
// query.
QString TAnalyses::spaceConditions(const QString &spaceAlias, const QString &kindAlias) const
{
    QString where;
    if (!m_dm.IsSpaceContract())
        return where;
    if (const TField *f = selectedField(m_dm.Tb_SugSpWA, "Sug"))
        AddCondition(where, kindAlias + QStringLiteral(".Sug=") + QString::number(f->AsInteger()));
    if (const TField *f = selectedField(m_dm.Tb_DegemSpWA, "Degem"))
        AddCondition(where, kindAlias + QStringLiteral(".Degem=") + QString::number(f->AsInteger()));
    if (const TField *f = selectedField(m_dm.Tb_SpWA, "Sp"))
        AddCondition(where, spaceAlias + QStringLiteral(".Sp=") + SqlQuoted(f->AsString()));
    return where;
}

// Temporary tables live as long as the database session, so a new connection needs a rebuild even
// when no item has changed. Through rebuilt the caller learns that what it has cached no longer
// holds, although its filter text is the same.
void TAnalyses::ensureBprazQuantities(bool &rebuilt)
{
    rebuilt = false;
    if (!m_dm.BprazStale && sessionTableExists(m_dm.DB, QStringLiteral("TempTkzKamSp")))
        return;
    m_dm.FillItemQuantitiesTempOf(QStringLiteral("TempTkzKam"), QStringLiteral("TempTkzKamSp"), QString(), false, false,
                             false, true, QDateTime(), false, true);
    // Lowered after the fill, so a fill that throws leaves the quantities marked as stale and the
    // next call tries again.
    m_dm.BprazStale = false;
    rebuilt = true;
}

// Builds the condition and the quantity expression, and reopens the three main views only when one
// of these or the quantities changed. The lines of the current item are reopened each time, and
// the totals come last because they read what this method has remembered.
void TAnalyses::OpenBpraz(bool applyFilter)
{
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");

    // 1. The analysis month: today's on the first open.
    if (IsContractTahshivMonNull()) {
        const QDateTime today = WallClock(QDate::currentDate());
        m_dm.m_ui.ShowCostAnalysisMonth(today);
        SetContractTahshivMon(today);
    } else {
        m_dm.m_ui.ShowCostAnalysisMonth(GetContractTahshivMon());
    }

    // 2. Quantities of the chosen bases, rebuilt after an item changed.
    bool rebuilt = false;
    ensureBprazQuantities(rebuilt);

    // 3. Condition.
    QString where;
    // This text serves two ends: it is the WHERE of all three queries and of the totals, and it is
    // compared with LastBprazFilter to detect a change. So the conditions may use only aliases
    // that each query defines. Note that z is the per-item sum in the items query but a single
    // ctBpraz line in the resource queries.
    AddCondition(where, QStringLiteral("a.Num=0"));
    AddCondition(where, QStringLiteral("a.Pr=") + SqlQuoted(pr));
    AddCondition(where, QStringLiteral("a.Tpr=") + SqlQuoted(tpr));
    const bool bySpace = m_dm.IsSpaceContract();
    if (applyFilter) {
        m_dm.LevelsFilter(where);
        const QString spaces = spaceConditions(QStringLiteral("k"), QStringLiteral("c"));
        if (!spaces.isEmpty())
            AddCondition(where, spaces);
        // Choice 0 keeps the items that have an analysis and choice 1 those without. The resource
        // queries join ctBpraz with an INNER JOIN, so under choice 1 they come out empty. A choice
        // not listed adds no condition.
        switch (m_dm.m_ui.CostAnalysisItemsChoice()) {
        case 0: AddCondition(where, QStringLiteral("z.Pr Is Not Null")); break;
        case 1: AddCondition(where, QStringLiteral("z.Pr Is Null")); break;
        case 2: AddCondition(where, QStringLiteral("(z.UpdatedKam Is Not Null OR z.UpdatedPrc Is Not Null)")); break;
        case 3: AddCondition(where, QStringLiteral("z.Rem<>''")); break;
        case 4: AddCondition(where, QStringLiteral("a.BprazForcedPrc Is Not Null")); break;
        default: break;
        }
    }

    // 4. Quantity basis.
    const QString q = bprazQuantity(m_dm.m_ui.CostAnalysisQuantityBasis());
    const QString w = kWaste;

    // 5. Unchanged selection, basis and quantities over open views: only the
    // item detail follows.
    const bool same = where == LastBprazFilter && q == m_bprazQuantity && !rebuilt && m_dm.Tb_Bpraz->Active()
                      && m_dm.Tb_Bp->Active();
    // A closed view also counts as a change. Code elsewhere in this class closes Tb_Bp or Tb_Bpraz
    // for that purpose, to have the next call rebuild everything.
    if (!same) {
        // 6.
        const QString keepSa = CurrentText(m_dm.Tb_Bpraz, "Sa"), keepMash = CurrentText(m_dm.Tb_Bp, "Mash");
        // Closed from detail to master, so that no detail follows a master that is going away. The
        // current item and resource were read just before, since closing loses the row.
        for (TQuery *ds : {static_cast<TQuery *>(m_dm.Tb_BprazDet), static_cast<TQuery *>(m_dm.Tb_BpSa),
                           static_cast<TQuery *>(m_dm.Tb_Bp), static_cast<TQuery *>(m_dm.Tb_Bpraz)})
            ds->Close();

        // Shk is built on KamHoz whatever basis is chosen; the chosen basis enters the cost
        // columns only. The difference shown per item therefore compares the contract amount with
        // a cost that may rest on another quantity.
        const QString amount = m_dm.SqlAmount(QStringLiteral("k.KamHoz"), QStringLiteral("a.prc"));
        const QString discount = m_dm.SqlDiscountPct(QStringLiteral("a"));
        const QString charged = QStringLiteral("LEFT(h5.Teur,24)||'- '||LEFT(h5.Hoz_KblName,24)");
        const QString lookMash = m_dm.SqlLookMash();
        const auto maxBit = [](const char *x) { return SqlMaxBit(QLatin1String(x)); };

        // 7. Items.
        QStringList items;
        // A space contract has a quantity row per space, so the rows are grouped back into one per
        // item. Quantities are summed, while values of the item itself pass through MAX, because
        // they repeat in each row. With 3 and 5 in two spaces and a PrcBp of 10, AlutBp is 10*8 =
        // 80.
        if (bySpace) {
            items << QStringLiteral("SELECT a.Pr as Pr,a.Tpr as Tpr,s.Teur as LookSug,a.Sa as Sa,a.Teur as Teur,a.Ym as Ym,"
                                    "d.Teur as LookYm,a.Prc as Prc,MAX(z.UpdatedPrcBp) as UpdatedPrcBp,a.Sug as Sug,"
                                    "a.Mash as Mash,a.MashFac as MashFac,")
                         + lookMash + QStringLiteral(",a.Rem as Rem,") + maxBit("a.DoSikum")
                         + QStringLiteral(" as DoSikum,") + maxBit("a.DoHit") + QStringLiteral(" as DoHit,")
                         + maxBit("a.DoHan") + QStringLiteral(" as DoHan,") + maxBit("a.DoEikavon")
                         + QStringLiteral(" as DoEikavon,") + maxBit("a.DoHaf") + QStringLiteral(" as DoHaf,")
                         + maxBit("a.DoMik")
                         + QStringLiteral(" as DoMik,SUM(k.KamHoz) as Kam,SUM(COALESCE(k.KamM,k.KamHoz)) as KamM,"
                                          "CAST(NULL AS smallint) as KamM_IsSofi,SUM(")
                         + amount + QStringLiteral("*CAST(a.DoSikum as int)) as Shk,MAX(") + discount
                         + QStringLiteral(") as AhuzHan,MAX(a.Div_First) as Div_First,MAX(a.Div_Last) as Div_Last,"
                                          "MAX(a.Div_Other) as Div_Other")
                  << QStringLiteral(",SUM(") + q + QStringLiteral(") as KamBp,MAX(z.UpdatedPrcBp)*SUM(") + q
                         + QStringLiteral(") as UpdatedAlutBp")
                  << QStringLiteral(",MAX(a.BprazFac) as BprazFac,MAX(a.TprLeHiyuv) as TprLeHiyuv,MAX(") + charged
                         + QStringLiteral(") as TeurTprLeHiyuv")
                  << QStringLiteral(",z.PrcBp as PrcBp,z.PrcBp*SUM(") + q + QStringLiteral(") as AlutBp")
                  << QStringLiteral(",z.PrcBp*(100+COALESCE(MAX(a.BprazFac),0))/100 as PrcWithFac,z.PrcBp*SUM(") + q
                         + QStringLiteral(")*(100+COALESCE(MAX(a.BprazFac),0))/100 as AlutWithFac")
                  << QStringLiteral(",MAX(a.BprazForcedPrc) as BprazForcedPrc,SUM(") + q
                         + QStringLiteral(")*MAX(a.BprazForcedPrc) as ForcedAlut");
        } else {
            // Without spaces there is no grouping and the columns are taken as they are. Both
            // branches must give the same column names, since the handlers look fields up by name.
            // With PrcBp 50 and BprazFac 10, PrcWithFac is 50*110/100 = 55; a Null BprazFac counts
            // as 0.
            items << QStringLiteral("SELECT a.Pr as Pr,a.Tpr as Tpr,s.Teur as LookSug,a.Sa as Sa,a.Teur as Teur,a.Ym as Ym,"
                                    "d.Teur as LookYm,a.Prc as Prc,z.UpdatedPrcBp as UpdatedPrcBp,a.Sug as Sug,"
                                    "a.Mash as Mash,a.MashFac as MashFac,")
                         + lookMash
                         + QStringLiteral(",a.Rem as Rem,a.DoSikum as DoSikum,a.DoHit as DoHit,a.DoHan as DoHan,"
                                          "a.DoEikavon as DoEikavon,a.DoHaf as DoHaf,a.DoMik as DoMik,k.KamHoz as Kam,"
                                          "COALESCE(k.KamM,k.KamHoz) as KamM,k.KamM_IsSofi as KamM_IsSofi,")
                         + amount + QStringLiteral("*CAST(a.DoSikum as int) as Shk,") + discount
                         + QStringLiteral(" as AhuzHan,a.Div_First as Div_First,a.Div_Last as Div_Last,"
                                          "a.Div_Other as Div_Other")
                  << QStringLiteral(",") + q + QStringLiteral(" as KamBp,z.UpdatedPrcBp*") + q
                         + QStringLiteral(" as UpdatedAlutBp")
                  << QStringLiteral(",a.BprazFac as BprazFac,a.TprLeHiyuv as TprLeHiyuv,") + charged
                         + QStringLiteral(" as TeurTprLeHiyuv")
                  << QStringLiteral(",z.PrcBp as PrcBp,z.PrcBp*") + q + QStringLiteral(" as AlutBp")
                  << QStringLiteral(",z.PrcBp*(100+COALESCE(a.BprazFac,0))/100 as PrcWithFac,z.PrcBp*") + q
                         + QStringLiteral("*(100+COALESCE(a.BprazFac,0))/100 as AlutWithFac")
                  << QStringLiteral(",a.BprazForcedPrc as BprazForcedPrc,") + q
                         + QStringLiteral("*a.BprazForcedPrc as ForcedAlut");
        }
        // These joins are shared by the three queries. The INNER JOIN means that an item without a
        // row in TempTkzKamSp does not appear in any of them.
        QStringList joins{QStringLiteral("FROM"), QStringLiteral("   ctKK a"), QStringLiteral("INNER JOIN"),
                          QStringLiteral("   TempTkzKamSp k"), QStringLiteral("ON (a.Pr=k.Pr AND a.Tpr=k.Tpr AND a.Sa=k.Sa)")};
        if (bySpace)
            joins << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  tkzSp c")
                  << QStringLiteral("ON (c.Pr=k.Pr AND c.Sp=k.Sp)");
        // Outer joins keep an item whose lookup is missing. The language test stands in the ON
        // part for the same reason: in the WHERE it would drop the items whose kind has no text in
        // the current language. YmMasad is joined twice, for the item's own Ym and for that of its
        // resource.
        QStringList lookups = joins;
        lookups << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  YmMasad d") << QStringLiteral("ON (a.Ym=d.Ym)")
                << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  ctSugSa s")
                << QStringLiteral("ON (a.Sug=s.Sug AND s.LengCode=") + QString::number(LangCode()) + QLatin1Char(')')
                << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  MashMasad m")
                << QStringLiteral("ON (a.Mash=m.Mash)") << QStringLiteral("LEFT OUTER JOIN")
                << QStringLiteral("  YmMasad d2") << QStringLiteral("ON (m.Ym=d2.Ym)");
        // Joined from outside, so that items without an analysis stay in the list with Null costs.
        // Items choice 1 depends on this.
        items << lookups << QStringLiteral("LEFT OUTER JOIN") << kAnalysisJoin
              << QStringLiteral("ON (a.Pr=z.Pr AND a.Tpr=z.Tpr AND a.Sa=z.Sa)");
        m_dm.AddLevelJoins(items, QStringLiteral("a"));
        items << QStringLiteral("WHERE ") + where;
        // Each plain column of the grouped SELECT has to be listed here, including those hidden in
        // lookMash. A new column there needs either an aggregate or a place in this list, or
        // PostgreSQL rejects the query.
        if (bySpace)
            items << QStringLiteral("GROUP BY a.Pr,a.Tpr,a.Sa,a.Teur,a.Ym,a.Prc,z.PrcBp,a.Sug,a.Mash,a.MashFac,a.Rem,"
                                    "d.Teur,s.Teur,m.Teur,d2.Teur");
        setRunTimeSql(m_dm.Tb_Bpraz, items);
        // Has to come after setRunTimeSql, which prepares the empty line that takes this order.
        m_dm.Tb_Bpraz->SetIndexFieldNames(QStringLiteral("Sa"));

        // 8. Resources of the shown items; the price is weighted by quantity.
        const QString kam = QStringLiteral("z.Kam*") + q;
        // Takes the waste back out of the quantity: 110 with 10% waste gives 110*100/110 = 100.
        // The query then shows 110-100 = 10 as Phat and 10/100*100 = 10 as AhuzPhat. A resource
        // spread over items of different waste thus gets an average weighted by quantity.
        const QString noWaste = QStringLiteral("z.Kam*100/(100+COALESCE(") + w + QStringLiteral(",0))*") + q;
        const QString updKam = QStringLiteral("COALESCE(z.UpdatedKam,z.Kam)*") + q;
        const QString updAlut = QStringLiteral("COALESCE(z.UpdatedPrc,z.Prc)*COALESCE(z.UpdatedKam,z.Kam)*") + q;
        // The price is cost divided by quantity, not a plain average. For 10 units at 5 and 30 at
        // 7 it is (50+210)/40 = 6.5, where the plain average would be 6. A quantity of 0 gives
        // Null instead of a division error; the updated price is found in the same way.
        QStringList resources{
            QStringLiteral("SELECT a.Pr as Pr,a.Tpr as Tpr,z.Mash as Mash,m.Teur as Teur,d2.Teur as TeurYm,MAX(a.Ym) as Ym"),
            QStringLiteral(",SUM(z.Prc*") + kam + QStringLiteral(") as Alut"),
            QStringLiteral(",SUM(") + kam + QStringLiteral(") as Kam"),
            QStringLiteral(",SUM(") + noWaste + QStringLiteral(") as KamWithoutPhat"),
            QStringLiteral(",SUM(") + kam + QStringLiteral(")-SUM(") + noWaste + QStringLiteral(") as Phat"),
            QStringLiteral(",CASE WHEN COALESCE(SUM(") + noWaste + QStringLiteral("),0)=0 THEN Null ELSE "),
            QStringLiteral("            (SUM(") + kam + QStringLiteral(")-SUM(") + noWaste + QStringLiteral("))"),
            QStringLiteral("            / SUM(") + noWaste + QStringLiteral(") * 100.0 END as AhuzPhat"),
            QStringLiteral(",CASE WHEN SUM(") + kam + QStringLiteral(")=0 THEN Null ELSE SUM(z.Prc*") + kam
                + QStringLiteral(")/SUM(") + kam + QStringLiteral(") END as Prc"),
            QStringLiteral(",SUM(") + updAlut + QStringLiteral(") as UpdatedAlut"),
            QStringLiteral(",SUM(") + updKam + QStringLiteral(") as UpdatedKam"),
            QStringLiteral(",CASE WHEN SUM(") + updKam + QStringLiteral(")=0 THEN Null ELSE SUM(") + updAlut
                + QStringLiteral(")/SUM(") + updKam + QStringLiteral(") END as UpdatedPrc")};
        // The INNER JOIN to ctBpraz brings in one row per line and quantity row, which is what the
        // sums above expect. The name of the resource is looked up from outside, so a line whose
        // Mash is not in MashMasad still counts.
        resources << joins << QStringLiteral("INNER JOIN") << QStringLiteral("  ctBpraz z")
                  << QStringLiteral("ON (a.Pr=z.Pr AND a.Tpr=z.Tpr AND a.Sa=z.Sa)") << QStringLiteral("LEFT OUTER JOIN")
                  << QStringLiteral("  MashMasad m") << QStringLiteral("ON (z.Mash=m.Mash)")
                  << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  YmMasad d2")
                  << QStringLiteral("ON (m.Ym=d2.Ym)");
        m_dm.AddLevelJoins(resources, QStringLiteral("a"));
        resources << QStringLiteral("WHERE ") + where << QStringLiteral("GROUP BY a.Pr ,a.Tpr,z.Mash,m.Teur,d2.Teur");
        setRunTimeSql(m_dm.Tb_Bp, resources);

        // 9. Items of the current resource.
        QStringList uses;
        // With spaces the same line comes once per space. MAX keeps its own values from
        // multiplying: a Kam of 2 over three spaces stays 2, where SUM would give 6. KamSa and
        // AlutSa do add up over the spaces.
        if (bySpace)
            uses << QStringLiteral("SELECT a.Pr as Pr,a.Tpr as Tpr,a.Sa as Sa,z.Mash as Mash,MAX(s.Teur) as LookSug,"
                                   "MAX(a.Teur) as Teur,MAX(a.Ym) as Ym,MAX(d.Teur) as LookYm,MAX(z.Prc) as Prc,"
                                   "MAX(z.Kam) as Kam,MAX(z.UpdatedPrc) as UpdatedPrc,MAX(z.UpdatedKam) as UpdatedKam,"
                                   "MAX(z.Rem) as Rem,SUM(")
                        + q + QStringLiteral(") as KamSa,MAX(z.Prc*z.Kam) as AlutMash,SUM(z.Prc*z.Kam*") + q
                        + QStringLiteral(") as AlutSa, MAX(z.Kam*100/(100+COALESCE(") + w
                        + QStringLiteral(",0))) as KamBeforePhat,  MAX(") + w + QStringLiteral(") as Phat");
        else
            uses << QStringLiteral("SELECT a.Pr as Pr,a.Tpr as Tpr,a.Sa as Sa,z.Mash as Mash,s.Teur as LookSug,"
                                   "a.Teur as Teur,a.Ym as Ym,d.Teur as LookYm,z.Prc as Prc,z.Kam as Kam,"
                                   "z.UpdatedPrc as UpdatedPrc,z.UpdatedKam as UpdatedKam,z.Rem as Rem,")
                        + q + QStringLiteral(" as KamSa,z.Prc*z.Kam as AlutMash,z.Prc*z.Kam*") + q
                        + QStringLiteral(" as AlutSa, z.Kam*100/(100+COALESCE(") + w
                        + QStringLiteral(",0)) as KamBeforePhat,  ") + w + QStringLiteral(" as Phat");
        uses << lookups << QStringLiteral("INNER JOIN") << QStringLiteral("  ctBpraz z")
             << QStringLiteral("ON (a.Pr=z.Pr AND a.Tpr=z.Tpr AND a.Sa=z.Sa)");
        m_dm.AddLevelJoins(uses, QStringLiteral("a"));
        // :Mash is filled from the current row of Tb_Bp through the master link set below, so the
        // statement needs no rebuild when the user moves to another resource.
        uses << QStringLiteral("WHERE z.Mash=:Mash AND ") + where;
        if (bySpace)
            uses << QStringLiteral("GROUP BY a.Pr,a.Tpr,a.Sa,z.Mash");
        setRunTimeSql(m_dm.Tb_BpSa, uses);

        // 10.
        m_dm.Tb_Bpraz->Open();
        // Remembered only after the items opened without an error. RefreshBprazTotals works from
        // this filter and from the basis stored next, so the two have to describe the view that is
        // really on screen.
        LastBprazFilter = where;
        m_bprazQuantity = q;
        m_dm.Tb_Bpraz->FieldByName(QStringLiteral("Shk")).ReadOnly = true;
        // The earlier item may have been filtered out by the new condition; the search then finds
        // nothing.
        if (!keepSa.isEmpty())
            m_dm.Tb_Bpraz->Locate(QStringLiteral("Sa"), keepSa);
        m_dm.Tb_Bp->Open();
        if (!keepMash.isEmpty())
            m_dm.Tb_Bp->Locate(QStringLiteral("Mash"), keepMash);
        // The text read by this view joins many tables, but its edits belong to ctBpraz, so that
        // table and its key are named here. The columns that come from the other tables or are
        // computed are listed as not updatable, which keeps them out of the written statement.
        m_dm.Tb_BpSa->SetTableName(QStringLiteral("ctBpraz"));
        m_dm.Tb_BpSa->SetIndexFieldNames(QStringLiteral("Pr;Tpr;Mash;Sa"));
        m_dm.Tb_BpSa->SetMasterSource(m_dm.Ds_Bp);
        m_dm.Tb_BpSa->UnUpdatebleFields = QStringLiteral("Teur;Ym;LookYm;LookSug;AlutMash;AlutSa;KamSa;KamBeforePhat");
        m_dm.Tb_BpSa->Open();
    }

    // 11. The item's own resources, always.
    m_dm.RestoreItemPosition(*m_dm.Tb_Bpraz);
    m_dm.Tb_BprazDet->Close();
    // KamBeforePhat is computed from the two stored columns, so it is read here and kept out of
    // the update below. A Phat of -100 is turned into no waste, as in wastePct; used as it stands
    // it would divide by zero.
    m_dm.Tb_BprazDet->SetSelectFieldsLine(
        QStringLiteral("*, Kam*100/(100+COALESCE(CASE WHEN Phat=-100 THEN NULL ELSE Phat END,0)) as KamBeforePhat"));
    m_dm.Tb_BprazDet->SetTableNameForOrderBy(QStringLiteral("-1"));
    m_dm.Tb_BprazDet->SetIndexFieldNames(QStringLiteral("Pr;Tpr;Sa;Mash"));
    m_dm.Tb_BprazDet->SetMasterFields(QStringLiteral("Pr;Tpr;Sa"));
    m_dm.Tb_BprazDet->SetMasterSource(m_dm.Ds_Bpraz);
    m_dm.Tb_BprazDet->UnUpdatebleFields = QStringLiteral("KamBeforePhat");
    m_dm.Tb_BprazDet->Open();
    // Must stay after the block above, since the totals are computed from the filter and basis
    // remembered there. When neither has changed the call returns early.
    RefreshBprazTotals();
}

// ---------------------------------------------------------------- waste

void TAnalyses::Tb_BpSaKamBeforePhatChange(TField &sender)
{
    TDataSet &ds = *sender.DataSet();
    const double b = ds.FieldByName(QStringLiteral("KamBeforePhat")).AsFloat();
    const double p = wastePct(ds.FieldByName(QStringLiteral("Phat")));
    // A quantity of 100 before 10% waste becomes 110*100/100 = 110. The write is quiet for two
    // reasons: the handler of Kam would derive KamBeforePhat again from the result, and its check
    // would refuse the value when the waste is -100.
    writeQuietly(ds.FieldByName(QStringLiteral("Kam")), (p + 100) * b / 100);
}

// A new waste keeps the quantity before waste and moves Kam: with 100 before waste, going from 10%
// to 20% turns 110 into 120. That is the same formula as for a typed KamBeforePhat.
void TAnalyses::Tb_BpSaPhatChange(TField &sender)
{
    Tb_BpSaKamBeforePhatChange(sender);
}

// The way back: a typed Kam keeps the waste and moves the quantity before it, so 110 with 10%
// gives 100. The result is written quietly, or the handler of KamBeforePhat would compute Kam
// anew.
void TAnalyses::Tb_BpSaKamChange(TField &sender)
{
    TDataSet &ds = *sender.DataSet();
    const double k = ds.FieldByName(QStringLiteral("Kam")).AsFloat();
    const double p = wastePct(ds.FieldByName(QStringLiteral("Phat")));
    writeQuietly(ds.FieldByName(QStringLiteral("KamBeforePhat")), k * 100 / (p + 100));
}

// ---------------------------------------------------------------- item rules

namespace {

// A float as a typed parameter: Null when empty.
QVariant floatParam(const TField &f)
{
    return f.IsNull() ? QVariant(QMetaType(QMetaType::Double)) : QVariant(f.AsFloat());
}

// Runs fn with the dataset events named by the slots held off; they come back
// in every case.
template <typename Fn>
void withEventsOff(std::initializer_list<TDataSet::Event *> events, Fn &&fn)
{
    // Must be declared before the Restore object, which holds a reference to it and is destroyed
    // first. Name a slot once per call: a second entry would save the emptied slot and put that
    // back over the handler. Nested calls are fine, as the inner one restores empty slots and the
    // outer one the handlers.
    std::vector<std::pair<TDataSet::Event *, TDataSet::Event>> kept;
    for (TDataSet::Event *e : events)
        kept.emplace_back(e, std::exchange(*e, nullptr));
    struct Restore {
        std::vector<std::pair<TDataSet::Event *, TDataSet::Event>> &k;
        ~Restore()
        {
            for (auto &p : k)
                *p.first = std::move(p.second);
        }
    } restore{kept};
    fn();
}

// A value of the resource row as it reads for the comparison with the value
// it held when its edit began.
bool changedFrom(const TField &f, const QVariant &old)
{
    // Going from Null to a value or back is a change, and Null to Null is none. Two values are
    // compared exactly, so the smallest difference counts.
    if (f.IsNull() || !old.isValid() || old.isNull())
        return f.IsNull() != (!old.isValid() || old.isNull());
    return f.AsFloat() != old.toDouble();
}

} // namespace

// Leaves by an exception, so it must be called first in a before-event: what follows it in the
// handler, and the edit or delete itself, then does not happen.
void TAnalyses::refuseWithoutBprazRight()
{
    if (m_dm.m_ui.HasRight(m_dm.DB, QStringLiteral("UpdateBpraz")))
        return;
    m_dm.m_ui.ShowMessage(LangText("Please Contact Your System Administrator For Permission.",
                              "פנה למנהל המערכת לקבלת הרשאה מתאימה (עדכון תחשיב)"));
    throw NukAbort();
}

void TAnalyses::Tb_BprazAfterOpen(TDataSet &dataSet)
{
    const auto format = [&](std::initializer_list<const char *> names, const QString &pattern) {
        for (const char *n : names)
            if (TField *f = dataSet.FindField(QLatin1String(n)))
                f->DisplayFormat = pattern;
    };
    format({"Prc", "BprazForcedPrc", "PrcWithFac", "Cal_PrcAfterHan", "PrcBp", "UpdatedPrcBp"}, m_dm.PriceFormat());
    format({"Shk", "AlutBp", "UpdatedAlutBp", "Cal_Hefresh", "AlutWithFac", "ForcedAlut"}, m_dm.AmountFormat());
    QString quantity;
    m_dm.QuantityFormat(quantity);
    format({"KamBp"}, quantity);
    for (const char *n : {"Kam", "KamM", "Div_First", "Div_Last", "Div_Other"})
        if (TField *f = dataSet.FindField(QLatin1String(n))) {
            f->OnGetText = [this](TField &s, QString &t, bool d) { m_dm.Tb_KKKamGetText(s, t, d); };
            f->OnSetText = [this](TField &s, const QString &t) { m_dm.Tb_KKKamSetText(s, t); };
        }
    // The view writes only the loading and the forced price; the two costs
    // are typed to derive them.
    static const QStringList entered{QStringLiteral("BprazFac"), QStringLiteral("AlutWithFac"),
                                     QStringLiteral("BprazForcedPrc"), QStringLiteral("ForcedAlut")};
    // Locks by name after each open. A new column that the user should type into has to join the
    // list above, otherwise it opens read-only.
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        TField &f = dataSet.Fields(i);
        f.ReadOnly = !entered.contains(f.FieldName(), Qt::CaseInsensitive);
    }
}

void TAnalyses::Tb_BprazCalcFields(TDataSet &dataSet)
{
    const auto value = [&](const char *n) { return dataSet.FieldByName(QLatin1String(n)).AsFloat(); };
    // Takes the discount off the price: 200 with an AhuzHan of 5 gives 95*200/100 = 190.
    dataSet.FieldByName(QStringLiteral("Cal_PrcAfterHan")).SetAsFloat((100 - value("AhuzHan")) * value("Prc") / 100);
    const double shk = value("Shk");
    const double hefresh = shk - value("AlutBp");
    dataSet.FieldByName(QStringLiteral("Cal_Hefresh")).SetAsFloat(hefresh);
    // With an amount of 1000 and a cost of 800 the difference is 200, or 20%. Without an amount
    // the percentage is left unset, since there is nothing to divide by.
    if (shk != 0)
        dataSet.FieldByName(QStringLiteral("Cal_AhuzHefresh")).SetAsFloat(hefresh / shk * 100);
}

// The loading drives both the cost and the price, and the cost is rounded to the contract's
// Rnd_Alut digits. Take AlutBp 1234 and loading 10: the cost 1357.4 becomes 1357 at 0 digits. Were
// the cost not written quietly, its handler would turn the typed 10 into 9.968.
void TAnalyses::Tb_BprazBprazFacChange(TField &sender)
{
    TDataSet &ds = *sender.DataSet();
    const double fac = sender.AsFloat();
    const int digits = CurrentText(m_dm.Tb_Tpr, "Rnd_Alut").toInt();
    writeQuietly(ds.FieldByName(QStringLiteral("AlutWithFac")),
                 RoundTo(digits, (fac + 100) * ds.FieldByName(QStringLiteral("AlutBp")).AsFloat() / 100));
    ds.FieldByName(QStringLiteral("PrcWithFac")).SetAsFloat((fac + 100) * ds.FieldByName(QStringLiteral("PrcBp")).AsFloat() / 100);
}

// Derives the loading from a typed cost: 880 over an analysed 800 gives 10. The price is then
// computed from the loading as rounded to 3 digits, so it agrees with the percentage that is
// stored. The check set in hookAnalyses refuses a typed cost when AlutBp is 0.
void TAnalyses::Tb_BprazAlutWithFacChange(TField &sender)
{
    TDataSet &ds = *sender.DataSet();
    const double alutBp = ds.FieldByName(QStringLiteral("AlutBp")).AsFloat();
    const double fac = RoundTo(3, sender.AsFloat() / alutBp * 100 - 100);
    writeQuietly(ds.FieldByName(QStringLiteral("BprazFac")), fac);
    ds.FieldByName(QStringLiteral("PrcWithFac")).SetAsFloat((fac + 100) * ds.FieldByName(QStringLiteral("PrcBp")).AsFloat() / 100);
}

// A forced price gives the forced amount by the costing quantity KamBp, rounded to the contract's
// digits. Clearing the price clears the amount too, since 0 would read as a forced cost of
// nothing.
void TAnalyses::Tb_BprazBprazForcedPrcChange(TField &sender)
{
    TDataSet &ds = *sender.DataSet();
    TField &alut = ds.FieldByName(QStringLiteral("ForcedAlut"));
    if (sender.IsNull()) {
        writeQuietly(alut, QVariant());
        return;
    }
    writeQuietly(alut, RoundTo(CurrentText(m_dm.Tb_Tpr, "Rnd_Alut").toInt(),
                               sender.AsFloat() * ds.FieldByName(QStringLiteral("KamBp")).AsFloat()));
}

// An amount of 100 over a KamBp of 8 gives a price of 12.5. It is the price that is stored, with 3
// digits, so 100 over 3 is kept as 33.333 and reads 99.999 when the view is opened again. A
// quantity of 0 has no price to give, and the price is cleared.
void TAnalyses::Tb_BprazForcedAlutChange(TField &sender)
{
    TDataSet &ds = *sender.DataSet();
    TField &price = ds.FieldByName(QStringLiteral("BprazForcedPrc"));
    const double kamBp = ds.FieldByName(QStringLiteral("KamBp")).AsFloat();
    if (kamBp == 0 || sender.IsNull())
        writeQuietly(price, QVariant());
    else
        writeQuietly(price, RoundTo(3, sender.AsFloat() / kamBp));
}

// Writes the two entered values to the live item by its own statement; the costs are not stored,
// as the view derives them again. Empty values go in as Null, so a removed forced price is really
// gone.
void TAnalyses::Tb_BprazAfterPost(TDataSet &dataSet)
{
    ExecBound(m_dm.DB,
              QStringLiteral("UPDATE ctKK SET BprazFac=:Fac,BprazForcedPrc=:BprazForcedPrc "
                             "WHERE Pr=:Pr AND Tpr=:Tpr AND Sa=:Sa AND Num=0"),
              {{QStringLiteral("Fac"), floatParam(dataSet.FieldByName(QStringLiteral("BprazFac")))},
               {QStringLiteral("BprazForcedPrc"), floatParam(dataSet.FieldByName(QStringLiteral("BprazForcedPrc")))},
               {QStringLiteral("Pr"), dataSet.FieldByName(QStringLiteral("Pr")).AsString()},
               {QStringLiteral("Tpr"), dataSet.FieldByName(QStringLiteral("Tpr")).AsString()},
               {QStringLiteral("Sa"), dataSet.FieldByName(QStringLiteral("Sa")).AsString()}});
    // The totals are skipped when filter and basis are unchanged, which is the case here although
    // the data has changed. Emptying the key forces them to be computed.
    m_dm.BprazTotalsKey.clear();
    RefreshBprazTotals();
}

// ---------------------------------------------------------------- line rules

void TAnalyses::Tb_BprazDetAfterOpen(TDataSet &dataSet)
{
    for (const char *n : {"Prc", "UpdatedPrc", "Cal_ShkMash"})
        if (TField *f = dataSet.FindField(QLatin1String(n)))
            f->DisplayFormat = m_dm.PriceFormat();
    if (TField *f = dataSet.FindField(QStringLiteral("Cal_AlutSa")))
        f->DisplayFormat = m_dm.AmountFormat();
    for (const char *n : {"Kam", "UpdatedKam"})
        if (TField *f = dataSet.FindField(QLatin1String(n)))
            f->DisplayFormat = m_dm.ResourceQuantityFormat();
    // The item's quantity goes through the same reading and writing rules as the quantities of the
    // item list.
    if (TField *f = dataSet.FindField(QStringLiteral("Cal_KamSa"))) {
        f->OnGetText = [this](TField &s, QString &t, bool d) { m_dm.Tb_KKKamGetText(s, t, d); };
        f->OnSetText = [this](TField &s, const QString &t) { m_dm.Tb_KKKamSetText(s, t); };
    }
}

// One unit of the item is multiplied up by the costing quantity of the current item. With Kam 2,
// Prc 5 and a KamBp of 100, the line costs 10 per unit, needs 200 units and costs 1000 in all.
// Without a current item the last two are 0.
void TAnalyses::Tb_BprazDetCalcFields(TDataSet &dataSet)
{
    const double kam = dataSet.FieldByName(QStringLiteral("Kam")).AsFloat();
    const double prc = dataSet.FieldByName(QStringLiteral("Prc")).AsFloat();
    const double kamSa = kam * (m_dm.Tb_Bpraz->Active() && !m_dm.Tb_Bpraz->IsEmpty()
                                    ? m_dm.Tb_Bpraz->FieldByName(QStringLiteral("KamBp")).AsFloat()
                                    : 0.0);
    dataSet.FieldByName(QStringLiteral("Cal_ShkMash")).SetAsFloat(kam * prc);
    dataSet.FieldByName(QStringLiteral("Cal_KamSa")).SetAsFloat(kamSa);
    dataSet.FieldByName(QStringLiteral("Cal_AlutSa")).SetAsFloat(kamSa * prc);
}

// Also hung on insert and delete, and on both line tables, so one rule covers each way of changing
// a line.
void TAnalyses::Tb_BprazDetBeforeEdit(TDataSet &)
{
    refuseWithoutBprazRight();
}

// Brings the current item up to date after one of its lines changed, without reopening the list:
// the unit cost is summed from the database and put in the row. An item left without lines gets a
// cost of 0.
void TAnalyses::RefreshBprazItemCost()
{
    if (!m_dm.Tb_Bpraz->Active() || m_dm.Tb_Bpraz->IsEmpty())
        return;
    const QVariant sum = SelectBound(m_dm.DB, QStringLiteral("SELECT SUM(Prc*Kam) as PrcBp FROM ctBpraz WHERE Pr=:Pr AND Tpr=:Tpr AND Sa=:Sa"),
                                     QStringLiteral("PrcBp"),
                                     {{QStringLiteral("Pr"), CurrentText(m_dm.Tb_Bpraz, "Pr")},
                                      {QStringLiteral("Tpr"), CurrentText(m_dm.Tb_Bpraz, "Tpr")},
                                      {QStringLiteral("Sa"), CurrentText(m_dm.Tb_Bpraz, "Sa")}});
    const double prcBp = sum.isValid() ? sum.toDouble() : 0.0;
    // Posting the item row can move its detail, so the current line is noted here and looked up
    // again at the end.
    const QString keepMash = CurrentText(m_dm.Tb_BprazDet, "Mash");
    m_dm.Tb_Bpraz->DisableControls();
    m_dm.Tb_BprazDet->DisableControls();
    // The destructor switches the controls on again in the reverse order, also when the post
    // throws; otherwise the grids would stay frozen.
    struct Enable {
        TDM &dm;
        ~Enable()
        {
            dm.Tb_BprazDet->EnableControls();
            dm.Tb_Bpraz->EnableControls();
        }
    } enable{m_dm};
    // This post only refreshes what is shown. With its events on, it would ask for the item row's
    // editing rules, write the loading and forced price to ctKK and start the totals again.
    withEventsOff({&m_dm.Tb_Bpraz->BeforeEdit, &m_dm.Tb_Bpraz->AfterPost, &m_dm.Tb_Bpraz->AfterOpen, &m_dm.Tb_Bpraz->AfterScroll,
                   &m_dm.Tb_BprazDet->AfterPost, &m_dm.Tb_BprazDet->AfterOpen},
                  [&] {
                      m_dm.Tb_Bpraz->Edit();
                      m_dm.Tb_Bpraz->FieldByName(QStringLiteral("PrcBp")).SetAsFloat(prcBp);
                      // Costed with the costing quantity, as the view is.
                      m_dm.Tb_Bpraz->FieldByName(QStringLiteral("AlutBp"))
                          .SetAsFloat(prcBp * m_dm.Tb_Bpraz->FieldByName(QStringLiteral("KamBp")).AsFloat());
                      m_dm.Tb_Bpraz->Post();
                  });
    if (!keepMash.isEmpty() && m_dm.Tb_BprazDet->Active())
        m_dm.Tb_BprazDet->Locate(QStringLiteral("Mash"), keepMash);
}

// The totals and the item's cost both depend on the line just written. The events of the two views
// are held off meanwhile, so that the refresh does not come back into this handler.
void TAnalyses::Tb_BprazDetAfterPost(TDataSet &dataSet)
{
    if (dataSet.IsEditing())
        return;
    withEventsOff({&m_dm.Tb_Bpraz->BeforeEdit, &m_dm.Tb_Bpraz->AfterPost, &m_dm.Tb_Bpraz->AfterOpen, &m_dm.Tb_Bpraz->AfterScroll,
                   &m_dm.Tb_BprazDet->AfterPost, &m_dm.Tb_BprazDet->AfterOpen},
                  [&] {
                      m_dm.BprazTotalsKey.clear();
                      RefreshBprazTotals();
                      RefreshBprazItemCost();
                  });
    // Its sums are out of date now. Closing it makes the next OpenBpraz find a closed view and
    // rebuild, instead of taking the short way for an unchanged filter.
    m_dm.Tb_Bp->Close();
}

// The keys come from the item row, as the deleted line is no longer there to read them from. The
// log of an item goes when its last line goes; while one line remains, the log stays.
void TAnalyses::Tb_BprazDetAfterDelete(TDataSet &)
{
    const TBinds key{{QStringLiteral("Pr"), CurrentText(m_dm.Tb_Bpraz, "Pr")},
                     {QStringLiteral("Tpr"), CurrentText(m_dm.Tb_Bpraz, "Tpr")},
                     {QStringLiteral("Sa"), CurrentText(m_dm.Tb_Bpraz, "Sa")}};
    if (!SelectFindsRow(m_dm.DB, QStringLiteral("SELECT Sa FROM ctBpraz WHERE Pr=:Pr AND Tpr=:Tpr AND Sa=:Sa LIMIT 1"), key))
        ExecBound(m_dm.DB, QStringLiteral("DELETE FROM ctBprazLog WHERE Pr=:Pr AND Tpr=:Tpr AND Sa=:Sa"), key);
    m_dm.BprazTotalsKey.clear();
    RefreshBprazTotals();
    RefreshBprazItemCost();
    m_dm.Tb_Bp->Close();
}

// Does for the whole contract in one statement what Tb_BprazDetAfterDelete does for a single item:
// log rows of items without analysis lines are removed.
void TAnalyses::CleanBprazLog()
{
    ExecBound(m_dm.DB,
              QStringLiteral("DELETE FROM ctBprazLog WHERE Pr=:Pr AND Tpr=:Tpr AND Sa NOT IN "
                             "(SELECT Sa FROM ctBpraz WHERE Pr=:Pr AND Tpr=:Tpr)"),
              {{QStringLiteral("Pr"), CurrentText(m_dm.Tb_Tpr, "Pr")}, {QStringLiteral("Tpr"), CurrentText(m_dm.Tb_Tpr, "Tpr")}});
}

std::optional<double> TAnalyses::DefaultMashPrice(const QString &mash)
{
    const TBinds binds{{QStringLiteral("Pr"), CurrentText(m_dm.Tb_Tpr, "Pr")},
                       {QStringLiteral("Tpr"), CurrentText(m_dm.Tb_Tpr, "Tpr")},
                       {QStringLiteral("Mash"), mash}};
    // The nearest price wins: one already used in this contract, then the price list of the
    // project's country, then the latest inserted item of any live contract. Null prices are
    // skipped, so an unpriced line does not end the search. The same binds go to all three
    // statements, though the last one uses only the resource.
    for (const char *sql :
         {"SELECT a.Prc FROM ctBpraz a INNER JOIN ctKK b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa) "
          "WHERE a.Prc Is Not Null AND a.Pr=:Pr AND a.Tpr=:Tpr AND a.Mash=:Mash AND b.Num=0 LIMIT 1",
          "SELECT a.Prc FROM MehironMash a INNER JOIN Pr b ON (a.Country=b.Country) "
          "WHERE b.Pr=:Pr AND a.Mash=:Mash AND a.Prc Is Not Null LIMIT 1",
          "SELECT a.Prc FROM ctBpraz a INNER JOIN ctKK b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa) "
          "WHERE a.Prc Is Not Null AND a.Mash=:Mash AND b.Num=0 ORDER BY b.TimeInserted DESC NULLS LAST LIMIT 1"}) {
        const QVariant v = SelectBound(m_dm.DB, QString::fromUtf8(sql), QStringLiteral("Prc"), binds);
        if (v.isValid() && !v.isNull())
            return v.toDouble();
    }
    // A resource measured in money costs its own amount.
    const QString unit = GetMashUnitTeur(m_dm.DB, mash);
    // Either the Hebrew abbreviation or the shekel sign U+20AA in the unit's text will do. A
    // quantity of 500 at the price 1 then costs 500. If neither is there, no price is proposed.
    if (unit.contains(QStringLiteral("ש\"ח")) || unit.contains(QChar(0x20AA)))
        return 1.0;
    return std::nullopt;
}

// A chosen resource overwrites the price of the line when a default is found. When none is found
// the price already there is kept, and an emptied resource changes nothing.
void TAnalyses::Tb_BprazDetMashChange(TField &sender)
{
    if (sender.IsNull())
        return;
    if (const std::optional<double> price = DefaultMashPrice(sender.AsString()))
        sender.DataSet()->FieldByName(QStringLiteral("Prc")).SetAsFloat(*price);
}

// ---------------------------------------------------------------- totals

void TAnalyses::RefreshBprazTotals()
{
    // The totals are those of the shown analysis: none while it is closed
    // (its next open computes them).
    if (!m_dm.Tb_Bpraz->Active() || LastBprazFilter.isEmpty())
        return;
    bool rebuilt = false;
    ensureBprazQuantities(rebuilt);
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    // Before the first open there is no basis remembered, so KamHoz is taken.
    const QString q = m_bprazQuantity.isEmpty() ? bprazQuantity(0) : m_bprazQuantity;
    const QString where = LastBprazFilter;
    // The quantity basis counts as part of the filter: it changes every cost.
    const QString key = where + QChar(0x1f) + q;
    // The same filter and basis over the same quantities give the same totals, so the queries are
    // saved. Code that changes analysis data must clear BprazTotalsKey first, or the old totals
    // stay on screen.
    if (key == m_dm.BprazTotalsKey && !rebuilt)
        return;
    m_dm.BprazTotalsKey = key;

    // A condition on single lines (updated values, remarks) counts only the
    // lines it keeps, so those lines meet the item's quantity rows one by
    // one; otherwise each item's lines are summed once before they meet them.
    const bool lineConditions = where.contains(QStringLiteral("z.Updated"), Qt::CaseInsensitive)
                                || where.contains(QStringLiteral("z.Rem"), Qt::CaseInsensitive);
    QStringList perItem;
    const QString amount = m_dm.SqlAmount(q, QStringLiteral("a.prc"));
    if (lineConditions) {
        // Here an item's quantity rows are repeated once per line, so sums of item values have to
        // be divided by the number of resources. With quantity 10, a forced price of 7 and three
        // lines, SUM gives 30 and 7*30/3 is 70. An item without lines comes once and is not
        // divided. The count is of distinct Mash, so this holds while a resource stands once per
        // item.
        perItem = QStringList{
            QStringLiteral("SELECT a.Sa,SUM(z.Prc*z.Kam*") + q + QStringLiteral(") as Shk,"),
            QStringLiteral("SUM(COALESCE(z.UpdatedPrc,z.Prc)*COALESCE(z.UpdatedKam,z.Kam)*") + q
                + QStringLiteral(") as ShkUpdated,"),
            QStringLiteral("SUM(z.Prc*z.Kam*") + q + QStringLiteral("*(100+COALESCE(a.BprazFac,0))/100) as ShkWithFac,"),
            QStringLiteral("CASE WHEN COUNT(z.Mash)=0 THEN MAX(a.BprazForcedPrc)*SUM(") + q
                + QStringLiteral(") ELSE MAX(a.BprazForcedPrc)*SUM(") + q
                + QStringLiteral(")/COUNT(DISTINCT z.Mash) END as ShkForced,"),
            QStringLiteral("CASE WHEN COUNT(z.Mash)=0 THEN SUM(") + amount + QStringLiteral(") ELSE SUM(") + amount
                + QStringLiteral(")/COUNT(DISTINCT z.Mash) END as ShkKK"),
            QStringLiteral("FROM"), QStringLiteral("   ctKK a"), QStringLiteral("INNER JOIN"),
            QStringLiteral("   TempTkzKamSp k"), QStringLiteral("ON (a.Pr=k.Pr AND a.Tpr=k.Tpr AND a.Sa=k.Sa)")};
        if (m_dm.IsSpaceContract())
            perItem << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  tkzSp c")
                    << QStringLiteral("ON (c.Pr=k.Pr AND c.Sp=k.Sp)");
        // The lines are joined from outside, so an item without an analysis still adds its forced
        // cost and its contract amount.
        perItem << QStringLiteral("LEFT OUTER JOIN")
                << QStringLiteral("  (SELECT * FROM ctBpraz WHERE Pr=") + SqlQuoted(pr) + QStringLiteral(" AND Tpr=")
                       + SqlQuoted(tpr) + QStringLiteral(") z")
                << QStringLiteral("ON (a.Pr=z.Pr AND a.Tpr=z.Tpr AND a.Sa=z.Sa)");
    } else {
        // Each item meets a single summed row, so no division is needed. Lines of 2 at 5 and 1 at
        // 4 give 14 per unit, and a quantity of 10 makes 140. Over several spaces the quantity
        // rows simply add up.
        perItem = QStringList{
            QStringLiteral("SELECT a.Sa,SUM(z.Shk*") + q + QStringLiteral(") as Shk,"),
            QStringLiteral("SUM(z.ShkUpdated*") + q + QStringLiteral(") as ShkUpdated,"),
            QStringLiteral("SUM(z.Shk*") + q + QStringLiteral("*(100+COALESCE(a.BprazFac,0))/100) as ShkWithFac,"),
            QStringLiteral("MAX(a.BprazForcedPrc)*SUM(") + q + QStringLiteral(") as ShkForced,"),
            QStringLiteral("SUM(") + amount + QStringLiteral(") as ShkKK"),
            QStringLiteral("FROM"), QStringLiteral("   ctKK a"), QStringLiteral("INNER JOIN"),
            QStringLiteral("   TempTkzKamSp k"), QStringLiteral("ON (a.Pr=k.Pr AND a.Tpr=k.Tpr AND a.Sa=k.Sa)")};
        if (m_dm.IsSpaceContract())
            perItem << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  tkzSp c")
                    << QStringLiteral("ON (c.Pr=k.Pr AND c.Sp=k.Sp)");
        perItem << QStringLiteral("LEFT OUTER JOIN")
                << QStringLiteral("  (SELECT Pr,Tpr,Sa,SUM(Prc*Kam) as Shk,"
                                  "SUM(COALESCE(UpdatedPrc,Prc)*COALESCE(UpdatedKam,Kam)) as ShkUpdated FROM ctBpraz WHERE Pr=")
                       + SqlQuoted(pr) + QStringLiteral(" AND Tpr=") + SqlQuoted(tpr)
                       + QStringLiteral(" GROUP BY Pr,Tpr,Sa) z")
                << QStringLiteral("ON (a.Pr=z.Pr AND a.Tpr=z.Tpr AND a.Sa=z.Sa)");
    }
    m_dm.AddLevelJoins(perItem, QStringLiteral("a"));
    perItem << QStringLiteral("WHERE ") + where << QStringLiteral("GROUP BY a.Sa");
    auto query = NewSpeedQuery(m_dm.DB);
    // An item without a forced price counts with its loaded cost in the forced total. A forced 70
    // and another item loaded to 110 give 180.
    query->SQL = QStringList{QStringLiteral("SELECT SUM(Shk) as Shk,SUM(ShkUpdated) as ShkUpdated,"
                                            "SUM(ShkWithFac) as ShkWithFac,SUM(COALESCE(ShkForced,ShkWithFac)) as ShkForced,"
                                            "SUM(ShkKK) as ShkKK FROM (")}
                 + perItem + QStringList{QStringLiteral(") t")};
    query->Open();
    const auto total = [&](const char *n) { return query->FieldByName(QLatin1String(n)).AsFloat(); };
    const double shk = total("Shk"), updated = total("ShkUpdated"), withFac = total("ShkWithFac"),
                 forced = total("ShkForced"), kk = total("ShkKK");

    // The overheads: the bill total of the contract's overheads sub-project.
    const QString overheads = CurrentText(m_dm.Tb_Tpr, "TprLeTkorot");
    // The overheads join the loaded and the forced totals only. The plain and the updated totals
    // stay the bare cost of the analysis lines. Without an overheads contract they are 0.
    const double o = overheads.isEmpty() ? 0.0 : m_dm.ContractTotalOf(pr, overheads);

    const QString format = m_dm.AmountFormat();
    TContractsUi::TCostAnalysisTotals shown;
    shown.total = FormatFloatPattern(format, shk);
    shown.updated = FormatFloatPattern(format, updated);
    shown.withFac = FormatFloatPattern(format, withFac + o);
    shown.forced = FormatFloatPattern(format, forced + o);
    shown.boq = FormatFloatPattern(format, kk);
    // The part of the contract amount left over the forced cost and the overheads: with 1000, 850
    // and 50 it is (1000-900)/1000, or 10.000. Without an amount the text is left as it was made,
    // since the division has no meaning.
    if (kk != 0)
        shown.differencePct = FormatFloatPattern(QStringLiteral("0.000"), (kk - (o + forced)) / kk * 100);
    // The overall loading over the bare cost: with shk 800, a loaded 880 and overheads of 40 it is
    // 120/800, or 15.000. It is skipped when there is no cost.
    if (shk != 0)
        shown.loadingPct = FormatFloatPattern(QStringLiteral("0.000"), (o + withFac - shk) / shk * 100);
    BprazTotalShk = shk;
    m_dm.m_ui.ShowCostAnalysisTotals(shown);
}

// ---------------------------------------------------------------- resource rules

QStringList TAnalyses::shownResourceItems() const
{
    // The items are read by row number, without moving the current row, so the view keeps its
    // position and no scroll event runs. A closed view gives an empty list, and a statement using
    // it with ANY then touches no row.
    QStringList items;
    if (!m_dm.Tb_BpSa->Active())
        return items;
    const int sa = m_dm.Tb_BpSa->FieldByName(QStringLiteral("Sa")).Index();
    for (int row = 0; row < m_dm.Tb_BpSa->RecordCount(); ++row)
        items << m_dm.Tb_BpSa->RowValue(row, sa).toString();
    return items;
}

// Redraws everything after a change spread over many lines, always with the user's filter on, and
// goes back to the given resource when there is one.
void TAnalyses::rebuildBpraz(const QString &mash)
{
    m_dm.Tb_Bp->DisableControls();
    struct Enable {
        TQuery *q;
        ~Enable() { q->EnableControls(); }
    } enable{m_dm.Tb_Bp};
    // The totals come before the close, because RefreshBprazTotals does nothing once Tb_Bpraz is
    // closed. OpenBpraz asks for them again at its end, but by then the key matches.
    m_dm.BprazTotalsKey.clear();
    RefreshBprazTotals();
    // Without this close OpenBpraz could find the filter and basis unchanged and keep the old
    // rows.
    m_dm.Tb_Bpraz->Close();
    OpenBpraz(true);
    if (!mash.isEmpty())
        m_dm.Tb_Bp->Locate(QStringLiteral("Mash"), mash);
}

void TAnalyses::Tb_BpAfterOpen(TDataSet &dataSet)
{
    if (TField *f = dataSet.FindField(QStringLiteral("Kam"))) {
        f->OnGetText = [this](TField &s, QString &t, bool d) { m_dm.Tb_KKKamGetText(s, t, d); };
        f->OnSetText = [this](TField &s, const QString &t) { m_dm.Tb_KKKamSetText(s, t); };
    }
    const auto format = [&](std::initializer_list<const char *> names, const QString &pattern) {
        for (const char *n : names)
            if (TField *f = dataSet.FindField(QLatin1String(n)))
                f->DisplayFormat = pattern;
    };
    format({"Prc", "UpdatedPrc"}, m_dm.PriceFormat());
    format({"Alut", "UpdatedAlut"}, m_dm.AmountFormat());
    QString quantity;
    m_dm.QuantityFormat(quantity);
    format({"UpdatedKam", "KamWithoutPhat"}, quantity);
    format({"AhuzPhat"}, QStringLiteral("#,###.##"));
    if (TField *f = dataSet.FindField(QStringLiteral("AhuzPhat")))
        f->OnGetText = [this](TField &s, QString &t, bool d) { Tb_BpAhuzPhatGetText(s, t, d); };
    // The check sits on the percentage of the resource itself, so a bad value is stopped in the
    // row before it can be spread to the items.
    for (const char *n : {"Phat", "AhuzPhat"})
        if (TField *f = dataSet.FindField(QLatin1String(n)))
            f->OnValidate = [this](TField &s) { Tb_BpPhatValidate(s); };
}

// The percentage is computed from sums, which can leave a trace such as 0.004 where there is no
// waste. Below 0.01 in either direction nothing is shown; the value in the field does not change.
void TAnalyses::Tb_BpAhuzPhatGetText(TField &sender, QString &text, bool)
{
    if (sender.IsNull() || qAbs(sender.AsFloat()) < 0.01)
        text.clear();
    else
        text = FormatFloatPattern(QStringLiteral("#,##0.00"), sender.AsFloat());
}

void TAnalyses::Tb_BpPhatValidate(TField &sender)
{
    // Rounded to a whole number first, so values close to -100 are refused as well: -99.6 is,
    // while -99.4 passes. Near -100 the factor 100+p comes close to 0, and the quantity before
    // waste can no longer be brought back.
    if (!sender.IsNull() && std::llround(sender.AsFloat()) == -100) {
        m_dm.m_ui.ShowMessage(LangText("Wrong value", "ערך שגוי."));
        throw NukAbort();
    }
}

void TAnalyses::Tb_BpBeforeEdit(TDataSet &dataSet)
{
    refuseWithoutBprazRight();
    // A row of this view is a sum over many lines, so the old values are the only way for
    // Tb_BpAfterPost to tell which columns the user changed and must be asked about.
    m_bpOldPrc = dataSet.FieldByName(QStringLiteral("Prc")).Value();
    m_bpOldUpdatedPrc = dataSet.FieldByName(QStringLiteral("UpdatedPrc")).Value();
    m_bpOldAhuzPhat = dataSet.FieldByName(QStringLiteral("AhuzPhat")).Value();
}

// Spreads the changes of a resource row to its lines in the items shown below, after a question
// for each changed column. The updates go out as one statement, and then the views are rebuilt
// from the database.
void TAnalyses::Tb_BpAfterPost(TDataSet &dataSet)
{
    const QString mash = dataSet.FieldByName(QStringLiteral("Mash")).AsString();
    // Read now, as the rebuild at the end closes the view the items come from. A filter on the
    // analysis therefore also limits which items are changed.
    const QStringList items = shownResourceItems();
    TBinds binds{{QStringLiteral("Pr"), CurrentText(m_dm.Tb_Tpr, "Pr")},
                 {QStringLiteral("Tpr"), CurrentText(m_dm.Tb_Tpr, "Tpr")},
                 {QStringLiteral("Mash"), mash},
                 {QStringLiteral("Items"), SqlTextArray(items)}};
    const QString shown = QStringLiteral(" WHERE Pr=:Pr AND Tpr=:Tpr AND Mash=:Mash AND Sa = ANY (CAST(:Items AS text[]))");
    // Changes nothing by itself, but lets each accepted change be added with a leading comma, and
    // keeps the statement valid when the user declines them all.
    QString set = QStringLiteral("Mash=Mash");
    const TField &prc = dataSet.FieldByName(QStringLiteral("Prc"));
    const TField &updatedPrc = dataSet.FieldByName(QStringLiteral("UpdatedPrc"));
    const TField &ahuzPhat = dataSet.FieldByName(QStringLiteral("AhuzPhat"));
    // An unchanged value asks nothing. A declined change is not written, and the rebuild puts the
    // stored price back on screen.
    if (changedFrom(prc, m_bpOldPrc)
        && m_dm.m_ui.AskYesNoDefNo(LangText("Update the resource price in every linked item?",
                                       "האם לעדכן מחיר משאב לכל הסעיפים המקושרים?"))) {
        set += QStringLiteral(",Prc=:Prc");
        binds.emplace_back(QStringLiteral("Prc"), floatParam(prc));
    }
    if (changedFrom(updatedPrc, m_bpOldUpdatedPrc)
        && m_dm.m_ui.AskYesNoDefNo(LangText("Update the resource's updated price in every linked item?",
                                       "האם לעדכן מחיר משאב מעודכן לכל הסעיפים המקושרים?"))) {
        set += QStringLiteral(",UpdatedPrc=:UpdatedPrc");
        binds.emplace_back(QStringLiteral("UpdatedPrc"), floatParam(updatedPrc));
    }
    if (changedFrom(ahuzPhat, m_bpOldAhuzPhat)
        && m_dm.m_ui.AskYesNoDefNo(LangText("Update the waste percentage in every linked item?",
                                       "האם לעדכן אחוז פחת לכל הסעיפים המקושרים?"))) {
        // A line whose waste is -100 has no quantity before waste to bring
        // back: the spread is refused before anything is written.
        if (SelectFindsRow(m_dm.DB, QStringLiteral("SELECT Sa FROM ctBpraz") + shown + QStringLiteral(" AND Phat=-100 LIMIT 1"),
                           binds)) {
            m_dm.m_ui.ShowMessage(LangText("Wrong value", "ערך שגוי."));
            rebuildBpraz(mash);
            return;
        }
        const double p = ahuzPhat.AsFloat();
        // Takes the old waste out and puts the new one in: a Kam of 110 at 10% is 100 before waste
        // and becomes 120 at 20%. PostgreSQL computes the right-hand sides from the row as it was,
        // so Phat still has its old value in the formula although the same statement sets it.
        set += QStringLiteral(",Kam=Kam*100/(100+COALESCE(Phat,0))*(100+CAST(:Phat AS double precision))/100,"
                              "Phat=:Phat");
        binds.emplace_back(QStringLiteral("Phat"), p);
    }
    ExecBound(m_dm.DB, QStringLiteral("UPDATE ctBpraz SET ") + set + shown, binds);
    // Also needed when nothing was accepted, because the row on screen still holds the typed
    // values.
    rebuildBpraz(mash);
}

// The lines are deleted by a statement of its own, limited to the items in the lower table; the
// same resource in items filtered out stays. The dataset's own delete never goes ahead, whatever
// the answer, as the row is a sum and not a stored record.
void TAnalyses::Tb_BpBeforeDelete(TDataSet &dataSet)
{
    refuseWithoutBprazRight();
    if (m_dm.m_ui.AskYesNoDefNo(LangText("Delete the resource from every item shown in the lower table?",
                                    "שים לב, האם למחוק את המשאב מכל הסעיפים המוצגים בטבלה התחתונה?")))
        ExecBound(m_dm.DB,
                  QStringLiteral("DELETE FROM ctBpraz WHERE Pr=:Pr AND Tpr=:Tpr AND Mash=:Mash "
                                 "AND Sa = ANY (CAST(:Items AS text[]))"),
                  {{QStringLiteral("Pr"), CurrentText(m_dm.Tb_Tpr, "Pr")},
                   {QStringLiteral("Tpr"), CurrentText(m_dm.Tb_Tpr, "Tpr")},
                   {QStringLiteral("Mash"), dataSet.FieldByName(QStringLiteral("Mash")).AsString()},
                   {QStringLiteral("Items"), SqlTextArray(shownResourceItems())}});
    // The row stays until the views are next rebuilt.
    throw NukAbort();
}

void TAnalyses::Tb_BpSaAfterOpen(TDataSet &dataSet)
{
    if (TField *f = dataSet.FindField(QStringLiteral("KamSa"))) {
        f->OnGetText = [this](TField &s, QString &t, bool d) { m_dm.Tb_KKKamGetText(s, t, d); };
        f->OnSetText = [this](TField &s, const QString &t) { m_dm.Tb_KKKamSetText(s, t); };
    }
    if (TField *f = dataSet.FindField(QStringLiteral("AlutSa")))
        f->DisplayFormat = m_dm.AmountFormat();
}

// The user picks the item alone; the contract and the resource come from the current rows. Setting
// the resource also runs its change handler, which proposes a price for the new line.
void TAnalyses::Tb_BpSaNewRecord(TDataSet &dataSet)
{
    dataSet.FieldByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Pr"));
    dataSet.FieldByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
    dataSet.FieldByName(QStringLiteral("Mash")).SetAsString(CurrentText(m_dm.Tb_Bp, "Mash"));
}

// A typed 4 with factor 3 is stored as 12. An empty factor or one of 1 stores the text as typed,
// and an empty text goes in as it is, so that the quantity can be cleared.
void TAnalyses::Tb_BpSaUpdatedKamSetText(TField &sender, const QString &text)
{
    const QString factor = m_dm.m_ui.CostAnalysisFactorText().trimmed();
    if (factor.isEmpty() || factor == QLatin1String("1") || text.trimmed().isEmpty()) {
        sender.SetAsString(text);
        return;
    }
    // Both read as numbers; a text that is not one raises the conversion
    // error before the field changes.
    const double f = sender.Convert(QVariant(factor)).toDouble();
    const double v = sender.Convert(QVariant(text)).toDouble();
    sender.SetAsFloat(f * v);
}

// ---------------------------------------------------------------- hooks

TAnalyses::TAnalyses(TDM &dm)
    : QObject(&dm), m_dm(dm)
{
    setObjectName(QStringLiteral("Analyses"));
    // Runs last and at once: the datasets and the fields named in the hooks must exist by then,
    // because a field not found is passed over without a message.
    hookAnalyses();
}

void TAnalyses::hookAnalyses()
{
    // Replaces the field's handler rather than adding to it, so one set earlier is lost.
    // writeQuietly and withEventsOff work on these same slots.
    const auto onChange = [this](TQuery *ds, const char *name, void (TAnalyses::*handler)(TField &)) {
        if (TField *f = ds->FindField(QLatin1String(name)))
            f->OnChange = [this, handler](TField &s) { (this->*handler)(s); };
    };
    // Throwing from the before-event is what stops the insert or the delete; returning would let
    // it go on.
    const auto abortRow = [](TDataSet &) { throw NukAbort(); };
    // Lines of an item and items of a resource: one waste rule for both,
    // a default price for a chosen resource, a typed updated quantity times
    // the factor, and the right to change the analysis.
    for (TNukTable *lines : {m_dm.Tb_BprazDet, m_dm.Tb_BpSa}) {
        // Three linked fields and two directions: a change of KamBeforePhat or Phat moves Kam, a
        // change of Kam moves KamBeforePhat. The field that changed decides which one is derived.
        onChange(lines, "KamBeforePhat", &TAnalyses::Tb_BpSaKamBeforePhatChange);
        onChange(lines, "Phat", &TAnalyses::Tb_BpSaPhatChange);
        onChange(lines, "Kam", &TAnalyses::Tb_BpSaKamChange);
        onChange(lines, "Mash", &TAnalyses::Tb_BprazDetMashChange);
        if (TField *f = lines->FindField(QStringLiteral("Kam")))
            f->OnValidate = [this](TField &s) {
                // -100 leaves no quantity before waste to derive.
                const TField &phat = s.DataSet()->FieldByName(QStringLiteral("Phat"));
                // Refuses a typed quantity only. A quantity derived from the other two fields is
                // written with the check taken off, so it still goes in at -100.
                if (!phat.IsNull() && phat.AsFloat() == -100) {
                    m_dm.m_ui.ShowMessage(LangText("Wrong value", "ערך שגוי."));
                    throw NukAbort();
                }
            };
        // The factor is applied where the typed text enters the field, so a value set by code is
        // not multiplied.
        if (TField *f = lines->FindField(QStringLiteral("UpdatedKam")))
            f->OnSetText = [this](TField &s, const QString &t) { Tb_BpSaUpdatedKamSetText(s, t); };
        lines->BeforeEdit = [this](TDataSet &ds) { Tb_BprazDetBeforeEdit(ds); };
        lines->BeforeInsert = [this](TDataSet &ds) { Tb_BprazDetBeforeEdit(ds); };
        lines->BeforeDelete = [this](TDataSet &ds) { Tb_BprazDetBeforeEdit(ds); };
    }
    m_dm.Tb_BprazDet->AfterOpen = [this](TDataSet &ds) { Tb_BprazDetAfterOpen(ds); };
    m_dm.Tb_BprazDet->OnCalcFields = [this](TDataSet &ds) { Tb_BprazDetCalcFields(ds); };
    // Comes after the right was checked in BeforeInsert, so the focus moves only when a new line
    // has really begun.
    m_dm.Tb_BprazDet->AfterInsert = [this](TDataSet &) { m_dm.m_ui.FocusCostAnalysisLineStart(); };
    m_dm.Tb_BprazDet->AfterPost = [this](TDataSet &ds) { Tb_BprazDetAfterPost(ds); };
    m_dm.Tb_BprazDet->AfterDelete = [this](TDataSet &ds) { Tb_BprazDetAfterDelete(ds); };
    m_dm.Tb_BpSa->AfterOpen = [this](TDataSet &ds) { Tb_BpSaAfterOpen(ds); };
    m_dm.Tb_BpSa->OnNewRecord = [this](TDataSet &ds) { Tb_BpSaNewRecord(ds); };

    // Items: only the loading and the forced price are written.
    m_dm.Tb_Bpraz->BeforeInsert = abortRow;
    m_dm.Tb_Bpraz->BeforeDelete = abortRow;
    m_dm.Tb_Bpraz->AfterOpen = [this](TDataSet &ds) { Tb_BprazAfterOpen(ds); };
    m_dm.Tb_Bpraz->OnCalcFields = [this](TDataSet &ds) { Tb_BprazCalcFields(ds); };
    m_dm.Tb_Bpraz->AfterPost = [this](TDataSet &ds) { Tb_BprazAfterPost(ds); };
    onChange(m_dm.Tb_Bpraz, "BprazFac", &TAnalyses::Tb_BprazBprazFacChange);
    onChange(m_dm.Tb_Bpraz, "AlutWithFac", &TAnalyses::Tb_BprazAlutWithFacChange);
    onChange(m_dm.Tb_Bpraz, "BprazForcedPrc", &TAnalyses::Tb_BprazBprazForcedPrcChange);
    onChange(m_dm.Tb_Bpraz, "ForcedAlut", &TAnalyses::Tb_BprazForcedAlutChange);
    if (TField *f = m_dm.Tb_Bpraz->FindField(QStringLiteral("AlutWithFac")))
        f->OnValidate = [this](TField &s) {
            // No analysed cost: no loading makes it.
            if (!s.IsNull() && s.DataSet()->FieldByName(QStringLiteral("AlutBp")).AsFloat() == 0) {
                m_dm.m_ui.ShowMessage(LangText("Wrong value", "ערך שגוי."));
                throw NukAbort();
            }
        };

    // Resources: spread and delete through the rules, never by the view.
    m_dm.Tb_Bp->BeforeInsert = abortRow;
    m_dm.Tb_Bp->AfterOpen = [this](TDataSet &ds) { Tb_BpAfterOpen(ds); };
    // The order of these events carries the edit: the old values are taken before it, and the
    // changes are compared with them and spread after the post.
    m_dm.Tb_Bp->BeforeEdit = [this](TDataSet &ds) { Tb_BpBeforeEdit(ds); };
    m_dm.Tb_Bp->AfterEdit = [this](TDataSet &) { m_dm.m_ui.FocusResourcePrice(); };
    m_dm.Tb_Bp->AfterPost = [this](TDataSet &ds) { Tb_BpAfterPost(ds); };
    m_dm.Tb_Bp->BeforeDelete = [this](TDataSet &ds) { Tb_BpBeforeDelete(ds); };

    // Bid comparison.
    m_dm.Tb_pcKblList->BeforeInsert = [this](TDataSet &ds) { Tb_pcKblListBeforeInsert(ds); };
    m_dm.Tb_pcKblList->BeforeEdit = [this](TDataSet &ds) { Tb_pcKblListBeforeEdit(ds); };
    const auto abort = [](TDataSet &) { throw NukAbort(); };
    m_dm.Tb_pcHashvaa->BeforeInsert = abort;
    m_dm.Tb_pcHashvaa->BeforeDelete = abort;
    m_dm.Tb_pcHashvaa->BeforeEdit = [this](TDataSet &ds) { Tb_pcHashvaaBeforeEdit(ds); };
    m_dm.Tb_pcHashvaa->BeforePost = [this](TDataSet &ds) { Tb_pcHashvaaBeforePost(ds); };
    m_dm.Tb_pcHashvaa->AfterPost = [this](TDataSet &ds) { Tb_pcHashvaaAfterPost(ds); };
    // The grid's own update never reaches the database.
    m_dm.Tb_pcHashvaa->SetManualUpdateObj(true);
    hookComparison();
    m_dm.Tb_ctHashvaaSaList->OnNewRecord = [this](TDataSet &ds) { Tb_ctHashvaaSaListNewRecord(ds); };
    m_dm.Tb_ctHashvaaSaListDet->BeforeEdit = [this](TDataSet &ds) { Tb_ctHashvaaSaListDetBeforeEdit(ds); };
    // Insert and edit share one rule here, and both then open the same choice of items.
    m_dm.Tb_ctHashvaaSaListDet->BeforeInsert = [this](TDataSet &ds) { Tb_ctHashvaaSaListDetBeforeEdit(ds); };
    m_dm.Tb_ctHashvaaSaListDet->AfterInsert = [this](TDataSet &) { m_dm.m_ui.PickComparisonListItems(); };
    m_dm.Tb_ctHashvaaSaListDet->AfterEdit = [this](TDataSet &) { m_dm.m_ui.PickComparisonListItems(); };

    // Back-to-back links: one row per contractor contract, written by the
    // after-post rule only.
    m_dm.Tb_B2B->BeforeInsert = abort;
    m_dm.Tb_B2B->BeforeDelete = abort;
    m_dm.Tb_B2B->SetManualUpdateObj(true);
    m_dm.Tb_B2B->AfterPost = [this](TDataSet &ds) { Tb_B2BAfterPost(ds); };

    // Levels summary.
    m_dm.Tb_SikumKK->AfterOpen = [](TDataSet &ds) {
        for (int i = 0; i < ds.FieldCount(); ++i)
            ds.Fields(i).ReadOnly = true;
    };
    m_dm.Tb_SikumKK->BeforeInsert = abort;
    m_dm.Tb_SikumKK->BeforeDelete = abort;
    m_dm.Tb_SikumKK->BeforeEdit = [this](TDataSet &ds) { Tb_SikumKKBeforeEdit(ds); };
    m_dm.Tb_SikumKK->AfterPost = [this](TDataSet &ds) { Tb_SikumKKAfterPost(ds); };
    m_dm.Tb_SikumKK->AfterScroll = [this](TDataSet &ds) { Tb_SikumKKAfterScroll(ds); };
    // The dataset's own update is switched off here too, so what a posted summary row leads to is
    // up to Tb_SikumKKAfterPost.
    m_dm.Tb_SikumKK->SetManualUpdateObj(true);
    if (TField *f = m_dm.Tb_SikumKK->FindField(QStringLiteral("M1")))
        f->OnGetText = [this](TField &s, QString &t, bool d) { Tb_SikumKKM1GetText(s, t, d); };
    if (TField *f = m_dm.Tb_SikumKK->FindField(QStringLiteral("M2")))
        f->OnGetText = [this](TField &s, QString &t, bool d) { Tb_SikumKKM2GetText(s, t, d); };
}

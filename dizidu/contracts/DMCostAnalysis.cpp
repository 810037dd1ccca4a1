// TDM: the cost analysis of the current contract (items broken into
// resources), its analysis month and the waste rules of a resource row.
#include "DM.h"

#include "CurrentRow.h"

#include "ContractsUi.h"
#include "ItemCodes.h"

#include "business/BoundSelect.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/db/WallClock.h"

namespace {

const TField *selectedField(const TDataSet *ds, const char *name)
{
    const TField *f = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QLatin1String(name)) : nullptr;
    return f && !f->IsNull() ? f : nullptr;
}

// The waste % as the analysis counts it: -100 (and none) is no waste.
double wastePct(const TField &phat)
{
    const double p = phat.AsFloat();
    return phat.IsNull() || p == -100 ? 0.0 : p;
}

// Writes a field with its change handler taken off, put back in every case,
// so the two quantity handlers never call each other.
void writeQuietly(TField &field, double value)
{
    auto handler = std::move(field.OnChange);
    field.OnChange = nullptr;
    struct Restore {
        TField &f;
        std::function<void(TField &)> &h;
        ~Restore() { f.OnChange = std::move(h); }
    } restore{field, handler};
    field.SetAsFloat(value);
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
    return SelectInteger(db, QStringLiteral("SELECT CASE WHEN to_regclass(") + SqlQuoted(QString(QStringLiteral("pg_temp.") + name))
                                 + QStringLiteral(") IS NULL THEN 0 ELSE 1 END AS Result"))
           == 1;
}

} // namespace

// ---------------------------------------------------------------- analysis month

QDateTime TDM::GetContractTahshivMon() const
{
    const QString pr = CurrentText(Tb_Tpr, "Pr"), tpr = CurrentText(Tb_Tpr, "Tpr");
    const QVariant v = SelectBound(DB, QStringLiteral("SELECT TahshivMon FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0"),
                                   QStringLiteral("TahshivMon"), {{QStringLiteral("Pr"), pr}, {QStringLiteral("Tpr"), tpr}});
    if (v.isValid() && !v.isNull())
        return ToWallClock(v.toDateTime());
    if (m_memoryTahshivMonKey == pr + QChar(0x1f) + tpr)
        return m_memoryTahshivMon;
    return {};
}

bool TDM::IsContractTahshivMonNull() const
{
    return !GetContractTahshivMon().isValid();
}

void TDM::SetContractTahshivMon(const QDateTime &month)
{
    const QString pr = CurrentText(Tb_Tpr, "Pr"), tpr = CurrentText(Tb_Tpr, "Tpr");
    if (pr.isEmpty() || tpr.isEmpty())
        return;
    // A read-only user writes nothing: the month lives in this session.
    if (m_ui.ReadOnlySystem()) {
        m_memoryTahshivMonKey = pr + QChar(0x1f) + tpr;
        m_memoryTahshivMon = month;
        return;
    }
    ExecBound(DB, QStringLiteral("UPDATE Tpr SET TahshivMon=:TahshivMon WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0"),
              {{QStringLiteral("TahshivMon"), month}, {QStringLiteral("Pr"), pr}, {QStringLiteral("Tpr"), tpr}});
}

// ---------------------------------------------------------------- views

QString TDM::bprazQuantity(int basis) const
{
    switch (basis) {
    case 0: return QStringLiteral("k.KamHoz");
    case 1: return QStringLiteral("k.KamBtz*k.BtzHelki/100");
    case 2: return QStringLiteral("k.KamTkz");
    default: return m_bprazQuantity.isEmpty() ? QStringLiteral("k.KamHoz") : m_bprazQuantity;
    }
}

QString TDM::spaceConditions(const QString &spaceAlias, const QString &kindAlias) const
{
    QString where;
    if (!IsSpaceContract())
        return where;
    if (const TField *f = selectedField(Tb_SugSpWA, "Sug"))
        AddCondition(where, kindAlias + QStringLiteral(".Sug=") + QString::number(f->AsInteger()));
    if (const TField *f = selectedField(Tb_DegemSpWA, "Degem"))
        AddCondition(where, kindAlias + QStringLiteral(".Degem=") + QString::number(f->AsInteger()));
    if (const TField *f = selectedField(Tb_SpWA, "Sp"))
        AddCondition(where, spaceAlias + QStringLiteral(".Sp=") + SqlQuoted(f->AsString()));
    return where;
}

void TDM::ensureBprazQuantities(bool &rebuilt)
{
    rebuilt = false;
    if (!BprazStale && sessionTableExists(DB, QStringLiteral("TempTkzKamSp")))
        return;
    FillItemQuantitiesTempOf(QStringLiteral("TempTkzKam"), QStringLiteral("TempTkzKamSp"), QString(), false, false,
                             false, true, QDateTime(), false, true);
    BprazStale = false;
    rebuilt = true;
}

void TDM::OpenBpraz(bool applyFilter)
{
    const QString pr = CurrentText(Tb_Tpr, "Pr"), tpr = CurrentText(Tb_Tpr, "Tpr");

    // 1. The analysis month: today's on the first open.
    if (IsContractTahshivMonNull()) {
        const QDateTime today = WallClock(QDate::currentDate());
        m_ui.ShowCostAnalysisMonth(today);
        SetContractTahshivMon(today);
    } else {
        m_ui.ShowCostAnalysisMonth(GetContractTahshivMon());
    }

    // 2. Quantities of the chosen bases, rebuilt after an item changed.
    bool rebuilt = false;
    ensureBprazQuantities(rebuilt);

    // 3. Condition.
    QString where;
    AddCondition(where, QStringLiteral("a.Num=0"));
    AddCondition(where, QStringLiteral("a.Pr=") + SqlQuoted(pr));
    AddCondition(where, QStringLiteral("a.Tpr=") + SqlQuoted(tpr));
    const bool bySpace = IsSpaceContract();
    if (applyFilter) {
        LevelsFilter(where);
        const QString spaces = spaceConditions(QStringLiteral("k"), QStringLiteral("c"));
        if (!spaces.isEmpty())
            AddCondition(where, spaces);
        switch (m_ui.CostAnalysisItemsChoice()) {
        case 0: AddCondition(where, QStringLiteral("z.Pr Is Not Null")); break;
        case 1: AddCondition(where, QStringLiteral("z.Pr Is Null")); break;
        case 2: AddCondition(where, QStringLiteral("(z.UpdatedKam Is Not Null OR z.UpdatedPrc Is Not Null)")); break;
        case 3: AddCondition(where, QStringLiteral("z.Rem<>''")); break;
        case 4: AddCondition(where, QStringLiteral("a.BprazForcedPrc Is Not Null")); break;
        default: break;
        }
    }

    // 4. Quantity basis.
    const QString q = bprazQuantity(m_ui.CostAnalysisQuantityBasis());
    const QString w = kWaste;

    // 5. Unchanged selection, basis and quantities over open views: only the
    // item detail follows.
    const bool same = where == LastBprazFilter && q == m_bprazQuantity && !rebuilt && Tb_Bpraz->Active()
                      && Tb_Bp->Active();
    if (!same) {
        // 6.
        const QString keepSa = CurrentText(Tb_Bpraz, "Sa"), keepMash = CurrentText(Tb_Bp, "Mash");
        for (TQuery *ds : {static_cast<TQuery *>(Tb_BprazDet), static_cast<TQuery *>(Tb_BpSa),
                           static_cast<TQuery *>(Tb_Bp), static_cast<TQuery *>(Tb_Bpraz)})
            ds->Close();

        const QString amount = SqlAmount(QStringLiteral("k.KamHoz"), QStringLiteral("a.prc"));
        const QString discount = SqlDiscountPct(QStringLiteral("a"));
        const QString charged = QStringLiteral("LEFT(h5.Teur,24)||'- '||LEFT(h5.Hoz_KblName,24)");
        const QString lookMash = SqlLookMash();
        const auto maxBit = [](const char *x) { return SqlMaxBit(QLatin1String(x)); };

        // 7. Items.
        QStringList items;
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
        QStringList joins{QStringLiteral("FROM"), QStringLiteral("   ctKK a"), QStringLiteral("INNER JOIN"),
                          QStringLiteral("   TempTkzKamSp k"), QStringLiteral("ON (a.Pr=k.Pr AND a.Tpr=k.Tpr AND a.Sa=k.Sa)")};
        if (bySpace)
            joins << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  tkzSp c")
                  << QStringLiteral("ON (c.Pr=k.Pr AND c.Sp=k.Sp)");
        QStringList lookups = joins;
        lookups << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  YmMasad d") << QStringLiteral("ON (a.Ym=d.Ym)")
                << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  ctSugSa s")
                << QStringLiteral("ON (a.Sug=s.Sug AND s.LengCode=") + QString::number(LangCode()) + QLatin1Char(')')
                << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  MashMasad m")
                << QStringLiteral("ON (a.Mash=m.Mash)") << QStringLiteral("LEFT OUTER JOIN")
                << QStringLiteral("  YmMasad d2") << QStringLiteral("ON (m.Ym=d2.Ym)");
        items << lookups << QStringLiteral("LEFT OUTER JOIN") << kAnalysisJoin
              << QStringLiteral("ON (a.Pr=z.Pr AND a.Tpr=z.Tpr AND a.Sa=z.Sa)");
        AddLevelJoins(items, QStringLiteral("a"));
        items << QStringLiteral("WHERE ") + where;
        if (bySpace)
            items << QStringLiteral("GROUP BY a.Pr,a.Tpr,a.Sa,a.Teur,a.Ym,a.Prc,z.PrcBp,a.Sug,a.Mash,a.MashFac,a.Rem,"
                                    "d.Teur,s.Teur,m.Teur,d2.Teur");
        setRunTimeSql(Tb_Bpraz, items);
        Tb_Bpraz->SetIndexFieldNames(QStringLiteral("Sa"));

        // 8. Resources of the shown items; the price is weighted by quantity.
        const QString kam = QStringLiteral("z.Kam*") + q;
        const QString noWaste = QStringLiteral("z.Kam*100/(100+COALESCE(") + w + QStringLiteral(",0))*") + q;
        const QString updKam = QStringLiteral("COALESCE(z.UpdatedKam,z.Kam)*") + q;
        const QString updAlut = QStringLiteral("COALESCE(z.UpdatedPrc,z.Prc)*COALESCE(z.UpdatedKam,z.Kam)*") + q;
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
        resources << joins << QStringLiteral("INNER JOIN") << QStringLiteral("  ctBpraz z")
                  << QStringLiteral("ON (a.Pr=z.Pr AND a.Tpr=z.Tpr AND a.Sa=z.Sa)") << QStringLiteral("LEFT OUTER JOIN")
                  << QStringLiteral("  MashMasad m") << QStringLiteral("ON (z.Mash=m.Mash)")
                  << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  YmMasad d2")
                  << QStringLiteral("ON (m.Ym=d2.Ym)");
        AddLevelJoins(resources, QStringLiteral("a"));
        resources << QStringLiteral("WHERE ") + where << QStringLiteral("GROUP BY a.Pr ,a.Tpr,z.Mash,m.Teur,d2.Teur");
        setRunTimeSql(Tb_Bp, resources);

        // 9. Items of the current resource.
        QStringList uses;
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
        AddLevelJoins(uses, QStringLiteral("a"));
        uses << QStringLiteral("WHERE z.Mash=:Mash AND ") + where;
        if (bySpace)
            uses << QStringLiteral("GROUP BY a.Pr,a.Tpr,a.Sa,z.Mash");
        setRunTimeSql(Tb_BpSa, uses);

        // 10.
        Tb_Bpraz->Open();
        LastBprazFilter = where;
        m_bprazQuantity = q;
        Tb_Bpraz->FieldByName(QStringLiteral("Shk")).ReadOnly = true;
        if (!keepSa.isEmpty())
            Tb_Bpraz->Locate(QStringLiteral("Sa"), keepSa);
        Tb_Bp->Open();
        if (!keepMash.isEmpty())
            Tb_Bp->Locate(QStringLiteral("Mash"), keepMash);
        Tb_BpSa->SetTableName(QStringLiteral("ctBpraz"));
        Tb_BpSa->SetIndexFieldNames(QStringLiteral("Pr;Tpr;Mash;Sa"));
        Tb_BpSa->SetMasterSource(Ds_Bp);
        Tb_BpSa->UnUpdatebleFields = QStringLiteral("Teur;Ym;LookYm;LookSug;AlutMash;AlutSa;KamSa;KamBeforePhat");
        Tb_BpSa->Open();
    }

    // 11. The item's own resources, always.
    RestoreItemPosition(*Tb_Bpraz);
    Tb_BprazDet->Close();
    Tb_BprazDet->SetSelectFieldsLine(
        QStringLiteral("*, Kam*100/(100+COALESCE(CASE WHEN Phat=-100 THEN NULL ELSE Phat END,0)) as KamBeforePhat"));
    Tb_BprazDet->SetTableNameForOrderBy(QStringLiteral("-1"));
    Tb_BprazDet->SetIndexFieldNames(QStringLiteral("Pr;Tpr;Sa;Mash"));
    Tb_BprazDet->SetMasterFields(QStringLiteral("Pr;Tpr;Sa"));
    Tb_BprazDet->SetMasterSource(Ds_Bpraz);
    Tb_BprazDet->UnUpdatebleFields = QStringLiteral("KamBeforePhat");
    Tb_BprazDet->Open();
    RefreshBprazTotals();
}

// ---------------------------------------------------------------- waste

void TDM::Tb_BpSaKamBeforePhatChange(TField &sender)
{
    TDataSet &ds = *sender.DataSet();
    const double b = ds.FieldByName(QStringLiteral("KamBeforePhat")).AsFloat();
    const double p = wastePct(ds.FieldByName(QStringLiteral("Phat")));
    writeQuietly(ds.FieldByName(QStringLiteral("Kam")), (p + 100) * b / 100);
}

void TDM::Tb_BpSaPhatChange(TField &sender)
{
    Tb_BpSaKamBeforePhatChange(sender);
}

void TDM::Tb_BpSaKamChange(TField &sender)
{
    TDataSet &ds = *sender.DataSet();
    const double k = ds.FieldByName(QStringLiteral("Kam")).AsFloat();
    const double p = wastePct(ds.FieldByName(QStringLiteral("Phat")));
    writeQuietly(ds.FieldByName(QStringLiteral("KamBeforePhat")), k * 100 / (p + 100));
}

// ---------------------------------------------------------------- hooks

void TDM::hookAnalyses()
{
    const auto onChange = [this](TQuery *ds, const char *name, void (TDM::*handler)(TField &)) {
        if (TField *f = ds->FindField(QLatin1String(name)))
            f->OnChange = [this, handler](TField &s) { (this->*handler)(s); };
    };
    onChange(Tb_BpSa, "KamBeforePhat", &TDM::Tb_BpSaKamBeforePhatChange);
    onChange(Tb_BpSa, "Phat", &TDM::Tb_BpSaPhatChange);
    onChange(Tb_BpSa, "Kam", &TDM::Tb_BpSaKamChange);

    // Bid comparison.
    Tb_pcKblList->BeforeInsert = [this](TDataSet &ds) { Tb_pcKblListBeforeInsert(ds); };
    Tb_pcKblList->BeforeEdit = [this](TDataSet &ds) { Tb_pcKblListBeforeEdit(ds); };
    const auto abort = [](TDataSet &) { throw NukAbort(); };
    Tb_pcHashvaa->BeforeInsert = abort;
    Tb_pcHashvaa->BeforeDelete = abort;
    Tb_pcHashvaa->BeforeEdit = [this](TDataSet &ds) { Tb_pcHashvaaBeforeEdit(ds); };
    Tb_pcHashvaa->BeforePost = [this](TDataSet &ds) { Tb_pcHashvaaBeforePost(ds); };
    Tb_pcHashvaa->AfterPost = [this](TDataSet &ds) { Tb_pcHashvaaAfterPost(ds); };
    // The grid's own update never reaches the database.
    Tb_pcHashvaa->SetManualUpdateObj(true);
    hookComparison();
    Tb_ctHashvaaSaList->OnNewRecord = [this](TDataSet &ds) { Tb_ctHashvaaSaListNewRecord(ds); };
    Tb_ctHashvaaSaListDet->BeforeEdit = [this](TDataSet &ds) { Tb_ctHashvaaSaListDetBeforeEdit(ds); };
    Tb_ctHashvaaSaListDet->BeforeInsert = [this](TDataSet &ds) { Tb_ctHashvaaSaListDetBeforeEdit(ds); };
    Tb_ctHashvaaSaListDet->AfterInsert = [this](TDataSet &) { m_ui.PickComparisonListItems(); };
    Tb_ctHashvaaSaListDet->AfterEdit = [this](TDataSet &) { m_ui.PickComparisonListItems(); };

    // Back-to-back links: one row per contractor contract, written by the
    // after-post rule only.
    Tb_B2B->BeforeInsert = abort;
    Tb_B2B->BeforeDelete = abort;
    Tb_B2B->SetManualUpdateObj(true);
    Tb_B2B->AfterPost = [this](TDataSet &ds) { Tb_B2BAfterPost(ds); };

    // Levels summary.
    Tb_SikumKK->AfterOpen = [](TDataSet &ds) {
        for (int i = 0; i < ds.FieldCount(); ++i)
            ds.Fields(i).ReadOnly = true;
    };
    Tb_SikumKK->BeforeInsert = abort;
    Tb_SikumKK->BeforeDelete = abort;
    Tb_SikumKK->BeforeEdit = [this](TDataSet &ds) { Tb_SikumKKBeforeEdit(ds); };
    Tb_SikumKK->AfterPost = [this](TDataSet &ds) { Tb_SikumKKAfterPost(ds); };
    Tb_SikumKK->AfterScroll = [this](TDataSet &ds) { Tb_SikumKKAfterScroll(ds); };
    Tb_SikumKK->SetManualUpdateObj(true);
    if (TField *f = Tb_SikumKK->FindField(QStringLiteral("M1")))
        f->OnGetText = [this](TField &s, QString &t, bool d) { Tb_SikumKKM1GetText(s, t, d); };
    if (TField *f = Tb_SikumKK->FindField(QStringLiteral("M2")))
        f->OnGetText = [this](TField &s, QString &t, bool d) { Tb_SikumKKM2GetText(s, t, d); };
}

// TDM: the bid comparison between contractors (their list, the comparison
// quantities, named item lists, the selected bid's total) and the
// back-to-back links of the current contract.
#include "DM.h"

#include "CurrentRow.h"

#include "ContractsUi.h"
#include "ItemCodes.h"

#include "business/BoundSelect.h"
#include "business/SearchConditions.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"

namespace {

const TField *selectedField(const TDataSet *ds, const char *name)
{
    const TField *f = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QLatin1String(name)) : nullptr;
    return f && !f->IsNull() ? f : nullptr;
}

// A float field as a typed value: Null when empty.
QVariant floatOrNull(const TField &f)
{
    return f.IsNull() ? QVariant(QMetaType(QMetaType::Double)) : QVariant(f.AsFloat());
}

QVariant textOrNull(const TField &f)
{
    return f.IsNull() || f.AsString().isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(f.AsString());
}

} // namespace

// ---------------------------------------------------------------- bid total

void TDM::ShowComparisonTotal()
{
    const QString pr = CurrentText(Tb_Tpr, "Pr"), tpr = CurrentText(Tb_Tpr, "Tpr");
    QString where;
    AddCondition(where, QStringLiteral("a.Num=0"));
    AddCondition(where, QStringLiteral("a.Pr=") + SqlQuoted(pr));
    AddCondition(where, QStringLiteral("a.Tpr=") + SqlQuoted(tpr));
    const TLevelSelection levels = SelectedLevels();
    if (GetWithMivne() && levels.mivne)
        AddCondition(where, SqlMivnePart(QStringLiteral("a.Sa")) + QLatin1Char('=') + SqlQuoted(*levels.mivne));
    if (levels.prk)
        AddCondition(where, SqlPrkPart(QStringLiteral("a.Sa")) + QLatin1Char('=') + SqlQuoted(*levels.prk));
    if (levels.tatPrk)
        AddCondition(where, SqlTatPrkPart(QStringLiteral("a.Sa")) + QLatin1Char('=') + SqlQuoted(*levels.tatPrk));
    if (const TField *sug = selectedField(Tb_SugSaWA, "Sug"))
        AddCondition(where, QStringLiteral("a.Sug=") + QString::number(sug->AsInteger()));
    if (const TField *kbl = selectedField(Tb_pcKblList, "Kbl"))
        AddCondition(where, QStringLiteral("p.Kbl=") + QString::number(kbl->AsInteger()));
    // The search words reach the server as bound patterns only.
    QList<QPair<QString, QString>> patterns;
    if (const std::optional<QString> text = m_ui.ItemSearchText())
        AddCondition(where, QStringLiteral(" (")
                                + BuildSearchConditionBound(QStringLiteral("a.Teur"), *text, QStringLiteral("S"), patterns)
                                + QLatin1Char(')'));
    QString key = where;
    for (const auto &p : patterns)
        key += QChar(0x1f) + p.first + QLatin1Char('=') + p.second;
    if (key == LastComparisonFilter)
        return;
    LastComparisonFilter = key;

    // Each price less the contractor's own discount.
    const QString prices = QStringLiteral(
        "  (SELECT a.Pr,a.Tpr,a.Kbl,a.Sa,a.PrcKbl*(100-COALESCE(b.HanKbl,0))/100 as PrcKbl FROM ctHashvaaPrc a "
        "INNER JOIN ctHashvaaKblList b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Kbl=b.Kbl)) p");
    QStringList sql;
    if (IsSpaceContract())
        sql << QStringLiteral("SELECT SUM(p.PrcKbl*b.Kam*CAST(a.DoSikum as int)) as Shk FROM") << QStringLiteral("  ctKK a")
            << QStringLiteral("LEFT OUTER JOIN")
            << QStringLiteral("  (SELECT Pr,Tpr,Sa,SUM(Kam) as Kam,SUM(COALESCE(KamM,Kam)) as KamM FROM ctKam WHERE "
                              "Num=0 GROUP BY Pr,Tpr,Sa) b")
            << QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa)") << QStringLiteral("INNER JOIN") << prices
            << QStringLiteral("ON (a.Pr=p.Pr AND a.Tpr=p.Tpr AND a.Sa=p.Sa)");
    else
        sql << QStringLiteral("SELECT SUM(p.PrcKbl*a.Kam*CAST(a.DoSikum as int)) as Shk FROM ctKK a")
            << QStringLiteral("INNER JOIN") << prices << QStringLiteral("ON (a.Pr=p.Pr AND a.Tpr=p.Tpr  AND a.Sa=p.Sa)");
    AddLevelJoins(sql, QStringLiteral("a"));
    sql << QStringLiteral("WHERE ") + where;
    auto q = NewSpeedQuery(DB);
    q->SQL = sql;
    for (const auto &p : patterns)
        q->ParamByName(p.first).SetAsString(p.second);
    q->Open();
    const double total = q->FieldByName(QStringLiteral("Shk")).AsFloat();
    m_ui.ShowProposalTotal(LangText("Total Proposal", "סה\"כ הצעה"), FormatFloatPattern(AmountFormat(), total));
}

// ---------------------------------------------------------------- contractors

void TDM::Tb_pcKblListBeforeInsert(TDataSet &dataSet)
{
    dataSet.FieldByName(QStringLiteral("Kbl")).ReadOnly = false;
}

void TDM::Tb_pcKblListBeforeEdit(TDataSet &dataSet)
{
    TField &kbl = dataSet.FieldByName(QStringLiteral("Kbl"));
    if (kbl.IsNull()) {
        kbl.ReadOnly = false;
        return;
    }
    // Prices are kept by contractor number: once he has one, his number stays.
    kbl.ReadOnly = SelectFindsRow(DB,
                                  QStringLiteral("SELECT Pr FROM ctHashvaaPrc WHERE Pr=:Pr AND Tpr=:Tpr AND Kbl=:Kbl LIMIT 1"),
                                  {{QStringLiteral("Pr"), dataSet.FieldByName(QStringLiteral("Pr")).AsString()},
                                   {QStringLiteral("Tpr"), dataSet.FieldByName(QStringLiteral("Tpr")).AsString()},
                                   {QStringLiteral("Kbl"), kbl.AsInteger()}});
}

// ---------------------------------------------------------------- comparison grid

void TDM::Tb_pcHashvaaBeforeEdit(TDataSet &)
{
    if (m_ui.ComparisonQuantitiesChoice() != 1) {
        m_ui.ShowMessage(QStringLiteral("ניתן לעדכן כמויות השוואה בלבד"));
        throw NukAbort();
    }
}

void TDM::Tb_pcHashvaaBeforePost(TDataSet &dataSet)
{
    if (TField *kamPC = dataSet.FindField(QStringLiteral("KamPC")))
        kamPC->SetValue(dataSet.FieldByName(QStringLiteral("Kam")).Value());
}

void TDM::Tb_pcHashvaaAfterPost(TDataSet &dataSet)
{
    const TBinds binds{{QStringLiteral("KamPC"), floatOrNull(dataSet.FieldByName(QStringLiteral("Kam")))},
                       {QStringLiteral("Pr"), dataSet.FieldByName(QStringLiteral("Pr")).AsString()},
                       {QStringLiteral("Tpr"), dataSet.FieldByName(QStringLiteral("Tpr")).AsString()},
                       {QStringLiteral("Sa"), dataSet.FieldByName(QStringLiteral("Sa")).AsString()}};
    QStringList statements;
    for (const char *table : {"ctKK", "TmpKkForHashvaa"})
        statements << QStringLiteral("UPDATE ") + QLatin1String(table)
                          + QStringLiteral(" SET KamPC= :KamPC WHERE Pr=:Pr AND Tpr=:Tpr AND Sa=:Sa AND Num=0");
    ExecBoundEach(DB, statements, binds);
    m_ui.ComparisonQuantityPosted();
}

// ---------------------------------------------------------------- item lists

void TDM::OpenComparisonItemLists()
{
    // Only the current contract's lists: a list belongs to its contract.
    Tb_ctHashvaaSaListDet->Close();
    Tb_ctHashvaaSaList->Close();
    // With no contract chosen the lists stay closed, and so does the toolbar.
    if (CurrentText(Tb_Tpr, "Pr").isEmpty() || CurrentText(Tb_Tpr, "Tpr").isEmpty())
        return;
    Tb_ctHashvaaSaList->SetWhereFilter(QStringLiteral("Pr=:Pr AND Tpr=:Tpr"));
    Tb_ctHashvaaSaList->SetIndexFieldNames(QStringLiteral("Pr;Tpr;List"));
    Tb_ctHashvaaSaList->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(Tb_Tpr, "Pr"));
    Tb_ctHashvaaSaList->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(Tb_Tpr, "Tpr"));
    Tb_ctHashvaaSaList->Open();

    TQuery *det = Tb_ctHashvaaSaListDet;
    det->ConstSQL = true;
    det->SetTableName(QStringLiteral("ctHashvaaSaListDet"));
    det->SQL.Assign({QStringLiteral("SELECT a.* , b.Teur as TeurSa FROM"), QStringLiteral("  ctHashvaaSaListDet a"),
                     QStringLiteral("INNER JOIN"), QStringLiteral("  ctKK b"),
                     // The live item only: frozen versions would repeat it.
                     QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa AND b.Num=0)"),
                     QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.List=:List"), QString()});
    det->OrederByLineNum = 6;
    det->SetTableNameForOrderBy(QStringLiteral("a"));
    det->SetExcFieldsForOrderBy(QStringLiteral("TeurSa"));
    det->SetIndexFieldNames(QStringLiteral("Pr;Tpr;List;Sa"));
    det->SetMasterFields(QStringLiteral("Pr;Tpr;List"));
    det->SetMasterSource(Ds_ctHashvaaSaList);
    det->UnUpdatebleFields = QStringLiteral("TeurSa");
    det->Open();
}

void TDM::Tb_ctHashvaaSaListNewRecord(TDataSet &dataSet)
{
    dataSet.FieldByName(QStringLiteral("Pr")).SetAsString(CurrentText(Tb_Tpr, "Pr"));
    dataSet.FieldByName(QStringLiteral("Tpr")).SetAsString(CurrentText(Tb_Tpr, "Tpr"));
    dataSet.FieldByName(QStringLiteral("List"))
        .SetAsInteger(NextFieldNumber(*Tb_ctHashvaaSaList, QStringLiteral("List"), QStringLiteral("Pr,Tpr")));
}

void TDM::Tb_ctHashvaaSaListDetBeforeEdit(TDataSet &)
{
    if (Tb_ctHashvaaSaList->Active())
        Tb_ctHashvaaSaList->CheckBrowseMode();
    if (!selectedField(Tb_ctHashvaaSaList, "List")) {
        m_ui.ShowMessage(QStringLiteral("חובה לבחור רשימה"));
        throw NukAbort();
    }
}

// ---------------------------------------------------------------- back to back

void TDM::Tb_B2BAfterPost(TDataSet &dataSet)
{
    const TField &teur = dataSet.FieldByName(QStringLiteral("Teur"));
    const TField &ahuz = dataSet.FieldByName(QStringLiteral("AhuzTosefet"));
    const TBinds binds{{QStringLiteral("Pr"), CurrentText(Tb_Tpr, "Pr")},
                       {QStringLiteral("Tpr"), CurrentText(Tb_Tpr, "Tpr")},
                       {QStringLiteral("TprKbl"), dataSet.FieldByName(QStringLiteral("TprKbl")).AsString()},
                       {QStringLiteral("Teur"), textOrNull(teur)},
                       {QStringLiteral("AhuzTosefet"), floatOrNull(ahuz)}};
    QStringList statements{QStringLiteral("DELETE FROM ctB2B WHERE Pr=:Pr AND Tpr=:Tpr AND TprKbl=:TprKbl")};
    // Both fields empty: the link is gone.
    if (!ahuz.IsNull() || !teur.AsString().isEmpty())
        statements << QStringLiteral("INSERT INTO ctB2B (Pr,Tpr,TprKbl,Teur,AhuzTosefet) "
                                     "VALUES (:Pr,:Tpr,:TprKbl,:Teur,:AhuzTosefet)");
    ExecBoundEach(DB, statements, binds);
}

// ---------------------------------------------------------------- bidders

void TDM::Tb_pcKblListNewRecord(TDataSet &dataSet)
{
    dataSet.FieldByName(QStringLiteral("Pr")).SetAsString(CurrentText(Tb_Tpr, "Pr"));
    dataSet.FieldByName(QStringLiteral("Tpr")).SetAsString(CurrentText(Tb_Tpr, "Tpr"));
    dataSet.FieldByName(QStringLiteral("Included")).SetAsBoolean(true);
    dataSet.FieldByName(QStringLiteral("UpdateMinMax")).SetAsBoolean(true);
    dataSet.FieldByName(QStringLiteral("Kbl"))
        .SetAsInteger(NextFieldNumber(*Tb_pcKblList, QStringLiteral("Kbl"), QStringLiteral("Pr,Tpr")));
}

void TDM::Tb_pcKblListBeforeDelete(TDataSet &dataSet)
{
    m_bidderDelete.reset();
    if (!m_ui.AskYesNo(LangText("Delete The Contractor And His Prices?", "האם למחוק את הקבלן ואת המחירים שלו?")))
        throw NukAbort();
    const TField &kbl = dataSet.FieldByName(QStringLiteral("Kbl"));
    if (!kbl.IsNull())
        m_bidderDelete = kbl.AsInteger();
}

void TDM::Tb_pcKblListAfterPost(TDataSet &)
{
    // The choice list names the bidders; the pivot has a column each.
    Tb_MehirHaser->Close();
    Tb_pcHashvaa->Close();
}

// ---------------------------------------------------------------- prices

void TDM::OpenPriceEntry(bool applyFilter)
{
    const QString where = kkCondition(applyFilter);
    const TField *kblField = selectedField(Tb_pcKblList, "Kbl");
    const int kbl = kblField ? int(kblField->AsInteger()) : 0;
    if (where == PriceEntryFilter && kbl == PriceEntryKbl && Tb_pcPrc->Active())
        return;
    Tb_pcPrc->Close();
    const QString caption = SqlContractCaption();
    // The bidder and his discount are the statement's parameters, typed so
    // that an empty choice reads as Null.
    const QString head = QStringLiteral("SELECT CAST(:HanKbl AS double precision) as HanKbl,CAST(:Kbl AS integer) as Kbl,"
                                        "p.PrcKbl as PrcKbl,");
    const QString priceJoin =
        QStringLiteral("ON (a.Pr=p.Pr AND a.Tpr=p.Tpr AND p.Kbl=CAST(:Kbl AS integer) AND a.Sa=p.Sa)");
    QStringList sql;
    if (IsSpaceContract()) {
        QString flags;
        for (const char *f : {"DoSikum", "DoHit", "DoHan", "DoEikavon", "DoHaf", "DoMik"})
            flags += SqlMaxBit(QStringLiteral("a.") + QLatin1String(f)) + QStringLiteral(" as ") + QLatin1String(f)
                     + QLatin1Char(',');
        sql << head
                   + QStringLiteral("a.Pr as Pr,a.Tpr as Tpr,a.Num as Num,a.Sa as Sa,a.Teur as Teur,a.Ym as Ym,"
                                    "a.Prc as Prc,a.Sug as Sug,")
                   + flags
                   + QStringLiteral("a.Mash as Mash,a.MashFac as MashFac,a.Rem as Rem,SUM(b.Kam) as Kam,"
                                    "SUM(COALESCE(b.KamM,b.Kam)) as KamM,CAST(NULL AS smallint) as KamM_IsSofi,SUM(")
                   + SqlAmount(QStringLiteral("b.Kam"), QStringLiteral("a.prc"))
                   + QStringLiteral("*CAST(a.DoSikum as int)) as Shk,MAX(") + SqlDiscountPct(QStringLiteral("a"))
                   + QStringLiteral(") as AhuzHan,MAX(a.Div_First) as Div_First,MAX(a.Div_Last) as Div_Last,"
                                    "MAX(a.Div_Other) as Div_Other,MAX(")
                   + SqlPriceAfterDiscount(QStringLiteral("a.Prc"))
                   + QStringLiteral(") as PrcAfterHan,MAX(a.TprLeHiyuv) as TprLeHiyuv,MAX(") + caption
                   + QStringLiteral(") as TeurTprLeHiyuv  FROM")
            << QStringLiteral("  ctKK a") << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  ctKam b")
            << QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num AND a.Sa=b.Sa)")
            << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  tkzSp c") << QStringLiteral("ON (b.Pr=c.Pr AND b.Sp=c.Sp)")
            << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  ctHashvaaPrc p") << priceJoin;
        AddLevelJoins(sql, QStringLiteral("a"));
        sql << QStringLiteral("WHERE ") + where
            << QStringLiteral("GROUP BY p.PrcKbl,a.Pr,a.Tpr,a.Num,a.Sa,a.Teur,a.Ym,a.Prc,a.Sug,a.Mash,a.MashFac,a.Rem")
            << QString();
        Tb_pcPrc->SetExcFieldsForOrderBy(QString());
        Tb_pcPrc->SetTableNameForOrderBy(QStringLiteral("-1"));
    } else {
        sql << head + QStringLiteral("a.*,") + SqlAmount(QStringLiteral("a.Kam"), QStringLiteral("a.prc"))
                   + QStringLiteral("*CAST(a.DoSikum as int) as Shk,") + SqlDiscountPct(QStringLiteral("a"))
                   + QStringLiteral(" as AhuzHan,") + SqlPriceAfterDiscount(QStringLiteral("a.Prc"))
                   + QStringLiteral(" as PrcAfterHan,a.TprLeHiyuv as TprLeHiyuv,") + caption
                   + QStringLiteral(" as TeurTprLeHiyuv FROM")
            << QStringLiteral("  ctKK a") << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  ctHashvaaPrc p")
            << priceJoin;
        AddLevelJoins(sql, QStringLiteral("a"));
        sql << QStringLiteral("WHERE ") + where << QString();
        Tb_pcPrc->SetExcFieldsTableNameForOrderBy(QStringLiteral(";"));
        Tb_pcPrc->SetExcFieldsForOrderBy(QStringLiteral("Shk;PrcKbl"));
        Tb_pcPrc->SetTableNameForOrderBy(QStringLiteral("a"));
    }
    Tb_pcPrc->ConstSQL = true;
    Tb_pcPrc->SQL.Assign(sql);
    Tb_pcPrc->OrederByLineNum = int(sql.size()) - 1;
    Tb_pcPrc->SetIndexFieldNames(Tb_pcPrc->IndexFieldNames().isEmpty() ? QStringLiteral("Sa")
                                                                       : Tb_pcPrc->IndexFieldNames());
    PriceEntryFilter = where;
    PriceEntryKbl = kbl;
    TNukParam &kblParam = Tb_pcPrc->ParamByName(QStringLiteral("Kbl"));
    TNukParam &hanParam = Tb_pcPrc->ParamByName(QStringLiteral("HanKbl"));
    if (kblField) {
        kblParam.SetAsInteger(kbl);
        const TField &han = Tb_pcKblList->FieldByName(QStringLiteral("HanKbl"));
        if (han.IsNull())
            hanParam.Clear();
        else
            hanParam.SetAsFloat(han.AsFloat());
    } else {
        kblParam.Clear();
        hanParam.Clear();
    }
    Tb_pcPrc->Open();
}

void TDM::Tb_pcPrcAfterOpen(TDataSet &dataSet)
{
    for (const char *n : {"Kam", "KamM", "Div_First", "Div_Last", "Div_Other"})
        if (TField *f = dataSet.FindField(QLatin1String(n))) {
            f->OnGetText = [this](TField &s, QString &t, bool d) { Tb_KKKamGetText(s, t, d); };
            f->OnSetText = [this](TField &s, const QString &t) { Tb_KKKamSetText(s, t); };
        }
    for (const char *n : {"Prc", "PrcAfterHan", "PrcKbl"})
        if (TField *f = dataSet.FindField(QLatin1String(n)))
            f->DisplayFormat = PriceFormat();
    for (const char *n : {"Shk", "ShkAlutKbl"})
        if (TField *f = dataSet.FindField(QLatin1String(n)))
            f->DisplayFormat = AmountFormat();
    // Only the bidder's price is his to write; the rest is the BoQ's.
    QStringList unUpdatable{QStringLiteral("Mash")};
    static const QStringList written{QStringLiteral("Pr"), QStringLiteral("Tpr"), QStringLiteral("Sa"),
                                     QStringLiteral("Kbl"), QStringLiteral("PrcKbl")};
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        TField &f = dataSet.Fields(i);
        const bool stored = f.IsDataField();
        const bool isWritten = written.contains(f.FieldName(), Qt::CaseInsensitive);
        if (stored && !isWritten)
            unUpdatable << f.FieldName();
        f.ReadOnly = stored && f.FieldName().compare(QLatin1String("PrcKbl"), Qt::CaseInsensitive) != 0;
    }
    auto &q = static_cast<TQuery &>(dataSet);
    q.UnUpdatebleFields = unUpdatable.join(QLatin1Char(';'));
    // The price row is found by its key, never by the price it held.
    q.UpdateKeyFields = QStringLiteral("Pr;Tpr;Kbl;Sa");
}

void TDM::Tb_pcPrcBeforeEdit(TDataSet &)
{
    if (Tb_pcKblList->Active())
        Tb_pcKblList->CheckBrowseMode();
    if (!selectedField(Tb_pcKblList, "Kbl") || PriceEntryKbl == 0) {
        m_ui.ShowMessage(LangText("Select Contractor", "בחר קבלן"));
        throw NukAbort();
    }
}

void TDM::Tb_pcPrcAfterPost(TDataSet &)
{
    ComparisonTotalsKey.clear();
    LastComparisonFilter.clear();
    ShowComparisonTotal();
    Tb_pcHashvaa->Close();
}

void TDM::Tb_pcPrcCalcFields(TDataSet &dataSet)
{
    TField *alut = dataSet.FindField(QStringLiteral("ShkAlutKbl"));
    if (!alut)
        return;
    if (!dataSet.FieldByName(QStringLiteral("DoSikum")).AsBoolean()) {
        alut->SetAsFloat(0);
        return;
    }
    const double han = dataSet.FieldByName(QStringLiteral("HanKbl")).AsFloat();
    alut->SetAsFloat((100 - han) / 100 * dataSet.FieldByName(QStringLiteral("PrcKbl")).AsFloat()
                     * dataSet.FieldByName(QStringLiteral("Kam")).AsFloat());
}

// ---------------------------------------------------------------- choice lists

void TDM::OpenComparisonChoiceLists()
{
    const QString pr = CurrentText(Tb_Tpr, "Pr"), tpr = CurrentText(Tb_Tpr, "Tpr");
    const auto fill = [&](TQuery *q, QStringList lines) {
        // Keep the user's choice where it still exists.
        const QString keepSug = CurrentText(q, "Sug"), keepKbl = CurrentText(q, "Kbl");
        q->Close();
        q->ConstSQL = true;
        lines << QString();
        q->SQL.Assign(lines);
        q->OrederByLineNum = int(lines.size()) - 1;
        q->SetTableNameForOrderBy(QStringLiteral("-1"));
        q->SetIndexFieldNames(QStringLiteral("Sug;Kbl"));
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        q->ParamByName(QStringLiteral("TeurMin")).SetAsString(LangText("<Minimum>", "<מינימום>"));
        if (q == Tb_MehirHaser) {
            q->ParamByName(QStringLiteral("TeurMax")).SetAsString(LangText("<Maximum>", "<מקסימום>"));
            q->ParamByName(QStringLiteral("TeurAvg")).SetAsString(LangText("<Average>", "<ממוצע>"));
            q->ParamByName(QStringLiteral("TeurEfes")).SetAsString(LangText("<Zero>", "<אפס>"));
        }
        q->Open();
        const bool kept = !keepSug.isEmpty()
                          && (keepSug.toInt() == 4 ? !keepKbl.isEmpty() && q->Locate(QStringLiteral("Kbl"), keepKbl.toInt())
                                                   : q->Locate(QStringLiteral("Sug"), keepSug.toInt()));
        if (!kept)
            q->First();
    };
    fill(Tb_MehirHaser,
         {QStringLiteral("SELECT 0 as Sug, CAST(NULL AS integer) as Kbl, CAST(:TeurMin AS varchar(50)) as Teur"),
          QStringLiteral("UNION ALL"),
          QStringLiteral("SELECT 1 as Sug, CAST(NULL AS integer) as Kbl, CAST(:TeurMax AS varchar(50)) as Teur"),
          QStringLiteral("UNION ALL"),
          QStringLiteral("SELECT 2 as Sug, CAST(NULL AS integer) as Kbl, CAST(:TeurAvg AS varchar(50)) as Teur"),
          QStringLiteral("UNION ALL"),
          QStringLiteral("SELECT 3 as Sug, CAST(NULL AS integer) as Kbl, CAST(:TeurEfes AS varchar(50)) as Teur"),
          QStringLiteral("UNION ALL"),
          QStringLiteral("SELECT 4 as Sug, Kbl, Name as Teur FROM ctHashvaaKblList"),
          QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr")});
    fill(Tb_100Ahuz,
         {QStringLiteral("SELECT 0 as Sug, CAST(NULL AS integer) as Kbl, CAST(:TeurMin AS varchar(50)) as Teur"),
          QStringLiteral("UNION ALL"), QStringLiteral("SELECT 4 as Sug, Kbl, Name as Teur FROM ctHashvaaKblList"),
          QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Included=1")});
}

// ---------------------------------------------------------------- item lists

void TDM::AddComparisonListItems(const QStringList &items)
{
    const TField *list = selectedField(Tb_ctHashvaaSaList, "List");
    if (!list || items.isEmpty())
        return;
    // The chosen codes travel as one array parameter, whatever they hold.
    ExecBound(DB,
              QStringLiteral("INSERT INTO ctHashvaaSaListDet (Pr,Tpr,List,Sa) "
                             "SELECT Pr,Tpr,:List,Sa FROM ctKK WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0 "
                             "AND Sa = ANY (CAST(:Items AS text[])) "
                             "AND Sa NOT IN (SELECT Sa FROM ctHashvaaSaListDet WHERE Pr=:Pr AND Tpr=:Tpr AND List=:List)"),
              {{QStringLiteral("List"), list->AsInteger()},
               {QStringLiteral("Pr"), Tb_ctHashvaaSaList->FieldByName(QStringLiteral("Pr")).AsString()},
               {QStringLiteral("Tpr"), Tb_ctHashvaaSaList->FieldByName(QStringLiteral("Tpr")).AsString()},
               {QStringLiteral("Items"), SqlTextArray(items)}});
}

// ---------------------------------------------------------------- hooks

void TDM::hookComparison()
{
    const auto abort = [](TDataSet &) { throw NukAbort(); };
    Tb_pcKblList->OnNewRecord = [this](TDataSet &ds) { Tb_pcKblListNewRecord(ds); };
    Tb_pcKblList->BeforeDelete = [this](TDataSet &ds) { Tb_pcKblListBeforeDelete(ds); };
    Tb_pcKblList->BeforeApplyDelete = [this](TQuery &q) {
        // Inside the transaction of the row's own DELETE.
        const TField &kbl = q.FieldByName(QStringLiteral("Kbl"));
        if (!m_bidderDelete || kbl.IsNull() || *m_bidderDelete != kbl.AsInteger())
            return;
        m_bidderDelete.reset();
        ExecBound(DB, QStringLiteral("DELETE FROM ctHashvaaPrc WHERE Pr=:Pr AND Tpr=:Tpr AND Kbl=:Kbl"),
                  {{QStringLiteral("Pr"), q.FieldByName(QStringLiteral("Pr")).AsString()},
                   {QStringLiteral("Tpr"), q.FieldByName(QStringLiteral("Tpr")).AsString()},
                   {QStringLiteral("Kbl"), kbl.AsInteger()}});
    };
    Tb_pcKblList->AfterPost = [this](TDataSet &ds) { Tb_pcKblListAfterPost(ds); };
    Tb_pcKblList->AfterDelete = [this](TDataSet &ds) { Tb_pcKblListAfterPost(ds); };

    // Items come from the BoQ only; a price is removed by clearing it.
    Tb_pcPrc->BeforeInsert = abort;
    Tb_pcPrc->BeforeDelete = abort;
    Tb_pcPrc->AfterOpen = [this](TDataSet &ds) { Tb_pcPrcAfterOpen(ds); };
    Tb_pcPrc->BeforeEdit = [this](TDataSet &ds) { Tb_pcPrcBeforeEdit(ds); };
    Tb_pcPrc->BeforeApplyUpdate = [this](TQuery &q) {
        // The first price of an item makes its row, in the write's
        // transaction, so that the update always finds one.
        const TBinds key{{QStringLiteral("Pr"), q.FieldByName(QStringLiteral("Pr")).AsString()},
                         {QStringLiteral("Tpr"), q.FieldByName(QStringLiteral("Tpr")).AsString()},
                         {QStringLiteral("Kbl"), q.FieldByName(QStringLiteral("Kbl")).AsInteger()},
                         {QStringLiteral("Sa"), q.FieldByName(QStringLiteral("Sa")).AsString()}};
        if (!SelectFindsRow(DB, QStringLiteral("SELECT Pr FROM ctHashvaaPrc WHERE Pr=:Pr AND Tpr=:Tpr AND Kbl=:Kbl AND Sa=:Sa"),
                            key))
            ExecBound(DB, QStringLiteral("INSERT INTO ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) VALUES (:Pr,:Tpr,:Kbl,:Sa,NULL)"),
                      key);
    };
    Tb_pcPrc->AfterPost = [this](TDataSet &ds) { Tb_pcPrcAfterPost(ds); };
    Tb_pcPrc->AfterDelete = [this](TDataSet &ds) { Tb_pcPrcAfterPost(ds); };
    Tb_pcPrc->OnCalcFields = [this](TDataSet &ds) { Tb_pcPrcCalcFields(ds); };

    Tb_pcHashvaa->AfterOpen = [this](TDataSet &ds) { Tb_pcHashvaaAfterOpen(ds); };
}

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

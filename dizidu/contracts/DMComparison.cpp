// TDM: the bid comparison between contractors (their list, the comparison
// quantities, named item lists, the selected bid's total) and the
// back-to-back links of the current contract.
#include "Analyses.h"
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

// Gives the named field of the current row, or nullptr when the set is missing, closed or empty,
// the field does not exist, or its value is Null. The callers read nullptr as "nothing chosen", so
// one test covers all these cases. The pointer belongs to the data set and follows its current
// row; don't keep it past a close.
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

// Empty text and Null both become a Null typed as a string, so a cleared description is stored one
// way and the bound parameter still has a type.
QVariant textOrNull(const TField &f)
{
    return f.IsNull() || f.AsString().isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(f.AsString());
}

} // namespace

// ---------------------------------------------------------------- bid total

void TAnalyses::ShowComparisonTotal()
{
    // The current contract, the chosen levels, item type, bidder and search words all narrow one
    // WHERE text; a choice that is not made adds no condition.
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    QString where;
    // The live version of the items; frozen versions have another Num and would be added to the
    // sum a second time.
    AddCondition(where, QStringLiteral("a.Num=0"));
    AddCondition(where, QStringLiteral("a.Pr=") + SqlQuoted(pr));
    AddCondition(where, QStringLiteral("a.Tpr=") + SqlQuoted(tpr));
    const TLevelSelection levels = m_dm.SelectedLevels();
    // The structure level counts when the contract works with it as well as being selected; the
    // two levels below need just a selection.
    if (m_dm.GetWithMivne() && levels.mivne)
        AddCondition(where, m_dm.SqlMivnePart(QStringLiteral("a.Sa")) + QLatin1Char('=') + SqlQuoted(*levels.mivne));
    if (levels.prk)
        AddCondition(where, m_dm.SqlPrkPart(QStringLiteral("a.Sa")) + QLatin1Char('=') + SqlQuoted(*levels.prk));
    if (levels.tatPrk)
        AddCondition(where, m_dm.SqlTatPrkPart(QStringLiteral("a.Sa")) + QLatin1Char('=') + SqlQuoted(*levels.tatPrk));
    if (const TField *sug = selectedField(m_dm.Tb_SugSaWA, "Sug"))
        AddCondition(where, QStringLiteral("a.Sug=") + QString::number(sug->AsInteger()));
    // This condition is on p, the price subquery, and not on a. With no bidder selected it is left
    // out, and the sum then runs over the prices of all the contract's bidders.
    if (const TField *kbl = selectedField(m_dm.Tb_pcKblList, "Kbl"))
        AddCondition(where, QStringLiteral("p.Kbl=") + QString::number(kbl->AsInteger()));
    // The search words reach the server as bound patterns only.
    QList<QPair<QString, QString>> patterns;
    // The builder returns SQL text that holds parameter names and puts the matching name and value
    // pairs into patterns. The parentheses keep that text one unit among the other conditions.
    if (const std::optional<QString> text = m_dm.m_ui.ItemSearchText())
        AddCondition(where, QStringLiteral(" (")
                                + BuildSearchConditionBound(QStringLiteral("a.Teur"), *text, QStringLiteral("S"), patterns)
                                + QLatin1Char(')'));
    // The WHERE text holds just the names of the search parameters, so two different searches can
    // give the same text. Adding the values, each behind a separator character that typed text is
    // unlikely to hold, makes the key differ whenever the result could.
    QString key = where;
    for (const auto &p : patterns)
        key += QChar(0x1f) + p.first + QLatin1Char('=') + p.second;
    // Same choices as last time: the total on screen stays and the server is not asked. Code that
    // changes prices has to clear LastComparisonFilter first, as Tb_pcPrcAfterPost does, or the
    // old total remains.
    if (key == LastComparisonFilter)
        return;
    LastComparisonFilter = key;

    // Each price less the contractor's own discount.
    const QString prices = QStringLiteral(
        "  (SELECT a.Pr,a.Tpr,a.Kbl,a.Sa,a.PrcKbl*(100-COALESCE(b.HanKbl,0))/100 as PrcKbl FROM ctHashvaaPrc a "
        "INNER JOIN ctHashvaaKblList b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Kbl=b.Kbl)) p");
    QStringList sql;
    // A space contract keeps its quantities per space in ctKam. They are summed to one row per
    // item before the join, so each item's price meets its whole quantity once. DoSikum as 0 or 1
    // drops the items that don't count. Example: price 200, discount 5 percent and quantities 4
    // and 6 give 200*95/100 = 190, times 10 = 1900. In other contracts the quantity is on the item
    // itself.
    if (m_dm.IsSpaceContract())
        sql << QStringLiteral("SELECT SUM(p.PrcKbl*b.Kam*CAST(a.DoSikum as int)) as Shk FROM") << QStringLiteral("  ctKK a")
            << QStringLiteral("LEFT OUTER JOIN")
            << QStringLiteral("  (SELECT Pr,Tpr,Sa,SUM(Kam) as Kam,SUM(COALESCE(KamM,Kam)) as KamM FROM ctKam WHERE "
                              "Num=0 GROUP BY Pr,Tpr,Sa) b")
            << QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa)") << QStringLiteral("INNER JOIN") << prices
            << QStringLiteral("ON (a.Pr=p.Pr AND a.Tpr=p.Tpr AND a.Sa=p.Sa)");
    else
        sql << QStringLiteral("SELECT SUM(p.PrcKbl*a.Kam*CAST(a.DoSikum as int)) as Shk FROM ctKK a")
            << QStringLiteral("INNER JOIN") << prices << QStringLiteral("ON (a.Pr=p.Pr AND a.Tpr=p.Tpr  AND a.Sa=p.Sa)");
    // The level joins have to stand after the last ON and before WHERE, so this call cannot move.
    m_dm.AddLevelJoins(sql, QStringLiteral("a"));
    sql << QStringLiteral("WHERE ") + where;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL = sql;
    // One value for each name that the builder wrote into the WHERE text; the loop does nothing
    // when there is no search.
    for (const auto &p : patterns)
        q->ParamByName(p.first).SetAsString(p.second);
    q->Open();
    // SUM without GROUP BY gives exactly one row even when no item matches, so the field can be
    // read without an empty check.
    const double total = q->FieldByName(QStringLiteral("Shk")).AsFloat();
    m_dm.m_ui.ShowProposalTotal(LangText("Total Proposal", "סה\"כ הצעה"), FormatFloatPattern(m_dm.AmountFormat(), total));
}

// ---------------------------------------------------------------- contractors

void TAnalyses::Tb_pcKblListBeforeInsert(TDataSet &dataSet)
{
    // ReadOnly belongs to the field, not to the row. An earlier edit of a bidder with prices may
    // have left it set, and the new row still has to receive its number.
    dataSet.FieldByName(QStringLiteral("Kbl")).ReadOnly = false;
}

// Decides anew at each edit whether the bidder's number may change, by looking for a single price
// row under the contract and that number. The flag is set either way, so the answer for the
// previous row does not linger.
void TAnalyses::Tb_pcKblListBeforeEdit(TDataSet &dataSet)
{
    TField &kbl = dataSet.FieldByName(QStringLiteral("Kbl"));
    // Without a number there can be no prices stored under it, so the query is skipped and the
    // number is open for entry.
    if (kbl.IsNull()) {
        kbl.ReadOnly = false;
        return;
    }
    // Prices are kept by contractor number: once he has one, his number stays.
    kbl.ReadOnly = SelectFindsRow(m_dm.DB,
                                  QStringLiteral("SELECT Pr FROM ctHashvaaPrc WHERE Pr=:Pr AND Tpr=:Tpr AND Kbl=:Kbl LIMIT 1"),
                                  {{QStringLiteral("Pr"), dataSet.FieldByName(QStringLiteral("Pr")).AsString()},
                                   {QStringLiteral("Tpr"), dataSet.FieldByName(QStringLiteral("Tpr")).AsString()},
                                   {QStringLiteral("Kbl"), kbl.AsInteger()}});
}

// ---------------------------------------------------------------- comparison grid

void TAnalyses::Tb_pcHashvaaBeforeEdit(TDataSet &)
{
    // The grid can be edited in just one of the quantity views, choice 1. In the others the user
    // gets the message, and the exception is what stops the edit from starting.
    if (m_dm.m_ui.ComparisonQuantitiesChoice() != 1) {
        m_dm.m_ui.ShowMessage(QStringLiteral("ניתן לעדכן כמויות השוואה בלבד"));
        throw NukAbort();
    }
}

void TAnalyses::Tb_pcHashvaaBeforePost(TDataSet &dataSet)
{
    // The user types into Kam, while the stored comparison quantity is KamPC. Copying it before
    // the post keeps both fields of the row equal. The column may be absent from the opened
    // statement, hence FindField.
    if (TField *kamPC = dataSet.FindField(QStringLiteral("KamPC")))
        kamPC->SetValue(dataSet.FieldByName(QStringLiteral("Kam")).Value());
}

void TAnalyses::Tb_pcHashvaaAfterPost(TDataSet &dataSet)
{
    // Kam of the posted row is the value to store. An emptied quantity goes out as Null and not as
    // 0, so "no comparison quantity" stays distinct from a quantity of zero.
    const TBinds binds{{QStringLiteral("KamPC"), floatOrNull(dataSet.FieldByName(QStringLiteral("Kam")))},
                       {QStringLiteral("Pr"), dataSet.FieldByName(QStringLiteral("Pr")).AsString()},
                       {QStringLiteral("Tpr"), dataSet.FieldByName(QStringLiteral("Tpr")).AsString()},
                       {QStringLiteral("Sa"), dataSet.FieldByName(QStringLiteral("Sa")).AsString()}};
    QStringList statements;
    // The same quantity is kept in the items table and in the comparison's work table; both get
    // the same UPDATE with the same binds, or the two would disagree. Num=0 leaves the frozen
    // versions as they were.
    for (const char *table : {"ctKK", "TmpKkForHashvaa"})
        statements << QStringLiteral("UPDATE ") + QLatin1String(table)
                          + QStringLiteral(" SET KamPC= :KamPC WHERE Pr=:Pr AND Tpr=:Tpr AND Sa=:Sa AND Num=0");
    ExecBoundEach(m_dm.DB, statements, binds);
    m_dm.m_ui.ComparisonQuantityPosted();
}

// ---------------------------------------------------------------- item lists

void TAnalyses::OpenComparisonItemLists()
{
    // Only the current contract's lists: a list belongs to its contract.
    m_dm.Tb_ctHashvaaSaListDet->Close();
    // Closed after its detail, which follows this list through its master source and would
    // otherwise react to the master going away.
    m_dm.Tb_ctHashvaaSaList->Close();
    // With no contract chosen the lists stay closed, and so does the toolbar.
    if (CurrentText(m_dm.Tb_Tpr, "Pr").isEmpty() || CurrentText(m_dm.Tb_Tpr, "Tpr").isEmpty())
        return;
    // The filter text brings in the parameters :Pr and :Tpr, so it has to be set before they are
    // given values below.
    m_dm.Tb_ctHashvaaSaList->SetWhereFilter(QStringLiteral("Pr=:Pr AND Tpr=:Tpr"));
    m_dm.Tb_ctHashvaaSaList->SetIndexFieldNames(QStringLiteral("Pr;Tpr;List"));
    m_dm.Tb_ctHashvaaSaList->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Pr"));
    m_dm.Tb_ctHashvaaSaList->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
    m_dm.Tb_ctHashvaaSaList->Open();

    TQuery *det = m_dm.Tb_ctHashvaaSaListDet;
    det->ConstSQL = true;
    det->SetTableName(QStringLiteral("ctHashvaaSaListDet"));
    det->SQL.Assign({QStringLiteral("SELECT a.* , b.Teur as TeurSa FROM"), QStringLiteral("  ctHashvaaSaListDet a"),
                     QStringLiteral("INNER JOIN"), QStringLiteral("  ctKK b"),
                     // The live item only: frozen versions would repeat it.
                     QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa AND b.Num=0)"),
                     QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.List=:List"), QString()});
    // The zero-based number of the empty last line, where the ordering goes: the lines before it
    // are SELECT, table a, INNER JOIN, table b, ON and WHERE, numbers 0 to 5. Adding or removing a
    // line above means changing this number too.
    det->OrederByLineNum = 6;
    // Pr, Tpr and Sa exist in both joined tables, so a bare name in the ordering would be
    // ambiguous. TeurSa is an alias for a column of b and must not get the prefix, which is why it
    // is excluded next.
    det->SetTableNameForOrderBy(QStringLiteral("a"));
    det->SetExcFieldsForOrderBy(QStringLiteral("TeurSa"));
    det->SetIndexFieldNames(QStringLiteral("Pr;Tpr;List;Sa"));
    // These names match the parameters :Pr, :Tpr and :List of the statement, so the details follow
    // the list row that is current.
    det->SetMasterFields(QStringLiteral("Pr;Tpr;List"));
    det->SetMasterSource(m_dm.Ds_ctHashvaaSaList);
    // The description is read from ctKK through the join and is no column of the detail table, so
    // it has to stay out of the writes.
    det->UnUpdatebleFields = QStringLiteral("TeurSa");
    det->Open();
}

void TAnalyses::Tb_ctHashvaaSaListNewRecord(TDataSet &dataSet)
{
    dataSet.FieldByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Pr"));
    dataSet.FieldByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
    // List numbers run within a contract, so the next one is looked for among rows with the same
    // Pr and Tpr. Those two are filled in first.
    dataSet.FieldByName(QStringLiteral("List"))
        .SetAsInteger(NextFieldNumber(*m_dm.Tb_ctHashvaaSaList, QStringLiteral("List"), QStringLiteral("Pr,Tpr")));
}

void TAnalyses::Tb_ctHashvaaSaListDetBeforeEdit(TDataSet &)
{
    // A list row still being entered is settled first, so that the details are not attached to a
    // list that is not yet stored. After that a list with a number must be current, or the edit is
    // refused.
    if (m_dm.Tb_ctHashvaaSaList->Active())
        m_dm.Tb_ctHashvaaSaList->CheckBrowseMode();
    if (!selectedField(m_dm.Tb_ctHashvaaSaList, "List")) {
        m_dm.m_ui.ShowMessage(QStringLiteral("חובה לבחור רשימה"));
        throw NukAbort();
    }
}

// ---------------------------------------------------------------- back to back

void TAnalyses::Tb_B2BAfterPost(TDataSet &dataSet)
{
    const TField &teur = dataSet.FieldByName(QStringLiteral("Teur"));
    const TField &ahuz = dataSet.FieldByName(QStringLiteral("AhuzTosefet"));
    // The contract comes from the current contract row and not from the posted row, which supplies
    // just the linked contract TprKbl and the two values. The DELETE uses the first three binds,
    // the INSERT all five.
    const TBinds binds{{QStringLiteral("Pr"), CurrentText(m_dm.Tb_Tpr, "Pr")},
                       {QStringLiteral("Tpr"), CurrentText(m_dm.Tb_Tpr, "Tpr")},
                       {QStringLiteral("TprKbl"), dataSet.FieldByName(QStringLiteral("TprKbl")).AsString()},
                       {QStringLiteral("Teur"), textOrNull(teur)},
                       {QStringLiteral("AhuzTosefet"), floatOrNull(ahuz)}};
    // Deleting first lets one path serve a new, a changed and a cleared link. A percentage of 0 is
    // a value and not Null, so an empty description with 0 percent is written back; with both
    // empty the DELETE stands alone.
    QStringList statements{QStringLiteral("DELETE FROM ctB2B WHERE Pr=:Pr AND Tpr=:Tpr AND TprKbl=:TprKbl")};
    // Both fields empty: the link is gone.
    if (!ahuz.IsNull() || !teur.AsString().isEmpty())
        statements << QStringLiteral("INSERT INTO ctB2B (Pr,Tpr,TprKbl,Teur,AhuzTosefet) "
                                     "VALUES (:Pr,:Tpr,:TprKbl,:Teur,:AhuzTosefet)");
    ExecBoundEach(m_dm.DB, statements, binds);
}

// ---------------------------------------------------------------- bidders

void TAnalyses::Tb_pcKblListNewRecord(TDataSet &dataSet)
{
    // A new bidder belongs to the current contract, starts out included in the comparison and
    // takes the next number within that contract.
    dataSet.FieldByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Pr"));
    dataSet.FieldByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
    dataSet.FieldByName(QStringLiteral("Included")).SetAsBoolean(true);
    dataSet.FieldByName(QStringLiteral("UpdateMinMax")).SetAsBoolean(true);
    dataSet.FieldByName(QStringLiteral("Kbl"))
        .SetAsInteger(NextFieldNumber(*m_dm.Tb_pcKblList, QStringLiteral("Kbl"), QStringLiteral("Pr,Tpr")));
}

// Asks before a bidder is deleted and remembers his number in m_bidderDelete. The prices are not
// touched here: the BeforeApplyDelete hook removes them when the row's own deletion is carried
// out, and does so just for the remembered number.
void TAnalyses::Tb_pcKblListBeforeDelete(TDataSet &dataSet)
{
    // Cleared before the question, so that a refusal, or a number left from an earlier deletion,
    // cannot lead to prices being removed later.
    m_bidderDelete.reset();
    if (!m_dm.m_ui.AskYesNo(LangText("Delete The Contractor And His Prices?", "האם למחוק את הקבלן ואת המחירים שלו?")))
        throw NukAbort();
    const TField &kbl = dataSet.FieldByName(QStringLiteral("Kbl"));
    // A row without a number has no prices to remove, so nothing is remembered and the later hook
    // does nothing.
    if (!kbl.IsNull())
        m_bidderDelete = kbl.AsInteger();
}

// Serves as the handler after a deletion too, since either change alters the set of bidders. The
// two data sets are just closed here, not reopened.
void TAnalyses::Tb_pcKblListAfterPost(TDataSet &)
{
    // The choice list names the bidders; the pivot has a column each.
    m_dm.Tb_MehirHaser->Close();
    m_dm.Tb_pcHashvaa->Close();
}

// ---------------------------------------------------------------- prices

void TAnalyses::OpenPriceEntry(bool applyFilter)
{
    const QString where = m_dm.kkCondition(applyFilter);
    const TField *kblField = selectedField(m_dm.Tb_pcKblList, "Kbl");
    // 0 stands for "no bidder chosen". Tb_pcPrcBeforeEdit relies on this value in PriceEntryKbl to
    // refuse entry.
    const int kbl = kblField ? int(kblField->AsInteger()) : 0;
    // Reopening is skipped when the filter and the bidder are unchanged and the set is open. A set
    // closed elsewhere is opened again even for the same choices.
    if (where == PriceEntryFilter && kbl == PriceEntryKbl && m_dm.Tb_pcPrc->Active())
        return;
    m_dm.Tb_pcPrc->Close();
    const QString caption = m_dm.SqlContractCaption();
    // The bidder and his discount are the statement's parameters, typed so
    // that an empty choice reads as Null.
    const QString head = QStringLiteral("SELECT CAST(:HanKbl AS double precision) as HanKbl,CAST(:Kbl AS integer) as Kbl,"
                                        "p.PrcKbl as PrcKbl,");
    // The bidder is matched in the ON part of an outer join, so an item he has not priced still
    // appears, with an empty PrcKbl ready for entry. In WHERE the same test would hide those
    // items. When :Kbl is Null nothing matches, and the items are listed without prices.
    const QString priceJoin =
        QStringLiteral("ON (a.Pr=p.Pr AND a.Tpr=p.Tpr AND p.Kbl=CAST(:Kbl AS integer) AND a.Sa=p.Sa)");
    QStringList sql;
    // An item of a space contract can have several ctKam rows, so this form groups them back to
    // one row per item. A column taken plainly from a table has to be in the GROUP BY list below;
    // the others go through SUM for quantities and amounts, or MAX where one value is wanted.
    if (m_dm.IsSpaceContract()) {
        QString flags;
        // The flags are not in the GROUP BY list, so each is wrapped in an aggregate that works on
        // bits and gets its own name back, which later code looks up.
        for (const char *f : {"DoSikum", "DoHit", "DoHan", "DoEikavon", "DoHaf", "DoMik"})
            flags += SqlMaxBit(QStringLiteral("a.") + QLatin1String(f)) + QStringLiteral(" as ") + QLatin1String(f)
                     + QLatin1Char(',');
        sql << head
                   + QStringLiteral("a.Pr as Pr,a.Tpr as Tpr,a.Num as Num,a.Sa as Sa,a.Teur as Teur,a.Ym as Ym,"
                                    "a.Prc as Prc,a.Sug as Sug,")
                   + flags
                   + QStringLiteral("a.Mash as Mash,a.MashFac as MashFac,a.Rem as Rem,SUM(b.Kam) as Kam,"
                                    "SUM(COALESCE(b.KamM,b.Kam)) as KamM,CAST(NULL AS smallint) as KamM_IsSofi,SUM(")
                   + m_dm.SqlAmount(QStringLiteral("b.Kam"), QStringLiteral("a.prc"))
                   + QStringLiteral("*CAST(a.DoSikum as int)) as Shk,MAX(") + m_dm.SqlDiscountPct(QStringLiteral("a"))
                   + QStringLiteral(") as AhuzHan,MAX(a.Div_First) as Div_First,MAX(a.Div_Last) as Div_Last,"
                                    "MAX(a.Div_Other) as Div_Other,MAX(")
                   + m_dm.SqlPriceAfterDiscount(QStringLiteral("a.Prc"))
                   + QStringLiteral(") as PrcAfterHan,MAX(a.TprLeHiyuv) as TprLeHiyuv,MAX(") + caption
                   + QStringLiteral(") as TeurTprLeHiyuv  FROM")
            << QStringLiteral("  ctKK a") << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  ctKam b")
            << QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num AND a.Sa=b.Sa)")
            << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  tkzSp c") << QStringLiteral("ON (b.Pr=c.Pr AND b.Sp=c.Sp)")
            << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  ctHashvaaPrc p") << priceJoin;
        // The level joins follow the ON of the price join and must be in place before WHERE is
        // added. The same holds in the other branch.
        m_dm.AddLevelJoins(sql, QStringLiteral("a"));
        sql << QStringLiteral("WHERE ") + where
            << QStringLiteral("GROUP BY p.PrcKbl,a.Pr,a.Tpr,a.Num,a.Sa,a.Teur,a.Ym,a.Prc,a.Sug,a.Mash,a.MashFac,a.Rem")
            << QString();
        // The same data set serves both statement forms, so each branch sets the ordering options
        // again; here the exclusions left by the other form are emptied.
        m_dm.Tb_pcPrc->SetExcFieldsForOrderBy(QString());
        m_dm.Tb_pcPrc->SetTableNameForOrderBy(QStringLiteral("-1"));
    } else {
        sql << head + QStringLiteral("a.*,") + m_dm.SqlAmount(QStringLiteral("a.Kam"), QStringLiteral("a.prc"))
                   + QStringLiteral("*CAST(a.DoSikum as int) as Shk,") + m_dm.SqlDiscountPct(QStringLiteral("a"))
                   + QStringLiteral(" as AhuzHan,") + m_dm.SqlPriceAfterDiscount(QStringLiteral("a.Prc"))
                   + QStringLiteral(" as PrcAfterHan,a.TprLeHiyuv as TprLeHiyuv,") + caption
                   + QStringLiteral(" as TeurTprLeHiyuv FROM")
            << QStringLiteral("  ctKK a") << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  ctHashvaaPrc p")
            << priceJoin;
        m_dm.AddLevelJoins(sql, QStringLiteral("a"));
        sql << QStringLiteral("WHERE ") + where << QString();
        m_dm.Tb_pcPrc->SetExcFieldsTableNameForOrderBy(QStringLiteral(";"));
        // Shk is computed and PrcKbl comes from the price table. Neither is a column of a, so the
        // prefix set on the next line must not be put before them.
        m_dm.Tb_pcPrc->SetExcFieldsForOrderBy(QStringLiteral("Shk;PrcKbl"));
        m_dm.Tb_pcPrc->SetTableNameForOrderBy(QStringLiteral("a"));
    }
    m_dm.Tb_pcPrc->ConstSQL = true;
    m_dm.Tb_pcPrc->SQL.Assign(sql);
    // Both branches end with an empty line, and this is its zero-based number. In the plain form
    // with no level joins there are 7 lines: five up to the price join, then WHERE and the empty
    // one, so the ordering goes to number 6.
    m_dm.Tb_pcPrc->OrederByLineNum = int(sql.size()) - 1;
    // An order the set already has is kept across reopenings; by item code is just the starting
    // order.
    m_dm.Tb_pcPrc->SetIndexFieldNames(m_dm.Tb_pcPrc->IndexFieldNames().isEmpty() ? QStringLiteral("Sa")
                                                                       : m_dm.Tb_pcPrc->IndexFieldNames());
    PriceEntryFilter = where;
    PriceEntryKbl = kbl;
    // The parameters are looked up after the statement text is assigned, since they come from it.
    // :Kbl stands in both the column list and the price join, and is set once by name.
    TNukParam &kblParam = m_dm.Tb_pcPrc->ParamByName(QStringLiteral("Kbl"));
    TNukParam &hanParam = m_dm.Tb_pcPrc->ParamByName(QStringLiteral("HanKbl"));
    // Number and discount come from the same bidder row, so they cannot belong to two different
    // bidders. A discount that was not entered stays Null.
    if (kblField) {
        kblParam.SetAsInteger(kbl);
        const TField &han = m_dm.Tb_pcKblList->FieldByName(QStringLiteral("HanKbl"));
        if (han.IsNull())
            hanParam.Clear();
        else
            hanParam.SetAsFloat(han.AsFloat());
    } else {
        // Cleared explicitly, because without a bidder the statement has to see Null and not a
        // number.
        kblParam.Clear();
        hanParam.Clear();
    }
    m_dm.Tb_pcPrc->Open();
}

void TAnalyses::Tb_pcPrcAfterOpen(TDataSet &dataSet)
{
    // Field settings are made after the open, when the fields exist. Quantities and divisions
    // borrow the text handlers of the items grid, so they are shown and typed the same way in
    // both. A column missing from the current statement is skipped.
    for (const char *n : {"Kam", "KamM", "Div_First", "Div_Last", "Div_Other"})
        if (TField *f = dataSet.FindField(QLatin1String(n))) {
            f->OnGetText = [this](TField &s, QString &t, bool d) { m_dm.Tb_KKKamGetText(s, t, d); };
            f->OnSetText = [this](TField &s, const QString &t) { m_dm.Tb_KKKamSetText(s, t); };
        }
    for (const char *n : {"Prc", "PrcAfterHan", "PrcKbl"})
        if (TField *f = dataSet.FindField(QLatin1String(n)))
            f->DisplayFormat = m_dm.PriceFormat();
    for (const char *n : {"Shk", "ShkAlutKbl"})
        if (TField *f = dataSet.FindField(QLatin1String(n)))
            f->DisplayFormat = m_dm.AmountFormat();
    // Only the bidder's price is his to write; the rest is the BoQ's.
    QStringList unUpdatable{QStringLiteral("Mash")};
    // The columns that may take part in a write: the four of the price row's key, and the price
    // itself.
    static const QStringList written{QStringLiteral("Pr"), QStringLiteral("Tpr"), QStringLiteral("Sa"),
                                     QStringLiteral("Kbl"), QStringLiteral("PrcKbl")};
    // Sorts the fields by two separate tests. Kam is stored but not in the list: kept out of the
    // writes and read-only. Kbl is in the list: part of the write, yet read-only for the user.
    // PrcKbl is part of the write and open. A calculated field such as ShkAlutKbl is not a data
    // field, so both tests leave it alone.
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        TField &f = dataSet.Fields(i);
        const bool stored = f.IsDataField();
        const bool isWritten = written.contains(f.FieldName(), Qt::CaseInsensitive);
        if (stored && !isWritten)
            unUpdatable << f.FieldName();
        f.ReadOnly = stored && f.FieldName().compare(QLatin1String("PrcKbl"), Qt::CaseInsensitive) != 0;
    }
    // The cast relies on this handler being hooked to Tb_pcPrc, which is a TQuery. Hooking it to
    // another kind of data set would break it.
    auto &q = static_cast<TQuery &>(dataSet);
    q.UnUpdatebleFields = unUpdatable.join(QLatin1Char(';'));
    // The price row is found by its key, never by the price it held.
    q.UpdateKeyFields = QStringLiteral("Pr;Tpr;Kbl;Sa");
    // Two users entering one bidder's prices: the price as read is matched.
    q.UpdateWhereReadValues = true;
}

void TAnalyses::Tb_pcPrcBeforeEdit(TDataSet &)
{
    // A bidder row still in edit is settled first, so that the prices are not entered under a
    // number that is not yet stored.
    if (m_dm.Tb_pcKblList->Active())
        m_dm.Tb_pcKblList->CheckBrowseMode();
    // Both tests are needed: a bidder has to be current now, and the open price rows have to have
    // been read for a bidder. Rows opened with no choice have no Kbl to be written under.
    if (!selectedField(m_dm.Tb_pcKblList, "Kbl") || PriceEntryKbl == 0) {
        m_dm.m_ui.ShowMessage(LangText("Select Contractor", "בחר קבלן"));
        throw NukAbort();
    }
}

void TAnalyses::Tb_pcPrcAfterPost(TDataSet &)
{
    // The choices are the same after a price change, so both remembered keys are dropped. Without
    // that, ShowComparisonTotal would find its key unchanged and return with the old sum on
    // screen.
    m_dm.ComparisonTotalsKey.clear();
    LastComparisonFilter.clear();
    ShowComparisonTotal();
    // The pivot was read with the old price, so it is closed and does not go on showing it.
    m_dm.Tb_pcHashvaa->Close();
}

void TAnalyses::Tb_pcPrcCalcFields(TDataSet &dataSet)
{
    TField *alut = dataSet.FindField(QStringLiteral("ShkAlutKbl"));
    if (!alut)
        return;
    // An item that is not summed counts as 0, as in ShowComparisonTotal, where the product is
    // multiplied by DoSikum as 0.
    if (!dataSet.FieldByName(QStringLiteral("DoSikum")).AsBoolean()) {
        alut->SetAsFloat(0);
        return;
    }
    // The row's amount after the bidder's discount. With 5 percent, a price of 200 and a quantity
    // of 10: 95/100*200*10 = 1900, the same share the item has in the total.
    const double han = dataSet.FieldByName(QStringLiteral("HanKbl")).AsFloat();
    alut->SetAsFloat((100 - han) / 100 * dataSet.FieldByName(QStringLiteral("PrcKbl")).AsFloat()
                     * dataSet.FieldByName(QStringLiteral("Kam")).AsFloat());
}

// ---------------------------------------------------------------- choice lists

void TAnalyses::OpenComparisonChoiceLists()
{
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    // Reopens one choice list and puts the cursor back. Both lists go through it, so their
    // statements must have the columns Sug, Kbl and Teur and the parameters Pr, Tpr and TeurMin.
    const auto fill = [&](TQuery *q, QStringList lines) {
        // Keep the user's choice where it still exists.
        const QString keepSug = CurrentText(q, "Sug"), keepKbl = CurrentText(q, "Kbl");
        q->Close();
        q->ConstSQL = true;
        lines << QString();
        q->SQL.Assign(lines);
        // The number of the empty line just added, where the ordering goes: 10 for the first list,
        // with its ten lines of text, and 4 for the second. The order by Sug and then Kbl puts the
        // fixed choices ahead of the bidders.
        q->OrederByLineNum = int(lines.size()) - 1;
        q->SetTableNameForOrderBy(QStringLiteral("-1"));
        q->SetIndexFieldNames(QStringLiteral("Sug;Kbl"));
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        q->ParamByName(QStringLiteral("TeurMin")).SetAsString(LangText("<Minimum>", "<מינימום>"));
        // Just this list's statement has these three parameters; the other offers the minimum as
        // its single fixed choice.
        if (q == m_dm.Tb_MehirHaser) {
            q->ParamByName(QStringLiteral("TeurMax")).SetAsString(LangText("<Maximum>", "<מקסימום>"));
            q->ParamByName(QStringLiteral("TeurAvg")).SetAsString(LangText("<Average>", "<ממוצע>"));
            q->ParamByName(QStringLiteral("TeurEfes")).SetAsString(LangText("<Zero>", "<אפס>"));
        }
        q->Open();
        // Sug 0 to 3 name one row each, but all bidders share Sug 4 and are told apart by Kbl. A
        // kept choice of 4 with bidder 7 is therefore sought by Kbl 7; if he has been deleted the
        // search fails and the first row is taken.
        const bool kept = !keepSug.isEmpty()
                          && (keepSug.toInt() == 4 ? !keepKbl.isEmpty() && q->Locate(QStringLiteral("Kbl"), keepKbl.toInt())
                                                   : q->Locate(QStringLiteral("Sug"), keepSug.toInt()));
        if (!kept)
            q->First();
    };
    fill(m_dm.Tb_MehirHaser,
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
    // Just bidders marked as included are offered here, so a kept choice falls back to the first
    // row when its bidder is no longer included.
    fill(m_dm.Tb_100Ahuz,
         {QStringLiteral("SELECT 0 as Sug, CAST(NULL AS integer) as Kbl, CAST(:TeurMin AS varchar(50)) as Teur"),
          QStringLiteral("UNION ALL"), QStringLiteral("SELECT 4 as Sug, Kbl, Name as Teur FROM ctHashvaaKblList"),
          QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Included=1")});
}

// ---------------------------------------------------------------- item lists

void TAnalyses::AddComparisonListItems(const QStringList &items)
{
    // Adds the chosen items to the current list with one INSERT that selects from the live items
    // of the list's contract. Codes that are not in the contract are passed over, codes already in
    // the list are not added again, and a code given twice still matches its item once. Without a
    // list or any codes nothing is done.
    const TField *list = selectedField(m_dm.Tb_ctHashvaaSaList, "List");
    if (!list || items.isEmpty())
        return;
    // The chosen codes travel as one array parameter, whatever they hold.
    ExecBound(m_dm.DB,
              QStringLiteral("INSERT INTO ctHashvaaSaListDet (Pr,Tpr,List,Sa) "
                             "SELECT Pr,Tpr,:List,Sa FROM ctKK WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0 "
                             "AND Sa = ANY (CAST(:Items AS text[])) "
                             "AND Sa NOT IN (SELECT Sa FROM ctHashvaaSaListDet WHERE Pr=:Pr AND Tpr=:Tpr AND List=:List)"),
              {{QStringLiteral("List"), list->AsInteger()},
               {QStringLiteral("Pr"), m_dm.Tb_ctHashvaaSaList->FieldByName(QStringLiteral("Pr")).AsString()},
               {QStringLiteral("Tpr"), m_dm.Tb_ctHashvaaSaList->FieldByName(QStringLiteral("Tpr")).AsString()},
               {QStringLiteral("Items"), SqlTextArray(items)}});
}

// ---------------------------------------------------------------- hooks

void TAnalyses::hookComparison()
{
    // Throwing from a Before event cancels the action; the price grid uses this for inserting and
    // deleting alike.
    const auto abort = [](TDataSet &) { throw NukAbort(); };
    m_dm.Tb_pcKblList->OnNewRecord = [this](TDataSet &ds) { Tb_pcKblListNewRecord(ds); };
    m_dm.Tb_pcKblList->BeforeDelete = [this](TDataSet &ds) { Tb_pcKblListBeforeDelete(ds); };
    m_dm.Tb_pcKblList->BeforeApplyDelete = [this](TQuery &q) {
        // Inside the transaction of the row's own DELETE.
        const TField &kbl = q.FieldByName(QStringLiteral("Kbl"));
        // The number must be the one confirmed in Tb_pcKblListBeforeDelete. If none was
        // remembered, or it belongs to another row, the prices stay.
        if (!m_bidderDelete || kbl.IsNull() || *m_bidderDelete != kbl.AsInteger())
            return;
        // Used up before the DELETE runs, so one confirmation removes the prices of one bidder
        // once.
        m_bidderDelete.reset();
        ExecBound(m_dm.DB, QStringLiteral("DELETE FROM ctHashvaaPrc WHERE Pr=:Pr AND Tpr=:Tpr AND Kbl=:Kbl"),
                  {{QStringLiteral("Pr"), q.FieldByName(QStringLiteral("Pr")).AsString()},
                   {QStringLiteral("Tpr"), q.FieldByName(QStringLiteral("Tpr")).AsString()},
                   {QStringLiteral("Kbl"), kbl.AsInteger()}});
    };
    m_dm.Tb_pcKblList->AfterPost = [this](TDataSet &ds) { Tb_pcKblListAfterPost(ds); };
    m_dm.Tb_pcKblList->AfterDelete = [this](TDataSet &ds) { Tb_pcKblListAfterPost(ds); };

    // Items come from the BoQ only; a price is removed by clearing it.
    m_dm.Tb_pcPrc->BeforeInsert = abort;
    m_dm.Tb_pcPrc->BeforeDelete = abort;
    m_dm.Tb_pcPrc->AfterOpen = [this](TDataSet &ds) { Tb_pcPrcAfterOpen(ds); };
    m_dm.Tb_pcPrc->BeforeEdit = [this](TDataSet &ds) { Tb_pcPrcBeforeEdit(ds); };
    m_dm.Tb_pcPrc->BeforeApplyUpdate = [this](TQuery &q) {
        // The first price of an item makes its row, in the write's
        // transaction, so that the update always finds one.
        const TBinds key{{QStringLiteral("Pr"), q.FieldByName(QStringLiteral("Pr")).AsString()},
                         {QStringLiteral("Tpr"), q.FieldByName(QStringLiteral("Tpr")).AsString()},
                         {QStringLiteral("Kbl"), q.FieldByName(QStringLiteral("Kbl")).AsInteger()},
                         {QStringLiteral("Sa"), q.FieldByName(QStringLiteral("Sa")).AsString()}};
        // The row is made with a Null price because the update that follows matches the price as
        // it was read, and an unpriced item was read as Null. If a price row is there already
        // nothing is inserted, and the update is matched against what it holds.
        if (!SelectFindsRow(m_dm.DB, QStringLiteral("SELECT Pr FROM ctHashvaaPrc WHERE Pr=:Pr AND Tpr=:Tpr AND Kbl=:Kbl AND Sa=:Sa"),
                            key))
            ExecBound(m_dm.DB, QStringLiteral("INSERT INTO ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) VALUES (:Pr,:Tpr,:Kbl,:Sa,NULL)"),
                      key);
    };
    m_dm.Tb_pcPrc->AfterPost = [this](TDataSet &ds) { Tb_pcPrcAfterPost(ds); };
    m_dm.Tb_pcPrc->AfterDelete = [this](TDataSet &ds) { Tb_pcPrcAfterPost(ds); };
    m_dm.Tb_pcPrc->OnCalcFields = [this](TDataSet &ds) { Tb_pcPrcCalcFields(ds); };

    m_dm.Tb_pcHashvaa->AfterOpen = [this](TDataSet &ds) { Tb_pcHashvaaAfterOpen(ds); };
}

// TDM: the building structure of the current contract, its selection lists
// and its editing tree with the discounts.
#include "Projects.h"
#include "DM.h"

#include "ContractsUi.h"
#include "CurrentRow.h"
#include "ItemCodes.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"

namespace {

const TField *currentField(const TDataSet *ds, const char *name)
{
    // No row to read and no such column give the same null result, so the caption code can ask
    // about lists that are not open.
    return ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QLatin1String(name)) : nullptr;
}

bool selected(const TDataSet *ds, const char *name)
{
    // The "all" row has a Null code and counts as not selected, just like a closed or empty list.
    const TField *f = currentField(ds, name);
    return f && !f->IsNull();
}

// Gives a selection list a new SQL text ordered by its level code, the
// Null code of the "all" row first.
void setListSql(TQuery *q, QStringList lines, const QString &orderBy)
{
    // The added blank line is the place for the ORDER BY, and its index counts from 0. The
    // building list with its "all" row has three lines of text; with the blank one there are four,
    // and the order goes to index 3. The text is replaced while the query is closed, and the order
    // is set only after the new text is in.
    q->Close();
    lines << QString();
    q->OrederByLineNum = int(lines.size()) - 1;
    q->SQL.Assign(lines);
    q->SetIndexFieldNames(orderBy);
}

void setKey(TQuery *q, const char *name, const std::optional<QString> &value)
{
    // No value clears the parameter to Null, and an SQL comparison with Null matches no row. An
    // empty text is a value and is passed on as such.
    TNukParam &p = q->ParamByName(QLatin1String(name));
    if (value)
        p.SetAsString(*value);
    else
        p.Clear();
}

} // namespace

void TProjects::OpenMivnim(bool withAll)
{
    // Fills the building list for the current contract. In a contract whose codes have no real
    // buildings withAll has no effect: the list is then one constant row, so that the levels below
    // still have a building to hang on.
    const TItemCodeLayout l = m_dm.CodeLayout();
    QStringList sql;
    if (l.withMivne) {
        sql << QStringLiteral("SELECT Pr as Pr,Tpr as Tpr,Num as Num,Mivne as Mivne,Teur as Teur FROM ctMivnim "
                              "WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
        if (withAll)
            sql << QStringLiteral("UNION ALL")
                << QStringLiteral("SELECT :Pr as Pr,:Tpr as Tpr,0 as Num,Null as Mivne,'<כולם>' as Teur");
    } else {
        // The pseudo building: item codes always carry a building part.
        sql << QStringLiteral("SELECT Cast(:Pr as varchar(10)) as Pr,Cast(:Tpr as varchar(10)) as Tpr,0 as Num,'")
                   + QString(l.mivneLen, QLatin1Char('0')) + QStringLiteral("' as Mivne,'' as Teur");
    }
    setListSql(m_dm.Tb_Mivnim, sql, QStringLiteral("Mivne"));
    // The parameters belong to the SQL text, so they are set after setListSql has replaced it and
    // before the list is opened.
    setKey(m_dm.Tb_Mivnim, "Pr", CurrentText(m_dm.Tb_Tpr, "Pr"));
    setKey(m_dm.Tb_Mivnim, "Tpr", CurrentText(m_dm.Tb_Tpr, "Tpr"));
    m_dm.Tb_Mivnim->Open();
}

void TProjects::OpenPrakim(bool withAll)
{
    // The text depends on the selected building, so it is built anew at each call. With no
    // building selected the chapters of all buildings are shown once per code, with a Null
    // building.
    const std::optional<QString> mivne = m_dm.SelectedLevels().mivne;
    QStringList sql;
    if (!mivne) {
        // Every building's chapters, merged by code.
        sql << QStringLiteral("SELECT a.Pr as Pr,a.Tpr as Tpr,a.Num as Num,Cast(Null as varchar(10)) as Mivne,"
                              "a.Prk as Prk,MAX(a.Teur) as Teur FROM ctPrk a INNER JOIN ctMivnim b ON (a.Pr=b.Pr "
                              "AND a.Tpr=b.Tpr AND a.Mivne=b.Mivne AND a.Num=b.Num) WHERE a.Pr=:Pr AND a.Tpr=:Tpr "
                              "AND a.Num=0 GROUP BY a.Pr,a.Tpr,a.Num,a.Prk");
    } else {
        sql << QStringLiteral("SELECT Pr as Pr,Tpr as Tpr,Num as Num,Mivne as Mivne,Prk as Prk,Teur as Teur FROM "
                              "ctPrk WHERE Pr=:Pr AND Tpr=:Tpr AND Mivne=:Mivne AND Num=0");
    }
    if (withAll)
        sql << QStringLiteral("UNION ALL")
            << QStringLiteral("SELECT CAST(:Pr as varchar(10)) as Pr,CAST(:Tpr as varchar(10)) as Tpr,0 as Num,"
                              "Null as Mivne,Null as Prk,'<כולם>' as Teur");
    setListSql(m_dm.Tb_Prk, sql, QStringLiteral("Prk"));
    setKey(m_dm.Tb_Prk, "Pr", CurrentText(m_dm.Tb_Tpr, "Pr"));
    setKey(m_dm.Tb_Prk, "Tpr", CurrentText(m_dm.Tb_Tpr, "Tpr"));
    // The single-building text is the only one with a Mivne parameter, so the merged text gets
    // none.
    if (mivne)
        setKey(m_dm.Tb_Prk, "Mivne", mivne);
    m_dm.Tb_Prk->Open();
}

void TProjects::OpenTatPrakim(bool withAll)
{
    // Works like OpenPrakim one level down, but also needs a chapter. Both selections are taken in
    // one call, so the text and its parameters are based on the same state.
    const TLevelSelection s = m_dm.SelectedLevels();
    QStringList sql;
    if (!s.mivne) {
        // Without a building, equal sub-chapter codes of the chosen chapter are merged over the
        // buildings. The chapter parameter is used both as a result column and as the condition,
        // so a new row can take its chapter from the list.
        sql << QStringLiteral("SELECT Pr as Pr,Tpr as Tpr,Num as Num,Cast(Null as varchar(10)) as Mivne,"
                              "Cast(:Prk as varchar(10)) as Prk,TatPrk as TatPrk,MAX(Teur) as Teur FROM ctTatPrk "
                              "WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0 AND Prk=:Prk GROUP BY Pr,Tpr,Num,TatPrk");
    } else {
        sql << QStringLiteral("SELECT Pr as Pr,Tpr as Tpr,Num as Num,Mivne as Mivne,Prk as Prk,TatPrk as TatPrk,"
                              "Teur as Teur FROM ctTatPrk WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0 AND Mivne=:Mivne "
                              "AND Prk=:Prk");
    }
    // This part is a constant row without a condition, so it is there even when no chapter is
    // selected and the first part returns nothing.
    if (withAll)
        sql << QStringLiteral("UNION ALL")
            << QStringLiteral("SELECT CAST(:Pr as varchar(10)) as Pr,CAST(:Tpr as varchar(10)) as Tpr,0 as Num,"
                              "Null as Mivne,Null as Prk,Null as TatPrk,'<כולם>' as Teur");
    setListSql(m_dm.Tb_TatPrk, sql, QStringLiteral("TatPrk"));
    setKey(m_dm.Tb_TatPrk, "Pr", CurrentText(m_dm.Tb_Tpr, "Pr"));
    setKey(m_dm.Tb_TatPrk, "Tpr", CurrentText(m_dm.Tb_Tpr, "Tpr"));
    if (s.mivne)
        setKey(m_dm.Tb_TatPrk, "Mivne", s.mivne);
    // No chapter selected: a Null code, which matches no sub-chapter.
    setKey(m_dm.Tb_TatPrk, "Prk", s.prk);
    m_dm.Tb_TatPrk->Open();
}

void TProjects::OpenMivnim2()
{
    const TItemCodeLayout l = m_dm.CodeLayout();
    // The levels are closed from the deepest up, so no detail is open while its master closes or
    // changes its text.
    for (TQuery *q : {static_cast<TQuery *>(m_dm.Tb_TatPrk2), static_cast<TQuery *>(m_dm.Tb_Prk2),
                      static_cast<TQuery *>(m_dm.Tb_Mivnim2)})
        q->Close();
    if (l.withMivne) {
        // The same dataset serves both kinds of contract, one after the other. Each branch
        // therefore sets every one of these properties again; one left out would keep its value
        // from the contract opened before.
        m_dm.Tb_Mivnim2->ConstSQL = false;
        m_dm.Tb_Mivnim2->SetReadOnlySet(false);
        m_dm.Tb_Mivnim2->OrederByLineNum = 2;
        m_dm.Tb_Mivnim2->SetTableName(QStringLiteral("ctMivnim"));
        m_dm.Tb_Mivnim2->SetWhereFilter(QStringLiteral("Num=0 AND Pr=:Pr AND Tpr=:Tpr"));
        m_dm.Tb_Mivnim2->SetTableNameForOrderBy(QString());
    } else {
        // The one pseudo building of a contract without buildings: nothing
        // of it is written.
        m_dm.Tb_Mivnim2->ConstSQL = true;
        m_dm.Tb_Mivnim2->SetReadOnlySet(true);
        m_dm.Tb_Mivnim2->OrederByLineNum = 1;
        // The constant row has the same columns as a real building, with Teur and Han as typed
        // Nulls, so the tree finds the fields it expects. The empty second line is index 1, the
        // place for the order.
        m_dm.Tb_Mivnim2->SQL.Assign(
            {QStringLiteral("SELECT Cast( :Pr as varchar(10)) as Pr,Cast( :Tpr as varchar(10)) as Tpr,0 as Num,'")
                 + QString(l.mivneLen, QLatin1Char('0'))
                 + QStringLiteral("' as Mivne,Cast(Null as varchar(50)) as Teur,Cast(Null as float) as Han"),
             QString()});
        // The constant text names no table: its order has no table prefix,
        // whatever table an earlier contract's tree named.
        m_dm.Tb_Mivnim2->SetTableNameForOrderBy(QStringLiteral("-1"));
    }
    m_dm.Tb_Mivnim2->SetIndexFieldNames(QStringLiteral("Pr;Tpr;Mivne"));
    m_dm.Tb_Mivnim2->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Pr"));
    m_dm.Tb_Mivnim2->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
    m_dm.Tb_Mivnim2->Open();

    // Each detail is sorted by its master's key fields first and its own code last, and those
    // leading fields are the ones it is linked by. A chapter thus follows the current building,
    // and a sub-chapter the current chapter.
    m_dm.Tb_Prk2->SetIndexFieldNames(QStringLiteral("Pr;Tpr;Mivne;Prk"));
    m_dm.Tb_Prk2->SetMasterFields(QStringLiteral("Pr;Tpr;Mivne"));
    m_dm.Tb_Prk2->SetMasterSource(m_dm.Ds_Mivnim2);
    m_dm.Tb_TatPrk2->SetIndexFieldNames(QStringLiteral("Pr;Tpr;Mivne;Prk;TatPrk"));
    m_dm.Tb_TatPrk2->SetMasterFields(QStringLiteral("Pr;Tpr;Mivne;Prk"));
    m_dm.Tb_TatPrk2->SetMasterSource(m_dm.Ds_Prk2);
    // The building level is already open here, and the chapters open before the sub-chapters, so
    // each detail finds a current master row to take its keys from.
    m_dm.Tb_Prk2->Open();
    m_dm.Tb_TatPrk2->Open();
}

void TProjects::FilterCaption(QString &text) const
{
    // The caller's text is replaced, not extended. The project and contract lines are there in
    // each case; the others appear only for a real choice, so an "all" row adds no line.
    text.clear();
    const auto add = [&text](const QString &line) {
        // The separator goes before each line but the first, so the caption neither starts nor
        // ends with one. Example: "Project: 12-Tower", a carriage return, then "Contract: 3-Frame
        // (Builder)".
        if (!text.isEmpty())
            text += QLatin1Char('\r');
        text += line;
    };
    add(LangText("Project: ", "פרויקט: ") + CurrentText(m_dm.Tb_Pr, "Pr") + QLatin1Char('-') + CurrentText(m_dm.Tb_Pr, "Teur"));
    QString contract = LangText("Contract: ", "תת פרויקט: ") + CurrentText(m_dm.Tb_Tpr, "Tpr") + QLatin1Char('-')
                       + CurrentText(m_dm.Tb_Tpr, "Teur");
    const QString contractor = CurrentText(m_dm.Tb_Tpr, "Hoz_KblName");
    if (!contractor.isEmpty())
        contract += QStringLiteral(" (") + contractor + QLatin1Char(')');
    add(contract);
    // The pseudo building has a code too and would count as selected, so the layout is asked
    // first.
    if (m_dm.CodeLayout().withMivne && selected(m_dm.Tb_Mivnim, "Mivne"))
        add(LangText("Building: ", "מבנה: ") + CurrentText(m_dm.Tb_Mivnim, "Teur"));
    if (selected(m_dm.Tb_Prk, "Prk"))
        add(LangText("Chapter: ", "פרק: ") + CurrentText(m_dm.Tb_Prk, "Teur"));
    if (selected(m_dm.Tb_TatPrk, "TatPrk"))
        add(LangText("Sub Chapter: ", "תת פרק: ") + CurrentText(m_dm.Tb_TatPrk, "Teur"));
    if (selected(m_dm.Tb_SugSaWA, "Sug"))
        add(LangText("Item Type: ", "סוג סעיף: ") + CurrentText(m_dm.Tb_SugSaWA, "Teur"));
    const TField *isSp = currentField(m_dm.Tb_Tpr, "IsSp");
    // The space choices are named only for a contract that works by spaces; in another contract
    // those lists may still hold a selection that does not apply.
    if (isSp && isSp->AsInteger() == 1) {
        if (selected(m_dm.Tb_SugSpWA, "Sug"))
            add(LangText("Space Type: ", "סוג חלל: ") + CurrentText(m_dm.Tb_SugSpWA, "Teur"));
        if (selected(m_dm.Tb_DegemSpWA, "Degem"))
            add(LangText("Space Type: ", "דגם חלל: ") + CurrentText(m_dm.Tb_DegemSpWA, "Teur"));
        // A space is shown by its code, unlike the other lines, which show the description.
        if (selected(m_dm.Tb_SpWA, "Sp"))
            add(LangText("Space: ", "חלל: ") + CurrentText(m_dm.Tb_SpWA, "Sp"));
    }
}

void TProjects::SyncLevelsToItem()
{
    // The item comes from the grid the user is working in, which need not be the main items table.
    TDataSet *items = m_dm.m_ui.CurrentGridDataset();
    const QString sa = CurrentText(items, "Sa");
    const TItemCodeLayout l = m_dm.CodeLayout();
    // The three parts are cut from the item code by the contract's layout. They are kept in
    // members and also passed on, so that the summary opens at the item's own building, chapter
    // and sub-chapter.
    SummaryMivne = ::CodeMivnePart(l, sa);
    SummaryPrk = ::CodePrkPart(l, sa);
    SummaryTatPrk = ::CodeTatPrkPart(l, sa);
    m_dm.m_ui.ExpandSummaryRows(3, SummaryMivne, SummaryPrk, SummaryTatPrk);
}

void TProjects::RefreshContractDatasets()
{
    // The datasets are closed and none is opened again here. The casts bring the different dataset
    // types to the common base that the loop needs.
    for (TQuery *q : {static_cast<TQuery *>(m_dm.Tb_KK), static_cast<TQuery *>(m_dm.Tb_KamInSp),
                      static_cast<TQuery *>(m_dm.Tb_Div), static_cast<TQuery *>(m_dm.Tb_DivSp),
                      static_cast<TQuery *>(m_dm.Tb_Bpraz), static_cast<TQuery *>(m_dm.Tb_pcPrc),
                      static_cast<TQuery *>(m_dm.Tb_pcHashvaa)})
        q->Close();
    // The execution totals are summed again with the items they sum: what
    // closed them changed the contract's data, or the contract itself (the
    // items view's condition names it through parameters only).
    m_dm.ExecutionTotalsKey.clear();
}

// Sets up the selection lists and the editing tree: the keys of new rows, the checks before a
// change, the closing of dependent data after it, and the chain that fills each list from the one
// above.
void TDM::hookStructure()
{
    // The handlers below hold their own copies of this lambda, since they run long after this
    // method has returned. It reads the current contract when a row is added, not when the hook is
    // set.
    const auto contractKeys = [this](TDataSet &ds) {
        ds.FieldByName(QStringLiteral("Pr")).SetAsString(CurrentText(Tb_Tpr, "Pr"));
        ds.FieldByName(QStringLiteral("Tpr")).SetAsString(CurrentText(Tb_Tpr, "Tpr"));
        ds.FieldByName(QStringLiteral("Num")).SetAsInteger(0);
    };
    Tb_Mivnim->OnNewRecord = contractKeys;
    Tb_Mivnim2->OnNewRecord = contractKeys;
    Tb_Prk->OnNewRecord = [this, contractKeys](TDataSet &ds) {
        // The shared keys are set first, then the level's own. With the "all" building current
        // there is no code, and an empty QString is passed.
        contractKeys(ds);
        ds.FieldByName(QStringLiteral("Mivne")).SetValue(SelectedLevels().mivne.value_or(QString()));
    };
    Tb_TatPrk->OnNewRecord = [this, contractKeys](TDataSet &ds) {
        contractKeys(ds);
        // The building and chapter are taken from the current chapter row, so the new sub-chapter
        // belongs to the chapter the user sees.
        ds.FieldByName(QStringLiteral("Mivne")).SetAsString(CurrentText(Tb_Prk, "Mivne"));
        ds.FieldByName(QStringLiteral("Prk")).SetAsString(CurrentText(Tb_Prk, "Prk"));
    };
    // The tree's details take their keys from the master link; the version
    // is always the live one.
    for (TQuery *q : {static_cast<TQuery *>(Tb_Prk2), static_cast<TQuery *>(Tb_TatPrk2)})
        q->OnNewRecord = [](TDataSet &ds) { ds.FieldByName(QStringLiteral("Num")).SetAsInteger(0); };

    for (TQuery *q : {static_cast<TQuery *>(Tb_Mivnim2), static_cast<TQuery *>(Tb_Prk2),
                      static_cast<TQuery *>(Tb_TatPrk2)}) {
        // All three levels of the tree share these handlers, so the contract's state is tested
        // before any of them changes, and a saved change at any level closes the item data that
        // depends on the structure.
        q->BeforeInsert = [this](TDataSet &) { CheckContractEditable(); };
        q->BeforeEdit = [this](TDataSet &) { CheckContractEditable(); };
        q->BeforeDelete = [this](TDataSet &ds) { Projects->Tb_Mivnim2BeforeDelete(ds); };
        q->AfterPost = [this](TDataSet &) { Projects->RefreshContractDatasets(); };
        q->AfterDelete = [this](TDataSet &) { Projects->RefreshContractDatasets(); };
    }
    // The lists chain: a building scrolled to lists its chapters, a chapter
    // its sub-chapters.
    Tb_Mivnim->AfterScroll = [this](TDataSet &) { Projects->OpenPrakim(!m_ui.ItemWizardLevelsShowing()); };
    Tb_Prk->AfterScroll = [this](TDataSet &) { Projects->OpenTatPrakim(!m_ui.ItemWizardLevelsShowing()); };

    // Labels of the lists' result columns (English captions replace them).
    for (TQuery *q : {static_cast<TQuery *>(Tb_Mivnim), static_cast<TQuery *>(Tb_Prk),
                      static_cast<TQuery *>(Tb_TatPrk), static_cast<TQuery *>(Tb_Mivnim2),
                      static_cast<TQuery *>(Tb_Prk2), static_cast<TQuery *>(Tb_TatPrk2)}) {
        // A dataset with declared fields is passed over and keeps the labels of those fields.
        if (q->HasDeclaredFields())
            continue;
        // One set of labels is given to all six datasets, although a level does not have each of
        // these columns; the building lists, for example, have no Prk.
        q->SetResultColumnLabel(QStringLiteral("Mivne"), QStringLiteral("מבנה"));
        q->SetResultColumnLabel(QStringLiteral("Prk"), QStringLiteral("פרק"));
        q->SetResultColumnLabel(QStringLiteral("TatPrk"), QStringLiteral("תת פרק"));
        q->SetResultColumnLabel(QStringLiteral("Teur"), QStringLiteral("תאור"));
        q->SetResultColumnLabel(QStringLiteral("Han"), QStringLiteral("הנחה"));
    }
}

void TProjects::Tb_Mivnim2BeforeDelete(TDataSet &dataSet)
{
    // Serves all three levels of the tree. Any stored discount blocks the delete, even one of 0,
    // because the test is for Null and not for the amount. A level without the Han column passes.
    const TField *han = dataSet.FindField(QStringLiteral("Han"));
    if (han && !han->IsNull()) {
        // Hebrew in both interface languages.
        m_dm.m_ui.ShowMessage(QStringLiteral("קיימת הנחה לא ניתן למחוק"));
        // The exception stops the delete before the dataset removes the row; the contract check
        // below is then not reached.
        throw NukAbort();
    }
    m_dm.CheckContractEditable();
}

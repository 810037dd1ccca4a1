// The resources dataset Tb_Mash in its two shapes, and the filter of the
// resource pick list.
#include "Resources.h"
#include "DM.h"

#include "ContractsUi.h"
#include "CurrentRow.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"

#include "business/SearchConditions.h"
#include "core/data/NukTable.h"
#include "platform/db/Field.h"

// TDM is passed as the QObject parent, so it owns this object and deletes it.
TResources::TResources(TDM &dm)
    : QObject(&dm), m_dm(dm)
{
    setObjectName(QStringLiteral("Resources"));
}

// Reopens Tb_Mash in the shape the mode calls for. The filter is an SQL condition, may name :Pr
// and may be empty. The selected code is read before Close loses the row and is located again
// after Open.
void TResources::OpenMashTable(const QString &filter)
{
    const QString mash = CurrentText(m_dm.Tb_Mash, "Mash");
    m_dm.Tb_Mash->Close();
    const bool clauses = YazamSysMode && !m_dm.m_ui.CostAnalysisTabActive();
    // As budget clauses the unit column shows the clause's shown code (the
    // list's LookYm column), which no unit look-up can give.
    m_dm.Tb_Mash->OnCalcFields = [clauses](TDataSet &ds) {
        // The shape is captured by value because the handler still runs after this call has
        // returned.
        if (clauses)
            ds.FieldByName(QStringLiteral("LookYm")).SetValue(ds.FieldByName(QStringLiteral("DispCode")).Value());
        const QString teur = ds.FieldByName(QStringLiteral("Teur")).AsString();
        if (!teur.isEmpty())
            ds.FieldByName(QStringLiteral("TeurAndYm"))
                .SetAsString(teur + QStringLiteral(" (") + ds.FieldByName(QStringLiteral("LookYm")).AsString()
                             + QLatin1Char(')'));
    };
    m_dm.Tb_Mash->FieldByName(QStringLiteral("Mash")).DisplayLabel =
        clauses ? LangText("Number", "מספר") : LangText("Resource", "משאב");
    m_dm.Tb_Mash->FieldByName(QStringLiteral("LookYm")).DisplayLabel = clauses ? LangText("Item", "סעיף") : QString();
    if (!clauses) {
        // Both branches set ConstSQL, the manual update flag, the order table and the index, since
        // the same dataset may have been left in the other shape.
        m_dm.Tb_Mash->ConstSQL = false;
        m_dm.Tb_Mash->SetManualUpdateObj(false);
        m_dm.Tb_Mash->SetTableNameForOrderBy(QString());
        m_dm.Tb_Mash->SetTableName(QStringLiteral("MashMasad"));
        // DispCode gives this shape a column the clause query also has; being computed, it is kept
        // out of the updates.
        m_dm.Tb_Mash->SetSelectFieldsLine(QStringLiteral("*, CAST(Mash AS varchar(10)) AS DispCode"));
        m_dm.Tb_Mash->UnUpdatebleFields = QStringLiteral("DispCode");
        m_dm.Tb_Mash->SetIndexFieldNames(QStringLiteral("Mash"));
        m_dm.Tb_Mash->SetWhereFilter(filter);
    } else {
        m_dm.Tb_Mash->ConstSQL = true;
        // Aliases give the clauses the column names of MashMasad, so the same fields serve both
        // shapes.
        QStringList lines{QStringLiteral("SELECT CAST(Sa as varchar(6)) as Mash,Teur as Teur,CAST(Null as varchar(3)) as Ym,"
                                         "SaDisp as LookYm,SaDisp as DispCode FROM bdgSa"),
                          QStringLiteral("WHERE Pr=:Pr")};
        if (!filter.isEmpty())
            lines << QStringLiteral("AND ") + filter;
        // An empty last line is kept for the ordering: without a filter the list has 3 lines and
        // OrederByLineNum is 2, with one 4 and 3.
        lines << QString();
        m_dm.Tb_Mash->SetSQL(lines);
        m_dm.Tb_Mash->OrederByLineNum = int(lines.size()) - 1;
        m_dm.Tb_Mash->SetManualUpdateObj(true);
        // The resource events write the clauses (bdgSa); the dataset itself
        // writes nothing, a delete included.
        m_dm.Tb_Mash->UpdateObject = nullptr;
        m_dm.Tb_Mash->SetIndexFieldNames(QStringLiteral("Mash"));
        m_dm.Tb_Mash->SetTableNameForOrderBy(QStringLiteral("-1"));
    }
    // The project is bound wherever the text names it (the budget clauses'
    // own condition and the pick list's filter).
    if (m_dm.Tb_Mash->SQL.Text().contains(QLatin1String(":Pr")))
        m_dm.Tb_Mash->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Pr, "Pr"));
    m_dm.Tb_Mash->SetReadOnlySet(m_dm.IsKblMgrCustomer());
    m_dm.Tb_Mash->Open();
    if (!mash.isEmpty())
        m_dm.Tb_Mash->Locate(QStringLiteral("Mash"), mash);
}

void TResources::FilterMashHelpList()
{
    // All resources are listed in system mode, without a pick list, or when the list asks for all;
    // 1=1 then leaves a condition to which the search can be added with AND.
    const bool all = YazamSysMode || !MashHelpList || MashHelpList->ShowsAll();
    // The project is a parameter of the list's query, never text in it.
    QString filter = all ? QStringLiteral("1=1")
                         : QStringLiteral("(Mash IN (SELECT Mash FROM ctBpraz WHERE Pr=:Pr) OR Mash IN "
                                          "(SELECT Mash FROM tkzBpraz WHERE Pr=:Pr))");
    // The brackets keep an OR inside the search condition from widening the project filter.
    if (MashHelpList && MashHelpList->SearchDown())
        filter += QStringLiteral(" AND (") + BuildSearchCondition(QStringLiteral("Teur"), MashHelpList->SearchText())
                  + QLatin1Char(')');
    OpenMashTable(filter);
}

void TResources::Tb_TprLookMashGetText(TField &sender, QString &text, bool)
{
    text = sender.AsString();
    if (!text.isEmpty() || YazamSysMode || !m_dm.Tb_SaTkzForPr->Active())
        return;
    const TDataSet *tpr = sender.DataSet();
    const TField *mash = tpr ? tpr->FindField(QStringLiteral("Mash")) : nullptr;
    bool number = false;
    const qint64 sa = mash ? mash->AsString().trimmed().toLongLong(&number) : 0;
    // The number flag is false when the dataset or its Mash field is missing or the code is not
    // numeric, so tpr is not null past that test. The look-up below goes by Sa alone, so a row of
    // another project has to stop here.
    if (!number || CurrentText(m_dm.Tb_Pr, "Pr") != tpr->FieldByName(QStringLiteral("Pr")).AsString())
        return;
    const QVariant teur = m_dm.Tb_SaTkzForPr->Lookup(QStringLiteral("Sa"), sa, QStringLiteral("Teur"));
    if (teur.isNull() || !teur.isValid())
        return;
    const QString code = m_dm.Tb_SaTkzForPr->Lookup(QStringLiteral("Sa"), sa, QStringLiteral("SaDisp")).toString();
    // A clause named Roads with SaDisp 12 reads Roads (12).
    text = teur.toString() + QStringLiteral(" (") + code + QLatin1Char(')');
}

void TResources::HlpMashFindClick() { FilterMashHelpList(); }

void TResources::HlpMashRadioClick()
{
    FilterMashHelpList();
    if (MashHelpList)
        MashHelpList->FocusGrid();
}

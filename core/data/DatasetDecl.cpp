/*
 * Builds datasets from static declaration tables in two passes. ApplyDatasetDecl copies the
 * settings to the dataset and creates its fields; BindLookupFields then links lookup fields to
 * other datasets by name. The second pass must come after the first for the same dataset, because
 * it searches for fields that the first one added.
 */
#include "DatasetDecl.h"

#include "core/data/NukTable.h"
#include "platform/db/Field.h"

namespace {

QString declText(const char *s)
{
    return s ? QString::fromUtf8(s) : QString();
}

} // namespace

void ApplyDatasetDecl(TQuery &dataSet, const TDatasetDecl &decl, const std::vector<TFieldDecl> &fields)
{
    dataSet.setObjectName(declText(decl.name));
    // A declaration of a kind other than Template counts as constant SQL, even when its constSql
    // flag is off.
    dataSet.ConstSQL = decl.constSql || decl.sql != TSqlKind::Template;
    dataSet.SaveUpdates = decl.saveUpdates;
    dataSet.Descending = decl.descending;
    dataSet.OrederByLineNum = decl.orderByLine;
    dataSet.UpdateKeyFields = declText(decl.updateKeyFields);
    dataSet.UpdateWhereReadValues = decl.updateWhereReadValues;
    dataSet.ReadRowAgain = decl.readRowAgain;
    dataSet.UnUpdatebleFields = declText(decl.unUpdatebleFields);
    dataSet.SetTableName(declText(decl.table));
    // Without declared lines SetSQL is not called at all, so the dataset is not handed an empty
    // statement.
    if (!decl.lines.empty()) {
        QStringList lines;
        for (const char *l : decl.lines)
            lines << declText(l);
        dataSet.SetSQL(lines);
    }
    // The order prefix and its exceptions first: the index rebuilds the
    // ORDER BY line from them.
    if (*decl.tableNameForOrderBy)
        dataSet.SetTableNameForOrderBy(declText(decl.tableNameForOrderBy));
    // The strings tested with * must not be null, as they are dereferenced; an empty string means
    // the setting is left alone. Those passed straight to declText may be null.
    if (*decl.excFieldsForOrderBy)
        dataSet.SetExcFieldsForOrderBy(declText(decl.excFieldsForOrderBy));
    if (*decl.indexFieldNames)
        dataSet.SetIndexFieldNames(declText(decl.indexFieldNames));
    if (*decl.selectFieldsLine)
        dataSet.SetSelectFieldsLine(declText(decl.selectFieldsLine));
    // The where filter is applied only to a TNukTable. Master fields go to either kind, through
    // the pointer of the matching type.
    if (auto *table = qobject_cast<TNukTable *>(&dataSet)) {
        if (*decl.whereFilter)
            table->SetWhereFilter(declText(decl.whereFilter));
        if (*decl.masterFields)
            table->SetMasterFields(declText(decl.masterFields));
    } else if (*decl.masterFields) {
        dataSet.SetMasterFields(declText(decl.masterFields));
    }
    // Without a manual update object each dataset writes through its own.
    dataSet.SetManualUpdateObj(decl.manualUpdateObj);
    if (decl.readOnlySet)
        dataSet.SetReadOnlySet(true);
    for (const TFieldDecl &f : fields) {
        // A string field declared with size 0 gets 20; a declared 50 stays 50, and other types
        // keep their size, 0 included.
        const int size = (f.type == TFieldType::ftString && f.size == 0) ? 20 : f.size;
        TField &field = dataSet.AddField(declText(f.name), f.type, size, f.kind);
        field.DisplayLabel = declText(f.label);
        field.DisplayFormat = declText(f.format);
        field.Required = f.required;
        field.ReadOnly = f.readOnly;
        field.Visible = f.visible;
    }
}

void BindLookupFields(TQuery &dataSet, const std::vector<TFieldDecl> &fields,
                      const std::function<TDataSet *(const QString &)> &datasetByName)
{
    for (const TFieldDecl &f : fields) {
        if (f.kind != TFieldKind::fkLookup || !f.lookupDataset)
            continue;
        TField *field = dataSet.FindField(declText(f.name));
        // A declared lookup field that the dataset does not have is skipped without an error.
        if (!field)
            continue;
        // The result is stored unchecked, so datasetByName decides what an unknown name gives.
        field->LookupDataSet = datasetByName(declText(f.lookupDataset));
        field->KeyFields = declText(f.keyFields);
        field->LookupKeyFields = declText(f.lookupKeyFields);
        field->LookupResultField = declText(f.lookupResultField);
    }
}

#include "DatasetDecl.h"

#include "DatasetFields.h"

#include "core/data/NukTable.h"
#include "platform/db/Field.h"

#include <QHash>

namespace {

QString text(const char *s)
{
    return s ? QString::fromUtf8(s) : QString();
}

} // namespace

void ApplyDatasetDecl(TQuery &dataSet, const TDatasetDecl &decl)
{
    dataSet.setObjectName(text(decl.name));
    dataSet.ConstSQL = decl.constSql || decl.sql != TSqlKind::Template;
    dataSet.SaveUpdates = decl.saveUpdates;
    dataSet.Descending = decl.descending;
    dataSet.OrederByLineNum = decl.orderByLine;
    dataSet.UpdateKeyFields = text(decl.updateKeyFields);
    dataSet.UpdateWhereReadValues = decl.updateWhereReadValues;
    dataSet.ReadRowAgain = decl.readRowAgain;
    dataSet.UnUpdatebleFields = text(decl.unUpdatebleFields);
    dataSet.SetTableName(text(decl.table));
    if (!decl.lines.empty()) {
        QStringList lines;
        for (const char *l : decl.lines)
            lines << text(l);
        dataSet.SetSQL(lines);
    }
    // The order prefix and its exceptions first: the index rebuilds the
    // ORDER BY line from them.
    if (*decl.tableNameForOrderBy)
        dataSet.SetTableNameForOrderBy(text(decl.tableNameForOrderBy));
    if (*decl.excFieldsForOrderBy)
        dataSet.SetExcFieldsForOrderBy(text(decl.excFieldsForOrderBy));
    if (*decl.indexFieldNames)
        dataSet.SetIndexFieldNames(text(decl.indexFieldNames));
    if (*decl.selectFieldsLine)
        dataSet.SetSelectFieldsLine(text(decl.selectFieldsLine));
    if (auto *table = qobject_cast<TNukTable *>(&dataSet)) {
        if (*decl.whereFilter)
            table->SetWhereFilter(text(decl.whereFilter));
        if (*decl.masterFields)
            table->SetMasterFields(text(decl.masterFields));
    } else if (*decl.masterFields) {
        dataSet.SetMasterFields(text(decl.masterFields));
    }
    // Without a manual update object each dataset writes through its own.
    dataSet.SetManualUpdateObj(decl.manualUpdateObj);
    if (decl.readOnlySet)
        dataSet.SetReadOnlySet(true);
    for (const TFieldDecl &f : PersistentFields(decl)) {
        const int size = (f.type == TFieldType::ftString && f.size == 0) ? 20 : f.size;
        TField &field = dataSet.AddField(text(f.name), f.type, size, f.kind);
        field.DisplayLabel = text(f.label);
        field.DisplayFormat = text(f.format);
        field.Required = f.required;
        field.ReadOnly = f.readOnly;
        field.Visible = f.visible;
    }
}

const std::vector<TFieldDecl> &PersistentFields(const TDatasetDecl &decl)
{
    if (!decl.fields.empty())
        return decl.fields;
    static const QHash<QString, const std::vector<TFieldDecl> *> tables = [] {
        QHash<QString, const std::vector<TFieldDecl> *> byName;
        for (const auto *group : {&ProjectDatasetFields(), &ItemDatasetFields(), &CodeTableDatasetFields(),
                                  &BillDatasetFields(), &BudgetDatasetFields(),
                                  &BillListDatasetFields()})
            for (const TDatasetFields &d : *group)
                byName.insert(QString::fromLatin1(d.dataset), &d.fields);
        return byName;
    }();
    static const std::vector<TFieldDecl> none;
    const auto *found = tables.value(QString::fromLatin1(decl.name));
    return found ? *found : none;
}

void BindLookupFields(TQuery &dataSet, const TDatasetDecl &decl,
                      const std::function<TDataSet *(const QString &)> &datasetByName)
{
    for (const TFieldDecl &f : PersistentFields(decl)) {
        if (f.kind != TFieldKind::fkLookup || !f.lookupDataset)
            continue;
        TField *field = dataSet.FindField(text(f.name));
        if (!field)
            continue;
        field->LookupDataSet = datasetByName(text(f.lookupDataset));
        field->KeyFields = text(f.keyFields);
        field->LookupKeyFields = text(f.lookupKeyFields);
        field->LookupResultField = text(f.lookupResultField);
    }
}

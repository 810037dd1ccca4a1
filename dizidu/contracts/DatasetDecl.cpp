/*
 * Resolves the field list of a dataset declaration and hands it to the overloads that create the
 * fields and bind the lookups. Both paths go through PersistentFields, so lookups are bound from
 * the same list the fields were made from.
 */
#include "DatasetDecl.h"

#include "DatasetFields.h"

#include <QHash>

void ApplyDatasetDecl(TQuery &dataSet, const TDatasetDecl &decl)
{
    ApplyDatasetDecl(dataSet, decl, PersistentFields(decl));
}

const std::vector<TFieldDecl> &PersistentFields(const TDatasetDecl &decl)
{
    if (!decl.fields.empty())
        return decl.fields;
    // Built once, on the first call. The map holds pointers into the lists returned by reference,
    // so those must not change afterwards; a dataset named twice keeps its last entry.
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
    BindLookupFields(dataSet, PersistentFields(decl), datasetByName);
}

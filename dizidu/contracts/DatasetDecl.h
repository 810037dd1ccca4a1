#pragma once

#include "core/data/DatasetDecl.h"

// The datasets of the contracts part, in the order of the form resource.
const std::vector<TDatasetDecl> &ContractsDatasetDecls();
// The datasets of the bills and the budget.
const std::vector<TDatasetDecl> &BillsDatasetDecls();

// One English display label of a persistent field.
struct TEnglishCaption
{
    const char *dataset;
    const char *field;
    const char *label;
};
const std::vector<TEnglishCaption> &EnglishCaptions();

// The persistent fields of a dataset: those of its declaration, else those
// of the field tables (DatasetFields.h); empty when it has none.
const std::vector<TFieldDecl> &PersistentFields(const TDatasetDecl &decl);

// Gives a dataset its declared properties, SQL and persistent fields
// (PersistentFields).
void ApplyDatasetDecl(TQuery &dataSet, const TDatasetDecl &decl);
// Points the lookup fields of a dataset made by ApplyDatasetDecl at their
// datasets, found by name.
void BindLookupFields(TQuery &dataSet, const TDatasetDecl &decl,
                      const std::function<TDataSet *(const QString &)> &datasetByName);

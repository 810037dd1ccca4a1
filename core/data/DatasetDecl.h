#pragma once

#include "platform/db/Field.h"

#include <QString>
#include <functional>
#include <vector>

class TDataSet;
class TQuery;

// A data module's datasets declared as data, shared by the programs' data
// modules: each dataset is made from its declaration when its module is
// constructed.

// One persistent field of a declared dataset: a data field of the dataset's
// result unless kind says otherwise. A string without a size is 20 wide.
// A lookup field shows lookupResultField of the row of lookupDataset whose
// lookupKeyFields equal this dataset's keyFields.
struct TFieldDecl
{
    const char *name;
    TFieldType type;
    int size = 0;
    const char *label = nullptr;  // Hebrew display label
    const char *format = nullptr; // display format
    TFieldKind kind = TFieldKind::fkData;
    bool required = false;
    bool readOnly = false;
    bool visible = true;
    const char *lookupDataset = nullptr;
    const char *keyFields = nullptr;
    const char *lookupKeyFields = nullptr;
    const char *lookupResultField = nullptr;
};

// How a dataset's SQL text comes about.
enum class TSqlKind {
    Template, // a TNukTable over its table: SELECT, WHERE and ORDER BY lines built from properties
    Const,    // the given lines, of which only the ORDER BY line is rewritten
    RunTime,  // no SQL until the operation that opens it sets one
    Placeholder, // declared for its fields; its SQL comes with the budget and bill screens
    Plain,    // a plain query whose SQL is set at run time
};

// The declaration of one dataset of a data module, as data; the
// table-driven tests check the opened datasets against the same rows.
struct TDatasetDecl
{
    const char *name;
    TSqlKind sql = TSqlKind::Template;
    const char *table = "";
    std::vector<const char *> lines = {}; // Const: the SQL lines
    int orderByLine = 2;
    bool constSql = false;                // ConstSQL also for run-time datasets
    const char *indexFieldNames = "";
    const char *whereFilter = "";
    const char *master = "";              // data source of the master
    const char *masterFields = "";
    const char *updateKeyFields = "";
    // Rows that two users change at once: the update matches what it read
    // (TQuery::UpdateWhereReadValues).
    bool updateWhereReadValues = false;
    // The row is read again when an edit starts and after a save's own
    // follow-up steps (TQuery::ReadRowAgain).
    bool readRowAgain = false;
    const char *unUpdatebleFields = "";
    const char *tableNameForOrderBy = "";
    const char *excFieldsForOrderBy = "";
    const char *selectFieldsLine = "";
    bool readOnlySet = false;
    bool manualUpdateObj = false;
    bool saveUpdates = false;
    bool descending = false;
    const char *dataSource = "";          // the data source made for it, if any
    std::vector<TFieldDecl> fields = {};
};

// Gives a dataset its declared properties and SQL, and the given persistent
// fields (a declaration's own, or those its program keeps for it elsewhere).
void ApplyDatasetDecl(TQuery &dataSet, const TDatasetDecl &decl, const std::vector<TFieldDecl> &fields);
// Points the lookup fields among fields of a dataset made by
// ApplyDatasetDecl at their datasets, found by name.
void BindLookupFields(TQuery &dataSet, const std::vector<TFieldDecl> &fields,
                      const std::function<TDataSet *(const QString &)> &datasetByName);

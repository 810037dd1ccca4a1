#pragma once

#include "DatasetDecl.h"

// The persistent field lists of the data module's datasets, as data: per
// dataset, its fields in the order of the module's form resource, with the
// Hebrew labels, display formats and lookups. ApplyDatasetDecl takes a
// dataset's list from here unless its declaration carries its own.
struct TDatasetFields
{
    const char *dataset;
    std::vector<TFieldDecl> fields;
};

// Projects, contracts, their advances, deductions and guarantees, contractors,
// users and the company lists.
const std::vector<TDatasetFields> &ProjectDatasetFields();
// Structure, items, spaces, execution reports, cost analysis and the bid
// comparison.
const std::vector<TDatasetFields> &ItemDatasetFields();
// Units, item kinds, resources, price indexes, VAT and currencies.
const std::vector<TDatasetFields> &CodeTableDatasetFields();
// Bills, framework bills, receipts and bill files.
const std::vector<TDatasetFields> &BillDatasetFields();
// The budget.
const std::vector<TDatasetFields> &BudgetDatasetFields();
// The bills list, the budget's totals row, group totals and clause
// contracts, the project's clauses behind the contract's clause lookup, and
// the accounting resources.
const std::vector<TDatasetFields> &BillListDatasetFields();

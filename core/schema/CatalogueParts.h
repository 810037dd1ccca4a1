#pragma once

#include "SchemaCatalogue.h"

// The catalogue is kept in several sources by area; each adds its tables,
// in creation order, to the list that CatalogueTables() builds once.
void AppendContractTables(std::vector<TTableSpec> &tables);
void AppendInvoiceTables(std::vector<TTableSpec> &tables);
void AppendCentralTables(std::vector<TTableSpec> &tables);

#pragma once

#include "core/data/DatasetDecl.h"

#include <vector>

namespace Dunra {

// The delivery-notes program's 37 datasets, in the order of its data
// module: table, SQL, order, master link, flags and the persistent fields of
// its lists. The rules of each dataset are attached by the data module.
const std::vector<TDatasetDecl> &DunraDatasetDecls();

// The coverage of delivery-note lines by invoice lines, as the SQL of the
// notes list and of a note's lines computes it: "ללא", "מלא", "חלקי".
const char *const CoverageNone = "ללא";
const char *const CoverageFull = "מלא";
const char *const CoveragePartial = "חלקי";

// The notes list's coverage of a note over its join b: per note its lines
// (Cnt), the lines billed up to their quantity (Full) and the lines any
// invoice line bills (Billed).
#define DUNRA_NOTE_COVERAGE_SQL                                                                                     \
    "CASE WHEN COALESCE(b.Billed,0)=0 THEN 'ללא' WHEN b.Cnt=b.Full THEN 'מלא' ELSE 'חלקי' END"

} // namespace Dunra

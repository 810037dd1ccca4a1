// TEMPORARY: minimal stand-ins for routines other branches are building
// (levels filter and item position of the BoQ view, the resource caption of
// the totals by resource, the contract's terms, the amount format and the
// cost-analysis totals). Removed when those branches are merged.
#include "DM.h"

#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/db/Field.h"

void TDM::RefreshBprazTotals() {}

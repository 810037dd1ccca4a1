// A fixture of tst_IncludeRoomsFaults: a facet including one above it.
#include "dizidu/planning/DM_tkz.h"

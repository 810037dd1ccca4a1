#pragma once

#include <QStringList>

class TDM;

// The BoQ total of the current contract under a selection condition (the
// condition of the items view, whose aliases it joins: a the items, b their
// spaces and c the spaces' kinds in a contract by spaces): the columns Shk,
// the amount of every item for summing, and Shk_Ragil, of the regular ones.
// Without a filter on spaces it sums the items' kept figures
// (KeptItemTotals.h) instead of their space rows.
QStringList BoqTotalSql(const TDM &dm, const QString &condition, bool bySpace);
